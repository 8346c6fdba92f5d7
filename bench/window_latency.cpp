// Window latency under load: how long the launcher's window takes to act on a user's request while
// long work is under way.
//
//   "Run"  a second start's copy-data request to its answer; the launcher answers once its window
//          has handled it, that is has started the net helper
//   close  the window manager's close request (WM_DELETE_WINDOW, taken as WM_CLOSE) to the
//          launcher's end
//
// measured while the launcher
//
//   idle            shows its window after a failed update, nothing running (the peer)
//   statistics hang shows it while its failure report goes to a server that never answers
//   digest          shows it while a cached 1 GiB installer goes through the gate
//   slow re-check   is hidden while its background re-check downloads at 400 bytes a second
//                   (no window to close)
//
// Goal: every request answered, and the close done, within 100 ms in every case.
//
//   bench_window_latency [requests]

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "launcher_rig.h"
#include "net/file_digest.h"
#include "platform/copy_data.h"
#include "support/child_process.h"
#include "support/private_x_server.h"

// Last: its macros (None, ...) would break the headers above.
#include <X11/Xlib.h>

namespace {

using launcher_rig::Clock;
using launcher_rig::LauncherRig;
using launcher_rig::Millis;
using test_support::Capture;

constexpr auto kSpacing = std::chrono::milliseconds(50);
constexpr char kWrongMd5[] = "0123456789abcdef0123456789abcdef";
constexpr char kUpdateWindowTitle[] = "更新";

struct Figures {
  double run_median = -1;
  double run_max = -1;
  int unanswered = 0;
  double close_ms = -1;  // -1: not measured
};

bool CanClose() { return test_support::OnPath("xdotool") && std::getenv("DISPLAY") != nullptr; }

// The update window of this display's only launcher, waited for at most 20 s; empty when none came.
std::string UpdateWindow() {
  return test_support::FirstLine(Capture({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                          std::string("^") + kUpdateWindowTitle + "$"}));
}

// Asks the window to close as a window manager does (WM_DELETE_WINDOW, which the window takes as
// WM_CLOSE): the milliseconds from the request's flush to the launcher's end; -1 when it did not end
// within 10 s.
double CloseByRequest(const std::string& window, test_support::ChildProcess& launcher) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return -1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  const auto sent = Clock::now();
  XFlush(display);
  const bool ended = launcher.Ended(std::chrono::seconds(10));
  const double ms = Millis(Clock::now() - sent);
  XCloseDisplay(display);
  return ended ? ms : -1;
}

// Starts the rig's launcher; once `busy` holds (and its window is shown when `shown`), sends `requests`
// "Run" requests kSpacing apart, then closes the shown window by its button.
Figures Measure(LauncherRig& rig, int requests, bool shown, const std::function<bool()>& busy) {
  // The launcher's endpoint is in its runtime folder.
  ::setenv("XDG_RUNTIME_DIR", (rig.root() / "run").c_str(), 1);
  Figures figures;
  auto launcher = rig.StartLauncher();
  const std::string window = shown && CanClose() ? UpdateWindow() : "";
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!(platform::FindCopyDataWindow("VantikoLauncher") && busy())) {
    if (Clock::now() >= deadline || !launcher->Running()) {
      std::fprintf(stderr, "the launcher never got busy\n%s", rig.LauncherOutput().c_str());
      return figures;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<double> times;
  for (int i = 0; i < requests; ++i) {
    const auto sent = Clock::now();
    if (platform::SendCopyData("VantikoLauncher", 0, std::string_view("Run", 4)))
      times.push_back(Millis(Clock::now() - sent));
    else
      ++figures.unanswered;
    std::this_thread::sleep_for(kSpacing);
  }
  if (!times.empty()) {
    figures.run_median = launcher_rig::Summarise(times).median;
    figures.run_max = *std::max_element(times.begin(), times.end());
  }
  if (!window.empty()) figures.close_ms = CloseByRequest(window, *launcher);
  return figures;
}

void PrintRow(const char* what, const Figures& f) {
  char close[32] = "       -";
  if (f.close_ms >= 0) std::snprintf(close, sizeof close, "%8.1f ms", f.close_ms);
  std::printf("  %-36s %8.1f ms %8.1f ms %6d   %s\n", what, f.run_median, f.run_max, f.unanswered, close);
}

// A forced update whose package is not on the server: the download fails at once, the window stays
// shown and the failure is reported to the statistics endpoint.
void FailingUpdate(LauncherRig& rig) {
  rig.SetAnswer(rig.Answer(test_support::NewerVersionCode(), "absent", true, "", kWrongMd5));
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::Sized(40, 3);
  const char* display = std::getenv("DISPLAY");
  if ((display == nullptr || *display == '\0') && test_support::OnPath("xdotool")) test_support::UsePrivateXServer();
  if (!CanClose()) std::printf("(no display or no xdotool to find the window: the close is not measured)\n");
  std::printf(
      "while the launcher...                  \"Run\": median        max  unanswered   close: request to end\n");

  Figures idle, hang, digest, recheck;
  {
    LauncherRig rig;
    FailingUpdate(rig);
    idle = Measure(rig, requests, true, [&] { return !rig.Stats().empty(); });
    PrintRow("shows its window, idle (peer)", idle);
  }
  {
    LauncherRig rig({"stall:/statistics/create"});
    FailingUpdate(rig);
    // The report follows the failed download at once.
    hang = Measure(rig, requests, true, [&] {
      return launcher_rig::ReadFile(rig.request_log()).find("/packages/absent") != std::string::npos;
    });
    PrintRow("waits on a hung statistics server", hang);
  }
  {
    LauncherRig rig;
    const std::string answer = rig.Answer(test_support::NewerVersionCode(), "absent", true, "", kWrongMd5);
    FailingUpdate(rig);
    const size_t size = bench::Sized(size_t{1} << 30, size_t{1} << 20);
    launcher_rig::WriteFile(rig.installer_cache(), "");
    std::filesystem::resize_file(rig.installer_cache(), size);
    launcher_rig::WriteFile(rig.update_info_cache(), answer);
    for (const auto& file : {rig.installer_cache(), rig.update_info_cache()}) ::chmod(file.c_str(), 0600);
    const auto begin = Clock::now();
    net::GetFileMd5(rig.installer_cache().string());
    const double digest_ms = Millis(Clock::now() - begin);
    // The requests and the close fall within the digest (the window shows a little after it began).
    const int within = std::clamp(static_cast<int>(digest_ms / 2 / static_cast<double>(kSpacing.count())), 1, requests);
    std::printf("  (the digest of %zu MiB takes %.0f ms here: %d requests fall within it)\n", size >> 20, digest_ms,
                within);
    digest = Measure(rig, within, true, [] { return true; });
    PrintRow("digests a cached installer", digest);
  }
  {
    LauncherRig rig({"slow:/packages/big"});
    launcher_rig::WriteFile(rig.packages_dir() / "big", std::string(1 << 20, 'x'));
    // No answer at start: the launcher stays hidden and checks again after a second, then downloads.
    rig.SetEnv("VANTIKO_RETRY_CHECK_MS", "1000");
    std::thread answer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      rig.SetAnswer(rig.Answer(test_support::NewerVersionCode(), "big", true, "", kWrongMd5));
    });
    // The closing wait ends the launcher 2 s after its start; its re-check began after 1 s.
    recheck =
        Measure(rig, std::min(requests, 15), false, [&] { return std::filesystem::exists(rig.installer_cache()); });
    answer.join();
    PrintRow("re-checks, downloading slowly (hidden)", recheck);
  }
  double worst = 0;
  for (const Figures& f : {idle, hang, digest, recheck}) worst = std::max({worst, f.run_max, f.close_ms});
  std::printf("goal: every request answered and every close done within 100 ms; worst here %.1f ms\n", worst);
  for (const Figures& f : {idle, hang, digest, recheck})
    if (f.run_median < 0 || f.unanswered > 0) return 1;
  return 0;
}
