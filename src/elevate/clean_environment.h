#pragma once
// The environment of a program that runs with rights its caller does not have.

#include <string>
#include <vector>

namespace elevate {

// The environment made from the one the caller gave (NAME=value entries), as a setuid program makes
// it: of what was given, only the language settings (LANG, LANGUAGE, LC_*), the terminal type (TERM)
// and pkexec's record of the user (PKEXEC_UID) pass, the first of each name, and only with a plain
// value (letters, digits and . _ - @ : + , = ; at most 256 characters; digits only for PKEXEC_UID).
// The search path and the account's variables (HOME, USER, LOGNAME) are the running account's own.
std::vector<std::string> CleanEnvironment(const std::vector<std::string>& given, const std::string& user,
                                          const std::string& home);

}  // namespace elevate
