// The geometry reader's files: which file is read, the binary geometry cache, the size check that
// moves the room to the origin, and the reporting of errors.

#include "geometry/ReadGeometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "geometry/Parser.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"

namespace telvo {

// ---- The debug window
// ----------------------------------------------------------------------------

namespace {

// Without a window the lines go to the main window's bug window, so that they are not lost.
class TBugWindowDebugSink : public TGeometryDebugSink {
 public:
  void AddString(const std::string& AString) override { SendTextToMainForm(AString); }
  void UpdateDisplay() override {}
};

TGeometryDebugSinkFactory& DebugSinkFactory() {
  // The program installs the one that opens the debug window (geometry/ui/GeometryDebugWindow.h).
  static TGeometryDebugSinkFactory Factory;
  return Factory;
}

}  // namespace

TGeometryDebugSinkFactory SetGeometryDebugSinkFactory(TGeometryDebugSinkFactory Factory) {
  std::swap(DebugSinkFactory(), Factory);
  return Factory;
}

std::shared_ptr<TGeometryDebugSink> CreateGeometryDebugSink() {
  std::shared_ptr<TGeometryDebugSink> Sink;
  if (DebugSinkFactory()) Sink = DebugSinkFactory()();
  if (!Sink) Sink = std::make_shared<TBugWindowDebugSink>();
  return Sink;
}

// ---- The binary geometry cache -----------------------------------------------------------------

namespace {

// {71CC3293-BB58-4192-9D38-CB006213A15C}
constexpr TGUID GeometryCacheTag{
    0x71CC3293, 0xBB58, 0x4192, {0x9D, 0x38, 0xCB, 0x00, 0x62, 0x13, 0xA1, 0x5C}};

#pragma pack(push, 1)
// The start of the cache after its tag.
struct TGeometryCacheHeader {
  int32_t LastCornerIndex;
  int32_t LastWallIndex;
  float GeometryScale;
};
// One corner: its user number and its coordinates before the move to the origin.
struct TGeometryCacheCorner {
  int32_t UserNumber;
  float x, y, z;
};
#pragma pack(pop)
static_assert(sizeof(TGeometryCacheHeader) == 12);
static_assert(offsetof(TGeometryCacheHeader, LastWallIndex) == 4 &&
              offsetof(TGeometryCacheHeader, GeometryScale) == 8);
static_assert(sizeof(TGeometryCacheCorner) == 16);
static_assert(offsetof(TGeometryCacheCorner, x) == 4 && offsetof(TGeometryCacheCorner, y) == 8 &&
              offsetof(TGeometryCacheCorner, z) == 12);

// Bytes of a surface without name and corners: number, layer, name count, corner count.
constexpr int64_t CacheSurfaceFixedBytes = 16;
// Bytes of a layer without its names: name count, colour, on flag, colour-name count.
constexpr int64_t CacheLayerFixedBytes = 13;

void WriteCacheHeader(TStream& F, const TGeometryCacheHeader& H) {
  F.WriteValue<int32_t>(H.LastCornerIndex);
  F.WriteValue<int32_t>(H.LastWallIndex);
  F.WriteValue<float>(H.GeometryScale);
}

TGeometryCacheHeader ReadCacheHeader(TStream& F) {
  TGeometryCacheHeader H{};
  H.LastCornerIndex = F.ReadValue<int32_t>();
  H.LastWallIndex = F.ReadValue<int32_t>();
  H.GeometryScale = F.ReadValue<float>();
  return H;
}

void WriteCacheCorner(TStream& F, const TGeometryCacheCorner& C) {
  F.WriteValue<int32_t>(C.UserNumber);
  F.WriteValue<float>(C.x);
  F.WriteValue<float>(C.y);
  F.WriteValue<float>(C.z);
}

TGeometryCacheCorner ReadCacheCorner(TStream& F) {
  TGeometryCacheCorner C{};
  C.UserNumber = F.ReadValue<int32_t>();
  C.x = F.ReadValue<float>();
  C.y = F.ReadValue<float>();
  C.z = F.ReadValue<float>();
  return C;
}

struct TCachedSurface {
  int32_t Number = 0;
  int32_t Layer = 0;
  std::string Name;
  std::vector<int32_t> CornerNumbers;
};

struct TCachedLayer {
  std::string Name;
  TColor Colour = clNone;
  bool IsOn = true;
  std::string ColourName;
};

// A cache that cannot be what the writer wrote: it is taken as stale.
class EBrokenCache : public Exception {
 public:
  EBrokenCache() : Exception("Broken geometry cache") {}
};

int64_t BytesLeft(TStream& F) { return F.Size() - F.Position(); }

int32_t ReadCount(TStream& F, int64_t BytesPerItem) {
  const int32_t N = F.ReadValue<int32_t>();
  if (N < 0 || static_cast<int64_t>(N) * BytesPerItem > BytesLeft(F)) throw EBrokenCache();
  return N;
}

// The index of a named layer colour (ignoring case), -1 for none.
int NamedLayerColour(const std::string& Name) {
  const std::string Upper = AsciiUpperCase(Name);
  for (int I = 0; I < 15; ++I)
    if (Upper == AsciiUpperCase(LayerColourNames[I])) return I;
  return -1;
}

// Adds a layer of the cache through the layer statement that makes the same record: the layer
// list takes layers only that way. False when no statement makes it (not what the writer wrote).
bool AddCachedLayer(TLayerList& List, const TCachedLayer& L) {
  if (L.Name.find('"') != std::string::npos) return false;
  std::string Colour;
  if (!L.ColourName.empty()) {
    if (NamedLayerColour(L.ColourName) < 0) return false;
    Colour = L.ColourName;  // the named colour takes its present value
  } else if (L.Colour == clNone) {
    Colour = "- - -";  // three words that are not numbers give no colour
  } else if (L.Colour <= 0xFFFFFF) {
    Colour = fmt::format("{:.17g} {:.17g} {:.17g}", (L.Colour & 0xFF) / 255.0,
                         (L.Colour >> 8 & 0xFF) / 255.0, (L.Colour >> 16 & 0xFF) / 255.0);
  } else {
    return false;
  }
  int32_t ItemNo = -1;
  std::string Error;
  if (!List.AddLayer("\"" + L.Name + "\" " + Colour, ItemNo, Error) || ItemNo != List.Count() - 1)
    return false;
  List.SetLayerIsOn(ItemNo, L.IsOn);
  return true;
}

}  // namespace

bool TReadGeometry::WriteGeometryCache() {
  const std::string FileName =
      platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::Bin, 0));
  try {
    TMemoryStream F;
    WriteGUIDTag(F, GeometryCacheTag);
    const int32_t C = RoomData->LastCornerIndex;
    const int32_t S = RoomData->LastWallIndex;
    if (static_cast<int64_t>(Corners.size()) <= C ||
        static_cast<int64_t>(WallCornerNumbers.size()) <= S)
      throw Exception("The room model is shorter than its counts");
    WriteCacheHeader(F, {C, S, RoomData->GeometryScale});
    for (int32_t I = 0; I <= C; ++I) {
      const TSPt3D& P = Corners[static_cast<size_t>(I)];
      WriteCacheCorner(F, {UserCornerNumbers->GetNumber(I), P.x, P.y, P.z});
    }
    for (int32_t I = 0; I <= S; ++I) {
      const TSurfaceRecord R = SurfaceStringHash->GetSurfaceRecord(I);
      F.WriteValue<int32_t>(R.SurfaceNo);
      F.WriteValue<int32_t>(R.LayerNo);
      WriteUnicodeString(F, SurfaceStringHash->GetSurfaceComment(I));
      const TWallCornerNumbers& Numbers = WallCornerNumbers[static_cast<size_t>(I)];
      F.WriteValue<int32_t>(static_cast<int32_t>(Numbers.size()));
      for (int32_t N : Numbers) F.WriteValue<int32_t>(N);
    }
    F.WriteValue<int32_t>(LayerList->Count());
    for (int32_t I = 0; I < LayerList->Count(); ++I) {
      const TLayerRecord R = LayerList->GetLayerRecord(I);
      WriteUnicodeString(F, LayerList->Strings(I));
      F.WriteValue<uint32_t>(R.LayerColour);
      F.WriteValue<uint8_t>(R.LayerIsOn ? 1 : 0);
      WriteUnicodeString(F, R.LayerColorName);
    }
    F.SaveToFile(FileName);
    return true;
  } catch (const std::exception&) {
    // The cache only saves time: a room whose cache cannot be written is read from its text next
    // time. A half-written cache must not stay behind.
    std::error_code Ec;
    std::filesystem::remove(FileName, Ec);
    return false;
  }
}

namespace {

// What a cache holds, read and checked before any of it enters the room model.
struct TGeometryCacheContents {
  TGeometryCacheHeader Header{};
  std::vector<TGeometryCacheCorner> Corners;
  std::vector<TCachedSurface> Surfaces;
  TLayerList Layers;
};

bool IsFinite(const TGeometryCacheCorner& P) {
  return std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z);
}

// A user number that a text read can give: 0 and -2147483648 are refused there, and a negative
// number is the mirror image of the corner with the positive one.
bool UserNumbersAreSound(const std::vector<TGeometryCacheCorner>& Corners) {
  std::unordered_set<int32_t> Numbers;
  Numbers.reserve(Corners.size());
  for (const TGeometryCacheCorner& P : Corners)
    if (P.UserNumber == 0 || P.UserNumber == std::numeric_limits<int32_t>::min() ||
        !Numbers.insert(P.UserNumber).second)
      return false;
  for (const TGeometryCacheCorner& P : Corners)
    if (P.UserNumber < 0 && !Numbers.contains(-P.UserNumber)) return false;
  return true;
}

// Reads the whole cache after its tag. False for a cache that holds anything a text read would
// have refused: every count is checked against the bytes left, so a damaged count fails before
// anything is allocated for it. Raises when the file ends early.
bool ReadCacheContents(TStream& F, TGeometryCacheContents& Cache) {
  Cache.Header = ReadCacheHeader(F);
  const int32_t C = Cache.Header.LastCornerIndex;
  const int32_t S = Cache.Header.LastWallIndex;
  const float Scale = Cache.Header.GeometryScale;
  // At least three corners and one surface; mirrored corners may take the corners one past the
  // limit of defined corners.
  if (C < 2 || C > MaxRoomCorners + 1 || S < 0 || S >= MaxRoomSurfaces) return false;
  if (!(Scale >= static_cast<float>(MinCubeFactor) && Scale <= static_cast<float>(MaxCubeFactor)))
    return false;

  if ((static_cast<int64_t>(C) + 1) * static_cast<int64_t>(sizeof(TGeometryCacheCorner)) >
      BytesLeft(F))
    return false;
  Cache.Corners.resize(static_cast<size_t>(C) + 1);
  for (TGeometryCacheCorner& P : Cache.Corners) {
    P = ReadCacheCorner(F);
    if (!IsFinite(P)) return false;
  }
  if (!UserNumbersAreSound(Cache.Corners)) return false;

  if ((static_cast<int64_t>(S) + 1) * CacheSurfaceFixedBytes > BytesLeft(F)) return false;
  Cache.Surfaces.resize(static_cast<size_t>(S) + 1);
  std::unordered_set<int32_t> SurfaceNumbers;
  for (TCachedSurface& Surface : Cache.Surfaces) {
    Surface.Number = F.ReadValue<int32_t>();
    if (Surface.Number == 0 || Surface.Number == std::numeric_limits<int32_t>::min() ||
        !SurfaceNumbers.insert(Surface.Number).second)
      return false;
    Surface.Layer = F.ReadValue<int32_t>();
    Surface.Name = ReadUnicodeString(F);
    const int32_t K = ReadCount(F, 4);
    if (K < 3) return false;
    Surface.CornerNumbers.resize(static_cast<size_t>(K));
    for (int32_t& N : Surface.CornerNumbers) {
      N = F.ReadValue<int32_t>();
      if (N < 0 || N > C) return false;
    }
  }

  const int32_t L = ReadCount(F, CacheLayerFixedBytes);
  Cache.Layers.Clear();
  for (int32_t I = 0; I < L; ++I) {
    TCachedLayer Layer;
    Layer.Name = ReadUnicodeString(F);
    Layer.Colour = F.ReadValue<uint32_t>();
    Layer.IsOn = F.ReadValue<uint8_t>() != 0;
    Layer.ColourName = ReadUnicodeString(F);
    if (!AddCachedLayer(Cache.Layers, Layer)) return false;
  }
  for (const TCachedSurface& Surface : Cache.Surfaces)
    if (Surface.Layer < 0 || Surface.Layer >= L) return false;
  // The writer writes nothing after the layers.
  return BytesLeft(F) == 0;
}

}  // namespace

bool TReadGeometry::ReadGeometryCache() {
  TGeometryCacheContents Cache;
  try {
    TMemoryStream F;
    F.LoadFromFile(platform::ResolveFileName(RoomFileNameOfKind(TFiles::Bin, 0)));
    if (!ReadGUIDTag(F, GeometryCacheTag)) return false;
    F.SetPosition(16);
    if (!ReadCacheContents(F, Cache)) return false;
  } catch (const std::exception&) {
    // A cache that cannot be read, or ends early, is stale: the text file is read instead.
    return false;
  }

  // The cache is whole: it becomes the room model.
  Corners.resize(Cache.Corners.size());
  UserCornerNumbers->clear();
  for (size_t I = 0; I < Cache.Corners.size(); ++I) {
    const TGeometryCacheCorner& P = Cache.Corners[I];
    UserCornerNumbers->AddNumber(P.UserNumber);
    Corners[I] = TSPt3D(P.x, P.y, P.z);
  }
  SurfaceStringHash->Clear();
  WallCornerNumbers.resize(Cache.Surfaces.size());
  for (size_t I = 0; I < Cache.Surfaces.size(); ++I) {
    TCachedSurface& Surface = Cache.Surfaces[I];
    SurfaceStringHash->AddStringAndUserAndLayerNumber(Surface.Name, Surface.Number, Surface.Layer);
    WallCornerNumbers[I] = std::move(Surface.CornerNumbers);
  }
  *LayerList = std::move(Cache.Layers);
  RoomData->LastCornerIndex = Cache.Header.LastCornerIndex;
  RoomData->LastWallIndex = Cache.Header.LastWallIndex;
  RoomData->GeometryScale = Cache.Header.GeometryScale;
  return CheckRoomSize();
}

// ---- The size check ---------------------------------------------------------------------------

bool TReadGeometry::CheckRoomSize() {
  TRoomData& D = *RoomData;
  const size_t Count = static_cast<size_t>(std::max(D.LastCornerIndex + 1, 0));
  // Every comparison with NaN is false, so the size limit below would pass such a corner. A text
  // read checks every corner it makes, but the unit factor applied at its end may still make one.
  for (size_t I = 0; I < Count && I < Corners.size(); ++I) {
    const TSPt3D& P = Corners[I];
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) {
      SetError(
          "Point number: " + std::to_string(UserCornerNumbers->GetNumber(static_cast<int32_t>(I))) +
              " has a coordinate that is not a finite number.",
          0);
      return false;
    }
  }
  SetCornerBounds();
  const double Dx = D.CornerMax.x - D.CornerMin.x;
  const double Dy = D.CornerMax.y - D.CornerMin.y;
  const double Dz = D.CornerMax.z - D.CornerMin.z;
  if (Dx > MaxRoomDimension || Dy > MaxRoomDimension || Dz > MaxRoomDimension) {
    SetError(std::string("Max dimensions allowed dimensions of room geometry: ") + "2000" +
                 " metres!" + "  - but dimensions of current geometry are: (X,Y,Z)=(" +
                 FloatToStrFixed(2, Dx) + "," + FloatToStrFixed(2, Dy) + "," +
                 FloatToStrFixed(2, Dz) + ")" + "\r\n\r\n" + "Hint!" + "\r\n" +
                 "This message will typically appear if attempting to import a .dxf file with a "
                 "wrong choice of unit, e.g. metres instead of millimetres.",
             0);
    return false;
  }
  SetRoomExtents();
  return true;
}

void TReadGeometry::SetCornerBounds() {
  TRoomData& D = *RoomData;
  const size_t Count = static_cast<size_t>(std::max(D.LastCornerIndex + 1, 0));
  for (int Axis = 0; Axis < 3; ++Axis) {
    D.CornerMin[Axis] = 1e20;
    D.CornerMax[Axis] = -1e20;
  }
  for (size_t I = 0; I < Count && I < Corners.size(); ++I) {
    const TSPt3D& P = Corners[I];
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) continue;
    const double V[3] = {P.x, P.y, P.z};
    for (int Axis = 0; Axis < 3; ++Axis) {
      D.CornerMin[Axis] = std::min(D.CornerMin[Axis], V[Axis]);
      D.CornerMax[Axis] = std::max(D.CornerMax[Axis], V[Axis]);
    }
  }
}

void TReadGeometry::SetRoomExtents() {
  TRoomData& D = *RoomData;
  const size_t Count = static_cast<size_t>(std::max(D.LastCornerIndex + 1, 0));
  const double Dx = D.CornerMax.x - D.CornerMin.x;
  const double Dy = D.CornerMax.y - D.CornerMin.y;
  const double Dz = D.CornerMax.z - D.CornerMin.z;
  const auto Pair = [](double A, double B) {
    return TSpanPair{static_cast<float>(std::max(A, B)), static_cast<float>(std::min(A, B))};
  };
  D.FractionalSpan[1] = Pair(Dy, Dz);
  D.FractionalSpan[2] = Pair(Dx, Dz);
  D.FractionalSpan[3] = Pair(Dx, Dy);
  D.RoomExtent = {Dx, Dy, Dz};
  D.RoomBoxMin = {D.CornerMin.x + RoomBoxOffset, D.CornerMin.y + RoomBoxOffset,
                  D.CornerMin.z + RoomBoxOffset};
  D.RoomBoxMax = {D.CornerMax.x + RoomBoxOffset, D.CornerMax.y + RoomBoxOffset,
                  D.CornerMax.z + RoomBoxOffset};
  D.HalfExtent = {static_cast<float>((D.RoomBoxMax.x - D.RoomBoxMin.x) / 2),
                  static_cast<float>((D.RoomBoxMax.y - D.RoomBoxMin.y) / 2),
                  static_cast<float>((D.RoomBoxMax.z - D.RoomBoxMin.z) / 2)};
  D.LargestExtent = -1e20f;
  D.SmallestExtent = 1e20f;
  for (double E : {Dx, Dy, Dz}) {
    const float F = static_cast<float>(E);
    if (F > D.LargestExtent) D.LargestExtent = F;
    if (F < D.SmallestExtent) D.SmallestExtent = F;
  }
  D.SmallerHorizontalExtent = static_cast<float>(std::min(Dx, Dy));
  D.RoomDiagonal = static_cast<float>(std::sqrt(Dx * Dx + Dy * Dy + Dz * Dz));
  for (size_t I = 0; I < Count && I < Corners.size(); ++I) {
    TSPt3D& P = Corners[I];
    P = TSPt3D(static_cast<float>(P.x - D.RoomBoxMin.x), static_cast<float>(P.y - D.RoomBoxMin.y),
               static_cast<float>(P.z - D.RoomBoxMin.z));
  }
}

void TReadGeometry::FrameWhatWasRead() {
  if (RoomData->LastCornerIndex < 0) return;
  SetCornerBounds();
  if (RoomData->CornerMin.x > RoomData->CornerMax.x) return;  // no finite corner
  SetRoomExtents();
}

// ---- The reader ---------------------------------------------------------------------------------

TReadGeometry::TReadGeometry() : Statements(DefaultStatementTable()) {
  if (UserCornerNumbers != nullptr) UserCornerNumbers->clear();
  if (SurfaceStringHash != nullptr) SurfaceStringHash->Clear();
  if (RoomData != nullptr) {
    RoomData->GeometryScale = 1.0f;
    RoomData->LastCornerIndex = -1;
    RoomData->LastWallIndex = -1;
  }
}

TReadGeometry::~TReadGeometry() {
  if (DebugForm) DebugForm->UpdateDisplay();
}

void TReadGeometry::ClearRoomGeometry() {
  Corners.clear();
  WallCornerNumbers.clear();
  UserCornerNumbers->clear();
  SurfaceStringHash->Clear();
  RoomData->LastCornerIndex = -1;
  RoomData->LastWallIndex = -1;
  RoomData->GeometryScale = 1.0f;
  *LayerList = TLayerList();
}

void TReadGeometry::SetError(const std::string& Text, int32_t Context) {
  ErrorString = Text;
  ErrorContextNo = Context;
}

void TReadGeometry::SetErrorAtLine(const std::string& Text, int32_t Context) {
  SetError("Error in " + RoomGeometryExt + " file at line " + std::to_string(FileLineNumber) + "." +
               "\r\n" + Text,
           Context);
}

std::string TReadGeometry::RelativePointNumberText(int32_t N) const {
  const int64_t S = N < 0 ? -1 : 1;
  const int64_t R = S * (std::abs(static_cast<int64_t>(N)) - PointNumbOffSet);
  return "\r\n   (Relative point number: " + std::to_string(R) + ")";
}

std::string TReadGeometry::RelativeSurfaceNumberText(int32_t N) const {
  const int64_t S = N < 0 ? -1 : 1;
  const int64_t R = S * (std::abs(static_cast<int64_t>(N)) - NumbOffset);
  if (R == N) return {};
  return "\r\n   (Relative surface number: " + std::to_string(R) + ")";
}

bool TReadGeometry::GetFileLine(std::string& Line) {
  if (FileLineNumber < 0 || FileLineNumber >= static_cast<int32_t>(CompleteFileStringList.size()))
    return false;
  Line = CompleteFileStringList[static_cast<size_t>(FileLineNumber)];
  return true;
}

bool TReadGeometry::SkipToStartMark() {
  std::string Line;
  while (GetFileLine(Line)) {
    ++FileLineNumber;
    if (!Line.empty() && Line[0] == '#') return true;
  }
  return false;
}

bool TReadGeometry::NextStatementLine(std::string& Line, bool& IsEndMark) {
  std::string Raw;
  while (GetFileLine(Raw)) {
    ++FileLineNumber;
    switch (CleanStatementLine(Raw, LongComment, Line)) {
      case TLineKind::Skip:
        continue;
      case TLineKind::EndMark:
        IsEndMark = true;
        return true;
      case TLineKind::Statement:
        IsEndMark = false;
        return true;
    }
  }
  return false;
}

void TReadGeometry::LoadTextLines(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw EReadError("Cannot open file \"" + FileName + "\"");
  std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  if (In.bad()) throw EReadError("Cannot read file \"" + FileName + "\"");

  // A byte-order mark tells the encoding; without one the text is in the ANSI code page.
  std::string Text;
  const auto StartsWith = [&Bytes](const char* Mark, size_t N) {
    return Bytes.size() >= N && std::memcmp(Bytes.data(), Mark, N) == 0;
  };
  if (StartsWith("\xEF\xBB\xBF", 3)) {
    Text = Bytes.substr(3);
  } else if (StartsWith("\xFF\xFE", 2) || StartsWith("\xFE\xFF", 2)) {
    const bool BigEndian = Bytes[0] == '\xFE';
    std::u16string Units;
    Units.reserve(Bytes.size() / 2);
    for (size_t I = 2; I + 1 < Bytes.size(); I += 2) {
      const auto B0 = static_cast<unsigned char>(Bytes[I]);
      const auto B1 = static_cast<unsigned char>(Bytes[I + 1]);
      Units.push_back(static_cast<char16_t>(BigEndian ? B0 << 8 | B1 : B1 << 8 | B0));
    }
    Text = platform::Utf16ToUtf8(Units);
  } else {
    Text = platform::Cp1252ToUtf8(Bytes);
  }

  CompleteFileStringList = SplitLines(Text);
}

bool TReadGeometry::GeometryTextIsNewerThanCache(bool ParExists, bool SurExists) const {
  // A geometry file changed after the cache was written (edited, replaced) makes the cache
  // stale: reading it would give the room as it was.
  const auto Cache = FileDateTime(platform::ResolveFileName(RoomFileNameOfKind(TFiles::Bin, 0)));
  const auto Newer = [&Cache](TFiles Kind) {
    return FileDateTime(platform::ResolveFileName(RoomFileNameOfKind(Kind, 0))) > Cache;
  };
  return (ParExists && Newer(TFiles::Parametric)) || (SurExists && Newer(TFiles::Sur));
}

bool TReadGeometry::ReadFile() {
  if (RoomData == nullptr || UserCornerNumbers == nullptr || SurfaceStringHash == nullptr ||
      LayerList == nullptr)
    throw Exception("The room model is not ready for its geometry");
  const bool ParExists = FileOfKindExists(TFiles::Parametric, 0);
  const bool SurExists = FileOfKindExists(TFiles::Sur, 0);
  SurfaceClusters.clear();
  WallPairLists.clear();

  bool Result = false;
  bool FromCache = false;
  if (FileOfKindExists(TFiles::Bin, 0) && !GeometryTextIsNewerThanCache(ParExists, SurExists)) {
    FromCache = ReadGeometryCache();
    if (FromCache) {
      RoomGeometryExt = ParExists ? ".Par" : ".Sur";
      Result = true;
    } else {
      ClearRoomGeometry();
    }
  }
  if (!FromCache) Result = ReadTextGeometry(ParExists, SurExists);

  // The user reads the debug output: the room is not assigned, and its saved views, which may
  // not fit a geometry under construction, go.
  if (DebugForm) {
    EraseFileOfKind(TFiles::Pcv, 0);
    EraseFileOfKind(TFiles::PcvOGL, 0);
    Result = false;
  }

  const size_t CornerCount = static_cast<size_t>(std::max(RoomData->LastCornerIndex + 1, 0));
  const size_t WallCount = static_cast<size_t>(std::max(RoomData->LastWallIndex + 1, 0));
  if (Corners.size() > CornerCount) Corners.resize(CornerCount);
  if (WallCornerNumbers.size() > WallCount) WallCornerNumbers.resize(WallCount);
  Corners.shrink_to_fit();
  WallCornerNumbers.shrink_to_fit();
  return Result;
}

}  // namespace telvo
