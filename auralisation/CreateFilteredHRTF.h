#pragma once
// The HRTF set converter: turns a text set (".ascii_hrtf") into the band-filtered set file, the
// plain set file and the diffuse-field wave beside it. It reads the whole set and checks it
// before anything is written, optionally sharpens the spectral cues of each direction (the
// localisation enhancement) and equalises the set to a flat diffuse field, and splits every
// response into the nine octave bands.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "auralisation/HRTFSetWriter.h"

namespace telvo {

// What a conversion did.
struct THRTFConversion {
  bool Converted = false;  // both set files written
  bool Cancelled = false;  // stopped by the quit flag; no set file written
  std::string FilteredFile, PlainFile;
  std::string DiffuseFile;  // empty when the responses are too short for it (23 samples or fewer)
  // Why it failed, as the user reads it; empty after success or a cancel. TextError: a fault of
  // the text set, at line ErrorLine (the lines read so far), with the set's empty lines listed
  // in EmptyLinesText.
  std::string ErrorText;
  bool TextError = false;
  int32_t ErrorLine = 0;
  std::string EmptyLinesText;
};

// The conversion without any message. Quit is polled, and BeforeResponse (when given) called with
// the responses done and of all, before each response is band-filtered. A set that cannot be read or checked writes nothing;
// the diffuse-field wave is written before the band filtering, so it stays after a cancel.
THRTFConversion ConvertHRTFSet(const std::string& FileName, uint8_t BandOverLap,
                               bool ApplyEnhancement, float APass, float AStop, bool DiffuseField,
                               float MFactor, const std::atomic<bool>& Quit,
                               const THRTFProgress& BeforeResponse = {});

// The converter as the windows call it, on the main thread: pending messages are processed before
// each response is band-filtered (so that a dialog can set Quit), and a failure is shown: a fault
// of the text set with the offer to open it in the editor at its line, followed by the list of
// its empty lines. Progress (when given) hears of every response before the messages are
// processed. True when the set was converted.
bool CreateFilteredHRTF(const std::string& FileName, uint8_t BandOverLap, bool ApplyEnhancement,
                        float APass, float AStop, bool DiffuseField, float MFactor,
                        std::atomic<bool>& Quit, const THRTFProgress& Progress = {});

// Shows a failed conversion's fault as CreateFilteredHRTF does (nothing after success or a cancel);
// on the main thread.
void ShowHRTFConversionFailure(const std::string& FileName, const THRTFConversion& C);

}  // namespace telvo
