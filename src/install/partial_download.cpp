/*
 * Keeps the text record that ties a partial installer file to its release. WritePartialRecord
 * stores what FormatPartialRecord makes; PartialOriginFor reads it back through ParsePartialRecord
 * and gives out the origin only for the same URL and hash. Writer and parser share one fixed line
 * order, so they must change together.
 */
#include "install/partial_download.h"

#include <charconv>

#include "install/local_files.h"
#include "install/names.h"
#include "install/update_cache.h"

namespace install {
namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The value of the line "key=value" that starts text, advancing text past the line.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view key) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  // The size test comes before the index, which keeps line[key.size()] inside the line. For the
  // key "url", the line "url" is refused, "url=" gives an empty value and "url=a=b" gives "a=b".
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') return std::nullopt;
  return line.substr(key.size() + 1);
}

}  // namespace

std::string PartialRecordCachePath(const std::string& folder) { return folder + "/" + kPartialRecordCacheFileName; }

std::string FormatPartialRecord(const PartialRecord& record) {
  // A line break inside a value would end its line early when read back and shift the lines after
  // it.
  for (const std::string* value : {&record.url, &record.hash, &record.origin.validator})
    if (value->find_first_of("\r\n") != std::string::npos) return std::string();
  return "url=" + record.url + "\nhash=" + LowerAscii(record.hash) + "\nsize=" + std::to_string(record.origin.size) +
         "\nvalidator=" + record.origin.validator + "\n";
}

std::optional<PartialRecord> ParsePartialRecord(std::string_view text) {
  PartialRecord record;
  const auto url = TakeLine(text, "url");
  const auto hash = TakeLine(text, "hash");
  const auto size = TakeLine(text, "size");
  const auto validator = TakeLine(text, "validator");
  if (!url || !hash || !size || !validator || !text.empty() || url->empty() || hash->empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(size->data(), size->data() + size->size(), record.origin.size);
  // from_chars stops at the first character that is no digit without an error, so "12x" is caught
  // only by the end test.
  if (error != std::errc() || end != size->data() + size->size() || record.origin.size < -1) return std::nullopt;
  record.url = *url;
  record.hash = *hash;
  record.origin.validator = *validator;
  return record;
}

bool WritePartialRecord(const std::string& path, const PartialRecord& record) {
  const std::string text = FormatPartialRecord(record);
  return !text.empty() && WriteUpdateInfo(path, text);
}

std::optional<net::PartialOrigin> PartialOriginFor(const std::string& path, const std::string& url,
                                                   const std::string& hash_code) {
  const std::optional<PartialRecord> record = ParsePartialRecord(ReadUpdateInfo(path));
  // Only hash_code is lowered here, as FormatPartialRecord already wrote the kept hash in lower
  // case. The URL must match exactly.
  if (!record || record->url != url || record->hash != LowerAscii(hash_code)) return std::nullopt;
  return record->origin;
}

}  // namespace install
