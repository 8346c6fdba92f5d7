/*
 * Converts between UTF-8 and code points, putting U+FFFD in place of what is ill-formed in either
 * direction. DecodeUtf8 takes the sequence length from the lead byte, then gathers continuation
 * bytes and resumes after the last one it accepted. EncodeUtf8 picks one to four bytes by the size
 * of the code point.
 */
#include "toolkit/render/utf8_text.h"

namespace toolkit {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Valid range of the second byte for a lead byte (rules out overlong forms, surrogates and values
// above U+10FFFF), as the Unicode standard's table of well-formed sequences gives it.
bool SecondByteValid(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuation(second);
  }
}

}  // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  // Every code point pushed uses up at least one byte, so the byte count is an upper bound.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int length = 0;
    char32_t cp = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the replacement
    // branch, as do stray continuation bytes and leads above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
    } else {
      out.push_back(kReplacementChar);
      ++i;
      continue;
    }
    // Counts the accepted bytes, lead included. A byte that fails is not counted and is read again
    // as a possible lead: E2 82 41 gives U+FFFD and then "A".
    size_t used = 1;
    bool ok = true;
    for (int k = 1; k < length; ++k) {
      if (i + used >= utf8.size()) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(utf8[i + used]);
      if (k == 1 ? !SecondByteValid(lead, c) : !IsContinuation(c)) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC, the euro
      // sign.
      cp = (cp << 6) | (c & 0x3F);
      ++used;
    }
    out.push_back(ok ? cp : kReplacementChar);
    i += used;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace toolkit
