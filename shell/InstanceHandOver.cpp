#include "shell/InstanceHandOver.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QLockFile>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "assignment/RoomFiles.h"
#include "core/MessageDlg.h"
#include "platform/FileResolver.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// How long a start waits for another start that is taking the same key.
constexpr int LockTimeoutMs = 10000;

TInstanceHandOver* TheProgramHandOver = nullptr;

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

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

TInstanceHandOver::TInstanceHandOver(QObject* Parent)
    : QObject(Parent), FServer(new THandOverServer(this)), FTimer(new QTimer(this)) {
  FTimer->setSingleShot(true);
  connect(FTimer, &QTimer::timeout, this, [this] { DeliverNext(); });
  FServer->OnText = [this](const std::string& Text) { Receive(Text); };
  FServer->OnRefused = [] { SendTextToMainForm("Room hand-over refused: the text is too long"); };
}

TInstanceHandOver::~TInstanceHandOver() {
  if (TheProgramHandOver == this) TheProgramHandOver = nullptr;
  FServer->Close();
}

bool TInstanceHandOver::IsListening() const { return FServer->IsListening(); }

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
    if (SendHandOverText(Name, Payload)) {
      HandedOver = true;
    } else {
      FServer->Close();
      if (Send && !Key.empty() && SendHandOverText(HandOverServerName({}), Payload)) {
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

bool TInstanceHandOver::Listen(const std::string& ServerName) {
  const std::string Error = FServer->Listen(ServerName);
  if (Error.empty()) return true;
  // The program still runs, only without the guard against a second instance on this room.
  SendTextToMainForm("Cannot listen for room hand-overs on " + ServerName + ": " + Error);
  return false;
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
