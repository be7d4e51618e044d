/*
 * Checks the built-in parameter definitions at three levels: the lists that Init fills, the
 * settings of single rows, and the formulas as a parser evaluates them. The tests on
 * DefinitionsFixture make their own definitions in the ppsEdit state and call Init before reading
 * any list, so they share no state. Expected rows stand in two tables that one template compares
 * field by field. The formula tests first define the variables in two parsers, one for names
 * within a band and one for names across bands, and then parse the formula texts taken from the
 * definitions. One test needs no definitions and changes the type of a single record repeatedly,
 * where the order of the calls matters.
 */
#include "parameters/BuiltInParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geometry/Parser.h"
#include "parameters/tests/DefinitionsFixture.h"
#include "room/RoomData.h"

namespace telvo {
namespace {

using P = TPredefinedParams;

// Takes the names in list order and without looking at Visible, so rows that are hidden by
// default, such as MTI and Lj, are in the result too.
std::vector<std::string> FrequencyNames(const TTelvoParametersDefinitions& D) {
  std::vector<std::string> Names;
  for (const TRoomAcouParameter& R : D.RoomAcouParameterArray) Names.push_back(R.Name);
  return Names;
}

std::vector<std::string> CrossNames(const TTelvoParametersDefinitions& D) {
  std::vector<std::string> Names;
  for (const TRoomAcouCrossParameter& R : D.RoomAcouCrossParameterArray) Names.push_back(R.Name);
  return Names;
}

using BuiltInParametersTest = DefinitionsFixture;

// Pins the complete content and order of the lists, so adding, removing or moving a built-in row
// means changing the expected names here as well.
TEST_F(BuiltInParametersTest, FullSetHasEveryListInOrder) {
  const auto D = Make(TParamParserState::ppsEdit);
  D->Init(TSetOfTPredefinedParams::All());

  // One count per energy type, in the order of the lists in Energy. They add up to 24, the total
  // that InitKeepsExactlyTheMembersOfTheSet expects even for an empty set.
  const std::vector<std::size_t> IntervalsPerKind = {5, 3, 1, 1, 3, 1, 1, 1, 1, 1, 2, 2, 2};
  for (std::size_t K = 0; K < IntervalsPerKind.size(); ++K)
    EXPECT_EQ(D->Energy[K].size(), IntervalsPerKind[K]) << EnergyTypeNames[K];
  EXPECT_EQ(D->EnergyOf(TEnergyType::etFigure8yC)[1].Name, "E_Figure8yC5_80");
  EXPECT_FLOAT_EQ(D->EnergyOf(TEnergyType::etOmni)[1].TimeStop, 0.1f);
  // An interval that runs to the end of the response has an infinite TimeStop, not a large number.
  EXPECT_TRUE(std::isinf(D->EnergyOf(TEnergyType::etFigure8zCI)[0].TimeStop));

  EXPECT_EQ(FrequencyNames(*D),
            (std::vector<std::string>{"EDT",         "T_15",   "T_20",   "T_30",
                                      "Curvature_C", "Ts",     "SPL",    "G",
                                      "G_early",     "G_late", "SPL_Af", "SPL_Direct",
                                      "D_50",        "C_7",    "C_50",   "C_80",
                                      "U_50",        "U_80",   "MTI",    "MTI_corrected",
                                      "LF_80",       "LFC_80", "Lj",     "Diffusivity_ss",
                                      "Echo_Dietsch"}));
  EXPECT_EQ(CrossNames(*D),
            (std::vector<std::string>{"SPL_A",         "SPL_Lin",       "SPL_C",
                                      "SPL_A_Direct",  "STI",           "STI_Female",
                                      "STI_Male",      "STIPA",         "RASTI",
                                      "STI_expected",  "EDT_Average",   "T_20_Average",
                                      "T_30_Average",  "G_Average",     "D_50_Average",
                                      "C_50_Average",  "C_80_Average",  "Ts_Average",
                                      "LF_80_Average", "Lj_Average",    "BR_RT",
                                      "BR_SPL",        "SIL",           "AI",
                                      "Alcons_STI",    "Arrival_early", "Density_reflections"}));

  // Fatal on purpose: the next line indexes entry 1, which must exist.
  ASSERT_EQ(D->RoomAcouBooleanParameterArray.size(), 3u);
  const TRoomAcouBooleanParameter& B = D->RoomAcouBooleanParameterArray[1];
  EXPECT_EQ(B.BooleanParameterType, TBooleanParameterType::bptDiffractedSoundFound);
  EXPECT_EQ(B.Name, "Diffracted Sound");
  EXPECT_EQ(B.FALSEString, "No sound diffracted around Barriers");
  EXPECT_EQ(B.TRUEString, "Including diffracted sound");
  for (const TRoomAcouBooleanParameter& R : D->RoomAcouBooleanParameterArray)
    EXPECT_TRUE(R.Visible);
}

// A sample of the built-in rows: type, formula, unit and display settings.
struct TRowCase {
  const char* Name;
  int Type;  // TParameterType or TCrossParameterType
  // Empty where the row has no formula, as for T_20. A type other than ptFormula can still carry
  // one, as ptG_late and ptLj do.
  const char* Formula;
  const char* Unit;
  bool Visible;
  int Dec;
  // Belongs with JndInPercent: T_20 has 5 with the flag set, MTI has 0.03 without it.
  float Jnd;
  bool JndInPercent, UseYOrigin;
  float GridMin, GridMax;
  bool Calibration, MeasuredOff, ManualScale;
  // The expected name of the colour scale; an empty string stands for a row without a named scale.
  const char* ScaleName;
};

// The values are positional, in the order of the fields of TRowCase. Neighbouring flags such as
// JndInPercent and UseYOrigin have the same type, so swapping two of them still compiles and shows
// only as a failing row. A formula split over several literals is joined without a space, so "I_"
// followed by "Figure8z_Total" is one name.
const TRowCase FrequencyRows[] = {
    {"T_20", int(TParameterType::ptReverberation), "", "s", true, 2, 5, true, true, 0, 2.5f, false,
     false, false, ""},
    {"Curvature_C", int(TParameterType::ptFormula), "100*(T_30/T_20-1)", "%", true, 1, 1, false,
     false, -10, 10, false, false, false, ""},
    {"G_late", int(TParameterType::ptG_late), "10*log10(E_Omni_Total-E_Omni80)+G_Offset", "dB",
     true, 1, 1, false, false, -10, 10, true, false, false, ""},
    {"U_80", int(TParameterType::ptFormula),
     "10*log10(E_Omni80/(E_Omni_Total-E_Omni80+Power(10,(LN)/10)))", "dB", true, 1, 1, false, false,
     -20, 10, true, false, false, ""},
    {"MTI", int(TParameterType::ptMTI), "", "", false, 2, 0.03f, false, true, 0, 1, false, false,
     true, "STI_NumbersAndLabels"},
    {"MTI_corrected", int(TParameterType::ptMTICorrected), "", "", true, 2, 0.03f, false, true, 0,
     1, true, false, true, "STI_NumbersAndLabels"},
    {"LFC_80", int(TParameterType::ptFormula), "E_Figure8yC5_80/E_Omni80", "", true, 3, 0.05f,
     false, true, 0, 1, false, true, false, ""},
    {"Lj", int(TParameterType::ptLj), "10*log10(E_Figure8y_Total-E_Figure8y_0_80)+G_Offset", "dB",
     false, 1, 1, false, false, -10, 0, true, true, false, ""},
    {"Diffusivity_ss", int(TParameterType::ptFormula),
     "10*log10(E_Omni_Total)-10*log10(Sqrt(Sqr(I_Figure8y_Total)+Sqr(I_Figure8x_Total)+Sqr(I_"
     "Figure8z_Total)))",
     "dB", true, 1, 1, false, true, 0, 10, false, true, false, ""},
    {"Echo_Dietsch", int(TParameterType::ptDietsch), "", "", true, 2, 0.05f, false, true, 0, 2,
     false, false, false, ""},
};

// The formulas are compared as text, not by value, so letter case counts: the cross rows here
// write Log10 where the frequency rows write log10. Band values are addressed by frequency, as in
// SPL_63 or T_30_125.
const TRowCase CrossRows[] = {
    {"SPL_C", int(TCrossParameterType::cptFormula),
     "10*Log10(Power(10,(SPL_63+CW_63)*0.1)+Power(10,(SPL_125+CW_125)*0.1)+Power(10,(SPL_250+CW_"
     "250)*0.1)+Power(10,(SPL_500+CW_500)*0.1)+Power(10,(SPL_1000+CW_1000)*0.1)+Power(10,(SPL_"
     "2000+CW_2000)*0.1)+Power(10,(SPL_4000+CW_4000)*0.1)+Power(10,(SPL_8000+CW_8000)*0.1))",
     "dB", true, 1, 1, false, false, -10, 10, true, false, false, ""},
    {"SPL_A_Direct", int(TCrossParameterType::cptFormula),
     "10*Log10(Power(10,(SPL_Direct_63+AW_63)*0.1)+Power(10,(SPL_Direct_125+AW_125)*0.1)+Power(10,"
     "(SPL_Direct_250+AW_250)*0.1)+Power(10,(SPL_Direct_500+AW_500)*0.1)+Power(10,(SPL_Direct_"
     "1000+AW_1000)*0.1)+Power(10,(SPL_Direct_2000+AW_2000)*0.1)+Power(10,(SPL_Direct_4000+AW_"
     "4000)*0.1)+Power(10,(SPL_Direct_8000+AW_8000)*0.1))",
     "dB", true, 1, 1, false, false, -10, 10, true, false, false, ""},
    {"STI_Male", int(TCrossParameterType::cptSTIMale), "", "", true, 2, 0.03f, false, true, 0, 1,
     true, false, true, "STI_NumbersAndLabels"},
    {"RASTI", int(TCrossParameterType::cptRASTI), "", "", true, 2, 0.03f, false, true, 0, 1, false,
     false, true, "STI_NumbersAndLabels"},
    {"D_50_Average", int(TCrossParameterType::cptFormula), "0.5*(D_50_500+D_50_1000)", "", true, 2,
     0.05f, false, false, 0, 1, false, false, false, ""},
    {"C_50_Average", int(TCrossParameterType::cptFormula), "0.5*(C_50_500+C_50_1000)", "dB", false,
     1, 1, false, false, -10, 10, false, false, false, ""},
    {"Ts_Average", int(TCrossParameterType::cptFormula), "0.5*(Ts_500+Ts_1000)", "ms", true, 0, 1,
     false, true, -10, 10, false, false, false, ""},
    {"Lj_Average", int(TCrossParameterType::cptFormula),
     "10*Log10(0.25*(Power(10,Lj_125*0.1)+Power(10,Lj_250*0.1)+Power(10,Lj_500*0.1)+Power(10,Lj_"
     "1000*0.1)))",
     "dB", true, 1, 1, false, false, -10, 0, true, true, false, ""},
    {"BR_RT", int(TCrossParameterType::cptFormula), "(T_30_125+T_30_250)/(T_30_500+T_30_1000)", "",
     true, 1, 1, true, true, 0, 2, false, false, false, ""},
    {"SIL", int(TCrossParameterType::cptFormula),
     "Max(SPL_A_Direct,0)-0.25*Max((NL_500+NL_1000+NL_2000+NL_4000),0)", "dB", true, 1, 1, false,
     false, 50, 70, false, false, false, ""},
    {"Arrival_early", int(TCrossParameterType::cptArrivalDirect), "", "ms", true, 0, 5, false, true,
     0, 10000, false, true, false, "InverseGeography"},
    {"Density_reflections", int(TCrossParameterType::cptReflectionDensity), "", "/ms", true, 0, 5,
     true, true, 0, 500, false, false, false, ""},
};

// A template because the frequency and cross records share the field names used here but not the
// one of their type. The caller therefore passes Type as an int, taken from ParameterType or
// CrossParameterType.
template <typename TParam>
void ExpectRow(const TParam& R, int Type, const TRowCase& C) {
  // Adds the row's name to each failure below, which otherwise would not tell which table row it
  // came from.
  SCOPED_TRACE(C.Name);
  EXPECT_EQ(Type, C.Type);
  EXPECT_EQ(R.Formula, C.Formula);
  EXPECT_EQ(R.AUnit, C.Unit);
  const TVisualPar& V = R.VisualPar;
  EXPECT_EQ(V.Visible, C.Visible);
  EXPECT_EQ(V.DecInDisplay, C.Dec);
  EXPECT_FLOAT_EQ(V.Jnd, C.Jnd);
  EXPECT_EQ(V.JndInPercent, C.JndInPercent);
  EXPECT_EQ(V.UseYOrigin, C.UseYOrigin);
  EXPECT_FLOAT_EQ(V.GridMin, C.GridMin);
  EXPECT_FLOAT_EQ(V.GridMax, C.GridMax);
  EXPECT_EQ(R.RequiereCalibration, C.Calibration);
  EXPECT_EQ(R.MeasuredOff, C.MeasuredOff);
  EXPECT_EQ(V.ManualScale, C.ManualScale);
  EXPECT_EQ(V.GridColorScaleEx.Name, C.ScaleName);
}

TEST_F(BuiltInParametersTest, RowsCarryTheirFormulasAndDisplayDefaults) {
  const auto D = Make(TParamParserState::ppsEdit);
  D->Init(TSetOfTPredefinedParams::All());
  // The maps hold pointers into the arrays of D, so D must not be initialised again while they are
  // in use.
  std::map<std::string, const TRoomAcouParameter*> Frequency;
  for (const TRoomAcouParameter& R : D->RoomAcouParameterArray) Frequency[R.Name] = &R;
  std::map<std::string, const TRoomAcouCrossParameter*> Cross;
  for (const TRoomAcouCrossParameter& R : D->RoomAcouCrossParameterArray) Cross[R.Name] = &R;

  for (const TRowCase& C : FrequencyRows) {
    // Must come before the lookup: operator[] on a missing name would insert a null pointer, which
    // the next line would dereference.
    ASSERT_TRUE(Frequency.count(C.Name)) << C.Name;
    ExpectRow(*Frequency[C.Name], int(Frequency[C.Name]->ParameterType), C);
  }
  for (const TRowCase& C : CrossRows) {
    ASSERT_TRUE(Cross.count(C.Name)) << C.Name;
    ExpectRow(*Cross[C.Name], int(Cross[C.Name]->CrossParameterType), C);
  }

  // Decay ranges and the non-linearity flag, which only T_20 and T_30 show.
  const std::map<std::string, std::pair<float, float>> Decay = {
      {"EDT", {0, 10}}, {"T_15", {5, 20}}, {"T_20", {5, 25}}, {"T_30", {5, 35}}};
  // The limits are small whole numbers, which a float holds exactly, so plain equality is enough.
  for (const auto& [Name, Range] : Decay) {
    EXPECT_EQ(Frequency[Name]->SingleArray[0], Range.first) << Name;
    EXPECT_EQ(Frequency[Name]->SingleArray[1], Range.second) << Name;
  }
  // Goes over the full list, so it also fails when one of the other 23 rows gets the flag.
  for (const TRoomAcouParameter& R : D->RoomAcouParameterArray)
    EXPECT_EQ(R.BooleanArray[0], R.Name == "T_20" || R.Name == "T_30") << R.Name;
  EXPECT_EQ(Frequency["T_30"]->ParameterType, TParameterType::ptT30);

  // Descriptions are compared character by character; an edit to one of these texts has to be made
  // here too.
  EXPECT_EQ(Cross["STI"]->Description,
            "Speech Transmission Index - specfically:STI auditory masking, hearing threshold and "
            "gender specific differences are not included. Jnd ref. J Acoust Soc Am. 2001 "
            "Apr;109(4):1474-82");
  EXPECT_EQ(Cross["STIPA"]->Description,
            "Speech Transmision Index - specfically: STIPA Jnd ref. J Acoust Soc Am. 2001 "
            "Apr;109(4):1474-82");
  EXPECT_EQ(Cross["SPL_A_Direct"]->Description, "A-weighted direct sound presure level 63-8000 Hz");
  EXPECT_EQ(Cross["Lj_Average"]->Description, "Average Late Lateral G 125-1000 Hz (LLG*)");
  EXPECT_EQ(Cross["D_50_Average"]->Description, "Definition Single number  - ISO3382-1, table A1");
}

// The set selects rows but does not order them: Lj is given before G, yet the result keeps the
// list order. Nor does it add related rows: pdC80s alone yields C_80_Average without C_80.
TEST_F(BuiltInParametersTest, InitKeepsExactlyTheMembersOfTheSet) {
  const auto D = Make(TParamParserState::ppsEdit);
  D->Init({P::pdLj, P::pdLjAvr, P::pdG, P::pdC80s});
  EXPECT_EQ(FrequencyNames(*D), (std::vector<std::string>{"G", "Lj"}));
  EXPECT_EQ(CrossNames(*D), (std::vector<std::string>{"C_80_Average", "Lj_Average"}));

  // A second Init on the same object replaces the previous lists instead of adding to them. The
  // boolean rows and the energy intervals do not depend on the set and stay complete.
  D->Init({});
  EXPECT_TRUE(D->RoomAcouParameterArray.empty());
  EXPECT_TRUE(D->RoomAcouCrossParameterArray.empty());
  EXPECT_EQ(D->RoomAcouBooleanParameterArray.size(), 3u);
  std::size_t Intervals = 0;
  for (const TEnergyArray& L : D->Energy) Intervals += L.size();
  EXPECT_EQ(Intervals, 24u);
}

TEST(BuiltInTypeDefaults, ChangingTheTypeRefillsTheRecord) {
  TRoomAcouParameter R;
  // Fills the arrays with values that no default uses throughout, so that anything left over from
  // the old type shows up below.
  R.SingleArray.fill(7);
  R.IntegerArray.fill(7);
  R.BooleanArray.fill(true);
  R.VisualPar.GridColorScaleEx.Name = "Mine";
  R.VisualPar.GridColorScaleEx.Colors = {1, 2, 3};

  // Lj keeps the scale the parameter has; every other type resets it.
  SetFrequencyParameterDefaults(R, TParameterType::ptLj);
  EXPECT_EQ(R.Name, "Lj");
  EXPECT_EQ(R.Description, "Late Lateral G");
  EXPECT_EQ(R.VisualPar.GridColorScaleEx.Name, "Mine");
  EXPECT_EQ(R.VisualPar.GridColorScaleEx.Colors.size(), 3u);
  EXPECT_EQ(R.SingleArray, TParamSingleArray{});
  EXPECT_EQ(R.IntegerArray, TParamIntegerArray{});
  EXPECT_EQ(R.BooleanArray, TParamBooleanArray{});

  // Has to follow the Lj step, because this call drops the scale named "Mine" that the Lj checks
  // still need.
  SetFrequencyParameterDefaults(R, TParameterType::ptT30);
  EXPECT_EQ(R.Name, "T_30");
  EXPECT_EQ(R.SingleArray[0], 5);
  EXPECT_EQ(R.SingleArray[1], 35);
  EXPECT_TRUE(R.BooleanArray[0]);
  EXPECT_TRUE(R.VisualPar.GridColorScaleEx.Colors.empty());
  EXPECT_TRUE(R.VisualPar.GridColorScaleEx.SmoothColor);

  // The flag was set by the ptT30 call just before, so this shows that it is cleared and not
  // merely left unset.
  SetFrequencyParameterDefaults(R, TParameterType::ptReverberation);
  EXPECT_FALSE(R.BooleanArray[0]);
  // A new formula parameter starts with the constant "0" as its formula, not with an empty text.
  SetFrequencyParameterDefaults(R, TParameterType::ptFormula);
  EXPECT_EQ(R.Name, "NewParameter");
  EXPECT_EQ(R.Formula, "0");
  EXPECT_EQ(R.AUnit, "");
  EXPECT_EQ(R.VisualPar.GridMax, 1);
  EXPECT_EQ(R.VisualPar.DecInDisplay, 1);

  TRoomAcouCrossParameter X;
  // Sets the calibration flag and a named scale first, so that the change to cptFormula has
  // something to reset.
  SetCrossParameterDefaults(X, TCrossParameterType::cptSTIFemale);
  EXPECT_EQ(X.Name, "STI_Female");
  EXPECT_TRUE(X.RequiereCalibration);
  EXPECT_EQ(X.VisualPar.GridColorScaleEx.Name, "STI_NumbersAndLabels");
  SetCrossParameterDefaults(X, TCrossParameterType::cptFormula);
  EXPECT_EQ(X.Name, "NewFormula");
  EXPECT_EQ(X.Formula, "0");
  EXPECT_FALSE(X.RequiereCalibration);
  EXPECT_EQ(X.VisualPar.DecInDisplay, 2);
  EXPECT_EQ(X.VisualPar.GridColorScaleEx.Name, "");
}

// Every formula of the set compiles with the variables that the set defines: per band the
// interval and parameter names with LN, AW, CW and G_Offset; across bands the names with "_" and
// the band frequency, AW_, CW_ and NL_, and the wide-band names.
class BuiltInFormulas : public DefinitionsFixture {
 protected:
  // Defines all the names before any formula is parsed, so a formula may refer to a row that comes
  // later in the list. The tests therefore say nothing about the order in which rows have to be
  // calculated.
  void SetUp() override {
    D = Make(TParamParserState::ppsEdit);
    D->Init(TSetOfTPredefinedParams::All());
    for (const TEnergyArray& L : D->Energy)
      for (const TEnergy& E : L) {
        Define(Band, E.Name);
        // The cross parser gets one variable per band, for example SPL_63 to SPL_8000 for SPL. The
        // index runs from 1 to 8; entry 0 of OctaveBandFrequencies is not used.
        for (int B = 1; B <= 8; ++B) Define(Cross, E.Name + "_" + Band_(B));
      }
    for (const char* Name : {"LN", "AW", "CW", "G_Offset"}) Define(Band, Name);
    for (const TRoomAcouParameter& R : D->RoomAcouParameterArray) {
      Define(Band, R.Name);
      for (int B = 1; B <= 8; ++B) Define(Cross, R.Name + "_" + Band_(B));
    }
    for (int B = 1; B <= 8; ++B)
      for (const char* Prefix : {"AW_", "CW_", "NL_"}) Define(Cross, Prefix + Band_(B));
    // Cross formulas may use other cross results, as SIL does with SPL_A_Direct, so these names
    // are needed without a band suffix.
    for (const TRoomAcouCrossParameter& R : D->RoomAcouCrossParameterArray) Define(Cross, R.Name);
  }

  static std::string Band_(int B) { return std::to_string(OctaveBandFrequencies[B]); }
  // A failed ASSERT leaves only this function and SetUp goes on, but googletest then skips the
  // test body because SetUp had a fatal failure.
  static void Define(TMyCostumParser& Parser, const std::string& Name) {
    bool Ok = false;
    Parser.SetVariable(Name, 0, false, Ok);
    ASSERT_TRUE(Ok) << Name;
  }
  static void Set(TMyCostumParser& Parser, const std::string& Name, long double V) {
    // SetVariable is also what creates variables, so without this check a misspelt name could pass
    // unnoticed while the formula went on using 0.
    ASSERT_NE(Parser.FindVariable(Name), nullptr) << Name;
    bool Ok = false;
    Parser.SetVariable(Name, V, false, Ok);
  }
  // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
  // The formula is parsed anew on each call, after the variables have been set.
  static long double Eval(TMyCostumParser& Parser, const std::string& Formula) {
    EXPECT_TRUE(Parser.ParseExpression(Formula)) << Formula << ": " << Parser.ErrorString;
    return Parser.Value();
  }
  std::string FrequencyFormula(const std::string& Name) const {
    for (const TRoomAcouParameter& R : D->RoomAcouParameterArray)
      if (R.Name == Name) return R.Formula;
    // Differs from the empty text of a row that exists but has no formula.
    return "?";
  }
  std::string CrossFormula(const std::string& Name) const {
    for (const TRoomAcouCrossParameter& R : D->RoomAcouCrossParameterArray)
      if (R.Name == Name) return R.Formula;
    return "?";
  }

  std::unique_ptr<TTelvoParametersDefinitions> D;
  TMyCostumParser Band;
  TMyCostumParser Cross;
};

// Parses only and does not ask for a value: every variable is still 0 here, and a formula such as
// Curvature_C would divide 0 by 0. EXPECT lets one run report all formulas that fail.
TEST_F(BuiltInFormulas, EveryFormulaCompiles) {
  for (const TRoomAcouParameter& R : D->RoomAcouParameterArray) {
    if (!R.Formula.empty()) {
      EXPECT_TRUE(Band.ParseExpression(R.Formula)) << R.Name << ": " << Band.ErrorString;
    }
  }
  for (const TRoomAcouCrossParameter& R : D->RoomAcouCrossParameterArray) {
    if (!R.Formula.empty()) {
      EXPECT_TRUE(Cross.ParseExpression(R.Formula)) << R.Name << ": " << Cross.ErrorString;
    }
  }
}

// The formulas against their closed forms.
TEST_F(BuiltInFormulas, FormulasGiveTheirClosedForms) {
  // Early and late halves of the energy: C_80 = 0 dB, D_50 = 1/4.
  Set(Band, "E_Omni_Total", 4);
  // The late part is the total minus this value, 4 - 2 = 2, so the ratio for C_80 is 1. The values
  // stay set for the formulas further down.
  Set(Band, "E_Omni80", 2);
  Set(Band, "E_Omni50", 1);
  EXPECT_NEAR(double(Eval(Band, FrequencyFormula("C_80"))), 0, 1e-12);
  EXPECT_NEAR(double(Eval(Band, FrequencyFormula("D_50"))), 0.25, 1e-12);
  // Noise 10 dB below a late energy of 1 adds 0.1 to the denominator of U_80.
  Set(Band, "LN", -10);
  // The noise term is Power(10, -10/10) = 0.1, which gives 2 / (4 - 2 + 0.1) = 2 / 2.1, about
  // -0.21 dB.
  EXPECT_NEAR(double(Eval(Band, FrequencyFormula("U_80"))), 10 * std::log10(2 / 2.1), 1e-12);
  // Intensities (3, 4, 0) against a total of 4: 10 lg 4 - 10 lg 5.
  Set(Band, "I_Figure8y_Total", 3);
  // Negative to show that the sign drops out: Sqrt(9 + 16 + 0) = 5. The z component keeps the 0
  // from SetUp, and the total of 4 comes from the first step.
  Set(Band, "I_Figure8x_Total", -4);
  EXPECT_NEAR(double(Eval(Band, FrequencyFormula("Diffusivity_ss"))), 10 * std::log10(0.8), 1e-12);

  // Band levels that the weighting cancels sum to 10 lg 8 dB.
  for (int B = 1; B <= 8; ++B) {
    // Each band gets a different level, so a formula that paired a band with the weight of another
    // one would miss the result: 10 dB at 63 Hz with the -20 of 125 Hz gives -10 instead of 0.
    Set(Cross, "AW_" + Band_(B), -10.0L * B);
    Set(Cross, "SPL_" + Band_(B), 10.0L * B);
    Set(Cross, "Lj_" + Band_(B), -3);
    Set(Cross, "NL_" + Band_(B), 10.0L * B - 18);
  }
  EXPECT_NEAR(double(Eval(Cross, CrossFormula("SPL_A"))), 10 * std::log10(8.0), 1e-12);
  // Averages energies, not decibels; four equal levels of -3 dB give -3 dB again.
  EXPECT_NEAR(double(Eval(Cross, CrossFormula("Lj_Average"))), -3, 1e-12);
  // Signal 18 dB above the noise in every band: the weights sum to 0.999.
  EXPECT_NEAR(double(Eval(Cross, CrossFormula("AI"))), 0.999, 1e-12);
  // STI is itself a cross parameter, so its value is set directly here and does not come from a
  // calculation.
  Set(Cross, "STI", 0.54L);
  EXPECT_NEAR(double(Eval(Cross, CrossFormula("Alcons_STI"))), 10.0, 1e-12);
}

}  // namespace
}  // namespace telvo
