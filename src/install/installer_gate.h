#pragma once
// The gate an installer file must pass before it may run.

#include <string>

namespace install {

// True exactly when the MD5 digest of the file at path equals hash_code, compared without regard to
// letter case. An empty path or hash, or a file that cannot be read, gives false.
bool VerifyInstaller(const std::string& path, const std::string& hash_code);

}  // namespace install
