/*
 * Turns grid surfaces into a numbered receiver list with neighbour links, and later into surface
 * slopes and cell corners. Both public finders run through Find, which fixes one lattice origin,
 * reserves storage and then, record by record, scans chunks of columns in parallel, counts them
 * serially, and appends and links them in parallel. The serial count gives each column its first
 * receiver number, which keeps the numbering independent of thread scheduling. Walls, boxes and
 * sources come from room globals, so these must not change while a finder runs. The cell corners
 * rely on the spacing and records of the surfaces list passed in, so it must be the one the points
 * came from.
 */
#include "gridmaps/GridReceiverPoints.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// The speed of sound the distance test counts its 0.1 m of travel with.
constexpr double TestSoundSpeed = 344.0;
constexpr double MinTravel = 0.1;

// Lattice positions tested per parallel chunk of columns, about.
constexpr int64_t PositionsPerChunk = 1 << 18;

// The lattice axes of a record: outer u, inner v and the across axis, as 0 = x, 1 = y, 2 = z.
struct TRecordAxes {
  int U, V, Across;
};

// Returns false and leaves Axes untouched for any other coordinate system; callers then skip the
// record. The outer/inner choice fixes the receiver numbering and the meaning of the neighbour
// slots, so swapping U and V would change both.
bool AxesOf(TGridCoordSys Coordsys, TRecordAxes& Axes) {
  switch (Coordsys) {
    case TGridCoordSys::gridCoordZ:
      Axes = {0, 1, 2};
      return true;
    case TGridCoordSys::gridCoordX:
      Axes = {1, 2, 0};
      return true;
    case TGridCoordSys::gridCoordY:
      Axes = {0, 2, 1};
      return true;
  }
  return false;
}

double Coordinate(const TPt3D& P, int Axis) { return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z); }
void SetCoordinate(TPt3D& P, int Axis, double Value) {
  (Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z)) = Value;
}
float BoxCoordinate(const TSPt3D& P, int Axis) { return Axis == 0 ? P.x : (Axis == 1 ? P.y : P.z); }
double PlaneCoefficient(const TNormArr& N, int Axis) {
  return Axis == 0 ? N.A_ : (Axis == 1 ? N.B_ : N.C_);
}

// The across coordinate of the plane at the in-plane coordinates of P.
double AcrossOnPlane(const TNormArr& N, const TRecordAxes& Axes, const TPt3D& P) {
  // Solves A*x + B*y + C*z + D = 0 for the across axis. The across coefficient must not be zero,
  // so a record's axis may not lie within its own wall plane. Only the U and V coordinates of P
  // are read, so its across value need not be set.
  return -(PlaneCoefficient(N, Axes.U) * Coordinate(P, Axes.U) +
           PlaneCoefficient(N, Axes.V) * Coordinate(P, Axes.V) + N.D_) /
         PlaneCoefficient(N, Axes.Across);
}

// Both arrays are checked because the origin search indexes the boxes and the column scan indexes
// the normals with the same number.
bool WallKnown(int32_t Wall) {
  return Wall >= 0 && static_cast<std::size_t>(Wall) < WallNorms.size() &&
         static_cast<std::size_t>(Wall) < WallBoxes.size();
}

// The lattice value k along an axis starting at Origin: the first is always tried, later ones
// only while they lie in (0, Extent].
bool LatticeValue(double Origin, double s, int64_t k, double Extent, double& Value) {
  // Computed from the index rather than by adding s repeatedly, so rounding does not build up and
  // equal k gives equal values in every column and record. The first value must pass even when
  // negative, because the origin lies half a step low: with Origin -0.5 and s 1, k = 0 gives -0.5
  // and k = 1 gives 0.5. Without the exception the scan would end before it began.
  Value = Origin + static_cast<double>(k) * s;
  return k == 0 || (Value > 0 && Value <= Extent);
}

// One point found in a column, before it is appended.
struct TFoundPoint {
  TPt3D P;
  // Inner lattice coordinate, kept because linking compares columns by it. It is stored in single
  // precision, which is why LinkColumn matches with a tolerance.
  float v = 0;
  bool Valid = true;
  bool Clear = true;  // the earliest path of the distance test is unobstructed
};

// The settings shared by the column scans of one Find call. They are complete before the parallel
// loops start and only read there, so no locking is needed.
struct TScan {
  bool OnlyReceiversWithDirectSound = false;
  int32_t JobNo = 0;
  bool WithMesh = false;
  const TRayGeometry* Geometry = nullptr;
  double s = 0;
  double Origin[3] = {0, 0, 0};
  // Size of the room box per axis. Stored coordinates start at the box's lower corner, so this is
  // also the highest coordinate allowed.
  double Extent[3] = {0, 0, 0};
};

// The points of one column (outer value u) of a record, in inner order.
void ScanColumn(const TScan& Scan, int32_t Wall, float Height, const TRecordAxes& Axes, double u,
                std::vector<TFoundPoint>& Column) {
  const TNormArr& N = WallNorms[static_cast<std::size_t>(Wall)];
  const double ExtentAcross = Scan.Extent[Axes.Across];
  double v = 0;
  for (int64_t m = 0; LatticeValue(Scan.Origin[Axes.V], Scan.s, m, Scan.Extent[Axes.V], v); ++m) {
    TPt3D P;
    SetCoordinate(P, Axes.U, u);
    SetCoordinate(P, Axes.V, v);
    double Across = AcrossOnPlane(N, Axes, P);
    SetCoordinate(P, Axes.Across, Across);
    // Tested on the surface itself, before the height is added, since the raised point no longer
    // lies in the wall plane. The scan continues after a miss because a wall's outline can be left
    // and entered again along one column.
    if (!PointInsideWall(P, Wall)) continue;
    // The height moves the point along the axis, not along the normal.
    Across += static_cast<double>(Height);
    SetCoordinate(P, Axes.Across, Across);
    TFoundPoint F;
    F.P = P;
    F.v = static_cast<float>(v);
    // Without a job the defaults stay, valid and clear, so both filters below let the point pass.
    // With a job but no source list the delay stays at its maximum: the point counts as far enough
    // away but not as clear, and is dropped when direct sound is required.
    if (Scan.JobNo != 0) {
      double t = std::numeric_limits<double>::max();
      bool Clear = false;
      if (SourceList != nullptr)
        t = SourceList->MinSourceReceiverDelay(Scan.JobNo, P, Clear, Scan.Geometry);
      F.Clear = Clear;
      // A delay of 0.2 ms is 0.069 m of travel and fails; 0.3 ms is 0.103 m and passes.
      F.Valid = t * TestSoundSpeed >= MinTravel;  // false for NaN
    }
    // The negated form also drops a NaN coordinate, which a plain pair of outside tests would let
    // through.
    if (!(Across >= 0 && Across <= ExtentAcross)) continue;
    if (Scan.OnlyReceiversWithDirectSound && !F.Clear) continue;
    // With a mesh the failing point is kept and only flagged, so the lattice has no hole there and
    // its neighbours stay linked.
    if (!Scan.WithMesh && !F.Valid) continue;
    Column.push_back(F);
  }
}

// Links the points of column B to each other and to the previous column C.
void LinkColumn(const std::vector<TRNAndCoord>& B, const std::vector<TRNAndCoord>& C, double s,
                TConnectivityTable& T4, TConnectivityTable8Neig& T8) {
  // One hundredth of a step: wide enough for single-precision rounding, far too narrow to confuse
  // neighbouring lattice values.
  const float tol = static_cast<float>(0.01 * s);
  const auto Slot4 = [&](int32_t R) -> auto& { return T4[static_cast<std::size_t>(R)]; };
  const auto Slot8 = [&](int32_t R) -> auto& { return T8[static_cast<std::size_t>(R)]; };
  for (std::size_t i = 0; i + 1 < B.size(); ++i) {
    const TRNAndCoord& L = B[i];
    const TRNAndCoord& H = B[i + 1];
    // Neighbours in the list need not be neighbours on the lattice, since points between them may
    // have been dropped. With s = 0.5, 1.25 and 1.75 are linked, while 1.25 and 2.25 are not.
    if (std::fabs(static_cast<double>(L.Coord) + s - static_cast<double>(H.Coord)) < tol) {
      Slot4(L.RN)[3] = Slot8(L.RN)[3] = H.RN;
      Slot4(H.RN)[1] = Slot8(H.RN)[1] = L.RN;
    }
  }
  if (C.empty()) return;
  // Both columns ascend. Entries of C more than a step (and some tolerance) below b can match
  // nothing, for this b or any later one, so the walk starts past them.
  std::size_t First = 0;
  // Each link is written from both ends, so the tables stay symmetric. With s = 1 and b at 3.5, an
  // entry of C at 2.5 becomes b's slot 8, one at 3.5 its slot 4 and one at 4.5 its slot 7, with b
  // entered in their slots 6, 2 and 5. An entry at 5.5 lies beyond 1.5 steps and ends the walk.
  for (const TRNAndCoord& b : B) {
    const double vb = b.Coord;
    while (First < C.size() && static_cast<double>(C[First].Coord) < vb - s - 2.0 * tol) ++First;
    for (std::size_t i = First; i < C.size(); ++i) {
      const TRNAndCoord& c = C[i];
      const double vc = c.Coord;
      if (std::fabs(vb - vc - s) < tol) {
        Slot8(b.RN)[8] = c.RN;
        Slot8(c.RN)[6] = b.RN;
      } else if (std::fabs(vb - vc) < tol) {
        Slot4(b.RN)[4] = Slot8(b.RN)[4] = c.RN;
        Slot4(c.RN)[2] = Slot8(c.RN)[2] = b.RN;
      } else if (std::fabs(vb - vc + s) < tol) {
        Slot8(b.RN)[7] = c.RN;
        Slot8(c.RN)[5] = b.RN;
      } else if (vc > vb + 1.5 * s) {
        break;
      }
    }
  }
}

}  // namespace

void TGridReceiverPointList::AddPoint(const TPt3D& APoint3D, int32_t ASurface, int32_t ItemNo) {
  FItems.push_back({TSPt3D(APoint3D), true, ASurface, ItemNo});
}

void TGridReceiverPointList::AddPointWithValidity(const TPt3D& APoint3D, bool isValid,
                                                  int32_t ASurface, int32_t ItemNo) {
  FItems.push_back({TSPt3D(APoint3D), isValid, ASurface, ItemNo});
}

std::vector<TSPt3D> TGridReceiverPointList::Positions() const {
  std::vector<TSPt3D> P;
  P.reserve(FItems.size());
  for (const TGridReceiverPoint& I : FItems) P.push_back(I.Point);
  return P;
}

// Also asks for the memory back, which clear alone would keep. ReceiversFound is left as it is, so
// after a completed run a finder fills the list again only once the caller has set the flag to
// False.
void TGridReceiverPointList::Clear() {
  FItems.clear();
  FItems.shrink_to_fit();
}

int32_t TGridReceiverPointList::FindGridReceivers(bool OnlyReceiversWithDirectSound, int32_t JobNo,
                                                  const TGridSurfacesList& LocalGridSurfacesList,
                                                  bool& DirectSountFoundAtAllReceivers,
                                                  const TRayGeometry* Geometry) {
  return Find(OnlyReceiversWithDirectSound, JobNo, LocalGridSurfacesList,
              DirectSountFoundAtAllReceivers, Geometry, false, nullptr, nullptr);
}

int32_t TGridReceiverPointList::FindGridReceiversWithMesh(
    bool OnlyReceiversWithDirectSound, int32_t JobNo,
    const TGridSurfacesList& LocalGridSurfacesList, bool& DirectSountFoundAtAllReceivers,
    TConnectivityTable& RToRConnectivityTable, TConnectivityTable8Neig& ConnectivityTable8Neig,
    const TRayGeometry* Geometry) {
  // Any former content of the two tables is discarded when the run starts.
  return Find(OnlyReceiversWithDirectSound, JobNo, LocalGridSurfacesList,
              DirectSountFoundAtAllReceivers, Geometry, true, &RToRConnectivityTable,
              &ConnectivityTable8Neig);
}

int32_t TGridReceiverPointList::Find(bool OnlyReceiversWithDirectSound, int32_t JobNo,
                                     const TGridSurfacesList& List,
                                     bool& DirectSountFoundAtAllReceivers,
                                     const TRayGeometry* Geometry, bool WithMesh,
                                     TConnectivityTable* Table4, TConnectivityTable8Neig* Table8) {
  // This return comes before anything is written, so the caller's flag and tables keep their
  // former content.
  if (ReceiversFound || List.Count() == 0 || RoomData == nullptr) return 0;
  DirectSountFoundAtAllReceivers = false;
  TConnectivityTable Own4;
  TConnectivityTable8Neig Own8;
  TConnectivityTable& T4 = Table4 != nullptr ? *Table4 : Own4;
  TConnectivityTable8Neig& T8 = Table8 != nullptr ? *Table8 : Own8;
  T4.clear();
  T8.clear();

  TScan Scan;
  Scan.OnlyReceiversWithDirectSound = OnlyReceiversWithDirectSound;
  Scan.JobNo = JobNo;
  Scan.WithMesh = WithMesh;
  Scan.Geometry = Geometry;
  Scan.s = List.Params.ReceiverSpacing;
  // A spacing that is not a positive number would never leave the lattice.
  if (!(Scan.s > 0) || !std::isfinite(Scan.s)) return 0;
  for (int a = 0; a < 3; ++a)
    Scan.Extent[a] = Coordinate(RoomData->RoomBoxMax, a) - Coordinate(RoomData->RoomBoxMin, a);

  // The lattice origin: centred in the records' common box (older layout) or at its lowest
  // corner (current layout), then half a step lower.
  if (List.FIsTelvo14Grid) {
    float Min[3], Max[3];
    for (int a = 0; a < 3; ++a) {
      Min[a] = std::numeric_limits<float>::infinity();
      Max[a] = -std::numeric_limits<float>::infinity();
    }
    for (int32_t i = 0; i < List.Count(); ++i) {
      const int32_t Wall = List.Get(i)->Data.SurfaceNumber;
      // When no wall is known the origin stays meaningless, which does no harm: the same test
      // skips those records before the origin is used.
      if (!WallKnown(Wall)) continue;
      const TSBOX3D& Box = WallBoxes[static_cast<std::size_t>(Wall)];
      for (int a = 0; a < 3; ++a) {
        Min[a] = std::min(Min[a], BoxCoordinate(Box.min, a));
        Max[a] = std::max(Max[a], BoxCoordinate(Box.max, a));
      }
    }
    const float sf = static_cast<float>(Scan.s);
    for (int a = 0; a < 3; ++a) {
      const float X = Max[a] - Min[a];
      // The part of the box that whole steps do not cover, split evenly between both ends. For a
      // box from 0 to 5.3 and s = 1 the rest is 0.3 and the origin, after the half step below, is
      // -0.34. Points then fall at 0.66 to 4.66, leaving margins of 0.66 and 0.64.
      const float Rest = X - sf * std::trunc(X / sf);
      Scan.Origin[a] = static_cast<double>(Min[a] + Rest / 2 + 0.01f);
    }
  } else {
    for (double& O : Scan.Origin) O = 1e20;
    for (int32_t i = 0; i < List.Count(); ++i) {
      const int32_t Wall = List.Get(i)->Data.SurfaceNumber;
      if (!WallKnown(Wall)) continue;
      const TSBOX3D& Box = WallBoxes[static_cast<std::size_t>(Wall)];
      for (int a = 0; a < 3; ++a)
        Scan.Origin[a] = std::min(Scan.Origin[a], static_cast<double>(BoxCoordinate(Box.min, a)));
    }
  }
  // Places cell edges rather than cell centres on the starting corner: in the current layout a box
  // minimum of 2 with s = 1 gives 1.5, 2.5 and so on, and the cell around 2.5 begins at 2.
  for (double& O : Scan.Origin) O -= Scan.s / 2;

  // Shared exit for a full run and for one stopped at the limit; it leaves the tables as long as
  // the list even when no record added a point.
  const auto Stop = [&] {
    if (WithMesh) {
      T4.resize(FItems.size());
      T8.resize(FItems.size());
    }
    return Count();
  };

  // Room for every lattice position the records scan (up to the limit), so that the list and
  // the tables never move while they fill.
  const auto Values = [&](int Axis) {
    int64_t n = 0;
    double Value = 0;
    // Counting ends just past the limit, so a tiny spacing costs bounded time here and the product
    // of two counts fits in 64 bits.
    while (n <= ReceiverLimit &&
           LatticeValue(Scan.Origin[Axis], Scan.s, n, Scan.Extent[Axis], Value))
      ++n;
    return n;
  };
  int64_t Positions = 0;
  for (int32_t Item = 0; Item < List.Count(); ++Item) {
    TRecordAxes Axes{};
    if (AxesOf(List.Get(Item)->Data.Coordsys, Axes) &&
        WallKnown(List.Get(Item)->Data.SurfaceNumber))
      Positions = std::min(Positions + Values(Axes.U) * Values(Axes.V), int64_t{ReceiverLimit} + 1);
  }
  FItems.reserve(static_cast<std::size_t>(Positions));
  if (WithMesh) {
    T4.reserve(static_cast<std::size_t>(Positions));
    T8.reserve(static_cast<std::size_t>(Positions));
  }

  for (int32_t Item = 0; Item < List.Count(); ++Item) {
    const TGridFileRecord Rec = List.Get(Item)->Data;
    TRecordAxes Axes{};
    if (!AxesOf(Rec.Coordsys, Axes) || !WallKnown(Rec.SurfaceNumber)) continue;
    // Columns are scanned in parallel chunks, then appended and linked in parallel, each point
    // at the place and with the links that scanning them one after the other gives.
    const double InnerSpan = Scan.Extent[Axes.V] - Scan.Origin[Axes.V];
    // Upper estimate of the positions per column. With a span of 10 and s = 0.1 it is 101, which
    // gives chunks of 2595 columns; the clamps keep a chunk between 16 and 65536 columns.
    const double InnerCount = std::clamp(InnerSpan / Scan.s + 1, 1.0, 1e9);
    const auto ChunkColumns = static_cast<std::size_t>(
        std::clamp(static_cast<double>(PositionsPerChunk) / InnerCount, 16.0, 65536.0));
    std::vector<double> Outer;
    std::vector<std::vector<TFoundPoint>> Columns;
    std::vector<TFoundPoint>
        Previous;  // the last column of the chunk before, a record's first: none
    int64_t PreviousBase = 0;
    int64_t k = 0;
    bool More = true;
    while (More) {
      Outer.clear();
      double u = 0;
      while (Outer.size() < ChunkColumns) {
        // k carries on from chunk to chunk, so the columns of a record form one unbroken sequence.
        if (!LatticeValue(Scan.Origin[Axes.U], Scan.s, k, Scan.Extent[Axes.U], u)) {
          More = false;
          break;
        }
        Outer.push_back(u);
        ++k;
      }
      const std::size_t n = Outer.size();
      // The columns must start out empty because ScanColumn appends to them.
      Columns.assign(n, {});
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& R) {
            for (std::size_t c = R.begin(); c != R.end(); ++c)
              ScanColumn(Scan, Rec.SurfaceNumber, Rec.Height, Axes, Outer[c], Columns[c]);
          });

      // The first receiver number of each column, and the column in which the list passes its
      // limit: that one is appended up to the first point too many and not linked.
      std::vector<int64_t> Base(n + 1);
      int64_t Total = Count();
      // Example with a limit of 10, 6 points in the list and columns of 3, 4 and 2 points: the
      // bases are 6, 9 and 13, and column 1 crosses because the total reaches 13. Take is 11 and
      // two columns are appended, with 3 and 2 points.
      std::size_t Crossing = n;
      for (std::size_t c = 0; c < n; ++c) {
        Base[c] = Total;
        Total += static_cast<int64_t>(Columns[c].size());
        if (Crossing == n && Total > ReceiverLimit) Crossing = c;
      }
      const int64_t Take = Crossing < n ? int64_t{ReceiverLimit} + 1 : Total;
      const std::size_t Appended = std::min(Crossing + 1, n);
      // May be called only for columns below Appended; beyond the crossing column the base can
      // exceed Take and the unsigned result would be huge.
      const auto Points = [&](std::size_t c) {
        return static_cast<std::size_t>(
            std::min(Base[c] + static_cast<int64_t>(Columns[c].size()), Take) - Base[c]);
      };
      // Points of a run without a job are clear by default, so without this test such a run would
      // report direct sound.
      if (JobNo != 0)
        for (std::size_t c = 0; c < Appended && !DirectSountFoundAtAllReceivers; ++c)
          for (std::size_t i = 0; i < Points(c); ++i)
            if (Columns[c][i].Clear) {
              DirectSountFoundAtAllReceivers = true;
              break;
            }

      // Sized before the parallel loop, so that each task writes only to its own existing entries
      // and nothing is reallocated meanwhile.
      FItems.resize(static_cast<std::size_t>(Take));
      if (WithMesh) {
        T4.resize(FItems.size());
        T8.resize(FItems.size());
      }
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, Appended),
          [&](const tbb::blocked_range<std::size_t>& R) {
            for (std::size_t c = R.begin(); c != R.end(); ++c)
              for (std::size_t i = 0; i < Points(c); ++i) {
                const TFoundPoint& F = Columns[c][i];
                const auto r = static_cast<std::size_t>(Base[c]) + i;
                FItems[r] = {TSPt3D(F.P), !WithMesh || F.Valid, Rec.SurfaceNumber, Item};
                if (WithMesh) {
                  // A receiver that is its own neighbour means there is none. All rows must be
                  // filled before linking starts, as a column also writes into the rows of the
                  // column before it; merging the two loops could wipe out finished links.
                  T4[r].Fill(static_cast<int32_t>(r));
                  T8[r].Fill(static_cast<int32_t>(r));
                }
              }
          });
      if (WithMesh) {
        // Each column links itself and to the column before it; the slots each one sets are its
        // own, so the columns may link at once.
        const auto Entries = [](const std::vector<TFoundPoint>& Column, int64_t First) {
          std::vector<TRNAndCoord> L(Column.size());
          for (std::size_t i = 0; i < Column.size(); ++i)
            L[i] = {static_cast<int32_t>(First + static_cast<int64_t>(i)), Column[i].v};
          return L;
        };
        // Leaves out the crossing column, whose scanned points may have no rows in the tables.
        const std::size_t Linked = std::min(Crossing, n);
        // A column sets slots 1, 3, 4, 7 and 8 in its own rows and slots 2, 5 and 6 in those of
        // the previous column, so two tasks meeting at one row touch different slots.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, Linked),
                          [&](const tbb::blocked_range<std::size_t>& R) {
                            for (std::size_t c = R.begin(); c != R.end(); ++c)
                              LinkColumn(Entries(Columns[c], Base[c]),
                                         c == 0 ? Entries(Previous, PreviousBase)
                                                : Entries(Columns[c - 1], Base[c - 1]),
                                         Scan.s, T4, T8);
                          });
      }
      if (Crossing < n) return Stop();
      // A chunk is empty when the previous one ended exactly at the last column; there is then no
      // last column to keep.
      if (n > 0) {
        Previous = std::move(Columns[n - 1]);
        PreviousBase = Base[n - 1];
      }
    }
  }
  ReceiversFound = true;
  return Stop();
}

void CalcGridSurfaceSlopes(const TGridSurfacesList& LocalGridSurfacesList) {
  const auto n = static_cast<std::size_t>(LocalGridSurfacesList.Count());
  // Skipped records keep slope 0, so the arrays stay indexed by record number.
  GridSurfaceValuesX.assign(n, 0);
  GridSurfaceValuesY.assign(n, 0);
  GridSurfaceValuesZ.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const TGridFileRecord Rec = LocalGridSurfacesList.Get(static_cast<int32_t>(i))->Data;
    TRecordAxes Axes{};
    if (!AxesOf(Rec.Coordsys, Axes) || !WallKnown(Rec.SurfaceNumber)) continue;
    const TNormArr& N = WallNorms[static_cast<std::size_t>(Rec.SurfaceNumber)];
    const auto At = [&](double u, double v) {
      TPt3D P;
      SetCoordinate(P, Axes.U, u);
      SetCoordinate(P, Axes.V, v);
      return AcrossOnPlane(N, Axes, P);
    };
    // The plane is linear, so the difference over one metre is the exact slope. For a surface z =
    // 0.5 * x the values are 0.5 along x and 0 along y.
    const double Zero = At(0, 0);
    std::vector<double>* Slope[3] = {&GridSurfaceValuesX, &GridSurfaceValuesY, &GridSurfaceValuesZ};
    (*Slope[Axes.U])[i] = At(1, 0) - Zero;
    (*Slope[Axes.V])[i] = At(0, 1) - Zero;
  }
}

TReceiversCornersArray TGridReceiverPointList::CalcRectSquareArray(
    const TGridSurfacesList& LocalGridSurfacesList, int32_t ReceiverNo) const {
  // Overwrites the global slope arrays, although the method itself is const.
  CalcGridSurfaceSlopes(LocalGridSurfacesList);
  TReceiversCornersArray Cells(static_cast<std::size_t>(std::max(ReceiverNo, 0)));
  const double e = LocalGridSurfacesList.Params.ReceiverSpacing / 2;
  const std::size_t n = std::min(Cells.size(), FItems.size());
  for (std::size_t r = 0; r < n; ++r) {
    const TGridReceiverPoint& R = FItems[r];
    int32_t Item = -1;
    // The first record with the point's surface number supplies axes and slopes, not the record
    // stored with the point. The height needs no correction, as the point already includes it and
    // a shift leaves the slopes unchanged.
    for (int32_t i = 0; i < LocalGridSurfacesList.Count(); ++i)
      if (LocalGridSurfacesList.Get(i)->Data.SurfaceNumber == R.SurfNumber) {
        Item = i;
        break;
      }
    if (Item < 0) continue;
    const auto I = static_cast<std::size_t>(Item);
    const double X = GridSurfaceValuesX[I], Y = GridSurfaceValuesY[I], Z = GridSurfaceValuesZ[I];
    const double x = R.Point.x, y = R.Point.y, z = R.Point.z;
    const auto S = [](double a, double b, double c) {
      return TSPt3D(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
    };
    // The corners run round the cell, so successive ones share an edge. For a point (2, 3, 1) with
    // e = 0.5, X = 0.5 and Y = 0 they are (1.5, 2.5, 0.75), (2.5, 2.5, 1.25), (2.5, 3.5, 1.25) and
    // (1.5, 3.5, 0.75).
    std::array<TSPt3D, 4>& K = Cells[r];
    switch (LocalGridSurfacesList.Get(Item)->Data.Coordsys) {
      case TGridCoordSys::gridCoordZ:
        K = {S(x - e, y - e, z - e * (X + Y)), S(x + e, y - e, z + e * (X - Y)),
             S(x + e, y + e, z + e * (X + Y)), S(x - e, y + e, z - e * (X - Y))};
        break;
      case TGridCoordSys::gridCoordX:
        K = {S(x - e * (Y + Z), y - e, z - e), S(x - e * (Y - Z), y - e, z + e),
             S(x + e * (Y + Z), y + e, z + e), S(x + e * (Y - Z), y + e, z - e)};
        break;
      case TGridCoordSys::gridCoordY:
        K = {S(x - e, y - e * (X + Z), z - e), S(x + e, y + e * (X - Z), z - e),
             S(x + e, y + e * (X + Z), z + e), S(x - e, y - e * (X - Z), z + e)};
        break;
    }
  }
  return Cells;
}

// Clearing alone would keep the capacity, which is large after a big grid; shrinking asks the
// library to release it.
void FreeConnectivityTable(TConnectivityTable& Table) {
  Table.clear();
  Table.shrink_to_fit();
}

void FreeConnectivityTable8Neig(TConnectivityTable8Neig& Table) {
  Table.clear();
  Table.shrink_to_fit();
}

}  // namespace telvo
