/*
 * Decodes UTF-8 one character at a time and writes each as one UTF-16 unit or a surrogate pair.
 * The decoder shortens the caller's view itself, by at least one byte per call, so the conversion
 * loop ends.
 */
#include "app/utf16_text.h"

#include <cstdint>

namespace app {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at the front of text and drops its bytes (one byte for an invalid sequence).
char32_t TakeCharacter(std::string_view* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
  const uint8_t lead = bytes[0];
  size_t length;
  char32_t value;
  // Smallest value that needs this length; anything lower is an overlong form.
  char32_t minimum;
  if (lead < 0x80) {
    text->remove_prefix(1);
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    text->remove_prefix(1);
    return kReplacement;
  }
  if (text->size() < length) {
    text->remove_prefix(1);
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) {
      text->remove_prefix(1);
      return kReplacement;
    }
    value = value << 6 | (bytes[i] & 0x3F);
  }
  // After a bad value only the lead byte goes, so its continuation bytes each yield another
  // U+FFFD: ED A0 80 gives three.
  text->remove_prefix(1);
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  text->remove_prefix(length - 1);
  return value;
}

}  // namespace

size_t Utf8ToUtf16(std::string_view text, char16_t* out, size_t capacity) {
  size_t count = 0;
  while (!text.empty()) {
    char32_t c = TakeCharacter(&text);
    if (c < 0x10000) {
      if (count == capacity) break;
      out[count++] = static_cast<char16_t>(c);
    } else {
      if (capacity - count < 2) break;
      // U+1F600 leaves 0xF600 here, giving the units 0xD83D and 0xDE00.
      c -= 0x10000;
      out[count++] = static_cast<char16_t>(0xD800 + (c >> 10));
      out[count++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return count;
}

}  // namespace app
