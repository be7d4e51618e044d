#pragma once
// Raw face data as a SketchUp exporter writes it (first line "SKETCHUPRAWDATA"), turned into
// statements: each face's corners read, repaired (repeated and coinciding corners, spikes, faces
// given as unordered edges, loops touching themselves, holes, slivers, faces without area),
// coinciding corners of all faces welded into one numbered corner list, and one loop-surface
// statement written per face, grouped by layer.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/LoopSurfaces.h"

namespace telvo {

struct TSurfRec {
  TLoop ptsRec;                   // the outer loop
  std::vector<TLoop> loopptsRec;  // the holes
  std::string layerName;
  std::string info;  // the note on holes that could not be assembled
  std::string description;
  int32_t surfNo = 0;
  bool isSimpleSurface = true;
};

// The statement lines for the raw lines (index 0 the marker line). Bad header numbers raise
// Exception naming the line.
std::vector<std::string> ConvertPreProcessedFile(const std::vector<std::string>& Lines);

// The closed loop that the edges form (each edge used once, in any order and direction), and
// the largest number of edge ends at one corner. False when the edges do not close or cannot
// be joined into one loop.
bool AssembleLoopFromEdges(const std::vector<TEdge>& Edges, TLoop& Loop, int32_t& Multiplicity);
// Drops the middle corner of every A-B-A' turn with A and A' closer than Tolerance.
bool RemoveSpikePoints(TLoop& Loop, float Tolerance);

// Text placed in a statement line as a name: ";", "{" and "}" would start a comment there.
std::string StatementSafeName(std::string Name);
// A coordinate for a statement line: seven decimals at most, trailing zeros cut, and a decimal
// point whatever the locale.
std::string StatementCoordinate(double Value);
// The colour a written layer takes: the first twelve named layer colours, in turn.
const char* PlainLayerColour(int32_t Index);

}  // namespace telvo
