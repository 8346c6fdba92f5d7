/*
 * Converts bytes to base64 text and back, three bytes to four characters, shifting them through an
 * unsigned integer. The two directions share no table: the encoder indexes the alphabet string
 * while the decoder computes positions from character ranges, so the two orders must be kept in
 * step.
 */
#include "net/base64.h"

#include <cstdint>

namespace net {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, -1 for any other byte.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    // Bytes missing from a short last group count as zero, which leaves the unused bits zero as
    // DecodeBase64 demands.
    for (size_t j = 0; j < 3; ++j) group = (group << 8) | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    // A group of count bytes yields count + 1 characters, then padding: "M" (0x4D) gives group
    // 0x4D0000, sextets 19 and 16, hence "TQ==".
    for (size_t j = 0; j < 4; ++j) text += j <= count ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // The length check makes a non-empty text at least 4 long, so size() - 2 is in range. An earlier
  // "=" is not counted here and fails in SextetOf.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  const size_t digits = text.size() - padding;
  uint32_t bits = 0;
  int pending = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int sextet = SextetOf(text[i]);
    if (sextet < 0) return std::nullopt;
    // Bits already written out may fall off the top; only the low pending bits still matter.
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  // What is left over must be padding bits: zero, and fewer than a byte's worth.
  if ((bits & ((1u << pending) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace net
