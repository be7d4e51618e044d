#pragma once
// The text of the parameter notebook: a job's derived room-acoustics parameters as aligned
// columns of fixed-width text, per receiver, per parameter over the receivers and as statistics
// over the receivers, with the spatial decay and the job's ray statistics. Blanks inside labels
// are non-breaking spaces and cells that must stay empty hold U+001D, so that a copy with runs of
// blanks turned into tabs pastes cell by cell.

#include <cstdint>
#include <string>
#include <vector>

#include "parameters/ParameterDerivation.h"
#include "parameters/SpatialDecay.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

// The cell that stays empty in a tab copy.
inline constexpr char EmptyCell = '\x1D';

// One receiver of the receiver list as the notebook names it.
struct TNotebookReceiver {
  std::string Description;
  int UserNumber = 0;
  bool Active = false;
};

// Which kind of result file the notebook shows.
enum class TParamFileType : uint8_t { fileSinglePoint, fileMultiPoint };

// What the ray statistics of a job tell: the source its receivers look towards (the trimmed
// short description of that source, or the direction they aim in without one) and the totals
// of the tracing of its active sources.
struct TRayStatistics {
  std::string LookingTowards;
  int32_t ActiveSources = 0;
  int32_t RaysUsed = 0;
  int32_t RaysLost = 0;
  int64_t TotalFlights = 0;
  float MeanFreePath = 0;
};

// Minimum, maximum, average and sample standard deviation per frequency row and band and per
// cross value over the first ReceiverCount records of Set whose value is defined. With no
// defined value all four are undefined; with one the deviation is undefined.
void CalculateStatistics(TParamDataAndStatistics& Set, int ReceiverCount);

class TParameterNotebook {
 public:
  // View must outlive the notebook.
  explicit TParameterNotebook(const TViewParameterSet& View);

  const TViewParameterSet& View() const { return FView; }
  const std::vector<std::string>& Lines() const { return FLines; }
  // The lines joined by line feeds, each line ended by one.
  std::string Text() const;
  void Clear() { FLines.clear(); }

  bool MeasuredHasFocus() const { return FMeasuredHasFocus; }
  void SetMeasuredHasFocus(bool Value);
  const std::string& SimulatedOrMeasuredString() const { return FSimulatedOrMeasured; }
  const std::string& ErrorString() const { return FErrorString; }

  // Replaces the text by the multi-point text of a job. Receivers is the receiver list in list
  // order; AllSimulated holds one record per receiver of that list, or is null when the job's
  // multi-point results were not calculated (the measured values then take the focus); Measured
  // holds one record per active receiver in list order, or is empty when there are no measured
  // values.
  void LoadMultiPointParameters(const std::vector<TNotebookReceiver>& Receivers,
                                const TParserResultsArr* AllSimulated,
                                const TParserResultsArr& Measured);
  // Appends the text of a single receiver's results.
  void LoadPointParameters(const std::string& ReceiverDescription, const TParserResults& Results);

  // The sections of the text.
  void AddParameterTable(const TParserResults& Results, bool MeasuredSet);
  void AddParametersToNoteBook(const TParamDataAndStatistics& SetOfParameters, bool MeasuredSet);
  void AddReceiversPerParametersToNoteBook(const TParamDataAndStatistics& SetOfParameters,
                                           bool MeasuredSet);
  void AddParameterStatisticsToNoteBook(const TParamDataAndStatistics& SetOfParameters,
                                        bool MeasuredSet);
  // The spatial decay and speech privacy section of a job with one point source: the results
  // when Dl2Exists, else the lines that tell why they are not available. BackgroundNoiseA is the
  // room's A-weighted background noise over 125 .. 8000 Hz.
  void AddSpatialDecaySection(const TDL2_STI_Curves& Curves, bool Dl2Exists, float BackgroundNoiseA);
  // The source looked towards and the rays of the job's tracing.
  void AddRayStatistics(const TRayStatistics& Statistics);
  // Scans the simulated results for values that could not be derived and for high XI values
  // and puts the warnings into ErrorString.
  void CheckDerivedParameters();

  // Stage support and IACC shown below the single-point parameters.
  TStageSupportAndIACC Extras;

  // Line index of the headings of the sections, -1 while not written.
  int Line_StatisticsPerBand = -1;
  int Line_StatisticsBroadBand = -1;
  int Line_ReceiversPerBand = -1;
  int Line_ReceiversPerBroadBand = -1;
  int Line_ISOs = -1;

  int JobDisplayed = 0;
  TParamFileType ParamFileType = TParamFileType::fileSinglePoint;
  // One flag per receiver of the receiver list: the receivers of the last multi-point load.
  std::vector<bool> ActiveReceivers;
  bool DidReadSimulatedResults = false;
  bool DidReadMeasuredResults = false;
  bool DidReadTargetsResults = false;
  TParserResults MinTargets;
  TParserResults MaxTargets;
  // The job has exactly one active source, a point source; then the spatial decay was
  // calculated into DL2_STI_Curves, and Dl2Exists tells whether it could be.
  bool OnlyOnePointSource = false;
  bool Dl2Exists = false;
  TDL2_STI_Curves DL2_STI_Curves;
  int ReceiverInMem = 0;
  std::vector<int> ReceiverItemNumbers;
  std::vector<int> ReceiverUserNumbers;
  TParamDataAndStatistics Simulated;
  TParamDataAndStatistics Measured;
  TParamDataAndStatistics FocusedParameters;

 private:
  void AddLine(std::string Line) { FLines.push_back(std::move(Line)); }
  std::string Value(int NDec, float V) const;
  std::string UnitCell(const std::string& Unit, int Width, char Empty) const;
  bool LeftOut(const TNameUnitNDec& P, bool MeasuredSet) const { return MeasuredSet && P.MeasuredOff; }

  const TViewParameterSet& FView;
  std::vector<std::string> FLines;
  std::vector<TNotebookReceiver> FReceivers;
  bool FMeasuredHasFocus = false;
  std::string FSimulatedOrMeasured = "Simulated";
  std::string FErrorString;
};

}  // namespace telvo
