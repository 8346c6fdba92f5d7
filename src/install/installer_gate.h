#pragma once
// The gate an installer file must pass before it may run.

#include <string>
#include <string_view>

#include "net/streaming_digests.h"
#include "net/update_signature.h"
#include "platform/unique_fd.h"

namespace install {

// True exactly when the installer's digests, computed in one pass over its bytes (while they arrived,
// or from its file), match what the server announced: the MD5 equals hash_code without regard to
// letter case and, when key demands a signature, signature is the key's valid signature of the SHA-512
// digest. An empty hash or digest gives false.
bool DigestsPass(const net::Digests& digests, const std::string& hash_code, const net::UpdateKey& key,
                 std::string_view signature);

// The gate of an installer file at path. The file is opened as a private file of this user
// (platform::OpenPrivateFile); its digests are those computed while it was downloaded when given, else
// they are computed from that descriptor (the SHA-512 digest only when key demands a signature). When
// DigestsPass holds, returns the descriptor: the file that passed is the one to start (see
// StartInstaller). Otherwise invalid: also for an empty path, and a file that is absent, unreadable,
// not a regular file, not the user's own or writable by others.
platform::UniqueFd VerifyInstaller(const std::string& path, const std::string& hash_code, const net::UpdateKey& key,
                                   std::string_view signature, const net::Digests* downloaded = nullptr);

}  // namespace install
