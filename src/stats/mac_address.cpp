/*
 * Finds the hardware address of the network adapter with the lowest interface index, reading the
 * type, ifindex and address files in each entry of root. A failed read becomes empty text, which
 * both parsers turn into an empty optional, so a bad entry is skipped and the scan goes on. When
 * no entry qualifies, the result is "0".
 */
#include "stats/mac_address.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/bounded_read.h"

namespace stats {

namespace {

constexpr long kArphrdLoopback = 772;

std::string ReadSmallFile(const std::filesystem::path& path) { return platform::ReadFileUpTo(path, 64).value_or(""); }

std::optional<long> ReadNumber(const std::filesystem::path& path) {
  const std::string text = ReadSmallFile(path);
  try {
    size_t used = 0;
    // stol stops at the first character after the digits, so a closing newline does no harm; text
    // without a number or out of range throws.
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
    // Byte i starts at character 3 * i: in "0a:1b:..." byte 1 reads '1' and 'b', giving 1 * 16 +
    // 11 = 27.
    const int high = HexDigit(text[i * 3]);
    const int low = HexDigit(text[i * 3 + 1]);
    if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
    address[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return address;
}

std::string FormatMacAddress(const HardwareAddress& a) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

std::string FirstAdapterMacAddress(const std::filesystem::path& root) {
  std::optional<std::pair<long, HardwareAddress>> first;
  std::error_code error;
  // With the error code given, a root that cannot be opened yields an empty range instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::filesystem::path dir = entry.path();
    const std::optional<long> type = ReadNumber(dir / "type");
    const std::optional<long> index = ReadNumber(dir / "ifindex");
    const std::optional<HardwareAddress> address = ParseHardwareAddress(ReadSmallFile(dir / "address"));
    // An unreadable type does not exclude an entry, as an empty optional never equals the
    // constant.
    if (!index || !address || type == kArphrdLoopback) continue;
    if (*address == HardwareAddress{}) continue;
    // Directory order is unspecified, so the index decides which address is returned.
    if (!first || *index < first->first) first.emplace(*index, *address);
  }
  return first ? FormatMacAddress(first->second) : "0";
}

}  // namespace stats
