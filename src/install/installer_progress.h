#pragma once
// The installer progress reader: the body of the worker thread that follows a running installer.
//
// Every 5 ms it looks into the progress channel's slot. A message found there is taken out (the slot
// is emptied) and parsed; readable messages go to the sink, one call per message, in the order they
// were written. The slot is emptied only after a message was taken, so a message that the installer
// writes right after the launcher found the slot empty is not wiped out unread.

#include <chrono>
#include <string>

#include "install/names.h"

namespace install {

// Where the messages go: the launcher window, reached through its handle. Called on the reader's
// thread. OnRange and OnProgress wait until the window has handled them; the others only queue.
class IInstallerProgressSink {
 public:
  // False once the window is gone: the reading then ends. Asked before every pass.
  virtual bool WindowExists() = 0;
  virtual void OnRange(int maximum) = 0;
  virtual void OnProgress(int value) = 0;
  virtual void OnError(int code) = 0;
  virtual void OnFinished() = 0;
  virtual void OnComponent(std::string text) = 0;
  virtual void OnWaiting() = 0;
  virtual void OnIgnored() = 0;

 protected:
  ~IInstallerProgressSink() = default;
};

enum class ProgressWatchResult {
  kChannelUnavailable,  // the channel could be neither opened nor created; returned at once
  kMessageUnreadable,   // a message did not parse or named another sender: reading ended
  kWindowGone,          // the window no longer exists
};

// Reads the channel until one of the results above. A progress message (Style 1) is also written to
// the debug output, after the sink had it.
ProgressWatchResult WatchInstallerProgress(IInstallerProgressSink& sink,
                                           const std::string& channel = kProgressChannelName,
                                           std::chrono::milliseconds poll_interval = std::chrono::milliseconds(5));

}  // namespace install
