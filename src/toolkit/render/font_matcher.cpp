/*
 * Answers font lookups by building a fontconfig pattern, taking the closest match and checking
 * that it really has what was asked for. Fontconfig offers a nearest face even when nothing fits,
 * so each lookup tests the family, language or characters of the answer before LocationOf copies
 * the path out. Any step that fails gives an empty result.
 */
#include "toolkit/render/font_matcher.h"

#include <strings.h>

#include <memory>
#include <mutex>

#include "toolkit/render/font_libraries.h"

namespace toolkit {

namespace {

// Calls through the function table, so a PatternPtr may hold a pattern only after EnsureFontconfig
// has succeeded.
struct PatternDeleter {
  void operator()(FcPattern* p) const { Fontconfig().FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// FcInit is reference-counted and thread-safe in current fontconfig, but the first call loads
// the configuration; doing it once keeps later lookups cheap.
bool EnsureFontconfig() {
  // The static runs once even with several threads, and a failure is kept too. The library must be
  // loaded before FcInit can be called through the table.
  static const bool ok = LoadFontconfig() && Fontconfig().FcInit() == FcTrue;
  return ok;
}

// The strings belong to the pattern, so they are copied before the caller releases it. Only the
// file is required; a missing index stays 0 and a missing family stays empty.
std::optional<FaceLocation> LocationOf(FcPattern* match) {
  FcChar8* file = nullptr;
  if (Fontconfig().FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
    return std::nullopt;
  FaceLocation loc;
  loc.file = reinterpret_cast<const char*>(file);
  int index = 0;
  if (Fontconfig().FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) loc.index = index;
  FcChar8* family = nullptr;
  if (Fontconfig().FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr)
    loc.family = reinterpret_cast<const char*>(family);
  return loc;
}

// Both substitutions must come before the match: they complete the pattern in place with the
// configured rules and the default values. A null configuration means the current one.
PatternPtr Match(FcPattern* pattern) {
  Fontconfig().FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  Fontconfig().FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  return PatternPtr(Fontconfig().FcFontMatch(nullptr, pattern, &result));
}

// A face can carry several family names, often one per language, so each is compared. The length
// is checked first because the asked name need not be null-terminated.
bool HasFamily(FcPattern* match, std::string_view family) {
  FcChar8* name = nullptr;
  for (int i = 0; Fontconfig().FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    const std::string_view have(reinterpret_cast<const char*>(name));
    if (have.size() == family.size() && strncasecmp(have.data(), family.data(), have.size()) == 0) return true;
  }
  return false;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig loses one allocation of its own while it parses its configuration files; nothing
// here can free it, so leak checking leaves it out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

std::optional<FaceLocation> FindInstalledFace(std::string_view family) {
  if (family.empty() || !EnsureFontconfig()) return std::nullopt;
  PatternPtr pattern(Fontconfig().FcPatternCreate());
  if (!pattern) return std::nullopt;
  // A string_view need not end in a null, which the C call requires.
  const std::string name(family);
  Fontconfig().FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  PatternPtr match = Match(pattern.get());
  // fontconfig always answers with some face; only an answer of the asked family counts as installed.
  if (!match || !HasFamily(match.get(), family)) return std::nullopt;
  return LocationOf(match.get());
}

std::optional<FaceLocation> FindChineseFace() {
  if (!EnsureFontconfig()) return std::nullopt;
  PatternPtr pattern(Fontconfig().FcNameParse(reinterpret_cast<const FcChar8*>(":lang=zh-cn")));
  if (!pattern) return std::nullopt;
  PatternPtr match = Match(pattern.get());
  if (!match) return std::nullopt;
  FcLangSet* langs = nullptr;
  // Only a different language is refused; a face for Chinese of another territory still passes.
  // The language set is borrowed from the match.
  if (Fontconfig().FcPatternGetLangSet(match.get(), FC_LANG, 0, &langs) != FcResultMatch ||
      Fontconfig().FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) == FcLangDifferentLang)
    return std::nullopt;
  return LocationOf(match.get());
}

std::optional<FaceLocation> FindFaceForChar(char32_t c) {
  if (!EnsureFontconfig()) return std::nullopt;
  PatternPtr pattern(Fontconfig().FcPatternCreate());
  FcCharSet* chars = Fontconfig().FcCharSetCreate();
  // Either allocation can fail alone. The pattern frees itself, the character set has to be freed
  // by hand.
  if (!pattern || chars == nullptr) {
    if (chars != nullptr) Fontconfig().FcCharSetDestroy(chars);
    return std::nullopt;
  }
  Fontconfig().FcCharSetAddChar(chars, c);
  Fontconfig().FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars);
  // The pattern keeps its own reference to the set, so ours can go now.
  Fontconfig().FcCharSetDestroy(chars);
  PatternPtr match = Match(pattern.get());
  if (!match) return std::nullopt;
  FcCharSet* have = nullptr;
  // The nearest face may still lack the character, so its own coverage decides.
  if (Fontconfig().FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &have) != FcResultMatch ||
      !Fontconfig().FcCharSetHasChar(have, c))
    return std::nullopt;
  return LocationOf(match.get());
}

}  // namespace toolkit
