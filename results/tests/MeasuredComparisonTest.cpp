/*
 * Checks the tables, charts and click texts that set measured against simulated room parameters,
 * and the files in which the user supplies targets and measured values. Prepare fills a notebook
 * by hand, and the tests pass it to the builders and compare the finished texts and numbers. In a
 * record -INFINITY stands for a value that is not available; it has to come out as "-" in a table
 * and as a null point in a chart. The two file tests point the global RoomBaseName at a temporary
 * folder and put the old value back at the end.
 */
#include "results/MeasuredComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "parameters/MeasuredData.h"
#include "parameters/tests/NotebookFixture.h"
#include "setup/FileKinds.h"

#include <fstream>

namespace telvo {
namespace {

using namespace notebook_text;

// The fixture's T(30) with a Jnd of 5 (per cent or not) and two held receivers, 4 and 9.
class MeasuredComparisonTest : public NotebookFixture {
 protected:
  // Sets the Jnd before the view is constructed from Defs, then hangs a new notebook on that view.
  // A test that changes the Jnd settings has to call this again, as the first test does in its
  // loop.
  void Prepare(bool JndInPercent) {
    Defs->RoomAcouParameterArray[0].VisualPar.Jnd = 5;
    Defs->RoomAcouParameterArray[0].VisualPar.JndInPercent = JndInPercent;
    View = std::make_unique<TViewParameterSet>(*Defs);
    N = std::make_unique<TParameterNotebook>(*View);
    N->ReceiverInMem = 2;
    N->ReceiverUserNumbers = {4, 9};
    // The first argument is the T(30) value that the tests read back: 1.5 s for receiver 4 and 3 s
    // for receiver 9.
    N->Simulated.ParserResultsArr = {Record(1.5f, 1, 1, 0.5f, false),
                                     Record(3, -INFINITY, 2, 0.6f, false)};
    // Receiver 9 is held but has nothing measured, so both series keep two entries and stay
    // matched by index.
    N->Measured.ParserResultsArr = {Record(2.0f, 1, 1, 0.55f, false),
                                    Record(-INFINITY, -INFINITY, -INFINITY, -INFINITY, false)};
  }
  std::unique_ptr<TParameterNotebook> N;
};

// The difference is 2.00 - 1.50 = 0.50 s. With a Jnd of 5 per cent one step is 5 % of the measured
// 2.00, so 0.1 s, which gives 5.00 JNDs; with a plain Jnd of 5 it is 0.50 / 5 = 0.10.
TEST_F(MeasuredComparisonTest, DifferencesInUnitsAndJnds) {
  for (const auto& [Percent, Jnd] : {std::pair{true, "5.00"}, std::pair{false, "0.10"}}) {
    Prepare(Percent);
    // Job 12, parameter 0, band 5. Bands count from 1 at 63 Hz, so 5 is 1000 Hz.
    const TComparisonTable T = MeasuredReceiverTable(*N, 12, 0, 5);
    // A header, two receivers and the average. The average row takes each column by itself:
    // simulated is (1.5 + 3) / 2 = 2.25, but the difference stays 0.50, the mean of the one
    // difference there is, not 2.00 - 2.25.
    ASSERT_EQ(T.Cells.size(), 4u);
    EXPECT_EQ(T.Caption, "Multi point job 12: Measured versus simulated: T(30) s at 1000 Hz");
    EXPECT_EQ(T.Cells[1], (std::vector<std::string>{"4", "2.00", "1.50", "0.50", Jnd}));
    // The second receiver has no measured value.
    EXPECT_EQ(T.Cells[2], (std::vector<std::string>{"9", "-", "3.00", "-", "-"}));
    // Averages over what is available.
    EXPECT_EQ(T.Cells[3], (std::vector<std::string>{"Average", "2.00", "2.25", "0.50", Jnd}));
    EXPECT_TRUE(T.LastRowSilver);
    EXPECT_FLOAT_EQ(JndDifference(2.0f, 1.5f, 5, Percent), Percent ? 5.0f : 0.1f);
  }
}

TEST_F(MeasuredComparisonTest, FrequencyTableWithTargetsAndNoneForACrossParameter) {
  Prepare(false);
  // The flag is set by hand because no target file is read here. Both target records are then
  // filled with "not available" before one value is put in.
  N->DidReadTargetsResults = true;
  View->AllocAndInitRecord(N->MinTargets, -INFINITY);
  View->AllocAndInitRecord(N->MaxTargets, -INFINITY);
  N->MinTargets.FreqParameterResult[0][5] = 1.25f;
  const TComparisonTable T = MeasuredFrequencyTable(*N, 3, 0, 0, "            Receiver: 4");
  // A header and eight bands; unlike the receiver table there is no average row.
  ASSERT_EQ(T.Cells.size(), 9u);
  EXPECT_EQ(T.Cells[0].size(), 7u);
  EXPECT_EQ(T.Cells[5], (std::vector<std::string>{"1000", "2.00", "1.50", "0.50", "0.10", "1.25", "-"}));
  EXPECT_EQ(T.Caption,
            "Multi point job 3             Receiver: 4 - Measured versus simulated: T(30) (s)\r\n");
  // An empty table is how the page learns that there is nothing to show per band.
  EXPECT_TRUE(MeasuredFrequencyTable(*N, 3, 2, 0, "").Cells.empty());  // STI
}

TEST_F(MeasuredComparisonTest, AxisMarginIsFourPercentOfTheSpan) {
  Prepare(false);
  // T(30) spans 1.5 .. 3 over both receivers and all bands.
  const TMeasuredCharts C = BuildMeasuredCharts(*N, 0, 5, 0, false, false);
  // The margin is 0.0412 of the span of 1.5, about 0.062, so the axis runs from about 1.438 to
  // 3.062.
  const double Span = 3.0 - 1.5;
  EXPECT_NEAR(C.AxisMin, 1.5 - 0.04121608 * Span, 1e-6);
  EXPECT_NEAR(C.AxisMax, 3.0 + 0.04121608 * Span, 1e-6);
  // A Y origin: 0 .. 1.05 max.
  double Min = 1, Max = 2;
  // The range is changed in place: the lower end becomes 0 and the upper one 1.05 * 2 = 2.1.
  MeasuredAxisRange(true, Min, Max);
  EXPECT_EQ(Min, 0);
  EXPECT_DOUBLE_EQ(Max, 2.1);
  EXPECT_EQ(C.LeftAxisTitle, "T(30) (s)");
  EXPECT_EQ(C.AtFrequencyTitle, "T(30) at 1000 Hz");
  EXPECT_EQ(C.AtReceiverTitle, "            Receiver: 4");
  EXPECT_EQ(C.AtFrequency[csSimulated][0].Label, "R" + std::string(9, ' ') + "4");
  // The missing value of receiver 9 keeps its place as a null point, so one index means the same
  // receiver in both series.
  EXPECT_TRUE(C.AtFrequency[csMeasured][1].Null);
}

TEST_F(MeasuredComparisonTest, ALowerTargetAtOneBandIsAShortSegment) {
  Prepare(false);
  N->DidReadTargetsResults = true;
  View->AllocAndInitRecord(N->MinTargets, -INFINITY);
  View->AllocAndInitRecord(N->MaxTargets, -INFINITY);
  N->MinTargets.FreqParameterResult[0][5] = 1.25f;
  const TMeasuredCharts C = BuildMeasuredCharts(*N, 0, 5, 0, false, false);
  EXPECT_TRUE(C.Targets);
  const TComparisonSeries& Min = C.AtReceiver[csMinTarget];
  // Eight bands and the seven half steps between them. A target given for band 5 alone also covers
  // 4.5 and 5.5, since a line through a single point would not be visible.
  ASSERT_EQ(Min.size(), 15u);
  std::vector<double> Xs;
  for (const TComparisonPoint& P : Min)
    if (!P.Null) Xs.push_back(P.X);
  EXPECT_EQ(Xs, (std::vector<double>{4.5, 5, 5.5}));
  // A click on the measured point at 1000 Hz names both values and the lower target.
  EXPECT_EQ(AtReceiverClickText(C, csMeasured, 5, true),
            "            Receiver: 4\r\nT(30) (s), \r\nMeasured = 2.00 at     1000 Hz\r\nSimulated = 1.50 at     1000 Hz"
            "\r\nMin Target = 1.25 at     1000 Hz");
  // The point is given by its index: 1 is receiver 9. It has no measured value, so the text names
  // the simulated one alone.
  EXPECT_EQ(AtFrequencyClickText(C, csSimulated, 1, "s"), "R         9\r\nT(30) at 1000 Hz, Simulated = 3.00 s");
  // The target takes part in the value range.
  EXPECT_LT(C.AxisMin, 1.25);
  // Without targets of this parameter: STI has none.
  EXPECT_FALSE(BuildMeasuredCharts(*N, 2, 5, 0, false, false).Targets);
}

TEST_F(MeasuredComparisonTest, ReceiversByDistance) {
  Prepare(false);
  N->Dl2Exists = true;
  N->DL2_STI_Curves.DL2Array.resize(2);
  N->DL2_STI_Curves.DL2Array[0].ReceiverDescription = "R4 at 8.0 m";
  // The order comes from LogDistance: log10(8) = 0.90 for receiver 4 and log10(2) = 0.30 for
  // receiver 9, so receiver 9 goes first although it is held second.
  N->DL2_STI_Curves.DL2Array[0].LogDistance = std::log10(8.0f);
  N->DL2_STI_Curves.DL2Array[1].ReceiverDescription = "R9 at 2.0 m";
  N->DL2_STI_Curves.DL2Array[1].LogDistance = std::log10(2.0f);
  // Gives receiver 9 a measured value, so that the reordering can be checked on both series.
  N->Measured.ParserResultsArr[1] = Record(2.5f, 1, 1, 0.5f, false);
  const TMeasuredCharts C = BuildMeasuredCharts(*N, 0, 5, 0, false, true);
  const TComparisonSeries& Sim = C.AtFrequency[csSimulated];
  const TComparisonSeries& Mea = C.AtFrequency[csMeasured];
  ASSERT_EQ(Sim.size(), 2u);
  EXPECT_EQ(Sim[0].Label, "R9 at 2.0 m");
  // X is the place in the distance order, not the distance itself.
  EXPECT_EQ(Sim[0].X, 0);
  EXPECT_EQ(Sim[1].Label, "R4 at 8.0 m");
  // Each measured point stands above its simulated point.
  EXPECT_EQ(Mea[0].Label, "R9 at 2.0 m");
  EXPECT_EQ(Mea[0].X, 0);
  EXPECT_FLOAT_EQ(static_cast<float>(Mea[0].Y), 2.5f);
  EXPECT_EQ(Mea[1].X, 1);
  EXPECT_FALSE(C.AtFrequencyBottomIsReceiver);
}

TEST_F(MeasuredComparisonTest, TargetTemplate) {
  Prepare(false);
  const std::vector<std::string> Lines = TargetTemplateLines(*View);
  // T(30) and C80 have a "-" with a tab for each of the eight bands; STI has one value and so a
  // single "-" without a tab.
  const std::string Eight = "-\t-\t-\t-\t-\t-\t-\t-\t";
  EXPECT_EQ(Lines, (std::vector<std::string>{"T(30)_MIN\t" + Eight, "T(30)_MAX\t" + Eight, "C80_MIN\t" + Eight,
                                             "C80_MAX\t" + Eight, "STI_MIN\t-", "STI_MAX\t-"}));
  // Written only when there is none.
  const std::string Saved = RoomBaseName;
  // The target file's name is built from RoomBaseName. The checks up to the restoring line are
  // EXPECTs, which carry on after a failure; an ASSERT would return early and leave the changed
  // name to later tests.
  RoomBaseName = Temp / "Hall";
  const std::string Name = EnsureTargetFile(*View);
  EXPECT_EQ(Name, Temp / "Hall.Targets");
  // Other contents than the template, so that a second call that wrote the file again would show.
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << "kept";
  EnsureTargetFile(*View);
  std::ifstream In(Name);
  std::string Text;
  std::getline(In, Text);
  EXPECT_EQ(Text, "kept");
  RoomBaseName = Saved;
}

// A measured-data file opened for editing shows its form when it has nothing yet, and the
// template's lines are all comments to the reader; a file with contents stays as it is.
TEST_F(MeasuredComparisonTest, EmptyMeasuredDataFileGetsACommentedTemplate) {
  Prepare(false);
  const std::string Saved = RoomBaseName;
  RoomBaseName = Temp / "Hall";
  const std::string Name = Temp / "Hall.MeasuredEx03";
  std::string Template;
  // Joined with CR LF as in the file, because Read compares the bytes without any conversion.
  for (const std::string& L : MeasuredDataTemplateLines(3)) Template += L + "\r\n";
  const auto Read = [&Name] {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  };
  struct TCase {
    const char* What;
    std::optional<std::string> Before;  // none: no file
    bool GetsTemplate;
  };
  for (const TCase& C : {TCase{"missing", std::nullopt, true}, TCase{"empty", "", true},
                         TCase{"blank lines", " \r\n\t\r\n", true},
                         TCase{"the user's", "Receiver 1\r\nSTI 0.6\r\n", false}}) {
    SCOPED_TRACE(C.What);
    // Clears away the file of the previous case; without this the result would depend on the order
    // of the cases.
    std::filesystem::remove(Name);
    if (C.Before) std::ofstream(Name, std::ios::binary) << *C.Before;
    EXPECT_EQ(EnsureMeasuredDataFile(3), Name);
    EXPECT_EQ(Read(), C.GetsTemplate ? Template : *C.Before);
  }
  EXPECT_NE(Template.find("Receiver"), std::string::npos);
  EXPECT_NE(Template.find("63 Hz to 8 kHz"), std::string::npos);
  // The last case left the user's text in the file, so the template is written again before the
  // reader gets it.
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Template;
  TMessageRecorder::Scope Rec;
  std::vector<TParserResults> Measured(1);
  View->AllocAndInitRecord(Measured[0], -INFINITY);
  // The reader has to find no values in the template, hence false, and must not report its lines
  // to the user as errors, hence no recorded messages.
  EXPECT_FALSE(ReadMeasuredParameters(*View, Name, [](int32_t) { return 0; }, {true}, Measured,
                                      {0}));
  EXPECT_TRUE(Rec->MainFormTexts().empty()) << ::testing::PrintToString(Rec->MainFormTexts());
  RoomBaseName = Saved;
}

}  // namespace
}  // namespace telvo
