/*
 * Drives a small CWindowBase subclass on the embedded skin without a display, and checks its size,
 * caption buttons, modal results and lifetime. The fixture creates a new window for each of its
 * tests, and actions reach it as notifications, sent messages or steps posted into its modal loop.
 * A window deletes itself once it is destroyed, so after a close only the saved handle may be
 * used, not the pointer. Work that is merely posted takes effect when a loop runs, which is why
 * checks often follow a pump.
 */
#include "ui/window_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/window/test_drivers.h"
#include "ui_fixture.h"

namespace ui {
namespace {

using testing::StepRunner;

// Counted by the destructor, because a deleted window cannot be asked. It grows across tests, so
// compare it with a value taken beforehand.
int deleted_windows = 0;

// The protected destructor keeps tests from deleting a window or placing it on the stack: it is
// made with new and ends through Close or DestroyWindow.
class TestWindow : public CWindowBase {
 public:
  explicit TestWindow(std::string skin = "WndLauncher.xml") : skin_(std::move(skin)) {}
  std::string GetSkinFile() override { return skin_; }
  void InitWindow() override { init_calls++; }
  void Notify(toolkit::TNotifyUI& msg) override {
    if (msg.sType == "windowinit") windowinit_calls++;
    // The base class must still see the message, since the caption button tests send their clicks
    // through this override.
    CWindowBase::Notify(msg);
  }
  int init_calls = 0;
  int windowinit_calls = 0;

 protected:
  ~TestWindow() override { deleted_windows++; }

 private:
  std::string skin_;
};

// Dispatches everything posted so far (and what that posts in turn, up to the marker).
void Pump() {
  // The marker's step is queued behind the messages already waiting, so when it sets the flag they
  // have been dispatched. The flag is declared first because the step refers to it.
  bool done = false;
  StepRunner marker;
  marker.Add([&done] { done = true; });
  marker.Start();
  toolkit::RunNestedLoop([&done] { return done; });
}

class WindowBaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UseEmbeddedSkin(); }
  void SetUp() override {
    window_ = new TestWindow;
    hwnd_ = window_->CWindowWnd::Create(0, "更新");
  }
  void TearDown() override {
    // A test may have closed the window already, which deletes the object and leaves window_
    // dangling; the handle is a plain value and can still be checked.
    if (toolkit::IsWindow(hwnd_)) window_->DestroyWindow();
  }
  // Sends a click notification from a control of that name (as its button would).
  void NotifyClick(const std::string& name) {
    toolkit::CButtonUI sender;
    sender.SetName(name);
    toolkit::TNotifyUI msg{"click", &sender};
    window_->Notify(msg);
  }
  UINT RunModal(std::function<void()> act) {
    // ShowModal blocks, so the action is posted first and runs inside its loop. If the action
    // fails to close the window, the runner's timer closes it with 99, which then shows up as a
    // wrong result.
    StepRunner steps;
    steps.Add(std::move(act));
    steps.Start();
    return window_->ShowModal();
  }

  TestWindow* window_ = nullptr;
  HWND hwnd_ = 0;
};

TEST_F(WindowBaseTest, CreationBuildsTheLayoutAndAppliesDefaults) {
  EXPECT_EQ(window_->init_calls, 1) << "InitWindow runs inside Create";
  EXPECT_EQ(window_->GetWindowClassName(), "VantikoLauncher");
  RECT rc;
  ASSERT_TRUE(window_->GetWindowRect(rc));
  EXPECT_EQ(rc.Width(), 680);
  EXPECT_EQ(rc.Height(), 340);
  EXPECT_NE(window_->GetPaintManager().FindControl("prog_Update"), nullptr);
  EXPECT_EQ(window_->GetPaintManager().GetDefaultFontColor(), 0xFF444444u);
  // Font.xml's default font replaces the window base's.
  EXPECT_EQ(window_->GetPaintManager().GetDefaultFontInfo().size, 14);
  EXPECT_EQ(window_->GetTitle(), "更新");
}

TEST_F(WindowBaseTest, WindowInitComesWithTheFirstPaintOfAShownWindowOnly) {
  Pump();
  EXPECT_EQ(window_->windowinit_calls, 0) << "a hidden window is not painted";
  window_->ShowWindow(true);
  Pump();
  EXPECT_EQ(window_->windowinit_calls, 1);
  // A further repaint must not raise the count again: the notification comes once per window, not
  // once per paint.
  window_->PostMessage(toolkit::WM_USER + 1);  // anything the window handles repaints it
  Pump();
  EXPECT_EQ(window_->windowinit_calls, 1);
}

TEST_F(WindowBaseTest, CaptionButtonsCloseWithTheirResults) {
  struct Case {
    const char* name;
    UINT result;
  } cases[] = {{"btnSysClose", 0}, {"btnSysCancel", 2}, {"btnSysOK", 1}};
  for (const Case& c : cases) {
    // Each case needs a new window, as the modal run deletes the old one. TearDown destroys the
    // fixture's unused window in the first pass and finds nothing to do later.
    TearDown();
    SetUp();
    EXPECT_EQ(RunModal([&] { NotifyClick(c.name); }), c.result) << c.name;
    EXPECT_FALSE(toolkit::IsWindow(hwnd_));
  }
  TearDown();
  SetUp();
  // The system close command ends with 1, unlike the close button, which gives 0.
  EXPECT_EQ(RunModal([&] { window_->SendMessage(toolkit::WM_SYSCOMMAND, toolkit::SC_CLOSE, 0); }), 1u);
  // The close button of the layout, clicked through the input path.
  TearDown();
  SetUp();
  EXPECT_EQ(RunModal([&] { EXPECT_TRUE(toolkit::ClickControl(*window_, "btnSysClose")); }), 0u);
  // Unknown names do nothing; Close gives its result.
  TearDown();
  SetUp();
  EXPECT_EQ(RunModal([&] {
              NotifyClick("btnOther");
              window_->Close(42);
            }),
            42u);
}

TEST_F(WindowBaseTest, ClosingDestroysAndDeletesTheWindow) {
  const int before = deleted_windows;
  window_->Close(0);
  // The pointer is not used from here on; the remaining checks work with the stale handle, which
  // must no longer find a window or accept a message.
  Pump();
  EXPECT_FALSE(toolkit::IsWindow(hwnd_));
  EXPECT_EQ(deleted_windows, before + 1);
  EXPECT_EQ(toolkit::CWindowWnd::FromHandle(hwnd_), nullptr);
  EXPECT_FALSE(toolkit::PostMessage(hwnd_, toolkit::WM_USER, 0, 0));
}

TEST_F(WindowBaseTest, MaximiseAndRestoreSwapTheCaptionButtons) {
  auto* root = dynamic_cast<toolkit::CContainerUI*>(window_->GetPaintManager().GetRoot());
  for (const char* name : {"btnSysMax", "btnSysRestore"}) {
    auto button = std::make_unique<toolkit::CButtonUI>();
    button->SetName(name);
    // The tree takes ownership of the button, so it is looked up again by name below.
    root->Add(std::move(button));
  }
  toolkit::CControlUI* max = window_->GetPaintManager().FindControl("btnSysMax");
  toolkit::CControlUI* restore = window_->GetPaintManager().FindControl("btnSysRestore");
  RECT before;
  window_->GetWindowRect(before);

  NotifyClick("btnSysMax");
  EXPECT_TRUE(window_->IsZoomed());
  EXPECT_FALSE(max->IsVisible());
  EXPECT_TRUE(restore->IsVisible());
  RECT zoomed;
  window_->GetWindowRect(zoomed);
  EXPECT_GT(zoomed.Width(), before.Width());

  NotifyClick("btnSysRestore");
  EXPECT_FALSE(window_->IsZoomed());
  EXPECT_TRUE(max->IsVisible());
  EXPECT_FALSE(restore->IsVisible());
  RECT after;
  window_->GetWindowRect(after);
  EXPECT_EQ(after, before);

  NotifyClick("btnSysMin");
  EXPECT_TRUE(window_->IsIconic());
  EXPECT_TRUE(max->IsVisible()) << "minimising leaves the buttons";
}

TEST_F(WindowBaseTest, HideButtonHidesAndCentres) {
  window_->ShowWindow(true);
  NotifyClick("btnSysHide");
  EXPECT_FALSE(window_->IsWindowVisible());
  RECT rc;
  window_->GetWindowRect(rc);
  // Centred on a 1920 x 1080 screen, the 680 x 340 window has its corner at (620, 370).
  EXPECT_EQ(rc.left, (1920 - 680) / 2);
  EXPECT_EQ(rc.top, (1080 - 340) / 2);
}

TEST_F(WindowBaseTest, HeightChangeRelaysTheTreeOut) {
  RECT rc;
  window_->GetWindowRect(rc);
  window_->SetWindowPos(0, 0, 0, rc.Width(), 180,
                        toolkit::SWP_NOMOVE | toolkit::SWP_NOZORDER | toolkit::SWP_NOACTIVATE);
  RECT now;
  window_->GetWindowRect(now);
  EXPECT_EQ(now.left, rc.left);
  EXPECT_EQ(now.Height(), 180);
  // Rendering lays the tree out at the new height, so the root's position is read only after it.
  const toolkit::Bitmap frame = window_->RenderFrame();
  EXPECT_EQ(frame.height(), 180);
  EXPECT_EQ(window_->GetPaintManager().GetRoot()->GetPos().bottom, 180);
}

TEST_F(WindowBaseTest, CaptionDragMovesTheWindowButNotFromAButton) {
  window_->ShowWindow(true);
  RECT start;
  window_->GetWindowRect(start);
  // From (100, 100) to (130, 120) the pointer travels 30 right and 20 down, and the window has to
  // follow by the same amount.
  window_->SendMessage(toolkit::WM_LBUTTONDOWN, 0, toolkit::MakePointParam(100, 100));
  window_->SendMessage(toolkit::WM_MOUSEMOVE, 0, toolkit::MakePointParam(130, 120));
  window_->SendMessage(toolkit::WM_LBUTTONUP, 0, toolkit::MakePointParam(130, 120));
  RECT moved;
  window_->GetWindowRect(moved);
  EXPECT_EQ(moved.left - start.left, 30);
  EXPECT_EQ(moved.top - start.top, 20);

  // Pressing the close button (inside the caption area) does not drag; it presses the button.
  const RECT close = window_->GetPaintManager().FindControl("btnSysClose")->GetPos();
  const LPARAM on_close = toolkit::MakePointParam(close.left + 5, close.top + 5);
  window_->SendMessage(toolkit::WM_LBUTTONDOWN, 0, on_close);
  EXPECT_TRUE(window_->GetPaintManager().FindControl("btnSysClose")->GetState() & toolkit::UISTATE_PUSHED);
  window_->SendMessage(toolkit::WM_MOUSEMOVE, 0, toolkit::MakePointParam(300, 300));
  RECT still;
  window_->GetWindowRect(still);
  EXPECT_EQ(still, moved);
  window_->SendMessage(toolkit::WM_LBUTTONUP, 0, toolkit::MakePointParam(300, 300));  // released elsewhere: no click
  // A close that was posted by mistake would take effect only here, so the check must come after
  // the pump.
  Pump();
  EXPECT_TRUE(toolkit::IsWindow(hwnd_));
}

TEST(WindowCreationDeathTest, MissingLayoutEndsTheProcess) {
  // This style runs the test again from its start in a new process, so the skin is loaded there
  // too. As a plain TEST it gets no help from the fixture's suite setup.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::UseEmbeddedSkin();
  EXPECT_EXIT(
      {
        auto* window = new TestWindow("Missing.xml");
        window->CWindowWnd::Create(0, "x");
      },
      ::testing::ExitedWithCode(1), "加载资源文件失败：Missing.xml");
}

}  // namespace
}  // namespace ui
