/*
 * Checks how the text editor and the sound players are started with a file. For the editor, the
 * fixture installs a launcher that only records argument lists, so no editor runs. The external
 * player test starts a real process instead, a small script that writes down its own command line,
 * which is read back after StopExternalPlayer has waited for it. Where no wave player is set,
 * hooks stand in for the program's own player windows. Launcher, hooks and settings are global, so
 * the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/TextEditor.h"
#include "setup/ExternalPrograms.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;

namespace {

class ExternalPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    Room = Dir / "Hall.Par";
    std::ofstream(Room) << "Corners\n";
    // The launcher holds a pointer to this fixture, so it has to be taken out again before the
    // fixture is destroyed. Returning true reports a successful start.
    Previous = SetEditorLauncher([this](const std::vector<std::string>& Argv) {
      Started.push_back(Argv);
      return true;
    });
    SavedStrings = SetupStrings;
  }
  void TearDown() override {
    SetEditorLauncher(Previous);
    SetupStrings = SavedStrings;
    // The hooks refer to local variables of a test body, so they must not stay installed for the
    // next test.
    SetPlayerWindowHooks({});
  }

  telvo::testing::TTempFolder Dir{"telvo-extprog"};
  std::string Room;
  std::vector<std::vector<std::string>> Started;
  TProgramLauncher Previous;
  TSetupStrings SavedStrings;
};

}  // namespace

TEST_F(ExternalPrograms, EditorGetsFileLineColumnAndOneLineMessage) {
  TMessageRecorder::Scope Rec;
  AskToShowFileInEditor(Room, "Syntax error\r\nExpected: Corners", TMsgDlgType::mtError, 0, 12, 3,
                        false);
  EXPECT_TRUE(Rec->Messages.empty());  // no question without Ask
  ASSERT_EQ(Started.size(), 1u);
  const auto& Argv = Started[0];
  ASSERT_EQ(Argv.size(), 5u);
  EXPECT_TRUE(Argv[0].ends_with("notewell"));
  EXPECT_EQ(Argv[1], Room);
  EXPECT_EQ(Argv[2], "12");
  EXPECT_EQ(Argv[3], "3");
  // The line break turns into " |", which keeps the whole message in one argument on one line.
  EXPECT_EQ(Argv[4], "Syntax error |Expected: Corners");
}

TEST_F(ExternalPrograms, QuestionTextAndAnswers) {
  struct Case {
    int HelpCtx;
    int Answer;
    const char* Ending;
    bool Starts;
  };
  // Without a help context the question ends the text; with one, the F1 hint follows it. The last
  // case answers no, and the editor must stay closed.
  for (const Case& C : {Case{0, mrYes, " Show file in Notewell?", true},
                        Case{70074, mrYes, "\r\n\r\n (Press F1 for help!)", true},
                        Case{0, mrNo, " Show file in Notewell?", false}}) {
    Started.clear();
    TMessageRecorder::Scope Rec;
    // The answer has to be queued before the call, because the recorder replies in place of a
    // user.
    Rec->Answers.push_back(C.Answer);
    AskToShowFileInEditor(Room, "Bad line", TMsgDlgType::mtError, C.HelpCtx, 1, 0, true);
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_TRUE(Rec->Messages[0].Msg.starts_with("Bad line\r\n\r\n Show file in Notewell?"));
    EXPECT_TRUE(Rec->Messages[0].Msg.ends_with(C.Ending));
    EXPECT_EQ(Rec->Messages[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(Rec->Messages[0].HelpCtx, C.HelpCtx);
    EXPECT_EQ(Started.size(), C.Starts ? 1u : 0u);
  }
}

TEST_F(ExternalPrograms, MissingFileShowsAndStartsNothing) {
  TMessageRecorder::Scope Rec;
  // Asking is switched on here, yet no question comes up for a file that does not exist.
  AskToShowFileInEditor(Dir / "gone.Par", "Bad", TMsgDlgType::mtError, 0, 1, 1, true);
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_TRUE(Started.empty());
}

// A player that writes the command line it was started with, one word a line, to "args" beside
// itself. StopExternalPlayer waits for it to end, so the file is complete afterwards.
std::string WriteRecordingPlayer(const std::string& Player) {
  std::filesystem::create_directories(std::filesystem::path(Player).parent_path());
  // $0 records the path the script was started by, and "$@" keeps an argument with blanks on one
  // line. The stream is a temporary, so the script is closed before anything tries to run it.
  std::ofstream(Player) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/args\"\n";
  std::filesystem::permissions(Player, std::filesystem::perms::owner_all);
  return std::filesystem::path(Player).parent_path() / "args";
}

std::vector<std::string> RecordedLines(const std::string& File) {
  std::vector<std::string> Lines;
  std::ifstream In(File);
  // A missing file gives an empty list, so a player that never ran fails the comparison.
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return Lines;
}

TEST_F(ExternalPrograms, PlayersGetTheirArgumentsAndTheFile) {
  const std::string Wave = Dir / "my takes/take 1.wav";
  std::filesystem::create_directories(Dir / "my takes");
  std::ofstream(Wave) << "RIFF";
  const std::string Player = Dir / "My Player/play";
  const std::string Args = WriteRecordingPlayer(Player);
  TMessageRecorder::Scope Rec;

  struct Case {
    const char* What;
    bool BFormat;
    std::string Setting;
    std::vector<std::string> Expected;
  };
  // Only a quoted setting carries options here; an unquoted one is taken whole as the path, blanks
  // included, once the blanks around it are dropped.
  const Case Cases[] = {
      {"wave player quoted, with an option",
       false,
       "\"" + Player + "\" --quiet",
       {Player, "--quiet", Wave}},
      {"wave player with blanks, unquoted", false, Player, {Player, Wave}},
      {"wave player with blanks around it", false, "  " + Player + " ", {Player, Wave}},
      {"B-format player", true, Player, {Player, Wave}},
      {"B-format player quoted", true, "\"" + Player + "\"", {Player, Wave}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Without this, the record of the previous case could pass for the present one.
    std::filesystem::remove(Args);
    // Only the setting under test is filled, so reading the wrong one would show.
    SetupStrings.WavePlayerString = C.BFormat ? "" : C.Setting;
    SetupStrings.BFormatPlayerString = C.BFormat ? C.Setting : "";
    EXPECT_TRUE(C.BFormat ? PlayBFormatFile(Wave) : PlayWaveFile(Wave, "Job 1", "Binaural"));
    EXPECT_GT(ExternalPlayerProcess, 0);
    StopExternalPlayer();
    EXPECT_EQ(ExternalPlayerProcess, 0);
    EXPECT_EQ(RecordedLines(Args), C.Expected);
  }
  EXPECT_TRUE(Rec->Texts().empty());

  // No B-format player: a message and nothing started.
  std::filesystem::remove(Args);
  SetupStrings.BFormatPlayerString = "";
  EXPECT_FALSE(PlayBFormatFile(Wave));
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "External BFormat player not found - unable to play file - check "
                              "Options|Program Setup"});
  EXPECT_FALSE(std::filesystem::exists(Args));
}

TEST_F(ExternalPrograms, FileInUseIsNotPlayedAndNothingIsSaid) {
  const std::string Wave = Dir / "busy.wav";
  std::ofstream(Wave) << "RIFF";
  const int Fd = ::open(Wave.c_str(), O_RDWR);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::flock(Fd, LOCK_EX), 0);
  // The child inherits this descriptor, but flock belongs to the open file, so a check that opens
  // the file anew still meets the lock.
  const pid_t Child = ::fork();
  if (Child == 0) {
    // The lock belongs to another program: our own check runs in a child process.
    SetupStrings.WavePlayerString = "true";
    ::_exit(PlayWaveFile(Wave, "a", "b") ? 1 : 0);
  }
  // The parent closes the descriptor only after waiting, so the lock is held for as long as the
  // child runs.
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  ::close(Fd);
  // The exit code means something only if the child ended normally and not by a signal.
  EXPECT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST_F(ExternalPrograms, WithoutPlayerTextsOurOwnPlayerWindowsClose) {
  SetupStrings.WavePlayerString.clear();
  SetupStrings.BFormatPlayerString.clear();
  int Closed = 0;
  std::string Played;
  SetPlayerWindowHooks({[&](const std::string& F, const std::string& T) { Played = F + "|" + T; },
                        [&] { ++Closed; }});
  // The result is false although a window shows the file, because no external player was started.
  EXPECT_FALSE(PlayWaveFile(Room, "Job 2", "Surround"));
  EXPECT_EQ(Closed, 1);
  EXPECT_EQ(Played, Room + "|Job 2 - Surround");
  // A caption of one part ends without a dash.
  EXPECT_FALSE(PlayWaveFile(Room, "Playing processed file.", ""));
  EXPECT_EQ(Played, Room + "|Playing processed file.");
}
