/*
 * Tests the text that a parameter notebook shows for job 1, for a set of receivers and for the
 * job's single point receiver, and the text file exported from it. Each test writes result files
 * of job 1 into a temporary folder, loads them into a TParameterNotebook through the room, and
 * compares the outcome with lines or numbers worked out by hand. The fixture points the global
 * room base name and directivity directory at that folder before anything is written, and puts
 * both back afterwards. The source and receiver lists must be complete before a load, because
 * descriptions, distances and ray statistics in the text come from them.
 */
#include "jobs/ResultText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "jobs/PointResultFiles.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/tests/NotebookFixture.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"

namespace telvo {
namespace {

using namespace notebook_text;

// Descriptions taken from the lists hold ordinary spaces, while the notebook lines hold
// non-breaking ones. Both sides match only after this conversion.
std::string Nb(const std::string& S) { return SpacesToNonBreaking(S); }

// A room in the fixture's folder with receivers 1, 2 and 3 and one point source 1 at (1, 1, 1)
// that job 1 uses; its directivity file lies in the folder too.
class ResultTextTest : public NotebookFixture {
 protected:
  // The base fixture is set up first. AddSource comes last because it writes a directivity file
  // into the folder named above it.
  void SetUp() override {
    NotebookFixture::SetUp();
    Model.Data().RoomBoxMin = {0, 0, 0};
    Model.Data().RoomBoxMax = {40, 20, 10};
    RoomBaseName = Temp / "Room";
    SetupStrings.DirectivityDirectory = Temp.Path();
    Job.ReceiverTowards = 1;
    // Receiver 2 sits at list index 1, which is why the single point test reads its description
    // and position from index 1.
    Job.PointReceiver = 2;
    AddReceiver(1, "Rec 1", {3, 1, 1});
    AddReceiver(2, "Rec 2", {5, 1, 1});
    AddReceiver(3, "Rec 3", {9, 1, 1});
    AddSource("Omni.So8");
  }
  // Both globals outlive the test, so a temporary folder left in them would reach the next test of
  // the same process.
  void TearDown() override {
    RoomBaseName = SavedBase;
    SetupStrings.DirectivityDirectory = SavedDirectivities;
  }

  // release() gives the object up to the list, so R must not be used after the Add.
  void AddReceiver(int32_t Number, const std::string& Description, const TPt3D& At) {
    auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(Number);
    R->Description = Description;
    R->AbsPosition = At;
    Receivers.Add(R.release());
  }
  // A point source with a directivity file of 90 dB in every band.
  void AddSource(const std::string& DirectivityFile) {
    // The number is fixed at 1, so a test that wants another directivity must empty the source
    // list before it calls this again.
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(1);
    S->Description = "Talker";
    S->AbsPosition = {1, 1, 1};
    // Active is indexed by job number, so this switches the source on for job 1.
    S->Active[1] = true;
    S->SourceType = DirectivityFile;
    S->Power.Fill(90);
    S->RaysUsed = 1000;
    // 7 lost of 1000 used rays is the 0.7 % that RayLines expects.
    S->RaysLost = 7;
    S->FlightsProcessed = 50000;
    S->MeanFreePath = 4.25f;
    Sources.Add(S.release());
    auto Data = std::make_unique<TDirectionalSourceData>();
    Data->Header.Power.Fill(90);
    std::string Error;
    // An ASSERT in a helper leaves the helper and not the test, so the test runs on and its own
    // checks fail after this message.
    ASSERT_TRUE(WriteDirectionalSourceFile(Temp / DirectivityFile, *Data, Error)) << Error;
  }
  static void WriteText(const std::string& FileName, const std::string& Text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a loader opens it. Binary mode keeps each \n a single byte on every platform.
    std::ofstream(FileName, std::ios::binary) << Text;
  }
  // The ray statistics lines of job 1.
  std::vector<std::string> RayLines() const {
    // The empty first line separates the block from the parameter text before it. Index 0 is the
    // one source in the list.
    return {"",
            L("Looking~towards~Source: ") + Nb(TrimStr(Sources.GetShortDescriptionString(0))),
            L("Active~sources:         1"),
            L("Rays~used:              1000 #~~~(Lost:~7~=~0.7~%)"),
            L("Total~ray~flights:      50000"),
            L("Mean~free~path:         4.25 m")};
  }

  // Member initialisers run when the fixture is constructed, before SetUp changes the globals, so
  // these hold the values to restore.
  std::string SavedBase = RoomBaseName;
  std::string SavedDirectivities = SetupStrings.DirectivityDirectory;
  TRoomModel Model;
  TSourceList Sources;
  TReceiverList Receivers;
  TJobRec Job;
  // Members are built in the order of declaration, so Room must stay below the lists and the job
  // it is made from.
  TResultTextRoom Room{Sources, Receivers, Job};
};

TEST_F(ResultTextTest, MultiPointTextReadFromTheJobsFilesMatchesHandWrittenFixture) {
  std::string Error;
  ASSERT_TRUE(WriteMultiPointResultFile(RoomFileNameOfKind(TFiles::MPtEx, 1), *Defs, All, Error))
      << Error;
  // Bands count from 1: 1.2 is band 1, the dashes hold the places of bands 2 and 3 without a
  // value, and 1,5 with its decimal comma must arrive as 1.5 in band 4.
  WriteText(RoomFileNameOfKind(TFiles::MeasuredEx, 1),
            "; measured\nRECEIVER 3\nT(30) 1.2 - - 1,5 1.4 1.3 1.1 1.0\n");
  // The targets are filed under number 0, not under the job's number. The ending _max or _MIN, in
  // either letter case, decides between MaxTargets and MinTargets.
  WriteText(RoomFileNameOfKind(TFiles::Targets, 0), "t(30)_max 3 3 3 3 3 3 3 3\nSTI_MIN 0.5\n");

  TParameterNotebook N(*View);
  // The flags choose receivers 1 and 3, so the notebook holds two records: index 0 is receiver 1
  // and index 1 is receiver 3.
  LoadMultiPointParameters(N, 1, {true, false, true}, Room);

  // The fixture's text with the receivers as the list describes them; the one omni point
  // source asks for the spatial decay, which this set without SPL cannot give; then the rays.
  std::vector<std::string> E = ExpectedMultiPointLines();
  for (std::string& Line : E) {
    if (Line == L("Receiver~Number: Rec~1"))
      Line = L("Receiver~Number: ") + Nb(TrimStr(Receivers.GetDescriptionString(0)));
    if (Line == L("Receiver~Number: Rec~3"))
      Line = L("Receiver~Number: ") + Nb(TrimStr(Receivers.GetDescriptionString(2)));
  }
  E.push_back(
      "DL2 according to 14257 not available    - directivity pattern must contain the text "
      "OMNI in its name and SPL parameter must be visible!");
  E.push_back(
      "ISO 3382-3 parameters are not available - directivity pattern must be "
      "ISO3382-3_OMNI.SO8, SPL parameter must be visible and the STI parameter must be visible!");
  for (const std::string& Line : RayLines()) E.push_back(Line);

  // The sizes are asserted first, since the loop indexes the notebook by the expected count and
  // would run past a shorter text.
  ASSERT_EQ(N.Lines().size(), E.size());
  for (std::size_t i = 0; i < E.size(); ++i) EXPECT_EQ(N.Lines()[i], E[i]) << "line " << i;
  EXPECT_EQ(N.ParamFileType, TParamFileType::fileMultiPoint);
  EXPECT_TRUE(N.OnlyOnePointSource);
  EXPECT_FALSE(N.Dl2Exists);
  // The measured values of receiver 3 (the second held) and the targets were read.
  EXPECT_TRUE(N.DidReadMeasuredResults);
  EXPECT_EQ(N.Measured.ParserResultsArr[1].FreqParameterResult[0][4], 1.5f);
  // The measured file has no section for receiver 1, so its bands stay undefined instead of taking
  // the values of receiver 3.
  EXPECT_EQ(N.Measured.ParserResultsArr[0].FreqParameterResult[0][1], UndefinedResult);
  EXPECT_TRUE(N.DidReadTargetsResults);
  EXPECT_EQ(N.MaxTargets.FreqParameterResult[0][8], 3.0f);
  EXPECT_EQ(N.MinTargets.CrossParameterResult[0], 0.5f);
}

TEST_F(ResultTextTest, MultiPointFileOfAnotherReceiverListIsAReadError) {
  std::string Error;
  // Two records are written for a list of three receivers. The loader must throw, as it could not
  // tell which receiver a record belongs to.
  ASSERT_TRUE(WriteMultiPointResultFile(RoomFileNameOfKind(TFiles::MPtEx, 1), *Defs,
                                        {All[0], All[1]}, Error));
  TParameterNotebook N(*View);
  EXPECT_THROW(LoadMultiPointParameters(N, 1, {true, true, true}, Room), EReadError);
}

// Receivers on a line from the source with SPL falling 6 dB and STI 0.05 per metre.
TEST_F(ResultTextTest, SpatialDecayOfALineOfReceiversTakenFromTheLists) {
  // The set is cut down to one frequency parameter and one cross parameter, both visible, so each
  // record below needs just one band array and one number. The spatial decay needs SPL visible,
  // and the ISO values need STI as well.
  auto D = Make(TParamParserState::ppsViewExtended, "Level.PcE");
  TRoomAcouParameter Spl;
  Spl.ParameterType = TParameterType::ptFormula;
  Spl.Name = "SPL";
  Spl.VisualPar.Visible = true;
  TRoomAcouCrossParameter Sti;
  Sti.Name = "STI_Male";
  Sti.VisualPar.Visible = true;
  D->RoomAcouParameterArray = {Spl};
  D->RoomAcouCrossParameterArray = {Sti};
  D->RoomAcouBooleanParameterArray.clear();
  const TViewParameterSet LevelView(*D);

  // Receivers at 2, 4, 8 and 16 m; the source carries the speech directivity.
  for (TNumberedItemList* List :
       {static_cast<TNumberedItemList*>(&Receivers), static_cast<TNumberedItemList*>(&Sources)})
    while (List->GetCount() > 0) List->DeleteIdx(0);
  // Each distance is twice the one before, so the level drops 6 dB per step: 80 - 6 * log2(R)
  // gives 74, 68, 62 and 56 dB.
  const double Distances[] = {2, 4, 8, 16};
  TParserResultsArr Records;
  for (int k = 0; k < 4; ++k) {
    const double R = Distances[k];
    // The source stands at x = 1, so x = 1 + R puts the receiver exactly R metres away.
    AddReceiver(k + 1, "On the line", {1 + R, 1, 1});
    TParserResults Rec;
    TSFreqArr Level;
    Level.Fill(static_cast<float>(80 - 6 * std::log2(R)));
    Rec.FreqParameterResult = {Level};
    // The four values are 0.7, 0.6, 0.4 and 0.0.
    Rec.CrossParameterResult = {static_cast<float>(0.8 - 0.05 * R)};
    Records.push_back(Rec);
  }
  // The name contains OMNI, which the decay asks for, and is the ISO 3382-3 one apart from letter
  // case.
  AddSource("ISO3382-3_OMNI.So8");
  std::string Error;
  ASSERT_TRUE(WriteMultiPointResultFile(RoomFileNameOfKind(TFiles::MPtEx, 1), *D, Records, Error));

  TParameterNotebook N(LevelView);
  LoadMultiPointParameters(N, 1, {true, true, true, true}, Room);
  ASSERT_TRUE(N.OnlyOnePointSource);
  ASSERT_TRUE(N.Dl2Exists);
  const TDL2_STI_Curves& C = N.DL2_STI_Curves;
  // 6 dB per doubling with the rounded factor 0.3 for log10 2.
  const double Decay = 6 * 0.3 / std::log10(2.0);
  // The decay arrays are indexed by band from 1. The levels lie exactly on a line over log
  // distance, so the correlation is 1 in each band.
  for (int B = 1; B <= 8; ++B) {
    EXPECT_NEAR(C.DL2[B], Decay, 1e-4) << B;
    EXPECT_NEAR(C.DL2Correlation[B], 1, 1e-9) << B;
  }
  EXPECT_NEAR(C.DL2A, Decay, 1e-4);
  EXPECT_NEAR(C.DL2A8kHz, Decay, 1e-4);
  EXPECT_FLOAT_EQ(C.DL2RMin, 2);
  EXPECT_FLOAT_EQ(C.DL2RMax, 16);
  ASSERT_TRUE(C.STIExists);
  // The distances solve 0.8 - 0.05 * r: 0.5 is reached at 6 m and 0.2 at 12 m, both between
  // receivers, so they have to be interpolated.
  EXPECT_NEAR(C.DistractionDistance, 6, 1e-4);  // STI 0.5
  EXPECT_NEAR(C.PrivacyDistance, 12, 1e-4);     // STI 0.2
  // The nearest receiver is the one at 2 m: 0.8 - 0.1 = 0.7.
  EXPECT_NEAR(C.STI_Nearest, 0.7, 1e-6);
  ASSERT_EQ(C.DL2Array.size(), 4u);
  // Unlike the band arrays, this one counts from 0, so index 1 is the second receiver at 4 m.
  EXPECT_EQ(C.DL2Array[1].ReceiverDescription, "R2 at 4.000 m");
  // Checked before the cast below, where a negative line number would turn into a huge index.
  ASSERT_GE(N.Line_ISOs, 0);
  EXPECT_EQ(N.Lines()[static_cast<std::size_t>(N.Line_ISOs) + 4],
            "DL2 (dB)  " + Rep("      5.98", 8));
}

TEST_F(ResultTextTest, PointTextWithStageSupportAndIACCAndItsTextFile) {
  TSTRecord ST;
  TIACCRecord IACC;
  for (std::size_t b = 0; b < 8; ++b) {
    // The early values run from -10 to -17 dB, so their mean is -13.5, which both texts show as
    // the average. The band index counts from 0 in these records.
    ST.STearly[b] = -10.0f - static_cast<float>(b);
    ST.STlate[b] = -20.0f;
    ST.STtotal[b] = -9.5f;
    IACC.Early[b] = 0.125f;
    IACC.Late[b] = 0.5f;
    IACC.total[b] = 0.25f;
  }
  WritePointResultFile(RoomFileNameOfKind(TFiles::ST, 1),
                       [&](TStream& F) { WriteSTRecord(F, ST); });
  WritePointResultFile(RoomFileNameOfKind(TFiles::IACC, 1),
                       [&](TStream& F) { WriteIACCRecord(F, IACC); });
  TParExResult Par;
  Par.FrequencyParameters = {TBandSingles{1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f},
                             TBandSingles{2, 2, 2, 2, 2, 2, 2, 2}};
  Par.CrossParameters = {0.6f};
  Par.BooleanParameters = {true};
  WritePointResultFile(RoomFileNameOfKind(TFiles::ParEx, 1),
                       [&](TStream& F) { WriteParEx(F, Par); });

  TParameterNotebook N(*View);
  LoadPointParameters(N, 1, Room);
  // The screen text puts the IACC rows before the stage support rows and cuts their labels. The
  // exported file further down has the stage support first and the full names.
  std::vector<std::string> E = {
      "", L("Receiver~Number: ") + Nb(TrimStr(Receivers.GetDescriptionString(1))), U(89),
      "Band(Hz) " + H, U(89), "T(30) (s)" + Rep("     1.50 ", 8),
      L("C80   #  ") + Rep("     2.0  ", 8),
      // The labels are cut to the width of the longest parameter name.
      L("IACCea#  ") + Rep("     0.125", 8), L("IACCla#  ") + Rep("     0.500", 8),
      L("IACCto#  ") + Rep("     0.250", 8),
      "STearl(dB" + std::string("   -10.00    -11.00    -12.00    -13.00    -14.00    -15.00 ") +
          "   -16.00    -17.00 ",
      "STlate(dB" + Rep("   -20.00 ", 8), "STtota(dB" + Rep("    -9.50 ", 8), U(89), "",
      "STI      0.60 ", "STea   -13.50 ", "STla   -20.00 ", "STto    -9.50 ", "", L("Flat: ~~~yes"),
      ""};
  for (const std::string& Line : RayLines()) E.push_back(Line);
  ASSERT_EQ(N.Lines().size(), E.size());
  for (std::size_t i = 0; i < E.size(); ++i) EXPECT_EQ(N.Lines()[i], E[i]) << "line " << i;
  EXPECT_EQ(N.ParamFileType, TParamFileType::fileSinglePoint);

  // The recorder stands in for the user: it keeps the messages, and the answer No is queued before
  // the export asks its question.
  TMessageRecorder::Scope Messages;
  Messages->Answers.push_back(mrNo);
  const char16_t SavedSeparator = SetupParameters.ASCIIseperator;
  // The separator is a program-wide setting. It is fixed here so the expected text does not depend
  // on the default, and restored at the end of the test.
  SetupParameters.ASCIIseperator = u';';
  const std::string Out = Temp / "Point.txt";
  WriteTextOutPut(N, Out, Room);
  // Binary mode leaves the byte order mark and the \r\n line ends as they are, so the comparison
  // covers them too.
  std::ifstream In(Out, std::ios::binary);
  const std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  TSourcePrintInfoArr Info;
  int Count = 0;
  // The source rows are taken from the list itself, so the test checks their place and separators
  // in the file, not the figures in them.
  Sources.GetPrintInfo(0, Info, Count);
  // The file begins with the UTF-8 byte order mark, and its lines end in \r\n.
  std::string Expected = "\xEF\xBB\xBF" + U(70) + "\r\nActive sources\r\n" + U(70) + "\r\n";
  for (int k = 0; k < Count; ++k)
    Expected += Info[static_cast<std::size_t>(k)].Description + ";" +
                Info[static_cast<std::size_t>(k)].Value + "\r\n";
  Expected += "\r\nPOINT RESPONSE ENERGY PARAMETERS for job 1\r\nReceiver Number: " +
              TrimStr(Receivers.GetDescriptionString(1)) + "\r\n" +
              Receivers.GetAbsPositionString(1) + "\r\n" +
              "PARAM;63;125;250;500;1000;2000;4000;8000\r\n"
              "T(30);1.50;1.50;1.50;1.50;1.50;1.50;1.50;1.50\r\n"
              "C80;2.0;2.0;2.0;2.0;2.0;2.0;2.0;2.0\r\n"
              "STearly;-10.00;-11.00;-12.00;-13.00;-14.00;-15.00;-16.00;-17.00\r\n"
              "STlate;-20.00;-20.00;-20.00;-20.00;-20.00;-20.00;-20.00;-20.00\r\n"
              "STtotal;-9.50;-9.50;-9.50;-9.50;-9.50;-9.50;-9.50;-9.50\r\n"
              "IACCearly;0.125;0.125;0.125;0.125;0.125;0.125;0.125;0.125\r\n"
              "IACClate;0.500;0.500;0.500;0.500;0.500;0.500;0.500;0.500\r\n"
              "IACCtotal;0.250;0.250;0.250;0.250;0.250;0.250;0.250;0.250\r\n"
              "STI;0.60\r\n"
              "STearly(average);-13.50\r\n"
              "STlate(average);-20.00\r\n"
              "STtotal(average);-9.50\r\n"
              "\r\n";
  EXPECT_EQ(Bytes, Expected);
  ASSERT_EQ(Messages->Messages.size(), 1u);
  EXPECT_TRUE(Messages->Messages[0].Msg.starts_with("Textfile has been generated."));
  EXPECT_EQ(Messages->Messages[0].DlgType, TMsgDlgType::mtConfirmation);

  // A file that cannot be written is an error, and nothing is offered.
  EXPECT_THROW(WriteTextOutPut(N, Temp / "missing/Point.txt", Room), EWriteError);
  // The count is still the one from the first export: the message about a generated file comes
  // after a successful write.
  EXPECT_EQ(Messages->Messages.size(), 1u);
  SetupParameters.ASCIIseperator = SavedSeparator;
}

}  // namespace
}  // namespace telvo
