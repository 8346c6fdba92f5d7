// A forced update of a 1 GiB package over loopback, start to installer started, side by side in one run
// with what a script would do: curl -o of the same package followed by md5sum of the file. The
// launcher computes the digest while the bytes arrive and reads nothing again. Then the same update with
// the connection broken at 90% of the package: the bytes the server sent in all, against the package
// size (a launcher that starts over would fetch 1.9 times the package).
// Goals: at most 0.7 times curl + md5sum; at most 1.15 times the package when broken.
//
//   bench_forced_update [rounds]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "launcher_rig.h"
#include "net/file_digest.h"

namespace {

using namespace std::chrono_literals;
using launcher_rig::Clock;
using launcher_rig::LauncherRig;
using launcher_rig::Millis;

const size_t kPackageBytes = bench::Sized(size_t{1} << 30, size_t{8} << 20);
const launcher_rig::InstallerScript kScript{{launcher_rig::kFinishedMessage}, 0s, {}};

// Prepares the rig's forced update; returns the package's name.
std::string PrepareUpdate(const LauncherRig& rig) {
  const std::string package = rig.MakeInstallerPackage(kScript, kPackageBytes);
  rig.SetAnswer(rig.Answer(test_support::NewerVersionCode(), package, true));
  return package;
}

// Milliseconds from the launcher's start until the installer has recorded its start; -1 on failure.
double LauncherOnce(const LauncherRig& rig) {
  std::filesystem::remove(rig.peer_log());
  std::filesystem::remove(rig.installer_cache());
  const launcher_rig::FolderWatch watch(rig.root());
  auto launcher = rig.StartLauncher();
  if (!watch.WaitFor([&] { return !launcher_rig::ReadFile(rig.peer_log()).empty(); }, 300s)) return -1;
  const double ms = Millis(Clock::now() - launcher->started());
  launcher->Wait(30s);
  return ms;
}

// Milliseconds of "curl -s -o FILE URL && md5sum FILE"; -1 on failure.
double CurlOnce(const LauncherRig& rig, const std::string& package) {
  const std::string file = (rig.root() / "curl.bin").string();
  auto curl = rig.Start({"/bin/sh", "-c",
                         "curl -s -o '" + file + "' '" + rig.server_url() + "/packages/" + package + "' && md5sum '" +
                             file + "' > /dev/null"},
                        "curl.out");
  const bool ok = curl->Wait(300s) == 0;
  std::filesystem::remove(file);
  return ok ? Millis(curl->Lifetime()) : -1;
}

// The update with every answer of the package cut after 90% of its bytes.
int BrokenUpdate() {
  const size_t cut = kPackageBytes / 10 * 9;
  LauncherRig broken({"drop=" + std::to_string(cut) + ":/packages/installer-" + std::to_string(kPackageBytes)});
  PrepareUpdate(broken);
  const double broken_ms = LauncherOnce(broken);
  const long sent = broken.ServerBytesSent();
  if (broken_ms < 0 || sent <= 0) {
    std::fprintf(stderr, "the broken update did not complete\n%s", broken.LauncherOutput().c_str());
    return 1;
  }
  std::printf(
      "broken at 90%%: installer started after %.0f ms; the server sent %.3f GiB = %.3fx the package "
      "(starting over: 1.9x); goal <= 1.15\n",
      broken_ms, static_cast<double>(sent) / (1 << 30), static_cast<double>(sent) / kPackageBytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : bench::Sized(3, 1);
  if (rounds <= 0) return BrokenUpdate();  // "0": the broken update alone
  std::vector<double> ours, theirs;
  {
    LauncherRig rig;
    const std::string package = PrepareUpdate(rig);
    // Alternating, so that a busy machine or disk write-back favours neither side.
    for (int i = 0; i < rounds; ++i) {
      const double launcher_ms = LauncherOnce(rig);
      const double curl_ms = CurlOnce(rig, package);
      if (launcher_ms < 0 || curl_ms < 0) {
        std::fprintf(stderr, "round %d failed (launcher %.0f ms, curl %.0f ms)\n%s", i, launcher_ms, curl_ms,
                     rig.LauncherOutput().c_str());
        return 1;
      }
      ours.push_back(launcher_ms);
      theirs.push_back(curl_ms);
    }
  }
  const launcher_rig::Summary launcher = launcher_rig::Summarise(ours);
  const launcher_rig::Summary curl = launcher_rig::Summarise(theirs);
  std::printf("forced update of %zu MiB, start to installer started (%d rounds)      median      min\n",
              kPackageBytes >> 20, rounds);
  std::printf("  launcher                                          %9.0f ms %8.0f ms\n", launcher.median, launcher.min);
  std::printf("  curl -o, then md5sum                              %9.0f ms %8.0f ms\n", curl.median, curl.min);
  std::printf("  launcher / (curl + md5sum): %.2fx (median), %.2fx (min); goal <= 0.70\n",
              launcher.median / curl.median, launcher.min / curl.min);

  return BrokenUpdate();
}
