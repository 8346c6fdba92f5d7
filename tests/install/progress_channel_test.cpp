#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "install/installer_progress.h"
#include "install/shared_memory.h"
#include "install_test_support.h"
#include "platform/process.h"

namespace install {
namespace {

// Records what reaches the window; the window "closes" after the finished message, or at the latest
// after a bound so that a broken channel fails the test instead of hanging it.
class RecordingSink : public IInstallerProgressSink {
 public:
  bool WindowExists() override {
    return !finished_ && std::chrono::steady_clock::now() < deadline_;
  }
  void OnRange(int maximum) override { events.push_back("range " + std::to_string(maximum)); }
  void OnProgress(int value) override { events.push_back("progress " + std::to_string(value)); }
  void OnError(int code) override { events.push_back("error " + std::to_string(code)); }
  void OnFinished() override {
    events.push_back("finished");
    finished_ = true;
  }
  void OnComponent(std::string text) override { events.push_back("component " + text); }
  void OnWaiting() override { events.push_back("waiting"); }
  void OnIgnored() override { events.push_back("ignored"); }
  void OnInstallerFailed(int exit_code) override { events.push_back("failed " + std::to_string(exit_code)); }

  std::vector<std::string> events;

 private:
  bool finished_ = false;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

class ChannelTest : public ::testing::Test {
 protected:
  ~ChannelTest() override { platform::SharedMemoryRegion::Unlink(channel_); }

  // Runs the installer peer with these messages and reads the channel until it ends; with end_mode,
  // the installer ends that way (VANTIKO_INSTALLER_END) and its end is watched, quiet for 300 ms.
  ProgressWatchResult RunInstaller(const std::vector<std::string>& messages, const char* end_mode = nullptr) {
    std::string script;
    for (const std::string& m : messages) script += m + "\n";
    test_support::ScopedEnv mode("VANTIKO_INSTALLER_END", end_mode);
    install_test::WriteFile(temp_ / "script", script);
    ::setenv("VANTIKO_INSTALLER_SCRIPT", (temp_ / "script").c_str(), 1);
    ::setenv("VANTIKO_INSTALLER_SLOT_TIMEOUT_MS", "2000", 1);
    installer_ = platform::ChildProcess::Spawn(std::string(TEST_BIN_DIR) + "/VantikoInstaller",
                                               {"/opt/x", "0", "1", "1", channel_, "0", "1", "1"});
    EXPECT_TRUE(installer_.valid());
    if (end_mode == nullptr) return WatchInstallerProgress(sink_, channel_);
    return WatchInstallerProgress(sink_, channel_, std::chrono::milliseconds(5),
                                  InstallerEndWatch{&installer_, std::chrono::milliseconds(300)});
  }

  install_test::TempFolder temp_;
  std::string channel_ = install_test::UniqueName("VantikoTest");
  RecordingSink sink_;
  platform::ChildProcess installer_;
};

TEST_F(ChannelTest, DeliversEveryMessageInOrderAndEmptiesTheSlot) {
  const std::vector<std::string> messages = {
      R"({"Name":"InstallSilence","Style":0,"Param":100})",
      R"({"Style":1,"Param":5})",  // no Name: taken out and ignored
      R"({"Name":"InstallSilence","Style":1,"Param":40})",
      R"({"Name":"InstallSilence","Style":2,"Param":5})",
      R"({"Name":"InstallSilence","Style":4,"sParam":"v:3/10[net driver]"})",
      R"({"Name":"InstallSilence","Style":9})",
      R"({"Name":"InstallSilence","Style":5})",
      R"({"Name":"InstallSilence","Style":6})",
      R"({"Name":"InstallSilence","Style":3,"Param":0})",
  };
  EXPECT_EQ(RunInstaller(messages), ProgressWatchResult::kWindowGone);
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"range 100", "progress 40", "error 5",
                                                    "component v:3/10[net driver]", "waiting", "ignored",
                                                    "finished"}));
  // The installer saw each message taken and ended normally.
  EXPECT_EQ(installer_.WaitForExit(std::chrono::seconds(10)), 0);
}

TEST_F(ChannelTest, UnreadableMessageEndsTheReading) {
  EXPECT_EQ(RunInstaller({R"({"Name":"InstallSilence","Style":0,"Param":100})", R"({"Name":"Other","Style":1})",
                          R"({"Name":"InstallSilence","Style":1,"Param":40})"}),
            ProgressWatchResult::kMessageUnreadable);
  EXPECT_EQ(sink_.events, std::vector<std::string>{"range 100"});
  // Nobody takes the third message: the installer gives up after its slot time-out.
  EXPECT_EQ(installer_.WaitForExit(std::chrono::seconds(10)), 3);
}

constexpr char kRange[] = R"({"Name":"InstallSilence","Style":0,"Param":100})";
constexpr char kFinished[] = R"({"Name":"InstallSilence","Style":3,"Param":0})";

struct EndCase {
  const char* name;
  const char* end_mode;
  std::vector<std::string> messages;
  ProgressWatchResult result;
  std::vector<std::string> events;
};

class InstallerEndTest : public ChannelTest, public ::testing::WithParamInterface<EndCase> {};

// Once the watched installer has ended and the channel stayed quiet, its end decides.
TEST_P(InstallerEndTest, DecidesOnceTheInstallerEndedAndWasQuiet) {
  const EndCase& c = GetParam();
  EXPECT_EQ(RunInstaller(c.messages, c.end_mode), c.result);
  EXPECT_EQ(sink_.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, InstallerEndTest,
    ::testing::Values(
        EndCase{"ExitZeroIsFinished", "exit:0", {kRange}, ProgressWatchResult::kInstallerEnded, {"range 100", "finished"}},
        EndCase{"ExitOneFails", "exit:1", {kRange}, ProgressWatchResult::kInstallerEnded, {"range 100", "failed 1"}},
        EndCase{"KilledFails", "kill", {kRange}, ProgressWatchResult::kInstallerEnded, {"range 100", "failed 137"}},
        // The parent fails at once; its child writes on to the finished message, which decides.
        EndCase{"ChildFinishesTheWork", "fork:1",
                {kRange, R"({"Name":"InstallSilence","Style":1,"Param":40})", kFinished},
                ProgressWatchResult::kWindowGone, {"range 100", "progress 40", "finished"}},
        // The garbage ends the reading; the installer then exits 0, which counts as finished.
        EndCase{"GarbageThenExitZero", "exit:0", {kRange, "garbage"}, ProgressWatchResult::kInstallerEnded,
                {"range 100", "finished"}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ChannelTest, TextAfterTheObjectEndsTheReading) {
  EXPECT_EQ(RunInstaller({R"({"Name":"InstallSilence","Style":1,"Param":40} trailing)"}),
            ProgressWatchResult::kMessageUnreadable);
  EXPECT_TRUE(sink_.events.empty());
  installer_.WaitForExit(std::chrono::seconds(10));
}

TEST_F(ChannelTest, ReadingEndsWhenTheWindowIsGone) {
  struct GoneSink : RecordingSink {
    bool WindowExists() override { return false; }
  } gone;
  CSharedMemory memory;
  ASSERT_NE(memory.Open(channel_), nullptr);
  memory.Write(channel_, R"({"Name":"InstallSilence","Style":0,"Param":100})");
  EXPECT_EQ(WatchInstallerProgress(gone, channel_), ProgressWatchResult::kWindowGone);
  EXPECT_TRUE(gone.events.empty());
}

TEST(ChannelOpenTest, ChannelThatCannotBeOpenedIsReportedAtOnce) {
  RecordingSink sink;
  EXPECT_EQ(WatchInstallerProgress(sink, "no/such/channel"), ProgressWatchResult::kChannelUnavailable);
}

class SharedMemoryTest : public ::testing::Test {
 protected:
  ~SharedMemoryTest() override { platform::SharedMemoryRegion::Unlink(name_); }
  std::string name_ = install_test::UniqueName("VantikoTest");
};

TEST_F(SharedMemoryTest, CreatesTheRegionAtFullSizeAndKeepsTheSlotText) {
  CSharedMemory writer, reader;
  ASSERT_NE(writer.Open(name_), nullptr);
  ASSERT_NE(reader.Open(name_), nullptr);
  EXPECT_EQ(reader.Read(name_), "");
  writer.Write(name_, "hello");
  EXPECT_EQ(reader.Read(name_), "hello");
  writer.Write(name_, "hi");
  EXPECT_EQ(reader.Read(name_), "hi");
  reader.Write(name_, "");
  EXPECT_EQ(writer.Read(name_), "");
  EXPECT_EQ(reader.Read("not opened"), "");

  platform::SharedMemoryRegion region = platform::SharedMemoryRegion::OpenOrCreate(name_, 1);
  EXPECT_EQ(region.size(), CSharedMemory::kCreateSize);
}

TEST_F(SharedMemoryTest, NeverRunsPastTheEndOfASmallRegion) {
  // A region made by someone else, smaller than ours would be, its slot full without a NUL.
  platform::SharedMemoryRegion small = platform::SharedMemoryRegion::OpenOrCreate(name_, 16);
  ASSERT_TRUE(small.valid());
  std::memset(small.data(), 'x', small.size());

  CSharedMemory memory;
  ASSERT_NE(memory.Open(name_), nullptr);
  EXPECT_EQ(memory.Read(name_), std::string(16, 'x'));
  memory.Write(name_, std::string(16, 'y'));  // no room for the NUL: left as it was
  EXPECT_EQ(memory.Read(name_), std::string(16, 'x'));
  memory.Write(name_, std::string(15, 'y'));
  EXPECT_EQ(memory.Read(name_), std::string(15, 'y'));
}

TEST_F(SharedMemoryTest, CloseAllForgetsEveryRegion) {
  CSharedMemory memory;
  ASSERT_NE(memory.Open(name_), nullptr);
  ASSERT_NE(memory.Open(name_), nullptr);
  memory.Write(name_, "x");
  memory.CloseAll();
  EXPECT_EQ(memory.Read(name_), "");
  ASSERT_NE(memory.Open(name_), nullptr);
  EXPECT_EQ(memory.Read(name_), "x");  // the region itself stays for others
}

}  // namespace
}  // namespace install
