#pragma once
// One HTTP transfer over one libcurl easy handle: a GET or a form POST collected in memory, or a fetch
// whose body streams into a sink. Single use, owned by one thread; different objects may run on
// different threads at the same time. Everything is set through TransferOptions, so that no file
// outside src/net/ needs libcurl's header.
//
// Calling order: construct with the options; optionally AddHeader; exactly one of Get, PostForm, Fetch;
// then read LastResult, ResponseText, ResponseCode or ServerAskedWait.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/form_body.h"
#include "net/transfer_options.h"

namespace net {

// How a transfer ended, in the terms its callers decide on.
enum class TransferResult {
  kOk,
  kCouldNotConnect,   // refused, unreachable, name not resolved (also the proxy's)
  kTimedOut,          // connect time-out, overall limit, too slow for too long
  kBrokenOff,         // reset, dropped or cut short by the peer, empty reply
  kHttpError,         // Fetch: an answer of 400 or above (ResponseCode says which)
  kWriteFailed,       // the body was refused: by the sink, or over the response bound
  kAddressRefused,    // not http or https, or a redirection from https to http
  kTooManyRedirects,  // more than 10
  kTlsFailed,         // handshake failed, or certificate or host name not verified
  kOther,
};

// The head of the answer whose body a Fetch delivers (the last one, after redirections).
struct ResponseHead {
  long status = 0;
  std::string content_range;    // the Content-Range value; empty when absent
  std::string validator;        // the ETag, else Last-Modified; empty when neither
  int64_t content_length = -1;  // of this answer's body; -1 when not announced
  std::string retry_after;      // the Retry-After value; empty when absent
};

// Receives a Fetch. Called on the fetching thread, inside the transfer.
class IFetchSink {
 public:
  // Once, before the first byte of the body (also for an empty body). False refuses the body: the
  // fetch ends with kWriteFailed.
  virtual bool OnResponse(const ResponseHead& head) = 0;
  // The next bytes of the body. False ends the fetch with kWriteFailed.
  virtual bool OnBody(std::string_view bytes) = 0;
  // Bytes of this answer's body received so far, and its size (0 while unknown), on each change.
  virtual void OnProgress(int64_t total, int64_t received) = 0;

 protected:
  ~IFetchSink() = default;
};

class CLibcurlTransfer {
 public:
  explicit CLibcurlTransfer(const TransferOptions& options);
  ~CLibcurlTransfer();
  CLibcurlTransfer(const CLibcurlTransfer&) = delete;
  CLibcurlTransfer& operator=(const CLibcurlTransfer&) = delete;

  // Get and PostForm are true exactly when the transfer succeeded, whatever the HTTP status.
  // GET with redirections followed; the body goes into the response text.
  bool Get(const std::string& url);
  // POSTs the fields as an application/x-www-form-urlencoded body; the answer goes into the response text.
  bool PostForm(const std::string& url, const FormFields& fields);
  // GET with redirections followed, the body handed to sink. With from > 0 only the bytes from that
  // offset on are asked for ("Range: bytes=<from>-", with "If-Range: <if_range>" when it is not
  // empty); the sink sees from the head whether the server answered with them. An answer of 400 or
  // above delivers no body and ends with kHttpError. True when the whole body arrived.
  bool Fetch(const std::string& url, uint64_t from, const std::string& if_range, IFetchSink& sink);
  // Adds the request header line "name: value".
  void AddHeader(const std::string& name, const std::string& value);

  TransferResult LastResult() const { return last_result_; }
  // libcurl's own code of the last transfer, for diagnostic lines.
  int CurlCode() const { return curl_code_; }
  const std::string& ResponseText() const { return response_text_; }
  bool ResponseTooLarge() const { return response_too_large_; }
  // The HTTP status of the last response, 0 when there was none.
  long ResponseCode();
  // How long the server asked to be left alone: a 503 or 429 answer's Retry-After, when it may be
  // honoured (net/retry_policy.h: ServerAskedWait on the address the answer came from).
  std::optional<std::chrono::seconds> ServerAskedWait();

 private:
  enum class Mode { kNone, kFetch, kPost, kGet };

  static size_t Write(char* data, size_t size, size_t count, void* self);
  static size_t Header(char* data, size_t size, size_t count, void* self);
  static int Progress(void* self, int64_t dl_total, int64_t dl_now, int64_t ul_total, int64_t ul_now);
  size_t WriteToText(const char* data, size_t length);
  bool AnnounceResponse();
  // Follows at most 10 redirections, never from https to http.
  void FollowRedirections(const std::string& url);
  bool Perform(Mode mode);

  void* easy_ = nullptr;  // the libcurl easy handle
  TransferOptions options_;
  TransferResult last_result_ = TransferResult::kOk;
  int curl_code_ = 0;
  std::string response_text_;
  Mode mode_ = Mode::kNone;
  void* headers_ = nullptr;  // the request's header list
  IFetchSink* sink_ = nullptr;
  ResponseHead head_;
  bool head_announced_ = false;
  int64_t last_reported_now_ = -1;
  long response_code_ = 0;
  bool response_too_large_ = false;
};

}  // namespace net
