// libcurl's standard proxy variables apply to every request of the launcher: through a real proxy
// (tinyproxy) on loopback for http and https, and straight to the server for hosts in no_proxy.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "net/resumable_download.h"
#include "net/version_check.h"
#include "support/child_process.h"
#include "support/update_server_process.h"

namespace {

using test_support::ReadFile;
using test_support::ScopedEnv;
using test_support::TempFolder;
using test_support::UpdateServerProcess;

// tinyproxy in the foreground on a loopback port, logging every request it forwards. It binds the port
// itself, so the port is chosen free beforehand; should another process take it in between, tinyproxy
// ends at once and another port is tried. Its log saying it accepts connections proves the port its own.
class Tinyproxy {
 public:
  explicit Tinyproxy(const TempFolder& dir) : log_(dir / "tinyproxy.log") {
    const std::string conf = dir / "tinyproxy.conf";
    for (int attempt = 0; attempt < 10 && !Listening(); ++attempt) {
      port_ = test_support::ReservedPort().port();  // let go at once: tinyproxy binds it itself
      test_support::WriteFile(conf, "Port " + std::to_string(port_) +
                                        "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n" + "LogFile \"" + log_ +
                                        "\"\nLogLevel Info\nMaxClients 10\n");
      test_support::WriteFile(log_, "");
      proxy_ = std::make_unique<test_support::ChildProcess>(
          test_support::SpawnSetup{{"/usr/bin/tinyproxy", "-d", "-c", conf}, std::nullopt, -1, -1, {}, 0});
      test_support::WaitFor([&] { return Listening() || !proxy_->Running(); });
    }
    if (!Listening()) throw std::runtime_error("tinyproxy did not start");
  }
  ~Tinyproxy() { proxy_->Stop(SIGTERM); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // What the proxy logged having forwarded.
  std::string Log() const { return ReadFile(log_); }

 private:
  bool Listening() const { return proxy_ != nullptr && Log().find("Accepting connections") != std::string::npos; }

  std::string log_;
  int port_ = 0;
  std::unique_ptr<test_support::ChildProcess> proxy_;
};

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::WriteFile(dir_.path() / "answer.json", R"({"code":0,"data":{"VersionCode":"1201"}})");
    test_support::WriteFile(dir_.path() / "pkg.bin", std::string(100000, 'p'));
  }
  std::unique_ptr<UpdateServerProcess> Serve(std::vector<std::string> args = {}) {
    args.insert(args.end(), {"--answer", dir_ / "answer.json", "--packages", dir_.path().string()});
    return std::make_unique<UpdateServerProcess>(args);
  }
  TempFolder dir_;
  ScopedEnv no_http_{"http_proxy", nullptr};
  ScopedEnv no_https_{"https_proxy", nullptr};
  ScopedEnv no_all_{"all_proxy", nullptr};
  ScopedEnv no_no_{"no_proxy", nullptr};
  ScopedEnv no_upper_https_{"HTTPS_PROXY", nullptr};
  ScopedEnv no_upper_all_{"ALL_PROXY", nullptr};
  ScopedEnv no_upper_no_{"NO_PROXY", nullptr};
};

TEST_F(ProxyTest, RequestsGoThroughTheProxyUnlessTheHostIsInNoProxy) {
  Tinyproxy proxy(dir_);
  auto server = Serve();
  const std::string answer_url = server->base_url() + "/softwareVersion/latest";
  const std::string package_url = server->base_url() + "/packages/pkg.bin";
  for (const char* no_proxy : {"", "127.0.0.1", "localhost,127.0.0.1"}) {
    ScopedEnv http("http_proxy", proxy.url().c_str());
    ScopedEnv bypass("no_proxy", *no_proxy ? no_proxy : nullptr);
    const std::string before = proxy.Log();
    std::string text;
    EXPECT_TRUE(net::RequestLatestVersion(server->base_url(), {}, text)) << no_proxy;
    EXPECT_EQ(text, R"({"code":0,"data":{"VersionCode":"1201"}})");
    net::DownloadPolicy policy;
    EXPECT_EQ(net::DownloadPackage(package_url, dir_ / "download.bin", nullptr, policy, nullptr).outcome,
              net::DownloadOutcome::kComplete);
    const std::string seen = proxy.Log().substr(before.size());
    const bool proxied = *no_proxy == '\0';
    EXPECT_EQ(seen.find("GET " + answer_url) != std::string::npos, proxied) << no_proxy << "\n" << seen;
    EXPECT_EQ(seen.find("GET " + package_url) != std::string::npos, proxied) << no_proxy << "\n" << seen;
  }
}

TEST_F(ProxyTest, HttpsGoesThroughTheProxyAsATunnelAndStaysVerified) {
  Tinyproxy proxy(dir_);
  const std::string cert = dir_ / "cert.pem";
  auto server = Serve({"--tls", cert});
  ScopedEnv https("https_proxy", proxy.url().c_str());
  net::DownloadPolicy policy;
  policy.transfer.ca_file = cert;
  const std::string url = "https://127.0.0.1:" + std::to_string(server->port()) + "/packages/pkg.bin";
  EXPECT_EQ(net::DownloadPackage(url, dir_ / "download.bin", nullptr, policy, nullptr).outcome,
            net::DownloadOutcome::kComplete);
  EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(server->port())), std::string::npos) << proxy.Log();
}

TEST_F(ProxyTest, AProxyThatCannotBeReachedIsNotSilentlyBypassed) {
  auto server = Serve();
  const test_support::ReservedPort unreachable;  // bound, never listening: connections are refused
  ScopedEnv http("http_proxy", ("http://127.0.0.1:" + std::to_string(unreachable.port())).c_str());
  std::string text;
  EXPECT_FALSE(net::RequestLatestVersion(server->base_url(), {}, text));
}

}  // namespace
