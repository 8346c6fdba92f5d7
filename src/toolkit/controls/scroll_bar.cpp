#include "toolkit/controls/scroll_bar.h"

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/value_parse.h"

namespace toolkit {

// Bars are 16 pixels wide until a width attribute says otherwise.
CScrollBarUI::CScrollBarUI() { SetFixedWidth(16); }

void CScrollBarUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CScrollBarUI> table{
      {"showbutton1", [](CScrollBarUI& c, std::string_view v) { c.show_button1_ = ParseBool(v); }},
      {"showbutton2", [](CScrollBarUI& c, std::string_view v) { c.show_button2_ = ParseBool(v); }},
      {"thumbnormalimage", [](CScrollBarUI& c, std::string_view v) { c.thumb_normal_ = ParseImageString(v); }},
      {"thumbhotimage", [](CScrollBarUI& c, std::string_view v) { c.thumb_hot_ = ParseImageString(v); }},
      {"thumbpushedimage", [](CScrollBarUI& c, std::string_view v) { c.thumb_pushed_ = ParseImageString(v); }},
  };
  if (!ApplyFromTable(table, *this, name, value)) CControlUI::SetAttribute(name, value);
}

}  // namespace toolkit
