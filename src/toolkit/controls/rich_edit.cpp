/*
 * Wraps text in a box, measures it and scrolls it through the vertical bar. SetPos settles the
 * text rectangle and the text height and passes the heights to the bar, which holds the scroll
 * position. The wheel and the keys compute a target from that layout and go through ScrollTo,
 * where the bar clamps it.
 */
#include "toolkit/controls/rich_edit.h"

#include <algorithm>

#include "toolkit/layout/geometry.h"
#include "toolkit/layout/paint_manager.h"

namespace toolkit {
namespace {

// Lines moved by one notch of the wheel, as most desktops do.
constexpr int kWheelLines = 3;

}  // namespace

CRichEditUI::CRichEditUI() {
  style_.single_line = false;
  style_.valign = VAlign::kTop;
}

void CRichEditUI::SetAttribute(std::string_view name, std::string_view value) {
  if (!ApplyTextStyleAttribute(style_, name, value)) CContainerUI::SetAttribute(name, value);
}

int CRichEditUI::ContentHeight(int width) {
  CPaintManagerUI* manager = GetManager();
  std::string text = GetText();
  // Empty text has height 0, without even the padding.
  if (!manager || text.empty()) return 0;
  const RECT& pad = style_.padding;
  long long text_width = std::max<long long>(0, static_cast<long long>(width) - pad.left - pad.right);
  return ClampToInt(static_cast<long long>(manager->WrappedHeight(style_.font, text, ClampToInt(text_width))) +
                    pad.top + pad.bottom);
}

void CRichEditUI::SetPos(RECT rect) {
  CContainerUI::SetPos(rect);
  text_rect_ = Deflate(rect, GetInset());
  CScrollBarUI* bar = GetVerticalScrollBar();
  // Text set since the last layout is shown from its top.
  std::string text = GetText();
  // Comparing with the text of the last layout keeps the scroll position when the box is merely
  // resized.
  if (text != laid_out_text_) {
    laid_out_text_ = std::move(text);
    if (bar) bar->SetScrollPos(0);
  }
  if (!bar || !bar->IsVisible()) {
    text_height_ = ContentHeight(text_rect_.Width());
    // A zero range clamps the position to 0, so a bar that is shown again later starts at the top.
    if (bar) bar->SetScrollInfo(0, 0);
    return;
  }
  // The text wraps in what the bar leaves, so it is measured again at that width.
  text_rect_.right = bar->GetPos().left;
  text_height_ = ContentHeight(text_rect_.Width());
  bar->SetScrollInfo(text_height_, text_rect_.Height());
}

int CRichEditUI::GetScrollPos() const {
  const CScrollBarUI* bar = GetVerticalScrollBar();
  return bar && bar->IsVisible() ? bar->GetScrollPos() : 0;
}

bool CRichEditUI::ScrollTo(int pos) {
  CScrollBarUI* bar = GetVerticalScrollBar();
  return bar && bar->IsVisible() && bar->SetScrollPos(pos);
}

int CRichEditUI::LineStep() {
  CPaintManagerUI* manager = GetManager();
  return std::max(1, manager ? manager->LineHeight(style_.font) : 0);
}

bool CRichEditUI::ScrollWheel(int delta) {
  // A positive delta lowers the position, towards the top. Multiplying before dividing keeps part
  // of a notch: delta 40 with 16-pixel lines moves 40 * 3 * 16 / 120 = 16 pixels.
  return ScrollTo(GetScrollPos() -
                  static_cast<int>(static_cast<long long>(delta) * kWheelLines * LineStep() / WHEEL_DELTA));
}

bool CRichEditUI::ScrollKey(WPARAM vk) {
  const int pos = GetScrollPos();
  // A 200-pixel view with 20-pixel lines pages by 180; a view no taller than one line still moves
  // 1 pixel.
  const int page = std::max(1, text_rect_.Height() - LineStep());
  switch (vk) {
    case VK_UP: return ScrollTo(pos - LineStep());
    case VK_DOWN: return ScrollTo(pos + LineStep());
    case VK_PRIOR: return ScrollTo(pos - page);
    case VK_NEXT: return ScrollTo(pos + page);
    case VK_HOME: return ScrollTo(0);
    case VK_END: return ScrollTo(GetVerticalScrollBar() ? GetVerticalScrollBar()->GetScrollRange() : 0);
    default: return false;
  }
}

}  // namespace toolkit
