/*
 * Checks how the folder for runtime files is chosen: the XDG value first, then a shared fallback
 * path, then "run" below the cache folder, else nothing. Each test gets its own temporary tree and
 * shapes modes, links and owners in it before calling, since a candidate is judged by what is on
 * disk. RuntimeDirFrom takes the candidates as arguments; only the last test goes through the
 * process environment, and it puts the old value back.
 */
#include "platform/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/require.h"

namespace fs = std::filesystem;

namespace {

class RuntimeDirTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantiko-rt-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    own_ = root_ + "/own";
    ::mkdir(own_.c_str(), 0700);
    fallback_ = root_ + "/fallback";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_, own_, fallback_;
};

TEST_F(RuntimeDirTest, PrivateXdgFolderIsUsedWithoutTrailingSlash) {
  EXPECT_EQ(platform::RuntimeDirFrom(own_.c_str(), fallback_, std::nullopt), own_);
  EXPECT_EQ(platform::RuntimeDirFrom((own_ + "//").c_str(), fallback_, std::nullopt), own_);
  // Choosing the XDG folder must not create the fallback as a side effect.
  EXPECT_FALSE(fs::exists(fallback_));
}

TEST_F(RuntimeDirTest, UnusableXdgValuesFallBackToAPrivateFolder) {
  // mkdir's mode is narrowed by the umask, so the chmod after it is what really opens the folder
  // to others.
  const std::string shared = root_ + "/shared";
  ::mkdir(shared.c_str(), 0700);
  ::chmod(shared.c_str(), 0777);
  const std::string file = root_ + "/file";
  std::ofstream(file) << "x";
  const std::string link = root_ + "/link";
  // The target would be accepted under its own name, so a refusal here is due to the link alone.
  fs::create_directory_symlink(own_, link);
  // The first pass has the fallback created; the later ones must accept that same folder again.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative", "/nonexistent/vantiko", shared.c_str(),
                          file.c_str(), link.c_str()}) {
    EXPECT_EQ(platform::RuntimeDirFrom(xdg, fallback_, std::nullopt), fallback_) << (xdg ? xdg : "(unset)");
  }
  struct stat st;
  ASSERT_EQ(::lstat(fallback_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeDirTest, SharedFallbackWritableByOthersOrALinkIsPassedOverForTheCacheFolder) {
  ::mkdir(fallback_.c_str(), 0700);
  ::chmod(fallback_.c_str(), 0733);
  EXPECT_EQ(platform::RuntimeDirFrom(nullptr, fallback_, std::nullopt), std::nullopt);
  EXPECT_EQ(platform::RuntimeDirFrom(nullptr, fallback_, own_), own_ + "/run");
  // The name must be free before a link can take it.
  fs::remove(fallback_);
  fs::create_directory_symlink(own_, fallback_);
  EXPECT_EQ(platform::RuntimeDirFrom(nullptr, fallback_, std::nullopt), std::nullopt);
  EXPECT_EQ(platform::RuntimeDirFrom(nullptr, fallback_, own_), own_ + "/run");
  struct stat st;
  ASSERT_EQ(::lstat((own_ + "/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A run folder that is not private either leaves nothing.
  ::chmod((own_ + "/run").c_str(), 0777);
  EXPECT_EQ(platform::RuntimeDirFrom(nullptr, fallback_, own_), std::nullopt);
}

TEST_F(RuntimeDirTest, FolderOfAnotherUserIsRefused) {
  SKIP_UNLESS(::geteuid() == 0) << "needs root to give a folder away";
  const std::string foreign = root_ + "/foreign";
  ::mkdir(foreign.c_str(), 0700);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  // As $XDG_RUNTIME_DIR it is passed over ...
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv, which may invalidate the text getenv's pointer refers to.
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", foreign.c_str(), 1);
  std::optional<std::string> dir = platform::RuntimeDir();
  if (old)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  // Which folder is chosen instead depends on the machine, so only the foreign one is ruled out.
  EXPECT_NE(dir, foreign);
  // ... and as the shared fallback folder too.
  EXPECT_EQ(platform::RuntimeDirFrom(foreign.c_str(), foreign, std::nullopt), std::nullopt);
  EXPECT_EQ(platform::RuntimeDirFrom(foreign.c_str(), foreign, own_), own_ + "/run");
}

}  // namespace
