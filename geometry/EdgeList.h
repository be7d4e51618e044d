#pragma once
// The room's open edges: the corner pairs that bound an odd number of wall sides, in practice
// the edges that belong to one wall only. A closed room has none, so the list shows where a
// model leaks; the 3-D views draw it on request. It is built once per geometry and kept in the
// room's ".Edges" file, which the geometry-cache clean-up erases with the other caches.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

// The corner-pair edge has a namespace of its own: the loop edge of the surface pre-processing
// is called TEdge as well.
namespace edgelist {

// One open edge, as the ".Edges" file holds it after its 32-bit count: two internal corner
// numbers (indices into Corners), the smaller first.
#pragma pack(push, 1)
struct TEdge {
  int32_t a = 0;
  int32_t b = 0;
  // By a, then b: the order of the list.
  friend constexpr auto operator<=>(const TEdge&, const TEdge&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TEdge) == 8);
static_assert(offsetof(TEdge, a) == 0 && offsetof(TEdge, b) == 4);

}  // namespace edgelist

using TUniqueEdgeList = std::vector<edgelist::TEdge>;

// The open edges of the assigned room, sorted by a, then b. Empty until built; a built list is
// never empty: a room without open edges holds the single entry (1, 1), so that it is not built
// again.
extern TUniqueEdgeList UniqueEdges;

// Does nothing when UniqueEdges is filled. Otherwise reads the room's ".Edges" file when there is
// a sound one; else collects the list from the walls (GetWallCornerNumbers of every wall
// 0 .. RoomData->LastWallIndex) and writes the file. A damaged file (cut short, a count or corner
// number that does not fit the room) is a cache gone bad: the list is collected anew and the
// file written over. A file that cannot be opened or written raises telvo::Exception; the list
// collected stays in UniqueEdges then, and no partly written file is left behind.
void BuildUniqueEdgeList();

// Empties UniqueEdges; the file stays.
void ClearUniqueEdgeList();

// Reads an ".Edges" file: the 32-bit count N, then N pairs of 32-bit corner numbers. The count
// is checked against the bytes in the file before anything is allocated; a count below 1, bytes
// missing or left over, or an entry outside 0 <= a <= b < CornerCount raises EReadError. A file
// that cannot be opened raises telvo::Exception.
TUniqueEdgeList ReadUniqueEdgeFile(const std::string& FileName, std::size_t CornerCount);

// Creates or overwrites FileName with the count and the entries of Edges. A failure raises
// telvo::Exception (EWriteError when the disk takes fewer bytes) and removes the partly written
// file.
void WriteUniqueEdgeFile(const std::string& FileName, const TUniqueEdgeList& Edges);

}  // namespace telvo
