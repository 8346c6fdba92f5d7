/*
 * Makes, cleans up and reads the shared memory channel through which a running installer reports.
 * Each pass of the watch loop sleeps, asks for the window, checks the installer's exit, takes at
 * most one message and then decides whether the end has come. The channel must have been made by
 * CreateProgressChannel beforehand, and the watch closes it on its way out.
 */
#include "install/installer_progress.h"

#include <sys/random.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

#include "install/installer_message.h"
#include "install/names.h"
#include "platform/diagnostics.h"
#include "platform/shared_memory.h"

namespace install {
namespace {

void Deliver(IInstallerProgressSink& sink, InstallerMessage message, const std::string& text) {
  switch (message.style) {
    case kStyleRange: sink.OnRange(message.param); break;
    case kStyleProgress:
      sink.OnProgress(message.param);
      platform::WriteDiagnosticLine(text);
      break;
    case kStyleError: sink.OnError(message.param); break;
    case kStyleFinished: sink.OnFinished(); break;
    case kStyleComponent: sink.OnComponent(std::move(message.s_param)); break;
    case kStyleWaiting: sink.OnWaiting(); break;
    case kStyleIgnored: sink.OnIgnored(); break;
  }
}

}  // namespace

std::string CreateProgressChannel(ProgressChannel& memory) {
  // A name that is taken already (by chance, or by someone who tries to guess) is passed over for another.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint64_t random = 0;
    // A failed or short read gives up at once, as the name must not be built from fewer random
    // bits.
    if (::getrandom(&random, sizeof random, 0) != sizeof random) return std::string();
    char digits[17];
    // Padding keeps the number at 16 digits, the length by which RemoveStaleProgressChannels knows
    // these names.
    std::snprintf(digits, sizeof digits, "%016" PRIx64, random);
    std::string name = std::string(kProgressChannelName) + "-" + digits;
    if (memory.Create(name)) return name;
  }
  return std::string();
}

void RemoveProgressChannel(const std::string& name) { platform::SharedMemoryRegion::Unlink(name); }

void RemoveStaleProgressChannels() {
  const std::string prefix = std::string(kProgressChannelName) + "-";
  for (const std::string& name : platform::SharedMemoryRegion::OwnNames(prefix)) {
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    // Only names of the exact form made above are considered, so another region that merely shares
    // the prefix, such as one ending in "-abc", is left alone.
    if (digits.size() == 16 && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos &&
        !platform::SharedMemoryRegion::InUse(name))
      RemoveProgressChannel(name);
  }
}

ProgressWatchResult WatchInstallerProgress(IInstallerProgressSink& sink, ProgressChannel& memory,
                                           std::chrono::milliseconds poll_interval, InstallerEndWatch end) {
  using Clock = std::chrono::steady_clock;
  ProgressWatchResult result = ProgressWatchResult::kWindowGone;
  bool reading = true;
  // Negative while the installer runs or when none is watched.
  int exit_code = -1;
  // The later of the installer's end and the last message: the quiet period counts from there.
  Clock::time_point last_sign = Clock::now();
  for (;;) {
    // The installer has no way to wake us: polling at this pace is the channel's protocol.
    std::this_thread::sleep_for(poll_interval);
    if (!sink.WindowExists()) break;
    // The exit is looked for before the slot is read, so a last message written before the
    // installer ended is still delivered before its exit code decides. Once known, the code is not
    // asked for again.
    if (end.installer != nullptr && exit_code < 0) {
      exit_code = end.installer->WaitForExit(std::chrono::milliseconds(0));
      if (exit_code >= 0) last_sign = Clock::now();
    }
    // No value means a message too long to read, and an empty text means an empty slot. After
    // reading has stopped, the empty text makes each pass skip the channel.
    std::optional<std::string> text = reading ? memory.Read() : std::string();
    if (!text || !text->empty()) {
      last_sign = Clock::now();
      // Emptied before the sink is called, because OnRange and OnProgress wait for the window.
      // Emptying afterwards could wipe out a message written in the meantime.
      memory.Write("");
      // A message too long to read ends the reading as one that does not parse does.
      InstallerMessage message;
      if (text)
        message = ParseInstallerMessage(*text);
      else
        message.action = MessageAction::kEndPolling;
      if (message.action == MessageAction::kEndPolling) {
        if (end.installer == nullptr) {
          result = ProgressWatchResult::kMessageUnreadable;
          break;
        }
        // The loop goes on only for the installer's end; later messages no longer put off the
        // quiet period.
        reading = false;
      }
      // The text is present here, since a missing one was turned into kEndPolling above.
      if (message.action == MessageAction::kDeliver) Deliver(sink, std::move(message), *text);
    }
    // The first test keeps the default decides_at_once of -1 from matching an installer that still
    // runs. With a quiet period of 5 s, an end seen at 10 s and a message at 12 s, the exit code
    // decides at about 17 s.
    if (exit_code >= 0 && (exit_code == end.decides_at_once || Clock::now() - last_sign >= end.quiet)) {
      if (exit_code == 0)
        sink.OnFinished();
      else
        sink.OnInstallerFailed(exit_code);
      result = ProgressWatchResult::kInstallerEnded;
      break;
    }
  }
  memory.Close();
  return result;
}

}  // namespace install
