#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/require.h"
#include "support/stranger.h"

namespace fs = std::filesystem;
using platform::InstanceLockResult;

namespace {

class InstanceLockTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantiko-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts a process that takes the lock (in the runtime folder unless told there is none), and
  // returns once it holds it.
  pid_t StartHolder(const std::string& name, bool runtime_folder = true) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
      const InstanceLockResult lock =
          runtime_folder ? platform::AcquireInstanceLock(name) : platform::AcquireInstanceLock(name, std::nullopt);
      char result = lock == InstanceLockResult::kFirstInstance ? 'y' : 'n';
      if (::write(ready[1], &result, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char result = 0;
    bool held = ::read(ready[0], &result, 1) == 1 && result == 'y';
    ::close(ready[0]);
    return held ? pid : -1;
  }
  static void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::string root_;
};

TEST_F(InstanceLockTest, SecondInstanceSeesTheFirstUntilItDies) {
  pid_t holder = StartHolder("VantikoLuancher");
  ASSERT_GT(holder, 0);
  struct stat st;
  ASSERT_EQ(::stat((root_ + "/VantikoLuancher.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(platform::AcquireInstanceLock("VantikoLuancher"), InstanceLockResult::kAlreadyRunning);
  // A killed instance leaves no stale lock behind.
  Kill(holder);
  EXPECT_EQ(platform::AcquireInstanceLock("VantikoLuancher"), InstanceLockResult::kFirstInstance);
}

TEST_F(InstanceLockTest, LockOfAnotherNameIsIndependent) {
  pid_t holder = StartHolder("one");
  ASSERT_GT(holder, 0);
  EXPECT_EQ(platform::AcquireInstanceLock("two"), InstanceLockResult::kFirstInstance);
  Kill(holder);
}

TEST_F(InstanceLockTest, NoUsableLockFileMeansWeRun) {
  // A folder in place of the lock file: nothing can be locked, and the launcher still starts.
  fs::create_directory(root_ + "/blocked.lock");
  EXPECT_EQ(platform::AcquireInstanceLock("blocked"), InstanceLockResult::kFirstInstance);
}

// Every runtime folder squatted: one instance still holds, through a name of the abstract socket
// namespace, which vanishes with its holder. A stranger who takes that name first is not taken for a
// running launcher.
TEST_F(InstanceLockTest, WithoutARuntimeFolderOneInstanceStillHolds) {
  const std::string name = "vantiko-lock-test-" + std::to_string(::getpid());
  pid_t holder = StartHolder(name, false);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(platform::AcquireInstanceLock(name, std::nullopt), InstanceLockResult::kAlreadyRunning);
  EXPECT_EQ(platform::AcquireInstanceLock(name, std::nullopt), InstanceLockResult::kAlreadyRunning);
  Kill(holder);

  SKIP_UNLESS(test_support::CanActAsStranger());
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  pid_t squatter = ::fork();
  if (squatter == 0) {
    // The stranger listens at the name this user's launcher would take.
    const std::string text = name + "-" + std::to_string(::geteuid());
    if (::setresgid(test_support::kStrangerId, test_support::kStrangerId, test_support::kStrangerId) != 0 ||
        ::setresuid(test_support::kStrangerId, test_support::kStrangerId, test_support::kStrangerId) != 0)
      ::_exit(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, text.data(), text.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) ::_exit(1);
    if (::write(ready[1], "y", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char result = 0;
  ASSERT_EQ(::read(ready[0], &result, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(platform::AcquireInstanceLock(name, std::nullopt), InstanceLockResult::kFirstInstance);
  Kill(squatter);
}

}  // namespace
