#include "shell/InstanceHandOver.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "assignment/RoomFiles.h"
#include "core/MessageDlg.h"
#include "platform/FileResolver.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// How long a start waits for the socket of a running instance and for its answer.
constexpr int ConnectTimeoutMs = 2000;
constexpr int WriteTimeoutMs = 5000;
constexpr int AnswerTimeoutMs = 10000;
// A connection that has not sent its whole text by then is dropped.
constexpr int ReceiveTimeoutMs = 5000;
// How long a start waits for another start that is taking the same key.
constexpr int LockTimeoutMs = 10000;

TInstanceHandOver* TheProgramHandOver = nullptr;

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

enum class TSendResult { NotReached, Answered, NoAnswer };

}  // namespace

bool IsRoomFileName(const std::string& Path) {
  static constexpr std::array<const char*, 4> Extensions = {".PAR", ".SUR", ".TELVOZIPARCHIVE",
                                                            ".ZIP"};
  const std::string Ext = UpperCaseExtension(Path);
  return std::any_of(Extensions.begin(), Extensions.end(),
                     [&](const char* E) { return Ext == E; });
}

std::string ExistingRoomFile(const std::string& Path) {
  if (Path.empty() || !IsRoomFileName(Path)) return {};
  std::error_code Ec;
  fs::path P(platform::NormalizeSeparators(Path));
  if (P.is_relative()) P = fs::current_path(Ec) / P;
  if (Ec) return {};
  const std::string Resolved = platform::ResolveFileName(P.lexically_normal().string());
  // A regular file only: a folder, a pipe or a device named like a room is not one.
  if (!fs::is_regular_file(Resolved, Ec) || !IsRoomFileName(Resolved)) return {};
  return Resolved;
}

std::string HandOverRoomFile(const std::string& RoomPath) {
  if (RoomPath.empty()) return {};
  std::string File = ExistingRoomFile(RoomPath);
  if (!File.empty()) return File;
  for (const char* Ext : {".Par", ".Sur"}) {
    File = ExistingRoomFile(RoomPath + Ext);
    if (!File.empty()) return File;
  }
  return {};
}

namespace {

// The first argument as given, without enclosing quotes (a launcher may pass them on).
std::string StartupArgumentText(const QStringList& Arguments) {
  if (Arguments.size() < 2) return {};
  std::string Arg = Arguments.at(1).trimmed().toStdString();
  if (Arg.size() >= 2 && Arg.front() == '"' && Arg.back() == '"')
    Arg = Arg.substr(1, Arg.size() - 2);
  return Arg;
}

}  // namespace

std::string StartupRoomArgument(const QStringList& Arguments) {
  return ExistingRoomFile(StartupArgumentText(Arguments));
}

std::string HandOverFolder() {
  // Qt checks that the runtime folder belongs to the user and is private (and makes one when
  // XDG_RUNTIME_DIR is not set).
  QString Folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (Folder.isEmpty()) Folder = QStringLiteral("/tmp");
  while (Folder.size() > 1 && Folder.endsWith(u'/')) Folder.chop(1);
  return Folder.toStdString();
}

std::string HandOverServerName(const std::string& Key) {
  // Hashed: a socket path is limited to about 100 bytes, a room path is not.
  std::string Name = "idle";
  if (!Key.empty()) {
    const QByteArray Hash = QCryptographicHash::hash(QByteArray::fromStdString(Key),
                                                     QCryptographicHash::Sha1);
    Name = Hash.toHex().toStdString();
  }
  return HandOverFolder() + "/telvo-" + Name + ".socket";
}

TInstanceHandOver::TInstanceHandOver(QObject* Parent) : QObject(Parent), FTimer(new QTimer(this)) {
  FTimer->setSingleShot(true);
  connect(FTimer, &QTimer::timeout, this, [this] { DeliverNext(); });
}

TInstanceHandOver::~TInstanceHandOver() {
  if (TheProgramHandOver == this) TheProgramHandOver = nullptr;
  StopListening();
}

bool TInstanceHandOver::IsListening() const { return FServer && FServer->isListening(); }

bool TInstanceHandOver::runInstanceHandOver(const std::string& RoomPath, bool Send) {
  const std::string File = HandOverRoomFile(RoomPath);
  std::string Key;
  if (!File.empty())
    Key = RoomKeyOfPath(File);
  else if (IsRoomFileName(RoomPath))
    Key = RoomKeyOfPath(RoomPath);
  else
    Key = platform::NormalizeSeparators(RoomPath);

  if (IsListening() && Key == FKey) return true;

  const std::string Payload = Quoted(File);
  const std::string Name = HandOverServerName(Key);
  bool HandedOver = false;
  {
    // Two starts on the same room at the same moment: the second waits until the first listens.
    QLockFile Lock(QString::fromStdString(Name + ".lock"));
    Lock.tryLock(LockTimeoutMs);
    if (SendTo(Name, Payload)) {
      HandedOver = true;
    } else {
      StopListening();
      if (Send && !Key.empty() && SendTo(HandOverServerName({}), Payload)) {
        HandedOver = true;
      } else {
        FKey = Key;
        Listen(Name);
      }
    }
  }
  if (HandedOver) {
    if (EndProcess) EndProcess();
    return false;
  }
  // The own receiver opens the start's room, once the event loop (and the main window) runs.
  if (Send) QTimer::singleShot(0, this, [this, Payload] { Receive(Payload); });
  return true;
}

bool TInstanceHandOver::SendTo(const std::string& ServerName, const std::string& Payload) const {
  QLocalSocket Socket;
  Socket.connectToServer(QString::fromStdString(ServerName));
  if (!Socket.waitForConnected(ConnectTimeoutMs)) return false;

  const QByteArray Text = QByteArray::fromStdString(Payload).left(MaxHandOverBytes);
  const auto Size = static_cast<uint32_t>(Text.size());
  QByteArray Frame;
  for (int Shift = 0; Shift < 32; Shift += 8)
    Frame.append(static_cast<char>((Size >> Shift) & 0xFF));
  Frame.append(Text);
  Socket.write(Frame);
  while (Socket.bytesToWrite() > 0 && Socket.waitForBytesWritten(WriteTimeoutMs)) {
  }
  // The holder answers once it has the text. Without an answer it still holds the room: it is
  // alive (it accepted the connection), so this start must not open the room a second time.
  if (!Socket.waitForReadyRead(AnswerTimeoutMs))
    std::fprintf(stderr, "The running Telvo did not confirm the hand-over of %s\n",
                 Payload.c_str());
  Socket.disconnectFromServer();
  return true;
}

bool TInstanceHandOver::Listen(const std::string& ServerName) {
  StopListening();
  const QString Name = QString::fromStdString(ServerName);
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  bool Ok = FServer->listen(Name);
  if (!Ok && FServer->serverError() == QAbstractSocket::AddressInUseError) {
    // Nobody answered on it (checked under the lock): a socket left by an instance that crashed.
    QLocalServer::removeServer(Name);
    Ok = FServer->listen(Name);
  }
  if (!Ok) {
    // The program still runs, only without the guard against a second instance on this room.
    SendTextToMainForm("Cannot listen for room hand-overs on " + ServerName + ": " +
                       FServer->errorString().toStdString());
    delete FServer;
    FServer = nullptr;
    return false;
  }
  // Read and write for the user alone.
  QFile::setPermissions(Name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  connect(FServer, &QLocalServer::newConnection, this, [this] { AcceptConnections(); });
  return true;
}

void TInstanceHandOver::StopListening() {
  if (!FServer) return;
  FServer->close();  // removes the socket file
  delete FServer;
  FServer = nullptr;
}

void TInstanceHandOver::AcceptConnections() {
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
        SendTextToMainForm("Room hand-over refused: the text is too long");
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
      // Off the socket's own signal: opening a room processes events, and the socket may be gone
      // by then.
      QTimer::singleShot(0, this, [this, Text] { Receive(Text); });
    });
    QTimer::singleShot(ReceiveTimeoutMs, Socket, [Socket] {
      if (Socket->state() == QLocalSocket::ConnectedState) Socket->abort();
    });
  }
}

void TInstanceHandOver::Receive(const std::string& Text) {
  FHandOverText = Text;
  const std::size_t Open = Text.find('"');
  const std::size_t Close = Open == std::string::npos ? Open : Text.find('"', Open + 1);
  if (Close == std::string::npos) {
    SendTextToMainForm("Room hand-over ignored: no quoted room path in " + Text.substr(0, 300));
    return;
  }
  const std::string Path = Text.substr(Open + 1, Close - Open - 1);
  if (Path.empty()) {
    // A start without a room: only this window comes to the front, and the pause starts as for a
    // room (a room that follows within it waits in the queue).
    FLastDelivery = std::chrono::steady_clock::now();
    FDelivered = true;
    if (OnHandOver) OnHandOver({});
    return;
  }
  // A relative path would be taken from this instance's folder, not the sender's.
  const std::string File =
      platform::NormalizeSeparators(Path).front() == '/' ? ExistingRoomFile(Path) : std::string();
  if (File.empty()) {
    SendTextToMainForm("Room hand-over ignored: not an existing room file or archive: " +
                       Path.substr(0, 300));
    return;
  }
  Deliver(File);
}

void TInstanceHandOver::DeliverNext() {
  if (FBusy || FQueue.empty()) return;
  if (FDelivered && std::chrono::steady_clock::now() - FLastDelivery < FPause) {
    ArmTimer();
    return;
  }
  const std::string File = FQueue.front();
  FQueue.pop_front();
  Fire(File);
}

void TInstanceHandOver::Fire(const std::string& RoomFile) {
  FLastDelivery = std::chrono::steady_clock::now();
  FDelivered = true;
  struct TBusy {
    TInstanceHandOver* Self;
    ~TBusy() {
      Self->FBusy = false;
      if (!Self->FQueue.empty()) Self->ArmTimer();
    }
  };
  FBusy = true;
  TBusy Guard{this};
  if (OnHandOver) OnHandOver(RoomFile);
}

void TInstanceHandOver::Deliver(const std::string& RoomFile) {
  // A room already waiting is opened once.
  if (std::find(FQueue.begin(), FQueue.end(), RoomFile) == FQueue.end()) FQueue.push_back(RoomFile);
  DeliverNext();
}

void TInstanceHandOver::ArmTimer() {
  using namespace std::chrono;
  const auto Elapsed = duration_cast<milliseconds>(steady_clock::now() - FLastDelivery);
  const auto Left = std::max<milliseconds::rep>(0, (FPause - Elapsed).count());
  FTimer->start(static_cast<int>(std::min<milliseconds::rep>(Left + 1, 3600000)));
}

TInstanceHandOver* ProgramHandOver() { return TheProgramHandOver; }
void SetProgramHandOver(TInstanceHandOver* HandOver) { TheProgramHandOver = HandOver; }

bool parseStartupRoomArgument(TInstanceHandOver& HandOver, const QStringList& Arguments) {
  const std::string Room = StartupRoomArgument(Arguments);
  const std::string Given = StartupArgumentText(Arguments);
  HandOver.RejectedStartupRoom = Room.empty() ? Given : std::string();
  const bool Runs = HandOver.runInstanceHandOver(Room, true);
  if (!Runs && !HandOver.RejectedStartupRoom.empty()) {
    // The idle instance that took over only comes to the front; this start still says why.
    HandOver.RejectedStartupRoom.clear();
    ShowMessageDlg(InvalidRoomFileNameText, TMsgDlgType::mtError, mbOK);
  }
  return Runs;
}

}  // namespace telvo
