/*
 * Forwards window events to a bridge kept in thread-local state, so the windows of one thread
 * share it. Only WindowShown can create the bridge; hiding or focusing a window uses it if present
 * and never opens a connection. Windows that are not a WindowImplBase are dropped before the
 * decision, so they do not use up the thread's single attempt.
 */
#include "toolkit/a11y/window_accessibility.h"

#include <memory>

#include "toolkit/a11y/atspi_bridge.h"
#include "toolkit/a11y/desktop_accessibility.h"

namespace toolkit::a11y {
namespace {

struct ThreadBridge {
  bool decided = false;
  std::unique_ptr<AtspiBridge> bridge;
};

ThreadBridge& Current() {
  thread_local ThreadBridge current;
  return current;
}

// The thread's bridge, connected at the first call when the desktop wants one; null otherwise.
AtspiBridge* Connected() {
  ThreadBridge& current = Current();
  if (!current.decided) {
    // Set before the attempt, so a refusal or failed connection is final too and later windows do
    // not wait for the bus again.
    current.decided = true;
    if (std::optional<std::string> address = AccessibilityBusAddress()) current.bridge = AtspiBridge::Connect(*address);
  }
  return current.bridge.get();
}

}  // namespace

void WindowShown(CWindowWnd& window) {
  auto* skinned = dynamic_cast<WindowImplBase*>(&window);
  if (!skinned) return;
  if (AtspiBridge* bridge = Connected()) bridge->AddWindow(*skinned);
}

void WindowHidden(CWindowWnd& window) {
  auto* skinned = dynamic_cast<WindowImplBase*>(&window);
  if (skinned && Current().bridge) Current().bridge->RemoveWindow(*skinned);
}

void WindowFocused(CWindowWnd& window, bool focused) {
  auto* skinned = dynamic_cast<WindowImplBase*>(&window);
  if (skinned && Current().bridge) Current().bridge->SetWindowActive(*skinned, focused);
}

}  // namespace toolkit::a11y
