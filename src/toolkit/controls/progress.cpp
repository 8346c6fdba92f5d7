/*
 * Checks new values against the range and turns the current one into the filled share of the bar.
 * Attributes act in the order they arrive, so a value above the default maximum of 100 needs its
 * max set first.
 */
#include "toolkit/controls/progress.h"

#include <algorithm>

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/value_parse.h"

namespace toolkit {

CProgressUI::CProgressUI() {
  MutableTextStyle().halign = HAlign::kCenter;
  SetFixedHeight(12);
}

void CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CProgressUI> table{
      {"min", [](CProgressUI& c, std::string_view v) { c.SetMinValue(ParseInt(v)); }},
      {"max", [](CProgressUI& c, std::string_view v) { c.SetMaxValue(ParseInt(v)); }},
      {"value", [](CProgressUI& c, std::string_view v) { c.SetValue(ParseInt(v)); }},
  };
  if (!ApplyFromTable(table, *this, name, value)) CLabelUI::SetAttribute(name, value);
}

void CProgressUI::SetValue(int value) {
  if (value < min_ || value > max_ || value == value_) return;
  value_ = value;
  Changed(ControlChange::kValue);
}

double CProgressUI::FilledFraction() const {
  if (max_ <= min_) return 0;
  // Converting before subtracting keeps a very wide range from overflowing int.
  double share = (static_cast<double>(value_) - min_) / (static_cast<double>(max_) - min_);
  // The range setters leave the value as it is: value 80 with max lowered to 50 gives 1.6, held at
  // 1.
  return std::clamp(share, 0.0, 1.0);
}

}  // namespace toolkit
