// The vendor's signing command for releases (see kUsage). The private key never leaves the machine
// that runs this; launchers built with the public key (CMake VANTIKO_UPDATE_PUBLIC_KEY, or
// VANTIKO_UPDATE_NEXT_PUBLIC_KEY) run only installers whose version answer carries the printed members
// and the release's VersionCode and IsForced as signed (net/release_statement.h).
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/base64.h"
#include "net/release_statement.h"
#include "net/streaming_digests.h"
#include "net/update_signature.h"

namespace {

constexpr char kUsage[] =
    "usage: vantiko_sign keygen DIR       writes DIR/update_signing_key.pem (the private key, 0600)\n"
    "                                     and DIR/update_public_key.txt (the build's key setting)\n"
    "       vantiko_sign sign-release KEY FILE --version N [--forced] [--expires DAYS]\n"
    "                                     prints the answer's members \"Size\", \"Expires\" and \"Signature\"\n"
    "                                     for FILE as release N (forced or not), void after DAYS days (30)\n";
// The usage text repeats this default by hand as "(30)", so the two change together.
constexpr long kDefaultDays = 30;
constexpr char kPrivateKeyName[] = "update_signing_key.pem";
constexpr char kPublicKeyName[] = "update_public_key.txt";

// std::unique_ptr skips its deleter for a null pointer, so the result of an OpenSSL call can be
// wrapped before it is tested.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// The result of fclose is dropped here, which suits reading and error paths; a written file goes
// through Close instead.
struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using File = std::unique_ptr<FILE, FileClose>;

// Returns 1 so that a caller can report and leave in one statement; main keeps 2 for usage errors.
int Fail(const std::string& message) {
  std::fprintf(stderr, "vantiko_sign: %s\n", message.c_str());
  return 1;
}

// A new file only: an existing key is never overwritten.
File CreateNew(const std::string& path, mode_t mode) {
  // The mode applies from the moment the file is created, so the private key is at no point on
  // disk with wider permissions than 0600.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "w");
  // A failed fdopen does not take over the descriptor, so it is still ours to close.
  if (file == nullptr) ::close(fd);
  return File(file);
}

// Buffered bytes may reach the disk only in fclose, so a full disk can show up first here.
// Releasing the pointer keeps the deleter from closing it a second time. The file must not be
// null.
bool Close(File file) { return std::fclose(file.release()) == 0; }

// The pair is made in memory first, then the private file is written, then the public one. When
// the public file fails, the private one is removed too, since a leftover would make the next run
// stop at the check for existing keys.
int Keygen(const std::string& dir) {
  const std::string private_path = dir + "/" + kPrivateKeyName;
  const std::string public_path = dir + "/" + kPublicKeyName;
  if (::access(private_path.c_str(), F_OK) == 0 || ::access(public_path.c_str(), F_OK) == 0)
    return Fail("a key already exists in " + dir + "; it is not replaced");

  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  net::Ed25519PublicKey raw{};
  size_t raw_size = raw.size();
  // raw_size goes in as the room in the buffer and comes back as the bytes written, hence the
  // second comparison.
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &raw_size) != 1 || raw_size != raw.size())
    return Fail("cannot make a key pair");

  File private_file = CreateNew(private_path, 0600);
  if (!private_file) return Fail("cannot create " + private_path);
  // No cipher and no passphrase are given, so the PEM is stored unencrypted and the file mode is
  // what guards it.
  bool written = PEM_write_PrivateKey(private_file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Close comes first in the condition so that it runs even when the write has failed.
  if (!Close(std::move(private_file)) || !written) {
    ::unlink(private_path.c_str());
    return Fail("cannot write " + private_path);
  }
  const std::string public_text =
      net::EncodeBase64(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  File public_file = CreateNew(public_path, 0644);
  written = public_file && std::fprintf(public_file.get(), "%s\n", public_text.c_str()) > 0;
  // The null test has to precede Close, which hands its pointer straight to fclose.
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
  // PEM can hold other key types, such as RSA; SignBytes relies on Ed25519 for its signature size
  // and for naming no digest.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

// The file's length and the 64 raw bytes of its SHA-512 digest, read once as the launcher reads it;
// nothing when unreadable.
std::optional<std::pair<uint64_t, std::string>> SizeAndSha512(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  net::StreamingDigests digests(net::DigestSet::kMd5AndSha512);
  // fstat has to succeed before st is read. Only a regular file has an st_size that tells how much
  // there is to feed; a pipe or directory is turned away.
  const bool read =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && net::FeedFile(fd, static_cast<uint64_t>(st.st_size), digests);
  ::close(fd);
  if (!read) return std::nullopt;
  std::string sha512 = digests.Finish().sha512;
  if (sha512.empty()) return std::nullopt;
  return std::pair{static_cast<uint64_t>(st.st_size), std::move(sha512)};
}

std::optional<std::string> SignBytes(EVP_PKEY* key, std::string_view message) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  net::Ed25519Signature signature{};
  // In: the room in the buffer. Out: the signature's length, which must fill the array exactly.
  size_t size = signature.size();
  // Ed25519 hashes its message itself: no digest is named.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &size, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      size != signature.size())
    return std::nullopt;
  return net::EncodeBase64(std::string_view(reinterpret_cast<const char*>(signature.data()), size));
}

struct ReleaseOptions {
  std::string version_code;
  bool forced = false;
  long days = kDefaultDays;
};

// The options after KEY FILE; nothing when one is unknown, repeated or malformed, or --version is missing.
std::optional<ReleaseOptions> ReadReleaseOptions(int argc, char** argv, int first) {
  ReleaseOptions options;
  // These record what was given, which the values cannot: "--expires 30" leaves days at its
  // default. A repeated option fails its own test and ends in the last branch, which refuses it.
  bool has_version = false, has_forced = false, has_days = false;
  for (int i = first; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--forced" && !has_forced) {
      has_forced = options.forced = true;
    } else if (option == "--version" && !has_version && i + 1 < argc) {
      options.version_code = argv[++i];
      // The text itself is kept for the statement; the number is parsed only to check that it fits
      // 32 bits.
      has_version = net::ReadDecimal(options.version_code, UINT32_MAX).has_value();
      if (!has_version) return std::nullopt;
    } else if (option == "--expires" && !has_days && i + 1 < argc) {
      // A negative count makes a statement that has expired already, for tests of launchers.
      const std::string_view days = argv[++i];
      const auto [end, error] = std::from_chars(days.data(), days.data() + days.size(), options.days);
      // from_chars stops at the first character it cannot use, so "30d" parses as 30 with end at
      // the "d" and is refused by the end test. An empty value or one too large for a long sets
      // error.
      if (error != std::errc() || end != days.data() + days.size() || options.days > 36500 || options.days < -36500)
        return std::nullopt;
      has_days = true;
    } else {
      return std::nullopt;
    }
  }
  if (!has_version) return std::nullopt;
  return options;
}

// The size and expiry printed are the same values that went into the signed statement; printing
// anything else would leave a signature that does not match its members.
int SignRelease(const std::string& key_path, const std::string& file_path, const ReleaseOptions& options) {
  Pkey key = ReadPrivateKey(key_path);
  if (!key) return Fail(key_path + " is no Ed25519 private key");
  const auto file = SizeAndSha512(file_path);
  if (!file) return Fail("cannot read " + file_path);
  // Widened before multiplying: 36500 days are 3153600000 seconds, more than a 32-bit long holds.
  const int64_t expires = static_cast<int64_t>(std::time(nullptr)) + static_cast<int64_t>(options.days) * 86400;
  // Reachable with a large negative count: at time 1700000000, -36500 days gives -1453600000.
  if (expires < 0) return Fail("the statement would expire before 1970");
  const std::optional<net::ReleaseStatement> statement =
      net::MakeStatement(options.version_code, std::to_string(file->first), options.forced ? "1" : "0",
                         std::to_string(expires), file->second);
  // A statement that could not be made skips signing, so both failures end in the one message
  // below.
  const std::optional<std::string> signature =
      statement ? SignBytes(key.get(), net::StatementText(*statement)) : std::nullopt;
  if (!signature) return Fail("cannot sign " + file_path);
  // Bare members without braces, to be pasted into the answer's JSON object.
  std::printf("\"Size\":%llu,\"Expires\":%lld,\"Signature\":\"%s\"\n", static_cast<unsigned long long>(file->first),
              static_cast<long long>(expires), signature->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "keygen" && argc == 3) return Keygen(argv[2]);
  // Four arguments guarantee KEY and FILE; options start at index 4. With none there, the missing
  // --version makes ReadReleaseOptions return nothing.
  if (command == "sign-release" && argc >= 4) {
    const std::optional<ReleaseOptions> options = ReadReleaseOptions(argc, argv, 4);
    if (options) return SignRelease(argv[2], argv[3], *options);
  }
  // Reached by an unknown command, a wrong argument count and rejected release options alike.
  std::fputs(kUsage, stderr);
  return 2;
}
