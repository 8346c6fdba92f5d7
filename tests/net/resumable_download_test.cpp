#include "net/resumable_download.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "net/file_digest.h"
#include "support/update_server_process.h"

namespace {

using net::DownloadOutcome;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::UpdateServerProcess;
using namespace std::chrono_literals;

constexpr size_t kPackageSize = 300000;

// Records the whole-file progress and every origin announced.
class Listener : public net::IDownloadListener {
 public:
  void OnProgress(double total, double received) override {
    totals.push_back(total);
    receiveds.push_back(received);
  }
  void OnOrigin(const net::PartialOrigin& origin) override { origins.push_back(origin); }
  std::vector<double> totals;
  std::vector<double> receiveds;
  std::vector<net::PartialOrigin> origins;
};

class ResumableDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    threads_before_ = test_support::ThreadCountBaseline();
    std::mt19937 random(11);
    package_.resize(kPackageSize);
    for (char& c : package_) c = static_cast<char>(random());
    test_support::WriteFile(dir_.path() / "pkg.bin", package_);
    md5_ = net::GetFileMd5(dir_ / "pkg.bin");
    policy_.retry_pauses = {10ms, 10ms, 10ms};
  }

  std::unique_ptr<UpdateServerProcess> Serve(const std::vector<std::string>& faults = {},
                                             const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--packages", dir_.path().string(), "--log", Log(), "--headers", HeaderLog()};
    args.insert(args.end(), more.begin(), more.end());
    for (const std::string& fault : faults) args.insert(args.end(), {"--fault", fault});
    return std::make_unique<UpdateServerProcess>(args);
  }
  net::DownloadResult Download(const UpdateServerProcess& server, const net::PartialOrigin* resume = nullptr) {
    return net::DownloadPackage(server.base_url() + "/packages/pkg.bin", Target(), resume, policy_, &listener_);
  }
  std::string Target() const { return dir_ / "download.bin"; }
  std::string Log() const { return dir_ / "requests.log"; }
  std::string HeaderLog() const { return dir_ / "headers.log"; }
  // The server's time of every request (ms since it started) and its X-Vantiko-Request value.
  std::vector<std::pair<long, std::string>> Requests() const {
    std::vector<std::pair<long, std::string>> requests;
    std::istringstream lines(ReadFile(HeaderLog()));
    for (std::string line; std::getline(lines, line);)
      requests.emplace_back(std::stol(line), line.substr(line.rfind(' ') + 1));
    return requests;
  }
  // The Range header of every request the server saw, "-" for none.
  std::vector<std::string> Ranges() const {
    std::vector<std::string> ranges;
    std::istringstream lines(ReadFile(Log()));
    for (std::string line; std::getline(lines, line);) ranges.push_back(line.substr(line.find(' ') + 1));
    return ranges;
  }
  // The download's digest thread has ended with it, and complete digests are those of the file's bytes,
  // computed afterwards.
  void ExpectTheDigestsOfTheFile(const net::DownloadResult& result, const std::string& name = "") {
    EXPECT_TRUE(test_support::ThreadsBackTo(threads_before_)) << name;
    if (result.outcome != DownloadOutcome::kComplete) return;
    const int fd = ::open(Target().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << name;
    const net::Digests file = net::DigestFile(fd, policy_.digests);
    ::close(fd);
    EXPECT_EQ(result.digests.md5, file.md5) << name;
    EXPECT_EQ(result.digests.sha512, file.sha512) << name;
  }
  // The origin a complete first download announces, for continuing a partial of the same release.
  net::PartialOrigin OriginOfThePackage() {
    auto server = Serve();
    EXPECT_EQ(Download(*server).outcome, DownloadOutcome::kComplete);
    std::filesystem::remove(Log());
    EXPECT_FALSE(listener_.origins.empty());
    net::PartialOrigin origin = listener_.origins.back();
    listener_ = Listener();
    return origin;
  }

  TempFolder dir_;
  std::string package_;
  std::string md5_;
  net::DownloadPolicy policy_;
  Listener listener_;
  size_t threads_before_ = 0;
};

TEST_F(ResumableDownloadTest, AWholeAnswerGivesTheFileAndItsDigestInOnePass) {
  for (const char* fault : {"", "redirect", "nolength"}) {
    auto server = Serve(*fault ? std::vector<std::string>{fault} : std::vector<std::string>{});
    const net::DownloadResult result = Download(*server);
    EXPECT_EQ(result.outcome, DownloadOutcome::kComplete) << fault;
    EXPECT_EQ(result.digests.md5, md5_) << fault;
    EXPECT_TRUE(ReadFile(Target()) == package_) << fault;
    EXPECT_EQ(result.tries, 1) << fault;
    EXPECT_EQ(result.bytes_received, kPackageSize) << fault;
    ExpectTheDigestsOfTheFile(result, fault);
  }
}

// A transfer that breaks off is continued from the byte where it stopped, each try asking for the rest;
// the bar of whole-file progress never goes back.
TEST_F(ResumableDownloadTest, DroppedConnectionsAreContinuedFromTheRightByte) {
  auto server = Serve({"drop=100000"});
  policy_.digests = net::DigestSet::kMd5AndSha512;
  policy_.max_hash_lag = 16 * 1024;  // the transfer waits for the hash, across the tries too
  const net::DownloadResult result = Download(*server);
  ExpectTheDigestsOfTheFile(result);
  EXPECT_EQ(result.outcome, DownloadOutcome::kComplete);
  EXPECT_EQ(result.tries, 3);
  EXPECT_EQ(result.digests.md5, md5_);
  EXPECT_TRUE(ReadFile(Target()) == package_);
  EXPECT_EQ(result.bytes_received, kPackageSize) << "no byte fetched twice";
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"-", "bytes=100000-", "bytes=200000-"}));
  for (size_t i = 1; i < listener_.receiveds.size(); ++i) EXPECT_GE(listener_.receiveds[i], listener_.receiveds[i - 1]);
  EXPECT_EQ(listener_.receiveds.back(), static_cast<double>(kPackageSize));
  EXPECT_EQ(listener_.totals.back(), static_cast<double>(kPackageSize));
}

// A transfer that stalls (too few bytes a second for the low-speed time) is given up and continued.
TEST_F(ResumableDownloadTest, AStalledTransferIsContinuedFromWhereItStopped) {
  auto server = Serve({"stall-after=2000"});
  policy_.transfer.limits.low_speed_time = 1s;
  const net::DownloadResult result = Download(*server);
  ExpectTheDigestsOfTheFile(result);
  EXPECT_EQ(result.outcome, DownloadOutcome::kComplete);
  EXPECT_EQ(result.tries, 2);
  EXPECT_TRUE(ReadFile(Target()) == package_);
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"-", "bytes=2000-"}));
}

TEST_F(ResumableDownloadTest, TransientFailuresAreTriedThreeTimesMoreAndFinalOnesOnce) {
  struct Case {
    const char* fault;
    DownloadOutcome outcome;
    int tries;
  };
  const Case cases[] = {
      {"503=2", DownloadOutcome::kComplete, 3},   {"503=3", DownloadOutcome::kComplete, 4},
      {"503", DownloadOutcome::kBrokenOff, 4},    {"drop=1000", DownloadOutcome::kBrokenOff, 4},
      {"refuse", DownloadOutcome::kBrokenOff, 4}, {"404", DownloadOutcome::kRejected, 1},
  };
  for (const Case& c : cases) {
    auto server = Serve({c.fault});
    const net::DownloadResult result = Download(*server);
    EXPECT_EQ(result.outcome, c.outcome) << c.fault;
    EXPECT_EQ(result.tries, c.tries) << c.fault;
    if (c.outcome == DownloadOutcome::kComplete) {
      EXPECT_EQ(result.digests.md5, md5_) << c.fault;
    }
    ExpectTheDigestsOfTheFile(result, c.fault);
    std::filesystem::remove(Log());
  }
}

// An overloaded server (503, 429) that says when to come back is asked again no sooner: the pause is
// the longer of the jittered one and its Retry-After, and a Retry-After over the policy's bound ends
// the download at once. One beyond a day, or garbled, is ignored. Each request says who waits for it.
TEST_F(ResumableDownloadTest, AnOverloadedServerIsAskedAgainWhenItSaysAndNotBefore) {
  struct Case {
    const char* fault;
    const char* retry_after;
    net::RequestKind kind;
    DownloadOutcome outcome;
    int tries;
    long least_gap_ms;
  };
  using net::RequestKind;
  const Case cases[] = {
      {"503=2", "1", RequestKind::kForeground, DownloadOutcome::kComplete, 3, 1000},
      {"429=1", "1", RequestKind::kBackground, DownloadOutcome::kComplete, 2, 1000},
      {"429", "", RequestKind::kForeground, DownloadOutcome::kBrokenOff, 4, 0},
      {"503", "61", RequestKind::kForeground, DownloadOutcome::kBrokenOff, 1, 0},
      {"503=1", "86401", RequestKind::kBackground, DownloadOutcome::kComplete, 2, 0},
      {"503=1", "later", RequestKind::kForeground, DownloadOutcome::kComplete, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " Retry-After " + c.retry_after);
    std::filesystem::remove(HeaderLog());
    auto server = Serve({c.fault}, {"--retry-after", c.retry_after});
    policy_.transfer.kind = c.kind;
    const net::DownloadResult result = Download(*server);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.tries, c.tries);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(c.tries));
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].second, net::RequestKindValue(c.kind));
      if (i > 0) {
        EXPECT_GE(requests[i].first - requests[i - 1].first, c.least_gap_ms);
      }
    }
  }
}

// A partial file of the same release (same size and validator) is continued: hashed from its start,
// then only the rest is fetched. Any answer that does not continue it starts the file over.
TEST_F(ResumableDownloadTest, APartialFileIsContinuedOnlyByAnAnswerThatFitsIt) {
  const net::PartialOrigin origin = OriginOfThePackage();
  net::PartialOrigin other_size = origin;
  other_size.size = kPackageSize + 1;
  net::PartialOrigin other_validator = origin;
  other_validator.validator = "\"another release\"";
  struct Case {
    const char* name;
    const char* fault;
    const net::PartialOrigin* resume;
    std::vector<std::string> ranges;
    uint64_t received;
    bool of_another_release = false;  // the partial file's bytes are not the package's
  };
  std::string another_release = package_.substr(0, 120000);
  for (char& c : another_release) c = static_cast<char>(~c);
  const Case cases[] = {
      {"same release", "", &origin, {"bytes=120000-"}, kPackageSize - 120000},
      {"no resume asked", "", nullptr, {"-"}, kPackageSize},
      {"server ignores Range", "ignore-range", &origin, {"bytes=120000-"}, kPackageSize},
      {"416", "416", &origin, {"bytes=120000-", "-"}, kPackageSize},
      {"206 from another byte", "wrong-range", &origin, {"bytes=120000-", "-"}, kPackageSize},
      {"another size", "", &other_size, {"bytes=120000-", "-"}, kPackageSize - 120000 + kPackageSize},
      {"another validator", "", &other_validator, {"bytes=120000-"}, kPackageSize},
      // Only the client can tell: the server answers the range of its changed file all the same.
      {"another validator, If-Range ignored",
       "ignore-if-range",
       &other_validator,
       {"bytes=120000-", "-"},
       kPackageSize - 120000 + kPackageSize,
       true},
  };
  for (const Case& c : cases) {
    test_support::WriteFile(Target(), c.of_another_release ? another_release : package_.substr(0, 120000));
    ::chmod(Target().c_str(), 0600);
    auto server = Serve(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    const net::DownloadResult result = Download(*server, c.resume);
    EXPECT_EQ(result.outcome, DownloadOutcome::kComplete) << c.name;
    EXPECT_EQ(result.digests.md5, md5_) << c.name;
    EXPECT_TRUE(ReadFile(Target()) == package_) << c.name;
    EXPECT_EQ(Ranges(), c.ranges) << c.name;
    EXPECT_LE(result.bytes_received, c.received) << c.name;
    ExpectTheDigestsOfTheFile(result, c.name);
    std::filesystem::remove(Log());
  }
}

TEST_F(ResumableDownloadTest, AFileThatIsNotPrivatelyOursIsReplacedNotContinued) {
  const net::PartialOrigin origin = OriginOfThePackage();
  auto server = Serve();
  const auto victim = dir_.path() / "victim.txt";
  test_support::WriteFile(victim, package_.substr(0, 1000));
  std::filesystem::remove(Target());
  std::filesystem::create_symlink(victim, Target());
  EXPECT_EQ(Download(*server, &origin).outcome, DownloadOutcome::kComplete);
  EXPECT_EQ(ReadFile(victim), package_.substr(0, 1000)) << "never written through a link";
  EXPECT_FALSE(std::filesystem::is_symlink(Target()));

  test_support::WriteFile(Target(), package_.substr(0, 1000));
  ::chmod(Target().c_str(), 0666);  // anyone could have written its bytes
  std::filesystem::remove(Log());
  EXPECT_EQ(Download(*server, &origin).digests.md5, md5_);
  EXPECT_EQ(Ranges(), std::vector<std::string>{"-"});
}

TEST_F(ResumableDownloadTest, ATargetThatCannotBeCreatedFailsBeforeAnyTraffic) {
  auto server = Serve({"stall"});  // contacting it would hang until the limits
  const net::DownloadResult result = net::DownloadPackage(server->base_url() + "/packages/pkg.bin",
                                                          dir_ / "missing-folder/x.bin", nullptr, policy_, nullptr);
  EXPECT_EQ(result.outcome, DownloadOutcome::kCannotCreate);
  EXPECT_EQ(result.tries, 0);
}

// A full disk, shown with a file-size limit in a child process: the download fails at once (no retry),
// its digest thread ends with it, and it leaves no partial file behind.
TEST_F(ResumableDownloadTest, AFileThatCannotBeWrittenEndsTheDownloadAndIsRemoved) {
  auto server = Serve();
  const std::string url = server->base_url() + "/packages/pkg.bin";
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const size_t threads_before = test_support::ThreadCountBaseline();
    const net::DownloadResult result = net::DownloadPackage(url, Target(), nullptr, policy_, nullptr);
    const bool thread_ended = test_support::ThreadsBackTo(threads_before);
    ::_exit(result.outcome == DownloadOutcome::kWriteFailed && result.tries == 1 && thread_ended ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

// A file is continued only up to a whole size that was announced: after an answer without a length a
// 206 could name any size (here 1 TiB, its body running on past the package's end), so the file starts
// over instead, and a 206 body that runs past the announced size is refused, never written.
TEST_F(ResumableDownloadTest, AFileNeverGrowsPastTheSizeAnnouncedForIt) {
  const net::PartialOrigin origin = OriginOfThePackage();
  const net::PartialOrigin never_announced{-1, ""};
  struct Case {
    const char* name;
    const char* fault;
    const net::PartialOrigin* resume;  // with the first 120000 bytes of the package kept
    DownloadOutcome outcome;
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      {"first answer cut, without a length", "huge-range=1", nullptr, DownloadOutcome::kComplete, {"-", "-"}},
      {"record without a size", "huge-range", &never_announced, DownloadOutcome::kComplete, {"-"}},
      {"206 naming another size", "huge-range", &origin, DownloadOutcome::kComplete, {"bytes=120000-", "-"}},
      {"206 body past the end", "long-range", &origin, DownloadOutcome::kRejected, {"bytes=120000-"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Target());
    if (c.resume != nullptr) {
      test_support::WriteFile(Target(), package_.substr(0, 120000));
      ::chmod(Target().c_str(), 0600);
    }
    auto server = Serve({std::string(c.fault) + ":/packages/pkg.bin"});
    const net::DownloadResult result = Download(*server, c.resume);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(Ranges(), c.ranges) << c.name;
    const std::string file = ReadFile(Target());
    EXPECT_LE(file.size(), kPackageSize) << c.name;
    EXPECT_TRUE(package_.starts_with(file)) << c.name;
    ExpectTheDigestsOfTheFile(result, c.name);
    std::filesystem::remove(Log());
  }
}

TEST(ContentRange, OnlyACompleteByteRangeIsRead) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t first, last, size;
  };
  const Case cases[] = {
      {"bytes 0-9/10", true, 0, 9, 10},
      {"bytes 100-299999/300000", true, 100, 299999, 300000},
      {"bytes 5-9/*", false, 0, 0, 0},
      {"bytes */10", false, 0, 0, 0},
      {"bytes 9-5/10", false, 0, 0, 0},
      {"bytes 0-10/10", false, 0, 0, 0},
      {"bytes 0-9/10 ", false, 0, 0, 0},
      {"items 0-9/10", false, 0, 0, 0},
      {"bytes 0-9/99999999999999999999999", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint64_t first = 0, last = 0, size = 0;
    EXPECT_EQ(net::ParseContentRange(c.text, first, last, size), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(size, c.size);
  }
}

}  // namespace
