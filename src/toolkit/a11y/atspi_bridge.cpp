/*
 * Publishes the program's windows and their exposed controls on the accessibility bus as a tree of
 * three levels, and announces changes to it. Connect opens the bus, exports the interfaces,
 * registers and starts watching the descriptor; from then on Pump handles incoming requests, while
 * window and control events go out through Emit. Object paths are computed from window handles and
 * child indices when needed and resolved against the live tree, so no control pointer is kept
 * between events. Once the bus fails, dead_ stays set and further signals are dropped.
 */
#include "toolkit/a11y/atspi_bridge.h"

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "toolkit/loop/message_loop.h"

namespace toolkit::a11y {
namespace {

constexpr char kPrefix[] = "/org/a11y/atspi/accessible/";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char kEventObject[] = "org.a11y.atspi.Event.Object";
constexpr char kEventWindow[] = "org.a11y.atspi.Event.Window";

// Reads a decimal number from the front of `text`, advancing it; false when there is none.
bool ReadNumber(std::string_view& text, unsigned long long& value) {
  // from_chars accepts no leading space and, for an unsigned type, no minus sign. A number too
  // large for the type is an error as well.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// Scale a rectangle of layout units to screen pixels.
RECT Scaled(const RECT& rc, int scale) {
  return {rc.left * scale, rc.top * scale, rc.right * scale, rc.bottom * scale};
}

}  // namespace

std::unique_ptr<AtspiBridge> AtspiBridge::Connect(const std::string& address) {
  if (!LoadSdBus()) return nullptr;
  std::unique_ptr<AtspiBridge> bridge(new AtspiBridge);
  // This is a reference to the pointer inside bus_, so sd_bus_new below fills the bridge's own
  // member.
  sd_bus*& bus = bridge->bus_.get();
  if (Sd().sd_bus_new(&bus) < 0) return nullptr;
  // The accessibility bus is the user's own: every peer on it may call us.
  if (Sd().sd_bus_set_address(bus, address.c_str()) < 0 || Sd().sd_bus_set_bus_client(bus, 1) < 0 ||
      Sd().sd_bus_set_trusted(bus, 1) < 0 || Sd().sd_bus_set_method_call_timeout(bus, kBusCallTimeoutUs) < 0 ||
      Sd().sd_bus_start(bus) < 0)
    return nullptr;
  // The interfaces are exported before Register makes the application known, because a peer may
  // ask about the root object as soon as it hears of it.
  if (!AddInterfaces(bus, *bridge, bridge->slots_) || !bridge->Register()) return nullptr;
  AtspiBridge* raw = bridge.get();
  // The callback holds a plain pointer. Returning the unique_ptr does not move the bridge itself,
  // and the destructor removes the watch before the pointer goes bad.
  bridge->watch_ = WatchFd(Sd().sd_bus_get_fd(bus), POLLIN, [raw](short) { raw->Pump(); });
  // Requests that came in while we registered wait in the bus's queue, not on the descriptor.
  bridge->Pump();
  return bridge;
}

AtspiBridge::~AtspiBridge() {
  // The watch goes first, as its callback uses this object. The slots are released while bus_ is
  // still alive, since members are destroyed after this body. Pump sets watch_ to -1 when it has
  // already removed the watch.
  if (watch_ >= 0) UnwatchFd(watch_);
  for (sd_bus_slot* slot : slots_) Sd().sd_bus_slot_unref(slot);
}

bool AtspiBridge::Register() {
  const char* unique = nullptr;
  if (Sd().sd_bus_get_unique_name(bus_.get(), &unique) < 0 || !unique) return false;
  unique_name_ = unique;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  MessageHandle reply;
  // Embed passes our unique name and root path to the registry and returns the name and path of
  // the object that becomes the application's parent.
  const int r = Sd().sd_bus_call_method(bus_.get(), "org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Socket",
                                        "Embed", &error, &reply.get(), "(so)", unique, kRootPath);
  Sd().sd_bus_error_free(&error);
  const char* name = nullptr;
  const char* path = nullptr;
  if (r < 0 || Sd().sd_bus_message_read(reply.get(), "(so)", &name, &path) < 0) return false;
  // The strings that were read belong to the reply message, so the members take copies that
  // outlast it.
  desktop_name_ = name;
  desktop_path_ = path;
  return true;
}

void AtspiBridge::Pump() {
  if (dead_) return;
  int r;
  // One call handles one step and returns a positive number while there may be more. Stopping
  // early could leave messages in the library's queue, where the descriptor would not signal them
  // again.
  while ((r = Sd().sd_bus_process(bus_.get(), nullptr)) > 0) {
  }
  if (r >= 0) r = Sd().sd_bus_flush(bus_.get());
  if (r < 0) {
    // The bus went away: the windows go on without it.
    dead_ = true;
    // A descriptor whose connection is gone can stay ready and would wake the loop again and
    // again.
    UnwatchFd(watch_);
    watch_ = -1;
    clicks_.clear();
    return;
  }
  // Clicks run after the flush, so a caller has its reply before a button's handler starts.
  RunQueuedClicks();
}

void AtspiBridge::RunQueuedClicks() {
  std::vector<Click> clicks;
  // The queue is emptied before any handler runs. A click queued meanwhile, or a nested Pump, then
  // neither disturbs this loop nor runs the same click twice.
  clicks.swap(clicks_);
  for (const Click& click : clicks) {
    // Handle and path are looked up afresh for each click, since an earlier one may have closed
    // the window or changed its tree. What no longer resolves is skipped.
    auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(click.hwnd));
    if (!window) continue;
    if (CControlUI* control = ControlAt(window->GetPaintManager().GetRoot(), click.path))
      window->ActivateControl(*control);
  }
}

std::string AtspiBridge::PathOf(const Node& node) const {
  if (node.kind == Node::Kind::kApplication) return kRootPath;
  // A window with handle 5 ends in "5", and its control with child indices 0 and 2 ends in
  // "5_0_2". The root control has no indices and would share the path of its window.
  std::string path = kPrefix + std::to_string(node.window->GetHWND());
  if (node.kind == Node::Kind::kControl)
    for (int index : a11y::PathOf(*node.control)) path += "_" + std::to_string(index);
  return path;
}

// The reverse of PathOf, checked against the live tree: "5_0_2" is split into handle 5 and indices
// 0 and 2. Endings such as "5_" or "5x" give nothing, and so does a handle that was not added to
// the bridge.
std::optional<Node> AtspiBridge::Resolve(const char* path) const {
  std::string_view rest(path);
  if (rest == kRootPath) return Node{};
  if (!rest.starts_with(kPrefix)) return std::nullopt;
  rest.remove_prefix(std::strlen(kPrefix));
  unsigned long long hwnd = 0;
  if (!ReadNumber(rest, hwnd) || WindowIndex(static_cast<HWND>(hwnd)) < 0) return std::nullopt;
  auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(static_cast<HWND>(hwnd)));
  if (!window) return std::nullopt;
  if (rest.empty()) return Node{Node::Kind::kWindow, window, nullptr};
  std::vector<int> indices;
  while (!rest.empty()) {
    unsigned long long index = 0;
    if (rest.front() != '_') return std::nullopt;
    rest.remove_prefix(1);
    // The bound keeps the cast to int in range.
    if (!ReadNumber(rest, index) || index > 1'000'000) return std::nullopt;
    indices.push_back(static_cast<int>(index));
  }
  CControlUI* control = ControlAt(window->GetPaintManager().GetRoot(), indices);
  // Indices may lead to a layout container, which exists in the tree but is not exposed. A hidden
  // control with a role still resolves.
  if (!control || !RoleOf(*control)) return std::nullopt;
  return Node{Node::Kind::kControl, window, control};
}

int AtspiBridge::AppendRef(sd_bus_message* m, const Node& node) const {
  return Sd().sd_bus_message_append(m, "(so)", unique_name_.c_str(), PathOf(node).c_str());
}

// The application's parent lies outside this process and has no Node, so its reference is built
// from what Register stored.
int AtspiBridge::AppendDesktopRef(sd_bus_message* m) const {
  return Sd().sd_bus_message_append(m, "(so)", desktop_name_.c_str(), desktop_path_.c_str());
}

int AtspiBridge::WindowIndex(HWND hwnd) const {
  auto it = std::find(windows_.begin(), windows_.end(), hwnd);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

WindowImplBase* AtspiBridge::WindowOf(const CControlUI& control) const {
  for (HWND hwnd : windows_) {
    auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(hwnd));
    // A control knows its paint manager but not its window, so the managers are compared by
    // address.
    if (window && &window->GetPaintManager() == control.GetManager()) return window;
  }
  return nullptr;
}

std::vector<Node> AtspiBridge::Children(const Node& node) const {
  std::vector<Node> children;
  if (node.kind == Node::Kind::kApplication) {
    for (HWND hwnd : windows_)
      if (auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::FromHandle(hwnd)))
        children.push_back({Node::Kind::kWindow, window, nullptr});
  } else if (node.kind == Node::Kind::kWindow) {
    // Controls fall through both branches and have no children, which keeps the tree flat below a
    // window.
    for (CControlUI* control : ExposedControls(node.window->GetPaintManager().GetRoot()))
      children.push_back({Node::Kind::kControl, node.window, control});
  }
  return children;
}

std::optional<Node> AtspiBridge::Parent(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::kApplication: return std::nullopt;  // the desktop
    case Node::Kind::kWindow: return Node{};
    // Containers in between are skipped, in line with Children, which lists nested controls
    // directly under the window.
    case Node::Kind::kControl: return Node{Node::Kind::kWindow, node.window, nullptr};
  }
  return std::nullopt;
}

int AtspiBridge::IndexInParent(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::kApplication: return -1;
    case Node::Kind::kWindow: return WindowIndex(node.window->GetHWND());
    // This counts in the same order as Children, so the index points at the same control in that
    // list.
    case Node::Kind::kControl: return ExposedIndex(node.window->GetPaintManager().GetRoot(), *node.control);
  }
  return -1;
}

std::uint32_t AtspiBridge::RoleNumber(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::kApplication: return static_cast<std::uint32_t>(Role::kApplication);
    case Node::Kind::kWindow:
      return static_cast<std::uint32_t>(WindowRole(node.window->GetPaintManager().GetAccessibleRole()));
    case Node::Kind::kControl: return static_cast<std::uint32_t>(RoleOf(*node.control).value_or(Role::kLabel));
  }
  return 0;
}

std::string AtspiBridge::Name(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::kApplication: return program_invocation_short_name;
    case Node::Kind::kWindow: return node.window->GetTitle();
    case Node::Kind::kControl: return NameOf(*node.control);
  }
  return {};
}

std::uint64_t AtspiBridge::States(const Node& node) const {
  switch (node.kind) {
    case Node::Kind::kApplication: return 0;
    case Node::Kind::kWindow: {
      // A window in the list is reported as visible without being asked; only the enabled and
      // active bits vary.
      std::uint64_t states = kVisible | kShowing;
      if (node.window->IsWindowEnabled()) states |= kEnabled | kSensitive;
      if (std::find(active_.begin(), active_.end(), node.window->GetHWND()) != active_.end()) states |= kActive;
      return states;
    }
    case Node::Kind::kControl: return StatesOf(*node.control);
  }
  return 0;
}

RECT AtspiBridge::ScreenRect(const Node& node) const {
  if (node.kind == Node::Kind::kApplication) return {};
  RECT window;
  node.window->GetWindowRect(window);
  const int scale = node.window->GetScale();
  if (node.kind == Node::Kind::kWindow) return Scaled(window, scale);
  const RECT control = node.control->GetPos();
  // Control positions are relative to the window and both are in layout units, so the origin is
  // added before scaling: window left 100, control left 10 and scale 2 give (100 + 10) * 2 = 220.
  return Scaled(
      {window.left + control.left, window.top + control.top, window.left + control.right, window.top + control.bottom},
      scale);
}

bool AtspiBridge::Focus(const Node& node) {
  // The focusable bit already combines tab stop and keyboard use; without it the focus stays where
  // it is.
  if (node.kind != Node::Kind::kControl || !(StatesOf(*node.control) & kFocusable)) return false;
  node.window->FocusControl(*node.control);
  return true;
}

bool AtspiBridge::QueueClick(const Node& node) {
  if (node.kind != Node::Kind::kControl || !dynamic_cast<CButtonUI*>(node.control)) return false;
  if (!node.control->IsEnabled() || !IsShowing(*node.control)) return false;
  // The click is only recorded, so true means accepted, not yet pressed. Handle and path are
  // stored instead of pointers because the window or control may be gone when RunQueuedClicks gets
  // to it.
  clicks_.push_back({node.window->GetHWND(), a11y::PathOf(*node.control)});
  return true;
}

void AtspiBridge::Emit(const Node& node, const char* interface, const char* member, const char* kind, int detail1,
                       int detail2, const char* signature, const std::function<int(sd_bus_message*)>& value) {
  if (dead_) return;
  MessageHandle m;
  // Every step below runs only while r is not negative, so the first failure skips the rest and
  // the signal is not sent.
  int r = Sd().sd_bus_message_new_signal(bus_.get(), &m.get(), PathOf(node).c_str(), interface, member);
  if (r >= 0) r = Sd().sd_bus_message_append(m.get(), "sii", kind, detail1, detail2);
  if (r >= 0) r = Sd().sd_bus_message_open_container(m.get(), 'v', signature);
  // What value appends has to match signature. Without value the variant holds the integer 0, so
  // signature must then be "i".
  if (r >= 0) r = value ? value(m.get()) : Sd().sd_bus_message_append(m.get(), "i", 0);
  if (r >= 0) r = Sd().sd_bus_message_close_container(m.get());
  // The 0 is the number of entries: the signal ends with an empty property dictionary.
  if (r >= 0) r = Sd().sd_bus_message_append(m.get(), "a{sv}", 0);
  if (r >= 0) r = Sd().sd_bus_send(bus_.get(), m.get(), nullptr);
  // Sends the signal now, as the next Pump may be a long time off.
  if (r >= 0) Sd().sd_bus_flush(bus_.get());
}

void AtspiBridge::EmitChildChange(const Node& parent, const Node& child, bool added, int index) {
  Emit(parent, kEventObject, "ChildrenChanged", added ? "add" : "remove", index, 0, "(so)",
       [&](sd_bus_message* m) { return AppendRef(m, child); });
}

void AtspiBridge::EmitState(const Node& node, const char* state, bool on) {
  Emit(node, kEventObject, "StateChanged", state, on ? 1 : 0, 0);
}

void AtspiBridge::AddWindow(WindowImplBase& window) {
  // Adding a window twice has no effect, so it is announced once.
  if (dead_ || WindowIndex(window.GetHWND()) >= 0) return;
  windows_.push_back(window.GetHWND());
  window.GetPaintManager().SetObserver(this);
  const Node node{Node::Kind::kWindow, &window, nullptr};
  // The new window is last in the list, so its index is the size less one: 0 for the first.
  EmitChildChange(Node{}, node, true, static_cast<int>(windows_.size()) - 1);
  Emit(node, kEventWindow, "Create", "", 0, 0);
  // An alert announces itself as it appears.
  if (RoleNumber(node) == static_cast<std::uint32_t>(Role::kAlert)) EmitState(node, "showing", true);
}

void AtspiBridge::RemoveWindow(WindowImplBase& window) {
  // The index is taken before the erase because the removal signal names the position the window
  // had: with three windows, removing the second sends 1.
  const int index = WindowIndex(window.GetHWND());
  if (index < 0) return;
  const Node node{Node::Kind::kWindow, &window, nullptr};
  std::erase(active_, window.GetHWND());
  Emit(node, kEventWindow, "Destroy", "", 0, 0);
  EmitChildChange(Node{}, node, false, index);
  windows_.erase(windows_.begin() + index);
  // From here on, changes in the window's controls no longer reach the bridge. This runs even when
  // the bus is gone and Emit sends nothing.
  window.GetPaintManager().SetObserver(nullptr);
}

void AtspiBridge::SetWindowActive(WindowImplBase& window, bool active) {
  const HWND hwnd = window.GetHWND();
  const bool was = std::find(active_.begin(), active_.end(), hwnd) != active_.end();
  // Only a real change passes, so a repeated activation sends no second signal.
  if (WindowIndex(hwnd) < 0 || was == active) return;
  if (active)
    active_.push_back(hwnd);
  else
    std::erase(active_, hwnd);
  const Node node{Node::Kind::kWindow, &window, nullptr};
  Emit(node, kEventWindow, active ? "Activate" : "Deactivate", "", 0, 0);
  EmitState(node, "active", active);
  // The reader's attention goes to the control that has the focus in the window now active.
  if (CControlUI* focus = window.GetPaintManager().GetFocus(); active && focus && RoleOf(*focus))
    EmitState({Node::Kind::kControl, &window, focus}, "focused", true);
}

void AtspiBridge::OnFocusChanged(CControlUI* old_focus, CControlUI* new_focus) {
  // Either side can be null, when focus first arrives or finally leaves. The window is found
  // through the one that exists and is used for both.
  CControlUI* any = new_focus ? new_focus : old_focus;
  WindowImplBase* window = any ? WindowOf(*any) : nullptr;
  if (!window) return;
  if (old_focus && RoleOf(*old_focus)) EmitState({Node::Kind::kControl, window, old_focus}, "focused", false);
  if (new_focus && RoleOf(*new_focus)) EmitState({Node::Kind::kControl, window, new_focus}, "focused", true);
}

void AtspiBridge::OnControlChanged(CControlUI& control, ControlChange change) {
  WindowImplBase* window = WindowOf(control);
  if (!window) return;
  const Node node{Node::Kind::kControl, window, &control};
  switch (change) {
    case ControlChange::kText:
      // A control without a role has no object on the bus whose name could change.
      if (!RoleOf(control)) return;
      Emit(node, kEventObject, "PropertyChange", "accessible-name", 0, 0, "s",
           [&](sd_bus_message* m) { return Sd().sd_bus_message_append(m, "s", NameOf(control).c_str()); });
      return;
    case ControlChange::kValue:
      // Progress bars are the only controls whose value is announced.
      if (auto* progress = dynamic_cast<CProgressUI*>(&control)) {
        const double value = progress->GetValue();
        Emit(node, kEventObject, "PropertyChange", "accessible-value", 0, 0, "d",
             [&](sd_bus_message* m) { return Sd().sd_bus_message_append(m, "d", value); });
      }
      return;
    case ControlChange::kVisible: {
      // The control, or the exposed controls a container holds, come into sight or leave it as the
      // window's children; nothing changes for a reader while an ancestor hides them anyway.
      CControlUI* root = window->GetPaintManager().GetRoot();
      if (&control == root || (control.GetParent() && !IsShowing(*control.GetParent()))) return;
      // A control with a role stands for itself. For a container, ExposedControls leaves the
      // container's own visibility aside, so the same controls are found whether it has just been
      // shown or hidden.
      const std::vector<CControlUI*> affected =
          RoleOf(control) ? std::vector<CControlUI*>{&control} : ExposedControls(&control);
      const bool showing = control.IsVisible();
      const Node window_node{Node::Kind::kWindow, window, nullptr};
      for (CControlUI* c : affected) {
        // ExposedIndex counts only what shows now. If a container with two labels follows one
        // shown label, showing it adds them at 1 and 2, while hiding it removes both at 1, since
        // the second moves up once the first is gone.
        EmitChildChange(window_node, {Node::Kind::kControl, window, c}, showing, ExposedIndex(root, *c));
        EmitState({Node::Kind::kControl, window, c}, "showing", showing);
      }
      return;
    }
  }
}

}  // namespace toolkit::a11y
