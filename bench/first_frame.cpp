// The launcher window's first frame: building "WndLauncher.xml" from the embedded skin, laying it out
// and painting it, then repainting it after a progress change, and repainting long release notes
// after one scroll step (the Down key). Wall time, median of many runs (the very first frame, which
// also starts the font engine, is shown apart), at scale 1 and at scale 2 (four times the pixels)
// side by side. Its peer is the floor under
// any frame: clearing and copying the same 680 x 340 pixels.
//
//   bench_first_frame [runs]
//   valgrind --tool=callgrind --toggle-collect='*FirstFrame*' bench_first_frame 1     instructions of one frame
//   valgrind --tool=callgrind --toggle-collect='*Repaint*' bench_first_frame 1        instructions of one repaint

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "toolkit/window/test_drivers.h"
#include "ui/skin_package.h"
#include "ui/window_base.h"

namespace {

class UpdateWindow : public ui::CWindowBase {
 public:
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
};

// Kept out of line so that callgrind can collect exactly these calls.
__attribute__((noinline)) UpdateWindow* FirstFrame() {
  auto* window = new UpdateWindow;
  window->Create(0, "更新");
  window->GetPaintManager().FindControl("edt_content")->SetText("1. 全新的下载引擎\n2. 修复了启动失败的问题");
  static_cast<toolkit::CProgressUI*>(window->GetPaintManager().FindControl("prog_Update"))->SetValue(40);
  const toolkit::Bitmap frame = window->RenderFrame();
  if (frame.empty()) std::abort();
  return window;
}

__attribute__((noinline)) void Repaint(UpdateWindow* window, int value) {
  static_cast<toolkit::CProgressUI*>(window->GetPaintManager().FindControl("prog_Update"))->SetValue(value);
  if (window->RenderFrame().empty()) std::abort();
}

__attribute__((noinline)) void ScrollStep(UpdateWindow* window) {
  toolkit::PressKey(*window, toolkit::VK_DOWN);
  if (window->RenderFrame().empty()) std::abort();
}

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double very_first = 0, first = 0, repaint = 0, scroll = 0;
};

Figures Measure(int runs) {
  std::vector<double> first, repaint, scroll;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    UpdateWindow* window = FirstFrame();
    first.push_back(Millis(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    Repaint(window, 41 + i % 50);
    repaint.push_back(Millis(std::chrono::steady_clock::now() - start));
    window->DestroyWindow();
  }
  // Fourteen items of notes, scrolled a line at a time from the top to the end and again.
  auto* window = new UpdateWindow;
  window->Create(0, "更新");
  std::string notes;
  for (int i = 1; i <= 14; ++i) notes += std::to_string(i) + ". 改进了下载和安装的稳定性，修复了若干问题\n";
  auto* edit = static_cast<toolkit::CRichEditUI*>(window->GetPaintManager().FindControl("edt_content"));
  edit->SetText(notes);
  edit->SetFocus();
  window->RenderFrame();
  for (int i = 0; i < runs; ++i) {
    if (edit->GetScrollPos() == edit->GetVerticalScrollBar()->GetScrollRange())
      toolkit::PressKey(*window, toolkit::VK_HOME);
    const auto start = std::chrono::steady_clock::now();
    ScrollStep(window);
    scroll.push_back(Millis(std::chrono::steady_clock::now() - start));
  }
  window->DestroyWindow();
  return {first.front(), Median(first), Median(repaint), Median(scroll)};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::Sized(200, 2);
  unsetenv("DISPLAY");  // frames are drawn, not presented
  const ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::LoadTextTable("lan_cn.xml");

  setenv("GDK_SCALE", "1", 1);
  const Figures one = Measure(runs);
  setenv("GDK_SCALE", "2", 1);
  const Figures two = Measure(runs);
  std::printf("median of %d runs                                   scale 1      scale 2   2 / 1\n", runs);
  std::printf("first frame, very first (font engine start included): %8.3f ms  %8.3f ms\n", one.very_first,
              two.very_first);
  std::printf("first frame:                                        %8.3f ms  %8.3f ms  %5.2f\n", one.first, two.first,
              two.first / one.first);
  std::printf("repaint after a progress change:                    %8.3f ms  %8.3f ms  %5.2f\n", one.repaint,
              two.repaint, two.repaint / one.repaint);
  std::printf("repaint after a scroll step of the notes:           %8.3f ms  %8.3f ms  %5.2f\n", one.scroll, two.scroll,
              two.scroll / one.scroll);
  std::printf("floor (clear + copy of the same pixels at scale 1):   %8.3f ms\n", bench::FrameFloorMs(680, 340, runs));
  std::printf("goals: first frame under 10 ms; scale 2 at most 4x scale 1 (the pixels); a scroll step under 2 ms\n");
  return 0;
}
