#pragma once
// WindowImplBase: a skinned window. At creation it builds the layout that the subclass names
// (GetSkinFile) into its paint manager, applies the Window attributes (size, caption, bktrans), measures
// text with the process's shared font engine and calls InitWindow before Create returns. A layout that
// cannot be loaded ends the process: "加载资源文件失败：<file>" on standard error, exit code 1.
//
// Scale: on a high-density screen (GetScale() above 1) the layout stays in its own units while text is
// measured and drawn, and images are drawn, at that many pixels per unit; frames are that much larger.
//
// Painting: a shown window is repainted after anything that may change it, coalesced into one paint
// per loop pass (a posted WM_PAINT); a hidden window does no painting work. The first paint lays the
// tree out and sends the "windowinit" notification. With a display the frame goes to the window's X11
// surface; RenderFrame / Snapshot draw any window, shown or not, into a bitmap or a PNG file.
//
// Input: mouse and key messages (from the display, or sent by code and tests, through the same path)
// make controls hot and pushed, send "click" notifications, move the keyboard focus with Tab, click the
// focused button with Enter or Space, and drag the window by its caption area.

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/controls/control.h"
#include "toolkit/layout/paint_manager.h"
#include "toolkit/render/bitmap.h"
#include "toolkit/window/window_wnd.h"

namespace toolkit {

class InputRouter;
class ScaledTextMeasurer;

// A notification from a control of the window: "click", "windowinit" (sender: the root).
struct TNotifyUI {
  std::string sType;
  CControlUI* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

class WindowImplBase : public CWindowWnd, public INotifyUI {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // Routes "click" to OnClick; subclasses add their own types and pass the rest here.
  void Notify(TNotifyUI& msg) override;

  // Draws the whole window as it looks now (laid out at its current size) into a new bitmap, at the
  // window's scale.
  Bitmap RenderFrame();
  // Writes RenderFrame() as a PNG file; false when it cannot be written.
  bool Snapshot(const std::string& png_path);

  // Lays the tree out at the window's size when it changed or the tree asks for it.
  void LayOut();

  // What assistive technologies do to a control, as the keyboard would: a click of a visible, enabled
  // button (Enter on it), and the keyboard focus.
  void ActivateControl(CControlUI& control);
  void FocusControl(CControlUI& control);

  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // The window's control tree and what its layout reads.
  CPaintManagerUI& GetPaintManager() { return pm_; }
  const CPaintManagerUI& GetPaintManager() const { return pm_; }

 protected:
  // The layout file of the window, read from the resource package.
  virtual std::string GetSkinFile() = 0;
  // Called once the layout is built, before Create returns.
  virtual void InitWindow() {}
  virtual void OnClick(TNotifyUI& msg);

  // Handlers of the base chain; each sets `handled` when the message needs no further processing.
  virtual LRESULT OnCreate(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnClose(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled);
  // Any other message, before the input and paint handling.
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled);

  void Invalidate() override;
  void OnSizeChanged() override;
  void PaintNow() override { Paint(); }
  bool IsLayered() const override { return pm_.IsLayered(); }

 private:
  void SendNotify(CControlUI* sender, std::string_view type);
  bool HandleInput(UINT msg, WPARAM wparam, LPARAM lparam);
  // LayOut, and the first time the "windowinit" notification.
  void PrepareFrame();
  void Paint();
  void Draw(Bitmap& frame);

  CPaintManagerUI pm_;
  std::unique_ptr<InputRouter> input_;
  std::unique_ptr<ScaledTextMeasurer> measurer_;
  Bitmap frame_;
  bool paint_pending_ = false;
  bool init_notified_ = false;
  SIZE laid_out_size_;
  bool dragging_ = false;
  POINT drag_pointer_;
  POINT drag_origin_;
};

// The process's font engine, shared by every window as text measurer and for drawing.
class FontEngine;
FontEngine& SharedFontEngine();

}  // namespace toolkit
