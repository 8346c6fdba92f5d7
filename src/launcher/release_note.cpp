/*
 * Picks the note to show; the window height follows from its text alone.
 */
#include "launcher/release_note.h"

namespace launcher {

std::string ShownReleaseNote(const net::VersionInfo& info) {
  for (const net::ReleaseNoteEntry& entry : info.ReleaseNote)
    if (entry.LanguageTypeID == kShownLanguageTypeId) return entry.Content;
  return {};
}

// A matching entry with empty Content also gives 180.
int WindowHeightFor(const std::string& note) { return note.empty() ? kWindowHeightWithoutNote : kWindowHeightWithNote; }

}  // namespace launcher
