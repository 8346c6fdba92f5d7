/*
 * Runs the libcurl transfer class against a real server process and checks result code, status,
 * body and reported head, with the server's misbehaviour chosen by fault names on its command
 * line. The fixture puts a 300000-byte package and a small JSON answer into a temporary folder,
 * and Serve points the server at both. Downloads deliver into a Recorder, whose contents are
 * compared once the call has returned. Open descriptors are counted before the test body and again
 * after it, so whatever a test opens has to be closed by the end of its body.
 */
#include "net/libcurl_transfer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/update_server_process.h"

namespace {

using test_support::OpenDescriptorCount;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::UpdateServerProcess;
using Clock = std::chrono::steady_clock;

// An array and not a pointer, because the dropped-connection case takes its length from sizeof: 41
// with the terminator, so 40 characters.
constexpr char kAnswer[] = R"({"code":0,"data":{"VersionCode":"1201"}})";

// Records what a Fetch hands over.
class Recorder : public net::IFetchSink {
 public:
  // Heads are counted as well as kept, so that a test can tell one head from none and from a
  // repeated one, as a redirection might cause.
  bool OnResponse(const net::ResponseHead& h) override {
    ++heads;
    head = h;
    return true;
  }
  // A body may arrive in many pieces. Each is copied onto the end, as a string_view does not own
  // its bytes.
  bool OnBody(std::string_view bytes) override {
    body.append(bytes);
    return true;
  }
  // Both vectors grow together, so the same index in each belongs to the same report.
  void OnProgress(int64_t total, int64_t now) override {
    totals.push_back(total);
    nows.push_back(now);
  }
  int heads = 0;
  net::ResponseHead head;
  std::string body;
  std::vector<int64_t> totals;
  std::vector<int64_t> nows;
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed gives the same bytes on every run, and bytes without a pattern make a shifted
    // or repeated piece show up in a comparison.
    std::mt19937 random(7);
    package_.resize(300000);
    for (char& c : package_) c = static_cast<char>(random());
    test_support::WriteFile(dir_.path() / "pkg.bin", package_);
    test_support::WriteFile(dir_.path() / "answer.json", kAnswer);
    // Counted last, after the files above are written, so that the difference in TearDown comes
    // from the test body alone.
    baseline_fds_ = OpenDescriptorCount();
  }
  // Runs after the test body's locals are destroyed, so servers and transfers held there are
  // already gone when the descriptors are counted.
  void TearDown() override { EXPECT_EQ(OpenDescriptorCount(), baseline_fds_) << "a descriptor was left open"; }

  // Builds the command line: the caller's own arguments first, then the two paths, then one
  // --fault pair for each fault. Serve({"drop"}, {"--tls", cert}) gives --tls, --answer,
  // --packages and --fault drop, in that order. The caller owns the returned process object.
  std::unique_ptr<UpdateServerProcess> Serve(const std::vector<std::string>& faults = {},
                                             std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--answer", (dir_.path() / "answer.json").string(), "--packages", dir_.path().string()});
    for (const std::string& fault : faults) args.insert(args.end(), {"--fault", fault});
    return std::make_unique<UpdateServerProcess>(args);
  }

  TempFolder dir_;
  std::string package_;
  size_t baseline_fds_ = 0;
};

using net::TransferResult;

// Get's return value tells only whether a whole answer arrived. A 404 therefore counts as success
// with its page kept, and the caller has to look at the status separately.
TEST_F(TransferTest, GetReturnsTheBodyOfAnyStatusAndFailsOnADroppedConnection) {
  struct Case {
    const char* fault;
    bool ok;
    TransferResult result;
    long status;
    std::string text;
  };
  const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
  // The drop row expects half of the answer: 40 / 2 = 20 characters, ending just after the V of
  // VersionCode. Its status is 200 all the same, since the head came before the break.
  const Case cases[] = {
      {"", true, TransferResult::kOk, 200, kAnswer},
      {"404", true, TransferResult::kOk, 404, page},
      {"redirect", true, TransferResult::kOk, 200, kAnswer},
      {"nolength", true, TransferResult::kOk, 200, kAnswer},
      {"drop", false, TransferResult::kBrokenOff, 200, std::string(kAnswer).substr(0, (sizeof kAnswer - 1) / 2)},
  };
  for (const Case& c : cases) {
    // An empty fault name stands for a well-behaved server and must give no --fault argument at
    // all, hence the test of its first character.
    auto server = Serve(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    net::CLibcurlTransfer transfer({});
    EXPECT_EQ(transfer.Get(server->base_url() + "/softwareVersion/latest"), c.ok) << c.fault;
    EXPECT_EQ(transfer.LastResult(), c.result) << c.fault;
    EXPECT_EQ(transfer.ResponseCode(), c.status) << c.fault;
    EXPECT_EQ(transfer.ResponseText(), c.text) << c.fault;
  }
}

// Unlike Get, Fetch treats an error status as a failure. A break in the middle still leaves the
// sink with the bytes that had arrived.
TEST_F(TransferTest, FetchHandsOverTheHeadThenTheBodyAndNoErrorPage) {
  struct Case {
    const char* fault;
    uint64_t from;
    TransferResult result;
    long status;
    std::string body;
    std::string content_range;
    // Is -1 when the server names no length. The zeros in the error rows are never compared,
    // because the loop moves on when no head was recorded.
    int64_t content_length;
  };
  const std::string size = std::to_string(package_.size());
  // Offsets count from zero and the last one is inclusive: from 100000 the range ends at 299999
  // and holds 200000 bytes. Asking from 300000 names a byte past the end and gets 416. A server
  // that ignores the range answers 200 with the whole file, so a caller must check the status
  // before appending.
  const Case cases[] = {
      {"", 0, TransferResult::kOk, 200, package_, "", static_cast<int64_t>(package_.size())},
      {"redirect", 0, TransferResult::kOk, 200, package_, "", static_cast<int64_t>(package_.size())},
      {"nolength", 0, TransferResult::kOk, 200, package_, "", -1},
      {"", 100000, TransferResult::kOk, 206, package_.substr(100000), "bytes 100000-299999/" + size, 200000},
      {"ignore-range", 100000, TransferResult::kOk, 200, package_, "", static_cast<int64_t>(package_.size())},
      {"404", 0, TransferResult::kHttpError, 404, "", "", 0},
      {"503", 0, TransferResult::kHttpError, 503, "", "", 0},
      {"", 300000, TransferResult::kHttpError, 416, "", "", 0},
      {"drop", 0, TransferResult::kBrokenOff, 200, package_.substr(0, 150000), "",
       static_cast<int64_t>(package_.size())},
  };
  for (const Case& c : cases) {
    auto server = Serve(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    net::CLibcurlTransfer transfer({});
    Recorder recorder;
    EXPECT_EQ(transfer.Fetch(server->base_url() + "/packages/pkg.bin", c.from, "", recorder),
              c.result == TransferResult::kOk)
        << c.fault << c.from;
    EXPECT_EQ(transfer.LastResult(), c.result) << c.fault << c.from;
    EXPECT_EQ(transfer.ResponseCode(), c.status) << c.fault << c.from;
    // Compared inside EXPECT_TRUE so that a mismatch prints only the size and not up to 300000
    // binary bytes.
    EXPECT_TRUE(recorder.body == c.body) << c.fault << c.from << ": " << recorder.body.size() << " bytes";
    // An error answer's page never reaches the sink, not even its head.
    EXPECT_EQ(recorder.heads, c.result == TransferResult::kHttpError ? 0 : 1) << c.fault << c.from;
    if (recorder.heads == 0) continue;
    EXPECT_EQ(recorder.head.status, c.status);
    EXPECT_EQ(recorder.head.content_range, c.content_range) << c.fault << c.from;
    EXPECT_EQ(recorder.head.content_length, c.content_length) << c.fault << c.from;
    EXPECT_EQ(recorder.head.validator.empty(), std::string(c.fault) == "nolength") << "packages carry an ETag";
  }
}

// A range request carrying the file's current validator gets the rest (206). With any other
// validator the server sends the whole file (200), so that parts of two different files are never
// joined.
TEST_F(TransferTest, IfRangeWithAnotherValidatorGetsTheWholeFile) {
  auto server = Serve();
  Recorder first;
  net::CLibcurlTransfer probe({});
  // The first download is there to learn the validator the server gives this package, which the
  // loop then sends back.
  ASSERT_TRUE(probe.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", first));
  for (const auto& [validator, status] : {std::pair{first.head.validator, 206L}, {std::string("\"other\""), 200L}}) {
    net::CLibcurlTransfer transfer({});
    Recorder recorder;
    ASSERT_TRUE(transfer.Fetch(server->base_url() + "/packages/pkg.bin", 1000, validator, recorder));
    EXPECT_EQ(recorder.head.status, status) << validator;
  }
}

// libcurl calls its progress function repeatedly even when nothing has moved, and the sink must
// see each amount once: reports at 0, 0, 5000, 5000 and 300000 bytes become 0, 5000 and 300000.
TEST_F(TransferTest, ProgressIsForwardedOncePerAmountAndEndsAtTheTotal) {
  auto server = Serve();
  net::CLibcurlTransfer transfer({});
  Recorder recorder;
  ASSERT_TRUE(transfer.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", recorder));
  ASSERT_FALSE(recorder.nows.empty());
  EXPECT_EQ(recorder.nows.front(), 0) << "the first report is forwarded even at 0 bytes";
  for (size_t i = 1; i < recorder.nows.size(); ++i) EXPECT_GT(recorder.nows[i], recorder.nows[i - 1]);
  EXPECT_EQ(recorder.nows.back(), static_cast<int64_t>(package_.size()));
  // Only the last total is checked, since libcurl reports a total of 0 until it knows the length.
  EXPECT_EQ(recorder.totals.back(), static_cast<int64_t>(package_.size()));
}

TEST_F(TransferTest, ARefusedConnectionFailsAtOnce) {
  auto server = Serve({"refuse"});
  net::CLibcurlTransfer get({});
  EXPECT_FALSE(get.Get(server->base_url() + "/softwareVersion/latest"));
  EXPECT_EQ(get.LastResult(), TransferResult::kCouldNotConnect);
  EXPECT_EQ(get.ResponseText(), "");
  // A fresh object, so that the result checked below cannot be left over from the Get.
  net::CLibcurlTransfer fetch({});
  Recorder recorder;
  EXPECT_FALSE(fetch.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", recorder));
  EXPECT_EQ(fetch.LastResult(), TransferResult::kCouldNotConnect);
  EXPECT_EQ(recorder.heads, 0);
}

TEST_F(TransferTest, AStalledServerIsAbandonedWithinTheLimits) {
  auto server = Serve({"stall"});
  // Both limits are shortened, so that whichever of them ends a given kind of request, it ends
  // soon.
  net::TransferOptions options;
  options.limits.overall = std::chrono::milliseconds(400);
  options.limits.low_speed_time = std::chrono::seconds(1);
  for (int kind = 0; kind < 3; ++kind) {
    net::CLibcurlTransfer transfer(options);
    Recorder recorder;
    const auto start = Clock::now();
    const bool ok = kind == 0   ? transfer.Get(server->base_url() + "/softwareVersion/latest")
                    : kind == 1 ? transfer.PostForm(server->base_url() + "/statistics/create", {{"a", "b"}})
                                : transfer.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", recorder);
    EXPECT_FALSE(ok) << kind;
    EXPECT_EQ(transfer.LastResult(), TransferResult::kTimedOut) << kind;
    // Measured against the default overall limit: a request that ignored the options and ran into
    // the defaults would also report kTimedOut, and only the elapsed time tells the two apart. The
    // wide margin tolerates a slow machine.
    EXPECT_LT(Clock::now() - start, net::TransferLimits{}.overall) << kind << ": not ended by the given limits";
  }
}

// Here bytes do arrive, but too slowly. The overall limit keeps its default, so the shortened
// low-speed time is the one under test.
TEST_F(TransferTest, ATrickleBelowTheLowSpeedIsAbandoned) {
  auto server = Serve({"slow"});
  net::TransferOptions options;
  options.limits.low_speed_time = std::chrono::seconds(2);
  net::CLibcurlTransfer transfer(options);
  Recorder recorder;
  const auto start = Clock::now();
  EXPECT_FALSE(transfer.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", recorder));
  EXPECT_EQ(transfer.LastResult(), TransferResult::kTimedOut);
  EXPECT_LT(Clock::now() - start, net::TransferLimits{}.low_speed_time) << "not ended by the given limit";
  EXPECT_GT(recorder.body.size(), 0u);
  // How much arrives before the limit depends on timing, so the body is compared with a package
  // prefix of its own length.
  EXPECT_EQ(recorder.body, package_.substr(0, recorder.body.size())) << "what arrived came in order";
}

// The file exists and can be read, so the failure comes from the kind of address and not from a
// missing file.
TEST_F(TransferTest, OnlyHttpAddressesAreFetched) {
  test_support::WriteFile(dir_.path() / "secret.txt", "secret");
  net::CLibcurlTransfer transfer({});
  Recorder recorder;
  EXPECT_FALSE(transfer.Fetch("file://" + (dir_.path() / "secret.txt").string(), 0, "", recorder));
  EXPECT_EQ(transfer.LastResult(), TransferResult::kAddressRefused);
  EXPECT_EQ(recorder.body, "");
}

TEST_F(TransferTest, ABodyOverTheBoundIsRefusedAndNotKept) {
  auto server = Serve();
  net::TransferOptions options;
  // The answer has 40 characters, so it passes the bound of 10. The text must then be empty and
  // not the first 10 characters, which a caller could mistake for an answer.
  options.max_response = 10;
  net::CLibcurlTransfer transfer(options);
  EXPECT_FALSE(transfer.Get(server->base_url() + "/softwareVersion/latest"));
  EXPECT_EQ(transfer.LastResult(), TransferResult::kWriteFailed);
  EXPECT_TRUE(transfer.ResponseTooLarge());
  EXPECT_EQ(transfer.ResponseText(), "");
}

// Over https: the certificate is verified (a server the system does not trust is refused), at most ten
// redirections are followed, and a redirection to http is never followed, by a download and by the
// version check alike.
TEST_F(TransferTest, HttpsIsVerifiedAndNeverLeftForHttp) {
  // The test only names this file: the path goes to the server with --tls and, in the trusted
  // rows, to the client as its ca_file.
  const std::string cert = (dir_.path() / "cert.pem").string();
  struct Case {
    const char* fault;
    bool trusted;
    TransferResult result;
  };
  // The first two rows differ only in trust, so the refusal is due to the certificate. The two
  // redirection rows sit on either side of the limit: 10 are followed, the 11th is not.
  const Case cases[] = {
      {"", false, TransferResult::kTlsFailed},
      {"", true, TransferResult::kOk},
      {"redirects=10", true, TransferResult::kOk},
      {"redirects=11", true, TransferResult::kTooManyRedirects},
      {"downgrade", true, TransferResult::kAddressRefused},
  };
  for (const Case& c : cases) {
    auto server = Serve(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{}, {"--tls", cert});
    net::TransferOptions options;
    if (c.trusted) options.ca_file = cert;
    net::CLibcurlTransfer transfer(options);
    Recorder recorder;
    const std::string url = "https://127.0.0.1:" + std::to_string(server->port()) + "/packages/pkg.bin";
    EXPECT_EQ(transfer.Fetch(url, 0, "", recorder), c.result == TransferResult::kOk) << c.fault << c.trusted;
    EXPECT_EQ(transfer.LastResult(), c.result) << c.fault << c.trusted;
    EXPECT_TRUE(recorder.body == (c.result == TransferResult::kOk ? package_ : "")) << c.fault;

    net::CLibcurlTransfer check(options);
    const std::string latest = "https://127.0.0.1:" + std::to_string(server->port()) + "/softwareVersion/latest";
    EXPECT_EQ(check.Get(latest), c.result == TransferResult::kOk) << c.fault << c.trusted;
    EXPECT_EQ(check.LastResult(), c.result) << c.fault << c.trusted;
    EXPECT_EQ(check.ResponseText(), c.result == TransferResult::kOk ? kAnswer : "") << c.fault;
  }
}

// A 503 or 429 answer's Retry-After reaches the caller from Get and Fetch alike, over https and from a
// server on this machine. Through a proxy (the test server stands in for one) a plain http server
// elsewhere is not believed: whoever sits on its path could hold every launcher back.
TEST_F(TransferTest, RetryAfterIsBelievedOverHttpsOrFromThisMachineOnly) {
  using namespace std::chrono_literals;
  const std::string cert = (dir_.path() / "cert.pem").string();
  struct Case {
    const char* name;
    const char* fault;
    bool tls;
    bool remote;
    std::optional<std::chrono::seconds> asked;
  };
  // The server is told to send a Retry-After of 7 in every row, so an empty expectation means the
  // value was disregarded and not that it was missing.
  const Case cases[] = {
      {"503 from this machine", "503", false, false, 7s},
      {"429 from this machine", "429", false, false, 7s},
      {"503 over https", "503", true, false, 7s},
      {"503 over http from elsewhere", "503", false, true, std::nullopt},
      {"an answer that is no overload", "", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--retry-after", "7"};
    if (c.tls) args.insert(args.end(), {"--tls", cert});
    auto server = Serve(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{}, args);
    // The .test domain is reserved and has no public address, so this host is reached only through
    // the proxy set below.
    const std::string base =
        c.remote ? "http://updates.vantiko.test"
                 : (c.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(server->port());
    // libcurl takes http_proxy from the environment, so it has to be in place before the requests
    // are made.
    test_support::ScopedEnv proxy("http_proxy",
                                  c.remote ? std::optional<std::string>(server->base_url()) : std::nullopt);
    net::TransferOptions options;
    options.ca_file = cert;
    net::CLibcurlTransfer check(options);
    check.Get(base + "/softwareVersion/latest");
    // The fault's name doubles as the expected status: "503" becomes 503, and an empty one means
    // 200.
    EXPECT_EQ(check.ResponseCode(), *c.fault ? std::stol(c.fault) : 200);
    EXPECT_EQ(check.ServerAskedWait(), c.asked);
    net::CLibcurlTransfer fetch(options);
    Recorder recorder;
    EXPECT_EQ(fetch.Fetch(base + "/packages/pkg.bin", 0, "", recorder), *c.fault == '\0');
    EXPECT_EQ(fetch.ServerAskedWait(), c.asked);
  }
}

// Every request says whether a person waits for it, in the header a server under load sheds by.
TEST_F(TransferTest, EveryRequestSaysWhetherItIsForegroundOrBackground) {
  const std::string log = (dir_.path() / "headers.log").string();
  // One server takes all six requests, made one after another, so its log lists them in the order
  // of the calls.
  auto server = Serve({}, {"--headers", log});
  for (net::RequestKind kind : {net::RequestKind::kForeground, net::RequestKind::kBackground}) {
    net::TransferOptions options;
    options.kind = kind;
    net::CLibcurlTransfer get(options);
    get.Get(server->base_url() + "/softwareVersion/latest");
    net::CLibcurlTransfer post(options);
    post.PostForm(server->base_url() + "/statistics/create", {{"a", "b"}});
    net::CLibcurlTransfer fetch(options);
    Recorder recorder;
    fetch.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", recorder);
  }
  std::istringstream lines(ReadFile(log));
  std::string seen;
  // Drops the first field, which varies from run to run, up to and including the first space.
  // Comparing the whole remaining text also catches a request too many or out of order.
  for (std::string line; std::getline(lines, line);) seen += line.substr(line.find(' ') + 1) + "\n";
  EXPECT_EQ(seen,
            "GET /softwareVersion/latest foreground\nPOST /statistics/create foreground\n"
            "GET /packages/pkg.bin foreground\nGET /softwareVersion/latest background\n"
            "POST /statistics/create background\nGET /packages/pkg.bin background\n");
}

// Sockets that a started program could inherit would keep connections (and the server) alive.
class SocketFlagsProbe : public Recorder {
 public:
  // Looks from inside the transfer, while its connection is open. The base class's recording is
  // replaced, so totals and nows stay empty here.
  void OnProgress(int64_t, int64_t) override {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      // A descriptor can vanish between listing and reading. The error overload then yields an
      // empty path, which fails the prefix test, where the other overload would throw.
      if (!std::filesystem::read_symlink(entry.path(), ignored).string().starts_with("socket:")) continue;
      const int fd = std::stoi(entry.path().filename().string());
      int domain = 0;
      socklen_t length = sizeof domain;
      // The server is reached over IPv4, so other sockets of the process, such as Unix-domain
      // ones, are left out.
      if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_INET) continue;
      ++sockets;
      const std::string info = ReadFile("/proc/self/fdinfo/" + entry.path().filename().string());
      const size_t at = info.find("flags:");
      // The kernel prints the flags in octal, hence base 8; at + 6 steps over "flags:" and stoul
      // skips the blank after it. On x86-64 a value of 02000002 has O_CLOEXEC (02000000) set. A
      // missing flags line counts as inheritable, so it cannot pass unnoticed.
      if (at == std::string::npos || (std::stoul(info.substr(at + 6), nullptr, 8) & O_CLOEXEC) == 0) ++inheritable;
    }
  }
  int sockets = 0;
  int inheritable = 0;
};

TEST_F(TransferTest, ConnectionsAreNotInheritedByStartedPrograms) {
  auto server = Serve();
  net::CLibcurlTransfer transfer({});
  SocketFlagsProbe probe;
  ASSERT_TRUE(transfer.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", probe));
  // Without this check a probe that found no socket at all would pass. One socket is counted again
  // at every report, so only zero or non-zero has a meaning.
  EXPECT_GT(probe.sockets, 0);
  EXPECT_EQ(probe.inheritable, 0);
}

TEST_F(TransferTest, TransfersRunOnSeveralThreadsAtOnce) {
  auto server = Serve();
  std::vector<std::thread> workers;
  std::atomic<int> good{0};
  for (int i = 0; i < 3; ++i) {
    // Captures by reference: server, package_ and good must outlive the workers, which the join
    // below ensures. Each worker has its own transfer and sink and only reads package_.
    workers.emplace_back([&] {
      net::CLibcurlTransfer transfer({});
      Recorder recorder;
      if (transfer.Fetch(server->base_url() + "/packages/pkg.bin", 0, "", recorder) && recorder.body == package_)
        ++good;
    });
  }
  for (int i = 0; i < 5; ++i) {
    net::CLibcurlTransfer transfer({});
    // EXPECT and not ASSERT: returning early would destroy threads that are still joinable, which
    // terminates the program.
    EXPECT_TRUE(transfer.Get(server->base_url() + "/softwareVersion/latest"));
    EXPECT_EQ(transfer.ResponseText(), kAnswer);
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(good, 3);
}

}  // namespace
