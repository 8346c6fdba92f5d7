// Download throughput: a 1 GiB package from the local update server through DownloadPackage (with a
// progress receiver that counts reports, and the digest computed beside the transfer), side by side
// with the curl command-line tool writing the same file in the same run. The download is timed to its
// last byte (the receiver's report of the whole), and how long the digest takes after it is printed
// beside. Goal: at least 0.9 times curl's throughput.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "net/file_digest.h"
#include "net/resumable_download.h"
#include "support/test_support.h"
#include "support/update_server_process.h"

extern char** environ;

namespace {

class CountingReceiver : public net::IDownloadListener {
 public:
  void OnOrigin(const net::PartialOrigin&) override {}
  void OnProgress(double total, double received) override {
    ++reports;
    if (total > 0 && received == total) last_byte = std::chrono::steady_clock::now();
  }
  size_t reports = 0;
  std::chrono::steady_clock::time_point last_byte;
};

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  return pid;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  const size_t package_bytes = bench::Sized(size_t{1} << 30, size_t{8} << 20);
  test_support::TempFolder work;
  {
    // Sparse: costs no disk space, and the server streams it like any other file.
    const int fd = ::open((work.path() / "package.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(package_bytes)) != 0) return 1;
    ::close(fd);
  }
  test_support::UpdateServerProcess server({"--packages", work.path().string()});
  const std::string url = server.base_url() + "/packages/package.bin";
  const std::string target = work / "download.bin";
  const std::string package_md5 = net::GetFileMd5(work / "package.bin");

  // Rounds alternate which side goes first, best of each, so that a busy machine, a warm cache or disk
  // write-back does not favour one side.
  constexpr int kRounds = 4;
  double ours = 1e9;
  double digest_after = 1e9;  // seconds from the last byte to the digests, in the best round
  double theirs = 1e9;
  size_t reports = 0;
  bool ok = true;
  bool curl_ok = true;
  const auto run_ours = [&] {
    const auto start = std::chrono::steady_clock::now();
    CountingReceiver receiver;
    const net::DownloadResult result = net::DownloadPackage(url, target, nullptr, {}, &receiver);
    const auto done = std::chrono::steady_clock::now();
    ok = result.outcome == net::DownloadOutcome::kComplete && result.digests.md5 == package_md5 &&
         std::filesystem::file_size(target) == package_bytes;
    if (receiver.last_byte < start) receiver.last_byte = done;  // no report of the whole came
    if (Seconds(receiver.last_byte - start) < ours) {
      ours = Seconds(receiver.last_byte - start);
      digest_after = Seconds(done - receiver.last_byte);
    }
    reports = receiver.reports;
    std::filesystem::remove(target);
  };
  const auto run_curl = [&] {
    const auto start = std::chrono::steady_clock::now();
    const pid_t curl_pid = Spawn({"curl", "-s", "-o", target, url});
    int curl_status = 0;
    curl_ok = curl_pid > 0 && ::waitpid(curl_pid, &curl_status, 0) == curl_pid && WIFEXITED(curl_status) &&
              WEXITSTATUS(curl_status) == 0 && std::filesystem::file_size(target) == package_bytes;
    theirs = std::min(theirs, Seconds(std::chrono::steady_clock::now() - start));
    std::filesystem::remove(target);
  };
  for (int round = 0; round < kRounds && ok && curl_ok; ++round) {
    if (round % 2 == 0) {
      run_ours();
      if (ok) run_curl();
    } else {
      run_curl();
      if (curl_ok) run_ours();
    }
  }

  if (!ok || !curl_ok) {
    std::fprintf(stderr, "bench_download: a download failed (ours %d, curl %d)\n", ok, curl_ok);
    return 1;
  }
  const double mib = static_cast<double>(package_bytes) / (1024.0 * 1024.0);
  std::printf("DownloadPackage: %.0f MiB/s (%.2f s to the last byte, %zu progress reports)\n", mib / ours, ours,
              reports);
  std::printf("  its MD5 ready %.0f ms after the last byte (%.0f MiB/s with the digest)\n", digest_after * 1000,
              mib / (ours + digest_after));
  std::printf("curl        : %.0f MiB/s (%.2f s)\n", mib / theirs, theirs);
  std::printf("ratio       : %.2f x curl (goal >= 0.90)\n", theirs / ours);
  return 0;
}
