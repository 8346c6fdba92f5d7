// The cost of the signed release gate: a whole forced update of a 1 GiB package (download over
// loopback, the gate, the installer run and its messages, closing) by the launcher without a key and by
// one built with keys (the tests' signed launcher, the answer carrying the members vantiko_sign
// sign-release printed), side by side in one run, alternating, three times each. The signed launcher
// computes the SHA-512 digest in the download's one pass beside the MD5, holds the download to the
// signed size, and before the installer runs rebuilds the release statement, verifies its Ed25519
// signature, checks its expiry, the release floor and the size, and raises the floor.
// Peak resident memory (VmHWM, sampled every 20 ms) shows that it stays flat. Before that, the gate of
// a cached installer of the same size alone, in this process: its one read with and without the key.
// Goal: under 5% added to the forced-update time.
//
//   bench_signed_update [MiB] [wire MiB/s]
//
// MiB: the package, 1024 unless given (8 in a quick run); with or without a display. wire: the server
// sends the package at that rate instead of as fast as loopback goes, as a real network would: the
// key's cost where the one hashing thread keeps up with the bytes as they arrive.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "install/installer_gate.h"
#include "launcher_rig.h"
#include "net/file_digest.h"
#include "support/signing_key.h"

namespace {

using namespace std::chrono_literals;
using launcher_rig::UpdateRun;

const int kRounds = bench::Sized(3, 1);

// Seconds of VerifyInstaller over a file of `size` bytes (a hole: the hashing, not the disk, is timed).
double GateSeconds(size_t size, const net::UpdateKeys& keys, bool& passed) {
  test_support::TempFolder folder;
  const std::string path = folder / "installer";
  test_support::WriteFile(path, "");
  std::filesystem::resize_file(path, size);
  install::AnnouncedInstaller announced;
  announced.hash_code = net::GetFileMd5(path);
  const std::string version = test_support::NewerVersionCode();
  if (keys.DemandsSignature()) {
    const test_support::SignedMembers members = test_support::SignRelease(path, {version});
    announced = {
        announced.hash_code, members.signature.substr(1, members.signature.size() - 2), version, members.size, "1",
        members.expires};
  }
  const net::StatementBounds bounds{static_cast<int64_t>(std::time(nullptr)), 0};
  const auto start = launcher_rig::Clock::now();
  passed = install::VerifyInstaller(path, announced, keys, bounds).valid();
  return launcher_rig::Millis(launcher_rig::Clock::now() - start) / 1000;
}

// faults: the update server's, for the package's pace.
UpdateRun UpdateOnce(bool signed_build, size_t package_size, const std::vector<std::string>& faults) {
  launcher_rig::LauncherRig rig(faults, signed_build ? "VantikoLauncherSigned" : "VantikoLauncher");
  const launcher_rig::InstallerScript script{{launcher_rig::kRangeMessage}, 0s, {launcher_rig::kFinishedMessage}};
  const std::string package = rig.MakeInstallerPackage(script, package_size);
  const std::string path = (rig.packages_dir() / package).string();
  const std::string version = test_support::NewerVersionCode();
  rig.SetAnswer(signed_build ? rig.SignedAnswer(version, package) : rig.Answer(version, package, true));

  return rig.FollowUpdate(900s);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : bench::Sized<size_t>(1024, 8);
  const size_t package_size = std::max<size_t>(mib, 1) << 20;
  const size_t wire_mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  std::vector<std::string> faults;
  if (wire_mib > 0) faults.push_back("rate=" + std::to_string(wire_mib << 20));

  bool plain_passed = false, checked_passed = false;
  const double plain_gate = GateSeconds(package_size, net::UpdateKeys("", ""), plain_passed);
  const double checked_gate = GateSeconds(
      package_size, net::UpdateKeys(test_support::kTestUpdatePublicKey, test_support::kTestNextUpdatePublicKey),
      checked_passed);
  std::printf("gate of a cached %zu MiB installer (one read)\n", mib);
  std::printf("  without a key (MD5)                            %7.2f s %s\n", plain_gate,
              plain_passed ? "" : "REFUSED");
  std::printf("  with keys (MD5, SHA-512, signed statement)     %7.2f s %s\n", checked_gate,
              checked_passed ? "" : "REFUSED");
  if (!plain_passed || !checked_passed) return 1;

  std::vector<double> unsigned_seconds, signed_seconds;
  long unsigned_hwm = 0, signed_hwm = 0;
  bool completed = true;
  for (int round = 0; round < kRounds; ++round) {
    const UpdateRun plain = UpdateOnce(false, package_size, faults);
    const UpdateRun checked = UpdateOnce(true, package_size, faults);
    completed = completed && plain.completed && checked.completed;
    if (!completed) break;
    unsigned_seconds.push_back(plain.seconds);
    signed_seconds.push_back(checked.seconds);
    unsigned_hwm = std::max(unsigned_hwm, plain.hwm_kib);
    signed_hwm = std::max(signed_hwm, checked.hwm_kib);
    std::printf("  round %d: without a key %6.2f s, with a key %6.2f s\n", round + 1, plain.seconds, checked.seconds);
  }
  if (!completed) {
    std::printf("UPDATE DID NOT COMPLETE\n");
    return 1;
  }
  const launcher_rig::Summary plain = launcher_rig::Summarise(unsigned_seconds);
  const launcher_rig::Summary checked = launcher_rig::Summarise(signed_seconds);
  if (wire_mib > 0)
    std::printf("forced update of a %zu MiB package at %zu MiB/s  median     min    VmHWM\n", mib, wire_mib);
  else
    std::printf("forced update of a %zu MiB package                 median     min    VmHWM\n", mib);
  std::printf("  build without a key (MD5)                      %7.2f s %6.2f s %6.1f MB\n", plain.median, plain.min,
              static_cast<double>(unsigned_hwm) / 1024);
  std::printf("  build with keys (MD5, SHA-512, statement)      %7.2f s %6.2f s %6.1f MB\n", checked.median,
              checked.min, static_cast<double>(signed_hwm) / 1024);
  std::printf("  added by the signed release gate: %+.1f%%\n", (checked.median / plain.median - 1) * 100);
  std::printf("goal: under 5%% added\n");
  return 0;
}
