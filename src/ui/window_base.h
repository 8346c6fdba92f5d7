#pragma once
// CWindowBase: the base of every window of the launcher. All of them share one window class name, the
// caption buttons found by control name, the default text colours, font and icon, and they delete
// themselves when their window is gone: create them with new, never delete them, and do not use them
// after the window's destruction.

#include <string_view>

#include "toolkit/window/window_impl_base.h"

namespace ui {

// The window class name of every window of the launcher, which also names the running launcher's
// copy-data endpoint (a second start sends its request there).
inline constexpr std::string_view kWindowClassName = "VantikoLauncher";

// Results of closing a window by its caption buttons. The window manager's close request (Alt+F4,
// WM_SYSCOMMAND with SC_CLOSE) closes with the OK button's result.
inline constexpr UINT kCloseByCloseButton = 0;
inline constexpr UINT kCloseByOkButton = 1;
inline constexpr UINT kCloseByCancelButton = 2;

class CWindowBase : public toolkit::WindowImplBase {
 public:
  CWindowBase() = default;

  std::string_view GetWindowClassName() const override { return kWindowClassName; }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

 protected:
  ~CWindowBase() override = default;

  void OnFinalMessage(HWND hwnd) override;
  // Caption buttons by name: btnSysClose 0, btnSysCancel 2, btnSysOK 1 close the window with that
  // result; btnSysMin, btnSysMax, btnSysRestore send the system command; btnSysHide hides and centres.
  void OnClick(toolkit::TNotifyUI& msg) override;
  // SC_CLOSE closes with the OK button's result; everything else gets the default processing, and a change of the
  // maximised state swaps the btnSysMax / btnSysRestore buttons.
  LRESULT OnSysCommand(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
  // Default colours, font and icon, then the toolkit's creation (layout, InitWindow).
  LRESULT OnCreate(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

  // The window icon from an image of the skin package; false when it cannot be read.
  bool SetIconFromImage(std::string_view member_name);
};

// The icon image of the launcher's windows in the skin package.
inline constexpr std::string_view kWindowIconImage = "WndUpdate/icon.png";

}  // namespace ui
