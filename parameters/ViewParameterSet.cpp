/*
 * Reduces full result records to the parameters that are set visible, and formats and ranks the
 * reduced records. BuildViewArrays lists the visible entries in definition order, and both
 * ReadViewParameterSet overloads pick values in that same order, so entry i of a list describes
 * value i of a view record. Records hold hidden parameters too, so the readers must step over
 * these to stay in position. The free functions at the end work across the records of many
 * receivers and yield percentile ranges in the same entry order.
 */
#include "parameters/ViewParameterSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "core/Exceptions.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "room/RoomData.h"

namespace telvo {

namespace {

// Characters, not bytes, of a UTF-8 text: the widths that the text columns line up by.
int TextLength(const std::string& S) {
  int N = 0;
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx and are not counted: a per mille sign
  // takes three bytes but counts as one character.
  for (const char C : S) N += (static_cast<unsigned char>(C) & 0xC0) != 0x80 ? 1 : 0;
  return N;
}

// Keeps the running maxima of name and unit separately, since the longest name and the longest
// unit may belong to different entries. Of equally long texts the first keeps its index, and when
// no text has any characters the index stays 0.
void TrackLongest(const TNameUnitNDec& Entry, int Index, int& NameLength, int& UnitLength,
                  int& NameIndex, int& UnitIndex) {
  if (TextLength(Entry.Name) > NameLength) {
    NameLength = TextLength(Entry.Name);
    NameIndex = Index;
  }
  if (TextLength(Entry._Unit) > UnitLength) {
    UnitLength = TextLength(Entry._Unit);
    UnitIndex = Index;
  }
}

template <typename TParam>
TNameUnitNDec EntryOf(const TParam& P, bool ValidCalibration) {
  // GridColorScaleEx is not copied here: BuildViewArrays sets it afterwards, because it goes to
  // the second-row entry when the parameter has one.
  TNameUnitNDec E;
  E.Name = ParamNameToCaption(P.Name);
  E.UseYOrigin = P.VisualPar.UseYOrigin;
  E._Unit = P.AUnit;
  E.NDec = P.VisualPar.DecInDisplay;
  E.Jnd = P.VisualPar.Jnd;
  E.JndInPercent = P.VisualPar.JndInPercent;
  E.ManualScale = P.VisualPar.ManualScale;
  E.GridMin = P.VisualPar.GridMin;
  E.GridMax = P.VisualPar.GridMax;
  // Absolute values of a measurement without calibration are not shown.
  E.MeasuredOff = P.MeasuredOff || (P.RequiereCalibration && !ValidCalibration);
  return E;
}

int IndexOfCaption(const std::vector<TNameUnitNDec>& Entries, const std::string& Name) {
  // The comparison ignores ASCII case and expects the caption form, such as "STI(Male)" rather
  // than "STI_Male". The lists hold visible entries only, so -1 can mean a hidden parameter as
  // well as an unknown name.
  const std::string Wanted = AsciiUpperCase(Name);
  for (std::size_t I = 0; I < Entries.size(); ++I)
    if (AsciiUpperCase(Entries[I].Name) == Wanted) return static_cast<int>(I);
  return -1;
}

float SingleAt(const uint8_t* P) {
  float V;
  // Copying the bytes avoids reading a float through a byte pointer, which would break the
  // aliasing rules and could be misaligned.
  std::memcpy(&V, P, sizeof V);
  return V;
}

TSFreqArr UndefinedRow() {
  TSFreqArr Row;
  Row.Fill(UndefinedResult);
  return Row;
}

std::string FormatValue(int Decimals, float Value) {
  return TrimStr(FormatFloatAligned(10, Decimals, 3, Value));
}

// Where percentile Percent of n >= 2 sorted values lies: between entries I and I + 1, at the
// fraction F (x = Percent / 100 x n - 1, I = Trunc(x)). Below the first entry F is negative,
// and the line through the first two values extrapolates.
std::pair<int64_t, double> PercentilePosition(int64_t N, float Percent) {
  const double X = static_cast<double>(Percent) / 100 * static_cast<double>(N) - 1;
  // The upper limit N - 2 keeps entry I + 1 inside the list. For ten values, 25 percent gives x =
  // 1.5, so I = 1 and F = 0.5; 100 percent gives x = 9, cut to I = 8 with F = 1, which is the last
  // value. At 5 percent x = -0.5, so I = 0 and F = -0.5.
  const auto I = std::clamp<int64_t>(static_cast<int64_t>(X), 0, N - 2);
  return {I, X - static_cast<double>(I)};
}

// Percentile of the values without sorting them all: the two neighbours that the interpolation
// needs are found by selection, with the same result as on the sorted list.
float PercentileOfUnsorted(std::vector<float>& Values, float Percent) {
  const auto N = static_cast<int64_t>(Values.size());
  if (N < 2) return PercentileOfSorted(Values, Percent);
  const auto [I, F] = PercentilePosition(N, Percent);
  const auto At = Values.begin() + I;
  // Reorders Values but keeps its contents, so the caller can ask for another percentile of the
  // same list afterwards.
  std::nth_element(Values.begin(), At, Values.end());
  const double Low = *At;
  // After the selection nothing behind At is smaller than *At, so the smallest value there is the
  // next one in sorted order. For 5, 1, 4, 2 at 60 percent, x = 1.4: Low is 2, High is 4 and the
  // result is 2 * 0.6 + 4 * 0.4 = 2.8.
  const double High = *std::min_element(At + 1, Values.end());
  return static_cast<float>(Low * (1 - F) + High * F);
}

}  // namespace

std::string ParamNameToCaption(const std::string& Name) {
  // Only the first underscore opens the bracket: "STI_Male" becomes "STI(Male)", and "A_B_C"
  // becomes "A(B_C)". A name without one is returned unchanged.
  const std::size_t At = Name.find('_');
  if (At == std::string::npos) return Name;
  std::string Caption = Name;
  Caption[At] = '(';
  Caption += ')';
  return Caption;
}

// ---- TViewParameterSet ----

TViewParameterSet::TViewParameterSet(const TTelvoParametersDefinitions& Definitions)
    : FDefs(Definitions) {
  const TParamParserState State = Definitions.ParamParserState;
  if (State != TParamParserState::ppsViewExtended && State != TParamParserState::ppsViewCompact)
    throw std::invalid_argument("A parameter view needs definitions made for viewing");
  // Must be set before BuildViewArrays runs, which reads it directly and through ShowsSecondRow.
  FExtended = State == TParamParserState::ppsViewExtended;
  BuildViewArrays();
}

// Tells whether a record contains a second row for this parameter, visible or not. Code that steps
// through records must use this test; ShowsSecondRow decides only whether that row reaches the
// view.
bool TViewParameterSet::HasSecondRow(const TRoomAcouParameter& P) const {
  return FExtended && IsReverberationType(P.ParameterType);
}

bool TViewParameterSet::ShowsSecondRow(const TRoomAcouParameter& P) const {
  return HasSecondRow(P) && P.VisualPar.Visible && P.BooleanArray[0];
}

void TViewParameterSet::BuildViewArrays() {
  // Lengths, indices and lists are reset together, so building again does not append to old
  // entries or keep maxima of entries that are gone.
  ViewRoomAcouParameterMaxNameLength = ViewRoomAcouParameterMaxUnitLength = 0;
  ViewRoomAcouParameterMaxNameLengthNumber = ViewRoomAcouParameterMaxUnitLengthNumber = 0;
  ViewRoomAcouCrossParameterMaxNameLength = ViewRoomAcouCrossParameterMaxUnitLength = 0;
  ViewRoomAcouCrossParameterMaxNameLengthNumber = ViewRoomAcouCrossParameterMaxUnitLengthNumber = 0;
  ViewRoomAcouBooleanMaxNameLength = ViewRoomAcouBooleanMaxResultStringLength = 0;
  ViewRoomAcouParameterArray.clear();
  ViewRoomAcouCrossParameterArray.clear();
  ViewRoomAcouBooleanNameArray.clear();

  auto& Freq = ViewRoomAcouParameterArray;
  // Measures the last entry, so it has to be called straight after each push_back.
  const auto TrackFreq = [this, &Freq] {
    TrackLongest(Freq.back(), static_cast<int>(Freq.size()) - 1,
                 ViewRoomAcouParameterMaxNameLength, ViewRoomAcouParameterMaxUnitLength,
                 ViewRoomAcouParameterMaxNameLengthNumber,
                 ViewRoomAcouParameterMaxUnitLengthNumber);
  };
  for (const TRoomAcouParameter& P : FDefs.RoomAcouParameterArray) {
    if (!P.VisualPar.Visible) continue;
    Freq.push_back(EntryOf(P, FDefs.ValidCalibration));
    TrackFreq();
    if (ShowsSecondRow(P)) {
      TNameUnitNDec Xi;
      // The caption is built while Freq.back() is still the parent entry: "T30" gives " XI(T30)".
      // Pushing the new entry right behind its parent matches the order in which the readers
      // append the two rows.
      Xi.Name = " XI(" + Freq.back().Name + ")";
      Xi.UseYOrigin = true;
      Xi._Unit = FDefs.PromilleStr;
      Xi.NDec = 1;
      Xi.Jnd = 1;
      Xi.MeasuredOff = P.MeasuredOff;
      Freq.push_back(std::move(Xi));
      TrackFreq();
    }
    // The scale belongs to the last entry of the parameter.
    Freq.back().GridColorScaleEx = P.VisualPar.GridColorScaleEx;
  }

  auto& Cross = ViewRoomAcouCrossParameterArray;
  for (const TRoomAcouCrossParameter& P : FDefs.RoomAcouCrossParameterArray) {
    if (!P.VisualPar.Visible) continue;
    Cross.push_back(EntryOf(P, FDefs.ValidCalibration));
    Cross.back().GridColorScaleEx = P.VisualPar.GridColorScaleEx;
    TrackLongest(Cross.back(), static_cast<int>(Cross.size()) - 1,
                 ViewRoomAcouCrossParameterMaxNameLength, ViewRoomAcouCrossParameterMaxUnitLength,
                 ViewRoomAcouCrossParameterMaxNameLengthNumber,
                 ViewRoomAcouCrossParameterMaxUnitLengthNumber);
  }

  // A compact view ends here with an empty Boolean list and zero widths; its records carry no
  // Boolean values either.
  if (!FExtended) return;
  for (const TRoomAcouBooleanParameter& P : FDefs.RoomAcouBooleanParameterArray) {
    if (!P.Visible) continue;
    ViewRoomAcouBooleanNameArray.push_back({P.Name, P.TRUEString, P.FALSEString});
    ViewRoomAcouBooleanMaxNameLength =
        std::max(ViewRoomAcouBooleanMaxNameLength, TextLength(P.Name));
    ViewRoomAcouBooleanMaxResultStringLength =
        std::max({ViewRoomAcouBooleanMaxResultStringLength, TextLength(P.TRUEString),
                  TextLength(P.FALSEString)});
  }
}

int TViewParameterSet::GetViewRoomAcouParameterIndex(const std::string& Name) const {
  return IndexOfCaption(ViewRoomAcouParameterArray, Name);
}

int TViewParameterSet::GetViewRoomAcouCrossParameterIndex(const std::string& Name) const {
  return IndexOfCaption(ViewRoomAcouCrossParameterArray, Name);
}

std::string TViewParameterSet::GetExtendedViewBooleanResult(int paramCount, bool ABool) const {
  const auto& List = FDefs.RoomAcouBooleanParameterArray;
  // The index counts all Boolean definitions, including hidden ones, so it is not a position in
  // ViewRoomAcouBooleanNameArray. An index out of range gives an empty text.
  if (paramCount < 0 || paramCount >= static_cast<int>(List.size())) return {};
  const TRoomAcouBooleanParameter& P = List[static_cast<std::size_t>(paramCount)];
  return ABool ? P.TRUEString : P.FALSEString;
}

// Sizes the record from the view lists, so its positions match the visible entries. InitValue
// fills the band rows and the cross parameters, while the Booleans start as false.
void TViewParameterSet::AllocAndInitRecord(TParserResults& ParserResults, float InitValue) const {
  TSFreqArr Row;
  Row.Fill(InitValue);
  ParserResults.FreqParameterResult.assign(ViewRoomAcouParameterArray.size(), Row);
  ParserResults.CrossParameterResult.assign(ViewRoomAcouCrossParameterArray.size(), InitValue);
  ParserResults.BooleanParameterResult.assign(ViewRoomAcouBooleanNameArray.size(), false);
}

void TViewParameterSet::ReadViewParameterSet(const TParserResults& InputParamResults,
                                             TParserResults& ParserResults) const {
  // The input is held by reference and the output is cleared before the input is read, so the two
  // arguments must be different records.
  const auto& InRows = InputParamResults.FreqParameterResult;
  const auto RowAt = [&InRows](std::size_t R) {
    return R < InRows.size() ? InRows[R] : UndefinedRow();
  };
  ParserResults.FreqParameterResult.clear();
  std::size_t Row = 0;
  for (const TRoomAcouParameter& P : FDefs.RoomAcouParameterArray) {
    if (P.VisualPar.Visible) ParserResults.FreqParameterResult.push_back(RowAt(Row));
    if (ShowsSecondRow(P)) ParserResults.FreqParameterResult.push_back(RowAt(Row + 1));
    // Advances past hidden parameters as well. If the first parameter has two rows and is hidden,
    // nothing is copied for it, but the next one is still read from row 2. Rows beyond the end of
    // a short input come out as UndefinedResult.
    Row += HasSecondRow(P) ? 2 : 1;
  }
  const auto& InCross = InputParamResults.CrossParameterResult;
  ParserResults.CrossParameterResult.clear();
  const auto& Cross = FDefs.RoomAcouCrossParameterArray;
  for (std::size_t C = 0; C < Cross.size(); ++C)
    if (Cross[C].VisualPar.Visible)
      ParserResults.CrossParameterResult.push_back(C < InCross.size() ? InCross[C]
                                                                      : UndefinedResult);
  ParserResults.BooleanParameterResult.clear();
  if (!FExtended) return;
  const auto& InBool = InputParamResults.BooleanParameterResult;
  const auto& Booleans = FDefs.RoomAcouBooleanParameterArray;
  for (std::size_t B = 0; B < Booleans.size(); ++B)
    if (Booleans[B].Visible)
      ParserResults.BooleanParameterResult.push_back(B < InBool.size() && InBool[B]);
}

// Counts what the stream holds, not what the view shows: hidden parameters included, 4 bytes per
// cross parameter and, in the extended form, one byte per Boolean. The stream reader must advance
// by exactly these amounts, or it leaves the buffer or reads values from the wrong place.
int TViewParameterSet::GetViewParameterSetRecordSize() const {
  int Size = 0;
  for (const TRoomAcouParameter& P : FDefs.RoomAcouParameterArray)
    Size += HasSecondRow(P) ? 2 * BandBlockSize : BandBlockSize;
  Size += 4 * static_cast<int>(FDefs.RoomAcouCrossParameterArray.size());
  if (FExtended) Size += static_cast<int>(FDefs.RoomAcouBooleanParameterArray.size());
  return Size;
}

void TViewParameterSet::ReadViewParameterSet(TStream& F, TParserResults& ParserResults) const {
  // The record is read at once and taken apart in memory.
  std::vector<uint8_t> Buffer(static_cast<std::size_t>(GetViewParameterSetRecordSize()));
  F.ReadBuffer(Buffer.data(), static_cast<int64_t>(Buffer.size()));
  const uint8_t* At = Buffer.data();
  // Takes the next band block and moves At behind it. The markers before and after the values are
  // checked first, so a record written with other definitions is likely to be refused rather than
  // read shifted. Cross parameters and Booleans carry no such markers.
  const auto Block = [&At] {
    uint32_t Head, Tail;
    std::memcpy(&Head, At, 4);
    std::memcpy(&Tail, At + 36, 4);
    if (Head != BandBlockMarker || Tail != BandBlockMarker)
      throw EReadError("A result record does not match the parameter definitions");
    TSFreqArr Row;
    std::memcpy(Row.Values, At + 4, sizeof Row.Values);
    At += BandBlockSize;
    return Row;
  };
  ParserResults.FreqParameterResult.clear();
  for (const TRoomAcouParameter& P : FDefs.RoomAcouParameterArray) {
    const TSFreqArr Value = Block();
    if (P.VisualPar.Visible) ParserResults.FreqParameterResult.push_back(Value);
    if (!HasSecondRow(P)) continue;
    // The second block is consumed even when it is not shown; otherwise the next parameter would
    // start on it and take over its values.
    const TSFreqArr Second = Block();
    if (ShowsSecondRow(P)) ParserResults.FreqParameterResult.push_back(Second);
  }
  ParserResults.CrossParameterResult.clear();
  for (const TRoomAcouCrossParameter& P : FDefs.RoomAcouCrossParameterArray) {
    if (P.VisualPar.Visible) ParserResults.CrossParameterResult.push_back(SingleAt(At));
    // The step lies outside the visibility test so that hidden values are passed over too.
    At += 4;
  }
  ParserResults.BooleanParameterResult.clear();
  if (!FExtended) return;
  for (const TRoomAcouBooleanParameter& P : FDefs.RoomAcouBooleanParameterArray) {
    if (P.Visible) ParserResults.BooleanParameterResult.push_back(*At != 0);
    ++At;
  }
}

void TViewParameterSet::ReadViewParameterSetMinMax(TStream& F, std::vector<float>& MinValues,
                                                   std::vector<float>& MaxValues) const {
  const std::size_t Entries =
      ViewRoomAcouParameterArray.size() + ViewRoomAcouCrossParameterArray.size();
  MinValues.assign(Entries, 0);
  MaxValues.assign(Entries, 0);
  std::size_t Entry = 0;
  // The stream holds one minimum and maximum per definition, hidden ones included, so both are
  // read before visibility is tested. A second row has no pair of its own: its entry keeps the 0
  // assigned above and is skipped. A two-row parameter at entry 0 therefore sends the next visible
  // one to entry 2. The cross parameters follow on behind the frequency entries.
  const auto Pair = [&](bool Visible, bool SecondEntry) {
    const auto Min = F.ReadValue<float>();
    const auto Max = F.ReadValue<float>();
    if (!Visible) return;
    MinValues[Entry] = Min;
    MaxValues[Entry] = Max;
    Entry += SecondEntry ? 2 : 1;
  };
  for (const TRoomAcouParameter& P : FDefs.RoomAcouParameterArray)
    Pair(P.VisualPar.Visible, ShowsSecondRow(P));
  for (const TRoomAcouCrossParameter& P : FDefs.RoomAcouCrossParameterArray)
    Pair(P.VisualPar.Visible, false);
}

void TViewParameterSet::WriteTextParamSet2StringList(std::vector<std::string>& StringList,
                                                     const TParserResults& ParserResults,
                                                     char ASCIIseperator,
                                                     const TStageSupportAndIACC& Extras) const {
  const std::string S(1, ASCIIseperator);
  std::string Line = "PARAM";
  for (int B = 1; B <= 8; ++B) Line += S + std::to_string(OctaveBandFrequencies[B]);
  StringList.push_back(Line);

  const auto& Rows = ParserResults.FreqParameterResult;
  // Stops at the shorter of record and view, so a record that does not match the lists gives fewer
  // lines instead of an access out of range.
  for (std::size_t R = 0; R < Rows.size() && R < ViewRoomAcouParameterArray.size(); ++R) {
    const TNameUnitNDec& Entry = ViewRoomAcouParameterArray[R];
    Line = Entry.Name;
    for (int B = 1; B <= 8; ++B) Line += S + FormatValue(Entry.NDec, Rows[R][B]);
    StringList.push_back(Line);
  }
  // For the extra values, whose arrays start at index 0 with the first band, whereas the band rows
  // above are indexed 1 to 8.
  const auto BandLine = [&](const char* Caption, const std::array<float, 8>& Values,
                            int Decimals) {
    std::string L = Caption;
    for (const float V : Values) L += S + FloatToStrFixed(Decimals, V);
    StringList.push_back(L);
  };
  if (Extras.STAvailable) {
    BandLine("STearly", Extras.STearly, 2);
    BandLine("STlate", Extras.STlate, 2);
    BandLine("STtotal", Extras.STtotal, 2);
  }
  if (Extras.IACCAVailable) {
    BandLine("IACCearly", Extras.IACCearly, 3);
    BandLine("IACClate", Extras.IACClate, 3);
    BandLine("IACCtotal", Extras.IACCtotal, 3);
  }
  const auto& Cross = ParserResults.CrossParameterResult;
  for (std::size_t C = 0; C < Cross.size() && C < ViewRoomAcouCrossParameterArray.size(); ++C) {
    const TNameUnitNDec& Entry = ViewRoomAcouCrossParameterArray[C];
    StringList.push_back(Entry.Name + S + FormatValue(Entry.NDec, Cross[C]));
  }
  if (Extras.STAvailable) {
    StringList.push_back("STearly(average)" + S + FormatValue(2, Extras.STearlyAverage));
    StringList.push_back("STlate(average)" + S + FormatValue(2, Extras.STlateAverage));
    StringList.push_back("STtotal(average)" + S + FormatValue(2, Extras.STtotalAverage));
  }
  // The empty last line separates this set from whatever is appended to the list next.
  StringList.emplace_back();
}

void TViewParameterSet::WriteAsciiParamSet2File(std::ostream& T,
                                                const TParserResults& ParserResults,
                                                char ASCIIseperator,
                                                const TStageSupportAndIACC& Extras) const {
  std::vector<std::string> Lines;
  WriteTextParamSet2StringList(Lines, ParserResults, ASCIIseperator, Extras);
  // The line end is written out in full. A stream in a text mode that translates line feeds would
  // add a second carriage return.
  for (const std::string& L : Lines) T << L << "\r\n";
}

// ---- Statistics over receivers ----

bool ParserResultsUnused(const TParserResults& ParserResults) {
  // One value other than UndefinedResult makes the record used, and a NaN counts as such a value.
  // Boolean results are not looked at, and a record without rows and cross parameters counts as
  // unused.
  for (const TSFreqArr& Row : ParserResults.FreqParameterResult)
    for (const float V : Row)
      if (V != UndefinedResult) return false;
  for (const float V : ParserResults.CrossParameterResult)
    if (V != UndefinedResult) return false;
  return true;
}

// The values must be in ascending order. An empty list gives 0 and a single value is returned for
// whatever percentage, because the interpolation needs two neighbours.
float PercentileOfSorted(std::span<const float> L, float Percent) {
  const auto N = static_cast<int64_t>(L.size());
  if (N < 1) return 0;
  if (N == 1) return L[0];
  const auto [I, F] = PercentilePosition(N, Percent);
  return static_cast<float>(static_cast<double>(L[static_cast<std::size_t>(I)]) * (1 - F) +
                            static_cast<double>(L[static_cast<std::size_t>(I + 1)]) * F);
}

void GetPercentileRanges(const TParserResultsArr& Results, int FirstBand, int LastBand,
                         float LowerPercent, float UpperPercent, std::vector<float>& MinValues,
                         std::vector<float>& MaxValues) {
  // Takes the number of rows and cross parameters from the first record alone. When that one may
  // be empty or shorter than the others, call the overload that is given the counts.
  const std::size_t Rows = Results.empty() ? 0 : Results.front().FreqParameterResult.size();
  const std::size_t Crosses = Results.empty() ? 0 : Results.front().CrossParameterResult.size();
  GetPercentileRanges(Results, Rows, Crosses, FirstBand, LastBand, LowerPercent, UpperPercent,
                      MinValues, MaxValues);
}

void GetPercentileRanges(const TParserResultsArr& Results, std::size_t Rows, std::size_t Crosses,
                         int FirstBand, int LastBand, float LowerPercent, float UpperPercent,
                         std::vector<float>& MinValues, std::vector<float>& MaxValues) {
  MinValues.clear();
  MaxValues.clear();
  FirstBand = std::max(FirstBand, 1);
  LastBand = std::min(LastBand, 8);
  std::vector<float> Values;
  Values.reserve(Results.size());
  // Gathers one quantity over the receivers into the shared Values buffer, replacing what the
  // previous call left there. ValueOf returns null for a record too short to hold the quantity,
  // and that receiver is left out.
  const auto Collect = [&Values, &Results](auto&& ValueOf) {
    Values.clear();
    for (const TParserResults& R : Results) {
      const float* V = ValueOf(R);
      // A NaN has no place in an ordering: it counts as undefined.
      if (V != nullptr && *V != UndefinedResult && !std::isnan(*V)) Values.push_back(*V);
    }
  };
  for (std::size_t Row = 0; Row < Rows; ++Row) {
    float Min = std::numeric_limits<float>::infinity();
    float Max = -std::numeric_limits<float>::infinity();
    // Each band is ranked on its own, and the row's range spans the bands: lower percentiles of
    // 1.0 and 1.4 in two bands give a minimum of 1.0. Pooling the bands into one list would give
    // other percentiles. A band with fewer than two usable values is skipped.
    for (int B = FirstBand; B <= LastBand; ++B) {
      Collect([Row, B](const TParserResults& R) -> const float* {
        return Row < R.FreqParameterResult.size() ? &R.FreqParameterResult[Row][B] : nullptr;
      });
      if (Values.size() < 2) continue;
      Min = std::min(Min, PercentileOfUnsorted(Values, LowerPercent));
      Max = std::max(Max, PercentileOfUnsorted(Values, UpperPercent));
    }
    // Still infinite means that no band contributed. The range then falls back to 0 .. 1, so the
    // entry keeps its place and the later ones do not shift.
    MinValues.push_back(std::isinf(Min) && Min > 0 ? 0.0f : Min);
    MaxValues.push_back(std::isinf(Max) && Max < 0 ? 1.0f : Max);
  }
  for (std::size_t C = 0; C < Crosses; ++C) {
    Collect([C](const TParserResults& R) -> const float* {
      return C < R.CrossParameterResult.size() ? &R.CrossParameterResult[C] : nullptr;
    });
    // The same fallback range of 0 .. 1 as for the rows, here also when exactly one receiver has a
    // value.
    if (Values.size() < 2) {
      MinValues.push_back(0);
      MaxValues.push_back(1);
    } else {
      MinValues.push_back(PercentileOfUnsorted(Values, LowerPercent));
      MaxValues.push_back(PercentileOfUnsorted(Values, UpperPercent));
    }
  }
}

}  // namespace telvo
