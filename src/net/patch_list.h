#pragma once
// The patches an answer may offer beside the full installer: each turns one earlier installer (the
// base, named by its MD5 digest and size) into the announced one. The answer's data object carries them
// as
//   "Patches": [{"From": "<md5 of the base>", "FromSize": <bytes>, "URL": "<address>", "Size": <bytes>}]
// A patch only saves bytes: its result goes through the installer's own gate, and the full download is
// always there to fall back on.

#include <cstdint>
#include <string>
#include <vector>

#include "net/rapidjson_assert.h"

namespace net {

struct PatchEntry {
  std::string From;  // lower case
  uint64_t FromSize = 0;
  std::string URL;
  uint64_t Size = 0;
};

// The list in value (the "Patches" member; null when absent). A list with any member that is not as
// above (a wrong kind, a digest that is not 32 hexadecimal digits, a size of 0, an empty address, more
// than kMaxPatchEntries entries) is unusable and reads as none: a bad list never costs the answer.
std::vector<PatchEntry> ReadPatchList(const rapidjson::Value* value);

inline constexpr size_t kMaxPatchEntries = 64;

// The first entry whose base is a file of base_size bytes with the MD5 digest base_md5 (any letter
// case); nullptr when none is.
const PatchEntry* FirstPatchFrom(const std::vector<PatchEntry>& patches, uint64_t base_size,
                                 const std::string& base_md5);

}  // namespace net
