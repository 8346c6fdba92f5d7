#pragma once
// UTF-8 to code points and back. Text from outside may be malformed: every maximal ill-formed
// subsequence decodes to one U+FFFD, so drawing never fails and never skips valid text after it.

#include <string>
#include <string_view>

namespace toolkit {

inline constexpr char32_t kReplacementChar = 0xFFFD;

std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace toolkit
