/*
 * Creates, opens, lists and removes named shared-memory regions, and copies bytes in and out
 * through the region's descriptor. CreateNew and OpenExisting report failure by returning a region
 * without a valid descriptor, so callers test that before they read or write. Names are passed
 * without the leading slash, which is added here for the shm calls and for the path under the
 * region folder.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "platform/own_entries.h"
#include "platform/process.h"

namespace platform {

SharedMemoryRegion SharedMemoryRegion::CreateNew(const std::string& name, size_t size) {
  const std::string shm_name = "/" + name;
  SharedMemoryRegion region;
  region.fd_.reset(::shm_open(shm_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!region.fd_.valid()) return region;
  // A new object has length 0 until it is sized. On failure the name goes too, or the next
  // CreateNew of that name would fail on O_EXCL.
  if (RetryOnEintr([&] { return ::ftruncate(region.fd_.get(), static_cast<off_t>(size)); }) != 0) {
    ::shm_unlink(shm_name.c_str());
    region.fd_.reset();
  }
  return region;
}

SharedMemoryRegion SharedMemoryRegion::OpenExisting(const std::string& name) {
  SharedMemoryRegion region;
  region.fd_.reset(::shm_open(("/" + name).c_str(), O_RDWR | O_CLOEXEC, 0600));
  return region;
}

bool SharedMemoryRegion::Unlink(const std::string& name) { return ::shm_unlink(("/" + name).c_str()) == 0; }

namespace {

// glibc keeps the regions as files of this folder.
constexpr char kRegionFolder[] = "/dev/shm";

}  // namespace

std::vector<std::string> SharedMemoryRegion::OwnNames(std::string_view prefix) {
  return OwnEntries(kRegionFolder, prefix, S_IFREG);
}

bool SharedMemoryRegion::InUse(const std::string& name) {
  return UsedByOwnProcess(std::string(kRegionFolder) + "/" + name);
}

size_t SharedMemoryRegion::size() const {
  struct stat st;
  return fd_.valid() && ::fstat(fd_.get(), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
}

// The buffer takes max_bytes up front and is cut to what arrived: 100 bytes asked at offset 4000
// of a 4096-byte region give 96, then 0, so 96 are returned.
std::optional<std::string> SharedMemoryRegion::Read(size_t offset, size_t max_bytes) const {
  std::string bytes(max_bytes, '\0');
  size_t used = 0;
  while (used < max_bytes) {
    const ssize_t n = RetryOnEintr(
        [&] { return ::pread(fd_.get(), bytes.data() + used, max_bytes - used, static_cast<off_t>(offset + used)); });
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

bool SharedMemoryRegion::Write(size_t offset, std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n =
        RetryOnEintr([&] { return ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
    // Zero counts as failure too, since repeating a write without progress could loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
