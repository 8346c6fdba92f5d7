// The launcher on a real X server (the suite runs under Xvfb), answered with xdotool as a user would:
// the update question appears over the hidden launcher; Return takes the update, the second button
// declines it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_sandbox.h"

extern char** environ;

namespace {

using launcher_test::Sandbox;
using launcher_test::WaitFor;
using namespace std::chrono_literals;

// Runs a program (no shell) and returns its standard output; empty on failure.
std::string Capture(std::vector<std::string> args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const bool started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while (started && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  if (started) ::waitpid(pid, nullptr, 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class LauncherX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    if (Capture({"xdotool", "version"}).empty()) GTEST_SKIP() << "xdotool missing";
    sandbox_.SetEnv("DISPLAY", display);
    if (const char* authority = std::getenv("XAUTHORITY")) sandbox_.SetEnv("XAUTHORITY", authority);
    launcher_test::WriteFile(sandbox_.root() / "script.txt",
                             R"({"Name":"InstallSilence","Style":0,"Param":100})" "\n"
                             R"({"Name":"InstallSilence","Style":3,"Param":0})" "\n");
    sandbox_.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
    sandbox_.StartServer(sandbox_.Answer("1210", "VantikoInstaller", false, "新版本"));
    launcher_ = sandbox_.StartLauncher();
    // The question's title is its caption, "msg_Notice" of the Chinese texts.
    question_ = Capture({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Vantiko助手$"});
    ASSERT_FALSE(question_.empty()) << sandbox_.LauncherOutput();
  }

  Sandbox sandbox_;
  std::unique_ptr<launcher_test::Process> launcher_;
  std::string question_;
};

TEST_F(LauncherX11Test, ReturnTakesTheUpdate) {
  EXPECT_NE(("\n" + Capture({"xdotool", "search", "--class", "^VantikoLauncher$"}) + "\n").find("\n" + question_ + "\n"),
            std::string::npos);
  Capture({"xdotool", "key", "--window", question_, "Return"});
  // The installer ran with the launcher folder and ended the launcher.
  EXPECT_EQ(launcher_->Wait(20s), 0) << sandbox_.LauncherOutput();
  EXPECT_NE(sandbox_.PeerLog().find(sandbox_.app_dir().string() + "\n0\n1\n1\nVantikoLauncher\n"), std::string::npos)
      << sandbox_.PeerLog();
}

TEST_F(LauncherX11Test, TheSecondButtonStartsTheClientAndEnds) {
  // Kind 4 places its second button at x 230 of the button row: the window's (245..335, 175..207).
  Capture({"xdotool", "mousemove", "--window", question_, "--sync", "290", "191", "click", "1"});
  EXPECT_EQ(launcher_->Wait(20s), 0) << sandbox_.LauncherOutput();
  EXPECT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == sandbox_.app_dir().string() + "\n-with\nfloat_i\n"; }))
      << sandbox_.PeerLog();
  EXPECT_FALSE(std::filesystem::exists(sandbox_.installer_cache()));
}

}  // namespace
