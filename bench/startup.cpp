// Start-up when the server has no newer version: wall time from the launcher's start until the net helper
// has started (its record is written) and the launcher has ended, against the update server on loopback,
// side by side with the curl command-line tool fetching the same version answer in the same run. The two
// alternate, after one unmeasured round each. Goal: the launcher takes at most twice curl's time.
//
//   bench_startup [runs]
//
// To see where the time goes, run the launcher the same way under perf record -g, strace -f -c or
// valgrind --tool=callgrind, and LD_DEBUG=statistics for the dynamic loader's share.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher_rig.h"

namespace {

using launcher_rig::Clock;
using launcher_rig::LauncherRig;
using launcher_rig::Millis;

struct LauncherRun {
  double ended_ms = -1;   // launcher process gone
  double helper_ms = -1;  // net helper's record complete
  int exit_code = -1;
};

LauncherRun StartOnce(const LauncherRig& rig) {
  std::filesystem::remove(rig.peer_log());
  const launcher_rig::FolderWatch watch(rig.root());
  LauncherRun run;
  auto launcher = rig.StartLauncher();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while ((run.ended_ms < 0 || run.helper_ms < 0) && Clock::now() < deadline) {
    pollfd fds[2] = {{run.ended_ms < 0 ? launcher->pidfd() : -1, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0) break;
    if (run.ended_ms < 0 && launcher->Wait(std::chrono::milliseconds(0))) {
      run.ended_ms = Millis(launcher->Lifetime());
      run.exit_code = launcher->exit_code();
    }
    if ((fds[1].revents & POLLIN) == 0) continue;
    watch.Drain();
    if (run.helper_ms < 0 && launcher_rig::ReadFile(rig.peer_log()) == rig.NetHelperRecord())
      run.helper_ms = Millis(Clock::now() - launcher->started());
  }
  return run;
}

double CurlOnce(const LauncherRig& rig) {
  auto curl =
      rig.Start({"/usr/bin/curl", "-s", rig.server_url() + "/softwareVersion/latest", "-o", "/dev/null"}, "curl.out");
  return curl->Wait(std::chrono::seconds(10)) && curl->exit_code() == 0 ? Millis(curl->Lifetime()) : -1;
}

void PrintRow(const char* what, const launcher_rig::Summary& s) {
  std::printf("  %-46s %9.2f ms %9.2f ms\n", what, s.median, s.min);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (!launcher_rig::ReadyToRun("bench_startup")) return 2;
  LauncherRig rig;
  rig.SetAnswer("1200", "none", "00000000000000000000000000000000", false);

  StartOnce(rig);
  CurlOnce(rig);
  std::vector<double> whole, ended, curl;
  for (int i = 0; i < runs; ++i) {
    const LauncherRun run = StartOnce(rig);
    const double fetch = CurlOnce(rig);
    if (run.exit_code != 0 || run.helper_ms < 0 || fetch < 0) {
      std::fprintf(stderr, "run %d failed (launcher %.1f ms, helper %.1f ms, curl %.1f ms)\n%s", i, run.ended_ms,
                   run.helper_ms, fetch, rig.LauncherOutput().c_str());
      return 1;
    }
    whole.push_back(std::max(run.ended_ms, run.helper_ms));
    ended.push_back(run.ended_ms);
    curl.push_back(fetch);
  }
  const launcher_rig::Summary launcher = launcher_rig::Summarise(whole);
  const launcher_rig::Summary fetch = launcher_rig::Summarise(curl);
  std::printf("no newer version, update server on loopback, %d runs each     median        min\n", runs);
  PrintRow("launcher: net helper started, launcher ended", launcher);
  PrintRow("  launcher ended (alone)", launcher_rig::Summarise(ended));
  PrintRow("curl -s <server>/softwareVersion/latest", fetch);
  std::printf("  launcher / curl: %.2fx (median), %.2fx (min)\n", launcher.median / fetch.median,
              launcher.min / fetch.min);
  std::printf("goal: the launcher takes at most 2x curl's time\n");
  return 0;
}
