#include "net/digest_follower.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/eintr.h"

namespace net {
namespace {

// Large enough that the system call cost vanishes next to the hashing, small enough to stay in cache.
constexpr size_t kPieceSize = 128 * 1024;
// The thread wakes for this much written at once (or less when the writer may not run that far ahead),
// not for every write: fewer switches between the threads.
constexpr uint64_t kBatchSize = 1024 * 1024;

}  // namespace

DigestFollower::DigestFollower(int fd, DigestSet set, uint64_t max_lag)
    : fd_(fd), max_lag_(max_lag), batch_(std::clamp<uint64_t>(max_lag, 1, kBatchSize)), digests_(set) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to spare: Finish hashes the file in one pass instead.
  }
}

DigestFollower::~DigestFollower() { Stop(); }

void DigestFollower::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void DigestFollower::Adopt(uint64_t size) {
  {
    std::lock_guard lock(mutex_);
    written_ = size;
    adopted_ = size;
  }
  work_.notify_one();
}

void DigestFollower::Written(uint64_t size) {
  std::unique_lock lock(mutex_);
  written_ = size;
  if (written_ - std::min(hashed_, written_) >= batch_) work_.notify_one();
  if (!thread_.joinable()) return;
  progress_.wait(lock, [&] { return failed_ || written_ - std::max(hashed_, adopted_) <= max_lag_; });
}

void DigestFollower::Restart() {
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [&] { return !reading_; });
  written_ = adopted_ = hashed_ = 0;
  failed_ = false;
  digests_.Restart();
}

Digests DigestFollower::Finish() {
  if (!thread_.joinable()) {
    std::lock_guard lock(mutex_);
    return FeedFile(fd_, written_, digests_) ? digests_.Finish() : Digests{};
  }
  {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    work_.notify_one();
    progress_.wait(lock, [&] { return failed_ || hashed_ == written_; });
  }
  Stop();
  return failed_ ? Digests{} : digests_.Finish();
}

uint64_t DigestFollower::hashed() const {
  std::lock_guard lock(mutex_);
  return hashed_;
}

void DigestFollower::Run() {
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<char> piece(kPieceSize);
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] {
      return stop_ ||
             (!failed_ && hashed_ < written_ && (written_ - hashed_ >= batch_ || hashed_ < adopted_ || finishing_));
    });
    if (stop_) return;
    const uint64_t offset = hashed_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), written_ - offset));
    reading_ = true;
    lock.unlock();
    const ssize_t n =
        platform::RetryOnEintr([&] { return ::pread(fd_, piece.data(), want, static_cast<off_t>(offset)); });
    if (n > 0) digests_.Update(std::string_view(piece.data(), static_cast<size_t>(n)));
    lock.lock();
    reading_ = false;
    // A file shorter than what was written (or unreadable) cannot give the digests of the written bytes.
    if (n > 0)
      hashed_ += static_cast<uint64_t>(n);
    else
      failed_ = true;
    progress_.notify_all();
  }
}

}  // namespace net
