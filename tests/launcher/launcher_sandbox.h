#pragma once
// A launcher installation of its own for one test: a launcher folder holding copies of the launcher and
// the net helper, private cache, runtime and data folders, the peers' log, and the update server on
// loopback. Launchers run as real child processes with an environment that points only there.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/signing_key.h"
#include "support/update_server_process.h"
#include "net/file_digest.h"

namespace launcher_test {

namespace fs = std::filesystem;

using test_support::ReadFile;
using test_support::WaitFor;
using test_support::WriteFile;

inline size_t CountLines(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The progress channel that an installer was given (the fifth argument it recorded in the peer log),
// empty when none was. Each installer run has a channel of its own, named at random.
inline std::string RecordedChannel(const std::string& peer_log) {
  static const std::regex kChannel("\n(VantikoLauncher-[0-9a-f]{16})\n");
  std::smatch match;
  return std::regex_search(peer_log, match, kChannel) ? match[1].str() : std::string();
}

// The peer log with each channel name written as "<channel>", for comparing the rest.
inline std::string MaskChannels(const std::string& peer_log) {
  static const std::regex kChannel("VantikoLauncher-[0-9a-f]{16}");
  return std::regex_replace(peer_log, kChannel, "<channel>");
}

// A child process started with a given environment; output to a file. Killed when still running at
// destruction. A file-size limit (bytes; 0 for none) makes a write past it fail as on a full disk.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const fs::path& output, const fs::path& working_dir, rlim_t file_size_limit = 0) {
    std::vector<std::string> env_text;
    for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      if (::chdir(working_dir.c_str()) != 0) ::_exit(126);
      if (file_size_limit != 0) {
        // The write fails with EFBIG instead of the signal ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{file_size_limit, file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit code (128 + signal when killed) once ended within the time-out, else -1.
  int Wait(std::chrono::milliseconds timeout) {
    if (exited_) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_code_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool Running() { return Wait(std::chrono::milliseconds(0)) == -1; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
};

class Sandbox {
 public:
  // launcher: the launcher program of build/bin to install, as "VantikoLauncher".
  explicit Sandbox(const std::string& launcher = "VantikoLauncher") {
    std::string pattern = (fs::temp_directory_path() / "vantiko-launcher-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    for (const char* dir : {"app", "tmp", "cache", "run", "data", "packages"}) fs::create_directory(root_ / dir);
    ::chmod((root_ / "run").c_str(), 0700);
    fs::create_directory(cache_dir());
    ::chmod(cache_dir().c_str(), 0700);
    Copy(launcher, app_dir() / "VantikoLauncher");
    Copy("Vantiko Net Helper", app_dir() / "Vantiko Net Helper");
    Copy("VantikoInstaller", packages_dir() / "VantikoInstaller");
    port_ = FreePort();
    server_url_ = "http://127.0.0.1:" + std::to_string(port_);
  }
  ~Sandbox() {
    server_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  fs::path root() const { return root_; }
  fs::path app_dir() const { return root_ / "app"; }
  fs::path tmp_dir() const { return root_ / "tmp"; }
  fs::path packages_dir() const { return root_ / "packages"; }
  fs::path peer_log() const { return root_ / "peer.log"; }
  fs::path stats_file() const { return root_ / "stats.txt"; }
  fs::path launcher_output() const { return root_ / "launcher.out"; }
  // The update cache, in the user's cache folder.
  fs::path cache_dir() const { return root_ / "cache" / "vantiko"; }
  fs::path installer_cache() const { return cache_dir() / "Vantiko_tempsoftware_installer"; }
  fs::path update_info_cache() const { return cache_dir() / "Vantiko_updateinfo.txt"; }
  fs::path partial_record() const { return cache_dir() / "Vantiko_partial.txt"; }
  fs::path request_log() const { return root_ / "requests.log"; }

  static void Copy(const std::string& peer, const fs::path& target) {
    fs::copy_file(fs::path(TEST_BIN_DIR) / peer, target, fs::copy_options::overwrite_existing);
  }

  // Starts the update server answering `answer` (written to a file) and serving packages_dir(), at
  // server_url(), which is fixed for the sandbox's life.
  void StartServer(const std::string& answer, const std::vector<std::string>& faults = {}) {
    server_.reset();
    WriteFile(root_ / "answer.json", answer);
    std::vector<std::string> args = {"--port", std::to_string(port_), "--answer", (root_ / "answer.json").string(),
                                     "--packages", packages_dir().string(), "--stats", stats_file().string(),
                                     "--log", request_log().string()};
    for (const std::string& fault : faults) {
      args.push_back("--fault");
      args.push_back(fault);
    }
    server_ = std::make_unique<test_support::UpdateServerProcess>(args);
  }
  void StopServer() { server_.reset(); }
  // The address launchers use; no server may be listening there (yet).
  std::string server_url() const { return server_url_; }
  std::string package_url(const std::string& name) const { return server_url_ + "/packages/" + name; }

  // A version answer; the package's digest is taken from packages_dir()/package unless given. A
  // signature is a JSON value, the member's text as it is served; empty leaves the member out.
  std::string Answer(const std::string& version_code, const std::string& package, bool forced,
                     const std::string& release_note = "", std::string hash = "",
                     const std::string& signature = "") const {
    if (hash.empty()) hash = Md5Of(packages_dir() / package);
    std::string notes = release_note.empty()
                            ? "[]"
                            : R"([{"ID":1,"SoftwareVersionID":7,"LanguageTypeID":1,"LanguageTypeName":"zh","Content":")" +
                                  release_note + "\"}]";
    return R"({"code":0,"data":{"VersionName":"v","VersionCode":")" + version_code + R"(","DownloadURL":")" +
           package_url(package) + R"(","HashCode":")" + hash + R"(","IsForced":)" + (forced ? "true" : "false") +
           R"(,"IsDebug":false,"Desc":"","ReleaseNote":)" + notes +
           (signature.empty() ? "" : R"(,"Signature":)" + signature) + "}}";
  }

  // A loopback port that nothing listens on right now.
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(address.sin_port);
  }

  static std::string Md5Of(const fs::path& file) { return net::GetFileMd5(file.string()); }
  // The tests' signature of packages_dir()/package as the answer's JSON string.
  std::string SignatureOf(const std::string& package) const {
    return "\"" + test_support::SignFile(packages_dir() / package) + "\"";
  }

  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", root_.string()},
        {"TMPDIR", tmp_dir().string()},
        {"XDG_CACHE_HOME", (root_ / "cache").string()},
        {"XDG_RUNTIME_DIR", (root_ / "run").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
        {"VANTIKO_PEER_LOG", peer_log().string()},
        {"VANTIKO_SERVER_URL", server_url_},
        {"LANG", "zh_CN.UTF-8"},
    };
    for (const auto& [key, value] : extra_env_) env[key] = value;
    return env;
  }
  void SetEnv(const std::string& key, const std::string& value) { extra_env_[key] = value; }

  std::unique_ptr<Process> StartLauncher(rlim_t file_size_limit = 0) const {
    return std::make_unique<Process>(std::vector<std::string>{(app_dir() / "VantikoLauncher").string()}, Environment(),
                                     launcher_output(), root_, file_size_limit);
  }

  std::string PeerLog() const { return ReadFile(peer_log()); }
  std::string Stats() const { return ReadFile(stats_file()); }
  // The Range header of every package request the server saw ("-" for none), one per line.
  std::string PackageRanges() const {
    std::istringstream lines(ReadFile(request_log()));
    std::string ranges;
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("/packages/")) ranges += line.substr(line.find(' ') + 1) + "\n";
    return ranges;
  }
  std::string LauncherOutput() const { return ReadFile(launcher_output()); }
  // The launcher's log for support, in the state folder under the sandbox's HOME.
  std::string SupportLog() const { return ReadFile(root_ / ".local/state/vantiko/launcher.log"); }

 private:
  fs::path root_;
  std::unique_ptr<test_support::UpdateServerProcess> server_;
  int port_ = 0;
  std::string server_url_;
  std::map<std::string, std::string> extra_env_;
};

}  // namespace launcher_test
