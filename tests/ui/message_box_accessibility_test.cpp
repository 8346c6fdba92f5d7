// Each kind of message box as a screen reader reads it, shown by a process of its own on the test's X
// server with its accessibility bridge on: the alert named by its caption, its caption and message as
// labels, and its buttons with their names, states and action. Pressing a button through its action
// answers the box as a click does, the box announces itself as it appears, and the focus moves with Tab
// as a reader hears it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "message_box_driver.h"
#include "support/accessibility_reader.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/require.h"

namespace {

using test_support::AccessibilityReader;
using test_support::Capture;
using test_support::FirstLine;

// A message box shown by a forked child of the test, which ends with the box's result.
class BoxProcess {
 public:
  explicit BoxProcess(int kind) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("VANTIKO_ACCESSIBILITY", "1", 1);
      ui::testing::UseEmbeddedSkin(false);
      ::_exit(ui::ShowMessageBox(0, "消息", "标题", kind));
    }
  }
  ~BoxProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The box's result, or -1 when the child did not end in time.
  int Result() {
    int status = 0;
    if (!test_support::WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, test_support::kHangGuard))
      return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

struct BoxCase {
  int kind;
  std::vector<std::string> rows;  // the box's window and its children
  const char* press;              // a button pressed through its action
  int result;
};

constexpr char kEnabled[] = "enabled,sensitive,showing,visible";
constexpr char kLabel[] = "enabled,read-only,sensitive,showing,visible";
constexpr char kFocused[] = "enabled,focusable,focused,sensitive,showing,visible";
constexpr char kFocusable[] = "enabled,focusable,sensitive,showing,visible";

std::vector<std::string> BoxRows(bool close_enabled, std::vector<std::string> buttons) {
  std::vector<std::string> rows{
      std::string("alert '标题' [") + kEnabled + "]", std::string("  label '标题' [") + kLabel + "]",
      std::string("  push button '关闭' [") + (close_enabled ? kEnabled : "showing,visible") + "]",
      std::string("  label '消息' [") + kLabel + "]"};
  for (std::size_t i = 0; i < buttons.size(); ++i)
    rows.push_back("  push button '" + buttons[i] + "' [" + (i == 0 ? kFocused : kFocusable) + "]");
  return rows;
}

const BoxCase kCases[] = {
    {ui::kBoxAbortRetryIgnore, BoxRows(false, {"中止", "重试", "忽略"}), "忽略", ui::kMsgIgnore},
    {ui::kBoxConfirm, BoxRows(true, {"确定"}), "确定", ui::kMsgConfirm},
    {ui::kBoxOkCancel, BoxRows(true, {"确定", "取消"}), "取消", ui::kMsgCancel},
    {ui::kBoxRetryCancel, BoxRows(true, {"重试", "取消"}), "重试", ui::kMsgRetry},
    {ui::kBoxYesNo, BoxRows(true, {"是", "否"}), "是", ui::kMsgYes},
    {ui::kBoxYesNoCancel, BoxRows(true, {"是", "否", "取消"}), "否", ui::kMsgNo},
    {ui::kBoxYesNo, BoxRows(true, {"是", "否"}), "关闭", ui::kMsgNo},
};

class MessageBoxAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(test_support::UsePrivateXServerAndXdotool() && test_support::UsePrivateAccessibilityBus())
        << "needs Xvfb, xdotool, dbus-daemon and at-spi2-core";
  }
};

TEST_F(MessageBoxAccessibilityTest, EachKindReadsAsItsTableAndItsButtonsAnswerThroughTheirAction) {
  for (const BoxCase& c : kCases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + ", pressing " + c.press);
    AccessibilityReader reader;
    BoxProcess box(c.kind);
    test_support::Accessible app = reader.WaitForApplication(box.pid());
    ASSERT_TRUE(app);
    std::vector<std::string> rows = AccessibilityReader::Rows(app.get());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "application '" + std::string(program_invocation_short_name) + "' []");
    rows.erase(rows.begin());
    for (std::string& row : rows) row.erase(0, 2);
    EXPECT_EQ(rows, c.rows);
    // The alert announced itself as it appeared.
    EXPECT_TRUE(reader.WaitForEvent("object:state-changed:showing '标题' 1"));
    test_support::Accessible button = AccessibilityReader::Find(app.get(), "push button", c.press);
    ASSERT_TRUE(button);
    EXPECT_TRUE(AccessibilityReader::Press(button.get()));
    EXPECT_EQ(box.Result(), c.result);
  }
}

TEST_F(MessageBoxAccessibilityTest, AButtonThatCannotActRefusesItsAction) {
  AccessibilityReader reader;
  BoxProcess box(ui::kBoxAbortRetryIgnore);
  test_support::Accessible app = reader.WaitForApplication(box.pid());
  ASSERT_TRUE(app);
  test_support::Accessible close = AccessibilityReader::Find(app.get(), "push button", "关闭");
  ASSERT_TRUE(close);
  EXPECT_FALSE(AccessibilityReader::Press(close.get()));
  test_support::Accessible retry = AccessibilityReader::Find(app.get(), "push button", "重试");
  ASSERT_TRUE(retry);
  EXPECT_TRUE(AccessibilityReader::Press(retry.get()));
  EXPECT_EQ(box.Result(), ui::kMsgRetry);
}

TEST_F(MessageBoxAccessibilityTest, TabMovesTheFocusAsAReaderHearsIt) {
  AccessibilityReader reader;
  BoxProcess box(ui::kBoxYesNoCancel);
  test_support::Accessible app = reader.WaitForApplication(box.pid());
  ASSERT_TRUE(app);
  const std::string window =
      FirstLine(Capture({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^标题$"}));
  ASSERT_FALSE(window.empty());
  Capture({"xdotool", "key", "--window", window, "Tab"});
  EXPECT_TRUE(reader.WaitForEvent("object:state-changed:focused '是' 0"));
  EXPECT_TRUE(reader.WaitForEvent("object:state-changed:focused '否' 1"));
  test_support::Accessible no = AccessibilityReader::Find(app.get(), "push button", "否");
  ASSERT_TRUE(no);
  EXPECT_EQ(AccessibilityReader::States(no.get()), kFocused);
  // Shift+Tab goes back past the first button to the last.
  Capture({"xdotool", "key", "--window", window, "shift+Tab", "shift+Tab"});
  EXPECT_TRUE(reader.WaitForEvent("object:state-changed:focused '取消' 1"));
  Capture({"xdotool", "key", "--window", window, "Return"});
  EXPECT_EQ(box.Result(), ui::kMsgCancel);
}

}  // namespace
