// Building a window from the embedded skin: member read + markup parse + control tree + layout with
// the real font engine, for both layouts (fonts warm), best of 200 runs; and the text table load. The
// markup parse alone is shown beside expat's parse of the same bytes (the peer: a mature streaming
// parser, which builds no tree).

#include <expat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "toolkit/layout/dialog_builder.h"
#include "toolkit/markup/xml_reader.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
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

// Parses with expat, counting the elements so that the work cannot be skipped.
int ExpatElements(const std::string& text) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  int elements = 0;
  XML_SetUserData(parser, &elements);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); });
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok ? elements : -1;
}

}  // namespace

int main() {
  const int runs = bench::Sized(200, 2);
  ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::FontEngine fonts;
  std::printf("skin package: %zu bytes\n", skin.size);
  std::printf("text table lan_cn.xml: %.0f us\n", BestMicroseconds(runs, [] { toolkit::LoadTextTable("lan_cn.xml"); }));
  for (const char* layout : {"WndLauncher.xml", "MessageBox.xml"}) {
    double us = BestMicroseconds(runs, [&] {
      toolkit::CPaintManagerUI manager;
      manager.SetTextMeasurer(&fonts);
      if (toolkit::CDialogBuilder().Create(layout, manager)) manager.Layout(manager.GetInitSize());
    });
    std::printf("%s build + layout: %.0f us\n", layout, us);
    const std::string markup = *toolkit::LoadResource(layout);
    if (ExpatElements(markup) <= 0) {
      std::fprintf(stderr, "bench_skin_layout: expat refuses %s\n", layout);
      return 1;
    }
    const double ours = BestMicroseconds(runs, [&] {
      if (!toolkit::ParseXml(markup).root) std::abort();
    });
    const double expat = BestMicroseconds(runs, [&] {
      if (ExpatElements(markup) <= 0) std::abort();
    });
    std::printf("%s markup parse: %.0f us   expat: %.0f us\n", layout, ours, expat);
  }
  return 0;
}
