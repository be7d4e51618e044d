#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Http.h"

using namespace telvo::platform;

namespace {

// A tiny HTTP/1.0 server on 127.0.0.1 that answers a few fixed paths, one connection at a time.
// It stops by itself after a bounded number of connections or when the test ends.
class TTinyServer {
 public:
  TTinyServer() {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Addr.sin_port = 0;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0 ||
        ::listen(FListen, 4) != 0)
      return;
    socklen_t Len = sizeof Addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = ntohs(Addr.sin_port);
    FThread = std::thread([this] { Run(); });
  }
  ~TTinyServer() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FListen >= 0) ::close(FListen);
  }
  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + Path;
  }

 private:
  void Run() {
    for (int Served = 0; Served < 32 && !FStop;) {
      pollfd P{FListen, POLLIN, 0};
      if (::poll(&P, 1, 50) <= 0) continue;
      const int Conn = ::accept(FListen, nullptr, nullptr);
      if (Conn < 0) continue;
      ++Served;
      Serve(Conn);
      ::close(Conn);
    }
  }

  void Serve(int Conn) {
    std::string Request;
    char Buf[1024];
    while (Request.find("\r\n\r\n") == std::string::npos && Request.size() < 8192) {
      pollfd P{Conn, POLLIN, 0};
      if (::poll(&P, 1, 2000) <= 0) return;
      const ssize_t N = ::recv(Conn, Buf, sizeof Buf, 0);
      if (N <= 0) return;
      Request.append(Buf, static_cast<size_t>(N));
    }
    const size_t Start = Request.find(' ') + 1;
    const std::string Path = Request.substr(Start, Request.find(' ', Start) - Start);
    std::string Answer;
    if (Path == "/notice.txt") {
      Answer = Reply("200 OK", "", "New version 2.1 is out\r\n");
    } else if (Path == "/moved") {
      Answer = Reply("302 Found", "Location: /notice.txt\r\n", "");
    } else if (Path == "/to-file") {
      Answer = Reply("302 Found", "Location: file:///etc/hostname\r\n", "");
    } else if (Path == "/loop") {
      Answer = Reply("302 Found", "Location: /loop\r\n", "");
    } else if (Path == "/empty") {
      Answer = Reply("204 No Content", "", "");
    } else if (Path == "/silent") {
      // Holds the connection without answering until the client gives up or the test ends.
      for (int I = 0; I < 100 && !FStop; ++I) {
        pollfd P{Conn, POLLIN, 0};
        if (::poll(&P, 1, 50) > 0 && ::recv(Conn, Buf, sizeof Buf, 0) <= 0) break;
      }
      return;
    } else {
      Answer = Reply("404 Not Found", "", "no such file");
    }
    ::send(Conn, Answer.data(), Answer.size(), MSG_NOSIGNAL);
  }

  static std::string Reply(const std::string& Status, const std::string& Headers,
                           const std::string& Body) {
    return "HTTP/1.0 " + Status + "\r\n" + Headers + "Content-Length: " +
           std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
  }

  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

class HttpGetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The requests go straight to the loopback server, never through a proxy.
    for (const char* Name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY"})
      ::unsetenv(Name);
  }
};

}  // namespace

TEST_F(HttpGetTest, FetchesTextAndFollowsARedirect) {
  TTinyServer Server;
  ASSERT_GT(Server.Port(), 0);
  std::string Body;
  std::string Error;
  EXPECT_TRUE(HttpGet(Server.Url("/notice.txt"), Body, Error, 5)) << Error;
  EXPECT_EQ(Body, "New version 2.1 is out\r\n");
  EXPECT_EQ(Error, "");

  EXPECT_TRUE(HttpGet(Server.Url("/moved"), Body, Error, 5)) << Error;
  EXPECT_EQ(Body, "New version 2.1 is out\r\n");
}

TEST_F(HttpGetTest, AnythingButStatus200Fails) {
  TTinyServer Server;
  ASSERT_GT(Server.Port(), 0);
  std::string Body = "old";
  std::string Error;
  EXPECT_FALSE(HttpGet(Server.Url("/missing.txt"), Body, Error, 5));
  EXPECT_EQ(Error, "404 Not Found");
  EXPECT_EQ(Body, "");  // the error page is not handed out as the text

  EXPECT_FALSE(HttpGet(Server.Url("/empty"), Body, Error, 5));
  EXPECT_EQ(Error, "204 No Content");

  // Redirects lead only to http or https, and not forever.
  EXPECT_FALSE(HttpGet(Server.Url("/to-file"), Body, Error, 5));
  EXPECT_NE(Error, "");
  EXPECT_FALSE(HttpGet(Server.Url("/loop"), Body, Error, 5));
  EXPECT_NE(Error, "");

  // A server that never answers is given up after the timeout.
  EXPECT_FALSE(HttpGet(Server.Url("/silent"), Body, Error, 1));
  EXPECT_NE(Error, "");
}

TEST_F(HttpGetTest, RefusesOtherSchemesAndDeadPorts) {
  std::string Body;
  std::string Error;
  for (const char* Url :
       {"file:///etc/hostname", "ftp://127.0.0.1/x", "127.0.0.1/notice.txt", ""}) {
    EXPECT_FALSE(HttpGet(Url, Body, Error)) << Url;
    EXPECT_NE(Error.find("Only http and https"), std::string::npos) << Url;
    EXPECT_EQ(Body, "");
  }

  // A loopback port on which nothing listens: the port of a server that has just stopped.
  int Port = 0;
  {
    TTinyServer Server;
    Port = Server.Port();
  }
  ASSERT_GT(Port, 0);
  EXPECT_FALSE(HttpGet("http://127.0.0.1:" + std::to_string(Port) + "/", Body, Error, 2));
  EXPECT_NE(Error, "");
}
