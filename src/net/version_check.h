#pragma once
// The version check: GET "<server>/softwareVersion/latest", read the JSON answer into the launcher's
// version information, and decide whether the release is newer than the running launcher.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/transfer_options.h"
#include "net/version_info.h"

namespace net {

// Answers longer than this are unreadable; they are never held in memory whole.
inline constexpr size_t kMaxVersionAnswerBytes = 1024 * 1024;
// The release notes reach the diagnostic lines as one line: their count, their size and at most this
// much of their text.
inline constexpr size_t kMaxLoggedNoteBytes = 512;

// Asks the update server (ServerBaseUrl) for the latest release. text receives the body up to its
// first NUL byte, also after a failed transfer (then empty or partial; empty when over the bound).
// True when the transfer succeeded, whatever the HTTP status. kind says who waits for the answer;
// asked_wait, when given, receives the pause the server asked for (CLibcurlTransfer::ServerAskedWait).
bool RequestLatestVersion(std::string& text, RequestKind kind = RequestKind::kForeground,
                          std::optional<std::chrono::seconds>* asked_wait = nullptr);
bool RequestLatestVersion(const std::string& base_url, const TransferLimits& limits, std::string& text,
                          RequestKind kind = RequestKind::kForeground,
                          std::optional<std::chrono::seconds>* asked_wait = nullptr);

// Cuts text after its last "}" (in place; no "}" leaves it empty), then reads it into info and writes
// ReleaseNoteSummary as a diagnostic line. True when it was read; false, with info unchanged, when it
// is empty, over kMaxVersionAnswerBytes (then also emptied), not JSON or has a member of the wrong kind.
bool ReadVersionAnswer(std::string& text, VersionInfo& info);

// "release notes: <count>, <bytes> bytes: " and the notes' texts joined by " | ", cut after
// kMaxLoggedNoteBytes of text (never inside a UTF-8 sequence) and then ending in "...".
std::string ReleaseNoteSummary(const std::vector<ReleaseNoteEntry>& notes);

// Reads a decimal number the way wcstoul does with base 10 on a 32-bit unsigned long: leading white
// space, an optional sign ("-" negates modulo 2^32), digits up to the first other character; no
// digits give 0, an overflow gives 4294967295.
uint32_t ReadUnsigned32(std::string_view text);

// The VersionCode of a file version: its digits read as one number ("1.2.0.0" reads as 1200).
uint32_t VersionCodeOf(const std::string& file_version);

// True when version_code names a newer release than own_file_version (VersionCodeOf); an empty
// version_code never does.
bool IsNewerVersion(const std::string& version_code, const std::string& own_file_version);

}  // namespace net
