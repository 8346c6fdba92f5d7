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

constexpr char kAnswer[] = R"({"code":0,"data":{"VersionCode":"1201"}})";

class Recorder : public Utils::CLibcurlCallback {
 public:
  void OnProgress(int32_t user_value, double total, double now) override {
    user_values.push_back(user_value);
    totals.push_back(total);
    nows.push_back(now);
  }
  std::vector<int32_t> user_values;
  std::vector<double> totals;
  std::vector<double> nows;
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(7);
    package_.resize(300000);
    for (char& c : package_) c = static_cast<char>(random());
    test_support::WriteFile(dir_.path() / "pkg.bin", package_);
    test_support::WriteFile(dir_.path() / "answer.json", kAnswer);
    baseline_fds_ = OpenDescriptorCount();
  }
  void TearDown() override { EXPECT_EQ(OpenDescriptorCount(), baseline_fds_) << "a descriptor was left open"; }

  std::unique_ptr<UpdateServerProcess> Serve(const std::vector<std::string>& faults = {}) {
    std::vector<std::string> args = {"--answer", (dir_.path() / "answer.json").string(), "--packages",
                                     dir_.path().string()};
    for (const std::string& fault : faults) args.insert(args.end(), {"--fault", fault});
    return std::make_unique<UpdateServerProcess>(args);
  }
  static void Prepare(Utils::CLibcurlTransfer& transfer, long connect_timeout = 5) {
    curl_easy_setopt(transfer.Handle(), CURLOPT_USERAGENT, Utils::kUserAgent);
    curl_easy_setopt(transfer.Handle(), CURLOPT_CONNECTTIMEOUT, connect_timeout);
  }
  std::string Target() const { return (dir_.path() / "download.bin").string(); }

  TempFolder dir_;
  std::string package_;
  size_t baseline_fds_ = 0;
};

TEST_F(TransferTest, GetReturnsTheBodyOfAnyStatusAndFailsOnADroppedConnection) {
  struct Case {
    const char* fault;
    bool ok;
    CURLcode result;
    long status;
    std::string text;
  };
  const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
  const Case cases[] = {
      {"", true, CURLE_OK, 200, kAnswer},
      {"404", true, CURLE_OK, 404, page},
      {"redirect", true, CURLE_OK, 200, kAnswer},
      {"nolength", true, CURLE_OK, 200, kAnswer},
      {"drop", false, CURLE_PARTIAL_FILE, 200, std::string(kAnswer).substr(0, (sizeof kAnswer - 1) / 2)},
  };
  for (const Case& c : cases) {
    auto server = Serve(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    Utils::CLibcurlTransfer transfer;
    Prepare(transfer);
    EXPECT_EQ(transfer.Get(server->base_url() + "/softwareVersion/latest"), c.ok) << c.fault;
    EXPECT_EQ(transfer.LastResult(), c.result) << c.fault;
    EXPECT_EQ(transfer.ResponseCode(), c.status) << c.fault;
    EXPECT_EQ(transfer.ResponseText(), c.text) << c.fault;
  }
}

TEST_F(TransferTest, DownloadLeavesTheWholeFileClosedWhenItReturns) {
  struct Case {
    const char* fault;
    bool ok;
    long status;
    bool whole;
  };
  const Case cases[] = {{"", true, 200, true},
                        {"redirect", true, 200, true},
                        {"nolength", true, 200, true},
                        {"404", true, 404, false},
                        {"drop", false, 200, false}};
  for (const Case& c : cases) {
    auto server = Serve(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    Utils::CLibcurlTransfer transfer;
    Prepare(transfer);
    Recorder recorder;
    transfer.SetCallback(&recorder, 0);
    EXPECT_EQ(transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", Target()), c.ok) << c.fault;
    EXPECT_EQ(transfer.ResponseCode(), c.status) << c.fault;
    const std::string got = ReadFile(Target());
    if (c.whole) {
      EXPECT_TRUE(got == package_) << c.fault << ": " << got.size() << " bytes";
    } else if (std::string(c.fault) == "drop") {
      EXPECT_EQ(got, package_.substr(0, package_.size() / 2));
    }
    // The transfer object is still alive (libcurl keeps its connection), but the file is closed.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      EXPECT_NE(std::filesystem::read_symlink(entry.path(), ignored), Target()) << c.fault;
    }
  }
}

TEST_F(TransferTest, ProgressIsForwardedOncePerAmountAndEndsAtTheTotal) {
  auto server = Serve();
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  Recorder recorder;
  transfer.SetCallback(&recorder, 17);
  ASSERT_TRUE(transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", Target()));
  ASSERT_FALSE(recorder.nows.empty());
  EXPECT_EQ(recorder.nows.front(), 0.0) << "the first report is forwarded even at 0 bytes";
  for (size_t i = 1; i < recorder.nows.size(); ++i) EXPECT_GT(recorder.nows[i], recorder.nows[i - 1]);
  EXPECT_EQ(recorder.nows.back(), static_cast<double>(package_.size()));
  EXPECT_EQ(recorder.totals.back(), static_cast<double>(package_.size()));
  for (int32_t value : recorder.user_values) EXPECT_EQ(value, 17);
}

TEST_F(TransferTest, WithoutAnnouncedSizeTheTotalStaysZero) {
  auto server = Serve({"nolength"});
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  Recorder recorder;
  transfer.SetCallback(&recorder, 0);
  ASSERT_TRUE(transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", Target()));
  for (double total : recorder.totals) EXPECT_EQ(total, 0.0);
  EXPECT_EQ(recorder.nows.back(), static_cast<double>(package_.size()));
}

TEST_F(TransferTest, ARefusedConnectionFailsAtOnce) {
  auto server = Serve({"refuse"});
  Utils::CLibcurlTransfer get;
  Prepare(get);
  EXPECT_FALSE(get.Get(server->base_url() + "/softwareVersion/latest"));
  EXPECT_EQ(get.LastResult(), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(get.ResponseText(), "");
  Utils::CLibcurlTransfer download;
  Prepare(download);
  EXPECT_FALSE(download.DownloadFile(server->base_url() + "/packages/pkg.bin", Target()));
  EXPECT_EQ(download.LastResult(), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(ReadFile(Target()), "") << "the file was re-created empty";
}

TEST_F(TransferTest, AStalledServerIsAbandonedWithinTheLimits) {
  auto server = Serve({"stall"});
  Utils::TransferLimits limits;
  limits.overall = std::chrono::milliseconds(400);
  limits.low_speed_time = std::chrono::seconds(1);
  for (int kind = 0; kind < 3; ++kind) {
    Utils::CLibcurlTransfer transfer;
    Prepare(transfer);
    transfer.SetLimits(limits);
    const auto start = Clock::now();
    const bool ok = kind == 0   ? transfer.Get(server->base_url() + "/softwareVersion/latest")
                    : kind == 1 ? transfer.PostForm(server->base_url() + "/statistics/create", {{"a", "b"}})
                                : transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", Target());
    EXPECT_FALSE(ok) << kind;
    EXPECT_EQ(transfer.LastResult(), CURLE_OPERATION_TIMEDOUT) << kind;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << kind;
  }
}

TEST_F(TransferTest, ATrickleBelowTheLowSpeedIsAbandoned) {
  auto server = Serve({"slow"});
  Utils::TransferLimits limits;
  limits.low_speed_time = std::chrono::seconds(2);
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  transfer.SetLimits(limits);
  const auto start = Clock::now();
  EXPECT_FALSE(transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", Target()));
  EXPECT_EQ(transfer.LastResult(), CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
  const std::string got = ReadFile(Target());
  EXPECT_GT(got.size(), 0u);
  EXPECT_EQ(got, package_.substr(0, got.size())) << "what arrived is kept, in order";
}

TEST_F(TransferTest, ATargetThatCannotBeCreatedFailsBeforeAnyTraffic) {
  auto server = Serve({"stall"});  // contacting it would hang until the limits
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  const auto start = Clock::now();
  EXPECT_FALSE(transfer.DownloadFile(server->base_url() + "/packages/pkg.bin",
                                     (dir_.path() / "missing-folder" / "x.bin").string()));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(transfer.LastResult(), CURLE_OK) << "the last result keeps its previous value";
  EXPECT_EQ(transfer.ResponseCode(), 0);
}

TEST_F(TransferTest, ASymbolicLinkAtTheTargetIsReplacedNotWrittenThrough) {
  auto server = Serve();
  const auto victim = dir_.path() / "victim.txt";
  test_support::WriteFile(victim, "keep me");
  std::filesystem::create_symlink(victim, Target());
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  ASSERT_TRUE(transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", Target()));
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(Target()));
  EXPECT_TRUE(ReadFile(Target()) == package_);
}

TEST_F(TransferTest, OnlyHttpAddressesAreFetched) {
  test_support::WriteFile(dir_.path() / "secret.txt", "secret");
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  EXPECT_FALSE(transfer.DownloadFile("file://" + (dir_.path() / "secret.txt").string(), Target()));
  EXPECT_EQ(transfer.LastResult(), CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(ReadFile(Target()), "");
}

TEST_F(TransferTest, ABodyOverTheBoundIsRefusedAndNotKept) {
  auto server = Serve();
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  transfer.SetMaxResponseSize(10);
  EXPECT_FALSE(transfer.Get(server->base_url() + "/softwareVersion/latest"));
  EXPECT_EQ(transfer.LastResult(), CURLE_WRITE_ERROR);
  EXPECT_TRUE(transfer.ResponseTooLarge());
  EXPECT_EQ(transfer.ResponseText(), "");
}

// Sockets that a started program could inherit would keep connections (and the server) alive.
class SocketFlagsProbe : public Utils::CLibcurlCallback {
 public:
  void OnProgress(int32_t, double, double) override {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      if (!std::filesystem::read_symlink(entry.path(), ignored).string().starts_with("socket:")) continue;
      const int fd = std::stoi(entry.path().filename().string());
      int domain = 0;
      socklen_t length = sizeof domain;
      if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_INET) continue;
      ++sockets;
      const std::string info = ReadFile("/proc/self/fdinfo/" + entry.path().filename().string());
      const size_t at = info.find("flags:");
      if (at == std::string::npos || (std::stoul(info.substr(at + 6), nullptr, 8) & O_CLOEXEC) == 0) ++inheritable;
    }
  }
  int sockets = 0;
  int inheritable = 0;
};

TEST_F(TransferTest, ConnectionsAreNotInheritedByStartedPrograms) {
  auto server = Serve();
  Utils::CLibcurlTransfer transfer;
  Prepare(transfer);
  SocketFlagsProbe probe;
  transfer.SetCallback(&probe, 0);
  ASSERT_TRUE(transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", Target()));
  EXPECT_GT(probe.sockets, 0);
  EXPECT_EQ(probe.inheritable, 0);
}

TEST_F(TransferTest, TransfersRunOnSeveralThreadsAtOnce) {
  auto server = Serve();
  std::vector<std::thread> workers;
  std::atomic<int> good{0};
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&, i] {
      Utils::CLibcurlTransfer transfer;
      Prepare(transfer);
      Recorder recorder;
      transfer.SetCallback(&recorder, i);
      const std::string path = Target() + std::to_string(i);
      if (transfer.DownloadFile(server->base_url() + "/packages/pkg.bin", path) && ReadFile(path) == package_)
        ++good;
    });
  }
  for (int i = 0; i < 5; ++i) {
    Utils::CLibcurlTransfer transfer;
    Prepare(transfer);
    EXPECT_TRUE(transfer.Get(server->base_url() + "/softwareVersion/latest"));
    EXPECT_EQ(transfer.ResponseText(), kAnswer);
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(good, 3);
}

}  // namespace
