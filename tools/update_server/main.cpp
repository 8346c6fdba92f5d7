// A small stand-in for the product's update server, for tests and the demo. It answers the version
// check from a JSON file, streams package files, records statistics reports one per line, and can be
// told to misbehave in the ways a real network does (see kServerUsage). It listens on loopback only
// and ends on SIGTERM or SIGINT (default action: nothing to clean up, each report line is written by a
// single append).
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server_options.h"

namespace {

constexpr size_t kChunkBytes = 256 * 1024;
constexpr char kMovedPrefix[] = "/moved";
constexpr char kPackagesPrefix[] = "/packages/";
// The slow mode trickles kSlowBytes every kSlowPause: 400 bytes per second.
constexpr size_t kSlowBytes = 100;
constexpr auto kSlowPause = std::chrono::milliseconds(250);

// An open descriptor, closed with the last response that streams from it.
struct Fd {
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// What a GET answers: a text in memory or a file streamed from disk.
struct Body {
  std::string text;
  std::shared_ptr<Fd> file;
  size_t size = 0;
  std::string content_type;

  size_t Read(size_t offset, char* buffer, size_t length) const {
    if (offset >= size) return 0;
    length = std::min(length, size - offset);
    if (!file) {
      std::copy_n(text.data() + offset, length, buffer);
      return length;
    }
    ssize_t n;
    do {
      n = ::pread(file->fd, buffer, length, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
};

std::shared_ptr<Fd> OpenRegularFile(const std::string& path, size_t& size) {
  auto fd = std::make_shared<Fd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd->fd < 0 || ::fstat(fd->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  size = static_cast<size_t>(st.st_size);
  return fd;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<Body> FindBody(const ServerOptions& options, std::string path) {
  if (path.starts_with(std::string(kMovedPrefix) + "/")) path.erase(0, sizeof kMovedPrefix - 1);
  Body body;
  if (path == "/softwareVersion/latest" && !options.answer_file.empty()) {
    // Read at every request, so that a test may change the answer while the server runs.
    Body file;
    file.file = OpenRegularFile(options.answer_file, file.size);
    if (!file.file) return std::nullopt;
    body.text.resize(file.size);
    size_t used = 0;
    while (used < file.size) {
      const size_t n = file.Read(used, body.text.data() + used, file.size - used);
      if (n == 0) break;
      used += n;
    }
    body.text.resize(used);
    body.size = used;
    body.content_type = "application/json; charset=UTF-8";
    return body;
  }
  if (path.starts_with(kPackagesPrefix) && !options.packages_dir.empty()) {
    const std::string name = path.substr(sizeof kPackagesPrefix - 1);
    if (!IsPlainName(name)) return std::nullopt;
    body.file = OpenRegularFile(options.packages_dir + "/" + name, body.size);
    if (!body.file) return std::nullopt;
    body.content_type = "application/octet-stream";
    return body;
  }
  return std::nullopt;
}

void StallForever() {
  static std::mutex mutex;
  static std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait(lock, [] { return false; });
}

void AnswerNotFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
}

// Streams body; a drop limit below the size ends the connection after that many bytes.
void Stream(httplib::Response& res, const Body& body, size_t drop_at, bool slow) {
  auto buffer = std::make_shared<std::vector<char>>(kChunkBytes);
  res.set_content_provider(body.size, body.content_type,
                           [body, buffer, drop_at, slow](size_t offset, size_t length, httplib::DataSink& sink) {
                             if (offset >= drop_at) return false;
                             length = std::min({length, buffer->size(), drop_at - offset});
                             if (slow) {
                               std::this_thread::sleep_for(kSlowPause);
                               length = std::min(length, kSlowBytes);
                             }
                             const size_t n = body.Read(offset, buffer->data(), length);
                             return n > 0 && sink.write(buffer->data(), n);
                           });
}

// No Content-Length: the end of the body is the end of the connection.
void StreamWithoutLength(httplib::Response& res, const Body& body) {
  auto buffer = std::make_shared<std::vector<char>>(kChunkBytes);
  res.set_content_provider(body.content_type, [body, buffer](size_t offset, httplib::DataSink& sink) {
    const size_t n = body.Read(offset, buffer->data(), buffer->size());
    if (n == 0) {
      sink.done();
      return true;
    }
    return sink.write(buffer->data(), n);
  });
}

void HandleGet(const ServerOptions& options, const httplib::Request& req, httplib::Response& res) {
  const Fault* fault = FaultFor(options, req.path);
  if (fault != nullptr && fault->mode == FaultMode::kStall) StallForever();
  if (fault != nullptr && fault->mode == FaultMode::kNotFound) return AnswerNotFound(res);
  if (fault != nullptr && fault->mode == FaultMode::kRedirect && !req.path.starts_with(kMovedPrefix))
    return res.set_redirect(kMovedPrefix + req.path, 302);
  const std::optional<Body> body = FindBody(options, req.path);
  if (!body) return AnswerNotFound(res);
  const FaultMode mode = fault != nullptr ? fault->mode : FaultMode::kRedirect;
  if (mode == FaultMode::kNoLength) return StreamWithoutLength(res, *body);
  Stream(res, *body, mode == FaultMode::kDrop ? body->size / 2 : body->size, mode == FaultMode::kSlow);
}

void HandleStatistics(const ServerOptions& options, const httplib::Request& req, httplib::Response& res) {
  static std::mutex append;
  const Fault* fault = FaultFor(options, req.path);
  if (fault != nullptr && fault->mode == FaultMode::kStall) StallForever();
  if (fault != nullptr && fault->mode == FaultMode::kNotFound) return AnswerNotFound(res);
  if (req.path != "/statistics/create" || options.stats_file.empty()) return AnswerNotFound(res);
  const std::string line = req.body + "\n";
  std::lock_guard lock(append);
  const int fd = ::open(options.stats_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  const bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (fd >= 0) ::close(fd);
  res.status = ok ? 200 : 500;
  res.set_content(ok ? "{\"code\":0}" : "{\"code\":500}", "application/json");
}

void AnnouncePort(int port) {
  std::printf("port %d\n", port);
  std::fflush(stdout);
}

// A bound socket that never listens: connections to its port are refused, and no one else takes it.
int Refuse(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("update_server: bind");
    return 1;
  }
  AnnouncePort(ntohs(address.sin_port));
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<ServerOptions> parsed = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!parsed) {
    std::fprintf(stderr, "update_server: %s\n%s", error.c_str(), kServerUsage);
    return 2;
  }
  const ServerOptions& options = *parsed;
  std::signal(SIGPIPE, SIG_IGN);
  for (const Fault& fault : options.faults)
    if (fault.mode == FaultMode::kRefuse) return Refuse(options.port);

  httplib::Server server;
  server.set_keep_alive_timeout(1);
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) { HandleGet(options, req, res); });
  server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) { HandleStatistics(options, req, res); });
  const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                     : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "update_server: cannot bind port %d\n", options.port);
    return 1;
  }
  AnnouncePort(port);
  return server.listen_after_bind() ? 0 : 1;
}
