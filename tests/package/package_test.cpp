// The Debian package as a user gets it: what lintian and the desktop's validators say of it, and the
// launcher installed from it into a scratch root, run as an ordinary account that cannot write its
// launcher folder, against the update server.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../launcher/launcher_sandbox.h"
#include "support/child_process.h"
#include "support/pkexec_stand_in.h"
#include "support/require.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::Process;
using launcher_test::ReadFile;
using launcher_test::Sandbox;
using launcher_test::WaitFor;
using launcher_test::WriteFile;
using test_support::ProgramOutcome;
using test_support::RunProgram;
using namespace std::chrono_literals;

// The account the installed launcher runs as: not root, which could write anywhere.
constexpr uid_t kUser = 65534;

std::vector<std::string> SortedFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PackageContents, InstallsTheLauncherEntryIconsAndMetadataThatTheCheckersAccept) {
  test_support::TempFolder root;
  ASSERT_EQ(RunProgram({"dpkg-deb", "-x", PACKAGE_FILE, root.path().string()}).status, 0);
  std::vector<std::string> expected = {"opt/vantiko/VantikoElevate", "opt/vantiko/VantikoLauncher",
                                       "usr/share/applications/com.vantiko.Launcher.desktop",
                                       "usr/share/polkit-1/actions/com.vantiko.Launcher.elevate.policy"};
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string side = std::to_string(size);
    expected.push_back("usr/share/icons/hicolor/" + side + "x" + side + "/apps/com.vantiko.Launcher.png");
  }
  expected.insert(
      expected.end(),
      {"usr/share/doc/vantiko-launcher/changelog.gz", "usr/share/doc/vantiko-launcher/copyright",
       "usr/share/lintian/overrides/vantiko-launcher", "usr/share/metainfo/com.vantiko.Launcher.metainfo.xml"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedFiles(root.path()), expected);

  const ProgramOutcome fields =
      RunProgram({"dpkg-deb", "-f", PACKAGE_FILE, "Package", "Version", "Depends", "Recommends"});
  EXPECT_NE(fields.output.find("Version: " + test_support::BuildVersion() + "\n"), std::string::npos) << fields.output;
  // Linked libraries, and those loaded when a window is first needed.
  for (const char* library :
       {"libc6 (>= ", "libfontconfig1 (>= ", "libfreetype6 (>= ", "libx11-6", "libxext6", "libcurl4 (>= "})
    EXPECT_NE(fields.output.find(library), std::string::npos) << library << " in " << fields.output;
  EXPECT_NE(fields.output.find("Recommends: fonts-wqy-zenhei | fonts-noto-cjk, pkexec | policykit-1"),
            std::string::npos)
      << fields.output;

  const fs::path usr_share = root.path() / "usr/share";
  const ProgramOutcome entry =
      RunProgram({"desktop-file-validate", usr_share / "applications/com.vantiko.Launcher.desktop"});
  EXPECT_EQ(entry.status, 0) << entry.output;
  EXPECT_EQ(entry.output, "");
  const ProgramOutcome metadata =
      RunProgram({"appstreamcli", "validate", "--no-net", usr_share / "metainfo/com.vantiko.Launcher.metainfo.xml"});
  EXPECT_EQ(metadata.status, 0) << metadata.output;
  const std::string metainfo = ReadFile(usr_share / "metainfo/com.vantiko.Launcher.metainfo.xml");
  EXPECT_NE(metainfo.find("<release version=\"" + test_support::BuildVersion() + "\""), std::string::npos) << metainfo;
  EXPECT_NE(metainfo.find("<screenshot type=\"default\">"), std::string::npos) << metainfo;

  // The helper is root's and nobody else can change it; pkexec runs it through the action, which the
  // polkit daemon reads as its format says.
  const ProgramOutcome listing = RunProgram({"dpkg-deb", "-c", PACKAGE_FILE});
  for (const char* line : {"./opt/vantiko/VantikoElevate\n", "./opt/vantiko/VantikoLauncher\n"}) {
    const size_t at = listing.output.find(line);
    ASSERT_NE(at, std::string::npos) << listing.output;
    const size_t begin = listing.output.rfind('\n', at) + 1;
    EXPECT_TRUE(listing.output.compare(begin, 21, "-rwxr-xr-x root/root ") == 0)
        << listing.output.substr(begin, at - begin);
  }
  const fs::path policy = usr_share / "polkit-1/actions/com.vantiko.Launcher.elevate.policy";
  const ProgramOutcome valid =
      RunProgram({"xmllint", "--noout", "--dtdvalid", "/usr/share/polkit-1/policyconfig-1.dtd", policy.string()});
  EXPECT_EQ(valid.status, 0) << valid.output;
  const std::string action = ReadFile(policy);
  EXPECT_NE(action.find("<annotate key=\"org.freedesktop.policykit.exec.path\">/opt/vantiko/VantikoElevate</annotate>"),
            std::string::npos)
      << action;
  for (const char* setting : {"<allow_inactive>auth_admin</allow_inactive>", "<allow_active>auth_admin</allow_active>",
                              "<message xml:lang=\"zh_CN\">"})
    EXPECT_NE(action.find(setting), std::string::npos) << setting;

  const ProgramOutcome lintian = RunProgram({"lintian", "--fail-on", "error", PACKAGE_FILE});
  EXPECT_EQ(lintian.status, 0) << lintian.output;
  EXPECT_EQ(lintian.output.find("\nE: "), std::string::npos) << lintian.output;
}

// The package unpacked into a scratch root ("<root>/opt/vantiko" is the launcher folder, owned by root
// and not writable by the user), a home for the user, and the update server of a Sandbox. The client's
// net helper is put into the launcher folder, as the client's installer would. Run as root, the test
// has the launcher meet the pkexec stand-in (support/pkexec_stand_in.h), which answers yes.
class InstalledLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = sandbox_.root();
    ASSERT_EQ(RunProgram({"dpkg-deb", "-x", PACKAGE_FILE, (root / "installed").string()}).status, 0);
    Sandbox::Copy("Vantiko Net Helper", launcher_dir_ / "Vantiko Net Helper");
    Sandbox::Copy("VantikoInstaller", sandbox_.packages_dir() / "VantikoInstaller");
    fs::create_directories(home_ / "run");
    ::chmod((home_ / "run").c_str(), 0700);
    // The release's installer records its arguments and who runs it (pkexec leaves it no environment
    // of the user's).
    WriteFile(sandbox_.packages_dir() / "scripted",
              launcher_test::InstallerScript("'" + peer_log_.string() + "'", "id -u >> '" + peer_log_.string() + "'"));
    for (const auto& [key, value] : std::map<std::string, std::string>{{"HOME", home_.string()},
                                                                       {"TMPDIR", (home_ / "tmp").string()},
                                                                       {"XDG_RUNTIME_DIR", (home_ / "run").string()},
                                                                       {"XDG_DATA_HOME", (home_ / "data").string()},
                                                                       {"VANTIKO_PEER_LOG", peer_log_.string()}})
      sandbox_.SetEnv(key, value);
    for (const auto& [key, value] : pkexec_.Environment()) sandbox_.SetEnv(key, value);
    fs::create_directories(home_ / "tmp");
    if (::geteuid() == 0) {
      // The user may pass through the sandbox and owns its home; everything else stays root's.
      ::chmod(root.c_str(), 0755);
      for (const auto& entry : fs::recursive_directory_iterator(home_))
        ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kUser), 0);
      ASSERT_EQ(::chown(home_.c_str(), kUser, kUser), 0);
    } else {
      ::chmod(launcher_dir_.c_str(), 0555);
    }
    installed_before_ = SortedFiles(root / "installed");
  }

  std::unique_ptr<Process> StartInstalledLauncher() {
    std::vector<std::string> args = {(launcher_dir_ / "VantikoLauncher").string()};
    if (::geteuid() == 0)
      args = pkexec_.Command({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", args[0]});
    return std::make_unique<Process>(args, sandbox_.Environment(), sandbox_.launcher_output(), home_);
  }

  // The launcher wrote nothing into its installed folders (no dumps, no cache, no shortcuts).
  void ExpectInstallationUntouched() { EXPECT_EQ(SortedFiles(sandbox_.root() / "installed"), installed_before_); }

  Sandbox sandbox_;
  test_support::PkexecStandIn pkexec_{sandbox_.root()};
  const fs::path launcher_dir_ = sandbox_.root() / "installed/opt/vantiko";
  const fs::path home_ = sandbox_.root() / "home";
  const fs::path peer_log_ = home_ / "peer.log";
  std::vector<std::string> installed_before_;
};

TEST_F(InstalledLauncherTest, WithoutAnUpdateItStartsTheNetHelperFromItsInstalledFolder) {
  sandbox_.StartServer(sandbox_.Answer(test_support::BuildVersionCode(), "VantikoInstaller", false));
  auto launcher = StartInstalledLauncher();
  EXPECT_EQ(launcher->Wait(20s), 0) << sandbox_.LauncherOutput();
  EXPECT_TRUE(WaitFor([&] { return ReadFile(peer_log_) == launcher_dir_.string() + "\n-with\nfloat_i\n"; }))
      << ReadFile(peer_log_) << sandbox_.LauncherOutput();
  EXPECT_FALSE(pkexec_.Asked());
  // Its log is in the user's state folder.
  const std::string log = ReadFile(home_ / ".local/state/vantiko/launcher.log");
  EXPECT_NE(
      log.find("] VantikoLauncher " + test_support::BuildVersion() + " started in " + launcher_dir_.string() + "/\n"),
      std::string::npos)
      << log;
  ExpectInstallationUntouched();
}

// The installed helper runs the installer as root, through the package's action for pkexec.
TEST_F(InstalledLauncherTest, AForcedUpdateStartsTheInstallerThroughPkexecForTheFolderItCannotWrite) {
  SKIP_UNLESS(test_support::PkexecStandIn::Possible())
      << "needs root and a /usr/bin/pkexec to put the stand-in over (scripts/setup installs it)";
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "scripted", true));
  auto launcher = StartInstalledLauncher();
  ASSERT_TRUE(pkexec_.Answer("yes")) << sandbox_.LauncherOutput();
  EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();
  const std::string asked = launcher_test::MaskChannels(pkexec_.Record());
  const std::string installer_args = launcher_dir_.string() + "\n0\n1\n1\n<channel>\n0\n1\n0\n";
  EXPECT_TRUE(asked.starts_with((launcher_dir_ / "VantikoElevate").string() + "\n--installer\n")) << asked;
  EXPECT_TRUE(asked.ends_with("\n--launcher-folder\n" + launcher_dir_.string() + "\n--\n" + installer_args)) << asked;
  const std::string peers = launcher_test::MaskChannels(ReadFile(peer_log_));
  EXPECT_TRUE(peers.ends_with("\n" + installer_args + "0\n")) << peers;
  ExpectInstallationUntouched();
}

}  // namespace
