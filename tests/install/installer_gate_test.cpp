#include "install/installer_gate.h"

#include <gtest/gtest.h>

#include "install_test_support.h"

namespace install {
namespace {

// MD5 of "abc".
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";

TEST(VerifyInstallerTest, ComparesTheDigestWithoutRegardToCase) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "abc");

  EXPECT_TRUE(VerifyInstaller(path, kAbcDigest));
  EXPECT_TRUE(VerifyInstaller(path, "900150983CD24FB0D6963F7D28E17F72"));
  EXPECT_FALSE(VerifyInstaller(path, "900150983cd24fb0d6963f7d28e17f73"));
  EXPECT_FALSE(VerifyInstaller(path, std::string(kAbcDigest) + " "));
}

TEST(VerifyInstallerTest, EmptyHashMissingFileOrEmptyPathFail) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "");

  EXPECT_FALSE(VerifyInstaller(path, ""));  // the file exists, even with the empty text's digest
  EXPECT_FALSE(VerifyInstaller(folder / "missing", kAbcDigest));
  EXPECT_FALSE(VerifyInstaller("", kAbcDigest));
}

}  // namespace
}  // namespace install
