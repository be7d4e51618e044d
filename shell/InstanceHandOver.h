#pragma once
// One running Telvo per room. Every instance listens on a local socket named after the room it
// holds (the room key), or on the idle socket while it holds no room. A later start on the same
// room, or a start without a room while an idle instance runs, connects, sends the quoted path of
// the room file and ends; the instance that receives it checks the path and opens that room.
// The sockets live in the user's runtime folder and only the user may connect to them.

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "shell/LocalHandOver.h"

class QTimer;

namespace telvo {

// True when Path names a room geometry file (".Par", ".Sur") or a room archive
// (".TelvoZipArchive", ".Zip") by its extension, ignoring case. Existence is not checked.
bool IsRoomFileName(const std::string& Path);

// The absolute path, in its existing spelling, of the room file or archive that Path names
// (found without regard to case); empty when Path is not an existing room file or archive.
std::string ExistingRoomFile(const std::string& Path);

// The room file that a hand-over for RoomPath names: RoomPath itself when it is an existing room
// file or archive; otherwise RoomPath is taken as a room key and its existing ".Par" or ".Sur"
// file is returned; empty when there is none.
std::string HandOverRoomFile(const std::string& RoomPath);

// The room argument of a command line (the program's arguments, the program first): the first
// argument, whether or not the shell removed its quotes (enclosing double quotes are removed
// here), when it names an existing room file or archive; else empty. The result is absolute.
std::string StartupRoomArgument(const QStringList& Arguments);

// The socket through which the holder of Key is reached (the idle socket for the empty key).
std::string HandOverServerName(const std::string& Key);

// What the user is told when a name given for a room names no room file (the open commands and
// the command line).
inline constexpr const char* InvalidRoomFileNameText = "Invalid file name - no room loaded!";
// That text with the name the user gave on a line of its own.
std::string InvalidRoomFileMessage(const std::string& Name);

// Sends Payload to a running Telvo: the holder of Key first, then an idle instance, then any
// other running instance, the most recently started first. True when one took it.
bool SendToRunningTelvo(const std::string& Key, const std::string& Payload);

// Hands RoomFile (an existing room file) to a running Telvo, which opens it in place of its own
// room; the holder of the room comes first. False when no Telvo runs (or RoomFile is no room).
bool HandRoomToRunningTelvo(const std::string& RoomFile);

class TInstanceHandOver : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceHandOver(QObject* Parent = nullptr);
  ~TInstanceHandOver() override;

  // Makes this instance the holder of the room of RoomPath (a room file, an archive, or a room
  // key; empty for no room), or hands the room to the instance that holds it.
  // - Another instance holds the key (or, for no room, another instance is idle): the quoted
  //   room file goes to it, EndProcess runs, and the result is False: this process must end.
  // - Send and no holder, but an idle instance runs: the idle instance gets the room; likewise
  //   False.
  // - Otherwise this instance now holds the key (True). With Send, the room is then handed to
  //   this instance's own receiver, once the event loop runs, so that the command-line room is
  //   opened by the same path as a hand-over from another process.
  // Send is True at start; False when a room assignment, an import or a rename changes the key.
  bool runInstanceHandOver(const std::string& RoomPath, bool Send);

  // Gives back Key, held before a command took another (an import that stopped without a room):
  // this instance holds Key again when no other instance has taken it meanwhile, else no room
  // (the empty key, or none when another instance is idle). Unlike runInstanceHandOver it hands
  // nothing over and never ends the process.
  void ReturnToKey(const std::string& Key);

  // The key this instance holds and whether its socket listens.
  const std::string& HeldKey() const { return FKey; }
  bool IsListening() const;

  // The text received last.
  const std::string& HandOverText() const { return FHandOverText; }

  // The receiver: checks one received text and passes the room on. Only the text between the
  // first pair of double quotes counts, and only an absolute path of an existing room file or
  // archive is accepted; anything else is ignored (and noted in the bug window). An empty text
  // in quotes (a start without a room) calls OnHandOver with an empty path at once: the window
  // only comes to the front; a second quoted text after it is the name that start was given
  // and that named no room, passed to OnRejectedStart. Accepted rooms reach OnHandOver at most once per HandOverPause;
  // a room that comes sooner waits in a queue and follows when the pause is over.
  void Receive(const std::string& Text);

  // The room opener: the main window opens RoomFile (a ".Par" or ".Sur" file, or an archive)
  // and comes to the front; an empty RoomFile only brings it to the front.
  std::function<void(const std::string& RoomFile)> OnHandOver;
  // A later start was given Name, which is no room: the running window says so. Without one the
  // name goes to the bug window.
  std::function<void(const std::string& Name)> OnRejectedStart;
  // Runs after this instance handed its room over; the program ends itself there. Without one
  // the caller ends the process when runInstanceHandOver returns False.
  std::function<void()> EndProcess;

  // The command-line argument of this start when it named no room (a missing file, a folder):
  // the receiver says so once the window is up, instead of showing an empty window silently.
  std::string RejectedStartupRoom;

  // The least time between two rooms given to OnHandOver (5 s).
  void SetHandOverPause(std::chrono::milliseconds Pause) { FPause = Pause; }
  // Rooms waiting for the pause to end.
  std::size_t QueuedHandOvers() const { return FQueue.size(); }

 private:
  bool Listen(const std::string& ServerName);
  void Deliver(const std::string& RoomFile);
  void DeliverNext();
  void Fire(const std::string& RoomFile);
  void ArmTimer();

  THandOverServer* FServer = nullptr;
  QTimer* FTimer = nullptr;
  std::string FKey;
  std::string FHandOverText;
  std::deque<std::string> FQueue;
  std::chrono::milliseconds FPause{5000};
  std::chrono::steady_clock::time_point FLastDelivery{};
  bool FDelivered = false;  // FLastDelivery is valid
  bool FBusy = false;       // OnHandOver is running
};

// The program's hand-over object (made by the start-up; nullptr before), through which room
// assignment, import and rename change the key.
TInstanceHandOver* ProgramHandOver();
void SetProgramHandOver(TInstanceHandOver* HandOver);

// The start's hand-over of the command-line room (Arguments as QCoreApplication gives them)
// through HandOver. False when the room went to another instance and this process must end.
// An argument that names no room goes to a running Telvo, which says so (and this start ends);
// with none running it is noted in HandOver.RejectedStartupRoom for this instance's receiver.
bool parseStartupRoomArgument(TInstanceHandOver& HandOver, const QStringList& Arguments);

}  // namespace telvo
