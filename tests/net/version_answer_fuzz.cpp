// Fuzz target: any bytes as a version answer, read by the JSON reader directly and through
// ReadVersionAnswer, and the release statement its members make rebuilt, its signature checked and its
// bounds held as a build with keys does.
// Errors must come out as runtime errors or a false result, never as a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/json_reader.h"
#include "net/release_statement.h"
#include "net/update_signature.h"
#include "net/version_check.h"

namespace {

// Walks a few levels with every getter, so that type errors and paths are exercised on any shape.
void Walk(net::CJsonReader& node, int depth) {
  static const char* const kNames[] = {"code", "data",    "VersionCode", "IsForced", "ReleaseNote", "ID", "Signature",
                                       "Size", "Expires", "Patches",     "From",     "FromSize",    ""};
  std::string text;
  bool flag = false;
  int32_t number = 0;
  uint32_t unsigned_number = 0;
  for (const char* name : kNames) {
    try {
      node.GetString(name, text);
    } catch (const std::runtime_error&) {
    }
    try {
      node.GetBool(name, flag);
      node.GetInt(name, number);
      node.GetUint(name, unsigned_number);
    } catch (const std::runtime_error&) {
    }
    if (depth == 0) continue;
    try {
      if (auto child = node.Member(name)) Walk(*child, depth - 1);
    } catch (const std::runtime_error&) {
    }
  }
  try {
    net::CJsonReader element = node.Element(0);
    (void)element.Path();
    if (depth > 0) Walk(element, depth - 1);
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    net::CJsonReader root(input);
    Walk(root, 3);
  } catch (const std::runtime_error&) {
  }
  std::string text = input;
  net::VersionInfo info;
  if (net::ReadVersionAnswer(text, info)) {
    static const net::UpdateKeys keys("7Bcrk61eVjv0kyxw4SRQNMNUZ+8u/U1k6/gZaDRn4r8=",
                                      "T15bTRhX6Dek4fzHSEVEklX0g9q9/Z/7YTlikgZePYA=");
    const auto statement =
        net::MakeStatement(info.VersionCode, info.Size, info.IsForced ? "1" : "0", info.Expires, std::string(64, '\0'));
    if (statement) {
      keys.Accepts(net::StatementText(*statement), info.Signature);
      net::CheckStatement(*statement, statement->size, {INT64_MAX / 2, 1200});
    }
    net::FirstPatchFrom(info.Patches, 1024, "0123456789abcdef0123456789abcdef");
  }
  return 0;
}
