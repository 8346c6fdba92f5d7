// GetFileMd5 against md5sum on the same 256 MiB file, page cache warm for both, best of three each.
// Prints both throughputs and how much our resident set grew while hashing (it should not grow).

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "net/file_digest.h"

namespace {

constexpr size_t kFileSize = 256u << 20;

long PeakRssKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <typename F>
double BestSeconds(F run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/vantiko-bench-md5-XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) return 1;
  ::close(fd);
  const std::string path = tmpl;
  {
    std::vector<char> block(1 << 20);
    unsigned state = 12345;
    std::ofstream out(path, std::ios::binary);
    for (size_t done = 0; done < kFileSize; done += block.size()) {
      for (char& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }

  std::string ours = net::GetFileMd5(path);  // warms the page cache
  const long rss_before = PeakRssKiB();
  double ours_s = BestSeconds([&] { ours = net::GetFileMd5(path); });
  const long rss_growth = PeakRssKiB() - rss_before;

  const std::string command = "md5sum '" + path + "' > /dev/null";
  int status = std::system(command.c_str());
  double theirs_s = BestSeconds([&] { status |= std::system(command.c_str()); });
  ::unlink(path.c_str());
  if (status != 0 || ours.size() != 32) {
    std::fprintf(stderr, "md5 bench: a run failed\n");
    return 1;
  }

  const double mib = static_cast<double>(kFileSize) / (1 << 20);
  std::printf("GetFileMd5: %.0f MiB/s   md5sum: %.0f MiB/s   (256 MiB, best of 3)\n", mib / ours_s,
              mib / theirs_s);
  std::printf("peak RSS growth while hashing: %ld KiB\n", rss_growth);
  return 0;
}
