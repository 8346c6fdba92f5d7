#pragma once
// The installer left in the update cache as the base of a patch. Its MD5 digest names it in an answer's
// patch list; reading a file of several GiB for it at every update would cost what the patch saves, so
// the digest is kept beside it in a record of the file it was computed from (device, inode, size and
// modification time): any change to the file's bytes makes the record stale and the digest is computed
// again. The record only spares a read: a patch's result still goes through the gate.
//
// The record is a few "key=value" lines: dev, ino, size, mtime (nanoseconds), md5.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/patch_list.h"
#include "platform/unique_fd.h"

namespace install {

struct BaseDigestRecord {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  std::string md5;  // 32 lower-case hexadecimal digits

  // The record of the file st describes, without its digest.
  static BaseDigestRecord Of(const struct stat& st);
  // Same file, same bytes as far as the file system can tell.
  bool SameFileAs(const BaseDigestRecord& other) const;
};

std::string FormatBaseDigestRecord(const BaseDigestRecord& record);
// Nothing when a line is missing or malformed.
std::optional<BaseDigestRecord> ParseBaseDigestRecord(std::string_view text);

// folder + "/" + the file names, like the other cache files (see update_cache.h): the record, the
// patch being fetched and the installer being made from it.
std::string BaseDigestRecordCachePath(const std::string& folder);
std::string PatchCachePath(const std::string& folder);
std::string PatchedInstallerCachePath(const std::string& folder);

// The MD5 digest of the open file fd (st: its status), from the record at record_path when that still
// describes the file, else read from fd and then kept in the record. Empty when it cannot be read.
std::string BaseMd5(int fd, const struct stat& st, const std::string& record_path);

// Keeps md5 as the digest of the open file fd (an installer that just passed the gate with it), so that
// the next update by patch need not read the file.
void KeepBaseDigest(int fd, const std::string& md5, const std::string& record_path);

// The cached installer as the base of one of patches.
struct PatchBase {
  platform::UniqueFd fd;  // the base, opened as a private file of this user
  uint64_t size = 0;
  const net::PatchEntry* patch = nullptr;  // the first entry whose base it is; nullptr: none
};

// The first entry of patches whose base is the installer at installer_path: a private file of this
// user of the entry's size and MD5 digest. The digest is asked for (BaseMd5) only when an entry has the
// file's size. patch is nullptr when the file is not such a base of any entry.
PatchBase FindPatchBase(const std::vector<net::PatchEntry>& patches, const std::string& installer_path,
                        const std::string& record_path);

}  // namespace install
