#pragma once
// The image sources of a point source: specular rays from the source record every sequence of
// walls they meet, up to the transition order, as a tree whose root is the source, whose nodes
// are image sources and whose children are ordered by wall index. The tree is built once per
// source when it is traced and kept in the source's ".IMSTree" file; the receiver responses read
// it back and visit every image source through Itterate.
//
// A tree belongs to one thread. It reads the room only through a TImageTreeRoom that the run
// packs once and shares read-only, so any number of trees may be built on any number of threads
// at once, and the same room and rays always give the same tree and the same file. Nothing here
// shows a message: what went wrong comes back as an outcome for the caller to show.
//
// The file: the nodes in pre-order (a node, then the subtrees of its children in list order),
// each one 36-byte record: Wall (Int32), the image point (3 Doubles), then two 4-byte fields that
// are zero when the node is the last of its siblings / has no children, non-zero otherwise. The
// first record is the root; there is no header or count.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "calc/RayProcs.h"
#include "core/Records.h"

namespace telvo {

struct TListEntry;
using PListEntry = TListEntry*;

// A node of the tree.
struct TListEntry {
  int32_t Wall = -1;  // the wall whose plane gives this image; -1 for the root
  TPt3D ImagePt;      // internal coordinates; for the root the source position
  PListEntry Next = nullptr;
  PListEntry SubListStart = nullptr;
};

// One image source: SourcePosition is the root's point, ImagePosition this node's;
// WallsReflected[1 .. InLevel] are the walls from the source outward (entry 0 is -1).
using TProcessImageSourceEvent =
    std::function<void(const TPt3D& SourcePosition, const TPt3D& ImagePosition,
                       const TReflWallList& WallsReflected, int32_t InLevel)>;

// The specular rays of a source, one per call, in the emitter's order: the start point, the
// direction and the wall the ray leaves from (-1 for none). False when there are no more.
using TImageSourceRays = std::function<bool(TPt3D& RayStart, TPt3D& RayDir, int32_t& OriginSurface)>;

// What the build reads of the room, packed once per run and shared read-only by every tree.
struct TImageTreeRoom {
  const TRayGeometry* Geometry = nullptr;
  // Per wall, 1 when a ray hitting it makes an image source and goes on: not the fully
  // absorbing material, not a transmission wall, and opaque unless it is a reflector.
  std::vector<uint8_t> Reflects;
  int32_t Rays = 0;      // the early rays in use (NumberOfEarlyRaysInUse)
  int32_t MaxOrder = 0;  // min(maximum reflection order, transition order)

  // From the room model and the room set-up of the assigned room; Geometry must outlive it.
  static TImageTreeRoom FromRoomModel(const TRayGeometry& Geometry);
};

// The source a tree is made for.
struct TImageTreeSource {
  int32_t SourceItemNo = 0;  // index in the source list
  int32_t UserNo = 0;        // the source's user number: names its file
  TPt3D Position;            // internal coordinates
  // Needed only when the file has to be built.
  TImageSourceRays NextRay;
};

enum class TImageTreeStatus : uint8_t {
  itRead,       // the source's file was read
  itBuilt,      // traced and written
  itCancelled,  // stopped by the cancel flag: no file was written
  itFailed      // the file could not be read or written: Text says which and why
};

struct TImageTreeOutcome {
  TImageTreeStatus Status = TImageTreeStatus::itRead;
  std::string Text;
  bool Ok() const { return Status == TImageTreeStatus::itRead || Status == TImageTreeStatus::itBuilt; }
};

class TImageTree {
 public:
  static constexpr std::size_t RecordSize = 36;

  // An empty tree: the root alone at the origin; with a room, UpdateImageTree may grow it.
  TImageTree();
  explicit TImageTree(const TImageTreeRoom& Room);
  // The tree of Source: read from the source's ".IMSTree" file when it exists; otherwise built
  // by tracing its rays in Room (paths up to AMaxPathLength metres) and written to that file.
  // A cancelled or failed build writes nothing. Cancel, when given, is polled per ray.
  TImageTree(const TImageTreeSource& Source, float AMaxPathLength, const TImageTreeRoom& Room,
             const std::atomic<bool>* Cancel = nullptr);
  TImageTree(const TImageTree&) = delete;
  TImageTree& operator=(const TImageTree&) = delete;
  ~TImageTree() = default;

  const TImageTreeOutcome& Outcome() const { return FOutcome; }

  void InitNewRay();
  // Moves the cursor one level down to the child for TestWall, creating it when absent. Raises
  // std::logic_error for a tree made without a room and std::invalid_argument for a wall that is
  // not the room's; the tree is then unchanged.
  void UpdateImageTree(int32_t TestWall);

  // The room file of the source numbered UserNo.
  static std::string FileName(int32_t UserNo);
  // Reads a file; a short, damaged or oversized file is refused with Error saying why, and the
  // tree is then the root alone.
  bool Read(const std::string& AFileName, std::string& Error);
  // The same from bytes in memory (a mapped file, say).
  bool ReadBytes(const uint8_t* Bytes, std::size_t Size, std::string& Error);
  // Writes the tree through a temporary file that takes the name only when complete.
  bool Write(const std::string& AFileName, std::string& Error) const;
  // The file's bytes.
  std::vector<uint8_t> Bytes() const;

  // Calls OnProcessImageSource once for every node: children before their parent, the root
  // (InLevel 0, the direct sound) last.
  void Itterate();

  // The auxiliary Fresnel functions f(x) and g(x) from their tables, for x >= 0.
  static void FresnelTableValue(double& F, double& G, double x);

  const TListEntry& TopList() const { return FNodes.front(); }
  int32_t EntriesInTree() const { return FEntriesInTree; }
  // The deepest level in the tree (0: the root alone).
  int32_t Depth() const;

  TProcessImageSourceEvent OnProcessImageSource;

  int32_t SourceItemNo = 0;
  int32_t MaxOrder = 0;
  int32_t Rays = 0;
  int32_t RayNumber = 0;
  float MaxPathLength = 0;  // m

 private:
  PListEntry NewEntry(int32_t Wall, const TPt3D& ImagePt);
  // The image of the parent's point in TestWall's plane.
  TPt3D MirroredImage(const TPt3D& Parent, int32_t TestWall) const;
  void Build(const TImageSourceRays& NextRay, const std::atomic<bool>* Cancel);
  void Clear();

  std::deque<TListEntry> FNodes;  // front: the root; a deque never moves its elements
  PListEntry CurrEntry = nullptr;
  PListEntry PrevEntry = nullptr;
  bool SearchOn = false;
  int32_t FEntriesInTree = 1;
  bool AtListStart = false;
  TPt3D PrevImage;
  const TImageTreeRoom* FRoom = nullptr;
  TImageTreeOutcome FOutcome;
};

}  // namespace telvo
