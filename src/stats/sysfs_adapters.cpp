/*
 * Builds a fixed list of adapter addresses once, in the constructor, from the type, ifindex and
 * address files of each interface directory. The NetBIOS-style commands then only look into that
 * list, so a LANA number is a position in it and later changes to the interfaces do not show.
 */
#include "stats/sysfs_adapters.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "platform/bounded_read.h"

namespace stats {

namespace {

constexpr long kArphrdLoopback = 772;
// LANA numbers run from 0 to 253 at most, so the cast to uint8_t in Enumerate loses nothing.
constexpr size_t kMaxLanas = 254;

std::string ReadSmallFile(const std::filesystem::path& path) { return platform::ReadFileUpTo(path, 64).value_or(""); }

std::optional<long> ReadNumber(const std::filesystem::path& path) {
  const std::string text = ReadSmallFile(path);
  try {
    size_t used = 0;
    // stol stops at the line end, so "2\n" gives 2; empty or out-of-range text throws and becomes
    // nothing.
    const long value = std::stol(text, &used);
    return used > 0 ? std::optional<long>(value) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<HardwareAddress> ParseHardwareAddress(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.size() != 17) return std::nullopt;
  HardwareAddress address{};
  for (size_t i = 0; i < 6; ++i) {
    const int high = HexDigit(text[i * 3]);
    const int low = HexDigit(text[i * 3 + 1]);
    // Pair i starts at 3 * i: pair 1 has its digits at 3 and 4 and its colon at 5. The last pair
    // ends the text at 16 and has no colon.
    if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
    address[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return address;
}

CSysfsAdapters::CSysfsAdapters(const std::filesystem::path& root) {
  std::vector<std::pair<long, HardwareAddress>> found;
  std::error_code error;
  // A root that cannot be opened sets error and gives an empty range, leaving no adapters.
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::filesystem::path dir = entry.path();
    const std::optional<long> type = ReadNumber(dir / "type");
    const std::optional<long> index = ReadNumber(dir / "ifindex");
    const std::optional<HardwareAddress> address = ParseHardwareAddress(ReadSmallFile(dir / "address"));
    // An empty type never equals the loopback number, so an interface without a readable type is
    // kept.
    if (!index || !address || type == kArphrdLoopback) continue;
    if (*address == HardwareAddress{}) continue;
    found.emplace_back(*index, *address);
  }
  // Directory order is unspecified; sorting before the cut keeps the lowest interface indices.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, address] : found) {
    if (addresses_.size() == kMaxLanas) break;
    addresses_.push_back(address);
  }
}

uint8_t CSysfsAdapters::Enumerate(std::vector<uint8_t>& lanas) {
  lanas.clear();
  for (size_t i = 0; i < addresses_.size(); ++i) lanas.push_back(static_cast<uint8_t>(i));
  return 0;
}

uint8_t CSysfsAdapters::Reset(uint8_t lana) { return lana < addresses_.size() ? 0 : kNrcBridge; }

uint8_t CSysfsAdapters::AdapterStatus(uint8_t lana, HardwareAddress& address) {
  if (lana >= addresses_.size()) return kNrcBridge;
  address = addresses_[lana];
  return 0;
}

}  // namespace stats
