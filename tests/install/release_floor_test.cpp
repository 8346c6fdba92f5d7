/*
 * Takes one floor file in a temporary folder from missing through several raises, then overwrites
 * it by hand with contents and a mode that must read as 0, the same answer a missing file gives.
 */
#include "install/release_floor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install_test_support.h"

namespace install {
namespace {

// The floor only rises, and only a private file of the user holding one decimal line counts.
TEST(ReleaseFloorTest, RisesOnlyAndCountsOnlyAPrivateWellFormedFile) {
  install_test::TempFolder folder;
  const std::string path = ReleaseFloorPath(folder.path().string() + "/");
  EXPECT_EQ(ReadReleaseFloor(path), 0u);
  RaiseReleaseFloor(path, 1210);
  EXPECT_EQ(ReadReleaseFloor(path), 1210u);
  EXPECT_EQ(install_test::ReadFile(path), "1210\n");
  RaiseReleaseFloor(path, 1205);
  EXPECT_EQ(ReadReleaseFloor(path), 1210u);
  RaiseReleaseFloor(path, 4294967295u);
  EXPECT_EQ(ReadReleaseFloor(path), 4294967295u);

  // 4294967296 is one above the 4294967295 just accepted, so a parser that wrapped to 32 bits
  // would also give 0.
  for (const char* text : {"", "1210", "01210\n", "1210 \n", "-1\n", "4294967296\n", "12345678901234567890\n"}) {
    install_test::WriteFile(path, text);
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadReleaseFloor(path), 0u) << text;
  }
  // The text is well formed, so only the mode can cause the 0.
  install_test::WriteFile(path, "1300\n");
  ::chmod(path.c_str(), 0602);
  EXPECT_EQ(ReadReleaseFloor(path), 0u) << "others can write it";
}

}  // namespace
}  // namespace install
