/*
 * Tests starting, waiting for, ending and listing processes, using real children. The test binary
 * also serves as the child program: an initializer that runs before main sees --record, writes
 * down what the process received and exits, and the test reads that record once the child has
 * ended. Other children are small shell scripts or long sleeps that a test ends through a
 * ProcessHandle and then collects through ChildProcess. Where a second user is needed, a forked
 * helper drops its ids and reports its verdict as an exit code.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/require.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// When started as "<this test> --record <file> args...", the process writes what it was given and what
// it inherited into <file> and ends, before any test runs.
bool RecordIfAsked() {
  // The command line comes from /proc because main, and with it argc and argv, has not been
  // reached yet. Words there end in NUL, so splitting at NUL keeps empty arguments.
  std::vector<std::string> argv;
  {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    for (std::string word; std::getline(cmdline, word, '\0');) argv.push_back(word);
  }
  if (argv.size() < 3 || argv[1] != "--record") return false;
  std::ostringstream out;
  // Words 0 to 2 are the program, the flag and the record file; what the test wants to see passed
  // on starts at 3.
  for (size_t i = 3; i < argv.size(); ++i) out << "arg:" << argv[i] << "\n";
  out << "cwd:" << fs::current_path().string() << "\n";
  out << "own-session:" << (::getsid(0) == ::getpid()) << "\n";
  out << "fds:";
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(dir)) {
    // Skips "." and "..", which are no numbers, and the descriptor that opendir itself is using
    // for this listing.
    if (e->d_name[0] != '.' && std::stoi(e->d_name) != ::dirfd(dir)) out << " " << e->d_name;
  }
  ::closedir(dir);
  // The temporary stream is closed, and so flushed, at the end of this statement. That has to
  // happen before _exit, which runs no destructors.
  std::ofstream(argv[2]) << out.str() << "\n";
  ::_exit(0);
}
// The initializer is what triggers the recording; in an ordinary test run it yields false and
// changes nothing.
const bool kRecorded = RecordIfAsked();

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 'Z' while the process is a zombie, 0 once it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The program name stands in parentheses and may contain spaces or parentheses itself, so the
  // last one is searched for. In "12 (a) b) S" that is the one after b, and the state letter is
  // two places further on.
  size_t paren = line.rfind(')');
  return paren + 2 < line.size() ? line[paren + 2] : 0;
}

// Waits (bounded) until the ended process has been reaped by whoever is responsible for it.
bool ReapedWithin(pid_t pid, milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The state is looked at before the clock, so a limit of 0 still succeeds for a process that is
  // already gone.
  while (ProcessState(pid) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// A freshly started program shows its command line only once exec has finished setting it up, a moment
// after the start returned.
bool CommandLineShownWithin(pid_t pid, milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // A file that cannot be read gives an empty string too, so a process that is gone runs into the
  // deadline and yields false.
  while (ReadAll("/proc/" + std::to_string(pid) + "/cmdline").empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/vantiko-proc-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(ProcessTest, ChildGetsArgumentsFolderSessionAndNoExtraDescriptor) {
  const std::string folder = root_ + "/launcher folder";
  fs::create_directory(folder);
  // A descriptor without close-on-exec, as a careless library might leave one.
  int leak = ::open("/dev/null", O_RDONLY);
  // Below 3 the descriptor would be one of the standard ones, and the expected "fds: 0 1 2" would
  // no longer show whether it leaked.
  ASSERT_GE(leak, 3);
  const std::string out = root_ + "/record";
  // The space, the empty argument and the shell characters must arrive unchanged, which they would
  // not if a shell split or expanded them.
  auto child = platform::ChildProcess::Spawn(SelfPath(), {"--record", out, "-with", "float_i", "a b", "", "ü;$(x)"},
                                             {folder, true});
  ::close(leak);
  ASSERT_TRUE(child.valid());
  EXPECT_EQ(child.WaitForExit(milliseconds(30000)), 0);
  EXPECT_EQ(ReadAll(out),
            "arg:-with\narg:float_i\narg:a b\narg:\narg:ü;$(x)\ncwd:" + folder + "\nown-session:1\nfds: 0 1 2\n");
}

// The file opened is what runs, though its path names another file or nothing by the start; of the
// descriptors only the standard ones reach a program (a script also gets the opened one, through which
// its interpreter reads it).
TEST_F(ProcessTest, SpawnFileRunsTheOpenedFileWithOnlyTheStandardDescriptors) {
  const std::string program = root_ + "/program";
  fs::copy_file(SelfPath(), program);
  const int opened = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(opened, 3);
  const std::string other = root_ + "/other";
  // If the start went by path, this script would run and leave "program.ran" behind, which the
  // last check looks for.
  std::ofstream(other) << "#!/bin/sh\ntouch \"$0.ran\"\n";
  ::chmod(other.c_str(), 0700);
  fs::rename(other, program);
  const std::string script = root_ + "/script";
  // printf repeats its format for each argument, so the two arguments give the path, a bar, "c"
  // and a bar. The first argument is also the file written to.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$1\"\n";
  ::chmod(script.c_str(), 0700);
  const int opened_script = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(opened_script, 3);
  fs::remove(script);
  int leak = ::open("/dev/null", O_RDONLY);

  const std::string out = root_ + "/record";
  auto child = platform::ChildProcess::SpawnFile(opened, "VantikoInstaller", {"--record", out, "a b"}, {root_, true});
  auto script_child = platform::ChildProcess::SpawnFile(opened_script, script, {root_ + "/script-record", "c"});
  ::close(leak);
  ::close(opened);
  ::close(opened_script);
  ASSERT_TRUE(child.valid());
  ASSERT_TRUE(script_child.valid());
  EXPECT_EQ(child.WaitForExit(milliseconds(30000)), 0);
  EXPECT_EQ(script_child.WaitForExit(milliseconds(30000)), 0);
  EXPECT_EQ(ReadAll(out), "arg:a b\ncwd:" + root_ + "\nown-session:1\nfds: 0 1 2\n");
  EXPECT_EQ(ReadAll(root_ + "/script-record"), root_ + "/script-record|c|");
  EXPECT_FALSE(fs::exists(program + ".ran"));
}

TEST_F(ProcessTest, WithoutNewSessionTheChildSharesOurs) {
  const std::string out = root_ + "/record";
  // An empty folder leaves the child in the folder of the test.
  auto child = platform::ChildProcess::Spawn(SelfPath(), {"--record", out}, {"", false});
  ASSERT_EQ(child.WaitForExit(milliseconds(30000)), 0);
  EXPECT_NE(ReadAll(out).find("cwd:" + fs::current_path().string() + "\nown-session:0\n"), std::string::npos);
}

TEST_F(ProcessTest, StartFailuresGiveMinusOne) {
  std::ofstream(root_ + "/plain") << "#!/bin/sh\n";  // not executable
  // In turn: no such file, a file without any execute bit (which stops root as well), a folder,
  // and a bare name that only a PATH search would find.
  for (const std::string& path : {root_ + "/missing", root_ + "/plain", root_, std::string("sh")}) {
    EXPECT_EQ(platform::SpawnProcess(path, {}), -1) << path;
    EXPECT_FALSE(platform::ChildProcess::Spawn(path, {}).valid()) << path;
  }
  // The program itself can be started, so the missing working folder is the only cause of failure.
  EXPECT_EQ(platform::SpawnProcess("/bin/true", {}, {root_ + "/no such folder", true}), -1);
  const int plain = ::open((root_ + "/plain").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(platform::ChildProcess::SpawnFile(plain, "plain", {}).valid());
  ::close(plain);
  const int shell = ::open("/bin/true", O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(platform::ChildProcess::SpawnFile(shell, "true", {}, {root_ + "/no such folder", true}).valid());
  EXPECT_FALSE(platform::ChildProcess::SpawnFile(-1, "none", {}).valid());
  ::close(shell);
}

TEST_F(ProcessTest, ExitCodesAndSignals) {
  struct Case {
    const char* script;
    int code;
  };
  // Death by signal is reported as 128 plus the signal number, as shells do: 137 for signal 9 and
  // 143 for signal 15.
  for (const Case& c :
       {Case{"exit 0", 0}, Case{"exit 7", 7}, Case{"kill -9 $$", 128 + 9}, Case{"kill -15 $$", 128 + 15}}) {
    auto child = platform::ChildProcess::Spawn("/bin/sh", {"-c", c.script});
    EXPECT_EQ(child.WaitForExit(milliseconds(30000)), c.code) << c.script;
    // The system hands out an exit status only once, so the second answer has to come from what
    // the object remembered.
    EXPECT_EQ(child.WaitForExit(milliseconds(0)), c.code) << "asked again";
    EXPECT_TRUE(ReapedWithin(child.pid(), milliseconds(0)));
  }
}

TEST_F(ProcessTest, WaitTimesOutThenTerminateEndsTheProcess) {
  auto child = platform::ChildProcess::Spawn("/bin/sleep", {"600"});
  ASSERT_TRUE(child.valid());
  EXPECT_EQ(child.WaitForExit(milliseconds(50)), -1);
  platform::ProcessHandle handle = platform::ProcessHandle::Open(child.pid());
  ASSERT_TRUE(handle.valid());
  EXPECT_FALSE(handle.WaitForExit(milliseconds(50)));
  EXPECT_TRUE(handle.Terminate());
  // Waiting through the handle must not use up the exit status, because the ChildProcess still has
  // to report it on the next line.
  EXPECT_TRUE(handle.WaitForExit(milliseconds(30000)));
  EXPECT_EQ(child.WaitForExit(milliseconds(30000)), 128 + SIGKILL);
  EXPECT_FALSE(handle.Terminate());  // nothing left to signal
}

TEST_F(ProcessTest, ProcessThatCannotBeOpenedOrSignalledGivesFailures) {
  // Linux never gives out a pid this high, so there is no process to open.
  platform::ProcessHandle none = platform::ProcessHandle::Open(INT_MAX);
  EXPECT_FALSE(none.valid());
  EXPECT_FALSE(none.WaitForExit(milliseconds(0)));
  EXPECT_FALSE(none.Terminate());
  // For kill, pid 0 means the caller's whole process group, so it must never become a valid
  // handle.
  EXPECT_FALSE(platform::ProcessHandle::Open(0).valid());
  SKIP_UNLESS(::geteuid() == 0) << "needs root to act as another user";
  auto child = platform::ChildProcess::Spawn("/bin/sleep", {"600"});
  pid_t helper = ::fork();
  if (helper == 0) {
    // Another user may open the process but not kill it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    platform::ProcessHandle other = platform::ProcessHandle::Open(child.pid());
    ::_exit(other.valid() && !other.Terminate() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(helper, &status, 0), helper);
  // The raw status is 0 only for a normal exit with code 0. The helper uses 2 if it could not
  // change user and 1 if opening or refusing went wrong.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(child.WaitForExit(milliseconds(0)), -1);  // still running
  platform::ProcessHandle::Open(child.pid()).Terminate();
  EXPECT_EQ(child.WaitForExit(milliseconds(30000)), 128 + SIGKILL);
}

TEST_F(ProcessTest, DetachedChildrenAreReapedWithoutStealingAWaitedStatus) {
  std::vector<pid_t> detached;
  for (int i = 0; i < 4; ++i) detached.push_back(platform::SpawnProcess("/bin/sh", {"-c", "exit 3"}));
  // Still running when the detached children end. If they were reaped by waiting for any child,
  // its status 5 could be taken away from the ChildProcess.
  auto waited = platform::ChildProcess::Spawn("/bin/sh", {"-c", "sleep 0.2; exit 5"});
  for (pid_t pid : detached) {
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ReapedWithin(pid, milliseconds(30000))) << "zombie " << pid;
  }
  EXPECT_EQ(waited.WaitForExit(milliseconds(30000)), 5);
  // A ChildProcess given up before its child ends leaves no zombie either.
  pid_t abandoned;
  {
    // The object is destroyed at the end of this block, while the shell is normally still
    // sleeping.
    auto child = platform::ChildProcess::Spawn("/bin/sh", {"-c", "sleep 0.1"});
    abandoned = child.pid();
  }
  EXPECT_TRUE(ReapedWithin(abandoned, milliseconds(30000)));
}

TEST_F(ProcessTest, SnapshotIsOrderedAndFindsAChildByName) {
  // The client's binary may be replaced by an update while it runs; it keeps its name. The name is the
  // test's own, so that no launcher test running meanwhile takes the program for its client.
  const std::string name = "client" + std::to_string(::getpid());
  const std::string client = root_ + "/" + name;
  fs::copy_file("/bin/sleep", client);
  auto child = platform::ChildProcess::Spawn(client, {"600"});
  ASSERT_TRUE(child.valid());
  // Linux now marks the target of /proc/<pid>/exe as deleted, and that mark must not end up in the
  // image name.
  fs::remove(client);
  auto snapshot = platform::SnapshotProcesses();
  EXPECT_TRUE(std::is_sorted(snapshot.begin(), snapshot.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
  auto found = std::find_if(snapshot.begin(), snapshot.end(), [&](auto& e) { return e.pid == child.pid(); });
  ASSERT_NE(found, snapshot.end());
  EXPECT_EQ(found->image_name, name);
  auto self = std::find_if(snapshot.begin(), snapshot.end(), [](auto& e) { return e.pid == ::getpid(); });
  ASSERT_NE(self, snapshot.end());
  // This is the file name of the test binary, so renaming the binary means changing it here. With
  // 21 characters it is also longer than the 15 that the kernel keeps as a process's short name.
  EXPECT_EQ(self->image_name, "platform_process_test");
  platform::ProcessHandle::Open(child.pid()).Terminate();
  EXPECT_EQ(child.WaitForExit(milliseconds(30000)), 128 + SIGKILL);
}

TEST_F(ProcessTest, SnapshotListsOnlyOwnProcessesAndFallsBackToTheCommandLine) {
  SKIP_UNLESS(::geteuid() == 0) << "needs root to act as another user";
  // Started before the helper drops its rights, so that a process of another user surely exists
  // when the helper takes its snapshot.
  auto roots = platform::ChildProcess::Spawn("/bin/sleep", {"600"});
  // A program the other user may run but not read: its process hides /proc/<pid>/exe even from them.
  ::chmod(root_.c_str(), 0711);
  const std::string hidden = root_ + "/hidden";
  fs::copy_file("/bin/sleep", hidden);
  ::chmod(hidden.c_str(), 0711);
  pid_t helper = ::fork();
  if (helper == 0) {
    // The group goes first, since a process that has given up root may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // The file is called "hidden" but its command line starts with /x/sleep, so the name "sleep"
    // can only come from the command line. The exec option -a is a bash feature, hence not plain
    // sh.
    auto own = platform::ChildProcess::Spawn("/bin/bash", {"-c", "exec -a /x/sleep " + hidden + " 600"});
    const std::string cmdline = "/proc/" + std::to_string(own.pid()) + "/cmdline";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Until the exec is done the command line is still that of bash, and a snapshot taken then
    // would show the wrong name.
    while (ReadAll(cmdline).rfind("/x/sleep", 0) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(2));
    // The helper's exit code tells what failed: 2 for the change of user, 3 for listing root's
    // process, 4 for its own process missing or misnamed.
    int result = 0;
    bool found_own = false;
    for (const auto& e : platform::SnapshotProcesses()) {
      if (e.pid == roots.pid()) result = 3;  // root's process is not this user's
      if (e.pid == own.pid()) found_own = e.image_name == "sleep";
    }
    platform::ProcessHandle::Open(own.pid()).Terminate();
    own.WaitForExit(milliseconds(30000));
    ::_exit(result != 0 ? result : found_own ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(helper, &status, 0), helper);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  platform::ProcessHandle::Open(roots.pid()).Terminate();
  EXPECT_EQ(roots.WaitForExit(milliseconds(30000)), 128 + SIGKILL);
}

TEST_F(ProcessTest, AFoundProcessIsOpenedOnlyWhileItsPidStillNamesIt) {
  auto child = platform::ChildProcess::Spawn("/bin/sleep", {"600"});
  ASSERT_TRUE(CommandLineShownWithin(child.pid(), milliseconds(30000)));
  std::optional<unsigned long long> start = platform::ProcessStartTime(child.pid());
  ASSERT_TRUE(start);
  // An entry whose start time differs names a process that has gone, whoever has the pid now.
  EXPECT_FALSE(platform::ProcessHandle::Open(platform::ProcessEntry{child.pid(), "sleep", *start + 1}).valid());
  // Same pid and name as the refused entry; only the start time differs, so that alone decides.
  platform::ProcessHandle handle = platform::ProcessHandle::Open(platform::ProcessEntry{child.pid(), "sleep", *start});
  ASSERT_TRUE(handle.valid());
  EXPECT_TRUE(handle.Terminate());
  EXPECT_EQ(child.WaitForExit(milliseconds(30000)), 128 + SIGKILL);
  // Asked only after the wait has reaped the child, because a zombie still has its entry in /proc.
  EXPECT_FALSE(platform::ProcessStartTime(child.pid()));
}

}  // namespace
