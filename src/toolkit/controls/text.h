#pragma once
// CTextUI: text that wraps at the control's width, top-left, with 2 pixels of side padding, until a
// valign word makes it single-line.

#include "toolkit/controls/label.h"

namespace toolkit {

class CTextUI : public CLabelUI {
 public:
  CTextUI();
  std::string_view GetClass() const override { return "Text"; }
};

}  // namespace toolkit
