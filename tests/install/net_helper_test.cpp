#include "install/net_helper.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "install_test_support.h"

namespace install {
namespace {

TEST(StartNetHelperTest, StartsTheHelperInAFolderWithBlanks) {
  install_test::TempFolder temp;
  const std::string launcher_dir = temp / "Program Files/Vantiko Client";
  std::filesystem::create_directories(launcher_dir);
  install_test::CopyPeer("Vantiko Net Helper", launcher_dir + "/Vantiko Net Helper");
  const std::string log = temp / "peer.log";
  ::setenv("VANTIKO_PEER_LOG", log.c_str(), 1);

  EXPECT_TRUE(StartNetHelper(launcher_dir + "/"));

  const std::string expected = launcher_dir + "\n-with\nfloat_i\n";
  EXPECT_TRUE(install_test::WaitFor([&] { return install_test::ReadFile(log) == expected; }))
      << install_test::ReadFile(log);
}

TEST(StartNetHelperTest, MissingHelperIsNotStarted) {
  install_test::TempFolder temp;
  EXPECT_FALSE(StartNetHelper(temp.path().string() + "/"));
}

}  // namespace
}  // namespace install
