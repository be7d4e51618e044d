#pragma once
// The library of named spectra and gains that every source editor applies to a source's band
// levels: one text file, "Source_Spectrum_Gain.txt", in the directivity folder. Each entry is four
// lines (DESCRIPTION, COMMENT, TYPE, eight band values); empty lines and lines starting with one
// of ; * / : are skipped anywhere.

#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

struct TSpectrumEqRecord {
  bool IsSpectrum = true;  // SPECTRUM: absolute band levels; GAIN: corrections to add
  std::string Comment;     // with every "\\" turned into a line break
  TSFreqArr FreqArr{};
};

struct TSpectrumEqEntry {
  std::string Description;
  TSpectrumEqRecord Rec;
};

// What reading the file gave: the entries in file order, or the first error.
struct TSpectrumEqReadResult {
  bool Ok = false;
  std::vector<TSpectrumEqEntry> Entries;  // empty when not Ok
  int ErrorLine = 0;                      // from 1
  int ErrorColumn = 1;                    // where a band value stopped converting, else 1
  std::string Message;                    // the full message for the user
};

inline constexpr const char* SpectrumGainFileTitle = "Source_Spectrum_Gain.txt";

// The file's name in the directivity folder (an existing file in any letter case is found).
std::string SpectrumGainFileName();
// Writes the default library (explanations and the seven speech entries) in Windows-1252 with
// CR LF line ends. False when the file cannot be written.
bool WriteDefaultSpectrumGainFile(const std::string& FileName);
// Parses the file's lines (already decoded to UTF-8). FileName only goes into the message.
TSpectrumEqReadResult ParseSpectrumGainLines(const std::vector<std::string>& Lines,
                                             const std::string& FileName);
// Reads FileName, writing the default content first when it does not exist. A byte-order mark
// names the encoding; without one the file is Windows-1252.
TSpectrumEqReadResult ReadSpectrumGainFile(const std::string& FileName);
// Reads as ReadSpectrumGainFile and, on an error, offers to open the file in the text editor
// at the faulty line.
TSpectrumEqReadResult LoadSpectrumGainFile(const std::string& FileName);

// The value shown for a band, rounded to two decimals, plus 10 log10(N).
float SpectrumEqDbToAdd(float Value, int Population);
// The entry's caption in the drop-down list: "SPECTRUM: " or "GAIN: " and the description.
std::string SpectrumEqCaption(const TSpectrumEqEntry& Entry);

}  // namespace telvo
