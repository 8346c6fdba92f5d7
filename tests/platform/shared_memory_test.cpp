/*
 * Checks named shared memory through its whole life: created, opened by name from a second
 * process, unlinked, and still usable through a region already held. The fixture supplies one name
 * per test process and unlinks it after each test, because a name left behind would outlive the
 * process and make the next creation fail. Reads and writes are tried at both ends of a region.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

class SharedMemoryTest : public testing::Test {
 protected:
  // Names are shared by the whole system; the pid keeps test processes running side by side apart.
  void SetUp() override { name_ = "VantikoTest-" + std::to_string(::getpid()); }
  void TearDown() override { platform::SharedMemoryRegion::Unlink(name_); }
  std::string name_;
};

TEST_F(SharedMemoryTest, CreatedSparsePrivateAndSeenByAnotherProcess) {
  auto region = platform::SharedMemoryRegion::CreateNew(name_, 102400000);
  ASSERT_TRUE(region.valid());
  EXPECT_EQ(region.size(), 102400000u);
  struct stat st;
  // Linux shows shared memory objects as files in /dev/shm, so stat gives their mode and the
  // blocks in use.
  ASSERT_EQ(::stat(("/dev/shm/" + name_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);  // sparse: nothing written, nothing used
  ASSERT_TRUE(region.Write(0, "from parent"));

  pid_t pid = ::fork();
  // The child leaves by _exit and never returns into gtest, where TearDown would unlink the name
  // under the parent.
  if (pid == 0) {
    auto other = platform::SharedMemoryRegion::OpenExisting(name_);
    bool ok = other.valid() && other.size() == 102400000u && other.Read(0, 11) == "from parent";
    ok = ok && other.Write(other.size() - 5, "child");
    ::_exit(ok ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  // The offset is 102399995, so only 5 of the 100 bytes asked for exist.
  EXPECT_EQ(region.Read(region.size() - 5, 100), "child");  // stops at the end
}

TEST_F(SharedMemoryTest, AnExistingNameIsNeverTakenOver) {
  // Whoever made it, at whatever size: creating fails, and only an opener gets it.
  int fd = ::shm_open(("/" + name_).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(platform::SharedMemoryRegion::CreateNew(name_, 4096).valid());
  auto opened = platform::SharedMemoryRegion::OpenExisting(name_);
  ASSERT_TRUE(opened.valid());
  // shm_open makes an object of size 0, and nothing has resized it.
  EXPECT_EQ(opened.size(), 0u);
  EXPECT_EQ(opened.Read(0, 10), "");
  // Nothing to open, and a name the system cannot take.
  platform::SharedMemoryRegion::Unlink(name_);
  EXPECT_FALSE(platform::SharedMemoryRegion::OpenExisting(name_).valid());
  EXPECT_FALSE(platform::SharedMemoryRegion::CreateNew("a/b", 4096).valid());
}

TEST_F(SharedMemoryTest, RegionOutlivesItsName) {
  auto region = platform::SharedMemoryRegion::CreateNew(name_, 4096);
  ASSERT_TRUE(region.valid());
  EXPECT_TRUE(platform::SharedMemoryRegion::Unlink(name_));
  EXPECT_FALSE(platform::SharedMemoryRegion::Unlink(name_));
  EXPECT_TRUE(region.Write(0, "x"));
  EXPECT_EQ(region.Read(0, 1), "x");
  // A new region of the same name is a different one.
  auto fresh = platform::SharedMemoryRegion::CreateNew(name_, 4096);
  ASSERT_TRUE(fresh.valid());
  // New shared memory reads as zeros, so the "x" written before would show up if the old object
  // were reused.
  EXPECT_EQ(fresh.Read(0, 1), std::string(1, '\0'));
}

}  // namespace
