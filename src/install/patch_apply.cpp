/*
 * Decodes a zstd patch against a base file straight between memory mappings. ApplyPatch maps both
 * inputs, checks the extent and stated size of the frame, and only then creates the output file.
 * Decode reserves room in that file, maps it and fills it; when it fails, ApplyPatch removes the
 * file again.
 */
#include "install/patch_apply.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <memory>

#include "platform/eintr.h"
#include "platform/unique_fd.h"

namespace install {
namespace {

// A read-only or shared writable mapping of a whole file, unmapped when it goes.
class Mapping {
 public:
  Mapping(int fd, uint64_t size, bool writable) : size_(size) {
    if (size == 0) return;
    // The output needs MAP_SHARED: writes to a private mapping would stay in memory and never
    // reach the file.
    void* at = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, writable ? MAP_SHARED : MAP_PRIVATE,
                      fd, 0);
    if (at != MAP_FAILED) data_ = at;
  }
  ~Mapping() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  // A copy would unmap the same range a second time.
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // An empty file maps to nothing, which counts as mapped.
  bool ok() const { return size_ == 0 || data_ != nullptr; }
  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  uint64_t size_ = 0;
};

struct DCtxFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

PatchApplyResult Decode(const Mapping& base, uint64_t base_size, const Mapping& patch, uint64_t patch_size, int out_fd,
                        uint64_t out_size) {
  // This also gives the new file its length. The output is written through a mapping, where a
  // missing block on a full disk would raise SIGBUS instead of returning an error. Zero is left
  // out because posix_fallocate refuses a length of zero.
  if (out_size > 0 && ::posix_fallocate(out_fd, 0, static_cast<off_t>(out_size)) != 0)
    return PatchApplyResult::kWriteFailed;
  Mapping out(out_fd, out_size, true);
  std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
  if (!out.ok() || context == nullptr) return PatchApplyResult::kWriteFailed;
  // The prefix is referenced, not copied, and holds for the next frame only, so base must stay
  // mapped until the decoding below is done.
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), base.data(), base_size))) return PatchApplyResult::kCorrupt;
  const size_t made = ZSTD_decompressDCtx(context.get(), out.data(), out_size, patch.data(), patch_size);
  if (ZSTD_isError(made) || made != out_size) return PatchApplyResult::kCorrupt;
  // Not flushed here: whatever a crash leaves at the installer's place goes through the gate again.
  return PatchApplyResult::kApplied;
}

}  // namespace

PatchApplyResult ApplyPatch(int base_fd, uint64_t base_size, int patch_fd, const std::string& out_path,
                            uint64_t max_size) {
  ::unlink(out_path.c_str());
  struct stat patch_stat {};
  if (::fstat(patch_fd, &patch_stat) != 0 || patch_stat.st_size <= 0) return PatchApplyResult::kCorrupt;
  const auto patch_size = static_cast<uint64_t>(patch_stat.st_size);
  Mapping patch(patch_fd, patch_size, false);
  Mapping base(base_fd, base_size, false);
  if (!patch.ok() || !base.ok()) return PatchApplyResult::kCorrupt;

  // One frame, the whole file, stating its size: the size decides the room made for the output.
  if (ZSTD_findFrameCompressedSize(patch.data(), patch_size) != patch_size) return PatchApplyResult::kCorrupt;
  const unsigned long long stated = ZSTD_getFrameContentSize(patch.data(), patch_size);
  // Both constants are huge unsigned values. Tested after the bound, they would be reported as
  // kTooLarge instead of kCorrupt.
  if (stated == ZSTD_CONTENTSIZE_ERROR || stated == ZSTD_CONTENTSIZE_UNKNOWN) return PatchApplyResult::kCorrupt;
  if (stated > max_size) return PatchApplyResult::kTooLarge;

  // O_EXCL makes the open fail if something took the path again after the unlink above. O_RDWR is
  // needed because a shared writable mapping requires a descriptor open for reading too.
  platform::UniqueFd out(platform::RetryOnEintr(
      [&] { return ::open(out_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
  if (!out.valid()) return PatchApplyResult::kWriteFailed;
  const PatchApplyResult result = Decode(base, base_size, patch, patch_size, out.get(), stated);
  if (result != PatchApplyResult::kApplied) ::unlink(out_path.c_str());
  return result;
}

const char* PatchApplyResultName(PatchApplyResult result) {
  switch (result) {
    case PatchApplyResult::kApplied: return "applied";
    case PatchApplyResult::kCorrupt: return "corrupt";
    case PatchApplyResult::kTooLarge: return "too large";
    case PatchApplyResult::kWriteFailed: return "write failed";
  }
  return "";
}

}  // namespace install
