/*
 * Keeps one decimal version code in a private file as a floor that only rises, since the writer
 * first compares with what the reader returns.
 */
#include "install/release_floor.h"

#include <optional>
#include <string_view>

#include "net/release_statement.h"
#include "platform/atomic_write.h"
#include "platform/bounded_read.h"
#include "platform/private_file.h"

namespace install {

std::string ReleaseFloorPath(const std::string& folder) { return folder + "/" + kReleaseFloorFileName; }

uint32_t ReadReleaseFloor(const std::string& path) {
  const platform::UniqueFd fd = platform::OpenPrivateFile(path);
  if (!fd.valid()) return 0;
  constexpr size_t kLongest = 16;
  std::optional<std::string> text = platform::ReadUpTo(fd.get(), kLongest);
  // The largest value, 4294967295, takes 11 bytes with its newline, so 16 are enough; text without
  // the final newline counts as no floor.
  if (!text || text->empty() || text->back() != '\n') return 0;
  text->pop_back();
  return static_cast<uint32_t>(net::ReadDecimal(*text, UINT32_MAX).value_or(0));
}

void RaiseReleaseFloor(const std::string& path, uint32_t version_code) {
  if (version_code <= ReadReleaseFloor(path)) return;
  platform::WriteFileAtomically(path, std::to_string(version_code) + "\n", 0600, platform::ExistingFile::kReplace);
}

}  // namespace install
