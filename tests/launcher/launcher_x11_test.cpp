// The launcher on a real X server (a private Xvfb), answered with xdotool as a user would:
// the update question appears over the hidden launcher; Return takes the update, the second button
// declines it; the update window's close button ends the launcher even while it downloads, and the next
// start continues that download. A start that only starts the client loads nothing of the display.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "launcher_sandbox.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "toolkit/layout/dialog_builder.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/window/test_drivers.h"
#include "ui/message_box_driver.h"
#include "ui/skin_package.h"

namespace {

using launcher_test::Sandbox;
using launcher_test::WaitFor;
using test_support::Capture;
using test_support::FirstLine;
using namespace std::chrono_literals;

// The centre of a control of a layout of the embedded skin, laid out at the layout's own size: where a
// click on the shown window meets it.
std::optional<POINT> CentreInLayout(const char* layout, const char* control) {
  const ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::FontEngine fonts;
  toolkit::CPaintManagerUI manager;
  manager.SetTextMeasurer(&fonts);
  if (!toolkit::CDialogBuilder().Create(layout, manager)) return std::nullopt;
  manager.Layout(manager.GetInitSize());
  const toolkit::CControlUI* found = manager.FindControl(control);
  if (found == nullptr) return std::nullopt;
  return toolkit::CentreOf(*found);
}

// The first visible window with that exact title, waited for at most 20 s.
std::string FindWindowByTitle(const std::string& title) {
  return FirstLine(
      Capture({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}));
}

// The next start continues the file the closed window left, hashing it from its first byte while the
// rest arrives: the installer starts from the package's bytes.
TEST(LauncherWindowX11Test, ClosingTheUpdateWindowDuringTheDownloadEndsTheLauncher) {
  Sandbox sandbox;
  // An X server of the test's own: xdotool's clicks and window scans meet only this test's windows.
  SKIP_UNLESS(test_support::UsePrivateXServerAndXdotool()) << "needs Xvfb and xdotool";
  sandbox.SetEnv("DISPLAY", std::getenv("DISPLAY"));
  // The package trickles in, so the download is still running when the window is closed.
  const std::string answer = sandbox.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true, "新版本");
  sandbox.StartServer(answer, {"slow:/packages/VantikoInstaller"});
  auto launcher = sandbox.StartLauncher();
  const std::string window = FindWindowByTitle("更新");
  ASSERT_FALSE(window.empty()) << sandbox.LauncherOutput();
  ASSERT_TRUE(WaitFor([&] {
    std::error_code missing;
    return std::filesystem::file_size(sandbox.installer_cache(), missing) >= 200 && !missing &&
           std::filesystem::exists(sandbox.partial_record());
  })) << sandbox.LauncherOutput();
  const std::optional<POINT> close = CentreInLayout("WndLauncher.xml", "btnSysClose");
  ASSERT_TRUE(close);
  Capture({"xdotool", "mousemove", "--window", window, "--sync", std::to_string(close->x), std::to_string(close->y),
           "click", "1"});
  EXPECT_EQ(launcher->Wait(10s), 0) << sandbox.LauncherOutput();
  // Neither the client nor the installer was started.
  EXPECT_TRUE(sandbox.PeerLog().empty()) << sandbox.PeerLog();

  const std::string kept = launcher_test::ReadFile(sandbox.installer_cache());
  const std::string package = launcher_test::ReadFile(sandbox.packages_dir() / "VantikoInstaller");
  ASSERT_TRUE(package.starts_with(kept));
  launcher_test::WriteFile(sandbox.root() / "script.txt", R"({"Name":"InstallSilence","Style":3,"Param":0})"
                                                          "\n");
  sandbox.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox.root() / "script.txt").string());
  std::filesystem::remove(sandbox.request_log());
  sandbox.StartServer(answer);
  auto next = sandbox.StartLauncher();
  EXPECT_EQ(next->Wait(30s), 0) << sandbox.LauncherOutput();
  EXPECT_EQ(sandbox.PackageRanges(), "bytes=" + std::to_string(kept.size()) + "-\n");
  EXPECT_TRUE(launcher_test::ReadFile(sandbox.installer_cache()) == package);
  EXPECT_NE(launcher_test::RecordedChannel(sandbox.PeerLog()), "") << sandbox.PeerLog();
  EXPECT_EQ(sandbox.Stats(), "") << "no failure was reported";
}

// With a display at hand, a start without a newer release never shows a window, so it maps none of the
// display and font libraries, nor what they bring along (the dynamic loader's record of the launcher).
TEST(LauncherWindowX11Test, AStartThatOnlyStartsTheClientLoadsNoDisplayLibrary) {
  Sandbox sandbox;
  SKIP_UNLESS(test_support::UsePrivateXServer()) << "needs Xvfb";
  sandbox.SetEnv("DISPLAY", std::getenv("DISPLAY"));
  sandbox.SetEnv("LD_DEBUG", "files");
  sandbox.SetEnv("LD_DEBUG_OUTPUT", (sandbox.root() / "loader").string());
  sandbox.StartServer(sandbox.Answer(test_support::BuildVersionCode(), "VantikoInstaller", false));
  auto launcher = sandbox.StartLauncher();
  ASSERT_EQ(launcher->Wait(10s), 0) << sandbox.LauncherOutput();
  const std::string loaded = launcher_test::ReadFile(sandbox.root() / ("loader." + std::to_string(launcher->pid())));
  ASSERT_NE(loaded.find("file=libcurl.so"), std::string::npos) << "no record of the launcher's libraries";
  std::vector<std::string> mapped;
  for (const char* library : {"libX11.", "libxcb.", "libXext.", "libXau.", "libfreetype.", "libfontconfig.",
                              "libpng16.", "libexpat.", "libsystemd."})
    if (loaded.find(std::string("file=") + library) != std::string::npos) mapped.push_back(library);
  EXPECT_EQ(mapped, std::vector<std::string>{});
}

class LauncherX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(test_support::UsePrivateXServerAndXdotool()) << "needs Xvfb and xdotool";
    sandbox_.SetEnv("DISPLAY", std::getenv("DISPLAY"));
    launcher_test::WriteFile(sandbox_.root() / "script.txt", R"({"Name":"InstallSilence","Style":0,"Param":100})"
                                                             "\n"
                                                             R"({"Name":"InstallSilence","Style":3,"Param":0})"
                                                             "\n");
    sandbox_.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
    sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", false, "新版本"));
    launcher_ = sandbox_.StartLauncher();
    // The question's title is its caption, "msg_Notice" of the Chinese texts.
    question_ = FindWindowByTitle("Vantiko助手");
    ASSERT_FALSE(question_.empty()) << sandbox_.LauncherOutput();
  }

  Sandbox sandbox_;
  std::unique_ptr<launcher_test::Process> launcher_;
  std::string question_;
};

TEST_F(LauncherX11Test, ReturnTakesTheUpdate) {
  EXPECT_NE(("\n" + Capture({"xdotool", "search", "--class", "^VantikoLauncher$"})).find("\n" + question_ + "\n"),
            std::string::npos);
  Capture({"xdotool", "key", "--window", question_, "Return"});
  // The installer ran with the launcher folder and ended the launcher.
  EXPECT_EQ(launcher_->Wait(20s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(
      launcher_test::MaskChannels(sandbox_.PeerLog()).find(sandbox_.app_dir().string() + "\n0\n1\n1\n<channel>\n"),
      std::string::npos)
      << sandbox_.PeerLog();
}

TEST_F(LauncherX11Test, TheSecondButtonStartsTheClientAndEnds) {
  // The question is a box of kind 4 (yes, no); its second button is the layout's second.
  const std::optional<POINT> no = ui::testing::MessageBoxButtonCentre(ui::kBoxYesNo, 1);
  ASSERT_TRUE(no);
  Capture({"xdotool", "mousemove", "--window", question_, "--sync", std::to_string(no->x), std::to_string(no->y),
           "click", "1"});
  EXPECT_EQ(launcher_->Wait(20s), 0) << sandbox_.LauncherOutput();
  EXPECT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == sandbox_.app_dir().string() + "\n-with\nfloat_i\n"; }))
      << sandbox_.PeerLog();
  EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache()));
}

}  // namespace
