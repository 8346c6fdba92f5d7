#pragma once
// What the update window shows of a release: its release note and the window height that fits it.

#include <string>

#include "net/version_info.h"

namespace launcher {

// Release notes in this language are the ones shown.
inline constexpr unsigned kShownLanguageTypeId = 1;
inline constexpr int kWindowHeightWithNote = 340;
inline constexpr int kWindowHeightWithoutNote = 180;

// The Content of the first release note (in list order) whose LanguageTypeID is 1; empty when none.
std::string ShownReleaseNote(const net::VersionInfo& info);

// 340 when there is a note to show, 180 otherwise.
int WindowHeightFor(const std::string& note);

}  // namespace launcher
