// The colour scaling of the grid maps: value to colour and colour index, the fitted range on
// closed and open scales, the fractiles, stepping through bands and parameters, the display items
// and the laid-out scale.

#include "gridmaps/GridMapBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ViewParameterSet.h"
#include "parameters/tests/LevelViewFixture.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace {

constexpr float NoValue = -std::numeric_limits<float>::infinity();

TColor Rgb(int R, int G, int B) { return static_cast<TColor>(R | (G << 8) | (B << 16)); }

class TTestMap : public TGridMapBase {
 public:
  bool ReceiverIsActive(int32_t ReceiverNo) const override {
    return ReceiverNo >= static_cast<int32_t>(Active.size()) ||
           Active[static_cast<std::size_t>(ReceiverNo)];
  }
  int32_t MapJobNumber() const override { return 1; }
  std::vector<bool> Active;
};

// T(30) and SPL as frequency parameters and one cross parameter, seven colours.
class GridMapBaseTest : public LevelViewFixture {
 protected:
  void SetUp() override {
    MakeView("STI");
    ASSERT_EQ(View->ViewRoomAcouParameterArray.size(), 2U);
    ASSERT_EQ(View->ViewRoomAcouCrossParameterArray.size(), 1U);
    View->ViewRoomAcouParameterArray[0]._Unit = "s";
    for (int i = 0; i < 7; ++i) Seven.Colors.push_back(Rgb(i * 40, 255 - i * 40, i));
    Map.TelvoParametersDefinitions = Defs.get();
    Map.ViewParameterSet = View.get();
    Map.Initiallize();
    Map.LocalGridColorScaleEx = Seven;
  }
  void TearDown() override { RoomBaseName = SavedBase; }

  // Frequency parameter 0 on a manual range of Scale's type.
  void Manual(TGridScaleType Type, float Min, float Max, bool Anchored) {
    TNameUnitNDec& e = View->ViewRoomAcouParameterArray[0];
    e.ManualScale = true;
    e.UseYOrigin = Anchored;
    Defs->RoomAcouParameterArray[0].VisualPar.GridMin = Min;
    Defs->RoomAcouParameterArray[0].VisualPar.GridMax = Max;
    Defs->RoomAcouParameterArray[0].VisualPar.UseYOrigin = Anchored;
    Map.LocalGridColorScaleEx.GridScaleType = Type;
    Map.SetCurrentParam(0);
  }

  TGridColorScaleEx Seven;
  TTestMap Map;
  std::string SavedBase = RoomBaseName;
};

// Scale 0..7 in steps of 1: colour k is pure at k + 0.5 and blends towards its neighbours.
TEST_F(GridMapBaseTest, ValueToColourAndColourIndex) {
  Map.MinValues = 0;
  Map.MaxValues = 7;
  Map.StepValues = 1;
  const TColorArray& C = Seven.Colors;
  struct TCase {
    float Value;
    TColor Colour;
    int32_t Index;
  };
  const TCase Cases[] = {
      {-100, C[0], 0},
      {0.5f, C[0], 0},             // middle of the first band
      {1.5f, C[1], 1},             // one step higher, unblended
      {1.0f, Rgb(20, 235, 0), 1},  // halfway: 127.5 ~ 128 etc. by halves to even
      {6.5f, C[6], 6},
      {100, C[6], 6},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Value);
    EXPECT_EQ(Map.MapColorFromFloat(T.Value), T.Colour);
    EXPECT_EQ(Map.ColorIndexFromFloat(T.Value), T.Index);
  }
  // A range without width still picks a colour.
  Map.StepValues = 0;
  EXPECT_EQ(Map.MapColorFromFloat(7), C[0]);
  EXPECT_EQ(Map.ColorIndexFromFloat(7), 0);
  Map.LocalGridColorScaleEx.Colors.clear();
  EXPECT_EQ(Map.MapColorFromFloat(1), clNone);
}

TEST_F(GridMapBaseTest, ManualRangeOnClosedAndOpenScales) {
  struct TCase {
    TGridScaleType Type;
    bool Anchored;
    float Step, Min, Max;
  };
  const TCase Cases[] = {
      {TGridScaleType::gstClosed, false, 10.0f / 7, 0, 10},
      // Anchored at zero: the bottom colour starts at 0, the top one holds values above 10.
      {TGridScaleType::gstOpen, true, 10.0f / 6, 0, 10 + 10.0f / 6},
      // One band below 0 and one above 10.
      {TGridScaleType::gstOpen, false, 2, -2, 12},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(static_cast<int>(T.Type) * 2 + T.Anchored);
    Manual(T.Type, 0, 10, T.Anchored);
    Map.MinValues = 3;
    Map.MaxValues = 4;
    Map.FitScaleToColors();
    EXPECT_FLOAT_EQ(Map.StepValues, T.Step);
    EXPECT_FLOAT_EQ(Map.MinValues, T.Min);
    EXPECT_FLOAT_EQ(Map.MaxValues, T.Max);
    EXPECT_EQ(Map.IsYOrigin, T.Anchored);
  }
}

TEST_F(GridMapBaseTest, AutomaticRangeIsRoundedAndWrittenToTheRoomsParameterFile) {
  RoomBaseName = Temp / "Room";
  Map.MinValues = 0.93f;
  Map.MaxValues = 2.41f;
  Map.FitScaleToColors();
  EXPECT_GT(Map.StepValues, 0);
  // Seven whole steps down from the rounded top; values below take the first colour.
  EXPECT_FLOAT_EQ(Map.MinValues, Map.MaxValues - 7 * Map.StepValues);
  EXPECT_GE(Map.MaxValues, 2.41f);
  const TVisualPar& d = Defs->RoomAcouParameterArray[0].VisualPar;
  EXPECT_EQ(d.GridMax, Map.MaxValues);
  EXPECT_EQ(d.GridMin, Map.MinValues);
  const TTelvoParametersDefinitions Back(TParamParserState::ppsViewExtended,
                                         RoomFileNameOfKind(TFiles::PcEnergy, 0));
  ASSERT_FALSE(Back.RoomAcouParameterArray.empty());
  EXPECT_EQ(Back.RoomAcouParameterArray[0].VisualPar.GridMax, Map.MaxValues);
  EXPECT_EQ(Back.RoomAcouParameterArray[0].VisualPar.GridMin, Map.MinValues);

  // Nothing to span: 0..0 becomes 0..1 before rounding.
  Map.MinValues = Map.MaxValues = 0;
  Map.FitScaleToColors();
  EXPECT_LE(Map.MinValues, 0);
  EXPECT_GE(Map.MaxValues, 1);
}

TEST_F(GridMapBaseTest, FractilesOfSortedValues) {
  std::vector<float> Twenty, Ten;
  for (int i = 1; i <= 20; ++i) Twenty.push_back(static_cast<float>(i));
  for (int i = 0; i < 10; ++i) Ten.push_back(static_cast<float>(i));
  struct TCase {
    const std::vector<float>* Values;
    float x, Want;
  };
  const std::vector<float> None, One{5};
  for (const TCase& T :
       {TCase{&None, 50, 0}, TCase{&One, 5, 5}, TCase{&One, 95, 5}, TCase{&Twenty, 5, 1},
        TCase{&Twenty, 95, 19}, TCase{&Twenty, 50, 10}, TCase{&Ten, 95, 8.5f}, TCase{&Ten, 1, 0}})
    EXPECT_FLOAT_EQ(FractileOfSorted(*T.Values, T.x), T.Want) << T.x;
}

// The fractile range takes the active points' values that are there, in any order.
TEST_F(GridMapBaseTest, OptimisedScaleUsesTheActivePointsValues) {
  for (int i = 0; i < 22; ++i) {
    TParserResults R;
    View->AllocAndInitRecord(R, NoValue);
    R.FreqParameterResult[0][5] = i < 20 ? static_cast<float>(20 - i) : 1000.0f;
    Map.ParserResultsArr.push_back(R);
  }
  Map.ParserResultsArr[3].FreqParameterResult[0][5] = std::nanf("");
  Map.Active.assign(22, true);
  Map.Active[20] = Map.Active[21] = false;  // the outliers
  bool InScale = true;
  EXPECT_EQ(Map.GetValue(3, 0, 5, InScale), 0);
  EXPECT_FALSE(InScale);
  EXPECT_EQ(Map.GetValue(0, 2, 1, InScale), 0);  // the cross value is not there
  EXPECT_FALSE(InScale);
  Map.SetOptimizeScaleForBand(true);
  // 19 values 1..20 without 17: fractile 95 at 19 x 0.95 - 1 = 17.05 lies just above 19; the
  // outliers of the inactive points are left out.
  EXPECT_GE(Map.MaxValues, 19.05f);
  EXPECT_LT(Map.MaxValues, 1000);
  EXPECT_FLOAT_EQ(Map.MinValues, Map.MaxValues - 7 * Map.StepValues);
}

TEST_F(GridMapBaseTest, SteppingBandsAndParametersWrapsRound) {
  Map.SetCurrentFreqBand(8);
  Map.IncFreq();
  EXPECT_EQ(Map.CurrentFreqBand(), 1);
  Map.DecFreq();
  EXPECT_EQ(Map.CurrentFreqBand(), 8);
  Map.SetCurrentParam(2);  // the cross parameter, the last index
  Map.IncParam();
  EXPECT_EQ(Map.CurrentParam(), 0);
  EXPECT_EQ(Map.ParamString, "T(30)");
  EXPECT_EQ(Map.UnitString, "(s)");
  EXPECT_EQ(Map.FrequencyString(), " at 8000 Hz");
  Map.DecParam();
  EXPECT_EQ(Map.CurrentParam(), 2);
  EXPECT_EQ(Map.FrequencyString(), "");
  std::string Name, Unit;
  Map.getLongestParamAndUnitStringCombination(Name, Unit);
  EXPECT_EQ(Name + Unit, "T(30)(s)");
}

TEST_F(GridMapBaseTest, DisplayItemsChooseScaleAndLabels) {
  TGridColorScaleEx Setup;
  Setup.Colors = {Rgb(1, 2, 3), Rgb(4, 5, 6), Rgb(7, 8, 9)};
  GridColorScale = Setup;
  TNameUnitNDec& e = View->ViewRoomAcouParameterArray[0];
  e.GridColorScaleEx = Seven;
  e.GridColorScaleEx.LabelRangeLow = 0;
  e.GridColorScaleEx.LabelRangeHigh = 10;
  e.GridColorScaleEx.GridLabelOption = TGridLabelOption::gloNumbersAndLabels;
  e.NDec = 2;
  e.ManualScale = true;
  struct TCase {
    int Colours;
    float GridMax;
    TLabelsOption Want;
  };
  for (const TCase& T :
       {TCase{7, 10.000005f, TLabelsOption::loLabelsAndValues},
        TCase{7, 10.1f, TLabelsOption::loNone}, TCase{1, 10, TLabelsOption::loNone}}) {
    e.GridColorScaleEx.Colors.resize(static_cast<std::size_t>(T.Colours));
    e.GridMax = T.GridMax;
    Map.SetCurrentParam(0);
    Map.SetDisplayitems();
    EXPECT_EQ(Map.LabelsOption, T.Want) << T.Colours << " " << T.GridMax;
    EXPECT_EQ(Map.LocalGridColorScaleEx.Colors.size(), T.Colours < 2 ? 3U : 7U);
  }
}

// Closed scale 0..7 over a 400 pixel high drawing: seven blocks, the last colour on top, the
// caption with the top value and the bottom value; the labels are left out after a zoom.
TEST_F(GridMapBaseTest, ScaleLayout) {
  Map.NumberOfReceivers = 1;
  Map.ParamString = "T(30)";
  Map.UnitString = "(s)";
  Map.MinValues = 0;
  Map.MaxValues = 7;
  Map.StepValues = 1;
  Map.LocalGridColorScaleEx.Labels = {{"loud", 1}};
  Map.LabelsOption = TLabelsOption::loLabelsAndValues;
  Map.ZoomedScale = true;
  Map.NDecimals = 2;
  TScaleMetrics M;
  M.TextHeight = 10;
  M.Width8 = 6;
  M.OneCMInPixelsX = 40;
  const TScaleLayout L = Map.LayoutScale(300, 200, M);
  // t0 = 20, L = round(400 - 20 - 7) = 373, f = 53.29.
  ASSERT_EQ(L.Blocks.size(), 7U);
  EXPECT_EQ(L.Blocks[6].Color, Seven.Colors[6]);
  EXPECT_EQ(L.Blocks[6].Y1, 21);
  EXPECT_EQ(L.Blocks[0].Y2, 393);
  EXPECT_EQ(L.Blocks[0].X1, 580);
  EXPECT_EQ(L.Blocks[0].X2, 600);
  ASSERT_GE(L.Texts.size(), 2U);
  for (const TScaleText& T : L.Texts) EXPECT_NE(T.Text, "loud");
  EXPECT_EQ(L.Texts[L.Texts.size() - 2].Text, "T(30) (s) " + Map.FrequencyString() + "    7.00");
  EXPECT_EQ(L.Texts.back().Text, "0.00");
  EXPECT_EQ(L.Texts.back().XRight, 574);
  Map.ZoomedScale = false;
  bool Label = false;
  for (const TScaleText& T : Map.LayoutScale(300, 200, M).Texts) Label = Label || T.Text == "loud";
  EXPECT_TRUE(Label);
  Map.NumberOfReceivers = 0;
  EXPECT_TRUE(Map.LayoutScale(300, 200, M).Blocks.empty());
}

}  // namespace
}  // namespace telvo
