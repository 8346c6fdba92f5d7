/*
 * Decides whether the cached installer can be the base of a listed patch while reading its bytes
 * as seldom as possible. FindPatchBase compares sizes first and asks BaseMd5 for the digest only
 * on a match. BaseMd5 takes it from the record if that still describes the file, else computes it
 * and rewrites the record. KeepBaseDigest fills the same record with a digest that is already
 * known.
 */
#include "install/patch_base.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "net/streaming_digests.h"
#include "platform/atomic_write.h"
#include "platform/bounded_read.h"
#include "platform/private_file.h"

namespace install {
namespace {

// A record as FormatBaseDigestRecord writes it takes at most 140 bytes: four numbers of up to 20
// characters, 32 digits and the keys.
constexpr size_t kMaxRecordBytes = 4096;

// The seconds are widened before the multiplication. 1700000000 s and 5 ns give
// 1700000000000000005, well inside int64_t.
int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& out) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && at == end && !text.empty();
}

bool IsLowerMd5(const std::string& text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

BaseDigestRecord BaseDigestRecord::Of(const struct stat& st) {
  BaseDigestRecord record;
  record.dev = st.st_dev;
  record.ino = st.st_ino;
  record.size = static_cast<uint64_t>(st.st_size);
  record.mtime_ns = Nanoseconds(st.st_mtim);
  return record;
}

// md5 is left out on purpose: BaseMd5 compares a record fresh from Of, which has no digest yet.
bool BaseDigestRecord::SameFileAs(const BaseDigestRecord& other) const {
  return dev == other.dev && ino == other.ino && size == other.size && mtime_ns == other.mtime_ns;
}

std::string FormatBaseDigestRecord(const BaseDigestRecord& record) {
  return "dev=" + std::to_string(record.dev) + "\nino=" + std::to_string(record.ino) +
         "\nsize=" + std::to_string(record.size) + "\nmtime=" + std::to_string(record.mtime_ns) +
         "\nmd5=" + record.md5 + "\n";
}

std::optional<BaseDigestRecord> ParseBaseDigestRecord(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // A last line without its line break is refused, so a record cut short is not taken for a
    // whole one.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
  }
  BaseDigestRecord record;
  // The count is tested first because values[...] inserts an empty entry for a key that is not
  // there. Five lines with one wrong key pass the count, but the empty text then fails ParseNumber
  // or IsLowerMd5. The order of the lines does not matter.
  if (values.size() != 5 || !ParseNumber(values["dev"], record.dev) || !ParseNumber(values["ino"], record.ino) ||
      !ParseNumber(values["size"], record.size) || !ParseNumber(values["mtime"], record.mtime_ns) ||
      !IsLowerMd5(values["md5"]))
    return std::nullopt;
  record.md5 = values["md5"];
  return record;
}

std::string BaseDigestRecordCachePath(const std::string& folder) { return folder + "/Vantiko_installer_md5.txt"; }
std::string PatchCachePath(const std::string& folder) { return folder + "/Vantiko_patch"; }
std::string PatchedInstallerCachePath(const std::string& folder) { return folder + "/Vantiko_patched_installer"; }

void KeepBaseDigest(int fd, const std::string& md5, const std::string& record_path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  BaseDigestRecord record = BaseDigestRecord::Of(st);
  record.md5 = md5;
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(record.md5.begin(), record.md5.end(), record.md5.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (IsLowerMd5(record.md5))
    platform::WriteFileAtomically(record_path, FormatBaseDigestRecord(record), 0600, platform::ExistingFile::kReplace);
}

std::string BaseMd5(int fd, const struct stat& st, const std::string& record_path) {
  BaseDigestRecord current = BaseDigestRecord::Of(st);
  platform::UniqueFd record_fd = platform::OpenPrivateFile(record_path);
  if (record_fd.valid()) {
    std::optional<std::string> text = platform::ReadUpTo(record_fd.get(), kMaxRecordBytes);
    std::optional<BaseDigestRecord> kept = text ? ParseBaseDigestRecord(*text) : std::nullopt;
    if (kept && kept->SameFileAs(current)) return kept->md5;
  }
  // st was taken before this read, so a write that moves the modification time meanwhile leaves
  // the new record stale, and the digest is computed again next time.
  current.md5 = net::DigestFile(fd).md5;
  if (!current.md5.empty())
    platform::WriteFileAtomically(record_path, FormatBaseDigestRecord(current), 0600, platform::ExistingFile::kReplace);
  return current.md5;
}

PatchBase FindPatchBase(const std::vector<net::PatchEntry>& patches, const std::string& installer_path,
                        const std::string& record_path) {
  // Every early return leaves patch null, though fd and size may be set by then; patch is the
  // field that tells whether a base was found.
  PatchBase base;
  struct stat st {};
  base.fd = platform::OpenPrivateFile(installer_path);
  if (!base.fd.valid() || ::fstat(base.fd.get(), &st) != 0) return base;
  base.size = static_cast<uint64_t>(st.st_size);
  const bool size_listed = std::any_of(patches.begin(), patches.end(),
                                       [&](const net::PatchEntry& entry) { return entry.FromSize == base.size; });
  if (!size_listed) return base;
  const std::string md5 = BaseMd5(base.fd.get(), st, record_path);
  // patch points to an entry of patches, so the vector must outlive the result.
  if (!md5.empty()) base.patch = net::FirstPatchFrom(patches, base.size, md5);
  return base;
}

}  // namespace install
