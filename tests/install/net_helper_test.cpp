/*
 * Starts the net helper from a launcher folder and checks both that it runs with the right
 * arguments and that it is refused when someone else could have changed it. A copied peer program
 * plays the helper and writes to the log named by VANTIKO_PEER_LOG, so that variable must be set
 * before the start.
 */
#include "install/net_helper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "install_test_support.h"
#include "support/require.h"
#include "support/stranger.h"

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

  // The log is compared whole, so an extra argument or a path split at its blanks would fail.
  const std::string expected = launcher_dir + "\n-with\nfloat_i\n";
  EXPECT_TRUE(install_test::WaitFor([&] { return install_test::ReadFile(log) == expected; }))
      << install_test::ReadFile(log);
}

TEST(StartNetHelperTest, MissingHelperIsNotStarted) {
  install_test::TempFolder temp;
  EXPECT_FALSE(StartNetHelper(temp.path().string() + "/"));
}

// In a launcher folder that others can write, what another account put or could change there never
// runs as the user: only a program file of the user or root that only they can change starts.
TEST(StartNetHelperTest, OnlyAHelperThatNobodyElseCanHaveChangedStarts) {
  // The ownership case needs a file that belongs to another account, which not every test run can
  // create.
  SKIP_UNLESS(test_support::CanActAsStranger());
  struct Case {
    const char* name;
    bool started;
  };
  // Each refused case differs from "own" in one respect: a write bit for others (0757) or the
  // group (0775), the owner, or the kind of file.
  const Case cases[] = {{"own", true},         {"writable by others", false}, {"writable by the group", false},
                        {"stranger's", false}, {"link to a good one", false}, {"fifo", false}};
  for (const Case& c : cases) {
    install_test::TempFolder temp;
    const std::filesystem::path folder = temp / "open folder";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    const std::filesystem::path helper = folder / "Vantiko Net Helper";
    const std::string name = c.name;
    // The link's target is a good helper, so the refusal is due to the link alone.
    if (name == "link to a good one") {
      install_test::CopyPeer("Vantiko Net Helper", temp / "good helper");
      std::filesystem::create_symlink(temp / "good helper", helper);
    } else if (name == "fifo") {
      // Opening a FIFO for reading normally blocks until a writer comes, so a start that opened it
      // carelessly would hang here.
      ASSERT_EQ(::mkfifo(helper.c_str(), 0755), 0);
    } else {
      install_test::CopyPeer("Vantiko Net Helper", helper);
      ::chmod(helper.c_str(), name == "writable by others" ? 0757 : name == "writable by the group" ? 0775 : 0755);
      if (name == "stranger's") {
        ASSERT_TRUE(test_support::GiveToStranger(helper));
      }
    }
    const std::string log = temp / "peer.log";
    ::setenv("VANTIKO_PEER_LOG", log.c_str(), 1);
    EXPECT_EQ(StartNetHelper(folder.string() + "/"), c.started) << c.name;
    if (c.started)
      EXPECT_TRUE(install_test::WaitFor([&] { return !install_test::ReadFile(log).empty(); })) << c.name;
    else
      EXPECT_EQ(install_test::ReadFile(log), "") << c.name;
  }
}

}  // namespace
}  // namespace install
