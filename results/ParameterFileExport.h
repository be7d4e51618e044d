#pragma once
// The text files the parameter results window writes for spreadsheets: the parameter file of a
// multi-point job (the active sources, the parameters per receiver, per parameter over the
// receivers, the statistics and the spatial decay), its names (the proposal of the save dialog
// and the fixed name of the job window's batch export) and its writing.

#include <string>
#include <vector>

#include "jobs/ResultText.h"
#include "parameters/ParameterNotebook.h"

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

// The save dialog's proposal: the room's file name + ".Job" + the job number with JobDigits
// digits + "." + the first five-digit number n from 1 whose file does not exist in the room's
// folder + ".txt" (without folder).
std::string ProposedExportFileName(int JobNo, int JobDigits);
// The batch export's file: RoomBaseName + ".Job" + four digits + "Batch.txt".
std::string BatchExportFileName(int JobNo);

// Writes the lines in one piece in the set-up's text encoding (replacing any file of that name).
// Raises EWriteError naming the file when it cannot be written.
void WriteExportLines(const std::string& FileName, const std::vector<std::string>& Lines);

}  // namespace telvo
