#pragma once
// The conversions of the directivity tools: a .So8 record as text, the old six-band files, a copy
// marked as natural, the sound power of a record's bands, and the rules for the name a new .So8
// file is written under. Messages go through the message helper.

#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/DirectivityFiles.h"

namespace telvo {

inline constexpr size_t SixBandRecordSize = 16934;

// Sound power level per band (dB) of a record: its levels integrated over the sphere of
// RefDistance, each grid direction weighted by the zone it stands for.
TSFreqArr CalcBandPowers(const TDirectionalSourceData& Data);
// The level at the grid azimuth index A (0 .. 36: -180 .. 180) and elevation index E (0 .. 18:
// -90 .. 90) of band B (1 .. 8).
inline float& GridLevel(TDirectionalSourceData& D, int A, int E, int B) { return D.DirData[A][E][B - 1]; }
inline float GridLevel(const TDirectionalSourceData& D, int A, int E, int B) { return D.DirData[A][E][B - 1]; }
// The grid azimuth index of a text meridian (0 .. 35, in 10-degree steps round the axis): the
// meridian m stands at the grid azimuth -m.
inline int MeridianToAzimuthIndex(int Meridian) { return Meridian <= 18 ? 18 - Meridian : 54 - Meridian; }

// Writes every band of a .So8 file as 36 arcs of 19 levels at 1 m, a text the ASCII import reads
// once its second line names the source natural or not.
bool ExportSo8AsText(const std::string& InputFile, const std::string& OutputFile,
                     const std::string& Separator);
// Turns an old six-band file into a .So8 file in OutputFolder with the old file's name; the
// lowest and highest bands are copies of their neighbours. Written: the new file's name.
bool TranslateSixToEightBands(const std::string& OldFile, const std::string& OutputFolder,
                              std::string& Written);
// Copies each .So8 file as <name>_NATURAL.So8 with the natural flag set. A missing file is
// reported and skipped; a file of another type ends the command. Returns the copies written.
std::vector<std::string> MarkSo8FilesAsNatural(const std::vector<std::string>& Files);

// Settles the name a new .So8 file is written under: an existing file needs Yes to
// OverwriteQuestion, the extension must be .So8 (in any case), and a name outside Folder
// (compared without case) may move into it. False when the file is not to be written.
bool ConfirmSo8OutputName(std::string& FileName, const std::string& Folder,
                          const std::string& OverwriteQuestion);

}  // namespace telvo
