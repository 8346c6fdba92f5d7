#include "toolkit/paint/control_painter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/require.h"
#include "toolkit/layout/dialog_builder.h"
#include "toolkit/paint/paint_rules.h"
#include "toolkit/render/png_codec.h"

namespace toolkit {
namespace {

TEST(PaintRulesTest, ProgressFill) {
  const RECT bar{10, 0, 210, 10};  // 200 wide
  struct Case {
    int min, max, value, right;
  } cases[] = {
      {0, 100, 0, 10},     {0, 100, 40, 90},   {0, 100, 100, 210},
      {50, 150, 100, 110}, {0, 100, 250, 210},                  // held inside the range
      {0, 100, -5, 10},    {0, 0, 0, 10},      {10, 5, 7, 10},  // empty or inverted range: nothing filled
      {0, 3, 1, 76},                                            // integer share, rounded down
  };
  for (const Case& c : cases) {
    const RECT fill = ProgressFillRect(bar, c.min, c.max, c.value);
    EXPECT_EQ(fill.left, 10);
    EXPECT_EQ(fill.right, c.right) << c.min << ".." << c.max << " @ " << c.value;
  }
}

TEST(PaintRulesTest, StatePartsAndColours) {
  ImageSpec whole;
  whole.file = "b.png";
  EXPECT_EQ(StatePartSource(whole, 392, 30, 2, 4), (RECT{196, 0, 294, 30}));
  ImageSpec cut = whole;
  cut.source = {100, 5, 160, 25};  // a part of a larger image, cut in 3
  EXPECT_EQ(StatePartSource(cut, 400, 40, 1, 3), (RECT{120, 5, 140, 25}));

  TextStyle style;
  EXPECT_EQ(TextColor(style, true, 0xFF444444, 0xFFA7A6AA), 0xFF444444u);
  EXPECT_EQ(TextColor(style, false, 0xFF444444, 0xFFA7A6AA), 0xFFA7A6AAu);
  style.color = 0xFF111111;
  style.disabled_color = 0xFF222222;
  EXPECT_EQ(TextColor(style, true, 0xFF444444, 0xFFA7A6AA), 0xFF111111u);
  EXPECT_EQ(TextColor(style, false, 0xFF444444, 0xFFA7A6AA), 0xFF222222u);
}

// Solid colours, so that a pixel tells which image (and which state part) was drawn.
std::string SolidPng(int width, int height, std::initializer_list<std::uint32_t> parts) {
  Bitmap image(width, height);
  const int part_width = width / static_cast<int>(parts.size());
  int index = 0;
  for (std::uint32_t colour : parts) {
    for (int y = 0; y < height; ++y)
      for (int x = index * part_width; x < (index + 1) * part_width; ++x) image.Set(x, y, Premultiply(colour));
    ++index;
  }
  return EncodePng(image);
}

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080,
                        kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

class ControlPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_["bk.png"] = SolidPng(4, 4, {kWhite});
    files_["states4.png"] = SolidPng(40, 10, {kRed, kGreen, kBlue, kGrey});
    files_["states2.png"] = SolidPng(20, 10, {kRed, kGreen});
    files_["states3.png"] = SolidPng(30, 10, {kRed, kGreen, kBlue});
    files_["fore.png"] = SolidPng(4, 4, {kBlack});
  }

  void Build(const std::string& xml) {
    files_["layout.xml"] = xml;
    CDialogBuilder builder([this](std::string_view name) -> std::optional<std::string> {
      auto it = files_.find(std::string(name));
      if (it == files_.end()) return std::nullopt;
      return it->second;
    });
    ASSERT_NE(builder.Create("layout.xml", manager_), nullptr);
    manager_.Layout({100, 60});
  }

  Bitmap Paint() {
    Bitmap frame(100, 60);
    Painter painter(frame);
    ControlPainter(painter, fonts_, images_, manager_).Paint(*manager_.GetRoot());
    return frame;
  }
  template <class T>
  T* Find(const char* name) {
    return dynamic_cast<T*>(manager_.FindControl(name));
  }

  std::map<std::string, std::string> files_;
  CPaintManagerUI manager_;
  FontEngine fonts_;
  ImageCache images_{[this](const std::string& name, std::string& bytes) {
    auto it = files_.find(name);
    if (it == files_.end()) return false;
    bytes = it->second;
    return true;
  }};
};

TEST_F(ControlPainterTest, ButtonStatePartsByCount) {
  Build(R"(<Window><HorizontalLayout>
      <Button name="b4" width="10" stateimage="states4.png" statecount="4" />
      <Button name="b3" width="10" stateimage="states3.png" statecount="3" />
      <Button name="b2" width="10" stateimage="states2.png" statecount="2" />
      <Control /></HorizontalLayout></Window>)");
  struct Case {
    UINT state;
    std::uint32_t b4, b3, b2;
  } cases[] = {
      {0, kRed, kRed, kRed},
      {UISTATE_FOCUSED, kRed, kRed, kRed},
      {UISTATE_HOT, kGreen, kGreen, kGreen},
      {UISTATE_HOT | UISTATE_PUSHED, kBlue, kBlue, kGreen},
      {UISTATE_DISABLED, kGrey, kRed, kRed},
  };
  for (const Case& c : cases) {
    for (const char* name : {"b4", "b3", "b2"}) {
      CControlUI* button = manager_.FindControl(name);
      for (UINT flag : {UISTATE_FOCUSED, UISTATE_HOT, UISTATE_PUSHED, UISTATE_DISABLED})
        button->SetStateFlag(flag, (c.state & flag) != 0);
    }
    const Bitmap frame = Paint();
    EXPECT_EQ(frame.At(5, 30), Premultiply(c.b4)) << c.state;
    EXPECT_EQ(frame.At(15, 30), Premultiply(c.b3)) << c.state;
    EXPECT_EQ(frame.At(25, 30), Premultiply(c.b2)) << c.state;
  }
}

TEST_F(ControlPainterTest, ProgressBackgroundAndFilledShare) {
  Build(R"(<Window><VerticalLayout>
      <Progress name="p" height="10" bkimage="bk.png" foreimage="fore.png" min="0" max="100" value="40" />
      <Control /></VerticalLayout></Window>)");
  Bitmap frame = Paint();
  EXPECT_EQ(frame.At(0, 5), Premultiply(kBlack));
  EXPECT_EQ(frame.At(39, 5), Premultiply(kBlack));
  EXPECT_EQ(frame.At(40, 5), Premultiply(kWhite));
  EXPECT_EQ(frame.At(99, 5), Premultiply(kWhite));
  Find<CProgressUI>("p")->SetValue(0);
  frame = Paint();
  EXPECT_EQ(frame.At(0, 5), Premultiply(kWhite)) << "nothing filled at the minimum";
}

TEST_F(ControlPainterTest, InvisibleSkippedChildrenClippedImageDestKept) {
  Build(R"(<Window><VerticalLayout>
      <HorizontalLayout name="row" height="20" bkimage="file='bk.png' dest='0,0,10,10'">
        <Control name="big" float="true" pos="5,5,200,200" bkimage="fore.png" />
      </HorizontalLayout>
      <Control name="hidden" height="20" bkimage="fore.png" visible="false" />
      <Control /></VerticalLayout></Window>)");
  const Bitmap frame = Paint();
  EXPECT_EQ(frame.At(2, 2), Premultiply(kWhite)) << "background within its dest";
  EXPECT_EQ(frame.At(12, 2), 0u) << "outside the dest nothing";
  EXPECT_EQ(frame.At(50, 10), Premultiply(kBlack)) << "the floating child";
  EXPECT_EQ(frame.At(50, 25), 0u) << "the child is clipped to its parent; the hidden control is not drawn";
}

TEST_F(ControlPainterTest, TextUsesItsColourTheDefaultAndTheDisabledColour) {
  Build(R"(<Window><VerticalLayout>
      <Label name="own" height="20" text="WWWW" textcolor="#FFFF0000" />
      <Label name="plain" height="20" text="WWWW" />
      <Control /></VerticalLayout></Window>)");
  manager_.SetDefaultFontColor(0xFF0000FF);
  manager_.SetDefaultFont({"", 20, true});  // thick strokes: fully covered pixels carry the exact colour
  manager_.Layout({100, 60});
  auto count = [](const Bitmap& frame, int top, std::uint32_t colour) {
    int n = 0;
    for (int y = top; y < top + 20; ++y)
      for (int x = 0; x < 100; ++x) n += frame.At(x, y) == Premultiply(colour);
    return n;
  };
  Bitmap frame = Paint();
  SKIP_UNLESS(fonts_.Available()) << "no font installed";
  EXPECT_GT(count(frame, 0, kRed), 5);
  EXPECT_GT(count(frame, 20, kBlue), 5);
  Find<CLabelUI>("plain")->SetEnabled(false);
  frame = Paint();
  EXPECT_EQ(count(frame, 20, kBlue), 0);
  EXPECT_GT(count(frame, 20, manager_.GetDefaultDisabledColor()), 5);
}

}  // namespace
}  // namespace toolkit
