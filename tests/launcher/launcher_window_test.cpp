// The launcher window in this process, without a display: the update flow against the update server
// on loopback, the real installer peer and the real progress channel, observed on the window's own
// controls.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/launcher_messages.h"
#include "launcher_sandbox.h"
#include "toolkit/controls/progress.h"
#include "toolkit/loop/message_loop.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "ui/message_box.h"
#include "ui/skin_package.h"
#include "ui/window_base.h"

namespace {

using launcher_test::Sandbox;

using test_support::ThreadCount;

class LauncherWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer starts a helper thread of its own with the process's first thread: start it now, so
    // that counts of threads taken later see the launcher's workers only.
    std::thread([] {}).join();
    ::unsetenv("DISPLAY");
    ui::SkinBytes skin = ui::EmbeddedSkin();
    toolkit::SetResourceZip(skin.data, skin.size);
    for (const auto& [key, value] : sandbox_.Environment()) {
      if (key == "PATH" || key == "HOME") continue;
      const char* old = std::getenv(key.c_str());
      saved_env_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(key.c_str(), value.c_str(), 1);
    }
  }

  // Creates the launcher window as the process entry does; the decision is taken before this returns.
  // keys: the signing keys of the build it stands for.
  HWND CreateLauncher(const test_support::UpdateKeysText& keys = {}) {
    threads_before_launcher_ = ThreadCount();
    launcher_ = new launcher::CLauncher(net::UpdateKeys(keys.key, keys.next), /*rollout_bucket=*/0);
    hwnd_ = launcher_->Create(0, "launcher");
    return hwnd_;
  }

  // The launcher deletes itself with its window: it is only looked at while the window exists, so that
  // a test whose window closed unexpectedly fails instead of reading freed memory.
  launcher::CLauncher* Launcher() const { return toolkit::IsWindow(hwnd_) ? launcher_ : nullptr; }

  // Creates the launcher, which starts its update, and closes the window at once; the loop runs until
  // the window is gone.
  void CloseTheWindowWhileItUpdates() {
    HWND hwnd = CreateLauncher();
    ASSERT_TRUE(launcher_->IsUpdating());
    Launcher()->DestroyWindow();
    toolkit::RunMessageLoop();
    launcher_ = nullptr;
    EXPECT_FALSE(toolkit::IsWindow(hwnd));
  }

  // Dispatches this thread's messages until the condition holds or the window is gone.
  bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    HWND hwnd = hwnd_;
    toolkit::SetTimer(hwnd, 77, 20);  // wakes the loop to look at the condition
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool met = false;
    toolkit::RunNestedLoop([&] {
      met = toolkit::IsWindow(hwnd) && condition();
      return met || !toolkit::IsWindow(hwnd) || std::chrono::steady_clock::now() >= deadline;
    });
    if (toolkit::IsWindow(hwnd)) toolkit::KillTimer(hwnd, 77);
    return met;
  }

  std::string Status() {
    return Launcher() ? Launcher()->GetPaintManager().FindControl("Lab_Content")->GetText() : "(window gone)";
  }

  // The failure's status text is shown and reported once; nothing else happens: the window stays
  // open, and neither the installer nor the client is started.
  void ExpectFailureShownOnce(const char* status_id, const std::string& encoded_reason) {
    HWND hwnd = hwnd_;
    ASSERT_TRUE(RunUntil([&] { return Status() == toolkit::LookupText(status_id); })) << Status();
    ASSERT_TRUE(launcher_test::WaitFor([&] { return launcher_test::CountLines(sandbox_.Stats()) == 1; }));
    std::string stats = sandbox_.Stats();
    EXPECT_NE(stats.find("fail_reason=" + encoded_reason + "&"), std::string::npos) << stats;
    EXPECT_NE(stats.find("&source=update&"), std::string::npos) << stats;
    SettleLauncher();
    EXPECT_TRUE(toolkit::IsWindow(hwnd));
    EXPECT_EQ(launcher_test::CountLines(sandbox_.Stats()), 1u);
    EXPECT_EQ(sandbox_.PeerLog().find("float_i"), std::string::npos);
  }
  // Returns once the launcher can do nothing more by itself: every worker it started has ended (a
  // worker sends its result before it ends) and whatever was queued for the window has been handled.
  void SettleLauncher() {
    ASSERT_TRUE(RunUntil([&] { return ThreadCount() <= threads_before_launcher_; })) << "a worker never ended";
    // This thread's queue keeps its order: once a message posted now arrives, every earlier one has.
    struct Marker : toolkit::IMessageHandler {
      LRESULT HandleMessage(UINT, WPARAM, LPARAM) override {
        arrived = true;
        return 0;
      }
      bool arrived = false;
    } marker;
    HWND marker_window = toolkit::RegisterWindow(&marker);
    toolkit::PostMessage(marker_window, toolkit::WM_USER, 0, 0);
    toolkit::RunNestedLoop([&] { return marker.arrived; });
    toolkit::UnregisterWindow(marker_window);
  }

  int Progress() {
    if (Launcher() == nullptr) return -1;
    return static_cast<toolkit::CProgressUI*>(Launcher()->GetPaintManager().FindControl("prog_Update"))->GetValue();
  }

  void TearDown() override {
    if (Launcher() != nullptr) {
      Launcher()->DestroyWindow();
      // The window's end posted WM_QUIT; take it so that the next test starts with an empty queue.
      toolkit::RunMessageLoop();
    }
    for (const auto& [key, value] : saved_env_) {
      if (value)
        ::setenv(key.c_str(), value->c_str(), 1);
      else
        ::unsetenv(key.c_str());
    }
    ::unsetenv("VANTIKO_INSTALLER_SCRIPT");
  }

  // The installer's language follows LC_ALL, then LC_MESSAGES, then the sandbox's LANG: an inherited
  // LC_ALL or LC_MESSAGES would decide it.
  test_support::ScopedEnv lc_all_{"LC_ALL", nullptr};
  test_support::ScopedEnv lc_messages_{"LC_MESSAGES", nullptr};
  Sandbox sandbox_;
  launcher::CLauncher* launcher_ = nullptr;
  HWND hwnd_ = 0;
  size_t threads_before_launcher_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(LauncherWindowTest, ForcedUpdateFollowsTheInstallerThroughTheChannel) {
  launcher_test::WriteFile(sandbox_.root() / "script.txt",
                           R"({"Name":"InstallSilence","Style":0,"Param":100})"
                           "\n"
                           R"({"Name":"InstallSilence","Style":1,"Param":40})"
                           "\n"
                           R"({"Name":"InstallSilence","Style":4,"sParam":"v:3/10[net driver]"})"
                           "\n");
  ::setenv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").c_str(), 1);
  std::string hash = Sandbox::Md5Of(sandbox_.packages_dir() / "VantikoInstaller");
  for (char& c : hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true, "新版本说明", hash));

  HWND hwnd = CreateLauncher();
  ASSERT_NE(hwnd, 0u);
  EXPECT_TRUE(launcher_->IsUpdating());
  const std::string component_status = "正在安装最新的驱动组件 ...    [net driver]";
  ASSERT_TRUE(RunUntil([&] { return Status() == component_status; })) << Status();
  EXPECT_EQ(Progress(), 37);

  // The installer got its eight arguments: the launcher folder without its trailing "/", the fixed
  // values, the channel and the language of LANG=zh_CN.
  std::string expected_args =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "\n0\n1\n1\n<channel>\n0\n1\n0\n";
  std::string log = sandbox_.PeerLog();
  EXPECT_NE(launcher_test::MaskChannels(log).find(expected_args), std::string::npos) << log;
  EXPECT_TRUE(sandbox_.Stats().empty());

  // The installer's "finished" closes the window, which ends the message loop.
  toolkit::PostMessage(hwnd, launcher::WM_INSTALL_FINISHED, 0, 0);
  EXPECT_EQ(toolkit::RunMessageLoop(), 0);
  EXPECT_FALSE(toolkit::IsWindow(hwnd));
  launcher_ = nullptr;
}

TEST_F(LauncherWindowTest, RangeZeroKeepsTheBarButShowsTheStatus) {
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "missing-package", true, "", "00"));
  HWND hwnd = CreateLauncher();
  ASSERT_TRUE(RunUntil([&] { return Status() == toolkit::LookupText("txt_02"); }));
  toolkit::SendMessage(hwnd, launcher::WM_INSTALL_RANGE, 0, 0);
  toolkit::SendMessage(hwnd, launcher::WM_INSTALL_PROGRESS, 5, 0);
  EXPECT_EQ(Progress(), 0);
  EXPECT_EQ(Status(), "正在释放文件 ...");
  toolkit::SendMessage(hwnd, launcher::WM_INSTALL_WAITING, 0, 0);
  EXPECT_EQ(Status(), "正在安装, 大概需要20秒, 请耐心等待 ...");
}

// The download's progress reaches the bar as it arrives (400 bytes a second: a quarter a step).
TEST_F(LauncherWindowTest, TheDownloadsProgressReachesTheBar) {
  launcher_test::WriteFile(sandbox_.packages_dir() / "slow.bin", std::string(400, 'x'));
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "slow.bin", true),
                       {"slow:/packages/slow.bin"});
  CreateLauncher();
  EXPECT_TRUE(RunUntil([&] { return Progress() >= 50 && Progress() < 100; })) << Progress() << " " << Status();
}

// An installer's error message shows its code in a box over the window, except the code the
// installer uses for what needs no telling (5); the window stays either way.
TEST_F(LauncherWindowTest, InstallerErrorsShowTheirCodeExceptTheIgnoredOne) {
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "missing-package", true, "", "00"));
  HWND hwnd = CreateLauncher();
  ASSERT_TRUE(RunUntil([&] { return Status() == toolkit::LookupText("txt_02"); })) << Status();
  // Looks for a box while the error's handler runs: a box runs its own loop, which takes this message.
  struct BoxCatcher : toolkit::IMessageHandler {
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override {
      arrived = true;
      if (auto* box = dynamic_cast<ui::MessageBoxW*>(toolkit::CWindowWnd::FindWindowOfClass(ui::kWindowClassName))) {
        text = box->GetPaintManager().FindControl("Lab_Content")->GetText();
        box->Close(0);
      }
      return 0;
    }
    bool arrived = false;
    std::string text;
  };
  const std::pair<int, std::string> cases[] = {
      {5, ""},
      {7, "安装失败，请重试。错误码：7"},
      {0, "安装失败，请重试。错误码：0"},
      {-3, "安装失败，请重试。错误码：-3"},
  };
  for (const auto& [code, shown] : cases) {
    BoxCatcher catcher;
    HWND catcher_window = toolkit::RegisterWindow(&catcher);
    toolkit::PostMessage(catcher_window, toolkit::WM_USER, 0, 0);
    toolkit::SendMessage(hwnd, launcher::WM_INSTALL_ERROR, static_cast<WPARAM>(code), 0);
    toolkit::RunNestedLoop([&] { return catcher.arrived; });
    toolkit::UnregisterWindow(catcher_window);
    EXPECT_EQ(catcher.text, shown) << code;
    EXPECT_TRUE(toolkit::IsWindow(hwnd)) << code;
  }
}

// The failure report goes to a statistics server that never answers. The window shows the failure
// and closes at once; the report's own limit (10 s) is well above the guard, so a window that waited
// for the report fails here.
TEST_F(LauncherWindowTest, HungStatisticsServerNeitherDelaysTheFailureNorTheClose) {
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "missing-package", true, "", "00"),
                       {"stall:/statistics/create"});
  const auto start = std::chrono::steady_clock::now();
  HWND hwnd = CreateLauncher();
  ASSERT_TRUE(RunUntil([&] { return Status() == toolkit::LookupText("txt_02"); }, std::chrono::seconds(5))) << Status();
  toolkit::PostMessage(hwnd, toolkit::WM_CLOSE, 0, 0);
  EXPECT_EQ(toolkit::RunMessageLoop(), 0);
  EXPECT_FALSE(toolkit::IsWindow(hwnd));
  launcher_ = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The client ignores the close request, so stopping it takes a while; the window is closed meanwhile.
// The stop still ends the client, and nothing follows it: no download, no report.
TEST_F(LauncherWindowTest, WindowClosedWhileTheClientIsStoppedStartsNothingAfterwards) {
  Sandbox::Copy("VantikoClient", sandbox_.root() / "VantikoClient");
  auto env = sandbox_.Environment();
  env["VANTIKO_PEER_LOG"] = (sandbox_.root() / "client.log").string();
  launcher_test::Process client({(sandbox_.root() / "VantikoClient").string(), "--ignore-close"}, env,
                                sandbox_.root() / "client.out", sandbox_.root());
  ASSERT_TRUE(
      launcher_test::WaitFor([&] { return std::filesystem::exists(sandbox_.root() / "run" / "VantikoBasic.sock"); }));
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true));

  const size_t threads_before = ThreadCount();
  ASSERT_NO_FATAL_FAILURE(CloseTheWindowWhileItUpdates());

  EXPECT_EQ(client.Wait(std::chrono::seconds(20)), 128 + 9);
  // The stopping worker has ended, having touched nothing of the gone window (ASan would tell).
  EXPECT_TRUE(launcher_test::WaitFor([&] { return ThreadCount() <= threads_before; }));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache()));
  EXPECT_TRUE(sandbox_.Stats().empty());
}

// A cached 256 MiB installer is being digested when the window is closed: the digest's worker ends
// without reaching the gone window, and nothing of the update follows (no download, no report).
TEST_F(LauncherWindowTest, WindowClosedDuringTheDigestStartsNothingAfterwards) {
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true));
  launcher_test::WriteFile(sandbox_.update_info_cache(),
                           sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true, "",
                                           "0123456789abcdef0123456789abcdef"));
  launcher_test::WriteFile(sandbox_.installer_cache(), "");
  std::filesystem::resize_file(sandbox_.installer_cache(), size_t{256} << 20);
  for (const auto& file : {sandbox_.installer_cache(), sandbox_.update_info_cache()}) ::chmod(file.c_str(), 0600);

  const size_t threads_before = ThreadCount();
  ASSERT_NO_FATAL_FAILURE(CloseTheWindowWhileItUpdates());

  EXPECT_TRUE(launcher_test::WaitFor([&] { return ThreadCount() <= threads_before; }));
  EXPECT_EQ(sandbox_.PackageRanges(), "");
  EXPECT_TRUE(sandbox_.Stats().empty());
  EXPECT_TRUE(sandbox_.PeerLog().empty());
}

struct EndCase {
  const char* name;
  const char* end_mode;  // VANTIKO_INSTALLER_END
  bool closes;           // else: the failure is shown and reported, and the window stays
};

class LauncherInstallerEndTest : public LauncherWindowTest, public ::testing::WithParamInterface<EndCase> {};

// The installer ends without its finished message; after the channel stayed quiet, its end decides.
TEST_P(LauncherInstallerEndTest, TheInstallersEndDecides) {
  launcher_test::WriteFile(sandbox_.root() / "script.txt", R"({"Name":"InstallSilence","Style":0,"Param":100})"
                                                           "\n");
  test_support::ScopedEnv script("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
  test_support::ScopedEnv end("VANTIKO_INSTALLER_END", GetParam().end_mode);
  sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true));
  HWND hwnd = CreateLauncher();
  if (GetParam().closes) {
    EXPECT_EQ(toolkit::RunMessageLoop(), 0);
    EXPECT_FALSE(toolkit::IsWindow(hwnd));
    launcher_ = nullptr;
    EXPECT_TRUE(sandbox_.Stats().empty());
    return;
  }
  ASSERT_TRUE(RunUntil([&] { return Status() == toolkit::LookupText("txt_04"); })) << Status();
  ASSERT_TRUE(launcher_test::WaitFor([&] { return launcher_test::CountLines(sandbox_.Stats()) == 1; }));
  EXPECT_NE(sandbox_.Stats().find("fail_reason=%E6%9B%B4%E6%96%B0%E5%A4%B1%E8%B4%A5&"), std::string::npos);
  EXPECT_TRUE(toolkit::IsWindow(hwnd));
}

INSTANTIATE_TEST_SUITE_P(Ends, LauncherInstallerEndTest,
                         ::testing::Values(EndCase{"ExitZero", "exit:0", true}, EndCase{"ExitOne", "exit:1", false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  const char* package;  // served file; "" for none (404)
  const char* content;  // its bytes
  bool wrong_hash;
  const char* status_id;
  const char* encoded_reason;  // fail_reason as it arrives in the form body
};

class LauncherFailureTest : public LauncherWindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LauncherFailureTest, ShowsItsTextReportsOnceAndStaysOpen) {
  const FailureCase& c = GetParam();
  std::string hash = "0123456789abcdef0123456789abcdef";
  if (*c.package != '\0') {
    launcher_test::WriteFile(sandbox_.packages_dir() / c.package, c.content);
    if (!c.wrong_hash) hash = Sandbox::Md5Of(sandbox_.packages_dir() / c.package);
  }
  sandbox_.StartServer(
      sandbox_.Answer(test_support::NewerVersionCode(), *c.package ? c.package : "absent", true, "", hash));
  CreateLauncher();
  ExpectFailureShownOnce(c.status_id, c.encoded_reason);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LauncherFailureTest,
    ::testing::Values(FailureCase{"DigestMismatch", "package.bin", "not the announced installer", true, "txt_03",
                                  "%E6%9B%B4%E6%96%B0%E5%8C%85%E6%A0%A1%E9%AA%8C%E5%A4%B1%E8%B4%A5"},
                      FailureCase{"NotFound", "", "", false, "txt_02", "%E4%B8%8B%E8%BD%BD%E5%A4%B1%E8%B4%A5"},
                      FailureCase{"StartRefused", "not-a-program", "this text is no executable\n", false, "txt_04",
                                  "%E6%9B%B4%E6%96%B0%E5%A4%B1%E8%B4%A5"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

constexpr char kDigestMismatchReason[] = "%E6%9B%B4%E6%96%B0%E5%8C%85%E6%A0%A1%E9%AA%8C%E5%A4%B1%E8%B4%A5";

// A build with the tests' keys: the release statement the answer carries, as the signing command made
// it or as someone changed it since. Each case's answer is for a newer release of VantikoInstaller
// (forced, so that no question is asked) unless it says otherwise.
struct StatementCase {
  const char* name;
  // The answer; it may prepare the sandbox (packages, the cache) first.
  std::string (*answer)(Sandbox& sandbox);
  bool runs;
};

const test_support::UpdateKeysText kTestKeys{test_support::kTestUpdatePublicKey,
                                             test_support::kTestNextUpdatePublicKey};

std::string Newer() { return test_support::NewerVersionCode(); }
std::string Above(const std::string& code, int by) { return std::to_string(std::stoul(code) + by); }

std::string SignedAnswer(Sandbox& s, const test_support::ReleaseToSign& release) {
  return s.Answer(release.version_code, "VantikoInstaller", true, "", "",
                  s.SignedOf("VantikoInstaller", release).Json());
}

// The members as signed, with one of them replaced by text.
std::string AnswerWithMember(Sandbox& s, std::string test_support::SignedMembers::*member, const std::string& text) {
  test_support::SignedMembers members = s.SignedOf("VantikoInstaller", {Newer()});
  members.*member = text;
  return s.Answer(Newer(), "VantikoInstaller", true, "", "", members.Json());
}

class SignedUpdateTest : public LauncherWindowTest, public ::testing::WithParamInterface<StatementCase> {};

TEST_P(SignedUpdateTest, OnlyAStatementThatHoldsRunsAndAnyOtherFailsTheGate) {
  sandbox_.StartServer(GetParam().answer(sandbox_));
  CreateLauncher(kTestKeys);
  if (GetParam().runs) {
    EXPECT_TRUE(RunUntil([&] { return !launcher_test::RecordedChannel(sandbox_.PeerLog()).empty(); }));
    EXPECT_TRUE(sandbox_.Stats().empty());
    return;
  }
  ExpectFailureShownOnce("txt_03", kDigestMismatchReason);
  EXPECT_EQ(sandbox_.PeerLog(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SignedUpdateTest,
    ::testing::Values(
        StatementCase{"AsSigned", [](Sandbox& s) { return SignedAnswer(s, {Newer()}); }, true},
        StatementCase{"ByTheNextKey",
                      [](Sandbox& s) {
                        return SignedAnswer(s, {Newer(), true, 30, test_support::kTestNextSigningKeyPem});
                      },
                      true},
        StatementCase{"ByAThirdKey",
                      [](Sandbox& s) {
                        return SignedAnswer(s, {Newer(), true, 30, test_support::kThirdSigningKeyPem});
                      },
                      false},
        StatementCase{"AnOlderReleaseReplayedUnderARaisedVersion",
                      [](Sandbox& s) {
                        return s.Answer("4000000000", "VantikoInstaller", true, "", "",
                                        s.SignedOf("VantikoInstaller", {Newer()}).Json());
                      },
                      false},
        StatementCase{"TheForcedFlagFlipped",
                      [](Sandbox& s) {
                        return s.Answer(Newer(), "VantikoInstaller", true, "", "",
                                        s.SignedOf("VantikoInstaller", {Newer(), false}).Json());
                      },
                      false},
        StatementCase{"AChangedSize",
                      [](Sandbox& s) {
                        test_support::SignedMembers members = s.SignedOf("VantikoInstaller", {Newer()});
                        members.size = Above(members.size, 1);
                        return s.Answer(Newer(), "VantikoInstaller", true, "", "", members.Json());
                      },
                      false},
        StatementCase{"AFileLongerThanSigned",
                      [](Sandbox& s) {
                        // The signed installer and more: its own digest, the members of the signed bytes.
                        launcher_test::WriteFile(
                            s.packages_dir() / "longer",
                            launcher_test::ReadFile(s.packages_dir() / "VantikoInstaller") + std::string(1 << 20, '#'));
                        return s.Answer(Newer(), "longer", true, "", "",
                                        s.SignedOf("VantikoInstaller", {Newer()}).Json());
                      },
                      false},
        StatementCase{"Expired",
                      [](Sandbox& s) {
                        return SignedAnswer(s, {Newer(), true, -1});
                      },
                      false},
        StatementCase{"BelowTheKeptFloor",
                      [](Sandbox& s) {
                        launcher_test::WriteFile(s.cache_dir() / "Vantiko_release_floor.txt", Above(Newer(), 1) + "\n");
                        ::chmod((s.cache_dir() / "Vantiko_release_floor.txt").c_str(), 0600);
                        return SignedAnswer(s, {Newer()});
                      },
                      false},
        StatementCase{"AVersionCodeOutOfForm",
                      [](Sandbox& s) {
                        return s.Answer("0" + Newer(), "VantikoInstaller", true, "", "",
                                        s.SignedOf("VantikoInstaller", {Newer()}).Json());
                      },
                      false},
        StatementCase{"SizeAsText",
                      [](Sandbox& s) {
                        return AnswerWithMember(s, &test_support::SignedMembers::size,
                                                "\"" + s.SignedOf("VantikoInstaller", {Newer()}).size + "\"");
                      },
                      false},
        StatementCase{"SizeNegative",
                      [](Sandbox& s) { return AnswerWithMember(s, &test_support::SignedMembers::size, "-1"); }, false},
        StatementCase{"SizeFractional",
                      [](Sandbox& s) { return AnswerWithMember(s, &test_support::SignedMembers::size, "1.5"); }, false},
        StatementCase{
            "ExpiresAsText",
            [](Sandbox& s) { return AnswerWithMember(s, &test_support::SignedMembers::expires, R"("soon")"); }, false},
        StatementCase{"ExpiresNull",
                      [](Sandbox& s) { return AnswerWithMember(s, &test_support::SignedMembers::expires, "null"); },
                      false},
        StatementCase{"SignatureNotAString",
                      [](Sandbox& s) { return AnswerWithMember(s, &test_support::SignedMembers::signature, "42"); },
                      false},
        StatementCase{"SignatureNotBase64",
                      [](Sandbox& s) {
                        return AnswerWithMember(s, &test_support::SignedMembers::signature, R"("not a signature!")");
                      },
                      false},
        StatementCase{"SignatureOfTheBareDigest",
                      [](Sandbox& s) {
                        return AnswerWithMember(s, &test_support::SignedMembers::signature,
                                                std::string("\"") + test_support::kAbcSignature + "\"");
                      },
                      false},
        StatementCase{"NoMembers", [](Sandbox& s) { return s.Answer(Newer(), "VantikoInstaller", true); }, false}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return std::string(info.param.name); });

// The release that passed is the floor from then on.
TEST_F(LauncherWindowTest, ASignedReleaseThatPassedIsTheFloorFromThenOn) {
  sandbox_.StartServer(SignedAnswer(sandbox_, {Newer()}));
  CreateLauncher(kTestKeys);
  EXPECT_TRUE(RunUntil([&] { return !launcher_test::RecordedChannel(sandbox_.PeerLog()).empty(); }));
  EXPECT_EQ(launcher_test::ReadFile(sandbox_.cache_dir() / "Vantiko_release_floor.txt"), Newer() + "\n");
}

// The bytes past the signed size are never written: the download stops there, as the gate's failure,
// and its file goes.
TEST_F(LauncherWindowTest, ADownloadStopsAtTheSignedSize) {
  const std::string installer = launcher_test::ReadFile(sandbox_.packages_dir() / "VantikoInstaller");
  launcher_test::WriteFile(sandbox_.packages_dir() / "longer", installer + std::string(64 << 20, '#'));
  sandbox_.StartServer(
      sandbox_.Answer(Newer(), "longer", true, "", "", sandbox_.SignedOf("VantikoInstaller", {Newer()}).Json()));
  CreateLauncher(kTestKeys);
  ExpectFailureShownOnce("txt_03", kDigestMismatchReason);
  EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache()));
  EXPECT_EQ(sandbox_.PackageRanges(), "-\n") << "tried once";
}

TEST_F(LauncherWindowTest, ABuildWithoutAKeyIgnoresTheStatementsMembers) {
  sandbox_.StartServer(sandbox_.Answer(Newer(), "VantikoInstaller", true, "", "",
                                       R"("Size":"x","Expires":-1,"Signature":"not a signature")"));
  CreateLauncher();
  EXPECT_TRUE(RunUntil([&] { return !launcher_test::RecordedChannel(sandbox_.PeerLog()).empty(); }));
  EXPECT_TRUE(sandbox_.Stats().empty());
  EXPECT_FALSE(std::filesystem::exists(sandbox_.cache_dir() / "Vantiko_release_floor.txt"));
}

}  // namespace
