#pragma once
// A launcher installation of its own, for a test or a benchmark: a launcher folder holding copies of
// the launcher and the net helper, private temporary, cache, runtime and data folders, the peers' log,
// the installer peer among the packages, and the update server on loopback at an address fixed for the
// installation's life. Launchers run as real child processes with an environment that points only
// there.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/file_digest.h"
#include "support/child_process.h"
#include "support/signing_key.h"
#include "support/test_support.h"
#include "support/update_server_process.h"

namespace test_support {

class LauncherInstallation {
 public:
  // launcher: the launcher program of the build's bin folder to install, as "VantikoLauncher".
  explicit LauncherInstallation(const std::string& launcher = "VantikoLauncher") {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantiko-launcher-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    app_dir_ = root_ / "app";
    for (const char* dir : {"app", "tmp", "cache", "run", "data", "packages"})
      std::filesystem::create_directory(root_ / dir);
    ::chmod((root_ / "run").c_str(), 0700);
    std::filesystem::create_directory(cache_dir());
    ::chmod(cache_dir().c_str(), 0700);
    Copy(launcher, app_dir() / "VantikoLauncher");
    Copy("Vantiko Net Helper", app_dir() / "Vantiko Net Helper");
    Copy("VantikoInstaller", packages_dir() / "VantikoInstaller");
    server_url_ = "http://127.0.0.1:" + std::to_string(port_.port());
  }
  ~LauncherInstallation() {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  LauncherInstallation(const LauncherInstallation&) = delete;
  LauncherInstallation& operator=(const LauncherInstallation&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The launcher folder: the installation's "app" copy of the build's launcher unless another was chosen.
  const std::filesystem::path& app_dir() const { return app_dir_; }
  std::filesystem::path tmp_dir() const { return root_ / "tmp"; }
  std::filesystem::path packages_dir() const { return root_ / "packages"; }
  std::filesystem::path peer_log() const { return root_ / "peer.log"; }
  std::filesystem::path stats_file() const { return root_ / "stats.txt"; }
  std::filesystem::path launcher_output() const { return root_ / "launcher.out"; }
  // The update cache, in the user's cache folder.
  std::filesystem::path cache_dir() const { return root_ / "cache" / "vantiko"; }
  std::filesystem::path installer_cache() const { return cache_dir() / "Vantiko_tempsoftware_installer"; }
  std::filesystem::path update_info_cache() const { return cache_dir() / "Vantiko_updateinfo.txt"; }
  std::filesystem::path partial_record() const { return cache_dir() / "Vantiko_partial.txt"; }
  std::filesystem::path request_log() const { return root_ / "requests.log"; }
  // Every request the server saw: "<ms since it started> <method> <path> <X-Vantiko-Request or ->".
  std::filesystem::path header_log() const { return root_ / "headers.log"; }
  // The launcher's state folder, where its installation id is kept.
  std::filesystem::path state_dir() const { return root_ / ".local/state/vantiko"; }

  // Runs the launcher of another folder (an installed package's), beside which the net helper is put.
  void UseLauncherFolder(const std::filesystem::path& folder) {
    std::filesystem::copy_file(std::filesystem::path(TEST_BIN_DIR) / "Vantiko Net Helper",
                               folder / "Vantiko Net Helper", std::filesystem::copy_options::skip_existing);
    app_dir_ = folder;
  }

  static void Copy(const std::string& peer, const std::filesystem::path& target) {
    std::filesystem::copy_file(std::filesystem::path(TEST_BIN_DIR) / peer, target,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The version answer the server gives; it reads the file at every request, so that it may change
  // while the server runs.
  void SetAnswer(const std::string& answer) const { WriteFile(root_ / "answer.json", answer); }
  // Starts the update server (anew) serving packages_dir() and the answer at server_url(), with faults
  // of update_server's --fault.
  void StartServer(const std::vector<std::string>& faults = {}) {
    server_.reset();
    std::vector<std::string> args = {
        "--port",     std::to_string(port_.port()), "--answer",  (root_ / "answer.json").string(),
        "--packages", packages_dir().string(),      "--stats",   stats_file().string(),
        "--log",      request_log().string(),       "--headers", header_log().string()};
    if (!retry_after_.empty()) args.insert(args.end(), {"--retry-after", retry_after_});
    for (const std::string& fault : faults) {
      args.push_back("--fault");
      args.push_back(fault);
    }
    server_ = std::make_unique<UpdateServerProcess>(args);
  }
  void StartServer(const std::string& answer, const std::vector<std::string>& faults = {}) {
    SetAnswer(answer);
    StartServer(faults);
  }
  void StopServer() { server_.reset(); }
  // The Retry-After that the next server sends with its 503 and 429 answers; empty for none.
  void SetRetryAfter(const std::string& value) { retry_after_ = value; }
  // The address launchers use. The port is held for the installation's life, so that nothing else
  // takes it while no server runs.
  const std::string& server_url() const { return server_url_; }
  std::string package_url(const std::string& name) const { return server_url_ + "/packages/" + name; }

  // A version answer; the package's digest is taken from packages_dir()/package unless given.
  // signed_members: further members of the data object as they are served (SignedMembers::Json()).
  std::string Answer(const std::string& version_code, const std::string& package, bool forced,
                     const std::string& release_note = "", std::string hash = "",
                     const std::string& signed_members = "") const {
    if (hash.empty()) hash = Md5Of(packages_dir() / package);
    std::string notes =
        release_note.empty()
            ? "[]"
            : R"([{"ID":1,"SoftwareVersionID":7,"LanguageTypeID":1,"LanguageTypeName":"zh","Content":")" +
                  release_note + "\"}]";
    return R"({"code":0,"data":{"VersionName":"v","VersionCode":")" + version_code + R"(","DownloadURL":")" +
           package_url(package) + R"(","HashCode":")" + hash + R"(","IsForced":)" + (forced ? "true" : "false") +
           R"(,"IsDebug":false,"Desc":"","ReleaseNote":)" + notes +
           (signed_members.empty() ? "" : "," + signed_members) + "}}";
  }

  static std::string Md5Of(const std::filesystem::path& file) { return net::GetFileMd5(file.string()); }
  // The members `vantiko_sign sign-release` prints for packages_dir()/package as release.
  SignedMembers SignedOf(const std::string& package, const ReleaseToSign& release) const {
    return SignRelease(packages_dir() / package, release);
  }
  // The answer of a release of package signed as it is announced: release N, forced, with the tests' key.
  std::string SignedAnswer(const std::string& version_code, const std::string& package) const {
    return Answer(version_code, package, true, "", "", SignedOf(package, {version_code}).Json());
  }

  // The launcher's environment: only the installation's folders and server, and what SetEnv added.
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

  // A program run like the launcher: the installation's environment, in root(), its output appended
  // to root()/output.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args, const std::string& output,
                                      rlim_t file_size_limit = 0) const {
    return std::make_unique<ChildProcess>(args, Environment(), root_ / output, root_, file_size_limit);
  }
  // A file-size limit (bytes; 0 for none) makes a write past it fail as on a full disk.
  std::unique_ptr<ChildProcess> StartLauncher(rlim_t file_size_limit = 0) const {
    return Start({(app_dir() / "VantikoLauncher").string()}, launcher_output().filename(), file_size_limit);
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
  // The launcher's log for support, in the state folder under the installation's HOME.
  std::string SupportLog() const { return ReadFile(root_ / ".local/state/vantiko/launcher.log"); }

 private:
  std::filesystem::path root_;
  std::filesystem::path app_dir_;
  ReservedPort port_;
  std::unique_ptr<UpdateServerProcess> server_;
  std::string server_url_;
  std::map<std::string, std::string> extra_env_;
  std::string retry_after_;
};

}  // namespace test_support
