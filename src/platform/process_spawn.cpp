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
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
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
  ChildProcess child;
  child.pid_ = Start(path, args, options);
  // The child is ours and not yet reaped, so its pid still names it here.
  if (child.pid_ > 0) child.pidfd_ = PidfdOpen(child.pid_);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      exit_code_(std::exchange(other.exit_code_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess old(std::move(*this));
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    exit_code_ = std::exchange(other.exit_code_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pidfd_ >= 0) ::close(pidfd_);
  if (pid_ > 0 && exit_code_ < 0) ReapWhenEnded(pid_);
}

int ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (exit_code_ >= 0) return exit_code_;
  if (pidfd_ < 0 || !WaitReadable(pidfd_, timeout)) return -1;
  siginfo_t info{};
  if (RetryOnEintr([&] { return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED); }) != 0) return -1;
  exit_code_ = ExitCodeOf(info);
  return exit_code_;
}

}  // namespace platform
