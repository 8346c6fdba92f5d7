#include "install/client_control.h"

#include <optional>
#include <string_view>

#include "platform/copy_data.h"
#include "platform/diagnostics.h"
#include "platform/process.h"

namespace install {
namespace {

constexpr std::string_view kCloseRequest("close", 6);  // the text with its terminating NUL

}  // namespace

bool StopClientProcess(const ClientTarget& target) {
  std::optional<platform::ProcessEntry> client;
  for (const platform::ProcessEntry& entry : platform::SnapshotProcesses()) {
    if (entry.image_name == target.image_name) {
      client = entry;
      break;
    }
  }
  if (!client) return true;

  platform::WriteDiagnosticLine("找到进程: " + target.image_name);
  // Opened before the close request: a client that obeys at once must still be seen ending, not be
  // mistaken for one that cannot be opened.
  // Only the process found: should it have ended and its pid gone to another, that one is never touched.
  platform::ProcessHandle process = platform::ProcessHandle::Open(*client);
  // Sent to whichever process owns the window class; the wait and termination concern the process
  // found. No endpoint means no window: the request is skipped.
  platform::SendCopyData(target.window_class, 0, kCloseRequest, kCloseRequestLimit);

  if (!process.valid()) return false;
  if (process.WaitForExit(kClientExitWait)) return true;
  return process.Terminate();
}

}  // namespace install
