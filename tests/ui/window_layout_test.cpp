// The two windows of the skin, built from the embedded package and laid out with the real fonts.
#include <gtest/gtest.h>

#include <cstdio>

#include "toolkit/controls/container.h"
#include "toolkit/controls/label.h"
#include "toolkit/layout/dialog_builder.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "ui/skin_package.h"

namespace ui {
namespace {

using toolkit::CControlUI;
using toolkit::CPaintManagerUI;

// Needs no window: a paint manager with the real font engine computes the positions. GoogleTest
// makes a new fixture object per test, so hiding controls or changing texts in one test does not
// reach the next.
class WindowLayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SkinBytes skin = EmbeddedSkin();
    toolkit::SetResourceZip(skin.data, skin.size);
    toolkit::LoadTextTable("lan_cn.xml");
  }

  // Only builds the tree; a test must call Layout before it reads positions. A failed ASSERT here
  // leaves this helper, not the calling test.
  void Build(const char* layout) {
    ASSERT_TRUE(fonts_.Available());
    pm_.SetTextMeasurer(&fonts_);
    pm_.SetDefaultFont({"微软雅黑", 12});  // what the window base sets before the layout is read
    ASSERT_NE(toolkit::CDialogBuilder().Create(layout, pm_), nullptr);
  }

  RECT Pos(const char* name) {
    CControlUI* control = pm_.FindControl(name);
    EXPECT_NE(control, nullptr) << name;
    // A missing control is recorded as a failure and yields an empty rectangle, so the remaining
    // checks still run.
    return control ? control->GetPos() : RECT{};
  }
  // The n-th child of a container (walked from a named one).
  RECT Child(CControlUI* parent, int index) {
    auto* container = dynamic_cast<toolkit::CContainerUI*>(parent);
    EXPECT_NE(container, nullptr);
    CControlUI* child = container ? container->GetItemAt(index) : nullptr;
    EXPECT_NE(child, nullptr);
    return child ? child->GetPos() : RECT{};
  }
  static void Print(const char* what, RECT rc) {
    std::printf("  %-26s %4d,%4d .. %4d,%4d  (%d x %d)\n", what, rc.left, rc.top, rc.right, rc.bottom, rc.Width(),
                rc.Height());
  }

  // Declared before pm_ and therefore destroyed after it, because pm_ is given a pointer to this
  // object.
  toolkit::FontEngine fonts_;
  CPaintManagerUI pm_;
};

TEST_F(WindowLayoutTest, MessageBoxFrame) {
  Build("MessageBox.xml");
  EXPECT_EQ(pm_.GetInitSize(), (SIZE{450, 250}));
  EXPECT_EQ(pm_.GetCaptionRect(), (RECT{0, 0, 0, 50}));
  EXPECT_TRUE(pm_.IsLayered());
  // Font.xml replaced the creation default; font 2 is not defined and falls back to it.
  EXPECT_EQ(pm_.GetDefaultFontInfo(), (toolkit::FontSpec{"微软雅黑", 14}));
  EXPECT_EQ(pm_.GetFont(1).size, 18);
  EXPECT_EQ(pm_.GetFont(2).size, 14);
  pm_.Layout(pm_.GetInitSize());

  CControlUI* root = pm_.GetRoot();
  EXPECT_EQ(root->GetPos(), (RECT{0, 0, 450, 250}));
  // An inset of 15 leaves x 15 to 435 of the 450. The rows stack from y 15 with heights 50, 100
  // and 52, ending at 217, while the inset ends at 235.
  EXPECT_EQ(Pos("hl_Head"), (RECT{15, 15, 435, 65}));
  EXPECT_EQ(Pos("HLayoutContent"), (RECT{15, 65, 435, 165}));
  EXPECT_EQ(Pos("HLayoutBtn"), (RECT{15, 165, 435, 217}));  // 18 pixels stay empty below
  CControlUI* content = pm_.FindControl("HLayoutContent");
  // Three rows share 100 pixels: 33 each, and the last one takes the leftover pixel, so it is 34
  // high.
  EXPECT_EQ(Child(content, 0), (RECT{15, 65, 435, 98}));
  EXPECT_EQ(Child(content, 1), (RECT{15, 98, 435, 131}));
  EXPECT_EQ(Child(content, 2), (RECT{15, 131, 435, 165}));

  // The message: one line in the middle row, as wide as its text plus 40, centred between spacers.
  auto* message = dynamic_cast<toolkit::CLabelUI*>(pm_.FindControl("Lab_Content"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->GetTextStyle().single_line);
  RECT line = message->GetPos();
  int text_width = fonts_.TextWidth(pm_.GetFont(1), message->GetText());
  EXPECT_GT(text_width, 0);
  EXPECT_EQ(line.Width(), text_width + 40);
  EXPECT_EQ(line.top, 98);
  EXPECT_EQ(line.bottom, 131);
  // What each spacer received: the distance to the row's edge (15 or 435) less 10 pixels beside
  // the message. An odd remainder cannot be halved, hence the tolerance of 1.
  int left_gap = line.left - 10 - 15, right_gap = 435 - line.right - 10;
  EXPECT_LE(std::abs(left_gap - right_gap), 1);

  EXPECT_EQ(Pos("labCaption"), (RECT{29, 18, 233, 46}));
  EXPECT_EQ(Pos("btnClose"), (RECT{405, 21, 429, 45}));
  // Relative to the button row at (15, 165) the button sits at (136, 10) and measures 90 x 32.
  EXPECT_EQ(Pos("Button1"), (RECT{151, 175, 241, 207}));  // floating at y 10 of the button row
  EXPECT_FALSE(pm_.FindControl("Button2")->IsVisible());

  std::printf("MessageBox.xml at 450 x 250:\n");
  for (const char* name :
       {"hl_Head", "labCaption", "btnClose", "HLayoutContent", "Lab_Content", "HLayoutBtn", "Button1"})
    Print(name, Pos(name));
}

TEST_F(WindowLayoutTest, LauncherRowsWithAndWithoutReleaseNotes) {
  Build("WndLauncher.xml");
  EXPECT_EQ(pm_.GetInitSize(), (SIZE{680, 340}));
  EXPECT_EQ(pm_.GetCaptionRect(), (RECT{0, 0, 0, 200}));
  pm_.Layout({680, 340});

  CControlUI* root = pm_.GetRoot();
  EXPECT_EQ(root->GetPos(), (RECT{0, 0, 680, 340}));   // width 680, height 200 ignored for the root
  EXPECT_EQ(Child(root, 0), (RECT{15, 15, 665, 55}));  // title bar
  EXPECT_EQ(Pos("btnSysClose"), (RECT{629, 27, 653, 51}));
  // The client area takes what the 40 pixel title bar leaves within the inset: y 55 to 325, 270
  // high.
  EXPECT_EQ(Child(root, 1), (RECT{15, 55, 665, 325}));  // client area

  auto* status = dynamic_cast<toolkit::CLabelUI*>(pm_.FindControl("Lab_Content"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetText(), "正在更新...");
  RECT line = status->GetPos();
  // The expected width is measured with the same font engine instead of being fixed, so it holds
  // for whichever font is found.
  EXPECT_EQ(line.Width(), fonts_.TextWidth(pm_.GetFont(1), "正在更新...") + 40);
  EXPECT_EQ(line.top, 82);
  EXPECT_EQ(line.bottom, 112);
  EXPECT_LE(std::abs((line.left - 15) - (665 - line.right)), 1);  // centred by its two spacers

  // The rows follow one another: the status line ends at 112, the notes area adds 130 and ends at
  // 242, and the bar starts 30 below that, at 272.
  EXPECT_EQ(Pos("lay_detail"), (RECT{15, 112, 665, 242}));
  EXPECT_EQ(Pos("edt_content"), (RECT{35, 122, 460, 232}));  // 425 wide, 130 capped by the inset to 110
  EXPECT_EQ(Pos("prog_Update"), (RECT{35, 272, 645, 282}));
  EXPECT_FALSE(pm_.FindControl("btn_Update")->IsVisible());
  EXPECT_FALSE(pm_.FindControl("btn_RunNow")->IsVisible());
  EXPECT_EQ(pm_.FindControl("btn_Update")->GetFixedWidth(), 98);  // from style_btn_1

  std::printf("WndLauncher.xml at 680 x 340:\n");
  for (const char* name : {"btnSysClose", "Lab_Content", "lay_detail", "edt_content", "prog_Update"})
    Print(name, Pos(name));

  // A hidden row gives up its space at the next Layout. Without the 130 pixels the bar moves from
  // 272 to 142, 30 below the status line, which itself stays at 82. The client area now ends at
  // 165, which is 180 less the inset of 15.
  pm_.FindControl("lay_detail")->SetVisible(false);
  pm_.Layout({680, 180});
  EXPECT_EQ(Child(root, 1), (RECT{15, 55, 665, 165}));
  EXPECT_EQ(Pos("Lab_Content").top, 82);
  EXPECT_EQ(Pos("prog_Update"), (RECT{35, 142, 645, 152}));
  std::printf("WndLauncher.xml at 680 x 180, lay_detail hidden:\n");
  for (const char* name : {"Lab_Content", "prog_Update"}) Print(name, Pos(name));
}

TEST_F(WindowLayoutTest, ReleaseNotesScrollOnlyWhenTheyOverflow) {
  Build("WndLauncher.xml");
  CControlUI* notes = pm_.FindControl("edt_content");
  auto* edit = dynamic_cast<toolkit::CContainerUI*>(notes);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(edit->GetVerticalScrollBar()->GetFixedWidth(), 4);
  notes->SetText("1. 修复了若干问题");
  // Whether the scroll bar shows is read after a layout, so each change of text is followed by
  // one.
  pm_.Layout({680, 340});
  EXPECT_FALSE(edit->GetVerticalScrollBar()->IsVisible());
  std::string long_notes;
  // Twenty lines would have to be under 6 pixels high each to fit the box's 110.
  for (int i = 0; i < 20; ++i) long_notes += "第" + std::to_string(i) + "条：改进了下载和安装的稳定性。\n";
  notes->SetText(long_notes);
  pm_.Layout({680, 340});
  EXPECT_TRUE(edit->GetVerticalScrollBar()->IsVisible());
  // The bar lies along the right edge of the box at its full height: 460 less its width of 4 gives
  // 456.
  EXPECT_EQ(edit->GetVerticalScrollBar()->GetPos(), (RECT{456, 122, 460, 232}));
}

}  // namespace
}  // namespace ui
