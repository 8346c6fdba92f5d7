/*
 * Turns the JSON array of patch offers into checked entries and finds the one that fits a given
 * base file. ReadPatchList passes each element to ReadEntry, and one element that fails there
 * empties the whole result. Digests are lower-cased both on reading and on lookup, so plain string
 * equality compares them.
 */
#include "net/patch_list.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace net {
namespace {

bool IsMd5Text(const std::string& text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::optional<std::string> StringMember(const rapidjson::Value& entry, const char* name) {
  auto member = entry.FindMember(name);
  // The kind is tested before GetString, whose own check would throw through RAPIDJSON_ASSERT.
  if (member == entry.MemberEnd() || !member->value.IsString()) return std::nullopt;
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::optional<uint64_t> PositiveSize(const rapidjson::Value& entry, const char* name) {
  auto member = entry.FindMember(name);
  // IsUint64 also turns away -1, 1.5 and a number written as a string.
  if (member == entry.MemberEnd() || !member->value.IsUint64() || member->value.GetUint64() == 0) return std::nullopt;
  return member->value.GetUint64();
}

std::optional<PatchEntry> ReadEntry(const rapidjson::Value& value) {
  if (!value.IsObject()) return std::nullopt;
  std::optional<std::string> from = StringMember(value, "From");
  std::optional<std::string> url = StringMember(value, "URL");
  std::optional<uint64_t> from_size = PositiveSize(value, "FromSize");
  std::optional<uint64_t> size = PositiveSize(value, "Size");
  if (!from || !IsMd5Text(*from) || !url || url->empty() || !from_size || !size) return std::nullopt;
  return PatchEntry{LowerCase(*from), *from_size, *url, *size};
}

}  // namespace

std::vector<PatchEntry> ReadPatchList(const rapidjson::Value* value) {
  // Exactly kMaxPatchEntries elements still pass; the count is tested before any element is read.
  if (value == nullptr || !value->IsArray() || value->Size() > kMaxPatchEntries) return {};
  std::vector<PatchEntry> patches;
  for (const rapidjson::Value& element : value->GetArray()) {
    std::optional<PatchEntry> entry = ReadEntry(element);
    if (!entry) return {};
    patches.push_back(std::move(*entry));
  }
  return patches;
}

// The result points into patches, so it is valid only while that vector lives unchanged.
const PatchEntry* FirstPatchFrom(const std::vector<PatchEntry>& patches, uint64_t base_size,
                                 const std::string& base_md5) {
  const std::string md5 = LowerCase(base_md5);
  for (const PatchEntry& entry : patches)
    if (entry.FromSize == base_size && entry.From == md5) return &entry;
  return nullptr;
}

}  // namespace net
