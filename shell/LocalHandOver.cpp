#include "shell/LocalHandOver.h"

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace telvo {

namespace {

// How long a start waits for the socket of a running instance and for its answer.
constexpr int ConnectTimeoutMs = 2000;
constexpr int WriteTimeoutMs = 5000;
constexpr int AnswerTimeoutMs = 10000;
// A connection that has not sent its whole text by then is dropped.
constexpr int ReceiveTimeoutMs = 5000;

}  // namespace

std::string RuntimeFolder() {
  // Qt checks that the runtime folder belongs to the user and is private (and makes one when
  // XDG_RUNTIME_DIR is not set).
  QString Folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (Folder.isEmpty()) Folder = QStringLiteral("/tmp");
  while (Folder.size() > 1 && Folder.endsWith(u'/')) Folder.chop(1);
  return Folder.toStdString();
}

namespace {

// A private folder of the user's own under /tmp, made when missing; empty when /tmp holds
// something else under that name (another user's folder, a link, a file).
std::string PrivateTmpFolder() {
  const std::string Folder = "/tmp/telvo-" + std::to_string(::getuid());
  if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat St {};
  if (::lstat(Folder.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::getuid() ||
      (St.st_mode & 0077) != 0)
    return {};
  return Folder;
}

}  // namespace

std::string HandOverFolder() {
  std::string Folder = RuntimeFolder();
  if (Folder.size() + LongestHandOverSocketName <= MaxSocketPathLength) return Folder;
  // A socket's path has a short limit: a long runtime folder gives way to a short private one.
  if (std::string Short = PrivateTmpFolder(); !Short.empty()) return Short;
  return Folder;
}

std::string SocketPathProblem(const std::string& ServerName) {
  if (ServerName.size() <= MaxSocketPathLength) return {};
  return "the socket path has " + std::to_string(ServerName.size()) +
         " characters, more than the system's limit of " + std::to_string(MaxSocketPathLength);
}

bool SendHandOverText(const std::string& ServerName, const std::string& Text) {
  QLocalSocket Socket;
  Socket.connectToServer(QString::fromStdString(ServerName));
  if (!Socket.waitForConnected(ConnectTimeoutMs)) return false;

  const QByteArray Bytes = QByteArray::fromStdString(Text).left(MaxHandOverBytes);
  const auto Size = static_cast<uint32_t>(Bytes.size());
  QByteArray Frame;
  for (int Shift = 0; Shift < 32; Shift += 8)
    Frame.append(static_cast<char>((Size >> Shift) & 0xFF));
  Frame.append(Bytes);
  Socket.write(Frame);
  while (Socket.bytesToWrite() > 0 && Socket.waitForBytesWritten(WriteTimeoutMs)) {
  }
  // The receiver answers once it has the text. Without an answer it is still alive (it accepted
  // the connection), so the sender must not take over its work.
  if (!Socket.waitForReadyRead(AnswerTimeoutMs))
    std::fprintf(stderr, "The running instance did not confirm the hand-over of %s\n",
                 Text.c_str());
  Socket.disconnectFromServer();
  return true;
}

bool IsHandOverServed(const std::string& ServerName) {
  QLocalSocket Socket;
  Socket.connectToServer(QString::fromStdString(ServerName));
  const bool Served = Socket.waitForConnected(ConnectTimeoutMs);
  // The server drops a connection that brings no text.
  Socket.abort();
  return Served;
}

THandOverServer::THandOverServer(QObject* Parent) : QObject(Parent) {}

THandOverServer::~THandOverServer() { Close(); }

bool THandOverServer::IsListening() const { return FServer && FServer->isListening(); }

std::string THandOverServer::Listen(const std::string& ServerName) {
  Close();
  if (std::string Problem = SocketPathProblem(ServerName); !Problem.empty()) return Problem;
  const QString Name = QString::fromStdString(ServerName);
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  bool Ok = FServer->listen(Name);
  if (!Ok && FServer->serverError() == QAbstractSocket::AddressInUseError) {
    QLocalServer::removeServer(Name);
    Ok = FServer->listen(Name);
  }
  if (!Ok) {
    std::string Error = FServer->errorString().toStdString();
    delete FServer;
    FServer = nullptr;
    return Error.empty() ? "cannot listen" : Error;
  }
  // Read and write for the user alone.
  QFile::setPermissions(Name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  connect(FServer, &QLocalServer::newConnection, this, [this] { AcceptConnections(); });
  return {};
}

void THandOverServer::Close() {
  if (!FServer) return;
  FServer->close();  // removes the socket file
  delete FServer;
  FServer = nullptr;
}

void THandOverServer::AcceptConnections() {
  while (FServer && FServer->hasPendingConnections()) {
    QLocalSocket* Socket = FServer->nextPendingConnection();
    if (!Socket) break;
    auto Buffer = std::make_shared<QByteArray>();
    connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
    connect(Socket, &QLocalSocket::readyRead, this, [this, Socket, Buffer] {
      Buffer->append(Socket->readAll());
      if (Buffer->size() < 4) return;
      uint32_t Size = 0;
      for (int I = 0; I < 4; ++I)
        Size |= static_cast<uint32_t>(static_cast<uint8_t>(Buffer->at(I))) << (8 * I);
      if (Size > static_cast<uint32_t>(MaxHandOverBytes)) {
        if (OnRefused) OnRefused();
        Socket->abort();
        return;
      }
      if (Buffer->size() < 4 + static_cast<qsizetype>(Size)) return;
      const std::string Text = Buffer->mid(4, static_cast<qsizetype>(Size)).toStdString();
      Buffer->clear();
      // One text per connection: whatever follows is not read.
      disconnect(Socket, &QLocalSocket::readyRead, this, nullptr);
      Socket->write("1", 1);
      Socket->disconnectFromServer();  // after the answer is written
      // Off the socket's own signal: the receiver may process events, and the socket may be gone
      // by then.
      QTimer::singleShot(0, this, [this, Text] {
        if (OnText) OnText(Text);
      });
    });
    QTimer::singleShot(ReceiveTimeoutMs, Socket, [Socket] {
      if (Socket->state() == QLocalSocket::ConnectedState) Socket->abort();
    });
  }
}

}  // namespace telvo
