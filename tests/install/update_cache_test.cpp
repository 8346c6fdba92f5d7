/*
 * Tests the folder that caches an update's installer and answer, and the writing and reading of
 * that answer. GetUpdateCacheFolder picks the folder, the path functions append the file names to
 * its dir, and RemoveRunOnlyFolder comes last, deleting the folder only when kept is false. A
 * refused read gives an empty string rather than an error, so the tests put valid text into most
 * refused files to show that the file itself was the reason.
 */
#include "install/update_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "install_test_support.h"
#include "support/require.h"

namespace install {
namespace {

using install_test::ReadFile;
using install_test::TempFolder;
using test_support::ScopedEnv;

// Directory order is unspecified, so callers compare only with an empty or one-name list; a
// leftover temporary file would break either.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(UpdateCacheTest, PathsKeepTheDoubledSeparator) {
  EXPECT_EQ(InstallerCachePath("/home/u/.cache/vantiko/"), "/home/u/.cache/vantiko//Vantiko_tempsoftware_installer");
  EXPECT_EQ(UpdateInfoCachePath("/home/u/.cache/vantiko/"), "/home/u/.cache/vantiko//Vantiko_updateinfo.txt");
}

TEST(UpdateCacheTest, FolderIsThePrivateCacheFolderElseOneForThisRunOnly) {
  TempFolder temp;
  {
    ScopedEnv cache("XDG_CACHE_HOME", temp / "cache");
    UpdateCacheFolder folder = GetUpdateCacheFolder();
    EXPECT_EQ(folder.dir, temp / "cache/vantiko/");
    EXPECT_TRUE(folder.kept);
    RemoveRunOnlyFolder(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder.dir));
  }
  // Others may write the cache folder: it is not used, and TMPDIR plays no part.
  std::filesystem::create_directories(temp / "shared/vantiko");
  ::chmod((temp / "shared/vantiko").c_str(), 0777);
  ScopedEnv cache("XDG_CACHE_HOME", temp / "shared");
  ScopedEnv tmpdir("TMPDIR", temp.path().string());
  UpdateCacheFolder first = GetUpdateCacheFolder(), second = GetUpdateCacheFolder();
  EXPECT_FALSE(first.kept);
  EXPECT_TRUE(first.dir.starts_with("/tmp/vantiko-update-")) << first.dir;
  // Both calls come from one process, so a name built from the process id alone would fail here.
  EXPECT_NE(first.dir, second.dir);
  struct stat st;
  ASSERT_EQ(::lstat(first.dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // With a file inside, removing the folder takes more than a plain rmdir; the second folder
  // covers the empty case.
  install_test::WriteFile(InstallerCachePath(first.dir), "x");
  for (const UpdateCacheFolder& folder : {first, second}) RemoveRunOnlyFolder(folder);
  EXPECT_FALSE(std::filesystem::exists(first.dir));
  EXPECT_FALSE(std::filesystem::exists(second.dir));
}

TEST(UpdateCacheTest, WritesAndReadsBackEveryByteAcrossPieces) {
  TempFolder temp;
  const std::string path = temp.path().string() + "//Vantiko_updateinfo.txt";
  std::string text;
  // 7 shares no factor with 256, so every 256 steps give each byte value once: i = 37 gives 259 %
  // 256 = 3.
  for (int i = 0; i < 2500; ++i) text += static_cast<char>(i * 7 % 256);  // NUL bytes included

  install_test::WriteFile(path, std::string(5000, 'o'));  // a longer earlier answer is replaced whole
  ASSERT_TRUE(WriteUpdateInfo(path, text));
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_EQ(ReadUpdateInfo(path), text);
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"Vantiko_updateinfo.txt"});
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UpdateCacheTest, EmptyTextGivesFalseAndAnEmptyFile) {
  TempFolder temp;
  const std::string path = temp / "Vantiko_updateinfo.txt";
  install_test::WriteFile(path, "{}");
  // False does not mean the file was left alone: the earlier "{}" is gone, so no stale answer can
  // be read back.
  EXPECT_FALSE(WriteUpdateInfo(path, ""));
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"Vantiko_updateinfo.txt"});
}

TEST(UpdateCacheTest, WriteIntoAMissingFolderFailsAndLeavesNothing) {
  TempFolder temp;
  // The missing folder is not created on the way, as the empty listing below shows.
  EXPECT_FALSE(WriteUpdateInfo(temp / "missing/Vantiko_updateinfo.txt", "{}"));
  EXPECT_FALSE(WriteUpdateInfo("", "{}"));
  EXPECT_TRUE(FolderEntries(temp.path()).empty());
}

TEST(UpdateCacheTest, UnreadableOversizedOrForeignFileReadsAsEmpty) {
  TempFolder temp;
  const std::string answer = temp / "answer";
  install_test::WriteFile(answer, "{}");
  ::mkfifo((temp / "fifo").c_str(), 0600);
  std::filesystem::create_symlink(answer, temp / "link");
  install_test::WriteFile(temp / "shared", "{}");
  ::chmod((temp / "shared").c_str(), 0620);
  // Opening a fifo for reading normally blocks until a writer comes, so a plain open would hang
  // here.
  for (const char* name : {"missing", "", "fifo", "link", "shared"})
    EXPECT_EQ(ReadUpdateInfo(temp / name), "") << name;  // "" names the folder itself
  EXPECT_EQ(ReadUpdateInfo(answer), "{}");

  // The bound is inclusive: 1048576 bytes come back whole, while one more gives nothing instead of
  // a cut text.
  const std::string limit = temp / "limit";
  install_test::WriteFile(limit, std::string(1024 * 1024, '{'));
  EXPECT_EQ(ReadUpdateInfo(limit).size(), 1024u * 1024);
  const std::string oversized = temp / "oversized";
  install_test::WriteFile(oversized, std::string(1024 * 1024 + 1, '{'));
  EXPECT_EQ(ReadUpdateInfo(oversized), "");
}

TEST(UpdateCacheTest, FileOfAnotherUserReadsAsEmpty) {
  SKIP_UNLESS(::geteuid() == 0) << "needs root to give a file away";
  TempFolder temp;
  const std::string answer = temp / "answer";
  install_test::WriteFile(answer, "{}");
  ASSERT_EQ(::chown(answer.c_str(), 65534, 65534), 0);
  // Root can read the file whoever owns it, so the empty result comes from the owner, not from a
  // denied open.
  EXPECT_EQ(ReadUpdateInfo(answer), "");
}

}  // namespace
}  // namespace install
