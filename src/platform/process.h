#pragma once
// Starting, finding, waiting for and terminating processes.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

struct SpawnOptions {
  std::string working_dir;  // empty: the caller's
  bool new_session = true;  // setsid: the child outlives the launcher and its terminal
};

// Starts `path` with `args` (argv[1..]) through posix_spawn, no shell. No descriptor but 0, 1 and 2 is
// inherited. The child is reaped automatically (the launcher never leaves zombies), so the returned id
// is only for identification. Returns -1 when the start failed (missing file, not executable...).
pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args, const SpawnOptions& options = {});

// Like SpawnProcess, but the caller keeps the child: WaitForExit reports its exit status and reaps it.
class ChildProcess {
 public:
  static ChildProcess Spawn(const std::string& path, const std::vector<std::string>& args,
                            const SpawnOptions& options = {});
  // Like Spawn, but executes the open file fd itself (execveat), whatever its path names by now; argv0
  // is the program's argv[0]. No descriptor but 0, 1 and 2 reaches the program, except fd for a script,
  // whose interpreter reads it through /dev/fd. The caller keeps fd and closes it.
  static ChildProcess SpawnFile(int fd, const std::string& argv0, const std::vector<std::string>& args,
                                const SpawnOptions& options = {});
  ChildProcess() = default;
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();  // closes the pidfd; a child not waited for is left running and reaped once it ends
  bool valid() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Exit code (or 128 + signal) once ended within the time-out; -1 when still running or on failure.
  int WaitForExit(std::chrono::milliseconds timeout);

 private:
  static ChildProcess Adopt(pid_t pid);  // a child just started (invalid for -1)

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  int exit_code_ = -1;  // set once reaped
};

struct ProcessEntry {
  pid_t pid;
  std::string image_name;         // base name of /proc/<pid>/exe, else of the first word of its cmdline
  unsigned long long start_time;  // clock ticks after boot; with the pid, it names one process
};

// The numeric field of /proc/<pid>/stat counted from 1 as proc(5) does (3 and later); nothing when
// there is no such process or the field is not a number.
std::optional<unsigned long long> ProcessStatField(pid_t pid, int field);

// The start time of the process pid (clock ticks after boot); nothing when there is no such process.
std::optional<unsigned long long> ProcessStartTime(pid_t pid);

// True when a process of this user has path open (for a folder: anything inside it) as its program,
// its working folder or one of its descriptors. A region of shared memory counts by its /dev/shm path.
bool UsedByOwnProcess(const std::string& path);

// Every process of this user (its real uid is ours) in /proc, in ascending process id. Processes of
// other users are never candidates, as in a snapshot of the user's own session.
std::vector<ProcessEntry> SnapshotProcesses();

// A process opened through pidfd_open: the Windows OpenProcess / WaitForSingleObject / TerminateProcess
// trio. The descriptor closes with the object.
class ProcessHandle {
 public:
  static ProcessHandle Open(pid_t pid);  // invalid when it cannot be opened
  // Opens the process a snapshot found, and only that one: invalid when its pid no longer names the
  // same process (its start time changed: it ended and the pid went to another one).
  static ProcessHandle Open(const ProcessEntry& found);
  bool valid() const { return fd_.valid(); }
  // True when the process ended within the time-out.
  bool WaitForExit(std::chrono::milliseconds timeout) const;
  // SIGKILL through the pidfd; false when it could not be signalled.
  bool Terminate() const;

 private:
  UniqueFd fd_;
};

}  // namespace platform
