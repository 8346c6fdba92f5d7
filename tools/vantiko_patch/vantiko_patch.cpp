// vantiko_patch make OLD NEW PATCH [--level N]: a patch that turns the installer OLD into NEW (zstd
//   "patch from": OLD is the referenced prefix, long-distance matching over a window that spans the
//   larger of the two, one frame stating NEW's size, with a checksum). Prints the line for the answer's "Patches",
//   without its URL.
// vantiko_patch apply OLD PATCH NEW [--max BYTES]: applies it as the launcher does.
// Exit status 0 on success, 1 on a failure (said on standard error), 2 on a usage error.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "install/patch_apply.h"
#include "net/file_digest.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace {

// Level 19 finds nearly every match that long-distance matching can; installers of several GiB take
// minutes at it, which a vendor pays once per release pair.
constexpr int kDefaultLevel = 19;

int Usage() {
  std::fprintf(stderr,
               "usage: vantiko_patch make OLD NEW PATCH [--level N]\n"
               "       vantiko_patch apply OLD PATCH NEW [--max BYTES]\n");
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "vantiko_patch: %s\n", what.c_str());
  return 1;
}

struct MappedFile {
  platform::UniqueFd fd;
  uint64_t size = 0;
  const void* data = nullptr;

  explicit MappedFile(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return;
    size = static_cast<uint64_t>(st.st_size);
    void* at = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    data = at == MAP_FAILED ? nullptr : at;
  }
  ~MappedFile() {
    if (data != nullptr) ::munmap(const_cast<void*>(data), size);
  }
  bool ok() const { return fd.valid() && (size == 0 || data != nullptr); }
};

// The largest window this libzstd allows (2 GiB on 64-bit machines).
int MaxWindowLog() { return ZSTD_cParam_getBounds(ZSTD_c_windowLog).upperBound; }

// The smallest window that spans the larger installer, as zstd's own --patch-from chooses it: a block of
// NEW then reaches its old place in OLD even when everything before it moved.
int WindowLogFor(uint64_t span) {
  int log = ZSTD_cParam_getBounds(ZSTD_c_windowLog).lowerBound;
  while (log < MaxWindowLog() && (uint64_t{1} << log) < span) ++log;
  return log;
}

int Make(const char* old_path, const char* new_path, const char* patch_path, int level) {
  MappedFile old_file(old_path);
  MappedFile new_file(new_path);
  if (!old_file.ok()) return Fail(std::string("cannot read ") + old_path);
  if (!new_file.ok()) return Fail(std::string("cannot read ") + new_path);
  const uint64_t larger = std::max(old_file.size, new_file.size);
  if (larger > (uint64_t{1} << MaxWindowLog())) return Fail("an installer exceeds zstd's largest window");
  platform::UniqueFd out(::open(patch_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.valid()) return Fail(std::string("cannot create ") + patch_path);

  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx* cctx = context.get();
  const size_t settings[] = {
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level),
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, WindowLogFor(larger)),
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1),
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1),
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_nbWorkers, 0),
      ZSTD_CCtx_setPledgedSrcSize(cctx, new_file.size),
      ZSTD_CCtx_refPrefix(cctx, old_file.data, old_file.size),
  };
  for (size_t status : settings)
    if (ZSTD_isError(status)) return Fail(ZSTD_getErrorName(status));

  std::vector<char> buffer(ZSTD_CStreamOutSize());
  ZSTD_inBuffer input{new_file.data, new_file.size, 0};
  for (;;) {
    ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
    const size_t left = ZSTD_compressStream2(cctx, &output, &input, ZSTD_e_end);
    if (ZSTD_isError(left)) return Fail(ZSTD_getErrorName(left));
    if (!platform::WriteAll(out.get(), std::string_view(buffer.data(), output.pos)))
      return Fail(std::string("cannot write ") + patch_path);
    if (left == 0) break;
  }
  if (::fsync(out.get()) != 0) return Fail(std::string("cannot write ") + patch_path);
  struct stat st {};
  ::fstat(out.get(), &st);
  std::printf("{\"From\":\"%s\",\"FromSize\":%llu,\"URL\":\"\",\"Size\":%lld}\n", net::GetFileMd5(old_path).c_str(),
              static_cast<unsigned long long>(old_file.size), static_cast<long long>(st.st_size));
  return 0;
}

int Apply(const char* old_path, const char* patch_path, const char* new_path, uint64_t max_size) {
  platform::UniqueFd base(::open(old_path, O_RDONLY | O_CLOEXEC));
  platform::UniqueFd patch(::open(patch_path, O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!base.valid() || ::fstat(base.get(), &st) != 0) return Fail(std::string("cannot read ") + old_path);
  if (!patch.valid()) return Fail(std::string("cannot read ") + patch_path);
  const install::PatchApplyResult result =
      install::ApplyPatch(base.get(), static_cast<uint64_t>(st.st_size), patch.get(), new_path, max_size);
  if (result != install::PatchApplyResult::kApplied) return Fail(install::PatchApplyResultName(result));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 4 && args.size() != 6) return Usage();
  const bool make = args[0] == "make";
  if (!make && args[0] != "apply") return Usage();
  long long option = make ? kDefaultLevel : -1;
  if (args.size() == 6) {
    if (args[4] != (make ? "--level" : "--max")) return Usage();
    char* end = nullptr;
    option = std::strtoll(args[5].c_str(), &end, 10);
    if (*end != '\0' || args[5].empty()) return Usage();
  }
  if (make) return Make(argv[2], argv[3], argv[4], static_cast<int>(option));
  return Apply(argv[2], argv[3], argv[4], option < 0 ? UINT64_MAX : static_cast<uint64_t>(option));
}
