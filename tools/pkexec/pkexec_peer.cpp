// Stand-in for pkexec once the user has answered. A test installs a copy setuid root and puts it at
// /usr/bin/pkexec in a mount namespace of its own; a launcher started in that namespace as an ordinary
// user then meets it where it meets pkexec.
//
//   VANTIKO_PKEXEC_LOG    a file to which the program and its arguments are written, one per line
//   VANTIKO_PKEXEC_ANSWER a FIFO from which the user's answer is read (waits for it): "yes" runs the
//                         program, anything else refuses; without it the answer is yes
//
// As pkexec does, it refuses a relative program (127), refuses with 126, and otherwise becomes root
// entirely, records the caller in PKEXEC_UID, keeps only the language settings of the environment,
// and replaces itself with the program, which keeps the process id.

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRefused = 126;
constexpr int kNotAuthorised = 127;

void Record(const char* log, int argc, char** argv) {
  if (log == nullptr) return;
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  if (FILE* out = std::fopen(log, "w")) {
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }
}

bool Answered(const char* answer_fifo) {
  if (answer_fifo == nullptr) return true;
  FILE* in = std::fopen(answer_fifo, "r");
  if (in == nullptr) return false;
  char word[8] = {};
  const bool yes = std::fgets(word, sizeof word, in) != nullptr && std::string(word).starts_with("yes");
  std::fclose(in);
  return yes;
}

}  // namespace

int main(int argc, char** argv) {
  const uid_t caller = ::getuid();
  Record(std::getenv("VANTIKO_PKEXEC_LOG"), argc, argv);
  if (argc < 2 || argv[1][0] != '/') return kNotAuthorised;
  if (!Answered(std::getenv("VANTIKO_PKEXEC_ANSWER"))) return kRefused;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0) return kNotAuthorised;
  std::vector<std::string> kept;
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
    if (const char* value = std::getenv(name)) kept.push_back(std::string(name) + "=" + value);
  ::clearenv();
  for (const std::string& entry : kept) ::putenv(const_cast<char*>(entry.c_str()));
  ::setenv("PKEXEC_UID", std::to_string(caller).c_str(), 1);
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  ::setenv("HOME", "/root", 1);
  if (::chdir("/") != 0) return kNotAuthorised;
  ::execv(argv[1], argv + 1);
  return kNotAuthorised;
}
