#pragma once
// The gate an installer file must pass before it may run.

#include <string>
#include <string_view>

#include "net/streaming_digests.h"
#include "net/update_signature.h"

namespace install {

// True exactly when the installer's digests, computed in one pass over its bytes (while they arrived,
// or from its file), match what the server announced: the MD5 equals hash_code without regard to
// letter case and, when key demands a signature, signature is the key's valid signature of the SHA-512
// digest. An empty hash or digest gives false.
bool DigestsPass(const net::Digests& digests, const std::string& hash_code, const net::UpdateKey& key,
                 std::string_view signature);

// The gate of an installer file read from path: DigestsPass over its digests (the SHA-512 digest only
// when key demands a signature). An empty path or a file that cannot be read gives false.
bool VerifyInstaller(const std::string& path, const std::string& hash_code, const net::UpdateKey& key,
                     std::string_view signature);

}  // namespace install
