#pragma once
// A job's results as text: fills the parameter notebook from the job's result files in the room
// folder (the multi-point or point parameters, stage support, IACC, measured values and
// targets), takes the spatial decay inputs and the ray statistics from the room's source and
// receiver lists, and writes the single-point results as a text file.
//
// Read errors of the result files raise EReadError naming the file out of the loads; missing
// files are no error (the section that needs them is left out).

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/JobList.h"
#include "parameters/ParameterNotebook.h"
#include "parameters/SpatialDecay.h"
#include "sources/SourceLists.h"

namespace telvo {

// What the text of a job reads of the room: its lists and the job's record.
struct TResultTextRoom {
  const TSourceList& Sources;
  const TReceiverList& Receivers;
  const TJobRec& Job;
};

// The receivers of the list as the notebook names them; Active holds one flag per list index
// (missing flags are False).
std::vector<TNotebookReceiver> NotebookReceivers(const TReceiverList& Receivers,
                                                 const std::vector<bool>& Active);

// The spatial decay inputs of the receivers the notebook holds, in its memory order, with the
// records of Results (the focused set).
std::vector<TDL2Receiver> SpatialDecayReceivers(const TReceiverList& Receivers,
                                                const std::vector<int>& ReceiverItemNumbers,
                                                const std::vector<int>& ReceiverUserNumbers,
                                                const TParamDataAndStatistics& Results);
// What the spatial decay needs of the job's sources, the set-up and the user's units.
TDL2Sources SpatialDecaySources(const TSourceList& Sources, int32_t JobNo, bool MeasuredInFocus);
// For a job whose only active source is a point source: its position and power into the
// notebook's curves, OnlyOnePointSource set, and the spatial decay of the held receivers
// calculated (Dl2Exists). False, with both flags cleared, for any other job.
bool CalculateJobSpatialDecay(TParameterNotebook& Notebook, int32_t JobNo,
                              const TResultTextRoom& Room);

// The source the job's receivers look towards and the totals of the tracing of its sources.
TRayStatistics JobRayStatistics(const TSourceList& Sources, int32_t JobNo, const TJobRec& Job);

// Replaces the notebook's text by the multi-point text of the job for the receivers flagged in
// ActiveReceivers (one flag per receiver list index): the multi-point file, the measured values
// and targets, the statistics, the spatial decay of a job with one point source, and the ray
// statistics while the simulated values are in focus. The multi-point file must hold a record
// for every receiver of the list.
void LoadMultiPointParameters(TParameterNotebook& Notebook, int32_t JobNo,
                              const std::vector<bool>& ActiveReceivers,
                              const TResultTextRoom& Room);

// Appends the single-point text of the job: stage support and IACC when their files exist, the
// point receiver's parameters when the point parameter file exists, and the ray statistics.
void LoadPointParameters(TParameterNotebook& Notebook, int32_t JobNo, const TResultTextRoom& Room);

// The single-point results of the notebook's job as text lines: the job's active sources, the
// point receiver and its position, its parameters (the separator between the columns).
std::vector<std::string> PointResultTextLines(const TParameterNotebook& Notebook,
                                              const TResultTextRoom& Room, char Separator);
// Writes those lines, with the set-up's column separator and text encoding, to ASCIIFileName
// and offers to show the file in the text editor. Raises EWriteError naming the file when it
// cannot be written (an older file of that name stays as it was).
void WriteTextOutPut(const TParameterNotebook& Notebook, const std::string& ASCIIFileName,
                     const TResultTextRoom& Room);

}  // namespace telvo
