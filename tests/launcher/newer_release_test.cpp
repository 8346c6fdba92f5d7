/*
 * Checks that the build's own version code plus one counts as newer, while the same code and an
 * empty string do not.
 */
#include "launcher/newer_release.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

TEST(NewerRelease, ComparesWithThisLaunchersVersion) {
  const std::string ours = test_support::BuildVersionCode();
  EXPECT_TRUE(launcher::IsNewerThanThisLauncher(std::to_string(std::stoul(ours) + 1)));
  EXPECT_FALSE(launcher::IsNewerThanThisLauncher(ours));
  EXPECT_FALSE(launcher::IsNewerThanThisLauncher(""));
}
