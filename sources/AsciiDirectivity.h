#pragma once
// The import of a point-source directivity typed as text: one, four or 36 arcs of 19 levels per
// octave band from the forward to the backward axis, completed into a .So8 balloon, its power
// per band computed, and its levels calibrated with a sensitivity, an equalisation and a loss.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/DirectivityFiles.h"

namespace telvo {

// What the equalisation-and-loss dialog hands back.
struct TEqAndLossValues {
  bool ApplySensitivity = false;
  float Sensitivity = 0;             // dB SPL at 1 m on axis for 1 W
  float SensitivityFrequency = 1000; // Hz, a band centre
  std::array<double, 8> EQ{};        // dB per band 63 .. 8000 Hz
  std::array<double, 8> Loss{};      // dB per band, subtracted as the dialog shows
};

// The dialog's frequency-response row: power + EQ - loss, for a calibrated source referred to
// its 1000 Hz value.
std::array<double, 8> EqAndLossResponse(const TSFreqArr& PowerInFile, bool Calibrated,
                                        const TEqAndLossValues& Values);

// The text read into a record (levels as typed, power not yet set). False with the reason and
// the number of the last line read (every line counted) when the text is faulty.
bool ReadAsciiDirectivityText(const std::vector<std::string>& Lines, TDirectionalSourceData& Data,
                              int& LineNumber, std::string& Reason);

// Asks for the calibration: given the powers in the file and whether the source is calibrated.
using TEqAndLossDialog = std::function<TEqAndLossValues(const TSFreqArr& PowerInFile, bool Calibrated)>;

// Reads InputFile, asks whether the source is calibrated and for its calibration (Dialog), and
// writes OutputFile. True when it was written.
bool ConvertAsciiDirectivityText(const std::string& InputFile, const std::string& OutputFile,
                                 const TEqAndLossDialog& Dialog);

}  // namespace telvo
