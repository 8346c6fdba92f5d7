#pragma once
// CLabelUI: single-line text, left-aligned and vertically centred unless its attributes say otherwise.
// The base of the other text controls (CTextUI, CButtonUI, CProgressUI).

#include "toolkit/controls/control.h"
#include "toolkit/controls/text_style.h"

namespace toolkit {

class CLabelUI : public CControlUI {
 public:
  CLabelUI() = default;
  std::string_view GetClass() const override { return "Label"; }
  void SetAttribute(std::string_view name, std::string_view value) override;

  // Without a fixed size: a single line is as high as the font plus 8 plus the text padding, and with
  // autocalcwidth as wide as its text plus the padding; multi-line text with autocalcheight is as high
  // as the text wrapped at the fixed (else the available) width less the padding.
  SIZE EstimateSize(SIZE available) override;

  const TextStyle& GetTextStyle() const { return style_; }
  void SetFont(int id);

 protected:
  CLabelUI(const CLabelUI&) = default;
  TextStyle& MutableTextStyle() { return style_; }

 private:
  TextStyle style_;
  bool autocalc_width_ = false;
  bool autocalc_height_ = false;
};

}  // namespace toolkit
