/*
 * Fetches the latest release's description, reads it and compares its version with the launcher's
 * own. RequestLatestVersion fills a text that ReadVersionAnswer takes as input, trims in place and
 * parses into info. IsNewerVersion brings both versions to 32-bit numbers through ReadUnsigned32
 * before it compares them.
 */
#include "net/version_check.h"

#include <exception>

#include "net/json_reader.h"
#include "net/libcurl_transfer.h"
#include "net/server_address.h"
#include "platform/diagnostics.h"

namespace net {

bool RequestLatestVersion(std::string& text, RequestKind kind, std::optional<std::chrono::seconds>* asked_wait) {
  return RequestLatestVersion(ServerBaseUrl(), {}, text, kind, asked_wait);
}

bool RequestLatestVersion(const std::string& base_url, const TransferLimits& limits, std::string& text,
                          RequestKind kind, std::optional<std::chrono::seconds>* asked_wait) {
  TransferOptions options;
  options.kind = kind;
  // Get blocks its thread, so connecting is given 1 s here instead of the 5 s default.
  options.connect_timeout = std::chrono::seconds(1);
  options.limits = limits;
  options.max_response = kMaxVersionAnswerBytes;
  CLibcurlTransfer transfer(options);
  const bool ok = transfer.Get(base_url + "/softwareVersion/latest");
  // Passing through c_str() is what ends the text at the first NUL byte.
  text = transfer.ResponseText().c_str();
  if (asked_wait != nullptr) *asked_wait = transfer.ServerAskedWait();
  return ok;
}

bool ReadVersionAnswer(std::string& text, VersionInfo& info) {
  if (text.size() > kMaxVersionAnswerBytes) {
    // The swap gives the oversized buffer back; clear() would usually keep its capacity.
    std::string().swap(text);
    return false;
  }
  const size_t last_brace = text.rfind('}');
  text.erase(last_brace == std::string::npos ? 0 : last_brace + 1);
  if (text.empty()) return false;

  // Parsed into a local value, so that an exception halfway through leaves the caller's info
  // untouched.
  VersionAnswer answer;
  try {
    CJsonReader reader(text);
    reader.ReadObject(nullptr, answer);
  } catch (const std::exception&) {
    return false;
  }
  // Must come before the move below, which may leave the notes empty.
  platform::WriteDiagnosticLine(ReleaseNoteSummary(answer.data.ReleaseNote));
  info = std::move(answer.data);
  return true;
}

std::string ReleaseNoteSummary(const std::vector<ReleaseNoteEntry>& notes) {
  size_t bytes = 0;
  std::string text;
  for (const ReleaseNoteEntry& note : notes) {
    bytes += note.Content.size();
    // Goes on rather than stops, since bytes still has to count the notes whose text no longer
    // fits.
    if (text.size() > kMaxLoggedNoteBytes) continue;
    if (&note != &notes.front()) text += " | ";
    // Takes one byte more than the limit, so that the size test below can tell a cut text from one
    // that just fits: a single 512-byte note stays whole, a 600-byte one adds 513 bytes and is
    // cut.
    text.append(note.Content, 0, kMaxLoggedNoteBytes + 1);
  }
  if (text.size() > kMaxLoggedNoteBytes) {
    size_t cut = kMaxLoggedNoteBytes;
    // Back to the start of the sequence the cut falls into: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  return "release notes: " + std::to_string(notes.size()) + ", " + std::to_string(bytes) + " bytes: " + text;
}

uint32_t ReadUnsigned32(std::string_view text) {
  size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > UINT32_MAX) overflow = true;
    // Holding the value at the maximum keeps value * 10 within 64 bits however many digits follow.
    if (overflow) value = UINT32_MAX;
  }
  // Overflow is settled before the sign, so "-4294967296" gives 4294967295 as well. Without
  // overflow the sign counts: "-1" wraps to 4294967295 and "-0" stays 0.
  if (overflow) return UINT32_MAX;
  const auto number = static_cast<uint32_t>(value);
  return negative ? 0u - number : number;
}

uint32_t VersionCodeOf(const std::string& file_version) {
  std::string digits;
  for (char c : file_version)
    if (c != '.') digits += c;
  return ReadUnsigned32(digits);
}

bool IsNewerVersion(const std::string& version_code, const std::string& own_file_version) {
  if (version_code.empty()) return false;
  // Equal codes are not newer, and a version_code without leading digits reads as 0, which is
  // above nothing.
  return VersionCodeOf(own_file_version) < ReadUnsigned32(version_code);
}

}  // namespace net
