#pragma once
// Writes a minidump of this process from inside a crash signal handler.
//
// The dump holds, in the Breakpad Linux layout: the system information (processor as built, Linux,
// kernel release), one thread (the one that crashed, with its registers from the signal context and
// its stack), the modules (files mapped from offset 0, from /proc/self/maps, with their build ids),
// the exception (signal number, signal code, fault address, thread id), the memory list (the stack and
// the code around the instruction pointer) and the text of /proc/self/maps. The main thread's stack
// is copied only up to where it began: the environment above it (proxy passwords, tokens) stays out. Other threads are
// not listed: stopping and reading them needs ptrace from another process.

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/minidump_format.h"
#include "app/proc_maps.h"

namespace app {

struct CrashReport {
  int signal;
  const siginfo_t* info;
  const ucontext_t* context;
  pid_t thread_id;
  int64_t utc_seconds;
};

class MinidumpWriter {
 public:
  // Takes every buffer and the system information now, since none of that can be done after a crash.
  MinidumpWriter();
  MinidumpWriter(const MinidumpWriter&) = delete;
  MinidumpWriter& operator=(const MinidumpWriter&) = delete;

  // Writes the dump into fd from offset 0 and sets the file's size. False when a part could not be
  // written. Async-signal-safe; one call at a time.
  bool Write(int fd, const CrashReport& crash);

 private:
  std::string_view ReadMaps();

  static constexpr size_t kMapsCapacity = 4 << 20;
  static constexpr size_t kModuleCapacity = 2048;
  static constexpr size_t kNameCapacity = 4096;
  static constexpr size_t kCsdCapacity = 512;

  std::unique_ptr<char[]> maps_;
  std::unique_ptr<ModuleRange[]> modules_;
  std::unique_ptr<char16_t[]> name_;
  minidump::SystemInfo system_info_{};
  char16_t csd_[kCsdCapacity];
  size_t csd_length_ = 0;
  // The stack copy of the main thread ends here (see MainStackStart).
  uint64_t main_stack_start_ = 0;
};

}  // namespace app
