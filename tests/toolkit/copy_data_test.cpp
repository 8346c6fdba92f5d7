/*
 * Exercises the copy-data frame reader alone, then whole requests over a Unix socket. The socket
 * tests point XDG_RUNTIME_DIR at a fresh folder before anything binds or sends, because the
 * endpoint's path follows from it. A message loop must run on the thread that bound the endpoint
 * for requests to be answered, so servers live in a forked process or in a ServingThread.
 * SendCopyData plays the well-behaved client and RawPeer the one that stops, hangs up or lies
 * about its size. The expected answers are sums of dwData and payload length, so one number proves
 * that both arrived.
 */
#include "platform/copy_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "platform/copy_data_frame.h"
#include "support/test_support.h"
#include "toolkit/loop/loop_fd_watcher.h"
#include "toolkit/loop/message_loop.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kClass[] = "VantikoTest";

// Each test gets its own runtime folder.
class CopyDataTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/copydata-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string SocketPath() const { return dir_ + "/" + kClass + ".sock"; }

  std::string dir_;
};

// Turns a WM_CLOSE posted from another thread into PostQuitMessage on the loop's own thread, which
// is what ends RunMessageLoop there.
struct QuitOnClose final : toolkit::IMessageHandler {
  LRESULT HandleMessage(UINT msg, WPARAM, LPARAM) override {
    if (msg == toolkit::WM_CLOSE) toolkit::PostQuitMessage(0);
    return 0;
  }
};

// An endpoint served by the loop of its own thread; the handler answers dwData + payload size.
class ServingThread {
 public:
  explicit ServingThread(const std::string& class_name = kClass) {
    std::promise<bool> bound;
    auto result = bound.get_future();
    // Started in the constructor body, when mutex_ and calls_ already exist although they are
    // declared after thread_. The thread writes hwnd_ before it sets the promise and the
    // constructor waits for that, so the destructor can read hwnd_ without a lock.
    thread_ = std::thread([this, class_name, bound = std::move(bound)]() mutable {
      toolkit::LoopFdWatcher watcher;
      QuitOnClose window;
      hwnd_ = toolkit::RegisterWindow(&window);
      auto server = CopyDataServer::Bind(class_name, watcher, [this](uint64_t dw_data, std::string_view payload) {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(dw_data, payload);
        return dw_data + payload.size();
      });
      bound.set_value(server != nullptr);
      // After a failed Bind the loop is skipped and the thread ends by itself, so the join in the
      // destructor does not depend on WM_CLOSE being handled.
      if (server) toolkit::RunMessageLoop();
      server.reset();
      toolkit::UnregisterWindow(hwnd_);
    });
    bound_ = result.get();
  }
  ~ServingThread() {
    toolkit::PostMessage(hwnd_, toolkit::WM_CLOSE, 0, 0);
    thread_.join();
  }
  bool bound() const { return bound_; }
  std::vector<std::pair<uint64_t, std::string>> calls() {
    // Returns a copy made under the lock, so a test can walk it while the loop thread goes on
    // appending.
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::thread thread_;
  HWND hwnd_ = 0;
  bool bound_ = false;
  std::mutex mutex_;
  std::vector<std::pair<uint64_t, std::string>> calls_;
};

// A peer that speaks raw bytes to the endpoint.
class RawPeer {
 public:
  explicit RawPeer(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // string::copy adds no terminator; the zeroed addr and the byte held back by the -1 supply it.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~RawPeer() { Close(); }
  void Write(std::string_view bytes) {
    // The endpoint may already have closed its side. MSG_NOSIGNAL makes that a failed expectation
    // instead of a SIGPIPE that ends the test program.
    EXPECT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // True when the endpoint closed the connection without answering, within the time given.
  bool ClosedWithoutAnswer(std::chrono::milliseconds within) {
    pollfd pfd{fd_, POLLIN, 0};
    // A timeout gives 0 and so false. An answer makes the descriptor readable too, but then recv
    // returns 1, which is also false.
    if (poll(&pfd, 1, static_cast<int>(within.count())) != 1) return false;
    char byte;
    return recv(fd_, &byte, 1, 0) <= 0;  // end of stream, or a reset when our bytes were left unread
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    // Close runs again in the destructor. Without the -1 it could close a descriptor that the
    // server thread has since been given under the same number.
    fd_ = -1;
  }

 private:
  int fd_;
};

// A frame header announcing any size.
std::string Header(uint64_t dw_data, uint32_t size) {
  // An empty frame is just the 12-byte header: dwData in bytes 0 to 7, the size in 8 to 11, lowest
  // byte first. Size 0x80000000 becomes 00 00 00 80, with no need to build such a payload.
  std::string header = EncodeCopyDataFrame(dw_data, "");
  for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<char>(size >> (8 * i));
  return header;
}

TEST(CopyDataFrame, ReadsFramesInAnyPiecesAndRefusesOversizedOnes) {
  using Status = CopyDataFrameReader::Status;
  // The explicit length keeps the zero byte; built from the bare literal, the string would stop at
  // "Run".
  const std::string run("Run\0", 4);
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t piece;
    Status expected;
    std::string payload;
  };
  // The cuts follow from the 12-byte header: 11 bytes leave it one short, and 14 bytes leave two
  // of the payload, "Ru", visible while the status is still kNeedMore. In the "tail" case the
  // frame is 16 bytes, so the third piece of 7 starts at 14 and carries the frame's end and the
  // extra bytes together.
  const Case cases[] = {
      {"whole frame at once", EncodeCopyDataFrame(0x0102030405060708, run), 1000, Status::kComplete, run},
      {"byte by byte", EncodeCopyDataFrame(0x0102030405060708, run), 1, Status::kComplete, run},
      {"empty payload", EncodeCopyDataFrame(0x0102030405060708, ""), 5, Status::kComplete, ""},
      {"largest payload", EncodeCopyDataFrame(0x0102030405060708, std::string(kMaxCopyDataPayload, 'p')), 4096,
       Status::kComplete, std::string(kMaxCopyDataPayload, 'p')},
      {"bytes past the frame are not taken", EncodeCopyDataFrame(0x0102030405060708, run) + "tail", 7,
       Status::kComplete, run},
      {"truncated header", EncodeCopyDataFrame(0x0102030405060708, run).substr(0, 11), 3, Status::kNeedMore, ""},
      {"truncated payload", EncodeCopyDataFrame(0x0102030405060708, run).substr(0, 14), 3, Status::kNeedMore, "Ru"},
      {"one byte too large", Header(0x0102030405060708, kMaxCopyDataPayload + 1) + "xx", 4, Status::kInvalid, ""},
      {"size with the top bit set", Header(0x0102030405060708, 0x80000000u), 12, Status::kInvalid, ""},
  };
  for (const auto& c : cases) {
    CopyDataFrameReader reader;
    // Feeding does not stop at kComplete or kInvalid, so the bytes after an oversized header also
    // show that a refused frame stays refused.
    for (std::size_t at = 0; at < c.bytes.size(); at += c.piece)
      reader.Feed(std::string_view(c.bytes).substr(at, c.piece));
    EXPECT_EQ(reader.status(), c.expected) << c.name;
    EXPECT_EQ(reader.payload(), c.payload) << c.name;
    if (c.expected == Status::kComplete) {
      EXPECT_EQ(reader.dw_data(), 0x0102030405060708u) << c.name;
      EXPECT_EQ(reader.Missing(), 0u) << c.name;
    }
  }
  const unsigned char answer[] = {0x2a, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(DecodeLittleEndian64(answer), 0x800000000000002au);
  EXPECT_EQ(EncodeCopyDataAnswer(0x800000000000002au), std::string(reinterpret_cast<const char*>(answer), 8));
}

TEST_F(CopyDataTest, RoundTripBetweenTwoProcesses) {
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the receiving process: its window thread serves the endpoint until dwData 99
    toolkit::LoopFdWatcher watcher;
    // The extra 1 is given only for the exact four bytes including the zero: 0 * 100000 + 4 + 1 =
    // 5. A payload cut at the zero byte would give 3.
    auto server = CopyDataServer::Bind(kClass, watcher, [](uint64_t dw_data, std::string_view payload) -> uint64_t {
      if (dw_data == 99) toolkit::PostQuitMessage(0);
      return dw_data * 100000 + payload.size() + (payload == std::string_view("Run\0", 4) ? 1 : 0);
    });
    const char status = server ? 1 : 0;
    // Reports only after Bind, so the parent cannot connect too early. _exit keeps the child from
    // returning into the test runner and removing the folder in TearDown.
    if (write(ready[1], &status, 1) != 1 || !server) _exit(2);
    toolkit::RunMessageLoop();
    server.reset();
    _exit(0);
  }
  // With its own write end closed, the parent reads end of file if the child dies before
  // reporting; otherwise the read would block forever.
  close(ready[1]);
  char status = 0;
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  close(ready[0]);
  ASSERT_EQ(status, 1);

  struct stat st;
  ASSERT_EQ(stat(SocketPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(FindCopyDataWindow(kClass));
  EXPECT_EQ(SendCopyData(kClass, 0, std::string_view("Run\0", 4)), 5u);
  EXPECT_EQ(SendCopyData(kClass, 3, std::string(kMaxCopyDataPayload, 'a')), 300000u + kMaxCopyDataPayload);
  EXPECT_EQ(SendCopyData(kClass, 3, std::string(kMaxCopyDataPayload + 1, 'a')), std::nullopt);
  // The handler asks the loop to quit before it returns, yet the answer 99 * 100000 must still
  // reach the sender.
  EXPECT_EQ(SendCopyData(kClass, 99, ""), 9900000u);

  int exit_status = 0;
  // The child resets the server before it exits, so once waitpid returns the socket file must be
  // gone.
  ASSERT_EQ(waitpid(child, &exit_status, 0), child);
  EXPECT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0);
  EXPECT_FALSE(fs::exists(SocketPath()));  // the endpoint removed its socket file
  EXPECT_FALSE(FindCopyDataWindow(kClass));
  EXPECT_EQ(SendCopyData(kClass, 0, "Run"), std::nullopt);
}

TEST_F(CopyDataTest, StaleSocketIsReplacedButALiveEndpointOrOtherFileIsKept) {
  const pid_t child = fork();  // binds, then is killed and leaves its socket file behind
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    SocketPath().copy(addr.sun_path, sizeof addr.sun_path - 1);
    // Exiting closes the socket but leaves its path in the folder, with nobody listening behind
    // it.
    _exit(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0 ? 0 : 1);
  }
  int exit_status = 0;
  ASSERT_EQ(waitpid(child, &exit_status, 0), child);
  ASSERT_TRUE(fs::is_socket(SocketPath()));
  EXPECT_FALSE(FindCopyDataWindow(kClass));

  {
    // The inner block ends both threads before the next step, because a regular file cannot be
    // written at the path while a socket file is there.
    ServingThread live;
    ASSERT_TRUE(live.bound());
    EXPECT_EQ(SendCopyData(kClass, 1, "ab"), 3u);
    ServingThread second;  // a live endpoint is not taken over
    EXPECT_FALSE(second.bound());
    EXPECT_EQ(SendCopyData(kClass, 1, "abc"), 4u);
  }

  { std::ofstream(SocketPath()) << "not a socket"; }
  ServingThread blocked;
  EXPECT_FALSE(blocked.bound());
  std::ifstream kept(SocketPath());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a socket");
}

TEST_F(CopyDataTest, BadFramesAreDroppedWithoutTheHandlerAndServingGoesOn) {
  ServingThread server;
  ASSERT_TRUE(server.bound());
  const std::string frame = EncodeCopyDataFrame(5, "close");
  struct Case {
    const char* name;
    std::string bytes;
    bool hang_up;  // else the endpoint must close the connection by itself
  };
  // The frame is 12 + 5 = 17 bytes, so 7 ends inside the header and 14 two bytes into the payload.
  const Case cases[] = {
      {"peer hangs up inside the header", frame.substr(0, 7), true},
      {"peer hangs up inside the payload", frame.substr(0, 14), true},
      {"peer hangs up before sending anything", "", true},
      {"oversized frame", Header(5, kMaxCopyDataPayload + 1) + std::string(100, 'x'), false},
  };
  for (const auto& c : cases) {
    RawPeer peer(SocketPath());
    peer.Write(c.bytes);
    if (c.hang_up) {
      peer.Close();
    } else {
      EXPECT_TRUE(peer.ClosedWithoutAnswer(2s)) << c.name;
    }
    // A good request after each bad peer shows that the loop still serves: 2 + 2 = 4.
    EXPECT_EQ(SendCopyData(kClass, 2, "ok"), 4u) << c.name;
  }
  {  // a whole frame whose sender leaves before the answer: handled, and no SIGPIPE
    RawPeer peer(SocketPath());
    peer.Write(frame);
  }
  EXPECT_EQ(SendCopyData(kClass, 2, "ok"), 4u);
  // The endpoint may take that frame after the later request: wait for it, then count.
  const auto close_calls = [&] {
    const auto calls = server.calls();
    return std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.first == 5; });
  };
  EXPECT_TRUE(test_support::WaitFor([&] { return close_calls() >= 1; }));
  const auto calls = server.calls();
  EXPECT_EQ(calls.size(), 6u);  // the five "ok" requests and the one whole frame
  for (const auto& [dw_data, payload] : calls) {
    EXPECT_TRUE((dw_data == 2 && payload == "ok") || (dw_data == 5 && payload == "close"));
  }
  EXPECT_EQ(close_calls(), 1);
}

TEST_F(CopyDataTest, IdlePeerDelaysNoOtherRequestAndIsDroppedLater) {
  ServingThread server;
  ASSERT_TRUE(server.bound());
  RawPeer idle(SocketPath());
  // Three payload bytes are still owed, while the silent peer below sends nothing at all; both
  // kinds of waiting must run out.
  idle.Write(EncodeCopyDataFrame(5, "close").substr(0, 14));
  RawPeer silent(SocketPath());
  // Well inside the idle peers' deadline, so an answer shows that they held nothing up.
  EXPECT_EQ(SendCopyData(kClass, 1, "x", 2s), 2u);
  EXPECT_TRUE(idle.ClosedWithoutAnswer(10s));
  EXPECT_TRUE(silent.ClosedWithoutAnswer(10s));
  // Only "x" was a whole frame, so the dropped "close" must not have been handed over in part.
  EXPECT_EQ(server.calls().size(), 1u);
}

TEST_F(CopyDataTest, UnusableNamesAndOverlongPathsFailCleanly) {
  std::string deep = dir_;
  // The name starts at 20 characters and grows by 7 to 125, more than the 108 bytes of sun_path on
  // Linux. The folders really exist, so length is the only reason to fail.
  while (deep.size() < 120) {
    deep += "/deeper";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  for (const std::string& runtime : {dir_, deep}) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // One fault per round: a name that climbs out of a usable folder, then a good name in a folder
    // too deep.
    const std::string name = runtime == deep ? kClass : "../escape";
    ServingThread server(name);
    EXPECT_FALSE(server.bound()) << runtime << " " << name;
    EXPECT_FALSE(FindCopyDataWindow(name));
    EXPECT_EQ(SendCopyData(name, 0, "Run"), std::nullopt);
  }
  // From dir_, "../escape" would land in the parent folder, outside what TearDown removes.
  EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "escape.sock"));
}

}  // namespace
}  // namespace platform
