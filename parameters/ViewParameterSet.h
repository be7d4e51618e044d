#pragma once
// What the result windows show of a parameter set: every parameter is calculated, but only the
// visible ones are shown, exported and mapped. A TViewParameterSet describes the visible
// parameters of a TTelvoParametersDefinitions made in a view state (extended for multi-point and
// point results, with the decay non-linearity rows and the booleans; compact for grid results),
// sizes and fills view-sized result records, reads receiver records of the result files, writes
// a receiver's parameters as text, and gives the value ranges of a set of receivers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "parameters/ParameterDerivation.h"
#include "setup/GridColorScale.h"

namespace telvo {

class TStream;

// In the result files every frequency result row is a block of 40 bytes: this marker (the Single
// minus infinity), the eight band values 63 .. 8000 Hz, the marker again.
constexpr uint32_t BandBlockMarker = 0xFF800000u;
constexpr int BandBlockSize = 40;

// One visible frequency or cross parameter.
struct TNameUnitNDec {
  std::string Name;  // the caption
  bool UseYOrigin = false;
  std::string _Unit;
  int32_t NDec = 0;  // decimals
  float Jnd = 0;
  bool JndInPercent = false;
  bool RequiereCalibration = false;
  bool MeasuredOff = false;
  bool ManualScale = false;
  float GridMin = 0;
  float GridMax = 0;
  TGridColorScaleEx GridColorScaleEx;
};

// One visible boolean parameter and the texts of its two results.
struct TNameFalseTrueString {
  std::string Name;
  std::string TREUSTring;
  std::string FALSEString;
};

// The stage support and IACC that the text of a receiver carries below its parameters, per band
// 63 .. 8000 Hz, with the availability of each.
struct TStageSupportAndIACC {
  bool STAvailable = false;
  std::array<float, 8> STearly{}, STlate{}, STtotal{};
  float STearlyAverage = 0, STlateAverage = 0, STtotalAverage = 0;
  bool IACCAVailable = false;
  std::array<float, 8> IACCearly{}, IACClate{}, IACCtotal{};
};

// A parameter name as a caption: the first "_" becomes "(" and ")" is appended ("T_30" gives
// "T(30)"); a name without "_" stays as it is.
std::string ParamNameToCaption(const std::string& Name);

class TViewParameterSet {
 public:
  // Definitions must be in a view state and must outlive this object; it is only read. Raises
  // std::invalid_argument for any other state.
  explicit TViewParameterSet(const TTelvoParametersDefinitions& Definitions);

  bool ExtendedView() const { return FExtended; }
  const TTelvoParametersDefinitions& Definitions() const { return FDefs; }

  // Builds the view arrays from the definitions (done by the constructor).
  void BuildViewArrays();

  // The index of the view entry whose caption equals Name ignoring case; -1 when none.
  int GetViewRoomAcouParameterIndex(const std::string& Name) const;
  int GetViewRoomAcouCrossParameterIndex(const std::string& Name) const;
  // The result text of boolean parameter paramCount (index into the full boolean list).
  std::string GetExtendedViewBooleanResult(int paramCount, bool ABool) const;

  // Sizes a record to the view (one row per frequency entry, one value per cross entry, one fact
  // per boolean entry), every value InitValue and every fact False.
  void AllocAndInitRecord(TParserResults& ParserResults, float InitValue) const;
  // Copies the visible part of a record in the calculate layout into a view record. Rows that
  // the input lacks are undefined.
  void ReadViewParameterSet(const TParserResults& InputParamResults,
                            TParserResults& ParserResults) const;
  // Reads one receiver record of a result file from F's position into a view record. Raises
  // EReadError when the file ends early or a band block lacks its markers.
  void ReadViewParameterSet(TStream& F, TParserResults& ParserResults) const;
  // The bytes of one receiver record in the files that this view reads.
  int GetViewParameterSetRecordSize() const;
  // Reads the value ranges at the end of a grid result file: one (minimum, maximum) pair per
  // frequency and then per cross parameter, kept for the visible ones. Raises EReadError.
  void ReadViewParameterSetMinMax(TStream& F, std::vector<float>& MinValues,
                                  std::vector<float>& MaxValues) const;

  // One receiver's parameters as text lines: the band header, a line per frequency row and per
  // cross value, the stage support and IACC when available, and an empty line. s separates the
  // columns. The file variant writes the lines ended by CR LF.
  void WriteTextParamSet2StringList(std::vector<std::string>& StringList,
                                    const TParserResults& ParserResults, char ASCIIseperator,
                                    const TStageSupportAndIACC& Extras) const;
  void WriteAsciiParamSet2File(std::ostream& T, const TParserResults& ParserResults,
                               char ASCIIseperator, const TStageSupportAndIACC& Extras) const;

  // Longest caption and unit among the frequency entries, and the entries where they occur.
  int ViewRoomAcouParameterMaxNameLength = 0;
  int ViewRoomAcouParameterMaxUnitLength = 0;
  int ViewRoomAcouParameterMaxNameLengthNumber = 0;
  int ViewRoomAcouParameterMaxUnitLengthNumber = 0;
  std::vector<TNameUnitNDec> ViewRoomAcouParameterArray;
  // The same for the cross entries.
  int ViewRoomAcouCrossParameterMaxNameLength = 0;
  int ViewRoomAcouCrossParameterMaxUnitLength = 0;
  int ViewRoomAcouCrossParameterMaxNameLengthNumber = 0;
  int ViewRoomAcouCrossParameterMaxUnitLengthNumber = 0;
  std::vector<TNameUnitNDec> ViewRoomAcouCrossParameterArray;
  // The boolean entries: extended view only.
  int ViewRoomAcouBooleanMaxNameLength = 0;
  int ViewRoomAcouBooleanMaxResultStringLength = 0;
  std::vector<TNameFalseTrueString> ViewRoomAcouBooleanNameArray;

 private:
  // Whether parameter P has a non-linearity row in this view's files and records, and whether
  // that row is shown.
  bool HasSecondRow(const TRoomAcouParameter& P) const;
  bool ShowsSecondRow(const TRoomAcouParameter& P) const;

  const TTelvoParametersDefinitions& FDefs;
  bool FExtended = false;
};

// True when every frequency value and every cross value of the record is undefined: a receiver
// that was not calculated.
bool ParserResultsUnused(const TParserResults& ParserResults);

// The Percent percentile of the ascending list L by linear interpolation between L[i] and
// L[i + 1], x = Percent / 100 x n - 1, i = Trunc(x): for small lists the lower percentiles
// extrapolate below the smallest value. 0 for an empty list, the value of a one-value list.
float PercentileOfSorted(std::span<const float> L, float Percent);

// Per frequency row (over bands FirstBand..LastBand) and per cross value of the receivers'
// records: the lowest LowerPercent and the highest UpperPercent percentile, leaving out undefined
// values. A row with no more than one value in every band gets 0 .. 1, and so does a cross
// value with fewer than two values. Rows are those of the first record.
void GetPercentileRanges(const TParserResultsArr& Results, int FirstBand, int LastBand,
                         float LowerPercent, float UpperPercent, std::vector<float>& MinValues,
                         std::vector<float>& MaxValues);
// The same for records of Rows frequency rows and Crosses cross values; a record that lacks a
// row or value (a receiver that was not calculated) adds nothing to it.
void GetPercentileRanges(const TParserResultsArr& Results, std::size_t Rows, std::size_t Crosses,
                         int FirstBand, int LastBand, float LowerPercent, float UpperPercent,
                         std::vector<float>& MinValues, std::vector<float>& MaxValues);

}  // namespace telvo
