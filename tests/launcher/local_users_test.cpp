// Another account on the same machine against the real launcher process: nothing it can put in shared
// folders, in the launcher's channel or among the running processes decides what the launcher runs,
// stops it or ends its single instance.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher_sandbox.h"
#include "support/require.h"
#include "support/stranger.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::ReadFile;
using launcher_test::Sandbox;
using launcher_test::WaitFor;
using launcher_test::WriteFile;
using test_support::GiveToStranger;
using namespace std::chrono_literals;

std::string NetHelperRecord(const Sandbox& sandbox) { return sandbox.app_dir().string() + "\n-with\nfloat_i\n"; }

class LocalUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to act as another user";
    // The stranger's program leaves a mark when it runs, whoever runs it.
    WriteFile(planted_, "#!/bin/sh\ntouch '" + marker_.string() + "'\n");
    ::chmod(planted_.c_str(), 0755);
  }

  // The server announces nothing newer: a launcher that is not misled starts the client and ends.
  void ExpectTheClientStartsAndNothingPlantedRuns() {
    sandbox_.StartServer(sandbox_.Answer(test_support::BuildVersionCode(), "VantikoInstaller", false));
    auto launcher = sandbox_.StartLauncher();
    EXPECT_EQ(launcher->Wait(10s), 0) << sandbox_.LauncherOutput();
    EXPECT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == NetHelperRecord(sandbox_); })) << sandbox_.PeerLog();
    EXPECT_FALSE(fs::exists(marker_));
    EXPECT_TRUE(sandbox_.Stats().empty());
  }

  // A forced release whose package and digest are the stranger's program.
  std::string PlantedAnswer() { return sandbox_.Answer("1300", "planted", true); }

  void Plant(const fs::path& folder, bool with_installer) {
    fs::create_directories(folder);
    WriteFile(folder / "Vantiko_updateinfo.txt", PlantedAnswer());
    if (with_installer) fs::copy_file(planted_, folder / "Vantiko_tempsoftware_installer");
  }

  Sandbox sandbox_;
  fs::path planted_ = sandbox_.packages_dir() / "planted";
  fs::path marker_ = sandbox_.root() / "planted-program-ran";
};

TEST_F(LocalUsersTest, UpdateCachePlantedInTheSharedTemporaryFolderIsIgnored) {
  // The shared folder, as /tmp is: sticky and writable by all.
  ::chmod(sandbox_.tmp_dir().c_str(), 01777);
  for (bool with_installer : {true, false}) {
    Plant(sandbox_.tmp_dir(), with_installer);
    for (const auto& entry : fs::directory_iterator(sandbox_.tmp_dir())) GiveToStranger(entry.path());
    ExpectTheClientStartsAndNothingPlantedRuns();
    fs::remove(sandbox_.peer_log());
    for (const auto& entry : fs::directory_iterator(sandbox_.tmp_dir())) fs::remove(entry.path());
  }
}

// Cache folders and files that the stranger made or can write: each counts as absent.
struct CacheCase {
  const char* name;
  std::function<void(const fs::path& cache)> spoil;
};

void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class SpoiledCacheTest : public LocalUsersTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(SpoiledCacheTest, PlantedCacheNeverRuns) {
  Plant(sandbox_.cache_dir(), true);
  GetParam().spoil(sandbox_.cache_dir());
  ExpectTheClientStartsAndNothingPlantedRuns();
  // The launcher's own files went elsewhere; the planted ones stay as they were.
  EXPECT_EQ(ReadFile(sandbox_.update_info_cache()), PlantedAnswer());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpoiledCacheTest,
    ::testing::Values(CacheCase{"FolderOfTheStranger",
                                [](const fs::path& cache) {
                                  for (const auto& entry : fs::directory_iterator(cache)) GiveToStranger(entry.path());
                                  GiveToStranger(cache);
                                }},
                      CacheCase{"FolderOthersCanWrite", [](const fs::path& cache) { ::chmod(cache.c_str(), 0777); }},
                      CacheCase{"FilesOfTheStranger",
                                [](const fs::path& cache) {
                                  for (const auto& entry : fs::directory_iterator(cache)) GiveToStranger(entry.path());
                                }},
                      CacheCase{"FilesOthersCanWrite",
                                [](const fs::path& cache) {
                                  for (const auto& entry : fs::directory_iterator(cache))
                                    ::chmod(entry.path().c_str(), 0666);
                                }},
                      CacheCase{
                          "LinksToTheStrangersFiles",
                          [](const fs::path& cache) {
                            for (const char* name : {"Vantiko_updateinfo.txt", "Vantiko_tempsoftware_installer"}) {
                              fs::rename(cache / name, cache.parent_path() / name);
                              fs::create_symlink(cache.parent_path() / name, cache / name);
                            }
                          }}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

TEST_F(LocalUsersTest, FifoAsTheUpdateInfoFileBlocksNothing) {
  ASSERT_EQ(::mkfifo(sandbox_.update_info_cache().c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(sandbox_.installer_cache().c_str(), 0600), 0);
  ExpectTheClientStartsAndNothingPlantedRuns();
  // The instance lock was let go: the next start runs its own course.
  fs::remove(sandbox_.peer_log());
  ExpectTheClientStartsAndNothingPlantedRuns();
}

// The stranger runs a program of the client's name; the launcher stops only the user's own client, so
// the forced update goes on as if no client ran, and the stranger's program is left alone.
TEST_F(LocalUsersTest, StrangersProcessNamedLikeTheClientIsNeitherStoppedNorInTheWay) {
  // A folder the stranger can reach (the sandbox is private to the test's user).
  std::string pattern = (fs::temp_directory_path() / "vantiko-stranger-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  ::chmod(folder.c_str(), 0755);
  fs::copy_file("/bin/sleep", folder / "VantikoClient");
  {
    launcher_test::Process client(test_support::AsStranger({(folder / "VantikoClient").string(), "60"}), {},
                                  sandbox_.root() / "client.out", "/");
    ASSERT_TRUE(
        WaitFor([&] { return ReadFile("/proc/" + std::to_string(client.pid()) + "/comm") == "VantikoClient\n"; }));
    WriteFile(sandbox_.root() / "script.txt", R"({"Name":"InstallSilence","Style":3,"Param":0})"
                                              "\n");
    sandbox_.SetEnv("VANTIKO_INSTALLER_SCRIPT", (sandbox_.root() / "script.txt").string());
    sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "VantikoInstaller", true));
    auto launcher = sandbox_.StartLauncher();
    EXPECT_EQ(launcher->Wait(15s), 0) << sandbox_.LauncherOutput();
    EXPECT_EQ(sandbox_.LauncherOutput().find("VantikoClient"), std::string::npos) << sandbox_.LauncherOutput();
    EXPECT_NE(launcher_test::RecordedChannel(sandbox_.PeerLog()), "") << "the installer never ran";
    EXPECT_TRUE(sandbox_.Stats().empty());
    EXPECT_TRUE(client.Running());
  }
  fs::remove_all(folder);
}

// With no $XDG_RUNTIME_DIR the launcher's meeting place is /tmp/vantiko-<uid>; when the stranger holds
// that name, the launcher meets in its cache folder instead, and one instance still means one.
class SquattedRuntimeFolderTest : public LocalUsersTest {
 protected:
  void SetUp() override {
    LocalUsersTest::SetUp();
    if (IsSkipped()) return;
    if (fs::exists(fs::symlink_status(shared_))) {
      kept_ = shared_.string() + ".kept-by-test";
      fs::rename(shared_, kept_);
    }
  }
  void TearDown() override {
    fs::remove_all(shared_);
    if (!kept_.empty()) fs::rename(kept_, shared_);
  }

  // A second start finds the first launcher running and ends at once, saying so in the support log.
  void ExpectASecondStartToDefer(launcher_test::Process& first) {
    auto second = sandbox_.StartLauncher();
    EXPECT_EQ(second->Wait(test_support::kHangGuard), 0);
    EXPECT_NE(sandbox_.SupportLog().find("[" + std::to_string(second->pid()) +
                                         "] another launcher runs: asked it to start the client\n"),
              std::string::npos)
        << sandbox_.SupportLog();
    EXPECT_TRUE(first.Running());
  }

  const fs::path shared_ = "/tmp/vantiko-" + std::to_string(::geteuid());
  fs::path kept_;
};

TEST_F(SquattedRuntimeFolderTest, SingleInstanceHolds) {
  const fs::path strangers = sandbox_.root() / "strangers-folder";
  const std::vector<std::pair<const char*, std::function<void()>>> squats = {{"folder of the stranger",
                                                                              [&] {
                                                                                fs::create_directory(shared_);
                                                                                GiveToStranger(shared_);
                                                                              }},
                                                                             {"folder others can write",
                                                                              [&] {
                                                                                fs::create_directory(shared_);
                                                                                ::chmod(shared_.c_str(), 0777);
                                                                              }},
                                                                             {"link to the stranger's folder", [&] {
                                                                                fs::create_directory(strangers);
                                                                                GiveToStranger(strangers);
                                                                                fs::create_directory_symlink(strangers,
                                                                                                             shared_);
                                                                              }}};
  sandbox_.SetEnv("XDG_RUNTIME_DIR", "");
  for (const auto& [name, squat] : squats) {
    SCOPED_TRACE(name);
    squat();
    auto first = sandbox_.StartLauncher();  // no server: it stays, hidden, for its re-check
    ASSERT_TRUE(WaitFor([&] { return fs::exists(sandbox_.cache_dir() / "run" / "VantikoLauncher.sock"); }))
        << sandbox_.LauncherOutput();
    ExpectASecondStartToDefer(*first);
    EXPECT_TRUE(fs::is_empty(fs::is_symlink(shared_) ? strangers : shared_));
    first.reset();
    fs::remove_all(sandbox_.cache_dir() / "run");
    fs::remove_all(shared_);
    fs::remove_all(strangers);
  }
}

// Every runtime folder unusable (the shared one squatted, the cache folder the stranger's): one
// instance still holds.
TEST_F(SquattedRuntimeFolderTest, NoUsableRuntimeFolderAtAllStillHoldsOneInstance) {
  fs::create_directory(shared_);
  GiveToStranger(shared_);
  const fs::path strangers_cache = sandbox_.root() / "strangers-cache";
  fs::create_directories(strangers_cache / "vantiko");
  GiveToStranger(strangers_cache / "vantiko");
  sandbox_.SetEnv("XDG_RUNTIME_DIR", "");
  sandbox_.SetEnv("XDG_CACHE_HOME", strangers_cache.string());
  auto first = sandbox_.StartLauncher();  // no server: it stays, hidden, for its re-check
  ASSERT_TRUE(WaitFor([&] { return sandbox_.PeerLog() == NetHelperRecord(sandbox_); })) << sandbox_.LauncherOutput();
  ExpectASecondStartToDefer(*first);
  // Once the first is gone, the next start is the first instance again.
  first.reset();
  sandbox_.StartServer(sandbox_.Answer(test_support::BuildVersionCode(), "VantikoInstaller", false));
  auto third = sandbox_.StartLauncher();
  EXPECT_EQ(third->Wait(test_support::kHangGuard), 0);
  EXPECT_EQ(sandbox_.SupportLog().find("[" + std::to_string(third->pid()) + "] another launcher runs"),
            std::string::npos);
}

// A killed launcher leaves its progress channel and its folder for one run behind; the next start
// removes them, but nothing of the stranger's, nothing that is not the launcher's, and nothing that a
// process of the user still holds.
TEST_F(LocalUsersTest, LeftoversOfKilledLaunchersGoAtTheNextStartAndNothingElse) {
  const std::string tag = std::to_string(::getpid());
  auto channel = [&](const std::string& name) {
    const std::string path = "/dev/shm/" + name;
    WriteFile(path, "left over");
    ::chmod(path.c_str(), 0600);
    return fs::path(path);
  };
  auto folder = [&](const std::string& name) {
    const fs::path path = "/tmp/" + name;
    fs::create_directory(path);
    WriteFile(path / "Vantiko_tempsoftware_installer", "left over");
    return path;
  };
  auto channel_name = [&](unsigned kind) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08x%08x", kind, static_cast<unsigned>(::getpid()));
    return "VantikoLauncher-" + std::string(digits);
  };
  const fs::path stale_channel = channel(channel_name(0xa));
  const fs::path held_channel = channel(channel_name(0xb));
  const fs::path strangers_channel = channel(channel_name(0xc));
  GiveToStranger(strangers_channel);
  const fs::path other_channel = channel("VantikoLauncher-not-a-channel-" + tag);
  // mkdtemp's six characters.
  auto folder_name = [&](char kind) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%c%05u", kind, static_cast<unsigned>(::getpid()) % 100000);
    return "vantiko-update-" + std::string(suffix);
  };
  const fs::path stale_folder = folder(folder_name('a'));
  const fs::path strangers_folder = folder(folder_name('b'));
  GiveToStranger(strangers_folder);
  const fs::path held_folder = folder(folder_name('c'));
  // Still used: a channel a process holds open, a folder a process works in.
  launcher_test::Process holder(
      {"/bin/sh", "-c",
       "exec 3<'" + held_channel.string() + "'; cd '" + held_folder.string() + "'; echo ready; exec /bin/sleep 60"},
      {}, sandbox_.root() / "holder.out", sandbox_.root());
  ASSERT_TRUE(WaitFor([&] { return ReadFile(sandbox_.root() / "holder.out") == "ready\n"; }));

  ExpectTheClientStartsAndNothingPlantedRuns();
  EXPECT_FALSE(fs::exists(stale_channel));
  EXPECT_FALSE(fs::exists(stale_folder));
  for (const fs::path& kept : {held_channel, strangers_channel, other_channel, held_folder, strangers_folder}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
    fs::remove_all(kept);
  }
}

// A state folder that others can write gets no log: they could swap it for one of their own.
TEST_F(LocalUsersTest, AStateFolderOthersCanWriteGetsNoLog) {
  const fs::path open = sandbox_.root() / "open-state";
  fs::create_directories(open);
  ::chmod(open.c_str(), 0777);
  sandbox_.SetEnv("XDG_STATE_HOME", open.string());
  ExpectTheClientStartsAndNothingPlantedRuns();
  EXPECT_FALSE(fs::exists(open / "vantiko/launcher.log"));
}

// An installer written as a shell script (launcher_test::InstallerScript), served as the release's
// package, which records its arguments like the installer peer.
class ScriptedInstallerTest : public LocalUsersTest {
 protected:
  void RunUpdateWith(const std::string& body) {
    WriteFile(sandbox_.packages_dir() / "scripted", launcher_test::InstallerScript("\"$VANTIKO_PEER_LOG\"", body));
    sandbox_.StartServer(sandbox_.Answer(test_support::NewerVersionCode(), "scripted", true));
    launcher_ = sandbox_.StartLauncher();
  }

  // A shell command line that runs command as the stranger.
  static std::string StrangerCommand(const std::string& command) {
    std::string line;
    for (const std::string& word : test_support::AsStranger({})) line += word + " ";
    return line + command;
  }

  std::string Channel() const { return launcher_test::RecordedChannel(sandbox_.PeerLog()); }

  std::unique_ptr<launcher_test::Process> launcher_;
};

TEST_F(ScriptedInstallerTest, ChannelIsPrivateNewForTheRunAndGoneAfterIt) {
  // The fixed name of earlier releases, taken by the stranger both ways: it plays no part any more.
  // (Removed again at once: launchers of earlier builds on this machine would stall on it.)
  const std::string old_name = "/dev/shm/VantikoLauncher";
  WriteFile(old_name, "");
  GiveToStranger(old_name);
  ::chmod(old_name.c_str(), 0600);
  const fs::path opened = sandbox_.root() / "stranger-opened-the-channel";
  RunUpdateWith("if " + StrangerCommand("/bin/sh -c 'exec 3<>\"$0\"' \"$CHANNEL\"") + " 2>/dev/null; then touch '" +
                opened.string() + "'; fi");
  ASSERT_TRUE(WaitFor([&] { return !Channel().empty(); })) << sandbox_.LauncherOutput();
  fs::remove(old_name);
  EXPECT_EQ(launcher_->Wait(15s), 0) << sandbox_.LauncherOutput();
  EXPECT_FALSE(fs::exists(opened));
  EXPECT_FALSE(fs::exists("/dev/shm/" + Channel()));
  EXPECT_TRUE(sandbox_.Stats().empty());
}

TEST_F(ScriptedInstallerTest, RegionTruncatedByTheInstallerEndsNothing) {
  RunUpdateWith("truncate -s 0 \"$CHANNEL\"; sleep 0.1");
  EXPECT_EQ(launcher_->Wait(15s), 0) << sandbox_.LauncherOutput();
}

TEST_F(ScriptedInstallerTest, HugeMessageWithoutAZeroKeepsMemoryFlat) {
  const fs::path taken = sandbox_.root() / "taken";
  // 100 MB without a zero behind the first byte, then the first byte, as a message is written; then
  // a bounded wait for the launcher to take it out of the slot.
  RunUpdateWith(
      "head -c 102400000 /dev/zero | tr '\\0' x | dd of=\"$CHANNEL\" bs=1M seek=1 oflag=seek_bytes "
      "conv=notrunc status=none\n"
      "printf x | dd of=\"$CHANNEL\" conv=notrunc status=none\n"
      "i=0; while [ \"$(head -c1 \"$CHANNEL\" | od -An -tx1)\" != ' 00' ] && [ $i -lt 400 ]; do\n"
      "  sleep 0.05; i=$((i+1)); done\n"
      "touch '" +
      taken.string() + "'");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(taken); }, 60s)) << sandbox_.LauncherOutput();
  const std::string status = ReadFile("/proc/" + std::to_string(launcher_->pid()) + "/status");
  const size_t at = status.find("VmHWM:");
  ASSERT_NE(at, std::string::npos) << "the launcher ended: " << sandbox_.LauncherOutput();
  // The message is unreadable, and the launcher's peak stays far below the message's size.
  EXPECT_LT(std::stol(status.substr(at + 6)), 64 * 1024) << status;
  EXPECT_TRUE(launcher_->Running());
}

}  // namespace
