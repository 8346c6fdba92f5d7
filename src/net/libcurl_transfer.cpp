#include "net/libcurl_transfer.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <mutex>
#include <type_traits>

#include "net/retry_policy.h"

namespace net {

namespace {

static_assert(std::is_same_v<curl_off_t, int64_t>, "the progress callback is declared with int64_t");

constexpr long kMaxRedirects = 10;

// libcurl's global set-up is not safe to race, and transfers may start on several threads at once.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Connections are opened close-on-exec, so that a program started while a transfer object still holds
// its connection (the installer, after its download) does not inherit it.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The value of a header line "Name: value\r\n" when it has that (lower-case) name.
bool HeaderValue(std::string_view line, std::string_view name, std::string& value) {
  if (!StartsWithNoCase(line, name) || line.size() <= name.size() || line[name.size()] != ':') return false;
  line.remove_prefix(name.size() + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  value.assign(line);
  return true;
}

TransferResult ResultOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return TransferResult::kOk;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return TransferResult::kCouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT: return TransferResult::kTimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return TransferResult::kBrokenOff;
    case CURLE_HTTP_RETURNED_ERROR: return TransferResult::kHttpError;
    case CURLE_WRITE_ERROR: return TransferResult::kWriteFailed;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return TransferResult::kAddressRefused;
    case CURLE_TOO_MANY_REDIRECTS: return TransferResult::kTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return TransferResult::kTlsFailed;
    default: return TransferResult::kOther;
  }
}

}  // namespace

CLibcurlTransfer::CLibcurlTransfer(const TransferOptions& options) : options_(options) {
  InitCurlOnce();
  CURL* easy = curl_easy_init();
  easy_ = easy;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CLibcurlTransfer::Write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
  // Signals for name-resolution time-outs are not safe with several transfer threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  // Addresses come from the server's answer: only HTTP and HTTPS may be fetched.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // libcurl's defaults, stated so that no later change can lose them.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
  // Every answer's head is read, also for Get and PostForm: a server's Retry-After is in it.
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CLibcurlTransfer::Header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  AddHeader(kRequestKindHeader, RequestKindValue(options_.kind));
  // The proxy comes from libcurl's standard variables (http_proxy, https_proxy, no_proxy): no
  // CURLOPT_PROXY is set, which is what lets libcurl read them.
}

CLibcurlTransfer::~CLibcurlTransfer() {
  if (headers_ != nullptr) curl_slist_free_all(static_cast<curl_slist*>(headers_));
  curl_easy_cleanup(static_cast<CURL*>(easy_));
}

bool CLibcurlTransfer::Get(const std::string& url) {
  CURL* easy = static_cast<CURL*>(easy_);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.limits.overall.count()));
  FollowRedirections(url);
  return Perform(Mode::kGet);
}

bool CLibcurlTransfer::PostForm(const std::string& url, const FormFields& fields) {
  CURL* easy = static_cast<CURL*>(easy_);
  const std::string body = BuildFormBody(fields);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.limits.overall.count()));
  // A form is posted to the address given, never to one that an answer names.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  return Perform(Mode::kPost);
}

bool CLibcurlTransfer::Fetch(const std::string& url, uint64_t from, const std::string& if_range, IFetchSink& sink) {
  CURL* easy = static_cast<CURL*>(easy_);
  sink_ = &sink;
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CLibcurlTransfer::Progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options_.limits.low_speed_bytes);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.limits.low_speed_time.count()));
  // Larger reads mean fewer write calls on big packages.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
  // A range, not CURLOPT_RESUME_FROM: libcurl would fail an answer that ignores it, where a 200 must
  // simply start the file over.
  const std::string range = std::to_string(from) + "-";
  if (from > 0) {
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    if (!if_range.empty()) AddHeader("If-Range", if_range);
  }
  FollowRedirections(url);
  Perform(Mode::kFetch);
  if (last_result_ == TransferResult::kOk && !AnnounceResponse()) last_result_ = TransferResult::kWriteFailed;
  sink_ = nullptr;
  return last_result_ == TransferResult::kOk;
}

void CLibcurlTransfer::FollowRedirections(const std::string& url) {
  CURL* easy = static_cast<CURL*>(easy_);
  // One rule for every request that follows: a redirection from https to http would hand the answer,
  // and with it what the launcher runs, to whoever sits on the path.
  const bool secure = StartsWithNoCase(url, "https://");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

void CLibcurlTransfer::AddHeader(const std::string& name, const std::string& value) {
  const std::string line = name + ": " + value;
  curl_slist* list = curl_slist_append(static_cast<curl_slist*>(headers_), line.c_str());
  if (list == nullptr) return;  // out of memory: the request goes without this header
  headers_ = list;
  curl_easy_setopt(static_cast<CURL*>(easy_), CURLOPT_HTTPHEADER, list);
}

long CLibcurlTransfer::ResponseCode() {
  response_code_ = 0;
  curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &response_code_);
  return response_code_;
}

std::optional<std::chrono::seconds> CLibcurlTransfer::ServerAskedWait() {
  const char* url = nullptr;
  curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_EFFECTIVE_URL, &url);
  return net::ServerAskedWait(ResponseCode(), head_.retry_after, url != nullptr ? url : "",
                              std::chrono::system_clock::now());
}

bool CLibcurlTransfer::Perform(Mode mode) {
  CURL* easy = static_cast<CURL*>(easy_);
  mode_ = mode;
  response_text_.clear();
  response_too_large_ = false;
  head_ = ResponseHead{};
  head_announced_ = false;
  const CURLcode code = easy == nullptr ? CURLE_FAILED_INIT : curl_easy_perform(easy);
  curl_code_ = static_cast<int>(code);
  last_result_ = ResultOf(code);
  return last_result_ == TransferResult::kOk;
}

bool CLibcurlTransfer::AnnounceResponse() {
  if (head_announced_) return true;
  head_announced_ = true;
  CURL* easy = static_cast<CURL*>(easy_);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head_.status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) head_.content_length = length;
  return sink_->OnResponse(head_);
}

size_t CLibcurlTransfer::Write(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CLibcurlTransfer*>(self);
  const size_t length = size * count;
  switch (transfer->mode_) {
    case Mode::kFetch:
      if (!transfer->AnnounceResponse()) return 0;
      return transfer->sink_->OnBody(std::string_view(data, length)) ? length : 0;
    case Mode::kPost:
    case Mode::kGet: return transfer->WriteToText(data, length);
    case Mode::kNone: break;
  }
  return 0;
}

size_t CLibcurlTransfer::Header(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CLibcurlTransfer*>(self);
  const std::string_view line(data, size * count);
  ResponseHead& head = transfer->head_;
  std::string value;
  // Every answer of a chain of redirections starts with its status line: only the last one counts.
  if (StartsWithNoCase(line, "http/")) {
    head = ResponseHead{};
  } else if (HeaderValue(line, "content-range", value)) {
    head.content_range = value;
  } else if (HeaderValue(line, "etag", value)) {
    // A weak tag may not be used to ask for a range.
    if (!value.starts_with("W/")) head.validator = value;
  } else if (HeaderValue(line, "last-modified", value) && head.validator.empty()) {
    head.validator = value;
  } else if (HeaderValue(line, "retry-after", value)) {
    head.retry_after = value;
  }
  return line.size();
}

int CLibcurlTransfer::Progress(void* self, int64_t dl_total, int64_t dl_now, int64_t, int64_t) {
  auto* transfer = static_cast<CLibcurlTransfer*>(self);
  if (transfer->sink_ != nullptr && dl_now != transfer->last_reported_now_) {
    transfer->sink_->OnProgress(dl_total, dl_now);
    transfer->last_reported_now_ = dl_now;
  }
  return 0;
}

size_t CLibcurlTransfer::WriteToText(const char* data, size_t length) {
  if (options_.max_response != 0 && response_text_.size() + length > options_.max_response) {
    response_too_large_ = true;
    std::string().swap(response_text_);
    return 0;
  }
  response_text_.append(data, length);
  return length;
}

}  // namespace net
