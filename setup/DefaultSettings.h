#pragma once
// What the program set-up dialog decides without a window: the bands to print, the spectra of
// the spectrum buttons, the headphone filters that suit an HRTF set, the edited grid colour
// scale and its saved file, and the colour table of the user-interface colours.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "setup/GridColorScale.h"

namespace telvo {

// "From" (First) and "to" (Last) band indices 0..7: when From lies above To, the one the user did
// not change moves to the other. True when it moved (the user hears a signal).
bool CorrectBandsToPrint(int& First, int& Last, bool FirstChanged);

// The source powers of "Speech - ISO 3382-3" (-99 dB: no level at 63 Hz).
constexpr std::array<double, 8> SpeechSpectrumISO3382_3 = {-99, 60.9, 65.3, 69, 63, 55.8, 49.8,
                                                           44.5};

// The headphone filters of Folder for the HRTF set HRTFName: an empty entry, then the ".Wav" and
// ".hph" files (names without folder, sorted) whose sample rate RateOf gives as HRTFRate. Without
// the set's file (HRTFName + ".hrtfEx3" in Folder) the list is empty.
std::vector<std::string> HeadphoneChoices(const std::string& Folder, const std::string& HRTFName,
                                          int32_t HRTFRate,
                                          const std::function<int32_t(const std::string&)>& RateOf);
// The names (without extension, sorted) of the ".hrtfEx3" files of Folder.
std::vector<std::string> HRTFChoices(const std::string& Folder);

// The edited scale: the ".clr" file named after Scale read afresh (Scale's own colours when that
// fails), resampled to N colours and reversed when Invert; Smooth is taken over.
TGridColorScaleEx EditedColorScale(const TGridColorScaleEx& Scale, int N, bool Invert,
                                   bool Smooth);
// Chooses the scale Name: "Geography" (or an unreadable file) gives the default scale. False when
// the file could not be read.
bool ChooseColorScale(const std::string& Name, TGridColorScaleEx& Scale);
// Writes Scale (with its N colours) as Name + "_" + N + ".clr" to the common data folder in the
// form that the scale reader reads back (labels included); the file's name, empty on failure.
std::string SaveEditedColorScale(const TGridColorScaleEx& Scale);

// "(" + degrees Fahrenheit with 2 decimals + "°F)".
std::string FahrenheitText(double Celsius);

// The colour buttons of the user-interface colours page: group, caption and the byte offset of
// the colour in the colour record.
struct TGUIColorButton {
  const char* Group;
  std::string Caption;
  int Offset;
};
const std::vector<TGUIColorButton>& GUIColorButtons();
TColor GUIColorAt(int Offset);              // of the global colour record
void SetGUIColorAt(int Offset, TColor Value);  // into the global colour record

}  // namespace telvo
