/*
 * Recognises the run request without reading past the payload's cbData bytes.
 */
#include "launcher/run_request.h"

#include <cstring>

namespace launcher {

bool IsRunRequest(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->lpData == nullptr) return false;
  const char* bytes = static_cast<const char*>(data->lpData);
  const void* zero = std::memchr(bytes, '\0', data->cbData);
  if (zero == nullptr) return false;
  // Bytes after the first zero are ignored, so "Run\0x" still matches.
  return std::string_view(bytes, static_cast<const char*>(zero) - bytes) == kRunRequest;
}

}  // namespace launcher
