#pragma once
// What the launcher benchmarks share: a launcher installation of their own (see
// tests/support/launcher_installation.h) with the update server running for its whole life and the
// benchmark's display, children watched through a process descriptor, and files written by the peers
// seen through inotify, without polling.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/launcher_installation.h"
#include "support/test_support.h"

namespace launcher_rig {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using test_support::ReadFile;
using test_support::WriteFile;

inline double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Summary {
  double median = 0;
  double min = 0;
};

inline Summary Summarise(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front()};
}

// Wakes on every file closed after writing in one folder.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE) < 0) throw std::runtime_error("inotify");
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  int fd() const { return fd_; }
  void Drain() const {
    alignas(inotify_event) char events[4096];
    while (::read(fd_, events, sizeof events) > 0) {
    }
  }
  // Re-checks the condition at every change; false when it does not hold within the time-out.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) < 0) return false;
      Drain();
    }
    return true;
  }

 private:
  int fd_;
};

using Child = test_support::ChildProcess;

// The installer's messages that open and end its progress.
constexpr char kRangeMessage[] = R"({"Name":"InstallSilence","Style":0,"Param":100})";
constexpr char kFinishedMessage[] = R"({"Name":"InstallSilence","Style":3,"Param":0})";

// A stand-in installer: a shell script that has the installer peer write the messages of `before`,
// marks the start of its silence with the rig's silence_marker(), says nothing for `silence`, then has
// the peer write `after`.
struct InstallerScript {
  std::vector<std::string> before;
  std::chrono::seconds silence;
  std::vector<std::string> after;
};

// A forced update followed to its end: whether it completed, how long the launcher lived, and its peak
// resident memory (VmHWM sampled every 20 ms, and the kernel's peak at exit).
struct UpdateRun {
  bool completed = false;
  double seconds = 0;
  long hwm_kib = -1;
  long max_rss_kib = -1;
};

// A launcher installation with the update server running on root()/answer.json for its whole life,
// and this process's display when it has one, so that the launcher's window is presented there (with
// its session bus and VANTIKO_ACCESSIBILITY, so that a run can measure it serving a screen reader).
class LauncherRig : public test_support::LauncherInstallation {
 public:
  // faults: update_server's --fault modes; launcher: the launcher program of build/bin to install, as
  // "VantikoLauncher".
  explicit LauncherRig(const std::vector<std::string>& faults = {}, const std::string& launcher = "VantikoLauncher")
      : LauncherInstallation(launcher) {
    for (const char* key : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "VANTIKO_ACCESSIBILITY"})
      if (const char* value = std::getenv(key); value != nullptr && *value != '\0') SetEnv(key, value);
    StartServer(faults);
  }

  fs::path silence_marker() const { return root() / "installer-silent"; }
  // The body bytes the update server has streamed so far (its /sent answer); -1 when it cannot be asked.
  long ServerBytesSent() const {
    auto curl =
        Start({"/usr/bin/curl", "-s", "-o", (root() / "sent.txt").string(), server_url() + "/sent"}, "curl.out");
    if (curl->Wait(std::chrono::seconds(10)) != 0) return -1;
    return std::atol(ReadFile(root() / "sent.txt").c_str());
  }
  // What the net helper records when the launcher starts it.
  std::string NetHelperRecord() const { return app_dir().string() + "\n-with\nfloat_i\n"; }

  // Writes the script as a package of `size` bytes, padded with a hole (the shell stops reading at
  // "exit"), so that a large package costs no disk on the server's side. Returns the package's name.
  std::string MakeInstallerPackage(const InstallerScript& script, size_t size) const {
    const std::string peer = Quoted(packages_dir() / "VantikoInstaller");
    const std::string text =
        "#!/bin/sh\n"
        "VANTIKO_INSTALLER_SCRIPT=" +
        MessageFile("before.txt", script.before) + " " + peer +
        " \"$@\" || exit 1\n"
        ": > " +
        Quoted(silence_marker()) +
        "\n"
        "sleep " +
        std::to_string(script.silence.count()) +
        "\n"
        "VANTIKO_INSTALLER_SCRIPT=" +
        MessageFile("after.txt", script.after) + " " + peer +
        " \"$@\"\n"
        "exit\n";
    const std::string name = "installer-" + std::to_string(size);
    WriteFile(packages_dir() / name, text);
    fs::resize_file(packages_dir() / name, std::max(size, text.size()));
    return name;
  }

  // Starts the launcher and follows it until it ends or `limit` has passed. Completed means: it ended by
  // itself with 0 after the installer, which ran the downloaded package. Otherwise its output is printed.
  UpdateRun FollowUpdate(Clock::duration limit) const {
    UpdateRun run;
    auto launcher = StartLauncher();
    const auto deadline = Clock::now() + limit;
    while (!launcher->Ended(std::chrono::milliseconds(20)) && Clock::now() < deadline) {
      const long hwm = launcher->StatusKib("VmHWM:");
      if (hwm > 0) run.hwm_kib = hwm;
    }
    run.completed = launcher->Wait(std::chrono::milliseconds(0)) == 0 && fs::exists(silence_marker());
    if (!run.completed) {
      std::fprintf(stderr, "%s", LauncherOutput().c_str());
      return run;
    }
    run.seconds = Millis(launcher->Lifetime()) / 1000;
    run.max_rss_kib = launcher->max_rss_kib();
    return run;
  }

 private:
  static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

  std::string MessageFile(const std::string& name, const std::vector<std::string>& messages) const {
    std::string lines;
    for (const std::string& m : messages) lines += m + "\n";
    WriteFile(root() / name, lines);
    return Quoted(root() / name);
  }
};

}  // namespace launcher_rig
