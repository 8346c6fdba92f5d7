// The installer progress channel: what following an installer costs and how fast messages get through.
// Prints the CPU time the reader spends per second while the channel is idle (it polls every 5 ms),
// the resident memory the 102400000-byte region adds (it is read through its descriptor), and the time from writing a
// message to the reader delivering it, with a writer that waits for the slot as the installer does.
// The peer of the latency is a pipe between two threads: a reader asleep in read() that the kernel wakes
// at each message.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "install/installer_progress.h"
#include "install/progress_channel.h"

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Latencies of messages written one at a time into a pipe, each after the previous one was read.
std::vector<double> PipeLatenciesMs(int messages) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  std::vector<Clock::time_point> sent(static_cast<size_t>(messages));
  std::vector<double> latencies;
  std::atomic<int> received{0};
  std::thread reader([&] {
    char message[64];
    for (int i = 0; i<messages&& ::read(fds[0], message, sizeof message)> 0; ++i) {
      latencies.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - sent[static_cast<size_t>(i)]).count());
      received.store(i + 1);
    }
  });
  for (int i = 0; i < messages; ++i) {
    while (received.load() < i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    sent[static_cast<size_t>(i)] = Clock::now();
    const std::string message = R"({"Name":"InstallSilence","Style":1,"Param":)" + std::to_string(i) + "}";
    if (::write(fds[1], message.data(), message.size()) < 0) break;
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  return latencies;
}

}  // namespace

int main() {
  // Idle: nobody writes for two seconds.
  {
    const double idle_s = bench::Sized(2.0, 0.2);
    long rss_before = ResidentKiB();
    StampingSink sink(1, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idle_s)));
    double cpu_before = ProcessCpuSeconds();
    install::ProgressChannel memory;
    const std::string channel = install::CreateProgressChannel(memory);
    if (channel.empty()) return 1;
    install::WatchInstallerProgress(sink, memory);
    double cpu = ProcessCpuSeconds() - cpu_before;
    std::printf("idle reader: %.2f ms CPU per second; resident memory grew %ld KiB with the region open\n",
                cpu / idle_s * 1000, ResidentKiB() - rss_before);
  }

  // Latency: 200 progress messages, each written as soon as the slot is empty.
  const int messages = bench::Sized(200, 5);
  StampingSink sink(messages, std::chrono::seconds(30));
  std::vector<Clock::time_point> written;
  install::ProgressChannel reader;
  const std::string channel = install::CreateProgressChannel(reader);
  if (channel.empty()) return 1;
  std::thread writer([&] {
    install::ProgressChannel memory;
    memory.Open(channel);
    for (int i = 0; i < messages; ++i) {
      while (memory.Read() != "") std::this_thread::sleep_for(std::chrono::microseconds(100));
      // The reader delivers message i before it can take i + 1, so delivered() is the count taken.
      while (sink.delivered.load() < i) std::this_thread::sleep_for(std::chrono::microseconds(100));
      written.push_back(Clock::now());
      memory.Write(R"({"Name":"InstallSilence","Style":1,"Param":)" + std::to_string(i) + "}");
    }
  });
  auto start = Clock::now();
  install::WatchInstallerProgress(sink, reader);
  double total = std::chrono::duration<double>(Clock::now() - start).count();
  writer.join();

  std::vector<double> latencies;
  for (size_t i = 0; i < sink.stamps.size() && i < written.size(); ++i) {
    latencies.push_back(std::chrono::duration<double, std::milli>(sink.stamps[i] - written[i]).count());
  }
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return 1;
  std::printf("%zu messages in %.2f s (%.0f per second); latency median %.2f ms, max %.2f ms\n", latencies.size(),
              total, latencies.size() / total, latencies[latencies.size() / 2], latencies.back());
  const std::vector<double> pipe = PipeLatenciesMs(messages);
  if (pipe.size() != static_cast<size_t>(messages)) return 1;
  std::printf("pipe between two threads, same messages: latency median %.3f ms, max %.3f ms\n", Median(pipe),
              *std::max_element(pipe.begin(), pipe.end()));
  return 0;
}
