#include "toolkit/loop/loop_state.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace toolkit::detail {
namespace {

// Ends the loop of a thread that is going away: its windows disappear, its queued senders are released
// with 0, and later posts find no window, so no one waits on a thread that no longer exists.
void EndLoop(ThreadLoop& loop) {
  State& state = GlobalState();
  std::vector<WindowEntry> gone;
  std::deque<std::shared_ptr<SentCall>> sent;
  {
    std::lock_guard lock(state.mutex);
    loop.ended = true;
    for (auto it = state.windows.begin(); it != state.windows.end();) {
      if (it->second.owner.get() == &loop) {
        gone.push_back(std::move(it->second));
        it = state.windows.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& call : loop.sent) Complete(*call, 0);
    sent.swap(loop.sent);
    loop.posted.clear();
    loop.timers.clear();
  }
  // Callbacks may own arbitrary objects; let them go without the table locked.
  loop.watches.clear();
}

struct LoopHolder {
  std::shared_ptr<ThreadLoop> loop;
  LoopHolder() = default;
  LoopHolder(const LoopHolder&) = delete;
  LoopHolder& operator=(const LoopHolder&) = delete;
  ~LoopHolder() {
    if (loop) EndLoop(*loop);
  }
};

thread_local LoopHolder t_holder;

}  // namespace

ThreadLoop::ThreadLoop() : wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_fd.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

State& GlobalState() {
  // Never destroyed: threads still running at process exit may use it from their thread-local teardown.
  static State* state = new State;
  return *state;
}

const std::shared_ptr<ThreadLoop>& CurrentLoop() {
  if (!t_holder.loop) t_holder.loop = std::make_shared<ThreadLoop>();
  return t_holder.loop;
}

void Wake(ThreadLoop& loop) {
  if (loop.ended || !loop.sleeping) return;
  loop.sleeping = false;
  const std::uint64_t one = 1;
  // The counter cannot overflow with writes of 1 made only while the loop sleeps; nothing to handle.
  [[maybe_unused]] ssize_t n = write(loop.wake_fd.get(), &one, sizeof one);
}

void Complete(SentCall& call, LRESULT result) {
  call.result = result;
  call.done = true;
  Wake(*call.sender);
}

}  // namespace toolkit::detail
