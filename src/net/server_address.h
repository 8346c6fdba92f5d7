#pragma once

#include <string>

namespace net {

// Base address (scheme, host, optional port, no trailing "/") of the update server and the statistics
// endpoint: VANTIKO_SERVER_URL when set and not empty, else the build's default.
std::string ServerBaseUrl();

}  // namespace net
