#pragma once
// CRichEditUI: a box of wrapped text, top-left, that shows its vertical scroll bar when the text is
// taller than the box.

#include "toolkit/controls/container.h"
#include "toolkit/controls/text_style.h"

namespace toolkit {

class CRichEditUI : public CContainerUI {
 public:
  CRichEditUI();
  std::string_view GetClass() const override { return "RichEdit"; }
  void SetAttribute(std::string_view name, std::string_view value) override;

  const TextStyle& GetTextStyle() const { return style_; }

 protected:
  // The wrapped text plus the top and bottom text padding.
  int ContentHeight(int width) override;

 private:
  TextStyle style_;
};

}  // namespace toolkit
