#pragma once
// CRichEditUI: a box of wrapped text, top-left, that shows its vertical scroll bar when the text is
// taller than the box. With the bar shown the text scrolls: by the wheel, by the arrow, page, home and
// end keys while the box has the focus, and by the bar's thumb and track. New text starts at the top.

#include <string>

#include "toolkit/controls/container.h"
#include "toolkit/controls/text_style.h"

namespace toolkit {

class CRichEditUI : public CContainerUI {
 public:
  CRichEditUI();
  std::string_view GetClass() const override { return "RichEdit"; }
  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetPos(RECT rect) override;

  const TextStyle& GetTextStyle() const { return style_; }
  // Where the text shows: the control less its inset and the shown scroll bar.
  RECT GetTextRect() const { return text_rect_; }
  // The text's height wrapped in the text rectangle, text padding included.
  int GetTextHeight() const { return text_height_; }
  // How far the text is scrolled up, in pixels (0 without a shown bar).
  int GetScrollPos() const;

  // Each returns true when the text moved. A wheel notch is WHEEL_DELTA, positive away from the user.
  bool ScrollWheel(int delta);
  // VK_UP, VK_DOWN (a line), VK_PRIOR, VK_NEXT (a view less a line, which stays in sight), VK_HOME,
  // VK_END; false for other keys.
  bool ScrollKey(WPARAM vk);

 protected:
  // The wrapped text plus the top and bottom text padding.
  int ContentHeight(int width) override;

 private:
  bool ScrollTo(int pos);
  int LineStep();

  TextStyle style_;
  RECT text_rect_;
  int text_height_ = 0;
  std::string laid_out_text_;
};

}  // namespace toolkit
