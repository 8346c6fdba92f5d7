/*
 * Runs message boxes through ShowMessageBox, which blocks in a modal loop until the box ends, and
 * checks the code it returns. Because the call blocks, the steps are queued in a StepRunner and
 * started before it; they then run inside the loop and reach the box through ShownBox. Steps end
 * the box with a click, a key, a close call or a quit, since otherwise the call would not return.
 * The Run helper covers the common case, while tests that need other timing, another caption or an
 * owner queue their own steps.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_box_driver.h"
#include "toolkit/window/test_drivers.h"
#include "ui_fixture.h"

namespace ui {
namespace {

using testing::RowButton;
using testing::ShownBox;
using testing::StepRunner;

class MessageBoxTest : public ::testing::Test {
 protected:
  // Done once for the suite, before any box is shown, since the boxes take their layout and images
  // from the skin.
  static void SetUpTestSuite() { testing::UseEmbeddedSkin(); }

  // Shows a box of `kind` and, inside its modal run after its first paint, performs `act` on it.
  int Run(int kind, std::function<void()> act) {
    const int result = testing::RunMessageBox(kind, std::move(act));
    // Looks the box up by window class after the modal run, so a box that outlives its call is
    // reported here and not in the next test, whose ShownBox could find the old one.
    EXPECT_EQ(ShownBox(), nullptr) << "the box must be gone when the call returns";
    return result;
  }
  int ClickRowButton(int kind, int index) {
    // The button is looked up when the step runs, not when it is queued, because the row exists
    // only while the box is on show.
    return Run(kind, [index] { toolkit::ClickAt(*ShownBox(), toolkit::CentreOf(*RowButton(index))); });
  }
};

// The index is the place in the row, not the place on screen. Kind 2 shows two buttons, but its
// Cancel is index 2, a copy, because the layout's second button (index 1) is visible for kind 4
// only.
TEST_F(MessageBoxTest, EveryButtonOfEveryKindReturnsItsCode) {
  // Row index 0 is the first button, 1 the layout's second, 2 and 3 the copies of the first.
  struct Case {
    int kind;
    int index;
    int code;
  } cases[] = {
      {0, 0, kMsgAbort},   {0, 2, kMsgRetry},  {0, 3, kMsgIgnore},  //
      {1, 0, kMsgConfirm},                                          //
      {2, 0, kMsgConfirm}, {2, 2, kMsgCancel},                      //
      {3, 0, kMsgRetry},   {3, 2, kMsgCancel},                      //
      {4, 0, kMsgYes},     {4, 1, kMsgNo},                          //
      {5, 0, kMsgYes},     {5, 2, kMsgNo},     {5, 3, kMsgCancel},
      {6, 0, 0},           {6, 2, 0},          {6, 3, 0},  // the layout's buttons carry no code
      {9, 0, 0},                                           // unknown kind: layout unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(ClickRowButton(c.kind, c.index), c.code) << c.kind << "/" << c.index;
}

TEST_F(MessageBoxTest, CloseButtonCodeByKind) {
  // Indexed by kind. The loop starts at 1, so the -1 for kind 0 only keeps the other entries in
  // their places.
  const int expected[] = {/*kind 0: ignored, see below*/ -1,
                          kMsgConfirm,
                          kMsgCancel,
                          kMsgCancel,
                          kMsgNo,
                          kMsgCancel,
                          0};
  for (int kind = 1; kind <= 6; ++kind)
    EXPECT_EQ(Run(kind, [] { EXPECT_TRUE(toolkit::ClickControl(*ShownBox(), "btnClose")); }), expected[kind]) << kind;
}

TEST_F(MessageBoxTest, KindZeroCloseButtonDoesNothing) {
  StepRunner steps;
  // The empty step lets the first paint, and with it the layout, pass before the next step looks
  // at the controls.
  steps.Add([] {});
  steps.Add([] {
    toolkit::CControlUI* close = ShownBox()->GetPaintManager().FindControl("btnClose");
    EXPECT_FALSE(close->IsEnabled());
    EXPECT_FALSE(close->IsMouseEnabled());
    toolkit::ClickControl(*ShownBox(), "btnClose");
  });
  // A separate step, so that the loop has run on after the click on the close button before the
  // box is looked for. Clicking the last copy, index 3, then ends the run with the Ignore code.
  steps.Add([] {
    ASSERT_NE(ShownBox(), nullptr) << "the close button closed the box";
    toolkit::ClickAt(*ShownBox(), toolkit::CentreOf(*RowButton(3)));
  });
  steps.Start();
  EXPECT_EQ(ShowMessageBox(0, "消息", "标题", 0), kMsgIgnore);
}

TEST_F(MessageBoxTest, EnterRightAfterShowingClicksTheFirstButtonAndEscapeDoesNothing) {
  for (int kind : {1, 4, 5}) {
    // Indexed by kind, with 0 for the kinds the loop does not use: kind 4 reads the fifth entry,
    // kMsgYes.
    const int first_code[] = {0, kMsgConfirm, 0, 0, kMsgYes, kMsgYes};
    StepRunner steps;
    // No empty step comes first here, unlike in Run, so the keys arrive as early as possible. This
    // shows that the first button has the focus from the start, without a Tab.
    steps.Add([] { ShownBox()->PostMessage(toolkit::WM_KEYDOWN, toolkit::VK_ESCAPE, 0); });
    steps.Add([] {
      ASSERT_NE(ShownBox(), nullptr) << "Escape closed the box";
      ShownBox()->PostMessage(toolkit::WM_KEYDOWN, toolkit::VK_RETURN, 0);
    });
    steps.Start();
    EXPECT_EQ(ShowMessageBox(0, "消息", std::nullopt, kind), first_code[kind]) << kind;
  }
  // Space on the focused button, after Tab moved the focus to the second one.
  EXPECT_EQ(Run(4,
                [] {
                  // Both keys are posted, so they are handled in this order after the step
                  // returns: Tab moves the focus from Yes to No, then Space presses No.
                  ShownBox()->PostMessage(toolkit::WM_KEYDOWN, toolkit::VK_TAB, 0);
                  ShownBox()->PostMessage(toolkit::WM_KEYDOWN, toolkit::VK_SPACE, 0);
                }),
            kMsgNo);
}

// No button is involved, so the result depends only on how the box goes away: 1 for the exact
// close command, 0 for the other two ways.
TEST_F(MessageBoxTest, SystemCloseGivesOneAndOtherClosesGiveZero) {
  EXPECT_EQ(Run(4, [] { ShownBox()->SendMessage(toolkit::WM_SYSCOMMAND, toolkit::SC_CLOSE, 0); }), 1);
  // SC_CLOSE with low bits set is default processing: closed, but not by the close command.
  EXPECT_EQ(Run(4, [] { ShownBox()->SendMessage(toolkit::WM_SYSCOMMAND, toolkit::SC_CLOSE | 3, 0); }), 0);
  EXPECT_EQ(Run(1, [] { ShownBox()->DestroyWindow(); }), 0);
}

TEST_F(MessageBoxTest, ButtonPlacesCaptionTextAndTopmost) {
  struct Case {
    int kind;
    // A -1 marks a button whose place is not checked. Kind 4 puts the layout's own second button
    // at 230, while kind 2 has a copy there, so its list is 100, -1, 230.
    std::vector<int> xs;  // by row index: first, layout second, copies
  } cases[] = {{1, {165}}, {4, {100, 230}}, {5, {80, -1, 180, 280}}, {0, {80, -1, 180, 280}}, {2, {100, -1, 230}}};
  for (const Case& c : cases) {
    // Capturing the case by reference is fine because Run returns only after the modal run, within
    // the same loop pass.
    Run(c.kind, [&c] {
      MessageBoxW* box = ShownBox();
      RECT rc;
      box->GetWindowRect(rc);
      EXPECT_EQ(rc.Width(), 450);
      EXPECT_EQ(rc.Height(), 250);
      EXPECT_TRUE(box->IsTopmost());
      for (size_t i = 0; i < c.xs.size(); ++i) {
        if (c.xs[i] < 0) continue;
        const toolkit::CControlUI* button = RowButton(static_cast<int>(i));
        EXPECT_TRUE(button->IsVisible());
        EXPECT_EQ(button->GetFixedXY().cx, c.xs[i]) << c.kind << "/" << i;
        EXPECT_EQ(button->GetFixedXY().cy, 10);
      }
      EXPECT_EQ(RowButton(1)->IsVisible(), c.kind == 4);
      EXPECT_EQ(box->GetPaintManager().FindControl("labCaption")->GetText(), "标题");
      EXPECT_EQ(box->GetPaintManager().FindControl("Lab_Content")->GetText(), "消息");
      EXPECT_EQ(box->GetTitle(), "标题");
      // Ends the modal run; without it the call would wait on. The result is not checked in this
      // test.
      box->Close(0);
    });
  }
  Run(4, [] {
    EXPECT_EQ(RowButton(0)->GetText(), "是");
    EXPECT_EQ(RowButton(1)->GetText(), "否");
    ShownBox()->Close(0);
  });
}

// A null caption shows empty.
TEST_F(MessageBoxTest, NullCaptionShowsEmpty) {
  // Steps are queued by hand because RunMessageBox passes a fixed caption. The 3 given to Close
  // comes back unchanged as the call's result.
  StepRunner steps;
  steps.Add([] {
    EXPECT_EQ(ShownBox()->GetPaintManager().FindControl("labCaption")->GetText(), "");
    ShownBox()->Close(3);
  });
  steps.Start();
  EXPECT_EQ(ShowMessageBox(0, "x", std::nullopt, 4), 3);
}

// A window of the program that owns a box: a launcher-like window from the launcher layout.
class OwnerWindow : public CWindowBase {
 public:
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
};

TEST_F(MessageBoxTest, OwnerIsDisabledWhileTheBoxRunsAndTakesNoInput) {
  auto* owner = new OwnerWindow;
  const HWND owner_hwnd = owner->CWindowWnd::Create(0, "owner");
  owner->ShowWindow(true);
  StepRunner steps;
  steps.Add([owner] {
    EXPECT_FALSE(owner->IsWindowEnabled());
    // If the owner took this click it would be destroyed and deleted, so the next step starts from
    // the handle and not from the pointer.
    toolkit::ClickControl(*owner, "btnSysClose");  // would close the owner if it took input
  });
  steps.Add([owner_hwnd] {
    EXPECT_TRUE(toolkit::IsWindow(owner_hwnd));
    RECT owner_rc, box_rc;
    toolkit::CWindowWnd::FromHandle(owner_hwnd)->GetWindowRect(owner_rc);
    ShownBox()->GetWindowRect(box_rc);
    // Centred on the owner.
    EXPECT_EQ(box_rc.left - owner_rc.left, (680 - 450) / 2);
    // Presses the first button, which for kind 1 gives the confirm code and lets the call return.
    toolkit::ClickControl(*ShownBox(), "Button1");
  });
  steps.Start();
  EXPECT_EQ(ShowMessageBox(owner_hwnd, "消息", "标题", 1), kMsgConfirm);
  ASSERT_TRUE(toolkit::IsWindow(owner_hwnd));
  EXPECT_TRUE(owner->IsWindowEnabled());
  // The pointer is dead after this line, so the last check uses the handle.
  owner->DestroyWindow();  // deletes it
  EXPECT_FALSE(toolkit::IsWindow(owner_hwnd));
}

// Run does not fit here, as it expects the box to be gone when the call returns, and after a quit
// the box is still on show.
TEST_F(MessageBoxTest, QuitEndsTheModalRunAndReachesTheOuterLoop) {
  StepRunner steps;
  steps.Add([] { toolkit::PostQuitMessage(7); });
  steps.Start();
  EXPECT_EQ(ShowMessageBox(0, "消息", "标题", 4), 0) << "no button was pressed";
  // The quit is posted again for the outer loop; the box is still there and closes normally.
  MessageBoxW* box = dynamic_cast<MessageBoxW*>(toolkit::CWindowWnd::FindWindowOfClass(kWindowClassName));
  ASSERT_NE(box, nullptr);
  // Returning 7 shows that the modal run passed the quit code on instead of using it up.
  EXPECT_EQ(toolkit::RunMessageLoop(), 7);
  box->Close(0);
  // The second loop handles what Close left pending, and the queued quit ends it; only then must
  // the window class have no window left.
  StepRunner quit;
  quit.Add([] { toolkit::PostQuitMessage(0); });
  quit.Start();
  EXPECT_EQ(toolkit::RunMessageLoop(), 0);
  EXPECT_EQ(toolkit::CWindowWnd::FindWindowOfClass(kWindowClassName), nullptr);
}

}  // namespace
}  // namespace ui
