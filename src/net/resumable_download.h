#pragma once
// Fetching a package into a file over a poor network. A transfer that breaks off (refused, reset, timed
// out, a 5xx or 429 answer, too slow for too long) is tried again after each of the policy's pauses,
// each jittered (net/retry_policy.h), or after the server's Retry-After when that is longer; every try
// after the first continues the file with a Range request, and so does the first when the caller says
// that the file already there is a partial of the same release. A file is continued only when the size
// of the whole was announced (a later answer could otherwise name any size) and never grows past it. A
// 206 answer whose Content-Range starts at the file's end and names the size announced before appends;
// a 200 starts the file over; a 416 or any other 206 starts over with a plain request. The digests are computed beside
// the transfer, on a thread that reads back what was just written (a continued file from its start, while the rest
// arrives), so the digests are ready with the last byte and the file is never read again to check it.
//
// Final at once: a 4xx answer other than 429, a Retry-After longer than the policy allows, an address that is refused
// (scheme, redirection, TLS), and a write that fails (a full disk): the partial file is then removed.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/libcurl_callback.h"
#include "net/libcurl_transfer.h"
#include "net/streaming_digests.h"
#include "platform/random_source.h"

namespace net {

// What the server said about the whole file whose bytes a partial holds: its size (-1 when not
// announced) and its validator (ETag or Last-Modified; empty when none). Kept beside a partial file, it
// decides whether a later answer still belongs to the same bytes.
struct PartialOrigin {
  int64_t size = -1;
  std::string validator;
};

struct DownloadPolicy {
  TransferOptions transfer;
  // One further try after each pause, times a factor from kRetryJitter.
  std::vector<std::chrono::milliseconds> retry_pauses{std::chrono::seconds(1), std::chrono::seconds(2),
                                                      std::chrono::seconds(4)};
  // Where the jitter comes from; null: the system's random numbers.
  platform::IRandomSource* random = nullptr;
  // A server that asks (Retry-After) for a longer wait than this is not tried again.
  std::chrono::seconds max_asked_wait{60};
  // The digests computed while the bytes arrive, on a thread of their own (net/digest_follower.h).
  DigestSet digests = DigestSet::kMd5;
  // How far the hash may fall behind the bytes written before the transfer waits for it. The bytes
  // behind it are in the page cache, not in this process. A wire slower than MD5 (about 600 MiB/s on
  // one core) never builds a lag; a faster one (a local mirror) gets a 1 GiB package at its own speed
  // and the digests under a second after the last byte.
  uint64_t max_hash_lag = uint64_t{512} << 20;
  // The most bytes the file may hold (the signed size of a release); none when unset.
  std::optional<uint64_t> size_limit;
};

// Receives a download's progress (CLibcurlCallback::OnProgress, for the whole file:
// total 0 while unknown) and, before the first byte of every answer is written, the origin of the bytes
// the file will then hold, so that the caller can keep it beside the file first.
class IDownloadListener : public CLibcurlCallback {
 public:
  virtual void OnOrigin(const PartialOrigin& origin) = 0;

 protected:
  ~IDownloadListener() = default;
};

enum class DownloadOutcome {
  kComplete,
  kBrokenOff,     // the network failed and every try is spent, or the address was refused; file kept
  kRejected,      // the server answered 4xx (or nothing usable); file kept
  kWriteFailed,   // the file could not be written (a full disk); the partial file is removed
  kCannotCreate,  // the file could not be created; nothing was sent
  kOversized,     // the answer held more bytes than the size limit; the file is removed
};

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::kCannotCreate;
  Digests digests;  // of the whole file, when complete
  long status = 0;  // HTTP status of the last answer
  TransferResult last_result = TransferResult::kOk;
  int tries = 0;
  uint64_t bytes_received = 0;  // body bytes of every answer, over every try
};

// Downloads url into the file at path. With resume, the file already at path is continued (when it is
// a regular file of this user that only the user can write; otherwise it is replaced); without, any
// file there is replaced. listener may be null.
DownloadResult DownloadPackage(const std::string& url, const std::string& path, const PartialOrigin* resume,
                               const DownloadPolicy& policy, IDownloadListener* listener);

// Reads a Content-Range value "bytes <first>-<last>/<size>"; false for anything else (also "*" sizes).
bool ParseContentRange(const std::string& value, uint64_t& first, uint64_t& last, uint64_t& size);

}  // namespace net
