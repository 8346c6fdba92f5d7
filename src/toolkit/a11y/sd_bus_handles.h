#pragma once
// Owning handles of sd-bus objects.

#include <cstdint>

#include "toolkit/a11y/sd_bus_api.h"

namespace toolkit::a11y {

// How long a call on a bus may take before it is given up (the bus is then taken as absent).
inline constexpr std::uint64_t kBusCallTimeoutUs = 3'000'000;

template <class T, auto Unref>
class SdHandle {
 public:
  SdHandle() = default;
  ~SdHandle() {
    if (ptr_) (Sd().*Unref)(ptr_);
  }
  SdHandle(const SdHandle&) = delete;
  SdHandle& operator=(const SdHandle&) = delete;
  T*& get() { return ptr_; }
  T* get() const { return ptr_; }

 private:
  T* ptr_ = nullptr;
};

// A bus is flushed before it is closed, so that what was sent last still goes out.
using BusHandle = SdHandle<sd_bus, &SdBusApi::sd_bus_flush_close_unref>;
using MessageHandle = SdHandle<sd_bus_message, &SdBusApi::sd_bus_message_unref>;

}  // namespace toolkit::a11y
