/*
 * Follows the start of an installer from the locale, through the argument list, to a process
 * started from the descriptor that VerifyInstaller returned. Peer programs and shell scripts take
 * the place of the real installer and write what they receive to the file named by
 * VANTIKO_PEER_LOG. The started process runs on its own, so the tests poll that log instead of
 * reading it once. A second fixture checks StartElevated in the same way, with scripts in the role
 * of pkexec.
 */
#include "install/installer_start.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "install/elevated_start.h"
#include "install/installer_gate.h"
#include "install/installer_language.h"
#include "install_test_support.h"
#include "net/file_digest.h"
#include "platform/shared_memory.h"

namespace install {
namespace {

using install_test::TempFolder;
using test_support::ScopedEnv;

// One locale setup with the two values derived from it: id is what GetUserDefaultUILanguage
// returns, and code is what InstallerLanguageCode makes of that id.
struct LanguageCase {
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
  uint16_t id;
  int code;
};

// LC_ALL goes before LC_MESSAGES and LC_MESSAGES before LANG, and an empty value is passed over. A
// value that is set decides even if it names no language: "C" in LC_ALL gives 0x0409 and code 1
// although LANG is Chinese. The region matters too, as zh_TW gives code 4, zh_HK code 1, and a
// bare "zh" counts as 0x0409.
TEST(InstallerLanguageTest, FirstSetLocaleDecides) {
  const LanguageCase cases[] = {
      {"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", 0x0804, 0},
      {nullptr, "zh_SG.UTF-8", "en_US.UTF-8", 0x0804, 0},
      {"", "", "zh_TW.UTF-8", 0x0404, 4},
      {nullptr, nullptr, "zh_HK.UTF-8", 0x0C04, 1},
      {"en_US.UTF-8", "zh_CN.UTF-8", nullptr, 0x0409, 1},
      {"zh_CN@stroke", nullptr, nullptr, 0x0804, 0},
      {"zh", nullptr, nullptr, 0x0409, 1},
      {"C", nullptr, "zh_CN.UTF-8", 0x0409, 1},
      {nullptr, nullptr, nullptr, 0x0409, 1},
  };
  for (const LanguageCase& c : cases) {
    // All three variables are controlled in each round, so the locale of the machine that runs the
    // test cannot decide a row.
    ScopedEnv all("LC_ALL", c.lc_all), messages("LC_MESSAGES", c.lc_messages), lang("LANG", c.lang);
    EXPECT_EQ(GetUserDefaultUILanguage(), c.id) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(InstallerLanguageCode(GetUserDefaultUILanguage()), c.code);
  }
}

// The root has to stay "/", because trimming its one separator would leave an empty path. Leading
// separators are kept as they are.
TEST(InstallerArgumentsTest, FolderIsTrimmedOfTrailingSeparatorsOnly) {
  EXPECT_EQ(TrimLauncherFolder("/opt/vantiko/"), "/opt/vantiko");
  EXPECT_EQ(TrimLauncherFolder("/opt/vantiko///"), "/opt/vantiko");
  EXPECT_EQ(TrimLauncherFolder("//opt/vantiko"), "//opt/vantiko");
  EXPECT_EQ(TrimLauncherFolder("/"), "/");
  EXPECT_EQ(TrimLauncherFolder(""), "");
  // Blanks and quotes go through unescaped, since each argument is its own element and no shell
  // splits them. The last element is the language code: 0 here, 4 in the zh_TW start below.
  EXPECT_EQ(InstallerArguments("/opt/my apps/\"x\"", 0, "VantikoLauncher-0123456789abcdef"),
            (std::vector<std::string>{"/opt/my apps/\"x\"", "0", "1", "1", "VantikoLauncher-0123456789abcdef", "0", "1",
                                      "0"}));
}

class InstallerStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installer_ = install_test::CopyPeer("VantikoInstaller", temp_ / "Vantiko_tempsoftware_installer");
    ::chmod(installer_.c_str(), 0600);  // as downloaded: not executable
    std::filesystem::create_directories(launcher_dir_);
    install_test::WriteFile(temp_ / "no-messages", "");
  }

  // The installer as the gate hands it over.
  platform::UniqueFd Checked() {
    AnnouncedInstaller announced;
    // The digest is taken from whatever file is at the path now, so the check also passes for a
    // script that a test has written there.
    announced.hash_code = net::GetFileMd5(installer_);
    platform::UniqueFd fd = VerifyInstaller(installer_, announced, net::UpdateKeys("", ""), {});
    EXPECT_TRUE(fd.valid());
    return fd;
  }

  // Waits until the log has at least count lines and returns all of them, or nullopt if they don't
  // appear in time. Each poll reads the file from its beginning, which is why the lines of the
  // previous poll are cleared.
  std::optional<std::vector<std::string>> PeerLogLines(size_t count) {
    std::vector<std::string> lines;
    bool complete = install_test::WaitFor([&] {
      std::istringstream in(install_test::ReadFile(log_));
      lines.clear();
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines.size() >= count;
    });
    if (!complete) return std::nullopt;
    return lines;
  }

  // temp_ has to be declared first: the paths below are initialised from it, and the environment
  // variables point into it. Being destroyed last, it outlives them.
  TempFolder temp_;
  std::string installer_;
  std::string launcher_dir_ = temp_ / "launcher folder";
  std::string log_ = temp_ / "peer.log";
  ScopedEnv log_env_{"VANTIKO_PEER_LOG", log_.c_str()};
  std::string script_ = temp_ / "no-messages";
  ScopedEnv script_env_{"VANTIKO_INSTALLER_SCRIPT", script_.c_str()};
};

TEST_F(InstallerStartTest, StartsTheInstallerWithItsEightArguments) {
  ScopedEnv lang("LC_ALL", "zh_TW.UTF-8");
  InstallerStartOptions options;
  options.channel = install_test::UniqueName("VantikoTest");

  // The temporary descriptor from Checked() stays open until this full expression ends, so it is
  // valid for the whole call and closed right after it.
  ASSERT_EQ(StartInstaller(installer_, Checked().get(), launcher_dir_ + "/", options), InstallerStartResult::kStarted);

  // Nine lines are one leading line of the peer's own plus the eight arguments; the comparison
  // below skips the first.
  std::optional<std::vector<std::string>> lines = PeerLogLines(9);
  ASSERT_TRUE(lines);
  EXPECT_EQ(std::vector<std::string>(lines->begin() + 1, lines->end()),
            (std::vector<std::string>{launcher_dir_, "0", "1", "1", options.channel, "0", "1", "4"}));
  struct stat st;
  ASSERT_EQ(::stat(installer_.c_str(), &st), 0);
  // Starting adds the execute right for the owner alone: 0600 becomes 0700, and group and others
  // still have nothing.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstallerStartTest, NothingStartsWithoutInstallerOrFolder) {
  // The descriptor is valid in all three calls, so each refusal comes from the empty installer
  // path or from the folder.
  platform::UniqueFd checked = Checked();
  EXPECT_EQ(StartInstaller("", checked.get(), launcher_dir_ + "/", InstallerStartOptions{}),
            InstallerStartResult::kNoInstaller);
  EXPECT_EQ(StartInstaller(installer_, checked.get(), temp_ / "missing/", InstallerStartOptions{}),
            InstallerStartResult::kFolderMissing);
  EXPECT_EQ(StartInstaller(installer_, checked.get(), "", InstallerStartOptions{}),
            InstallerStartResult::kFolderMissing);
  EXPECT_FALSE(std::filesystem::exists(log_));
}

// The file that was checked is the one that starts: a file renamed over its path after the check, or
// the path's removal, changes nothing of what runs.
TEST_F(InstallerStartTest, TheCheckedFileStartsWhateverThePathNamesNow) {
  const std::string marker = temp_ / "swapped-file-ran";
  for (bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "renamed over");
    // Lines left by the previous round would otherwise satisfy the wait before the new process has
    // written anything.
    std::filesystem::remove(log_);
    platform::UniqueFd checked = Checked();
    if (removed) {
      std::filesystem::remove(installer_);
    } else {
      install_test::WriteFile(temp_ / "other", "#!/bin/sh\ntouch '" + marker + "'\n");
      ::chmod((temp_ / "other").c_str(), 0700);
      // The rename gives the path a new file, while the open descriptor still refers to the one
      // that was checked. If the path were used for the start, the script would run and create the
      // marker.
      std::filesystem::rename(temp_ / "other", installer_);
    }
    EXPECT_EQ(StartInstaller(installer_, checked.get(), launcher_dir_ + "/", InstallerStartOptions{}),
              InstallerStartResult::kStarted);
    std::optional<std::vector<std::string>> lines = PeerLogLines(9);
    ASSERT_TRUE(lines);
    EXPECT_EQ((*lines)[1], launcher_dir_);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // Puts an installer back for the next round, whose Checked() call needs a file at this path.
    install_test::CopyPeer("VantikoInstaller", installer_);
  }
}

// An installer written as a script starts from its checked descriptor too.
TEST_F(InstallerStartTest, ScriptInstallerStarts) {
  // An interpreter opens its script itself after the exec, so a descriptor used for the start must
  // still be open at that point. The script prints its working directory first, which keeps the
  // arguments at the same positions as in the peer's log.
  install_test::WriteFile(installer_, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$VANTIKO_PEER_LOG\"\n");
  ::chmod(installer_.c_str(), 0600);
  ASSERT_EQ(StartInstaller(installer_, Checked().get(), launcher_dir_ + "/", InstallerStartOptions{}),
            InstallerStartResult::kStarted);
  std::optional<std::vector<std::string>> lines = PeerLogLines(9);
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[1], launcher_dir_);
}

// Stand-ins for pkexec, written as scripts named "pkexec" so that the process name is the elevator's
// until it replaces itself.
class ElevatedStartTest : public ::testing::Test {
 protected:
  // Writes the script into its own folder, so several elevators can exist in one test although all
  // are named pkexec. In the body, "$@" is the program followed by its arguments.
  std::string Elevator(const std::string& folder, const std::string& body) {
    std::filesystem::create_directories(temp_ / folder);
    std::string path = temp_ / (folder + "/pkexec");
    install_test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0700);
    return path;
  }

  TempFolder temp_;
  std::string log_ = temp_ / "peer.log";
  ScopedEnv log_env_{"VANTIKO_PEER_LOG", log_.c_str()};
};

TEST_F(ElevatedStartTest, AuthorisedStartRunsTheProgram) {
  const std::string helper = install_test::CopyPeer("Vantiko Net Helper", temp_ / "program");
  ASSERT_TRUE(StartElevated(Elevator("yes", "exec \"$@\""), helper, {"a b", "c"}, std::chrono::seconds(10)));
  // "a b" must arrive as one argument. Only the end of the log is compared, as the peer writes a
  // line of its own before the arguments.
  ASSERT_TRUE(install_test::WaitFor([&] { return install_test::ReadFile(log_).ends_with("\na b\nc\n"); }));
}

TEST_F(ElevatedStartTest, AuthorisedStartOfALongRunningProgramReturnsAtOnce) {
  // The program runs until the test's folder is gone, at most twice the hang guard: waiting for its end
  // would exceed the guard.
  const std::string until_gone = "i=0; while [ -d \"$1\" ] && [ $i -lt " +
                                 std::to_string(2 * test_support::kHangGuard.count() * 10) +
                                 " ]; do sleep 0.1; i=$((i+1)); done";
  auto begin = std::chrono::steady_clock::now();
  // The elevator waits 0.3 seconds before it replaces itself, so the call has to sit through that
  // and then return while the program still runs. The argument "sh" becomes $0 of the inner shell,
  // which makes the test folder $1.
  ASSERT_TRUE(StartElevated(Elevator("slow", "sleep 0.3; exec \"$@\""), "/bin/sh",
                            {"-c", until_gone, "sh", temp_.path().string()}, std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, test_support::kHangGuard);
}

TEST_F(ElevatedStartTest, RefusedOrUnansweredAuthorisationFails) {
  // pkexec exits with 126 when the dialog is dismissed and with 127 when authorisation is refused.
  // The second script exits only after a delay, so a failure must also be noticed while waiting.
  EXPECT_FALSE(StartElevated(Elevator("dismissed", "exit 126"), "/bin/true", {}, std::chrono::seconds(10)));
  EXPECT_FALSE(StartElevated(Elevator("refused", "sleep 0.2; exit 127"), "/bin/true", {}, std::chrono::seconds(10)));
  EXPECT_FALSE(StartElevated(temp_ / "missing/pkexec", "/bin/true", {}, std::chrono::seconds(10)));

  auto begin = std::chrono::steady_clock::now();
  // This elevator never ends by itself, so only the 300 ms limit can bring the call back.
  EXPECT_FALSE(StartElevated(Elevator("unanswered", "while :; do sleep 0.1; done"), "/bin/true", {},
                             std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, test_support::kHangGuard);
}

}  // namespace
}  // namespace install
