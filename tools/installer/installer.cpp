// Stand-in for the downloaded installer.
//
// Records its working folder and arguments (VANTIKO_PEER_LOG), then writes its progress messages into
// the channel named by its fifth argument (which the launcher made for this run), one at a time: each
// only after the launcher has emptied the slot. The messages are the lines of the file named by
// VANTIKO_INSTALLER_SCRIPT, or else a built-in demonstration with a short pause between messages so that a person can
// follow it. It ends when the last message has been taken. A slot that stays full for VANTIKO_INSTALLER_SLOT_TIMEOUT_MS
// (default 10000) ends it with exit code 3; a channel that cannot be opened, with 2.
//
// VANTIKO_INSTALLER_END changes how it ends, for the launcher's watch over the installer's end:
// "exit:N" ends with code N once the messages are taken, "kill" ends by SIGKILL instead, and "fork:N"
// leaves the messages to a child of its own and ends at once with code N (an installer that hands its
// work to another process).

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "install/progress_channel.h"
#include "peer_log.h"

namespace {

constexpr std::chrono::milliseconds kSlotCheckInterval(1);
constexpr std::chrono::milliseconds kDemoPause(400);

const std::vector<std::string>& DemoMessages() {
  static const std::vector<std::string> messages = {
      R"({"Name":"InstallSilence","Style":0,"Param":100})",
      R"({"Name":"InstallSilence","Style":1,"Param":5})",
      R"({"Name":"InstallSilence","Style":4,"sParam":"v:1/4[核心文件]"})",
      R"({"Name":"InstallSilence","Style":4,"sParam":"v:2/4[网络驱动]"})",
      R"({"Name":"InstallSilence","Style":5})",
      R"({"Name":"InstallSilence","Style":4,"sParam":"v:3/4[客户端]"})",
      R"({"Name":"InstallSilence","Style":4,"sParam":"v:4/4[快捷方式]"})",
      R"({"Name":"InstallSilence","Style":3,"Param":0})",
  };
  return messages;
}

std::vector<std::string> ScriptMessages(const char* path) {
  std::vector<std::string> messages;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) messages.push_back(line);
  }
  return messages;
}

std::chrono::milliseconds SlotTimeout() {
  const char* value = std::getenv("VANTIKO_INSTALLER_SLOT_TIMEOUT_MS");
  return std::chrono::milliseconds(value && *value ? std::atol(value) : 10000);
}

// The launcher takes a message by emptying the slot; this peer polls for that.
bool WaitUntilTaken(const install::ProgressChannel& memory, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (memory.Read() != "") {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kSlotCheckInterval);
  }
  return true;
}

struct EndMode {
  enum Kind { kExit, kKill, kFork } kind = kExit;
  int code = 0;
};

EndMode ReadEndMode() {
  const char* value = std::getenv("VANTIKO_INSTALLER_END");
  const std::string text = value ? value : "";
  EndMode mode;
  if (text == "kill") mode.kind = EndMode::kKill;
  if (text.rfind("fork:", 0) == 0) mode = {EndMode::kFork, std::atoi(text.c_str() + 5)};
  if (text.rfind("exit:", 0) == 0) mode = {EndMode::kExit, std::atoi(text.c_str() + 5)};
  return mode;
}

}  // namespace

int main(int argc, char** argv) {
  RecordPeerStart(argc, argv);
  if (argc <= 5) return 2;
  const std::string channel = argv[5];
  install::ProgressChannel memory;
  if (!memory.Open(channel)) return 2;

  const char* script = std::getenv("VANTIKO_INSTALLER_SCRIPT");
  const bool demo = script == nullptr || *script == '\0';
  const std::vector<std::string> messages = demo ? DemoMessages() : ScriptMessages(script);
  const std::chrono::milliseconds timeout = SlotTimeout();
  const EndMode end = ReadEndMode();
  if (end.kind == EndMode::kFork) {
    const pid_t child = ::fork();
    if (child < 0) return 4;
    if (child > 0) return end.code;
  }
  for (const std::string& message : messages) {
    if (!WaitUntilTaken(memory, timeout)) return 3;
    memory.Write(message);
    if (demo) std::this_thread::sleep_for(kDemoPause);
  }
  if (!WaitUntilTaken(memory, timeout)) return 3;
  if (end.kind == EndMode::kKill) ::raise(SIGKILL);
  return end.kind == EndMode::kExit ? end.code : 0;
}
