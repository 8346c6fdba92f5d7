// The launcher as an ordinary user whose launcher folder belongs to root: the installer runs as root
// through pkexec (support/pkexec_stand_in.h, whose answer comes when the test gives it: the user's own
// processes have all that time to act), and only as the bytes that passed the gate.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "launcher_sandbox.h"
#include "support/pkexec_stand_in.h"
#include "support/require.h"
#include "support/stranger.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::ReadFile;
using launcher_test::Sandbox;
using launcher_test::WaitFor;
using launcher_test::WriteFile;
using test_support::GiveToStranger;
using namespace std::chrono_literals;

class ElevationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(test_support::PkexecStandIn::Possible())
        << "needs root and a /usr/bin/pkexec to put the stand-in over (scripts/setup installs it)";
    const fs::path root = sandbox_.root();
    // The user passes through the installation and owns its own folders; the launcher folder stays
    // root's, with the helper beside the launcher as the package installs it.
    ::chmod(root.c_str(), 0755);
    fs::create_directory(home_);
    for (const fs::path& folder : {home_, sandbox_.tmp_dir(), root / "cache", root / "run", root / "data"}) {
      GiveToStranger(folder);
      for (const auto& entry : fs::recursive_directory_iterator(folder)) GiveToStranger(entry.path());
    }
    sandbox_.SetEnv("HOME", home_.string());
    Sandbox::Copy("VantikoElevate", sandbox_.app_dir() / "VantikoElevate");
    for (const auto& [key, value] : pkexec_.Environment()) sandbox_.SetEnv(key, value);
    // The release's installer records who runs it, as what, and with which arguments.
    WriteFile(
        sandbox_.packages_dir() / "scripted",
        launcher_test::InstallerScript("'" + installer_log_.string() + "'",
                                       "printf '%s\\n' \"$(id -u)\" \"$0\" >> '" + installer_log_.string() + "'"));
    sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "scripted", true));
  }

  // The launcher as the user, where the stand-in is pkexec.
  std::unique_ptr<launcher_test::Process> StartLauncher() {
    return sandbox_.Start(
        pkexec_.Command(test_support::AsStranger({(sandbox_.app_dir() / "VantikoLauncher").string()})),
        sandbox_.launcher_output().filename());
  }

  // A record with the channel names masked and paths written without doubled separators.
  static std::string Logged(const std::string& record) {
    std::string text = launcher_test::MaskChannels(record);
    for (size_t at; (at = text.find("//")) != std::string::npos;) text.erase(at, 1);
    return text;
  }
  // The file's lines, as Logged writes them.
  static std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(Logged(ReadFile(file)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The installer's arguments as the logs show them, a line each.
  std::string InstallerArguments() const { return sandbox_.app_dir().string() + "\n0\n1\n1\n<channel>\n0\n1\n0\n"; }

  Sandbox sandbox_;
  test_support::PkexecStandIn pkexec_{sandbox_.root()};
  const fs::path home_ = sandbox_.root() / "home";
  const fs::path installer_log_ = sandbox_.root() / "installer.log";
};

TEST_F(ElevationTest, TheHelperRunsTheCheckedInstallerAsRoot) {
  auto launcher = StartLauncher();
  ASSERT_TRUE(pkexec_.Answer("yes")) << sandbox_.LauncherOutput();
  EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();

  std::string expected = (sandbox_.app_dir() / "VantikoElevate").string() + "\n--installer\n" +
                         sandbox_.installer_cache().string() + "\n--md5\n" +
                         Sandbox::Md5Of(sandbox_.packages_dir() / "scripted") + "\n--launcher-folder\n" +
                         sandbox_.app_dir().string() + "\n--\n" + InstallerArguments();
  EXPECT_EQ(Logged(pkexec_.Record()), expected);
  // Run as root, from a copy that is gone once it ended.
  const std::vector<std::string> ran = Lines(installer_log_);
  ASSERT_EQ(ran.size(), 11u) << ReadFile(installer_log_);
  EXPECT_EQ(ran[9], "0");
  EXPECT_TRUE(ran[10].starts_with("/var/tmp/vantiko-elevate-")) << ran[10];
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(fs::path(ran[10]).parent_path()); }));
  EXPECT_TRUE(sandbox_.Stats().empty()) << sandbox_.Stats();
}

// While the dialog stands, a program of the user's own renames its file over the checked installer:
// the helper finds bytes that do not pass, starts nothing, and the launcher reports the gate's failure.
TEST_F(ElevationTest, AnInstallerSwappedDuringTheDialogNeverRuns) {
  const fs::path marker = sandbox_.root() / "swapped-program-ran";
  const fs::path swapped = sandbox_.root() / "cache" / "swapped";
  auto launcher = StartLauncher();
  ASSERT_TRUE(WaitFor([&] { return pkexec_.Asked(); })) << sandbox_.LauncherOutput();
  WriteFile(swapped, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  ::chmod(swapped.c_str(), 0700);
  GiveToStranger(swapped);
  fs::rename(swapped, sandbox_.installer_cache());
  ASSERT_TRUE(pkexec_.Answer("yes"));

  ASSERT_TRUE(WaitFor([&] { return launcher_test::CountLines(sandbox_.Stats()) == 1; })) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.Stats().find("fail_reason=%E6%9B%B4%E6%96%B0%E5%8C%85%E6%A0%A1%E9%AA%8C%E5%A4%B1%E8%B4%A5&"),
            std::string::npos)
      << sandbox_.Stats();
  EXPECT_TRUE(launcher->Running());
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(installer_log_));
}

// A launcher folder without the helper (a build tree) has pkexec run the installer's path.
TEST_F(ElevationTest, WithoutTheHelperPkexecRunsTheInstallersPath) {
  fs::remove(sandbox_.app_dir() / "VantikoElevate");
  auto launcher = StartLauncher();
  ASSERT_TRUE(pkexec_.Answer("yes")) << sandbox_.LauncherOutput();
  EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();
  EXPECT_EQ(Logged(pkexec_.Record()), sandbox_.installer_cache().string() + "\n" + InstallerArguments());
  const std::vector<std::string> ran = Lines(installer_log_);
  ASSERT_EQ(ran.size(), 11u) << ReadFile(installer_log_);
  EXPECT_EQ(ran[9], "0");
  EXPECT_EQ(ran[10], sandbox_.installer_cache().string());
}

}  // namespace
