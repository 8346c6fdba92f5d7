// Peak resident memory of the launcher through a whole forced update, shown on a display: download,
// digest check, installer run, installer messages, closing. A 1 GiB package (a file with a hole, its real
// MD5 in the answer) side by side with a 1 MiB one in the same run, so that memory flat in the package
// size is visible. VmHWM is sampled from /proc/<pid>/status every 20 ms (the installer keeps the
// launcher open for a second after its last progress message, so the last sample is taken with
// everything done); the kernel's own peak at exit (ru_maxrss) is printed beside it.
// Goal: under 30 MB, and the same for both sizes. The peer is xmessage, the smallest X client of the
// system, showing its window on the same display. Without DISPLAY it starts an Xvfb of its own.

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench_support.h"
#include "launcher_rig.h"
#include "net/file_digest.h"
#include "support/child_process.h"
#include "support/private_x_server.h"

namespace {

using namespace std::chrono_literals;
using launcher_rig::UpdateRun;

UpdateRun UpdateOnce(size_t package_size) {
  launcher_rig::LauncherRig rig;
  const launcher_rig::InstallerScript script{
      {launcher_rig::kRangeMessage, R"({"Name":"InstallSilence","Style":1,"Param":50})"},
      1s,
      {launcher_rig::kFinishedMessage}};
  const std::string package = rig.MakeInstallerPackage(script, package_size);
  rig.SetAnswer(rig.Answer(test_support::NewerVersionCode(), package, true, "1. 全新的下载引擎"));

  return rig.FollowUpdate(300s);
}

void PrintRow(const char* what, const UpdateRun& run) {
  std::printf("  %-12s %8.1f s %10.1f MB %10.1f MB   %s\n", what, run.seconds, static_cast<double>(run.hwm_kib) / 1024,
              static_cast<double>(run.max_rss_kib) / 1024, run.completed ? "" : "UPDATE DID NOT COMPLETE");
}

// VmHWM of xmessage once its window is shown; -1 when it cannot be run.
long XmessageHwmKib() {
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  long hwm = -1;
  {
    launcher_rig::Child xmessage(
        {{"/usr/bin/xmessage", "-center", "更新"},
         std::map<std::string, std::string>{{"DISPLAY", std::getenv("DISPLAY")}, {"PATH", "/usr/bin:/bin"}},
         null_fd,
         null_fd,
         "/",
         0});
    const std::string window = test_support::Capture(
        {"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--class", "^Xmessage$"});
    if (!window.empty()) hwm = xmessage.StatusKib("VmHWM:");
  }
  ::close(null_fd);
  return hwm;
}

}  // namespace

int main() {
  const char* display = std::getenv("DISPLAY");
  if ((display == nullptr || *display == '\0') && !test_support::UsePrivateXServer()) {
    std::fprintf(stderr, "bench_update_memory: no DISPLAY, and Xvfb cannot start\n");
    return 2;
  }
  display = std::getenv("DISPLAY");
  const UpdateRun small = UpdateOnce(size_t{1} << 20);
  const UpdateRun large = UpdateOnce(bench::Sized(size_t{1} << 30, size_t{8} << 20));
  const long peer_kib = XmessageHwmKib();
  std::printf("forced update, window shown on %s      whole run   VmHWM       ru_maxrss\n", display);
  PrintRow("1 MiB package", small);
  PrintRow(bench::QuickRun() ? "8 MiB package" : "1 GiB package", large);
  std::printf("  larger minus 1 MiB: %+.1f MB (VmHWM)\n", static_cast<double>(large.hwm_kib - small.hwm_kib) / 1024);
  std::printf("  xmessage showing a window on the same display: %.1f MB (VmHWM)\n",
              static_cast<double>(peer_kib) / 1024);
  std::printf("goal: under 30 MB, flat in the package size\n");
  return small.completed && large.completed && peer_kib > 0 ? 0 : 1;
}
