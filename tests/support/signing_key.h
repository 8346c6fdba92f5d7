#pragma once
// The tests' update signing keys and the vendor's signing command run on them. The first key pair is
// the one of RFC 8032's Ed25519 example "SHA(abc)", whose published signature tests the verification
// itself; the second is the next key. The signed test launcher and helper carry both public keys.

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace test_support {

inline constexpr char kTestUpdatePublicKey[] = "7Bcrk61eVjv0kyxw4SRQNMNUZ+8u/U1k6/gZaDRn4r8=";
// RFC 8032's signature for that key of the message SHA-512("abc").
inline constexpr char kAbcSignature[] =
    "3CpEWec2ljOlKxvyd4OaACAQCaPvvz7Lab6iGGwmtYkJNR/JrJCz7P37x8ZkMeAwPcoXnBOKwXrZvvEXczGnBA==";

// The private keys as `vantiko_sign keygen` writes them.
inline constexpr char kTestSigningKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIIM/5iQJI3udYux3WHUgkR6adZzsHRl1W32pAbltyj1C\n"
    "-----END PRIVATE KEY-----\n";
inline constexpr char kTestNextUpdatePublicKey[] = "T15bTRhX6Dek4fzHSEVEklX0g9q9/Z/7YTlikgZePYA=";
inline constexpr char kTestNextSigningKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIElSGeBqW/CxEZEZkuTCBd9zDa+HoOlZBnwEjreECsM7\n"
    "-----END PRIVATE KEY-----\n";
// A key that no build carries.
inline constexpr char kThirdSigningKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIGkZPwHpp3QfEPENlzyt8zcZqJx4Y0s7V6rW74C/ooMT\n"
    "-----END PRIVATE KEY-----\n";

// A build's two key settings.
struct UpdateKeysText {
  const char* key = "";
  const char* next = "";
};

// What a release is signed as.
struct ReleaseToSign {
  std::string version_code;
  bool forced = true;
  int expires_days = 30;
  const char* key_pem = kTestSigningKeyPem;
};

// The members `vantiko_sign sign-release` prints for file, each as its JSON text.
struct SignedMembers {
  std::string size;
  std::string expires;
  std::string signature;  // with its quotes

  // As the answer's data object carries them: "Size":..,"Expires":..,"Signature":".."
  std::string Json() const { return R"("Size":)" + size + R"(,"Expires":)" + expires + R"(,"Signature":)" + signature; }
};

// The members for file as release; empty members when the command fails or prints anything else.
inline SignedMembers SignRelease(const std::filesystem::path& file, const ReleaseToSign& release) {
  TempFolder folder;
  WriteFile(folder / "key.pem", release.key_pem);
  std::vector<std::string> command = {std::string(TEST_BIN_DIR) + "/vantiko_sign",
                                      "sign-release",
                                      folder / "key.pem",
                                      file.string(),
                                      "--version",
                                      release.version_code,
                                      "--expires",
                                      std::to_string(release.expires_days)};
  if (release.forced) command.push_back("--forced");
  const ProgramOutcome outcome = RunProgram(command);
  // "Size":N,"Expires":N,"Signature":"B64"\n
  const std::string& out = outcome.output;
  const size_t size_at = out.find(R"("Size":)"), expires_at = out.find(R"(,"Expires":)"),
               signature_at = out.find(R"(,"Signature":)");
  if (outcome.status != 0 || size_at != 0 || expires_at == std::string::npos || signature_at == std::string::npos ||
      out.back() != '\n')
    return SignedMembers{};
  return SignedMembers{out.substr(7, expires_at - 7), out.substr(expires_at + 11, signature_at - expires_at - 11),
                       out.substr(signature_at + 13, out.size() - 1 - signature_at - 13)};
}

}  // namespace test_support
