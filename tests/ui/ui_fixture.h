#pragma once
// Shared by the window tests: the embedded skin and the Chinese text table, no display (unless a test
// asks for one), and a driver that runs steps inside the modal loop of a window under test.

#include <cstdlib>
#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "toolkit/loop/message_loop.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "ui/skin_package.h"
#include "ui/window_base.h"

namespace ui::testing {

inline void UseEmbeddedSkin(bool headless = true) {
  if (headless) unsetenv("DISPLAY");
  const SkinBytes skin = EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::LoadTextTable("lan_cn.xml");
}

// Runs each step as a posted message of its own, so a step sees the effects of the messages its
// predecessor posted (a close, a key, a paint) only after they were dispatched. A window of the
// program still open after 10 seconds is a failure and is closed, so that a test cannot hang.
class StepRunner final : public toolkit::IMessageHandler {
 public:
  StepRunner() : hwnd_(toolkit::RegisterWindow(this)) { toolkit::SetTimer(hwnd_, 1, 10000); }
  ~StepRunner() { toolkit::UnregisterWindow(hwnd_); }

  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // Posts the first step; the others follow one loop pass apart.
  void Start() { toolkit::PostMessage(hwnd_, toolkit::WM_USER, 0, 0); }

  LRESULT HandleMessage(UINT msg, WPARAM, LPARAM) override {
    if (msg == toolkit::WM_TIMER) {
      toolkit::KillTimer(hwnd_, 1);
      ADD_FAILURE() << "the window under test did not close";
      if (toolkit::CWindowWnd* window = toolkit::CWindowWnd::FindWindowOfClass(kWindowClassName)) window->Close(99);
      return 0;
    }
    if (msg != toolkit::WM_USER || steps_.empty()) return 0;
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    if (!steps_.empty()) toolkit::PostMessage(hwnd_, toolkit::WM_USER, 0, 0);
    return 0;
  }

 private:
  HWND hwnd_;
  std::deque<std::function<void()>> steps_;
};

}  // namespace ui::testing
