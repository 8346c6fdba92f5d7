// Crashes a real program on purpose and checks what is left: the dump's name and place, its records,
// the way the process ended, and that lldb opens the dump and finds the crashing thread and function.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/minidump_format.h"
#include "support/child_process.h"
#include "support/require.h"
#include "support/stranger.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace md = app::minidump;

namespace {

using test_support::ProgramOutcome;
using test_support::RunProgram;
using test_support::TempFolder;

std::string LocalTimeName(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char name[64];
  std::strftime(name, sizeof(name), "%Y-%m-%d %H-%M-%S.dmp", &local);
  return name;
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
  return names;
}

// The records of a dump that the tests look at, each checked to lie inside the file.
struct DumpSummary {
  std::vector<uint32_t> stream_types;
  uint32_t exception_thread = 0;
  uint32_t exception_code = 0;
  std::vector<uint32_t> thread_ids;
  uint32_t module_count = 0;
};

template <typename T>
T At(const std::string& data, uint64_t offset) {
  T value{};
  if (offset + sizeof(T) <= data.size())
    std::memcpy(&value, data.data() + offset, sizeof(T));
  else
    ADD_FAILURE() << "record at " << offset << " runs past the end of the dump";
  return value;
}

DumpSummary ReadDump(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DumpSummary summary;
  const auto header = At<md::Header>(data, 0);
  EXPECT_EQ(header.signature, md::kSignature);
  for (uint32_t i = 0; i < header.stream_count; ++i) {
    const auto entry = At<md::Directory>(data, header.stream_directory_rva + uint64_t{i} * sizeof(md::Directory));
    EXPECT_LE(uint64_t{entry.location.rva} + entry.location.data_size, data.size());
    summary.stream_types.push_back(entry.stream_type);
    if (entry.stream_type == md::kExceptionStream) {
      const auto exception = At<md::ExceptionStream>(data, entry.location.rva);
      summary.exception_thread = exception.thread_id;
      summary.exception_code = exception.exception_record.exception_code;
    } else if (entry.stream_type == md::kThreadListStream) {
      const auto count = At<uint32_t>(data, entry.location.rva);
      for (uint32_t t = 0; t < count; ++t) {
        summary.thread_ids.push_back(At<md::Thread>(data, entry.location.rva + 4 + t * sizeof(md::Thread)).thread_id);
      }
    } else if (entry.stream_type == md::kModuleListStream) {
      summary.module_count = At<uint32_t>(data, entry.location.rva);
    }
  }
  return summary;
}

struct CrashCase {
  const char* mode;
  int signal;
  const char* function;
};

class CrashDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.empty());
    // A copy of the program, so that its "CrashRpt" lands in this test's own folder.
    probe_ = folder_ / "crash probe";
    fs::copy_file(CRASH_PROBE, probe_);
    dumps_ = folder_ / "CrashRpt";
  }

  ProgramOutcome Crash(const std::string& mode) { return RunProgram({probe_.string(), mode}); }

  TempFolder temp_;
  const fs::path folder_ = temp_.path();
  fs::path probe_;
  fs::path dumps_;
};

class CrashKindTest : public CrashDumpTest, public ::testing::WithParamInterface<CrashCase> {};

// The program ended by the signal and left one dump in the folder, named by the local time between
// before and after, whose records and whose reading by lldb show the crashed thread and function.
void ExpectDump(const ProgramOutcome& outcome, const CrashCase& kind, const fs::path& dumps, const fs::path& probe,
                std::time_t before, std::time_t after) {
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status << " " << outcome.output;
  EXPECT_EQ(WTERMSIG(outcome.status), kind.signal);
  const std::vector<std::string> names = FileNames(dumps);
  ASSERT_EQ(names.size(), 1u);
  const std::string& name = names[0];
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.dmp)"))) << name;
  EXPECT_GE(name, LocalTimeName(before));
  EXPECT_LE(name, LocalTimeName(after));

  const uint32_t crashed_thread = static_cast<uint32_t>(std::stoul(outcome.output));
  const DumpSummary dump = ReadDump(dumps / name);
  EXPECT_EQ(dump.exception_thread, crashed_thread);
  EXPECT_EQ(dump.exception_code, static_cast<uint32_t>(kind.signal));
  EXPECT_EQ(dump.thread_ids, std::vector<uint32_t>{crashed_thread});
  EXPECT_GT(dump.module_count, 2u);  // the program, libc and the loader at least

  const ProgramOutcome lldb = RunProgram(
      {"lldb", "--batch", "-c", (dumps / name).string(), probe.string(), "-o", "thread list", "-o", "bt 20"});
  EXPECT_NE(lldb.output.find("tid = " + std::to_string(crashed_thread)), std::string::npos) << lldb.output;
  EXPECT_NE(lldb.output.find(std::string("stop reason = signal SIG") + ::sigabbrev_np(kind.signal)), std::string::npos)
      << lldb.output;
  EXPECT_NE(lldb.output.find(std::string("crash probe`") + kind.function), std::string::npos) << lldb.output;
}

TEST_P(CrashKindTest, LeavesADumpThatLldbReadsAndEndsByTheSignal) {
  const std::time_t before = std::time(nullptr);
  const ProgramOutcome outcome = Crash(GetParam().mode);
  ExpectDump(outcome, GetParam(), dumps_, probe_, before, std::time(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashKindTest,
                         ::testing::Values(CrashCase{"null", SIGSEGV, "CrashOnNullWrite"},
                                           CrashCase{"thread", SIGSEGV, "CrashOnWorkerThread"},
                                           CrashCase{"abort", SIGABRT, "AbortOnPurpose"},
                                           CrashCase{"overflow", SIGSEGV, "RecurseWithoutEnd"}),
                         [](const auto& info) { return std::string(info.param.mode); });

// Dumps are named by the second, so a second crash within it meets the first one's file. Instead of
// hoping that two crashes fall into one second, what the crash could meet is laid out for every second
// it can fall into: an earlier dump, a file another account left open to all, or a link to a file
// elsewhere. None is written through; the dump takes the second's next number.
TEST_F(CrashDumpTest, ATakenNameIsNeverWrittenThroughAndTheDumpTakesTheNextNumber) {
  SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to leave a file of another account";
  constexpr int kSeconds = 120;  // also bounds how long the crash may take
  fs::create_directory(dumps_);
  const fs::path elsewhere = folder_ / "elsewhere";
  test_support::WriteFile(elsewhere, "elsewhere");
  const std::time_t start = std::time(nullptr);
  for (int i = 0; i < kSeconds; ++i) {
    const fs::path planted = dumps_ / LocalTimeName(start + i);
    if (i % 3 == 2) {
      fs::create_symlink(elsewhere, planted);
      continue;
    }
    test_support::WriteFile(planted, "earlier");
    if (i % 3 == 1) {
      ::chmod(planted.c_str(), 0666);
      ASSERT_TRUE(test_support::GiveToStranger(planted));
    }
  }
  const ProgramOutcome outcome = Crash("null");
  ASSERT_TRUE(WIFSIGNALED(outcome.status));
  std::vector<std::string> added;
  for (const std::string& name : FileNames(dumps_))
    if (!fs::is_symlink(dumps_ / name) && test_support::ReadFile(dumps_ / name) != "earlier") added.push_back(name);
  EXPECT_EQ(FileNames(dumps_).size(), static_cast<size_t>(kSeconds) + 1);
  EXPECT_EQ(test_support::ReadFile(elsewhere), "elsewhere");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(std::regex_match(added[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d_2\.dmp)"))) << added[0];
  EXPECT_EQ(fs::status(dumps_ / added[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadDump(dumps_ / added[0]).exception_thread, static_cast<uint32_t>(std::stoul(outcome.output)));
}

// A dump is meant to be sent to support: the environment (proxy passwords, tokens) and the arguments at
// the top of the main thread's stack stay out of it.
TEST_F(CrashDumpTest, ADumpHoldsNoEnvironmentOrArgumentText) {
  const std::string secret = "proxy-password-" + std::to_string(::getpid()) + "-8f3a9c";
  ASSERT_EQ(::setenv("VANTIKO_TEST_SECRET", secret.c_str(), 1), 0);
  const ProgramOutcome outcome = RunProgram({probe_.string(), "null", dumps_.string(), "arg-" + secret});
  ::unsetenv("VANTIKO_TEST_SECRET");
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.output;
  const std::vector<std::string> names = FileNames(dumps_);
  ASSERT_EQ(names.size(), 1u);
  const std::string dump = test_support::ReadFile(dumps_ / names[0]);
  EXPECT_EQ(dump.find(secret), std::string::npos);
  // The stack itself is still there: lldb walks it down to the crashing function.
  const ProgramOutcome lldb =
      RunProgram({"lldb", "--batch", "-c", (dumps_ / names[0]).string(), probe_.string(), "-o", "bt 20"});
  EXPECT_NE(lldb.output.find("crash probe`CrashOnNullWrite"), std::string::npos) << lldb.output;
  EXPECT_NE(lldb.output.find("crash probe`main"), std::string::npos) << lldb.output;
}

TEST_F(CrashDumpTest, AFolderThatCannotBeMadeStillEndsTheProcess) {
  {
    std::ofstream blocker(dumps_);  // a file where the folder should be
    blocker << "keep";
  }
  const ProgramOutcome outcome = Crash("null");
  ASSERT_TRUE(WIFSIGNALED(outcome.status));
  EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
  std::ifstream blocker(dumps_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(blocker), {}), "keep");
  EXPECT_EQ(FileNames(folder_).size(), 2u);  // the program and the blocker, nothing else
}

TEST_F(CrashDumpTest, MissingParentsOfTheFolderAreMade) {
  const fs::path nested = folder_ / "a" / "b c" / "CrashRpt";
  const ProgramOutcome outcome = RunProgram({probe_.string(), "abort", nested.string()});
  ASSERT_TRUE(WIFSIGNALED(outcome.status));
  EXPECT_EQ(FileNames(nested).size(), 1u);
  EXPECT_EQ(fs::status(nested).permissions(), fs::perms::owner_all);
}

// Installed where its user cannot write (a package in /opt), the program keeps its dumps in the user's
// state folder. Run as an account other than root, which could write anywhere.
TEST_F(CrashDumpTest, AReadOnlyProgramFolderLeavesTheDumpInTheStateFolder) {
  const fs::path state = folder_ / "state";
  fs::create_directory(state);
  std::vector<std::string> run = {"env", "XDG_STATE_HOME=" + state.string(), probe_.string(), "null"};
  if (::geteuid() == 0) {
    // The test's folder is private to root: the other account may pass through it and own the state.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    run.insert(run.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);
  const std::time_t before = std::time(nullptr);
  const ProgramOutcome outcome = RunProgram(run);
  const std::time_t after = std::time(nullptr);
  fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);

  EXPECT_FALSE(fs::exists(dumps_));
  ExpectDump(outcome, CrashCase{"null", SIGSEGV, "CrashOnNullWrite"}, state / "vantiko" / "CrashRpt", probe_, before,
             after);
  EXPECT_EQ(fs::status(state / "vantiko").permissions(), fs::perms::owner_all);
}

TEST_F(CrashDumpTest, ThreadsCrashingTogetherLeaveOneDump) {
  const ProgramOutcome outcome = Crash("together");
  ASSERT_TRUE(WIFSIGNALED(outcome.status));
  EXPECT_EQ(WTERMSIG(outcome.status), SIGSEGV);
  const std::vector<std::string> names = FileNames(dumps_);
  ASSERT_EQ(names.size(), 1u);
  const DumpSummary dump = ReadDump(dumps_ / names[0]);
  EXPECT_EQ(dump.exception_code, static_cast<uint32_t>(SIGSEGV));
  EXPECT_EQ(dump.thread_ids, std::vector<uint32_t>{dump.exception_thread});
}

}  // namespace
