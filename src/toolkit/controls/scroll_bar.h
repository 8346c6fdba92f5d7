#pragma once
// CScrollBarUI: the vertical scroll bar of a scrollable control. Its defaults come from the window's
// "VScrollBar" attribute list, then from the owner's "vscrollbarstyle".

#include "toolkit/controls/control.h"

namespace toolkit {

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();
  std::string_view GetClass() const override { return "ScrollBar"; }
  void SetAttribute(std::string_view name, std::string_view value) override;

  bool IsButton1Shown() const { return show_button1_; }
  bool IsButton2Shown() const { return show_button2_; }
  const ImageSpec& GetThumbNormalImage() const { return thumb_normal_; }
  const ImageSpec& GetThumbHotImage() const { return thumb_hot_; }
  const ImageSpec& GetThumbPushedImage() const { return thumb_pushed_; }

 private:
  bool show_button1_ = true;
  bool show_button2_ = true;
  ImageSpec thumb_normal_;
  ImageSpec thumb_hot_;
  ImageSpec thumb_pushed_;
};

// The class name under which vertical scroll bars take their default attributes.
inline constexpr std::string_view kVerticalScrollBarClass = "VScrollBar";

}  // namespace toolkit
