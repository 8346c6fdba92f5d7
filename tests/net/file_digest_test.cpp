#include "net/file_digest.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileDigestTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantiko-md5-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string root_;
};

// Sizes around the 1024-byte piece of the original reader and around our own read size; the digests
// are those of md5sum over the same bytes ('a' repeated, then the bytes 0..255 cycled).
TEST_F(FileDigestTest, KnownDigests) {
  struct Case {
    std::string content;
    const char* md5;
  };
  std::string cycled;
  for (int i = 0; i < 300000; ++i) cycled += static_cast<char>(i & 0xFF);
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(1024, 'a'), "c9a34cfc85d982698c6ac89f76071abd"},
      {std::string(1025, 'a'), "ae187e1febee2a150b64849c32d566ca"},
      {cycled, "3d0be13344d2a88ce040300a74f6f2e8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::GetFileMd5(Write("f", c.content)), c.md5) << c.content.size() << " bytes";
  }
}

TEST_F(FileDigestTest, UnreadableThingsGiveTheEmptyText) {
  EXPECT_EQ(net::GetFileMd5(root_ + "/missing"), "");
  EXPECT_EQ(net::GetFileMd5(root_), "");  // a folder
  EXPECT_EQ(net::GetFileMd5(""), "");
  std::string fifo = root_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(net::GetFileMd5(fifo), "");  // returns at once instead of waiting for a writer
}

// Root reads a file of mode 0 anyway, so under root the file is read by another account: a child that
// has become nobody. The readable file beside it shows that only the file's mode stands in the way.
std::string DigestAsAnotherAccount(const std::string& path) {
  if (::geteuid() != 0) return net::GetFileMd5(path);
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(1);
    const std::string digest = net::GetFileMd5(path);
    ::_exit(::write(fds[1], digest.data(), digest.size()) == static_cast<ssize_t>(digest.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string digest;
  char buffer[64];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) digest.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? digest : "the child failed";
}

TEST_F(FileDigestTest, AFileTheAccountCannotReadGivesTheEmptyText) {
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  const std::string readable = Write("readable", "abc");
  const std::string locked = Write("locked", "secret");
  ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  EXPECT_EQ(DigestAsAnotherAccount(readable), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(DigestAsAnotherAccount(locked), "");
}

}  // namespace
