/*
 * Decides whether an installer may run by holding its digests and size against what was announced.
 * VerifyInstaller opens the file, has CheckDigests judge it and hands back the open descriptor
 * only on a pass. AnnouncementMayPass and SignedSizeLimit need the announcement alone, so they can
 * serve before there is a file. When the keys demand no signature, the MD5 digest is the only
 * thing compared.
 */
#include "install/installer_gate.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "platform/diagnostics.h"
#include "platform/private_file.h"

namespace install {
namespace {

// Changes ASCII letters only, whatever the locale, which is enough for hexadecimal digits.
std::string ToLowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return text;
}

std::optional<net::ReleaseStatement> StatementOf(const AnnouncedInstaller& announced, std::string_view sha512) {
  return net::MakeStatement(announced.version_code, announced.size, announced.forced, announced.expires, sha512);
}

GateVerdict VerdictOf(net::StatementVerdict verdict) {
  switch (verdict) {
    case net::StatementVerdict::kHolds: return GateVerdict::kPassed;
    case net::StatementVerdict::kExpired: return GateVerdict::kExpired;
    case net::StatementVerdict::kBelowFloor: return GateVerdict::kBelowFloor;
    case net::StatementVerdict::kSizeMismatch: return GateVerdict::kSizeMismatch;
  }
  // A verdict without a case above ends here and is refused, so a newly added one cannot pass by
  // accident.
  return GateVerdict::kBadStatement;
}

const char* Reason(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::kPassed: return "passed";
    case GateVerdict::kDigestMismatch: return "the MD5 digest is not the announced one";
    case GateVerdict::kBadStatement: return "the release statement's members are missing or malformed";
    case GateVerdict::kBadSignature: return "the release statement is not signed by a key of this build";
    case GateVerdict::kExpired: return "the release statement has expired";
    case GateVerdict::kBelowFloor: return "the release is older than one accepted before";
    case GateVerdict::kSizeMismatch: return "the installer's size is not the signed size";
  }
  return "";
}

}  // namespace

GateVerdict CheckDigests(const net::Digests& digests, uint64_t installer_size, const AnnouncedInstaller& announced,
                         const net::UpdateKeys& keys, const net::StatementBounds& bounds) {
  // Only the announced digest is lowered, so the computed one must already be in lower case. The
  // tests for empty come first because two empty digests would otherwise compare equal and pass.
  if (announced.hash_code.empty() || digests.md5.empty() || digests.md5 != ToLowerAscii(announced.hash_code))
    return GateVerdict::kDigestMismatch;
  if (!keys.DemandsSignature()) return GateVerdict::kPassed;
  // The statement is rebuilt with the digest of the actual bytes, so a signature made for another
  // installer does not fit it.
  const std::optional<net::ReleaseStatement> statement = StatementOf(announced, digests.sha512);
  if (!statement) return GateVerdict::kBadStatement;
  // The signature is checked before the members are judged, so an expired, below-floor or
  // wrong-size verdict is given only for a statement that was really signed.
  if (!keys.Accepts(net::StatementText(*statement), announced.signature)) return GateVerdict::kBadSignature;
  return VerdictOf(net::CheckStatement(*statement, installer_size, bounds));
}

bool AnnouncementMayPass(const AnnouncedInstaller& announced, const net::UpdateKeys& keys,
                         const net::StatementBounds& bounds) {
  if (!keys.DemandsSignature()) return true;
  // Any digest will do: only the members are looked at.
  const std::optional<net::ReleaseStatement> statement = StatementOf(announced, std::string(64, '\0'));
  // The announced size is compared with itself, so only the expiry and the floor can still fail
  // here. The signature is not looked at, so true is no promise that the installer will pass.
  return statement && net::CheckStatement(*statement, statement->size, bounds) == net::StatementVerdict::kHolds;
}

std::optional<uint64_t> SignedSizeLimit(const AnnouncedInstaller& announced, const net::UpdateKeys& keys) {
  if (!keys.DemandsSignature()) return std::nullopt;
  // A size that does not read gives 0 and not an empty optional, which would mean that there is no
  // limit.
  return net::ReadDecimal(announced.size, std::numeric_limits<int64_t>::max()).value_or(0);
}

// Digests given in downloaded are used as they are, without reading the file. They must therefore
// come from the same bytes, and include SHA-512 when the keys demand a signature.
platform::UniqueFd VerifyInstaller(const std::string& path, const AnnouncedInstaller& announced,
                                   const net::UpdateKeys& keys, const net::StatementBounds& bounds,
                                   const net::Digests* downloaded) {
  if (path.empty()) return platform::UniqueFd();
  platform::UniqueFd fd = platform::OpenPrivateFile(path);
  if (!fd.valid()) return fd;
  struct stat st;
  // Asking the descriptor and not the path keeps the size that of the opened file, even if the
  // path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return platform::UniqueFd();
  // An unreadable file has empty digests, which never pass.
  const net::Digests digests =
      downloaded != nullptr
          ? *downloaded
          : net::DigestFile(fd.get(), keys.DemandsSignature() ? net::DigestSet::kMd5AndSha512 : net::DigestSet::kMd5);
  const GateVerdict verdict = CheckDigests(digests, static_cast<uint64_t>(st.st_size), announced, keys, bounds);
  if (verdict == GateVerdict::kPassed) return fd;
  platform::WriteDiagnosticLine(std::string("gate: ") + Reason(verdict) + "\n");
  return platform::UniqueFd();
}

}  // namespace install
