#include "net/file_digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
  if (::geteuid() != 0) {  // root reads a file of mode 0 anyway
    std::string locked = Write("locked", "secret");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(net::GetFileMd5(locked), "");
  }
}

}  // namespace
