#pragma once
// The digests of a file that is being written, computed on a thread of their own that reads the file
// back behind the writer (from the page cache, where the bytes just went). The writer only says how far
// the file is written; it never hashes, so receiving and hashing overlap instead of adding up, and the
// digests are ready moments after the last byte. Memory stays one read buffer, whatever the file size.
//
// The writer is held back only when the hash falls more than max_lag bytes behind what it wrote: far
// enough that a hash slower than the wire for a while costs the transfer nothing, near enough that the
// bytes still to hash are read from memory, not from the disk, and that the digests follow the last
// byte closely.
//
// One writer thread calls every member. The thread ends in Finish, Stop or the destructor, whichever
// comes first, on every path; the file may be closed only after that.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "net/streaming_digests.h"

namespace net {

class DigestFollower {
 public:
  // Follows the file behind fd (which must stay open until Finish or destruction) from its first byte.
  DigestFollower(int fd, DigestSet set, uint64_t max_lag);
  ~DigestFollower();
  DigestFollower(const DigestFollower&) = delete;
  DigestFollower& operator=(const DigestFollower&) = delete;

  // The file already holds `size` bytes of an earlier run: they are hashed from its start while the rest
  // is written, and never hold the writer back.
  void Adopt(uint64_t size);
  // The file now holds `size` bytes from its start. Waits while more than max_lag of the bytes written
  // through Written are not hashed yet.
  void Written(uint64_t size);
  // The file is about to start over from its first byte: every byte so far is forgotten. On return the
  // thread reads nothing of the file until it is written again, so it may be truncated.
  void Restart();
  // The digests of the bytes written, once every one of them is hashed; the thread has then ended. Empty
  // members when the file could not be read back.
  Digests Finish();
  // Ends the thread at once (a download that failed): the bytes not hashed yet are dropped.
  void Stop();

  uint64_t hashed() const;

 private:
  void Run();

  const int fd_;
  const uint64_t max_lag_;
  const uint64_t batch_;      // what the thread waits for before it reads on (see kBatchSize)
  StreamingDigests digests_;  // the thread's while reading_, else whoever holds mutex_
  mutable std::mutex mutex_;
  std::condition_variable work_;      // the thread waits for bytes (or the stop)
  std::condition_variable progress_;  // the writer waits for the hash
  uint64_t written_ = 0;
  uint64_t adopted_ = 0;  // bytes of an earlier run, which do not count against max_lag
  uint64_t hashed_ = 0;
  bool reading_ = false;  // the thread is reading and hashing a piece, outside the lock
  bool failed_ = false;
  bool finishing_ = false;  // the last bytes are written: hash them, however few
  bool stop_ = false;
  std::thread thread_;  // not joinable when it could not be started: Finish then hashes the file itself
};

}  // namespace net
