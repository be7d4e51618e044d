/*
 * Turns receiver results into map colours and lays out the colour scale beside the map. A change
 * of parameter first refreshes the name, unit and colours, then derives the value range, and
 * finally tells the map it has changed; a change of band needs just the last two. The shared state
 * is the current parameter and band, the local colour scale, and the minimum, maximum and step
 * that the colour functions and the scale layout read. A parameter index runs through the
 * frequency parameters first and then the cross parameters.
 */
#include "gridmaps/GridMapBase.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {

// Ties go to the even number under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double V) { return static_cast<int32_t>(std::nearbyint(V)); }

uint8_t Channel(TColor C, int Shift) { return static_cast<uint8_t>((C >> Shift) & 0xFF); }

// Characters of a UTF-8 text.
std::size_t TextLength(const std::string& S) {
  // Continuation bytes have the form 10xxxxxx, so leaving them out counts each character once.
  return static_cast<std::size_t>(std::count_if(
      S.begin(), S.end(), [](char Ch) { return (static_cast<unsigned char>(Ch) & 0xC0) != 0x80; }));
}

}  // namespace

// Sorted must be ascending. The position is x percent of the count, less 1, and not below 0. For
// 10 values, x = 95 gives 8.5, the mean of the last two values, and x = 5 gives the first value.
float FractileOfSorted(const std::vector<float>& Sorted, float x) {
  const std::size_t m = Sorted.size();
  if (m == 0) return 0;
  const double q = std::max(0.0, static_cast<double>(x) / 100.0 * static_cast<double>(m) - 1.0);
  const auto k = std::min(static_cast<std::size_t>(q), m - 1);
  const double f = q - static_cast<double>(k);
  // Returning here keeps the interpolation from reading past the end, also when there is a single
  // value.
  if (k == m - 1) return Sorted[k];
  return static_cast<float>((1 - f) * Sorted[k] + f * Sorted[k + 1]);
}

// Sets the selection alone; the texts and colours come from SetDisplayitems and the value range
// from ScaleData.
void TGridMapBase::Initiallize() {
  FOptimizeScaleForBand = false;
  NumberOfReceivers = 0;
  FCurrentParam = 0;
  FCurrentFreqBand = 5;
}

int32_t TGridMapBase::ViewParameterCount() const {
  return ViewParameterSet != nullptr
             ? static_cast<int32_t>(ViewParameterSet->ViewRoomAcouParameterArray.size())
             : 0;
}

int32_t TGridMapBase::ViewCrossParameterCount() const {
  return ViewParameterSet != nullptr
             ? static_cast<int32_t>(ViewParameterSet->ViewRoomAcouCrossParameterArray.size())
             : 0;
}

bool TGridMapBase::ShowsJob() const {
  const int32_t Job = MapJobNumber();
  return Job > 0 || Job == AllSourcesJob;
}

// An index outside both parameter lists leaves the previous texts and colours in place. With 6
// frequency parameters, index 7 is the second cross parameter.
void TGridMapBase::SetDisplayitems() {
  const int32_t p = FCurrentParam, nf = ViewParameterCount();
  if (p < 0 || p >= nf + ViewCrossParameterCount()) return;
  const TNameUnitNDec& e =
      p < nf ? ViewParameterSet->ViewRoomAcouParameterArray[static_cast<std::size_t>(p)]
             : ViewParameterSet->ViewRoomAcouCrossParameterArray[static_cast<std::size_t>(p - nf)];
  ParamString = e.Name;
  NDecimals = e.NDec;
  UnitString = e._Unit;
  UseOrigin = e.UseYOrigin;
  LabelsOption = TLabelsOption::loNone;
  // Fewer than two colours do not make a scale, so the program's general one is used.
  if (e.GridColorScaleEx.Colors.size() < 2) {
    LocalGridColorScaleEx = SetupGridColorScale;
  } else {
    LocalGridColorScaleEx = e.GridColorScaleEx;
    // Labels only belong to the range they were made for.
    if (e.ManualScale && std::fabs(e.GridMin - LocalGridColorScaleEx.LabelRangeLow) < 0.00001f &&
        std::fabs(e.GridMax - LocalGridColorScaleEx.LabelRangeHigh) < 0.00001f) {
      switch (LocalGridColorScaleEx.GridLabelOption) {
        case TGridLabelOption::gloNumbersAndLabels:
          LabelsOption = TLabelsOption::loLabelsAndValues;
          // LayoutScale uses this to reserve a column for the numbers between the labels and the
          // bar.
          LabelsNDecOffset = e.NDec;
          break;
        case TGridLabelOption::gloLabels:
          LabelsOption = TLabelsOption::loLabelsOnly;
          LabelsNDecOffset = 0;
          break;
        case TGridLabelOption::gloNumbers:
          break;
      }
    }
  }
  // UnitString was set afresh from the entry above, so the brackets do not pile up over repeated
  // calls.
  if (!UnitString.empty()) UnitString = "(" + UnitString + ")";
}

void TGridMapBase::IncFreq() {
  // Cycles through 1..8: band 8 gives 8 % 8 + 1 = 1.
  FCurrentFreqBand = FCurrentFreqBand % 8 + 1;
  ScaleData();
  MapChanged();
}

void TGridMapBase::DecFreq() {
  if (--FCurrentFreqBand <= 0) FCurrentFreqBand = 8;
  ScaleData();
  MapChanged();
}

void TGridMapBase::IncParam() {
  if (++FCurrentParam > ViewParameterCount() + ViewCrossParameterCount() - 1) FCurrentParam = 0;
  // The colours must be renewed before ScaleData, because the step size depends on how many there
  // are.
  SetDisplayitems();
  ScaleData();
  MapChanged();
}

void TGridMapBase::DecParam() {
  if (--FCurrentParam < 0)
    FCurrentParam = std::max(0, ViewParameterCount() + ViewCrossParameterCount() - 1);
  SetDisplayitems();
  ScaleData();
  MapChanged();
}

// The map is told of a change even when the value stays the same, but the range is recomputed just
// for a new value.
void TGridMapBase::SetOptimizeScaleForBand(bool Value) {
  if (Value != FOptimizeScaleForBand) {
    FOptimizeScaleForBand = Value;
    ScaleData();
  }
  MapChanged();
}

std::string TGridMapBase::FrequencyString() const {
  if (!IsFrequencyParameter(FCurrentParam) || FCurrentFreqBand < 1 || FCurrentFreqBand > 8)
    return {};
  return " at " + std::to_string(OctaveBandFrequencies[FCurrentFreqBand]) + " Hz";
}

// Returns 0 with InScale false for an index out of range, a NaN or negative infinity. Since 0 may
// also be a real result, callers must look at InScale to tell them apart.
float TGridMapBase::GetValue(int32_t receiverNo, int32_t Param, int32_t ABand,
                             bool& InScale) const {
  InScale = false;
  if (receiverNo < 0 || static_cast<std::size_t>(receiverNo) >= ParserResultsArr.size() ||
      Param < 0)
    return 0;
  const TParserResults& R = ParserResultsArr[static_cast<std::size_t>(receiverNo)];
  float V = 0;
  const int32_t nf = ViewParameterCount();
  if (Param < nf) {
    if (static_cast<std::size_t>(Param) >= R.FreqParameterResult.size() || ABand < 1 || ABand > 8)
      return 0;
    V = R.FreqParameterResult[static_cast<std::size_t>(Param)][ABand];
  } else {
    const auto c = static_cast<std::size_t>(Param - nf);
    if (c >= R.CrossParameterResult.size()) return 0;
    V = R.CrossParameterResult[c];
  }
  if (std::isnan(V) || V == -std::numeric_limits<float>::infinity()) return 0;
  InScale = true;
  return V;
}

void TGridMapBase::ScaleData() {
  if (!ShowsJob()) return;
  const auto p = static_cast<std::size_t>(std::max(FCurrentParam, 0));
  // The band's own range uses the 5 and 95 percent fractiles of the active receivers, so a few
  // extreme values do not stretch the scale. With no usable value both bounds become 0, and
  // FitScaleToColors widens them to 0..1.
  if (FOptimizeScaleForBand) {
    std::vector<float> Values;
    for (int32_t i = 0; i < static_cast<int32_t>(ParserResultsArr.size()); ++i) {
      if (!ReceiverIsActive(i)) continue;
      bool InScale = false;
      const float V = GetValue(i, FCurrentParam, FCurrentFreqBand, InScale);
      if (InScale) Values.push_back(V);
    }
    std::sort(Values.begin(), Values.end());
    MinValues = FractileOfSorted(Values, 5);
    MaxValues = FractileOfSorted(Values, 95);
  } else {
    // These bounds are held per parameter, so the range stays the same while the user steps
    // through bands. A parameter without bounds gets 0..1.
    MinValues = p < BroadBandMinValues.size() ? BroadBandMinValues[p] : 0;
    MaxValues = p < BroadBandMaxValues.size() ? BroadBandMaxValues[p] : 1;
  }
  FitScaleToColors();
}

void TGridMapBase::FitScaleToColors() {
  const int32_t n = static_cast<int32_t>(LocalGridColorScaleEx.Colors.size());
  if (n < 1) return;
  if (MinValues == std::numeric_limits<float>::infinity()) MinValues = 0;
  // Written as a negation so that a NaN bound is caught along with an empty or reversed range.
  if (!(MaxValues > MinValues)) MaxValues = MinValues + 1;
  const auto Round = [&] {
    NiceAxisRange(MinValues, MaxValues, StepValues, n);
    // The minimum is taken from the maximum so that exactly n steps lie between them: with a
    // maximum of 20, a step of 2 and 10 colours it becomes 0.
    MinValues = MaxValues - static_cast<float>(n) * StepValues;
  };
  Round();
  if (TelvoParametersDefinitions == nullptr || ViewParameterSet == nullptr) return;

  const int32_t p = FCurrentParam, nf = ViewParameterCount();
  if (p < 0 || p >= nf + ViewCrossParameterCount()) return;
  const bool Freq = p < nf;
  const TNameUnitNDec& e =
      Freq ? ViewParameterSet->ViewRoomAcouParameterArray[static_cast<std::size_t>(p)]
           : ViewParameterSet->ViewRoomAcouCrossParameterArray[static_cast<std::size_t>(p - nf)];
  // Points into the shared definitions, so the automatic range written through it below becomes
  // part of what is saved.
  TVisualPar* d = nullptr;
  if (Freq) {
    for (TRoomAcouParameter& P : TelvoParametersDefinitions->RoomAcouParameterArray)
      if (ParamNameToCaption(P.Name) == e.Name) {
        d = &P.VisualPar;
        break;
      }
  } else {
    for (TRoomAcouCrossParameter& P : TelvoParametersDefinitions->RoomAcouCrossParameterArray)
      if (ParamNameToCaption(P.Name) == e.Name) {
        d = &P.VisualPar;
        break;
      }
  }
  if (d != nullptr) {
    IsYOrigin = e.UseYOrigin;
    if (e.ManualScale) {
      const float Max = d->GridMax, Min = d->GridMin;
      MaxValues = Max;
      MinValues = Min;
      if (LocalGridColorScaleEx.GridScaleType == TGridScaleType::gstClosed) {
        // In a closed scale the colours share the range evenly: 0 to 10 with 10 colours gives
        // steps of 1.
        StepValues = (Max - Min) / static_cast<float>(n);
      } else if (Min == 0 && d->UseYOrigin) {
        // The bottom colour starts at zero; the top one holds the values above the range.
        StepValues = (Max - Min) / static_cast<float>(n - 1);
        MaxValues = Max + StepValues;
      } else {
        // One colour below the range and one above it.
        StepValues = (Max - Min) / static_cast<float>(n - 2);
        MaxValues = Max + StepValues;
        MinValues = Min - StepValues;
      }
    } else {
      Round();
      d->GridMax = MaxValues;
      d->GridMin = MinValues;
    }
  }
  // Without a room there is no file to write to. A failure to save is shown and goes no further,
  // so the map keeps its new range.
  if (RoomBaseName.empty()) return;
  try {
    TelvoParametersDefinitions->SaveToFile(RoomFileNameOfKind(TFiles::PcEnergy, 0));
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
}

TColor TGridMapBase::MapColorFromFloat(float Value) const {
  const TColorArray& Colors = LocalGridColorScaleEx.Colors;
  const int32_t n = static_cast<int32_t>(Colors.size());
  if (n == 0) return clNone;
  // c is the height of the value above the bottom of the scale, counted in colours. Colour k
  // appears pure at k + 0.5 and blends into its neighbour between centres. With a maximum of 10, a
  // step of 1 and 10 colours, the value 3 gives c = 3 and Pos = 2.5, halfway between colours 2 and
  // 3.
  const float c = static_cast<float>(n) - (MaxValues - Value) / StepValues;
  // A range without width gives no position: the first colour.
  if (std::isnan(c) || c <= 0.5f) return Colors.front();
  // This limit also keeps k + 1 within the colours below.
  if (c >= static_cast<float>(n) - 0.5f) return Colors.back();
  const float Pos = c - 0.5f;
  const auto k = static_cast<std::size_t>(Pos);
  const double f = static_cast<double>(Pos - std::trunc(Pos));
  const TColor A = Colors[k], B = Colors[k + 1];
  TColor Result = 0;
  for (const int Shift : {0, 8, 16}) {
    const double V = f * Channel(B, Shift) + (1 - f) * Channel(A, Shift);
    Result |= static_cast<TColor>(std::clamp(RoundHalfEven(V), 0, 255)) << Shift;
  }
  return Result;
}

// A receiver without a usable value still gets the colour of 0, so the caller must check InScale
// before drawing.
TColor TGridMapBase::MapColor(int32_t NR, bool& InScale) const {
  return MapColorFromFloat(GetValue(NR, FCurrentParam, FCurrentFreqBand, InScale));
}

int32_t TGridMapBase::ColorIndexFromFloat(float Value) const {
  const int32_t n = static_cast<int32_t>(LocalGridColorScaleEx.Colors.size());
  if (n == 0) return 0;
  // A value on a boundary belongs to the colour above it. With a maximum of 10, a step of 1 and 10
  // colours, 3 and 3.5 both give 7 steps and index 3, while 2.9 gives 8 steps and index 2.
  const double Steps = std::ceil((static_cast<double>(MaxValues) - Value) / StepValues);
  if (std::isnan(Steps)) return 0;
  // Clamping happens before the conversion to an integer, because a far-off or infinite value
  // would not fit one. It also puts the maximum itself, which gives n, into the top colour.
  const double Index = std::clamp(static_cast<double>(n) - Steps, 0.0, static_cast<double>(n - 1));
  return static_cast<int32_t>(Index);
}

int32_t TGridMapBase::ColorIndexOfReceiver(int32_t ReceiverNo, bool& InScale) const {
  return ColorIndexFromFloat(GetValue(ReceiverNo, FCurrentParam, FCurrentFreqBand, InScale));
}

TColor TGridMapBase::GreyOfIndex(int32_t Index) const {
  const int32_t n = static_cast<int32_t>(LocalGridColorScaleEx.Colors.size());
  // Runs from black at index 0 to white at the last: with 5 colours, index 2 gives 127.5, rounded
  // to 128. A single colour becomes black.
  const int32_t g =
      n > 1 ? std::clamp(RoundHalfEven(static_cast<double>(Index) / (n - 1) * 255), 0, 255) : 0;
  const auto G = static_cast<TColor>(g);
  return G | (G << 8) | (G << 16);
}

// The right and bottom edges are twice the middle coordinates, and y grows downwards. Nothing is
// laid out without receivers, a job or colours, or when the height leaves no room for the bar.
TScaleLayout TGridMapBase::LayoutScale(float MiddleX, float MiddleY, const TScaleMetrics& M) const {
  TScaleLayout Out;
  const TColorArray& Colors = LocalGridColorScaleEx.Colors;
  const int32_t n = static_cast<int32_t>(Colors.size());
  if (NumberOfReceivers <= 0 || !ShowsJob() || n == 0) return Out;
  const int32_t R = RoundHalfEven(2.0 * MiddleX);
  const int32_t B = RoundHalfEven(2.0 * MiddleY);
  const double h = M.TextHeight;
  const int32_t w8 = M.Width8;
  const int32_t c = M.OneCMInPixelsX / 2;

  const double t0 = M.Projection ? 0.7 * h : 2 * h;
  // For a text height of 20 and a bottom edge at 600, the bar starts at 40 and is 600 - 40 - 14 =
  // 546 high; in projection it starts at 14 and is 572 high.
  const int32_t L = RoundHalfEven(B - t0 - 0.7 * h);
  if (L <= 0) return Out;
  const double f = static_cast<double>(L) / n;

  // The bar.
  if (LocalGridColorScaleEx.SmoothColor) {
    // One strip per pixel row, starting with the maximum at the top.
    for (int32_t s = 0; s < L; ++s) {
      const float V = MaxValues - StepValues * (static_cast<float>(s) / static_cast<float>(L)) *
                                      static_cast<float>(n);
      Out.Blocks.push_back(
          {R - c, RoundHalfEven(t0 + s), R, RoundHalfEven(t0 + s + 1), MapColorFromFloat(V)});
    }
  } else {
    for (int32_t k = 0; k < n; ++k) {
      // Colours are numbered from the bottom and rows from the top, hence the reversal. The 1
      // added to the upper edge below leaves a thin line between blocks.
      const int32_t j = n - 1 - k;
      Out.Blocks.push_back(
          {R - c, RoundHalfEven(t0 + j * f + 1), R, RoundHalfEven(t0 + (j + 1) * f),
           M.BlackAndWhite ? GreyOfIndex(k) : Colors[static_cast<std::size_t>(k)]});
    }
  }

  const int32_t x = R - c - w8;
  const auto Text = [&](int32_t XRight, double Top, std::string S) {
    Out.Texts.push_back({XRight, static_cast<int32_t>(Top), std::move(S)});
  };
  const std::string Caption = ParamString + " " + UnitString + " " + FrequencyString();

  // The labels.
  if (LabelsOption != TLabelsOption::loNone && !ZoomedScale) {
    int32_t W = 0;
    if (LabelsOption == TLabelsOption::loLabelsAndValues) {
      // Room for the digits, the decimals and the point, so that the labels end to the left of the
      // numbers.
      W = M.Width0 * (LabelsNDecOffset + 3);
      if (W > 0) W += M.WidthDot;
    }
    for (const TGridLabels& Lb : LocalGridColorScaleEx.Labels)
      Text(R - c - 2 * w8 - W,
           RoundHalfEven(t0 + f * (1 - static_cast<double>(Lb.Position)) * n - 0.5 * h),
           Lb.Caption);
  }
  // Leaves before the numbers are written, also when a zoomed scale has suppressed the labels.
  if (LabelsOption == TLabelsOption::loLabelsOnly) {
    Text(x, RoundHalfEven(t0 + f) - h, Caption);
    return Out;
  }

  // The numbers of the colour boundaries, thinned to keep two text heights apart.
  const int32_t first = UseOrigin && MinValues == 0 ? 1 : 2;
  // With a text height of 20 and colours 10 pixels high, K is 4, so every fourth boundary gets a
  // number, and Highest keeps the top four free for the caption.
  const int32_t K = std::max(1, static_cast<int32_t>(std::ceil(2 * h / f)));
  const int32_t Highest = n - RoundHalfEven(2 * h / f);
  // y must advance for skipped boundaries too, which is why the loop header moves it together with
  // j.
  double y = t0 + 3 * f - h;
  for (int32_t j = n - 2; j >= first; --j, y += f)
    if ((j + 1) % K == 0 && j <= Highest)
      Text(x, RoundHalfEven(y - f) + static_cast<int32_t>(h) / 2,
           FloatToStrFixed(NDecimals, static_cast<double>(MaxValues) -
                                          (n - j) * static_cast<double>(StepValues)));

  const auto Number = [&](double V) { return FloatToStrFixed(NDecimals, V); };
  const double Max = MaxValues, Step = StepValues;
  // The end colours are open, so the texts name their inner boundaries. For a manual range of 2 to
  // 10 with 10 colours, the scale runs from 1 to 11 and the texts read ">= 10" and "<= 2", the
  // range the user entered.
  if (LocalGridColorScaleEx.GridScaleType == TGridScaleType::gstOpen) {
    Text(x, RoundHalfEven(t0 + f) - h, Caption + " >= " + Number(Max - Step));
    if (UseOrigin && MinValues == 0)
      Text(x, RoundHalfEven(t0 + n * f) - h, Number(Max - n * Step));
    else
      Text(x, RoundHalfEven(t0 + (n - 1) * f), "<= " + Number(Max - (n - 1) * Step));
  } else {
    Text(x, RoundHalfEven(t0), Caption + "    " + Number(Max));
    Text(x, RoundHalfEven(t0 + n * f) - h, Number(Max - n * Step));
  }
  return Out;
}

// Length is counted in characters, with the unit in brackets as SetDisplayitems shows it. On a tie
// the earlier entry stays, and without a parameter set both texts are empty.
void TGridMapBase::getLongestParamAndUnitStringCombination(std::string& AParamString,
                                                           std::string& AUnitString) const {
  AParamString.clear();
  AUnitString.clear();
  if (ViewParameterSet == nullptr) return;
  std::size_t Longest = 0;
  bool Any = false;
  const auto Consider = [&](const TNameUnitNDec& E) {
    const std::string Unit = E._Unit.empty() ? std::string() : "(" + E._Unit + ")";
    const std::size_t Length = TextLength(E.Name) + TextLength(Unit);
    if (!Any || Length > Longest) {
      Any = true;
      Longest = Length;
      AParamString = E.Name;
      AUnitString = Unit;
    }
  };
  for (const TNameUnitNDec& E : ViewParameterSet->ViewRoomAcouParameterArray) Consider(E);
  for (const TNameUnitNDec& E : ViewParameterSet->ViewRoomAcouCrossParameterArray) Consider(E);
}

}  // namespace telvo
