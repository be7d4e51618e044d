#include "shell/InstanceHandOver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cfenv>
#include <cmath>
#include <fenv.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "core/ui/UiHelpers.h"
#include "setup/ProgramSetup.h"
#include "shell/BugWindow.h"
#include "shell/LocalHandOver.h"
#include "shell/StartUp.h"
#include "shell/tests/ShellTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::EnsureApplication;

void Touch(const std::string& Path) { std::ofstream(Path) << "x"; }

// A room folder with a few files, and the rooms handed to a receiver.
class HandOver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override {
    ASSERT_TRUE(Rooms.isValid());
    Folder = Rooms.path().toStdString();
    Touch(Folder + "/Hall.v2.Par");
    Touch(Folder + "/Studio.Sur");
    Touch(Folder + "/Pack.TelvoZipArchive");
    Touch(Folder + "/Notes.txt");
    QDir(Rooms.path()).mkdir("Folder.Par");
  }

  void Collect(TInstanceHandOver& Receiver) {
    Receiver.OnHandOver = [this](const std::string& File) { Received.push_back(File); };
  }

  QTemporaryDir Rooms;
  std::string Folder;
  std::vector<std::string> Received;
};

TEST_F(HandOver, RoomFilesAreFoundWithoutRegardToCase) {
  EXPECT_TRUE(IsRoomFileName("a.PAR") && IsRoomFileName("a.sur") && IsRoomFileName("a.ZIP") &&
              IsRoomFileName("a.telvoziparchive"));
  EXPECT_FALSE(IsRoomFileName("a.txt") || IsRoomFileName("a.Par.bak") || IsRoomFileName("Par"));

  EXPECT_EQ(ExistingRoomFile(Folder + "/HALL.V2.PAR"), Folder + "/Hall.v2.Par");
  EXPECT_EQ(ExistingRoomFile(Folder + "/Notes.txt"), "");
  EXPECT_EQ(ExistingRoomFile(Folder + "/Folder.Par"), "");
  EXPECT_EQ(ExistingRoomFile(Folder + "/Missing.Par"), "");

  // A room key finds its geometry file; a room file or archive stands for itself.
  EXPECT_EQ(HandOverRoomFile(Folder + "/hall.v2"), Folder + "/Hall.v2.Par");
  EXPECT_EQ(HandOverRoomFile(Folder + "/Studio"), Folder + "/Studio.Sur");
  EXPECT_EQ(HandOverRoomFile(Folder + "/Pack.TelvoZipArchive"), Folder + "/Pack.TelvoZipArchive");
  EXPECT_EQ(HandOverRoomFile(Folder + "/Missing"), "");
}

TEST_F(HandOver, TheFirstArgumentIsTheRoomQuotedOrNot) {
  const QString Hall = QString::fromStdString(Folder + "/Hall.v2.Par");
  const std::string Expected = Folder + "/Hall.v2.Par";
  EXPECT_EQ(StartupRoomArgument({"telvo"}), "");
  EXPECT_EQ(StartupRoomArgument({"telvo", Hall}), Expected);
  EXPECT_EQ(StartupRoomArgument({"telvo", "\"" + Hall + "\""}), Expected);
  EXPECT_EQ(StartupRoomArgument({"telvo", "  \"" + Hall + "\" "}), Expected);
  EXPECT_EQ(StartupRoomArgument({"telvo", "   "}), "");
  EXPECT_EQ(StartupRoomArgument({"telvo", QString::fromStdString(Folder + "/Missing.Par")}), "");
  EXPECT_EQ(StartupRoomArgument({"telvo", QString::fromStdString(Folder + "/Notes.txt")}), "");

  // A relative path is taken from the folder the program starts in.
  const QString Previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Rooms.path()));
  EXPECT_EQ(StartupRoomArgument({"telvo", "hall.v2.par"}), Expected);
  QDir::setCurrent(Previous);
}

TEST_F(HandOver, TheFirstStartHoldsItsRoomAndOpensItThroughItsOwnReceiver) {
  TInstanceHandOver A;
  Collect(A);
  EXPECT_TRUE(A.runInstanceHandOver(Folder + "/Hall.v2.Par", true));
  EXPECT_EQ(A.HeldKey(), Folder + "/Hall.v2");
  ASSERT_TRUE(A.IsListening());
  EXPECT_TRUE(Received.empty()) << "opened once the event loop runs";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Received.empty(); }, 5000));
  EXPECT_EQ(Received, std::vector<std::string>{Folder + "/Hall.v2.Par"});

  // Only the user may connect.
  const QFileInfo Socket(QString::fromStdString(HandOverServerName(A.HeldKey())));
  ASSERT_TRUE(Socket.exists());
  EXPECT_EQ(Socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(QString::fromStdString(HandOverFolder())).absoluteFilePath(),
            QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).absoluteFilePath());

  // Asking again for the held key changes nothing.
  EXPECT_TRUE(A.runInstanceHandOver(Folder + "/Hall.v2", false));
  EXPECT_TRUE(A.IsListening());
}

// A runtime folder so long that a socket in it would pass the system's limit of a socket path:
// the sockets go to a short private folder of the user's, and a later start still hands its room
// over. A server name that is too long is refused with the reason.
TEST_F(HandOver, ALongRuntimeFolderStillCarriesTheHandOver) {
  std::string Long = Folder + "/runtime";
  while (Long.size() < 100) Long += "/a-long-folder-name";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Long)));
  QFile::setPermissions(QString::fromStdString(Long),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  testing::TEnvScope Runtime("XDG_RUNTIME_DIR", Long);
  EXPECT_EQ(RuntimeFolder(), Long);
  const std::string Name = HandOverServerName(Folder + "/Hall.v2");
  EXPECT_LE(Name.size(), 107u) << Name;
  EXPECT_EQ(Name.rfind("/tmp/telvo-", 0), 0u) << Name;

  TMessageRecorder::Scope Rec;
  TInstanceHandOver A;
  A.SetHandOverPause(std::chrono::milliseconds(0));
  Collect(A);
  ASSERT_TRUE(A.runInstanceHandOver(Folder + "/Hall.v2.Par", true));
  EXPECT_TRUE(A.IsListening());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() == 1; }, 5000));
  bool Holds = true;
  std::thread Later([&] {
    TInstanceHandOver B;
    B.EndProcess = [] {};
    Holds = B.runInstanceHandOver(Folder + "/Hall.v2.Par", true);
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return Received.size() == 2; }, 10000));
  Later.join();
  EXPECT_FALSE(Holds);

  THandOverServer Server;
  const std::string TooLong = Long + "/telvo-0123456789abcdef.socket";
  EXPECT_EQ(Server.Listen(TooLong), "the socket path has " + std::to_string(TooLong.size()) +
                                        " characters, more than the system's limit of 107");
  EXPECT_FALSE(Server.IsListening());
}

TEST_F(HandOver, ALaterStartOnTheSameRoomHandsItOverAndEnds) {
  TInstanceHandOver A;
  A.SetHandOverPause(std::chrono::milliseconds(0));
  Collect(A);
  ASSERT_TRUE(A.runInstanceHandOver(Folder + "/Hall.v2.Par", true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() == 1; }, 5000));

  bool Ended = false;
  bool Holds = true;
  std::thread Later([&] {
    TInstanceHandOver B;
    B.EndProcess = [&] { Ended = true; };
    // Another spelling of the same room.
    Holds = B.runInstanceHandOver(Folder + "/HALL.V2.par", true);
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return Received.size() == 2; }, 10000));
  Later.join();
  EXPECT_FALSE(Holds);
  EXPECT_TRUE(Ended);
  ASSERT_EQ(Received.size(), 2u);
  EXPECT_EQ(Received[1], Folder + "/Hall.v2.Par");
  EXPECT_EQ(A.HandOverText(), "\"" + Folder + "/Hall.v2.Par\"");
}

TEST_F(HandOver, AnIdleInstanceTakesTheNextStartAndItsRoom) {
  TInstanceHandOver Idle;
  Idle.SetHandOverPause(std::chrono::milliseconds(0));
  Collect(Idle);
  ASSERT_TRUE(Idle.runInstanceHandOver("", true));
  EXPECT_EQ(Idle.HeldKey(), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() == 1; }, 5000));
  EXPECT_EQ(Received[0], "") << "its own empty start only brings it to the front";

  // A start without a room, then one with a room that nobody holds: both go to the idle one.
  for (const std::string& Room : {std::string(), Folder + "/Studio.Sur"}) {
    bool Ended = false;
    bool Holds = true;
    const std::size_t Before = Received.size();
    std::thread Later([&] {
      TInstanceHandOver B;
      B.EndProcess = [&] { Ended = true; };
      Holds = B.runInstanceHandOver(Room, true);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received.size() == Before + 1; }, 10000));
    Later.join();
    EXPECT_FALSE(Holds);
    EXPECT_TRUE(Ended);
    ASSERT_EQ(Received.size(), Before + 1);
    EXPECT_EQ(Received.back(), Room);
  }

  // Opening the room changes the idle instance's key: it no longer answers for "no room".
  EXPECT_TRUE(Idle.runInstanceHandOver(Folder + "/Studio", false));
  EXPECT_EQ(Idle.HeldKey(), Folder + "/Studio");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(HandOverServerName(""))));
  TInstanceHandOver Next;
  EXPECT_TRUE(Next.runInstanceHandOver("", false));
  EXPECT_EQ(Next.HeldKey(), "");
}

TEST_F(HandOver, AStartOnANameThatIsNoRoomSaysSoAlsoWhenAnIdleInstanceTakesOver) {
  TMessageRecorder::Scope Rec;
  // This instance's own receiver says it once the window is up: the start only notes the name.
  {
    TInstanceHandOver A;
    ASSERT_TRUE(
        parseStartupRoomArgument(A, {"telvo", QString::fromStdString(Folder + "/Folder.Par")}));
    EXPECT_EQ(A.RejectedStartupRoom, Folder + "/Folder.Par");
    ASSERT_TRUE(
        parseStartupRoomArgument(A, {"telvo", QString::fromStdString(Folder + "/Studio.Sur")}));
    EXPECT_EQ(A.RejectedStartupRoom, "");
  }
  EXPECT_TRUE(Rec->Texts().empty());

  // A running Telvo, idle or holding a room, comes to the front and says it in its own window,
  // naming the file; the start ends without a window of its own.
  for (const std::string& Held : {std::string(), Folder + "/Studio"}) {
    SCOPED_TRACE(Held);
    TInstanceHandOver Running;
    Collect(Running);
    std::vector<std::string> Rejected;
    Running.OnRejectedStart = [&](const std::string& Name) { Rejected.push_back(Name); };
    ASSERT_TRUE(Running.runInstanceHandOver(Held, false));
    Received.clear();
    bool Holds = true;
    std::thread Later([&] {
      TInstanceHandOver B;
      Holds = parseStartupRoomArgument(B, {"telvo", QString::fromStdString(Folder + "/Missing.Par")});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Rejected.size() == 1; }, 10000));
    Later.join();
    EXPECT_FALSE(Holds);
    EXPECT_EQ(Received, std::vector<std::string>{""});
    EXPECT_EQ(Rejected, std::vector<std::string>{Folder + "/Missing.Par"});
  }
  EXPECT_TRUE(Rec->Texts().empty());
  EXPECT_EQ(InvalidRoomFileMessage(Folder + "/Missing.Par"),
            "Invalid file name - no room loaded!\r\n  " + Folder + "/Missing.Par");
}

// Notewell's "Save and reload in Telvo" reaches the running Telvo, also one that holds another
// room; with none running nothing takes it.
TEST_F(HandOver, ARoomIsHandedToTheRunningTelvoWhateverItHolds) {
  bool Taken = true;
  std::thread None([&] { Taken = HandRoomToRunningTelvo(Folder + "/Hall.v2.Par"); });
  None.join();
  EXPECT_FALSE(Taken);

  TInstanceHandOver Running;
  Collect(Running);
  ASSERT_TRUE(Running.runInstanceHandOver(Folder + "/Studio", false));
  std::thread Later([&] { Taken = HandRoomToRunningTelvo(Folder + "/HALL.V2.PAR"); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return Received.size() == 1; }, 10000));
  Later.join();
  EXPECT_TRUE(Taken);
  EXPECT_EQ(Received, std::vector<std::string>{Folder + "/Hall.v2.Par"});
  std::thread NoRoom([&] { Taken = HandRoomToRunningTelvo(Folder + "/Notes.txt"); });
  NoRoom.join();
  EXPECT_FALSE(Taken);
}

TEST_F(HandOver, ASocketLeftByACrashedInstanceIsTakenOver) {
  const std::string Key = Folder + "/Studio";
  Touch(HandOverServerName(Key));
  TInstanceHandOver A;
  EXPECT_TRUE(A.runInstanceHandOver(Folder + "/Studio.Sur", false));
  EXPECT_TRUE(A.IsListening());
}

TEST_F(HandOver, TheReceiverAcceptsOnlyExistingRoomFilesAndArchives) {
  TMessageRecorder::Scope Rec;
  TInstanceHandOver A;
  A.SetHandOverPause(std::chrono::milliseconds(0));
  Collect(A);
  const std::string Refused[] = {
      Folder + "/Hall.v2.Par",          // not quoted
      "\"Hall.v2.Par\"",                // relative: the sender's folder is unknown here
      "\"" + Folder + "/Missing.Par\"",
      "\"" + Folder + "/Notes.txt\"",
      "\"" + Folder + "/Folder.Par\"",  // a folder
      "\"" + Folder + "/Hall.v2\"",     // a key, not a file
      "\"/etc/passwd\"",
  };
  for (const std::string& Text : Refused) A.Receive(Text);
  EXPECT_TRUE(Received.empty());
  EXPECT_EQ(Rec->MainFormTexts().size(), std::size(Refused)) << "each noted in the bug window";

  A.Receive("\"" + Folder + "/STUDIO.SUR\"");
  A.Receive("\"" + Folder + "/Pack.TelvoZipArchive\" trailing words");
  EXPECT_EQ(Received, (std::vector<std::string>{Folder + "/Studio.Sur",
                                                Folder + "/Pack.TelvoZipArchive"}));
}

TEST_F(HandOver, RoomsThatComeWithinThePauseWaitTheirTurn) {
  TInstanceHandOver A;
  EXPECT_EQ(A.QueuedHandOvers(), 0u);
  A.SetHandOverPause(std::chrono::milliseconds(300));
  Collect(A);
  A.Receive("\"" + Folder + "/Hall.v2.Par\"");
  A.Receive("\"" + Folder + "/Studio.Sur\"");
  A.Receive("\"" + Folder + "/studio.sur\"");  // the same room again: opened once
  A.Receive("\"" + Folder + "/Pack.TelvoZipArchive\"");
  EXPECT_EQ(Received, std::vector<std::string>{Folder + "/Hall.v2.Par"});
  EXPECT_EQ(A.QueuedHandOvers(), 2u);

  ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() == 3; }, 10000));
  EXPECT_EQ(Received, (std::vector<std::string>{Folder + "/Hall.v2.Par", Folder + "/Studio.Sur",
                                                Folder + "/Pack.TelvoZipArchive"}));
  EXPECT_EQ(A.QueuedHandOvers(), 0u);
}

TEST_F(HandOver, ARoomArrivingWhileOneIsOpeningWaitsForIt) {
  TInstanceHandOver A;
  A.SetHandOverPause(std::chrono::milliseconds(0));
  std::vector<std::string> Order;
  A.OnHandOver = [&](const std::string& File) {
    Order.push_back("open " + File);
    if (Order.size() == 1) A.Receive("\"" + Folder + "/Studio.Sur\"");
    Order.push_back("done " + File);
  };
  A.Receive("\"" + Folder + "/Hall.v2.Par\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Order.size() == 4; }, 5000));
  EXPECT_EQ(Order, (std::vector<std::string>{"open " + Folder + "/Hall.v2.Par",
                                             "done " + Folder + "/Hall.v2.Par",
                                             "open " + Folder + "/Studio.Sur",
                                             "done " + Folder + "/Studio.Sur"}));
}

// Runs the program as a later start and returns its exit code; -1 when it kept running (it
// should hand over and end without ever showing a window) or crashed. The events of this
// process are processed meanwhile, so that its receivers answer.
int RunLaterStart(const QString& Program, const QStringList& Arguments) {
  {
    // The running instance has made the set-up; a later start finds it (and so shows no
    // first-start messages).
    TMessageRecorder::Scope Rec;
    ReadSetupFile();
  }
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess Later;
  Later.setProcessEnvironment(Env);
  Later.setProcessChannelMode(QProcess::ForwardedChannels);
  Later.start(Program, Arguments);
  if (!Later.waitForStarted(10000)) return -1;
  const bool Finished =
      QTest::qWaitFor([&] { return Later.state() == QProcess::NotRunning; }, 30000);
  if (!Finished) {
    Later.kill();
    Later.waitForFinished(5000);
    return -1;
  }
  return Later.exitStatus() == QProcess::NormalExit ? Later.exitCode() : -1;
}

// The program itself as the later start.
TEST_F(HandOver, TheProgramStartedOnAHeldRoomHandsItOverAndEnds) {
  const QString Program = QCoreApplication::applicationDirPath() + "/../bin/telvo";
  if (!QFileInfo::exists(Program)) GTEST_SKIP() << "the program is not built";
  TInstanceHandOver A;
  A.SetHandOverPause(std::chrono::milliseconds(0));
  Collect(A);
  ASSERT_TRUE(A.runInstanceHandOver(Folder + "/Hall.v2.Par", true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() == 1; }, 5000));

  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("QT_QPA_PLATFORM", "offscreen");
  // Unquoted, as a shell passes it, and in another spelling.
  EXPECT_EQ(RunLaterStart(Program, {QString::fromStdString(Folder + "/hall.v2.par")}), 0);
  EXPECT_EQ(Received, (std::vector<std::string>{Folder + "/Hall.v2.Par", Folder + "/Hall.v2.Par"}));
}

TEST_F(HandOver, TheProgramStartedWithoutARoomGoesToTheIdleInstance) {
  const QString Program = QCoreApplication::applicationDirPath() + "/../bin/telvo";
  if (!QFileInfo::exists(Program)) GTEST_SKIP() << "the program is not built";
  TInstanceHandOver Idle;
  Idle.SetHandOverPause(std::chrono::milliseconds(0));
  Collect(Idle);
  ASSERT_TRUE(Idle.runInstanceHandOver("", false));

  EXPECT_EQ(RunLaterStart(Program, {QString::fromStdString(Folder + "/Studio.Sur")}), 0);
  EXPECT_EQ(RunLaterStart(Program, {}), 0);
  EXPECT_EQ(Received, (std::vector<std::string>{Folder + "/Studio.Sur", ""}));
}

TEST(StartUp, MasksFloatingPointExceptionsReadsTheSetupAndSizesThePool) {
  EnsureApplication();
  TMessageRecorder::Scope Rec;
  // The set-up read here points the folders at the user's documents: the later tests of this
  // program start with the settings they found.
  struct TSettingsKept {
    const TSetupStrings Strings = SetupStrings;
    const TSetupParameters Parameters = SetupParameters;
    ~TSettingsKept() {
      SetupStrings = Strings;
      SetupParameters = Parameters;
    }
  } Kept;
  feenableexcept(FE_DIVBYZERO);
  // The fixed-width texts (the parameter notebook among them) take an installed fixed-pitch font.
  FixedPitchFontName = QStringLiteral("No such font");
  ProgramStartUp();
  EXPECT_TRUE(QFontDatabase::families().contains(FixedPitchFontName)) << FixedPitchFontName.toStdString();
  EXPECT_TRUE(QFontInfo(QFont(FixedPitchFontName)).fixedPitch()) << FixedPitchFontName.toStdString();
  EXPECT_EQ(fegetexcept(), 0);
  volatile double Zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / Zero));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(GetSetupFileName())));
  EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), GetNumberOfProcessors());
  EXPECT_EQ(ApplicationTitle(), "Telvo Room Acoustics Program");
  EXPECT_EQ(ProgramTitleText1, "TELVO 17.10 Tuvan");
}

}  // namespace
}  // namespace telvo
