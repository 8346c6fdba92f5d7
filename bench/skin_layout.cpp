// Building a window from the embedded skin: member read + markup parse + control tree + layout with
// the real font engine, for both layouts (fonts warm), best of 200 runs; and the text table load.

#include <chrono>
#include <cstdio>

#include "toolkit/dialog_builder.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/text_table.h"
#include "ui/skin_package.h"

namespace {

template <typename F>
double BestMicroseconds(int runs, F run) {
  double best = 1e18;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::FontEngine fonts;
  std::printf("skin package: %zu bytes\n", skin.size);
  std::printf("text table lan_cn.xml: %.0f us\n", BestMicroseconds(200, [] { toolkit::LoadTextTable("lan_cn.xml"); }));
  for (const char* layout : {"WndLauncher.xml", "MessageBox.xml"}) {
    double us = BestMicroseconds(200, [&] {
      toolkit::CPaintManagerUI manager;
      manager.SetTextMeasurer(&fonts);
      if (toolkit::CDialogBuilder().Create(layout, manager)) manager.Layout(manager.GetInitSize());
    });
    std::printf("%s build + layout: %.0f us\n", layout, us);
  }
  return 0;
}
