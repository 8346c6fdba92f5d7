#pragma once
// Runs build/bin/update_server as a child process for the length of a test, holds a loopback port for
// servers to come, and counts the test process's open descriptors so that tests can show that nothing
// was left open.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace test_support {

class UpdateServerProcess {
 public:
  explicit UpdateServerProcess(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<std::string> all = {std::string(TEST_BIN_DIR) + "/update_server"};
    all.insert(all.end(), args.begin(), args.end());
    try {
      server_ = std::make_unique<ChildProcess>(SpawnSetup{all, std::nullopt, pipe_fds[1], -1, {}, 0});
    } catch (...) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      throw;
    }
    ::close(pipe_fds[1]);
    port_ = ReadPort(pipe_fds[0]);
    ::close(pipe_fds[0]);
    if (port_ <= 0) {
      server_->Stop(SIGTERM);
      throw std::runtime_error("update_server announced no port");
    }
  }
  ~UpdateServerProcess() { server_->Stop(SIGTERM); }
  UpdateServerProcess(const UpdateServerProcess&) = delete;
  UpdateServerProcess& operator=(const UpdateServerProcess&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // The first line "port <n>", waiting at most ten seconds for it.
  static int ReadPort(int fd) {
    std::string line;
    while (line.find('\n') == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return -1;
      char buffer[64];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return -1;
      line.append(buffer, static_cast<size_t>(n));
    }
    return line.starts_with("port ") ? std::stoi(line.substr(5)) : -1;
  }

  std::unique_ptr<ChildProcess> server_;
  int port_ = -1;
};

// A loopback port held for the object's life, for a test whose address must stay the same across
// server restarts (or be known before the server starts): update_server --port port() binds it, one
// server after another. The port is bound but never listens, with SO_REUSEPORT as the server's socket
// has it: the kernel then gives it to no outgoing connection and binds it for no socket without that
// option, so nothing of a test running meanwhile takes it between servers. Closing a probe socket and
// binding its port seconds later in another process would leave that gap open.
class ReservedPort {
 public:
  ReservedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (fd_ >= 0) ::close(fd_);
      throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(address.sin_port);
  }
  ~ReservedPort() { ::close(fd_); }
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

inline size_t OpenDescriptorCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace test_support
