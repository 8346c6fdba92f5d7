#pragma once
// The peers' record of how they were started and what they received, for tests to read back.
//
// The file named by VANTIKO_PEER_LOG (nothing is recorded when it is unset) gets, in this order: the
// working folder on one line, then each argument on a line of its own. Later lines are appended by
// AppendPeerLog.

#include <string_view>

// Writes the record of the start, replacing an earlier record.
void RecordPeerStart(int argc, char** argv);

// Appends one line.
void AppendPeerLog(std::string_view line);
