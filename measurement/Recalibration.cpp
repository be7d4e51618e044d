/*
 * Changes the calibration stored in wave files by writing each file anew with its samples carried
 * over. One routine does the copying and takes a callback that edits the header data; assigning
 * and removing a calibration differ in what their callbacks set. Files are handled one after
 * another, so an exception ends the run with the files before it already rewritten. Names that do
 * not exist are passed over and left out of the result.
 */
#include "measurement/Recalibration.h"

#include <filesystem>

#include "audio/WaveObject.h"
#include "core/Exceptions.h"
#include "platform/NaturalCompare.h"

namespace fs = std::filesystem;

namespace telvo {

void RewriteCalibration(const std::string& File, const std::function<void(TWAveObject&)>& Change) {
  const std::string Temporary = File + ".new";
  std::error_code Ec;
  try {
    TWAveObject In(File, TWAveObject::fmOpenRead);
    if (!In.ReadHeader()) throw EReadError("Cannot read the wave file " + File);
    TWAveObject Out(Temporary, TWAveObject::fmCreate);
    Out.CommentString = In.CommentString;
    Out.CalibRecordExists = In.CalibRecordExists;
    Out.CalibRecord = In.CalibRecord;
    Out.CalibFileName = In.CalibFileName;
    Out.WaveInDevice = In.WaveInDevice;
    Out.WaveOutDevice = In.WaveOutDevice;
    // The inverse filters belong to the chain as much as the devices: later checks compare all
    // four names.
    Out.WaveInDeviceInverseFilter = In.WaveInDeviceInverseFilter;
    Out.WaveOutDeviceInverseFilter = In.WaveOutDeviceInverseFilter;
    // Change runs after the old data has been copied, so it can compare or overwrite single
    // fields, and its edits must be in place before the header is written.
    Change(Out);
    if (!Out.WriteHeader(In.SampleRate(), In.NChannels(), In.NSamples(), In.TelvoWaveFormat(),
                         In.AttenuationFactor, false, In.ChannelMask()))
      throw EWriteError("Cannot write " + File);
    TOneSamplePerchannel Frame{};
    for (int64_t i = 0; i < In.NSamples(); ++i) {
      In.ReadSample(Frame);
      if (!Out.WriteSample(Frame)) throw EWriteError("Cannot write " + File);
    }
    Out.Commit();
  } catch (...) {
    // Leaving the try block has already destroyed both wave objects, so they no longer use the
    // half-written file. Passing Ec keeps a failing removal from replacing the exception that is
    // rethrown.
    fs::remove(Temporary, Ec);
    throw;
  }
  // The old file is replaced only here, once the new one is complete.
  fs::rename(Temporary, File, Ec);
  if (Ec) {
    fs::remove(Temporary, Ec);
    throw EWriteError("Cannot replace " + File);
  }
}

TAssignCalibrationOutcome AssignCalibration(const std::vector<std::string>& Files,
                                            const std::string& CalibrationFile,
                                            const TCalibrationSettings& Calibration) {
  TAssignCalibrationOutcome Outcome;
  const std::string Name = fs::path(CalibrationFile).filename().string();
  for (const std::string& File : Files) {
    if (!fs::exists(File)) continue;
    RewriteCalibration(File, [&](TWAveObject& W) {
      W.CalibRecordExists = true;
      for (int k = 0; k < 8; ++k) {
        W.CalibRecord.SPLRefs[k] = Calibration.SPLAdjustments[static_cast<std::size_t>(k)];
        W.CalibRecord.SPLFig8Refs[k] = Calibration.Fig8Adjustments[static_cast<std::size_t>(k)];
      }
      W.CalibRecord.CalibG = Calibration.GCalib;
      W.CalibRecord.CalibFigure8 = Calibration.Fig8;
      W.CalibFileName = Name;
      // W still holds the device names copied from the file. One mismatch in one file sets the
      // flag for the whole run, and the file is rewritten all the same.
      if (!platform::SameNameIgnoringCase(W.WaveInDevice, Calibration.InputDevice))
        Outcome.InputDiffers = true;
      if (!platform::SameNameIgnoringCase(W.WaveOutDevice, Calibration.OutputDevice))
        Outcome.OutputDiffers = true;
    });
    Outcome.Rewritten.push_back(File);
  }
  return Outcome;
}

std::string AssignCalibrationMessage(const TAssignCalibrationOutcome& Outcome,
                                     const TCalibrationSettings& Calibration) {
  if (Outcome.Rewritten.empty()) return "No files selected!";
  std::string Msg =
      "Calibration was applied to " + std::to_string(Outcome.Rewritten.size()) + " wave files.";
  if (Outcome.InputDiffers)
    Msg += "\n\rWARNING Audio input device used for calibration (" + Calibration.InputDevice +
           ") did not match the one used for (some) of the selected wave files (calibration is "
           "incorrect input device has been changed).";
  if (Outcome.OutputDiffers)
    Msg += "\n\rWARNING Audio output device used for calibration (" + Calibration.OutputDevice +
           ") did not match the one used for (some) of the selected wave files (calibration is "
           "incorrect output device has been changed).";
  return Msg;
}

std::vector<std::string> RemoveCalibration(const std::vector<std::string>& Files) {
  std::vector<std::string> Rewritten;
  const TBandAdjustments Defaults = DefaultSPLAdjustments();
  for (const std::string& File : Files) {
    if (!fs::exists(File)) continue;
    RewriteCalibration(File, [&](TWAveObject& W) {
      // The record is not dropped: it is kept, or added where there was none, with the default
      // levels in SPLRefs and zeros in SPLFig8Refs.
      W.CalibRecordExists = true;
      for (int k = 0; k < 8; ++k) {
        W.CalibRecord.SPLRefs[k] = Defaults[static_cast<std::size_t>(k)];
        W.CalibRecord.SPLFig8Refs[k] = 0;
      }
      W.CalibFileName.clear();
    });
    Rewritten.push_back(File);
  }
  return Rewritten;
}

}  // namespace telvo
