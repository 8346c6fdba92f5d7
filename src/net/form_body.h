#pragma once

#include <map>
#include <string>
#include <string_view>

namespace net {

// Form fields, ordered by byte-wise comparison of their keys.
using FormFields = std::map<std::string, std::string>;

// Percent-encodes like curl_easy_escape: letters, digits, "-", ".", "_" and "~" stay, every other byte
// becomes "%" and two upper-case hexadecimal digits.
std::string PercentEncode(std::string_view text);

// key=value pairs in key order, joined by "&", keys and values percent-encoded; empty for no fields.
std::string BuildFormBody(const FormFields& fields);

}  // namespace net
