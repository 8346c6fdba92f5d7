// The launcher as an ordinary user whose launcher folder belongs to root: the installer runs as root
// through pkexec, and only as the bytes that passed the gate. pkexec is the stand-in of tools/pkexec,
// made setuid root and put at /usr/bin/pkexec in a mount namespace of the launcher's own, so that the
// user's answer comes when the test gives it: the user's own processes have all that time to act.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "launcher_sandbox.h"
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

constexpr char kPkexec[] = "/usr/bin/pkexec";

class ElevationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to act as another user and to mount";
    SKIP_UNLESS(fs::exists(kPkexec)) << "no " << kPkexec << " to put the stand-in over (scripts/setup installs it)";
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
    Sandbox::Copy("pkexec_peer", pkexec_);
    ::chmod(pkexec_.c_str(), 04755);
    ASSERT_EQ(::mkfifo(answer_.c_str(), 0600), 0);
    sandbox_.SetEnv("VANTIKO_PKEXEC_LOG", pkexec_log_.string());
    sandbox_.SetEnv("VANTIKO_PKEXEC_ANSWER", answer_.string());
    // The release's installer records who runs it, as what, and with which arguments.
    WriteFile(
        sandbox_.packages_dir() / "scripted",
        launcher_test::InstallerScript("'" + installer_log_.string() + "'",
                                       "printf '%s\\n' \"$(id -u)\" \"$0\" >> '" + installer_log_.string() + "'"));
    sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "scripted", true));
  }

  // The launcher as the user, in a mount namespace where the stand-in is pkexec.
  std::unique_ptr<launcher_test::Process> StartLauncher() {
    std::vector<std::string> args = {"/usr/bin/unshare",
                                     "--mount",
                                     "--propagation",
                                     "private",
                                     "/bin/sh",
                                     "-c",
                                     "mount --bind \"$0\" " + std::string(kPkexec) + " && exec \"$@\"",
                                     pkexec_.string()};
    for (const std::string& arg : test_support::AsStranger({(sandbox_.app_dir() / "VantikoLauncher").string()}))
      args.push_back(arg);
    return sandbox_.Start(args, sandbox_.launcher_output().filename());
  }

  // Waits until pkexec asks the user, then answers yes.
  bool AnswerYesWhenAsked() {
    if (!WaitFor([&] { return fs::exists(pkexec_log_); })) return false;
    int fd = -1;
    // The stand-in opens the answer right after its record: open once it reads.
    if (!WaitFor([&] { return (fd = ::open(answer_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; })) return false;
    const bool written = ::write(fd, "yes\n", 4) == 4;
    ::close(fd);
    return written;
  }

  // The file's lines, with the channel names masked and paths written without doubled separators.
  static std::string Logged(const fs::path& file) {
    std::string text = launcher_test::MaskChannels(ReadFile(file));
    for (size_t at; (at = text.find("//")) != std::string::npos;) text.erase(at, 1);
    return text;
  }
  static std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(Logged(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The installer's arguments as the logs show them, a line each.
  std::string InstallerArguments() const { return sandbox_.app_dir().string() + "\n0\n1\n1\n<channel>\n0\n1\n0\n"; }

  Sandbox sandbox_;
  const fs::path home_ = sandbox_.root() / "home";
  const fs::path pkexec_ = sandbox_.root() / "pkexec";
  const fs::path answer_ = sandbox_.root() / "answer";
  const fs::path pkexec_log_ = sandbox_.root() / "pkexec.log";
  const fs::path installer_log_ = sandbox_.root() / "installer.log";
};

TEST_F(ElevationTest, TheHelperRunsTheCheckedInstallerAsRoot) {
  auto launcher = StartLauncher();
  ASSERT_TRUE(AnswerYesWhenAsked()) << sandbox_.LauncherOutput();
  EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();

  std::string expected = (sandbox_.app_dir() / "VantikoElevate").string() + "\n--installer\n" +
                         sandbox_.installer_cache().string() + "\n--md5\n" +
                         Sandbox::Md5Of(sandbox_.packages_dir() / "scripted") + "\n--launcher-folder\n" +
                         sandbox_.app_dir().string() + "\n--\n" + InstallerArguments();
  EXPECT_EQ(Logged(pkexec_log_), expected);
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
  ASSERT_TRUE(WaitFor([&] { return fs::exists(pkexec_log_); })) << sandbox_.LauncherOutput();
  WriteFile(swapped, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  ::chmod(swapped.c_str(), 0700);
  GiveToStranger(swapped);
  fs::rename(swapped, sandbox_.installer_cache());
  ASSERT_TRUE(AnswerYesWhenAsked());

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
  ASSERT_TRUE(AnswerYesWhenAsked()) << sandbox_.LauncherOutput();
  EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();
  EXPECT_EQ(Logged(pkexec_log_), sandbox_.installer_cache().string() + "\n" + InstallerArguments());
  const std::vector<std::string> ran = Lines(installer_log_);
  ASSERT_EQ(ran.size(), 11u) << ReadFile(installer_log_);
  EXPECT_EQ(ran[9], "0");
  EXPECT_EQ(ran[10], sandbox_.installer_cache().string());
}

}  // namespace
