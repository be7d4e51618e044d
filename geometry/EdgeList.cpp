#include "geometry/EdgeList.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "core/Exceptions.h"
#include "core/Stream.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {

TUniqueEdgeList UniqueEdges;

namespace {

using edgelist::TEdge;

// What a room without open edges stores, so that a built list is never empty.
constexpr TEdge NoOpenEdge{1, 1};
constexpr int64_t CountBytes = sizeof(int32_t);
constexpr int64_t EntryBytes = sizeof(TEdge);

// EdgeListBuilt tells that the working list of the collection exists; it is cleared again
// however the collection ends.
class TWorkingListFlag {
 public:
  TWorkingListFlag() { RoomData->EdgeListBuilt = true; }
  ~TWorkingListFlag() { RoomData->EdgeListBuilt = false; }
  TWorkingListFlag(const TWorkingListFlag&) = delete;
  TWorkingListFlag& operator=(const TWorkingListFlag&) = delete;
};

// Every side of every wall, each ordered smaller corner first; the sides that occur an odd number
// of times are the open edges. Sorting the sides and counting equal runs gives the same list, in
// the same order, as keeping a sorted list and flipping a parity per insert.
TUniqueEdgeList CollectUniqueEdges() {
  TWorkingListFlag Flag;
  std::vector<TEdge> Sides;
  for (int32_t Wall = 0; Wall <= RoomData->LastWallIndex; ++Wall) {
    int32_t Last = -1;
    const TWallCornerNumbers& C = GetWallCornerNumbers(Wall, Last);
    for (int32_t j = 0; j <= Last; ++j) {
      const int32_t P = C[static_cast<size_t>(j)];
      const int32_t Q = C[j == Last ? 0 : static_cast<size_t>(j) + 1];
      Sides.push_back({std::min(P, Q), std::max(P, Q)});
    }
  }
  std::sort(Sides.begin(), Sides.end());

  TUniqueEdgeList Open;
  for (size_t i = 0; i < Sides.size();) {
    size_t End = i + 1;
    while (End < Sides.size() && Sides[End] == Sides[i]) ++End;
    if ((End - i) % 2 == 1) Open.push_back(Sides[i]);
    i = End;
  }
  if (Open.empty()) Open.push_back(NoOpenEdge);
  return Open;
}

std::string EdgeFileName() { return RoomFileNameOfKind(TFiles::Edges, 0); }

}  // namespace

TUniqueEdgeList ReadUniqueEdgeFile(const std::string& FileName, std::size_t CornerCount) {
  const auto Damaged = [&FileName](const std::string& Why) {
    return EReadError(fmt::format("The edge file \"{}\" is damaged: {}.", FileName, Why));
  };
  TFileStream F(FileName, TFileStream::fmOpenRead);
  const int64_t Size = F.Size();
  if (Size < CountBytes) throw Damaged("it is too short to hold its count");
  const auto N = F.ReadValue<int32_t>();
  if (N < 1) throw Damaged(fmt::format("its count is {}", N));
  // The count must fit the bytes there are before anything is allocated for it.
  if (Size - CountBytes != static_cast<int64_t>(N) * EntryBytes)
    throw Damaged(fmt::format("{} edges take {} bytes, but {} follow the count", N,
                              static_cast<int64_t>(N) * EntryBytes, Size - CountBytes));

  std::vector<int32_t> Raw(2 * static_cast<size_t>(N));
  F.ReadBuffer(Raw.data(), static_cast<int64_t>(N) * EntryBytes);
  TUniqueEdgeList Edges(static_cast<size_t>(N));
  for (size_t i = 0; i < Edges.size(); ++i) {
    TEdge& E = Edges[i];
    E.a = Raw[2 * i];
    E.b = Raw[2 * i + 1];
    // The views index Corners with these numbers.
    if (E.a < 0 || E.a > E.b || static_cast<size_t>(E.b) >= CornerCount)
      throw Damaged(fmt::format("edge {} joins corners {} and {}, the room has {} corners", i + 1,
                                E.a, E.b, CornerCount));
  }
  return Edges;
}

void WriteUniqueEdgeFile(const std::string& FileName, const TUniqueEdgeList& Edges) {
  if (Edges.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EWriteError(fmt::format("Too many edges for the edge file \"{}\"", FileName));
  // The whole file is put together first and written at once.
  TMemoryStream M;
  M.WriteValue<int32_t>(static_cast<int32_t>(Edges.size()));
  for (const TEdge& E : Edges) {
    M.WriteValue<int32_t>(E.a);
    M.WriteValue<int32_t>(E.b);
  }
  auto F = std::make_unique<TFileStream>(FileName, TFileStream::fmCreate);
  try {
    F->WriteBuffer(M.Bytes().data(), static_cast<int64_t>(M.Bytes().size()));
  } catch (...) {
    // A cut-off file would only be found damaged at the next build.
    F.reset();
    std::error_code Ec;
    std::filesystem::remove(FileName, Ec);
    throw;
  }
}

void BuildUniqueEdgeList() {
  if (!UniqueEdges.empty()) return;
  if (RoomData == nullptr) throw Exception("The open edges need an assigned room");
  if (FileOfKindExists(TFiles::Edges, 0)) {
    try {
      UniqueEdges = ReadUniqueEdgeFile(platform::ResolveFileName(EdgeFileName()), Corners.size());
      return;
    } catch (const EReadError&) {
      // A damaged cache: the list is collected anew below and the file written over.
    }
  }
  UniqueEdges = CollectUniqueEdges();
  WriteUniqueEdgeFile(platform::ResolveFileNameForWriting(EdgeFileName()), UniqueEdges);
}

void ClearUniqueEdgeList() { TUniqueEdgeList().swap(UniqueEdges); }

}  // namespace telvo
