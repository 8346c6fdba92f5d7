/*
 * Finds and unpacks one member of a ZIP archive held in memory, with minizip reading through
 * custom stream callbacks. Each Read opens the archive afresh, walks its entries until a name
 * matches, checks flags and size, and then extracts the member through ReadCurrent. Nothing is
 * kept between calls, so the cost of a read grows with the number of entries before the match.
 */
#include "toolkit/resource/zip_archive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace toolkit {
namespace {

// minizip reads through these functions from a cursor over the borrowed bytes.
struct MemoryStream {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos = 0;
};

// The opaque pointer is the MemoryStream on Read's stack. It serves as a template: the stream is a
// heap copy with its own cursor, which CloseStream deletes.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return new MemoryStream(*static_cast<const MemoryStream*>(opaque));
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  // SeekStream and this function keep pos within size, so the subtraction cannot wrap; at the end
  // of the data the read gives 0 bytes.
  std::size_t n = std::min<std::size_t>(size, s->size - s->pos);
  if (n > 0) std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->pos; }

long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
  }
  // Compared in two steps because base + offset could wrap. With a size of 100 and a base of 90,
  // an offset of 10 lands exactly at the end and 11 is refused.
  if (offset > s->size || base > s->size - offset) return -1;
  s->pos = static_cast<std::size_t>(base + offset);
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf stream) {
  delete static_cast<MemoryStream*>(stream);
  return 0;
}

int ZCALLBACK ErrorStream(voidpf, voidpf) { return 0; }

struct UnzCloser {
  void operator()(unzFile f) const { unzClose(f); }
};
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// Folds only the ASCII letters, whatever the locale; other bytes must match exactly.
char NormalisedChar(char c) {
  if (c == '\\') return '/';
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The caller must have limited the size already, because it is allocated in full here and narrowed
// to unsigned for minizip.
std::optional<std::string> ReadCurrent(unzFile zip, std::uint64_t size) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  int got = unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(size));
  // A member that yields fewer bytes than its header claims, or fails its CRC, is damaged.
  int closed = unzCloseCurrentFile(zip);
  // minizip reports a wrong CRC only when the member is closed after being read to its end, so the
  // result of closing counts as much as the byte count.
  if (got < 0 || static_cast<std::uint64_t>(got) != size || closed != UNZ_OK) return std::nullopt;
  return bytes;
}

}  // namespace

bool SameMemberName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return NormalisedChar(x) == NormalisedChar(y); });
}

std::optional<std::string> ZipArchive::Read(std::string_view name) const {
  if (data_ == nullptr || size_ == 0 || name.empty()) return std::nullopt;
  MemoryStream source{data_, size_};
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = ErrorStream;
  functions.opaque = &source;
  // The name goes only to OpenStream, which ignores it.
  UnzHandle zip(unzOpen2_64("skin", &functions));
  if (!zip) return std::nullopt;

  for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
    unz_file_info64 info{};
    char member[1024];
    if (unzGetCurrentFileInfo64(zip.get(), &info, member, sizeof member, nullptr, 0, nullptr, 0) != UNZ_OK)
      return std::nullopt;
    // Names longer than the buffer arrive cut off; they must not match a shorter request.
    if (info.size_filename >= sizeof member || !SameMemberName(std::string_view(member, info.size_filename), name))
      continue;
    bool encrypted = (info.flag & 1) != 0;
    // The first matching name decides: when that member is refused, a later one of the same name
    // is not tried.
    if (encrypted || info.uncompressed_size == 0 || info.uncompressed_size > kMaxMemberSize) return std::nullopt;
    return ReadCurrent(zip.get(), info.uncompressed_size);
  }
  return std::nullopt;
}

}  // namespace toolkit
