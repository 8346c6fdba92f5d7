#pragma once
// Lets a platform service (a copy-data endpoint) have its descriptors watched by the message loop of
// the thread that serves it, so its callbacks run on the window thread.

#include <utility>

#include "platform/copy_data.h"
#include "toolkit/loop/message_loop.h"

namespace toolkit {

// Watches on the loop of the thread that calls Watch and Unwatch.
class LoopFdWatcher final : public platform::IFdWatcher {
 public:
  int Watch(int fd, short events, Callback callback) override { return WatchFd(fd, events, std::move(callback)); }
  void Unwatch(int watch_id) override { UnwatchFd(watch_id); }
};

}  // namespace toolkit
