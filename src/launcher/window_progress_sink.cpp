#include "launcher/window_progress_sink.h"

#include <string>

#include "launcher/launcher_messages.h"
#include "toolkit/loop/message_loop.h"

namespace launcher {

bool WindowProgressSink::WindowExists() { return toolkit::IsWindow(window_); }

void WindowProgressSink::OnRange(int maximum) {
  toolkit::SendMessage(window_, WM_INSTALL_RANGE, static_cast<WPARAM>(maximum), 0);
}

void WindowProgressSink::OnProgress(int value) {
  toolkit::SendMessage(window_, WM_INSTALL_PROGRESS, static_cast<WPARAM>(value), 0);
}

void WindowProgressSink::OnError(int code) {
  toolkit::PostMessage(window_, WM_INSTALL_ERROR, static_cast<WPARAM>(code), 0);
}

void WindowProgressSink::OnFinished() { toolkit::PostMessage(window_, WM_INSTALL_FINISHED, 0, 0); }

void WindowProgressSink::OnComponent(std::string text) {
  // Sent, not posted: the text stays ours and cannot be lost with the queue of a window that goes away
  // before it reads it.
  toolkit::SendMessage(window_, WM_INSTALL_COMPONENT, reinterpret_cast<WPARAM>(&text), 0);
}

void WindowProgressSink::OnWaiting() { toolkit::PostMessage(window_, WM_INSTALL_WAITING, 0, 0); }

void WindowProgressSink::OnIgnored() { toolkit::PostMessage(window_, WM_INSTALL_IGNORED, 0, 0); }

// The flow tells an installer that failed from one that the elevation helper refused.
void WindowProgressSink::OnInstallerFailed(int exit_code) {
  toolkit::SendMessage(window_, WM_INSTALLER_FAILED, static_cast<WPARAM>(exit_code), 0);
}

}  // namespace launcher
