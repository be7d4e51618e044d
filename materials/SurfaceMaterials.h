#pragma once
// The material assignment of the assigned room as the windows edit it: per surface a material, a
// scattering coefficient, a transparency, a wall kind and a transmission set, kept in the room
// material file (materials/RoomMaterialFile.h).
//
// A window that edits materials makes its own TSurfMatDB, reads the file (which also keeps a
// backup of kind MBk), edits, and then saves or restores the backup. Every write reloads the room
// model from the file (AssignRoomMaterials), so the calculation always sees what the file holds.

#include <cstdint>
#include <string>
#include <vector>

#include "materials/RoomMaterialFile.h"

namespace telvo {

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
  // Fills the object from the room's ".Mat" file for a window that only shows it: no backup, no
  // question and no other file touched. False when the file is missing or cannot be read (the
  // object then holds no material).
  bool ReadFileToView();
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
  bool AskToEraseBadFile(const std::string& Reason);
  void Fill(const TRoomMaterialFile& File);

  std::vector<TSurfMatIndexRecordEx> FRecords;
  std::string FMatFileDescription;
  std::string FOriginalMatFileDescription;
};

}  // namespace telvo
