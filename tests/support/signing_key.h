#pragma once
// The tests' update signing key and the vendor's signing command run on it. The key pair is the one of
// RFC 8032's Ed25519 example "SHA(abc)", whose message is the SHA-512 digest of "abc": a signature
// of a file holding "abc" is that example's published signature. The signed test launcher carries the
// public key.

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace test_support {

inline constexpr char kTestUpdatePublicKey[] = "7Bcrk61eVjv0kyxw4SRQNMNUZ+8u/U1k6/gZaDRn4r8=";
// RFC 8032's signature for that key of SHA-512("abc").
inline constexpr char kAbcSignature[] =
    "3CpEWec2ljOlKxvyd4OaACAQCaPvvz7Lab6iGGwmtYkJNR/JrJCz7P37x8ZkMeAwPcoXnBOKwXrZvvEXczGnBA==";

// The private key as `vantiko_sign keygen` writes it.
inline constexpr char kTestSigningKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIIM/5iQJI3udYux3WHUgkR6adZzsHRl1W32pAbltyj1C\n"
    "-----END PRIVATE KEY-----\n";

// What `vantiko_sign sign key file` prints, without its line end; empty when it fails.
inline std::string SignFile(const std::filesystem::path& file, const std::filesystem::path& key) {
  ProgramOutcome outcome =
      RunProgram({std::string(TEST_BIN_DIR) + "/vantiko_sign", "sign", key.string(), file.string()});
  if (outcome.status != 0 || outcome.output.empty() || outcome.output.back() != '\n') return std::string();
  outcome.output.pop_back();
  return outcome.output;
}

// The same with the tests' key.
inline std::string SignFile(const std::filesystem::path& file) {
  TempFolder folder;
  WriteFile(folder / "key.pem", kTestSigningKeyPem);
  return SignFile(file, folder / "key.pem");
}

}  // namespace test_support
