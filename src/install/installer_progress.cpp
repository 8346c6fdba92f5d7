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
                                           std::chrono::milliseconds poll_interval) {
  CSharedMemory memory;
  if (memory.Open(channel) == nullptr) return ProgressWatchResult::kChannelUnavailable;
  for (;;) {
    // The installer has no way to wake us: polling at this pace is the channel's protocol.
    std::this_thread::sleep_for(poll_interval);
    if (!sink.WindowExists()) return ProgressWatchResult::kWindowGone;
    std::string text = memory.Read(channel);
    if (text.empty()) continue;
    memory.Write(channel, "");
    InstallerMessage message = ParseInstallerMessage(text);
    if (message.action == MessageAction::kEndPolling) return ProgressWatchResult::kMessageUnreadable;
    if (message.action == MessageAction::kDeliver) Deliver(sink, std::move(message), text);
  }
}

}  // namespace install
