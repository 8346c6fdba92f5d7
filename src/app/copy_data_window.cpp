#include "app/copy_data_window.h"

#include "toolkit/loop/message_loop.h"

namespace app {

CopyDataWindow::CopyDataWindow(const std::string& class_name, HWND window) {
  server_ = platform::CopyDataServer::Bind(
      class_name, watcher_, [window](uint64_t dw_data, std::string_view payload) -> uint64_t {
        COPYDATASTRUCT data{dw_data, static_cast<uint32_t>(payload.size()), payload.data()};
        // A window that is gone answers 0, as a send to it does.
        return static_cast<uint64_t>(
            toolkit::SendMessage(window, toolkit::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
      });
}

}  // namespace app
