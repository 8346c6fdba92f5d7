/*
 * Gives back the id kept in the state folder, or makes a new one and tries to store it there. A
 * kept id counts only when it has exactly the form that NewId writes.
 */
#include "install/installation_id.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "platform/atomic_write.h"
#include "platform/bounded_read.h"
#include "platform/diagnostics.h"
#include "platform/private_file.h"

namespace install {
namespace {

constexpr size_t kIdDigits = 32;

bool IsWellFormed(const std::string& id) {
  if (id.size() != kIdDigits) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string NewId(platform::IRandomSource& random) {
  char digits[kIdDigits + 1];
  // Each draw is padded to 16 digits, so two fill the 32 exactly: a draw of 10 gives
  // "000000000000000a". Unpadded, it would make an id that IsWellFormed refuses at the next start.
  std::snprintf(digits, sizeof digits, "%016" PRIx64 "%016" PRIx64, random.Next(), random.Next());
  return digits;
}

}  // namespace

std::string InstallationId(const std::string& state_dir, platform::IRandomSource& random) {
  if (state_dir.empty()) return NewId(random);
  const std::string path = state_dir + "/" + kInstallationIdFile;
  if (platform::UniqueFd file = platform::OpenPrivateFile(path); file.valid()) {
    // A stored id takes 33 bytes with its newline. The limit is one more, so that a longer file is
    // not mistaken for a good one.
    std::optional<std::string> kept = platform::ReadUpTo(file.get(), kIdDigits + 2);
    if (kept && !kept->empty() && kept->back() == '\n') kept->pop_back();
    if (kept && IsWellFormed(*kept)) return *kept;
  }
  const std::string id = NewId(random);
  if (!platform::WriteFileAtomically(path, id + "\n", 0600, platform::ExistingFile::kReplace))
    platform::WriteDiagnosticLine("the installation id cannot be kept in " + state_dir + "; it is new for this run\n");
  return id;
}

}  // namespace install
