#include "net/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include "net/streaming_digests.h"

namespace net {

std::string GetFileMd5(const std::string& path) {
  // O_NONBLOCK so that a FIFO put in the file's place cannot stall the open; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string();
  std::string md5 = DigestFile(fd).md5;
  ::close(fd);
  return md5;
}

}  // namespace net
