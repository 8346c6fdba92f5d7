#include "install/update_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "install_test_support.h"

namespace install {
namespace {

using install_test::ReadFile;
using install_test::TempFolder;

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(UpdateCacheTest, PathsKeepTheDoubledSeparator) {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/var/cache/x", 1);
  EXPECT_EQ(InstallerCachePath(), "/var/cache/x//Vantiko_tempsoftware_installer");
  EXPECT_EQ(UpdateInfoCachePath(), "/var/cache/x//Vantiko_updateinfo.txt");
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST(UpdateCacheTest, WritesAndReadsBackEveryByteAcrossPieces) {
  TempFolder temp;
  const std::string path = temp.path().string() + "//Vantiko_updateinfo.txt";
  std::string text;
  for (int i = 0; i < 2500; ++i) text += static_cast<char>(i * 7 % 256);  // NUL bytes included

  install_test::WriteFile(path, std::string(5000, 'o'));  // a longer earlier answer is replaced whole
  ASSERT_TRUE(WriteUpdateInfo(path, text));
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_EQ(ReadUpdateInfo(path), text);
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"Vantiko_updateinfo.txt"});
}

TEST(UpdateCacheTest, EmptyTextGivesFalseAndAnEmptyFile) {
  TempFolder temp;
  const std::string path = temp / "Vantiko_updateinfo.txt";
  install_test::WriteFile(path, "{}");
  EXPECT_FALSE(WriteUpdateInfo(path, ""));
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"Vantiko_updateinfo.txt"});
}

TEST(UpdateCacheTest, WriteIntoAMissingFolderFailsAndLeavesNothing) {
  TempFolder temp;
  EXPECT_FALSE(WriteUpdateInfo(temp / "missing/Vantiko_updateinfo.txt", "{}"));
  EXPECT_FALSE(WriteUpdateInfo("", "{}"));
  EXPECT_TRUE(FolderEntries(temp.path()).empty());
}

TEST(UpdateCacheTest, UnreadableOrOversizedFileReadsAsEmpty) {
  TempFolder temp;
  EXPECT_EQ(ReadUpdateInfo(temp / "missing"), "");
  EXPECT_EQ(ReadUpdateInfo(temp.path().string()), "");  // a folder

  const std::string limit = temp / "limit";
  install_test::WriteFile(limit, std::string(4 * 1024 * 1024, '{'));
  EXPECT_EQ(ReadUpdateInfo(limit).size(), 4u * 1024 * 1024);
  const std::string oversized = temp / "oversized";
  install_test::WriteFile(oversized, std::string(4 * 1024 * 1024 + 1, '{'));
  EXPECT_EQ(ReadUpdateInfo(oversized), "");
}

}  // namespace
}  // namespace install
