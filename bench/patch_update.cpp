// An update by patch against the full download, side by side in one run: a release of 256 MiB of which
// about 5% changed against the one before it (blocks changed at scattered places, some moved, some
// inserted), served at 10 MiB/s by the update server. For each: the bytes the server sent and the time
// from the launcher's start to the installer's start; the cached installer's digest is kept, as the
// launcher keeps it once an installer passed its gate. Then applying the patch alone, vantiko_patch
// apply against zstd -d --patch-from of the same files: the time, and the peak anonymous memory
// (RssAnon, sampled) of vantiko_patch.
// Goals: bytes at most 0.10 of the full download's; time at most 0.15 of it; apply at most 1.2 times
// zstd's time, its anonymous memory under 64 MiB.
//
//   bench_patch_update [release MiB]

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "install/patch_base.h"
#include "launcher_rig.h"
#include "net/file_digest.h"

namespace {

using namespace std::chrono_literals;
using launcher_rig::Clock;
using launcher_rig::LauncherRig;
using launcher_rig::Millis;
namespace fs = std::filesystem;

constexpr size_t kBlock = 64 * 1024;
constexpr long kRate = 10 << 20;
const launcher_rig::InstallerScript kScript{{launcher_rig::kFinishedMessage}, 0s, {}};

std::string RandomBytes(std::mt19937_64& random, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t value = random();
    std::memcpy(&bytes[i], &value, 8);
  }
  return bytes;
}

// The next release: of every 100 blocks, 3 are new bytes in place, 2 are inserted new, and 2 swap
// places with their neighbours.
std::string NextRelease(const std::string& old, std::mt19937_64& random) {
  std::string next;
  next.reserve(old.size() + old.size() / 40);
  const size_t blocks = old.size() / kBlock;
  for (size_t b = 0; b < blocks; ++b) {
    const size_t pick = random() % 100;
    if (pick < 3) {
      next += RandomBytes(random, kBlock);
    } else if (pick < 5) {
      next += RandomBytes(random, kBlock);
      next.append(old, b * kBlock, kBlock);
    } else if (pick < 7 && b + 1 < blocks) {
      next.append(old, (b + 1) * kBlock, kBlock);
      next.append(old, b * kBlock, kBlock);
      ++b;
    } else {
      next.append(old, b * kBlock, kBlock);
    }
  }
  return next;
}

struct UpdateFigures {
  double ms = -1;
  long bytes = -1;
};

UpdateFigures UpdateOnce(const LauncherRig& rig) {
  fs::remove(rig.peer_log());
  const long sent_before = rig.ServerBytesSent();
  const launcher_rig::FolderWatch watch(rig.root());
  auto launcher = rig.StartLauncher();
  UpdateFigures figures;
  if (!watch.WaitFor([&] { return !launcher_rig::ReadFile(rig.peer_log()).empty(); }, 600s)) return figures;
  figures.ms = Millis(Clock::now() - launcher->started());
  launcher->Wait(60s);
  figures.bytes = rig.ServerBytesSent() - sent_before;
  return figures;
}

// Milliseconds of the command, and its peak RssAnon in KiB (sampled every 5 ms) when asked; -1 on failure.
double Timed(const LauncherRig& rig, const std::vector<std::string>& args, long* peak_anon_kib = nullptr) {
  auto child = rig.Start(args, "apply.out");
  while (!child->Ended(std::chrono::milliseconds(5)))
    if (peak_anon_kib != nullptr) *peak_anon_kib = std::max(*peak_anon_kib, child->StatusKib("RssAnon:"));
  return child->Wait(0s) == 0 ? Millis(child->Lifetime()) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t release_bytes =
      argc > 1 ? static_cast<size_t>(std::atol(argv[1])) << 20 : bench::Sized(size_t{256} << 20, size_t{4} << 20);
  LauncherRig rig({"rate=" + std::to_string(kRate)});
  const std::string header_name = rig.MakeInstallerPackage(kScript, 0);
  const std::string header = launcher_rig::ReadFile(rig.packages_dir() / header_name);
  std::mt19937_64 random(28);
  const std::string old_body = RandomBytes(random, release_bytes);
  const fs::path old_file = rig.root() / "old-release";
  launcher_rig::WriteFile(old_file, header + old_body);
  launcher_rig::WriteFile(rig.packages_dir() / "release", header + NextRelease(old_body, random));
  const fs::path patch = rig.packages_dir() / "release.patch";
  const std::string tool = std::string(TEST_BIN_DIR) + "/vantiko_patch";
  const auto made_at = Clock::now();
  const std::string entry = test_support::FirstLine(test_support::Capture(
      {tool, "make", old_file.string(), (rig.packages_dir() / "release").string(), patch.string(), "--level", "3"}));
  const double make_ms = Millis(Clock::now() - made_at);
  if (entry.empty()) {
    std::fprintf(stderr, "bench_patch_update: vantiko_patch make failed\n");
    return 1;
  }
  const std::string answer = rig.Answer(test_support::NewerVersionCode(), "release", true);
  const std::string with_url = entry.substr(0, entry.find("\"URL\":\"") + 7) + rig.package_url("release.patch") +
                               entry.substr(entry.find("\"URL\":\"") + 7);
  rig.SetAnswer(answer.substr(0, answer.size() - 2) + ",\"Patches\":[" + with_url + "]}}");

  fs::remove(rig.installer_cache());
  const UpdateFigures full = UpdateOnce(rig);
  fs::remove(rig.installer_cache());
  fs::copy_file(old_file, rig.installer_cache());
  fs::permissions(rig.installer_cache(), fs::perms::owner_read | fs::perms::owner_write);
  {
    // Its digest as the launcher keeps it once the installer passed the gate.
    const platform::UniqueFd base(::open(rig.installer_cache().c_str(), O_RDONLY | O_CLOEXEC));
    install::KeepBaseDigest(base.get(), net::GetFileMd5(old_file.string()),
                            install::BaseDigestRecordCachePath(rig.cache_dir().string()));
  }
  const UpdateFigures patched = UpdateOnce(rig);
  const bool applied = rig.LauncherOutput().find("patch: applied") != std::string::npos;
  if (full.ms < 0 || patched.ms < 0 || !applied) {
    std::fprintf(stderr, "bench_patch_update: an update failed\n%s", rig.LauncherOutput().c_str());
    return 1;
  }

  // Applying alone, from a warm page cache for both, zstd's first.
  const std::string out = (rig.root() / "applied").string();
  const double zstd_ms = Timed(rig, {"/usr/bin/zstd", "-q", "-f", "-d", "--long=31",
                                     "--patch-from=" + old_file.string(), patch.string(), "-o", out});
  long anon_kib = 0;
  const double ours_ms = Timed(rig, {tool, "apply", old_file.string(), patch.string(), out}, &anon_kib);
  if (zstd_ms < 0 || ours_ms < 0) {
    std::fprintf(stderr, "bench_patch_update: applying failed\n");
    return 1;
  }

  const double mib = static_cast<double>(release_bytes) / (1 << 20);
  std::printf("release %.0f MiB served at %.0f MiB/s; the patch is %.2f MiB (made in %.1f s at level 3)\n", mib,
              static_cast<double>(kRate) / (1 << 20), static_cast<double>(fs::file_size(patch)) / (1 << 20),
              make_ms / 1000);
  std::printf("full download: installer started after %.0f ms, %.1f MiB sent\n", full.ms,
              static_cast<double>(full.bytes) / (1 << 20));
  std::printf("patch        : installer started after %.0f ms, %.1f MiB sent\n", patched.ms,
              static_cast<double>(patched.bytes) / (1 << 20));
  std::printf("ratio        : bytes %.3f (goal <= 0.10), time %.3f (goal <= 0.15)\n",
              static_cast<double>(patched.bytes) / static_cast<double>(full.bytes), patched.ms / full.ms);
  std::printf(
      "apply        : vantiko_patch %.0f ms, peak RssAnon %ld KiB (goal < 64 MiB); zstd -d --patch-from "
      "%.0f ms; ratio %.2f (goal <= 1.2)\n",
      ours_ms, anon_kib, zstd_ms, ours_ms / zstd_ms);
  return 0;
}
