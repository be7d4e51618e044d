/*
 * Checks the text lines and warnings that the parameter notebook builds from result records. Each
 * notebook is filled by one call, for several receivers, a single point or the spatial decay
 * section, and the test then reads Lines(), ErrorString() and the Line_ indices that mark where a
 * section begins. An index of -1 means the section was not written. Undefined values matter
 * throughout: they are counted in warnings, with exceptions for some bands, and left out of
 * statistics.
 */
#include "parameters/ParameterNotebook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "parameters/tests/NotebookFixture.h"

namespace telvo {
namespace {

constexpr float Undef = UndefinedResult;

using namespace notebook_text;
using ParameterNotebookTest = NotebookFixture;

TEST_F(ParameterNotebookTest, MultiPointTextMatchesHandWrittenFixture) {
  TParameterNotebook N(*View);
  N.LoadMultiPointParameters(Receivers, &All, {});
  const std::vector<std::string> E = ExpectedMultiPointLines();
  // The sizes must agree before the loop, which indexes both lists by the same number.
  ASSERT_EQ(N.Lines().size(), E.size());
  for (std::size_t i = 0; i < E.size(); ++i) EXPECT_EQ(N.Lines()[i], E[i]) << "line " << i;
  // User numbers are the numbers shown to the user, item numbers the positions in the receiver
  // list from 0. The receiver at position 1 is left out of both.
  EXPECT_EQ(N.ReceiverUserNumbers, (std::vector<int>{1, 3}));
  EXPECT_EQ(N.ReceiverItemNumbers, (std::vector<int>{0, 2}));
  EXPECT_EQ(N.Lines()[static_cast<std::size_t>(N.Line_ReceiversPerBand)],
            L("Frequency~parameters~ordered~by~receiver"));
  EXPECT_EQ(N.Lines()[static_cast<std::size_t>(N.Line_StatisticsBroadBand)],
            L("Statistics~for~broad~band~parameters"));
  // The missing 63 Hz value of C80 is reported.
  EXPECT_EQ(N.ErrorString(), "WARNING 1 value could not be derived: C80!");
}

TEST_F(ParameterNotebookTest, WithoutSimulationMeasuredValuesTakeFocusAndMeasuredOffIsLeftOut) {
  View->ViewRoomAcouParameterArray[0].MeasuredOff = true;
  TParameterNotebook N(*View);
  // The two records hold 1.0 and 3.0 in their first three arguments, which gives the 2.0 expected
  // in the Average line at the end.
  const TParserResultsArr Measured = {Record(1.0f, 1.0f, 1.0f, 0.4f, false),
                                      Record(3.0f, 3.0f, 3.0f, 0.6f, false)};
  // A null pointer stands for a missing simulation; the measured records alone then fill the
  // notebook.
  N.LoadMultiPointParameters(Receivers, nullptr, Measured);
  const auto& Lines = N.Lines();
  EXPECT_EQ(Lines.front(), "Simulation results has not been calculated yet!");
  EXPECT_EQ(Lines[1], L("Measured~values~displayed."));
  EXPECT_TRUE(N.MeasuredHasFocus());
  EXPECT_TRUE(N.DidReadMeasuredResults);
  EXPECT_FALSE(N.DidReadSimulatedResults);
  // No receiver table row and no statistics for T(30), but its per-receiver heading stays, with
  // no rows and no closing lines.
  auto Count = [&](const std::string& Prefix) {
    return std::count_if(Lines.begin(), Lines.end(),
                         [&](const std::string& S) { return S.starts_with(Prefix); });
  };
  EXPECT_EQ(Count("T(30) (s)  "), 0);
  // C80 keeps a row for each of the two receivers, which shows that the zero above comes from
  // MeasuredOff and not from a missing table.
  EXPECT_EQ(Count(L("C80   #")), 2);
  const auto Heading = std::find(Lines.begin(), Lines.end(), "T(30) (s) Measured");
  ASSERT_NE(Heading, Lines.end());
  // Two lines after the heading comes the rule and right behind it the next heading, so no value
  // row fits between them.
  EXPECT_EQ(*(Heading + 2), U(98));
  EXPECT_EQ(*(Heading + 3), "C80       Measured") << "the next parameter follows at once";
  EXPECT_EQ(std::find(Lines.begin(), Lines.end(), "T(30) (s)"), Lines.end());
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Average  " + Rep("     2.0  ", 8)), Lines.end());
}

TEST_F(ParameterNotebookTest, OneHeldReceiverHasNoPerReceiverOrStatisticsSections) {
  TParameterNotebook N(*View);
  std::vector<TNotebookReceiver> One = Receivers;
  // The receiver at position 2 is switched off in a copy, which leaves one held and keeps the
  // fixture's list intact for later use.
  One[2].Active = false;
  N.LoadMultiPointParameters(One, &All, {});
  EXPECT_EQ(N.ReceiverInMem, 1);
  EXPECT_EQ(N.Line_ReceiversPerBand, -1);
  EXPECT_EQ(N.Line_StatisticsPerBand, -1);
  // The exact total catches a stray heading or blank line from a section that should be absent.
  EXPECT_EQ(N.Lines().size(), 3u + 12u);
}

// The strength of a job without an omnidirectional source is missing in every band: the warning
// names the parameters once each and says why.
TEST_F(ParameterNotebookTest, MissingStrengthIsNamedWithItsReason) {
  View->ViewRoomAcouParameterArray = {Param("G", "dB", 1), Param("G(early)", "dB", 1)};
  TParserResults R;
  // Two parameters with eight undefined bands each make the 16 values of the warning; here the 63
  // Hz band counts too.
  R.FreqParameterResult = {Bands(Undef, Undef), Bands(Undef, Undef)};
  TParameterNotebook N(*View);
  N.LoadPointParameters("Rec", R);
  EXPECT_EQ(N.ErrorString(),
            "WARNING 16 values could not be derived: G, G(early) (G needs a job whose only active "
            "source is an omnidirectional one)!");
}

TEST_F(ParameterNotebookTest, WarningsForMissingValuesAndHighXI) {
  // The leading blank of the XI name is part of the caption, but the warning prints the name
  // without it.
  View->ViewRoomAcouParameterArray = {Param("MTI", "", 2), Param(" XI(T(30))", "", 1)};
  struct TCase {
    float Mti63, Mti125, Xi125, Xi250, Xi500;
    const char* Expected;
  };
  // MTI missing at 63 Hz is ignored, at 125 Hz it counts. An XI of 50 at 125 Hz is ignored as
  // well, so the third case reports 12.50 as a single occurrence. With 11 and 12.5 the larger is
  // printed and both are counted. In the last case the XI warning comes first and the missing
  // values, one of each parameter, follow without a separator.
  const TCase Cases[] = {
      {Undef, 1, 1, 1, 1, ""},
      {1, Undef, 1, 1, 1, "WARNING 1 value could not be derived: MTI!"},
      {Undef, 1, 50, 1, 12.5f, "WARNING high XI = 12.50"},
      {1, 1, 1, 11, 12.5f, "WARNING high XI = 12.50 (2 occurrences found!) "},
      {1, Undef, 1, Undef, 11,
       "WARNING high XI = 11.00WARNING 2 values could not be derived: MTI, XI(T(30))!"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Expected);
    TParserResults R;
    R.FreqParameterResult = {Bands(1, 1), Bands(1, 1)};
    // Index 1 is 63 Hz, 2 is 125 Hz, 3 is 250 Hz and 4 is 500 Hz. The other bands keep the
    // harmless value 1.
    R.FreqParameterResult[0][1] = C.Mti63;
    R.FreqParameterResult[0][2] = C.Mti125;
    R.FreqParameterResult[1][2] = C.Xi125;
    R.FreqParameterResult[1][3] = C.Xi250;
    R.FreqParameterResult[1][4] = C.Xi500;
    TParameterNotebook N(*View);
    N.LoadPointParameters("Rec", R);
    EXPECT_EQ(N.ErrorString(), C.Expected);
  }
}

TEST_F(ParameterNotebookTest, SpatialDecaySection) {
  TDL2_STI_Curves C;
  C.DL2.Fill(6.0);
  C.DL2Correlation.Fill(0.99);
  C.DL2A = 5.5;
  C.DL2ACorrelation = 0.98;
  C.DL2RMin = 2;
  C.DL2RMax = 8;
  C.STIExists = true;
  C.STI_Nearest = 0.8f;
  C.DistractionDistance = 5.5f;
  C.LpA8kHz_S4m = 48.3f;
  TParameterNotebook N(*View);
  // The second argument says whether there is a decay result to show, the third is the background
  // level printed in the last line.
  N.AddSpatialDecaySection(C, true, 35.0f);
  const auto& Lines = N.Lines();
  // In an empty notebook the heading lands at index 1, and the fixed indices below rest on that.
  ASSERT_EQ(N.Line_ISOs, 1);
  ASSERT_EQ(Lines.size(), 20u);
  EXPECT_EQ(Lines[1], L("DL2~parameters~-~ISO~14257"));
  EXPECT_EQ(Lines[3], "Band (Hz) " + H);
  EXPECT_EQ(Lines[5], "DL2 (dB)  " + Rep("      6.00", 8));
  EXPECT_EQ(Lines[6], L("   Corr.  #") + Rep("      0.99", 8));
  // The label, the empty cell and the value fill the 37 characters, so the unit is cut.
  EXPECT_EQ(Lines[8], L("DL2(A)~(125~-~4000~Hz)~~~=#      5.50# (Correllation:       0.98)"));
  EXPECT_EQ(Lines[10], L("(Rmin;~Rmax)~=~(      2.00 m;       8.00 m)"));
  EXPECT_EQ(Lines[13], L("STI(nearest)~= 0.80                  # #(STI~at~nearest~work~station)"));
  EXPECT_EQ(Lines[14], L("rD~= 5.50 metres                     ~(distraction~distance)"));
  EXPECT_EQ(Lines[18], L("Lp,A,S,~4~m~= 48.3 dB                ~(A-weighted~speech~at~4~metres,~125-8000~Hz)"));
  // The 16 characters of label and value plus 21 blanks make the same 37 characters before the
  // note.
  EXPECT_TRUE(Lines[19].starts_with(L("Lp,A,B~= 35.0 dB") + std::string(21, ' ') + L("~(A-weighted")));

  // Without speech results one message takes the place of the speech lines, while the decay part
  // above it remains. Each variant needs a new notebook, because the call appends to the lines
  // already there.
  C.STIExists = false;
  TParameterNotebook NoSpeech(*View);
  NoSpeech.AddSpatialDecaySection(C, true, 35.0f);
  EXPECT_EQ(NoSpeech.Lines()[12], "ISO 3382-3 parameters are not available!");
  TParameterNotebook NoDecay(*View);
  NoDecay.AddSpatialDecaySection(C, false, 35.0f);
  // Without a decay result two lines are left and no section start is recorded.
  EXPECT_EQ(NoDecay.Lines().size(), 2u);
  EXPECT_EQ(NoDecay.Line_ISOs, -1);
}

TEST(ParameterNotebookStatistics, DeviationIsUndefinedForOneValueAndAllForNone) {
  TParamDataAndStatistics S;
  // Three receivers, of which the middle one alone has a value, in the first band and in the broad
  // band result.
  for (float V : {Undef, 5.0f, Undef}) {
    TParserResults R;
    R.FreqParameterResult = {Bands(V, Undef)};
    R.CrossParameterResult = {V};
    S.ParserResultsArr.push_back(R);
  }
  CalculateStatistics(S, 3);
  EXPECT_EQ(S.MinParserResults.FreqParameterResult[0][1], 5.0f);
  EXPECT_EQ(S.AvrParserResults.CrossParameterResult[0], 5.0f);
  // One defined value is its own minimum and average, 5, but has no spread. The deviation is
  // therefore undefined and not 0, which would claim that receivers agree.
  EXPECT_EQ(S.StdDevParserResults.FreqParameterResult[0][1], Undef);
  for (const TParserResults* R : {&S.MinParserResults, &S.MaxParserResults, &S.AvrParserResults,
                                  &S.StdDevParserResults})
    EXPECT_EQ(R->FreqParameterResult[0][2], Undef);
}

}  // namespace
}  // namespace telvo
