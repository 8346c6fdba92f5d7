// The rich edit's scrolling: where the thumb sits, and the text moved by the wheel, the keys, the
// thumb and the track through the same input path as the display's events.

#include <gtest/gtest.h>

#include <string>

#include "fake_measurer.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/layout/dialog_builder.h"
#include "toolkit/window/input_router.h"

namespace toolkit {
namespace {

TEST(ScrollThumbTest, SizeAndPlaceFollowTheViewAndThePosition) {
  const RECT bar{0, 10, 4, 110};  // 100 high
  struct Case {
    int content, view, pos;
    RECT thumb;
  } cases[] = {
      {400, 100, 0, {0, 10, 4, 35}},     // a quarter of the content in view: a quarter of the bar
      {400, 100, 300, {0, 85, 4, 110}},  // at the end of the range: at the bottom
      {400, 100, 150, {0, 47, 4, 72}},   // half way: half of the free 75 pixels
      {400, 100, 999, {0, 85, 4, 110}},  // held inside the range
      {400, 100, -5, {0, 10, 4, 35}},   {100000, 100, 0, {0, 10, 4, 10 + kMinThumb}},  // never thinner than the minimum
      {0, 100, 0, {0, 10, 4, 110}},  // nothing to scroll: the whole bar
      {50, 100, 20, {0, 10, 4, 110}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrollThumbRect(bar, c.content, c.view, c.pos), c.thumb) << c.content << "/" << c.view << "@" << c.pos;
    // Dragging the thumb to where it is drawn gives back the (held) position.
    const int held = std::clamp(c.pos, 0, std::max(0, c.content - c.view));
    const RECT thumb = ScrollThumbRect(bar, c.content, c.view, held);
    EXPECT_NEAR(ScrollPosForThumbTop(bar, c.content, c.view, thumb.top), held, 2);
  }
  EXPECT_EQ(ScrollPosForThumbTop(bar, 400, 100, -50), 0);
  EXPECT_EQ(ScrollPosForThumbTop(bar, 400, 100, 500), 300);
}

// An edit of 10 characters a line (100 pixels of text, 4 for the bar) and 14-pixel lines in a view
// of 50 pixels: 30 characters fit, 120 characters are 12 lines (168 pixels, a range of 118).
constexpr const char* kLayout = R"(<Window><HorizontalLayout>
    <RichEdit name="edit" width="104" height="50" vscrollbar="true" vscrollbarstyle="width=&quot;4&quot;"/>
    <Button name="other" width="40"/>
    <RichEdit name="plain" width="104" height="50"/>
  </HorizontalLayout></Window>)";

class RichEditScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDialogBuilder builder([](std::string_view) -> std::optional<std::string> { return kLayout; });
    ASSERT_NE(builder.Create("layout.xml", manager_), nullptr);
    manager_.SetTextMeasurer(&measurer_);
    edit_ = dynamic_cast<CRichEditUI*>(manager_.FindControl("edit"));
    bar_ = edit_->GetVerticalScrollBar();
    SetText(std::string(120, 'x'));
  }
  void SetText(const std::string& text) {
    edit_->SetText(text);
    manager_.Layout({400, 50});
  }
  RECT Thumb() const { return bar_->GetThumbRect(); }

  test_text::FakeMeasurer measurer_;
  CPaintManagerUI manager_;
  InputRouter router_{manager_, [](CControlUI*, std::string_view) {}};
  CRichEditUI* edit_ = nullptr;
  CScrollBarUI* bar_ = nullptr;
};

TEST_F(RichEditScrollTest, BarOnlyForTallTextWhichWrapsBesideIt) {
  ASSERT_TRUE(bar_->IsVisible());
  EXPECT_EQ(edit_->GetTextRect(), (RECT{0, 0, 100, 50}));
  EXPECT_EQ(edit_->GetTextHeight(), 12 * 14);
  EXPECT_EQ(bar_->GetScrollRange(), 12 * 14 - 50);
  SetText(std::string(30, 'x'));
  EXPECT_FALSE(bar_->IsVisible());
  EXPECT_EQ(edit_->GetTextRect(), (RECT{0, 0, 104, 50}));
  EXPECT_FALSE(edit_->ScrollWheel(-WHEEL_DELTA)) << "text that fits does not scroll";
  EXPECT_EQ(edit_->GetScrollPos(), 0);
}

TEST_F(RichEditScrollTest, WheelOverTheEditScrollsThreeLinesANotch) {
  EXPECT_FALSE(router_.Wheel({50, 20}, WHEEL_DELTA)) << "already at the top";
  EXPECT_TRUE(router_.Wheel({50, 20}, -WHEEL_DELTA));
  EXPECT_EQ(edit_->GetScrollPos(), 42);
  EXPECT_TRUE(router_.Wheel({50, 20}, -2 * WHEEL_DELTA));
  EXPECT_EQ(edit_->GetScrollPos(), 118) << "held at the end";
  EXPECT_FALSE(router_.Wheel({50, 20}, -WHEEL_DELTA));
  EXPECT_FALSE(router_.Wheel({120, 20}, WHEEL_DELTA)) << "the wheel elsewhere leaves the notes alone";
  EXPECT_TRUE(router_.Wheel({102, 20}, WHEEL_DELTA)) << "over the bar too";
  EXPECT_EQ(edit_->GetScrollPos(), 76);
}

TEST_F(RichEditScrollTest, ScrollKeysWorkOnlyWithTheFocus) {
  EXPECT_FALSE(router_.KeyDown(VK_DOWN, false)) << "no focus";
  edit_->SetFocus();
  struct Step {
    WPARAM key;
    int pos;
  } steps[] = {
      {VK_DOWN, 14}, {VK_DOWN, 28},  {VK_UP, 14},  // a line
      {VK_NEXT, 50}, {VK_NEXT, 86},                // a view less a line
      {VK_END, 118}, {VK_NEXT, 118}, {VK_PRIOR, 82}, {VK_HOME, 0}, {VK_UP, 0},
  };
  for (const Step& s : steps) {
    router_.KeyDown(s.key, false);
    EXPECT_EQ(edit_->GetScrollPos(), s.pos) << "after key " << s.key;
  }
  EXPECT_FALSE(router_.KeyDown(VK_RETURN, false));
  manager_.FindControl("other")->SetFocus();
  EXPECT_FALSE(router_.KeyDown(VK_END, false));
  EXPECT_EQ(edit_->GetScrollPos(), 0);
}

TEST_F(RichEditScrollTest, ThumbDragsAndTrackPages) {
  // The thumb: 50 * 50 / 168 = 14 high at the top of the bar at x 100..104.
  ASSERT_EQ(Thumb(), (RECT{100, 0, 104, 14}));
  EXPECT_TRUE(router_.MouseMove({101, 5}));
  EXPECT_TRUE(bar_->GetState() & UISTATE_HOT) << "hot under the pointer";
  EXPECT_TRUE(router_.LeftDown({101, 5}));
  EXPECT_TRUE(bar_->GetState() & UISTATE_PUSHED);
  EXPECT_TRUE(edit_->IsFocused()) << "a press on the bar focuses the edit";
  // Half of the free 36 pixels down: half of the range.
  EXPECT_TRUE(router_.MouseMove({101, 5 + 18}));
  EXPECT_EQ(edit_->GetScrollPos(), 59);
  EXPECT_EQ(Thumb().top, 18);
  router_.MouseMove({300, 500});  // far below, outside the window: held at the end
  EXPECT_EQ(edit_->GetScrollPos(), 118);
  EXPECT_FALSE(router_.MouseLeave()) << "the drag goes on outside the window";
  EXPECT_TRUE(router_.LeftUp({300, 500}));
  EXPECT_FALSE(bar_->GetState() & UISTATE_PUSHED);
  EXPECT_FALSE(bar_->GetState() & UISTATE_HOT);

  // The track above the thumb (now at the bottom): a view up each press, no drag.
  EXPECT_TRUE(router_.LeftDown({101, 2}));
  EXPECT_EQ(edit_->GetScrollPos(), 68);
  router_.LeftUp({101, 2});
  router_.LeftDown({101, 2});
  router_.MouseMove({101, 40});
  EXPECT_EQ(edit_->GetScrollPos(), 18) << "a track press is not a drag";
  router_.LeftUp({101, 40});
  EXPECT_TRUE(router_.LeftDown({101, 45}));
  EXPECT_EQ(edit_->GetScrollPos(), 68) << "below the thumb: a view down";
  router_.LeftUp({101, 45});

  // Losing the window's focus ends a drag.
  const RECT thumb = Thumb();
  router_.LeftDown({101, thumb.top + 1});
  EXPECT_TRUE(router_.CancelCapture());
  router_.MouseMove({101, thumb.top + 30});
  EXPECT_EQ(edit_->GetScrollPos(), 68);
}

TEST_F(RichEditScrollTest, NewTextStartsAtTheTopAndShorterTextKeepsThePositionInRange) {
  edit_->ScrollWheel(-3 * WHEEL_DELTA);
  ASSERT_EQ(edit_->GetScrollPos(), 118);
  manager_.Layout({400, 50});
  EXPECT_EQ(edit_->GetScrollPos(), 118) << "a layout alone keeps the place";
  SetText(std::string(120, 'y'));
  EXPECT_EQ(edit_->GetScrollPos(), 0);
  edit_->ScrollKey(VK_END);
  edit_->SetText(std::string(120, 'y'));
  manager_.Layout({400, 30});  // a smaller view of the same text
  EXPECT_EQ(bar_->GetScrollRange(), 168 - 30);
  EXPECT_EQ(edit_->GetScrollPos(), 118);
}

TEST_F(RichEditScrollTest, EditWithoutBarDoesNotScroll) {
  auto* plain = dynamic_cast<CRichEditUI*>(manager_.FindControl("plain"));
  plain->SetText(std::string(300, 'x'));
  manager_.Layout({400, 50});
  plain->SetFocus();
  EXPECT_FALSE(router_.KeyDown(VK_END, false));
  EXPECT_FALSE(router_.Wheel({200, 10}, -WHEEL_DELTA));
  EXPECT_EQ(plain->GetScrollPos(), 0);
}

}  // namespace
}  // namespace toolkit
