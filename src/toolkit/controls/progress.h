#pragma once
// CProgressUI: a bar whose foreground image covers the part (value - min) / (max - min) of its width.
// Single-line text centred horizontally; 12 pixels high unless set otherwise.

#include "toolkit/controls/label.h"

namespace toolkit {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  std::string_view GetClass() const override { return "Progress"; }
  void SetAttribute(std::string_view name, std::string_view value) override;

  int GetMinValue() const { return min_; }
  void SetMinValue(int value) { min_ = value; }
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int value) { max_ = value; }
  int GetValue() const { return value_; }
  // A value outside min..max is ignored.
  void SetValue(int value);

  // The filled share of the bar, 0 to 1 (0 when the range is empty or inverted).
  double FilledFraction() const;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
};

}  // namespace toolkit
