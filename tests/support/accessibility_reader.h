#pragma once
// Reading windows as assistive technologies do, for tests.
//
// UsePrivateAccessibilityBus() starts a session bus of the test process's own (dbus-daemon, with a
// runtime folder of its own), on which the desktop's accessibility bus launcher (at-spi2-core) is
// started on the first request, with its registry; DBUS_SESSION_BUS_ADDRESS then names it for the test
// and every child it starts. AccessibilityReader reads it through libatspi, as a screen reader does:
// an application's objects as rows of role, name and states, buttons pressed through their action, and
// the events the application raised.
//
//   SKIP_UNLESS(test_support::UsePrivateXServer() && test_support::UsePrivateAccessibilityBus()) << "...";

#include <atspi/atspi.h>
#include <systemd/sd-bus.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ready_line_daemon.h"
#include "support/test_support.h"

namespace test_support {

// A session bus (dbus-daemon) whose accessibility bus launcher, started by the bus, puts its socket in
// a runtime folder of its own and keeps the desktop's switch in a configuration of its own (not the
// user's).
class PrivateSessionBus {
 public:
  PrivateSessionBus()
      : bus_({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"},
             {"XDG_RUNTIME_DIR=" + runtime_.path().string(),
              "XDG_CONFIG_HOME=" + (runtime_.path() / "config").string()}) {}

  const std::string& address() const { return bus_.line(); }

 private:
  TempFolder runtime_;
  ReadyLineDaemon bus_;  // writes its address
};

// The process's private session bus with the reader connected to its accessibility bus, made on the
// first call; false when any part is missing.
inline bool UsePrivateAccessibilityBus() {
  static const bool ready = [] {
    if (!std::filesystem::exists("/usr/libexec/at-spi-bus-launcher")) return false;
    static PrivateSessionBus bus;
    if (bus.address().empty()) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    return atspi_init() == 0;
  }();
  return ready;
}

// Sets the desktop's switch for assistive technologies (org.a11y.Status IsEnabled) on the private bus.
inline bool SetDesktopAccessibility(bool on) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_set_property(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled", &error, "b",
                                    static_cast<int>(on));
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return r >= 0;
}

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectUnref>;

class AccessibilityReader {
 public:
  // Records every object, window and focus event from now on.
  AccessibilityReader() : listener_(atspi_event_listener_new(&AccessibilityReader::Record, this, nullptr)) {
    for (const char* type : {"object:", "window:", "focus:"})
      atspi_event_listener_register(listener_.get(), type, nullptr);
  }
  ~AccessibilityReader() {
    atspi_event_listener_deregister(listener_.get(), "object:", nullptr);
    atspi_event_listener_deregister(listener_.get(), "window:", nullptr);
    atspi_event_listener_deregister(listener_.get(), "focus:", nullptr);
  }
  AccessibilityReader(const AccessibilityReader&) = delete;
  AccessibilityReader& operator=(const AccessibilityReader&) = delete;

  // Delivers the events that arrived.
  void Pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // The application of that process, read without the reader's cache; null when none is registered.
  Accessible Application(pid_t pid) {
    Pump();
    Accessible desktop(atspi_get_desktop(0));
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count; ++i) {
      Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
      if (app && static_cast<pid_t>(atspi_accessible_get_process_id(app.get(), nullptr)) == pid) {
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
        return app;
      }
    }
    return nullptr;
  }
  // Waits for the application to register and show its first window (it registers as that window
  // shows, so a reader may meet it a moment before the window).
  Accessible WaitForApplication(pid_t pid) {
    Accessible app;
    WaitFor([&] {
      app = Application(pid);
      return app && atspi_accessible_get_child_count(app.get(), nullptr) > 0;
    });
    return app;
  }

  static std::string Name(AtspiAccessible* object) { return Take(atspi_accessible_get_name(object, nullptr)); }
  static std::string Role(AtspiAccessible* object) {
    return Take(atspi_role_get_name(atspi_accessible_get_role(object, nullptr)));
  }
  // The state names, in order, comma-separated.
  static std::string States(AtspiAccessible* object) {
    std::unique_ptr<AtspiStateSet, GObjectUnref> set(atspi_accessible_get_state_set(object));
    GArray* states = atspi_state_set_get_states(set.get());
    auto* names = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
    std::vector<std::string> list;
    for (guint i = 0; i < states->len; ++i)
      if (GEnumValue* value = g_enum_get_value(names, g_array_index(states, gint, i)))
        list.push_back(value->value_nick);
    g_type_class_unref(names);
    g_array_free(states, TRUE);
    std::sort(list.begin(), list.end());
    std::string text;
    for (const std::string& name : list) text += (text.empty() ? "" : ",") + name;
    return text;
  }
  // "role 'name' [states]" for the object, then its descendants indented by two spaces a level.
  static std::vector<std::string> Rows(AtspiAccessible* object, int depth = 0) {
    std::vector<std::string> rows{std::string(2 * depth, ' ') + Role(object) + " '" + Name(object) + "' [" +
                                  States(object) + "]"};
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < count; ++i) {
      Accessible child(atspi_accessible_get_child_at_index(object, i, nullptr));
      if (!child) continue;
      for (std::string& row : Rows(child.get(), depth + 1)) rows.push_back(std::move(row));
    }
    return rows;
  }
  // The first object of that role and name below `object` (itself included), or null.
  static Accessible Find(AtspiAccessible* object, const std::string& role, const std::string& name) {
    if (Role(object) == role && Name(object) == name)
      return Accessible(static_cast<AtspiAccessible*>(g_object_ref(object)));
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < count; ++i) {
      Accessible child(atspi_accessible_get_child_at_index(object, i, nullptr));
      if (!child) continue;
      if (Accessible found = Find(child.get(), role, name)) return found;
    }
    return nullptr;
  }
  // Runs the object's first action ("click" of a button).
  static bool Press(AtspiAccessible* object) {
    std::unique_ptr<AtspiAction, GObjectUnref> action(atspi_accessible_get_action_iface(object));
    return action && atspi_action_do_action(action.get(), 0, nullptr);
  }
  // The current value (a progress bar's), or -1 without one.
  static double Value(AtspiAccessible* object) {
    std::unique_ptr<AtspiValue, GObjectUnref> value(atspi_accessible_get_value_iface(object));
    return value ? atspi_value_get_current_value(value.get(), nullptr) : -1;
  }
  static std::string Text(AtspiAccessible* object) {
    std::unique_ptr<AtspiText, GObjectUnref> text(atspi_accessible_get_text_iface(object));
    return text ? Take(atspi_text_get_text(text.get(), 0, -1, nullptr)) : std::string("-");
  }

  // The events so far, each "type 'source name' detail1" (a reader takes a changed value from the
  // object, as the event's value is not passed on).
  std::vector<std::string> Events() {
    Pump();
    return events_;
  }
  // Whether `count` events of that line arrived, waiting for them.
  bool WaitForEvent(const std::string& line, int count = 1) {
    return WaitFor([&] {
      const std::vector<std::string> events = Events();
      return std::count(events.begin(), events.end(), line) >= count;
    });
  }

 private:
  static std::string Take(gchar* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
  }
  static void Record(AtspiEvent* event, void* self) {
    static_cast<AccessibilityReader*>(self)->events_.push_back(std::string(event->type) + " '" + Name(event->source) +
                                                               "' " + std::to_string(event->detail1));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  std::unique_ptr<AtspiEventListener, GObjectUnref> listener_;
  std::vector<std::string> events_;
};

}  // namespace test_support
