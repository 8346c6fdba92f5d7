// Applying a patch: a patch from vantiko_patch makes its release; every patch that is not one whole
// frame of the stated size against this base makes nothing, and a disk that fills makes nothing either.

#include "install/patch_apply.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/unique_fd.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

using install::ApplyPatch;
using install::PatchApplyResult;
using test_support::ReadFile;
using test_support::WriteFile;

// Builds one base, one release and the patch between them with the real vantiko_patch tool, so the
// tests cover the format that the tool writes.
class PatchApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Produces a long, repeatable text of scattered numbers; for i = 13 it is 102947 % 100003 =
    // 2944. The largest product, 199999 * 7919, still fits an int.
    for (int i = 0; i < 200000; ++i) old_ += std::to_string(i * 7919 % 100003) + ",";
    // Replaces 100 bytes in the middle with the 8 of "a change", so the release is 92 bytes
    // shorter than its base.
    new_ = old_.substr(0, old_.size() / 2) + "a change" + old_.substr(old_.size() / 2 + 100);
    WriteFile(Path("old"), old_);
    WriteFile(Path("other"), "another base of no use to this patch" + old_.substr(40));
    WriteFile(Path("new"), new_);
    const test_support::ProgramOutcome made =
        test_support::RunProgram({std::string(TEST_BIN_DIR) + "/vantiko_patch", "make", Path("old"), Path("new"),
                                  Path("patch"), "--level", "3"});
    // Without this stop the tests would go on with a missing patch.
    ASSERT_EQ(made.status, 0) << made.output;
    patch_ = ReadFile(Path("patch"));
  }
  std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

  // Writes the patch to a file and applies it to the named base, whose size is read from disk. The
  // default max sets no practical bound.
  PatchApplyResult Apply(const std::string& patch, const std::string& base = "old", uint64_t max = UINT64_MAX) {
    WriteFile(Path("served"), patch);
    platform::UniqueFd base_fd(::open(Path(base).c_str(), O_RDONLY | O_CLOEXEC));
    platform::UniqueFd patch_fd(::open(Path("served").c_str(), O_RDONLY | O_CLOEXEC));
    return ApplyPatch(base_fd.get(), std::filesystem::file_size(Path(base)), patch_fd.get(), Path("out"), max);
  }

  test_support::TempFolder folder_;
  std::string old_, new_, patch_;
};

TEST_F(PatchApplyTest, OnlyAWholeFrameOfTheStatedSizeAgainstItsBaseMakesTheRelease) {
  ASSERT_EQ(Apply(patch_), PatchApplyResult::kApplied);
  EXPECT_TRUE(ReadFile(Path("out")) == new_);
  EXPECT_EQ(Apply(patch_, "old", new_.size()), PatchApplyResult::kApplied) << "the bound is inclusive";

  std::string flipped = patch_;
  // Flips a single bit in the middle and keeps the length, so the damage can't be noticed by size.
  flipped[flipped.size() / 2] ^= 0x20;
  const struct {
    const char* name;
    std::string patch;
    std::string base;
    uint64_t max;
    PatchApplyResult result;
  } cases[] = {
      {"empty", "", "old", UINT64_MAX, PatchApplyResult::kCorrupt},
      {"truncated", patch_.substr(0, patch_.size() - 10), "old", UINT64_MAX, PatchApplyResult::kCorrupt},
      {"header only", patch_.substr(0, 12), "old", UINT64_MAX, PatchApplyResult::kCorrupt},
      {"a byte changed", flipped, "old", UINT64_MAX, PatchApplyResult::kCorrupt},
      {"two frames", patch_ + patch_, "old", UINT64_MAX, PatchApplyResult::kCorrupt},
      {"not zstd", std::string(4096, 'z'), "old", UINT64_MAX, PatchApplyResult::kCorrupt},
      {"another base", patch_, "other", UINT64_MAX, PatchApplyResult::kCorrupt},
      {"more than the bound", patch_, "old", new_.size() - 1, PatchApplyResult::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file is already at the output, so its absence afterwards shows that a failed run clears
    // the path and doesn't just refrain from writing.
    WriteFile(Path("out"), "left from before");
    EXPECT_EQ(Apply(c.patch, c.base, c.max), c.result);
    EXPECT_FALSE(std::filesystem::exists(Path("out"))) << "nothing is left at the output";
  }
}

// Room for the whole result is reserved first: a disk without it fails before a byte is decoded, and
// never with a signal on a mapped page.
TEST_F(PatchApplyTest, ADiskWithoutRoomForTheResultMakesNothing) {
  const auto fails_without_room = [this] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit stands in for a full disk: files can't grow past 4096 bytes, and with SIGXFSZ
    // ignored the attempt returns an error instead of ending the process. Apply writes the served
    // patch under the same limit, so only a patch of up to 4096 bytes lands there whole.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return Apply(patch_) == PatchApplyResult::kWriteFailed && !std::filesystem::exists(Path("out"));
  };
  // The check runs in a child process, because the lowered limit and the ignored signal would
  // otherwise affect later tests. _Exit leaves without running destructors, so the child doesn't
  // remove the folder it shares with its parent.
  EXPECT_EXIT(std::_Exit(fails_without_room() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
