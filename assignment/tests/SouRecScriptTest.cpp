// The source-receiver script on an opened example room: export, import in both modes, and the
// errors that restore the lists.

#include "sources/SouRecScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextEditor.h"
#include "jobs/JobList.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
namespace fs = std::filesystem;

namespace {

// Works on a copy of the Shoebox example in a temporary folder, so the shipped files stay
// unchanged. SourceList, ReceiverList and JobList are globals that belong to the opened room, so
// AssignRoom has to succeed before a test touches them.
class SouRecScriptTest : public ::testing::Test {
 protected:
  // ViewList is set before the room is opened. Messages from the opening are dropped so that a
  // test sees only its own, and the stub launcher reports success without starting an editor.
  void SetUp() override {
    ViewList = &Views;
    for (const char* Ext : {".Par", ".PcS", ".PcR"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Dir / (std::string("Shoebox") + Ext));
    RoomBaseName = Dir / "Shoebox";
    ASSERT_TRUE(Assigner.AssignRoom(false, false)) << ::testing::PrintToString(Rec->Texts());
    Rec->Messages.clear();
    PreviousLauncher = SetEditorLauncher([](const std::vector<std::string>&) { return true; });
  }
  // Closes the room while ViewList still points to a live object. The units are reset because one
  // test switches these globals to centimetres, which would otherwise stay in force for later
  // tests.
  void TearDown() override {
    SetEditorLauncher(PreviousLauncher);
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
    SetupParameters.SelectedDimensionType = TMetricScaleType::msMetres;
    SetupParameters.DimmensionUnitSize = 1;
  }
  // Binary mode keeps the line ends as given. The temporary stream closes at the end of its
  // statement, so the text is on disk before the path is returned.
  std::string Script(const std::string& Name, const std::string& Text) {
    const std::string P = Dir / Name;
    std::ofstream(P, std::ios::binary) << Text;
    return P;
  }
  // Imports appending to the lists (Yes to the question).
  bool Append(const std::string& File) {
    // Assigned anew on each call, so answers left over from an earlier import do not count.
    Rec->Answers = {mrYes, mrYes};
    return ImportSouRecScript(File);
  }
  // The first source of kind T in the list.
  template <typename T>
  static T* FirstOfKind() {
    // Searching by type spares the tests from assuming an index. The result is null when no source
    // of that kind exists, so callers assert on it first.
    for (int i = 0; i < SourceList->Count(); ++i)
      if (auto* S = dynamic_cast<T*>(SourceList->Source(i))) return S;
    return nullptr;
  }
  // Needs a list that is not empty, since the index is Count() - 1. Gives null when the last
  // source is of another kind, which lets a test see whether an append really made a T.
  template <typename T>
  T* LastSource() {
    return dynamic_cast<T*>(SourceList->Source(SourceList->Count() - 1));
  }

  telvo::testing::TTempFolder Dir{"telvo-script"};
  telvo::testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  // Declared before Assigner and therefore destroyed after it.
  TViewList Views;
  TRoomAssigner Assigner;
  TProgramLauncher PreviousLauncher;
};

// Exports the lists, then imports them in replace mode. A line, a surface and a multi-surface
// source join the point source at index 0, so that four kinds pass through the script.
TEST_F(SouRecScriptTest, ExportedListsComeBackNumberedInFileOrder) {
  // The export runs with a decimal comma and the import with a decimal point, so 3.5 comes back as
  // 3.5 only if the reader copes with what the export wrote under the other setting.
  SetDecimalSeparator(',');
  auto Line = std::make_unique<TLineSourceObj>();
  SourceList->GetUserNumberToAdd(Line->Number);
  Line->Description = "Stage edge";
  Line->AbsPosition = TPt3D(1.5, 2.25, 1.2);
  Line->Length = 3.5;
  Line->Azimuth = 90;
  Line->RadiationType = rtSpherical;
  Line->EQ[2] = -3;
  // Ownership passes to the list here, so the fields have to be filled in beforehand and Line must
  // not be used afterwards.
  SourceList->AddNumberedItem("", std::move(Line));
  auto Surface = std::make_unique<TSurfaceSourceObj>();
  SourceList->GetUserNumberToAdd(Surface->Number);
  Surface->Description = "Ceiling";
  Surface->SurfaceNo = 2;
  Surface->NormalInverted = true;
  Surface->Delay = 12.5;
  SourceList->AddNumberedItem("", std::move(Surface));
  auto Multi = std::make_unique<TMultiSurfaceSourceObj>();
  SourceList->GetUserNumberToAdd(Multi->Number);
  Multi->Description = "Walls";
  Multi->MultiSurfaces = {{1, orientDefault}, {3, OrientBoth}};
  Multi->NumberOfSurfaces = 2;
  Multi->Gain = -6;
  SourceList->AddNumberedItem("", std::move(Multi));
  // Gives the later HighestActiveJob check its meaning: the flag is set before the export, so a 0
  // after the import shows that job flags do not travel with the script.
  SourceList->Source(0)->Active[1] = true;
  const int Sources = SourceList->Count(), Receivers = ReceiverList->Count();
  ASSERT_GT(Receivers, 0);
  // Copied by value, because the import replaces the lists; pointers into them, such as
  // FirstPoint, must not be used after it.
  const TPt3D FirstReceiver = ReceiverList->Receiver(0)->AbsPosition;
  const auto* FirstPoint = dynamic_cast<const TPointSourceObj*>(SourceList->Source(0));
  ASSERT_NE(FirstPoint, nullptr);
  const TPt3D FirstPosition = FirstPoint->AbsPosition;

  const std::string File = Dir / "Room.SouRecScript";
  ExportSouRecScript(File);
  SetDecimalSeparator('.');
  Rec->Answers = {mrNo, mrYes};  // replace the lists; erase the files
  ASSERT_TRUE(ImportSouRecScript(File)) << ::testing::PrintToString(Rec->Texts());
  ASSERT_EQ(SourceList->Count(), Sources);
  ASSERT_EQ(ReceiverList->Count(), Receivers);
  for (int i = 0; i < Sources; ++i) {
    EXPECT_EQ(SourceList->GetUserNo(i), i + 1);
    EXPECT_EQ(SourceList->Source(i)->HighestActiveJob(), 0) << "no source in any job";
  }
  const auto* P = dynamic_cast<const TPointSourceObj*>(SourceList->Source(0));
  ASSERT_NE(P, nullptr);
  EXPECT_NEAR(P->AbsPosition.x, FirstPosition.x, 1e-3);
  EXPECT_NEAR(P->AbsPosition.z, FirstPosition.z, 1e-3);
  const auto* L = FirstOfKind<TLineSourceObj>();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Description, "Stage edge");
  EXPECT_NEAR(L->Length, 3.5, 1e-9);
  EXPECT_NEAR(L->Azimuth, 90, 1e-9);
  EXPECT_EQ(L->RadiationType, rtSpherical);
  EXPECT_DOUBLE_EQ(L->EQ[2], -3);
  const auto* S = FirstOfKind<TSurfaceSourceObj>();
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->SurfaceNo, 2);
  EXPECT_TRUE(S->NormalInverted);
  EXPECT_DOUBLE_EQ(S->Delay, 12.5);
  const auto* M = FirstOfKind<TMultiSurfaceSourceObj>();
  ASSERT_NE(M, nullptr);
  ASSERT_EQ(M->NumberOfSurfaces, 2);
  EXPECT_EQ(M->MultiSurfaces[1].SurfaceNo, 3);
  EXPECT_EQ(M->MultiSurfaces[1].NormalOrientation, OrientBoth);
  EXPECT_DOUBLE_EQ(M->Gain, -6);
  const TReceiverPositionObj* R = ReceiverList->Receiver(0);
  EXPECT_NEAR(R->AbsPosition.y, FirstReceiver.y, 1e-3);
  for (const bool On : R->ActiveInReceiverLayer) EXPECT_TRUE(On);
  ASSERT_NE(JobList, nullptr) << "a new job list";
}

TEST_F(SouRecScriptTest, UnitsPointDefaultsAndEqualisers) {
  const int Before = SourceList->Count();
  // Centimetres are set so that a restored unit can be told from the script's own. A Unit line
  // holds for its script only: after "Unit feet" the setting is centimetres and 0.01 again. The
  // rest of that script is comments in three forms, which add no source.
  SetupParameters.SelectedDimensionType = TMetricScaleType::msCentiMetres;
  SetupParameters.DimmensionUnitSize = 0.01;
  ASSERT_TRUE(Append(Script("feet.txt", "{\ncomment\n}\n* star\n; semicolon\nUnit feet\n")));
  EXPECT_EQ(SourceList->Count(), Before);
  EXPECT_EQ(SetupParameters.SelectedDimensionType, TMetricScaleType::msCentiMetres);
  EXPECT_DOUBLE_EQ(SetupParameters.DimmensionUnitSize, 0.01);

  ASSERT_TRUE(Append(Script("inch.txt", "Unit 0,0254\nPoint \"P\" 100 40 8\n")));
  auto* P = LastSource<TPointSourceObj>();
  ASSERT_NE(P, nullptr);
  // 100 * 0.025 = 2.5, where the unrounded 0.0254 would give 2.54. The line ends after the
  // coordinates, so source type, azimuth, gain and equaliser take their defaults.
  EXPECT_DOUBLE_EQ(P->AbsPosition.x, 2.5) << "the factor is rounded to 0.025";
  EXPECT_EQ(P->SourceType, "Omni.So8");
  EXPECT_EQ(P->Azimuth, 0);
  EXPECT_EQ(P->Gain, 0);
  for (const double E : P->EQ) EXPECT_EQ(E, 0);

  // The words after the source type are 2, -3 and three ones. The second is the gain; the three
  // ones are too few for an equaliser, which needs eight values, and are not stored as one.
  ASSERT_TRUE(Append(Script("five.txt", "Point \"Q\" 1 2 3 10 5 0 \"Horn.So8\" 2 -3 1 1 1\n")));
  P = LastSource<TPointSourceObj>();
  EXPECT_EQ(P->SourceType, "Horn.So8");
  EXPECT_DOUBLE_EQ(P->Gain, -3);
  EXPECT_EQ(P->EQ[1], 0) << "five tail words: a flat equaliser";

  // Here two words and a full set of eight equaliser values follow the type. The last value, 300,
  // belongs to EQ[8] and is cut to 200.
  ASSERT_TRUE(Append(Script("eight.txt", "Point \"E\" 1 2 3 0 0 0 \"Omni.So8\" 0 0 1 2 3 4 5 6 7 300\n")));
  EXPECT_DOUBLE_EQ(LastSource<TPointSourceObj>()->EQ[8], 200) << "clamped";
}

TEST_F(SouRecScriptTest, ErrorsRestoreTheListsAndNameTheLine) {
  const int Sources = SourceList->Count(), Receivers = ReceiverList->Count();
  struct TCase {
    const char* Text;
    int Line;
    const char* Message;
  };
  const TCase Cases[] = {
      {"Receiver \"R\" 1 1 1\nPoint \"Q\" 1 2 3 0 0 0 \"Omni.So8\" 0 0 1 2 3 4 5 6 7 8 9\n", 2,
       "Error reading Equalisation:\r\n  list 8 EQ values or none at all!"},
      {"\n\nSurface \"S\" 1 true\n", 3,
       "Error: \"Normal inverted\" parameter can only take the values \"TRUE\" or \"FALSE\":\r\n\"true\""},
      {"Point \"P\" 1 x 3\n", 1, "Error reading Y-coordinate:\r\n\"x\""},
      {"Surface \"S\" 99\n", 1, "Referencing a surface number which is not defined:\r\n\"99\""},
      {"MultiSurface \"M\" Lambert\n2\n1 Default\n", 3,
       "Unexpected end of file 2 surfaces expected in multi surface.\r\n"},
      {"Unit 2\n", 1, "Error reading custom unit: \"Unit 2\", must be a value between 0.001 and 1."},
      {"Unit parsecs\n", 1,
       "Illegal unit type: \"PARSECS\", must be one of the values "
       "\"metres\",\"centimetres\",\"millimetres\",\"Inches\",\"feet\" or \"yards\""},
      {"Loudspeaker 1 2 3\n", 1, "Unknown Keyword:\"Loudspeaker\""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    // Cleared for each case, so that back() below cannot pick up a message from the case before.
    Rec->Messages.clear();
    const std::string File = Script("bad.txt", C.Text);
    EXPECT_FALSE(Append(File));
    EXPECT_EQ(SourceList->Count(), Sources);
    EXPECT_EQ(ReceiverList->Count(), Receivers);
    ASSERT_FALSE(Rec->Texts().empty());
    // Compares the heading up to and including its first line break. Without a break find returns
    // npos, and npos + 2 wraps round to 1, so the check compares one character and fails rather
    // than throwing.
    EXPECT_EQ(Rec->Texts().back().substr(0, Rec->Texts().back().find("\r\n") + 2),
              "Error in " + File + " file at line " + std::to_string(C.Line) + ".\r\n")
        << Rec->Texts().back();
    EXPECT_NE(Rec->Texts().back().find(C.Message), std::string::npos) << Rec->Texts().back();
  }
}

TEST_F(SouRecScriptTest, MendedLinesMissingFilesAndEmptyLists) {
  // A line in millimetres is converted before it is held to the room's diagonal.
  ASSERT_GT(RoomData->RoomDiagonal, 5);
  // 5000 mm is 5 m, which is below the diagonal as just asserted, so the length is kept. A limit
  // applied to the raw 5000 would have cut it.
  ASSERT_TRUE(Append(Script("mm.txt", "Unit millimetres\nLine \"L\" 1000 1000 1000 5000\n")));
  EXPECT_DOUBLE_EQ(LastSource<TLineSourceObj>()->Length, 5.0);
  // With no Unit line, 5000 exceeds the diagonal and is cut to it. Had the millimetres of the
  // previous script stayed in force, the length would be 5 again.
  ASSERT_TRUE(Append(Script("long.txt", "Line \"L\" 1 1 1 5000\n")));
  EXPECT_FLOAT_EQ(static_cast<float>(LastSource<TLineSourceObj>()->Length), RoomData->RoomDiagonal);

  // No line source beyond the thousandth source.
  std::string Many;
  // Points fill the list up to exactly 1000, so the line source after them would be number 1001.
  // It is left out without failing the import, and index 999 does not hold a line source.
  for (int i = SourceList->Count(); i < 1000; ++i) Many += "Point \"P\" 1 1 1\n";
  Many += "Line \"Too many\" 1 1 1 2\n";
  ASSERT_TRUE(Append(Script("many.txt", Many)));
  EXPECT_EQ(SourceList->Count(), 1000);
  EXPECT_EQ(dynamic_cast<TLineSourceObj*>(SourceList->Source(999)), nullptr);

  // A missing file erases and empties nothing, and asks nothing first.
  const int Sources = SourceList->Count();
  Rec->Messages.clear();
  // These answers would replace the lists and erase files if the questions were asked. The single
  // message and the unchanged count show that the missing file is noticed first.
  Rec->Answers = {mrNo, mrYes};
  // The result is true although nothing was imported, so true alone does not tell a caller that
  // the lists changed.
  EXPECT_TRUE(ImportSouRecScript(Dir / "missing.SouRecScript"));
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0], "Specified file \"" + (Dir / "missing.SouRecScript") + " did not exist - import canceled");
  EXPECT_EQ(SourceList->Count(), Sources);

  // Both lists have to be empty for this message. The export then stops before it creates the
  // file.
  SourceList->DeleteAll();
  ReceiverList->DeleteAll();
  Rec->Messages.clear();
  ExportSouRecScript(Dir / "empty.SouRecScript");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Source and receiver lists are empty - export canceled!"});
  EXPECT_FALSE(fs::exists(Dir / "empty.SouRecScript"));
}

}  // namespace
