// Download throughput: a 1 GiB package from the local update server through DownloadPackage (with a
// progress receiver that counts reports, and the digest computed as the bytes arrive), side by side with the curl command-line tool writing the
// same file in the same run. Goal: at least 0.9 times curl's throughput.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/resumable_download.h"

extern char** environ;

namespace {

constexpr size_t kPackageBytes = size_t{1} << 30;

class CountingReceiver : public net::IDownloadListener {
 public:
  void OnProgress(int32_t, double, double) override { ++reports; }
  void OnOrigin(const net::PartialOrigin&) override {}
  size_t reports = 0;
};

pid_t Spawn(std::vector<std::string> args, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts the server and reads its "port <n>" line.
int StartServer(const std::string& server, const std::string& packages, pid_t& pid) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid = Spawn({server, "--packages", packages}, fds[1]);
  ::close(fds[1]);
  std::string line;
  char buffer[64];
  pollfd p{fds[0], POLLIN, 0};
  while (pid > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  return line.starts_with("port ") ? std::stoi(line.substr(5)) : -1;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path bin_dir = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  const std::string server = argc > 1 ? argv[1] : (bin_dir / "update_server").string();
  std::string work_pattern = (std::filesystem::temp_directory_path() / "vantiko-bench-XXXXXX").string();
  if (::mkdtemp(work_pattern.data()) == nullptr) return 1;
  const std::filesystem::path work = work_pattern;
  {
    // Sparse: costs no disk space, and the server streams it like any other file.
    const int fd = ::open((work / "package.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kPackageBytes)) != 0) return 1;
    ::close(fd);
  }
  pid_t server_pid = -1;
  const int port = StartServer(server, work.string(), server_pid);
  if (port <= 0) {
    std::fprintf(stderr, "bench_download: cannot start %s\n", server.c_str());
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/packages/package.bin";
  const std::string target = (work / "download.bin").string();

  // Alternating rounds, best of each, so that a busy machine or disk write-back does not favour one side.
  constexpr int kRounds = 3;
  double ours = 1e9;
  double theirs = 1e9;
  size_t reports = 0;
  bool ok = true;
  bool curl_ok = true;
  for (int round = 0; round < kRounds && ok && curl_ok; ++round) {
    auto start = std::chrono::steady_clock::now();
    CountingReceiver receiver;
    ok = net::DownloadPackage(url, target, nullptr, {}, &receiver).outcome == net::DownloadOutcome::kComplete &&
         std::filesystem::file_size(target) == kPackageBytes;
    ours = std::min(ours, Seconds(std::chrono::steady_clock::now() - start));
    reports = receiver.reports;
    std::filesystem::remove(target);

    start = std::chrono::steady_clock::now();
    const pid_t curl_pid = Spawn({"curl", "-s", "-o", target, url}, -1);
    int curl_status = 0;
    curl_ok = curl_pid > 0 && ::waitpid(curl_pid, &curl_status, 0) == curl_pid && WIFEXITED(curl_status) &&
              WEXITSTATUS(curl_status) == 0 && std::filesystem::file_size(target) == kPackageBytes;
    theirs = std::min(theirs, Seconds(std::chrono::steady_clock::now() - start));
    std::filesystem::remove(target);
  }

  int status = 0;
  ::kill(server_pid, SIGTERM);
  ::waitpid(server_pid, &status, 0);
  std::filesystem::remove_all(work);
  if (!ok || !curl_ok) {
    std::fprintf(stderr, "bench_download: a download failed (ours %d, curl %d)\n", ok, curl_ok);
    return 1;
  }
  const double mib = static_cast<double>(kPackageBytes) / (1024.0 * 1024.0);
  std::printf("DownloadPackage: %.0f MiB/s (%.2f s, %zu progress reports)\n", mib / ours, ours, reports);
  std::printf("curl        : %.0f MiB/s (%.2f s)\n", mib / theirs, theirs);
  std::printf("ratio       : %.2f x curl (goal >= 0.90)\n", theirs / ours);
  return 0;
}
