#include "net/resumable_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <thread>

#include "net/digest_follower.h"
#include "net/retry_policy.h"
#include "platform/diagnostics.h"
#include "platform/eintr.h"
#include "platform/private_file.h"
#include "platform/unique_fd.h"

namespace net {
namespace {

// The installer is executed later: a download never follows a symbolic link or reuses a file that
// someone else put at the path after it was deleted.
platform::UniqueFd CreateFresh(const std::string& path) {
  ::unlink(path.c_str());
  return platform::UniqueFd(platform::RetryOnEintr(
      [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
}

// The partial file at path when it may be continued: a regular file of this user that nobody else can
// write. None otherwise.
platform::UniqueFd OpenPartial(const std::string& path) {
  platform::UniqueFd fd(
      platform::RetryOnEintr([&] { return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  struct stat st;
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !platform::IsPrivate(st))) fd.reset();
  return fd;
}

bool IsTransient(TransferResult result, long status) {
  switch (result) {
    case TransferResult::kCouldNotConnect:
    case TransferResult::kTimedOut:
    case TransferResult::kBrokenOff: return true;
    case TransferResult::kHttpError: return status >= 500 || status == 429;
    default: return false;
  }
}

// Writes the answers of every try into the one file, which the digest follower hashes behind it.
class FileSink : public IFetchSink {
 public:
  FileSink(int fd, IDownloadListener* listener, const DownloadPolicy& policy)
      : fd_(fd), listener_(listener), follower_(fd, policy.digests, policy.max_hash_lag), limit_(policy.size_limit) {}

  // Continues the partial file already there when it is shorter than the whole file announced for it:
  // it is then hashed from its start while the rest arrives. False otherwise (also when nothing was
  // announced, since a later answer could then name any size): the file starts over.
  bool AdoptPartial(const PartialOrigin& origin) {
    struct stat st;
    if (origin.size <= 0 || ::fstat(fd_, &st) != 0 || st.st_size <= 0 || st.st_size >= origin.size ||
        (limit_ && static_cast<uint64_t>(st.st_size) > *limit_))
      return false;
    size_ = static_cast<uint64_t>(st.st_size);
    follower_.Adopt(size_);
    origin_ = origin;
    return true;
  }

  // The next answer is asked for the bytes from `from` on (0: the whole file).
  void Expect(uint64_t from) {
    asked_from_ = from;
    base_ = from;
    start_over_ = false;
  }

  bool OnResponse(const ResponseHead& head) override {
    if (asked_from_ > 0 && head.status == 206) return Append(head);
    if (head.status != 200) {
      (asked_from_ > 0 ? start_over_ : unusable_) = true;
      return false;
    }
    // The whole file, from its first byte.
    follower_.Restart();
    if (!MakeEmpty()) return false;
    size_ = 0;
    base_ = 0;
    origin_ = PartialOrigin{head.content_length, head.validator};
    if (listener_ != nullptr) listener_->OnOrigin(origin_);
    return true;
  }

  // Cuts the file to nothing, unless it is empty already: ext4 takes any cut to nothing for a file being
  // replaced and writes all of it to disk when it is closed, which would hold the download's end up
  // for as long as the disk needs to take the whole package.
  bool MakeEmpty() {
    struct stat st;
    if (::fstat(fd_, &st) == 0 && st.st_size == 0) return true;
    if (::ftruncate(fd_, 0) == 0) return true;
    write_error_ = errno;
    return false;
  }

  bool OnBody(std::string_view bytes) override {
    received_ += bytes.size();
    if (limit_ && size_ + bytes.size() > *limit_) {
      oversized_ = true;
      return false;
    }
    // Never past the size of the whole file: what runs on is not its bytes.
    if (origin_.size >= 0 && size_ + bytes.size() > static_cast<uint64_t>(origin_.size)) {
      unusable_ = true;
      return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = platform::RetryOnEintr(
          [&] { return ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done)); });
      if (n <= 0) {
        write_error_ = n < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    size_ += bytes.size();
    follower_.Written(size_);
    return true;
  }

  void OnProgress(int64_t total, int64_t received) override {
    if (listener_ == nullptr) return;
    const auto base = static_cast<double>(base_);
    listener_->OnProgress(total > 0 ? base + static_cast<double>(total) : 0.0, base + static_cast<double>(received));
  }

  uint64_t size() const { return size_; }
  // Whether the next answer may continue the file: only up to a known size of the whole.
  bool Continuable() const { return size_ > 0 && origin_.size >= 0 && size_ < static_cast<uint64_t>(origin_.size); }
  const PartialOrigin& origin() const { return origin_; }
  bool start_over() const { return start_over_; }
  bool unusable() const { return unusable_; }
  int write_error() const { return write_error_; }
  uint64_t received() const { return received_; }
  bool oversized() const { return oversized_; }
  // The digests of the whole file, once the thread has hashed it; the thread ends either way.
  Digests Finish() { return follower_.Finish(); }
  void StopHashing() { follower_.Stop(); }

 private:
  // A 206 appends only when it starts exactly at the file's end and belongs to the same whole file.
  bool Append(const ResponseHead& head) {
    uint64_t first = 0, last = 0, size = 0;
    const bool same = ParseContentRange(head.content_range, first, last, size) && first == size_ && origin_.size >= 0 &&
                      static_cast<uint64_t>(origin_.size) == size &&
                      (origin_.validator.empty() || head.validator.empty() || head.validator == origin_.validator);
    if (!same) {
      start_over_ = true;
      return false;
    }
    origin_ = PartialOrigin{static_cast<int64_t>(size), head.validator.empty() ? origin_.validator : head.validator};
    if (listener_ != nullptr) listener_->OnOrigin(origin_);
    return true;
  }

  int fd_;
  IDownloadListener* listener_;
  DigestFollower follower_;
  std::optional<uint64_t> limit_;
  PartialOrigin origin_;
  uint64_t size_ = 0;  // bytes in the file
  uint64_t asked_from_ = 0;
  uint64_t base_ = 0;  // where the current answer's bytes go
  bool start_over_ = false;
  bool unusable_ = false;  // an answer that is neither the file nor a part of it
  int write_error_ = 0;
  bool oversized_ = false;
  uint64_t received_ = 0;
};

}  // namespace

bool ParseContentRange(const std::string& value, uint64_t& first, uint64_t& last, uint64_t& size) {
  constexpr std::string_view kUnit = "bytes ";
  if (!value.starts_with(kUnit)) return false;
  const char* p = value.data() + kUnit.size();
  const char* end = value.data() + value.size();
  auto number = [&](uint64_t& out, char stop) {
    auto [next, error] = std::from_chars(p, end, out);
    if (error != std::errc() || next == p) return false;
    p = next;
    if (stop == '\0') return p == end;
    if (p == end || *p != stop) return false;
    ++p;
    return true;
  };
  return number(first, '-') && number(last, '/') && number(size, '\0') && first <= last && last < size;
}

DownloadResult DownloadPackage(const std::string& url, const std::string& path, const PartialOrigin* resume,
                               const DownloadPolicy& policy, IDownloadListener* listener) {
  DownloadResult result;
  platform::UniqueFd fd = resume != nullptr ? OpenPartial(path) : platform::UniqueFd();
  if (!fd.valid()) fd = CreateFresh(path);
  if (!fd.valid()) return result;
  FileSink sink(fd.get(), listener, policy);
  bool use_range = resume != nullptr && sink.AdoptPartial(*resume);

  auto finish = [&](DownloadOutcome outcome) {
    // The hashing thread reads the file: it ends before the descriptor does.
    if (outcome == DownloadOutcome::kComplete)
      result.digests = sink.Finish();
    else
      sink.StopHashing();
    // Closed here, so that whoever reads the file next sees all of it; a failing close (a late write
    // error) is a failed write.
    if (!fd.Close() && outcome == DownloadOutcome::kComplete) outcome = DownloadOutcome::kWriteFailed;
    if (outcome == DownloadOutcome::kWriteFailed || outcome == DownloadOutcome::kOversized) {
      ::unlink(path.c_str());
      result.digests = Digests{};
    }
    result.outcome = outcome;
    result.bytes_received = sink.received();
    return result;
  };

  size_t pauses_used = 0;
  for (;;) {
    ++result.tries;
    const uint64_t from = use_range ? sink.size() : 0;
    sink.Expect(from);
    CLibcurlTransfer transfer(policy.transfer);
    const bool ok = transfer.Fetch(url, from, from > 0 ? sink.origin().validator : std::string(), sink);
    result.status = transfer.ResponseCode();
    result.last_result = transfer.LastResult();
    if (ok) return finish(DownloadOutcome::kComplete);
    if (sink.oversized()) return finish(DownloadOutcome::kOversized);
    if (sink.write_error() != 0) {
      platform::WriteDiagnosticLine("download: the package cannot be written (errno " +
                                    std::to_string(sink.write_error()) + "); the partial file is removed\n");
      return finish(DownloadOutcome::kWriteFailed);
    }
    // An answer that does not continue this file: the same address once more, for the whole file.
    if (from > 0 && (sink.start_over() || result.status == 416)) {
      use_range = false;
      continue;
    }
    if (!IsTransient(result.last_result, result.status) || pauses_used >= policy.retry_pauses.size()) {
      const bool rejected =
          (result.last_result == TransferResult::kHttpError && result.status < 500 && result.status != 429) ||
          sink.unusable();
      return finish(rejected ? DownloadOutcome::kRejected : DownloadOutcome::kBrokenOff);
    }
    const std::optional<std::chrono::seconds> asked = transfer.ServerAskedWait();
    if (asked && *asked > policy.max_asked_wait) {
      platform::WriteDiagnosticLine("download: the server asks for a pause of " + std::to_string(asked->count()) +
                                    " s; not tried again\n");
      return finish(DownloadOutcome::kBrokenOff);
    }
    platform::SystemRandom system_random;
    const double unit = platform::NextUnit(policy.random != nullptr ? *policy.random : system_random);
    const auto pause = std::max<std::chrono::milliseconds>(
        Jittered(policy.retry_pauses[pauses_used++], kRetryJitter, unit), asked.value_or(std::chrono::seconds(0)));
    platform::WriteDiagnosticLine("download: broke off at " + std::to_string(sink.size()) + " bytes (curl " +
                                  std::to_string(transfer.CurlCode()) + ", HTTP " + std::to_string(result.status) +
                                  "); trying again in " + std::to_string(pause.count()) + " ms\n");
    std::this_thread::sleep_for(pause);
    use_range = sink.Continuable();
  }
}

}  // namespace net
