// CPU used by the launcher while the installer says nothing: a forced update whose installer sends the
// range message and then stays silent for 12 s. Over 10 s of that silence the launcher's utime + stime
// (/proc/<pid>/stat, every thread) is read, side by side with the cost of the progress channel's 5 ms
// polling measured alone in this process over the same 10 s (a thread running the same loop over a
// region of its own). Goal: the launcher stays under 1% of one core.
//
//   bench_install_idle_cpu
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_install_idle_cpu     with the window presented
//   VANTIKO_ACCESSIBILITY=1 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bench_install_idle_cpu
//                                                                      and serving a screen reader

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_support.h"
#include "install/installer_progress.h"
#include "install/progress_channel.h"
#include "launcher_rig.h"
#include "net/file_digest.h"

namespace {

using namespace std::chrono_literals;

// The measured part of the installer's silence, which lasts two seconds longer.
const std::chrono::seconds kWindow = bench::Sized<std::chrono::seconds>(10s, 1s);
constexpr auto kPollInterval = 5ms;

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The progress reader's loop on its own: sleep, read the slot, find it empty. Returns its CPU seconds.
double PollAlone(const std::atomic<bool>& stop) {
  install::ProgressChannel memory;
  const std::string name = install::CreateProgressChannel(memory);
  if (name.empty()) return -1;
  const double start = ThreadCpuSeconds();
  size_t messages = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    std::this_thread::sleep_for(kPollInterval);
    messages += memory.Read() != "";
  }
  const double used = ThreadCpuSeconds() - start;
  return messages == 0 ? used : -1;
}

}  // namespace

int main() {
  launcher_rig::LauncherRig rig;
  const launcher_rig::InstallerScript script{
      {launcher_rig::kRangeMessage}, kWindow + 2s, {launcher_rig::kFinishedMessage}};
  const std::string package = rig.MakeInstallerPackage(script, 0);
  rig.SetAnswer(rig.Answer(test_support::NewerVersionCode(), package, true));

  const launcher_rig::FolderWatch watch(rig.root());
  auto launcher = rig.StartLauncher();
  if (!watch.WaitFor([&] { return std::filesystem::exists(rig.silence_marker()); }, 30s)) {
    std::fprintf(stderr, "the installer never reached its silence\n%s", rig.LauncherOutput().c_str());
    return 1;
  }

  std::atomic<bool> stop{false};
  double poll_seconds = -1;
  std::thread reference([&] { poll_seconds = PollAlone(stop); });
  const long ticks_before = launcher->CpuTicks();
  const auto start = launcher_rig::Clock::now();
  const bool ended_early = launcher->Ended(kWindow);
  const long ticks_after = launcher->CpuTicks();
  const double wall = launcher_rig::Millis(launcher_rig::Clock::now() - start) / 1000;
  stop = true;
  reference.join();
  if (ended_early || ticks_before < 0 || ticks_after < 0 || poll_seconds < 0) {
    std::fprintf(stderr, "the launcher ended during the silence\n%s", rig.LauncherOutput().c_str());
    return 1;
  }
  // The installer's last message closes the launcher.
  const bool finished = launcher->Wait(30s) == 0;

  const double launcher_seconds =
      static_cast<double>(ticks_after - ticks_before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::printf("installer silent for %.1f s, window %s                  CPU        share of one core\n", wall,
              std::getenv("DISPLAY") != nullptr ? "presented" : "headless ");
  std::printf("  launcher process, all threads (utime+stime)  %8.1f ms   %7.3f %%   (clock tick %ld ms)\n",
              launcher_seconds * 1000, 100 * launcher_seconds / wall, 1000 / ::sysconf(_SC_CLK_TCK));
  std::printf("  5 ms channel polling alone, same loop        %8.1f ms   %7.3f %%   (%.0f wake-ups a second)\n",
              poll_seconds * 1000, 100 * poll_seconds / wall, 1000.0 / static_cast<double>(kPollInterval.count()));
  std::printf("  launcher ended on the installer's last message: %s\n", finished ? "yes" : "NO");
  std::printf("goal: the launcher under 1%% of one core\n");
  return finished ? 0 : 1;
}
