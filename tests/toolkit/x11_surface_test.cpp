/*
 * Opens real windows on a private X server and checks them from outside: properties, attributes
 * and pixels are read back through Xlib, and input comes from xdotool or a second client
 * connection. Surfaces made by the fixture report to one Recorder, which the tests search by event
 * type. Xlib buffers requests, so Sync comes before another process acts on a window or its state
 * is read back. Events are delivered by dispatching the connection, either directly in PumpUntil
 * or through the message loop's watch.
 */
#include "toolkit/x11/x11_surface.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None) that its headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "toolkit/loop/message_loop.h"

// Handed to the spawned tools so that they inherit DISPLAY and reach the same server as the test.
extern char** environ;

namespace toolkit {
namespace {

TEST(SurfacePlacementTest, KeysAndCentring) {
  struct Key {
    unsigned long keysym;
    WPARAM vk;
  } keys[] = {{XK_Tab, VK_TAB},
              {XK_ISO_Left_Tab, VK_TAB},
              {XK_Return, VK_RETURN},
              {XK_KP_Enter, VK_RETURN},
              {XK_space, VK_SPACE},
              {XK_Escape, VK_ESCAPE},
              {XK_a, 0},
              {XK_F4, 0}};
  // Shift+Tab usually arrives as XK_ISO_Left_Tab, so both keysyms must give VK_TAB. A key without
  // a mapping gives 0.
  for (const auto& k : keys) EXPECT_EQ(VirtualKeyFromKeysym(k.keysym), k.vk) << k.keysym;

  const RECT work{0, 0, 1280, 1000};
  // Half of the free space on each axis: (1280 - 680) / 2 = 300 and (1000 - 340) / 2 = 330.
  EXPECT_EQ(CenteredPosition({680, 340}, work, work), (POINT{300, 330}));
  // On an owner near the edge: kept inside the work area.
  EXPECT_EQ(CenteredPosition({450, 250}, RECT{1000, 900, 1200, 1000}, work), (POINT{830, 750}));
  EXPECT_EQ(CenteredPosition({450, 250}, RECT{-300, -50, 0, 0}, work), (POINT{0, 0}));
  // Wider than the work area: centring would give x = -360, and the left edge wins, so x is 0. The
  // height fits and is centred as usual.
  EXPECT_EQ(CenteredPosition({2000, 250}, work, work), (POINT{0, 375}));
}

struct Recorder : ISurfaceEventSink {
  void OnSurfaceEvent(const SurfaceEvent& event) override { events.push_back(event); }
  // Returns the first event of the type, or null. The pointer leads into the vector, and a later
  // event may move its storage, so look events up again after more dispatching.
  const SurfaceEvent* Find(SurfaceEvent::Type type) const {
    for (const auto& e : events)
      if (e.type == type) return &e;
    return nullptr;
  }
  std::vector<SurfaceEvent> events;
};

// Runs a program found on the PATH and waits for it. Returns its exit code, or -1 if it could not
// be started or was ended by a signal. The arguments are taken by value because argv needs
// writable strings that live until the spawn.
int RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class X11SurfaceTest : public ::testing::Test {
 protected:
  // A server of the test's own: the click below goes to a screen position.
  void SetUp() override {
    SKIP_UNLESS(test_support::UsePrivateXServerAndXdotool()) << "needs Xvfb and xdotool";
    connection_ = X11Connection::Get();
    ASSERT_NE(connection_, nullptr) << "the private X server cannot be opened";
  }

  std::unique_ptr<X11Surface> Make(const std::string& title, SIZE size, const X11Surface* owner = nullptr) {
    return X11Surface::Create({"vantiko_test", "VantikoLauncher", title, size, owner}, &recorder_);
  }

  // Dispatches until `done` holds; false after five seconds.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
      // Dispatching comes before the wait because Xlib may already hold events in its own queue,
      // where poll on the descriptor cannot see them.
      connection_->Dispatch();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{connection_->fd(), POLLIN, 0};
      // The short limit brings the loop back to the condition and the deadline even when nothing
      // arrives.
      poll(&p, 1, 50);
    }
  }

  // Reads a property of 8-bit items as a string; a missing property or another item size gives an
  // empty one. The length of 1024 counts 32-bit units, so at most 4096 bytes are read.
  std::string Property(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(connection_->display(), w, connection_->atom(name), 0, 1024, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success &&
        data != nullptr && format == 8)
      value.assign(reinterpret_cast<char*>(data), items);
    if (data != nullptr) XFree(data);
    return value;
  }

  X11Connection* connection_ = nullptr;
  // The surfaces are locals of the test bodies and are destroyed before the fixture's members, so
  // their sink pointer stays valid.
  Recorder recorder_;
};

TEST_F(X11SurfaceTest, AppearsWithClassTitleSizeAndPlacement) {
  auto surface = Make("Vantiko 正在更新", {320, 200});
  ASSERT_TRUE(surface);
  surface->SetTopmost(true);
  surface->Show();
  connection_->Sync();
  Display* d = connection_->display();

  const std::string found = test_support::Capture({"xdotool", "search", "--class", "VantikoLauncher"});
  EXPECT_NE(found.find(std::to_string(surface->window())), std::string::npos) << found;
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(d, surface->window(), &hint));
  EXPECT_STREQ(hint.res_class, "VantikoLauncher");
  EXPECT_STREQ(hint.res_name, "vantiko_test");
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(Property(surface->window(), "_NET_WM_NAME"), "Vantiko 正在更新");
  EXPECT_EQ(Property(surface->window(), "WM_NAME"), "Vantiko 正在更新");

  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(d, surface->window(), &attributes));
  EXPECT_EQ(attributes.width, 320);
  EXPECT_EQ(attributes.height, 200);
  EXPECT_EQ(attributes.map_state, IsViewable);
  const RECT work = connection_->WorkArea();
  EXPECT_EQ(surface->Position(), CenteredPosition({320, 200}, work, work));

  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, surface->window(), connection_->atom("_NET_WM_STATE"), 0, 8, False, XA_ATOM, &type,
                               &format, &items, &after, &data),
            Success);
  ASSERT_EQ(items, 1u);
  // Xlib returns items of format 32 as an array of longs, even where a long has 64 bits, so the
  // data can be read as Atoms.
  EXPECT_EQ(reinterpret_cast<Atom*>(data)[0], connection_->atom("_NET_WM_STATE_ABOVE"));
  XFree(data);

  // A box owned by it is transient for it and centred on it.
  surface->Move({100, 100});
  auto box = Make("提示", {200, 100}, surface.get());
  ASSERT_TRUE(box);
  Window transient_for = 0;
  EXPECT_TRUE(XGetTransientForHint(d, box->window(), &transient_for));
  EXPECT_EQ(transient_for, surface->window());
  // The owner covers 100..420 by 100..300 with its centre at (260, 200); less half of 200 by 100
  // that is (160, 150).
  EXPECT_EQ(box->Position(), (POINT{160, 150}));
  surface->Bell();
  surface->Hide();
  connection_->Sync();
  ASSERT_TRUE(XGetWindowAttributes(d, surface->window(), &attributes));
  EXPECT_EQ(attributes.map_state, IsUnmapped);
}

// Through the message loop's watch, as the window thread receives input.
TEST_F(X11SurfaceTest, ClickAndKeyReachTheSinkThroughTheMessageLoop) {
  auto surface = Make("click", {120, 80});
  ASSERT_TRUE(surface);
  surface->Move({1100, 40});
  surface->Show();
  connection_->Sync();
  connection_->WatchOnMessageLoop();

  struct Timeout : IMessageHandler {
    LRESULT HandleMessage(UINT msg, WPARAM, LPARAM) override {
      if (msg == WM_TIMER) expired = true;
      return 0;
    }
    bool expired = false;
  } timeout;
  const HWND timer_window = RegisterWindow(&timeout);
  // Ends the nested loop after five seconds if the input never arrives, so that a failure does not
  // hang the test.
  SetTimer(timer_window, 1, 5000);
  // xdotool takes screen coordinates: with the window at (1100, 40), the click at (1130, 60) is
  // (30, 20) inside it.
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "1130", "60", "click", "1"}), 0);
  // Naming the window sends the key straight to it, so it does not need the keyboard focus.
  ASSERT_EQ(RunTool({"xdotool", "key", "--window", std::to_string(surface->window()), "Tab"}), 0);
  RunNestedLoop([&] {
    return timeout.expired ||
           (recorder_.Find(SurfaceEvent::Type::kLeftUp) && recorder_.Find(SurfaceEvent::Type::kKeyDown));
  });
  // The handler is a local, so its window is unregistered before it goes out of scope.
  UnregisterWindow(timer_window);

  const SurfaceEvent* down = recorder_.Find(SurfaceEvent::Type::kLeftDown);
  const SurfaceEvent* up = recorder_.Find(SurfaceEvent::Type::kLeftUp);
  const SurfaceEvent* key = recorder_.Find(SurfaceEvent::Type::kKeyDown);
  ASSERT_TRUE(down && up && key) << "events: " << recorder_.events.size();
  EXPECT_EQ(down->pos, (POINT{30, 20}));
  EXPECT_EQ(down->screen_pos, (POINT{1130, 60}));
  EXPECT_EQ(up->pos, (POINT{30, 20}));
  EXPECT_EQ(key->key, VK_TAB);
  EXPECT_TRUE(recorder_.Find(SurfaceEvent::Type::kExpose));
}

TEST_F(X11SurfaceTest, CloseRequestIsItsOwnEvent) {
  auto surface = Make("close", {100, 60});
  ASSERT_TRUE(surface);
  surface->Show();
  // What a window manager sends when the user closes the window.
  Display* wm = XOpenDisplay(nullptr);
  ASSERT_NE(wm, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = surface->window();
  event.xclient.message_type = XInternAtom(wm, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(wm, "WM_DELETE_WINDOW", False));
  // With an empty event mask the server delivers the event to the client that created the window,
  // here the fixture's connection.
  XSendEvent(wm, surface->window(), False, NoEventMask, &event);
  // Closing the display also flushes its buffered requests, so the event is sent without a
  // separate flush.
  XCloseDisplay(wm);
  EXPECT_TRUE(PumpUntil([&] { return recorder_.Find(SurfaceEvent::Type::kCloseRequest) != nullptr; }));
}

TEST_F(X11SurfaceTest, PresentedPixelsCanBeReadBack) {
  auto surface = Make("pixels", {64, 32});
  ASSERT_TRUE(surface);
  surface->Move({20, 960});
  surface->Show();
  connection_->Sync();
  Bitmap frame(64, 32, 0xFFFF0000);
  for (int y = 0; y < 32; ++y)
    for (int x = 32; x < 64; ++x) frame.Set(x, y, 0xFF0000FF);
  surface->Present(frame);
  Bitmap update(64, 32, 0xFF00FF00);
  // The bitmap is green all over, so the red still found at (10, 10) below shows that the
  // rectangle limits what is copied.
  surface->Present(update, RECT{0, 0, 8, 8});  // only this corner changes
  connection_->Sync();
  // XGetImage fails unless the window is viewable and the requested area lies within the screen,
  // hence the move, show and sync above.
  XImage* image = XGetImage(connection_->display(), surface->window(), 0, 0, 64, 32, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const unsigned long rgb = 0xFFFFFF;
  EXPECT_EQ(XGetPixel(image, 2, 2) & rgb, 0x00FF00u);
  EXPECT_EQ(XGetPixel(image, 10, 10) & rgb, 0xFF0000u);
  EXPECT_EQ(XGetPixel(image, 40, 20) & rgb, 0x0000FFu);
  XDestroyImage(image);

  Bitmap icon(2, 2, Premultiply(0x80FF0000));
  surface->SetIcon(icon);
  connection_->Sync();
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(connection_->display(), surface->window(), connection_->atom("_NET_WM_ICON"), 0, 16,
                               False, XA_CARDINAL, &type, &format, &items, &after, &data),
            Success);
  // Width, height and then one item for each of the four pixels.
  ASSERT_EQ(items, 6u);
  const long* icon_data = reinterpret_cast<const long*>(data);
  EXPECT_EQ(icon_data[0], 2);
  EXPECT_EQ(icon_data[1], 2);
  // The bitmap holds red scaled by alpha, about 0x80; the property must hold it unscaled, 0xFF.
  // The tolerance is one step of red, for rounding on the way there and back. The mask drops the
  // upper half of a 64-bit long.
  EXPECT_NEAR(static_cast<double>(icon_data[2] & 0xFFFFFFFF), 0x80FF0000, 0x10000);  // straight alpha
  XFree(data);
}

}  // namespace
}  // namespace toolkit
