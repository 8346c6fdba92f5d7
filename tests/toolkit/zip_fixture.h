/*
 * Make passes the entries in order through minizip into a temporary file, reads that file back as
 * one string and unlinks it, so a test holds nothing but the bytes.
 */
#pragma once
// Builds ZIP archives in memory for tests, with minizip's writer (stored or deflated members).

#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_zip {

struct Entry {
  std::string name;
  std::string data;
  bool deflated = true;
};

inline std::string Make(const std::vector<Entry>& entries) {
  char path[] = "/tmp/vantiko_zip_XXXXXX";
  // mkstemp replaces the X's in place, hence the writable array. Its descriptor is closed at once
  // because minizip opens the path itself.
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  zipFile zf = zipOpen64(path, APPEND_STATUS_CREATE);
  for (const Entry& e : entries) {
    zip_fileinfo info{};
    // Method 0 stores the data unchanged, so a test can find a member's text in the archive bytes.
    zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.deflated ? Z_DEFLATED : 0,
                          Z_DEFAULT_COMPRESSION, 0);
    zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size()));
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  unlink(path);
  return bytes;
}

}  // namespace test_zip
