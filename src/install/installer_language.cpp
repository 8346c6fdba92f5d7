/*
 * Finds the user's language from the locale variables and maps it to the installer's own code.
 */
#include "install/installer_language.h"

#include <cstdlib>

namespace install {

uint16_t UiLanguageOfLocale(std::string_view locale) {
  // Only language and territory matter: "zh_CN", "zh_CN.UTF-8" and "zh_CN@modifier" are all zh_CN.
  std::string_view territory = locale.substr(0, locale.find_first_of(".@"));
  // Names are matched whole and with case, so a bare "zh" falls through to English.
  if (territory == "zh_CN" || territory == "zh_SG") return kLangChineseSimplified;
  if (territory == "zh_TW") return kLangChineseTaiwan;
  if (territory == "zh_HK") return kLangChineseHongKong;
  return kLangEnglishUs;
}

uint16_t GetUserDefaultUILanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides even when its locale is not listed: LC_ALL=C with
    // LANG=zh_CN gives English.
    if (value != nullptr && *value != '\0') return UiLanguageOfLocale(value);
  }
  return UiLanguageOfLocale("");
}

int InstallerLanguageCode(uint16_t ui_language) {
  switch (ui_language) {
    case kLangChineseSimplified: return 0;
    case kLangChineseTaiwan: return 4;
    // Hong Kong's id has no case of its own, so "zh_HK" becomes 0x0C04 and then 1.
    default: return 1;
  }
}

}  // namespace install
