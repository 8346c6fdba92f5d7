#pragma once
// The settings of one transfer, in one value, so that no file outside src/net/ touches libcurl. What
// every transfer shares and no caller may change is fixed in libcurl_transfer.cpp: only http and https,
// at most 10 redirections and never from https to http, TLS certificates and host names verified,
// libcurl's standard proxy variables (http_proxy, https_proxy, no_proxy) honoured.

#include <chrono>
#include <cstddef>
#include <string>

namespace net {

// The user-agent string every request of the launcher sends.
inline constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; WOW64; Trident/6.0)";

// Bounds that keep a silent server from holding a thread forever.
struct TransferLimits {
  // Whole-transfer limit of Get and PostForm, which block the window thread.
  std::chrono::milliseconds overall{10000};
  // Fetch gives up when fewer than low_speed_bytes per second arrive for low_speed_time.
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
};

// Whether a person waits for the request. Every request says so in its "X-Vantiko-Request" header
// ("foreground" or "background"), so that a server under load can shed background traffic first.
enum class RequestKind {
  kForeground,  // the start-up check, a download the user watches
  kBackground,  // the re-check and its download, the failure reports
};

// The header's name and its two values.
inline constexpr char kRequestKindHeader[] = "X-Vantiko-Request";
inline constexpr const char* RequestKindValue(RequestKind kind) {
  return kind == RequestKind::kForeground ? "foreground" : "background";
}

struct TransferOptions {
  std::string user_agent = kUserAgent;
  RequestKind kind = RequestKind::kForeground;
  std::chrono::seconds connect_timeout{5};
  TransferLimits limits;
  // Get and PostForm: a longer body ends the transfer (ResponseTooLarge). 0 means no bound.
  size_t max_response = 0;
  // Tests only: trust the certificates in this file instead of the system's. Verification stays on.
  std::string ca_file;
};

}  // namespace net
