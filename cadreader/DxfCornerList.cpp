/*
 * Merges imported points into numbered corners and keeps a bounding box in metres. A new point is
 * compared with the corners in its own and the adjoining grid cells; it either joins one, where a
 * distinct position is kept for later, or founds another. Averaging then moves the merged corners
 * and rebuilds the box, from which the size queries are answered. The grid keeps the cells of the
 * founding points, so points have to be added before corners are averaged, turned or shifted.
 */
#include "cadreader/DxfCornerList.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/MessageDlg.h"

namespace telvo::cadreader {

namespace {

// floor(V) as a grid index; values beyond the 32-bit range (damaged files) share the outermost
// cells instead of overflowing.
int32_t CellIndex(long double V) {
  if (std::isnan(V)) return 0;
  const long double F = std::floor(V);
  // Two below the maximum leaves room for the step of one to a neighbouring cell.
  constexpr long double Lim = std::numeric_limits<int32_t>::max() - 2;
  return static_cast<int32_t>(std::clamp(F, -Lim, Lim));
}

// The largest difference on one axis, which makes the margin a cube like the grid cells and
// matches the one-cell search around a point.
double ChebyshevDistance(const TDxfPt3D& A, const TDxfPt3D& B) {
  return std::max({std::fabs(A.x - B.x), std::fabs(A.y - B.y), std::fabs(A.z - B.z)});
}

}  // namespace

TDxfCornerList::TDxfCornerList(double APointMargin, double AScaleFactor)
    : PointMargin(APointMargin),
      ScaleFactor(AScaleFactor),
      ScaleFactorString(" "),
      IntPtfactor(static_cast<float>(1.0 / APointMargin)) {
  ResetBox();
  for (const TUnitName& U : UnitNames) {
    if (std::fabs(U.Factor - AScaleFactor) < 0.001) {
      ScaleFactorString = U.Name;
      break;
    }
  }
}

void TDxfCornerList::ResetBox() {
  Aabb.min = {1e20, 1e20, 1e20};
  Aabb.max = {-1e20, -1e20, -1e20};
}

// With a margin of 0.05 the factor is 20: x = 0.12 gives 2.4, cell 2, and x = -0.01 gives -0.2,
// cell -1.
TIntPt3D TDxfCornerList::KeyOf(const TDxfPt3D& P) const {
  const long double F = IntPtfactor;
  return {CellIndex(P.x * F), CellIndex(P.y * F), CellIndex(P.z * F)};
}

void TDxfCornerList::SetFailure(bool Value) {
  if (Value && !Ffailure) {
    Ffailure = true;
    ShowMessageDlg("TDxfCornerList.SetFailure warning : Telvo about to break!",
                   TMsgDlgType::mtWarning, mbOK);
  }
}

int32_t TDxfCornerList::AddPointIfNotThere(const TDxfPt3D& APoint3D, bool DoScale) {
  return AddPointInMetresIfNotThere(DoScale ? APoint3D * ScaleFactor : APoint3D);
}

int32_t TDxfCornerList::AddPointInMetresIfNotThere(const TDxfPt3D& P) {
  Aabb.min = {std::min(Aabb.min.x, P.x), std::min(Aabb.min.y, P.y), std::min(Aabb.min.z, P.z)};
  Aabb.max = {std::max(Aabb.max.x, P.x), std::max(Aabb.max.y, P.y), std::max(Aabb.max.z, P.z)};
  const TIntPt3D K = KeyOf(P);
  ListOfNeigCornerNo.clear();
  for (int32_t I = -1; I <= 1; ++I)
    for (int32_t J = -1; J <= 1; ++J)
      for (int32_t L = -1; L <= 1; ++L) {
        const auto It = DictOfTIntPt3DToCornerNo.find({K.x + I, K.y + J, K.z + L});
        if (It != DictOfTIntPt3DToCornerNo.end()) ListOfNeigCornerNo.push_back(It->second);
      }
  // The cells are visited in spatial order; sorting makes the lowest corner number win.
  std::sort(ListOfNeigCornerNo.begin(), ListOfNeigCornerNo.end());
  for (int32_t N : ListOfNeigCornerNo) {
    // Measured from the founding point, not from a running mean, so a corner does not drift while
    // points arrive.
    const double D = ChebyshevDistance(P, GetPoint(N));
    if (!(D < PointMargin)) continue;
    if (D < PointMarginEquality) return N;
    TCoordinatesArray& Extra = FExtraMasters[N];
    for (const TDxfPt3D& M : Extra)
      if (ChebyshevDistance(P, M) < PointMarginEquality) return N;
    Extra.push_back(P);
    return N;
  }
  const int32_t New = Count();
  // Rounding at a cell border can leave the cell taken by a corner that is not within the margin;
  // the point then becomes a corner of its own outside the grid.
  if (DictOfTIntPt3DToCornerNo.count(K) != 0)
    SetFailure(true);
  else
    DictOfTIntPt3DToCornerNo.emplace(K, New);
  FPoints.push_back(P);
  return New;
}

// A corner at x = 1.00 that took in 1.02 and 1.04 moves to 3.06 / 3 = 1.02. Run it once: the
// merged points are kept, so another call would move the corners again.
void TDxfCornerList::AverageMastersForFinalDxfCornerList() {
  for (const auto& [N, Extra] : FExtraMasters) {
    if (Extra.empty()) continue;
    TDxfPt3D Sum = GetPoint(N);
    for (const TDxfPt3D& M : Extra) Sum = Sum + M;
    SetPoint(N, Sum * (1.0 / static_cast<double>(Extra.size() + 1)));
  }
  ResetBox();
  for (const TDxfPt3D& P : FPoints) {
    Aabb.min = {std::min(Aabb.min.x, P.x), std::min(Aabb.min.y, P.y), std::min(Aabb.min.z, P.z)};
    Aabb.max = {std::max(Aabb.max.x, P.x), std::max(Aabb.max.y, P.y), std::max(Aabb.max.z, P.z)};
  }
}

// The letters after cs name the old axes that feed x, y and z in turn, and the signs apply to the
// new axes: (1, 2, 3) with csYZX and InvertX becomes (-2, 3, 1).
void TDxfCornerList::ChangeCoordSys(TCoordSys CoordSys, bool InvertX, bool InvertY,
                                    bool InvertZ) {
  for (TDxfPt3D& P : FPoints) {
    TDxfPt3D Q = P;
    switch (CoordSys) {
      case csXZY: Q = {P.x, P.z, P.y}; break;
      case csYXZ: Q = {P.y, P.x, P.z}; break;
      case csYZX: Q = {P.y, P.z, P.x}; break;
      case csZXY: Q = {P.z, P.x, P.y}; break;
      case csZYX: Q = {P.z, P.y, P.x}; break;
      default: break;
    }
    if (InvertX) Q.x = -Q.x;
    if (InvertY) Q.y = -Q.y;
    if (InvertZ) Q.z = -Q.z;
    P = Q;
  }
}

void TDxfCornerList::AdjustBy(const TDxfPt3D& V) {
  for (TDxfPt3D& P : FPoints) P = P + V;
  Aabb.min = Aabb.min + V;
  Aabb.max = Aabb.max + V;
}

float TDxfCornerList::MaxAbsCoordinate() const {
  auto Largest = [](const TDxfPt3D& P) {
    return std::max({std::fabs(P.x), std::fabs(P.y), std::fabs(P.z)});
  };
  return static_cast<float>(std::max(Largest(Aabb.min), Largest(Aabb.max)));
}

// Y wins a tie with X, and Z has to be strictly larger. With no points the inverted box gives a
// negative extent.
float TDxfCornerList::LargestExtent(int& Axis) const {
  const double Dx = Aabb.max.x - Aabb.min.x, Dy = Aabb.max.y - Aabb.min.y,
               Dz = Aabb.max.z - Aabb.min.z;
  Axis = Dy >= Dx ? 1 : 0;
  double Largest = std::max(Dx, Dy);
  if (Dz > Largest) {
    Axis = 2;
    Largest = Dz;
  }
  return static_cast<float>(Largest);
}

}  // namespace telvo::cadreader
