#pragma once
// A job's grid results as the grid window shows them: the result file of the grid run read onto
// the receivers of the grid (a record for every valid receiver, none for an invalid one, then the
// block of default colour-scale bounds), the receiver groups a map steps through, the receiver
// that a group starts at, the stepping between jobs that have grid results, the read-out text of
// a receiver and the text export of all receivers of a group.
//
// Reading checks the file's length against the receivers and the parameter definitions; a file
// that does not fit is reported and nothing of it is used.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ParameterDerivation.h"

namespace telvo {

class TGridReceiverPointList;
class TGridSurfacesList;
class TViewParameterSet;
struct TGridResponseParams;

struct TGridJobResults {
  TParserResultsArr Points;    // one record per receiver of the grid, in receiver order
  std::vector<float> MinArr;   // per visible frequency, then cross parameter
  std::vector<float> MaxArr;
};

// Reads FileName for the receivers of List with the compact View. An invalid receiver gets a
// record with every value negative infinity. The colour bounds are the file's bound block when
// Params has the default auto-scaling settings (bands 1..8, 5 % .. 95 %), else the percentile
// ranges of the results over those settings. False, with a message naming the file in Error,
// when the file is missing, cannot be read, or is shorter or longer than the valid receivers'
// records and the bound block.
bool LoadGridJobResults(const std::string& FileName, const TViewParameterSet& View,
                        const TGridReceiverPointList& List, const TGridResponseParams& Params,
                        TGridJobResults& Out, std::string& Error);

// Whether the receiver belongs to the group (0 = all receivers): the grid surface record that
// produced it carries the group's flag.
bool ReceiverInGroup(const TGridReceiverPointList& List, const TGridSurfacesList& Surfaces,
                     int32_t Group, int32_t ReceiverNo);
// The next and previous receiver group that some record carries, cyclic through 0 (all):
// forward from 50 gives 0, backward from 0 starts at 50.
int32_t NextReceiverGroup(const TGridSurfacesList& Surfaces, int32_t Group);
int32_t PreviousReceiverGroup(const TGridSurfacesList& Surfaces, int32_t Group);
// The smallest receiver index for which Active holds; -1 when there is none.
int32_t FirstActiveReceiver(int32_t Count, const std::function<bool(int32_t)>& Active);

// The next job after Start in Step (+1 or -1) direction, cyclic over 1..1000, for which
// HasResults holds; Start itself when no other job has results.
int32_t NextJobWithGridResults(int32_t Start, int32_t Step,
                               const std::function<bool(int32_t)>& HasResults);

// "Receiver n at (x,y,z) = (...)" with, for a job, "    -    name = value unit at ... Hz".
// Position is the room position in the user's length unit.
std::string ReceiverReadOutText(int32_t ReceiverNo, const TSPt3D& Position, bool WithJob,
                                const std::string& ParamName, float Value, int32_t NDecimals,
                                const std::string& Unit, const std::string& FrequencyText);
// "Cursor at (x,y,z) = (...)    -    name = value unit at ... Hz".
std::string CursorReadOutText(const TSPt3D& Position, const std::string& ParamName, float Value,
                              int32_t NDecimals, const std::string& Unit,
                              const std::string& FrequencyText);

// The text export of all receivers of Group: a heading, then per receiver of the group (index
// order, numbered from 1 in the whole grid) its position in metres (room coordinates: Corner
// added) and its parameter lines.
std::vector<std::string> AllGridReceiversExportLines(
    const TGridReceiverPointList& List, const TGridSurfacesList& Surfaces, int32_t Group,
    const TParserResultsArr& Points, const TViewParameterSet& View, int32_t JobNo,
    const std::string& JobDescription, const TSPt3D& Corner, char Separator);

}  // namespace telvo
