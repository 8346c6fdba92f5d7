/*
 * Keeps one archive for the whole process behind a mutex.
 */
#include "toolkit/resource/resource_package.h"

#include <mutex>

#include "toolkit/resource/zip_archive.h"

namespace toolkit {
namespace {

std::mutex package_mutex;
ZipArchive package(nullptr, 0);

}  // namespace

void SetResourceZip(const void* data, std::size_t size) {
  std::lock_guard lock(package_mutex);
  package = ZipArchive(data, size);
}

std::optional<std::string> LoadResource(std::string_view name) {
  ZipArchive current(nullptr, 0);
  {
    std::lock_guard lock(package_mutex);
    // The copy takes only the pointer and size, not the archive's bytes, so the slow read below
    // runs without the lock.
    current = package;
  }
  return current.Read(name);
}

}  // namespace toolkit
