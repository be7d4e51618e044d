#pragma once
// Measured parameter values of a multi-point job and the room's target ranges, read from the plain
// text files that the user writes (or the measurement tools export) in the room folder, into
// view-sized result records. Parameters are matched by their view captions. Numbers may use a
// decimal point or a decimal comma; a value word such as "-" leaves its band as it was.
//
// Lines beginning with "{", "*", ":" or ";" (after leading blanks), empty lines and a lone "}" are
// comments. Errors go to the main window as texts "Error reading "<file>" line <n>..." and either
// stop reading or skip the line; values stored before a stop are kept.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parameters/ViewParameterSet.h"

namespace telvo {

// The receiver-list position of the receiver with a user number; -1 when there is none.
using TReceiverItemNoOf = std::function<int(int32_t UserNumber)>;

// True when the line carries no data.
bool IsMeasuredCommentLine(const std::string& Line);

// All parameters of a measured-data file. View is an extended view; Measured[j] holds the values
// of the receiver at list position ReceiverIndexes[j] and is sized and pre-filled by the caller.
// A "RECEIVER n" line selects the entry of n when n's position exists, is flagged in
// ReceiverFlags and is among ReceiverIndexes. True when at least one value was stored; a
// missing file gives False without a message.
bool ReadMeasuredParameters(const TViewParameterSet& View, const std::string& FileName,
                            const TReceiverItemNoOf& ItemNoOf,
                            const std::vector<bool>& ReceiverFlags,
                            std::vector<TParserResults>& Measured,
                            const std::vector<int>& ReceiverIndexes);
// The same on the job's measured-data file in the room folder.
bool ReadMeasuredParameters(const TViewParameterSet& View, int JobNumber,
                            const TReceiverItemNoOf& ItemNoOf,
                            const std::vector<bool>& ReceiverFlags,
                            std::vector<TParserResults>& Measured,
                            const std::vector<int>& ReceiverIndexes);

// The target file: caption + "_MIN" / "_MAX" (any case) lines into MinTargets / MaxTargets.
bool ReadParameterTargets(const TViewParameterSet& View, const std::string& FileName,
                          TParserResults& MinTargets, TParserResults& MaxTargets);
// The same on the room's target file.
bool ReadParameterTargets(const TViewParameterSet& View, TParserResults& MinTargets,
                          TParserResults& MaxTargets);

// Only the "SPL" lines of a measured-data file, Levels[j] for receiver position ReceiverIndexes[j].
bool ReadMeasuredSPL(const std::string& FileName, const TReceiverItemNoOf& ItemNoOf,
                     const std::vector<bool>& ReceiverFlags,
                     const std::vector<int>& ReceiverIndexes, std::vector<TSFreqArr>& Levels);
bool ReadMeasuredSPL(int JobNumber, const TReceiverItemNoOf& ItemNoOf,
                     const std::vector<bool>& ReceiverFlags,
                     const std::vector<int>& ReceiverIndexes, std::vector<TSFreqArr>& Levels);

}  // namespace telvo
