#pragma once
// The update signing keys the launcher executable carries. Defined apart from the rest of the launcher
// so that one build can link launchers with different keys (the tests' launcher carries test keys).

#include <string_view>

namespace app {

// Base64 of the raw 32-byte Ed25519 keys: the vendor's key and the next one (net::UpdateKeys); both
// empty when installers need no signature.
std::string_view UpdatePublicKey();
std::string_view NextUpdatePublicKey();

}  // namespace app
