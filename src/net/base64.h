#pragma once
// Base64 in the standard alphabet with "=" padding (RFC 4648, section 4), as keys and signatures travel
// in text.

#include <optional>
#include <string>
#include <string_view>

namespace net {

std::string EncodeBase64(std::string_view bytes);

// The bytes text encodes; nullopt unless text is canonical base64: a multiple of 4 characters of the
// alphabet, "=" only as the padding of the last group, and the unused bits of the last character
// zero. White space is not skipped: a signature has exactly one spelling.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace net
