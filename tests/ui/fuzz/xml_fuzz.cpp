// Fuzz target: markup from outside through the reader, the text-table collector, the layout builder
// (the input stands for every file it includes) and the layout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "toolkit/layout/dialog_builder.h"
#include "toolkit/markup/xml_reader.h"
#include "toolkit/resource/text_table.h"

namespace {

// Sizes proportional to the text and the font, as a font engine gives them (which keeps sizes sane).
class ByteMeasurer : public toolkit::ITextMeasurer {
 public:
  int LineHeight(const toolkit::FontSpec& font) override { return Size(font); }
  int TextWidth(const toolkit::FontSpec& font, std::string_view text) override {
    return static_cast<int>(text.size()) * Size(font) / 2;
  }
  int WrappedHeight(const toolkit::FontSpec& font, std::string_view text, int width) override {
    return width > 0 ? static_cast<int>(text.size() / static_cast<size_t>(width) + 1) * Size(font) : Size(font);
  }

 private:
  static int Size(const toolkit::FontSpec& font) { return std::clamp(font.size, 1, 512); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  toolkit::XmlParseResult parsed = toolkit::ParseXml(text);
  if (!parsed.root) return 0;
  std::map<std::string, std::string, std::less<>> table;
  toolkit::CollectTextEntries(*parsed.root, table);

  ByteMeasurer measurer;
  toolkit::CPaintManagerUI manager;
  manager.SetTextMeasurer(&measurer);
  toolkit::CDialogBuilder builder([&](std::string_view) { return std::optional<std::string>(text); });
  if (builder.Create(*parsed.root, manager)) {
    manager.Layout(manager.GetInitSize());
    manager.Layout({680, 340});
  }
  return 0;
}
