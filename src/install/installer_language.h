#pragma once
// The user-interface language handed to the installer.

#include <cstdint>
#include <string_view>

namespace install {

inline constexpr uint16_t kLangChineseSimplified = 0x0804;
inline constexpr uint16_t kLangChineseTaiwan = 0x0404;
inline constexpr uint16_t kLangChineseHongKong = 0x0C04;
inline constexpr uint16_t kLangEnglishUs = 0x0409;

// Language id of a locale name such as "zh_CN.UTF-8": zh_CN and zh_SG 0x0804, zh_TW 0x0404,
// zh_HK 0x0C04, anything else (empty included) 0x0409.
uint16_t UiLanguageOfLocale(std::string_view locale);

// The user's interface language: the locale of LC_ALL, else LC_MESSAGES, else LANG, whichever is the
// first set and not empty.
uint16_t GetUserDefaultUILanguage();

// The installer's language code: 0 for Simplified Chinese, 4 for Traditional Chinese (Taiwan), 1 for
// every other language.
int InstallerLanguageCode(uint16_t ui_language);

}  // namespace install
