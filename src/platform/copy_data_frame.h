#pragma once
// The bytes of a copy-data exchange (see copy_data.h): the request frame and the 8-byte answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kCopyDataHeaderSize = 12;
inline constexpr std::size_t kCopyDataAnswerSize = 8;

// The whole request frame; the caller keeps payloads within kMaxCopyDataPayload.
std::string EncodeCopyDataFrame(uint64_t dw_data, std::string_view payload);
std::string EncodeCopyDataAnswer(uint64_t result);
// Reads 8 little-endian bytes.
uint64_t DecodeLittleEndian64(const unsigned char* bytes);

// Reads one request frame from bytes as they arrive, never past its end.
class CopyDataFrameReader {
 public:
  enum class Status { kNeedMore, kComplete, kInvalid };

  // How many more bytes the frame needs.
  std::size_t Missing() const;
  // Takes the bytes that belong to the frame; bytes past its end are not taken. kInvalid as soon as
  // the header announces more than kMaxCopyDataPayload bytes; nothing is taken after kComplete or kInvalid.
  Status Feed(std::string_view bytes);
  Status status() const { return status_; }

  uint64_t dw_data() const { return dw_data_; }
  std::string_view payload() const { return payload_; }

 private:
  unsigned char header_[kCopyDataHeaderSize] = {};
  std::size_t header_used_ = 0;
  uint64_t dw_data_ = 0;
  uint32_t payload_size_ = 0;
  std::string payload_;
  Status status_ = Status::kNeedMore;
};

}  // namespace platform
