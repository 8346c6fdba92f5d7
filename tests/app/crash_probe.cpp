// Crashes on purpose, in the way its first argument names, after installing the crash dump handler
// (dumps beside this program, or in the state folder when it cannot write there, or into the folder
// given as second argument). Prints the id of the thread that is about to crash, so that tests can
// look for it in the dump.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/crash_dump.h"

namespace {

void AnnounceThread() {
  std::printf("%d\n", static_cast<int>(::gettid()));
  std::fflush(stdout);
}

}  // namespace

// Not static and never inlined: tests look for these names in the debugger's backtrace. The undefined
// behaviour checker stays out of the null writes, which must reach the processor and fault.
__attribute__((noinline, no_sanitize_undefined)) void CrashOnNullWrite() {
  AnnounceThread();
  volatile int* volatile target = nullptr;
  *target = 42;
}

__attribute__((noinline, no_sanitize_undefined)) void CrashOnWorkerThread() {
  AnnounceThread();
  volatile int* volatile target = nullptr;
  *target = 7;
}

__attribute__((noinline)) void AbortOnPurpose() {
  AnnounceThread();
  std::abort();
}

__attribute__((noinline)) int RecurseWithoutEnd(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: depth only grows, until the stack runs out
  return RecurseWithoutEnd(depth + 1) + frame[0];
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2) {
    app::InstallCrashDumpHandler(argv[2]);
  } else {
    app::InstallCrashDumpHandler();
  }
  const std::string mode = argv[1];
  if (mode == "null") CrashOnNullWrite();
  if (mode == "abort") AbortOnPurpose();
  if (mode == "thread" || mode == "overflow") {
    std::thread worker([&mode] {
      auto guard = app::PrepareThreadForCrashDumps();
      if (mode == "thread") CrashOnWorkerThread();
      AnnounceThread();
      RecurseWithoutEnd(0);
    });
    worker.join();
  }
  if (mode == "together") {
    // Several threads fault at the same moment: one dump, and the process ends by the signal.
    constexpr int kThreads = 4;
    std::latch start(kThreads);
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i) {
      workers.emplace_back([&start]() __attribute__((no_sanitize_undefined)) {
        auto guard = app::PrepareThreadForCrashDumps();
        start.arrive_and_wait();
        volatile int* volatile target = nullptr;
        *target = 1;
      });
    }
    for (auto& worker : workers) worker.join();
  }
  return 3;
}
