/*
 * Checks how InstallationId creates, stores and reads back the id in the state folder. The tests
 * plant various things at the id file's path, call the function and compare its result with what
 * is then on disk. The random source is seeded and moves on with each id drawn, so getting the
 * same id twice from one source means that it was read from the file.
 */
#include "install/installation_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "install_test_support.h"

namespace install {
namespace {

using install_test::ReadFile;
using install_test::TempFolder;

bool IsId(const std::string& id) { return std::regex_match(id, std::regex("[0-9a-f]{32}")); }

// Uses lstat so that a symbolic link reports its own mode and not its target's. The mask drops the
// file type and keeps the permission and set-id bits; st starts zeroed, so a failed call yields 0.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(InstallationIdTest, MadeOnceKeptPrivatelyAndReadBack) {
  TempFolder state;
  platform::SeededRandom random(1);
  const std::string id = InstallationId(state.path(), random);
  ASSERT_TRUE(IsId(id)) << id;
  const auto file = state / kInstallationIdFile;
  EXPECT_EQ(ReadFile(file), id + "\n");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(InstallationId(state.path(), random), id);
}

// Only a private regular file of the user holding a well-formed id is read back; anything else is
// replaced by a new id, never written through.
TEST(InstallationIdTest, AnythingButAPrivateWellFormedIdIsMadeAnew) {
  // Well-formed on purpose: where it is planted unaltered, it can be refused only for the kind or
  // mode of the file.
  const std::string planted = "000000000000002a0123456789abcdef";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& elsewhere)> plant;
  };
  const Case cases[] = {
      {"garbage", [](const auto& file, const auto&) { install_test::WriteFile(file, "not an id\n"); }},
      {"upper case",
       [](const auto& file, const auto&) { install_test::WriteFile(file, "000000000000002A0123456789ABCDEF\n"); }},
      {"too long", [&](const auto& file, const auto&) { install_test::WriteFile(file, planted + "00\n"); }},
      {"empty", [](const auto& file, const auto&) { install_test::WriteFile(file, ""); }},
      {"writable by others",
       [&](const auto& file, const auto&) {
         install_test::WriteFile(file, planted + "\n");
         ::chmod(file.c_str(), 0666);
       }},
      {"a link",
       [&](const auto& file, const auto& elsewhere) {
         // The link's target is itself a private file with a well-formed id, so being reached
         // through a link is the sole reason to refuse it.
         install_test::WriteFile(elsewhere, planted + "\n");
         ::chmod(elsewhere.c_str(), 0600);
         std::filesystem::create_symlink(elsewhere, file);
       }},
      {"a folder", [](const auto& file, const auto&) { std::filesystem::create_directory(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder state;
    const auto file = state / kInstallationIdFile;
    const auto elsewhere = state / "elsewhere";
    c.plant(file, elsewhere);
    platform::SeededRandom random(2);
    const std::string id = InstallationId(state.path(), random);
    EXPECT_TRUE(IsId(id)) << id;
    // Also catches a reader that takes just the first 32 characters: the "too long" row starts
    // with the planted id.
    EXPECT_NE(id, planted);
    if (std::filesystem::is_directory(file)) continue;  // cannot be replaced: the id serves this run only
    EXPECT_EQ(ReadFile(file), id + "\n");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ModeOf(file), 0600u);
    if (std::filesystem::exists(elsewhere)) {
      // The link had to be replaced by a new file; writing through it would have changed this one.
      EXPECT_EQ(ReadFile(elsewhere), planted + "\n");
    }
  }
  // The counterpart to the table: the same id in a private regular file is accepted, so the
  // refusals above are not due to its value.
  TempFolder state;
  install_test::WriteFile(state / kInstallationIdFile, planted + "\n");
  ::chmod((state / kInstallationIdFile).c_str(), 0600);
  platform::SeededRandom random(3);
  EXPECT_EQ(InstallationId(state.path(), random), planted) << "a private well-formed id is kept";
}

// No state folder, or one that cannot be written: every start has an id of its own, and works on.
TEST(InstallationIdTest, WithoutAPlaceToKeepItTheIdIsNewForEachRun) {
  TempFolder temp;
  // A regular file in place of the folder makes creating anything below it fail even for root,
  // whom permission bits would not stop.
  install_test::WriteFile(temp / "a-file", "");
  for (const std::string& state : {std::string(), temp / "a-file"}) {
    platform::SeededRandom random(4);
    const std::string first = InstallationId(state, random);
    const std::string second = InstallationId(state, random);
    EXPECT_TRUE(IsId(first) && IsId(second)) << state;
    EXPECT_NE(first, second) << state;
  }
}

}  // namespace
}  // namespace install
