#pragma once
// The transport of the hand-over between a later start of a program and its running instance: a
// local socket in the user's runtime folder that only the user may open, carrying one text per
// connection. The sender writes the text behind its 32-bit little-endian length and waits for the
// receiver's one-byte answer; the receiver hands the text on from its event loop.

#include <QObject>

#include <sys/un.h>

#include <cstddef>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace telvo {

// The user's runtime folder: $XDG_RUNTIME_DIR when it names a folder, else Qt's runtime folder
// (a private folder that Qt makes). No trailing "/".
std::string RuntimeFolder();

// The longest path of a local socket (sockaddr_un's sun_path less its closing zero).
constexpr std::size_t MaxSocketPathLength = sizeof(sockaddr_un::sun_path) - 1;
// The longest name, "/" included, that a program puts in the hand-over folder
// ("/telvo-" + 16 hex digits + ".socket").
constexpr std::size_t LongestHandOverSocketName = 30;

// The folder of the hand-over sockets: the runtime folder, or, when that is too long for a
// socket path to hold LongestHandOverSocketName behind it, a private folder "/tmp/telvo-<uid>".
// No trailing "/".
std::string HandOverFolder();

// Why no server can listen on ServerName: its path is too long for a socket. Empty when it fits.
std::string SocketPathProblem(const std::string& ServerName);

// The longest hand-over text the receiver reads, in bytes.
constexpr int MaxHandOverBytes = 8192;

// Sends Text (cut to MaxHandOverBytes) to the server ServerName. True when a running server took
// the connection, whether or not it confirmed in time (it is alive, so it holds what it serves).
bool SendHandOverText(const std::string& ServerName, const std::string& Text);
// True when a running server takes connections on ServerName; nothing is sent to it.
bool IsHandOverServed(const std::string& ServerName);

class THandOverServer : public QObject {
  Q_OBJECT

 public:
  explicit THandOverServer(QObject* Parent = nullptr);
  ~THandOverServer() override;

  // Listens on ServerName for the user alone. A socket file that nobody serves (left by an
  // instance that crashed; the caller has checked that under its lock) is replaced. Empty on
  // success, else why it failed.
  std::string Listen(const std::string& ServerName);
  // Stops listening and removes the socket file.
  void Close();
  bool IsListening() const;

  // A received text, from the event loop after the sender got its answer.
  std::function<void(const std::string& Text)> OnText;
  // A connection refused because its text was too long.
  std::function<void()> OnRefused;

 private:
  void AcceptConnections();

  QLocalServer* FServer = nullptr;
};

}  // namespace telvo
