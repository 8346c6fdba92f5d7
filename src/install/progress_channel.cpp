#include "install/progress_channel.h"

namespace install {

bool ProgressChannel::Create(const std::string& name) {
  Close();
  memory_ = platform::SharedMemoryRegion::CreateNew(name, kCreateSize);
  if (!memory_.valid()) return false;
  name_ = name;
  created_ = true;
  return true;
}

bool ProgressChannel::Open(const std::string& name) {
  Close();
  memory_ = platform::SharedMemoryRegion::OpenExisting(name);
  return memory_.valid();
}

std::optional<std::string> ProgressChannel::Read() const {
  if (!memory_.valid()) return std::string();
  std::optional<std::string> first = memory_.Read(0, 1);
  if (!first || first->empty() || first->front() == '\0') return std::string();
  // The writer stored the first byte last, in a system call of its own: once that byte shows, what it
  // wrote before is complete.
  // One byte over the bound tells a message at the limit from a longer one.
  std::optional<std::string> text = memory_.Read(0, kMaxMessageBytes + 1);
  if (!text) return std::string();
  const size_t end = text->find('\0');
  if (end != std::string::npos)
    text->resize(end);
  else if (text->size() > kMaxMessageBytes)
    return std::nullopt;
  return text;
}

void ProgressChannel::Write(std::string_view text) {
  if (!memory_.valid() || text.size() >= memory_.size()) return;
  if (!text.empty()) {
    std::string rest(text.substr(1));
    rest.push_back('\0');
    if (!memory_.Write(1, rest)) return;
  }
  const char first = text.empty() ? '\0' : text.front();
  memory_.Write(0, std::string_view(&first, 1));
}

void ProgressChannel::Close() {
  if (created_) platform::SharedMemoryRegion::Unlink(name_);
  memory_ = platform::SharedMemoryRegion();
  name_.clear();
  created_ = false;
}

}  // namespace install
