#pragma once
// pkexec for tests of elevated starts: the stand-in of tools/pkexec, made setuid root in a folder of
// the test's and put at /usr/bin/pkexec in a mount namespace that only the program under test and its
// children see. It records how it was asked and waits for the test's answer, so that the user's own
// processes have all the time of a real authorisation dialog to act.
//
// Needs root (to mount and to make the copy setuid) and a /usr/bin/pkexec to put the stand-in over
// (scripts/setup installs Debian's pkexec).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace test_support {

class PkexecStandIn {
 public:
  static constexpr char kPkexecPath[] = "/usr/bin/pkexec";

  static bool Possible() { return ::geteuid() == 0 && std::filesystem::exists(kPkexecPath); }

  // The stand-in's files go into folder, which the test keeps for the stand-in's life.
  explicit PkexecStandIn(const std::filesystem::path& folder)
      : program_(folder / "pkexec"), answer_(folder / "pkexec-answer"), log_(folder / "pkexec.log") {
    std::filesystem::copy_file(std::filesystem::path(TEST_BIN_DIR) / "pkexec_peer", program_,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(program_.c_str(), 04755);
    ::mkfifo(answer_.c_str(), 0600);
  }

  // The command line that runs args in a mount namespace where the stand-in is pkexec.
  std::vector<std::string> Command(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {"/usr/bin/unshare",
                                        "--mount",
                                        "--propagation",
                                        "private",
                                        "/bin/sh",
                                        "-c",
                                        "mount --bind \"$0\" " + std::string(kPkexecPath) + " && exec \"$@\"",
                                        program_.string()};
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  // The environment entries that tell the stand-in where to record and to wait for the answer.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"VANTIKO_PKEXEC_LOG", log_.string()}, {"VANTIKO_PKEXEC_ANSWER", answer_.string()}};
  }

  // Whether pkexec was asked: its record is there.
  bool Asked() const { return std::filesystem::exists(log_); }
  // What pkexec was asked to run: the program and its arguments, one per line.
  std::string Record() const { return ReadFile(log_); }

  // Waits until pkexec asks, then gives the answer ("yes" runs the program); false when it never asked.
  bool Answer(const std::string& answer) const {
    if (!WaitFor([&] { return Asked(); })) return false;
    int fd = -1;
    // The stand-in opens the answer right after its record: the open succeeds once it reads.
    if (!WaitFor([&] { return (fd = ::open(answer_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; })) return false;
    const std::string line = answer + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
  }

 private:
  std::filesystem::path program_;
  std::filesystem::path answer_;
  std::filesystem::path log_;
};

}  // namespace test_support
