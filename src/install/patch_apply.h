#pragma once
// Applying a zstd "patch from" patch: one zstd frame whose window reaches back into the base, decoded
// in one pass with the base as its referenced prefix. The base, the patch and the new file are mapped
// from their files, so the anonymous memory used is the decoder's own (well under a MiB) whatever their
// sizes: no window buffer is allocated, the output is the window.
//
// The patch is input from the network and is not trusted: a frame that does not decode, or decodes to
// anything but the size its header states, or states more than the caller allows, makes nothing.

#include <cstdint>
#include <string>

namespace install {

enum class PatchApplyResult {
  kApplied,
  kCorrupt,      // not one whole zstd frame with its size, or it does not decode against the base
  kTooLarge,     // the frame would make more than the bound
  kWriteFailed,  // the new file could not be made or filled (a full disk)
};

// Decodes the patch in the file patch_fd against the base (base_fd, of base_size bytes) into a new
// file at out_path (mode 0600, replacing whatever is there), room for the whole of it reserved before
// the first byte is written. Nothing is left at out_path unless the result is kApplied.
PatchApplyResult ApplyPatch(int base_fd, uint64_t base_size, int patch_fd, const std::string& out_path,
                            uint64_t max_size);

const char* PatchApplyResultName(PatchApplyResult result);

}  // namespace install
