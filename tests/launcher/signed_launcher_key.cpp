// The key of the launcher the tests build to demand signatures: the tests' signing key.
#include "app/update_public_key.h"
#include "support/signing_key.h"

namespace app {

std::string_view UpdatePublicKey() { return test_support::kTestUpdatePublicKey; }

}  // namespace app
