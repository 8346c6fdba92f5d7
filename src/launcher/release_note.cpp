#include "launcher/release_note.h"

namespace launcher {

std::string ShownReleaseNote(const VersionInfo& info) {
  for (const ReleaseNoteEntry& entry : info.ReleaseNote)
    if (entry.LanguageTypeID == kShownLanguageTypeId) return entry.Content;
  return {};
}

int WindowHeightFor(const std::string& note) { return note.empty() ? kWindowHeightWithoutNote : kWindowHeightWithNote; }

}  // namespace launcher
