/*
 * Loads a job's grid results into one record per receiver and provides the selections and texts
 * built on them. Loading checks the file's length first, then reads the records in receiver order
 * followed by the colour bounds. Group membership goes from the receiver to the surface record
 * that produced it, and the export uses the same test. Stepping through groups and jobs is cyclic
 * and keeps no state here, so the caller passes the current position in and stores the result.
 */
#include "gridmaps/GridJobResults.h"

#include <limits>
#include <memory>

#include "core/BufferedStream.h"
#include "core/Exceptions.h"
#include "core/TextHelpers.h"
#include "gridmaps/GridReceiverPoints.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "platform/FileResolver.h"
#include "room/GridSurfaceLists.h"

namespace telvo {

namespace {

// Marks values of invalid receivers; TGridMapBase::GetValue reports them as out of scale, so they
// stay out of its percentile range.
constexpr float NoValue = -std::numeric_limits<float>::infinity();

bool DefaultAutoScaling(const TGridResponseParams& P) {
  return P.AutoScalingFirstBand == 1 && P.AutoScalingLastBand == 8 &&
         P.AutoScalingMinPercentage == 5 && P.AutoScalingMaxPercentage == 95;
}

std::string ValueText(float Value, int32_t NDecimals) {
  return TrimLeftStr(FormatFloatAligned(15, NDecimals, 0, Value));
}

}  // namespace

// Everything is read into a local result that is moved to Out as the last step, so Out keeps its
// former content on failure.
bool LoadGridJobResults(const std::string& FileName, const TViewParameterSet& View,
                        const TGridReceiverPointList& List, const TGridResponseParams& Params,
                        TGridJobResults& Out, std::string& Error) {
  const std::string Name = platform::ResolveFileName(FileName);
  try {
    TbfsBufferedFileStream F(Name, 32768, TbfsBufferedFileStream::fmOpenRead);
    const TTelvoParametersDefinitions& Defs = View.Definitions();
    const int64_t Pairs = static_cast<int64_t>(Defs.RoomAcouParameterArray.size() +
                                               Defs.RoomAcouCrossParameterArray.size());
    int64_t Valid = 0;
    for (int32_t r = 0; r < List.Count(); ++r) Valid += List.isValid(r) ? 1 : 0;
    // Invalid receivers take no space in the file. The bound block takes 8 bytes per parameter, a
    // 4-byte minimum and maximum: with 10 valid receivers and 7 parameters the file must hold 10
    // records plus 56 bytes.
    const int64_t Expected = Valid * View.GetViewParameterSetRecordSize() + 8 * Pairs;
    if (F.Size() != Expected) {
      Error = "The grid result file \"" + Name + "\" holds " + std::to_string(F.Size()) +
              " bytes where its " + std::to_string(Valid) + " receivers and the parameter " +
              "definitions require " + std::to_string(Expected) +
              ".\nThe file is damaged or belongs to another grid; run the grid response again.";
      return false;
    }
    TGridJobResults R;
    R.Points.resize(static_cast<std::size_t>(List.Count()));
    for (int32_t r = 0; r < List.Count(); ++r) {
      TParserResults& P = R.Points[static_cast<std::size_t>(r)];
      // The stream moves forward for valid receivers alone, so this test must agree with the count
      // above, or later records would land on the wrong receivers.
      if (List.isValid(r))
        View.ReadViewParameterSet(F, P);
      else
        View.AllocAndInitRecord(P, NoValue);
    }
    // The block follows the records, so it is read after them. The percentile ranges, if wanted,
    // must come later still, because they replace these bounds.
    View.ReadViewParameterSetMinMax(F, R.MinArr, R.MaxArr);
    if (!DefaultAutoScaling(Params))
      GetPercentileRanges(R.Points, Params.AutoScalingFirstBand, Params.AutoScalingLastBand,
                          Params.AutoScalingMinPercentage, Params.AutoScalingMaxPercentage,
                          R.MinArr, R.MaxArr);
    Out = std::move(R);
    return true;
  } catch (const Exception& E) {
    Error = "The grid result file \"" + Name + "\" cannot be read.\n" + E.what();
    return false;
  }
}

bool ReceiverInGroup(const TGridReceiverPointList& List, const TGridSurfacesList& Surfaces,
                     int32_t Group, int32_t ReceiverNo) {
  // Group 0 is answered before the range checks, so it holds for whatever receiver number is
  // passed.
  if (Group == 0) return true;
  if (Group < 1 || Group > GridGroupCount || ReceiverNo < 0 || ReceiverNo >= List.Count())
    return false;
  const PGridRecord Rec = Surfaces.Get(List.GetItemRecordNumber(ReceiverNo));
  return Rec != nullptr && Rec->Data.Groups[Group];
}

namespace {
// Group indexes the flags unchecked; both callers keep it within 1..GridGroupCount.
bool GroupUsed(const TGridSurfacesList& Surfaces, int32_t Group) {
  for (int32_t i = 0; i < Surfaces.Count(); ++i)
    if (Surfaces.Get(i)->Data.Groups[Group]) return true;
  return false;
}
}  // namespace

// If groups 3 and 7 are in use, stepping gives 0, 3, 7, 0. With no group in use the result is 0.
int32_t NextReceiverGroup(const TGridSurfacesList& Surfaces, int32_t Group) {
  for (;;) {
    if (Group >= GridGroupCount) return 0;
    ++Group;
    if (GroupUsed(Surfaces, Group)) return Group;
  }
}

int32_t PreviousReceiverGroup(const TGridSurfacesList& Surfaces, int32_t Group) {
  // Starting one above the last group lets the decrement in the loop test group 50 as well. With
  // groups 3 and 7 in use the order is 0, 7, 3, 0.
  if (Group <= 0) Group = GridGroupCount + 1;
  for (;;) {
    --Group;
    if (Group <= 0) return 0;
    if (GroupUsed(Surfaces, Group)) return Group;
  }
}

int32_t FirstActiveReceiver(int32_t Count, const std::function<bool(int32_t)>& Active) {
  for (int32_t r = 0; r < Count; ++r)
    if (Active(r)) return r;
  return -1;
}

int32_t NextJobWithGridResults(int32_t Start, int32_t Step,
                               const std::function<bool(int32_t)>& HasResults) {
  int32_t Job = Start;
  // For a Start within 1..1000 the 999 visits test each other job once. The limit also ends the
  // search for a Start outside that range. A Step of 0 counts as forward.
  for (int32_t Visits = 1; Visits < 1000; ++Visits) {
    Job += Step < 0 ? -1 : 1;
    if (Job > 1000) Job = 1;
    if (Job < 1) Job = 1000;
    if (Job == Start) break;
    if (HasResults(Job)) return Job;
  }
  return Start;
}

std::string ReceiverReadOutText(int32_t ReceiverNo, const TSPt3D& Position, bool WithJob,
                                const std::string& ParamName, float Value, int32_t NDecimals,
                                const std::string& Unit, const std::string& FrequencyText) {
  std::string T = "Receiver " + std::to_string(ReceiverNo + 1) + " at " +
                  PointToStr(2, Position.x, Position.y, Position.z);
  if (WithJob)
    T += "    -    " + ParamName + " = " + ValueText(Value, NDecimals) + " " + Unit +
         FrequencyText;
  return T;
}

std::string CursorReadOutText(const TSPt3D& Position, const std::string& ParamName, float Value,
                              int32_t NDecimals, const std::string& Unit,
                              const std::string& FrequencyText) {
  return "Cursor at " + PointToStr(2, Position.x, Position.y, Position.z) + "    -    " +
         ParamName + " = " + ValueText(Value, NDecimals) + " " + Unit + FrequencyText;
}

// Receivers beyond the end of Points are left out. The numbers are those of the whole grid, so a
// group's export may have gaps, and positions are separated by tabs whatever Separator is.
std::vector<std::string> AllGridReceiversExportLines(
    const TGridReceiverPointList& List, const TGridSurfacesList& Surfaces, int32_t Group,
    const TParserResultsArr& Points, const TViewParameterSet& View, int32_t JobNo,
    const std::string& JobDescription, const TSPt3D& Corner, char Separator) {
  std::vector<std::string> L{"GRID RESPONSE ENERGY PARAMETERS for job: " + std::to_string(JobNo) +
                             " " + JobDescription +
                             (Group == 0 ? std::string(" - all receivers.")
                                         : " - group: " + Surfaces.GetGroupString(Group))};
  const TStageSupportAndIACC NoExtras;
  for (int32_t r = 0; r < List.Count() && r < static_cast<int32_t>(Points.size()); ++r) {
    if (!ReceiverInGroup(List, Surfaces, Group, r)) continue;
    const TSPt3D P = List.GetPoint(r);
    L.push_back("Grid receiver " + std::to_string(r + 1));
    L.push_back("Position\t" + FloatToStrFixed(3, P.x + Corner.x) + "\t" +
                FloatToStrFixed(3, P.y + Corner.y) + "\t" + FloatToStrFixed(3, P.z + Corner.z));
    View.WriteTextParamSet2StringList(L, Points[static_cast<std::size_t>(r)], Separator, NoExtras);
  }
  return L;
}

}  // namespace telvo
