#include "install/elevated_start.h"

#include <string_view>
#include <utility>

#include "platform/bounded_read.h"
#include "platform/process.h"

namespace install {
namespace {

// How often the process name is looked at while the user answers the authorisation request.
constexpr std::chrono::milliseconds kNameCheckInterval(100);
// The kernel keeps process names to 15 bytes.
constexpr size_t kCommLength = 15;
// pkexec's codes for an authorisation that was refused or could not be obtained.
constexpr int kRefusedCode = 126;
constexpr int kNotAuthorisedCode = 127;

std::string BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The process's name (/proc/<pid>/comm), empty when it cannot be read.
std::string ProcessName(pid_t pid) {
  constexpr size_t kMaxCommText = 64;
  std::string name = platform::ReadFileUpTo("/proc/" + std::to_string(pid) + "/comm", kMaxCommText).value_or("");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace

bool StartElevated(const std::string& elevator, const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds answer_limit, platform::ChildProcess* started) {
  std::vector<std::string> elevator_args;
  elevator_args.reserve(args.size() + 1);
  elevator_args.push_back(program);
  elevator_args.insert(elevator_args.end(), args.begin(), args.end());
  platform::ChildProcess child = platform::ChildProcess::Spawn(elevator, elevator_args);
  if (!child.valid()) return false;

  // posix_spawn returns once the child has executed the elevator, so its name is the elevator's from
  // the first look on.
  const std::string elevator_name = BaseName(elevator).substr(0, kCommLength);
  const auto deadline = std::chrono::steady_clock::now() + answer_limit;
  for (;;) {
    int code = child.WaitForExit(kNameCheckInterval);
    if (code >= 0) {
      if (code == kRefusedCode || code == kNotAuthorisedCode) return false;
      if (started != nullptr) *started = std::move(child);
      return true;
    }
    std::string name = ProcessName(child.pid());
    if (!name.empty() && name != elevator_name) {
      // Kept by the caller, else reaped once it ends (ChildProcess leaves no zombie).
      if (started != nullptr) *started = std::move(child);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  // No answer in time: withdraw the request, so that a late "yes" cannot start an installer that the
  // launcher already reported as failed.
  platform::ProcessHandle::Open(child.pid()).Terminate();
  child.WaitForExit(std::chrono::seconds(1));
  return false;
}

}  // namespace install
