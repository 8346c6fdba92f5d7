#pragma once
// The patch path of an update: when the installer left in the update cache is the base of a patch the
// answer lists, the patch is fetched and applied into a new installer, which then takes the cached
// installer's place. Only the gate decides whether the result runs; every failure here leaves the full
// download to do the work, and the cached installer untouched.

#include <cstdint>
#include <string>
#include <vector>

#include "net/patch_list.h"
#include "net/resumable_download.h"

namespace install {

// The cache files the patch path uses (see patch_base.h and partial_download.h).
struct PatchPaths {
  std::string installer;
  std::string partial_record;  // of the installer file, stale once the installer is replaced
  std::string base_record;
  std::string patch;
  std::string patched;

  static PatchPaths InCache(const std::string& folder);
};

enum class PatchOutcome {
  kApplied,         // the installer file now holds the patch's result
  kNoBase,          // the cached installer is no listed base
  kDownloadFailed,  // the patch could not be fetched
  kWrongSize,       // the patch fetched is not of the listed size
  kCorrupt,
  kTooLarge,
  kWriteFailed,
};

const char* PatchOutcomeName(PatchOutcome outcome);

// The largest installer a patch may make when the answer names no size: far above any real
// installer, far below what would fill a disk by accident.
inline constexpr uint64_t kMaxPatchedInstallerSize = uint64_t{16} << 30;

// Finds the first of patches whose base is the cached installer, fetches it (DownloadPackage with
// policy; listener sees its progress), applies it into paths.patched with at most max_size bytes and
// renames the result over the installer. The patch and any half-made result are removed whatever the
// outcome; the cached installer changes only with kApplied.
PatchOutcome FetchPatchedInstaller(const std::vector<net::PatchEntry>& patches, const PatchPaths& paths,
                                   uint64_t max_size, const net::DownloadPolicy& policy,
                                   net::IDownloadListener* listener);

}  // namespace install
