#include "elevate/verified_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "install/installer_gate.h"
#include "net/streaming_digests.h"
#include "platform/eintr.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace elevate {
namespace {

constexpr int kNotStarted = 1;

// A new folder that only the running account can enter, removed with everything in it when this goes.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& parent) {
    std::string pattern = parent + "/vantiko-elevate-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

enum class CopyResult { kCopied, kOverLimit, kFailed };

// Copies everything from source into the new file target, feeding the bytes into digests on the way;
// a source longer than limit is not copied further.
CopyResult CopyInto(int source, const std::string& target, std::optional<uint64_t> limit,
                    net::StreamingDigests& digests) {
  platform::UniqueFd out(platform::RetryOnEintr(
      [&] { return ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU); }));
  if (!out.valid()) return CopyResult::kFailed;
  constexpr size_t kChunk = 1 << 16;
  std::string buffer(kChunk, '\0');
  uint64_t copied = 0;
  for (;;) {
    const ssize_t n = platform::RetryOnEintr([&] { return ::read(source, buffer.data(), buffer.size()); });
    if (n < 0) return CopyResult::kFailed;
    if (n == 0) break;
    copied += static_cast<uint64_t>(n);
    if (limit && copied > *limit) return CopyResult::kOverLimit;
    const std::string_view bytes(buffer.data(), static_cast<size_t>(n));
    digests.Update(bytes);
    if (!platform::WriteAll(out.get(), bytes)) return CopyResult::kFailed;
  }
  return out.Close() ? CopyResult::kCopied : CopyResult::kFailed;
}

net::StatementBounds BoundsFor(const install::ElevationRequest& request, uint32_t own_version_code) {
  const uint64_t floor = net::ReadDecimal(request.floor, UINT32_MAX).value_or(0);
  return {static_cast<int64_t>(::time(nullptr)), std::max(own_version_code, static_cast<uint32_t>(floor))};
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WaitForEnd(platform::ChildProcess& child) {
  constexpr std::chrono::hours kSlice(1);
  for (;;) {
    const auto begin = std::chrono::steady_clock::now();
    const int code = child.WaitForExit(kSlice);
    if (code >= 0) return code;
    // A wait that failed before its slice ran out cannot wait at all.
    if (std::chrono::steady_clock::now() - begin < kSlice / 2) return kNotStarted;
  }
}

}  // namespace

int RunVerifiedInstaller(const install::ElevationRequest& request, const net::UpdateKeys& keys, uid_t owner,
                         const std::string& own_folder, uint32_t own_version_code) {
  if (request.launcher_folder != own_folder || request.installer_args.empty() ||
      request.installer_args.front() != request.launcher_folder) {
    return install::kElevationRejected;
  }
  const platform::UniqueFd source = platform::OpenFileOf(request.installer, owner);
  if (!source.valid()) return install::kElevationRejected;

  const PrivateFolder folder(kCopyParent);
  if (folder.path().empty()) return kNotStarted;
  // The installer keeps its file name (a regular file's path ends in one).
  const std::string copy = folder.path() + "/" + BaseName(request.installer);
  net::StreamingDigests digests(keys.DemandsSignature() ? net::DigestSet::kMd5AndSha512 : net::DigestSet::kMd5);
  switch (CopyInto(source.get(), copy, install::SignedSizeLimit(request.announced, keys), digests)) {
    case CopyResult::kCopied: break;
    case CopyResult::kOverLimit: return install::kElevationRejected;
    case CopyResult::kFailed: return kNotStarted;
  }
  const net::Digests copied = digests.Finish();

  // The copy is the running account's, in its private folder: nobody else can change it from here on,
  // so the bytes that were checked are the bytes that start.
  const platform::UniqueFd verified =
      install::VerifyInstaller(copy, request.announced, keys, BoundsFor(request, own_version_code), &copied);
  if (!verified.valid()) return install::kElevationRejected;
  platform::SpawnOptions options;
  options.new_session = false;
  platform::ChildProcess installer = platform::ChildProcess::Spawn(copy, request.installer_args, options);
  if (!installer.valid()) return kNotStarted;
  const int status = WaitForEnd(installer);
  return status == install::kElevationRejected ? kNotStarted : status;
}

}  // namespace elevate
