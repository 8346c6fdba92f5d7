// GetFileMd5 against md5sum on the same 256 MiB file, page cache warm for both, best of three each,
// alternating. Both digests must agree. Prints both throughputs and how much our peak resident set grew
// from before our first digest (it should not grow: the file is read in pieces).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "net/file_digest.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

long PeakRssKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <typename F>
double Seconds(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const size_t file_size = bench::Sized<size_t>(256u << 20, 1u << 20);
  test_support::TempFolder folder;
  const std::string path = folder / "package.bin";
  {
    std::vector<char> block(1 << 20);
    unsigned state = 12345;
    std::ofstream out(path, std::ios::binary);
    for (size_t done = 0; done < file_size; done += block.size()) {
      for (char& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }

  // The baseline comes before our first digest, so that whatever hashing keeps shows as growth.
  const long rss_before = PeakRssKiB();
  std::string ours = net::GetFileMd5(path);  // also warms the page cache
  // md5sum is started directly (no shell), its output read through a pipe: "<digest>  <path>\n".
  std::string theirs = test_support::Capture({"md5sum", path});
  double ours_s = 1e9, theirs_s = 1e9;
  for (int round = 0; round < 3; ++round) {
    ours_s = std::min(ours_s, Seconds([&] { ours = net::GetFileMd5(path); }));
    theirs_s = std::min(theirs_s, Seconds([&] { theirs = test_support::Capture({"md5sum", path}); }));
  }
  const long rss_growth = PeakRssKiB() - rss_before;
  theirs = theirs.substr(0, theirs.find(' '));
  if (ours.size() != 32 || ours != theirs) {
    std::fprintf(stderr, "bench_md5: the digests differ (ours \"%s\", md5sum \"%s\")\n", ours.c_str(), theirs.c_str());
    return 1;
  }

  const double mib = static_cast<double>(file_size) / (1 << 20);
  std::printf("GetFileMd5: %.0f MiB/s   md5sum: %.0f MiB/s   (%.0f MiB, best of 3, same digest)\n", mib / ours_s,
              mib / theirs_s, mib);
  std::printf("peak RSS growth from before the first digest: %ld KiB\n", rss_growth);
  return 0;
}
