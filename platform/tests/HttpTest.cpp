/*
 * Checks HttpGet against a loopback server, so no outside network is needed. Each test that needs
 * a server makes its own, and Answer turns the requested path into a canned reply. The tests then
 * compare HttpGet's return value, body and error text with what that reply should lead to. Body
 * and Error are reused from call to call within a test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Http.h"
#include "testsupport/LoopbackHttpServer.h"

using namespace telvo::platform;

namespace {

// The paths the tests fetch.
std::optional<std::string> Answer(const std::string& Path) {
  using telvo::testing::TLoopbackHttpServer;
  if (Path == "/notice.txt") return TLoopbackHttpServer::Reply("200 OK", "", "New version 2.1 is out\r\n");
  // The target is relative, so HttpGet has to resolve it against the server's own address, port
  // included.
  if (Path == "/moved") return TLoopbackHttpServer::Reply("302 Found", "Location: /notice.txt\r\n", "");
  if (Path == "/to-file")
    return TLoopbackHttpServer::Reply("302 Found", "Location: file:///etc/hostname\r\n", "");
  if (Path == "/loop") return TLoopbackHttpServer::Reply("302 Found", "Location: /loop\r\n", "");
  if (Path == "/empty") return TLoopbackHttpServer::Reply("204 No Content", "", "");
  // No reply is made for this path, so the caller's timeout has to end the request.
  if (Path == "/silent") return std::nullopt;
  return TLoopbackHttpServer::Reply("404 Not Found", "", "no such file");
}

class TTinyServer : public telvo::testing::TLoopbackHttpServer {
 public:
  TTinyServer() : TLoopbackHttpServer(Answer) {}
};

class HttpGetTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite, so it is done before any
  // request goes out.
  static void SetUpTestSuite() { telvo::testing::TLoopbackHttpServer::BypassProxies(); }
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
  // Starts non-empty so that the check below shows that a failed request clears the old text.
  std::string Body = "old";
  std::string Error;
  EXPECT_FALSE(HttpGet(Server.Url("/missing.txt"), Body, Error, 5));
  EXPECT_EQ(Error, "404 Not Found");
  EXPECT_EQ(Body, "");  // the error page is not handed out as the text

  // 204 is a success code in HTTP, yet only 200 counts here; the error is again the code and its
  // reason phrase.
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
  // The third address has no scheme and the fourth is empty; both get the same refusal as a wrong
  // scheme.
  for (const char* Url :
       {"file:///etc/hostname", "ftp://127.0.0.1/x", "127.0.0.1/notice.txt", ""}) {
    EXPECT_FALSE(HttpGet(Url, Body, Error)) << Url;
    EXPECT_NE(Error.find("Only http and https"), std::string::npos) << Url;
    EXPECT_EQ(Body, "");
  }

  // A loopback port on which nothing listens: the port of a server that has just stopped.
  int Port = 0;
  {
    // The server is destroyed at the end of this block, so its port is copied to a variable that
    // outlives it.
    TTinyServer Server;
    Port = Server.Port();
  }
  ASSERT_GT(Port, 0);
  EXPECT_FALSE(HttpGet("http://127.0.0.1:" + std::to_string(Port) + "/", Body, Error, 2));
  EXPECT_NE(Error, "");
}
