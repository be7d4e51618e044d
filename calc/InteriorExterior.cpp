/*
 * Decides for each wall whether it faces the open, and marks each corner by the kinds of wall it
 * belongs to. BuildInteriorExteriorFlags sizes and zeroes the room model's flag vectors, then
 * tries the saved file; failing that, it sends a ray both ways along the normal from a point on
 * each wall, derives the corner flags and writes the file. The room's walls, corners and grid must
 * be in place first, since both the vector sizes and the rays come from them.
 */
#include "calc/InteriorExterior.h"

#include <algorithm>
#include <vector>

#include "calc/RayProcs.h"
#include "core/FileHelpers.h"
#include "core/Stream.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {

bool SurfaceHighlightsOn = false;

namespace {

std::size_t Walls() { return static_cast<std::size_t>(std::max(RoomData->LastWallIndex + 1, 0)); }
std::size_t CornerCount() {
  return static_cast<std::size_t>(std::max(RoomData->LastCornerIndex + 1, 0));
}

// Fills vectors the caller has already sized, and returns false before touching them when the
// header byte or the length does not fit. Wall bytes are inverted on the way: 1 in the file means
// interior, 1 in memory exterior.
bool ReadFlagsFile() {
  try {
    TMemoryStream M;
    M.LoadFromFile(platform::ResolveFileName(RoomFileNameOfKind(TFiles::InteriorExterior, 0)));
    const std::vector<uint8_t>& B = M.Bytes();
    const std::size_t W = Walls(), C = CornerCount();
    if (B.empty() || B[0] == 0) return false;
    // The length ties the file to the room's counts: 6 walls and 8 corners need 1 + 6 + 16 = 23
    // bytes.
    if (B.size() != 1 + W + 2 * C) return false;
    for (std::size_t w = 0; w < W; ++w) InteriorExteriorFlags[w] = B[1 + w] != 0 ? 0 : 1;
    for (std::size_t c = 0; c < C; ++c)
      CornerInteriorExteriorFlags[c] =
          static_cast<uint8_t>((B[1 + W + c] != 0 ? CornerOnInteriorWall : 0) |
                               (B[1 + W + C + c] != 0 ? CornerOnExteriorWall : 0));
    SurfaceHighlightsOn = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void WriteFlagsFile() {
  const std::size_t W = Walls(), C = CornerCount();
  std::vector<uint8_t> B(1 + W + 2 * C, 0);
  B[0] = 1;
  for (std::size_t w = 0; w < W; ++w) B[1 + w] = InteriorExteriorFlags[w] ? 0 : 1;
  for (std::size_t c = 0; c < C; ++c) {
    B[1 + W + c] = (CornerInteriorExteriorFlags[c] & CornerOnInteriorWall) ? 1 : 0;
    B[1 + W + C + c] = (CornerInteriorExteriorFlags[c] & CornerOnExteriorWall) ? 1 : 0;
  }
  std::string Error;
  ReplaceFileAtomically(
      platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::InteriorExterior, 0)), B,
      Error);
}

// A point on the wall's polygon: the mean of its corners nudged by 1e-5 m, else the centre of
// the first triangle of its corner fan that lies inside. A fixed point rather than a random one
// drawn by a surface emitter (which lives above the calculation core): the flags then never
// depend on a random sequence.
bool PointOnWall(const TRayGeometry& G, int32_t Wall, TPt3D& P) {
  TCornerArr C;
  int32_t Last = -1;
  GetWallCornerPoints(Wall, C, Last);
  if (Last < 0) return false;
  TPt3D Mean;
  for (int32_t j = 0; j <= Last; ++j) Mean = Mean + C[static_cast<std::size_t>(j)];
  Mean = Mean / static_cast<double>(Last + 1);
  P = TPt3D(Mean.x + 1e-5, Mean.y + 1e-5, Mean.z + 1e-5);
  if (G.PointInsideWall(P, Wall)) return true;
  // The mean can fall outside a concave wall, such as an L shape, so the triangles (0, j, j+1) are
  // tried in turn.
  for (int32_t j = 1; j + 1 <= Last; ++j) {
    P = (C[0] + C[static_cast<std::size_t>(j)] + C[static_cast<std::size_t>(j + 1)]) / 3.0;
    if (G.PointInsideWall(P, Wall)) return true;
  }
  return false;
}

}  // namespace

// An index out of range gives false, as does every wall once the flags are freed, so false alone
// does not prove a wall exterior.
bool SurfaceIsInterior(int32_t Wall) {
  return Wall >= 0 && static_cast<std::size_t>(Wall) < InteriorExteriorFlags.size() &&
         InteriorExteriorFlags[static_cast<std::size_t>(Wall)] == 0;
}

void BuildInteriorExteriorFlags(bool Recompute) {
  const std::size_t W = Walls(), C = CornerCount();
  InteriorExteriorFlags.assign(W, 0);
  CornerInteriorExteriorFlags.assign(C, 0);
  SurfaceHighlightsOn = false;
  if (!Recompute && FileOfKindExists(TFiles::InteriorExterior, 0) && ReadFlagsFile()) return;

  const bool AllOutdoor = RoomSetup != nullptr && RoomSetup->RayLossAllowed == 100.0f;
  const double Margin = RoomSetup != nullptr ? RoomSetup->InteriorMargin : 0.1;
  // Every wall counts here, transparent ones included.
  const TRayGeometry G = TRayGeometry::FromRoomModel(true);
  for (int32_t w = 0; w < static_cast<int32_t>(W); ++w) {
    if (AllOutdoor) continue;
    TPt3D P;
    // A wall without a usable point keeps flag 0 and counts as interior.
    if (!PointOnWall(G, w, P)) continue;
    const TPt3D N = G.Normal(w);
    // Distances add up through the walls hit: with a margin of 0.1, hits after 0.04 and another
    // 0.05 followed by open space make the wall exterior, while a first hit at 0.3 ends that side.
    if (G.EscapesWithinMargin(w, P, N, Margin) || G.EscapesWithinMargin(w, P, -N, Margin))
      InteriorExteriorFlags[static_cast<std::size_t>(w)] = 1;
  }
  SurfaceHighlightsOn = true;
  for (std::size_t w = 0; w < W; ++w) {
    const uint8_t Flag = InteriorExteriorFlags[w] ? CornerOnExteriorWall : CornerOnInteriorWall;
    // Flags are or-ed, so a corner shared by both kinds of wall ends with 3.
    for (int32_t c : WallCornerNumbers[w])
      if (c >= 0 && static_cast<std::size_t>(c) < C)
        CornerInteriorExteriorFlags[static_cast<std::size_t>(c)] |= Flag;
  }
  WriteFlagsFile();
}

void FreeInteriorExteriorFlags() {
  // Swapping with an empty vector releases the memory, which clear() need not do.
  std::vector<uint8_t>().swap(InteriorExteriorFlags);
  std::vector<uint8_t>().swap(CornerInteriorExteriorFlags);
  SurfaceHighlightsOn = false;
}

}  // namespace telvo
