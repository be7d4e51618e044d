/*
 * Lays a grid of positions round one item and puts a copy of the item at each point that is kept.
 * The geometry step touches no list: it returns a vector whose element 0 is the item itself. The
 * copying step takes that vector, starts at element 1 and adds to the global receiver or source
 * list. Copying checks no limit of its own, so the budget from MaxTabulationPoints has to go into
 * the geometry step.
 */
#include "sources/SourceTabulation.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "calc/RayProcs.h"
#include "room/RoomModel.h"
#include "sources/SourceEditing.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

int Sign(double X) { return X > 0 ? 1 : (X < 0 ? -1 : 0); }

bool InsideBox(const TPt3D& P, const TPt3D& Lo, const TPt3D& Hi) {
  return P.x >= Lo.x && P.x <= Hi.x && P.y >= Lo.y && P.y <= Hi.y && P.z >= Lo.z && P.z <= Hi.z;
}

}  // namespace

// The horizontal grid raises its points by a tangent, which grows without bound towards 90
// degrees. TabulationPoints does not apply the limit itself.
double TabulationElevationLimit(bool Projected) { return Projected ? 90.0 : 60.0; }

double HeightAboveSurfaceBelow(const TRayGeometry& Geometry, const TPt3D& BoxMin, const TPt3D& AbsPosition) {
  TDoubleReflPath Hit;
  double Dist = NoSurfaceBelowHeight;
  if (!Geometry.FindNextWallHit(-1, AbsPosition - BoxMin, TPt3D(0, 0, -1), Hit, Dist)) return NoSurfaceBelowHeight;
  return Dist;
}

int MaxTabulationPoints(TEditType Kind, int SourceCount) {
  // With 998 sources two copies still fit; from 1000 on the result is zero or negative, which
  // TabulationPoints takes as no budget.
  return Kind == TEditType::edReceiver ? 10000 : 1000 - SourceCount;
}

std::vector<TPt3D> TabulationPoints(const TTabulationSettings& S, const TPt3D& O, double OriginalHeight,
                                    int MaxPointsAllowed, const TPt3D& BoxMin, const TPt3D& BoxMax,
                                    const TRayGeometry* Geometry) {
  std::vector<TPt3D> Points{O};
  int Budget = MaxPointsAllowed;
  const int sx = Sign(S.dx), sy = Sign(S.dy);
  const double az = S.Azimuth * DegToRad, el = S.Elevation * DegToRad;
  const double ca = std::cos(az), sa = std::sin(az);
  for (int i = 0; i < S.Nx; ++i)
    for (int j = 0; j < S.Ny; ++j) {
      // With dx = 2, Nx = 3 and NxOffset = 1, i = 0, 1, 2 give u = -2, 0, 2, and i = 1 is the
      // item's own column.
      if (i == sx * S.NxOffset && j == sy * S.NyOffset) continue;
      if (Budget <= 0) continue;
      --Budget;
      const double u = S.dx * (i - sx * S.NxOffset), v = S.dy * (j - sy * S.NyOffset);
      TPt3D P;
      // Projected spacing is measured along the tilted plane, the other kind along the floor plan.
      // At 60 degrees u = 2 goes 1 m out and 1.73 m up when projected, otherwise 2 m out and 3.46
      // m up.
      if (S.Projected) {
        const double ce = std::cos(el);
        P = TPt3D(O.x + u * ce * ca - v * sa, O.y + u * ce * sa + v * ca, O.z + u * std::sin(el));
      } else {
        P = TPt3D(O.x + u * ca - v * sa, O.y + u * sa + v * ca, O.z + u * std::tan(el));
      }
      if (!InsideBox(P, BoxMin, BoxMax)) continue;
      if (S.KeepRelativeHeight) {
        const double Top = P.z + OriginalHeight;
        if (Top < BoxMin.z || Top > BoxMax.z) continue;
        if (Geometry != nullptr) {
          // The geometry works relative to the box's minimum corner, so BoxMin comes off here and
          // is added back to the height found.
          TPt3D Start = P - BoxMin;
          Start.z += OriginalHeight + S.DropHeight;
          TDoubleReflPath Hit;
          Geometry->FindSurfaceAlongAxis(2, Start, TPt3D(0, 0, -1), Hit);
          const double h = Hit.EndPt.z;
          // Without a usable hit the point stays at its grid height. A hit at 0.5 with BoxMin.z =
          // -1 and OriginalHeight = 1.2 gives 0.7.
          if (Hit.EndSurface >= 0 && h >= 0 && h <= BoxMax.z - BoxMin.z) P.z = h + BoxMin.z + OriginalHeight;
        }
      }
      Points.push_back(P);
    }
  return Points;
}

bool TabulationMakesNothing(const TTabulationSettings& S) {
  return S.Nx < 1 || S.Ny < 1 || (S.dx == 0 && S.dy == 0);
}

std::string TabulationItemString(TEditType Kind, int32_t Number) {
  const char* Name = Kind == TEditType::edReceiver ? "receiver "
                     : Kind == TEditType::edArray  ? "array source "
                                                   : "point source ";
  return Name + std::to_string(Number);
}

int AddTabulatedCopies(TEditType Kind, int32_t Number, const std::vector<TPt3D>& Points) {
  int Made = 0;
  if (Kind == TEditType::edReceiver) {
    if (ReceiverList == nullptr) return 0;
    const int Index = ReceiverList->GetItemNo(Number);
    if (Index < 0) return 0;
    const std::string Description = ReceiverList->Receiver(Index)->Description;
    for (std::size_t k = 1; k < Points.size(); ++k) {
      int32_t New = 1;
      ReceiverList->GetUserNumberToAdd(New);
      // The list keeps its order by number, so the item is looked up afresh for every copy.
      TReceiverPositionObj* R = AddReceiverCopy(*ReceiverList, ReceiverList->GetItemNo(Number), New);
      if (R == nullptr) break;
      R->Description = Description + "#" + std::to_string(k);
      R->AbsPosition = Points[k];
      ++Made;
    }
    return Made;
  }
  if ((Kind != TEditType::edPoint && Kind != TEditType::edArray) || SourceList == nullptr) return 0;
  if (SourceList->GetItemNo(Number) < 0) return 0;
  const std::string Description = SourceList->GetItemWithThisNumber(Number)->Description;
  for (std::size_t k = 1; k < Points.size(); ++k) {
    int32_t New = 1;
    if (!SourceList->GetUserNumberToAdd(New)) break;
    auto* S = dynamic_cast<TAbstractPointSourceObj*>(AddSourceCopy(*SourceList, SourceList->GetItemNo(Number), New));
    if (S == nullptr) break;
    S->Description = Description + "#" + std::to_string(k);
    S->AbsPosition = Points[k];
    if (auto* A = dynamic_cast<TArraySourceObj*>(S)) A->InitRelativeArrayTransducerCoords();
    // The cached draw info holds the position and has to be rebuilt after the move.
    if (auto* P = dynamic_cast<TPointSourceObj*>(S)) P->DrawInfoUpdated = false;
    ++Made;
  }
  return Made;
}

}  // namespace telvo
