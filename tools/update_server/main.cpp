// A small stand-in for the product's update server, for tests and the demo. It answers the version
// check from a JSON file, streams package files, records statistics reports one per line, and can be
// told to misbehave in the ways a real network does (see kServerUsage). Packages are served with an
// ETag and honour Range and If-Range, as a real file server does. With --tls it serves https with a
// key and a self-signed certificate for 127.0.0.1 made at start (nothing secret is kept in the tree, and
// nothing expires). It listens on loopback only and ends on SIGTERM or SIGINT (default action: nothing
// to clean up, each report or log line is written by a single append).
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/eintr.h"
#include "platform/unique_fd.h"
#include "server_options.h"

namespace {

constexpr size_t kChunkBytes = 256 * 1024;
constexpr char kMovedPrefix[] = "/moved";
constexpr char kPackagesPrefix[] = "/packages/";
constexpr char kHopsPrefix[] = "/hops/";
// Answers the number of body bytes streamed so far, for benchmarks that count what a client fetched.
constexpr char kSentPath[] = "/sent";

std::atomic<uint64_t> g_body_bytes_sent{0};

bool WriteCounted(httplib::DataSink& sink, const char* data, size_t length) {
  if (!sink.write(data, length)) return false;
  g_body_bytes_sent += length;
  return true;
}
// The slow mode trickles kSlowBytes every kSlowPause: 400 bytes per second.
constexpr size_t kSlowBytes = 100;
constexpr auto kSlowPause = std::chrono::milliseconds(250);

// An open descriptor, closed with the last response that streams from it.
// What a GET answers: a text in memory or a file streamed from disk.
struct Body {
  std::string text;
  std::shared_ptr<platform::UniqueFd> file;
  size_t size = 0;
  std::string content_type;
  std::string etag;  // packages only

  size_t Read(size_t offset, char* buffer, size_t length) const {
    if (offset >= size) return 0;
    length = std::min(length, size - offset);
    if (!file) {
      std::copy_n(text.data() + offset, length, buffer);
      return length;
    }
    const ssize_t n =
        platform::RetryOnEintr([&] { return ::pread(file->get(), buffer, length, static_cast<off_t>(offset)); });
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
};

std::shared_ptr<platform::UniqueFd> OpenRegularFile(const std::string& path, size_t& size,
                                                    std::string* etag = nullptr) {
  auto fd = std::make_shared<platform::UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd->valid() || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  size = static_cast<size_t>(st.st_size);
  // Changes whenever the file is replaced or rewritten.
  if (etag != nullptr)
    *etag = "\"" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + "-" + std::to_string(st.st_ino) + "\"";
  return fd;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// "/hops/<k>/rest": k more redirections before rest is answered.
bool SplitHop(const std::string& path, long& left, std::string& rest) {
  if (!path.starts_with(kHopsPrefix)) return false;
  const char* begin = path.data() + sizeof kHopsPrefix - 1;
  const char* end = path.data() + path.size();
  const auto [next, error] = std::from_chars(begin, end, left);
  if (error != std::errc() || next == begin || next == end || *next != '/') return false;
  rest.assign(next, end);
  return true;
}

std::optional<Body> FindBody(const ServerOptions& options, std::string path) {
  if (path.starts_with(std::string(kMovedPrefix) + "/")) path.erase(0, sizeof kMovedPrefix - 1);
  long left = 0;
  if (std::string rest; SplitHop(path, left, rest)) path = rest;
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
    body.file = OpenRegularFile(options.packages_dir + "/" + name, body.size, &body.etag);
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

// The pace a fault sets, in bytes per second; 0 for none.
size_t RateOf(const Fault* fault) {
  return fault != nullptr && fault->mode == FaultMode::kRate && fault->count > 0 ? static_cast<size_t>(fault->count)
                                                                                 : 0;
}

// Streams `length` bytes of body from `first` on; a drop limit below the length ends the connection
// after that many bytes, a stall limit stops sending there without ending it. A rate (bytes per second,
// 0 for none) holds each chunk back until the body's pace allows it.
void Stream(httplib::Response& res, const Body& body, size_t first, size_t length, size_t drop_at, bool slow,
            size_t stall_at = SIZE_MAX, size_t rate = 0) {
  auto buffer = std::make_shared<std::vector<char>>(kChunkBytes);
  auto began = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  res.set_content_provider(
      length, body.content_type,
      [body, buffer, first, drop_at, slow, stall_at, rate, began](size_t offset, size_t length,
                                                                  httplib::DataSink& sink) {
        if (offset >= drop_at) return false;
        if (offset >= stall_at) StallForever();
        length = std::min({length, buffer->size(), drop_at - offset, stall_at - offset});
        if (slow) {
          std::this_thread::sleep_for(kSlowPause);
          length = std::min(length, kSlowBytes);
        }
        if (rate > 0) std::this_thread::sleep_until(*began + std::chrono::microseconds(offset * 1000000 / rate));
        const size_t n = body.Read(first + offset, buffer->data(), length);
        return n > 0 && WriteCounted(sink, buffer->data(), n);
      });
}

// The first byte asked for by "Range: bytes=A-[B]" (one range only), and the last (size - 1 when open).
bool ParseRange(const std::string& header, size_t size, size_t& first, size_t& last) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return false;
  const char* p = header.data() + kUnit.size();
  const char* end = header.data() + header.size();
  auto [dash, error] = std::from_chars(p, end, first);
  if (error != std::errc() || dash == p || dash == end || *dash != '-') return false;
  last = size == 0 ? 0 : size - 1;
  if (dash + 1 == end) return true;
  auto [stop, error2] = std::from_chars(dash + 1, end, last);
  return error2 == std::errc() && stop == end && first <= last;
}

// No Content-Length. The body holds `length` bytes: the file's from `first` on, then zeros past its end.
// Without chunks the end of the body is the end of the connection; in chunks it may be cut (no last
// chunk) after drop_at bytes, which the client sees as broken off.
void StreamWithoutLength(httplib::Response& res, const Body& body, size_t first, size_t length, bool chunked,
                         size_t drop_at = SIZE_MAX) {
  auto buffer = std::make_shared<std::vector<char>>(kChunkBytes);
  auto provider = [body, buffer, first, length, drop_at](size_t offset, httplib::DataSink& sink) {
    if (offset >= length) {
      sink.done();
      return true;
    }
    if (offset >= drop_at) return false;
    const size_t want = std::min({buffer->size(), length - offset, drop_at - offset});
    size_t n = body.Read(first + offset, buffer->data(), want);
    if (n == 0 && first + offset < body.size) return false;
    if (n == 0) std::fill_n(buffer->data(), n = want, '\0');
    return WriteCounted(sink, buffer->data(), n);
  };
  if (chunked)
    res.set_chunked_content_provider(body.content_type, provider);
  else
    res.set_content_provider(body.content_type, provider);
}

// A 206 for the bytes from the asked one on, of a file it says holds `claimed` bytes: the body has no
// length and runs on past the package's end.
void AnswerRunawayRange(const std::string& range, httplib::Response& res, const Body& body, size_t claimed) {
  size_t first = 0, last = 0;
  if (!ParseRange(range, claimed, first, last) || first >= claimed) first = 0;
  res.status = 206;
  res.set_header("Content-Range",
                 "bytes " + std::to_string(first) + "-" + std::to_string(claimed - 1) + "/" + std::to_string(claimed));
  StreamWithoutLength(res, body, first, body.size, true);
}

bool AppendLine(const std::string& file, const std::string& line) {
  static std::mutex append;
  std::lock_guard lock(append);
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  const bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (fd >= 0) ::close(fd);
  return ok;
}

struct Server {
  const ServerOptions& options;
  int port = 0;
  // Requests answered so far, per fault (for the counted ones).
  std::unique_ptr<std::atomic<long>[]> served;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Answers a package's Range request; false when the whole file is to be answered instead.
bool AnswerRange(const httplib::Request& req, httplib::Response& res, const Body& body, const Fault* fault,
                 size_t drop_at) {
  const std::string range = req.get_header_value("Range");
  if (range.empty() || body.etag.empty()) return false;
  const FaultMode mode = fault != nullptr ? fault->mode : FaultMode::kRedirect;
  if (mode == FaultMode::kIgnoreRange) return false;
  const std::string if_range = req.get_header_value("If-Range");
  if (!if_range.empty() && if_range != body.etag && mode != FaultMode::kIgnoreIfRange) return false;
  size_t first = 0, last = 0;
  if (!ParseRange(range, body.size, first, last)) return false;
  if (mode == FaultMode::kRangeNotSatisfiable || first >= body.size) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(body.size));
    return true;
  }
  if (mode == FaultMode::kWrongRange) first = 0;
  last = std::min(last, body.size - 1);
  res.status = 206;
  res.set_header("Content-Range",
                 "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(body.size));
  Stream(res, body, first, last - first + 1, drop_at, mode == FaultMode::kSlow, SIZE_MAX, RateOf(fault));
  return true;
}

// A client that goes through a proxy names the whole address ("http://host/path"); this server then
// stands in for the proxy and the remote host at once.
void TakeOriginForm(httplib::Request& req) {
  const size_t scheme = req.path.find("://");
  if (!req.path.starts_with("http") || scheme == std::string::npos) return;
  const size_t slash = req.path.find('/', scheme + 3);
  req.path = slash == std::string::npos ? "/" : req.path.substr(slash);
}

void LogHeaders(const Server& server, const httplib::Request& req) {
  if (server.options.header_log.empty()) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - server.started);
  const std::string kind = req.get_header_value("X-Vantiko-Request");
  AppendLine(server.options.header_log, std::to_string(elapsed.count()) + " " + req.method + " " + req.path + " " +
                                            (kind.empty() ? "-" : kind) + "\n");
}

bool IsOverloadFault(const Fault* fault) {
  return fault != nullptr && (fault->mode == FaultMode::kUnavailable || fault->mode == FaultMode::kTooManyRequests);
}

void HandleGet(Server& server, const httplib::Request& req, httplib::Response& res) {
  const ServerOptions& options = server.options;
  // Ranges are answered here, the way each fault wants; the library must not apply them again.
  const_cast<httplib::Request&>(req).ranges.clear();
  if (!options.request_log.empty()) {
    const std::string range = req.get_header_value("Range");
    AppendLine(options.request_log, req.path + " " + (range.empty() ? "-" : range) + "\n");
  }
  if (req.path == kSentPath) return res.set_content(std::to_string(g_body_bytes_sent.load()), "text/plain");
  size_t index = 0;
  const Fault* fault = FaultFor(options, req.path, &index);
  long hops_left = 0;
  std::string rest;
  const bool hop = SplitHop(req.path, hops_left, rest);
  if (hop && hops_left > 0) return res.set_redirect(kHopsPrefix + std::to_string(hops_left - 1) + rest, 302);
  if (fault != nullptr && fault->mode == FaultMode::kStall) StallForever();
  if (fault != nullptr && fault->mode == FaultMode::kNotFound) return AnswerNotFound(res);
  if (fault != nullptr && fault->mode == FaultMode::kRedirect && !req.path.starts_with(kMovedPrefix))
    return res.set_redirect(kMovedPrefix + req.path, 302);
  if (fault != nullptr && fault->mode == FaultMode::kRedirects && fault->count > 0 && !hop)
    return res.set_redirect(kHopsPrefix + std::to_string(fault->count - 1) + req.path, 302);
  if (fault != nullptr && fault->mode == FaultMode::kDowngrade)
    return res.set_redirect("http://127.0.0.1:" + std::to_string(server.port) + kMovedPrefix + req.path, 302);
  if (IsOverloadFault(fault) && (fault->count < 0 || server.served[index]++ < fault->count)) {
    const bool unavailable = fault->mode == FaultMode::kUnavailable;
    res.status = unavailable ? 503 : 429;
    if (!options.retry_after.empty()) res.set_header("Retry-After", options.retry_after);
    res.set_content(unavailable ? "<html><body><h1>503 Service Unavailable</h1></body></html>"
                                : "<html><body><h1>429 Too Many Requests</h1></body></html>",
                    "text/html");
    return;
  }
  const std::optional<Body> body = FindBody(options, req.path);
  if (!body) return AnswerNotFound(res);
  const FaultMode mode = fault != nullptr ? fault->mode : FaultMode::kRedirect;
  if (mode == FaultMode::kNoLength) return StreamWithoutLength(res, *body, 0, body->size, false);
  const std::string range = req.get_header_value("Range");
  if (mode == FaultMode::kHugeRange) {
    if (!range.empty()) return AnswerRunawayRange(range, res, *body, size_t{1} << 40);
    const bool cut = fault->count > 0 && server.served[index]++ < fault->count;
    return StreamWithoutLength(res, *body, 0, body->size, true, cut ? body->size / 2 : SIZE_MAX);
  }
  if (mode == FaultMode::kLongRange && !range.empty() && body->size > 0)
    return AnswerRunawayRange(range, res, *body, body->size);
  if (!body->etag.empty()) res.set_header("ETag", body->etag);
  size_t drop_at = SIZE_MAX;
  if (mode == FaultMode::kDrop) drop_at = fault->count >= 0 ? static_cast<size_t>(fault->count) : body->size / 2;
  if (AnswerRange(req, res, *body, fault, drop_at)) return;
  const bool stall = mode == FaultMode::kStallAfter && server.served[index]++ == 0;
  Stream(res, *body, 0, body->size, drop_at, mode == FaultMode::kSlow,
         stall ? static_cast<size_t>(std::max(fault->count, 0L)) : SIZE_MAX, RateOf(fault));
}

void HandleStatistics(const Server& server, const httplib::Request& req, httplib::Response& res) {
  const ServerOptions& options = server.options;
  const Fault* fault = FaultFor(options, req.path);
  if (fault != nullptr && fault->mode == FaultMode::kStall) StallForever();
  if (fault != nullptr && fault->mode == FaultMode::kNotFound) return AnswerNotFound(res);
  if (req.path != "/statistics/create" || options.stats_file.empty()) return AnswerNotFound(res);
  const bool ok = AppendLine(options.stats_file, req.body + "\n");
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
  // SO_REUSEPORT, as the listening server's socket has it: a port that a test holds for the server (see
  // tests/support/update_server_process.h) can then be bound here too.
  const int yes = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("update_server: bind");
    return 1;
  }
  AnnouncePort(ntohs(address.sin_port));
  for (;;) ::pause();
}

struct Credentials {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~Credentials() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  const bool ok = extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

// A fresh P-256 key and a self-signed certificate for 127.0.0.1, valid for a day; the certificate goes
// to cert_file in PEM, for the clients that are to trust it.
bool MakeCredentials(const std::string& cert_file, Credentials& out) {
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  if (out.key == nullptr || out.cert == nullptr) return false;
  X509* cert = out.cert;
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(::getpid()));
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, out.key);
  if (!AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
      !AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") || X509_sign(cert, out.key, EVP_sha256()) == 0)
    return false;
  FILE* file = std::fopen(cert_file.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = PEM_write_X509(file, cert) == 1;
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<ServerOptions> parsed =
      ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!parsed) {
    std::fprintf(stderr, "update_server: %s\n%s", error.c_str(), kServerUsage);
    return 2;
  }
  const ServerOptions& options = *parsed;
  std::signal(SIGPIPE, SIG_IGN);
  for (const Fault& fault : options.faults)
    if (fault.mode == FaultMode::kRefuse) return Refuse(options.port);

  Credentials credentials;
  std::unique_ptr<httplib::Server> http;
  if (options.tls_cert.empty()) {
    http = std::make_unique<httplib::Server>();
  } else if (MakeCredentials(options.tls_cert, credentials)) {
    http = std::make_unique<httplib::SSLServer>(credentials.cert, credentials.key);
  } else {
    std::fprintf(stderr, "update_server: cannot make the TLS certificate %s\n", options.tls_cert.c_str());
    return 1;
  }
  Server state{options, 0, std::make_unique<std::atomic<long>[]>(options.faults.size() + 1)};
  http->set_keep_alive_timeout(1);
  // Every request's path in origin form and its line in the header log, before it is routed.
  http->set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
    TakeOriginForm(const_cast<httplib::Request&>(req));
    LogHeaders(state, req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http->Get(".*", [&](const httplib::Request& req, httplib::Response& res) { HandleGet(state, req, res); });
  http->Post(".*", [&](const httplib::Request& req, httplib::Response& res) { HandleStatistics(state, req, res); });
  state.port = options.port == 0 ? http->bind_to_any_port("127.0.0.1")
                                 : (http->bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (state.port <= 0) {
    std::fprintf(stderr, "update_server: cannot bind port %d\n", options.port);
    return 1;
  }
  AnnouncePort(state.port);
  return http->listen_after_bind() ? 0 : 1;
}
