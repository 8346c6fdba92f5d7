// The server's load from a simulated fleet, through the launcher's own policy functions (no network):
// how close the share of machines offered a release stays to its RolloutPercent (ids made as the
// launcher makes them), and the peak per-second load of background re-checks from launchers that all
// started in the same second, jittered against the unjittered peak (every re-check in one second).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "bench_support.h"
#include "install/installation_id.h"
#include "launcher/flow_intervals.h"
#include "launcher/rollout.h"
#include "platform/random_source.h"

int main() {
  const int machines = bench::Sized(100000, 1000);
  platform::SeededRandom random(2026);

  std::vector<int> buckets(static_cast<size_t>(machines));
  for (int& bucket : buckets) bucket = launcher::RolloutBucket(install::InstallationId("", random));
  double worst = 0;
  std::printf("RolloutPercent  offered to (%% of %d machines)\n", machines);
  for (int percent : {0, 1, 5, 10, 25, 50, 75, 90, 99, 100}) {
    const auto offered = std::count_if(buckets.begin(), buckets.end(), [&](int bucket) {
      return launcher::IsOfferedByRollout(percent, false, bucket);
    });
    const double share = 100.0 * static_cast<double>(offered) / machines;
    worst = std::max(worst, std::fabs(share - percent));
    std::printf("%14d  %6.2f\n", percent, share);
  }
  std::printf("largest distance from the percentage: %.2f points (goal: at most 1)\n", worst);

  // Launchers started at random moments of the same second; each re-check lands in the second of its
  // start plus its delay.
  const launcher::FlowIntervals intervals;
  std::map<long, int> plain, jittered;
  for (int i = 0; i < machines; ++i) {
    const double start_ms = 1000.0 * platform::NextUnit(random);
    const auto delay = launcher::RecheckDelay(intervals, platform::NextUnit(random), std::nullopt);
    ++plain[static_cast<long>((start_ms + static_cast<double>(intervals.retry_check.count())) / 1000)];
    ++jittered[static_cast<long>((start_ms + static_cast<double>(delay->count())) / 1000)];
  }
  auto peak = [](const std::map<long, int>& load) {
    int most = 0;
    for (const auto& [second, count] : load) most = std::max(most, count);
    return most;
  };
  std::printf("re-checks in the busiest second: jittered %d, unjittered %d: %.3f of the peak (goal: at most %.3f)\n",
              peak(jittered), peak(plain), static_cast<double>(peak(jittered)) / peak(plain), 1.0 / 20);
  return 0;
}
