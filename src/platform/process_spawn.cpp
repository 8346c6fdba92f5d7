#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/eintr.h"
#include "platform/fd_wait.h"
#include "platform/pidfd.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

// argv of a start: argv0, the arguments and the closing null.
std::vector<char*> ArgumentVector(const std::string& argv0, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(argv0.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Owns the posix_spawn attribute and file-action objects for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = posix_spawnattr_init(&attr_) == 0;
    ok_ = posix_spawn_file_actions_init(&actions_) == 0 && ok_;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool Configure(const SpawnOptions& options) {
    if (!ok_) return false;
    // The child starts with no signal blocked and every signal at its default, whatever this process
    // ignores or blocks for its own reasons.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session) flags |= POSIX_SPAWN_SETSID;
    if (posix_spawnattr_setsigmask(&attr_, &none) != 0 || posix_spawnattr_setsigdefault(&attr_, &all) != 0 ||
        posix_spawnattr_setflags(&attr_, flags) != 0) {
      return false;
    }
    if (!options.working_dir.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions_, options.working_dir.c_str()) != 0) {
      return false;
    }
    // Our descriptors are all close-on-exec; this also covers any a library opened without the flag.
    return posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
  }

  pid_t Spawn(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv = ArgumentVector(path, args);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the program is exactly the path given, never one found on $PATH.
    if (posix_spawn(&pid, path.c_str(), &actions_, &attr_, argv.data(), environ) != 0) return -1;
    return pid;
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

pid_t Start(const std::string& path, const std::vector<std::string>& args, const SpawnOptions& options) {
  SpawnSetup setup;
  if (!setup.Configure(options)) return -1;
  return setup.Spawn(path, args);
}

// Closes every descriptor above 2 but a and b.
void CloseAllBut(int a, int b) {
  if (a > b) std::swap(a, b);
  unsigned first = STDERR_FILENO + 1;
  for (int keep : {a, b}) {
    if (keep < static_cast<int>(first)) continue;
    if (keep > static_cast<int>(first)) ::close_range(first, static_cast<unsigned>(keep) - 1, 0);
    first = static_cast<unsigned>(keep) + 1;
  }
  ::close_range(first, ~0U, 0);
}

// The child of StartFile, between fork and exec: only async-signal-safe calls. What posix_spawn does for
// Start is done by hand; a failure is written to report as the errno value.
[[noreturn]] void ExecFileInChild(int fd, char* const* argv, const SpawnOptions& options, int report) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = 0;
  if (options.new_session) ::setsid();
  if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) {
    error = errno;
  } else {
    CloseAllBut(fd, report);
    ::execveat(fd, "", argv, environ, AT_EMPTY_PATH);
    // A script's interpreter opens it again as /dev/fd/<fd>, which must then outlive the exec.
    if (errno == ENOENT && ::fcntl(fd, F_SETFD, 0) == 0) ::execveat(fd, "", argv, environ, AT_EMPTY_PATH);
    error = errno;
  }
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// posix_spawn takes no descriptor to execute, so this is fork and execveat. Every signal is blocked
// across the fork, so that no handler of this process runs in the child before it resets them.
pid_t StartFile(int fd, const std::string& argv0, const std::vector<std::string>& args, const SpawnOptions& options) {
  std::vector<char*> argv = ArgumentVector(argv0, args);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) ExecFileInChild(fd, argv.data(), options, report[1]);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  // The report's end closes at the exec: nothing to read means the program runs.
  int child_error = 0;
  const ssize_t got = RetryOnEintr([&] { return ::read(report[0], &child_error, sizeof child_error); });
  ::close(report[0]);
  if (pid < 0) return -1;
  if (got != 0) {
    RetryOnEintr([&] { return ::waitpid(pid, nullptr, 0); });
    return -1;
  }
  return pid;
}

// Children that nobody waits for are reaped by one small detached thread each, blocked in waitid on that
// one pid. Waiting on the pid alone never takes the status of a child that a ChildProcess waits for (a
// waitpid(-1) reaper or SIGCHLD set to SIG_IGN would), the pid cannot be reused before this wait
// returns, and the thread ends with the child. The launcher has at most a few such children.
void ReapWhenEnded(pid_t pid) {
  try {
    std::thread([pid] {
      siginfo_t info{};
      RetryOnEintr([&] { return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED); });
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie until the launcher ends, which is all that is lost.
  }
}

int ExitCodeOf(const siginfo_t& info) { return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status; }

}  // namespace

pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args, const SpawnOptions& options) {
  pid_t pid = Start(path, args, options);
  if (pid > 0) ReapWhenEnded(pid);
  return pid;
}

ChildProcess ChildProcess::Spawn(const std::string& path, const std::vector<std::string>& args,
                                 const SpawnOptions& options) {
  return Adopt(Start(path, args, options));
}

ChildProcess ChildProcess::SpawnFile(int fd, const std::string& argv0, const std::vector<std::string>& args,
                                     const SpawnOptions& options) {
  return Adopt(StartFile(fd, argv0, args, options));
}

ChildProcess ChildProcess::Adopt(pid_t pid) {
  ChildProcess child;
  child.pid_ = pid;
  // The child is ours and not yet reaped, so its pid still names it here.
  if (pid > 0) child.pidfd_.reset(PidfdOpen(pid));
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      exit_code_(std::exchange(other.exit_code_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess old(std::move(*this));
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    exit_code_ = std::exchange(other.exit_code_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && exit_code_ < 0) ReapWhenEnded(pid_);
}

int ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (exit_code_ >= 0) return exit_code_;
  if (!pidfd_.valid() || !WaitReadable(pidfd_.get(), timeout)) return -1;
  siginfo_t info{};
  if (RetryOnEintr([&] { return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED); }) != 0) return -1;
  exit_code_ = ExitCodeOf(info);
  return exit_code_;
}

}  // namespace platform
