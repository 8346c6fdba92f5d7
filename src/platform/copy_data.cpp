#include "platform/copy_data.h"

// Server: the listening socket and each connection's socket and deadline timer are watched through the
// IFdWatcher, so everything runs on the serving thread without blocking it. A connection reads one
// frame (never past its end), is dropped when it turns out truncated, oversized or late, and otherwise
// is taken off the watcher, handed to the handler and answered. Client: a blocking connect bounded by
// SO_SNDTIMEO, then non-blocking writes and reads against one deadline.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/copy_data_frame.h"
#include "platform/eintr.h"
#include "platform/runtime_dir.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A whole request must arrive within this time of the connect, so that an idle peer holds nothing for long.
constexpr time_t kRequestDeadlineSeconds = 5;
// Connections served at once; more are closed on arrival rather than exhausting descriptors.
constexpr std::size_t kMaxConnections = 32;
constexpr int kListenBacklog = 16;
// How long FindCopyDataWindow waits for a full accept queue.
constexpr std::chrono::milliseconds kFindTimeout{1000};

// The class name becomes a file name inside the runtime folder; it must not reach outside it.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// "<runtime folder>/<class>.sock" as a socket address; nullopt when there is no runtime folder or the
// path does not fit sun_path.
std::optional<sockaddr_un> EndpointAddress(const std::string& class_name) {
  if (!IsPlainName(class_name)) return std::nullopt;
  const auto dir = RuntimeDir();
  if (!dir) return std::nullopt;
  const std::string path = *dir + "/" + class_name + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  path.copy(addr.sun_path, path.size());
  return addr;
}

UniqueFd NewSocket(int flags) { return UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)); }

bool Connect(int fd, const sockaddr_un& addr) {
  return RetryOnEintr([&] { return connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr); }) == 0;
}

// A socket file that nobody listens on is left by a killed process: remove it. A live endpoint (or
// anything that is not a socket) stays.
bool RemoveStaleSocket(const sockaddr_un& addr) {
  struct stat st;
  if (lstat(addr.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  UniqueFd probe = NewSocket(SOCK_NONBLOCK);
  if (!probe.valid() || Connect(probe.get(), addr) || errno != ECONNREFUSED) return false;
  return unlink(addr.sun_path) == 0 || errno == ENOENT;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd, events, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(std::min<decltype(left)>(left, 60000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

UniqueFd ConnectWithin(const sockaddr_un& addr, std::chrono::milliseconds timeout) {
  UniqueFd fd = NewSocket(0);
  if (!fd.valid()) return fd;
  // A connect to a Unix socket waits only for room in the accept queue, bounded by the send time-out.
  const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  if (setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 || !Connect(fd.get(), addr) ||
      fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) {
    fd.reset();
  }
  return fd;
}

class Server final : public CopyDataServer {
 public:
  Server(UniqueFd listener, sockaddr_un addr, IFdWatcher& watcher, Handler handler)
      : listener_(std::move(listener)),
        addr_(addr),
        watcher_(watcher),
        handler_(std::make_shared<Handler>(std::move(handler))) {
    struct stat st;
    if (stat(addr_.sun_path, &st) == 0) bound_ = {st.st_dev, st.st_ino};
    listen_watch_ = watcher_.Watch(listener_.get(), POLLIN, [this](short) { AcceptAll(); });
  }

  ~Server() override {
    watcher_.Unwatch(listen_watch_);
    for (auto& [id, connection] : connections_) Unwatch(*connection);
    // Remove the socket file only while it is still the one bound here.
    struct stat st;
    if (bound_ && stat(addr_.sun_path, &st) == 0 && std::pair(st.st_dev, st.st_ino) == *bound_) unlink(addr_.sun_path);
  }

 private:
  struct Connection {
    UniqueFd socket;
    UniqueFd deadline;
    int socket_watch = -1;
    int deadline_watch = -1;
    CopyDataFrameReader reader;
  };

  void AcceptAll() {
    for (;;) {
      UniqueFd fd(
          RetryOnEintr([&] { return accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
      if (!fd.valid()) return;
      if (connections_.size() >= kMaxConnections) continue;
      auto connection = std::make_unique<Connection>();
      connection->socket = std::move(fd);
      connection->deadline = UniqueFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
      const itimerspec deadline{{0, 0}, {kRequestDeadlineSeconds, 0}};
      if (!connection->deadline.valid() || timerfd_settime(connection->deadline.get(), 0, &deadline, nullptr) != 0)
        continue;
      const uint64_t id = next_id_++;
      connection->socket_watch = watcher_.Watch(connection->socket.get(), POLLIN, [this, id](short) { Read(id); });
      connection->deadline_watch = watcher_.Watch(connection->deadline.get(), POLLIN, [this, id](short) { Take(id); });
      connections_.emplace(id, std::move(connection));
    }
  }

  void Read(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& connection = *it->second;
    char buffer[16384];
    const std::size_t want = std::min(sizeof buffer, connection.reader.Missing());
    const ssize_t n = RetryOnEintr([&] { return recv(connection.socket.get(), buffer, want, 0); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {  // hung up (or failed) before the frame was whole
      Take(id);
      return;
    }
    switch (connection.reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
      case CopyDataFrameReader::Status::kNeedMore: return;
      case CopyDataFrameReader::Status::kInvalid: Take(id); return;
      case CopyDataFrameReader::Status::kComplete: Serve(Take(id), handler_); return;
    }
  }

  // The handler may run a nested loop that serves other connections, or destroy this server: the
  // request is off the watcher and owned here, and nothing of the server is touched after the call.
  static void Serve(std::unique_ptr<Connection> connection, std::shared_ptr<Handler> handler) {
    const uint64_t result = (*handler)(connection->reader.dw_data(), connection->reader.payload());
    const std::string answer = EncodeCopyDataAnswer(result);
    // The peer may be gone: no SIGPIPE, and no waiting on a peer that does not read.
    RetryOnEintr(
        [&] { return send(connection->socket.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT); });
  }

  // Removes a connection from the server and the watcher; dropping the result closes it.
  std::unique_ptr<Connection> Take(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return nullptr;
    std::unique_ptr<Connection> connection = std::move(it->second);
    connections_.erase(it);
    Unwatch(*connection);
    return connection;
  }

  void Unwatch(const Connection& connection) {
    watcher_.Unwatch(connection.socket_watch);
    watcher_.Unwatch(connection.deadline_watch);
  }

  UniqueFd listener_;
  sockaddr_un addr_;
  IFdWatcher& watcher_;
  std::shared_ptr<Handler> handler_;
  std::optional<std::pair<dev_t, ino_t>> bound_;
  int listen_watch_ = -1;
  uint64_t next_id_ = 0;
  std::map<uint64_t, std::unique_ptr<Connection>> connections_;
};

}  // namespace

std::unique_ptr<CopyDataServer> CopyDataServer::Bind(const std::string& class_name, IFdWatcher& watcher,
                                                     Handler handler) {
  const auto addr = EndpointAddress(class_name);
  if (!addr || !handler) return nullptr;
  UniqueFd fd = NewSocket(SOCK_NONBLOCK);
  if (!fd.valid()) return nullptr;
  auto bind_socket = [&] { return bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0; };
  if (!bind_socket() && (errno != EADDRINUSE || !RemoveStaleSocket(*addr) || !bind_socket())) return nullptr;
  // The runtime folder is private already; the socket itself is the user's alone as well.
  if (chmod(addr->sun_path, 0600) != 0 || listen(fd.get(), kListenBacklog) != 0) {
    unlink(addr->sun_path);
    return nullptr;
  }
  return std::make_unique<Server>(std::move(fd), *addr, watcher, std::move(handler));
}

std::optional<uint64_t> SendCopyData(const std::string& class_name, uint64_t dw_data, std::string_view payload,
                                     std::chrono::milliseconds timeout) {
  if (payload.size() > kMaxCopyDataPayload) return std::nullopt;
  const auto addr = EndpointAddress(class_name);
  if (!addr) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  UniqueFd fd = ConnectWithin(*addr, timeout);
  if (!fd.valid()) return std::nullopt;

  const std::string frame = EncodeCopyDataFrame(dw_data, payload);
  for (std::size_t sent = 0; sent < frame.size();) {
    const ssize_t n =
        RetryOnEintr([&] { return send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL); });
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd.get(), POLLOUT, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }

  unsigned char answer[kCopyDataAnswerSize];
  for (std::size_t got = 0; got < sizeof answer;) {
    const ssize_t n = RetryOnEintr([&] { return recv(fd.get(), answer + got, sizeof answer - got, 0); });
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd.get(), POLLIN, deadline)) return std::nullopt;
    } else {
      return std::nullopt;  // the endpoint refused the request or went away
    }
  }
  return DecodeLittleEndian64(answer);
}

bool FindCopyDataWindow(const std::string& class_name) {
  const auto addr = EndpointAddress(class_name);
  return addr && ConnectWithin(*addr, kFindTimeout).valid();
}

}  // namespace platform
