// The keys of the launcher and helper the tests build to demand signatures: the tests' signing keys.
#include "app/update_public_key.h"
#include "support/signing_key.h"

namespace app {

std::string_view UpdatePublicKey() { return test_support::kTestUpdatePublicKey; }

std::string_view NextUpdatePublicKey() { return test_support::kTestNextUpdatePublicKey; }

}  // namespace app
