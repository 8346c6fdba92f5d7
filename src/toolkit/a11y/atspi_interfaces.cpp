// The org.a11y.atspi interfaces of the bridge's objects: one object table per interface, served under
// /org/a11y/atspi/accessible/ for every object the bridge resolves that has the interface.

#include <clocale>
#include <string>
#include <vector>

#include "toolkit/a11y/atspi_bridge.h"
#include "toolkit/a11y/text_segments.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/progress.h"
#include "toolkit/render/utf8_text.h"
#include "toolkit/window/control_search.h"

namespace toolkit::a11y {
namespace {

// Answers the bus calls and property reads that describe the bridge's objects to assistive tools.
// For a request, sd-bus calls Find with the path; Find resolves it to a node and checks that the
// node has the interface, and the table's handler then resolves the path again through Answer or
// Property and fills the reply. The handlers keep no state here: what they share is the bridge,
// passed as the tables' userdata, so answers are worked out from the live windows and controls.
// AddInterfaces hooks the tables to the bus, along with a cache object that stands outside this
// path and reports no items.
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kApplication[] = "org.a11y.atspi.Application";
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kAction[] = "org.a11y.atspi.Action";
constexpr char kValue[] = "org.a11y.atspi.Value";
constexpr char kText[] = "org.a11y.atspi.Text";
// Paired with an empty bus name in AppendNullRef, this path is the answer for "no such object".
// D-Bus forbids an empty object path, so an (so) reference needs a real path even when it points
// at nothing.
constexpr char kNullPath[] = "/org/a11y/atspi/null";
// Shared by GetActionName and GetActions, so both report the same name for the one action.
constexpr char kClick[] = "click";

// Component coordinate types and layers.
constexpr std::uint32_t kCoordScreen = 0;
// There is no constant for parent coordinates: ExtentsIn treats a value that is neither 0 nor 1 as
// relative to the parent.
constexpr std::uint32_t kCoordWindow = 1;
constexpr std::uint32_t kLayerWidget = 3;
// GetLayer answers this for window nodes and kLayerWidget for the rest.
constexpr std::uint32_t kLayerWindow = 7;

// The cast is sound only because AddInterfaces registers the bridge's address as userdata and Find
// hands the same pointer on. The bridge must therefore stay at that address while the slots are in
// use. The cache table is registered with null userdata, so its handler must not call this.
AtspiBridge& Bridge(void* userdata) { return *static_cast<AtspiBridge*>(userdata); }

// Find uses this list to decide which tables an object serves and GetInterfaces sends it to
// readers, so what is announced and what is answered cannot drift apart. A new interface has to be
// added here as well as in AddInterfaces, or Find will refuse it for every object.
std::vector<const char*> InterfacesOf(const Node& node) {
  std::vector<const char*> interfaces{kAccessible};
  // The application stops here with two interfaces: it has no Component, so the geometry methods
  // are not served for it.
  if (node.kind == Node::Kind::kApplication) {
    interfaces.push_back(kApplication);
    return interfaces;
  }
  interfaces.push_back(kComponent);
  // Window nodes must leave before the lines below, which dereference node.control; only a control
  // node has one.
  if (node.kind != Node::Kind::kControl) return interfaces;
  // The three checks are independent, so a control gets each interface it qualifies for, and
  // classes derived from the button or progress bar qualify too. A button for which TextOf gives
  // no value ends up with Accessible, Component and Action.
  if (dynamic_cast<const CButtonUI*>(node.control)) interfaces.push_back(kAction);
  if (dynamic_cast<const CProgressUI*>(node.control)) interfaces.push_back(kValue);
  // The test is whether TextOf returns a value, not whether the text is non-empty: a control whose
  // text is an empty string still has Text and reports a character count of 0.
  if (TextOf(*node.control)) interfaces.push_back(kText);
  return interfaces;
}

// The lookup callback of the fallback tables: sd-bus calls it with a path under the prefix and the
// interface wanted. 1 means the object exists with that interface, 0 that it does not, in which
// case sd-bus itself answers the caller. Nothing is remembered between requests, so a path whose
// window or control has gone simply stops resolving.
int Find(sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*) {
  const std::optional<Node> node = Bridge(userdata).Resolve(path);
  if (!node) return 0;
  // The comparison goes through string_view because sd-bus passes its own copy of the name;
  // comparing the pointers would not match. What is handed back in `found` is the bridge and not
  // the node, which is a local here, so the handlers have to resolve the path once more.
  for (const char* i : InterfacesOf(*node))
    if (std::string_view(i) == interface) {
      *found = userdata;
      return 1;
    }
  return 0;
}

// Runs `f(node, reply)` for the object a method call is addressed to and sends the reply it filled.
template <class F>
int Answer(sd_bus_message* m, void* userdata, sd_bus_error* error, F f) {
  // The handler receives only the bridge as userdata, so the node is found again from the path the
  // message carries. The lambda can then rely on a resolved node.
  const std::optional<Node> node = Bridge(userdata).Resolve(Sd().sd_bus_message_get_path(m));
  // sd_bus_error_set returns a negative errno matching the error name, so returning it makes
  // sd-bus send the error to the caller in place of a reply.
  if (!node) return Sd().sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "The object is gone");
  MessageHandle reply;
  // Each step runs only if the one before succeeded. When `f` fails, for example because an
  // argument could not be read, the half-filled reply is never sent and the negative result goes
  // back to sd-bus, which answers with an error.
  int r = Sd().sd_bus_message_new_method_return(m, &reply.get());
  if (r >= 0) r = f(*node, reply.get());
  // With a null bus, sd_bus_send uses the bus the message is attached to. The null cookie says
  // that no answer to this message is expected.
  if (r >= 0) r = Sd().sd_bus_send(nullptr, reply.get(), nullptr);
  return r;
}

// The same for a property: `f(node, reply)` appends its value.
template <class F>
int Property(const char* path, sd_bus_message* reply, void* userdata, sd_bus_error* error, F f) {
  // Unlike Answer, this neither creates nor sends a message: sd-bus owns the reply and sends it
  // after the getter returns, so `f` must only append a value of the type declared in the table.
  const std::optional<Node> node = Bridge(userdata).Resolve(path);
  if (!node) return Sd().sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "The object is gone");
  return f(*node, reply);
}

// Defines a getter with sd-bus's property signature whose body is the macro's last argument. The
// body can use `node`, `bridge` and `r`, the reply to append to, and must return an int that is
// negative on failure. It is variadic because the preprocessor splits a body at commas outside
// parentheses; __VA_ARGS__ joins the pieces again. The cast to void keeps bodies that ignore the
// bridge free of warnings.
#define PROPERTY_GETTER(name, ...)                                                                       \
  int name(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,   \
           sd_bus_error* error) {                                                                        \
    AtspiBridge& bridge = Bridge(userdata);                                                              \
    (void)bridge;                                                                                        \
    return Property(path, reply, userdata, error, [&](const Node& node, sd_bus_message* r) __VA_ARGS__); \
  }
// The counterpart for methods. The body also sees `m`, the incoming call, and must read its
// arguments from there; `r` is the reply that Answer created and sends once the body returns a
// non-negative value.
#define METHOD(name, ...)                                                                    \
  int name(sd_bus_message* m, void* userdata, sd_bus_error* error) {                         \
    AtspiBridge& bridge = Bridge(userdata);                                                  \
    (void)bridge;                                                                            \
    return Answer(m, userdata, error, [&](const Node& node, sd_bus_message* r) __VA_ARGS__); \
  }

// Used where a lookup finds nothing, such as a child index of -1 or one equal to the number of
// children. That is a normal reply and not a bus error.
int AppendNullRef(AtspiBridge&, sd_bus_message* r) { return Sd().sd_bus_message_append(r, "(so)", "", kNullPath); }

// Takes the number that GetRole sends and casts it back to Role, so the name and the number
// describe the same role. GetLocalizedRoleName is served by the same handler, so its answer is
// this untranslated name as well.
const char* RoleName(std::uint32_t role) {
  switch (static_cast<Role>(role)) {
    case Role::kAlert: return "alert";
    case Role::kDialog: return "dialog";
    case Role::kFrame: return "frame";
    case Role::kLabel: return "label";
    case Role::kProgressBar: return "progress bar";
    case Role::kPushButton: return "push button";
    case Role::kText: return "text";
    case Role::kApplication: return "application";
  }
  // Reached when the number matches none of the cases, so a role added to the enum reads "unknown"
  // until it gets a case here.
  return "unknown";
}

// ---- Accessible ----

PROPERTY_GETTER(GetName, { return Sd().sd_bus_message_append(r, "s", bridge.Name(node).c_str()); })
PROPERTY_GETTER(GetEmpty, {
  (void)node;
  return Sd().sd_bus_message_append(r, "s", "");
})
PROPERTY_GETTER(GetLocaleProperty, {
  (void)node;
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  return Sd().sd_bus_message_append(r, "s", locale ? locale : "C");
})
PROPERTY_GETTER(GetParent, {
  const std::optional<Node> parent = bridge.Parent(node);
  return parent ? bridge.AppendRef(r, *parent) : bridge.AppendDesktopRef(r);
})
PROPERTY_GETTER(GetChildCount,
                { return Sd().sd_bus_message_append(r, "i", static_cast<int>(bridge.Children(node).size())); })

METHOD(GetChildAtIndex, {
  int index = 0;
  int rr = Sd().sd_bus_message_read(m, "i", &index);
  if (rr < 0) return rr;
  const std::vector<Node> children = bridge.Children(node);
  if (index < 0 || index >= static_cast<int>(children.size())) return AppendNullRef(bridge, r);
  return bridge.AppendRef(r, children[index]);
})
METHOD(GetChildren, {
  int rr = Sd().sd_bus_message_open_container(r, 'a', "(so)");
  for (const Node& child : bridge.Children(node))
    if (rr >= 0) rr = bridge.AppendRef(r, child);
  return rr < 0 ? rr : Sd().sd_bus_message_close_container(r);
})
METHOD(GetIndexInParent, { return Sd().sd_bus_message_append(r, "i", bridge.IndexInParent(node)); })
METHOD(GetRelationSet, {
  (void)node;
  return Sd().sd_bus_message_append(r, "a(ua(so))", 0);
})
METHOD(GetRole, { return Sd().sd_bus_message_append(r, "u", bridge.RoleNumber(node)); })
METHOD(GetRoleName, { return Sd().sd_bus_message_append(r, "s", RoleName(bridge.RoleNumber(node))); })
METHOD(GetState, {
  const std::uint64_t states = bridge.States(node);
  return Sd().sd_bus_message_append(r, "au", 2, static_cast<std::uint32_t>(states),
                                    static_cast<std::uint32_t>(states >> 32));
})
METHOD(GetAttributes, {
  (void)node;
  return Sd().sd_bus_message_append(r, "a{ss}", 1, "toolkit", "skin-toolkit");
})
METHOD(GetApplication, {
  (void)node;
  return bridge.AppendRef(r, Node{});
})
METHOD(GetInterfaces, {
  int rr = Sd().sd_bus_message_open_container(r, 'a', "s");
  for (const char* interface : InterfacesOf(node))
    if (rr >= 0) rr = Sd().sd_bus_message_append(r, "s", interface);
  return rr < 0 ? rr : Sd().sd_bus_message_close_container(r);
})

const sd_bus_vtable kAccessibleTable[] = {SD_BUS_VTABLE_START(0),
                                          SD_BUS_PROPERTY("Name", "s", GetName, 0, 0),
                                          SD_BUS_PROPERTY("Description", "s", GetEmpty, 0, 0),
                                          SD_BUS_PROPERTY("HelpText", "s", GetEmpty, 0, 0),
                                          SD_BUS_PROPERTY("AccessibleId", "s", GetEmpty, 0, 0),
                                          SD_BUS_PROPERTY("Locale", "s", GetLocaleProperty, 0, 0),
                                          SD_BUS_PROPERTY("Parent", "(so)", GetParent, 0, 0),
                                          SD_BUS_PROPERTY("ChildCount", "i", GetChildCount, 0, 0),
                                          SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", GetChildAtIndex, 0),
                                          SD_BUS_METHOD("GetChildren", "", "a(so)", GetChildren, 0),
                                          SD_BUS_METHOD("GetIndexInParent", "", "i", GetIndexInParent, 0),
                                          SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", GetRelationSet, 0),
                                          SD_BUS_METHOD("GetRole", "", "u", GetRole, 0),
                                          SD_BUS_METHOD("GetRoleName", "", "s", GetRoleName, 0),
                                          SD_BUS_METHOD("GetLocalizedRoleName", "", "s", GetRoleName, 0),
                                          SD_BUS_METHOD("GetState", "", "au", GetState, 0),
                                          SD_BUS_METHOD("GetAttributes", "", "a{ss}", GetAttributes, 0),
                                          SD_BUS_METHOD("GetApplication", "", "(so)", GetApplication, 0),
                                          SD_BUS_METHOD("GetInterfaces", "", "as", GetInterfaces, 0),
                                          SD_BUS_VTABLE_END};

// ---- Application ----

PROPERTY_GETTER(GetToolkitName, {
  (void)node;
  return Sd().sd_bus_message_append(r, "s", "skin-toolkit");
})
PROPERTY_GETTER(GetVersion, {
  (void)node;
  return Sd().sd_bus_message_append(r, "s", "1.0");
})
PROPERTY_GETTER(GetAtspiVersion, {
  (void)node;
  return Sd().sd_bus_message_append(r, "s", "2.1");
})
PROPERTY_GETTER(GetId, {
  (void)node;
  return Sd().sd_bus_message_append(r, "i", bridge.application_id);
})
int SetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
  // The value is read straight into the bridge's field, from which GetId returns it. The type
  // string must stay in step with the field's type, since sd-bus writes through the pointer as an
  // int32.
  return Sd().sd_bus_message_read(value, "i", &Bridge(userdata).application_id);
}
// The table declares a uint32 argument for this method, but it is not read: the messages locale is
// the answer whatever was asked. Passing null to setlocale queries the locale without changing it,
// and "C" stands in if the query gives null.
METHOD(GetLocale, {
  (void)node;
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  return Sd().sd_bus_message_append(r, "s", locale ? locale : "C");
})

const sd_bus_vtable kApplicationTable[] = {SD_BUS_VTABLE_START(0),
                                           SD_BUS_PROPERTY("ToolkitName", "s", GetToolkitName, 0, 0),
                                           SD_BUS_PROPERTY("Version", "s", GetVersion, 0, 0),
                                           SD_BUS_PROPERTY("AtspiVersion", "s", GetAtspiVersion, 0, 0),
                                           SD_BUS_WRITABLE_PROPERTY("Id", "i", GetId, SetId, 0, 0),
                                           SD_BUS_METHOD("GetLocale", "u", "s", GetLocale, 0),
                                           SD_BUS_VTABLE_END};

// ---- Component ----

// The node's rectangle in the given coordinates: the screen, its window, or its parent (a control's
// parent is its window; a window's is the desktop, the screen).
RECT ExtentsIn(const AtspiBridge& bridge, const Node& node, std::uint32_t coords) {
  RECT rc = bridge.ScreenRect(node);
  // The application leaves here whatever the coordinates, because it belongs to no window and the
  // subtraction below needs one.
  if (coords == kCoordScreen || node.kind == Node::Kind::kApplication) return rc;
  // A window asked for parent coordinates keeps its screen rectangle. Asked for window coordinates
  // it goes on and has its own origin subtracted, so a 400 by 300 window becomes 0, 0, 400, 300.
  if (node.kind == Node::Kind::kWindow && coords != kCoordWindow) return rc;
  const RECT window = bridge.ScreenRect({Node::Kind::kWindow, node.window, nullptr});
  // Both corners move by the window's origin, so the size is unchanged. With the window's top left
  // at 100, 50, a control at 120, 80 to 200, 110 becomes 20, 30 to 100, 60, still 80 wide and 30
  // high.
  return {rc.left - window.left, rc.top - window.top, rc.right - window.left, rc.bottom - window.top};
}

// The reply carries position and size, not two corners: a rectangle from 120, 80 to 200, 110 is
// sent as 120, 80, 80, 30. The four numbers form one struct here, while GetPosition and GetSize
// send two separate integers, as their tables declare.
METHOD(GetExtents, {
  std::uint32_t coords = 0;
  int rr = Sd().sd_bus_message_read(m, "u", &coords);
  if (rr < 0) return rr;
  const RECT rc = ExtentsIn(bridge, node, coords);
  return Sd().sd_bus_message_append(r, "(iiii)", rc.left, rc.top, rc.Width(), rc.Height());
})
METHOD(GetPosition, {
  std::uint32_t coords = 0;
  int rr = Sd().sd_bus_message_read(m, "u", &coords);
  if (rr < 0) return rr;
  const RECT rc = ExtentsIn(bridge, node, coords);
  return Sd().sd_bus_message_append(r, "ii", rc.left, rc.top);
})
METHOD(GetSize, {
  const RECT rc = bridge.ScreenRect(node);
  return Sd().sd_bus_message_append(r, "ii", rc.Width(), rc.Height());
})
METHOD(Contains, {
  int x = 0, y = 0;
  std::uint32_t coords = 0;
  int rr = Sd().sd_bus_message_read(m, "iiu", &x, &y, &coords);
  if (rr < 0) return rr;
  return Sd().sd_bus_message_append(r, "b", PointInRect(ExtentsIn(bridge, node, coords), {x, y}));
})
METHOD(GetAccessibleAtPoint, {
  int x = 0, y = 0;
  std::uint32_t coords = 0;
  int rr = Sd().sd_bus_message_read(m, "iiu", &x, &y, &coords);
  if (rr < 0) return rr;
  for (const Node& child : bridge.Children(node))
    if (PointInRect(ExtentsIn(bridge, child, coords == kCoordScreen ? kCoordScreen : kCoordWindow), {x, y}))
      return bridge.AppendRef(r, child);
  return AppendNullRef(bridge, r);
})
METHOD(GetLayer,
       { return Sd().sd_bus_message_append(r, "u", node.kind == Node::Kind::kWindow ? kLayerWindow : kLayerWidget); })
METHOD(GetMDIZOrder, {
  (void)node;
  return Sd().sd_bus_message_append(r, "n", std::int16_t{0});
})
METHOD(GetAlpha, {
  (void)node;
  return Sd().sd_bus_message_append(r, "d", 1.0);
})
METHOD(GrabFocus, { return Sd().sd_bus_message_append(r, "b", bridge.Focus(node)); })

const sd_bus_vtable kComponentTable[] = {SD_BUS_VTABLE_START(0),
                                         SD_BUS_METHOD("Contains", "iiu", "b", Contains, 0),
                                         SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", GetAccessibleAtPoint, 0),
                                         SD_BUS_METHOD("GetExtents", "u", "(iiii)", GetExtents, 0),
                                         SD_BUS_METHOD("GetPosition", "u", "ii", GetPosition, 0),
                                         SD_BUS_METHOD("GetSize", "", "ii", GetSize, 0),
                                         SD_BUS_METHOD("GetLayer", "", "u", GetLayer, 0),
                                         SD_BUS_METHOD("GetMDIZOrder", "", "n", GetMDIZOrder, 0),
                                         SD_BUS_METHOD("GrabFocus", "", "b", GrabFocus, 0),
                                         SD_BUS_METHOD("GetAlpha", "", "d", GetAlpha, 0),
                                         SD_BUS_VTABLE_END};

// ---- Action: a button has one, "click" ----

// Reads the action index; the reply's string is `text` for index 0, else empty.
template <class F>
int ActionString(sd_bus_message* m, sd_bus_message* r, F text) {
  // `text` is called only for index 0. Another index, negative ones included, gets an empty string
  // and not an error, so callers cannot tell a missing action from an empty text such as the key
  // binding's.
  int index = 0;
  int rr = Sd().sd_bus_message_read(m, "i", &index);
  if (rr < 0) return rr;
  return Sd().sd_bus_message_append(r, "s", index == 0 ? text() : "");
}

// The constant holds because InterfacesOf gives Action to buttons only. It has to agree with the
// single entry in GetActions and with index 0 in ActionString and DoAction, so a second action
// means changing all of them. DoAction's true says that the click was queued, not that it has run.
PROPERTY_GETTER(GetNActions, {
  (void)node;
  return Sd().sd_bus_message_append(r, "i", 1);
})
METHOD(GetActionName, {
  (void)node;
  return ActionString(m, r, [] { return kClick; });
})
METHOD(GetActionDescription, {
  (void)node;
  return ActionString(m, r, [] { return "Clicks the button"; });
})
METHOD(GetKeyBinding, {
  (void)node;
  return ActionString(m, r, [] { return ""; });
})
METHOD(GetActions, {
  (void)node;
  return Sd().sd_bus_message_append(r, "a(sss)", 1, kClick, "Clicks the button", "");
})
METHOD(DoAction, {
  int index = 0;
  int rr = Sd().sd_bus_message_read(m, "i", &index);
  if (rr < 0) return rr;
  return Sd().sd_bus_message_append(r, "b", index == 0 && bridge.QueueClick(node));
})

const sd_bus_vtable kActionTable[] = {SD_BUS_VTABLE_START(0),
                                      SD_BUS_PROPERTY("NActions", "i", GetNActions, 0, 0),
                                      SD_BUS_METHOD("GetDescription", "i", "s", GetActionDescription, 0),
                                      SD_BUS_METHOD("GetName", "i", "s", GetActionName, 0),
                                      SD_BUS_METHOD("GetLocalizedName", "i", "s", GetActionName, 0),
                                      SD_BUS_METHOD("GetKeyBinding", "i", "s", GetKeyBinding, 0),
                                      SD_BUS_METHOD("GetActions", "", "a(sss)", GetActions, 0),
                                      SD_BUS_METHOD("DoAction", "i", "b", DoAction, 0),
                                      SD_BUS_VTABLE_END};

// ---- Value: a progress bar's range and position ----

const CProgressUI& ProgressOf(const Node& node) { return dynamic_cast<const CProgressUI&>(*node.control); }

// ProgressOf casts to a reference, which would throw for another kind of control; Find prevents
// that by offering Value for progress bars alone. The conversion to double is required in these
// getters: the append call is variadic and reads a double for "d", so an integer passed as it is
// would be misread.
PROPERTY_GETTER(GetMinimum, { return Sd().sd_bus_message_append(r, "d", double(ProgressOf(node).GetMinValue())); })
PROPERTY_GETTER(GetMaximum, { return Sd().sd_bus_message_append(r, "d", double(ProgressOf(node).GetMaxValue())); })
PROPERTY_GETTER(GetIncrement, {
  (void)node;
  return Sd().sd_bus_message_append(r, "d", 1.0);
})
PROPERTY_GETTER(GetCurrent, { return Sd().sd_bus_message_append(r, "d", double(ProgressOf(node).GetValue())); })

const sd_bus_vtable kValueTable[] = {SD_BUS_VTABLE_START(0),
                                     SD_BUS_PROPERTY("MinimumValue", "d", GetMinimum, 0, 0),
                                     SD_BUS_PROPERTY("MaximumValue", "d", GetMaximum, 0, 0),
                                     SD_BUS_PROPERTY("MinimumIncrement", "d", GetIncrement, 0, 0),
                                     SD_BUS_PROPERTY("CurrentValue", "d", GetCurrent, 0, 0),
                                     SD_BUS_VTABLE_END};

// ---- Text: what a label or rich edit reads, read-only ----

std::u32string TextOfNode(const Node& node) { return DecodeUtf8(TextOf(*node.control).value_or(std::string())); }

// The text goes out as UTF-8 while start and end go out unchanged, so they are positions in the
// decoded text and not byte offsets into the string sent. The encoded temporary lives until the
// append call returns, which is long enough because sd-bus copies strings into the message.
int AppendSegment(sd_bus_message* r, const Segment& segment) {
  return Sd().sd_bus_message_append(r, "sii", EncodeUtf8(segment.text).c_str(), segment.start, segment.end);
}

// Reads (offset, kind) and answers the segment `pick` chooses from the text, offset and granularity.
template <class F>
int SegmentAnswer(sd_bus_message* m, const Node& node, sd_bus_message* r, bool boundary, F pick) {
  // The text methods that work on a segment share this path and differ in `boundary` and `pick`.
  // `boundary` says how to read the second argument: GetStringAtOffset passes false and gets a
  // granularity directly, the other three pass true and have FromBoundary translate a boundary
  // type.
  int offset = 0;
  std::uint32_t kind = 0;
  int rr = Sd().sd_bus_message_read(m, "iu", &offset, &kind);
  if (rr < 0) return rr;
  // The number comes from the caller, so it is capped before the cast: 2 stays 2, while 9 becomes
  // 4. Being unsigned, it needs no lower limit.
  const Granularity granularity = boundary ? FromBoundary(kind) : static_cast<Granularity>(std::min(kind, 4u));
  // The offset is passed on unchecked, so SegmentAt has to cope with negative offsets and with
  // ones past the end of the text.
  return AppendSegment(r, pick(TextOfNode(node), offset, granularity));
}

// Counts code points, because the text is decoded to UTF-32 first: "né" is three bytes in UTF-8
// but counts as 2. GetCharacterAtOffset indexes the same decoded form, so its valid offsets run
// from 0 to this count less one.
PROPERTY_GETTER(GetCharacterCount,
                { return Sd().sd_bus_message_append(r, "i", static_cast<int>(TextOfNode(node).size())); })
PROPERTY_GETTER(GetCaretOffset, {
  (void)node;
  return Sd().sd_bus_message_append(r, "i", 0);
})
METHOD(GetText, {
  int start = 0, end = 0;
  int rr = Sd().sd_bus_message_read(m, "ii", &start, &end);
  if (rr < 0) return rr;
  return Sd().sd_bus_message_append(r, "s", EncodeUtf8(Slice(TextOfNode(node), start, end)).c_str());
})
METHOD(GetCharacterAtOffset, {
  int offset = 0;
  int rr = Sd().sd_bus_message_read(m, "i", &offset);
  if (rr < 0) return rr;
  const std::u32string text = TextOfNode(node);
  const bool inside = offset >= 0 && offset < static_cast<int>(text.size());
  return Sd().sd_bus_message_append(r, "i", inside ? static_cast<int>(text[offset]) : 0);
})
METHOD(GetStringAtOffset, { return SegmentAnswer(m, node, r, false, SegmentAt); })
METHOD(GetTextAtOffset, { return SegmentAnswer(m, node, r, true, SegmentAt); })
METHOD(GetTextBeforeOffset, {
  return SegmentAnswer(m, node, r, true, [](const std::u32string& text, int offset, Granularity g) {
    // The segment before is found in two steps: locate the one holding the offset, then ask for
    // the one holding the character just in front of it. If the first starts at 4, the second
    // lookup uses offset 3. If it starts at 0 nothing precedes it, and an empty segment is
    // returned instead of looking up -1.
    const Segment at = SegmentAt(text, offset, g);
    return at.start > 0 ? SegmentAt(text, at.start - 1, g) : Segment{{}, 0, 0};
  });
})
METHOD(GetTextAfterOffset, {
  return SegmentAnswer(m, node, r, true, [](const std::u32string& text, int offset, Granularity g) {
    // A segment's end is the position just past its last character, so looking there gives the
    // following segment: after one covering 0 to 4, the lookup uses offset 4. There is no check
    // for the last segment, so SegmentAt must accept an offset at the very end of the text.
    return SegmentAt(text, SegmentAt(text, offset, g).end, g);
  });
})
METHOD(GetNSelections, {
  (void)node;
  return Sd().sd_bus_message_append(r, "i", 0);
})
// The text is one run without attributes, whatever the offset asked.
METHOD(GetAttributeRun,
       { return Sd().sd_bus_message_append(r, "a{ss}ii", 0, 0, static_cast<int>(TextOfNode(node).size())); })
METHOD(GetDefaultAttributes, {
  (void)node;
  return Sd().sd_bus_message_append(r, "a{ss}", 0);
})

const sd_bus_vtable kTextTable[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_PROPERTY("CharacterCount", "i", GetCharacterCount, 0, 0),
                                    SD_BUS_PROPERTY("CaretOffset", "i", GetCaretOffset, 0, 0),
                                    SD_BUS_METHOD("GetText", "ii", "s", GetText, 0),
                                    SD_BUS_METHOD("GetCharacterAtOffset", "i", "i", GetCharacterAtOffset, 0),
                                    SD_BUS_METHOD("GetStringAtOffset", "iu", "sii", GetStringAtOffset, 0),
                                    SD_BUS_METHOD("GetTextAtOffset", "iu", "sii", GetTextAtOffset, 0),
                                    SD_BUS_METHOD("GetTextBeforeOffset", "iu", "sii", GetTextBeforeOffset, 0),
                                    SD_BUS_METHOD("GetTextAfterOffset", "iu", "sii", GetTextAfterOffset, 0),
                                    SD_BUS_METHOD("GetNSelections", "", "i", GetNSelections, 0),
                                    SD_BUS_METHOD("GetAttributeRun", "ib", "a{ss}ii", GetAttributeRun, 0),
                                    SD_BUS_METHOD("GetAttributes", "i", "a{ss}ii", GetAttributeRun, 0),
                                    SD_BUS_METHOD("GetDefaultAttributes", "", "a{ss}", GetDefaultAttributes, 0),
                                    SD_BUS_METHOD("GetDefaultAttributeSet", "", "a{ss}", GetDefaultAttributes, 0),
                                    SD_BUS_VTABLE_END};

// ---- Cache: readers ask an application for its objects in one call; ours are read one by one ----

int GetItems(sd_bus_message* m, void*, sd_bus_error*) {
  // The 0 is the array's element count, so no further arguments follow and the reply is a valid
  // empty list. The handler resolves no node, which is why it replies directly and does not go
  // through Answer.
  return Sd().sd_bus_reply_method_return(m, "a((so)(so)(so)iiassusau)", 0);
}

// The result signature appears both here and in GetItems, and the two must stay identical, because
// sd-bus treats a reply that differs from the declared type as an error.
const sd_bus_vtable kCacheTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", GetItems, 0), SD_BUS_VTABLE_END};

}  // namespace

// Registers the six object tables, then the cache. It stops at the first failure and returns
// false, leaving the slots added so far in `slots`; releasing them is up to the caller, on failure
// as on success.
bool AddInterfaces(sd_bus* bus, AtspiBridge& bridge, std::vector<sd_bus_slot*>& slots) {
  // This array is local, but the tables it points to have static storage. They need it, since
  // sd-bus keeps the pointer to a table and does not copy the entries.
  const std::pair<const char*, const sd_bus_vtable*> tables[] = {
      {kAccessible, kAccessibleTable}, {kApplication, kApplicationTable},
      {kComponent, kComponentTable},   {kAction, kActionTable},
      {kValue, kValueTable},           {kText, kTextTable},
  };
  for (const auto& [interface, table] : tables) {
    sd_bus_slot* slot = nullptr;
    // A fallback table covers the prefix and every path below it, so windows and controls can come
    // and go without being registered one by one; Find decides for each request whether the object
    // exists. The bridge passed last is the userdata that Find receives.
    if (Sd().sd_bus_add_fallback_vtable(bus, &slot, "/org/a11y/atspi/accessible", interface, table, Find, &bridge) < 0)
      return false;
    slots.push_back(slot);
  }
  sd_bus_slot* slot = nullptr;
  // This one is a plain object table for a single fixed path, so it needs no Find, and it takes
  // null userdata because GetItems uses none.
  if (Sd().sd_bus_add_object_vtable(bus, &slot, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", kCacheTable, nullptr) <
      0)
    return false;
  slots.push_back(slot);
  return true;
}

}  // namespace toolkit::a11y
