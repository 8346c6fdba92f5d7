#include "install/local_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/private_file.h"
#include "platform/xdg_dirs.h"

namespace install {

std::string GetModuleDir() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  size_t slash = buffer.rfind('/');
  return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
}

std::string GetAppDataDir() {
  std::string dir = platform::XdgBaseDir("XDG_DATA_HOME", ".local/share");
  if (!dir.empty()) CreateDirectoryTree(dir);
  return dir;
}

std::string GetStateDir() { return platform::XdgBaseDir("XDG_STATE_HOME", ".local/state"); }

void CreateDirectoryTree(const std::string& path, mode_t mode) { platform::CreateFolderTree(path, mode); }

void DeleteFileWithRetry(const std::string& path, unsigned pause_ms) {
  struct stat st;
  // lstat: a dangling symbolic link is still an entry to remove.
  if (::lstat(path.c_str(), &st) != 0) return;
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (::unlink(path.c_str()) == 0) return;
    int error = errno;
    if (error == ENOENT) return;  // removed by someone else meanwhile
    platform::WriteDiagnosticLine("删除文件失败！【" + path + "】 error【" + std::to_string(error) + "】");
    // A deliberate pause before the next attempt, so that whoever holds the file can let it go.
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
}

}  // namespace install
