#pragma once
// A ZIP archive read in place from memory (the bytes are borrowed and must outlive the object).
// Members are found by name with "\" read as "/" and letters compared without regard to case.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// Members larger than this are refused rather than held in memory.
inline constexpr std::uint64_t kMaxMemberSize = 0x400000;

class ZipArchive {
 public:
  ZipArchive(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

  // The member's bytes; nothing when it is missing, empty, over kMaxMemberSize, encrypted, or when
  // the archive or the member is damaged (bad headers, truncated data, wrong CRC).
  std::optional<std::string> Read(std::string_view name) const;

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// "MsgBox\bk.png" and "msgbox/BK.PNG" name the same member.
bool SameMemberName(std::string_view a, std::string_view b);

}  // namespace toolkit
