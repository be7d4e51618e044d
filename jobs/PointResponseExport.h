#pragma once
// The text exports of the point-response window: the proposed file names in the room's folder,
// the energy curves of a job's energy file and its early reflections as lines of text. The
// window asks for the name, writes the lines and announces the file.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "jobs/EarlyReflsList.h"
#include "jobs/PointResultFiles.h"

namespace telvo {

// RoomBaseName + ".Job" + 2-digit job number + "." + the first 5-digit counter whose file does
// not exist + "." + Kind + Ending ("Parameters", "EnergyCurves", "EarlyReflections" with ".Txt"; the
// binaural response with no kind and ".txt").
std::string ProposePointExportName(int32_t JobNo, const std::string& Kind, const std::string& Ending = ".Txt");

// The energy file as the export reads it: the header, the blocks a (energy-time histogram),
// b (reverse-integrated decay) and c (the same corrected), each Slots records of the 8 bands,
// and the intensity blocks Ix, Iy, Iz when the file holds them.
struct TEnergyCurvesFile {
  double ShortestSRTime = 0;
  std::vector<TBandSingles> a, b, c;
  bool HasIntensity = false;
  std::vector<TBandSingles> Ix, Iy, Iz;
};
// Raises EReadError when the file ends inside its header or one of its blocks.
TEnergyCurvesFile ReadEnergyCurvesFile(TStream& F, int64_t Slots);

// What the export headers say of the job and its point receiver.
struct TPointExportHeader {
  int32_t JobNo = 0;
  std::string JobDescr;
  std::string ReceiverLine;  // "Receiver Number: " + the receiver's trimmed description
  std::string PositionLine;  // the receiver's absolute position
};
std::vector<std::string> EnergyCurvesExportLines(const TEnergyCurvesFile& E, const TPointExportHeader& H,
                                                 double ResolutionMs, char Sep);
// One row per reflection of the list (strengths in dB), each ended by the separator.
std::vector<std::string> EarlyReflectionsExportLines(const TEarlyReflsList& L, const TPointExportHeader& H,
                                                     char Sep);

}  // namespace telvo
