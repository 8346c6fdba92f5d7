// Start-up when the server has no newer version: wall time from the launcher's start until the net helper
// has started (its record is written) and the launcher has ended, against the update server on loopback,
// side by side with the curl command-line tool fetching the same version answer in the same run. The two
// alternate, after one unmeasured round each. Goal: the launcher takes at most 1.5 times curl's time.
//
//   bench_startup [runs] [package.deb]
//
// With a package (scripts/package makes it), the launcher installed from it (unpacked into the rig,
// the net helper put beside it, as the client's installer would) takes its turn in every round too,
// and the sizes of the package and of its launcher are printed beside the build tree's. Goal: the
// installed launcher starts no slower than the build tree's.
//
// Then answers made of countless empty release notes, one of 4 MiB (over the answer's bound: no answer)
// and one just under 1 MiB (read, no newer release). Goal: the net helper starts within 100 ms of its
// start with the plain answer.
//
// To see where the time goes, run the launcher the same way under perf record -g, strace -f -c or
// valgrind --tool=callgrind, and LD_DEBUG=statistics for the dynamic loader's share.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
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

// until_end: wait for the launcher to end too; otherwise it is ended once the helper has started (a
// launcher without a usable answer stays for its background re-check).
LauncherRun StartOnce(const LauncherRig& rig, bool until_end = true) {
  std::filesystem::remove(rig.peer_log());
  const launcher_rig::FolderWatch watch(rig.root());
  LauncherRun run;
  auto launcher = rig.StartLauncher();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (((until_end && run.ended_ms < 0) || run.helper_ms < 0) && Clock::now() < deadline) {
    pollfd fds[2] = {{run.ended_ms < 0 ? launcher->pidfd() : -1, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0) break;
    if (run.ended_ms < 0 && launcher->Ended(std::chrono::milliseconds(0))) {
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
  return curl->Wait(std::chrono::seconds(10)) == 0 ? Millis(curl->Lifetime()) : -1;
}

void PrintRow(const char* what, const launcher_rig::Summary& s) {
  std::printf("  %-46s %9.2f ms %9.2f ms\n", what, s.median, s.min);
}

double KiB(uintmax_t bytes) { return static_cast<double>(bytes) / 1024; }

uintmax_t FolderBytes(const std::filesystem::path& folder) {
  uintmax_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// Unpacks the package into the rig; the launcher folder it installs, or empty when it cannot.
std::filesystem::path Unpack(const LauncherRig& rig, const std::string& package) {
  const std::filesystem::path root = rig.root() / "installed";
  auto unpack = rig.Start({"/usr/bin/dpkg-deb", "-x", package, root.string()}, "dpkg-deb.out");
  if (!unpack->Wait(std::chrono::seconds(60)) || unpack->exit_code() != 0) return {};
  return root / "opt/vantiko";
}

void PrintSizes(const std::string& package, const std::filesystem::path& installed, uintmax_t installed_bytes) {
  const std::filesystem::path built = std::filesystem::path(TEST_BIN_DIR) / "VantikoLauncher";
  std::printf("sizes                                             package  build tree\n");
  std::printf("  %-42s %8.1f KiB %8.1f KiB\n", "launcher executable",
              KiB(std::filesystem::file_size(installed / "VantikoLauncher")), KiB(std::filesystem::file_size(built)));
  std::printf("  %-42s %8.1f KiB\n", "package file (.deb)", KiB(std::filesystem::file_size(package)));
  std::printf("  %-42s %8.1f KiB\n", "all installed files", KiB(installed_bytes));
}

// A version answer of this launcher's own release whose notes are empty entries, about bytes long.
std::string AnswerOfEmptyNotes(size_t bytes) {
  const std::string head =
      R"({"code":0,"data":{"VersionCode":")" + test_support::BuildVersionCode() + R"(","ReleaseNote":[)";
  constexpr char kNote[] = R"({"Content":""},)";
  std::string answer = head;
  answer.reserve(bytes + 64);
  while (answer.size() + sizeof kNote + 16 < bytes) answer += kNote;
  return answer + R"({"Content":""}]}})";
}

bool Failed(int round, const LauncherRun& run, const LauncherRig& rig) {
  if (run.exit_code == 0 && run.helper_ms >= 0) return false;
  std::fprintf(stderr, "run %d of %s failed (launcher %.1f ms, helper %.1f ms)\n%s", round, rig.app_dir().c_str(),
               run.ended_ms, run.helper_ms, rig.LauncherOutput().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::Sized(20, 1);
  const std::string package = argc > 2 ? std::filesystem::absolute(argv[2]).string() : "";
  LauncherRig rig;
  rig.SetAnswer(rig.Answer(test_support::BuildVersionCode(), "none", false, "", "00000000000000000000000000000000"));
  const std::filesystem::path build_tree_folder = rig.app_dir();
  std::filesystem::path installed_folder;
  uintmax_t installed_bytes = 0;
  if (!package.empty()) {
    installed_folder = Unpack(rig, package);
    if (installed_folder.empty()) {
      std::fprintf(stderr, "cannot unpack %s\n", package.c_str());
      return 1;
    }
    installed_bytes = FolderBytes(rig.root() / "installed");
    rig.UseLauncherFolder(installed_folder);
    StartOnce(rig);
    rig.UseLauncherFolder(build_tree_folder);
  }

  StartOnce(rig);
  CurlOnce(rig);
  std::vector<double> whole, ended, helper, curl, installed;
  for (int i = 0; i < runs; ++i) {
    const LauncherRun run = StartOnce(rig);
    if (Failed(i, run, rig)) return 1;
    if (!package.empty()) {
      rig.UseLauncherFolder(installed_folder);
      const LauncherRun installed_run = StartOnce(rig);
      rig.UseLauncherFolder(build_tree_folder);
      if (Failed(i, installed_run, rig)) return 1;
      installed.push_back(std::max(installed_run.ended_ms, installed_run.helper_ms));
    }
    const double fetch = CurlOnce(rig);
    if (fetch < 0) {
      std::fprintf(stderr, "run %d: curl failed\n", i);
      return 1;
    }
    whole.push_back(std::max(run.ended_ms, run.helper_ms));
    ended.push_back(run.ended_ms);
    helper.push_back(run.helper_ms);
    curl.push_back(fetch);
  }
  const launcher_rig::Summary launcher = launcher_rig::Summarise(whole);
  const launcher_rig::Summary fetch = launcher_rig::Summarise(curl);
  std::printf("no newer version, update server on loopback, %d runs each     median        min\n", runs);
  PrintRow("launcher: net helper started, launcher ended", launcher);
  PrintRow("  launcher ended (alone)", launcher_rig::Summarise(ended));
  if (!package.empty()) PrintRow("installed from the package (/opt/vantiko)", launcher_rig::Summarise(installed));
  PrintRow("curl -s <server>/softwareVersion/latest", fetch);
  std::printf("  launcher / curl: %.2fx (median), %.2fx (min)\n", launcher.median / fetch.median,
              launcher.min / fetch.min);
  std::printf("goal: the launcher takes at most 1.5x curl's time\n");
  if (!package.empty()) {
    const launcher_rig::Summary from_package = launcher_rig::Summarise(installed);
    std::printf("  installed / build tree: %.2fx (median), %.2fx (min); goal: no slower\n",
                from_package.median / launcher.median, from_package.min / launcher.min);
    PrintSizes(package, installed_folder, installed_bytes);
  }

  const launcher_rig::Summary plain = launcher_rig::Summarise(helper);
  std::printf("answers of empty release notes, %d runs each                   median        min\n", runs);
  PrintRow("  net helper started, plain answer", plain);
  const std::pair<const char*, size_t> flooded[] = {{"  net helper started, 4 MiB of notes", 4u << 20},
                                                    {"  net helper started, just under 1 MiB", (1u << 20) - 64}};
  for (const auto& [what, bytes] : flooded) {
    rig.SetAnswer(AnswerOfEmptyNotes(bytes));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      const LauncherRun run = StartOnce(rig, false);
      if (run.helper_ms < 0) {
        std::fprintf(stderr, "%s: run %d: the net helper did not start\n%s", what, i, rig.LauncherOutput().c_str());
        return 1;
      }
      times.push_back(run.helper_ms);
    }
    const launcher_rig::Summary flood = launcher_rig::Summarise(times);
    PrintRow(what, flood);
    std::printf("    over the plain answer: %+.1f ms (median); goal: at most +100 ms\n", flood.median - plain.median);
  }
  return 0;
}
