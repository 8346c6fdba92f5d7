#include "app/crash_dump.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/dump_file_name.h"
#include "app/minidump_writer.h"
#include "app/support_files.h"
#include "install/local_files.h"
#include "platform/eintr.h"

namespace app {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler needs, made at install time; afterwards only the handler that holds
// g_dumping_thread touches it.
struct CrashSetup {
  char path[PATH_MAX + kDumpFileNameSize];  // the folder, ending in "/", then room for the file name
  size_t folder_length = 0;
  int64_t utc_offset = 0;
  MinidumpWriter* writer = nullptr;                        // lives as long as the process
  platform::CrashStackGuard* main_thread_stack = nullptr;  // likewise: the main thread may crash during exit
};
CrashSetup g_setup;

// The thread writing a dump, 0 while none is. Lock-free, so the handler may use it.
std::atomic<pid_t> g_dumping_thread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Makes the folder and its missing parents; failures show when the file cannot be opened.
void MakeFolders(char* folder, size_t length) {
  for (size_t i = 1; i < length; ++i) {
    if (folder[i] != '/') continue;
    folder[i] = '\0';
    // Only the user: the folder holds dumps of the process's memory.
    ::mkdir(folder, 0700);
    folder[i] = '/';
  }
}

void WriteDump(int signal, const siginfo_t* info, const ucontext_t* context, pid_t thread) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  MakeFolders(g_setup.path, g_setup.folder_length);
  // The dump holds the process's memory, so only its owner may read it. It is always a new file: a
  // name that is taken (an earlier dump, or a file or link that someone else put there) is never
  // written through; the next number of that second is tried instead.
  int fd = -1;
  for (unsigned number = 1; fd < 0 && number <= kMaxDumpFileNumber; ++number) {
    char name[kDumpFileNameSize];
    FormatDumpFileName(now.tv_sec + g_setup.utc_offset, number, name);
    std::memcpy(g_setup.path + g_setup.folder_length, name, sizeof(name));
    fd = platform::RetryOnEintr(
        [] { return ::open(g_setup.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); });
    if (fd < 0 && errno != EEXIST) return;
  }
  if (fd < 0) return;
  g_setup.writer->Write(fd, CrashReport{signal, info, context, thread, now.tv_sec});
  ::close(fd);
}

// Ends the process by the signal with its default action: the exit status shows it, as without us.
void EndBySignal(int signal, pid_t thread) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int crash_signal : kCrashSignals) ::sigaction(crash_signal, &action, nullptr);
  ::tgkill(::getpid(), thread, signal);
  sigset_t pending;
  ::sigemptyset(&pending);
  ::sigaddset(&pending, signal);
  // The signal is blocked while its handler runs; unblocking delivers it at once.
  ::pthread_sigmask(SIG_UNBLOCK, &pending, nullptr);
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
  const pid_t self = ::gettid();
  pid_t writer = 0;
  if (!g_dumping_thread.compare_exchange_strong(writer, self)) {
    // This thread crashed again while writing: end without a second attempt.
    if (writer == self) EndBySignal(signal, self);
    // Another thread is writing its dump and will end the process; wait for that without spinning.
    for (;;) ::pause();
  }
  WriteDump(signal, info, static_cast<const ucontext_t*>(context), self);
  EndBySignal(signal, self);
}

}  // namespace

void InstallCrashDumpHandler() { InstallCrashDumpHandler(CrashDumpDir(install::GetModuleDir(), LauncherStateDir())); }

void InstallCrashDumpHandler(const std::string& dump_dir) {
  if (g_setup.writer != nullptr || dump_dir.empty() || dump_dir.size() + 1 > PATH_MAX) return;
  std::memcpy(g_setup.path, dump_dir.data(), dump_dir.size());
  g_setup.folder_length = dump_dir.size();
  if (dump_dir.back() != '/') g_setup.path[g_setup.folder_length++] = '/';
  g_setup.utc_offset = CurrentUtcOffsetSeconds();
  g_setup.writer = new MinidumpWriter();
  g_setup.main_thread_stack = new platform::CrashStackGuard();

  struct sigaction action {};
  action.sa_sigaction = OnCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A second crash signal while the dump is written is held back (or, for a fault, ends the process).
  ::sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) ::sigaddset(&action.sa_mask, signal);
  for (int signal : kCrashSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace app
