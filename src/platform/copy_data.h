#pragma once
// Copy-data endpoints: WM_COPYDATA between processes.
//
// A process whose window of class <class> receives copy-data requests binds the Unix stream socket
// "<runtime folder>/<class>.sock" (mode 0600). A sender "finds the window" by connecting to it, then
// writes one request frame:
//
//   dwData  8 bytes, little-endian
//   cbData  4 bytes, little-endian, at most kMaxPayload (a larger frame is refused)
//   payload cbData bytes
//
// The receiver hands the request to its handler on the thread that serves the endpoint (the window
// thread) and then answers with the handler's result, 8 bytes little-endian, so the sender waits
// exactly as with SendMessage. Each connection is served on its own: an idle or slow peer never delays
// another, a truncated frame or one from a peer that hangs up is dropped without calling the handler,
// and a peer that hangs up before the answer harms nothing (no SIGPIPE). Every wait is bounded.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint32_t kMaxCopyDataPayload = 65536;

// How the endpoint gets its descriptors watched: the toolkit's message loop implements this, so that
// the platform layer needs no loop of its own.
class IFdWatcher {
 public:
  using Callback = std::function<void(short revents)>;
  virtual int Watch(int fd, short events, Callback callback) = 0;
  virtual void Unwatch(int watch_id) = 0;

 protected:
  ~IFdWatcher() = default;
};

class CopyDataServer {
 public:
  // dwData, payload → result sent back to the peer.
  using Handler = std::function<uint64_t(uint64_t dw_data, std::string_view payload)>;

  // Binds "<runtime folder>/<class_name>.sock", replacing a stale socket that nobody listens on.
  // Returns null when the endpoint cannot be made (no runtime folder, a live endpoint of another
  // process, ...). The server lives on the thread whose watcher serves it and is destroyed there; the
  // handler may destroy it. A request must arrive whole within 5 seconds of the connect.
  static std::unique_ptr<CopyDataServer> Bind(const std::string& class_name, IFdWatcher& watcher, Handler handler);
  virtual ~CopyDataServer() = default;

 protected:
  CopyDataServer() = default;
};

// The sender's side: FindWindow is a successful connect; Send writes the frame and waits for the
// answer. std::nullopt when no endpoint answers or the exchange fails or times out.
std::optional<uint64_t> SendCopyData(const std::string& class_name, uint64_t dw_data, std::string_view payload,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True when an endpoint of that class accepts connections (FindWindowW).
bool FindCopyDataWindow(const std::string& class_name);

}  // namespace platform
