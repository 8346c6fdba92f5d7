// The launcher as a screen reader meets it: the real launcher process on the test's X server, read
// through the test's own accessibility bus. The update question is an alert whose "是" pressed through
// its action takes the update as a click does; the update window is a frame with its close button,
// status, release notes and a progress bar whose value follows the download; the desktop's switch
// decides whether the launcher serves assistive technologies at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_sandbox.h"
#include "support/accessibility_reader.h"
#include "support/child_process.h"
#include "support/private_x_server.h"

namespace {

using launcher_test::Sandbox;
using test_support::AccessibilityReader;
using test_support::Capture;
using test_support::FirstLine;
using test_support::WaitFor;
using namespace std::chrono_literals;

constexpr char kEnabled[] = "enabled,sensitive,showing,visible";
constexpr char kLabel[] = "enabled,read-only,sensitive,showing,visible";

// The rows below the application, one level up.
std::vector<std::string> WindowRows(AtspiAccessible* app) {
  std::vector<std::string> rows = AccessibilityReader::Rows(app);
  if (!rows.empty()) rows.erase(rows.begin());
  for (std::string& row : rows) row.erase(0, 2);
  return rows;
}

class LauncherAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(test_support::UsePrivateXServerAndXdotool() && test_support::UsePrivateAccessibilityBus())
        << "needs Xvfb, xdotool, dbus-daemon and at-spi2-core";
    sandbox_.SetEnv("DISPLAY", std::getenv("DISPLAY"));
    sandbox_.SetEnv("DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
  }

  // The update question's window, waited for until it is visible.
  std::string QuestionWindow() {
    return FirstLine(
        Capture({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Vantiko助手$"}));
  }

  Sandbox sandbox_;
};

TEST_F(LauncherAccessibilityTest, TheQuestionAndTheUpdateWindowReadAsTheyShow) {
  sandbox_.SetEnv("VANTIKO_ACCESSIBILITY", "1");
  // 40 000 bytes at 400 bytes a second: the bar moves by a percent a second, and the download is still
  // running when the window is closed.
  launcher_test::WriteFile(sandbox_.packages_dir() / "slow_package", std::string(40000, 'x'));
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "slow_package", false, "第一行\\n第二行"),
                       {"slow:/packages/slow_package"});
  AccessibilityReader reader;
  auto launcher = sandbox_.StartLauncher();
  test_support::Accessible app = reader.WaitForApplication(launcher->pid());
  ASSERT_TRUE(app) << sandbox_.LauncherOutput();

  const std::vector<std::string> question = {
      std::string("alert 'Vantiko助手' [") + kEnabled + "]",
      std::string("  label 'Vantiko助手' [") + kLabel + "]",
      std::string("  push button '关闭' [") + kEnabled + "]",
      std::string("  label '检测到软件新版本，是否升级？' [") + kLabel + "]",
      "  push button '是' [enabled,focusable,focused,sensitive,showing,visible]",
      "  push button '否' [enabled,focusable,sensitive,showing,visible]",
  };
  EXPECT_EQ(WindowRows(app.get()), question);
  EXPECT_TRUE(reader.WaitForEvent("object:state-changed:showing 'Vantiko助手' 1"));

  test_support::Accessible yes = AccessibilityReader::Find(app.get(), "push button", "是");
  ASSERT_TRUE(yes);
  EXPECT_TRUE(AccessibilityReader::Press(yes.get()));
  test_support::Accessible frame;
  ASSERT_TRUE(WaitFor([&] { return (frame = AccessibilityReader::Find(app.get(), "frame", "更新")) != nullptr; }))
      << sandbox_.LauncherOutput();
  ASSERT_TRUE(WaitFor([&] { return WindowRows(app.get()).size() == 5; }))
      << ::testing::PrintToString(WindowRows(app.get()));
  const std::vector<std::string> window = WindowRows(app.get());
  const std::vector<std::string> expected = {
      std::string("frame '更新' [") + kEnabled + "]",
      "  push button '关闭' [enabled,focusable,sensitive,showing,visible]",
      std::string("  label '正在更新...' [") + kLabel + "]",
      "  text '' [enabled,focusable,multi-line,read-only,sensitive,showing,visible]",
      std::string("  progress bar '' [") + kEnabled + "]",
  };
  EXPECT_EQ(window, expected);
  test_support::Accessible notes = AccessibilityReader::Find(frame.get(), "text", "");
  ASSERT_TRUE(notes);
  EXPECT_EQ(AccessibilityReader::Text(notes.get()), "第一行\n第二行");

  // The bar's value is the download's percent as the launcher reports it, and each step is an event.
  test_support::Accessible bar = AccessibilityReader::Find(frame.get(), "progress bar", "");
  ASSERT_TRUE(bar);
  double value = 0;
  ASSERT_TRUE(WaitFor([&] { return (value = AccessibilityReader::Value(bar.get())) >= 2; }, test_support::kHangGuard));
  EXPECT_NE(sandbox_.LauncherOutput().find("----P " + std::to_string(static_cast<int>(value)) + "\n"),
            std::string::npos)
      << value << "\n"
      << sandbox_.LauncherOutput();
  EXPECT_TRUE(reader.WaitForEvent("object:property-change:accessible-value '' 0", static_cast<int>(value)))
      << ::testing::PrintToString(reader.Events());

  // The close button's action ends the launcher, as its click does.
  test_support::Accessible close = AccessibilityReader::Find(frame.get(), "push button", "关闭");
  ASSERT_TRUE(close);
  EXPECT_TRUE(AccessibilityReader::Press(close.get()));
  EXPECT_EQ(launcher->Wait(10s), 0) << sandbox_.LauncherOutput();
  EXPECT_TRUE(sandbox_.PeerLog().empty()) << sandbox_.PeerLog();
}

TEST_F(LauncherAccessibilityTest, TheDesktopsSwitchDecides) {
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", false, "新版本"));
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "accessibility on" : "accessibility off");
    ASSERT_TRUE(test_support::SetDesktopAccessibility(on));
    AccessibilityReader reader;
    auto launcher = sandbox_.StartLauncher();
    // The launcher registers before its window maps, so once the question shows the answer is final.
    ASSERT_FALSE(QuestionWindow().empty()) << sandbox_.LauncherOutput();
    EXPECT_EQ(reader.Application(launcher->pid()) != nullptr, on);
    launcher->Stop(SIGTERM);
  }
}

}  // namespace
