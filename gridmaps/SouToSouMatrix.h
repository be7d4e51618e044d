#pragma once
// The source-to-source matrix of a room, apart from its run and its windows: which sources take
// part (in source-list order; a source's place in that list is its counter), the label of one
// pair, and the text export of the whole matrix. Entry s x n + r of a matrix is signal source s
// at the position of receiver source r.

#include <cstdint>
#include <string>
#include <vector>

#include "parameters/ParameterDerivation.h"

namespace telvo {

class TViewParameterSet;

// The source-list index of every source active in JobNo that is a point or array source, in list
// order (AllSourcesJob: all of them).
std::vector<int32_t> SourceToSourceCounters(int32_t JobNo);

// "Source   1 to Source   2    -    SPL = 71.3 dB at 1000 Hz": the sources by list index + 1,
// right-aligned in three characters; the value as the maps print it.
std::string SouToSouPairText(int32_t SignalItemNo, int32_t ReceiverItemNo,
                             const std::string& ParamString, float Value, int32_t NDecimals,
                             const std::string& UnitString, const std::string& FrequencyText);

// The text export: a title between lines of underscores, then per pair the two sources' user
// numbers, their distance in metres with three decimals and the pair's parameters as the result
// texts write one receiver. Pairs holds Counters.size() squared view records.
std::vector<std::string> SouToSouExportLines(const std::vector<int32_t>& Counters,
                                             const TParserResultsArr& Pairs,
                                             const TViewParameterSet& View, char Separator);

}  // namespace telvo
