/*
 * Paints a control and then its children by recursion from Paint, so what is drawn later lies on
 * top. The kind of a control is found by dynamic_cast, and the Draw helpers turn the rectangles,
 * styles and state it reports into calls on the one painter. That painter's clip is shared state:
 * each Save here is matched by a Restore, so a clip set for a control or part of it is gone before
 * the next is drawn.
 */
#include "toolkit/paint/control_painter.h"

#include <algorithm>

#include "toolkit/controls/container.h"
#include "toolkit/layout/geometry.h"
#include "toolkit/paint/paint_rules.h"

namespace toolkit {

void ControlPainter::Paint(CControlUI& control) {
  if (!control.IsVisible()) return;
  const RECT rc = control.GetPos();
  // Leaves out the whole subtree when the control lies outside the current clip. Both early
  // returns come before Save, so the painter's state stays balanced.
  if (IsEmptyRect(Intersect(rc, painter_.ClipRect()))) return;
  painter_.Save();
  painter_.ClipTo(rc);
  DrawImage(control.GetBkImage(), rc);
  // These tests do not exclude each other: a control that passes several casts gets each matching
  // step, in this order.
  if (auto* button = dynamic_cast<CButtonUI*>(&control)) DrawStateImage(*button);
  if (auto* progress = dynamic_cast<CProgressUI*>(&control)) DrawProgress(*progress);
  if (auto* label = dynamic_cast<CLabelUI*>(&control)) DrawLabelText(*label);
  if (auto* edit = dynamic_cast<CRichEditUI*>(&control)) DrawRichEdit(*edit);
  if (auto* container = dynamic_cast<CContainerUI*>(&control))
    for (int i = 0; i < container->GetCount(); ++i) Paint(*container->GetItemAt(i));
  painter_.Restore();
}

void ControlPainter::DrawImage(const ImageSpec& spec, const RECT& area) {
  if (!spec.empty()) painter_.DrawImage(images_, area, spec);
}

void ControlPainter::DrawStateImage(const CButtonUI& button) {
  const ImageSpec& spec = button.GetStateImage();
  if (spec.empty()) return;
  const ScaledImage found =
      images_.GetForScale(spec.file, spec.has_mask ? std::optional(spec.mask) : std::nullopt, painter_.scale());
  if (!found.image) return;
  const int count = button.GetStateCount();
  // The parts are cut in units of the image drawn for scale 1.
  const RECT source = StatePartSource(spec, found.image->width() / found.scale, found.image->height() / found.scale,
                                      StateImagePart(button.GetState(), count), count);
  // An image 180 pixels wide for scale 2 was measured as 90 units above, so source is in units and
  // found.scale has to go along with it.
  painter_.DrawBitmap(*found.image, ResolveDest(button.GetPos(), spec.dest), source, spec.corner, found.scale);
}

void ControlPainter::DrawProgress(const CProgressUI& progress) {
  const RECT fill =
      ProgressFillRect(progress.GetPos(), progress.GetMinValue(), progress.GetMaxValue(), progress.GetValue());
  if (IsEmptyRect(fill)) return;
  // Holds the image to the filled part, even where its spec would place it beyond.
  painter_.Save();
  painter_.ClipTo(fill);
  DrawImage(progress.GetForeImage(), fill);
  painter_.Restore();
}

void ControlPainter::DrawLabelText(const CLabelUI& label) {
  DrawText(label.GetText(), label.GetPos(), label.GetTextStyle(), label.IsEnabled());
}

void ControlPainter::DrawText(const std::string& text, const RECT& area, const TextStyle& style, bool enabled) {
  if (text.empty()) return;
  const RECT inner = Deflate(area, style.padding);
  const std::uint32_t color =
      TextColor(style, enabled, manager_.GetDefaultFontColor(), manager_.GetDefaultDisabledColor());
  painter_.DrawText(fonts_, inner, manager_.GetFont(style.font), text, color, ToTextFormat(style));
}

void ControlPainter::DrawRichEdit(const CRichEditUI& edit) {
  const RECT view = edit.GetTextRect();
  // The text is laid out over its whole height, moved up by the scroll position and cut at the view
  // less its text padding.
  RECT text_area = view;
  // With a view from 100 to 150, a scroll position of 30 and text 200 high, the area runs from 70
  // to 270. Text shorter than the view gets the view's height, so its vertical alignment still has
  // the full view to work in.
  text_area.top -= edit.GetScrollPos();
  text_area.bottom = text_area.top + std::max(edit.GetTextHeight(), view.Height());
  painter_.Save();
  painter_.ClipTo(Deflate(view, edit.GetTextStyle().padding));
  DrawText(edit.GetText(), text_area, edit.GetTextStyle(), edit.IsEnabled());
  painter_.Restore();
  // Drawn after Restore, since the clip for the text would otherwise cut the bar.
  const CScrollBarUI* bar = edit.GetVerticalScrollBar();
  if (bar && bar->IsVisible()) DrawScrollBar(*bar);
}

void ControlPainter::DrawScrollBar(const CScrollBarUI& bar) {
  const RECT rc = bar.GetPos();
  painter_.Save();
  painter_.ClipTo(rc);
  DrawImage(bar.GetBkImage(), rc);
  // The thumb image of the bar's state (a missing one draws nothing).
  const UINT state = bar.GetState();
  // Pushed is tested first, so it wins when both state bits are set.
  const ImageSpec& thumb = (state & UISTATE_PUSHED) ? bar.GetThumbPushedImage()
                           : (state & UISTATE_HOT)  ? bar.GetThumbHotImage()
                                                    : bar.GetThumbNormalImage();
  DrawImage(thumb, bar.GetThumbRect());
  painter_.Restore();
}

}  // namespace toolkit
