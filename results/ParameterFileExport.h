#pragma once
// The text files the parameter results window writes for spreadsheets: the parameter file of a
// multi-point job (the active sources, the parameters per receiver, per parameter over the
// receivers, the statistics and the spatial decay), its names (the proposal of the save dialog
// and the fixed name of the job window's batch export) and its writing.

#include <string>
#include <vector>

#include "jobs/ResultText.h"
#include "parameters/ParameterNotebook.h"
#include "parameters/ParameterResultFiles.h"

namespace telvo {

struct TParameterFileOptions {
  char Separator = '\t';          // between the columns
  bool SortByDistance = false;    // the set-up's order of receivers by distance
  bool SinglePointSource = false;  // the job has one active point source
  float BackgroundNoiseA = 0;     // A-weighted background noise 125 .. 8000 Hz
};

// The lines of the parameter file of the notebook's job (loaded for its multi-point results).
// With one held receiver the file ends after the parameters per receiver.
std::vector<std::string> ParameterFileLines(const TParameterNotebook& N, const TResultTextRoom& Room,
                                            const TParameterFileOptions& Options);

// The spatial-decay curve file of curve set CurveSet (as the spatial-decay page shows it): each
// curve's title, then per receiver its label, distance and level. With one active point source the
// receivers follow the distance order of the measured page. Points that are not available are
// left out.
std::vector<std::string> SpatialDecayFileLines(const TParameterNotebook& N, int CurveSet, bool SinglePointSource,
                                               bool SortByDistance, char Separator);

// The noise-control file: per held receiver (Energies as the results window holds them, SourceCount
// entries per receiver) its number and position, then per source its user number, the summed
// linear and A-weighted levels and the band levels. A band without energy is written as "-".
std::vector<std::string> NoiseControlFileLines(const TSourceEnergyArray& Energies, int SourceCount,
                                               const std::vector<int>& ReceiverUserNumbers,
                                               const std::vector<std::string>& ReceiverPositions,
                                               const TFreqArr& AWeighting);

// The save dialog's proposal: the room's file name + ".Job" + the job number with JobDigits
// digits + "." + the first five-digit number n from 1 whose file does not exist in the room's
// folder + ".txt" (without folder).
std::string ProposedExportFileName(int JobNo, int JobDigits);
// The batch export's file: RoomBaseName + ".Job" + four digits + "Batch.txt".
std::string BatchExportFileName(int JobNo);


}  // namespace telvo
