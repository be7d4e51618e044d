#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for the tests of what fetches texts over HTTP: it serves
// one connection at a time, hands each request's path to the test's answer and sends what that
// returns as the whole response; no answer (nullopt) holds the connection unanswered until the
// client gives up or the server stops. It stops when it goes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>  // unsetenv
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace telvo::testing {

class TLoopbackHttpServer {
 public:
  using TAnswer = std::function<std::optional<std::string>(const std::string& Path)>;

  explicit TLoopbackHttpServer(TAnswer Answer) : FAnswer(std::move(Answer)) {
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
  ~TLoopbackHttpServer() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FListen >= 0) ::close(FListen);
  }
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  // 0 when the server could not start.
  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + Path;
  }

  // A whole response: the status line, Headers (each ended by CR LF) and Body.
  static std::string Reply(const std::string& Status, const std::string& Headers,
                           const std::string& Body) {
    return "HTTP/1.0 " + Status + "\r\n" + Headers + "Content-Length: " +
           std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
  }

  // The requests of the test go straight to the loopback server, never through a proxy.
  static void BypassProxies() {
    for (const char* Name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY"})
      ::unsetenv(Name);
  }

 private:
  void Run() {
    while (!FStop) {
      pollfd P{FListen, POLLIN, 0};
      if (::poll(&P, 1, 50) <= 0) continue;
      const int Conn = ::accept(FListen, nullptr, nullptr);
      if (Conn < 0) continue;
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
    const std::optional<std::string> Answer = FAnswer(Path);
    if (!Answer) {
      // Holds the connection until the client gives up or the server stops.
      while (!FStop) {
        pollfd P{Conn, POLLIN, 0};
        if (::poll(&P, 1, 50) > 0 && ::recv(Conn, Buf, sizeof Buf, 0) <= 0) break;
      }
      return;
    }
    ::send(Conn, Answer->data(), Answer->size(), MSG_NOSIGNAL);
  }

  TAnswer FAnswer;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace telvo::testing
