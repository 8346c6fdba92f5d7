// The launcher as a real process, polite to a loaded update server: a staged rollout reaches only the
// machines in its share (a forced release reaches all), a server's Retry-After is waited for within its
// bounds (and not believed from plain http elsewhere, or beyond a day), and every request says whether
// a person waits for it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "launcher_sandbox.h"

namespace {

using launcher_test::ReadFile;
using launcher_test::Sandbox;
using launcher_test::WaitFor;
using namespace std::chrono_literals;

constexpr char kPackage[] = "VantikoInstaller";
// An id whose bucket is 42 (its first 16 hexadecimal digits are 42).
constexpr char kIdOfBucket42[] = "000000000000002a0123456789abcdef";
// An address that is not this machine's; the update server stands in as the proxy that reaches it.
constexpr char kRemoteServer[] = "http://updates.vantiko.test";

struct Request {
  long ms;  // since the server started
  std::string method;
  std::string path;
  std::string kind;
};

class LauncherServerLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { launcher_test::UseInstallerScript(sandbox_, launcher_test::kInstallerFinishesAtOnce); }

  // The release after this launcher, with a "RolloutPercent" member unless percent is empty.
  std::string Release(bool forced, const std::string& percent = "") const {
    std::string answer = sandbox_.Answer(test_support::NewerVersionCode(), kPackage, forced);
    if (!percent.empty()) answer.insert(answer.size() - 2, R"(,"RolloutPercent":)" + percent);
    return answer;
  }
  // This machine's installation id, kept as the launcher keeps it.
  void PlantInstallationId(const std::string& id) {
    std::filesystem::create_directories(sandbox_.state_dir());
    ::chmod(sandbox_.state_dir().c_str(), 0700);
    launcher_test::WriteFile(sandbox_.state_dir() / "installation-id", id + "\n");
    ::chmod((sandbox_.state_dir() / "installation-id").c_str(), 0600);
  }
  // The launcher reaches the server as a remote http address through a proxy on this machine.
  std::string ThroughRemoteAddress(std::string answer) {
    sandbox_.SetEnv("VANTIKO_SERVER_URL", kRemoteServer);
    sandbox_.SetEnv("http_proxy", sandbox_.server_url());
    const std::string local = sandbox_.server_url();
    for (size_t at = answer.find(local); at != std::string::npos; at = answer.find(local))
      answer.replace(at, local.size(), kRemoteServer);
    return answer;
  }
  std::vector<Request> Requests(const std::string& path_prefix = "") const {
    std::vector<Request> requests;
    std::istringstream lines(ReadFile(sandbox_.header_log()));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      Request request;
      fields >> request.ms >> request.method >> request.path >> request.kind;
      if (request.path.starts_with(path_prefix)) requests.push_back(request);
    }
    return requests;
  }
  bool Cached() const {
    return std::filesystem::exists(sandbox_.update_info_cache()) && std::filesystem::exists(sandbox_.installer_cache());
  }

  Sandbox sandbox_;
};

// The start-up check finds a release that is not for this machine yet: the client starts as if there
// were none, nothing is downloaded, and the support log says why. Forced, the same release installs.
TEST_F(LauncherServerLoadTest, AReleaseOutsideTheRolloutIsNotOfferedUnlessForced) {
  PlantInstallationId(kIdOfBucket42);
  sandbox_.StartServer(Release(false, "42"));
  auto held_back = sandbox_.StartLauncher();
  EXPECT_EQ(held_back->Wait(10s), 0) << sandbox_.LauncherOutput();
  EXPECT_TRUE(WaitFor([&] { return !sandbox_.PeerLog().empty(); }));
  EXPECT_EQ(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << "no installer ran";
  EXPECT_TRUE(Requests("/packages/").empty());
  EXPECT_NE(sandbox_.SupportLog().find("is rolled out to 42 % of machines, not yet to this one"), std::string::npos)
      << sandbox_.SupportLog();

  std::filesystem::remove(sandbox_.peer_log());
  sandbox_.SetAnswer(Release(true, "0"));
  auto forced = sandbox_.StartLauncher();
  EXPECT_EQ(forced->Wait(30s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << sandbox_.PeerLog();
  EXPECT_EQ(ReadFile(sandbox_.state_dir() / "installation-id"), std::string(kIdOfBucket42) + "\n");
}

// The background re-check (after a start-up check the server could not answer) fetches a release only
// when this machine is in its rollout: the machine in bucket 42 is in at 43 %, out at 42 %.
TEST_F(LauncherServerLoadTest, TheRecheckFetchesOnlyAReleaseThatIsRolledOutToThisMachine) {
  struct Case {
    const char* percent;
    bool forced;
    bool fetched;
  };
  const Case cases[] = {
      {"", false, true},   {"100", false, true}, {"43", false, true},    {"42", false, false},
      {"0", false, false}, {"0", true, true},    {"null", false, false},
  };
  PlantInstallationId(kIdOfBucket42);
  sandbox_.SetEnv("VANTIKO_RETRY_CHECK_MS", "1500");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("RolloutPercent ") + c.percent + (c.forced ? ", forced" : ""));
    for (const auto& file : {sandbox_.update_info_cache(), sandbox_.installer_cache(), sandbox_.header_log()})
      std::filesystem::remove(file);
    sandbox_.StartServer(Release(c.forced, c.percent), {"503=1:/softwareVersion/latest"});
    auto launcher = sandbox_.StartLauncher();
    EXPECT_EQ(launcher->Wait(15s), 0) << sandbox_.LauncherOutput();
    EXPECT_EQ(Cached(), c.fetched);
    const std::vector<Request> checks = Requests("/softwareVersion/");
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].kind, "foreground");
    EXPECT_EQ(checks[1].kind, "background");
    const std::vector<Request> downloads = Requests("/packages/");
    EXPECT_EQ(downloads.size(), c.fetched ? 1u : 0u);
    for (const Request& download : downloads) EXPECT_EQ(download.kind, "background");
  }
}

// A start-up check answered 503 with a Retry-After puts the background re-check back to that time
// when the launcher is still there then (its closing wait is twice the re-check delay here), and skips
// it when not. Beyond a day, garbled, or over plain http from elsewhere, it is not believed: the
// re-check runs at its own time.
TEST_F(LauncherServerLoadTest, TheServersRetryAfterPutsTheRecheckBackOrSkipsIt) {
  struct Case {
    const char* name;
    const char* retry_after;
    bool remote;
    size_t checks;
    long least_gap_ms;
  };
  const Case cases[] = {
      {"within the closing wait", "2", false, 2, 2000}, {"beyond the closing wait", "5", false, 1, 0},
      {"beyond a day", "86401", false, 2, 0},           {"garbled", "soon", false, 2, 0},
      {"over http from elsewhere", "5", true, 2, 0},
  };
  sandbox_.SetEnv("VANTIKO_RETRY_CHECK_MS", "1500");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(sandbox_.header_log());
    std::string answer = sandbox_.Answer(test_support::BuildVersionCode(), kPackage, false);
    if (c.remote) answer = ThroughRemoteAddress(answer);
    sandbox_.SetRetryAfter(c.retry_after);
    sandbox_.StartServer(answer, {"503=1:/softwareVersion/latest"});
    auto launcher = sandbox_.StartLauncher();
    EXPECT_EQ(launcher->Wait(15s), 0) << sandbox_.LauncherOutput();
    const std::vector<Request> checks = Requests("/softwareVersion/");
    ASSERT_EQ(checks.size(), c.checks);
    if (c.checks == 2) {
      EXPECT_GE(checks[1].ms - checks[0].ms, c.least_gap_ms);
    }
  }
}

// The download waits for an overloaded server's Retry-After of up to a minute (each wait counts as a
// try), and fails as any spent download does when asked to wait longer. From plain http elsewhere the
// Retry-After is not believed and the usual pauses apply. A person waits for this download; the
// failure report is background traffic.
TEST_F(LauncherServerLoadTest, TheDownloadWaitsForTheServerWithinAMinute) {
  struct Case {
    const char* fault;
    const char* retry_after;
    bool remote;
    size_t requests;
    long least_gap_ms;
    bool installed;
  };
  const Case cases[] = {
      {"503=2", "2", false, 3, 2000, true},
      {"429=1", "1", false, 2, 1000, true},
      {"503", "61", false, 1, 0, false},
      {"503=1", "61", true, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " Retry-After " + c.retry_after + (c.remote ? " from elsewhere" : ""));
    for (const auto& file : {sandbox_.installer_cache(), sandbox_.header_log(), sandbox_.stats_file(),
                             sandbox_.peer_log(), sandbox_.partial_record()})
      std::filesystem::remove(file);
    std::string answer = Release(true);
    if (c.remote) answer = ThroughRemoteAddress(answer);
    sandbox_.SetRetryAfter(c.retry_after);
    sandbox_.StartServer(answer, {std::string(c.fault) + ":/packages/" + kPackage});
    auto launcher = sandbox_.StartLauncher();
    if (c.installed) {
      EXPECT_EQ(launcher->Wait(30s), 0) << sandbox_.LauncherOutput();
      EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << sandbox_.PeerLog();
    } else {
      ASSERT_TRUE(WaitFor([&] { return !sandbox_.Stats().empty(); })) << sandbox_.LauncherOutput();
      EXPECT_TRUE(launcher->Running()) << "the window stays, showing the failure";
      const std::vector<Request> reports = Requests("/statistics/");
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].kind, "background");
    }
    const std::vector<Request> downloads = Requests("/packages/");
    ASSERT_EQ(downloads.size(), c.requests);
    for (size_t i = 0; i < downloads.size(); ++i) {
      EXPECT_EQ(downloads[i].kind, "foreground");
      if (i > 0) {
        EXPECT_GE(downloads[i].ms - downloads[i - 1].ms, c.least_gap_ms);
      }
    }
  }
}

}  // namespace
