/*
 * Hands out the update keys that the build configuration fixes at compile time.
 */
#include "app/update_public_key.h"

#include "build_config.h"

namespace app {

std::string_view UpdatePublicKey() { return VANTIKO_UPDATE_PUBLIC_KEY; }

std::string_view NextUpdatePublicKey() { return VANTIKO_UPDATE_NEXT_PUBLIC_KEY; }

}  // namespace app
