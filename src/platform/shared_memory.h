#pragma once
// A named POSIX shared-memory region: opened if it exists (used at its own size), else created with
// mode 0600 and sized as asked (sparse, so untouched pages cost nothing), mapped whole, read and write.

#include <cstddef>
#include <string>

namespace platform {

class SharedMemoryRegion {
 public:
  // name without the leading "/" (it is added).
  static SharedMemoryRegion OpenOrCreate(const std::string& name, size_t create_size);
  // Removes the name (shm_unlink); mapped regions stay valid.
  static bool Unlink(const std::string& name);

  SharedMemoryRegion() = default;
  SharedMemoryRegion(SharedMemoryRegion&&) noexcept;
  SharedMemoryRegion& operator=(SharedMemoryRegion&&) noexcept;
  ~SharedMemoryRegion();  // unmaps

  bool valid() const { return data_ != nullptr; }
  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace platform
