#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "install/installer_progress.h"
#include "install/progress_channel.h"
#include "install_test_support.h"
#include "platform/process.h"

namespace install {
namespace {

// Records what reaches the window; the window "closes" after the finished message, or at the latest
// after a bound so that a broken channel fails the test instead of hanging it.
class RecordingSink : public IInstallerProgressSink {
 public:
  bool WindowExists() override { return !finished_ && std::chrono::steady_clock::now() < deadline_; }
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
  ChannelTest() { channel_ = CreateProgressChannel(memory_); }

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
    if (end_mode == nullptr) return WatchInstallerProgress(sink_, memory_);
    return WatchInstallerProgress(sink_, memory_, std::chrono::milliseconds(5),
                                  InstallerEndWatch{&installer_, std::chrono::milliseconds(300)});
  }

  bool ChannelExists() const { return std::filesystem::exists("/dev/shm/" + channel_); }

  install_test::TempFolder temp_;
  ProgressChannel memory_;
  std::string channel_;
  RecordingSink sink_;
  platform::ChildProcess installer_;
};

TEST_F(ChannelTest, EachRunHasANewPrivateChannelOfItsOwn) {
  ProgressChannel other;
  const std::string other_name = CreateProgressChannel(other);
  for (const std::string& name : {channel_, other_name}) {
    EXPECT_TRUE(std::regex_match(name, std::regex("VantikoLauncher-[0-9a-f]{16}"))) << name;
    struct stat st;
    ASSERT_EQ(::stat(("/dev/shm/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<size_t>(st.st_size), ProgressChannel::kCreateSize);
  }
  EXPECT_NE(channel_, other_name);
  // A name that exists already is never taken over.
  EXPECT_FALSE(other.Create(channel_));
}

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
                                                    "component v:3/10[net driver]", "waiting", "ignored", "finished"}));
  // The installer saw each message taken and ended normally.
  EXPECT_EQ(installer_.WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_FALSE(ChannelExists());
}

constexpr char kRange[] = R"({"Name":"InstallSilence","Style":0,"Param":100})";
constexpr char kFinished[] = R"({"Name":"InstallSilence","Style":3,"Param":0})";
constexpr char kProgress40[] = R"({"Name":"InstallSilence","Style":1,"Param":40})";

struct UnreadableCase {
  const char* name;
  std::vector<std::string> messages;
  std::vector<std::string> events;  // what reached the window before the unreadable message
  int installer_exit;               // 3 when a message follows it: nobody takes that one, and the installer gives up
};

class UnreadableMessageTest : public ChannelTest, public ::testing::WithParamInterface<UnreadableCase> {};

// An unreadable message is taken and ends the reading; nothing after it is taken.
TEST_P(UnreadableMessageTest, EndsTheReading) {
  const UnreadableCase& c = GetParam();
  EXPECT_EQ(RunInstaller(c.messages), ProgressWatchResult::kMessageUnreadable);
  EXPECT_EQ(sink_.events, c.events);
  EXPECT_FALSE(ChannelExists());
  EXPECT_EQ(installer_.WaitForExit(std::chrono::seconds(10)), c.installer_exit);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, UnreadableMessageTest,
    ::testing::Values(
        UnreadableCase{"AnotherName", {kRange, R"({"Name":"Other","Style":1})", kProgress40}, {"range 100"}, 3},
        UnreadableCase{"TextAfterTheObject", {std::string(kProgress40) + " trailing"}, {}, 0}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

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
        EndCase{
            "ExitZeroIsFinished", "exit:0", {kRange}, ProgressWatchResult::kInstallerEnded, {"range 100", "finished"}},
        EndCase{"ExitOneFails", "exit:1", {kRange}, ProgressWatchResult::kInstallerEnded, {"range 100", "failed 1"}},
        EndCase{"KilledFails", "kill", {kRange}, ProgressWatchResult::kInstallerEnded, {"range 100", "failed 137"}},
        // The parent fails at once; its child writes on to the finished message, which decides.
        EndCase{"ChildFinishesTheWork",
                "fork:1",
                {kRange, kProgress40, kFinished},
                ProgressWatchResult::kWindowGone,
                {"range 100", "progress 40", "finished"}},
        // The garbage ends the reading; the installer then exits 0, which counts as finished.
        EndCase{"GarbageThenExitZero",
                "exit:0",
                {kRange, "garbage"},
                ProgressWatchResult::kInstallerEnded,
                {"range 100", "finished"}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The quiet period counts from the installer's end, not from its last message: an installer that ends
// long after its last message, while a process it left behind writes the finished message shortly
// afterwards, has finished.
TEST_F(ChannelTest, TheQuietPeriodCountsFromTheInstallersEnd) {
  constexpr std::chrono::milliseconds kQuiet(1000);
  const std::string script =
      "CHANNEL=/dev/shm/$1\n"
      "say() {\n"
      "  printf '%s\\0' \"${1#?}\" | dd of=\"$CHANNEL\" bs=1 seek=1 conv=notrunc status=none\n"
      "  printf '%s' \"${1%\"${1#?}\"}\" | dd of=\"$CHANNEL\" conv=notrunc status=none\n"
      "}\n"
      "say '" +
      std::string(kRange) +
      "'\n"
      "parent=$$\n"
      "( while kill -0 $parent 2>/dev/null; do sleep 0.01; done; sleep 0.2; say '" +
      kFinished +
      "' ) &\n"
      "sleep 1.5\n"
      "exit 1\n";
  installer_ = platform::ChildProcess::Spawn("/bin/sh", {"-c", script, "installer", channel_});
  ASSERT_TRUE(installer_.valid());
  EXPECT_EQ(
      WatchInstallerProgress(sink_, memory_, std::chrono::milliseconds(5), InstallerEndWatch{&installer_, kQuiet}),
      ProgressWatchResult::kWindowGone);
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"range 100", "finished"}));
}

TEST_F(ChannelTest, ReadingEndsWhenTheWindowIsGone) {
  struct GoneSink : RecordingSink {
    bool WindowExists() override { return false; }
  } gone;
  memory_.Write(R"({"Name":"InstallSilence","Style":0,"Param":100})");
  EXPECT_EQ(WatchInstallerProgress(gone, memory_), ProgressWatchResult::kWindowGone);
  EXPECT_TRUE(gone.events.empty());
  EXPECT_FALSE(ChannelExists());
}

TEST_F(ChannelTest, MessageOverTheBoundIsUnreadable) {
  // The longest readable message: a valid object padded with blanks to the bound.
  std::string message = R"({"Name":"InstallSilence","Style":0,"Param":7})";
  message.resize(ProgressChannel::kMaxMessageBytes, ' ');
  ProgressChannel writer;
  ASSERT_TRUE(writer.Open(channel_));
  writer.Write(message);
  EXPECT_EQ(memory_.Read(), message);
  writer.Write(message + " ");
  EXPECT_EQ(memory_.Read(), std::nullopt);
  EXPECT_EQ(WatchInstallerProgress(sink_, memory_), ProgressWatchResult::kMessageUnreadable);
  EXPECT_TRUE(sink_.events.empty());
}

class SharedMemoryTest : public ::testing::Test {
 protected:
  ~SharedMemoryTest() override { platform::SharedMemoryRegion::Unlink(name_); }
  std::string name_ = install_test::UniqueName("VantikoTest");
};

TEST_F(SharedMemoryTest, CreatesTheRegionAtFullSizeAndKeepsTheSlotText) {
  ProgressChannel writer, reader;
  EXPECT_FALSE(reader.Open(name_));  // nothing to open yet
  ASSERT_TRUE(writer.Create(name_));
  ASSERT_TRUE(reader.Open(name_));
  EXPECT_EQ(reader.Read(), "");
  writer.Write("hello");
  EXPECT_EQ(reader.Read(), "hello");
  writer.Write("hi");
  EXPECT_EQ(reader.Read(), "hi");
  reader.Write("");
  EXPECT_EQ(writer.Read(), "");
  EXPECT_EQ(ProgressChannel().Read(), "") << "nothing opened";
  EXPECT_EQ(platform::SharedMemoryRegion::OpenExisting(name_).size(), ProgressChannel::kCreateSize);
}

TEST_F(SharedMemoryTest, NeverRunsPastTheEndOfARegionTheOtherSideShrank) {
  ProgressChannel writer, reader;
  ASSERT_TRUE(writer.Create(name_));
  ASSERT_TRUE(reader.Open(name_));
  writer.Write("a message");
  const std::string path = "/dev/shm/" + name_;
  // Cut to nothing: an empty slot, never a crash. Cut inside the text: the bytes up to the end.
  std::filesystem::resize_file(path, 0);
  EXPECT_EQ(reader.Read(), "");
  writer.Write("x");  // no room: left as it was
  EXPECT_EQ(reader.Read(), "");
  std::filesystem::resize_file(path, 16);
  writer.Write(std::string(15, 'y'));
  EXPECT_EQ(reader.Read(), std::string(15, 'y'));
  std::filesystem::resize_file(path, 4);
  EXPECT_EQ(reader.Read(), "yyyy");
}

TEST_F(SharedMemoryTest, CloseForgetsTheRegionAndRemovesTheNameItMade) {
  ProgressChannel maker, user;
  ASSERT_TRUE(maker.Create(name_));
  ASSERT_TRUE(user.Open(name_));
  ASSERT_TRUE(user.Open(name_));  // opening again replaces the region held
  user.Write("x");
  user.Close();
  EXPECT_EQ(user.Read(), "");
  ASSERT_TRUE(user.Open(name_));  // an opener leaves the name
  EXPECT_EQ(user.Read(), "x");
  maker.Close();
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + name_));
}

}  // namespace
}  // namespace install
