#pragma once
// The directivity files a point source or a transducer names, and the room-local balloon that
// an array source writes: the native record (.So8), the room-local balloon (.LocalSouDir<n>),
// the loudspeaker balloon tables CF1 and CF2 (raw, and in our own form with 32-byte gaps), their
// phase block and the separate phase file. Every reader checks sizes and counts against the
// file before it uses them and answers a text for the user instead of reading past the end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/DirectivityBytes.h"

namespace telvo {

// ---- native directivity record ----------------------------------------------------------------

inline constexpr int32_t So8AzimuthRows = 37;   // -180 .. 180 in 10-degree steps, both ends stored
inline constexpr int32_t So8ElevationPoints = 19;  // -90 .. 90
inline constexpr int32_t So8Bands = 8;

#pragma pack(push, 1)
// Packed for the layout, aligned for the Singles inside: every field lies at a multiple of 4.
struct alignas(4) TDirectionalSourceHeader {
  uint8_t Name[9]{};  // a length byte and 8 ANSI characters
  bool IsVertical = false;  // the grid's pole is vertical, else it is the main axis
  bool IsNatural = false;   // acoustic levels, not referred to 1 W
  uint8_t AlignByte1 = 0;
  float RefDistance = 1;  // metres: where the levels hold
  TSFreqArr Power{};            // sound power level per band, dB
  TSFreqArr SPLOnAxisAt10m{};   // dB
};
using TDirectionalSourceLevels = float[So8AzimuthRows][So8ElevationPoints][So8Bands];
struct alignas(4) TDirectionalSourceData {
  TDirectionalSourceHeader Header;
  TDirectionalSourceLevels DirData{};  // [azimuth -180 + 10 a][elevation -90 + 10 e][band]
};
#pragma pack(pop)

inline constexpr size_t DirectionalSourceDataSize = 22576;
static_assert(sizeof(TDirectionalSourceHeader) == 80);
static_assert(offsetof(TDirectionalSourceHeader, IsVertical) == 9);
static_assert(offsetof(TDirectionalSourceHeader, IsNatural) == 10);
static_assert(offsetof(TDirectionalSourceHeader, AlignByte1) == 11);
static_assert(offsetof(TDirectionalSourceHeader, RefDistance) == 12);
static_assert(offsetof(TDirectionalSourceHeader, Power) == 16);
static_assert(offsetof(TDirectionalSourceHeader, SPLOnAxisAt10m) == 48);
static_assert(offsetof(TDirectionalSourceData, DirData) == 80);
static_assert(sizeof(TDirectionalSourceData) == DirectionalSourceDataSize);

// The record's name as UTF-8 (at most 8 characters), and setting it (cut to 8 bytes of ANSI).
std::string DirectionalSourceName(const TDirectionalSourceHeader& Header);
void SetDirectionalSourceName(TDirectionalSourceHeader& Header, const std::string& Name);

// Field by field, little-endian; Bytes holds DirectionalSourceDataSize bytes.
void SerializeDirectionalSourceData(const TDirectionalSourceData& Data, uint8_t* Bytes);
void DeserializeDirectionalSourceData(const uint8_t* Bytes, TDirectionalSourceData& Data);

// Reads a .So8 file. False with a text for the user when the file cannot be read, is not
// exactly one record long, or holds a reference distance or a level that is not a finite number.
bool ReadDirectionalSourceFile(const std::string& FileName, TDirectionalSourceData& Data,
                               std::string& Error);
bool WriteDirectionalSourceFile(const std::string& FileName, const TDirectionalSourceData& Data,
                                std::string& Error);

// ---- room-local balloon of an array source ---------------------------------------------------

// Energy factors referred to 1 m on a grid of Resolution degrees: Values[a][e] with azimuth
// -180 + a R (a = 0 .. 360 / R, the last row a copy of the first) and elevation -90 + e R.
struct TRoomLocalBalloon {
  int32_t Resolution = 0;
  std::vector<std::vector<TSFreqArr>> Values;
};
// A resolution the grid can be built on: 1 .. 90 degrees and a divisor of 90.
bool RoomLocalResolutionIsValid(int32_t Resolution);
// The file's size for a valid resolution.
size_t RoomLocalBalloonFileSize(int32_t Resolution);
bool ReadRoomLocalBalloon(const std::string& FileName, TRoomLocalBalloon& Balloon,
                          std::string& Error);
bool WriteRoomLocalBalloon(const std::string& FileName, const TRoomLocalBalloon& Balloon,
                           std::string& Error);

// ---- loudspeaker balloon tables -----------------------------------------------------------------

inline constexpr int32_t CF1TypeCode = 703808;
inline constexpr int32_t CF2TypeCode = 703809;
inline constexpr uint32_t InfoFlagAxialSpectrum = 0x400;
inline constexpr uint32_t InfoFlagPhaseData = 0x2000;

// Block sizes and the offsets inside them.
inline constexpr size_t TableGap = 32;
inline constexpr size_t TableHeadSize = 52;
inline constexpr size_t TableInfoSize = 4572;
inline constexpr size_t InfoFlagsAt = 1028, InfoTypeAt = 2880, InfoAxialSpectrumAt = 4044,
                        InfoCabinetKindAt = 4432, InfoRectangularCabinetAt = 4436,
                        InfoTrapezoidalCabinetAt = 4460;
inline constexpr size_t CF2PhaseBlockSize = 320332;
inline constexpr size_t PhaseBalloonAt = 532, PhaseSensitivityAt = 320212;

// The shape of a table kind's band block.
struct TTableShape {
  int32_t TypeCode, Bands, Meridians, Points, Resolution;
  size_t BandBlockSize, VoltageAt, SensitivityAt, ImpedanceAt, BalloonAt, TrailingZeros;
  constexpr size_t BalloonSize() const {
    return 4 * static_cast<size_t>(Bands) * static_cast<size_t>(Meridians) *
           static_cast<size_t>(Points);
  }
};
inline constexpr TTableShape CF1Shape{CF1TypeCode, 10, 36, 19, 10, 29168, 8, 48, 88, 1768, 40};
inline constexpr TTableShape CF2Shape{CF2TypeCode, 30, 72, 37, 5, 329408, 8, 128, 248, 9608, 120};
static_assert(CF1Shape.BalloonAt + CF1Shape.BalloonSize() + CF1Shape.TrailingZeros ==
              CF1Shape.BandBlockSize);
static_assert(CF2Shape.BalloonAt + CF2Shape.BalloonSize() + CF2Shape.TrailingZeros ==
              CF2Shape.BandBlockSize);
static_assert(PhaseBalloonAt + CF2Shape.BalloonSize() == PhaseSensitivityAt &&
              PhaseSensitivityAt + 4 * 30 == CF2PhaseBlockSize);
// Where the band block begins: after head and information, with or without the gaps.
inline constexpr size_t RawBandBlockAt = TableHeadSize + TableInfoSize;
inline constexpr size_t GappedBandBlockAt = 3 * TableGap + TableHeadSize + TableInfoSize;
static_assert(RawBandBlockAt == 4624 && GappedBandBlockAt == 4720);
static_assert(GappedBandBlockAt + CF1Shape.BandBlockSize == 33888);

// What the program takes from a table: the head, the information fields it uses, and the band
// block. Levels (dB) are [band][meridian][point]; for a phase file they are phases (radians).
struct TBalloonTable {
  int32_t TypeCode = 0;
  int32_t Version = 0;
  uint32_t InfoFlags = 0;
  int32_t InfoType = 0;  // 0 passive, 1 active, 2 powered
  std::array<float, 30> AxialSpectrum{};
  int32_t CabinetKind = 0;
  std::array<float, 6> RectangularCabinet{};
  std::array<float, 10> TrapezoidalCabinet{};
  int32_t FirstBand = 0;
  int32_t LastBand = -1;
  TTableShape Shape = CF1Shape;
  std::vector<float> Voltage, Sensitivity, Impedance;
  std::vector<float> Levels;

  float Level(int32_t Band, int32_t Meridian, int32_t Point) const {
    return Levels[(static_cast<size_t>(Band) * static_cast<size_t>(Shape.Meridians) +
                   static_cast<size_t>(Meridian)) *
                      static_cast<size_t>(Shape.Points) +
                  static_cast<size_t>(Point)];
  }
  bool InRange(int32_t Band) const { return Band >= FirstBand && Band <= LastBand; }
};

// The phase block of a CF2 table: phases [band 30][meridian 72][point 37] and per band.
struct TCF2PhaseData {
  std::vector<float> Phase;
  std::array<float, 30> SensitivityPhase{};
};

// Whether a table file has the gaps before its blocks (our own .SoCF1Tab and .SoCF2Tab).
bool TableFileHasGaps(const std::string& FileName);
// Reads head, information and band block of a table (gaps by the file name). False with a text
// when the file is too short, its type code is neither CF1 nor CF2 ("Unknown directivity
// balloon type neither CF1 or CF2"), or its information type is not 0, 1 or 2.
bool ReadBalloonTable(const std::string& FileName, TBalloonTable& Table, std::string& Error);
bool ParseBalloonTable(TByteView Bytes, bool Gaps, const std::string& FileName,
                       TBalloonTable& Table, std::string& Error);
// The table and, when it is a CF2 table of version 2 with the phase flag, its phase block
// (HasPhase tells which). A flagged table without the whole phase block is refused.
bool ReadBalloonTableWithPhase(const std::string& FileName, TBalloonTable& Table,
                               TCF2PhaseData& Phase, bool& HasPhase, std::string& Error);
// Where the phase block of a CF2 table begins (gaps: our own form).
size_t CF2PhaseBlockAt(bool Gaps);
// The separate phase file (.phaseCF2): a raw CF2 table whose band block holds phases.
bool ReadSeparatePhaseFile(const std::string& FileName, TBalloonTable& Phases,
                           std::string& Error);
// Head and information read from the first byte, without gaps: a CF2 table of version 2 with
// the phase flag. False for anything unreadable or short.
bool HasCF2PhaseData(const std::string& FileName);

// ---- which files exist --------------------------------------------------------------------------

// Whether a source's directivity file exists: FileName is a full path, or (IsFullPath False) a
// name inside the set-up's directivity folder. A .lob needs its .spk partner as well.
bool DirectivityFileExists(const std::string& FileName, bool IsFullPath);
// The full path of a directivity file named relative to the set-up's directivity folder.
std::string DirectivityFilePath(const std::string& FileName);

}  // namespace telvo
