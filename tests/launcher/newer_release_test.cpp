#include "launcher/newer_release.h"

#include <gtest/gtest.h>

// This launcher is version 1.2.0.0, which reads as 1200.
TEST(NewerRelease, ComparesWithThisLaunchersVersion) {
  EXPECT_TRUE(launcher::IsNewerThanThisLauncher("1201"));
  EXPECT_FALSE(launcher::IsNewerThanThisLauncher("1200"));
  EXPECT_FALSE(launcher::IsNewerThanThisLauncher(""));
}
