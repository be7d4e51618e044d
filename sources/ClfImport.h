#pragma once
// The import of loudspeaker balloons published as tabulated CLF text (CLF1: ten octave bands on a
// 10-degree grid; CLF2: thirty third-octave bands on a 5-degree grid, optionally with phase) into
// our own balloon tables (.SoCF1Tab, .SoCF2Tab) beside each input. Every file is read afresh;
// an error ends that file with a message and without output.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

enum TClfSymmetry : int32_t {
  clfFull = 0, clfVertical = 1, clfHorizontal = 2, clfNone = 3, clfRotational = 4, clfPolar = 5
};

// The meridians (0 .. Meridians-1, each once) that line LineIndex of a band block fills.
std::vector<int32_t> ClfLineMeridians(int32_t Symmetry, bool Reversed, int32_t LineIndex,
                                      int32_t Meridians);
// Completes a Meridians x Points matrix (meridian outermost) measured on the meridians 0, m/4,
// m/2 and 3m/4: every meridian between two of them lies on the ellipse through their values.
void InterpolatePolarBalloon(float* Matrix, int32_t Points, int32_t Meridians);

// Converts one CLF text file. True with the output's name when a table was written.
bool ConvertClfTextFile(const std::string& InputFile, std::string& OutputFile);
// Converts each file that exists (missing ones are skipped) and lists the outputs in one
// message; returns the outputs.
std::vector<std::string> ConvertClfTextFiles(const std::vector<std::string>& InputFiles);

}  // namespace telvo
