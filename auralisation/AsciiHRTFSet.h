#pragma once
// The text form of an HRTF set (".ascii_hrtf") that the set converter reads: keyword lines
// (symmetry, rate, response length, elevations and their azimuth counts, headphone filter size),
// then every response value, one per line. The whole set is read and checked before any output
// file is made, so a bad set leaves nothing behind. Also the converter's working sizes and the
// names of the files it writes beside the text set.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

struct TAsciiHRTFSet {
  bool Symmetry = false;
  int32_t SampleRate = 0;
  int32_t PointsPerHRTF = 0;
  int32_t ElevDiv = 0;
  std::vector<int32_t> AzDiv;  // per elevation, from straight below to straight above
  int32_t PointsInHeadPhoneFilter = 0;
  // PointsPerHRTF values per response, responses in the order elevation, azimuth, channel.
  std::vector<float> Values;

  int32_t NumberOfResponses() const;  // 2 x the sum of the azimuth counts
};

// What went wrong in a text set: the message, the number of lines read when it happened and the
// numbers of the empty lines met.
struct TAsciiHRTFReadError {
  std::string Message;
  int32_t LineNo = 0;
  std::vector<int32_t> EmptyLines;

  // "Error in <file> file at line <n>." and the message, as the user sees it.
  std::string ErrorText(const std::string& FileName) const;
  // The list of empty lines; empty when there were none.
  std::string EmptyLinesText() const;
};

// Reads and checks the whole set. False with Error filled when the file cannot be read, a
// keyword line or value is bad, the set has a single elevation or all its values are zero.
bool ReadAsciiHRTFSet(const std::string& FileName, TAsciiHRTFSet& Set, TAsciiHRTFReadError& Error);

// J, the FFT length (0 for responses of 23 samples or fewer), and Pu, the used response length.
void HRTFWorkingSizes(int32_t PointsPerHRTF, int32_t& J, int32_t& Pu);

// The converter's output names beside the text set FileName.
std::string EnhancementTag(bool ApplyEnhancement, float MFactor, bool DiffuseField);
std::string FilteredHRTFFileName(const std::string& FileName, bool ApplyEnhancement, float MFactor,
                                 bool DiffuseField, int32_t SampleRate, float APass, float AStop,
                                 uint8_t BandOverLap, int32_t Pu);
std::string PlainHRTFFileName(const std::string& FileName, bool ApplyEnhancement, float MFactor,
                              bool DiffuseField, int32_t SampleRate, int32_t Pu);
std::string DiffuseHRTFFileName(const std::string& FileName);

}  // namespace telvo
