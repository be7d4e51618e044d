/*
 * Flattens the room's model, then writes its corners and surfaces as statement text that takes the
 * place of the room's own file. EliminateWarps works on the shared corner and wall tables first,
 * and the rest reads what it leaves there. Corners come before surfaces, because each surface line
 * looks up its corners in the numbers given out by the corner pass. The text is built completely
 * in memory and reaches the disk in one replacement.
 */
#include "geometry/SketchUpParFile.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "geometry/FlatModel.h"
#include "geometry/PreProcessedGeometry.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

void Replace(const std::string& FileName, const std::string& Bytes) {
  std::string Error;
  if (ReplaceFileAtomically(FileName, Bytes, Error) != TReplaceFileResult::Replaced)
    throw EWriteError(Error);
}

}  // namespace

bool WriteSketchUpCompatibleParFile() {
  // Must be taken before EliminateWarps, which may append corners: an index above it has no number
  // given by the user.
  const auto LastOriginalCorner = static_cast<int32_t>(Corners.size()) - 1;
  TCutWallMap CutWalls;
  EliminateWarps(CutWalls);
  std::map<int32_t, std::vector<int32_t>> CutFrom;  // source wall -> walls cut from it
  for (const auto& [Appended, Source] : CutWalls) CutFrom[Source].push_back(Appended);

  std::set<int32_t> Used;
  for (const TWallCornerNumbers& Wall : WallCornerNumbers) Used.insert(Wall.begin(), Wall.end());

  std::string Text = "\xEF\xBB\xBF";
  const auto Line = [&Text](const std::string& L) { Text += L + "\r\n"; };
  Line("###");
  Line("BlockBegin Corner section");
  const TPt3D& Shift = RoomData->RoomBoxMin;
  std::map<int32_t, int64_t> Written;  // internal corner -> number in the file
  int64_t Counter = 0;
  for (const int32_t c : Used) {
    int64_t No = 0;
    int32_t User = 0;
    // GetNumber is asked only for corners that were there before flattening. A number above
    // TelvoInternalPointLimit is kept; the other corners are counted 1, 2, 3 in the order of their
    // index.
    const bool Kept = c <= LastOriginalCorner &&
                      (User = UserCornerNumbers->GetNumber(c)) > TelvoInternalPointLimit;
    No = Kept ? User : ++Counter;
    Written[c] = No;
    const TSPt3D& P = Corners[static_cast<std::size_t>(c)];
    Line(fmt::format("Pt {}\t{}\t{}\t{}", No, StatementCoordinate(P.x + Shift.x),
                     StatementCoordinate(P.y + Shift.y), StatementCoordinate(P.z + Shift.z)));
  }

  std::map<int32_t, int32_t> SurfaceNo;  // wall -> number written, -1 when not written
  int32_t NextSurface = 0;
  bool BlockOpen = false;
  int32_t OpenLayer = -1;
  std::string OpenName;
  for (std::size_t w = 0; w < WallCornerNumbers.size(); ++w) {
    const auto Wall = static_cast<int32_t>(w);
    const TWallCornerNumbers& Corners3 = WallCornerNumbers[w];
    // A wall with two corners or fewer is left out and uses up no number, so the written numbers
    // have no gaps.
    if (Corners3.size() <= 2) {
      SurfaceNo[Wall] = -1;
      continue;
    }
    const int32_t No = SurfaceNo[Wall] = ++NextSurface;
    const auto Source = CutWalls.find(Wall);
    const int32_t LayerWall = Source != CutWalls.end() ? Source->second : Wall;
    std::string Name;
    if (Source != CutWalls.end()) {
      const auto It = SurfaceNo.find(Source->second);
      // The source and its pieces share one name: when the source was written as 12, all are
      // called Surf_12.
      Name = "Surf_" + std::to_string(It != SurfaceNo.end() ? It->second : -1);
    } else if (CutFrom.contains(Wall)) {
      Name = "Surf_" + std::to_string(No);
    } else {
      Name = SurfaceStringHash->GetSurfaceComment(Wall);
    }
    const int32_t Layer = SurfaceStringHash->GetSurfaceRecord(LayerWall).LayerNo;
    // Walls keep their order and are not sorted by layer, so the same layer may open several
    // blocks.
    if (!BlockOpen || Layer != OpenLayer) {
      if (BlockOpen) Line("BlockEnd Layer\t" + OpenName);
      OpenLayer = Layer;
      OpenName = StatementSafeName(LayerList->Strings(Layer));
      BlockOpen = true;
      Line("BlockBegin Layer\t" + OpenName);
      Line("Layer\t\"" + OpenName + "\"\t" + PlainLayerColour(Layer));
    }
    Line("LSurf\t" + std::to_string(No) + "\t1\t" + StatementSafeName(Name));
    std::string List;
    for (const int32_t c : Corners3) List += std::to_string(Written.at(c)) + "\t";
    Line(List);
  }
  if (BlockOpen) Line("BlockEnd Layer\t" + OpenName);
  Line("BlockEnd Surface section");
  Line("###");

  // Written before the marker: if this throws, no marker is created for a file that was not
  // replaced.
  Replace(RoomBaseName + ".Par", Text);
  // The materials table gives the cut pieces the material of the surfaces of the same name while
  // this marker exists.
  if (!CutWalls.empty()) Replace(RoomBaseName + ".UpdateMaterials", "");
  return true;
}

}  // namespace telvo
