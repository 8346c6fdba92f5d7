#pragma once
// What the launcher benchmarks share: a launcher installation of their own (a launcher folder with the
// launcher and the net helper, private temporary, runtime and data folders, the peers' log), the update
// server on loopback, and children watched through a pidfd, so that a child's end is seen the moment it
// happens, its /proc figures can be read while it runs, and its resource usage is collected when it is
// reaped. Files written by the peers are seen through inotify, without polling.
//
// The installer progress channel has one fixed name, so only one launcher may run at a time: each
// benchmark refuses to start while another launcher is running.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pidfd.h"
#include "platform/process.h"
#include "support/test_support.h"
#include "support/update_server_process.h"

namespace launcher_rig {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The benchmarks live in build/bench; the launcher and its peers in build/bin.
inline const fs::path& BinDir() {
  static const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
  return dir;
}

using test_support::ReadFile;
using test_support::WriteFile;

inline double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Summary {
  double median = 0;
  double min = 0;
};

inline Summary Summarise(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front()};
}

// Refuses (with a message) when another launcher would share the progress channel.
inline bool ReadyToRun(const char* bench) {
  for (const platform::ProcessEntry& entry : platform::SnapshotProcesses()) {
    if (entry.image_name != "VantikoLauncher") continue;
    std::fprintf(stderr, "%s: another VantikoLauncher is running (%d); its progress channel is shared, try later\n",
                 bench, entry.pid);
    return false;
  }
  return true;
}

// Wakes on every file closed after writing in one folder.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE) < 0) throw std::runtime_error("inotify");
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  int fd() const { return fd_; }
  void Drain() const {
    alignas(inotify_event) char events[4096];
    while (::read(fd_, events, sizeof events) > 0) {
    }
  }
  // Re-checks the condition at every change; false when it does not hold within the time-out.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) < 0) return false;
      Drain();
    }
    return true;
  }

 private:
  int fd_;
};

// A child process with its own environment and working folder, its standard output and error on
// `output_fd`. Killed and reaped at destruction when still running.
class Child {
 public:
  Child(std::vector<std::string> args, std::vector<std::string> env, int output_fd, const fs::path& working_dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    std::vector<char*> argv, envp;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    started_ = Clock::now();
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ > 0) pidfd_ = platform::PidfdOpen(pid_);
    if (pidfd_ < 0) {
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
      throw std::runtime_error("cannot start " + args.front());
    }
  }
  ~Child() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
    ::close(pidfd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Readable once the child has ended; an ended child's descriptor stays readable.
  int pidfd() const { return pidfd_; }
  Clock::time_point started() const { return started_; }

  // True once the child has ended (within the time-out); it is then reaped and its figures kept.
  bool Wait(std::chrono::milliseconds timeout) {
    if (ended_) return true;
    pollfd p{pidfd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    ended_at_ = Clock::now();
    ended_ = true;
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, 0, &usage) != pid_) return true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    max_rss_kib_ = usage.ru_maxrss;
    return true;
  }
  Clock::duration Lifetime() const { return ended_at_ - started_; }
  int exit_code() const { return exit_code_; }
  long max_rss_kib() const { return max_rss_kib_; }

  // utime + stime of every thread, in clock ticks, while the child runs; -1 once it is gone.
  long CpuTicks() const {
    const std::string text = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    // The name in parentheses may hold anything; utime and stime are the 12th and 13th fields after
    // the state, which follows it.
    const size_t close = text.rfind(") ");
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = -1, stime = -1;
    for (int i = 0; i < 13 && fields >> field; ++i) {
      if (i == 11) utime = std::stol(field);
      if (i == 12) stime = std::stol(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
  }

  // A "kB" line of /proc/<pid>/status such as "VmHWM:"; -1 when absent (a zombie has none).
  long StatusKib(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  Clock::time_point started_, ended_at_;
  bool ended_ = false;
  int exit_code_ = -1;
  long max_rss_kib_ = -1;
};

// The installer's messages that open and end its progress.
constexpr char kRangeMessage[] = R"({"Name":"InstallSilence","Style":0,"Param":100})";
constexpr char kFinishedMessage[] = R"({"Name":"InstallSilence","Style":3,"Param":0})";

// A stand-in installer: a shell script that has the installer peer write the messages of `before`,
// marks the start of its silence with the rig's silence_marker(), says nothing for `silence`, then has
// the peer write `after`.
struct InstallerScript {
  std::vector<std::string> before;
  std::chrono::seconds silence;
  std::vector<std::string> after;
};

// A forced update followed to its end: whether it completed, how long the launcher lived, and its peak
// resident memory (VmHWM sampled every 20 ms, and the kernel's peak at exit).
struct UpdateRun {
  bool completed = false;
  double seconds = 0;
  long hwm_kib = -1;
  long max_rss_kib = -1;
};

// One launcher installation with the update server on loopback for its whole life. The server reads
// root()/answer.json at every request, so the answer may be set after it started.
class LauncherRig {
 public:
  // server_args: more arguments of the update server (faults); launcher: the launcher program of
  // build/bin to install, as "VantikoLauncher".
  explicit LauncherRig(std::vector<std::string> server_args = {}, const std::string& launcher = "VantikoLauncher") {
    std::string pattern = (fs::temp_directory_path() / "vantiko-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    app_dir_ = root_ / "app";
    for (const char* dir : {"app", "cache", "run", "data", "packages"})
      fs::create_directory(root_ / dir);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    fs::copy_file(BinDir() / launcher, app_dir() / "VantikoLauncher");
    fs::copy_file(BinDir() / "Vantiko Net Helper", app_dir() / "Vantiko Net Helper");
    fs::copy_file(BinDir() / "VantikoInstaller", root_ / "VantikoInstaller");
    StartServer(std::move(server_args));
  }
  ~LauncherRig() {
    server_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  LauncherRig(const LauncherRig&) = delete;
  LauncherRig& operator=(const LauncherRig&) = delete;

  const fs::path& root() const { return root_; }
  // The launcher folder: the rig's "app" copy of the build tree's launcher unless another was chosen.
  const fs::path& app_dir() const { return app_dir_; }
  // Runs the launcher of another folder (an installed package's), beside which the net helper is put.
  void UseLauncherFolder(const fs::path& folder) {
    fs::copy_file(BinDir() / "Vantiko Net Helper", folder / "Vantiko Net Helper", fs::copy_options::skip_existing);
    app_dir_ = folder;
  }
  fs::path packages_dir() const { return root_ / "packages"; }
  fs::path peer_log() const { return root_ / "peer.log"; }
  fs::path silence_marker() const { return root_ / "installer-silent"; }
  const std::string& server_url() const { return server_url_; }
  // The body bytes the update server has streamed so far (its /sent answer); -1 when it cannot be asked.
  long ServerBytesSent() const {
    auto curl = Start({"/usr/bin/curl", "-s", "-o", (root_ / "sent.txt").string(), server_url_ + "/sent"}, "curl.out");
    if (!curl->Wait(std::chrono::seconds(10)) || curl->exit_code() != 0) return -1;
    return std::atol(ReadFile(root_ / "sent.txt").c_str());
  }
  std::string LauncherOutput() const { return ReadFile(root_ / "launcher.out"); }
  // What the net helper records when the launcher starts it.
  std::string NetHelperRecord() const { return app_dir().string() + "\n-with\nfloat_i\n"; }

  // The server's version answer for `package` of packages_dir(), with its digest, and its signature
  // unless that is empty.
  void SetAnswer(const std::string& version_code, const std::string& package, const std::string& md5, bool forced,
                 const std::string& release_note = "", const std::string& signature = "") const {
    const std::string notes =
        release_note.empty()
            ? "[]"
            : R"([{"ID":1,"SoftwareVersionID":7,"LanguageTypeID":1,"LanguageTypeName":"zh","Content":")" +
                  release_note + "\"}]";
    WriteFile(root_ / "answer.json", R"({"code":0,"data":{"VersionName":"v","VersionCode":")" + version_code +
                                         R"(","DownloadURL":")" + server_url_ + "/packages/" + package +
                                         R"(","HashCode":")" + md5 + R"(","IsForced":)" + (forced ? "true" : "false") +
                                         R"(,"IsDebug":false,"Desc":"","ReleaseNote":)" + notes +
                                         (signature.empty() ? "" : R"(,"Signature":")" + signature + "\"") + "}}");
  }

  // Writes the script as a package of `size` bytes, padded with a hole (the shell stops reading at
  // "exit"), so that a large package costs no disk on the server's side. Returns the package's name.
  std::string MakeInstallerPackage(const InstallerScript& script, size_t size) const {
    const std::string peer = Quoted(root_ / "VantikoInstaller");
    const std::string text =
        "#!/bin/sh\n"
        "VANTIKO_INSTALLER_SCRIPT=" +
        MessageFile("before.txt", script.before) + " " + peer +
        " \"$@\" || exit 1\n"
        ": > " +
        Quoted(silence_marker()) +
        "\n"
        "sleep " +
        std::to_string(script.silence.count()) +
        "\n"
        "VANTIKO_INSTALLER_SCRIPT=" +
        MessageFile("after.txt", script.after) + " " + peer +
        " \"$@\"\n"
        "exit\n";
    const std::string name = "installer-" + std::to_string(size);
    WriteFile(packages_dir() / name, text);
    fs::resize_file(packages_dir() / name, std::max(size, text.size()));
    return name;
  }

  // The launcher's environment: only the rig's folders and server, and this process's display when it
  // has one, so that the launcher's window is presented there.
  std::vector<std::string> Environment() const {
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", root_.string()},
        {"XDG_CACHE_HOME", (root_ / "cache").string()},
        {"XDG_RUNTIME_DIR", (root_ / "run").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
        {"VANTIKO_PEER_LOG", peer_log().string()},
        {"VANTIKO_SERVER_URL", server_url_},
        {"LANG", "zh_CN.UTF-8"},
    };
    for (const char* key : {"DISPLAY", "XAUTHORITY"})
      if (const char* value = std::getenv(key); value != nullptr && *value != '\0') env[key] = value;
    std::vector<std::string> entries;
    for (const auto& [key, value] : env)
      entries.push_back(key + "=" + value);
    return entries;
  }

  // A program run like the launcher: the rig's environment, in root(), its output appended to `log`.
  std::unique_ptr<Child> Start(std::vector<std::string> args, const std::string& log) const {
    const int fd = ::open((root_ / log).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + log);
    std::unique_ptr<Child> child;
    try {
      child = std::make_unique<Child>(std::move(args), Environment(), fd, root_);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    return child;
  }
  // Starts the launcher and follows it until it ends or `limit` has passed. Completed means: it ended by
  // itself with 0 after the installer, which ran the downloaded package. Otherwise its output is printed.
  UpdateRun FollowUpdate(Clock::duration limit) const {
    UpdateRun run;
    auto launcher = StartLauncher();
    const auto deadline = Clock::now() + limit;
    while (!launcher->Wait(std::chrono::milliseconds(20)) && Clock::now() < deadline) {
      const long hwm = launcher->StatusKib("VmHWM:");
      if (hwm > 0) run.hwm_kib = hwm;
    }
    run.completed = launcher->Wait(std::chrono::milliseconds(0)) && launcher->exit_code() == 0 &&
                    fs::exists(silence_marker());
    if (!run.completed) {
      std::fprintf(stderr, "%s", LauncherOutput().c_str());
      return run;
    }
    run.seconds = Millis(launcher->Lifetime()) / 1000;
    run.max_rss_kib = launcher->max_rss_kib();
    return run;
  }

  std::unique_ptr<Child> StartLauncher() const {
    return Start({(app_dir() / "VantikoLauncher").string()}, "launcher.out");
  }

 private:
  static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

  std::string MessageFile(const std::string& name, const std::vector<std::string>& messages) const {
    std::string lines;
    for (const std::string& m : messages)
      lines += m + "\n";
    WriteFile(root_ / name, lines);
    return Quoted(root_ / name);
  }

  void StartServer(std::vector<std::string> args) {
    args.insert(args.end(), {"--port", "0", "--answer", (root_ / "answer.json").string(), "--packages",
                             packages_dir().string()});
    server_ = std::make_unique<test_support::UpdateServerProcess>(args);
    server_url_ = server_->base_url();
  }

  fs::path root_;
  fs::path app_dir_;
  std::unique_ptr<test_support::UpdateServerProcess> server_;
  std::string server_url_;
};

}  // namespace launcher_rig
