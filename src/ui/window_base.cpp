/*
 * Gives windows derived from it a default font and icon on creation, caption buttons recognised by
 * name, and self-deletion at the end. OnClick closes with a code for the button used, sends a
 * system command, or hides and recentres the window. OnSysCommand swaps the maximize and restore
 * buttons once the window state has changed.
 */
#include "ui/window_base.h"

#include "toolkit/render/png_codec.h"
#include "toolkit/resource/resource_package.h"

namespace ui {
namespace {

void ShowControl(toolkit::CPaintManagerUI& pm, std::string_view name, bool show) {
  if (toolkit::CControlUI* control = pm.FindControl(name)) control->SetVisible(show);
}

}  // namespace

LRESULT CWindowBase::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void CWindowBase::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // The object frees itself here, so it must have been allocated with new, and nothing may use a
  // member after this line.
  delete this;
}

void CWindowBase::OnClick(toolkit::TNotifyUI& msg) {
  const std::string& name = msg.pSender ? msg.pSender->GetName() : std::string();
  if (name == "btnSysClose") {
    Close(kCloseByCloseButton);
  } else if (name == "btnSysMin") {
    SendMessage(toolkit::WM_SYSCOMMAND, toolkit::SC_MINIMIZE, 0);
  } else if (name == "btnSysMax") {
    SendMessage(toolkit::WM_SYSCOMMAND, toolkit::SC_MAXIMIZE, 0);
  } else if (name == "btnSysRestore") {
    SendMessage(toolkit::WM_SYSCOMMAND, toolkit::SC_RESTORE, 0);
  } else if (name == "btnSysCancel") {
    Close(kCloseByCancelButton);
  } else if (name == "btnSysOK") {
    Close(kCloseByOkButton);
  } else if (name == "btnSysHide") {
    ShowWindow(false);
    CenterWindow();
  }
}

LRESULT CWindowBase::OnSysCommand(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  handled = true;
  if (wparam == toolkit::SC_CLOSE) {
    Close(kCloseByOkButton);
    return 0;
  }
  // The state is read before the command runs, because only a change in it should swap the two
  // buttons.
  const bool was_zoomed = IsZoomed();
  const LRESULT result = CWindowWnd::HandleMessage(msg, wparam, lparam);
  if (IsZoomed() != was_zoomed) {
    ShowControl(GetPaintManager(), "btnSysMax", !IsZoomed());
    ShowControl(GetPaintManager(), "btnSysRestore", IsZoomed());
  }
  return result;
}

LRESULT CWindowBase::OnCreate(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  GetPaintManager().SetDefaultFontColor(0xFF444444);
  GetPaintManager().SetDefaultFont(toolkit::FontSpec{"微软雅黑", 12, false, false, false});
  // The result is ignored, so a missing or undecodable icon does not stop the window from being
  // created.
  SetIconFromImage(kWindowIconImage);
  return WindowImplBase::OnCreate(msg, wparam, lparam, handled);
}

bool CWindowBase::SetIconFromImage(std::string_view member_name) {
  std::optional<std::string> bytes = toolkit::LoadResource(member_name);
  if (!bytes) return false;
  std::optional<toolkit::Bitmap> icon = toolkit::DecodePng(*bytes);
  if (!icon) return false;
  SetIcon(std::move(*icon));
  return true;
}

}  // namespace ui
