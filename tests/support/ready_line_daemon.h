#pragma once
// A server of the test process's own (an X server, a session bus) that says it is ready by writing one
// line to a descriptor it is told of: started with fork and execvp, dying with the test process, its
// line awaited for at most 20 s, and stopped (SIGTERM, reaped) at destruction.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ReadyLineDaemon {
 public:
  // Every "{fd}" in the arguments is replaced by the descriptor's number; `env` entries (NAME=value)
  // are added to the test's environment for the server only. line() is empty when it never got ready.
  ReadyLineDaemon(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    for (std::string& arg : args)
      if (const auto at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(fds[1]));
    // Everything the child uses is made before the fork: only async-signal-safe calls run in it.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(env);
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      const auto named = [&](const std::string& own) {
        return own.substr(0, own.find('=') + 1) == entry.substr(0, entry.find('=') + 1);
      };
      if (std::none_of(env.begin(), env.end(), named)) environment.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::fcntl(fds[1], F_SETFD, 0);  // the ready line is written here
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && ::poll(&ready, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') line_ += c;
    ::close(fds[0]);
    if (line_.empty()) Stop();
  }
  ~ReadyLineDaemon() { Stop(); }
  ReadyLineDaemon(const ReadyLineDaemon&) = delete;
  ReadyLineDaemon& operator=(const ReadyLineDaemon&) = delete;

  const std::string& line() const { return line_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string line_;
};

}  // namespace test_support
