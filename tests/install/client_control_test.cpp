/*
 * Runs StopClientProcess against real child processes. The fixture copies the peer program under
 * an image name of its own, StartClient spawns it and returns once its window can be found, and
 * Stop makes the call under test while collecting what it writes to stderr. The tests then judge
 * the outcome by the elapsed time, the children's exit codes and the log named in the environment,
 * which the constructor sets before a client is spawned.
 */
#include "install/client_control.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <deque>

#include "install_test_support.h"
#include "platform/copy_data.h"
#include "platform/process.h"

namespace install {
namespace {

using namespace std::chrono_literals;

// Real client peers under image names and window classes of this test alone, with endpoints in a
// private runtime folder.
class StopClientTest : public ::testing::Test {
 protected:
  StopClientTest() {
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ::setenv("VANTIKO_PEER_LOG", log_.c_str(), 1);
    install_test::CopyPeer("VantikoClient", temp_ / target_.image_name);
  }
  ~StopClientTest() override {
    // Some tests leave a client running on purpose. A negative result means it has not exited yet,
    // so it is terminated, and the second wait lets it end before the temporary folders go, as
    // members are destroyed after this body.
    for (platform::ChildProcess& client : clients_) {
      if (client.WaitForExit(0ms) < 0) platform::ProcessHandle::Open(client.pid()).Terminate();
      client.WaitForExit(5s);
    }
  }

  platform::ChildProcess& StartClient(const std::string& image, const std::string& window_class,
                                      std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--class", window_class};
    args.insert(args.end(), extra.begin(), extra.end());
    clients_.push_back(platform::ChildProcess::Spawn(temp_ / image, args));
    EXPECT_TRUE(clients_.back().valid());
    EXPECT_TRUE(install_test::WaitFor([&] { return platform::FindCopyDataWindow(window_class); }));
    return clients_.back();
  }

  bool Stop(std::string* output) {
    ::testing::internal::CaptureStderr();
    bool stopped = StopClientProcess(target_);
    *output = ::testing::internal::GetCapturedStderr();
    return stopped;
  }

  install_test::TempFolder temp_;
  install_test::TempFolder runtime_;
  std::string log_ = temp_ / "peer.log";
  ClientTarget target_{install_test::UniqueName("VantikoClient"), install_test::UniqueName("VantikoBasic")};
  std::deque<platform::ChildProcess> clients_;  // references stay valid as clients are added
};

TEST_F(StopClientTest, NoClientRunning) {
  // A client under a name that differs only in letter case is not the client.
  std::string lower = target_.image_name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  install_test::CopyPeer("VantikoClient", temp_ / lower);
  // Shares the target's window class, so the image name alone sets this client apart from the
  // target.
  platform::ChildProcess& other = StartClient(lower, target_.window_class, {"--ignore-close"});

  std::string output;
  EXPECT_TRUE(Stop(&output));
  EXPECT_EQ(output, "");
  EXPECT_EQ(install_test::ReadFile(log_).find("received"), std::string::npos);  // nothing was sent
  EXPECT_EQ(other.WaitForExit(0ms), -1);
}

TEST_F(StopClientTest, ClientThatClosesIsNotTerminated) {
  platform::ChildProcess& client = StartClient(target_.image_name, target_.window_class);

  std::string output;
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(Stop(&output));
  // Sitting out the whole wait would fail here: the call has to return once the client has gone.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, kClientExitWait);
  EXPECT_EQ(output, "找到进程: " + target_.image_name + "\n");
  EXPECT_EQ(client.WaitForExit(5s), 0);  // ended by itself
  // The pattern ends in a backslash, the digit 0 and a newline; a real NUL would cut the literal
  // short.
  EXPECT_NE(install_test::ReadFile(log_).find("received 0 close\\0\n"), std::string::npos);
}

TEST_F(StopClientTest, ClientThatIgnoresCloseIsTerminatedAfterOneSecond) {
  platform::ChildProcess& client = StartClient(target_.image_name, target_.window_class, {"--ignore-close"});

  std::string output;
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(Stop(&output));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, kClientExitWait);
  EXPECT_EQ(client.WaitForExit(5s), 128 + 9);  // SIGKILL
  EXPECT_NE(install_test::ReadFile(log_).find("received 0 close\\0\n"), std::string::npos);
}

TEST_F(StopClientTest, OnlyTheFirstOfTwoClientsIsHandled) {
  platform::ChildProcess& first = StartClient(target_.image_name, target_.window_class, {"--ignore-close"});
  // Needs a window class of its own: with the shared one, StartClient would find the first
  // client's window and return too early.
  platform::ChildProcess& second = StartClient(target_.image_name, install_test::UniqueName("VantikoBasic"));
  // The client with the lower pid is the one handled; pids can wrap around, so start order does
  // not decide it.
  platform::ChildProcess& lower = first.pid() < second.pid() ? first : second;
  platform::ChildProcess& higher = first.pid() < second.pid() ? second : first;

  std::string output;
  EXPECT_TRUE(Stop(&output));
  // Any exit code will do, since either peer may have the lower pid and just one of them ignores
  // the close.
  EXPECT_GE(lower.WaitForExit(5s), 0);
  EXPECT_EQ(higher.WaitForExit(0ms), -1);
}

}  // namespace
}  // namespace install
