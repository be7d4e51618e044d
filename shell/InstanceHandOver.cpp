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
#include <utility>
#include <vector>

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

// The hand-over sockets of running (or crashed) Telvo instances, the newest first.
std::vector<std::string> TelvoSocketsNewestFirst() {
  std::vector<std::pair<fs::file_time_type, std::string>> Found;
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(HandOverFolder(), Ec)) {
    const std::string Name = Entry.path().filename().string();
    if (!Name.starts_with("telvo-") || !Name.ends_with(".socket")) continue;
    Found.emplace_back(Entry.last_write_time(Ec), Entry.path().string());
  }
  std::sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
  std::vector<std::string> Names;
  for (auto& F : Found) Names.push_back(std::move(F.second));
  return Names;
}

// What a shown name may hold: no control characters, and not more than a line's worth.
std::string ShownName(std::string Name) {
  std::replace_if(Name.begin(), Name.end(), [](unsigned char C) { return C < 0x20; }, ' ');
  return Name.size() > 300 ? Name.substr(0, 300) + "..." : Name;
}

}  // namespace

std::string InvalidRoomFileMessage(const std::string& Name) {
  return Name.empty() ? std::string(InvalidRoomFileNameText)
                      : std::string(InvalidRoomFileNameText) + "\r\n  " + ShownName(Name);
}

bool SendToRunningTelvo(const std::string& Key, const std::string& Payload) {
  std::vector<std::string> Names{HandOverServerName(Key)};
  if (!Key.empty()) Names.push_back(HandOverServerName({}));
  for (std::string& Other : TelvoSocketsNewestFirst())
    if (std::find(Names.begin(), Names.end(), Other) == Names.end()) Names.push_back(std::move(Other));
  return std::any_of(Names.begin(), Names.end(),
                     [&](const std::string& Name) { return SendHandOverText(Name, Payload); });
}

bool HandRoomToRunningTelvo(const std::string& RoomFile) {
  const std::string File = ExistingRoomFile(RoomFile);
  return !File.empty() && SendToRunningTelvo(RoomKeyOfPath(File), Quoted(File));
}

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
  // Hashed: a socket path is limited to 107 bytes, a room path is not. Sixteen hex digits (64 bits
  // of the hash) tell the rooms of one user apart and leave the folder room in the path.
  std::string Name = "idle";
  if (!Key.empty()) {
    const QByteArray Hash = QCryptographicHash::hash(QByteArray::fromStdString(Key),
                                                     QCryptographicHash::Sha1);
    Name = Hash.toHex().left(16).toStdString();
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

void TInstanceHandOver::ReturnToKey(const std::string& Key) {
  if (IsListening() && Key == FKey) return;
  FServer->Close();
  FKey.clear();
  std::vector<std::string> Keys{Key};
  if (!Key.empty()) Keys.emplace_back();
  for (const std::string& K : Keys) {
    const std::string Name = HandOverServerName(K);
    QLockFile Lock(QString::fromStdString(Name + ".lock"));
    Lock.tryLock(LockTimeoutMs);
    if (IsHandOverServed(Name)) continue;
    FKey = K;
    Listen(Name);
    return;
  }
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
    // A start on a name that is no room: said here, where the user works.
    const std::size_t NameOpen = Text.find('"', Close + 1);
    const std::size_t NameClose =
        NameOpen == std::string::npos ? NameOpen : Text.find('"', NameOpen + 1);
    if (NameClose != std::string::npos && NameClose > NameOpen + 1) {
      const std::string Name = ShownName(Text.substr(NameOpen + 1, NameClose - NameOpen - 1));
      if (OnRejectedStart)
        OnRejectedStart(Name);
      else
        SendTextToMainForm("A start was given a name that is no room: " + Name);
    }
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
  std::string Given = StartupArgumentText(Arguments);
  if (Room.empty() && !Given.empty()) {
    // Named as the user would find it: from the folder this start was made in.
    std::error_code Ec;
    const fs::path Absolute = fs::absolute(platform::NormalizeSeparators(Given), Ec);
    if (!Ec) Given = Absolute.lexically_normal().string();
    // A running Telvo says it in its own window; no second window opens for nothing.
    if (SendToRunningTelvo({}, Quoted("") + " " + Quoted(Given))) {
      if (HandOver.EndProcess) HandOver.EndProcess();
      return false;
    }
  }
  HandOver.RejectedStartupRoom = Room.empty() ? Given : std::string();
  const bool Runs = HandOver.runInstanceHandOver(Room, true);
  if (!Runs && !HandOver.RejectedStartupRoom.empty()) {
    // An instance that began meanwhile took over and only comes to the front: say it here.
    ShowMessageDlg(InvalidRoomFileMessage(HandOver.RejectedStartupRoom), TMsgDlgType::mtError,
                   mbOK);
    HandOver.RejectedStartupRoom.clear();
  }
  return Runs;
}

}  // namespace telvo
