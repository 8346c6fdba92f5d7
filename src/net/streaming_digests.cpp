#include "net/streaming_digests.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/eintr.h"

namespace net {
namespace {

// Large enough that the system call cost vanishes next to the hashing, small enough to stay in cache.
constexpr size_t kReadSize = 128 * 1024;

std::string ToLowerHex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (unsigned i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

struct Algorithm {
  const EVP_MD* (*md)();
  void (*store)(Digests& digests, const unsigned char* value, unsigned size);
};

// In the order of DigestSet: a set computes a prefix of the table.
const Algorithm kAlgorithms[] = {
    {&EVP_md5, [](Digests& d, const unsigned char* value, unsigned size) { d.md5 = ToLowerHex(value, size); }},
    {&EVP_sha512, [](Digests& d, const unsigned char* value,
                     unsigned size) { d.sha512.assign(reinterpret_cast<const char*>(value), size); }},
};
constexpr size_t kAlgorithmCount = std::size(kAlgorithms);

}  // namespace

struct StreamingDigests::State {
  explicit State(DigestSet set) : count(set == DigestSet::kMd5AndSha512 ? 2 : 1) {}

  const size_t count;  // the first `count` algorithms of the table
  EVP_MD_CTX* contexts[kAlgorithmCount] = {};
  bool failed = false;

  ~State() {
    for (EVP_MD_CTX* ctx : contexts) EVP_MD_CTX_free(ctx);
  }
  void Init() {
    failed = false;
    for (size_t i = 0; i < count; ++i) {
      if (contexts[i] == nullptr) contexts[i] = EVP_MD_CTX_new();
      if (contexts[i] == nullptr || EVP_DigestInit_ex(contexts[i], kAlgorithms[i].md(), nullptr) != 1) failed = true;
    }
  }
};

StreamingDigests::StreamingDigests(DigestSet set) : state_(std::make_unique<State>(set)) { state_->Init(); }

StreamingDigests::~StreamingDigests() = default;

void StreamingDigests::Update(std::string_view bytes) {
  if (state_->failed || bytes.empty()) return;
  for (size_t i = 0; i < state_->count; ++i)
    if (EVP_DigestUpdate(state_->contexts[i], bytes.data(), bytes.size()) != 1) state_->failed = true;
}

void StreamingDigests::Restart() { state_->Init(); }

Digests StreamingDigests::Finish() {
  Digests digests;
  if (state_->failed) return digests;
  Digests done;
  for (size_t i = 0; i < state_->count; ++i) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_DigestFinal_ex(state_->contexts[i], value, &size) != 1) return digests;
    kAlgorithms[i].store(done, value, size);
  }
  state_->failed = true;  // finished contexts take no more bytes until Restart
  return done;
}

namespace {

// Feeds the file from its start until `limit` bytes or its end; the count fed, or -1 on a read error.
int64_t FeedUpTo(int fd, uint64_t limit, StreamingDigests& digests) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<char> buffer(kReadSize);
  uint64_t offset = 0;
  while (offset < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit - offset));
    const ssize_t n =
        platform::RetryOnEintr([&] { return ::pread(fd, buffer.data(), want, static_cast<off_t>(offset)); });
    if (n < 0) return -1;
    if (n == 0) break;
    digests.Update(std::string_view(buffer.data(), static_cast<size_t>(n)));
    offset += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(offset);
}

}  // namespace

bool FeedFile(int fd, uint64_t length, StreamingDigests& digests) {
  return FeedUpTo(fd, length, digests) == static_cast<int64_t>(length);
}

Digests DigestFile(int fd, DigestSet set) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  StreamingDigests digests(set);
  // To the end of the file, not to the size seen now, as a plain read loop does.
  if (FeedUpTo(fd, UINT64_MAX, digests) < 0) return {};
  return digests.Finish();
}

}  // namespace net
