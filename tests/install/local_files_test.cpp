/*
 * Checks the folder lookups, the creation of directory trees and the deletion with retries against
 * a real file system. Tests that write do so below a fresh temporary root that is removed
 * afterwards, and the lookups are steered through the XDG and HOME variables. Deletion has no
 * result to compare, so it is judged by the lines on stderr, the time taken and what is left on
 * disk.
 */
#include "install/local_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::ScopedEnv;

class LocalFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantiko-files-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template must be a writable array and is
    // copied to root_ only after the call.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST(LocalFolders, ModuleDirIsTheFolderOfThisExecutable) {
  std::string dir = install::GetModuleDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // The folder comes with its trailing separator, so names are appended directly. The check
  // depends on the test binary being named install_local_files_test.
  EXPECT_TRUE(fs::is_regular_file(dir + "install_local_files_test"));
}

TEST_F(LocalFilesTest, AppDataDirIsCreatedFromXdgDataHomeOrHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", root_ + "/xdg/data/");
    EXPECT_EQ(install::GetAppDataDir(), root_ + "/xdg/data");
    EXPECT_TRUE(fs::is_directory(root_ + "/xdg/data"));
  }
  // Unset, empty and relative values of XDG_DATA_HOME all count as not given, and the folder below
  // HOME is used instead.
  for (std::optional<std::string> xdg_value :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/data")}) {
    ScopedEnv xdg("XDG_DATA_HOME", xdg_value);
    ScopedEnv home("HOME", root_ + "/home");
    EXPECT_EQ(install::GetAppDataDir(), root_ + "/home/.local/share");
    EXPECT_TRUE(fs::is_directory(root_ + "/home/.local/share"));
  }
  // With neither variable there is no folder to name, and the result is empty.
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(install::GetAppDataDir(), "");
}

TEST(LocalFolders, StateDirFollowsXdgStateHomeOrHomeWithoutMakingIt) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    const char* expected;
  };
  // A trailing separator is dropped, so "/s/state/" gives "/s/state". A relative HOME is no more
  // use than a missing one and gives an empty path.
  for (const Case& c : {Case{"/s/state/", "/h", "/s/state"}, Case{std::nullopt, "/h", "/h/.local/state"},
                        Case{"", "/h", "/h/.local/state"}, Case{"relative", "/h", "/h/.local/state"},
                        Case{std::nullopt, std::nullopt, ""}, Case{std::nullopt, "relative/h", ""}}) {
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(install::GetStateDir(), c.expected) << c.xdg.value_or("(unset)");
  }
  // Shows that the lookup created nothing; the machine running the test must not have a /h of its
  // own.
  EXPECT_FALSE(fs::exists("/h"));
}

TEST_F(LocalFilesTest, CreateDirectoryTreeMakesEveryMissingParent) {
  install::CreateDirectoryTree(root_ + "/a/b/c");
  EXPECT_TRUE(fs::is_directory(root_ + "/a/b/c"));
  // A trailing separator names the same folder.
  install::CreateDirectoryTree(root_ + "/x/y/");
  EXPECT_TRUE(fs::is_directory(root_ + "/x/y"));
  // Existing folder and the empty path: nothing to do.
  install::CreateDirectoryTree(root_ + "/a/b/c");
  install::CreateDirectoryTree("");
  // A private tree: every folder made gets the mode.
  install::CreateDirectoryTree(root_ + "/p/q", 0700);
  // The modes are compared exactly, for the parent as well as the last folder, so a parent left
  // with default rights would fail.
  for (const char* made : {"/p", "/p/q"}) EXPECT_EQ(fs::status(root_ + made).permissions(), fs::perms::owner_all);
}

TEST_F(LocalFilesTest, CreateDirectoryTreeStopsAtAFileInTheWay) {
  std::ofstream(root_ + "/file") << "x";
  install::CreateDirectoryTree(root_ + "/file/sub/dir");
  EXPECT_TRUE(fs::is_regular_file(root_ + "/file"));
  EXPECT_FALSE(fs::exists(root_ + "/file/sub"));
}

TEST_F(LocalFilesTest, CreateDirectoryTreeSurvivesAPathOfManySeparators) {
  // The system treats a run of separators as one, so the folder ends up directly below the root.
  // The 3000 separators keep the path under Linux's limit of 4096 bytes.
  install::CreateDirectoryTree(root_ + std::string(3000, '/') + "deep");
  EXPECT_TRUE(fs::is_directory(root_ + "/deep"));
  // Longer than any path the system takes: nothing can be made, but the call returns normally.
  install::CreateDirectoryTree(root_ + std::string(100000, '/') + "far");
  EXPECT_FALSE(fs::exists(root_ + "/far"));
}

TEST_F(LocalFilesTest, DeleteMissingFileReturnsAtOnceWithoutALine) {
  testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  // A pause would last twice the hang guard.
  const auto pause = 2 * std::chrono::duration_cast<std::chrono::milliseconds>(test_support::kHangGuard);
  install::DeleteFileWithRetry(root_ + "/missing", static_cast<unsigned>(pause.count()));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_LT(elapsed, test_support::kHangGuard);
}

TEST_F(LocalFilesTest, DeleteRemovesFileAndDanglingLink) {
  std::string file = root_ + "/Vantiko_updateinfo.txt";
  std::ofstream(file) << "{}";
  std::string link = root_ + "/link";
  fs::create_symlink(root_ + "/nowhere", link);
  testing::internal::CaptureStderr();
  install::DeleteFileWithRetry(file, 5000);
  install::DeleteFileWithRetry(link, 5000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(file));
  // fs::exists follows links and would report a dangling one as missing even if it were still
  // there, so the link itself is tested.
  EXPECT_FALSE(fs::is_symlink(link));
}

TEST_F(LocalFilesTest, DeleteRefusedMakesThreeAttemptsWithLinesAndPauses) {
  // unlink refuses a folder (EISDIR), whatever rights the test runs with.
  std::string dir = root_ + "//Vantiko_updateinfo.txt";
  fs::create_directory(dir);
  std::ofstream(dir + "/inside") << "x";
  testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  install::DeleteFileWithRetry(dir, 50);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The path is printed exactly as it was passed in, double separator included.
  std::string line = "删除文件失败！【" + dir + "】 error【" + std::to_string(EISDIR) + "】\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
  // Three attempts with a 50 ms pause after each, the last one too, make at least 150 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(150));
  EXPECT_TRUE(fs::is_regular_file(dir + "/inside"));
}

}  // namespace
