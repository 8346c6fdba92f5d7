#pragma once
// Small helpers shared by the tests: a private temporary folder, whole-file reads and writes, a
// bounded wait for a condition, the hang guard and the build's version.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "build_config.h"

namespace test_support {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantiko-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The bound on a call that must return by itself, far above any loaded machine's time: exceeding it
// means the call waited for something it should not (a hang, a whole pause). How fast a call is belongs
// to the benchmarks in bench/, not to test assertions.
constexpr std::chrono::seconds kHangGuard{60};

// The build's version numbers joined by `separator`, the patch number raised by `later_patches`.
inline std::string BuildVersionNumbers(std::string_view separator, int later_patches = 0) {
  std::string text;
  for (const int number :
       {VANTIKO_VERSION_MAJOR, VANTIKO_VERSION_MINOR, VANTIKO_VERSION_PATCH + later_patches, VANTIKO_VERSION_TWEAK}) {
    if (!text.empty()) text += separator;
    text += std::to_string(number);
  }
  return text;
}

// The launcher's version as the build sets it ("1.2.0.0").
inline std::string BuildVersion() { return BuildVersionNumbers("."); }

// The build's version as the update server's VersionCode writes it, its numbers run together ("1200").
inline std::string BuildVersionCode() { return BuildVersionNumbers(""); }

// A VersionCode one patch release newer than the build's ("1210" for 1.2.0.0): a release to update to.
inline std::string NewerVersionCode() { return BuildVersionNumbers("", 1); }

// Polls the condition until it holds or the time-out passes (test code only: the programs under test
// give no other signal).
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The threads of this process now. A sanitizer starts a helper thread of its own with the process's
// first other thread: call ThreadCountBaseline() rather than this for a count to compare with.
inline size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A joined thread leaves /proc/self/task a moment after the join returns (the kernel wakes the joiner
// before it removes the thread), so counts taken right after a join can see it still.

// The thread count to compare with later: a thread is started and joined first (for a sanitizer's own
// helper thread), and counted only once it is gone.
inline size_t ThreadCountBaseline() {
  pid_t tid = 0;
  std::thread([&tid] { tid = ::gettid(); }).join();
  const std::string entry = "/proc/self/task/" + std::to_string(tid);
  WaitFor([&entry] { return !std::filesystem::exists(entry); });
  return ThreadCount();
}

// True once the process is back to count threads; false if it is not within the wait.
inline bool ThreadsBackTo(size_t count) {
  return WaitFor([count] { return ThreadCount() == count; });
}

// Sets (or, with no value, removes) an environment variable for the scope, restoring it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ScopedEnv(const char* name, const char* value)
      : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace test_support
