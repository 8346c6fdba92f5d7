// The launcher on a real X server (the suite runs under Xvfb), answered with xdotool as a user would:
// the update question appears over the hidden launcher; Return takes the update, the second button
// declines it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher_sandbox.h"
#include "support/capture.h"

namespace {

using launcher_test::Sandbox;
using launcher_test::WaitFor;
using test_support::Capture;
using test_support::FirstLine;
using namespace std::chrono_literals;

class LauncherX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    if (Capture({"xdotool", "version"}).empty()) GTEST_SKIP() << "xdotool missing";
    sandbox_.SetEnv("DISPLAY", display);
    if (const char* authority = std::getenv("XAUTHORITY")) sandbox_.SetEnv("XAUTHORITY", authority);
    launcher_test::WriteFile(sandbox_.root() / "script.txt",
                             R"({"Name":"InstallSilence","Style":0,"Param":100})" "\n"
                             R"({"Name":"InstallSilence","Style":3,"Param":0})" "\n");
    sandbox_.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
    sandbox_.StartServer(sandbox_.Answer("1210", "VantikoInstaller", false, "新版本"));
    launcher_ = sandbox_.StartLauncher();
    // The question's title is its caption, "msg_Notice" of the Chinese texts.
    question_ = FirstLine(
        Capture({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Vantiko助手$"}));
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
  EXPECT_NE(sandbox_.PeerLog().find(sandbox_.app_dir().string() + "\n0\n1\n1\nVantikoLauncher\n"), std::string::npos)
      << sandbox_.PeerLog();
}

TEST_F(LauncherX11Test, TheSecondButtonStartsTheClientAndEnds) {
  // Kind 4 places its second button at x 230 of the button row: the window's (245..335, 175..207).
  Capture({"xdotool", "mousemove", "--window", question_, "--sync", "290", "191", "click", "1"});
  EXPECT_EQ(launcher_->Wait(20s), 0) << sandbox_.LauncherOutput();
  EXPECT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == sandbox_.app_dir().string() + "\n-with\nfloat_i\n"; }))
      << sandbox_.PeerLog();
  EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache()));
}

}  // namespace
