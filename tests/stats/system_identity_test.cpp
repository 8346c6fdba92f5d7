/*
 * Checks the values that identify a machine in a report: adapter address, operating system name
 * and program version. Parsing rules are tested on made-up input, with a temporary folder standing
 * in for /sys/class/net and for the release file. Separate tests then compare the results for the
 * real machine with what the kernel and the shell say, worked out independently of the code under
 * test.
 */
#include "stats/system_identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "stats/mac_address.h"
#include "stats/os_release.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

using test_support::TempFolder;
using test_support::WriteFile;

TEST(MacAddress, SysfsAdaptersInIndexOrderWithoutLoopbackOrZeroAddresses) {
  TempFolder root;
  // Lays out one adapter as sysfs does, a folder with one value per file. An empty addr leaves the
  // address file out altogether.
  auto add = [&](const std::string& name, const std::string& index, const std::string& type, const std::string& addr) {
    std::filesystem::create_directories(root.path() / name);
    WriteFile(root.path() / name / "ifindex", index + "\n");
    WriteFile(root.path() / name / "type", type + "\n");
    if (!addr.empty()) WriteFile(root.path() / name / "address", addr + "\n");
  };
  add("lo", "1", "772", "00:00:00:00:00:00");
  add("zz-wlan", "3", "1", "aa:bb:cc:dd:ee:03");
  add("aa-eth", "12", "1", "aa:bb:cc:dd:ee:0c");
  add("dummy", "2", "1", "00:00:00:00:00:00");
  add("tun0", "4", "65534", "");
  add("ib0", "5", "32", "80:00:00:48:fe:80:00:00:00:00:00:00:02:c9:03:00:00:0f:c4:8d");
  // By index, lo (1) and dummy (2) drop out and zz-wlan (3) wins. Sorting by folder name, or
  // comparing the indexes as text, would put aa-eth (12) ahead of it.
  EXPECT_EQ(stats::FirstAdapterMacAddress(root.path()), "AA-BB-CC-DD-EE-03");
  EXPECT_EQ(stats::FirstAdapterMacAddress(root.path() / "missing"), "0");
}

// This machine: the address of one of its Ethernet adapters as the kernel lists them, or "0" when it has
// none with an address.
TEST(MacAddress, OfThisMachineIsOneOfItsEthernetAdapters) {
  // Any Ethernet adapter will do here; which one comes first is settled by the test above.
  std::set<std::string> candidates;
  for (const auto& adapter : std::filesystem::directory_iterator("/sys/class/net")) {
    if (test_support::ReadFile(adapter.path() / "type") != "1\n") continue;  // ARPHRD_ETHER
    std::string address = test_support::ReadFile(adapter.path() / "address");
    address = address.substr(0, address.find('\n'));
    if (address.empty() || address == "00:00:00:00:00:00") continue;
    // toupper is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : address) c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    candidates.insert(address);
  }
  const std::string mac = stats::GetMacAddress();
  if (candidates.empty())
    EXPECT_EQ(mac, "0");
  else
    EXPECT_TRUE(candidates.count(mac)) << mac;
}

TEST(MacAddress, ParseAndFormatHardwareAddress) {
  EXPECT_EQ(stats::FormatMacAddress({0xAB, 0xCD, 0xEF, 0x01, 0x02, 0xFF}), "AB-CD-EF-01-02-FF");
  // Either letter case is accepted, and so is the line break that ends a sysfs file.
  EXPECT_EQ(stats::ParseHardwareAddress("0a:1B:2c:3D:4e:5F\n"),
            (stats::HardwareAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
  // The last entry has the right length but a blank for a digit, which a strtol-style parser would
  // skip and accept.
  for (const char* bad :
       {"", "0a:1b:2c:3d:4e", "0a:1b:2c:3d:4e:5g", "0a-1b-2c-3d-4e-5f", "0a:1b:2c:3d:4e:5f:", " a:1b:2c:3d:4e:5f"})
    EXPECT_FALSE(stats::ParseHardwareAddress(bad).has_value()) << bad;
}

TEST(OsName, PrettyNameOfOsRelease) {
  // Quoting follows the shell: single quotes keep a backslash, double quotes resolve it before a
  // quote, a backslash or "$", and the last assignment wins. An empty name is a value, distinct
  // from no name at all.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Single quoted \\n'", "Single quoted \\n"},
      {"PRETTY_NAME=Bare\r\n", "Bare"},
      {"PRETTY_NAME=\"Esc \\\"q\\\" \\\\ \\$\"", "Esc \"q\" \\ $"},
      {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Last\"", "Last"},
      {"# PRETTY_NAME=\"comment\"\nNAME=x", std::nullopt},
      {"", std::nullopt},
      {"PRETTY_NAME=\"\"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(stats::PrettyNameFromOsRelease(text), name) << text;

  TempFolder dir;
  WriteFile(dir.path() / "os-release", "PRETTY_NAME=\"Test OS 1\"\n");
  WriteFile(dir.path() / "empty", "");
  EXPECT_EQ(stats::OsNameFromOsRelease((dir.path() / "os-release").string()), "Test OS 1");
  EXPECT_EQ(stats::OsNameFromOsRelease((dir.path() / "missing").string()), "未知操作系统");
  // An empty file can be read but sets no name, and ends in the same default as a missing one.
  EXPECT_EQ(stats::OsNameFromOsRelease((dir.path() / "empty").string()), "未知操作系统");
  EXPECT_EQ(stats::OsNameFromOsRelease(dir.path().string()), "未知操作系统") << "a folder cannot be read";
}

// This machine's name as the shell reads the file, which is what the format is written for.
TEST(OsName, OfThisMachineIsThePrettyNameTheShellReads) {
  // printf %s adds no line break, so the output can be compared whole.
  const std::string pretty = test_support::Capture({"sh", "-c", ". /etc/os-release && printf %s \"$PRETTY_NAME\""});
  // Empty output means that sh could not run or that the file sets no name, which leaves nothing
  // to compare.
  ASSERT_FALSE(pretty.empty());
  EXPECT_EQ(stats::GetOsName(), pretty);
}

TEST(FileVersion, IsTheBuildsVersion) { EXPECT_EQ(stats::GetFileVersion(), test_support::BuildVersion()); }

}  // namespace
