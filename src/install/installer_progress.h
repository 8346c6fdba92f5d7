#pragma once
// The installer progress reader: the body of the worker thread that follows a running installer.
//
// Every 5 ms (kChannelPollInterval) it looks into the progress channel's slot. A message found there is taken out (the
// slot is emptied) and parsed; readable messages go to the sink, one call per message, in the order they were written.
// The slot is emptied only after a message was taken, so a message that the installer writes right after the launcher
// found the slot empty is not wiped out unread.
//
// When the installer's process is given, its end is watched too: once it has ended and no message has
// arrived for the quiet period since, its exit code decides, as if it had written its last word: 0 is
// the finished message, anything else (a failure, a signal) a failed installation. A process of its
// own that goes on writing after it ended keeps the reading going, message by message. A message that
// cannot be read ends the reading of the channel, and the installer's end then decides.

#include <chrono>
#include <string>

#include "install/names.h"
#include "install/progress_channel.h"
#include "platform/process.h"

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
  // The installer ended with a non-zero code (128 + signal when killed) and wrote nothing more.
  virtual void OnInstallerFailed(int exit_code) = 0;

 protected:
  ~IInstallerProgressSink() = default;
};

enum class ProgressWatchResult {
  kMessageUnreadable,  // a message did not parse, named another sender or was too long: reading ended
  kWindowGone,         // the window no longer exists
  kInstallerEnded,     // the watched installer ended and was quiet: OnFinished or OnInstallerFailed
};

// How often the channel's slot is looked at.
inline constexpr std::chrono::milliseconds kChannelPollInterval(5);

// The installer's end, watched beside the channel.
struct InstallerEndWatch {
  platform::ChildProcess* installer = nullptr;  // null: only the channel is read
  // How long the channel must stay quiet after the installer's end before that end decides.
  std::chrono::milliseconds quiet{5000};
  // An exit code that decides at once (the elevation helper's refusal: nothing that could still write
  // was started); -1 for none.
  int decides_at_once = -1;
};

// Makes the progress channel of one installer run in memory: a new region (see ProgressChannel::Create)
// named "VantikoLauncher-" and 16 random hexadecimal digits, so that no other account can have made it
// before or guess it. Returns the name, which the installer gets as its fifth argument; empty when no
// channel could be made.
std::string CreateProgressChannel(ProgressChannel& memory);

// Removes the channel's name (a reader that has not yet stopped keeps reading what it opened).
void RemoveProgressChannel(const std::string& name);

// Removes the channels of this user that launchers left behind when they were killed while reading
// them: those that no process of the user holds open (an installer still writing keeps its channel).
void RemoveStaleProgressChannels();

// Reads the channel, made in memory by CreateProgressChannel (and watches the installer's end), until
// one of the results above; then closes memory, which removes the channel's name. Without a watched installer, an
// unreadable message ends it. A progress message (Style 1) is also written to the debug output, after the sink had it.
ProgressWatchResult WatchInstallerProgress(IInstallerProgressSink& sink, ProgressChannel& memory,
                                           std::chrono::milliseconds poll_interval = kChannelPollInterval,
                                           InstallerEndWatch end = {});

}  // namespace install
