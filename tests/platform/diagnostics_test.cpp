// The diagnostic lines and their log: what a record holds, the file's permissions, and rotation while
// several threads of several processes write.

#include "platform/diagnostics.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/require.h"
#include "support/stranger.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LocalSecond(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

class DiagnosticsLogTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::StopDiagnosticsLog(); }

  TempFolder temp_;
  const std::string log_ = temp_ / "support.log";
};

TEST_F(DiagnosticsLogTest, EveryLineAlsoGoesToTheLogStampedWithLocalTimeAndProcess) {
  platform::StartDiagnosticsLog(log_);
  const std::time_t before = std::time(nullptr);
  testing::internal::CaptureStderr();
  platform::WriteDiagnosticLine("----P 50\r\n");
  platform::WriteDiagnosticLine("1. 新的窗口\n2. fixes");
  platform::WriteDiagnosticsLog("only for support\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "----P 50\n1. 新的窗口\\n2. fixes\n");
  const std::time_t after = std::time(nullptr);

  const std::vector<std::string> lines = Lines(ReadFile(log_));
  ASSERT_EQ(lines.size(), 3u) << ReadFile(log_);
  const std::regex record(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.\d{3} [+-]\d{4} \[(\d+)\] (.*))");
  const std::string texts[] = {"----P 50", "1. 新的窗口\\n2. fixes", "only for support"};
  for (size_t i : {0u, 1u, 2u}) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(lines[i], parts, record)) << lines[i];
    EXPECT_GE(parts[1].str(), LocalSecond(before));
    EXPECT_LE(parts[1].str(), LocalSecond(after));
    EXPECT_EQ(parts[2].str(), std::to_string(::getpid()));
    EXPECT_EQ(parts[3].str(), texts[i]);
  }
  struct stat st;
  ASSERT_EQ(::stat(log_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// What a server or an installer sends cannot forge a record or reach the terminal as a command.
TEST(DiagnosticTextTest, EveryControlAndLineSeparatorIsEscapedAndNothingElse) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain 新的 text ✓", "plain 新的 text ✓"},
      {"a\rb\nc\td", "a\\rb\\nc\\td"},
      {"back\\slash \\n", "back\\\\slash \\\\n"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"c1 \xc2\x85 \xc2\x9b \xc2\xa0", "c1 \\u0085 \\u009B \xc2\xa0"},
      {"sep \xe2\x80\xa8 \xe2\x80\xa9 \xe2\x80\xaa", "sep \\u2028 \\u2029 \xe2\x80\xaa"},
      {"bad \x9b \xc0\x80 \xed\xa0\x80 \xe2\x80", "bad \\x9B \\xC0\\x80 \\xED\\xA0\\x80 \\xE2\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::EscapeDiagnosticText(c.text), c.written) << c.text;
}

TEST_F(DiagnosticsLogTest, ForgedRecordsStayInsideTheirOwnLine) {
  platform::StartDiagnosticsLog(log_);
  testing::internal::CaptureStderr();
  platform::WriteDiagnosticLine("note\r2026-01-01 00:00:00.000 +0000 [1] forged\xe2\x80\xa8x\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "note\\r2026-01-01 00:00:00.000 +0000 [1] forged\\u2028x\n");
  const std::vector<std::string> lines = Lines(ReadFile(log_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] note\\r2026-01-01 00:00:00.000 +0000 [1] forged\\u2028x")) << lines[0];
}

TEST_F(DiagnosticsLogTest, AnExistingLogIsContinuedAndNarrowedButNeverFollowedElsewhere) {
  WriteFile(log_, "earlier\n");
  ::chmod(log_.c_str(), 0644);
  platform::StartDiagnosticsLog(log_);
  platform::WriteDiagnosticsLog("later");
  EXPECT_TRUE(ReadFile(log_).starts_with("earlier\n"));
  EXPECT_TRUE(ReadFile(log_).ends_with(" later\n"));
  EXPECT_EQ(fs::status(log_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A link or a folder where the log should be: nothing is written through it, and lines still reach
  // standard error.
  const std::string target = temp_ / "target";
  WriteFile(target, "keep");
  for (const std::string& name : {std::string("link.log"), std::string("folder.log")}) {
    const std::string path = temp_ / name;
    if (name == "link.log")
      fs::create_symlink(target, path);
    else
      fs::create_directory(path);
    platform::StartDiagnosticsLog(path);
    testing::internal::CaptureStderr();
    platform::WriteDiagnosticLine("still shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "still shown\n");
  }
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_TRUE(fs::is_empty(temp_ / "folder.log"));
}

// A log file of another account, even one open to all, is neither written nor narrowed: support would
// read lines that someone else could have written.
TEST_F(DiagnosticsLogTest, ALogFileOfAnotherAccountIsLeftAlone) {
  SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to give a file away";
  WriteFile(log_, "theirs\n");
  ::chmod(log_.c_str(), 0666);
  ASSERT_TRUE(test_support::GiveToStranger(log_));
  platform::StartDiagnosticsLog(log_);
  platform::WriteDiagnosticsLog("ours");
  EXPECT_EQ(ReadFile(log_), "theirs\n");
  EXPECT_EQ(fs::status(log_).permissions() & fs::perms::all, static_cast<fs::perms>(0666));
}

// After another process rotated the log, the next record goes to the file the path names now, not to
// the one that was renamed away.
TEST_F(DiagnosticsLogTest, ARecordFollowsTheLogThatAnotherProcessBegan) {
  platform::StartDiagnosticsLog(log_);
  platform::WriteDiagnosticsLog("before");
  fs::rename(log_, log_ + ".1");
  WriteFile(log_, "");
  ::chmod(log_.c_str(), 0600);
  platform::WriteDiagnosticsLog("after");
  EXPECT_TRUE(ReadFile(log_ + ".1").ends_with(" before\n")) << ReadFile(log_ + ".1");
  EXPECT_EQ(ReadFile(log_ + ".1").find("after"), std::string::npos);
  EXPECT_TRUE(ReadFile(log_).ends_with(" after\n")) << ReadFile(log_);
}

TEST_F(DiagnosticsLogTest, AtItsLimitTheLogMovesToDotOneAndANewOneBegins) {
  constexpr uint64_t kLimit = 1000;
  platform::StartDiagnosticsLog(log_, kLimit);
  const std::string text(100, 'x');
  int written = 0;
  // Up to and including the record that reaches the limit, everything stays in the first file.
  while (!fs::exists(log_ + ".1")) {
    ASSERT_LT(written, 20);
    platform::WriteDiagnosticsLog(text + std::to_string(written++));
  }
  const std::string first = ReadFile(log_ + ".1");
  EXPECT_GE(first.size(), kLimit);
  EXPECT_EQ(Lines(first).size(), static_cast<size_t>(written));
  EXPECT_FALSE(fs::exists(log_)) << "begun with the next record";

  platform::WriteDiagnosticsLog("next");
  EXPECT_EQ(Lines(ReadFile(log_)).size(), 1u);
  EXPECT_EQ(fs::status(log_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The next rotation replaces the older file: two files at most.
  for (int i = 0; i < written; ++i) platform::WriteDiagnosticsLog(text);
  EXPECT_NE(ReadFile(log_ + ".1"), first);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), fs::directory_iterator()), 2);
}

// Two processes of four threads each write numbered records while the log rotates once: every record
// is found exactly once, whole, in the log or in the rotated file. (Two processes that both renamed
// the full file would leave the second rename's nearly empty file as ".1" and lose the full one.)
TEST_F(DiagnosticsLogTest, ThreadsAndProcessesRotatingTogetherLoseAndTearNoRecord) {
  constexpr int kProcesses = 2, kThreads = 4, kRecords = 250;
  const std::string padding(60, '.');
  // About 100 bytes a record: the limit is passed once, and the rest stays below it.
  constexpr uint64_t kLimit = kProcesses * kThreads * kRecords * 100 * 2 / 3;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    if (child == 0) {
      platform::StartDiagnosticsLog(log_, kLimit);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          for (int r = 0; r < kRecords; ++r)
            platform::WriteDiagnosticsLog("record " + std::to_string(p) + "/" + std::to_string(t) + "/" +
                                          std::to_string(r) + " " + padding);
        });
      }
      for (auto& thread : threads) thread.join();
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  ASSERT_TRUE(fs::exists(log_ + ".1"));
  EXPECT_GE(fs::file_size(log_ + ".1"), kLimit);
  std::map<std::string, int> seen;
  const std::regex record(R"(\S+ \S+ \S+ \[\d+\] record (\d+/\d+/\d+) \.{60})");
  for (const std::string& file : {log_ + ".1", log_}) {
    for (const std::string& line : Lines(ReadFile(file))) {
      std::smatch parts;
      ASSERT_TRUE(std::regex_match(line, parts, record)) << "torn record: " << line;
      ++seen[parts[1].str()];
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kThreads * kRecords));
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

}  // namespace
