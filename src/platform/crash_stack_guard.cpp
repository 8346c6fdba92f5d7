#include "platform/crash_stack_guard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace platform {
namespace {

// Room for the dump writer's frames, also with sanitizer instrumentation, and for the kernel's signal
// frame with the largest register state.
constexpr size_t kStackSize = 128 * 1024;

}  // namespace

CrashStackGuard::CrashStackGuard() {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t stack_size = std::max(kStackSize, static_cast<size_t>(::sysconf(_SC_SIGSTKSZ)));
  const size_t size = page + (stack_size + page - 1) / page * page;
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return;
  // The lowest page stays inaccessible, so an overflow of this stack faults instead of spilling.
  if (::mprotect(mapping, page, PROT_NONE) != 0) {
    ::munmap(mapping, size);
    return;
  }
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = size - page;
  if (::sigaltstack(&stack, &previous_) != 0) {
    ::munmap(mapping, size);
    return;
  }
  mapping_ = mapping;
  stack_ = stack.ss_sp;
  mapping_size_ = size;
}

CrashStackGuard::~CrashStackGuard() {
  if (mapping_ == nullptr) return;
  stack_t current{};
  // Give back the previous stack only when ours is still the thread's; someone else's stays.
  if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == stack_) {
    stack_t previous = previous_;
    previous.ss_flags &= SS_DISABLE;
    ::sigaltstack(&previous, nullptr);
  }
  ::munmap(mapping_, mapping_size_);
}

}  // namespace platform
