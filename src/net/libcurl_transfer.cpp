#include "net/libcurl_transfer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace Utils {

namespace {

// libcurl's global set-up is not safe to race, and transfers may start on several threads at once.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The installer is executed later: a download never follows a symbolic link or reuses a file that
// someone else put at the path after it was deleted.
int CreateFresh(const std::string& path) {
  ::unlink(path.c_str());
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Connections are opened close-on-exec, so that a program started while a transfer object still holds
// its connection (the installer, after its download) does not inherit it.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

CLibcurlTransfer::CLibcurlTransfer() {
  InitCurlOnce();
  easy_ = curl_easy_init();
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CLibcurlTransfer::Write);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // Signals for name-resolution time-outs are not safe with several transfer threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  // Addresses come from the server's answer: only HTTP and HTTPS may be fetched, also after redirects.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

CLibcurlTransfer::~CLibcurlTransfer() {
  if (headers_ != nullptr) curl_slist_free_all(headers_);
  curl_easy_cleanup(easy_);
  if (output_fd_ >= 0) ::close(output_fd_);
}

void CLibcurlTransfer::SetCallback(CLibcurlCallback* callback, int32_t user_value) {
  callback_ = callback;
  user_value_ = user_value;
}

bool CLibcurlTransfer::Get(const std::string& url) {
  curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.overall.count()));
  return Perform(Mode::kGet);
}

bool CLibcurlTransfer::DownloadFile(const std::string& url, const std::string& path) {
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  output_fd_ = CreateFresh(path);
  if (output_fd_ < 0) return false;
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CLibcurlTransfer::Progress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.low_speed_time.count()));
  // Larger reads mean fewer write calls on big packages.
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 256L * 1024L);
  Perform(Mode::kDownload);
  // Closed here whether or not the size was announced, so that whoever reads the file next sees all of
  // it; a failing close (a late write error) fails the download.
  const int fd = output_fd_;
  output_fd_ = -1;
  if (::close(fd) != 0 && last_result_ == CURLE_OK) last_result_ = CURLE_WRITE_ERROR;
  return last_result_ == CURLE_OK;
}

bool CLibcurlTransfer::PostForm(const std::string& url, const FormFields& fields) {
  const std::string body = BuildFormBody(fields);
  curl_easy_setopt(easy_, CURLOPT_POST, 1L);
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.overall.count()));
  return Perform(Mode::kPost);
}

void CLibcurlTransfer::AddHeader(const std::string& name, const std::string& value) {
  const std::string line = name + ": " + value;
  curl_slist* list = curl_slist_append(headers_, line.c_str());
  if (list == nullptr) return;  // out of memory: the request goes without this header
  headers_ = list;
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
}

long CLibcurlTransfer::ResponseCode() {
  response_code_ = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &response_code_);
  return response_code_;
}

bool CLibcurlTransfer::Perform(Mode mode) {
  mode_ = mode;
  response_text_.clear();
  response_too_large_ = false;
  last_result_ = curl_easy_perform(easy_);
  return last_result_ == CURLE_OK;
}

size_t CLibcurlTransfer::Write(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CLibcurlTransfer*>(self);
  const size_t length = size * count;
  switch (transfer->mode_) {
    case Mode::kDownload: return transfer->WriteToFile(data, length);
    case Mode::kPost:
    case Mode::kGet: return transfer->WriteToText(data, length);
    case Mode::kNone: break;
  }
  return 0;
}

size_t CLibcurlTransfer::WriteToFile(const char* data, size_t length) {
  size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(output_fd_, data + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    written += static_cast<size_t>(n);
  }
  return written;
}

size_t CLibcurlTransfer::WriteToText(const char* data, size_t length) {
  if (max_response_ != 0 && response_text_.size() + length > max_response_) {
    response_too_large_ = true;
    std::string().swap(response_text_);
    return 0;
  }
  response_text_.append(data, length);
  return length;
}

int CLibcurlTransfer::Progress(void* self, curl_off_t dl_total, curl_off_t dl_now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<CLibcurlTransfer*>(self);
  const double now = static_cast<double>(dl_now);
  if (transfer->callback_ != nullptr && now != transfer->last_reported_now_) {
    transfer->callback_->OnProgress(transfer->user_value_, static_cast<double>(dl_total), now);
    transfer->last_reported_now_ = now;
  }
  return 0;
}

}  // namespace Utils
