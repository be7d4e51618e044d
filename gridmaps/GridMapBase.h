#pragma once
// What every colour map of parameter values shares, without drawing: which parameter and octave
// band is shown, the colour scale of that parameter, the value range mapped onto the scale
// (automatic, fixed by the user, or from the 5 % and 95 % fractiles of the shown values), the
// rule that turns a value into a colour, and where the scale beside the map puts its colour
// blocks and texts. The window part (gridmaps/ui/GridMapWidget.h) joins this with the 3-D view
// and paints; descendants say which map points take part and draw the map itself.
//
// Main thread only: fitting the range writes the room's parameter definition file.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ParameterDerivation.h"
#include "setup/GridColorScale.h"

namespace telvo {

class TTelvoParametersDefinitions;
class TViewParameterSet;

enum class TLabelsOption : uint8_t { loNone, loLabelsOnly, loLabelsAndValues };

// The fractile x (percent) of m ascending values: q = max(0, x / 100 m - 1) interpolated between
// its two neighbours; 0 for no values.
float FractileOfSorted(const std::vector<float>& Sorted, float x);

// The scale beside a map as the painter draws it: coloured rectangles (device pixels, Y1 the top
// row, Y2 the row below the last) and texts, each right-aligned at XRight with its top at Top.
struct TScaleBlock {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  TColor Color = 0;
};
struct TScaleText {
  int32_t XRight = 0, Top = 0;
  std::string Text;
};
struct TScaleLayout {
  std::vector<TScaleBlock> Blocks;
  std::vector<TScaleText> Texts;
};
// The font and device measures the scale is laid out with.
struct TScaleMetrics {
  int32_t TextHeight = 0;  // of "8"
  int32_t Width8 = 0;
  int32_t Width0 = 0;
  int32_t WidthDot = 0;
  int32_t OneCMInPixelsX = 38;
  bool Projection = false;  // perspective: the bar starts higher
  bool BlackAndWhite = false;
};

class TGridMapBase {
 public:
  virtual ~TGridMapBase() = default;

  // Band 1000 Hz, the first parameter, no points, no fractile scaling.
  void Initiallize();

  // Name, unit, decimals, zero anchoring and colour scale of the current parameter.
  void SetDisplayitems();
  // Band and parameter stepping, cyclic; each rescales and asks for a repaint.
  void IncFreq();
  void DecFreq();
  void IncParam();
  void DecParam();
  void SetOptimizeScaleForBand(bool Value);
  bool OptimizeScaleForBand() const { return FOptimizeScaleForBand; }
  void SetCurrentParam(int32_t Value) { FCurrentParam = Value; }
  int32_t CurrentParam() const { return FCurrentParam; }
  void SetCurrentFreqBand(int32_t Value) { FCurrentFreqBand = Value; }
  int32_t CurrentFreqBand() const { return FCurrentFreqBand; }

  // " at 1000 Hz" for a frequency parameter, empty for a cross parameter.
  std::string FrequencyString() const;
  int32_t ViewParameterCount() const;
  int32_t ViewCrossParameterCount() const;
  bool IsFrequencyParameter(int32_t Param) const { return Param < ViewParameterCount(); }

  // The stored result; InScale False (and 0) for a value that is not there.
  float GetValue(int32_t receiverNo, int32_t Param, int32_t ABand, bool& InScale) const;

  // Whether a map point takes part in scaling and drawing.
  virtual bool ReceiverIsActive(int32_t ReceiverNo) const = 0;
  // The job the map shows: > 0 a job, AllSourcesJob all of them, otherwise none.
  virtual int32_t MapJobNumber() const = 0;
  // Recomputes the range (fractiles or the owner's defaults), then FitScaleToColors.
  virtual void ScaleData();
  // Rounds the range to the colours and applies the parameter's manual range; stores an
  // automatic range in the definitions and saves them to the room's parameter file.
  void FitScaleToColors();

  TColor MapColorFromFloat(float Value) const;
  TColor MapColorFromValue(bool /*InScale*/, float Value) const { return MapColorFromFloat(Value); }
  TColor MapColor(int32_t NR, bool& InScale) const;
  int32_t ColorIndexFromFloat(float Value) const;
  int32_t ColorIndexOfReceiver(int32_t ReceiverNo, bool& InScale) const;
  // The grey level (all three channels) of colour index Index under black-and-white mapping.
  TColor GreyOfIndex(int32_t Index) const;

  // The scale beside the map, for a drawing whose middle is at (MiddleX, MiddleY); empty when
  // there is nothing to show.
  TScaleLayout LayoutScale(float MiddleX, float MiddleY, const TScaleMetrics& M) const;

  // The longest name with its bracketed unit over all view parameters; the first wins ties.
  void getLongestParamAndUnitStringCombination(std::string& AParamString,
                                               std::string& AUnitString) const;

  TLabelsOption LabelsOption = TLabelsOption::loNone;
  int32_t LabelsNDecOffset = 0;
  int32_t NumberOfReceivers = 0;
  bool ZoomedScale = false;
  bool IsYOrigin = false;
  int32_t Band = 1;
  int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
  TGridColorScaleEx LocalGridColorScaleEx;
  TParserResultsArr ParserResultsArr;
  std::string ParamString;
  std::string UnitString;
  int32_t NDecimals = 0;
  bool UseOrigin = false;
  std::vector<float> BroadBandMinValues, BroadBandMaxValues;
  float MinValues = 0, MaxValues = 1, StepValues = 1;
  // Not owned: the room's definitions (written back by FitScaleToColors) and their view.
  TTelvoParametersDefinitions* TelvoParametersDefinitions = nullptr;
  const TViewParameterSet* ViewParameterSet = nullptr;

 protected:
  // A repaint is due.
  virtual void MapChanged() {}
  bool ShowsJob() const;

  bool FOptimizeScaleForBand = false;
  int32_t FCurrentParam = 0;
  int32_t FCurrentFreqBand = 5;
};

}  // namespace telvo
