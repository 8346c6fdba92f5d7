/*
 * Drives the router with pointer and key events against a control tree built from the layout text
 * below, and checks the state flags, the focus and the click notifications that result. The
 * fixture builds and lays out the tree before each test, since hit tests need positions. The
 * callback given to the router logs the senders of clicks, and Clicks() reads that log and empties
 * it. The tests follow a press from hot through pushed to release, then the tab order and the
 * click keys; the caption test at the end needs no tree.
 */
#include "toolkit/window/input_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/layout/dialog_builder.h"
#include "toolkit/window/control_search.h"

namespace toolkit {
namespace {

// A row of controls 20 pixels wide each, over a full-size panel:
//   a: button   b: button keyboard=false   c: button disabled later   d: label   e: button mouse=false
// and a floating button "top" over a's right half.
constexpr const char* kLayout = R"(<Window><HorizontalLayout name="panel">
    <Button name="a" width="20" />
    <Button name="b" width="20" keyboard="false" />
    <Button name="c" width="20" />
    <Label name="d" width="20" />
    <Button name="e" width="20" mouse="false" />
    <Button name="top" float="true" pos="10,0,20,10" />
    <Control />
  </HorizontalLayout></Window>)";

class InputRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDialogBuilder builder([](std::string_view) -> std::optional<std::string> { return kLayout; });
    ASSERT_NE(builder.Create("layout.xml", manager_), nullptr);
    manager_.Layout({200, 40});
  }
  CControlUI* C(const char* name) { return manager_.FindControl(name); }
  // Gives a point 5 pixels into a column: In(2) is {45, 20}. The default y of 20 lies below the
  // floating button, which ends at y 10, so In(0) hits a and not top.
  static POINT In(int column, int y = 20) { return {column * 20 + 5, y}; }
  std::vector<std::string> Clicks() {
    std::vector<std::string> out;
    for (CControlUI* c : clicks_) out.push_back(c->GetName());
    clicks_.clear();
    return out;
  }

  CPaintManagerUI manager_;
  std::vector<CControlUI*> clicks_;
  // Declared last, so it is destroyed before the manager it refers to and the log its callback
  // writes to.
  InputRouter router_{manager_, [this](CControlUI* sender, std::string_view type) {
                        if (type == "click") clicks_.push_back(sender);
                      }};
};

TEST_F(InputRouterTest, HitTestFollowsVisibilityEnabledAndMouseFlags) {
  EXPECT_EQ(FindControlAt(manager_.GetRoot(), In(0)), C("a"));
  EXPECT_EQ(FindControlAt(manager_.GetRoot(), {15, 5}), C("top")) << "the later sibling is on top";
  EXPECT_EQ(FindControlAt(manager_.GetRoot(), In(3)), C("d"));
  EXPECT_EQ(FindControlAt(manager_.GetRoot(), In(4)), C("panel")) << "mouse=false lets the point through";
  // A disabled control lets the point through as well, to the panel behind it.
  C("c")->SetEnabled(false);
  EXPECT_EQ(FindControlAt(manager_.GetRoot(), In(2)), C("panel"));
  C("panel")->SetMouseEnabled(false);
  EXPECT_EQ(FindControlAt(manager_.GetRoot(), In(4)), nullptr);
  EXPECT_EQ(FindControlAt(manager_.GetRoot(), {500, 5}), nullptr);
}

TEST_F(InputRouterTest, HotPushedAndClickOnlyOnReleaseOverTheSameButton) {
  EXPECT_TRUE(router_.MouseMove(In(0)));
  EXPECT_TRUE(C("a")->GetState() & UISTATE_HOT);
  EXPECT_FALSE(router_.MouseMove(In(0, 25))) << "moving within the control changes nothing";
  router_.MouseMove(In(2));
  EXPECT_FALSE(C("a")->GetState() & UISTATE_HOT);

  // The press captures the pointer until release: the pushed state follows whether the pointer is
  // over a, and c does not turn hot meanwhile.
  router_.LeftDown(In(0));
  EXPECT_TRUE(C("a")->GetState() & UISTATE_PUSHED);
  EXPECT_TRUE(C("a")->IsFocused()) << "a pressed button takes the focus";
  router_.MouseMove(In(2));  // captured: the pointer left the button
  EXPECT_FALSE(C("a")->GetState() & UISTATE_PUSHED);
  EXPECT_FALSE(C("c")->GetState() & UISTATE_HOT);
  router_.MouseMove(In(0));
  EXPECT_TRUE(C("a")->GetState() & UISTATE_PUSHED);
  router_.LeftUp(In(0));
  EXPECT_FALSE(C("a")->GetState() & UISTATE_PUSHED);
  EXPECT_EQ(Clicks(), std::vector<std::string>{"a"});

  router_.LeftDown(In(0));
  router_.LeftUp(In(2));
  EXPECT_TRUE(Clicks().empty()) << "released over another control";
  router_.LeftDown(In(3));
  router_.LeftUp(In(3));
  EXPECT_TRUE(Clicks().empty()) << "labels do not click";
  router_.LeftDown(In(0));
  router_.CancelCapture();
  router_.LeftUp(In(0));
  EXPECT_TRUE(Clicks().empty()) << "a press dropped by focus loss";
  router_.MouseMove(In(0));
  EXPECT_TRUE(router_.MouseLeave());
  EXPECT_FALSE(C("a")->GetState() & UISTATE_HOT);
}

TEST_F(InputRouterTest, DisabledAndMouselessButtonsTakeNothing) {
  C("c")->SetEnabled(false);
  router_.MouseMove(In(2));
  EXPECT_FALSE(C("c")->GetState() & UISTATE_HOT);
  router_.LeftDown(In(2));
  router_.LeftUp(In(2));
  router_.LeftDown(In(4));
  router_.LeftUp(In(4));
  EXPECT_TRUE(Clicks().empty());
  EXPECT_FALSE(C("e")->GetState() & UISTATE_PUSHED);
}

TEST_F(InputRouterTest, TabSkipsControlsWithoutKeyboardHiddenOrDisabled) {
  // Tab stops: a, c, e, top (b has keyboard=false; d is a label).
  const char* forward[] = {"a", "c", "e", "top", "a"};
  // The last entry checks the wrap from top back to a. Focus then rests on a, so Shift+Tab wraps
  // the other way to top. e is a stop although it has mouse=false: the two flags are independent.
  for (const char* name : forward) {
    router_.KeyDown(VK_TAB, false);
    EXPECT_EQ(manager_.GetFocus(), C(name)) << name;
  }
  router_.KeyDown(VK_TAB, true);
  EXPECT_EQ(manager_.GetFocus(), C("top")) << "Shift+Tab goes back";
  C("c")->SetEnabled(false);
  C("e")->SetVisible(false);
  manager_.Layout({200, 40});
  manager_.SetFocus(C("a"));
  router_.KeyDown(VK_TAB, false);
  EXPECT_EQ(manager_.GetFocus(), C("top"));
}

TEST_F(InputRouterTest, EnterAndSpaceClickTheFocusedButtonEscapeDoesNothing) {
  router_.KeyDown(VK_RETURN, false);
  EXPECT_TRUE(Clicks().empty()) << "no focus yet";
  manager_.SetFocus(C("c"));
  router_.KeyDown(VK_RETURN, false);
  router_.KeyDown(VK_SPACE, false);
  router_.KeyDown(VK_ESCAPE, false);
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"c", "c"}));
  // The two keys below are ignored for different reasons: c is disabled, while b is enabled but
  // has keyboard=false.
  C("c")->SetEnabled(false);
  router_.KeyDown(VK_RETURN, false);
  manager_.SetFocus(C("b"));  // focused by code, but it takes no keys
  router_.KeyDown(VK_RETURN, false);
  EXPECT_TRUE(Clicks().empty());
}

TEST(CaptionAreaTest, Bounds) {
  // Not an ordinary rectangle: left, top and right are insets from the client's edges, and bottom
  // is where the caption ends. With {10, 5, 20, 50} and a client 450 wide, the right edge lies at
  // 450 - 20 = 430, so x 435 falls outside.
  const RECT caption{0, 0, 0, 50};
  const SIZE client{450, 250};
  EXPECT_TRUE(InCaption(caption, client, {0, 0}));
  EXPECT_TRUE(InCaption(caption, client, {449, 49}));
  EXPECT_FALSE(InCaption(caption, client, {100, 50}));
  EXPECT_FALSE(InCaption({10, 5, 20, 50}, client, {435, 20})) << "right inset";
  EXPECT_FALSE(InCaption({10, 5, 20, 50}, client, {5, 20})) << "left inset";
  EXPECT_FALSE(InCaption({10, 5, 20, 50}, client, {100, 2})) << "top inset";
}

}  // namespace
}  // namespace toolkit
