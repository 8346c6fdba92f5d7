// The message box on a real X server (a private Xvfb), driven with xdotool as a user would. The box
// runs in a child process (fork) whose exit code is the box's result.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "message_box_driver.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "ui/message_box.h"
#include "ui_fixture.h"

namespace ui {
namespace {

using test_support::Capture;
using test_support::FirstLine;

// Waits for the child's exit code, at most `seconds` (then it is killed).
int WaitExit(pid_t pid, int seconds) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd ready{fd, POLLIN, 0};
  if (fd < 0 || poll(&ready, 1, seconds * 1000) != 1) kill(pid, SIGKILL);
  if (fd >= 0) close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MessageBoxX11Test : public ::testing::Test {
 protected:
  // A server of the test's own, so that windows of tests running at the same time can neither cover
  // the box nor vanish under xdotool's window scan.
  void SetUp() override { SKIP_UNLESS(test_support::UsePrivateXServerAndXdotool()) << "needs Xvfb and xdotool"; }

  // Starts a child that shows a box of `kind` with a caption of its own (other tests may show windows
  // of the same class on this display); returns its pid and the X window id of the box.
  pid_t StartBox(int kind, std::string& window_id, std::string& caption) {
    caption = "box-" + std::to_string(getpid()) + "-" + std::to_string(++boxes_);
    const pid_t pid = fork();
    if (pid == 0) {
      testing::UseEmbeddedSkin(false);
      _exit(ShowMessageBox(0, "检测到软件新版本，是否升级？", caption, kind));
    }
    // --sync waits until the window is mapped; the timeout bounds a box that never comes.
    window_id = FirstLine(
        Capture({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + caption + "$"}));
    child_ = pid;
    return pid;
  }

  // A child left behind by a failed assertion.
  void TearDown() override {
    if (child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  int boxes_ = 0;
  pid_t child_ = 0;
};

TEST_F(MessageBoxX11Test, AppearsWithTheClassAndLayoutSizeAndReturnGivesYes) {
  std::string id, caption;
  const pid_t pid = StartBox(4, id, caption);
  ASSERT_FALSE(id.empty()) << "the box did not appear";
  const std::string of_class = Capture({"xdotool", "search", "--class", "^VantikoLauncher$"});
  EXPECT_NE(of_class.find(id + "\n"), std::string::npos) << "WM_CLASS is not VantikoLauncher";
  const std::string geometry = Capture({"xdotool", "getwindowgeometry", id});
  EXPECT_NE(geometry.find("450x250"), std::string::npos) << geometry;
  EXPECT_EQ(Capture({"xdotool", "getwindowname", id}), caption + "\n");
  Capture({"xdotool", "key", "--window", id, "Return"});
  EXPECT_EQ(WaitExit(pid, 20), kMsgYes);
}

TEST_F(MessageBoxX11Test, ClickOnTheSecondButtonGivesNo) {
  std::string id, caption;
  const pid_t pid = StartBox(4, id, caption);
  ASSERT_FALSE(id.empty());
  const std::optional<POINT> second = testing::MessageBoxButtonCentre(kBoxYesNo, 1);
  ASSERT_TRUE(second);
  Capture({"xdotool", "mousemove", "--window", id, "--sync", std::to_string(second->x), std::to_string(second->y),
           "click", "1"});
  EXPECT_EQ(WaitExit(pid, 20), kMsgNo);
}

}  // namespace
}  // namespace ui
