/*
 * Tests the walls of the loaded room for warp, shared areas and outlines that fold back, and turns
 * each hit into a line of text. CheckRoomGeometry runs the three tests in turn over one shared
 * list, so warp findings come first. The texts carry user numbers while the tests work on internal
 * ones; FindingSurfaces and PickCornerLine read the numbers back out of the text, so the line
 * formats must change together with those readers. Outlines, normals, areas and boxes come from
 * the global room model.
 */
#include "views/GeometryCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/Random.h"
#include "core/TextHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/WallTests.h"

namespace telvo {

const char* const NoGeometryErrorsText =
    "No errors detected!\r\n  - no warped surfaces.\r\n  - no overlapping surface.";

namespace {

// LastWallIndex is an index, not a count: 5 means six walls. Without a room the loops over walls
// do nothing.
int32_t WallCount() { return RoomData != nullptr ? RoomData->LastWallIndex + 1 : 0; }

// A corner's user number; the internal one for a corner the numbering does not know.
int32_t UserCorner(int32_t Corner) {
  if (UserCornerNumbers == nullptr) return Corner;
  try {
    return UserCornerNumbers->GetNumber(Corner);
  } catch (const EListError&) {
    return Corner;
  }
}

std::string UserSurface(int32_t Wall) {
  return std::to_string(SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(Wall) : Wall);
}

// Entry 0 of the material rows: deactivated, the transparent material or none assigned.
bool WithoutMaterial(int32_t Wall) { return WallMaterials[static_cast<std::size_t>(Wall)] <= 0; }

double Component(const TSPt3D& P, int Axis) { return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z); }

// Planes match when every coefficient of one equals that of the other, or every one equals its
// negation (the same plane seen from the other side). Comparing the magnitudes one by one would
// also match mirror planes such as (0.6, 0.8, 0) and (0.6, -0.8, 0).
bool SamePlane(const TNormArr& P, const TNormArr& Q) {
  constexpr double Tol = 0.00001;
  // D takes part in both comparisons, so parallel planes at different heights stay apart. (0, 0,
  // 1, -2) and (0, 0, -1, 2) fail Same but pass Opposite, as every sum is 0.
  const std::array<double, 4> a{P.A_, P.B_, P.C_, P.D_}, b{Q.A_, Q.B_, Q.C_, Q.D_};
  bool Same = true, Opposite = true;
  for (std::size_t k = 0; k < 4; ++k) {
    Same = Same && std::fabs(a[k] - b[k]) < Tol;
    Opposite = Opposite && std::fabs(a[k] + b[k]) < Tol;
  }
  return Same || Opposite;
}

bool BoxesOverlap(int32_t i, int32_t j, float Margin) {
  const TSBOX3D& A = WallBoxes[static_cast<std::size_t>(i)];
  const TSBOX3D& B = WallBoxes[static_cast<std::size_t>(j)];
  int Wide = 0;
  for (int Axis = 0; Axis < 3; ++Axis) {
    const double Lo = std::max(Component(A.min, Axis), Component(B.min, Axis));
    const double Hi = std::min(Component(A.max, Axis), Component(B.max, Axis));
    if (Hi < Lo) return false;
    if (Hi - Lo >= Margin) ++Wide;
  }
  // Walls lying flat along one axis have no extent there, so two wide axes are the most they can
  // offer. With a Margin of 0.05, floors spanning x 0 to 2 and 1.97 to 4 share only 0.03 in x and
  // are rejected.
  return Wide >= 2;
}

double DistanceToOutline(const TPt3D& P, int32_t Wall) {
  TCornerArr Points;
  int32_t Last = 0;
  GetWallCornerPoints(Wall, Points, Last);
  double Nearest = HUGE_VAL;
  for (int32_t k = 0; k <= Last; ++k) {
    const TPt3D& A = Points[static_cast<std::size_t>(k)];
    // For k equal to Last this reads entry Last + 1, so the closing edge relies on
    // GetWallCornerPoints repeating the first corner there.
    const TPt3D& B = Points[static_cast<std::size_t>(k + 1)];
    double Dist = 0;
    TPt3D Foot, Closest;
    ClosestPointOnSegment(A, B, B - A, P, Dist, Foot, Closest);
    Nearest = std::min(Nearest, Dist);
  }
  return Nearest;
}

// Every sample is always drawn, so that one pair's outcome never shifts the samples of the next.
bool RandomPointOverlap(int32_t i, int32_t j, float Margin, TRandomGenerator& Random) {
  const bool iSmaller = WallAreas[static_cast<std::size_t>(i)] <= WallAreas[static_cast<std::size_t>(j)];
  // The smaller wall is sampled because a small wall lying on a large one would rarely be hit by
  // points spread over the large one.
  const int32_t S = iSmaller ? i : j, L = iSmaller ? j : i;
  const TSBOX3D& Box = WallBoxes[static_cast<std::size_t>(S)];
  std::array<double, 3> Start{}, Size{};
  for (int Axis = 0; Axis < 3; ++Axis) {
    const double Lo = Component(Box.min, Axis), Hi = Component(Box.max, Axis);
    Start[static_cast<std::size_t>(Axis)] = Lo + Margin;
    // The range runs from Lo + Margin to Hi - Margin. For an extent of 0.06 and a Margin of 0.05
    // Size becomes -0.04, so samples run backwards from Lo + 0.05 to Lo + 0.01 and still fall
    // within the box.
    Size[static_cast<std::size_t>(Axis)] = (Hi - Lo) - 2.0 * Margin;
  }
  const TNormArr& N = WallNorms[static_cast<std::size_t>(S)];
  // Two coordinates are drawn and the third is solved from the plane equation, dividing by the
  // normal's component along the principal axis, which must not be zero. For the plane (0, 0, 1,
  // -2) any x and y give z = 2.
  const int Principal = GetWallPrincipalAxis(S);
  bool Overlap = false;
  for (int32_t n = 0; n < OverlapSamplePoints; ++n) {
    const double r1 = Random.Next(), r2 = Random.Next();
    TPt3D P;
    if (Principal == 0) {
      P.y = Start[1] + r1 * Size[1];
      P.z = Start[2] + r2 * Size[2];
      P.x = -(N.B_ * P.y + N.C_ * P.z + N.D_) / N.A_;
    } else if (Principal == 1) {
      P.x = Start[0] + r1 * Size[0];
      P.z = Start[2] + r2 * Size[2];
      P.y = -(N.A_ * P.x + N.C_ * P.z + N.D_) / N.B_;
    } else {
      P.x = Start[0] + r1 * Size[0];
      P.y = Start[1] + r2 * Size[1];
      P.z = -(N.A_ * P.x + N.B_ * P.y + N.D_) / N.C_;
    }
    // After the first hit the inside tests are skipped while the draws go on. The distance test
    // keeps walls that merely share an edge from counting.
    if (!Overlap && PointInsideWall(P, S) && PointInsideWall(P, L) &&
        DistanceToOutline(P, L) > Margin)
      Overlap = true;
  }
  return Overlap;
}

bool IsInteger(const std::string& Word) {
  if (Word.empty()) return false;
  char* End = nullptr;
  errno = 0;
  const long V = std::strtol(Word.c_str(), &End, 10);
  // The end pointer rejects trailing characters as in 12a, errno catches values beyond long, and
  // the explicit bounds matter where long is wider than 32 bits.
  return End == Word.c_str() + Word.size() && errno == 0 && V >= INT32_MIN && V <= INT32_MAX;
}

std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> W;
  std::size_t p = 0;
  while (p < Line.size()) {
    while (p < Line.size() && std::isspace(static_cast<unsigned char>(Line[p])) != 0) ++p;
    std::size_t q = p;
    while (q < Line.size() && std::isspace(static_cast<unsigned char>(Line[q])) == 0) ++q;
    if (q > p) W.push_back(Line.substr(p, q - p));
    p = q;
  }
  return W;
}

int32_t InternalSurface(const std::string& Text) {
  const std::string T = TrimStr(Text);
  // Checking first means the conversion below cannot overflow int32_t.
  if (!IsInteger(T) || SurfaceStringHash == nullptr) return -1;
  const int32_t n = SurfaceStringHash->GetTelvoNumber(static_cast<int32_t>(std::strtol(T.c_str(), nullptr, 10)));
  return n >= 0 ? n : -1;
}

}  // namespace

float DistanceToPlane(const TPt3D& P, const TNormArr& Plane) {
  const double Norm = std::sqrt(Plane.A_ * Plane.A_ + Plane.B_ * Plane.B_ + Plane.C_ * Plane.C_);
  // Dividing by the normal's length gives a true distance for unnormalized planes too: (0, 0, 2,
  // -4) and a point at z = 5 give (10 - 4) / 2 = 3. The sign tells the side.
  return static_cast<float>((Plane.A_ * P.x + Plane.B_ * P.y + Plane.C_ * P.z + Plane.D_) / Norm);
}

void CheckWarpedSurfaces(float Tolerance, std::vector<std::string>& Findings) {
  const float Limit = Tolerance + 0.00001f;
  TCornerArr Points;
  for (int32_t w = 0; w < WallCount(); ++w) {
    int32_t Last = 0;
    GetWallCornerPoints(w, Points, Last);
    float d = 0;
    for (int32_t k = 0; k <= Last; ++k)
      d = std::max(d, std::fabs(DistanceToPlane(Points[static_cast<std::size_t>(k)],
                                                WallNorms[static_cast<std::size_t>(w)])));
    if (d > Limit) {
      const std::string u = UserSurface(w);
      Findings.push_back(
          "<" + u + ">Warning: Surface " + u + " unacceptably warped (" +
          FloatToStrFixed(1, static_cast<double>(d) * 1000) + " mm)" +
          (WithoutMaterial(w)
               ? " - Note surface deactivated /assigned material 0 or material not assigned."
               : ""));
    }
  }
}

void CheckOverlappingSurfaces(float Margin, std::vector<std::string>& Findings) {
  // A pair that reaches sampling uses a fixed 10000 draws, two per point. Reordering the walls or
  // the filters below therefore changes the samples of later pairs.
  TRandomGenerator Random(OverlapCheckSeed);
  const int32_t n = WallCount();
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j) {
      if (!SamePlane(WallNorms[static_cast<std::size_t>(i)], WallNorms[static_cast<std::size_t>(j)]))
        continue;
      if (!BoxesOverlap(i, j, Margin) || !RandomPointOverlap(i, j, Margin, Random)) continue;
      const std::string ui = UserSurface(i), uj = UserSurface(j);
      Findings.push_back("<" + uj + "," + ui + ">Warning: Surface number " + uj +
                         " overlaps Surface number " + ui +
                         (WithoutMaterial(i) || WithoutMaterial(j)
                              ? " - Note! surface deactivated /assigned material 0."
                              : ""));
    }
}

void CheckDoubledBackCorners(std::vector<std::string>& Findings) {
  TCornerArr Points;
  for (int32_t w = 0; w < WallCount(); ++w) {
    int32_t Last = 0;
    GetWallCornerPoints(w, Points, Last);
    const int32_t Count = Last + 1;
    if (Count < 3) continue;
    const TWallCornerNumbers& Numbers = GetWallCornerNumbers(w, Last);
    for (int32_t k = 2; k <= Count - 1; ++k) {
      TPt3D u, v;
      // Both vectors point towards the middle corner k - 1. A straight run gives a dot product of
      // -1, a right angle 0 and a fold 1: for (0, 0), (2, 0), (1, 0) both are (1, 0).
      NormalizedVector(Points[static_cast<std::size_t>(k - 1)] - Points[static_cast<std::size_t>(k - 2)], u);
      NormalizedVector(Points[static_cast<std::size_t>(k - 1)] - Points[static_cast<std::size_t>(k)], v);
      // An exact 1 is missed at oblique corners by rounding.
      if (DotProduct(u, v) < 1 - 1e-9) continue;
      const int32_t Corner = Numbers[static_cast<std::size_t>(k - 1)];
      const std::string s = UserSurface(w);
      const std::string c = std::to_string(UserCorner(Corner));
      Findings.push_back("<" + s + ">" + " Warning: Surface " + s + ", Point number " + c +
                         " not needed - might hinder proper OpenGL rendering!" + "\r\n" + "   " +
                         std::to_string(k - 2) + ". point in surface)");
    }
  }
}

std::vector<std::string> CheckRoomGeometry() {
  std::vector<std::string> Findings;
  const float Warp = RoomSetup != nullptr ? RoomSetup->MaxWarp : 0.01f;
  const float Overlap = RoomSetup != nullptr ? RoomSetup->MaxWallOverlap : 0.05f;
  CheckWarpedSurfaces(Warp, Findings);
  CheckOverlappingSurfaces(Overlap, Findings);
  CheckDoubledBackCorners(Findings);
  // This line has no angle brackets, so FindingSurfaces returns -1 twice for it.
  if (Findings.empty()) Findings.emplace_back(NoGeometryErrorsText);
  return Findings;
}

TFindingSurfaces FindingSurfaces(const std::string& Finding) {
  TFindingSurfaces F;
  const std::size_t Open = Finding.find('<'), Close = Finding.find('>');
  if (Open == std::string::npos || Close == std::string::npos || Close < Open) return F;
  const std::string Inside = Finding.substr(Open + 1, Close - Open - 1);
  const std::size_t Comma = Inside.find(',');
  if (Comma == std::string::npos) {
    F.Number1 = InternalSurface(Inside);
  } else {
    F.Number1 = InternalSurface(Inside.substr(0, Comma));
    F.Number2 = InternalSurface(Inside.substr(Comma + 1));
  }
  return F;
}

std::vector<std::string> SurfaceCornerLines(int32_t Number1, int32_t Number2) {
  std::vector<std::string> Lines;
  // Corners are held relative to the room box, so its minimum is added back for the coordinates
  // shown.
  const TPt3D Min = RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D();
  for (int Which = 0; Which < 2; ++Which) {
    const int32_t w = Which == 0 ? Number1 : Number2;
    if (w >= 0 && w < WallCount()) {
      Lines.push_back("Corners in surface no. " + UserSurface(w));
      int32_t Last = 0;
      const TWallCornerNumbers& Numbers = GetWallCornerNumbers(w, Last);
      for (int32_t k = 0; k <= Last; ++k) {
        const int32_t c = Numbers[static_cast<std::size_t>(k)];
        const int32_t User = UserCorner(c);
        const TSPt3D& P = Corners[static_cast<std::size_t>(c)];
        // A number above the limit is replaced by words, and a line that starts with a word is one
        // PickCornerLine refuses.
        Lines.push_back((User <= TelvoInternalPointLimit ? std::to_string(User) + "  "
                                                         : std::string("Internal point ")) +
                        PointToStr(2, P.x + Min.x, P.y + Min.y, P.z + Min.z));
      }
    }
    // The blank is added even when Number1 names no wall, so the list is never empty.
    if (Which == 0) Lines.emplace_back();
  }
  return Lines;
}

TCornerPick PickCornerLine(const std::vector<std::string>& Lines, int Line) {
  if (Line < 0 || Line >= static_cast<int>(Lines.size())) return {};
  const std::vector<std::string> W = Words(Lines[static_cast<std::size_t>(Line)]);
  if (W.empty() || !IsInteger(W.front())) return {};
  for (int h = Line - 1; h >= 0; --h) {
    const std::vector<std::string> H = Words(Lines[static_cast<std::size_t>(h)]);
    if (H.empty() || !IsInteger(H.back())) continue;
    const int32_t Surface = InternalSurface(H.back());
    if (Surface < 0) return {};
    return {Surface, Line - h - 1};
  }
  return {};
}

}  // namespace telvo
