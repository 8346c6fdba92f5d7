/*
 * Replaces the cached installer with one built from it and a downloaded patch. FetchAndApply finds
 * the base, downloads the patch, checks its size, applies it and renames the result into place,
 * returning at the first step that fails. The installer's path is not changed before that rename,
 * so a failed run leaves the base there. FetchPatchedInstaller wraps this and clears the working
 * files whatever the outcome.
 */
#include "install/patched_installer.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "install/partial_download.h"
#include "install/patch_apply.h"
#include "install/patch_base.h"
#include "install/update_cache.h"
#include "platform/private_file.h"

namespace install {
namespace {

PatchOutcome OutcomeOf(PatchApplyResult result) {
  switch (result) {
    case PatchApplyResult::kApplied: return PatchOutcome::kApplied;
    case PatchApplyResult::kCorrupt: return PatchOutcome::kCorrupt;
    case PatchApplyResult::kTooLarge: return PatchOutcome::kTooLarge;
    case PatchApplyResult::kWriteFailed: return PatchOutcome::kWriteFailed;
  }
  // Reached only for a value outside the enumeration, which must not pass for success.
  return PatchOutcome::kCorrupt;
}

PatchOutcome FetchAndApply(const std::vector<net::PatchEntry>& patches, const PatchPaths& paths, uint64_t max_size,
                           const net::DownloadPolicy& policy, net::IDownloadListener* listener) {
  // base keeps its descriptor open to the end of the function, so ApplyPatch reads the very file
  // whose size and digest were matched, even if the path is replaced during the download.
  const PatchBase base = FindPatchBase(patches, paths.installer, paths.base_record);
  if (base.patch == nullptr) return PatchOutcome::kNoBase;
  const net::DownloadResult fetched = net::DownloadPackage(base.patch->URL, paths.patch, nullptr, policy, listener);
  if (fetched.outcome != net::DownloadOutcome::kComplete) return PatchOutcome::kDownloadFailed;
  platform::UniqueFd patch = platform::OpenPrivateFile(paths.patch);
  struct stat st {};
  if (!patch.valid() || ::fstat(patch.get(), &st) != 0) return PatchOutcome::kDownloadFailed;
  // The size is taken from the same descriptor that is decoded next, so both steps see one file.
  if (static_cast<uint64_t>(st.st_size) != base.patch->Size) return PatchOutcome::kWrongSize;
  const PatchApplyResult applied = ApplyPatch(base.fd.get(), base.size, patch.get(), paths.patched, max_size);
  if (applied != PatchApplyResult::kApplied) return OutcomeOf(applied);
  // The installer's place changes in one step: a launcher killed before it keeps the base for a retry.
  if (std::rename(paths.patched.c_str(), paths.installer.c_str()) != 0) return PatchOutcome::kWriteFailed;
  return PatchOutcome::kApplied;
}

}  // namespace

PatchPaths PatchPaths::InCache(const std::string& folder) {
  // The paths fill the fields by position: a swapped pair would still compile and send one file to
  // another's place.
  return {InstallerCachePath(folder), PartialRecordCachePath(folder), BaseDigestRecordCachePath(folder),
          PatchCachePath(folder), PatchedInstallerCachePath(folder)};
}

const char* PatchOutcomeName(PatchOutcome outcome) {
  switch (outcome) {
    case PatchOutcome::kApplied: return "applied";
    case PatchOutcome::kNoBase: return "no listed base in the cache";
    case PatchOutcome::kDownloadFailed: return "download failed";
    case PatchOutcome::kWrongSize: return "not of the listed size";
    case PatchOutcome::kCorrupt: return "corrupt";
    case PatchOutcome::kTooLarge: return "result too large";
    case PatchOutcome::kWriteFailed: return "write failed";
  }
  return "";
}

PatchOutcome FetchPatchedInstaller(const std::vector<net::PatchEntry>& patches, const PatchPaths& paths,
                                   uint64_t max_size, const net::DownloadPolicy& policy,
                                   net::IDownloadListener* listener) {
  std::error_code ignored;
  // Removed before the download, so that a leftover of a killed run takes no disk space meanwhile.
  // The error_code overload does not throw, and a missing file is no error.
  std::filesystem::remove(paths.patched, ignored);
  const PatchOutcome outcome = FetchAndApply(patches, paths, max_size, policy, listener);
  std::filesystem::remove(paths.patch, ignored);
  std::filesystem::remove(paths.patched, ignored);
  // The partial file the record described is gone: it must not be continued with the new bytes.
  if (outcome == PatchOutcome::kApplied) std::filesystem::remove(paths.partial_record, ignored);
  // The digest record may stay after kApplied: the new file has another inode than the base, so
  // SameFileAs turns the old record down.
  return outcome;
}

}  // namespace install
