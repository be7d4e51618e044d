#pragma once
// The room material file ".Mat" (read in its old and its current layout, written in the current
// one): per surface a material, a scattering coefficient, a transparency, a wall kind and a
// transmission set, the room's own list of the materials in use and its list of transmission
// sets; and the kinds of room files that material changes invalidate.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/MessageDlg.h"  // TColor
#include "core/Records.h"
#include "materials/MaterialLibrary.h"
#include "room/RoomModel.h"  // TQFactors
#include "setup/FileKinds.h"

namespace telvo {

class TStream;

// ---- Records of the room material file ----------------------------------------------------

#pragma pack(push, 1)

// One surface's assignment; the array position is the internal surface number.
struct TSurfMatIndexRecordEx {
  int32_t SurfNumb = 0;  // the user surface number
  int16_t Index = -32000;  // -32000 none, 0 transparent, k >= 1 row k of the room materials
  TWallKind WallKind = TWallKind::wkNormal;
  uint8_t TransmissionRef = 0;  // Number of the transmission set; 0 none
  float DiffCoeff = 0.01f;      // scattering, 0..1
  float TransCoeff = 0.0f;      // share of the energy that passes the wall, 0..1
  int32_t ScatterRef = -32000;  // no scattering data
  uint8_t DummyBytes[12] = {};
};

// One set of transmission data: sound reduction indices in dB per third-octave band.
struct TTransmissionLossIndB {
  int32_t Number = 0;  // 0 for the built-in set, 1 .. 254 otherwise
  bool DoubleSidedSurface = false;
  uint8_t AlignByte3[3] = {};
  // Row 1 the lower third of each octave (50 .. 6300 Hz), row 2 the centre (63 .. 8000 Hz),
  // row 3 the upper third (80 .. 10000 Hz); column = octave band 1..8.
  TIndexedArray<TSFreqArr, 1, 3> Freqs{};
  float Dummy1Freqs[24] = {};
  float LammellaLength = 1.0f;
  float LammellaWidth = 1.0f;
  TQFactors QFactor = TQFactors::Q1;
  uint8_t DummyBytes[3] = {};
  float DummySingles[21] = {};
};

#pragma pack(pop)

static_assert(sizeof(TSurfMatIndexRecordEx) == 32);
static_assert(offsetof(TSurfMatIndexRecordEx, Index) == 4 &&
              offsetof(TSurfMatIndexRecordEx, WallKind) == 6 &&
              offsetof(TSurfMatIndexRecordEx, TransmissionRef) == 7 &&
              offsetof(TSurfMatIndexRecordEx, DiffCoeff) == 8 &&
              offsetof(TSurfMatIndexRecordEx, TransCoeff) == 12 &&
              offsetof(TSurfMatIndexRecordEx, ScatterRef) == 16 &&
              offsetof(TSurfMatIndexRecordEx, DummyBytes) == 20);
static_assert(sizeof(TTransmissionLossIndB) == 296);
static_assert(offsetof(TTransmissionLossIndB, DoubleSidedSurface) == 4 &&
              offsetof(TTransmissionLossIndB, Freqs) == 8 &&
              offsetof(TTransmissionLossIndB, Dummy1Freqs) == 104 &&
              offsetof(TTransmissionLossIndB, LammellaLength) == 200 &&
              offsetof(TTransmissionLossIndB, LammellaWidth) == 204 &&
              offsetof(TTransmissionLossIndB, QFactor) == 208 &&
              offsetof(TTransmissionLossIndB, DummyBytes) == 209 &&
              offsetof(TTransmissionLossIndB, DummySingles) == 212);

// Bytes of a surface record in the old layout (up to and including TransCoeff).
constexpr int OldSurfMatRecordSize = 16;
// The old layout's strings: a length byte and 80 bytes of Windows-1252 text.
constexpr int OldShortStringSize = 81;
// The file holds at most this many surface records (and room materials).
constexpr int32_t MaxRoomMaterialRecords = 1000000;
// The transmission list has at most this many entries, entry 0 included.
constexpr int MaxTransmissionEntries = 255;

// The default set: built-in entry, single-sided, every R 99 dB, lamella 1 x 1, Q1.
void InitTransmissionLossIndB(TTransmissionLossIndB& Rec);
// The name of the built-in transmission entry 0.
inline constexpr char NoTransmissionEntryName[] =
    "No transmission - single layer - not to be edited";

// Serializers, field by field, little-endian. A surface record in the old layout has 16 bytes;
// reading one sets ScatterRef to -32000 and the spare bytes to zero. Reading raises EReadError
// at the end of the stream; a wall kind or Q factor outside its range raises EReadError too.
void ReadSurfMatRecord(TStream& F, bool OldLayout, TSurfMatIndexRecordEx& Rec);
void WriteSurfMatRecord(TStream& F, const TSurfMatIndexRecordEx& Rec);
void ReadTransmissionLossIndB(TStream& F, TTransmissionLossIndB& Rec);
void WriteTransmissionLossIndB(TStream& F, const TTransmissionLossIndB& Rec);

// The tag that starts the current layout (shared with other binary room files) and the tag
// ahead of the description at the end.
inline const std::array<uint8_t, 16>& RoomFileTag = RoomFileFormatTag;
extern const TGUID MatDescriptionTag;

// ---- The file as a whole ----------------------------------------------------------------

struct TRoomMaterialFileMaterial {
  int32_t MaterialNo = 0;
  TSFreqArr AbsCoeffs{};
  std::string Text;  // the name, or name + TAB + calculator marker + ";" + formula
};

struct TRoomMaterialFileTransmission {
  std::string Name;
  TTransmissionLossIndB Data;
};

// Everything a room material file holds.
struct TRoomMaterialFile {
  bool IsUniCode = true;  // the current, tagged layout
  std::vector<TSurfMatIndexRecordEx> Records;
  std::vector<TRoomMaterialFileMaterial> Materials;  // row k at position k - 1
  // Whether the file stores the transmission part; without it only entry 0 exists.
  bool HasTransmissions = true;
  std::vector<TRoomMaterialFileTransmission> Transmissions;  // entries 1 .. T - 1
  bool HasDescription = false;
  std::string Description;
};

// Reads the file in either layout. Every count is checked against the bytes that are left
// before anything is sized by it, and every record's material row against the material count,
// so a broken or truncated file gives False with a short reason in Error, never a crash.
bool ReadRoomMaterialFile(TStream& F, TRoomMaterialFile& Out, std::string& Error);
bool ReadRoomMaterialFile(const std::string& FileName, TRoomMaterialFile& Out, std::string& Error);
// Writes the current layout: tag, records, materials, transmissions, GUID and description.
void WriteRoomMaterialFile(TStream& F, const TRoomMaterialFile& In);

// ---- The kinds of room files that material changes invalidate -----------------------------

// Not yet: the core file-kind table's own copies of these two sets
extern const SetOfTFiles SourceCalculationFileKinds;
extern const SetOfTFiles JobResultFileKinds;
// Erases the room's files of Kinds for all sources and jobs, through the source list's eraser
// while the room has one (it stops the player and lets the windows go of the files).
void EraseRoomFilesForAllSources(const SetOfTFiles& Kinds);

// The question asked for a room material file that cannot be read.
inline constexpr char MatFileCorruptQuestion[] =
    ".MAT file not compatible (old version) or corrupted, erase ?";
// The question followed by the reader's reason (the file's name and what is wrong where).
std::string MatFileCorruptQuestionFor(const std::string& Reason);

// ---- Lists ------------------------------------------------------------------------------

// Display names of the wall kinds: "Normal", "Exterior", "Fractional", "Transmission",
// "Single refl.", "Array refl.".
const std::string& WallKindName(TWallKind Kind);

// The materials in use in the room; entry k (0-based position k - 1) is row k. One library
// number may occur with different coefficients: a material changed in the room has a name that
// begins with "!".
class TRoomMaterialStringList : public TMaterialStringList {
 public:
  // Position of the first entry with the library number and bit-identical coefficients; when
  // there is none the material is appended (name trimmed, formula split off) and its position
  // returned.
  int AddMaterialIfNew(const std::string& ARoomMaterialString, int32_t LibNo,
                       const TSFreqArr& AbsCoeffs);
  // Appends with the name as stored (not trimmed); the formula split off. Returns the position.
  int AddMaterialAsStored(const std::string& MatText, int32_t LibNo, const TSFreqArr& AbsCoeffs);
};

// The transmission sets of the room: a name and a record per entry. Entry 0 is the built-in
// set, made with the list.
class TTransmissionStringList {
 public:
  TTransmissionStringList() { AddDefaultEntry(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  // The name at a position; positions outside the list raise Exception.
  const std::string& Strings(int ItemNo) const;
  void Delete(int ItemNo);
  // Empties the list entirely (entry 0 included).
  void Clear() { FItems.clear(); }
  // Appends the built-in entry 0.
  void AddDefaultEntry();

  // Position of the first entry whose Number is RefNo, -1 when none.
  int GetItemNumber(int32_t RefNo) const;
  int32_t GetIdNumber(int ItemNo) const;
  // The smallest id from 1 up that no entry uses; False when the list has 255 entries.
  bool GetIdNumberToAdd(int32_t& Number) const;
  TTransmissionLossIndB GetTransmissionLossIndB(int ItemNo) const;
  // Appends a copy under the trimmed name; returns its position.
  int AddTransmission(const std::string& AString, const TTransmissionLossIndB& Rec);
  // Replaces the entry's record, keeping its Number, and renames it.
  void SetTransmissionLossIndB(const std::string& AString, int ItemNo,
                               const TTransmissionLossIndB& Rec);

 private:
  void CheckIndex(int ItemNo) const;
  std::vector<std::pair<std::string, TTransmissionLossIndB>> FItems;
};

}  // namespace telvo
