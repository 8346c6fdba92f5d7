// The launcher as a real process in a folder of its own, against the update server on loopback and
// the peers: the start-up decisions, the background re-check and the update cache, the single
// instance, and stopping a running client.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "launcher_sandbox.h"

namespace {

using launcher_test::CountLines;
using launcher_test::Process;
using launcher_test::ReadFile;
using launcher_test::Sandbox;
using launcher_test::WaitFor;
using namespace std::chrono_literals;

constexpr char kQuickInstall[] = R"({"Name":"InstallSilence","Style":0,"Param":100})"
                                 "\n"
                                 R"({"Name":"InstallSilence","Style":1,"Param":50})"
                                 "\n"
                                 R"({"Name":"InstallSilence","Style":3,"Param":0})"
                                 "\n";

std::string NetHelperRecord(const Sandbox& sandbox) { return sandbox.app_dir().string() + "\n-with\nfloat_i\n"; }

// How often the server was asked for the latest version.
size_t VersionRequests(const Sandbox& sandbox) {
  size_t count = 0;
  std::istringstream lines(ReadFile(sandbox.request_log()));
  for (std::string line; std::getline(lines, line);) count += line.starts_with("/softwareVersion/latest ");
  return count;
}

class LauncherProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_test::WriteFile(sandbox_.root() / "script.txt", kQuickInstall);
    sandbox_.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
  }
  Sandbox sandbox_;
};

TEST_F(LauncherProcessTest, NoNewerVersionStartsTheNetHelperAndEnds) {
  sandbox_.StartServer(sandbox_.Answer(test_support::BuildVersionCode(), "VantikoInstaller", false));
  auto launcher = sandbox_.StartLauncher();
  EXPECT_EQ(launcher->Wait(10s), 0) << sandbox_.LauncherOutput();
  // The helper is not waited for: it may record its start after the launcher ended.
  EXPECT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == NetHelperRecord(sandbox_); })) << sandbox_.PeerLog();
  EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache()));
  EXPECT_TRUE(sandbox_.Stats().empty());
}

// An answer of countless tiny notes: over the answer's bound it is no answer; within it, its notes
// make one bounded line. Either way the client starts and the support log keeps its history.
TEST_F(LauncherProcessTest, AnswersFullOfNotesNeitherHoldUpTheClientNorFloodTheLog) {
  auto answer_of = [&](size_t bytes) {
    const std::string head = R"({"code":0,"data":{"VersionCode":")" + test_support::BuildVersionCode() +
                             R"(","IsForced":true,"ReleaseNote":[)";
    const std::string note = R"({"Content":""},)";
    std::string notes;
    while (head.size() + notes.size() + note.size() + 16 < bytes) notes += note;
    notes += R"({"Content":""})";
    return head + notes + "]}}";
  };
  const struct {
    const char* name;
    size_t bytes;
    bool readable;
  } cases[] = {{"4 MiB", 4u << 20, false}, {"just under 1 MiB", (1u << 20) - 64, true}};
  for (const auto& c : cases) {
    Sandbox sandbox;
    const std::string history(2000, 'h');
    std::filesystem::create_directories(sandbox.root() / ".local/state/vantiko");
    launcher_test::WriteFile(sandbox.root() / ".local/state/vantiko/launcher.log", history + "\n");
    sandbox.StartServer(answer_of(c.bytes));
    auto launcher = sandbox.StartLauncher();
    EXPECT_TRUE(WaitFor([&] { return sandbox.PeerLog() == NetHelperRecord(sandbox); })) << c.name;
    if (c.readable) {
      EXPECT_EQ(launcher->Wait(test_support::kHangGuard), 0) << c.name;
    }
    const std::string log = sandbox.SupportLog();
    EXPECT_TRUE(log.starts_with(history)) << c.name;
    EXPECT_LT(log.size(), history.size() + 2048) << c.name;
    EXPECT_LE(CountLines(log), 4u) << c.name << "\n" << log.substr(0, 4096);
    EXPECT_EQ(log.find("release notes: ") != std::string::npos, c.readable) << c.name;
  }
}

TEST_F(LauncherProcessTest, UnusableFirstAnswerIsAskedAgainAndTheCachedUpdateRunsAtTheNextStart) {
  sandbox_.SetEnv("VANTIKO_RETRY_CHECK_MS", "1000");
  // The server is busy at first: the client starts at once and the hidden launcher asks again later.
  // The answer it then gets has trailing text after the last "}", which is not stored.
  std::string answer = sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true);
  sandbox_.StartServer(answer + "\r\n-- served by test --\r\n", {"503=1:/softwareVersion/latest"});
  auto first = sandbox_.StartLauncher();
  EXPECT_EQ(first->Wait(test_support::kHangGuard), 0) << sandbox_.LauncherOutput();
  EXPECT_EQ(sandbox_.PeerLog(), NetHelperRecord(sandbox_));
  EXPECT_EQ(ReadFile(sandbox_.update_info_cache()), answer);
  EXPECT_EQ(ReadFile(sandbox_.installer_cache()), ReadFile(sandbox_.packages_dir() / "VantikoInstaller"));

  // The next start needs no server: it installs from the cache and removes the stored answer.
  sandbox_.StopServer();
  std::filesystem::remove(sandbox_.peer_log());
  auto second = sandbox_.StartLauncher();
  EXPECT_EQ(second->Wait(15s), 0) << sandbox_.LauncherOutput();
  std::string log = sandbox_.PeerLog();
  EXPECT_NE(launcher_test::MaskChannels(log).find("\n0\n1\n1\n<channel>\n0\n1\n0\n"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(sandbox_.update_info_cache()));
  EXPECT_TRUE(std::filesystem::exists(sandbox_.installer_cache()));
}

// The first answer is unusable (the server is busy), so the hidden launcher asks again in the
// background, once. It downloads and keeps only a release it would install; any other answer leaves
// the cache as it was, and the launcher ends after its re-check.
TEST_F(LauncherProcessTest, TheRecheckAsksOnceAndDownloadsOnlyANewerRelease) {
  const struct {
    const char* name;
    std::string version;
    bool cut;  // the answer cut in half: unreadable
    bool kept;
  } cases[] = {
      {"newer", test_support::NewerVersionCode(), false, true},
      {"this release", test_support::BuildVersionCode(), false, false},
      {"older", "1000", false, false},
      {"unreadable", test_support::NewerVersionCode(), true, false},
  };
  for (const auto& c : cases) {
    Sandbox sandbox;
    std::string answer = sandbox.Answer(c.version, "VantikoInstaller", true);
    if (c.cut) answer.resize(answer.size() / 2);
    sandbox.SetEnv("VANTIKO_RETRY_CHECK_MS", "1000");
    sandbox.StartServer(answer, {"503=1:/softwareVersion/latest"});
    auto launcher = sandbox.StartLauncher();
    EXPECT_EQ(launcher->Wait(test_support::kHangGuard), 0) << c.name << sandbox.LauncherOutput();
    EXPECT_EQ(sandbox.PeerLog(), NetHelperRecord(sandbox)) << c.name;
    EXPECT_EQ(VersionRequests(sandbox), 2u) << c.name;
    EXPECT_EQ(sandbox.PackageRanges(), c.kept ? "-\n" : "") << c.name;
    EXPECT_EQ(std::filesystem::exists(sandbox.installer_cache()), c.kept) << c.name;
    EXPECT_EQ(ReadFile(sandbox.update_info_cache()), c.kept ? answer : "") << c.name;
  }
}

// What the update cache holds against what the server says: a cached update runs only when it is newer
// than this launcher, without asking the server; otherwise the server decides, and a cached answer that
// a newer release makes stale goes even when that release then fails to download.
TEST_F(LauncherProcessTest, TheCachedUpdateDecision) {
  struct Case {
    const char* name;
    std::string cached_version;  // the stored answer's release; the cached installer is the real one
    bool cached_installer;
    std::string server_version;  // empty: no server
    std::vector<std::string> faults;
    bool installer_runs;
    bool server_asked;
    bool info_kept;
  };
  const std::string newer = test_support::NewerVersionCode();
  const std::string same = test_support::BuildVersionCode();
  const Case cases[] = {
      {"newer cached update, no server", newer, true, "", {}, true, false, false},
      {"cached update of this release", same, true, same, {}, false, true, true},
      {"cached answer without installer, newer release fails",
       newer,
       false,
       newer,
       {"404:/packages/VantikoInstaller"},
       false,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    launcher_test::WriteFile(sandbox.root() / "script.txt", kQuickInstall);
    sandbox.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox.root() / "script.txt").string());
    const std::string cached = sandbox.Answer(c.cached_version, "VantikoInstaller", true);
    launcher_test::WriteFile(sandbox.update_info_cache(), cached);
    if (c.cached_installer)
      std::filesystem::copy_file(sandbox.packages_dir() / "VantikoInstaller", sandbox.installer_cache());
    if (!c.server_version.empty())
      sandbox.StartServer(sandbox.Answer(c.server_version, "VantikoInstaller", true), c.faults);
    auto launcher = sandbox.StartLauncher();
    if (c.faults.empty()) {
      EXPECT_EQ(launcher->Wait(test_support::kHangGuard), 0) << sandbox.LauncherOutput();
    } else {
      // The failed update stays on screen with its report sent.
      ASSERT_TRUE(WaitFor([&] { return CountLines(sandbox.Stats()) == 1; })) << sandbox.LauncherOutput();
    }
    EXPECT_EQ(launcher_test::RecordedChannel(sandbox.PeerLog()) != "", c.installer_runs) << sandbox.PeerLog();
    EXPECT_EQ(ReadFile(sandbox.request_log()).find("/softwareVersion/latest") != std::string::npos, c.server_asked);
    EXPECT_EQ(ReadFile(sandbox.update_info_cache()), c.info_kept ? cached : "");
  }
}

TEST_F(LauncherProcessTest, CachedUpdateWhoseInstallerFailsTheDigestIsDownloadedAgain) {
  std::string answer = sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true);
  launcher_test::WriteFile(sandbox_.update_info_cache(), answer);
  launcher_test::WriteFile(sandbox_.installer_cache(), "a damaged download");
  sandbox_.StartServer(answer);
  auto launcher = sandbox_.StartLauncher();
  EXPECT_EQ(launcher->Wait(15s), 0) << sandbox_.LauncherOutput();
  EXPECT_EQ(ReadFile(sandbox_.installer_cache()), ReadFile(sandbox_.packages_dir() / "VantikoInstaller"));
  EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << sandbox_.PeerLog();
  EXPECT_FALSE(std::filesystem::exists(sandbox_.update_info_cache()));
}

TEST_F(LauncherProcessTest, ASecondStartAsksTheFirstToStartTheClientAgain) {
  auto first = sandbox_.StartLauncher();  // no server: it stays, hidden, for its re-check
  ASSERT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == NetHelperRecord(sandbox_); }));
  // The first launcher is findable once its window exists.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(sandbox_.root() / "run" / "VantikoLauncher.sock"); }));
  std::filesystem::remove(sandbox_.peer_log());

  auto second = sandbox_.StartLauncher();
  EXPECT_EQ(second->Wait(10s), 0);
  EXPECT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == NetHelperRecord(sandbox_); }));
  EXPECT_TRUE(first->Running());
  // Both starts are in the support log, each under its own process id.
  const std::string log = sandbox_.SupportLog();
  const std::string started =
      "] VantikoLauncher " + test_support::BuildVersion() + " started in " + sandbox_.app_dir().string() + "/\n";
  EXPECT_NE(log.find("[" + std::to_string(first->pid()) + started), std::string::npos) << log;
  EXPECT_NE(log.find("[" + std::to_string(second->pid()) + started), std::string::npos) << log;
  EXPECT_NE(log.find("[" + std::to_string(second->pid()) + "] another launcher runs: asked it to start the client\n"),
            std::string::npos)
      << log;
}

// The launcher built with the tests' signing key.
class SignedLauncherProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_test::WriteFile(sandbox_.root() / "script.txt", kQuickInstall);
    sandbox_.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
  }
  std::string SignedAnswer() const {
    return sandbox_.SignedAnswer(test_support::NewerVersionCode(), "VantikoInstaller");
  }
  // An update left in the cache by a re-check: the installer and the answer.
  void CacheUpdate(const std::string& answer) {
    launcher_test::WriteFile(sandbox_.update_info_cache(), answer);
    std::filesystem::copy_file(sandbox_.packages_dir() / "VantikoInstaller", sandbox_.installer_cache());
  }
  Sandbox sandbox_{"VantikoLauncherSigned"};
};

// The re-check keeps the whole answer, signature included, so that the next start verifies offline.
TEST_F(SignedLauncherProcessTest, ASignedUpdateFoundByTheRecheckRunsOfflineAtTheNextStart) {
  sandbox_.SetEnv("VANTIKO_RETRY_CHECK_MS", "1000");
  const std::string answer = SignedAnswer();
  sandbox_.StartServer(answer, {"503=1:/softwareVersion/latest"});
  auto first = sandbox_.StartLauncher();
  EXPECT_EQ(first->Wait(test_support::kHangGuard), 0) << sandbox_.LauncherOutput();
  EXPECT_EQ(ReadFile(sandbox_.update_info_cache()), answer);

  sandbox_.StopServer();
  std::filesystem::remove(sandbox_.peer_log());
  auto second = sandbox_.StartLauncher();
  EXPECT_EQ(second->Wait(15s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << sandbox_.PeerLog();
}

// A cached installer whose stored signature is not the vendor's is fetched again, as one failing the
// digest is, and then refused with the digest failure's report; it never runs.
TEST_F(SignedLauncherProcessTest, ACachedUpdateWithABadSignatureNeverRuns) {
  test_support::SignedMembers members = sandbox_.SignedOf("VantikoInstaller", {test_support::NewerVersionCode()});
  members.signature = std::string("\"") + test_support::kAbcSignature + "\"";
  CacheUpdate(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true, "", "", members.Json()));
  sandbox_.StartServer(SignedAnswer());
  auto launcher = sandbox_.StartLauncher();
  ASSERT_TRUE(WaitFor([&] { return CountLines(sandbox_.Stats()) == 1; })) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.Stats().find("fail_reason=%E6%9B%B4%E6%96%B0%E5%8C%85%E6%A0%A1%E9%AA%8C%E5%A4%B1%E8%B4%A5&"),
            std::string::npos)
      << sandbox_.Stats();
  EXPECT_TRUE(launcher->Running());
  EXPECT_EQ(sandbox_.PeerLog(), "");
}

// A cached update whose statement expired is not run on it: the server is asked, and the release it
// announces now goes through the gate (the cached installer is its package: it is not fetched again).
TEST_F(SignedLauncherProcessTest, ACachedUpdateWhoseStatementExpiredGoesTheOnlineWay) {
  CacheUpdate(
      sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true, "", "",
                      sandbox_.SignedOf("VantikoInstaller", {test_support::NewerVersionCode(), true, -1}).Json()));
  sandbox_.StartServer(SignedAnswer());
  auto launcher = sandbox_.StartLauncher();
  EXPECT_EQ(launcher->Wait(15s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << sandbox_.PeerLog();
  EXPECT_EQ(ReadFile(sandbox_.request_log()), "/softwareVersion/latest -\n");
  EXPECT_TRUE(sandbox_.Stats().empty()) << sandbox_.Stats();
}

// The re-check keeps nothing that the next start would refuse: a statement that cannot pass is not
// fetched, and an installer that fails the gate is removed.
TEST_F(SignedLauncherProcessTest, TheRecheckKeepsNoReleaseThatWouldBeRefused) {
  const std::string newer = test_support::NewerVersionCode();
  const struct {
    const char* name;
    test_support::ReleaseToSign release;
    const char* fetched;
  } cases[] = {
      {"expired", {newer, true, -1}, ""},
      {"signed as not forced", {newer, false}, "-\n"},
  };
  sandbox_.SetEnv("VANTIKO_RETRY_CHECK_MS", "500");
  for (const auto& c : cases) {
    sandbox_.StopServer();
    std::filesystem::remove(sandbox_.request_log());
    auto first = sandbox_.StartLauncher();
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(sandbox_.peer_log()); })) << c.name;
    sandbox_.StartServer(sandbox_.Answer(newer, "VantikoInstaller", true, "", "",
                                         sandbox_.SignedOf("VantikoInstaller", c.release).Json()));
    EXPECT_EQ(first->Wait(15s), 0) << c.name << sandbox_.LauncherOutput();
    EXPECT_EQ(sandbox_.PackageRanges(), c.fetched) << c.name;
    EXPECT_FALSE(std::filesystem::exists(sandbox_.update_info_cache())) << c.name;
    EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache())) << c.name;
    std::filesystem::remove(sandbox_.peer_log());
  }
}

// The hidden launcher's re-check downloads at 400 bytes a second; a second start meanwhile is
// answered and the client started at once (the sender would give up after 10 s).
TEST_F(LauncherProcessTest, SecondStartDuringASlowRecheckStartsTheClient) {
  launcher_test::WriteFile(sandbox_.packages_dir() / "big.bin", std::string(1 << 20, 'x'));
  // The first answer is unusable, so the re-check follows after 3 s; the first launcher closes 6 s after
  // its start, re-check or not.
  sandbox_.SetEnv("VANTIKO_RETRY_CHECK_MS", "3000");
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "big.bin", true),
                       {"503=1:/softwareVersion/latest", "slow:/packages/big.bin"});
  auto first = sandbox_.StartLauncher();
  ASSERT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == NetHelperRecord(sandbox_); }));
  // The re-check has its answer and its download is under way once the cache file appears.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(sandbox_.installer_cache()); }));
  std::filesystem::remove(sandbox_.peer_log());

  auto second = sandbox_.StartLauncher();
  EXPECT_EQ(second->Wait(test_support::kHangGuard), 0);
  // The first starts the client while its re-check still downloads: it is still running then.
  EXPECT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == NetHelperRecord(sandbox_); })) << sandbox_.PeerLog();
  EXPECT_TRUE(first->Running());
  // The closing wait ends the first launcher with its re-check unfinished: nothing is kept for the
  // next start.
  EXPECT_EQ(first->Wait(15s), 0);
  EXPECT_FALSE(std::filesystem::exists(sandbox_.update_info_cache()));
}

struct ClientCase {
  const char* name;
  bool ignores_close;
  int client_exit;  // exit code; 128 + 9 when terminated
};

class LauncherClientTest : public LauncherProcessTest, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(LauncherClientTest, RunningClientIsStoppedBeforeTheUpdate) {
  Sandbox::Copy("VantikoClient", sandbox_.root() / "VantikoClient");
  auto env = sandbox_.Environment();
  env["VANTIKO_PEER_LOG"] = (sandbox_.root() / "client.log").string();
  std::vector<std::string> args = {(sandbox_.root() / "VantikoClient").string()};
  if (GetParam().ignores_close) args.push_back("--ignore-close");
  Process client(args, env, sandbox_.root() / "client.out", sandbox_.root());
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(sandbox_.root() / "run" / "VantikoBasic.sock"); }));

  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true));
  auto launcher = sandbox_.StartLauncher();
  EXPECT_EQ(client.Wait(10s), GetParam().client_exit);
  EXPECT_NE(ReadFile(sandbox_.root() / "client.log").find("received 0 close\\0"), std::string::npos);
  // The update went on: the installer ran and ended the launcher.
  EXPECT_EQ(launcher->Wait(15s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.LauncherOutput().find("找到进程: VantikoClient"), std::string::npos);
  EXPECT_NE(sandbox_.SupportLog().find("] 找到进程: VantikoClient\n"), std::string::npos) << sandbox_.SupportLog();
  // The download reported its progress (the server announces the size) up to its end.
  EXPECT_NE(sandbox_.LauncherOutput().find("----P 100\n"), std::string::npos) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.SupportLog().find("] ----P 100\n"), std::string::npos) << sandbox_.SupportLog();
  EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << sandbox_.PeerLog();
}

INSTANTIATE_TEST_SUITE_P(Clients, LauncherClientTest,
                         ::testing::Values(ClientCase{"Closes", false, 0}, ClientCase{"IgnoresClose", true, 128 + 9}),
                         [](const ::testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

}  // namespace
