/*
 * Lists the active point sources of a job and writes the results between them as text. The
 * counters set the order for everything else: with n counters, the result from entry s to entry r
 * is expected at Pairs[s * n + r], so Pairs must have been filled from the same list.
 */
#include "gridmaps/SouToSouMatrix.h"

#include <fmt/format.h>

#include "core/Records.h"
#include "core/TextHelpers.h"
#include "parameters/ViewParameterSet.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

namespace telvo {

// Returns zero-based item numbers in ascending order; without a source list the result is empty.
std::vector<int32_t> SourceToSourceCounters(int32_t JobNo) {
  std::vector<int32_t> Counters;
  if (SourceList == nullptr) return Counters;
  for (int32_t i = 0; i < SourceList->GetCount(); ++i)
    if (SourceList->IsAnActivePointSource(JobNo, i)) Counters.push_back(i);
  return Counters;
}

// Shows the item numbers plus 1, whereas the export lines use the list's user numbers. The value
// is formatted 15 wide and then loses its leading blanks.
std::string SouToSouPairText(int32_t SignalItemNo, int32_t ReceiverItemNo,
                             const std::string& ParamString, float Value, int32_t NDecimals,
                             const std::string& UnitString, const std::string& FrequencyText) {
  return fmt::format("Source {:>3} to Source {:>3}    -    ", SignalItemNo + 1, ReceiverItemNo + 1) +
         ParamString + " = " + TrimLeftStr(FormatFloatAligned(15, NDecimals, 0, Value)) + " " +
         UnitString + FrequencyText;
}

std::vector<std::string> SouToSouExportLines(const std::vector<int32_t>& Counters,
                                             const TParserResultsArr& Pairs,
                                             const TViewParameterSet& View, char Separator) {
  const std::size_t n = Counters.size();
  const std::string Rule(70, '_');
  std::vector<std::string> L{Rule,
                             "Source to source Matrix, in total " + std::to_string(n * n) +
                                 " sources to source calculations",
                             Rule, ""};
  const TStageSupportAndIACC NoExtras;
  // A source is also paired with itself, so 3 counters give 9 blocks, and entry 1 to entry 0 reads
  // result 3.
  for (std::size_t s = 0; s < n; ++s)
    for (std::size_t r = 0; r < n; ++r) {
      const int32_t S = Counters[s], R = Counters[r];
      const auto UserNo = [](int32_t Item) {
        return SourceList != nullptr ? SourceList->GetUserNo(Item) : Item + 1;
      };
      L.push_back("Source source:" + std::to_string(UserNo(S)) +
                  " to Receiver source: " + std::to_string(UserNo(R)));
      const double D = SourceList != nullptr ? Distance(SourceList->GetRelSourcePosition(S),
                                                        SourceList->GetRelSourcePosition(R))
                                             : 0.0;
      L.push_back("Distance in metres:\t" + FloatToStrFixed(3, D));
      // When there are fewer results than pairs, the remaining pairs still get their heading and
      // distance, but no parameters.
      if (s * n + r < Pairs.size())
        View.WriteTextParamSet2StringList(L, Pairs[s * n + r], Separator, NoExtras);
    }
  return L;
}

}  // namespace telvo
