// A window test's X server is the test process's own, whatever display the caller had.

#include "support/private_x_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace {

TEST(PrivateXServerTest, TheServerIsAChildOfTheTestAndDisplayNamesIt) {
  // An outer display, as a developer's desktop session would set it.
  setenv("DISPLAY", ":4242", 1);
  SKIP_UNLESS(test_support::UsePrivateXServer()) << "Xvfb cannot start";
  const std::string display = std::getenv("DISPLAY");
  EXPECT_NE(display, ":4242");
  const std::string server =
      test_support::FirstLine(test_support::Capture({"pgrep", "-P", std::to_string(getpid()), "-x", "Xvfb"}));
  ASSERT_FALSE(server.empty()) << "no Xvfb of this process";
  // The server of this process listens on the display that DISPLAY names.
  EXPECT_TRUE(std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1))) << display;
  // A second use keeps the same server.
  ASSERT_TRUE(test_support::UsePrivateXServer());
  EXPECT_EQ(std::getenv("DISPLAY"), display);
}

}  // namespace
