#pragma once
// What identifies a partial installer file in the update cache: the release it belongs to (its
// DownloadURL and HashCode) and what the server said of the whole file (size, validator). It is kept
// beside the installer file in the update cache, written before the first byte of every answer, and
// read back like the other cache files. A partial file is continued only when its record names the same
// release; anything else (no record, another release, an unreadable record) starts the file over.
//
// The record is a few "key=value" lines: url, hash, size, validator.

#include <optional>
#include <string>
#include <string_view>

#include "net/resumable_download.h"

namespace install {

struct PartialRecord {
  std::string url;
  std::string hash;  // lower case
  net::PartialOrigin origin;
};

// folder + "/" + its file name, like the other cache files (see update_cache.h).
std::string PartialRecordCachePath(const std::string& folder);

// The text of a record; empty when a value holds a line break (such a record is not kept).
std::string FormatPartialRecord(const PartialRecord& record);
// The record in text, or nothing when any of its four lines is missing or malformed.
std::optional<PartialRecord> ParsePartialRecord(std::string_view text);

// Keeps the record at path (replacing it whole); false when it cannot be kept.
bool WritePartialRecord(const std::string& path, const PartialRecord& record);

// The origin to continue the partial file with, when the record at path names the release of url and
// hash_code (compared without regard to letter case); nothing otherwise.
std::optional<net::PartialOrigin> PartialOriginFor(const std::string& path, const std::string& url,
                                                   const std::string& hash_code);

}  // namespace install
