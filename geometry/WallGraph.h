#pragma once
// The wall-to-wall connection graph of the assigned room: which walls share whole edges, the
// clusters of coplanar walls of one material that act as one large surface, their outlines, and
// the per-wall dimensions and per-band weights that the calculation reads.
//
// The build runs on the main thread after the room's materials are read; the calculation and the
// 3-D views read its outputs later without locks (nothing changes them during a run).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace telvo {

// Groups the walls by plane, completes the corner lists of coplanar neighbours (this changes
// WallCornerNumbers), builds the graph and leaves in the room model: SurfaceClusters,
// WallPairLists, WallToWallAreas, WallWidths, WallLengths, WallFourAreaByPerimeter and the band
// weights of RoomData. Replaces the outputs of an earlier build; reports nothing to the user.
// Needs the corners, the wall corner lists, WallNorms, WallAreas, WallBoxes,
// WallPrincipalDirections, WallMaterials and WallTransparencies of every wall; a room model
// shorter than its wall count raises telvo::Exception.
void BuildWallToWallConnections();

// Frees SurfaceClusters and WallPairLists and empties WallToWallAreas, WallWidths, WallLengths
// and WallFourAreaByPerimeter (room de-assignment).
void FreeWallToWallData();

// ---- the graph itself (the build makes and frees it; tests and tools may look inside) -------

// One occurrence of a corner: the wall and the position in that wall.
struct TWallAndCornerNo {
  int32_t WallNo = 0;
  int32_t CornerNo = 0;
};
// One corner shared by two walls: its position in the other wall and in the current wall.
struct TCornersNoInContact {
  int32_t ContactedWallCornerNo = 0;
  int32_t CurrentWallCornerNo = 0;
};
// An edge of another wall.
struct TWallAndEdgeNo {
  int32_t WallNo = 0;
  int32_t EdgeNo = 0;
};
// One edge shared by the current wall and a contacted wall (edge i runs from position i to
// position i + 1, the last back to 0). The blocking list exists only while the edge is blocked
// by further walls that share it.
struct TEdgesNoInContact {
  int32_t ContactedWallEdgeNo = 0;
  int32_t CurrentWallEdgeNo = 0;
  bool isEdgeBlockedBy3rdWall = false;
  std::optional<std::vector<TWallAndEdgeNo>> ListOfBlockingWallAndEdgeNo;
};

// Internal corner number -> every occurrence of the corner in any wall.
using TCornerToWallDictionary = std::unordered_map<int32_t, std::vector<TWallAndCornerNo>>;

// The connections of one wall: the walls that share at least one whole edge with it, in the order
// they were found, and per contacted wall (same index) the shared edges and whether the two are
// coplanar.
class TSurfConnections {
 public:
  int32_t CurrentWall = 0;
  std::vector<int32_t> ListOfContactedWalls;
  std::unordered_map<int32_t, int32_t> DictOfContactedWalls;  // contacted wall -> index
  std::vector<std::vector<TEdgesNoInContact>> ListOfEdgesNoInContact;
  std::vector<bool> isCoplanarToCurrentWall;

  // The index of a contacted wall, -1 when the wall is not contacted.
  int32_t IndexOf(int32_t Wall) const;
};

// Clusters: one list of wall numbers per cluster, and wall -> cluster.
using TClusterList = std::vector<std::vector<int32_t>>;
using TWallToCluster = std::map<int32_t, int32_t>;

class TWToW {
 public:
  // One element per wall of the room model (RoomData->LastWallIndex + 1).
  TWToW();
  explicit TWToW(int32_t WallCount);

  // Fills every element from the plane groups (one per wall) and the corner occurrences.
  void construct(const std::vector<int32_t>& WallRelaxedIntPlanes,
                 const TCornerToWallDictionary& DictCornerTelvoNumbersToWallAndCorner);
  // Clusters of coplanar walls of equal material joined by unblocked shared edges; also sets
  // WallToWallAreas.
  void FindSurfaceClusters(TClusterList& Clusters, TWallToCluster& WallToCluster) const;
  // Fills WallWidths, WallLengths and WallFourAreaByPerimeter, and WallPairLists of every cluster.
  void ComputeWallDimensions(const TClusterList& Clusters,
                             const TWallToCluster& WallToCluster) const;

  std::vector<TSurfConnections> Item;
};

// Every occurrence of every corner, over all walls in order.
std::unique_ptr<TCornerToWallDictionary> BuildCornerToWallDictionary();

// At least one edge shared by the two walls is not blocked.
bool HasUnblockedSharedEdge(const TWToW& Graph, int32_t Wall, int32_t ContactedWall);

// Appends the outline of the cluster to WallPairLists[ClusterNo] (which must exist) and returns
// its perimeter.
float ClusterBoundary(int32_t ClusterNo, const TWToW& Graph, const TClusterList& Clusters,
                      const TWallToCluster& WallToCluster);

}  // namespace telvo
