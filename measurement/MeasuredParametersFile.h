#pragma once
// The measured-data file of a job: plain text, one receiver block after the other in ascending
// receiver number, each opened by a "Receiver" line and holding the parameters derived from a
// measured response. Here the block body is written from a derivation and a receiver's block is
// replaced or inserted in its place; the readers live with the parameters.

#include <array>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ParameterDerivation.h"

namespace telvo {

class TViewParameterSet;
struct TMeasuredResults;

// What a block body holds besides the view's parameter values.
struct TMeasuredBlockValues {
  char Separator = '\t';              // the set-up's column separator
  alignas(8) TFreqArr SourcePower{};  // the measurement settings' source power
  alignas(8) TFreqArr BackGroundNoise{};
  int NChannels = 1;  // the IACC lines come with two or more channels
  alignas(8) TSFreqArr IACCEarly{}, IACCLate{}, IACCTotal{};
};

// The body of a receiver block as lines (without line ends): the frequency parameters, the IACC
// lines, the level lines, the cross parameters and the distortion-to-noise ratio. Values not
// derived are written as "-"; parameters marked as not measured are left out.
std::vector<std::string> CreateAsciiParameterLines(const TViewParameterSet& View,
                                                   const TMeasuredResults& Results,
                                                   const TMeasuredBlockValues& Values);

// Removes the block of ReceiverNumber from Lines and puts the head "Receiver", a tab, the number,
// with Body after it, before the first block of a greater number or at the end.
void ReplaceReceiverBlock(std::vector<std::string>& Lines, int ReceiverNumber,
                          const std::vector<std::string>& Body);

// ReplaceReceiverBlock on the file FileName (started when missing), saved with CR LF line ends in
// the encoding it was read with (a new file in UTF-8). Raises EWriteError when the file cannot be
// written; the file is then left as it was.
void AddToMeasurementFile(const std::string& FileName, int ReceiverNumber,
                          const std::vector<std::string>& Body);

}  // namespace telvo
