/*
 * Checks the text files exported from the results window: the lines for room parameters, the lines
 * for noise control, the proposed names and the writing itself. The fixture holds one or two
 * receivers in a notebook, and the tests search the produced lines for known headers and compare
 * the rows that follow. One receiver gives just the part per receiver; several add tables per
 * parameter and statistics. Expected rows are compared with their tabs, since a tab too many or
 * too few would shift the columns.
 */
#include "results/ParameterFileExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "parameters/tests/NotebookFixture.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {
namespace {

using namespace notebook_text;

// Has a receiver list beside the notebook, because the export takes numbers and values from the
// notebook but descriptions from the list.
class ParameterFileExportTest : public NotebookFixture {
 protected:
  // The Jnd has to be set before the view is constructed from Defs. Receivers 4 and 9 are added in
  // this order, which gives them the items 0 and 1 that Hold refers to.
  void SetUp() override {
    NotebookFixture::SetUp();
    Defs->RoomAcouParameterArray[0].VisualPar.Jnd = 5;
    View = std::make_unique<TViewParameterSet>(*Defs);
    RoomBaseName = Temp / "Hall";
    for (int32_t Number : {4, 9}) {
      auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(Number);
      R->Description = "Seat " + std::to_string(Number);
      R->AbsPosition = {1.0 * Number, 1, 1};
      // release gives up the pointer, so the list has the object from here on.
      Receivers.Add(R.release());
    }
    N = std::make_unique<TParameterNotebook>(*View);
    N->JobDisplayed = 7;
  }
  void TearDown() override { RoomBaseName = SavedBase; }
  // Fills in both receivers and then cuts the results to Count. The number lists keep two entries,
  // so ReceiverInMem and the result arrays tell how many are held.
  void Hold(int Count) {
    N->ReceiverInMem = Count;
    N->ReceiverItemNumbers = {0, 1};
    N->ReceiverUserNumbers = {4, 9};
    N->Simulated.ParserResultsArr = {Record(1.5f, 1, 1, 0.5f, false), Record(3, 2, 2, 0.6f, false)};
    N->Measured.ParserResultsArr = {Record(2, 1, 1, 0.55f, false),
                                    Record(-INFINITY, -INFINITY, -INFINITY, -INFINITY, false)};
    N->Simulated.ParserResultsArr.resize(static_cast<std::size_t>(Count));
    N->Measured.ParserResultsArr.resize(static_cast<std::size_t>(Count));
  }
  // Default options, with which the expected texts have tabs between the columns.
  std::vector<std::string> Lines() {
    const TResultTextRoom Room{Sources, Receivers, Job};
    return ParameterFileLines(*N, Room, {});
  }
  // Initialised when the fixture is constructed, before SetUp changes the global, so TearDown can
  // put the old name back.
  std::string SavedBase = RoomBaseName;
  TRoomModel Model;
  TSourceList Sources;
  TReceiverList Receivers;
  TJobRec Job;
  std::unique_ptr<TParameterNotebook> N;
};

TEST_F(ParameterFileExportTest, OneReceiverEndsAfterThePartPerReceiver) {
  Hold(1);
  const std::vector<std::string> L = Lines();
  ASSERT_GE(L.size(), 6u);
  EXPECT_EQ(L[0], "Comment: first part of info on active sources in the current job.");
  // The receiver with measured values: simulated, measured and JND columns.
  const auto Header = std::find_if(L.begin(), L.end(), [](const std::string& S) { return S.rfind("Receiver Number: 4 Seat 4", 0) == 0; });
  ASSERT_NE(Header, L.end()) << [&] { std::string S; for (auto& l : L) S += l + "\n"; return S; }();
  // The column header stands two lines below the receiver's number and description.
  EXPECT_EQ(*(Header + 2),
            "Param, simulated\t63\t125\t250\t500\t1000\t2000\t4000\t8000\tParam, measured\t63\t125\t250\t500\t1000"
            "\t2000\t4000\t8000\tJND's\t63\t125\t250\t500\t1000\t2000\t4000\t8000\tAverage\t");
  EXPECT_EQ(L.back().substr(0, 8), "STI\t0.50");
  // The rule of 56 underscores belongs to the parts for several receivers; the next test expects
  // it.
  EXPECT_EQ(std::count(L.begin(), L.end(), std::string(56, '_')), 0);
}

TEST_F(ParameterFileExportTest, SeveralReceiversGetTheTablesPerParameterAndStatistics) {
  Hold(2);
  const std::vector<std::string> L = Lines();
  // The receiver without measured values has only simulated columns.
  const auto Second = std::find_if(L.begin(), L.end(), [](const std::string& S) { return S.rfind("Receiver Number: 9 Seat 9", 0) == 0; });
  ASSERT_NE(Second, L.end());
  EXPECT_EQ(*(Second + 2), "Param, simulated\t63\t125\t250\t500\t1000\t2000\t4000\t8000");
  // ... but "-" for its measured and JND cells in the table per parameter.
  const auto T30 = std::find(L.begin(), L.end(), "Rec. no.\t63\t125\t250\t500\t1000\t2000\t4000\t8000\t63\t125\t250\t500\t1000\t2000\t4000\t8000\t63\t125\t250\t500\t1000\t2000\t4000\t8000\tAverage\t");
  ASSERT_NE(T30, L.end());
  // Eight simulated, eight measured and eight JND cells, then the average. The Jnd of 5 is not in
  // per cent here, so 0.5 / 5 gives 0.100 in each band.
  EXPECT_EQ(*(T30 + 1), "4\t" + Rep("1.50\t", 8) + Rep("2.00\t", 8) + Rep("0.100\t", 8) + "0.100\t");
  // Sixteen dashes for the measured and JND cells and one more for the average, so the row is as
  // wide as the others.
  EXPECT_EQ(*(T30 + 2), "9\t" + Rep("3.00\t", 8) + Rep("-\t", 16) + "-\t");
  EXPECT_NE(std::find(L.begin(), L.end(), std::string(56, '_')), L.end());
}

// The statistics rows put one value in each band's column, under the "Frequency" header: one
// separator before the first value and one after each.
TEST_F(ParameterFileExportTest, StatisticsRowsHaveOneColumnPerBand) {
  Hold(2);
  TParamDataAndStatistics& St = N->FocusedParameters;
  // The statistics are put in by hand, so the test covers how they are laid out and not how they
  // are calculated.
  St.MinParserResults = Record(1.5f, 1, 1, 0.5f, false);
  St.MaxParserResults = Record(3, 2, 2, 0.6f, false);
  St.AvrParserResults = Record(2.25f, 1.5f, 1.5f, 0.55f, false);
  // A deviation that is not available has to fill its columns with "-" and must not leave them
  // out.
  St.StdDevParserResults = Record(-INFINITY, 0.5f, 0.5f, 0.05f, false);
  const std::vector<std::string> L = Lines();
  // The header has no tab at its end, while the rows below have one after their last value.
  const std::string Header = "Frequency\t63\t125\t250\t500\t1000\t2000\t4000\t8000";
  const auto T30 = std::find(L.begin(), L.end(), Header);
  ASSERT_NE(T30, L.end());
  EXPECT_EQ(*(T30 + 1), "Minimum\t" + Rep("1.50\t", 8));
  EXPECT_EQ(*(T30 + 2), "Maximum\t" + Rep("3.00\t", 8));
  EXPECT_EQ(*(T30 + 3), "Average\t" + Rep("2.25\t", 8));
  EXPECT_EQ(*(T30 + 4), "Std.dev.\t" + Rep("-\t", 8));
}

TEST_F(ParameterFileExportTest, FileNames) {
  EXPECT_EQ(BatchExportFileName(7), Temp / "Hall.Job0007Batch.txt");
  EXPECT_EQ(ProposedExportFileName(3, 2), "Hall.Job03.00001.txt");
  // Once the proposed name exists, the number goes up to the first free one, 00002. The four-digit
  // form is another name, so it starts at 00001 again.
  std::ofstream(Temp / "Hall.Job03.00001.txt") << "x";
  EXPECT_EQ(ProposedExportFileName(3, 2), "Hall.Job03.00002.txt");
  EXPECT_EQ(ProposedExportFileName(3, 4), "Hall.Job0003.00001.txt");
  // The batch file is replaced without question.
  WriteExportLines(BatchExportFileName(7), {"old"}, GetTextEncoding());
  WriteExportLines(BatchExportFileName(7), {"new", "lines"}, GetTextEncoding());
  // Read as binary, so that the CR LF line ends are checked as written.
  std::ifstream In(BatchExportFileName(7), std::ios::binary);
  const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  EXPECT_NE(Text.find("new\r\nlines\r\n"), std::string::npos);
  EXPECT_EQ(Text.find("old"), std::string::npos);
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// Source 3 has energy in all bands and source 5 in one, so a level of 0 dB and a missing level can
// be told apart.
TEST(ParameterFileExport, NoiseControlLines) {
  TSourceEnergyArray E(2);
  E[0].UserSourceNum = 3;
  E[0].Energy.Fill(1);
  E[1].UserSourceNum = 5;
  E[1].Energy.Fill(0);
  E[1].Energy[4] = 10;
  TFreqArr A{};
  // With a weighting of 0 dB the A-weighted sum has to equal the linear one.
  A.Fill(0);
  const std::vector<std::string> L = NoiseControlFileLines(E, 2, {7}, {"at 1 2 3"}, A);
  // Comment, receiver number, position and format, then one line per source.
  ASSERT_EQ(L.size(), 6u);
  EXPECT_EQ(L[0], "Comment:SPL for each source at each receiver - values given in dB");
  EXPECT_EQ(L[1], "Receiver number:7");
  EXPECT_EQ(L[2], "at 1 2 3");
  EXPECT_EQ(L[3], "Format:\t<SourceNumber>\tSPL_Lin\tSPL_A\tSPL 63\tSPL 125\tSPL 250\tSPL 500\tSPL 1000\tSPL 2000\tSPL 4000\tSPL 8000");
  // Eight bands of energy 1: 10 lg 8 = 9.03 dB; each band 0 dB.
  EXPECT_EQ(L[4], "\t3\t9.03\t9.03\t0\t0\t0\t0\t0\t0\t0\t0");
  // A band without energy is "-".
  EXPECT_EQ(L[5], "\t5\t10\t10\t-\t-\t-\t10\t-\t-\t-\t-");
}

}  // namespace
}  // namespace telvo
