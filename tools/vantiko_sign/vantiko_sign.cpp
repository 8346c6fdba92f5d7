// The vendor's signing command for releases (see kUsage). The private key never leaves the machine
// that runs this; launchers built with the public key (CMake VANTIKO_UPDATE_PUBLIC_KEY) run only
// installers whose version answer carries the printed signature.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "net/base64.h"
#include "net/streaming_digests.h"
#include "net/update_signature.h"

namespace {

constexpr char kUsage[] =
    "usage: vantiko_sign keygen DIR       writes DIR/update_signing_key.pem (the private key, 0600)\n"
    "                                     and DIR/update_public_key.txt (the build's key setting)\n"
    "       vantiko_sign sign KEY FILE    prints the base64 signature of FILE for the answer's \"Signature\"\n";
constexpr char kPrivateKeyName[] = "update_signing_key.pem";
constexpr char kPublicKeyName[] = "update_public_key.txt";

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using File = std::unique_ptr<FILE, FileClose>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "vantiko_sign: %s\n", message.c_str());
  return 1;
}

// A new file only: an existing key is never overwritten.
File CreateNew(const std::string& path, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) ::close(fd);
  return File(file);
}

bool Close(File file) { return std::fclose(file.release()) == 0; }

int Keygen(const std::string& dir) {
  const std::string private_path = dir + "/" + kPrivateKeyName;
  const std::string public_path = dir + "/" + kPublicKeyName;
  if (::access(private_path.c_str(), F_OK) == 0 || ::access(public_path.c_str(), F_OK) == 0)
    return Fail("a key already exists in " + dir + "; it is not replaced");

  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  net::Ed25519PublicKey raw{};
  size_t raw_size = raw.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &raw_size) != 1 || raw_size != raw.size())
    return Fail("cannot make a key pair");

  File private_file = CreateNew(private_path, 0600);
  if (!private_file) return Fail("cannot create " + private_path);
  bool written = PEM_write_PrivateKey(private_file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (!Close(std::move(private_file)) || !written) {
    ::unlink(private_path.c_str());
    return Fail("cannot write " + private_path);
  }
  const std::string public_text =
      net::EncodeBase64(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  File public_file = CreateNew(public_path, 0644);
  written = public_file && std::fprintf(public_file.get(), "%s\n", public_text.c_str()) > 0;
  if (!public_file || !Close(std::move(public_file)) || !written) {
    ::unlink(public_path.c_str());
    ::unlink(private_path.c_str());
    return Fail("cannot write " + public_path);
  }
  std::printf("private key: %s (keep it offline)\npublic key:  %s\nbuild with:  -DVANTIKO_UPDATE_PUBLIC_KEY=%s\n",
              private_path.c_str(), public_path.c_str(), public_text.c_str());
  return 0;
}

Pkey ReadPrivateKey(const std::string& path) {
  File file(std::fopen(path.c_str(), "re"));
  if (!file) return nullptr;
  Pkey key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

// The 64 raw bytes of the file's SHA-512 digest, read as the launcher reads it; empty when unreadable.
std::string Sha512OfFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string digest = net::DigestFile(fd, net::DigestSet::kMd5AndSha512).sha512;
  ::close(fd);
  return digest;
}

int Sign(const std::string& key_path, const std::string& file_path) {
  Pkey key = ReadPrivateKey(key_path);
  if (!key) return Fail(key_path + " is no Ed25519 private key");
  const std::string digest = Sha512OfFile(file_path);
  if (digest.empty()) return Fail("cannot read " + file_path);

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  net::Ed25519Signature signature{};
  size_t size = signature.size();
  // Ed25519 hashes its message itself: no digest is named.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &size, reinterpret_cast<const unsigned char*>(digest.data()),
                     digest.size()) != 1 ||
      size != signature.size())
    return Fail("cannot sign " + file_path);
  std::printf("%s\n",
              net::EncodeBase64(std::string_view(reinterpret_cast<const char*>(signature.data()), size)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "keygen" && argc == 3) return Keygen(argv[2]);
  if (command == "sign" && argc == 4) return Sign(argv[2], argv[3]);
  std::fputs(kUsage, stderr);
  return 2;
}
