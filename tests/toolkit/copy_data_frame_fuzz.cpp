// Feeds arbitrary bytes to the copy-data frame reader in pieces whose sizes the input chooses, and checks
// that a whole frame is exactly the bytes it was read from, within the payload bound.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/copy_data.h"
#include "platform/copy_data_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using Status = platform::CopyDataFrameReader::Status;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  platform::CopyDataFrameReader reader;
  for (std::size_t at = 0; at < input.size() && reader.status() == Status::kNeedMore; at += piece)
    reader.Feed(input.substr(at, piece));
  if (reader.status() != Status::kComplete) return 0;
  const std::string_view payload = reader.payload();
  if (payload.size() > platform::kMaxCopyDataPayload || reader.Missing() != 0 ||
      reader.dw_data() != platform::DecodeLittleEndian64(data + 1) ||
      input.substr(platform::kCopyDataHeaderSize, payload.size()) != payload) {
    std::abort();
  }
  return 0;
}
