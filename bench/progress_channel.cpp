// The installer progress channel: what following an installer costs and how fast messages get through.
// Prints the CPU time the reader spends per second while the channel is idle (it polls every 5 ms),
// the resident memory the 102400000-byte region adds (it is sparse), and the time from writing a
// message to the reader delivering it, with a writer that waits for the slot as the installer does.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "install/installer_progress.h"
#include "install/shared_memory.h"
#include "platform/shared_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Ends the reading after a number of progress messages or a deadline; stamps each delivery.
class StampingSink : public install::IInstallerProgressSink {
 public:
  StampingSink(int expected, Clock::duration limit) : expected_(expected), deadline_(Clock::now() + limit) {}
  bool WindowExists() override { return delivered.load() < expected_ && Clock::now() < deadline_; }
  void OnRange(int) override {}
  void OnProgress(int) override {
    stamps.push_back(Clock::now());
    delivered.fetch_add(1);
  }
  void OnError(int) override {}
  void OnFinished() override {}
  void OnComponent(std::string) override {}
  void OnWaiting() override {}
  void OnIgnored() override {}
  void OnInstallerFailed(int) override {}

  std::atomic<int> delivered{0};
  std::vector<Clock::time_point> stamps;

 private:
  int expected_;
  Clock::time_point deadline_;
};

}  // namespace

int main() {
  const std::string channel = "VantikoBench-" + std::to_string(::getpid());

  // Idle: nobody writes for two seconds.
  {
    long rss_before = ResidentKiB();
    StampingSink sink(1, std::chrono::seconds(2));
    double cpu_before = ProcessCpuSeconds();
    install::WatchInstallerProgress(sink, channel);
    double cpu = ProcessCpuSeconds() - cpu_before;
    std::printf("idle reader: %.2f ms CPU per second; resident memory grew %ld KiB with the region mapped\n",
                cpu / 2 * 1000, ResidentKiB() - rss_before);
  }

  // Latency: 200 progress messages, each written as soon as the slot is empty.
  constexpr int kMessages = 200;
  StampingSink sink(kMessages, std::chrono::seconds(30));
  std::vector<Clock::time_point> written;
  std::thread writer([&] {
    install::CSharedMemory memory;
    memory.Open(channel);
    for (int i = 0; i < kMessages; ++i) {
      while (!memory.Read(channel).empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
      // The reader delivers message i before it can take i + 1, so delivered() is the count taken.
      while (sink.delivered.load() < i) std::this_thread::sleep_for(std::chrono::microseconds(100));
      written.push_back(Clock::now());
      memory.Write(channel, R"({"Name":"InstallSilence","Style":1,"Param":)" + std::to_string(i) + "}");
    }
  });
  auto start = Clock::now();
  install::WatchInstallerProgress(sink, channel);
  double total = std::chrono::duration<double>(Clock::now() - start).count();
  writer.join();
  platform::SharedMemoryRegion::Unlink(channel);

  std::vector<double> latencies;
  for (size_t i = 0; i < sink.stamps.size() && i < written.size(); ++i) {
    latencies.push_back(std::chrono::duration<double, std::milli>(sink.stamps[i] - written[i]).count());
  }
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return 1;
  std::printf("%zu messages in %.2f s (%.0f per second); latency median %.2f ms, max %.2f ms\n", latencies.size(),
              total, latencies.size() / total, latencies[latencies.size() / 2], latencies.back());
  return 0;
}
