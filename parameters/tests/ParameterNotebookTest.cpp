#include "parameters/ParameterNotebook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/NumberFormat.h"
#include "parameters/tests/DefinitionsFixture.h"

namespace telvo {
namespace {

constexpr float Undef = UndefinedResult;

// Fixture lines are written with "~" for a non-breaking space and "#" for the empty-cell mark.
std::string L(std::string S) {
  std::string R;
  for (char C : S) {
    if (C == '~') R += "\u00A0";
    else if (C == '#') R += EmptyCell;
    else R += C;
  }
  return R;
}
std::string U(int N) { return std::string(static_cast<std::size_t>(N), '_'); }
std::string Rep(const std::string& S, int N) {
  std::string R;
  for (int i = 0; i < N; ++i) R += S;
  return R;
}
const std::string H =
    "        63       125       250       500      1000      2000      4000      8000";

TSFreqArr Bands(float First, float Rest) {
  TSFreqArr A;
  A.Fill(Rest);
  A[1] = First;
  return A;
}

TParserResults Record(float T30, float C80First, float C80, float STI, bool Flat) {
  TParserResults R;
  R.FreqParameterResult = {Bands(T30, T30), Bands(C80First, C80)};
  R.CrossParameterResult = {STI};
  R.BooleanParameterResult = {Flat};
  return R;
}

class ParameterNotebookTest : public DefinitionsFixture {
 protected:
  void SetUp() override {
    SetDecimalSeparator('.');
    Defs = Make(TParamParserState::ppsViewExtended);
    View = std::make_unique<TViewParameterSet>(*Defs);
    // A small view of its own: two frequency rows, one cross value, one boolean.
    View->ViewRoomAcouParameterArray = {Param("T(30)", "s", 2), Param("C80", "", 1)};
    View->ViewRoomAcouParameterMaxNameLength = 5;
    View->ViewRoomAcouParameterMaxUnitLength = 1;
    View->ViewRoomAcouCrossParameterArray = {Param("STI", "", 2)};
    View->ViewRoomAcouCrossParameterMaxNameLength = 3;
    View->ViewRoomAcouCrossParameterMaxUnitLength = 0;
    View->ViewRoomAcouBooleanNameArray = {{"Flat", "yes", "no"}};
    View->ViewRoomAcouBooleanMaxNameLength = 4;
    View->ViewRoomAcouBooleanMaxResultStringLength = 3;
  }
  static TNameUnitNDec Param(const std::string& Name, const std::string& Unit, int NDec) {
    TNameUnitNDec P;
    P.Name = Name;
    P._Unit = Unit;
    P.NDec = NDec;
    return P;
  }

  std::unique_ptr<TTelvoParametersDefinitions> Defs;
  std::unique_ptr<TViewParameterSet> View;
  const std::vector<TNotebookReceiver> Receivers = {
      {"Rec 1 ", 1, true}, {"Rec 2", 7, false}, {"Rec 3", 3, true}};
  const TParserResultsArr All = {Record(1.5f, Undef, 2.0f, 0.5f, true),
                                 Record(9.0f, 9.0f, 9.0f, 0.9f, true),
                                 Record(2.5f, 4.0f, 4.0f, 0.7f, false)};
};

TEST_F(ParameterNotebookTest, MultiPointTextMatchesHandWrittenFixture) {
  TParameterNotebook N(*View);
  N.LoadMultiPointParameters(Receivers, &All, {});

  auto Table = [&](const std::string& Rec, const std::string& T30, const std::string& C80First,
                   const std::string& C80, const std::string& STI, const std::string& Flat) {
    return std::vector<std::string>{L("Receiver~Number: " + Rec),
                                    U(89),
                                    "Band(Hz) " + H,
                                    U(89),
                                    "T(30) (s)" + Rep(T30, 8),
                                    L("C80   #  ") + C80First + Rep(C80, 7),
                                    U(89),
                                    "",
                                    "STI " + STI,
                                    "",
                                    L("Flat: " + Flat),
                                    ""};
  };
  std::vector<std::string> E = {"", L("Simulated~values~displayed."), ""};
  for (const auto& T : {Table("Rec~1", "     1.50 ", "     *.*  ", "     2.0  ", "     0.50 ", "~~~yes"),
                        Table("Rec~3", "     2.50 ", "     4.0  ", "     4.0  ", "     0.70 ", "~~~~no")})
    E.insert(E.end(), T.begin(), T.end());
  const std::vector<std::string> PerReceiver = {
      "", "", L("Frequency~parameters~ordered~by~receiver"), "",
      "T(30) (s) Simulated", L("Rec.~no.\\Band~(Hz)") + H, U(98),
      "     1            " + Rep("     1.50 ", 8),
      "     3            " + Rep("     2.50 ", 8),
      U(98), "", "",
      "C80       Simulated", L("Rec.~no.\\Band~(Hz)") + H, U(98),
      "     1            " + std::string("     *.*  ") + Rep("     2.0  ", 7),
      "     3            " + Rep("     4.0  ", 8),
      U(98), "", "",
      "", "", L("Broad~band~parameters~ordered~by~receiver"), "",
      "STI    Simulated", L("Rec.~no.") + "         ", U(36),
      "     1                 0.50 ",
      "     3                 0.70 ",
      U(36), "", "",
      ""};
  E.insert(E.end(), PerReceiver.begin(), PerReceiver.end());
  const std::vector<std::string> Statistics = {
      L("Statistics~for~frequency~parameters"),
      "T(30) (s)", U(89), L("Band~(Hz)") + H, U(89),
      "Minimum  " + Rep("     1.50 ", 8),
      "Maximum  " + Rep("     2.50 ", 8),
      "Average  " + Rep("     2.00 ", 8),
      "Std.dev. " + Rep("     0.71 ", 8),
      U(89), "", "",
      "C80      ", U(89), L("Band~(Hz)") + H, U(89),
      "Minimum  " + std::string("     4.0  ") + Rep("     2.0  ", 7),
      "Maximum  " + Rep("     4.0  ", 8),
      "Average  " + std::string("     4.0  ") + Rep("     3.0  ", 7),
      "Std.dev. " + std::string("     *.*  ") + Rep("     1.4  ", 7),
      U(89), "", "",
      "", U(24),
      L("Statistics~for~broad~band~parameters"),
      "STI, Minimum       0.50 ",
      "STI, Maximum       0.70 ",
      "STI, Average       0.60 ",
      "STI, Std.dev.      0.14 ",
      U(24), ""};
  E.insert(E.end(), Statistics.begin(), Statistics.end());

  ASSERT_EQ(N.Lines().size(), E.size());
  for (std::size_t i = 0; i < E.size(); ++i) EXPECT_EQ(N.Lines()[i], E[i]) << "line " << i;
  EXPECT_EQ(N.ReceiverUserNumbers, (std::vector<int>{1, 3}));
  EXPECT_EQ(N.ReceiverItemNumbers, (std::vector<int>{0, 2}));
  EXPECT_EQ(N.Lines()[static_cast<std::size_t>(N.Line_ReceiversPerBand)],
            L("Frequency~parameters~ordered~by~receiver"));
  EXPECT_EQ(N.Lines()[static_cast<std::size_t>(N.Line_StatisticsBroadBand)],
            L("Statistics~for~broad~band~parameters"));
  // The missing 63 Hz value of C80 is reported.
  EXPECT_EQ(N.ErrorString(), "WARNING 1 parameter could not be derived!");
}

TEST_F(ParameterNotebookTest, WithoutSimulationMeasuredValuesTakeFocusAndMeasuredOffIsLeftOut) {
  View->ViewRoomAcouParameterArray[0].MeasuredOff = true;
  TParameterNotebook N(*View);
  const TParserResultsArr Measured = {Record(1.0f, 1.0f, 1.0f, 0.4f, false),
                                      Record(3.0f, 3.0f, 3.0f, 0.6f, false)};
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
  EXPECT_EQ(Count(L("C80   #")), 2);
  const auto Heading = std::find(Lines.begin(), Lines.end(), "T(30) (s) Measured");
  ASSERT_NE(Heading, Lines.end());
  EXPECT_EQ(*(Heading + 2), U(98));
  EXPECT_EQ(*(Heading + 3), "C80       Measured") << "the next parameter follows at once";
  EXPECT_EQ(std::find(Lines.begin(), Lines.end(), "T(30) (s)"), Lines.end());
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Average  " + Rep("     2.0  ", 8)), Lines.end());
}

TEST_F(ParameterNotebookTest, OneHeldReceiverHasNoPerReceiverOrStatisticsSections) {
  TParameterNotebook N(*View);
  std::vector<TNotebookReceiver> One = Receivers;
  One[2].Active = false;
  N.LoadMultiPointParameters(One, &All, {});
  EXPECT_EQ(N.ReceiverInMem, 1);
  EXPECT_EQ(N.Line_ReceiversPerBand, -1);
  EXPECT_EQ(N.Line_StatisticsPerBand, -1);
  EXPECT_EQ(N.Lines().size(), 3u + 12u);
}

TEST_F(ParameterNotebookTest, WarningsForMissingValuesAndHighXI) {
  View->ViewRoomAcouParameterArray = {Param("MTI", "", 2), Param(" XI(T(30))", "", 1)};
  struct TCase {
    float Mti63, Mti125, Xi125, Xi250, Xi500;
    const char* Expected;
  };
  const TCase Cases[] = {
      {Undef, 1, 1, 1, 1, ""},
      {1, Undef, 1, 1, 1, "WARNING 1 parameter could not be derived!"},
      {Undef, 1, 50, 1, 12.5f, "WARNING high XI = 12.50"},
      {1, 1, 1, 11, 12.5f, "WARNING high XI = 12.50 (2 occurrences found!) "},
      {1, Undef, 1, Undef, 11, "WARNING high XI = 11.00WARNING 2 parameters could not be derived!"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Expected);
    TParserResults R;
    R.FreqParameterResult = {Bands(1, 1), Bands(1, 1)};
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
  N.AddSpatialDecaySection(C, true, 35.0f);
  const auto& Lines = N.Lines();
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
  EXPECT_TRUE(Lines[19].starts_with(L("Lp,A,B~= 35.0 dB") + std::string(21, ' ') + L("~(A-weighted")));

  C.STIExists = false;
  TParameterNotebook NoSpeech(*View);
  NoSpeech.AddSpatialDecaySection(C, true, 35.0f);
  EXPECT_EQ(NoSpeech.Lines()[12], "ISO 3382-3 parameters are not available!");
  TParameterNotebook NoDecay(*View);
  NoDecay.AddSpatialDecaySection(C, false, 35.0f);
  EXPECT_EQ(NoDecay.Lines().size(), 2u);
  EXPECT_EQ(NoDecay.Line_ISOs, -1);
}

TEST(ParameterNotebookStatistics, DeviationIsUndefinedForOneValueAndAllForNone) {
  TParamDataAndStatistics S;
  for (float V : {Undef, 5.0f, Undef}) {
    TParserResults R;
    R.FreqParameterResult = {Bands(V, Undef)};
    R.CrossParameterResult = {V};
    S.ParserResultsArr.push_back(R);
  }
  CalculateStatistics(S, 3);
  EXPECT_EQ(S.MinParserResults.FreqParameterResult[0][1], 5.0f);
  EXPECT_EQ(S.AvrParserResults.CrossParameterResult[0], 5.0f);
  EXPECT_EQ(S.StdDevParserResults.FreqParameterResult[0][1], Undef);
  for (const TParserResults* R : {&S.MinParserResults, &S.MaxParserResults, &S.AvrParserResults,
                                  &S.StdDevParserResults})
    EXPECT_EQ(R->FreqParameterResult[0][2], Undef);
}

}  // namespace
}  // namespace telvo
