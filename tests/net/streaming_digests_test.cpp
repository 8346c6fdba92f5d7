#include "net/streaming_digests.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "net/base64.h"
#include "support/test_support.h"

namespace {

using test_support::TempFolder;

constexpr char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";

std::string Cycled(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7) & 0xFF);
  return bytes;
}

// A download that continues a file hashes the part on disk first, then the bytes that arrive: the
// result must be the digest of the whole file, wherever the cut falls.
TEST(StreamingDigests, AFileContinuedFromAnyCutHasTheDigestOfTheWhole) {
  TempFolder dir;
  const std::string whole = Cycled(300001);
  test_support::WriteFile(dir / "pkg", whole);
  const int fd = ::open((dir / "pkg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string expected = net::DigestFile(fd).md5;
  ASSERT_EQ(expected.size(), 32u);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{131072}, size_t{131073}, whole.size()}) {
    net::StreamingDigests digests;
    ASSERT_TRUE(net::FeedFile(fd, cut, digests)) << cut;
    digests.Update(std::string_view(whole).substr(cut));
    EXPECT_EQ(digests.Finish().md5, expected) << cut;
  }
  net::StreamingDigests digests;
  EXPECT_FALSE(net::FeedFile(fd, whole.size() + 1, digests)) << "a file shorter than claimed";
  ::close(fd);
}

TEST(StreamingDigests, RestartForgetsWhatWasFed) {
  net::StreamingDigests digests;
  digests.Update("stale bytes of an answer that started over");
  digests.Restart();
  digests.Update("a");
  digests.Update("");
  digests.Update("bc");
  EXPECT_EQ(digests.Finish().md5, kAbcMd5);
  EXPECT_EQ(digests.Finish().md5, "") << "finished digests take nothing more until restarted";
  digests.Restart();
  digests.Update("abc");
  EXPECT_EQ(digests.Finish().md5, kAbcMd5);
}

// The signature check's digest comes in the same pass, and only when asked for.
TEST(StreamingDigests, Sha512OnlyWhenAskedFor) {
  TempFolder dir;
  test_support::WriteFile(dir / "abc", "abc");
  const int fd = ::open((dir / "abc").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const net::Digests both = net::DigestFile(fd, net::DigestSet::kMd5AndSha512);
  EXPECT_EQ(both.md5, kAbcMd5);
  EXPECT_EQ(net::EncodeBase64(both.sha512),
            "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==");
  const net::Digests md5_only = net::DigestFile(fd);
  EXPECT_EQ(md5_only.md5, kAbcMd5);
  EXPECT_EQ(md5_only.sha512, "");
  ::close(fd);

  net::StreamingDigests streamed(net::DigestSet::kMd5AndSha512);
  streamed.Update("stale");
  streamed.Restart();
  streamed.Update("ab");
  streamed.Update("c");
  EXPECT_EQ(streamed.Finish().sha512, both.sha512);
}

TEST(StreamingDigests, OnlyRegularFilesAreDigested) {
  TempFolder dir;
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(net::DigestFile(folder).md5, "");
  ::close(folder);
}

}  // namespace
