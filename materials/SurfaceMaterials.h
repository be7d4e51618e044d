#pragma once
// The material assignment of the assigned room: per surface a material, a scattering
// coefficient, a transparency, a wall kind and a transmission set, together with the room's own
// list of the materials in use and its list of transmission sets, and the room material file
// ".Mat" that keeps them (read in its old and its current layout, written in the current one).
//
// A window that edits materials makes its own TSurfMatDB, reads the file (which also keeps a
// backup of kind MBk), edits, and then saves or restores the backup. Every write reloads the room
// model from the file (AssignRoomMaterials), so the calculation always sees what the file holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "setup/FileKinds.h"
#include "core/MessageDlg.h"  // TColor
#include "core/Records.h"
#include "room/RoomModel.h"  // TQFactors
#include "materials/MaterialLibrary.h"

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
// Erases the room's files of Kinds for all sources and jobs.
// Not yet: TSourceList.EraseTelvoFiles of the source model (stopping the player, closing windows)
void EraseRoomFilesForAllSources(const SetOfTFiles& Kinds);

// The question asked for a room material file that cannot be read.
inline constexpr char MatFileCorruptQuestion[] =
    ".MAT file not compatible (old version) or corrupted, erase ?";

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

// ---- The assignment of the room ----------------------------------------------------------

class TSurfMatDB {
 public:
  // One record per wall of the assigned room (at most 1,000,000), the empty room material list,
  // the transmission list with entry 0; change flags and description cleared.
  TSurfMatDB();
  TSurfMatDB(const TSurfMatDB&) = delete;
  TSurfMatDB& operator=(const TSurfMatDB&) = delete;

  // Something changed that needs saving but invalidates no result.
  bool CosmeticChangeToRoomMaterials = false;
  // A change that invalidates ray-tracing results since the object was filled ...
  bool DiffusionOrTransparancyChanged = false;
  // ... and since the last write.
  bool TEMPDiffusionOrTransparancyChanged = false;
  // Absorption changed.
  bool MaterialsChanged = false;
  TRoomMaterialStringList ARoomMaterialStringList;
  TTransmissionStringList ATransmissionStringList;
  // Passed to the reload after every write.
  bool DoComputations = true;
  // The file read or written has the current layout.
  bool IsUniCode = false;
  float LastUsedDiffCoeff = 0.01f;
  float LastUsedTransperancyCoeff = 0.0f;
  TWallKind LastUsedWallKind = TWallKind::wkNormal;
  int32_t LastUsedTransmissionRef = 0;

  int32_t WallCount() const { return static_cast<int32_t>(FRecords.size()); }
  // The record of an internal surface number; a number outside the room raises Exception.
  const TSurfMatIndexRecordEx& Record(int32_t SurfaceNumber) const;

  // Fills the object from the room's ".Mat" file, keeping a backup (kind MBk) first. A missing
  // file erases the results (they cannot match) and gives True with the reset records. A file
  // that cannot be read asks MatFileCorruptQuestion: Yes erases it and the dependent results and
  // gives True (the room then has no materials), No gives False.
  bool ReadFile();
  // Writes the ".Mat" file (nothing when no wall has a material or is transparent) and reloads
  // the room model from it. False after a message when it could not be written; the old file
  // and the change flags then stay as they were.
  bool WriteFile();
  // Ends an editing pass. SaveNewResults: drops unused room materials and writes the file;
  // otherwise the backup is put back and loaded. Then the backup goes. True when the pass ended
  // so; when the file could not be written or restored, the backup and the change flags stay
  // and the result is False.
  bool WriteAndFinish(bool SaveNewResults);

  // Gives a surface a material (LibNo 0: transparent). False when its previous room material
  // was used by no other surface and was removed from the room list.
  bool InsertMaterial(int32_t SurfItemNo, const std::string& MatFileString, int32_t LibNo,
                      const TSFreqArr& AbsCoeffs);
  // -32000 none, 0 transparent, else the library number of the surface's room material.
  int32_t GetMatLibNumber(int32_t SurfaceNumber) const;
  // Coefficients of the surface's room material; zeros for none and for transparent.
  float GetOneAbsCoeff(int32_t SurfaceNumber, int BandNo) const;
  TSFreqArr GetAbsCoeffs(int32_t SurfaceNumber) const;
  // Changes one coefficient of the surface's room material (so of every surface sharing it).
  void SetOneAbsCoeff(int32_t SurfaceNumber, int BandNo, float AbsCoeff);
  // "No material assigned", "Transparant", or the room material's name.
  std::string GetMatText(int32_t SurfaceNumber) const;
  float GetDiffusion(int32_t SurfaceNumber) const;
  void SetDiffusion(int32_t SurfaceNumber, float DiffCoeff);
  float GetTransCoeff(int32_t SurfaceNumber) const;
  void SetTransCoeff(int32_t SurfaceNumber, float TransCoeff);
  TWallKind GetWallKind(int32_t SurfaceNumber) const;
  void SetWallKind(int32_t SurfaceNumber, TWallKind WallKind);
  int32_t GetTransmissionRef(int32_t SurfaceNumber) const;
  // NewIndex 0..255; sets no change flag.
  void SetTransmissionRef(int32_t SurfaceNumber, int32_t NewIndex);
  void RepeatSetDiffusion(int32_t SurfaceNumber);
  void RepeatSetTransperancy(int32_t SurfaceNumber);
  void RepeatSetWallKind(int32_t SurfaceNumber);
  void RepeatSetDiffusionForAllSurf(int32_t SurfaceNumber);
  // In every room material with library number above 2, coefficients below Min become Min and
  // above Max become Max.
  void LimitExtremeAbsCoeffs(float Min, float Max);
  // Sets the library number of room material ItemNo (0-based).
  void ChangeMatLibNumber(int ItemNo, int32_t LibNo);
  const std::string& MatFileDescription() const { return FMatFileDescription; }
  void SetMatFileDescription(const std::string& Value);
  const std::string& OriginalMAtFileDescription() const { return FOriginalMatFileDescription; }
  std::string GetTransmissionDescription(int32_t SurfaceNumber) const;
  TColor GetTransmissionBackColor(int32_t SurfaceNumber) const;
  TColor GetTransmissionFontColor(int32_t SurfaceNumber) const;
  // Stores internal number + 1 as every record's surface number and writes the file without
  // computations (an export renumbers the room's surfaces 1..walls).
  bool SubstituteNumbers();

 private:
  TSurfMatIndexRecordEx& Rec(int32_t SurfaceNumber);
  void ResetRecords();
  void MarkScatterChange();
  // Deletes room material Row (1-based) and lowers the rows above it.
  void RemoveRoomMaterialRow(int Row);
  bool RowInUse(int Row, int32_t ExceptSurface) const;
  bool AskToEraseBadFile();

  std::vector<TSurfMatIndexRecordEx> FRecords;
  std::string FMatFileDescription;
  std::string FOriginalMatFileDescription;
};

}  // namespace telvo
