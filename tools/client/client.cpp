// Stand-in for the running client.
//
// Binds the copy-data endpoint of its window class ("VantikoBasic", or the one given with --class) and
// serves it with a small poll loop of its own. Every request is recorded (VANTIKO_PEER_LOG) as the line
// "received <dwData> <payload>", a NUL in the payload written as "\0". The request "close" (with its
// NUL) ends the client, unless it was started with --ignore-close. Exit code 2: the endpoint could not
// be bound.

#include <poll.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "peer_log.h"
#include "platform/copy_data.h"
#include "platform/eintr.h"

namespace {

class PollLoop : public platform::IFdWatcher {
 public:
  int Watch(int fd, short events, Callback callback) override {
    watches_[next_id_] = Entry{fd, events, std::move(callback)};
    return next_id_++;
  }
  void Unwatch(int watch_id) override { watches_.erase(watch_id); }

  // Dispatches until done() holds after a round.
  template <typename Done>
  void Run(Done done) {
    while (!done()) {
      std::vector<pollfd> fds;
      std::vector<int> ids;
      for (const auto& [id, entry] : watches_) {
        fds.push_back(pollfd{entry.fd, entry.events, 0});
        ids.push_back(id);
      }
      if (platform::RetryOnEintr([&] { return ::poll(fds.data(), fds.size(), -1); }) < 0) return;
      for (size_t i = 0; i < fds.size() && !done(); ++i) {
        // A callback may have removed a later watch.
        auto it = watches_.find(ids[i]);
        if (fds[i].revents != 0 && it != watches_.end()) {
          Callback callback = it->second.callback;
          callback(fds[i].revents);
        }
      }
    }
  }

 private:
  struct Entry {
    int fd;
    short events;
    Callback callback;
  };
  std::map<int, Entry> watches_;
  int next_id_ = 1;
};

std::string Printable(std::string_view payload) {
  std::string text;
  for (char c : payload) {
    if (c == '\0')
      text += "\\0";
    else
      text += c;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  RecordPeerStart(argc, argv);
  std::string window_class = "VantikoBasic";
  bool ignore_close = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--ignore-close")
      ignore_close = true;
    else if (arg == "--class" && i + 1 < argc)
      window_class = argv[++i];
  }

  bool closing = false;
  PollLoop loop;
  auto server = platform::CopyDataServer::Bind(window_class, loop, [&](uint64_t dw_data, std::string_view payload) {
    AppendPeerLog("received " + std::to_string(dw_data) + " " + Printable(payload));
    if (payload == std::string_view("close", 6) && !ignore_close) closing = true;
    return uint64_t{0};
  });
  if (!server) return 2;
  loop.Run([&] { return closing; });
  return 0;
}
