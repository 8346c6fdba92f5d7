#include "stats/system_identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "support/child_process.h"
#include "support/test_support.h"
#include "stats/netbios_mac.h"
#include "stats/os_release.h"
#include "stats/sysfs_adapters.h"
#include "stats/windows_version_name.h"

namespace {

using test_support::TempFolder;
using test_support::WriteFile;

// A NetBIOS driver with scripted answers; it records the commands it was given.
class ScriptedNetbios : public stats::INetbiosAdapters {
 public:
  uint8_t Enumerate(std::vector<uint8_t>& out) override {
    out = lanas;
    return enumerate_result;
  }
  uint8_t Reset(uint8_t lana) override {
    resets.push_back(lana);
    return reset_results.count(lana) ? reset_results[lana] : 0;
  }
  uint8_t AdapterStatus(uint8_t lana, stats::HardwareAddress& address) override {
    status_lanas.push_back(lana);
    if (status_results.count(lana) && status_results[lana] != 0) return status_results[lana];
    address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, static_cast<uint8_t>(0x50 + lana)};
    return 0;
  }
  uint8_t enumerate_result = 0;
  std::vector<uint8_t> lanas;
  std::map<uint8_t, uint8_t> reset_results;
  std::map<uint8_t, uint8_t> status_results;
  std::vector<uint8_t> resets;
  std::vector<uint8_t> status_lanas;
};

TEST(MacAddress, NetbiosProcedure) {
  struct Case {
    const char* name;
    uint8_t enumerate_result;
    std::vector<uint8_t> lanas;
    std::map<uint8_t, uint8_t> reset_results;
    std::map<uint8_t, uint8_t> status_results;
    std::string mac;
    std::vector<uint8_t> resets;
    std::vector<uint8_t> status_lanas;
  };
  const Case cases[] = {
      {"first adapter", 0, {3, 5}, {}, {}, "00-1A-2B-3C-4D-53", {3}, {3}},
      {"enumeration fails", 0x23, {3}, {}, {}, "0", {}, {}},
      {"second reset succeeds, status still of the first", 0, {3, 5}, {{3, 0x23}}, {}, "00-1A-2B-3C-4D-53", {3, 5}, {3}},
      {"second reset succeeds, first status fails", 0, {3, 5}, {{3, 0x23}}, {{3, 0x34}}, "0", {3, 5}, {3}},
      {"every reset fails", 0, {3, 5}, {{3, 1}, {5, 1}}, {}, "0", {3, 5}, {}},
      {"no LANA: no reset, status of LANA 0", 0, {}, {}, {}, "00-1A-2B-3C-4D-50", {}, {0}},
      {"no LANA and no adapter", 0, {}, {}, {{0, 0x23}}, "0", {}, {0}},
  };
  for (const Case& c : cases) {
    ScriptedNetbios netbios;
    netbios.enumerate_result = c.enumerate_result;
    netbios.lanas = c.lanas;
    netbios.reset_results = c.reset_results;
    netbios.status_results = c.status_results;
    EXPECT_EQ(stats::MacAddressFromNetbios(netbios), c.mac) << c.name;
    EXPECT_EQ(netbios.resets, c.resets) << c.name;
    EXPECT_EQ(netbios.status_lanas, c.status_lanas) << c.name;
  }
  EXPECT_EQ(stats::FormatMacAddress({0xAB, 0xCD, 0xEF, 0x01, 0x02, 0xFF}), "AB-CD-EF-01-02-FF");
}

TEST(MacAddress, SysfsAdaptersInIndexOrderWithoutLoopbackOrZeroAddresses) {
  TempFolder root;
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
  stats::CSysfsAdapters adapters(root.path());
  EXPECT_EQ(stats::MacAddressFromNetbios(adapters), "AA-BB-CC-DD-EE-03");
  std::vector<uint8_t> lanas;
  EXPECT_EQ(adapters.Enumerate(lanas), 0);
  EXPECT_EQ(lanas, (std::vector<uint8_t>{0, 1}));

  stats::CSysfsAdapters none(root.path() / "missing");
  EXPECT_EQ(stats::MacAddressFromNetbios(none), "0");
}

// This machine: the address of one of its Ethernet adapters as the kernel lists them, or "0" when it has
// none with an address.
TEST(MacAddress, OfThisMachineIsOneOfItsEthernetAdapters) {
  std::set<std::string> candidates;
  for (const auto& adapter : std::filesystem::directory_iterator("/sys/class/net")) {
    if (test_support::ReadFile(adapter.path() / "type") != "1\n") continue;  // ARPHRD_ETHER
    std::string address = test_support::ReadFile(adapter.path() / "address");
    address = address.substr(0, address.find('\n'));
    if (address.empty() || address == "00:00:00:00:00:00") continue;
    for (char& c : address) c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    candidates.insert(address);
  }
  const std::string mac = stats::GetMacAddress();
  if (candidates.empty()) EXPECT_EQ(mac, "0");
  else EXPECT_TRUE(candidates.count(mac)) << mac;
}

TEST(MacAddress, ParseHardwareAddress) {
  EXPECT_EQ(stats::ParseHardwareAddress("0a:1B:2c:3D:4e:5F\n"), (stats::HardwareAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
  for (const char* bad : {"", "0a:1b:2c:3d:4e", "0a:1b:2c:3d:4e:5g", "0a-1b-2c-3d-4e-5f", "0a:1b:2c:3d:4e:5f:", " a:1b:2c:3d:4e:5f"})
    EXPECT_FALSE(stats::ParseHardwareAddress(bad).has_value()) << bad;
}

TEST(OsName, KernelStageThenCompatibilityStage) {
  using stats::CompatibilityVersion;
  using stats::KernelVersion;
  struct Case {
    std::optional<KernelVersion> kernel;
    std::optional<CompatibilityVersion> compat;
    std::string name;
  };
  auto v = [](uint32_t major, uint32_t minor, uint32_t platform = 2, uint8_t product = 1, uint16_t arch = 0,
              int r2 = 0) { return CompatibilityVersion{major, minor, platform, product, arch, r2}; };
  const Case cases[] = {
      {KernelVersion{6, 3}, v(6, 2), "Microsoft Windows 8.1"},
      {KernelVersion{10, 0}, v(6, 2), "Microsoft Windows 10"},
      {KernelVersion{6, 2}, v(6, 2, 2, 1), "Microsoft Windows 8"},
      {KernelVersion{6, 2}, v(6, 2, 2, 3), "Microsoft Windows Server 2012"},
      {KernelVersion{10, 1}, v(10, 1), "未知操作系统"},
      {std::nullopt, v(4, 0, 2), "Microsoft Windows NT 4.0"},
      {std::nullopt, v(4, 0, 1), "Microsoft Windows 95"},
      {std::nullopt, v(4, 0, 0), ""},
      {std::nullopt, v(4, 10), "Microsoft Windows 98"},
      {std::nullopt, v(4, 90), "Microsoft Windows Me"},
      {std::nullopt, v(4, 20), ""},
      {std::nullopt, v(5, 0), "Microsoft Windows 2000"},
      {std::nullopt, v(5, 1), "Microsoft Windows XP"},
      {std::nullopt, v(5, 2, 2, 1, 9), "Microsoft Windows XP Professional x64 Edition"},
      {std::nullopt, v(5, 2, 2, 1, 0, 0), "Microsoft Windows Server 2003"},
      {std::nullopt, v(5, 2, 2, 3, 9, 0), "Microsoft Windows Server 2003"},
      {std::nullopt, v(5, 2, 2, 3, 9, 1), "Microsoft Windows Server 2003 R2"},
      {std::nullopt, v(5, 3), ""},
      {std::nullopt, v(6, 0, 2, 1), "Microsoft Windows Vista"},
      {std::nullopt, v(6, 0, 2, 2), "Microsoft Windows Server 2008"},
      {std::nullopt, v(6, 1, 2, 1), "Microsoft Windows 7"},
      {std::nullopt, v(6, 1, 2, 3), "Microsoft Windows Server 2008 R2"},
      {std::nullopt, v(6, 3), ""},
      {std::nullopt, v(6, 4), ""},
      {std::nullopt, v(3, 51), "未知操作系统"},
      {std::nullopt, v(10, 0), "未知操作系统"},
      {KernelVersion{6, 1}, std::nullopt, ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::string where = (c.kernel ? std::to_string(c.kernel->major) + "." + std::to_string(c.kernel->minor) : "-") +
                              " / " + (c.compat ? std::to_string(c.compat->major) + "." + std::to_string(c.compat->minor) : "-");
    EXPECT_EQ(stats::WindowsOsName(c.kernel, c.compat), c.name) << where;
  }
}

TEST(OsName, PrettyNameOfOsRelease) {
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
  EXPECT_EQ(stats::OsNameFromOsRelease((dir.path() / "empty").string()), "未知操作系统");
  EXPECT_EQ(stats::OsNameFromOsRelease(dir.path().string()), "未知操作系统") << "a folder cannot be read";
}

// This machine's name as the shell reads the file, which is what the format is written for.
TEST(OsName, OfThisMachineIsThePrettyNameTheShellReads) {
  const std::string pretty = test_support::Capture({"sh", "-c", ". /etc/os-release && printf %s \"$PRETTY_NAME\""});
  ASSERT_FALSE(pretty.empty());
  EXPECT_EQ(stats::GetOsName(), pretty);
}

TEST(FileVersion, WordsOfTheVersionNumbers) {
  EXPECT_EQ(stats::FormatFileVersion(0x00010002, 0x00000000), "1.2.0.0");
  EXPECT_EQ(stats::FormatFileVersion(0x000A0000, 0x4A610001), "10.0.19041.1");
  EXPECT_EQ(stats::FormatFileVersion(0xFFFFFFFF, 0xFFFFFFFF), "65535.65535.65535.65535");
  EXPECT_EQ(stats::GetFileVersion(), test_support::BuildVersion());
}

}  // namespace
