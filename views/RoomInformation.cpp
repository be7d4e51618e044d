#include "views/RoomInformation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>
#include <vector>
#include <fstream>
#include <iterator>

#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "platform/TextCodec.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// The walls as corner ids shared by position: rooms read from meshes often repeat a corner per
// wall, so the same point under two numbers is one corner here.
std::vector<std::vector<int32_t>> WallsByPosition() {
  std::map<std::tuple<float, float, float>, int32_t> Ids;
  std::vector<std::vector<int32_t>> Walls;
  for (const TWallCornerNumbers& Wall : WallCornerNumbers) {
    std::vector<int32_t> W;
    for (const int32_t C : Wall) {
      const TSPt3D& P = Corners.at(static_cast<std::size_t>(C));
      const int32_t Id = Ids.emplace(std::make_tuple(P.x, P.y, P.z), static_cast<int32_t>(Ids.size()))
                             .first->second;
      if (W.empty() || W.back() != Id) W.push_back(Id);
    }
    while (W.size() > 1 && W.front() == W.back()) W.pop_back();
    Walls.push_back(std::move(W));
  }
  return Walls;
}

// P . A of a wall: its first corner dotted with its area vector.
double CornerDotArea(const TWallCornerNumbers& Wall) {
  double Ax = 0, Ay = 0, Az = 0;  // twice the area vector
  for (std::size_t I = 0; I < Wall.size(); ++I) {
    const TSPt3D& A = Corners.at(static_cast<std::size_t>(Wall[I]));
    const TSPt3D& B = Corners.at(static_cast<std::size_t>(Wall[(I + 1) % Wall.size()]));
    Ax += double(A.y) * B.z - double(A.z) * B.y;
    Ay += double(A.z) * B.x - double(A.x) * B.z;
    Az += double(A.x) * B.y - double(A.y) * B.x;
  }
  const TSPt3D& P = Corners.at(static_cast<std::size_t>(Wall[0]));
  return (P.x * Ax + P.y * Ay + P.z * Az) / 2;
}

}  // namespace

double EnclosedRoomVolume() {
  const std::vector<std::vector<int32_t>> Walls = WallsByPosition();
  // Each edge with the walls that run along it, and whether they run from its lower corner id.
  std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<std::size_t, bool>>> Edges;
  for (std::size_t W = 0; W < Walls.size(); ++W) {
    const std::vector<int32_t>& C = Walls[W];
    if (C.size() < 3) continue;
    for (std::size_t I = 0; I < C.size(); ++I) {
      const int32_t A = C[I], B = C[(I + 1) % C.size()];
      Edges[{std::min(A, B), std::max(A, B)}].push_back({W, A < B});
    }
  }
  // The walls are two-sided, so their corner order says nothing of the room's inside: each
  // closed surface is given one orientation by its shared edges (a neighbour runs along a
  // shared edge the other way), and only closed, orientable surfaces enclose a volume. Loose
  // panels, open rooms and T-junctions enclose none. The largest closed surface is the room.
  std::vector<int> Flip(Walls.size(), -1);
  double Largest = 0;
  for (std::size_t Start = 0; Start < Walls.size(); ++Start) {
    if (Flip[Start] != -1 || Walls[Start].size() < 3) continue;
    bool Closed = true;
    double Sum = 0;
    std::vector<std::size_t> Queue{Start};
    Flip[Start] = 0;
    while (!Queue.empty()) {
      const std::size_t W = Queue.back();
      Queue.pop_back();
      Sum += (Flip[W] ? -1 : 1) * CornerDotArea(WallCornerNumbers[W]);
      const std::vector<int32_t>& C = Walls[W];
      for (std::size_t I = 0; I < C.size(); ++I) {
        const int32_t A = C[I], B = C[(I + 1) % C.size()];
        const auto& Users = Edges[{std::min(A, B), std::max(A, B)}];
        if (Users.size() != 2) {
          Closed = false;
          continue;
        }
        const auto& Other = Users[0].first == W ? Users[1] : Users[0];
        const bool Forward = (A < B) != (Flip[W] == 1);
        // The neighbour runs the other way once its own flip is applied.
        const int Wanted = (Other.second == Forward) ? 1 : 0;
        if (Flip[Other.first] == -1) {
          Flip[Other.first] = Wanted;
          Queue.push_back(Other.first);
        } else if (Flip[Other.first] != Wanted) {
          Closed = false;
        }
      }
    }
    if (Closed) Largest = std::max(Largest, std::fabs(Sum) / 3);
  }
  return Largest;
}

TRoomInformation GetRoomInformation() {
  TRoomInformation I;
  if (RoomData != nullptr) {
    I.Corners = RoomData->LastCornerIndex + 1;
    I.Surfaces = RoomData->LastWallIndex + 1;
    I.Area = FloatToStrFixed(2, RoomData->TotalWallArea);
    I.DimX = FloatToStrFixed(2, RoomData->RoomExtent.x);
    I.DimY = FloatToStrFixed(2, RoomData->RoomExtent.y);
    I.DimZ = FloatToStrFixed(2, RoomData->RoomExtent.z);
    const double V = EnclosedRoomVolume();
    if (V > 0) I.Volume = FloatToStrFixed(2, V);
  }
  if (RoomSetup != nullptr && RoomSetup->VolumeIsSetByUser && RoomSetup->UserDefinedVolume > 0) {
    I.Volume = FloatToStrFixed(2, RoomSetup->UserDefinedVolume);
    I.VolumeSetByUser = true;
  }
  if (RoomSetup != nullptr) {
    I.GeometryVersion = RoomSetup->GeometryVersion;
    I.MaterialVersion = RoomSetup->MaterialVersion;
    I.SourceVersion = RoomSetup->SourceVersion;
  }
  return I;
}

std::string RoomNotesFileName() { return RoomFileNameOfKind(TFiles::Notes, 0); }

std::string ReadRoomNotes() {
  std::ifstream F(RoomNotesFileName(), std::ios::binary);
  if (!F) return {};
  const std::string Bytes{std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
  return platform::TextFileBytesToUtf8(Bytes);
}

bool WriteRoomNotes(const std::string& Text, std::string& Error) {
  return ReplaceFileAtomically(RoomNotesFileName(), Text, Error) == TReplaceFileResult::Replaced;
}

}  // namespace telvo
