/*
 * Checks which files and folders count as private to the user, judged by owner, write permission
 * for others and links. Each test builds real entries in a temporary folder, changes their mode or
 * owner and then asks the platform code about them. Checks that give something to another user
 * need the rights to do so and come after the ones that do not. The last test also points HOME
 * into its temporary folder, since the folder check starts its walk there, and puts the variable
 * back at the end.
 */
#include "platform/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/cache_dir.h"
#include "support/require.h"
#include "support/stranger.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::WriteFile;

TEST(OpenPrivateFileTest, OnlyARegularFileOfTheUserThatOthersCannotWriteIsOpened) {
  TempFolder temp;
  WriteFile(temp / "own", "x");
  ::chmod((temp / "own").c_str(), 0644);
  // The link leads to a file that opens by its own name: only the link itself is refused.
  WriteFile(temp / "target", "x");
  ::chmod((temp / "target").c_str(), 0600);
  fs::create_symlink(temp / "target", temp / "link");
  ::mkfifo((temp / "fifo").c_str(), 0600);
  fs::create_directory(temp / "folder");
  struct Case {
    const char* name;
    mode_t mode;  // 0: left as made
    bool opened;
  };
  // Rows run in order on the same files, so a mode set for "own" stays until a later row changes
  // it. Reading by others is fine, as in 0644 and 0755; the group's write bit in 0620 or the
  // others' write bit in 0602 is enough for refusal.
  const Case cases[] = {{"own", 0, true},     {"own", 0755, true},  {"own", 0620, false},
                        {"own", 0602, false}, {"target", 0, true},  {"link", 0, false},
                        {"fifo", 0, false},   {"folder", 0, false}, {"missing", 0, false}};
  for (const Case& c : cases) {
    if (c.mode != 0) ::chmod((temp / c.name).c_str(), c.mode);
    EXPECT_EQ(platform::OpenPrivateFile(temp / c.name).valid(), c.opened) << c.name << " " << std::oct << c.mode;
  }
  SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to give a file away";
  ::chmod((temp / "own").c_str(), 0600);
  // The mode is back at 0600 by now, so only the owner can be the reason for the refusal.
  ASSERT_TRUE(test_support::GiveToStranger(temp / "own"));
  EXPECT_FALSE(platform::OpenPrivateFile(temp / "own").valid());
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
  // The rename puts a different file at the path while the descriptor still holds the old one. The
  // new file has the text the old one started with, so identity must decide and not content.
  fs::rename(temp / "other", temp / "file");
  EXPECT_FALSE(platform::StillNamesFile(temp / "file", fd.get()));
  fs::remove(temp / "file");
  EXPECT_FALSE(platform::StillNamesFile(temp / "file", fd.get()));
}

TEST(CacheDirTest, PrivateFolderUnderXdgCacheHomeElseHome) {
  TempFolder temp;
  const std::string home = temp / "home";
  EXPECT_EQ(platform::CacheDirFrom((temp / "xdg/").c_str(), home.c_str()), temp / "xdg/vantiko");
  // An unset, empty or relative XDG value counts as not given, and the folder under home is used
  // instead.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative"})
    EXPECT_EQ(platform::CacheDirFrom(xdg, home.c_str()), home + "/.cache/vantiko") << (xdg ? xdg : "(unset)");
  // Made with its parents, private.
  for (const std::string& dir : {home + "/.cache", home + "/.cache/vantiko"}) {
    // lstat does not follow links, so a link standing in for either folder would show its own mode
    // and not pass for a private one.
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
  // A null home leaves no other place to choose, so nullopt can only mean that the folder under
  // the XDG path was refused.
  EXPECT_EQ(platform::CacheDirFrom((temp / "open").c_str(), nullptr), std::nullopt);
  fs::create_directories(temp / "linked");
  // The link leads to "open" and not to the 0777 folder inside it, so that folder's mode is not
  // what gets it refused.
  fs::create_directory_symlink(temp / "open", temp / "linked/vantiko");
  EXPECT_EQ(platform::CacheDirFrom((temp / "linked").c_str(), nullptr), std::nullopt);
  SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to give a folder away";
  fs::create_directories(temp / "foreign/vantiko");
  ASSERT_TRUE(test_support::GiveToStranger(temp / "foreign/vantiko"));
  EXPECT_EQ(platform::CacheDirFrom((temp / "foreign").c_str(), nullptr), std::nullopt);
}

// A folder counts only when nobody but the user and root can rename it away or replace anything on the
// way to it: from the home folder (or "/") down, through links the user or root made.
TEST(PrivateFolderTest, EveryFolderOnTheWayMustBeTheUsersOrRootsAndClosedToOthers) {
  SKIP_UNLESS(test_support::CanActAsStranger());
  TempFolder temp;
  const fs::path t = temp.path();
  // The mode is set by a separate chmod because the umask would take bits away from a mode given
  // at creation. Parents are listed before their children so that each gets its own mode.
  auto folder = [&](const std::string& path, mode_t mode) {
    fs::create_directories(t / path);
    ::chmod((t / path).c_str(), mode);
  };
  folder("ok", 0755);
  folder("ok/a", 0700);
  folder("ok/a/b", 0700);
  folder("open", 0777);
  folder("open/x", 0700);
  folder("open/home", 0700);
  folder("open/home/x", 0700);
  // In a sticky folder others may add entries but cannot rename or remove those of the user. The
  // folder's owner still can, which is why the stranger's sticky folder below is refused.
  folder("sticky", 01777);
  folder("sticky/x", 0700);
  folder("strangers", 0755);
  folder("strangers/x", 0700);
  ASSERT_TRUE(test_support::GiveToStranger(t / "strangers"));
  folder("strangers-sticky", 01777);
  folder("strangers-sticky/x", 0700);
  ASSERT_TRUE(test_support::GiveToStranger(t / "strangers-sticky"));
  fs::create_directory_symlink(t / "ok/a", t / "link");
  fs::create_directory_symlink("ok/a", t / "relative-link");
  fs::create_directory_symlink(t / "ok/a", t / "strangers-link");
  ASSERT_TRUE(test_support::GiveToStranger(t / "strangers-link"));
  fs::create_directory_symlink(t / "open/x", t / "link-into-open");

  const char* home = std::getenv("HOME");
  // Copied before setenv runs, as changing the environment may invalidate the pointer that getenv
  // returned.
  const std::string saved_home = home != nullptr ? home : "";
  ::setenv("HOME", (t / "open/home").c_str(), 1);
  struct Case {
    std::string path;
    bool usable;
  };
  // "open/x" fails because anyone can rename x inside a 0777 folder without the sticky bit.
  // "link/b" passes since a link of the user on the way is followed, while "link" fails because
  // the last part must be a folder itself.
  const Case cases[] = {
      {"ok/a/b", true},          {"ok/a/b/", true},           {"ok/./a/../a/b", true},       {"open/x", false},
      {"open/home/x", true},  // the walk starts at the home folder
      {"sticky/x", true},        {"strangers/x", false},      {"strangers-sticky/x", false}, {"link/b", true},
      {"relative-link/b", true}, {"strangers-link/b", false}, {"link-into-open", false},  // the folder itself is a link
      {"link", false},           {"missing/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsPrivateFolder(t / c.path), c.usable) << c.path;
  EXPECT_FALSE(platform::IsPrivateFolder("relative/path"));
  EXPECT_FALSE(platform::IsPrivateFolder(""));
  if (saved_home.empty())
    ::unsetenv("HOME");
  else
    ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
