#pragma once
// The gate an installer file must pass before it may run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/release_statement.h"
#include "net/streaming_digests.h"
#include "net/update_signature.h"
#include "platform/unique_fd.h"

namespace install {

// What the version answer announced of the installer: what the gate checks it against. The members of
// the signed statement are texts as the statement writes them (net/release_statement.h); empty when
// the answer had none.
struct AnnouncedInstaller {
  std::string hash_code;  // the MD5 digest, hexadecimal
  std::string signature;  // base64; empty when none was announced
  std::string version_code;
  std::string size;
  std::string forced;  // "1" or "0"
  std::string expires;
};

enum class GateVerdict {
  kPassed,
  kDigestMismatch,  // no MD5 digest, or not the announced one
  kBadStatement,    // a statement member is missing or not in the statement's form
  kBadSignature,    // no signature of the rebuilt statement by a key of the build
  kExpired,
  kBelowFloor,
  kSizeMismatch,
};

// The gate's decision on an installer of installer_size bytes whose digests were computed in one pass
// over its bytes (while they arrived, or from its file): the MD5 equals hash_code without regard to
// letter case and, when keys demand a signature, the statement rebuilt from the announced members and
// the SHA-512 digest is signed by one of them and holds within bounds (net::CheckStatement).
GateVerdict CheckDigests(const net::Digests& digests, uint64_t installer_size, const AnnouncedInstaller& announced,
                         const net::UpdateKeys& keys, const net::StatementBounds& bounds);

// The part of the gate that needs no installer, for deciding before one is fetched: true without a
// key, else when the statement's members read and it has neither expired nor falls below the floor.
bool AnnouncementMayPass(const AnnouncedInstaller& announced, const net::UpdateKeys& keys,
                         const net::StatementBounds& bounds);

// The signed size, which a download never grows past: nothing without a key; with one, the announced
// size, or 0 when there is none (no byte of an unsigned size is wanted).
std::optional<uint64_t> SignedSizeLimit(const AnnouncedInstaller& announced, const net::UpdateKeys& keys);

// The gate of an installer file at path. The file is opened as a private file of this user
// (platform::OpenPrivateFile); its digests are those computed while it was downloaded when given, else
// they are computed from that descriptor (the SHA-512 digest only when keys demand a signature), and
// its size is the descriptor's. When CheckDigests passes, returns the descriptor: the file that passed
// is the one to start (see StartInstaller). Otherwise invalid, with the reason on a diagnostic line;
// also for an empty path, and a file that is absent, unreadable, not a regular file, not the user's own
// or writable by others.
platform::UniqueFd VerifyInstaller(const std::string& path, const AnnouncedInstaller& announced,
                                   const net::UpdateKeys& keys, const net::StatementBounds& bounds,
                                   const net::Digests* downloaded = nullptr);

}  // namespace install
