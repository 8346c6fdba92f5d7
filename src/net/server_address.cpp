/*
 * Picks the server address at run time; each call reads the environment variable afresh.
 */
#include "net/server_address.h"

#include <cstdlib>

#include "build_config.h"

namespace net {

std::string ServerBaseUrl() {
  const char* url = std::getenv("VANTIKO_SERVER_URL");
  if (url != nullptr && *url != '\0') return url;
  return VANTIKO_DEFAULT_SERVER_URL;
}

}  // namespace net
