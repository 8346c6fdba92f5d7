#include "install/installer_progress.h"

#include <thread>
#include <utility>

#include "install/installer_message.h"
#include "install/shared_memory.h"
#include "platform/diagnostics.h"

namespace install {
namespace {

void Deliver(IInstallerProgressSink& sink, InstallerMessage message, const std::string& text) {
  switch (message.style) {
    case kStyleRange: sink.OnRange(message.param); break;
    case kStyleProgress:
      sink.OnProgress(message.param);
      platform::OutputDebugString(text);
      break;
    case kStyleError: sink.OnError(message.param); break;
    case kStyleFinished: sink.OnFinished(); break;
    case kStyleComponent: sink.OnComponent(std::move(message.s_param)); break;
    case kStyleWaiting: sink.OnWaiting(); break;
    case kStyleIgnored: sink.OnIgnored(); break;
  }
}

}  // namespace

ProgressWatchResult WatchInstallerProgress(IInstallerProgressSink& sink, const std::string& channel,
                                           std::chrono::milliseconds poll_interval, InstallerEndWatch end) {
  CSharedMemory memory;
  if (memory.Open(channel) == nullptr) return ProgressWatchResult::kChannelUnavailable;
  using Clock = std::chrono::steady_clock;
  bool reading = true;
  int exit_code = -1;
  // The later of the installer's end and the last message: the quiet period counts from there.
  Clock::time_point last_sign = Clock::now();
  for (;;) {
    // The installer has no way to wake us: polling at this pace is the channel's protocol.
    std::this_thread::sleep_for(poll_interval);
    if (!sink.WindowExists()) return ProgressWatchResult::kWindowGone;
    if (end.installer != nullptr && exit_code < 0) {
      exit_code = end.installer->WaitForExit(std::chrono::milliseconds(0));
      if (exit_code >= 0) last_sign = Clock::now();
    }
    std::string text = reading ? memory.Read(channel) : std::string();
    if (!text.empty()) {
      last_sign = Clock::now();
      memory.Write(channel, "");
      InstallerMessage message = ParseInstallerMessage(text);
      if (message.action == MessageAction::kEndPolling) {
        if (end.installer == nullptr) return ProgressWatchResult::kMessageUnreadable;
        reading = false;
      }
      if (message.action == MessageAction::kDeliver) Deliver(sink, std::move(message), text);
    }
    if (exit_code >= 0 && Clock::now() - last_sign >= end.quiet) {
      if (exit_code == 0)
        sink.OnFinished();
      else
        sink.OnInstallerFailed(exit_code);
      return ProgressWatchResult::kInstallerEnded;
    }
  }
}

}  // namespace install
