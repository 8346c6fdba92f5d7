#include "platform/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/cache_dir.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::WriteFile;

TEST(OpenPrivateFileTest, OnlyARegularFileOfTheUserThatOthersCannotWriteIsOpened) {
  TempFolder temp;
  WriteFile(temp / "own", "x");
  ::chmod((temp / "own").c_str(), 0644);
  fs::create_symlink(temp / "own", temp / "link");
  ::mkfifo((temp / "fifo").c_str(), 0600);
  fs::create_directory(temp / "folder");
  struct Case {
    const char* name;
    mode_t mode;  // 0: left as made
    bool opened;
  };
  const Case cases[] = {{"own", 0, true},   {"own", 0755, true}, {"own", 0620, false}, {"own", 0602, false},
                        {"link", 0, false}, {"fifo", 0, false},  {"folder", 0, false}, {"missing", 0, false}};
  for (const Case& c : cases) {
    if (c.mode != 0) ::chmod((temp / c.name).c_str(), c.mode);
    EXPECT_EQ(platform::OpenPrivateFile(temp / c.name).valid(), c.opened) << c.name << " " << std::oct << c.mode;
  }
  if (::geteuid() == 0) {
    ::chmod((temp / "own").c_str(), 0600);
    ASSERT_EQ(::chown((temp / "own").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::OpenPrivateFile(temp / "own").valid());
  }
}

TEST(OpenPrivateFileTest, StillNamesFileTellsWhetherThePathWasSwapped) {
  TempFolder temp;
  WriteFile(temp / "file", "a");
  platform::UniqueFd fd = platform::OpenPrivateFile(temp / "file");
  ASSERT_TRUE(fd.valid());
  EXPECT_TRUE(platform::StillNamesFile(temp / "file", fd.get()));
  WriteFile(temp / "file", "rewritten in place");  // same file: the caller owns what it may write
  EXPECT_TRUE(platform::StillNamesFile(temp / "file", fd.get()));
  WriteFile(temp / "other", "a");
  fs::rename(temp / "other", temp / "file");
  EXPECT_FALSE(platform::StillNamesFile(temp / "file", fd.get()));
  fs::remove(temp / "file");
  EXPECT_FALSE(platform::StillNamesFile(temp / "file", fd.get()));
}

TEST(CacheDirTest, PrivateFolderUnderXdgCacheHomeElseHome) {
  TempFolder temp;
  const std::string home = temp / "home";
  EXPECT_EQ(platform::CacheDirFrom((temp / "xdg/").c_str(), home.c_str()), temp / "xdg/vantiko");
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative"})
    EXPECT_EQ(platform::CacheDirFrom(xdg, home.c_str()), home + "/.cache/vantiko") << (xdg ? xdg : "(unset)");
  // Made with its parents, private.
  for (const std::string& dir : {home + "/.cache", home + "/.cache/vantiko"}) {
    struct stat st;
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  EXPECT_EQ(platform::CacheDirFrom(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(platform::CacheDirFrom(nullptr, "relative"), std::nullopt);
}

TEST(CacheDirTest, FolderOthersCanWriteOrALinkIsNotUsed) {
  TempFolder temp;
  fs::create_directories(temp / "open/vantiko");
  ::chmod((temp / "open/vantiko").c_str(), 0777);
  EXPECT_EQ(platform::CacheDirFrom((temp / "open").c_str(), nullptr), std::nullopt);
  fs::create_directories(temp / "linked");
  fs::create_directory_symlink(temp / "open", temp / "linked/vantiko");
  EXPECT_EQ(platform::CacheDirFrom((temp / "linked").c_str(), nullptr), std::nullopt);
  if (::geteuid() == 0) {
    fs::create_directories(temp / "foreign/vantiko");
    ASSERT_EQ(::chown((temp / "foreign/vantiko").c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::CacheDirFrom((temp / "foreign").c_str(), nullptr), std::nullopt);
  }
}

}  // namespace
