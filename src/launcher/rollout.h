#pragma once
// Staged rollouts: a vendor offers a release that is not forced to a share of machines first
// ("RolloutPercent" in the version answer) and widens it as reports stay quiet. Each machine has a
// bucket from 0 to 99, taken from its installation id (install/installation_id.h), which is random and
// never leaves the machine; a release is offered when the bucket is below the percentage. The bucket
// is the same for every release and every start, so a machine offered a release at 10 % stays offered
// at 20 %, and 0 pauses a rollout for everyone who has not updated yet.

#include <string_view>

namespace launcher {

// The bucket (0 to 99) of an installation id: its first 16 hexadecimal digits as a number, modulo 100.
// An id that does not start with 16 hexadecimal digits has bucket 0.
int RolloutBucket(std::string_view installation_id);

// True when a release is offered to the machine in this bucket: a forced release always, any other
// when bucket < percent.
bool IsOfferedByRollout(int percent, bool forced, int bucket);

}  // namespace launcher
