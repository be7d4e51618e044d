#pragma once
// The grid receivers of a room: points on one square lattice laid over the grid surfaces of a
// grid surfaces list, each at its record's height across the surface. The lattice is common to
// all records (every record is scanned over the whole room), so points of different surfaces line
// up. Two finders fill a list with the same points in the same order: FindGridReceivers keeps only
// the points far enough from the job's sources, FindGridReceiversWithMesh keeps those as invalid
// points and links every point to its lattice neighbours on the same record. Also the square
// cell of each point in its surface plane.
//
// Points are in stored coordinates (relative to the lower corner of the room box). The finders
// read the room model and the source list; call them on the thread that owns the room. The
// lattice itself is computed on all threads; its result does not depend on their number.

#include <array>
#include <cstdint>
#include <vector>

#include "core/BandArray.h"
#include "core/Records.h"

namespace telvo {

class TGridSurfacesList;
class TRayGeometry;

struct TGridReceiverPoint {
  TSPt3D Point;
  bool Valid = true;             // passed the source-distance test (AddPointWithValidity)
  int32_t SurfNumber = 0;        // internal wall number of the grid surface
  int32_t ItemRecordNumber = 0;  // index of the producing record in the grid surfaces list
};

// Per receiver the neighbour in each direction, or the receiver itself where there is none.
// Slots 1..4: (0, -1), (+1, 0), (0, +1), (-1, 0) lattice steps along the record's (outer, inner)
// axes; the 4-neighbour table's slots 5 and 6 always hold the receiver itself; the 8-neighbour
// table's slots 5..8 are the diagonals (+1, -1), (+1, +1), (-1, +1), (-1, -1).
using TConnectivityTable = std::vector<TIndexedArray<int32_t, 1, 6>>;
using TConnectivityTable8Neig = std::vector<TIndexedArray<int32_t, 1, 8>>;

// Per receiver the four corners of its square cell.
using TReceiversCornersArray = std::vector<std::array<TSPt3D, 4>>;

// A receiver number and its inner lattice coordinate.
struct TRNAndCoord {
  int32_t RN = 0;
  float Coord = 0;
};

class TGridReceiverPointList {
 public:
  // A finder that would hold more points than this stops and returns the count it reached.
  static constexpr int32_t MaxGridReceivers = 10'000'000;

  void AddPoint(const TPt3D& APoint3D, int32_t ASurface, int32_t ItemNo);
  void AddPointWithValidity(const TPt3D& APoint3D, bool isValid, int32_t ASurface, int32_t ItemNo);

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TSPt3D GetPoint(int32_t RecNo) const { return FItems.at(static_cast<std::size_t>(RecNo)).Point; }
  int32_t GetSurfNumber(int32_t RecNo) const {
    return FItems.at(static_cast<std::size_t>(RecNo)).SurfNumber;
  }
  int32_t GetItemRecordNumber(int32_t RecNo) const {
    return FItems.at(static_cast<std::size_t>(RecNo)).ItemRecordNumber;
  }
  bool isValid(int32_t RecNo) const { return FItems.at(static_cast<std::size_t>(RecNo)).Valid; }
  const std::vector<TGridReceiverPoint>& Items() const { return FItems; }
  // The positions in receiver order, as the grid run takes them.
  std::vector<TSPt3D> Positions() const;
  void Clear();

  // Fills the list with the points of every record of the list that pass all tests and returns
  // their number. JobNo 0: no source-distance test; else the job's active sources must be at
  // least 0.1 m of sound travel away. Geometry is the packed room the line of sight is looked
  // through (nullptr: every way is clear). DirectSountFoundAtAllReceivers ends True when some
  // point of a job has an unobstructed earliest path. Returns 0 on an empty grid surfaces list
  // or when the list was filled before; ReceiverLimit + 1 when there are too many points (the
  // list then holds the first ones and ReceiversFound stays False).
  int32_t FindGridReceivers(bool OnlyReceiversWithDirectSound, int32_t JobNo,
                            const TGridSurfacesList& LocalGridSurfacesList,
                            bool& DirectSountFoundAtAllReceivers,
                            const TRayGeometry* Geometry = nullptr);
  // The same points in the same order, those failing the distance test kept as invalid, and
  // both neighbour tables sized to the count and filled.
  int32_t FindGridReceiversWithMesh(bool OnlyReceiversWithDirectSound, int32_t JobNo,
                                    const TGridSurfacesList& LocalGridSurfacesList,
                                    bool& DirectSountFoundAtAllReceivers,
                                    TConnectivityTable& RToRConnectivityTable,
                                    TConnectivityTable8Neig& ConnectivityTable8Neig,
                                    const TRayGeometry* Geometry = nullptr);

  // ReceiverNo cells (zero corners beyond the list's points and for points whose surface has no
  // record): the square of side s centred on each point in its plane (the record's surface plane
  // moved by the height). Fills the slopes first (CalcGridSurfaceSlopes).
  TReceiversCornersArray CalcRectSquareArray(const TGridSurfacesList& LocalGridSurfacesList,
                                             int32_t ReceiverNo) const;

  bool ReceiversFound = false;
  // The finders' limit; MaxGridReceivers but in tests.
  int32_t ReceiverLimit = MaxGridReceivers;

 private:
  int32_t Find(bool OnlyReceiversWithDirectSound, int32_t JobNo, const TGridSurfacesList& List,
               bool& DirectSountFoundAtAllReceivers, const TRayGeometry* Geometry, bool WithMesh,
               TConnectivityTable* Table4, TConnectivityTable8Neig* Table8);

  std::vector<TGridReceiverPoint> FItems;
};

// GridSurfaceValuesX/Y/Z (room model) := per record of the list the change of its across
// coordinate per metre along its two in-plane axes (the unused axis 0). Main thread only.
void CalcGridSurfaceSlopes(const TGridSurfacesList& LocalGridSurfacesList);

// The tables own nothing but their numbers: freeing empties them.
void FreeConnectivityTable(TConnectivityTable& Table);
void FreeConnectivityTable8Neig(TConnectivityTable8Neig& Table);

}  // namespace telvo
