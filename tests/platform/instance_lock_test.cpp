#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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

  // Starts a process that takes the lock, and returns once it holds it.
  pid_t StartHolder(const std::string& name) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
      char result = platform::AcquireInstanceLock(name) == InstanceLockResult::kFirstInstance ? 'y' : 'n';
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

}  // namespace
