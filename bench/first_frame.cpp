// The launcher window's first frame: building "WndLauncher.xml" from the embedded skin, laying it out
// and painting it, then repainting it after a progress change. Wall time, median of many runs (the
// very first frame, which also starts the font engine, is shown apart).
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

#include "toolkit/controls/progress.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/text_table.h"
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
  window->Create(0, "更新", WS_OVERLAPPEDWINDOW, 0);
  window->m_pm.FindControl("edt_content")->SetText("1. 全新的下载引擎\n2. 修复了启动失败的问题");
  static_cast<toolkit::CProgressUI*>(window->m_pm.FindControl("prog_Update"))->SetValue(40);
  const toolkit::Bitmap frame = window->RenderFrame();
  if (frame.empty()) std::abort();
  return window;
}

__attribute__((noinline)) void Repaint(UpdateWindow* window, int value) {
  static_cast<toolkit::CProgressUI*>(window->m_pm.FindControl("prog_Update"))->SetValue(value);
  if (window->RenderFrame().empty()) std::abort();
}

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  unsetenv("DISPLAY");  // frames are drawn, not presented
  const ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::LoadTextTable("lan_cn.xml");

  std::vector<double> first, repaint;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    UpdateWindow* window = FirstFrame();
    first.push_back(Millis(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    Repaint(window, 41 + i % 50);
    repaint.push_back(Millis(std::chrono::steady_clock::now() - start));
    window->DestroyWindow();
  }
  std::printf("first frame, very first (font engine start included): %8.3f ms\n", first.front());
  std::printf("first frame, median of %d:                           %8.3f ms\n", runs, Median(first));
  std::printf("repaint after a progress change, median of %d:       %8.3f ms\n", runs, Median(repaint));
  std::printf("goal: first frame under 10 ms\n");
  return 0;
}
