// What the windows look like, checked at the pixels that matter: the progress fill's share, a
// button's state picture, the transparent margin, text ink where text belongs.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_support.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/render/png_codec.h"
#include "toolkit/window/test_drivers.h"
#include "ui/message_box.h"
#include "ui_fixture.h"

namespace ui {
namespace {

class LauncherLikeWindow : public CWindowBase {
 public:
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
};

struct Rgba {
  int r, g, b, a;
};
Rgba At(const toolkit::Bitmap& frame, int x, int y) {
  const std::uint32_t p = toolkit::Unpremultiply(frame.At(x, y));
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF),
          static_cast<int>(p >> 24)};
}
bool IsOrange(Rgba c) { return c.a > 200 && c.r > 200 && c.r - c.b > 100; }
// Dark pixels (text ink) inside a rectangle.
int InkIn(const toolkit::Bitmap& frame, RECT rc) {
  int ink = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      Rgba c = At(frame, x, y);
      if (c.a > 200 && c.r < 128 && c.g < 128 && c.b < 128) ++ink;
    }
  return ink;
}
RECT Inner(RECT rc, int left_pad) { return {rc.left + left_pad, rc.top, rc.right, rc.bottom}; }

toolkit::Bitmap Decode(const char* member) {
  std::optional<std::string> bytes = toolkit::LoadResource(member);
  EXPECT_TRUE(bytes) << member;
  return bytes ? toolkit::DecodePng(*bytes).value_or(toolkit::Bitmap()) : toolkit::Bitmap();
}

class WindowSnapshotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UseEmbeddedSkin(); }

  // A launcher window prepared as it is shown: release notes (or none), height 340 (or 180), progress.
  LauncherLikeWindow* Launcher(const std::string& notes, int progress) {
    auto* window = new LauncherLikeWindow;
    window->CWindowWnd::Create(0, "更新");
    window->GetPaintManager().FindControl("edt_content")->SetText(notes);
    window->GetPaintManager().FindControl("lay_detail")->SetVisible(!notes.empty());
    RECT rc;
    window->GetWindowRect(rc);
    window->SetWindowPos(0, 0, 0, rc.Width(), notes.empty() ? 180 : 340, toolkit::SWP_NOMOVE | toolkit::SWP_NOZORDER);
    dynamic_cast<toolkit::CProgressUI*>(window->GetPaintManager().FindControl("prog_Update"))->SetValue(progress);
    return window;
  }
};

TEST_F(WindowSnapshotTest, LauncherWithReleaseNotes) {
  LauncherLikeWindow* window = Launcher("1. 修复了若干问题\n2. 提升了下载速度\n3. 全新的界面", 40);
  const toolkit::Bitmap frame = window->RenderFrame();
  ASSERT_EQ(frame.width(), 680);
  ASSERT_EQ(frame.height(), 340);
  EXPECT_EQ(At(frame, 1, 1).a, 0) << "the margin is transparent";
  EXPECT_EQ(At(frame, 340, 170).a, 255) << "the panel is opaque";

  // The filled share: 40 % of the bar is orange, the rest is track.
  const RECT bar = window->GetPaintManager().FindControl("prog_Update")->GetPos();
  const int mid = (bar.top + bar.bottom) / 2;
  const int edge = bar.left + bar.Width() * 40 / 100;
  EXPECT_TRUE(IsOrange(At(frame, bar.left + 25, mid)));
  EXPECT_TRUE(IsOrange(At(frame, edge - 3, mid)));
  EXPECT_FALSE(IsOrange(At(frame, edge + 3, mid)));
  EXPECT_FALSE(IsOrange(At(frame, bar.right - 25, mid)));

  // Ink in the status line right of its icon, and in the release-note box.
  const RECT status = window->GetPaintManager().FindControl("Lab_Content")->GetPos();
  EXPECT_GT(InkIn(frame, Inner(status, 40)), 20);
  EXPECT_GT(InkIn(frame, window->GetPaintManager().FindControl("edt_content")->GetPos()), 50);
  // The picture written to a file is the frame.
  test_support::TempFolder folder;
  ASSERT_TRUE(window->Snapshot(folder / "launcher.png"));
  const std::optional<toolkit::Bitmap> written = toolkit::DecodePng(test_support::ReadFile(folder / "launcher.png"));
  ASSERT_TRUE(written);
  ASSERT_EQ(written->width(), frame.width());
  ASSERT_EQ(written->height(), frame.height());
  EXPECT_EQ(written->At(edge - 3, mid), frame.At(edge - 3, mid));  // opaque pixels, exact
  EXPECT_EQ(written->At(edge + 3, mid), frame.At(edge + 3, mid));
  window->DestroyWindow();
}

// Fourteen items, a common length of release notes: taller than the box.
std::string LongNotes() {
  std::string notes;
  for (int i = 1; i <= 14; ++i) notes += std::to_string(i) + ". 改进了下载和安装的稳定性，修复了若干问题\n";
  return notes;
}

TEST_F(WindowSnapshotTest, LongReleaseNotesScrollToTheirEndByWheelKeysAndThumb) {
  const toolkit::Bitmap thumbs = Decode("scrollbar.png");
  ASSERT_EQ(thumbs.width(), 12);
  const std::uint32_t normal = thumbs.At(1, 25), hot = thumbs.At(5, 25), pushed = thumbs.At(9, 25);
  ASSERT_NE(normal, hot);
  ASSERT_NE(hot, pushed);

  LauncherLikeWindow* window = Launcher(LongNotes(), 0);
  window->ShowWindow(true);
  toolkit::Bitmap frame = window->RenderFrame();
  auto* edit = dynamic_cast<toolkit::CRichEditUI*>(window->GetPaintManager().FindControl("edt_content"));
  const RECT bar = edit->GetVerticalScrollBar()->GetPos();
  const RECT text = edit->GetTextRect();
  ASSERT_TRUE(edit->GetVerticalScrollBar()->IsVisible());
  const int x = bar.left + 1;
  // The notes start at the top: the thumb at the top of the bar, nothing drawn below it.
  EXPECT_EQ(frame.At(x, bar.top + 5), normal);
  EXPECT_NE(frame.At(x, bar.bottom - 5), normal);
  const int top_ink = InkIn(frame, text);

  // The wheel over the notes, then the End key once the box has the focus (a click on it).
  const POINT in_text{text.left + 20, text.top + 20};
  window->SendMessage(toolkit::WM_MOUSEWHEEL, toolkit::MakeWheelParam(-toolkit::WHEEL_DELTA),
                      toolkit::MakePointParam(in_text.x, in_text.y));
  EXPECT_GT(edit->GetScrollPos(), 0);
  toolkit::ClickAt(*window, in_text);
  toolkit::PressKey(*window, toolkit::VK_END);
  frame = window->RenderFrame();
  EXPECT_EQ(frame.At(x, bar.bottom - 5), normal) << "the thumb at the bottom";
  EXPECT_NE(frame.At(x, bar.top + 5), normal);
  EXPECT_GT(InkIn(frame, text), 50);
  EXPECT_NE(InkIn(frame, text), top_ink) << "other lines in view";

  // The thumb dragged back to the top, hot under the pointer and pushed while pressed.
  const RECT thumb = edit->GetVerticalScrollBar()->GetThumbRect();
  window->SendMessage(toolkit::WM_MOUSEMOVE, 0, toolkit::MakePointParam(x, thumb.top + 3));
  EXPECT_EQ(window->RenderFrame().At(x, thumb.top + 6), hot);
  window->SendMessage(toolkit::WM_LBUTTONDOWN, 0, toolkit::MakePointParam(x, thumb.top + 3));
  window->SendMessage(toolkit::WM_MOUSEMOVE, 0, toolkit::MakePointParam(x, bar.top - 40));
  frame = window->RenderFrame();
  EXPECT_EQ(edit->GetScrollPos(), 0);
  EXPECT_EQ(frame.At(x, bar.top + 5), pushed);
  window->SendMessage(toolkit::WM_LBUTTONUP, 0, toolkit::MakePointParam(x, bar.top - 40));
  EXPECT_EQ(InkIn(window->RenderFrame(), text), top_ink);
  window->DestroyWindow();
}

TEST_F(WindowSnapshotTest, LauncherWithoutNotesIsShortAndShowsNoDetail) {
  LauncherLikeWindow* window = Launcher("", 0);
  const toolkit::Bitmap frame = window->RenderFrame();
  ASSERT_EQ(frame.height(), 180);
  EXPECT_EQ(At(frame, 1, 178).a, 0) << "the margin runs along the new bottom";
  const RECT bar = window->GetPaintManager().FindControl("prog_Update")->GetPos();
  EXPECT_LT(bar.bottom, 180);
  EXPECT_FALSE(IsOrange(At(frame, bar.left + 25, (bar.top + bar.bottom) / 2))) << "progress 0 shows no fill";
  // Between the status line and the bar, where the notes would be, only the white panel.
  const RECT status = window->GetPaintManager().FindControl("Lab_Content")->GetPos();
  EXPECT_EQ(InkIn(frame, {40, status.bottom + 2, 640, bar.top - 2}), 0);
  window->DestroyWindow();
}

TEST_F(WindowSnapshotTest, CloseButtonShowsItsHotPartUnderThePointer) {
  const toolkit::Bitmap states = Decode("MsgBox/btn_close.png");
  ASSERT_EQ(states.width(), 48);
  // A pixel that is opaque in both state pictures and differs between them.
  int px = -1, py = -1;
  for (int y = 0; y < 24 && px < 0; ++y)
    for (int x = 0; x < 24 && px < 0; ++x)
      if ((states.At(x, y) >> 24) == 255 && (states.At(x + 24, y) >> 24) == 255 &&
          states.At(x, y) != states.At(x + 24, y)) {
        px = x;
        py = y;
      }
  ASSERT_GE(px, 0);

  auto* window = new LauncherLikeWindow;
  window->CWindowWnd::Create(0, "更新");
  window->ShowWindow(true);
  window->RenderFrame();  // lays the tree out
  const RECT close = window->GetPaintManager().FindControl("btnSysClose")->GetPos();
  EXPECT_EQ(window->RenderFrame().At(close.left + px, close.top + py), states.At(px, py));
  ASSERT_TRUE(toolkit::HoverControl(*window, "btnSysClose"));
  EXPECT_EQ(window->RenderFrame().At(close.left + px, close.top + py), states.At(px + 24, py));
  // Pressed: statecount 2 shows part 1 too.
  window->SendMessage(toolkit::WM_LBUTTONDOWN, 0, toolkit::MakePointParam(close.left + 12, close.top + 12));
  EXPECT_EQ(window->RenderFrame().At(close.left + px, close.top + py), states.At(px + 24, py));
  window->SendMessage(toolkit::WM_MOUSELEAVE);
  window->DestroyWindow();
}

TEST_F(WindowSnapshotTest, MessageBoxButtonsByKind) {
  const toolkit::Bitmap yes = Decode("MsgBox/btn_YES.png");
  MessageBoxW* box = MessageBoxW::CreateBox(0, "检测到软件新版本，是否升级？", "Vantiko助手", 4);
  toolkit::Bitmap frame = box->RenderFrame();
  ASSERT_EQ(frame.width(), 450);
  ASSERT_EQ(frame.height(), 250);
  EXPECT_EQ(At(frame, 1, 1).a, 0);
  // The button row starts at (15, 165); Yes at x 100, No at x 230, both 10 down.
  EXPECT_TRUE(IsOrange(At(frame, 15 + 100 + 5, 165 + 10 + 16)));
  EXPECT_FALSE(IsOrange(At(frame, 15 + 230 + 5, 165 + 10 + 16)));
  EXPECT_EQ(frame.At(15 + 100 + 5, 165 + 10 + 16), yes.At(5, 16));
  EXPECT_GT(InkIn(frame, Inner(box->GetPaintManager().FindControl("Lab_Content")->GetPos(), 40)), 30);
  EXPECT_GT(InkIn(frame, {15 + 230, 175, 15 + 320, 207}), 10) << "the No button's text";
  // Hot: the second state picture.
  box->ShowWindow(true);
  ASSERT_TRUE(toolkit::HoverControl(*box, "Button1"));
  frame = box->RenderFrame();
  EXPECT_EQ(frame.At(15 + 100 + 5, 165 + 10 + 16), yes.At(90 + 5, 16));
  box->DestroyWindow();

  box = MessageBoxW::CreateBox(0, "安装失败，请重试。错误码：3", "通知", 1);
  frame = box->RenderFrame();
  EXPECT_TRUE(IsOrange(At(frame, 15 + 165 + 5, 165 + 10 + 16)));
  EXPECT_FALSE(IsOrange(At(frame, 15 + 100 + 5, 165 + 10 + 16))) << "one button, centred";
  box->DestroyWindow();
}

// Rows that hold ink inside a rectangle: the height of the text drawn there.
int InkHeight(const toolkit::Bitmap& frame, RECT rc) {
  int top = rc.bottom, bottom = rc.top;
  for (int y = rc.top; y < rc.bottom; ++y)
    if (InkIn(frame, {rc.left, y, rc.right, y + 1}) > 0) {
      top = std::min(top, y);
      bottom = y + 1;
    }
  return std::max(0, bottom - top);
}

// Pixels neither transparent nor opaque along a row: the soft part of the edges it crosses.
int PartlyOpaque(const toolkit::Bitmap& frame, int y, int from, int to) {
  int count = 0;
  for (int x = from; x < to; ++x) count += At(frame, x, y).a > 0 && At(frame, x, y).a < 255;
  return count;
}

TEST_F(WindowSnapshotTest, AtScaleTwoTheBoxIsTwiceAsLargeWithTextAndEdgesDrawnForIt) {
  MessageBoxW* box = MessageBoxW::CreateBox(0, "检测到软件新版本，是否升级？", "Vantiko助手", 4);
  const toolkit::Bitmap one = box->RenderFrame();
  const RECT text = Inner(box->GetPaintManager().FindControl("Lab_Content")->GetPos(), 40);
  box->DestroyWindow();

  test_support::ScopedEnv scale("GDK_SCALE", "2");
  box = MessageBoxW::CreateBox(0, "检测到软件新版本，是否升级？", "Vantiko助手", 4);
  ASSERT_EQ(box->GetScale(), 2);
  RECT rc;
  box->GetWindowRect(rc);
  EXPECT_EQ(rc.Width(), 450) << "the program's units stay those of the layout";
  const toolkit::Bitmap two = box->RenderFrame();
  ASSERT_EQ(two.width(), 900);
  ASSERT_EQ(two.height(), 500);
  EXPECT_EQ(box->GetPaintManager().FindControl("Lab_Content")->GetPos(), Inner(text, -40)) << "the same layout";

  const int text_one = InkHeight(one, text);
  ASSERT_GT(text_one, 8);
  EXPECT_NEAR(InkHeight(two, {2 * text.left, 2 * text.top, 2 * text.right, 2 * text.bottom}), 2 * text_one, 2);

  // The panel's side in the middle row is drawn 1:1 from the picture for scale 2: as sharp as at
  // scale 1 (a stretched picture would blur it over more pixels), and where the picture has it.
  const toolkit::Bitmap picture = Decode("MsgBox/bk@2x.png");
  ASSERT_EQ(picture.width(), 740);
  EXPECT_LE(PartlyOpaque(two, 250, 0, 100), PartlyOpaque(one, 125, 0, 50));
  for (int x = 0; x < 80; ++x) EXPECT_EQ(two.At(x, 250), picture.At(x, 230)) << x;  // its 40-unit corner
  box->DestroyWindow();
}

}  // namespace
}  // namespace ui
