#include "platform/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

class SharedMemoryTest : public testing::Test {
 protected:
  void SetUp() override { name_ = "VantikoTest-" + std::to_string(::getpid()); }
  void TearDown() override { platform::SharedMemoryRegion::Unlink(name_); }
  std::string name_;
};

TEST_F(SharedMemoryTest, CreatedSparsePrivateAndSeenByAnotherProcess) {
  auto region = platform::SharedMemoryRegion::OpenOrCreate(name_, 102400000);
  ASSERT_TRUE(region.valid());
  EXPECT_EQ(region.size(), 102400000u);
  struct stat st;
  ASSERT_EQ(::stat(("/dev/shm/" + name_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);  // sparse: nothing written, nothing used
  std::strcpy(region.data(), "from parent");

  pid_t pid = ::fork();
  if (pid == 0) {
    // The existing region is used at its own size, whatever size the opener asks for.
    auto other = platform::SharedMemoryRegion::OpenOrCreate(name_, 4096);
    bool ok = other.valid() && other.size() == 102400000u && std::strcmp(other.data(), "from parent") == 0;
    if (ok) std::strcpy(other.data() + other.size() - 6, "child");
    ::_exit(ok ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(region.data() + region.size() - 6, "child");
}

TEST_F(SharedMemoryTest, UnusableRegionsAreInvalid) {
  // Nothing to open and nothing to create.
  EXPECT_FALSE(platform::SharedMemoryRegion::OpenOrCreate(name_, 0).valid());
  // An existing region of size zero.
  int fd = ::shm_open(("/" + name_).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(platform::SharedMemoryRegion::OpenOrCreate(name_, 4096).valid());
  // A name the system cannot take.
  EXPECT_FALSE(platform::SharedMemoryRegion::OpenOrCreate("a/b", 4096).valid());
}

TEST_F(SharedMemoryTest, MappingOutlivesTheNameAndMovesWithTheObject) {
  auto region = platform::SharedMemoryRegion::OpenOrCreate(name_, 4096);
  ASSERT_TRUE(region.valid());
  EXPECT_TRUE(platform::SharedMemoryRegion::Unlink(name_));
  EXPECT_FALSE(platform::SharedMemoryRegion::Unlink(name_));
  region.data()[0] = 'x';
  platform::SharedMemoryRegion moved = std::move(region);
  EXPECT_FALSE(region.valid());
  ASSERT_TRUE(moved.valid());
  EXPECT_EQ(moved.data()[0], 'x');
  // A new region of the same name is a different one.
  auto fresh = platform::SharedMemoryRegion::OpenOrCreate(name_, 4096);
  ASSERT_TRUE(fresh.valid());
  EXPECT_EQ(fresh.data()[0], '\0');
}

}  // namespace
