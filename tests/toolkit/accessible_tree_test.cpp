// What assistive technologies see of a control tree, without any bus: which controls a window shows
// and in what order, their roles, names and states, their addresses, the tree's change reports, the
// pieces of text a reader asks for, and the switch from the environment.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_measurer.h"
#include "toolkit/a11y/accessible_tree.h"
#include "toolkit/a11y/desktop_accessibility.h"
#include "toolkit/a11y/text_segments.h"
#include "toolkit/controls/progress.h"
#include "toolkit/layout/dialog_builder.h"

namespace toolkit::a11y {
namespace {

class AccessibleTreeTest : public ::testing::Test, public IControlObserver {
 protected:
  void SetUp() override {
    pm_.SetTextMeasurer(&measurer_);
    CDialogBuilder builder([](std::string_view) {
      return std::optional<std::string>(R"(<Window accrole="alert"><VerticalLayout name="root">
          <HorizontalLayout name="head">
            <Control name="spacer"/>
            <Button name="close" accname="关闭"/>
          </HorizontalLayout>
          <Label name="label" text="标签"/>
          <HorizontalLayout name="hidden" visible="false"><Button name="inside" text="里面"/></HorizontalLayout>
          <RichEdit name="notes" text="说明" vscrollbar="true"/>
          <Button name="off" text="不可用" visible="true"/>
          <Progress name="bar" value="5"/>
        </VerticalLayout></Window>)");
    });
    ASSERT_NE(builder.Create("main.xml", pm_), nullptr);
    pm_.FindControl("off")->SetEnabled(false);
    pm_.Layout({400, 300});
    pm_.SetObserver(this);
  }
  void OnFocusChanged(CControlUI* old_focus, CControlUI* new_focus) override {
    reports_.push_back("focus " + (old_focus ? old_focus->GetName() : "-") + " " + new_focus->GetName());
  }
  void OnControlChanged(CControlUI& control, ControlChange change) override {
    reports_.push_back(control.GetName() + " " + std::to_string(static_cast<int>(change)));
  }
  std::vector<std::string> Exposed() {
    std::vector<std::string> rows;
    for (CControlUI* c : ExposedControls(pm_.GetRoot()))
      rows.push_back(c->GetName() + " " + std::to_string(static_cast<int>(*RoleOf(*c))) + " '" + NameOf(*c) + "' " +
                     std::to_string(StatesOf(*c)));
    return rows;
  }

  test_text::FakeMeasurer measurer_;
  CPaintManagerUI pm_;
  std::vector<std::string> reports_;
};

TEST_F(AccessibleTreeTest, AWindowShowsItsVisibleTextControlsButtonsAndBarsInTreeOrder) {
  EXPECT_EQ(WindowRole(pm_.GetAccessibleRole()), Role::kAlert);
  EXPECT_EQ(WindowRole(""), Role::kFrame);
  const std::uint64_t shown = kEnabled | kSensitive | kVisible | kShowing;
  const std::vector<std::string> expected = {
      "close 43 '关闭' " + std::to_string(shown | kFocusable),
      "label 29 '标签' " + std::to_string(shown | kReadOnly),
      "notes 61 '' " + std::to_string(shown | kFocusable | kReadOnly | kMultiLine),
      "off 43 '不可用' " + std::to_string(kVisible | kShowing | kFocusable),
      "bar 42 '' " + std::to_string(shown),
  };
  EXPECT_EQ(Exposed(), expected);
  EXPECT_EQ(TextOf(*pm_.FindControl("notes")), "说明");
  EXPECT_EQ(TextOf(*pm_.FindControl("close")), std::nullopt);

  // A control is addressed by its child indices; the index among the window's children counts the
  // exposed controls before it, shown or not.
  CControlUI* inside = pm_.FindControl("inside");
  EXPECT_EQ(PathOf(*inside), (std::vector<int>{2, 0}));
  EXPECT_EQ(ControlAt(pm_.GetRoot(), {2, 0}), inside);
  EXPECT_EQ(ControlAt(pm_.GetRoot(), {2, 1}), nullptr);
  EXPECT_EQ(ControlAt(pm_.GetRoot(), {0, 0, 0}), nullptr);
  EXPECT_EQ(ExposedIndex(pm_.GetRoot(), *inside), 2);
  EXPECT_FALSE(IsShowing(*inside));
  pm_.FindControl("hidden")->SetVisible(true);
  EXPECT_EQ(ExposedIndex(pm_.GetRoot(), *pm_.FindControl("notes")), 3);
  EXPECT_EQ(Exposed().size(), 6u);
}

TEST_F(AccessibleTreeTest, TheObserverHearsOfFocusTextValueAndVisibilityChanges) {
  auto* bar = static_cast<CProgressUI*>(pm_.FindControl("bar"));
  pm_.FindControl("close")->SetFocus();
  pm_.FindControl("notes")->SetFocus();
  pm_.FindControl("label")->SetText("新");
  bar->SetValue(5);    // no change
  bar->SetValue(500);  // out of range
  bar->SetValue(6);
  pm_.FindControl("hidden")->SetVisible(true);
  const std::vector<std::string> expected = {"focus - close", "focus close notes", "label 0", "bar 1", "hidden 2"};
  EXPECT_EQ(reports_, expected);
}

TEST(TextSegmentsTest, PiecesAroundAnOffset) {
  const std::u32string text = U"一二 三四\n第二行";
  struct Case {
    int offset;
    Granularity granularity;
    std::u32string text;
    int start, end;
  } cases[] = {
      {0, Granularity::kChar, U"一", 0, 1},
      {1, Granularity::kWord, U"一二", 0, 2},
      {2, Granularity::kWord, U" ", 2, 3},
      {4, Granularity::kWord, U"三四", 3, 5},
      {3, Granularity::kLine, U"一二 三四\n", 0, 6},
      {7, Granularity::kParagraph, U"第二行", 6, 9},
      {9, Granularity::kChar, U"", 9, 9},
      {-3, Granularity::kWord, U"", 0, 0},
  };
  for (const Case& c : cases) {
    const Segment segment = SegmentAt(text, c.offset, c.granularity);
    EXPECT_EQ(segment.text, c.text) << c.offset;
    EXPECT_EQ(segment.start, c.start) << c.offset;
    EXPECT_EQ(segment.end, c.end) << c.offset;
  }
  EXPECT_EQ(Slice(text, 6, -1), U"第二行");
  EXPECT_EQ(Slice(text, 8, 100), U"行");
  EXPECT_EQ(Slice(text, 5, 2), U"");
  EXPECT_EQ(FromBoundary(0), Granularity::kChar);
  EXPECT_EQ(FromBoundary(2), Granularity::kWord);
  EXPECT_EQ(FromBoundary(5), Granularity::kLine);
}

TEST(DesktopAccessibilityTest, TheEnvironmentForcesTheSwitchOrLeavesItToTheDesktop) {
  EXPECT_EQ(SwitchFromEnvironment("1"), Switch::kOn);
  EXPECT_EQ(SwitchFromEnvironment("0"), Switch::kOff);
  EXPECT_EQ(SwitchFromEnvironment(nullptr), Switch::kAskDesktop);
  EXPECT_EQ(SwitchFromEnvironment(""), Switch::kAskDesktop);
  EXPECT_EQ(SwitchFromEnvironment("yes"), Switch::kAskDesktop);
}

}  // namespace
}  // namespace toolkit::a11y
