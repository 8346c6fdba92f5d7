#pragma once
// Starting a program with the rights of another user through pkexec.
//
// pkexec first asks the user (through the desktop's authentication agent) and then replaces itself
// with the program, keeping its process id; when the authorisation is refused or cannot be asked, it
// exits with 126 or 127 instead. Nothing announces the replacement, so StartElevated waits on the
// process (its pidfd wakes the wait at once when it exits) and between short slices looks at the
// process name in /proc/<pid>/comm: once that is no longer the elevator's, the program runs. The
// caller is blocked only while the user answers, never for the program's own run; an unanswered
// request is abandoned after answer_limit.

#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"

namespace install {

// Runs `elevator program args...`. True when the program was started: the elevator has replaced
// itself with it, or ended with a code other than 126 and 127 (the program already ran). False when
// the elevator cannot be started, reports the authorisation refused (126, 127) or gets no answer
// within answer_limit (it is then ended). A started program is handed to *started when given (the
// elevator's process id is the program's; one that already ended holds its exit code), else reaped
// when it ends.
bool StartElevated(const std::string& elevator, const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds answer_limit, platform::ChildProcess* started = nullptr);

}  // namespace install
