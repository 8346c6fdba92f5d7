#pragma once
// The digests of an installer, computed while its bytes pass by: as they arrive from the network, or as
// a file is read once from its descriptor. No gate ever reads the file a second time.
//
// Another algorithm is one more member of Digests and one more row in the table of
// streaming_digests.cpp; every producer (download, file) and every gate then has it in the same pass.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace net {

struct Digests {
  // 32 lower-case hexadecimal characters; empty when it could not be computed.
  std::string md5;
  // The 64 raw bytes, for the signature check; empty when not asked for or not computed.
  std::string sha512;
};

// Which digests a pass computes: the SHA-512 costs as much again, so only a build that checks
// signatures asks for it.
enum class DigestSet { kMd5, kMd5AndSha512 };

class StreamingDigests {
 public:
  explicit StreamingDigests(DigestSet set = DigestSet::kMd5);
  ~StreamingDigests();
  StreamingDigests(const StreamingDigests&) = delete;
  StreamingDigests& operator=(const StreamingDigests&) = delete;

  void Update(std::string_view bytes);
  // Forgets every byte fed so far (a download that starts over).
  void Restart();
  // The digests of the bytes fed since construction or the last Restart; every member is empty when
  // hashing failed. Restart before feeding again.
  Digests Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Feeds the first `length` bytes of the open file fd (read from its start, whatever its offset) into
// digests. False when they cannot all be read.
bool FeedFile(int fd, uint64_t length, StreamingDigests& digests);

// The digests of the whole file behind fd, read once from its start; empty members when it cannot be
// read. Memory use does not depend on the file size.
Digests DigestFile(int fd, DigestSet set = DigestSet::kMd5);

}  // namespace net
