#pragma once
// One HTTP transfer over one libcurl easy handle: a GET or a form POST collected in memory, or a
// download written straight into a file. Single use, owned by one thread; different objects may run
// on different threads at the same time.
//
// Calling order: construct; set CURLOPT_USERAGENT (kUserAgent) and CURLOPT_CONNECTTIMEOUT on Handle();
// optionally SetCallback, SetLimits, SetMaxResponseSize, AddHeader; exactly one of Get, DownloadFile,
// PostForm; then read LastResult, ResponseText or ResponseCode.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/form_body.h"
#include "net/libcurl_callback.h"

namespace Utils {

// The user-agent string every request of the launcher sends.
inline constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; WOW64; Trident/6.0)";

// Bounds that keep a silent server from holding a thread forever.
struct TransferLimits {
  // Whole-transfer limit of Get and PostForm, which block the window thread.
  std::chrono::milliseconds overall{10000};
  // DownloadFile gives up when fewer than low_speed_bytes per second arrive for low_speed_time.
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
};

class CLibcurlTransfer {
 public:
  CLibcurlTransfer();
  ~CLibcurlTransfer();
  CLibcurlTransfer(const CLibcurlTransfer&) = delete;
  CLibcurlTransfer& operator=(const CLibcurlTransfer&) = delete;

  CURL* Handle() const { return easy_; }

  // Progress of DownloadFile goes to callback (not owned; nullptr for none) with user_value first.
  void SetCallback(CLibcurlCallback* callback, int32_t user_value);
  void SetLimits(const TransferLimits& limits) { limits_ = limits; }
  // Get and PostForm: a body longer than bytes ends the transfer with CURLE_WRITE_ERROR and leaves the
  // response text empty (ResponseTooLarge then says so). 0 means no bound.
  void SetMaxResponseSize(size_t bytes) { max_response_ = bytes; }

  // Every result below is true exactly when libcurl returned CURLE_OK; any HTTP status counts.
  // GET with redirections followed; the body goes into the response text.
  bool Get(const std::string& url);
  // Replaces the file at path with the body (redirections followed), reporting progress. The file is
  // complete and closed when this returns. A file that cannot be created gives false before any
  // network traffic, with the last result unchanged.
  bool DownloadFile(const std::string& url, const std::string& path);
  // POSTs the fields as an application/x-www-form-urlencoded body; the answer goes into the response text.
  bool PostForm(const std::string& url, const FormFields& fields);
  // Adds the request header line "name: value".
  void AddHeader(const std::string& name, const std::string& value);

  CURLcode LastResult() const { return last_result_; }
  const std::string& ResponseText() const { return response_text_; }
  bool ResponseTooLarge() const { return response_too_large_; }
  // The HTTP status of the last response, 0 when there was none.
  long ResponseCode();

 private:
  enum class Mode { kNone, kDownload, kPost, kGet };

  static size_t Write(char* data, size_t size, size_t count, void* self);
  static int Progress(void* self, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total, curl_off_t ul_now);
  size_t WriteToFile(const char* data, size_t length);
  size_t WriteToText(const char* data, size_t length);
  bool Perform(Mode mode);

  CURL* easy_ = nullptr;
  int output_fd_ = -1;
  CURLcode last_result_ = CURLE_OK;
  std::string response_text_;
  Mode mode_ = Mode::kNone;
  curl_slist* headers_ = nullptr;
  int32_t user_value_ = 0;
  CLibcurlCallback* callback_ = nullptr;
  long response_code_ = 0;
  double last_reported_now_ = -1.0;
  TransferLimits limits_;
  size_t max_response_ = 0;
  bool response_too_large_ = false;
};

}  // namespace Utils
