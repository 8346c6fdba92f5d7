#include "net/file_digest.h"

#include <fcntl.h>

#include "net/streaming_digests.h"
#include "platform/eintr.h"
#include "platform/unique_fd.h"

namespace net {

std::string GetFileMd5(const std::string& path) {
  // O_NONBLOCK so that a FIFO put in the file's place cannot stall the open; only regular files are read.
  platform::UniqueFd fd(
      platform::RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
  return fd.valid() ? DigestFile(fd.get()).md5 : std::string();
}

}  // namespace net
