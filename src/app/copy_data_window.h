#pragma once
// Makes a window reachable by class name from other processes: the window's copy-data endpoint, whose
// requests arrive at the window as WM_COPYDATA on its own thread.

#include <memory>
#include <string>

#include "platform/copy_data.h"
#include "toolkit/loop/loop_fd_watcher.h"
#include "toolkit/loop/win_types.h"

namespace app {

class CopyDataWindow {
 public:
  // Binds the endpoint of class_name on the calling thread's loop (the window's thread). `ok()` is
  // false when it cannot be bound; the window then simply cannot be found by other processes.
  CopyDataWindow(const std::string& class_name, HWND window);
  bool ok() const { return server_ != nullptr; }

 private:
  toolkit::LoopFdWatcher watcher_;
  std::unique_ptr<platform::CopyDataServer> server_;
};

}  // namespace app
