#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

// Opens the region if it exists, else creates it at `create_size`. Returns the descriptor and its size,
// or -1.
int OpenRegion(const std::string& shm_name, size_t create_size, size_t* size) {
  // Two rounds: a region created by someone else between our open and our exclusive create is opened.
  for (int round = 0; round < 2; ++round) {
    int fd = ::shm_open(shm_name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return -1;
      }
      *size = static_cast<size_t>(st.st_size);
      return fd;
    }
    if (errno != ENOENT || create_size == 0) return -1;
    fd = ::shm_open(shm_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (::ftruncate(fd, static_cast<off_t>(create_size)) != 0) {
      // A region left at size zero would be unusable for everyone after us.
      ::shm_unlink(shm_name.c_str());
      ::close(fd);
      return -1;
    }
    *size = create_size;
    return fd;
  }
  return -1;
}

}  // namespace

SharedMemoryRegion SharedMemoryRegion::OpenOrCreate(const std::string& name, size_t create_size) {
  SharedMemoryRegion region;
  size_t size = 0;
  int fd = OpenRegion("/" + name, create_size, &size);
  if (fd < 0) return region;
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);  // the mapping keeps the region
  if (data == MAP_FAILED) return region;
  region.data_ = static_cast<char*>(data);
  region.size_ = size;
  return region;
}

bool SharedMemoryRegion::Unlink(const std::string& name) { return ::shm_unlink(("/" + name).c_str()) == 0; }

SharedMemoryRegion::SharedMemoryRegion(SharedMemoryRegion&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMemoryRegion& SharedMemoryRegion::operator=(SharedMemoryRegion&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedMemoryRegion::~SharedMemoryRegion() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace platform
