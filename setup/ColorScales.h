#pragma once
// Colour scales: an ordered list of colours, optionally with a value range and text labels along
// it, that grid maps and coloured plots use to turn values into colours. Users keep their own
// scales as ".clr" text files; the set-up file and the parameter files keep scales in a binary
// block; four scales are built in. TColorScaleObj maps values to colours for plots.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/Stream.h"
#include "setup/GridColorScale.h"

namespace telvo {

// Reads a ".clr" file into Scale. False when the file does not exist (Scale untouched) or holds
// an error, which is reported with the offer to open the file in the editor (Scale partly
// filled). The file name is looked up without regard to letter case.
bool ReadGridColorFile(const std::string& FileName, TGridColorScaleEx& Scale);

// Empties Labels and Colors.
void ClearGridColorScaleArrays(TGridColorScaleEx& Scale);
// Empty name, smooth colours, range 0..0, numbers and labels, open scale, no labels or colours.
void ResetGridColorScale(TGridColorScaleEx& Scale);

// The binary block at the stream's current position. Reading raises EReadError on a short or
// inconsistent block (a negative count, a count larger than the bytes left, an unknown option).
void ReadGridColorScale(TStream& F, TGridColorScaleEx& Scale);
void WriteGridColorScale(TStream& F, const TGridColorScaleEx& Scale);

// The built-in scales.
void SetGeographyScale(TGridColorScaleEx& Scale);
void SetInverseGeographyScale(TGridColorScaleEx& Scale);
void SetSTIGridColorScale(TGridColorScaleEx& Scale);
// The default grid scale: Geography resampled to its own seven colours.
void SetDefaultGridColorScale(TGridColorScaleEx& Scale);
// The seven Geography colours and the name "Geography".
void GetGeographyColors(TColorArray& Colors, std::string& Name);

// Dest becomes a copy of Src (name, flags, range, options, labels, reserved bytes) with its
// colours resampled to N. Src and Dest may be the same scale.
void ResampleGridColorScale(const TGridColorScaleEx& Src, int N, TGridColorScaleEx& Dest);
// The first SrcCount colours of Src resampled to N colours by linear interpolation per channel
// (halves rounded to even). N <= 0 or no source colours give an empty result.
void ResampleColors(const TColor* Src, int SrcCount, TColorArray& Dest, int N);
void ResampleColors(const TColorArray& Src, TColorArray& Dest, int N);

// Reverses the first N colours (colour i and colour N - 1 - i trade places).
void InvertGridColors(TColorArray& Colors, int N);
// The lines of a ".clr" file that ReadGridColorFile reads back into Scale: the labels section
// (only with labels: the LabelRange line and one "LABEL <percent> <caption>" line per label), then
// the colours, each as three intensities 0..1. A label at an end of the scale is written at 1 or
// 99 percent, the nearest positions the reader takes.
std::vector<std::string> GridColorFileLines(const TGridColorScaleEx& Scale);
// Writes those lines as UTF-8 with a byte-order mark and CR LF line ends; False (nothing
// reported) when the file cannot be written.
bool WriteGridColorFile(const std::string& FileName, const TGridColorScaleEx& Scale);

// One colour as three bytes.
struct TRGBTriple {
  uint8_t R = 0, G = 0, B = 0;
};

// Maps values to colours for plots: FMaxValue maps to the last colour and values FDynamicRange
// or more below it to the first (the other way round when inverted).
class TColorScaleObj {
 public:
  // Stores the two values and reads the scale FileName (see ReadColorFile).
  TColorScaleObj(const std::string& FileName, float AMaxValue, float ADynamicRange);

  // Reads FileName + ".clr" in the common data folder, or takes the default grid scale when that
  // fails; Step follows the new number of colours.
  void ReadColorFile(const std::string& FileName);
  // Stores the two values and recomputes Step.
  void InitScaleNumbers(float AMaxValue, float ADynamicRange);
  // The colour of Value: clNone for NaN and for minus infinity (a value that is not there),
  // black when the arithmetic fails (a zero step, say).
  TColor MapColor(float Value, bool InvertColorScale) const;

  int32_t ColorsInScale = 0;
  std::vector<TRGBTriple> R_G_Bs;
  float FMaxValue = 0;
  float FDynamicRange = 0;
  float Step = 0;
};

}  // namespace telvo
