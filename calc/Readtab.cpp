/*
 * Keeps a room's cube table, wall areas and wall axes on disk and decides at opening whether the
 * stored ones still fit. IsSurfaceTableCurrent runs first and gives the verdict and digest that
 * PrepareRoomTables takes once the walls are in memory; the latter then loads the tables or builds
 * and writes them. The tables live in shared globals such as CubesWalls and WallAreas, which the
 * reader fills and the writer stores, so both must keep the same order of fields.
 */
#include "calc/Readtab.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/Readpck.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

const TGUID SurfaceTableTag = {
    0x45346651, 0x8D6C, 0x4AA1, {0xBA, 0x96, 0x4B, 0x21, 0xA4, 0x3F, 0xE0, 0xAE}};

namespace {

namespace fs = std::filesystem;

constexpr int32_t MaxCubesPerAxis = 300;

// Shifts put the lowest byte first whatever the machine's own byte order: the int32 300 (0x12C) is
// stored as 2C 01 00 00. T must be 4 or 8 bytes wide, or bit_cast does not compile.
template <typename T>
void Put(TStream& F, T V) {
  using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  const U Bits = std::bit_cast<U>(V);
  uint8_t B[sizeof(U)];
  for (std::size_t i = 0; i < sizeof(U); ++i) B[i] = static_cast<uint8_t>(Bits >> (8 * i));
  F.WriteBuffer(B, sizeof B);
}

template <typename T>
T Get(TStream& F) {
  using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  uint8_t B[sizeof(U)];
  F.ReadBuffer(B, sizeof B);
  U Bits = 0;
  // Each byte is widened to U before the shift, since shifting an int by 32 or more for the upper
  // half of a double is undefined.
  for (std::size_t i = 0; i < sizeof(U); ++i)
    Bits |= static_cast<U>(static_cast<U>(B[i]) << (8 * i));
  return std::bit_cast<T>(Bits);
}

std::string TabFileName() { return platform::ResolveFileName(RoomFileNameOfKind(TFiles::Tab, 0)); }

// Equal times count as not older. If either time cannot be read the answer is False, which leads
// to a rebuild.
bool FileNotOlder(const std::string& File, const std::string& Than) {
  std::error_code E1, E2;
  const auto A = fs::last_write_time(File, E1);
  const auto B = fs::last_write_time(Than, E2);
  return !E1 && !E2 && A >= B;
}

// What a new table makes stale. The results of rooms older than version 11 are left alone: the
// room assignment converts them right after the table is made, and an older room copied without
// its table would otherwise lose every result it has.
SetOfTFiles StaleWithNewTable() {
  return SetOfTFiles{TFiles::Bin, TFiles::InteriorExterior, TFiles::SnapShot} +
         RayCalculationFileKinds + ResultFileKinds -
         SetOfTFiles{TFiles::ParOld, TFiles::MPtOld, TFiles::GrdOld};
}

bool BuildAndSave(const std::string& Digest) {
  ProcessPendingMessages();
  BuildCubeTable();
  // A write error leaves the tables complete in memory: the room opens, the next one rebuilds.
  SaveSurfaceTableFile(Digest);
  return true;
}

}  // namespace

void WriteSurfaceTable(TStream& F, const std::string& Digest) {
  const TRoomData& R = *RoomData;
  WriteGUIDTag(F, SurfaceTableTag);
  WriteUnicodeString(F, Digest);
  // The reader discards these four bytes, but they hold the place of the counts that follow.
  Put<int32_t>(F, 0);
  for (int Axis = 0; Axis < 3; ++Axis) Put<int32_t>(F, R.CubeCount[Axis]);
  for (int Axis = 0; Axis < 3; ++Axis) Put<double>(F, R.CubeEdge[Axis]);
  std::vector<uint8_t> Buffer;
  for (const auto& List : CubesWalls) {
    Put<int32_t>(F, static_cast<int32_t>(List.size()));
    for (int32_t w : List) Put<int32_t>(F, w);
  }
  for (float A : WallAreas) Put<float>(F, A);
  Put<float>(F, R.TotalWallArea);
  for (int32_t Axis : WallPrincipalDirections) {
    const uint8_t B = static_cast<uint8_t>(Axis);
    F.WriteBuffer(&B, 1);
  }
}

bool ReadSurfaceTable(TStream& F) {
  try {
    TRoomData& R = *RoomData;
    const int32_t Walls = R.LastWallIndex + 1;
    if (ReadGUIDTag(F, SurfaceTableTag)) ReadUnicodeString(F);
    Get<int32_t>(F);
    TAxisTriple<int32_t> Count;
    TAxisTriple<double> Edge;
    for (int Axis = 0; Axis < 3; ++Axis) Count[Axis] = Get<int32_t>(F);
    for (int Axis = 0; Axis < 3; ++Axis) Edge[Axis] = Get<double>(F);
    const TAxisTriple<double> Extent = {R.RoomBoxMax.x - R.RoomBoxMin.x,
                                        R.RoomBoxMax.y - R.RoomBoxMin.y,
                                        R.RoomBoxMax.z - R.RoomBoxMin.z};
    // All three axes are checked before RoomData is touched. Ten cubes of 0.5 span 5.0, so a room
    // 5.2 long on that axis is refused.
    for (int Axis = 0; Axis < 3; ++Axis) {
      if (Count[Axis] < 1 || Count[Axis] > MaxCubesPerAxis) return false;
      // Written as a negated comparison so that a NaN edge is refused too.
      if (!(Edge[Axis] > 0) || !std::isfinite(Edge[Axis])) return false;
      // A grid that does not hold the model was made for another geometry.
      if (Count[Axis] * Edge[Axis] < Extent[Axis] - 1e-6) return false;
    }
    R.CubeCount = Count;
    R.CubeEdge = Edge;
    // Needs the counts and edges just stored, and must precede the loop below, which takes the
    // number of lists from CubesWalls and not from the file.
    SetupCubeGrid();
    for (auto& List : CubesWalls) {
      const int32_t n = Get<int32_t>(F);
      // Checked before the resize, so a broken count cannot ask for a huge list; n = 100 needs 400
      // bytes still unread.
      if (n < 0 || n > Walls || 4 * static_cast<int64_t>(n) > F.Size() - F.Position()) return false;
      List.resize(static_cast<std::size_t>(n));
      for (int32_t& w : List) {
        w = Get<int32_t>(F);
        if (w < 0 || w >= Walls) return false;
      }
    }
    WallAreas.resize(static_cast<std::size_t>(Walls));
    for (float& A : WallAreas) A = Get<float>(F);
    R.TotalWallArea = Get<float>(F);
    WallPrincipalDirections.resize(static_cast<std::size_t>(Walls));
    for (int32_t& Axis : WallPrincipalDirections) {
      uint8_t B = 0;
      F.ReadBuffer(&B, 1);
      if (B < 1 || B > 3) return false;
      Axis = B;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LoadSurfaceTableFile() {
  if (!FileOfKindExists(TFiles::Tab, 0)) return false;
  try {
    TFileStream F(TabFileName(), TFileStream::fmOpenRead);
    const bool Ok = ReadSurfaceTable(F);
    // A refusal can come after some lists are already filled, so the half-read cube table is
    // dropped here.
    if (!Ok) SizeCubeArrays(0);
    return Ok;
  } catch (const std::exception&) {
    return false;
  }
}

bool SaveSurfaceTableFile(const std::string& Digest) {
  TMemoryStream M;
  WriteSurfaceTable(M, Digest);
  std::string Error;
  const bool Ok =
      ReplaceFileAtomically(platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::Tab, 0)),
                            M.Bytes(), Error) == TReplaceFileResult::Replaced;
  if (RoomSetup != nullptr) {
    ++RoomSetup->GeometryVersion;
    SaveRoomSetupFile();
  }
  return Ok;
}

bool ReadSurfaceTableDigest(std::string& Digest) {
  Digest.clear();
  if (!FileOfKindExists(TFiles::Tab, 0)) return false;
  try {
    TFileStream F(TabFileName(), TFileStream::fmOpenRead);
    if (!ReadGUIDTag(F, SurfaceTableTag)) return false;
    Digest = ReadUnicodeString(F);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The parametric file, when present, takes precedence over the ".Sur" as the source of the digest.
// File times decide only when the table yields no stored digest.
void IsSurfaceTableCurrent(bool& Current, std::string& Digest) {
  const std::string Par = platform::ResolveFileName(RoomFileNameOfKind(TFiles::Parametric, 0));
  const std::string Sur = platform::ResolveFileName(RoomFileNameOfKind(TFiles::Sur, 0));
  const bool HasPar = platform::FileExistsCI(Par);
  const bool HasSur = platform::FileExistsCI(Sur);
  Digest = FileSHA1Hex(HasPar ? Par : Sur);
  Current = false;
  if (FileOfKindExists(TFiles::Tab, 0)) {
    std::string Stored;
    if (ReadSurfaceTableDigest(Stored))
      Current = Stored == Digest;
    else if (HasPar)
      Current = FileNotOlder(TabFileName(), Par);
    else if (HasSur)
      Current = FileNotOlder(TabFileName(), Sur);
  }
  if (!Current)
    EraseRoomFiles({TFiles::Bin, TFiles::Edges, TFiles::InteriorExterior, TFiles::SnapShot});
}

bool PrepareRoomTables(bool Current, bool ForceRebuild, const std::string& Digest) {
  PrepareWallBoxes();
  PrepareFlatCornersAndCubeCounts();
  if (!Current) {
    EraseRoomFiles(StaleWithNewTable());
    return BuildAndSave(Digest);
  }
  // The geometry is unchanged here, so the table is made anew without erasing the results.
  if (ForceRebuild) return BuildAndSave(Digest);
  if (LoadSurfaceTableFile()) return true;
  // Nothing is erased before the user agrees; any answer but Yes refuses the room.
  if (ShowMessageDlg(std::string(TabFileCorruptQuestion) + "\n\r" + TabFileCorruptNote,
                     TMsgDlgType::mtConfirmation, mbYesNo, 0) != mrYes)
    return false;
  SetOfTFiles Erase = StaleWithNewTable();
  // If the broken table stayed and the new one could not be written, the next opening would meet
  // it and ask again.
  Erase.Include(TFiles::Tab);
  EraseRoomFiles(Erase);
  return BuildAndSave(Digest);
}

}  // namespace telvo
