/*
 * Turns a copy-data request and its answer into bytes and back. The sender encodes a whole frame
 * at once; the receiver asks Missing how much to read and passes what arrived to Feed until the
 * status leaves kNeedMore. Numbers are built and split by shifts, so the host's own byte order
 * does not matter.
 */
#include "platform/copy_data_frame.h"

#include <algorithm>

#include "platform/copy_data.h"

namespace platform {
namespace {

void AppendLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string EncodeCopyDataFrame(uint64_t dw_data, std::string_view payload) {
  std::string frame;
  frame.reserve(kCopyDataHeaderSize + payload.size());
  AppendLittleEndian(frame, dw_data, 8);
  AppendLittleEndian(frame, payload.size(), 4);
  frame.append(payload);
  return frame;
}

std::string EncodeCopyDataAnswer(uint64_t result) {
  std::string answer;
  AppendLittleEndian(answer, result, kCopyDataAnswerSize);
  return answer;
}

uint64_t DecodeLittleEndian64(const unsigned char* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::size_t CopyDataFrameReader::Missing() const {
  if (status_ != Status::kNeedMore) return 0;
  // The payload size is unknown until the header is whole, so only the header's rest is asked for:
  // with 5 bytes in, 12 - 5 = 7.
  if (header_used_ < kCopyDataHeaderSize) return kCopyDataHeaderSize - header_used_;
  return payload_size_ - payload_.size();
}

CopyDataFrameReader::Status CopyDataFrameReader::Feed(std::string_view bytes) {
  if (status_ != Status::kNeedMore) return status_;
  if (header_used_ < kCopyDataHeaderSize) {
    const std::size_t take = std::min(bytes.size(), kCopyDataHeaderSize - header_used_);
    std::copy_n(bytes.begin(), take, header_ + header_used_);
    header_used_ += take;
    bytes.remove_prefix(take);
    if (header_used_ < kCopyDataHeaderSize) return status_;
    dw_data_ = DecodeLittleEndian64(header_);
    payload_size_ = static_cast<uint32_t>(header_[8]) | static_cast<uint32_t>(header_[9]) << 8 |
                    static_cast<uint32_t>(header_[10]) << 16 | static_cast<uint32_t>(header_[11]) << 24;
    // Checked before the reserve, so an announced size beyond the bound allocates nothing.
    if (payload_size_ > kMaxCopyDataPayload) return status_ = Status::kInvalid;
    payload_.reserve(payload_size_);
  }
  payload_.append(bytes.substr(0, payload_size_ - payload_.size()));
  // An empty payload completes here straight after the header, as 0 == 0.
  if (payload_.size() == payload_size_) status_ = Status::kComplete;
  return status_;
}

}  // namespace platform
