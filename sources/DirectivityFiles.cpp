/*
 * Loads and saves the directivity files as in-memory records and answers which of them exist. A
 * reader takes the whole file into a byte vector, checks that the bytes it needs are there, and
 * then decodes values at fixed offsets; a writer fills a buffer of the exact size and saves it in
 * one go. The loudspeaker tables share two steps, one for head and information and one for the
 * band block, and the second relies on the shape being set before it runs. A failed read may leave
 * the output partly filled, so callers go by the returned bool.
 */
#include "sources/DirectivityFiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

std::string TooShort(const std::string& FileName, size_t Size, size_t Needed) {
  return "The directivity file " + FileName + " is too short for its kind: " +
         std::to_string(Size) + " bytes where " + std::to_string(Needed) + " are needed.";
}

std::string NotANumber(const std::string& FileName) {
  return "The directivity file " + FileName + " holds values that are not finite numbers.";
}

}  // namespace

// ---- native directivity record ----------------------------------------------------------------

std::string DirectionalSourceName(const TDirectionalSourceHeader& Header) {
  // The length byte comes from the file and may be as large as 255, so it is limited to the 8
  // characters the field holds; without the limit the copy would run on into the header fields
  // behind the name.
  const size_t Length = std::min<size_t>(Header.Name[0], sizeof Header.Name - 1);
  return platform::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(Header.Name + 1), Length));
}

void SetDirectionalSourceName(TDirectionalSourceHeader& Header, const std::string& Name) {
  // The cut follows the conversion because the limit counts ANSI bytes: eight umlauts take 16
  // bytes in UTF-8 and still fit whole. Clearing the field afterwards keeps the end of a longer
  // previous name out of the file.
  const std::string Ansi = platform::Utf8ToCp1252(Name).substr(0, sizeof Header.Name - 1);
  std::memset(Header.Name, 0, sizeof Header.Name);
  Header.Name[0] = static_cast<uint8_t>(Ansi.size());
  std::memcpy(Header.Name + 1, Ansi.data(), Ansi.size());
}

namespace {

// One walk over the record's fields serves both directions, so the two cannot drift apart.
template <typename Rec, typename Visit>
void VisitDirectionalSourceData(Rec& Data, Visit&& V) {
  // Rec is deduced as const when writing and as non-const when reading, so the same statements
  // serve a visitor that takes const references and one that assigns through them.
  auto& H = Data.Header;
  for (size_t I = 0; I < sizeof H.Name; ++I) V.Byte(H.Name[I], offsetof(TDirectionalSourceHeader, Name) + I);
  V.Bool(H.IsVertical, offsetof(TDirectionalSourceHeader, IsVertical));
  V.Bool(H.IsNatural, offsetof(TDirectionalSourceHeader, IsNatural));
  V.Byte(H.AlignByte1, offsetof(TDirectionalSourceHeader, AlignByte1));
  V.Float(H.RefDistance, offsetof(TDirectionalSourceHeader, RefDistance));
  // TSFreqArr counts its bands from 1 and the file offsets count from 0, hence B - 1: band 3 of
  // Power lies at 16 + 4 * 2 = 24.
  for (int B = 1; B <= 8; ++B) {
    V.Float(H.Power[B], offsetof(TDirectionalSourceHeader, Power) + 4 * static_cast<size_t>(B - 1));
    V.Float(H.SPLOnAxisAt10m[B],
            offsetof(TDirectionalSourceHeader, SPLOnAxisAt10m) + 4 * static_cast<size_t>(B - 1));
  }
  // 608 bytes are one azimuth row (19 elevations of 8 floats) and 32 bytes one elevation. The last
  // value, A = 36, E = 18, B = 7, lies at 80 + 21888 + 576 + 28 = 22572, so its four bytes end
  // exactly at the record size.
  for (size_t A = 0; A < So8AzimuthRows; ++A)
    for (size_t E = 0; E < So8ElevationPoints; ++E)
      for (size_t B = 0; B < So8Bands; ++B)
        V.Float(Data.DirData[A][E][B],
                offsetof(TDirectionalSourceData, DirData) + 608 * A + 32 * E + 4 * B);
}

struct TRecordWriter {
  uint8_t* Out;
  void Byte(const uint8_t& V, size_t At) { Out[At] = V; }
  void Bool(const bool& V, size_t At) { Out[At] = V ? 1 : 0; }
  void Float(const float& V, size_t At) {
    const uint32_t U = std::bit_cast<uint32_t>(V);
    // Shifting puts the low byte first whatever the byte order of the machine: 1.0f, which is
    // 0x3F800000, is written as 00 00 80 3F.
    for (size_t I = 0; I < 4; ++I) Out[At + I] = static_cast<uint8_t>(U >> (8 * I));
  }
};

struct TRecordReader {
  TByteView In;
  void Byte(uint8_t& V, size_t At) { V = In.U8(At); }
  // Any non-zero byte counts as true while the writer puts 1, so a flag stored as 255 becomes 1
  // once the record is read and saved again.
  void Bool(bool& V, size_t At) { V = In.U8(At) != 0; }
  void Float(float& V, size_t At) { V = In.F32(At); }
};

}  // namespace

void SerializeDirectionalSourceData(const TDirectionalSourceData& Data, uint8_t* Bytes) {
  VisitDirectionalSourceData(Data, TRecordWriter{Bytes});
}

void DeserializeDirectionalSourceData(const uint8_t* Bytes, TDirectionalSourceData& Data) {
  VisitDirectionalSourceData(Data, TRecordReader{TByteView(Bytes, DirectionalSourceDataSize)});
}

bool ReadDirectionalSourceFile(const std::string& FileName, TDirectionalSourceData& Data,
                               std::string& Error) {
  std::vector<uint8_t> Bytes;
  if (!LoadDirectivityBytes(FileName, Bytes, Error)) return false;
  // The record is the whole file: any other size is another kind of file or a broken one.
  if (Bytes.size() != DirectionalSourceDataSize) {
    Error = "The directivity file " + FileName + " is not a directivity record: it has " +
            std::to_string(Bytes.size()) + " bytes instead of " +
            std::to_string(DirectionalSourceDataSize) + ".";
    return false;
  }
  // Data is overwritten before its values are checked, so after a refusal for a non-finite value
  // it holds the refused record and not its former content.
  DeserializeDirectionalSourceData(Bytes.data(), Data);
  bool Finite = std::isfinite(Data.Header.RefDistance);
  for (size_t A = 0; A < So8AzimuthRows && Finite; ++A)
    for (size_t E = 0; E < So8ElevationPoints && Finite; ++E)
      for (size_t B = 0; B < So8Bands; ++B) Finite = Finite && std::isfinite(Data.DirData[A][E][B]);
  for (int B = 1; B <= 8; ++B)
    Finite = Finite && std::isfinite(Data.Header.Power[B]) &&
             std::isfinite(Data.Header.SPLOnAxisAt10m[B]);
  if (!Finite) {
    Error = NotANumber(FileName);
    return false;
  }
  return true;
}

bool WriteDirectionalSourceFile(const std::string& FileName, const TDirectionalSourceData& Data,
                                std::string& Error) {
  std::vector<uint8_t> Bytes(DirectionalSourceDataSize);
  SerializeDirectionalSourceData(Data, Bytes.data());
  return SaveDirectivityBytes(FileName, Bytes, Error);
}

// ---- room-local balloon -------------------------------------------------------------------------

bool RoomLocalResolutionIsValid(int32_t Resolution) {
  // A divisor of 90 gives whole row and point counts and puts a grid point on elevation 0. 4
  // degrees divides 360 and 180 but is refused: 90 / 4 is not whole, so elevation 0 would fall
  // between two points. The range test stands first and keeps 0 out of the modulo.
  return Resolution >= 1 && Resolution <= 90 && 90 % Resolution == 0;
}

size_t RoomLocalBalloonFileSize(int32_t Resolution) {
  const size_t R = static_cast<size_t>(Resolution);
  // The resolution takes 4 bytes and each grid point 32 (8 floats); the closing row at +180
  // degrees is not stored. For 10 degrees this is 4 + 36 * 19 * 32 = 21892. The resolution must be
  // valid beforehand, as 0 would divide by zero.
  return 4 + (360 / R) * (180 / R + 1) * 32;
}

bool ReadRoomLocalBalloon(const std::string& FileName, TRoomLocalBalloon& Balloon,
                          std::string& Error) {
  std::vector<uint8_t> Bytes;
  if (!LoadDirectivityBytes(FileName, Bytes, Error)) return false;
  const TByteView In(Bytes);
  if (!In.Fits(0, 4)) {
    Error = TooShort(FileName, Bytes.size(), 4);
    return false;
  }
  const int32_t R = In.I32(0);
  // This test has to come before the size comparison, because the expected size is found by
  // dividing by R.
  if (!RoomLocalResolutionIsValid(R)) {
    Error = "The balloon file " + FileName + " gives the grid resolution " + std::to_string(R) +
            " degrees; a resolution of 1 to 90 degrees that divides 90 is needed.";
    return false;
  }
  if (Bytes.size() != RoomLocalBalloonFileSize(R)) {
    Error = "The balloon file " + FileName + " has " + std::to_string(Bytes.size()) +
            " bytes; its resolution of " + std::to_string(R) + " degrees needs " +
            std::to_string(RoomLocalBalloonFileSize(R)) + ".";
    return false;
  }
  const size_t Rows = 360 / static_cast<size_t>(R), Points = 180 / static_cast<size_t>(R) + 1;
  Balloon.Resolution = R;
  Balloon.Values.assign(Rows + 1, std::vector<TSFreqArr>(Points));
  // The file runs through bands fastest, then elevations, then azimuths. The size test above lets
  // At reach the end of the file exactly, so the reads need no check of their own.
  size_t At = 4;
  for (size_t A = 0; A < Rows; ++A)
    for (size_t E = 0; E < Points; ++E)
      for (int B = 1; B <= 8; ++B, At += 4) {
        const float V = In.F32(At);
        // Energy factors: a negative or endless value would poison every level made from it.
        if (!std::isfinite(V) || V < 0) {
          Error = NotANumber(FileName);
          return false;
        }
        Balloon.Values[A][E][B] = V;
      }
  // The closing row exists only in memory: at 10 degrees, row 36 (+180) repeats row 0 (-180), so
  // the grid can be used up to its end without wrapping the index.
  Balloon.Values[Rows] = Balloon.Values[0];
  return true;
}

bool WriteRoomLocalBalloon(const std::string& FileName, const TRoomLocalBalloon& Balloon,
                           std::string& Error) {
  const int32_t R = Balloon.Resolution;
  // An invalid resolution becomes zero rows without ever being divided by, and zero rows is what
  // the next test refuses.
  const size_t Rows = RoomLocalResolutionIsValid(R) ? 360 / static_cast<size_t>(R) : 0;
  const size_t Points = Rows ? 180 / static_cast<size_t>(R) + 1 : 0;
  // The order of these conditions matters: the row count is compared first, so that begin() + Rows
  // cannot pass the end of the vector. The closing row is not asked for, so a balloon is written
  // alike with or without it.
  if (Rows == 0 || Balloon.Values.size() < Rows ||
      std::any_of(Balloon.Values.begin(), Balloon.Values.begin() + static_cast<std::ptrdiff_t>(Rows),
                  [&](const auto& Row) { return Row.size() != Points; })) {
    Error = "The balloon for " + FileName + " does not fit its resolution.";
    return false;
  }
  std::vector<uint8_t> Bytes(RoomLocalBalloonFileSize(R));
  TByteSink Out(Bytes);
  Out.I32(0, R);
  size_t At = 4;
  for (size_t A = 0; A < Rows; ++A)
    for (size_t E = 0; E < Points; ++E)
      for (int B = 1; B <= 8; ++B, At += 4) Out.F32(At, Balloon.Values[A][E][B]);
  return SaveDirectivityBytes(FileName, Bytes, Error);
}

// ---- loudspeaker balloon tables -----------------------------------------------------------------

bool TableFileHasGaps(const std::string& FileName) {
  // The name alone decides, in any case of letters; the content is not looked at. A gapped table
  // under another extension would be read at the raw offsets.
  const std::string Ext = UpperExtension(FileName);
  return Ext == ".SOCF1TAB" || Ext == ".SOCF2TAB";
}

namespace {

// Head and information block; False when the bytes are missing.
bool ParseHeadAndInfo(TByteView In, size_t HeadAt, size_t InfoAt, TBalloonTable& T) {
  // Both blocks are tested before the first assignment, so T stays untouched when this fails.
  if (!In.Fits(HeadAt, TableHeadSize) || !In.Fits(InfoAt, TableInfoSize)) return false;
  T.TypeCode = In.I32(HeadAt);
  T.Version = In.I32(HeadAt + 4);
  T.InfoFlags = static_cast<uint32_t>(In.I32(InfoAt + InfoFlagsAt));
  T.InfoType = In.I32(InfoAt + InfoTypeAt);
  for (size_t I = 0; I < T.AxialSpectrum.size(); ++I)
    T.AxialSpectrum[I] = In.F32(InfoAt + InfoAxialSpectrumAt + 4 * I);
  T.CabinetKind = In.I32(InfoAt + InfoCabinetKindAt);
  for (size_t I = 0; I < T.RectangularCabinet.size(); ++I)
    T.RectangularCabinet[I] = In.F32(InfoAt + InfoRectangularCabinetAt + 4 * I);
  for (size_t I = 0; I < T.TrapezoidalCabinet.size(); ++I)
    T.TrapezoidalCabinet[I] = In.F32(InfoAt + InfoTrapezoidalCabinetAt + 4 * I);
  return true;
}

void ParseBandBlock(TByteView In, size_t At, TBalloonTable& T) {
  // The shape must be set and the whole band block known to fit before this is called: all counts
  // and offsets come from the shape. CF1 gives 10 * 36 * 19 = 6840 levels, CF2 30 * 72 * 37 =
  // 79920.
  const TTableShape& S = T.Shape;
  T.FirstBand = In.I32(At);
  T.LastBand = In.I32(At + 4);
  auto Floats = [&](std::vector<float>& V, size_t From, size_t Count) {
    V.resize(Count);
    for (size_t I = 0; I < Count; ++I) V[I] = In.F32(At + From + 4 * I);
  };
  const size_t Bands = static_cast<size_t>(S.Bands);
  Floats(T.Voltage, S.VoltageAt, Bands);
  Floats(T.Sensitivity, S.SensitivityAt, Bands);
  Floats(T.Impedance, S.ImpedanceAt, Bands);
  Floats(T.Levels, S.BalloonAt, S.BalloonSize() / 4);
}

}  // namespace

bool ParseBalloonTable(TByteView In, bool Gaps, const std::string& FileName, TBalloonTable& T,
                       std::string& Error) {
  // With gaps the head starts at 32, the information at 32 + 52 + 32 = 116 and the band block at
  // 4720; a raw table has them at 0, 52 and 4624.
  const size_t HeadAt = Gaps ? TableGap : 0;
  const size_t InfoAt = HeadAt + TableHeadSize + (Gaps ? TableGap : 0);
  const size_t BandAt = Gaps ? GappedBandBlockAt : RawBandBlockAt;
  if (!ParseHeadAndInfo(In, HeadAt, InfoAt, T)) {
    Error = TooShort(FileName, In.Size(), BandAt);
    return false;
  }
  if (T.TypeCode != CF1TypeCode && T.TypeCode != CF2TypeCode) {
    Error = "Unknown directivity balloon type neither CF1 or CF2";
    return false;
  }
  if (T.InfoType < 0 || T.InfoType > 2) {
    Error = "The loudspeaker table " + FileName + " is of type " + std::to_string(T.InfoType) +
            "; only passive, active and powered loudspeakers (types 0 to 2) can be read.";
    return false;
  }
  // The type code picks the shape, not the extension, and is known to be one of the two by now.
  // The size of the band block can only be tested after this choice.
  T.Shape = T.TypeCode == CF1TypeCode ? CF1Shape : CF2Shape;
  if (!In.Fits(BandAt, T.Shape.BandBlockSize)) {
    Error = TooShort(FileName, In.Size(), BandAt + T.Shape.BandBlockSize);
    return false;
  }
  ParseBandBlock(In, BandAt, T);
  return true;
}

bool ReadBalloonTable(const std::string& FileName, TBalloonTable& Table, std::string& Error) {
  std::vector<uint8_t> Bytes;
  return LoadDirectivityBytes(FileName, Bytes, Error) &&
         ParseBalloonTable(TByteView(Bytes), TableFileHasGaps(FileName), FileName, Table, Error);
}

size_t CF2PhaseBlockAt(bool Gaps) {
  // Our own form has one more gap before the phase block: 4720 + 32 + 329408 = 334160, against
  // 4624 + 329408 = 334032 in a raw table.
  return (Gaps ? GappedBandBlockAt + TableGap : RawBandBlockAt) + CF2Shape.BandBlockSize;
}

bool ReadBalloonTableWithPhase(const std::string& FileName, TBalloonTable& Table,
                               TCF2PhaseData& Phase, bool& HasPhase, std::string& Error) {
  HasPhase = false;
  std::vector<uint8_t> Bytes;
  const bool Gaps = TableFileHasGaps(FileName);
  if (!LoadDirectivityBytes(FileName, Bytes, Error) ||
      !ParseBalloonTable(TByteView(Bytes), Gaps, FileName, Table, Error))
    return false;
  // A table without phases is a success: the result is true, HasPhase stays false and Phase is
  // left as the caller passed it.
  if (Table.TypeCode != CF2TypeCode || Table.Version != 2 ||
      (Table.InfoFlags & InfoFlagPhaseData) == 0)
    return true;
  const size_t At = CF2PhaseBlockAt(Gaps);
  const TByteView In(Bytes);
  if (!In.Fits(At, CF2PhaseBlockSize)) {
    Error = TooShort(FileName, Bytes.size(), At + CF2PhaseBlockSize);
    return false;
  }
  Phase.Phase.resize(CF2Shape.BalloonSize() / 4);
  for (size_t I = 0; I < Phase.Phase.size(); ++I)
    Phase.Phase[I] = In.F32(At + PhaseBalloonAt + 4 * I);
  for (size_t I = 0; I < Phase.SensitivityPhase.size(); ++I)
    Phase.SensitivityPhase[I] = In.F32(At + PhaseSensitivityAt + 4 * I);
  HasPhase = true;
  return true;
}

bool ReadSeparatePhaseFile(const std::string& FileName, TBalloonTable& Phases,
                           std::string& Error) {
  std::vector<uint8_t> Bytes;
  if (!LoadDirectivityBytes(FileName, Bytes, Error)) return false;
  const TByteView In(Bytes);
  // This one test also covers head and information, which end where the band block begins, so the
  // result of parsing them can be ignored below.
  if (!In.Fits(RawBandBlockAt, CF2Shape.BandBlockSize)) {
    Error = TooShort(FileName, Bytes.size(), RawBandBlockAt + CF2Shape.BandBlockSize);
    return false;
  }
  // Only the band block matters here; the head and information are whatever the writer left.
  ParseHeadAndInfo(In, 0, TableHeadSize, Phases);
  // The shape is fixed to CF2 whatever type code the head gave, so users of Phases have to go by
  // Shape and not by TypeCode.
  Phases.Shape = CF2Shape;
  ParseBandBlock(In, RawBandBlockAt, Phases);
  return true;
}

bool HasCF2PhaseData(const std::string& FileName) {
  std::vector<uint8_t> Bytes;
  std::string Error;
  TBalloonTable T;
  // This looks at the flag only and does not test that the phase block is there;
  // ReadBalloonTableWithPhase does that. The error text is dropped, as a file that cannot be read
  // simply counts as having no phases.
  return LoadDirectivityBytes(FileName, Bytes, Error) &&
         ParseHeadAndInfo(TByteView(Bytes), 0, TableHeadSize, T) && T.TypeCode == CF2TypeCode &&
         T.Version == 2 && (T.InfoFlags & InfoFlagPhaseData) != 0;
}

// ---- which files exist --------------------------------------------------------------------------

std::string DirectivityFilePath(const std::string& FileName) {
  return SetupStrings.DirectivityDirectory + "/" + FileName;
}

bool DirectivityFileExists(const std::string& FileName, bool IsFullPath) {
  const std::string Path = IsFullPath ? FileName : DirectivityFilePath(FileName);
  if (!platform::FileExistsCI(Path)) return false;
  // The .lob holds the balloons and the .spk beside it the sensitivities, so one without the other
  // does not count as existing.
  return UpperExtension(Path) != ".LOB" || platform::FileExistsCI(WithExtension(Path, ".spk"));
}

}  // namespace telvo
