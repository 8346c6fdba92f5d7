#pragma once
// The update signing key the launcher executable carries. Defined apart from the rest of the launcher
// so that one build can link launchers with different keys (the tests' launcher carries a test key).

#include <string_view>

namespace app {

// Base64 of the raw 32-byte Ed25519 key; empty when installers need no signature.
std::string_view UpdatePublicKey();

}  // namespace app
