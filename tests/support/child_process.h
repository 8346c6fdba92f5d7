#pragma once
// Starting programs as child processes, for tests and benchmarks: one way to start them (Spawn), a
// child watched through a process descriptor until it ends (ChildProcess: its end is seen the moment it
// happens, its /proc figures can be read while it runs, its resource usage is kept when it is reaped),
// and a program run to its end for what it prints (RunProgram, Capture).
//
// Children are started with fork and execve: everything the child does before execve is prepared
// beforehand, so that only async-signal-safe calls run in it (the tests have threads).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pidfd.h"
#include "support/test_support.h"

extern char** environ;

namespace test_support {

// How a child starts; what is left unset is the test process's own.
struct SpawnSetup {
  // args[0] is looked up on PATH when it holds no '/'.
  std::vector<std::string> args;
  std::optional<std::map<std::string, std::string>> env;
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::filesystem::path working_dir;
  // A file-size limit in bytes: a write past it fails (EFBIG) as on a full disk, instead of the
  // signal ending the child.
  rlim_t file_size_limit = 0;
};

// The child's pid, or -1 when it cannot be forked. A program that cannot be run ends with 127 (126
// when the working folder cannot be entered).
inline pid_t Spawn(const SpawnSetup& setup) {
  std::vector<std::string> env_text;
  if (setup.env)
    for (const auto& [key, value] : *setup.env) env_text.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  for (const std::string& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* const* child_env = setup.env ? envp.data() : environ;
  const bool search = setup.args.at(0).find('/') == std::string::npos;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // A test that fails by a crash takes its children with it: a server left behind would keep the
  // test runner waiting on its output until the time limit. (A child that changes its user, as
  // setpriv does, loses this and is ended by the test's own clean-up instead.)
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(125);
  if (setup.stdout_fd >= 0) ::dup2(setup.stdout_fd, STDOUT_FILENO);
  if (setup.stderr_fd >= 0) ::dup2(setup.stderr_fd, STDERR_FILENO);
  if (!setup.working_dir.empty() && ::chdir(setup.working_dir.c_str()) != 0) ::_exit(126);
  if (setup.file_size_limit != 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{setup.file_size_limit, setup.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (search)
    ::execvpe(argv[0], argv.data(), child_env);
  else
    ::execve(argv[0], argv.data(), child_env);
  ::_exit(127);
}

// A started child. Killed and reaped at destruction when still running.
class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kRunning = -1;

  explicit ChildProcess(const SpawnSetup& setup) { Start(setup); }
  // With its own environment and working folder, its standard output and error appended to `output`.
  ChildProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::filesystem::path& output, const std::filesystem::path& working_dir,
               rlim_t file_size_limit = 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + output.string());
    try {
      Start({args, env, fd, fd, working_dir, file_size_limit});
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
  ~ChildProcess() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Readable once the child has ended, until it is reaped (by Wait). Opened on first use, so that a
  // child nobody waits for holds no descriptor of the test's: an unreaped child keeps its pid.
  int pidfd() {
    if (pidfd_ < 0 && !ended_) pidfd_ = platform::PidfdOpen(pid_);
    return pidfd_;
  }
  Clock::time_point started() const { return started_; }

  // The exit code (128 + signal when killed) once ended within the time-out, else kRunning.
  int Wait(std::chrono::milliseconds timeout) {
    if (ended_) return exit_code_;
    pollfd p{pidfd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return kRunning;
    ended_at_ = Clock::now();
    ended_ = true;
    ::close(pidfd_);
    pidfd_ = -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, 0, &usage) == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      max_rss_kib_ = usage.ru_maxrss;
    }
    return exit_code_;
  }
  // Whether it ended within the time-out.
  bool Ended(std::chrono::milliseconds timeout) {
    Wait(timeout);
    return ended_;
  }
  bool Running() { return !Ended(std::chrono::milliseconds(0)); }
  // Sends `signal` and waits for the end.
  void Stop(int signal) {
    if (ended_) return;
    ::kill(pid_, signal);
    Wait(std::chrono::milliseconds(-1));
  }

  int exit_code() const { return exit_code_; }
  Clock::duration Lifetime() const { return ended_at_ - started_; }
  long max_rss_kib() const { return max_rss_kib_; }

  // utime + stime of every thread, in clock ticks, while the child runs; -1 once it is gone.
  long CpuTicks() const {
    const std::string text = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    // The name in parentheses may hold anything; utime and stime are the 12th and 13th fields after
    // the state, which follows it.
    const size_t close = text.rfind(") ");
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = -1, stime = -1;
    for (int i = 0; i < 13 && fields >> field; ++i) {
      if (i == 11) utime = std::stol(field);
      if (i == 12) stime = std::stol(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
  }

  // A "kB" line of /proc/<pid>/status such as "VmHWM:"; -1 when absent (a zombie has none).
  long StatusKib(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
    return -1;
  }

 private:
  void Start(const SpawnSetup& setup) {
    started_ = Clock::now();
    pid_ = Spawn(setup);
    if (pid_ <= 0) throw std::runtime_error("cannot start " + setup.args.at(0));
  }

  Clock::time_point started_, ended_at_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool ended_ = false;
  int exit_code_ = kRunning;
  long max_rss_kib_ = -1;
};

struct ProgramOutcome {
  int status = -1;     // as waitpid gives it
  std::string output;  // what it printed
};

// Runs a program with the test's environment to its end, collecting its standard output, and its
// standard error too unless `with_errors` is false (then the error goes where the test's does).
inline ProgramOutcome RunProgram(const std::vector<std::string>& args, bool with_errors = true) {
  ProgramOutcome outcome;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return outcome;
  const pid_t pid = Spawn({args, std::nullopt, fds[1], with_errors ? fds[1] : -1, {}, 0});
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while (pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    outcome.output.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, &outcome.status, 0);
  return outcome;
}

// A program's standard output alone, for tests that drive tools such as xdotool; empty when it cannot
// be run.
inline std::string Capture(const std::vector<std::string>& args) { return RunProgram(args, false).output; }

// The first line of a program's output, without its line break (a window id found by xdotool).
inline std::string FirstLine(const std::string& output) { return output.substr(0, output.find_first_of("\r\n")); }

}  // namespace test_support
