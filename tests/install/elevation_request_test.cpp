/*
 * Checks that a request survives the trip through a command line: ElevationArguments flattens it
 * into a list of strings and ParseElevationArguments rebuilds it. Named options come first, then
 * "--", then the installer's own arguments, which are carried over untouched. The first test pins
 * the exact list as well as the round trip, so a change to option names or their order shows up
 * even if both functions change together. The second feeds the parser lists it must refuse.
 */
#include "install/elevation_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace install {
namespace {

using Args = std::vector<std::string>;

TEST(ElevationRequestTest, ArgumentsReadBackAsTheRequest) {
  // The installer arguments are chosen to confuse a parser: one looks like an option, one is empty
  // and one begins with the separator. All five must come back unchanged because they stand after
  // the first "--".
  const ElevationRequest request{
      "/home/u/.cache/vantiko/Vantiko_tempsoftware_installer",
      {"0123456789ABCDEF0123456789abcdef", "c2lnbmF0dXJl", "1210", "4096", "1", "1790000000"},
      "1205",
      "/opt/vantiko",
      {"/opt/vantiko", "0", "--md5", "", "-- x"}};
  const Args args = ElevationArguments(request);
  EXPECT_EQ(args, (Args{"--installer",
                        request.installer,
                        "--md5",
                        request.announced.hash_code,
                        "--signature",
                        "c2lnbmF0dXJl",
                        "--version-code",
                        "1210",
                        "--size",
                        "4096",
                        "--forced",
                        "1",
                        "--expires",
                        "1790000000",
                        "--floor",
                        "1205",
                        "--launcher-folder",
                        "/opt/vantiko",
                        "--",
                        "/opt/vantiko",
                        "0",
                        "--md5",
                        "",
                        "-- x"}));
  const std::optional<ElevationRequest> read = ParseElevationArguments(args);
  // Stops the test here if parsing failed, as the lines below dereference the result.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->installer, request.installer);
  EXPECT_EQ(read->announced.hash_code, request.announced.hash_code);
  EXPECT_EQ(read->announced.signature, request.announced.signature);
  EXPECT_EQ(read->announced.version_code, "1210");
  EXPECT_EQ(read->announced.size, "4096");
  EXPECT_EQ(read->announced.forced, "1");
  EXPECT_EQ(read->announced.expires, "1790000000");
  EXPECT_EQ(read->floor, "1205");
  EXPECT_EQ(read->launcher_folder, request.launcher_folder);
  EXPECT_EQ(read->installer_args, request.installer_args);

  // Without a signed statement its options are left out.
  ElevationRequest unsigned_request = request;
  unsigned_request.announced = AnnouncedInstaller();
  // The digest is put back because it is required even without a signature; the parser refuses an
  // empty one.
  unsigned_request.announced.hash_code = request.announced.hash_code;
  unsigned_request.floor.clear();
  const Args unsigned_args = ElevationArguments(unsigned_request);
  // Seven are left: three option pairs (installer, digest, launcher folder) and the "--". The
  // signature, version, size, forced, expiry and floor pairs are gone, so 24 arguments become 7 +
  // 5 = 12.
  EXPECT_EQ(unsigned_args.size(), 7u + request.installer_args.size());
  ASSERT_TRUE(ParseElevationArguments(unsigned_args));
  EXPECT_EQ(ParseElevationArguments(unsigned_args)->announced.signature, "");
}

TEST(ElevationRequestTest, MalformedArgumentsAreNoRequest) {
  // Apart from the empty list, the rows vary the unsigned form. The last one ends right after an
  // option name, where reading a value would run past the end of the list.
  const Args bad[] = {
      {},
      {"--installer", "/i", "--md5", "m", "--launcher-folder", "/opt/vantiko"},                       // no "--"
      {"--md5", "m", "--launcher-folder", "/opt/vantiko", "--"},                                      // no installer
      {"--installer", "/i", "--launcher-folder", "/opt/vantiko", "--"},                               // no digest
      {"--installer", "/i", "--md5", "m", "--"},                                                      // no folder
      {"--installer", "/i", "--md5", "", "--launcher-folder", "/opt/vantiko", "--"},                  // empty digest
      {"--installer", "/i", "--md5", "m", "--md5", "n", "--launcher-folder", "/opt/vantiko", "--"},   // twice
      {"--installer", "/i", "--md5", "m", "--launcher-folder", "/opt/vantiko", "--run", "/x", "--"},  // unknown
      {"--installer", "/i", "--md5", "m", "--launcher-folder"},                                       // no value
  };
  for (const Args& args : bad) {
    // The joined arguments identify the failing row; an empty argument shows as a double space.
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    EXPECT_FALSE(ParseElevationArguments(args)) << shown;
  }
}

}  // namespace
}  // namespace install
