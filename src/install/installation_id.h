#pragma once
// The installation's id: 128 random bits, written as 32 lower-case hexadecimal digits, that decide
// which staged rollouts reach this machine (launcher/rollout.h). It is made once and kept in the state
// folder as "installation-id" (0600); it is never sent to any server, so it tracks nobody.

#include <string>

#include "platform/random_source.h"

namespace install {

inline constexpr char kInstallationIdFile[] = "installation-id";

// The id kept in state_dir ("<state folder>/vantiko", already checked to be private; empty when there
// is none). It is read back only from a private regular file; a missing, unreadable or malformed one is
// made anew from random and written atomically. When it cannot be kept, the new id still serves this
// run: the machine then lands in a random bucket at each start, and nothing else is lost.
std::string InstallationId(const std::string& state_dir, platform::IRandomSource& random);

}  // namespace install
