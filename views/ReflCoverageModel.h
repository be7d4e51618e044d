#pragma once
// What the reflector coverage view shows, without its widget: whether a source's coverage file can
// be shown as it is or must be calculated (and which files a new request makes stale), the
// colour group of each reflector, which reflectors are painted, and the crosses and path lines of
// the file's records. The calculation itself is calc/trace/ReflectorCoverage.h; the view widget is
// views/ui/ReflCoverage3D.h.

#include <cstdint>
#include <string>
#include <vector>

#include "calc/trace/ReflectorCoverage.h"
#include "core/Records.h"

namespace telvo {

// Which ray paths are drawn: none, from the reflector on, from the source on.
enum class TDrawRays : uint8_t { drDont, drReflector, drSource };

// The colour group of each reflector of a list (names in list order). Equal names: a new group
// starts whenever a reflector's name differs (with case) from the name that started the last
// group, so only neighbours share a group; otherwise each reflector a group of its own.
std::vector<int32_t> ReflectorColourGroups(const std::vector<std::string>& Names, bool EqualName);
// The entry of the nine reflector colours that a colour group takes.
inline int32_t ReflectorColourIndex(int32_t Group) { return Group % 9; }

// One record of the coverage file as drawn.
struct TCoverageMark {
  TSPt3D Pt;
  int32_t Reflector = -1;   // whose colour (a start point keeps the colour before it)
  bool Start = false;       // a ray's start point: never marked
  bool Cross = false;       // a landing point
  bool LineFromLast = false;  // joined to the last shown point
};

class TReflCoverageModel {
 public:
  enum class TPrepared { Refused, Calculate, Show };

  // Reflectors (internal wall numbers in list order), their names and layers: the room's list.
  void SetReflectors(std::vector<int32_t> Walls);

  // Prepares the coverage of source SourceNo (list index) for Rays rays and order UserOrder
  // (1 or more). A source outside the room is refused (Error holds the message). When the
  // source's file exists and FromFile is set, its rays and order are taken and nothing is erased;
  // else a file made with other rays or order makes the coverage files of all sources stale. A
  // file too short for its header or with a broken size (mod 16 = 4) is made again.
  TPrepared Prepare(int32_t SourceNo, int32_t Rays, int32_t UserOrder, bool FromFile,
                    std::string& Error);
  // Reads the source's file (after a calculation, or at once when Prepare said Show).
  bool Load(std::string& Error);

  // True when reflector i is drawn for ItemToPaint (-1 all; else the layer with layer colours,
  // the reflector index without).
  bool SelectedForPainting(int32_t i, int32_t ItemToPaint, bool UseLayerColours) const;
  // The records as drawn.
  std::vector<TCoverageMark> Marks(TDrawRays DrawRays, int32_t ItemToPaint,
                                   bool UseLayerColours) const;
  // "Reflector coverage: <rays> rays, <order>. order reflections included".
  std::string Legend() const;

  std::vector<int32_t> Reflectors;
  std::vector<int32_t> ReflectorLayers;
  std::vector<std::string> ReflectorNames;
  std::vector<int32_t> ColourIds;
  void EqualColoursForSameSurfaceName(bool EqualName);

  int32_t SourceNo = 0;
  int32_t UserSourceNumber = 0;
  int32_t RaysRequested = 0;
  int32_t MaxOrder = 0;  // the user's order - 1
  int32_t NumberOfDotsToDraw = 0;
  std::vector<TReflectedHitData> Records;
};

}  // namespace telvo
