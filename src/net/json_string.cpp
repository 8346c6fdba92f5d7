#include "net/json_string.h"

#include "net/rapidjson_assert.h"

#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Keeps every well-formed UTF-8 sequence and replaces each byte that starts none with U+FFFD, so that
// valid text after a bad byte survives unchanged.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    rapidjson::MemoryStream stream(text.data() + i, text.size() - i);
    unsigned code_point = 0;
    if (rapidjson::UTF8<>::Decode(stream, &code_point)) {
      out.append(text.substr(i, stream.Tell()));
      i += stream.Tell();
    } else {
      out.append(kReplacement);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string JsonStringLiteral(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace net
