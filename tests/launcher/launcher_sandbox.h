#pragma once
// What the launcher tests share: a launcher installation of their own for each test (see
// support/launcher_installation.h), launchers and peers as child processes, and readings of the peer log.

#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/launcher_installation.h"

namespace launcher_test {

using Process = test_support::ChildProcess;
using Sandbox = test_support::LauncherInstallation;
using test_support::ReadFile;
using test_support::WaitFor;
using test_support::WriteFile;

// An installer script whose installer reports that it finished at once.
inline constexpr char kInstallerFinishesAtOnce[] = R"({"Name":"InstallSilence","Style":3,"Param":0})"
                                                   "\n";

// The installer peer of this sandbox's launchers writes the messages of script.
inline void UseInstallerScript(Sandbox& sandbox, const std::string& script) {
  WriteFile(sandbox.root() / "script.txt", script);
  sandbox.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox.root() / "script.txt").string());
}

inline size_t CountLines(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The progress channel that an installer was given (the fifth argument it recorded in the peer log),
// empty when none was. Each installer run has a channel of its own, named at random.
inline std::string RecordedChannel(const std::string& peer_log) {
  static const std::regex kChannel("\n(VantikoLauncher-[0-9a-f]{16})\n");
  std::smatch match;
  return std::regex_search(peer_log, match, kChannel) ? match[1].str() : std::string();
}

// An installer written as a shell script: it records its working folder and arguments into the file
// record_to names (a shell word), runs body with the channel's path in $CHANNEL and a function `say`
// that writes one message into it the way the installer peer writes (the first byte last), and ends
// the installation with the finished message.
inline std::string InstallerScript(const std::string& record_to, const std::string& body) {
  return "#!/bin/sh\n"
         "printf '%s\\n' \"$PWD\" \"$@\" > " +
         record_to +
         "\n"
         "CHANNEL=/dev/shm/$5\n"
         "say() {\n"
         "  printf '%s\\0' \"${1#?}\" | dd of=\"$CHANNEL\" bs=1 seek=1 conv=notrunc status=none\n"
         "  printf '%s' \"${1%\"${1#?}\"}\" | dd of=\"$CHANNEL\" conv=notrunc status=none\n"
         "}\n" +
         body + "\nsay '{\"Name\":\"InstallSilence\",\"Style\":3,\"Param\":0}'\n";
}

// The peer log with each channel name written as "<channel>", for comparing the rest.
inline std::string MaskChannels(const std::string& peer_log) {
  static const std::regex kChannel("VantikoLauncher-[0-9a-f]{16}");
  return std::regex_replace(peer_log, kChannel, "<channel>");
}

}  // namespace launcher_test
