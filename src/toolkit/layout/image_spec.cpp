/*
 * Turns the text of an image attribute into an ImageSpec. Text without =' is taken whole as the
 * file name; otherwise a scan cuts out key='value' pairs and SetKey stores each known one, leaving
 * absent keys at their defaults.
 */
#include "toolkit/layout/image_spec.h"

#include "toolkit/layout/value_parse.h"

namespace toolkit {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SetKey(ImageSpec& spec, std::string_view key, std::string_view value) {
  if (key == "file") {
    spec.file = value;
  } else if (key == "dest") {
    spec.dest = ParseRect(value);
  } else if (key == "source") {
    spec.source = ParseRect(value);
  } else if (key == "corner") {
    spec.corner = ParseRect(value);
  } else if (key == "mask") {
    if (auto colour = ParseColor(value)) {
      spec.mask = *colour;
      spec.has_mask = true;
    }
  }
}

}  // namespace

ImageSpec ParseImageString(std::string_view text) {
  ImageSpec spec;
  if (!Contains(text, "='")) {
    spec.file = text;
    return spec;
  }
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t eq = text.find("='", i);
    if (i >= text.size() || eq == text.npos) break;
    size_t close = text.find('\'', eq + 2);
    if (close == text.npos) break;
    // For file='a.png', i is 0, eq 4 and close 11, so the value is the 5 characters from position
    // 6.
    SetKey(spec, text.substr(i, eq - i), text.substr(eq + 2, close - eq - 2));
    i = close + 1;
  }
  return spec;
}

}  // namespace toolkit
