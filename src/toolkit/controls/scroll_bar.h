#pragma once
// CScrollBarUI: the vertical scroll bar of a scrollable control. Its defaults come from the window's
// "VScrollBar" attribute list, then from the owner's "vscrollbarstyle". The owner tells it how tall its
// content and its view are; the bar keeps the scroll position (0 shows the top of the content) and
// moves it when its thumb is dragged or its track is clicked.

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

  // Content and view heights of the owner; the position is held inside the new range.
  void SetScrollInfo(int content, int view);
  int GetScrollRange() const;
  int GetScrollPos() const { return pos_; }
  // Moves to `pos` held inside 0..range; true when the position changed.
  bool SetScrollPos(int pos);
  RECT GetThumbRect() const;

  // Mouse on the bar (client points). A press on the thumb starts a drag that ends with the release;
  // a press on the track moves one view towards the point. Each returns true when the look changed.
  bool Press(POINT pt);
  bool DragTo(POINT pt);
  bool Release();
  bool IsDragging() const { return dragging_; }
  // The thumb is hot while the pointer is over it.
  bool Hover(bool over_thumb);

 private:
  bool show_button1_ = true;
  bool show_button2_ = true;
  ImageSpec thumb_normal_;
  ImageSpec thumb_hot_;
  ImageSpec thumb_pushed_;
  int content_ = 0;
  int view_ = 0;
  int pos_ = 0;
  bool dragging_ = false;
  int grip_ = 0;  // pointer's distance below the thumb's top while dragging
};

// The class name under which vertical scroll bars take their default attributes.
inline constexpr std::string_view kVerticalScrollBarClass = "VScrollBar";

// The thumb of a vertical bar for content `content` pixels high seen through a view `view` pixels high
// at scroll position `pos`: as tall as the view's share of the bar (at least kMinThumb, at most the
// bar), and as far down the free part of the bar as `pos` is through the range.
inline constexpr int kMinThumb = 8;
RECT ScrollThumbRect(const RECT& bar, int content, int view, int pos);
// The scroll position that puts the thumb's top at `thumb_top` (nearest, held inside the range).
int ScrollPosForThumbTop(const RECT& bar, int content, int view, int thumb_top);

}  // namespace toolkit
