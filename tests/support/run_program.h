#pragma once
// Runs a program to its end for a test, collecting what it prints.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ProgramOutcome {
  int status = -1;     // as waitpid gives it
  std::string output;  // standard output and error together
};

inline ProgramOutcome RunProgram(const std::vector<std::string>& args) {
  ProgramOutcome outcome;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return outcome;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof(buffer))) > 0) outcome.output.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  if (child > 0) ::waitpid(child, &outcome.status, 0);
  return outcome;
}
