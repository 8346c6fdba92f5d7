/*
 * Builds control trees from layout text, lays them out at a given client size and compares the
 * rectangles with values worked out by hand. Lay() connects a fake text measurer, parses and lays
 * out in one step; Pos() then looks a control up by name. Because the measurer gives fixed
 * character sizes, the expected numbers do not depend on installed fonts. The tests go from
 * sharing space along one axis, through floating and text-sized controls, to numbers at the limits
 * of int.
 */
#include <gtest/gtest.h>

#include <string>

#include "fake_measurer.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/layout/dialog_builder.h"

namespace toolkit {
namespace {

class LayoutTest : public ::testing::Test {
 protected:
  void Lay(const std::string& layout, SIZE client) {
    pm_.SetTextMeasurer(&measurer_);
    CDialogBuilder builder([&](std::string_view) { return std::optional<std::string>(layout); });
    ASSERT_NE(builder.Create("main.xml", pm_), nullptr);
    pm_.Layout(client);
  }
  RECT Pos(const char* name) {
    CControlUI* control = pm_.FindControl(name);
    // A missing name is reported here and gives an empty rectangle, so the test goes on instead of
    // following a null pointer.
    EXPECT_NE(control, nullptr) << name;
    return control ? control->GetPos() : RECT{};
  }

  test_text::FakeMeasurer measurer_;
  CPaintManagerUI pm_;
};

TEST_F(LayoutTest, VerticalLayoutSharesTheRestAmongFlexibleChildren) {
  Lay(R"(<Window><VerticalLayout name="root" width="10" height="10" inset="10,5,10,5">
      <Control name="fixed" height="20" padding="3,4,5,6"/>
      <Control name="flex1"/>
      <Control name="narrow" width="30" height="10"/>
      <Control name="flex2"/>
      <Control name="hidden" visible="false" height="500"/>
      <Control name="wide" width="5000" height="1"/>
    </VerticalLayout></Window>)",
      {200, 100});
  EXPECT_EQ(Pos("root"), (RECT{0, 0, 200, 100}));  // the root fills the client area
  // Left is 10 + 3, top 5 + 4, right 190 - 5. The lower padding of 6 then moves the next child
  // from 29 to 35.
  EXPECT_EQ(Pos("fixed"), (RECT{13, 9, 185, 29}));
  // 90 - (20 + 10) - 10 - 1 = 49 left for two flexible children: 24, then the remaining 25.
  EXPECT_EQ(Pos("flex1"), (RECT{10, 35, 190, 59}));
  EXPECT_EQ(Pos("narrow"), (RECT{10, 59, 40, 69}));
  // The last flexible child takes the rounding remainder, so that wide, one pixel high, ends
  // exactly at the inner edge, 95. The hidden child takes no space.
  EXPECT_EQ(Pos("flex2"), (RECT{10, 69, 190, 94}));
  EXPECT_EQ(Pos("wide"), (RECT{10, 94, 190, 95}));  // no wider than the container allows
}

TEST_F(LayoutTest, ShortageGivesFlexibleChildrenNothingAndFixedOnesKeepTheirSize) {
  Lay(R"(<Window><VerticalLayout>
      <Control name="a" height="80"/><Control name="flex"/><Control name="b" height="80"/>
    </VerticalLayout></Window>)",
      {50, 100});
  EXPECT_EQ(Pos("a"), (RECT{0, 0, 50, 80}));
  EXPECT_EQ(Pos("flex"), (RECT{0, 80, 50, 80}));
  // The fixed children need 160 of 100 pixels, so b runs past the bottom edge rather than shrink.
  EXPECT_EQ(Pos("b"), (RECT{0, 80, 50, 160}));
}

TEST_F(LayoutTest, HorizontalLayoutExchangesTheAxes) {
  Lay(R"(<Window><HorizontalLayout inset="0,10,0,10">
      <Control name="spacer1"/>
      <Label name="auto" text="四个字符" textpadding="40,0" autocalcwidth="true" padding="0,27"/>
      <Control name="spacer2"/>
      <Control name="tall" width="10" height="500"/>
      <Control name="short" width="10" height="20"/>
    </HorizontalLayout></Window>)",
      {300, 80});
  // autocalcwidth: 4 characters x 10 + 40 padding = 80; spacers share 300 - 80 - 20 = 200.
  EXPECT_EQ(Pos("spacer1"), (RECT{0, 10, 100, 70}));
  // The two-value padding sets left 0 and top 27: 10 + 27 = 37, while the bottom stays at the
  // inner edge.
  EXPECT_EQ(Pos("auto"), (RECT{100, 37, 180, 70}));
  EXPECT_EQ(Pos("spacer2"), (RECT{180, 10, 280, 70}));
  EXPECT_EQ(Pos("tall"), (RECT{280, 10, 290, 70}));
  EXPECT_EQ(Pos("short"), (RECT{290, 10, 300, 30}));
}

TEST_F(LayoutTest, FloatingChildrenSitAtTheirFixedPosition) {
  Lay(R"(<Window><VerticalLayout inset="15,15,15,15">
      <HorizontalLayout name="row" height="52">
        <Button name="float" float="true" pos="136,10,0,0" width="90" height="32"/>
        <Control name="flow"/>
      </HorizontalLayout>
    </VerticalLayout></Window>)",
      {450, 250});
  EXPECT_EQ(Pos("row"), (RECT{15, 15, 435, 67}));
  // pos counts from the row's corner: 15 + 136 = 151 and 15 + 10 = 25. Its right and bottom are 0,
  // so the size comes from width and height, 90 x 32.
  EXPECT_EQ(Pos("float"), (RECT{151, 25, 241, 57}));
  EXPECT_EQ(Pos("flow"), (RECT{15, 15, 435, 67}));  // the floating button takes no part in the flow
}

TEST_F(LayoutTest, TextControlsAskForTheirTextSize) {
  Lay(R"(<Window><VerticalLayout>
      <Label name="single" text="x" textpadding="0,3,0,4"/>
      <Label name="fixed" text="x" height="30"/>
      <Text name="wrapped" width="52" text="abcdefghijkl" autocalcheight="true" textpadding="1,2,1,3"/>
      <Text name="unsized" text="abc"/>
      <Label name="capped" text="x" font="1"/>
    </VerticalLayout>
    <Font id="1" size="30"/></Window>)",
      {200, 300});
  // Single line: default font 12 -> line 14, + 8, + padding 3 + 4.
  EXPECT_EQ(Pos("single").Height(), 29);
  EXPECT_EQ(Pos("fixed").Height(), 30);
  // Wrapped at 52 - 2 = 50 pixels: 5 characters a line, 3 lines of 14, + 5 padding.
  EXPECT_EQ(Pos("wrapped"), (RECT{0, 59, 52, 106}));
  // Font 1 is defined after the label that names it and still applies: the default font would give
  // 14 + 8 = 22.
  EXPECT_EQ(Pos("capped").Height(), 40);
  pm_.FindControl("capped")->SetMaxHeight(25);
  // A changed limit marks the layout as needed; the next Layout() applies it and clears the mark.
  EXPECT_TRUE(pm_.IsLayoutNeeded());
  pm_.Layout({200, 300});
  EXPECT_FALSE(pm_.IsLayoutNeeded());
  EXPECT_EQ(Pos("capped").Height(), 25);
  EXPECT_EQ(Pos("unsized").Height(), 300 - 29 - 30 - 47 - 25);  // multi-line without autocalcheight: flexible
}

TEST_F(LayoutTest, RichEditShowsItsScrollBarOnlyForTallText) {
  Lay(R"(<Window><HorizontalLayout>
      <RichEdit name="edit" width="105" height="50" textpadding="0,0,5,0" vscrollbar="true"
                vscrollbarstyle="width=&quot;4&quot;"/>
    </HorizontalLayout></Window>)",
      {300, 100});
  auto* edit = dynamic_cast<CRichEditUI*>(pm_.FindControl("edit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetPos(), (RECT{0, 0, 105, 50}));
  EXPECT_FALSE(edit->GetVerticalScrollBar()->IsVisible());
  edit->SetText(std::string(60, 'x'));  // 10 characters a line: 6 lines of 14 > 50
  pm_.Layout({300, 100});
  EXPECT_TRUE(edit->GetVerticalScrollBar()->IsVisible());
  // The bar is 4 pixels wide, from its style, and sits at the control's right edge: 105 - 4 = 101.
  EXPECT_EQ(edit->GetVerticalScrollBar()->GetPos(), (RECT{101, 0, 105, 50}));
}

TEST_F(LayoutTest, ExtremeNumbersStayBounded) {
  Lay(R"(<Window><HorizontalLayout padding="-2147483648,0,2147483647,0" inset="2147483647,-2147483648,5,5">
      <Control name="huge" width="2147483647" height="2147483647" padding="2147483647,2147483647,2147483647,0"/>
      <Control name="flex" padding="-2147483648,-2147483648,-2147483648,-2147483648"/>
      <Label name="float" float="true" pos="-2147483648,-2147483648,2147483647,2147483647" textpadding="2147483647,2147483647,2147483647,2147483647" autocalcwidth="true" text="x"/>
    </HorizontalLayout></Window>)",
      {2147483647, 2147483647});
  for (const char* name : {"huge", "flex", "float"}) {
    RECT rc = Pos(name);
    // Widened before subtracting, since the difference of two extreme int values can overflow. The
    // same goes for abs() of the smallest int.
    EXPECT_GE(static_cast<long long>(rc.right) - rc.left, 0) << name;
    EXPECT_LE(std::abs(static_cast<long long>(rc.right)), 1LL << 28) << name;
  }
}

}  // namespace
}  // namespace toolkit
