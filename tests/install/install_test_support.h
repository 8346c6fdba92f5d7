#pragma once
// Helpers of the installation tests: copies of the peer programs and names of their own, besides the
// shared temporary folder, file and wait helpers.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace install_test {

using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WaitFor;
using test_support::WriteFile;

// A copy of a peer from build/bin under another name, so that a test has a process image of its own.
inline std::string CopyPeer(const std::string& peer, const std::string& target) {
  std::filesystem::copy_file(std::filesystem::path(TEST_BIN_DIR) / peer, target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

// A name no other test process uses at the same time.
inline std::string UniqueName(const std::string& stem) {
  static int counter = 0;
  return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace install_test
