/*
 * Maps attribute names to changes of a TextStyle through one static table. The result of
 * ApplyTextStyleAttribute tells the caller whether the name was known, so that it can try its base
 * class next.
 */
#include "toolkit/controls/text_style.h"

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/value_parse.h"

namespace toolkit {
namespace {

void SetAlign(TextStyle& s, std::string_view v) {
  // Each word found replaces the one before, in this order.
  if (Contains(v, "left")) s.halign = HAlign::kLeft;
  // With "left center" this later test wins and the text is centred.
  if (Contains(v, "center")) s.halign = HAlign::kCenter;
  if (Contains(v, "right")) s.halign = HAlign::kRight;
}

void SetVAlign(TextStyle& s, std::string_view v) {
  const std::pair<std::string_view, VAlign> words[] = {
      {"top", VAlign::kTop}, {"vcenter", VAlign::kCenter}, {"bottom", VAlign::kBottom}};
  for (const auto& [word, align] : words) {
    if (!Contains(v, word)) continue;
    s.valign = align;
    // Any of the three words also turns wrapping off; a value with none of them leaves both fields
    // alone.
    s.single_line = true;
  }
}

void SetColor(std::uint32_t& target, std::string_view v) {
  // A value that does not parse leaves the earlier colour in place.
  if (auto colour = ParseColor(v)) target = *colour;
}

const AttributeTable<TextStyle>& TextStyleAttributes() {
  static const AttributeTable<TextStyle> table{
      {"font", [](TextStyle& s, std::string_view v) { s.font = ParseInt(v); }},
      {"textcolor", [](TextStyle& s, std::string_view v) { SetColor(s.color, v); }},
      {"disabledtextcolor", [](TextStyle& s, std::string_view v) { SetColor(s.disabled_color, v); }},
      {"textpadding", [](TextStyle& s, std::string_view v) { s.padding = ParseRect(v); }},
      {"align", SetAlign},
      {"valign", SetVAlign},
      {"endellipsis", [](TextStyle& s, std::string_view v) { s.end_ellipsis = ParseBool(v); }},
  };
  return table;
}

}  // namespace

bool ApplyTextStyleAttribute(TextStyle& style, std::string_view name, std::string_view value) {
  return ApplyFromTable(TextStyleAttributes(), style, name, value);
}

}  // namespace toolkit
