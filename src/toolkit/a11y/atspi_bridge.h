#pragma once
// The bridge of one thread's windows to the accessibility bus (AT-SPI 2, spoken over D-Bus with
// sd-bus): it registers the thread as an application with the registry and serves its shown windows
// and their controls (see accessible_tree.h) through the org.a11y.atspi interfaces: Accessible,
// Application, Component, Action (buttons), Value (progress bars) and Text (labels, rich edits). It
// raises the events screen readers follow: windows appearing, activated and gone, focus, values, names
// and controls shown or hidden.
//
// The bus is one descriptor watched on the thread's message loop, so the loop keeps sleeping in poll
// while nobody asks. Actions run after the bus's requests of that pass are answered, as a click would,
// so that what they start (a modal window, a closed window) never runs inside the bus's dispatch.

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/a11y/accessible_tree.h"
#include "toolkit/a11y/sd_bus_handles.h"
#include "toolkit/layout/paint_manager.h"
#include "toolkit/window/window_impl_base.h"

namespace toolkit::a11y {

// An object of the tree: the application, a window or a control of a window.
struct Node {
  enum class Kind { kApplication, kWindow, kControl } kind = Kind::kApplication;
  WindowImplBase* window = nullptr;
  CControlUI* control = nullptr;
};

class AtspiBridge final : public IControlObserver {
 public:
  // Connects to the bus at `address` and registers with its registry; null when either fails.
  static std::unique_ptr<AtspiBridge> Connect(const std::string& address);
  ~AtspiBridge();

  void AddWindow(WindowImplBase& window);
  void RemoveWindow(WindowImplBase& window);
  void SetWindowActive(WindowImplBase& window, bool active);

  void OnFocusChanged(CControlUI* old_focus, CControlUI* new_focus) override;
  void OnControlChanged(CControlUI& control, ControlChange change) override;

  // For the interface handlers (atspi_interfaces.cpp).
  std::optional<Node> Resolve(const char* path) const;
  // Appends the (so) reference of a node.
  int AppendRef(sd_bus_message* m, const Node& node) const;
  int AppendDesktopRef(sd_bus_message* m) const;
  std::vector<Node> Children(const Node& node) const;
  std::optional<Node> Parent(const Node& node) const;
  int IndexInParent(const Node& node) const;
  std::uint32_t RoleNumber(const Node& node) const;
  std::string Name(const Node& node) const;
  std::uint64_t States(const Node& node) const;
  // The node's rectangle in screen pixels.
  RECT ScreenRect(const Node& node) const;
  // Gives the control the keyboard focus; false when it cannot take it.
  bool Focus(const Node& node);
  // Queues a click of the button (run once the bus's pending requests are answered); false when the
  // node is no button that can be clicked.
  bool QueueClick(const Node& node);
  std::int32_t application_id = 0;

 private:
  AtspiBridge() = default;
  bool Register();
  void Pump();
  void RunQueuedClicks();
  std::string PathOf(const Node& node) const;
  int WindowIndex(HWND hwnd) const;
  WindowImplBase* WindowOf(const CControlUI& control) const;
  // Raises an event; `value` appends its value, wrapped in a variant of `signature` (an int 0 when null).
  void Emit(const Node& node, const char* interface, const char* member, const char* kind, int detail1, int detail2,
            const char* signature = "i", const std::function<int(sd_bus_message*)>& value = nullptr);
  void EmitChildChange(const Node& parent, const Node& child, bool added, int index);
  void EmitState(const Node& node, const char* state, bool on);

  BusHandle bus_;
  int watch_ = -1;
  bool dead_ = false;
  std::string unique_name_;
  std::string desktop_name_;
  std::string desktop_path_;
  std::vector<HWND> windows_;  // shown windows, in the order they appeared
  std::vector<HWND> active_;
  struct Click {
    HWND hwnd;
    std::vector<int> path;
  };
  std::vector<Click> clicks_;
  std::vector<sd_bus_slot*> slots_;
};

// Adds the interfaces' object tables to the bus (atspi_interfaces.cpp); false on failure.
bool AddInterfaces(sd_bus* bus, AtspiBridge& bridge, std::vector<sd_bus_slot*>& slots);

}  // namespace toolkit::a11y
