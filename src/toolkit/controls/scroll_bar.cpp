/*
 * Turns content and view heights into a thumb rectangle, and mouse points back into scroll
 * positions. SetScrollInfo must supply the heights first, as the range is 0 until then and
 * SetScrollPos clamps to it. A thumb drag runs through Press, DragTo and Release, with the grip
 * kept between the calls. ScrollThumbRect and ScrollPosForThumbTop share Range and ThumbHeight, so
 * the two directions agree up to rounding.
 */
#include "toolkit/controls/scroll_bar.h"

#include <algorithm>

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/value_parse.h"
#include "toolkit/window/control_search.h"

namespace toolkit {
namespace {

int Range(int content, int view) { return std::max(0, content - std::max(view, 0)); }

long long ThumbHeight(int bar_height, int content, int view) {
  long long thumb = content > 0 ? static_cast<long long>(bar_height) * std::max(view, 0) / content : bar_height;
  // A bar of 100 with content 10000 and view 100 would get a 1-pixel thumb, raised here to
  // kMinThumb. The lower bound is cut to the bar's height because std::clamp needs its bounds in
  // order.
  return std::clamp<long long>(thumb, std::min(kMinThumb, bar_height), bar_height);
}

}  // namespace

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

void CScrollBarUI::SetScrollInfo(int content, int view) {
  content_ = std::max(content, 0);
  view_ = std::max(view, 0);
  // Content that shrank may have left the position beyond the new range.
  pos_ = std::clamp(pos_, 0, GetScrollRange());
}

int CScrollBarUI::GetScrollRange() const { return Range(content_, view_); }

bool CScrollBarUI::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, GetScrollRange());
  if (pos == pos_) return false;
  pos_ = pos;
  return true;
}

RECT CScrollBarUI::GetThumbRect() const { return ScrollThumbRect(GetPos(), content_, view_, pos_); }

bool CScrollBarUI::Press(POINT pt) {
  const RECT thumb = GetThumbRect();
  if (PointInRect(thumb, pt)) {
    dragging_ = true;
    // Remembering the grip keeps the thumb from jumping: held 10 below its top, it has its top at
    // 40 when the pointer reaches 50.
    grip_ = pt.y - thumb.top;
    SetStateFlag(UISTATE_PUSHED, true);
    return true;
  }
  if (!PointInRect(GetPos(), pt)) return false;
  return SetScrollPos(pt.y < thumb.top ? pos_ - view_ : pos_ + view_);
}

bool CScrollBarUI::DragTo(POINT pt) {
  if (!dragging_) return false;
  return SetScrollPos(ScrollPosForThumbTop(GetPos(), content_, view_, pt.y - grip_));
}

bool CScrollBarUI::Release() {
  if (!dragging_) return false;
  dragging_ = false;
  SetStateFlag(UISTATE_PUSHED, false);
  return true;
}

bool CScrollBarUI::Hover(bool over_thumb) {
  const bool was = GetState() & UISTATE_HOT;
  SetStateFlag(UISTATE_HOT, over_thumb);
  return was != over_thumb;
}

RECT ScrollThumbRect(const RECT& bar, int content, int view, int pos) {
  const int height = std::max(bar.Height(), 0);
  const long long thumb = ThumbHeight(height, content, view);
  const int range = Range(content, view);
  const long long travel = height - thumb;
  // Bar 100, content 400, view 100: the thumb is 25, the travel 75 and the range 300, so position
  // 150 puts the thumb 75 * 150 / 300 = 37 pixels down.
  const long long offset = range > 0 ? travel * std::clamp(pos, 0, range) / range : 0;
  const int top = static_cast<int>(bar.top + offset);
  return {bar.left, top, bar.right, static_cast<int>(top + thumb)};
}

int ScrollPosForThumbTop(const RECT& bar, int content, int view, int thumb_top) {
  const int height = std::max(bar.Height(), 0);
  const long long travel = height - ThumbHeight(height, content, view);
  const int range = Range(content, view);
  // A thumb that fills the bar leaves no travel to divide by.
  if (travel <= 0 || range == 0) return 0;
  const long long offset = std::clamp<long long>(static_cast<long long>(thumb_top) - bar.top, 0, travel);
  // Adding half the travel rounds to the nearest position: with travel 75 and range 300, offset 37
  // gives (11100 + 37) / 75 = 148, as one pixel stands for 4 positions.
  return static_cast<int>((offset * range + travel / 2) / travel);
}

}  // namespace toolkit
