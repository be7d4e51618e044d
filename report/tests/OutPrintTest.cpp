// The printed report's head, foot and sections on a recording canvas, in a small shoebox room
// opened as room assignment opens it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "calc/estimate/RTGlobal.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "core/Stream.h"
#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "materials/RoomMaterialFile.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "report/OutPrint.h"
#include "report/tests/RecordingCanvas.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace {

using testing::TRecordingCanvas;

// Gives each test an open 6 x 5 x 3 m room, a job list with one named job and a known page set-up.
// The job list pointer and the set-up are globals that the report reads, so the constructor sets
// them and the destructor puts them back; otherwise one test's settings would reach the next.
class OutPrintTest : public ::testing::Test {
 protected:
  OutPrintTest() {
    Room.Open(testing::BoxWalls(6, 5, 3));
    Jobs = std::make_unique<TJobListObject>();
    // The global only points to the list; Jobs owns it. The destructor clears the pointer in its
    // body, which runs before the members are freed, so it never points to a freed list.
    JobList = Jobs.get();
    EXPECT_TRUE(Jobs->SetJobDescr(1, "Stage to stalls"));
    // Bands 2 to 7 are the six from 125 to 4000 Hz. Several counts below rest on this choice.
    SetupParameters.FirstBandToPrint = 2;
    SetupParameters.LastBandToPrint = 7;
    SetupParameters.LeftMargin = SetupParameters.TopMargin = SetupParameters.RightMargin =
        SetupParameters.ButtonMargin = 1;
    SetupParameters.PenWidth = 2;
  }
  ~OutPrintTest() override {
    JobList = nullptr;
    SetupParameters = Saved;
  }

  // The constructor starts the first page, so head and foot are on the canvas before a section is
  // called. All reports of a test draw on the same Canvas, and texts of an earlier one stay there
  // until Texts is cleared.
  std::unique_ptr<TOutPrint> Report(int32_t Job = 1, bool RoomInfo = true) {
    return std::make_unique<TOutPrint>(&Canvas, Job, RoomInfo, "one", "two", "three");
  }

  // The parameters of the built-in set as the result windows view them.
  const TViewParameterSet& View() {
    // Built on first use and then kept, so the records and the report of one test work with the
    // same view.
    if (!FView) {
      FDefinitions = std::make_unique<TTelvoParametersDefinitions>(TParamParserState::ppsViewExtended,
                                                                   RoomFileNameOfKind(TFiles::PcEnergy, 0));
      FView = std::make_unique<TViewParameterSet>(*FDefinitions);
    }
    return *FView;
  }
  // The view itself sizes the record, so its rows match the parameters that the report walks
  // through with that view.
  TParserResults Record(float Value) {
    TParserResults R;
    View().AllocAndInitRecord(R, Value);
    return R;
  }

  // Declared first because members are initialised in this order, before the constructor's body
  // runs: the copy is taken before the set-up is changed.
  const TSetupParameters Saved = SetupParameters;
  testing::TTraceTestRoom Room{"telvo-report"};
  // Takes the messages the program would show. A test queues the replies in Answers and reads back
  // what was asked.
  TMessageRecorder::Scope Rec;
  std::unique_ptr<TJobListObject> Jobs;
  TRecordingCanvas Canvas;
  // Has to stay above FView: members are destroyed in reverse order, so the definitions outlive
  // the view made from them.
  std::unique_ptr<TTelvoParametersDefinitions> FDefinitions;
  std::unique_ptr<TViewParameterSet> FView;
};

TEST_F(OutPrintTest, TheHeadNamesTheJobOnlyForAJobAndEveryFootThePage) {
  // Job number 0 means that no job is meant, so the title carries neither a number nor a
  // description.
  EXPECT_EQ(ReportJobTitle(0), "Telvo Printing...");
  EXPECT_EQ(ReportJobTitle(1), "Telvo Printing, job number: 1  Stage to stalls");
  {
    auto R = Report(0);
    EXPECT_TRUE(Canvas.Find("Job number:", true).empty());
    EXPECT_EQ(Canvas.Find("Room: ", true).size(), 1u);
    EXPECT_EQ(Canvas.Find("TELVO").size(), 1u);
  }
  // Without this the first report's head and foot would be counted again in the checks on the
  // second.
  Canvas.Texts.clear();
  auto R = Report(1);
  EXPECT_EQ(Canvas.Find("Job number: 1  Stage to stalls").size(), 1u);
  // Everything after the head stays below it and above the foot.
  EXPECT_GT(R->FTopMarginInPixels, Canvas.Find("Job number: 1  Stage to stalls")[0].Y);
  R->NewPageAndStart();
  R->NewPageAndStart();
  for (int Page = 1; Page <= 3; ++Page) {
    // The foot of page 3 is found while that page is still open, so a page gets its foot when it
    // is started and not when it is left.
    const auto Foot = Canvas.Find("Page " + std::to_string(Page));
    ASSERT_EQ(Foot.size(), 1u) << Page;
    EXPECT_EQ(Foot[0].Page, Page);
    EXPECT_GT(Foot[0].Y, R->FBottomMarginInPixels);
  }
  // Without the room information the three lines stand in the head.
  Canvas.Texts.clear();
  // The same job number is passed as before, so it is the false flag alone that replaces the job
  // line by the three texts.
  auto Lines = Report(1, false);
  for (const char* T : {"one", "two", "three"}) EXPECT_EQ(Canvas.Find(T).size(), 1u) << T;
  EXPECT_TRUE(Canvas.Find("Job number:", true).empty());
}

TEST_F(OutPrintTest, SourcesOfTheJob) {
  auto R = Report(1);
  R->PrintSourceInfo();
  EXPECT_EQ(Canvas.Find("No sources").size(), 1u);
  EXPECT_TRUE(Canvas.Find("Active sources").empty());

  Room.AddPointSource(1, TPt3D(1, 1, 1));
  Room.AddPointSource(2, TPt3D(2, 2, 2));
  Canvas.Texts.clear();
  // The same report object is asked again, which shows that the section reads the source list at
  // each call and keeps nothing from the first.
  R->PrintSourceInfo();
  EXPECT_TRUE(Canvas.Find("No sources").empty());
  EXPECT_EQ(Canvas.Find("Active sources").size(), 1u);
  TSourcePrintInfoArr Info;
  int Lines = 0;
  // The expected text comes from the source list itself, so the test checks where and how the
  // report prints the rows, not their wording.
  SourceList->GetPrintInfo(1, Info, Lines);
  ASSERT_GT(Lines, 0);
  const auto First = Canvas.Find(Info[0].Description);
  ASSERT_EQ(First.size(), 2u);  // both sources' first rows
  EXPECT_TRUE(First[0].Style.Bold);
  EXPECT_EQ(First[0].X, R->Margin1);
}

// The global estimate stores no volume: the room's own gives the volume line and the area
// 4 V / mean free path (the 6 x 5 x 3 m box encloses 90 m³); the room set-up's volume wins when
// the user set one; without a counted free path both lines are left out.
TEST_F(OutPrintTest, GlobalEstimateInfoTakesTheRoomsVolume) {
  Room.AddPointSource(1, TPt3D(1, 1, 1));
  TGlobalRTData Global;
  Global.RayNumber = 5000;
  Global.GlobalRT20.Fill(1.2f);
  Global.GlobalRT30.Fill(1.3f);
  struct TCase {
    const char* Name;
    bool ByUser;
    double MeanFreePath;
    const char* Volume;  // nullptr: no area or volume line
    const char* Area;
  };
  // With 90 m³ and a mean free path of 2 m the area is 4 x 90 / 2 = 180 m²; with the user's 120 m³
  // it is 4 x 120 / 2 = 240 m². The path of 1e20 is the value for rays that counted none.
  for (const TCase& C : {TCase{"enclosed", false, 2.0, "90.00 m\u00b3", "180.00 m\u00b2 (estimated)"},
                         TCase{"set by the user", true, 2.0, "120.00 m\u00b3 (manual setting)",
                               "240.00 m\u00b2 (estimated)"},
                         TCase{"no free path", false, 1e20, nullptr, nullptr}}) {
    SCOPED_TRACE(C.Name);
    RoomSetup->VolumeIsSetByUser = C.ByUser;
    // Set in all three cases, also where the flag is false, so the first case proves that the flag
    // decides and not the presence of a number.
    RoomSetup->UserDefinedVolume = 120;
    Global.MeanFreePath = C.MeanFreePath;
    Canvas.Texts.clear();
    // The report is a temporary and is freed at the end of this statement; the checks read only
    // what the canvas has kept.
    Report(1)->PrintGlobalEst(Global, 0);
    EXPECT_EQ(Canvas.Find("Rays used").size(), 1u);
    // A missing value has to drop its row. A row reading 0.00 would look like a result.
    EXPECT_TRUE(Canvas.Find("0.00 m\u00b2 (estimated)").empty());
    EXPECT_TRUE(Canvas.Find("0.00 m\u00b3 (estimated)").empty());
    EXPECT_EQ(Canvas.Find("Active surface area").size(), C.Area ? 1u : 0u);
    EXPECT_EQ(Canvas.Find("Volume used").size(), C.Volume ? 1u : 0u);
    if (C.Volume) {
      EXPECT_EQ(Canvas.Find(C.Volume).size(), 1u);
      EXPECT_EQ(Canvas.Find(C.Area).size(), 1u);
    }
  }
}

TEST_F(OutPrintTest, RoomConditionsStartAt125HzAndNoRaysLoseNothing) {
  // Band 1 is 63 Hz. The set-up asks for it here, yet the noise rows must still begin with band 2.
  SetupParameters.FirstBandToPrint = 1;
  RoomSetup->DisableAirAbsorption = false;
  auto R = Report(1);
  R->PrintRoomAndTraceInfo();
  EXPECT_TRUE(Canvas.Find("Background noise at 63 Hz").empty());
  EXPECT_EQ(Canvas.Find("Background noise at 125 Hz").size(), 1u);
  EXPECT_EQ(Canvas.Find("Background noise at 4000 Hz").size(), 1u);
  // This end comes from the set-up, whose last band is 7.
  EXPECT_TRUE(Canvas.Find("Background noise at 8000 Hz").empty());
  EXPECT_EQ(Canvas.Find("Humidity").size(), 1u);
  // No ray has been traced, so the share of lost rays would be 0 / 0; the line has to show 0.0 %
  // instead.
  EXPECT_EQ(Canvas.Find("0    (rays lost 0  =  0.0 %)").size(), 1u);

  // A level never given (-999 dB) says so; a given one is printed.
  Canvas.Texts.clear();
  for (int b = 1; b <= 8; ++b) RoomSetup->BackgroundNoise[b] = -999;
  RoomSetup->BackgroundNoise[3] = 35.5f;
  R->PrintRoomAndTraceInfo();
  // Six bands are shown, 2 to 7, and only band 3 has a level, which leaves five without one.
  EXPECT_EQ(Canvas.Find("not set", true).size(), 5u);
  EXPECT_EQ(Canvas.Find("35.50 dB", true).size(), 1u);
  EXPECT_TRUE(Canvas.Find("-999", true).empty());

  Canvas.Texts.clear();
  RoomSetup->DisableAirAbsorption = true;
  R->PrintRoomAndTraceInfo();
  // With air absorption switched off the humidity row goes and the warning takes its place.
  EXPECT_TRUE(Canvas.Find("Humidity").empty());
  EXPECT_EQ(Canvas.Find("Warning: Air absorption disabled", true).size(), 1u);
}

// Walls: n thin floor strips.
std::vector<testing::TQuad> Strips(int n) {
  std::vector<testing::TQuad> W;
  // Strip i covers x from 0.1 i to 0.1 i + 0.1 and is 1 m deep, so neighbours share an edge and
  // 100 strips make a floor of 10 m.
  for (int i = 0; i < n; ++i) W.push_back({{i * 0.1, 0, 0}, {i * 0.1 + 0.1, 0, 0}, {i * 0.1 + 0.1, 1, 0}, {i * 0.1, 1, 0}});
  return W;
}

TEST_F(OutPrintTest, TheSurfaceListIsAskedForFromAHundredSurfaces) {
  // The two counts lie on either side of the limit: 99 surfaces are listed without a question, 100
  // bring up the message.
  for (const int Walls : {99, 100}) {
    testing::FillRoomWithPolygons(Room.Model, Strips(Walls), true);
    Rec->Messages.clear();
    // Queued for both rooms, though only the larger one uses it. The answer No leaves out the
    // surface list but not the material library, as the last check shows.
    Rec->Answers = {mrNo};
    Canvas.Texts.clear();
    auto R = Report(0);
    // LastWallIndex counts from 0, hence the 1. If the room did not have the intended size, the
    // checks on the limit would mean nothing.
    ASSERT_EQ(RoomData->LastWallIndex + 1, Walls);
    R->PrintMaterials();
    if (Walls == 99) {
      EXPECT_TRUE(Rec->Texts().empty());
      EXPECT_EQ(Canvas.Find("Surface list").size(), 1u);
    } else {
      ASSERT_EQ(Rec->Texts().size(), 1u);
      EXPECT_EQ(Rec->Texts()[0],
                "Include list of surfaces, materials and scattering coefficients in print out?\n\n"
                "  there are 100 surfaces in this room!");
      EXPECT_TRUE(Canvas.Find("Surface list").empty());
    }
    EXPECT_EQ(Canvas.Find("Material Library for room").size(), 1u) << Walls;
  }
}

TEST_F(OutPrintTest, SurfacesAndMaterialsFromTheRoomMaterialFile) {
  TRoomMaterialFile File;
  TSurfMatIndexRecordEx Assigned;
  Assigned.SurfNumb = 1;
  Assigned.Index = 1;
  Assigned.DiffCoeff = 0.25f;
  File.Records.push_back(Assigned);
  // Copied from the first record, so it keeps the scattering coefficient of 0.25; that is why the
  // value is expected twice although only one surface has a material.
  TSurfMatIndexRecordEx None = Assigned;
  None.SurfNumb = 2;
  // An index of -32000 marks a surface without a material. Together with walls 3 to 6 it makes the
  // five "No Ref." entries.
  None.Index = -32000;
  File.Records.push_back(None);
  TRoomMaterialFileMaterial M;
  M.MaterialNo = 417;
  M.AbsCoeffs.Fill(0.125f);
  M.Text = "Plaster on brick";
  File.Materials.push_back(M);
  {
    // The stream lives in its own block so that the file is closed before PrintMaterials reads it.
    TFileStream F(RoomFileNameOfKind(TFiles::Mat, 0), TFileStream::fmCreate);
    WriteRoomMaterialFile(F, File);
  }
  auto R = Report(1);
  R->PrintMaterials();
  EXPECT_EQ(Canvas.Find("Surface list").size(), 1u);
  // Walls 3 to 6 are not in the file: no material either.
  EXPECT_EQ(Canvas.Find("No Ref.").size(), 5u);
  EXPECT_EQ(Canvas.Find("417").size(), 2u);  // the surface's material and the library's row
  // Numbers are drawn in two parts, the whole part and the fraction with its separator, so 0.25 is
  // found as ".25" and never as one text.
  EXPECT_EQ(Canvas.Find(".25").size(), 2u);  // both surfaces in the file
  EXPECT_EQ(Canvas.Find("Plaster on brick").size(), 1u);
  EXPECT_EQ(Canvas.Find(".125").size(), 6u);  // the bands shown
  EXPECT_EQ(Canvas.Find("Wall 1").size(), 0u);  // the test room's walls have no names
}

TEST_F(OutPrintTest, EnergyParametersOfThreeReceiversUnderOneTitle) {
  auto R = Report(1);
  TStageSupportAndIACC Extras;
  // Only the stage support is marked as available, which is what brings the ST rows into each
  // receiver's set.
  Extras.STAvailable = true;
  const TSFreqArr Zero{};
  for (const char* Receiver : {"Receiver 1", "Receiver 2", "Receiver 3"})
    R->PrintAEnergyParamsSet(Receiver, Record(1.5f), View(), Extras, false, Zero, Zero, Zero, Zero, 0);
  EXPECT_EQ(Canvas.Find("Simulated energy parameters").size(), 1u);
  for (const char* Receiver : {"Receiver 1", "Receiver 2", "Receiver 3"})
    EXPECT_EQ(Canvas.Find(Receiver).size(), 1u) << Receiver;
  EXPECT_EQ(Canvas.Find("STearly").size(), 3u);
  EXPECT_EQ(Canvas.Find("STtotal(average)").size(), 3u);
  // The counter starts at 1 and goes up by one for each set, so three sets leave it at 4.
  EXPECT_EQ(R->SetCounter, 4);
  // The rows never run into the foot.
  for (const auto& T : Canvas.Texts)
    if (T.Text.rfind("Page ", 0) != 0) {
      EXPECT_LE(T.Y, R->FBottomMarginInPixels) << T.Text;
    }
}

TEST_F(OutPrintTest, BroadBandValuesStandUnderTheFirstBandColumn) {
  // With an empty parameter list the loops below would have nothing to compare and the test would
  // pass without checking anything.
  ASSERT_FALSE(View().ViewRoomAcouParameterArray.empty());
  ASSERT_FALSE(View().ViewRoomAcouCrossParameterArray.empty());
  auto R = Report(1);
  TParserResults One = Record(2.0f);
  for (auto& Row : One.FreqParameterResult) Row.Fill(2.0f);
  for (float& V : One.CrossParameterResult) V = 7.0f;
  R->PrintParametersOrderedByReceiver({One}, View(), {11});
  EXPECT_EQ(Canvas.Find("Parameters ordered by receiver").size(), 1u);
  EXPECT_EQ(Canvas.Find("Broad band parameters ordered by receiver").size(), 1u);
  const auto Header = Canvas.Find("125");
  ASSERT_FALSE(Header.empty());
  const int FirstEnd = Header[0].X + Canvas.TextWidth("125");  // bold one pixel more a letter
  // Every whole part of a value ends at the separator of the first column or further right;
  // the broad-band values all end at the first column's separator.
  std::vector<int> BroadX;
  bool InBroad = false;
  for (const auto& T : Canvas.Texts) {
    // Texts are kept in the order of drawing, so what follows this title belongs to the broad-band
    // table. Its whole parts are the texts that are both clipped and right-aligned; fractions are
    // left-aligned.
    if (T.Text == "Broad band parameters ordered by receiver") InBroad = true;
    if (InBroad && T.Clipped && T.Align == TTextAlign::taRight) BroadX.push_back(T.X);
  }
  // One receiver gives one value for each broad-band parameter.
  ASSERT_EQ(BroadX.size(), View().ViewRoomAcouCrossParameterArray.size());
  const int w = 4 * 40;  // ",000" in the body font
  // The header was drawn in bold, 3 x 41 = 123 pixels wide, but is measured above in the plain
  // font as 120. The tolerance of 3 covers this difference.
  for (const int X : BroadX) EXPECT_NEAR(X, FirstEnd - w, 3);
  EXPECT_EQ(Canvas.Find("11").size(), View().ViewRoomAcouParameterArray.size() +
                                           View().ViewRoomAcouCrossParameterArray.size());
}

TEST_F(OutPrintTest, AReceiverTableThatFitsOnAPageIsNeverSplit) {
  auto R = Report(1);
  R->PrintParametersOrderedByReceiver({Record(1.0f), Record(2.0f), Record(3.0f)}, View(), {101, 102, 103});
  const auto First = Canvas.Find("101"), Last = Canvas.Find("103");
  ASSERT_EQ(First.size(), Last.size());
  // If the tables fitted on one page, the comparison of pages below could not fail.
  ASSERT_GT(Canvas.Page, 1);  // the tables fill more than one page
  // Each table prints both numbers once, so the t-th find of 101 and the t-th of 103 belong to the
  // same table.
  for (std::size_t t = 0; t < First.size(); ++t) EXPECT_EQ(First[t].Page, Last[t].Page) << t;
  EXPECT_FALSE(Canvas.Find("Continued....parameters ordered by receiver").empty());
}

TEST_F(OutPrintTest, AReceiverTableLongerThanAPageGoesOnUnderTheContinuedTitle) {
  auto R = Report(1);
  // With 20 rows more than a page has lines, no table can fit even on a page of its own, so each
  // has to be split.
  const int n = R->LinesPerPage() + 20;
  TParserResultsArr All(static_cast<std::size_t>(n), Record(1.0f));
  std::vector<int32_t> Numbers;
  // Numbers from 1001 upwards cannot be confused with the printed values, which are all 1.
  for (int k = 1; k <= n; ++k) Numbers.push_back(1000 + k);
  R->PrintParametersOrderedByReceiver(All, View(), Numbers);
  // There is one band table for each parameter, so more heads than this can only come from heads
  // repeated after a page break.
  const std::size_t Params = View().ViewRoomAcouParameterArray.size();
  // Every receiver's row of every band table is printed, none below the writable area.
  EXPECT_EQ(Canvas.Find(std::to_string(1000 + n)).size(), Params + View().ViewRoomAcouCrossParameterArray.size());
  EXPECT_FALSE(Canvas.Find("Continued....parameters ordered by receiver").empty());
  EXPECT_FALSE(Canvas.Find("Continued....broad band parameters ordered by receiver").empty());
  // The head is repeated on the continued page.
  EXPECT_GT(Canvas.Find("Receiver\\Band (Hz)").size(), Params);
  for (const auto& T : Canvas.Texts)
    if (T.Text.rfind("Page ", 0) != 0) {
      // Y is the top of a text and 80 the cell height of the body font, so this tests the lower
      // edge of the row. The page foot is skipped because it lies below the writable area by
      // design.
      EXPECT_LE(T.Y + 80, R->FBottomMarginInPixels + 1) << T.Text;
    }
}

}  // namespace
}  // namespace telvo
