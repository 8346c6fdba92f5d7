// Painting cost of a launcher-sized frame: a nine-grid background stretched over 680 x 340, a
// progress bar and two lines of Chinese text, as every repaint of the window does it. Its peer is the
// floor under any frame: clearing and copying the same 680 x 340 pixels.

#include <chrono>
#include <cstdio>

#include "bench_support.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/render/painter.h"

int main() {
  using namespace toolkit;
  FontEngine fonts;
  Bitmap background(480, 200, 0xFFFFFFFF);
  Bitmap bar(335, 10, 0xFFFF8800);
  Bitmap frame(680, 340);
  const FontSpec font{"微软雅黑", 18};
  const TextFormat centred{HAlign::kCenter, VAlign::kCenter, true, true};
  auto paint = [&] {
    frame.Fill(0);
    Painter painter(frame);
    painter.DrawBitmap(background, RECT{0, 0, 680, 340}, RECT{}, RECT{40, 40, 40, 40});
    painter.DrawBitmap(bar, RECT{35, 300, 400, 310}, RECT{}, RECT{20, 0, 20, 0});
    painter.DrawText(fonts, RECT{15, 80, 665, 110}, font, "正在下载更新包，请稍候……", 0xFF111111, centred);
    painter.DrawText(fonts, RECT{35, 120, 460, 250}, font, "新版本修复了若干问题，并提升了启动速度。", 0xFF111111,
                     TextFormat{HAlign::kLeft, VAlign::kTop, false, false});
  };
  paint();  // fills the glyph cache
  const int frames = bench::Sized(200, 2);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) paint();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("render: %.3f ms per 680x340 frame (%d frames)\n", ms / frames, frames);
  std::printf("floor (clear + copy of the same pixels): %.3f ms\n", bench::FrameFloorMs(680, 340, frames));
  return 0;
}
