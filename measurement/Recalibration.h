#pragma once
// Changing the calibration stored in measured wave files without touching their samples: putting
// a calibration file's values into their calibration records, or the uncalibrated defaults back.

#include <functional>
#include <string>
#include <vector>

#include "measurement/CalibrationFiles.h"

namespace telvo {

class TWAveObject;

// Rewrites File with the same samples, attenuation, format, comment, calibration record and chain
// names, after Change has set what the command changes on the new file. The new file is written
// beside the old one and replaces it only when complete, so a failure leaves the old file as it
// was. Raises EReadError / EWriteError.
void RewriteCalibration(const std::string& File, const std::function<void(TWAveObject&)>& Change);

struct TAssignCalibrationOutcome {
  std::vector<std::string> Rewritten;
  bool InputDiffers = false, OutputDiffers = false;
};

// "Assign calibration to existing measurements": the existing Files get the calibration read from
// CalibrationFile (its name without folder is stored).
TAssignCalibrationOutcome AssignCalibration(const std::vector<std::string>& Files,
                                            const std::string& CalibrationFile,
                                            const TCalibrationSettings& Calibration);
// The message that follows: an error text when nothing was rewritten, else the information with
// the device warnings.
std::string AssignCalibrationMessage(const TAssignCalibrationOutcome& Outcome,
                                     const TCalibrationSettings& Calibration);

// "Remove calibration from existing measurements": the defaults 0, -3, ..., -21 dB, no
// figure-of-eight adjustments, no calibration file; the two flags stay. Returns the files
// rewritten.
std::vector<std::string> RemoveCalibration(const std::vector<std::string>& Files);

inline constexpr const char* CalibrationRemovedMessage =
    "Calibration was sucessfully removed for all selected files!";

}  // namespace telvo
