#include "net/digest_follower.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

using test_support::TempFolder;
using test_support::ThreadCount;

// A file being written, the way a download writes it: pieces appended through its own descriptor.
class DigestFollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    threads_before_ = test_support::ThreadCountBaseline();
    fd_ = ::open((dir_ / "file").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }

  // Appends `size` bytes of a pattern seeded with `seed` (from one buffer: the test's own memory stays
  // flat too); the file's size afterwards.
  uint64_t Append(size_t size, unsigned seed) {
    buffer_.resize(size);
    for (char& c : buffer_) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(::pwrite(fd_, buffer_.data(), size, Size()), static_cast<ssize_t>(size));
    return Size();
  }
  off_t Size() const { return ::lseek(fd_, 0, SEEK_END); }
  // The digests of the file as it is now, computed afterwards in one read.
  net::Digests OfTheFile(net::DigestSet set = net::DigestSet::kMd5) const { return net::DigestFile(fd_, set); }

  TempFolder dir_;
  int fd_ = -1;
  size_t threads_before_ = 0;
  std::string buffer_;
};

// Written from memory the file grows several times faster than both digests are computed: every
// return of Written finds the hash at most the bound behind, and the memory of the process does not
// grow with what is waiting to be hashed.
TEST_F(DigestFollowerTest, AHashThatFallsBehindHoldsTheWriterBack) {
  constexpr uint64_t kMaxLag = 512 * 1024;
  constexpr size_t kPiece = 64 * 1024;
  const size_t total = size_t{96} << 20;
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  net::DigestFollower follower(fd_, net::DigestSet::kMd5AndSha512, kMaxLag);
  EXPECT_EQ(ThreadCount(), threads_before_ + 1) << "one thread per download";
  uint64_t worst_lag = 0;
  for (unsigned piece = 0; piece < total / kPiece; ++piece) {
    const uint64_t size = Append(kPiece, piece);
    follower.Written(size);
    worst_lag = std::max(worst_lag, size - std::min(size, follower.hashed()));
  }
  EXPECT_LE(worst_lag, kMaxLag);
  const net::Digests digests = follower.Finish();
  EXPECT_TRUE(test_support::ThreadsBackTo(threads_before_));
  const net::Digests whole = OfTheFile(net::DigestSet::kMd5AndSha512);
  EXPECT_EQ(digests.md5, whole.md5);
  EXPECT_EQ(digests.sha512, whole.sha512);
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024) << "KiB of peak resident memory added";
}

// A file continued from an earlier run is hashed from its first byte while the rest is written; one
// that starts over is hashed from its new first byte only.
TEST_F(DigestFollowerTest, TheDigestsCoverExactlyTheBytesOfTheFile) {
  {
    const uint64_t kept = Append(3 << 20, 1);
    net::DigestFollower follower(fd_, net::DigestSet::kMd5, 64 * 1024);
    follower.Adopt(kept);
    for (unsigned i = 0; i < 40; ++i) follower.Written(Append(100000 + i, i));
    EXPECT_EQ(follower.Finish().md5, OfTheFile().md5) << "continued";
  }
  {
    net::DigestFollower follower(fd_, net::DigestSet::kMd5, 64 * 1024);
    follower.Adopt(Size());
    follower.Written(Append(1 << 20, 2));
    follower.Restart();
    ASSERT_EQ(::ftruncate(fd_, 0), 0);
    for (unsigned i = 0; i < 10; ++i) follower.Written(Append(70000, i));
    EXPECT_EQ(follower.Finish().md5, OfTheFile().md5) << "started over";
  }
  {
    net::DigestFollower follower(fd_, net::DigestSet::kMd5, 64 * 1024);
    EXPECT_EQ(follower.Finish().md5, "d41d8cd98f00b204e9800998ecf8427e") << "nothing written";
  }
  EXPECT_TRUE(test_support::ThreadsBackTo(threads_before_));
}

// A download that fails stops its hash wherever it is, and a file cut shorter than what was written
// gives no digests rather than those of other bytes; the writer is never left waiting.
TEST_F(DigestFollowerTest, TheThreadEndsOnEveryPath) {
  {
    net::DigestFollower follower(fd_, net::DigestSet::kMd5AndSha512, 1 << 20);
    follower.Written(Append(32 << 20, 3));
    follower.Stop();
    EXPECT_TRUE(test_support::ThreadsBackTo(threads_before_)) << "stopped";
  }
  {
    net::DigestFollower follower(fd_, net::DigestSet::kMd5, 1 << 20);
    follower.Written(Size());
    EXPECT_EQ(ThreadCount(), threads_before_ + 1);
  }
  EXPECT_TRUE(test_support::ThreadsBackTo(threads_before_)) << "destroyed while hashing";
  {
    net::DigestFollower follower(fd_, net::DigestSet::kMd5, 64 * 1024);
    ASSERT_EQ(::ftruncate(fd_, 1 << 20), 0);
    follower.Written(4 << 20);  // claims more than the file holds
    EXPECT_EQ(follower.Finish().md5, "");
  }
  EXPECT_TRUE(test_support::ThreadsBackTo(threads_before_));
}

}  // namespace
