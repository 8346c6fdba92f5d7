#pragma once
// Draws a laid-out control tree into a bitmap. Each control is clipped to its rectangle (inside its
// parent's); invisible controls are skipped with their children. In order: the background image, the
// state image (buttons) or the filled part (progress bars), the text, then a container's children and
// its scroll bar. Images that cannot be found are not drawn.

#include "toolkit/controls/button.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/layout/paint_manager.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/render/image_cache.h"
#include "toolkit/render/painter.h"

namespace toolkit {

class ControlPainter {
 public:
  ControlPainter(Painter& painter, FontEngine& fonts, ImageCache& images, const CPaintManagerUI& manager)
      : painter_(painter), fonts_(fonts), images_(images), manager_(manager) {}

  void Paint(CControlUI& control);

 private:
  void DrawImage(const ImageSpec& spec, const RECT& area);
  void DrawStateImage(const CButtonUI& button);
  void DrawProgress(const CProgressUI& progress);
  void DrawLabelText(const CLabelUI& label);
  void DrawText(const std::string& text, const RECT& area, const TextStyle& style, bool enabled);
  void DrawRichEdit(const CRichEditUI& edit);
  void DrawScrollBar(const CScrollBarUI& bar);

  Painter& painter_;
  FontEngine& fonts_;
  ImageCache& images_;
  const CPaintManagerUI& manager_;
};

}  // namespace toolkit
