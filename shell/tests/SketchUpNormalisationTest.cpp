// The command that rewrites the room's geometry as plain statements, driven as a user would.

#include <QClipboard>
#include <QGuiApplication>

#include <regex>

#include "core/TextHelpers.h"
#include "room/CornerDictionary.h"
#include "room/GridSurfaceLists.h"
#include "shell/tests/MainWindowTestSupport.h"

namespace telvo::testing {
namespace {

// Takes one room through the command in three situations: no room open, the question answered
// Abort, and the question answered OK. The surfaces are renumbered on disk before the main window
// exists, so the numbers the command assigns can be told from those the room came with. A grid
// surface saved beforehand shows whether a list referring to surfaces survives the renumbering.
// Question is compared as the complete list of messages, so a changed word or an extra message
// fails the test.
const char* const Question =
    "Making the parametric file compatible with Sketchup\n\r  will remove advanced scripting "
    "Keywords from the par file such as:\n\r    Const, Var, For..End, Mtranslate, MRotate "
    "etc.\n\r\n\rPress ABORT if you wish to create a backup copy before proceeding!";

TEST_F(MainWindow, SketchUpNormalisationRewritesTheRoomAndRenumbersItsLists) {
  // The shoebox with its surfaces numbered 11 .. 16.
  const std::string Key = MakeRoom("Plain");
  const std::string Original = ReadTextFile(Key + ".Par");
  // The digit is kept behind a 1, so "Surf 3 " becomes "Surf 13 ". The space in the pattern keeps
  // longer numbers such as "Surf 12 " from matching.
  WriteTextFile(Key + ".Par", std::regex_replace(Original, std::regex("Surf ([1-6]) "), "Surf 1$1 "));
  CreateMain();
  // Without a room nothing happens.
  Main->NormalizeFflesForImportIintoSketchupClick(true);
  EXPECT_TRUE(Rec->Texts().empty());
  DialogAnswers = {Key + ".Par"};
  Main->OpenRoomClick(TOpenRoomSender::OpenRoomAction);
  ASSERT_TRUE(Opened(Key)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_EQ(SurfaceStringHash->GetUserNumber(0), 11);
  ASSERT_NE(GridSurfacesList, nullptr);
  GridSurfacesList->AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1.2f));
  ASSERT_TRUE(GridSurfacesList->Save(false));
  // Taken after opening and saving, so a difference found later can only come from the command.
  const std::string Before = ReadTextFile(Key + ".Par");

  // Abort leaves everything as it was.
  Rec->Messages.clear();
  Rec->Answers = {mrAbort};
  Main->NormalizeFflesForImportIintoSketchupClick(true);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{Question});
  EXPECT_EQ(ReadTextFile(Key + ".Par"), Before);

  Rec->Messages.clear();
  Rec->Answers = {mrOk};
  // Emptied first, so the room name found there afterwards must have been put there by this run.
  QGuiApplication::clipboard()->clear();
  Main->NormalizeFflesForImportIintoSketchupClick(true);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{Question});
  ASSERT_TRUE(Opened(Key));
  const std::string After = ReadTextFile(Key + ".Par");
  // Eight bytes: three of UTF-8 byte order mark, three # signs, then carriage return and line
  // feed.
  EXPECT_EQ(After.substr(0, 8), "\xEF\xBB\xBF###\r\n");
  EXPECT_EQ(After.find("Const"), std::string::npos);
  EXPECT_NE(After.find("LSurf\t1\t1\tFloor\r\n"), std::string::npos);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Key);
  // The room read again: surfaces 1 .. 6, and the grid surface still on the floor.
  EXPECT_EQ(SurfaceStringHash->GetUserNumber(0), 1);
  EXPECT_EQ(SurfaceStringHash->GetUserNumber(5), 6);
  ASSERT_NE(GridSurfacesList, nullptr);
  EXPECT_EQ(GridSurfacesList->Count(), 1);
  EXPECT_GE(GridSurfacesList->GetItemNo(0), 0);
}

}  // namespace
}  // namespace telvo::testing
