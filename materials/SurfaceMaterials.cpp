/*
 * Keeps the editable table of materials, scattering, transparency and transmission per surface,
 * and moves it between the room's material file and memory. An editing pass starts with ReadFile,
 * which backs the file up and fills the records and the two lists; setters then change them and
 * raise change flags, and WriteAndFinish either prunes and saves or puts the backup back. A
 * record's Index is a 1-based row of the material list, so whatever deletes a row must renumber
 * the records, while TransmissionRef holds a set's Number and not its position. Saving also
 * reloads the room model from disk, so model and file agree.
 */
#include "materials/SurfaceMaterials.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "materials/RoomMaterials.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"

namespace telvo {

// ---- TSurfMatDB -------------------------------------------------------------------------

namespace {

constexpr char MatExt[] = ".Mat";

// LastWallIndex is an index, so a room whose last wall is 5 has 6 walls, and -1 gives 0, as does
// having no room.
int32_t RoomWallCount() {
  if (RoomData == nullptr) return 0;
  return std::max<int32_t>(RoomData->LastWallIndex + 1, 0);
}

std::string MatFileForReading() {
  return platform::ResolveFileName(RoomFileNameOfKind(TFiles::Mat, 0));
}
std::string MatFileForWriting() {
  return platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::Mat, 0));
}
std::string BackupFileForReading() {
  return platform::ResolveFileName(RoomFileNameOfKind(TFiles::MBk, 0));
}
std::string BackupFileForWriting() {
  return platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::MBk, 0));
}

// Accepts percent or fraction: 35 becomes 0.35, while 0.35 and 1 stay as they are. So 1 means the
// whole, not one percent.
float PercentToFraction(float Value) { return Value > 1 ? Value * 0.01f : Value; }

}  // namespace

// The table gets its size here from the room as it is now; ReadFile and Fill overwrite records but
// do not resize it, so a room with a different number of walls needs a new object.
TSurfMatDB::TSurfMatDB() {
  const int32_t Walls = RoomWallCount();
  // The same limit the file has for surface records, so a table that can be built also fits into
  // the file.
  if (Walls > MaxRoomMaterialRecords)
    throw Exception(fmt::format("The room has {} surfaces, more than materials can be kept for",
                                Walls));
  FRecords.resize(static_cast<size_t>(Walls));
  ResetRecords();
}

// The bounds check for access by surface number; the getters and, through Rec, the setters rely on
// it to raise Exception instead of reading outside the table.
const TSurfMatIndexRecordEx& TSurfMatDB::Record(int32_t SurfaceNumber) const {
  if (SurfaceNumber < 0 || SurfaceNumber >= WallCount())
    throw Exception(fmt::format("Surface {} is not in the room", SurfaceNumber));
  return FRecords[static_cast<size_t>(SurfaceNumber)];
}

// Borrows the check in Record. Casting const away is allowed because this method is not const, so
// the record it refers to is not a const object.
TSurfMatIndexRecordEx& TSurfMatDB::Rec(int32_t SurfaceNumber) {
  return const_cast<TSurfMatIndexRecordEx&>(std::as_const(*this).Record(SurfaceNumber));
}

// Gives each record its defaults and its user surface number. That number must be set even for
// surfaces without material, since loading finds the wall of a saved record by it and not by its
// position.
void TSurfMatDB::ResetRecords() {
  for (int32_t w = 0; w < WallCount(); ++w) {
    TSurfMatIndexRecordEx& R = FRecords[static_cast<size_t>(w)];
    R = TSurfMatIndexRecordEx{};
    R.SurfNumb = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(w)
                                              : NoUserSurfaceNumber;
  }
}

// The two flags have different lifetimes: a successful WriteFile clears the TEMP one, while the
// other stays up until WriteAndFinish has saved.
void TSurfMatDB::MarkScatterChange() {
  DiffusionOrTransparancyChanged = true;
  TEMPDiffusionOrTransparancyChanged = true;
}

// True means the user agreed to erase and work goes on with an empty table; False leaves the file
// on disk untouched.
bool TSurfMatDB::AskToEraseBadFile(const std::string& Reason) {
  if (ShowMessageDlg(MatFileCorruptQuestionFor(Reason), TMsgDlgType::mtError, mbYes | mbNo) != mrYes)
    return false;
  // Results calculated from the materials go together with the file, as they would no longer match
  // a room without materials.
  EraseRoomFilesForAllSources(SetOfTFiles{TFiles::Mat} + SourceCalculationFileKinds +
                              JobResultFileKinds);
  // The file is gone: the room model must not go on claiming materials it had from it.
  ClearRoomWallMaterials();
  return true;
}

bool TSurfMatDB::ReadFile() {
  // Emptied before anything can fail, so every early return leaves a table without materials.
  // Clear also drops the built-in transmission entry 0, which must be added back before Fill
  // appends the stored sets.
  ResetRecords();
  ARoomMaterialStringList.Clear();
  ATransmissionStringList.Clear();
  ATransmissionStringList.AddDefaultEntry();
  if (!FileOfKindExists(TFiles::Mat, 0)) {
    // Having no file is a valid state, but results that depend on materials cannot belong to it
    // and are erased.
    EraseRoomFilesForAllSources(SourceCalculationFileKinds + JobResultFileKinds);
    return true;
  }
  // Taken before any editing, because WriteAndFinish(false) undoes the pass by copying this backup
  // over the file.
  CopyFileReplacing(MatFileForReading(), BackupFileForWriting());

  TRoomMaterialFile File;
  std::string Error;
  if (!ReadRoomMaterialFile(MatFileForReading(), File, Error)) return AskToEraseBadFile(Error);
  Fill(File);
  return true;
}

// The variant for looking only: it makes no backup, asks nothing and erases nothing. A missing or
// unreadable file gives False and leaves the table empty.
bool TSurfMatDB::ReadFileToView() {
  ResetRecords();
  ARoomMaterialStringList.Clear();
  ATransmissionStringList.Clear();
  ATransmissionStringList.AddDefaultEntry();
  if (!FileOfKindExists(TFiles::Mat, 0)) return false;
  TRoomMaterialFile File;
  std::string Error;
  if (!ReadRoomMaterialFile(MatFileForReading(), File, Error)) return false;
  Fill(File);
  return true;
}

// Expects freshly reset records and lists holding nothing but transmission entry 0, because it
// appends. Surfaces the file does not mention keep their defaults.
void TSurfMatDB::Fill(const TRoomMaterialFile& File) {
  IsUniCode = File.IsUniCode;
  for (TSurfMatIndexRecordEx R : File.Records) {
    // LoadRoomMaterialFile drops the sign as well, so the table and the room model hold the same
    // scattering.
    R.DiffCoeff = std::fabs(R.DiffCoeff);
    const int32_t Wall =
        SurfaceStringHash != nullptr ? SurfaceStringHash->GetTelvoNumber(R.SurfNumb) : NoTelvoNumber;
    if (Wall < 0 || Wall >= WallCount()) {
      CosmeticChangeToRoomMaterials = true;  // saving drops the surfaces the room lost
      continue;
    }
    // Placed by surface number, not by order in the file; if two records lead to the same wall,
    // the later one stays.
    FRecords[static_cast<size_t>(Wall)] = R;
  }
  if (RoomData != nullptr) RoomData->MaterialRowCount = static_cast<int32_t>(File.Materials.size());
  // Appended without looking for duplicates, because the records refer to rows by number. With
  // stored rows A, A, B, merging the first two would move B to row 2 while its surfaces still say
  // 3.
  for (const TRoomMaterialFileMaterial& M : File.Materials)
    ARoomMaterialStringList.AddMaterialAsStored(M.Text, M.MaterialNo, M.AbsCoeffs);
  for (const TRoomMaterialFileTransmission& T : File.Transmissions)
    ATransmissionStringList.AddTransmission(T.Name, T.Data);

  // The repeat commands start from internal surface 1 (surface 0 in a one-wall room).
  if (WallCount() > 0) {
    const TSurfMatIndexRecordEx& From = FRecords[WallCount() > 1 ? 1 : 0];
    LastUsedDiffCoeff = From.DiffCoeff;
    LastUsedTransperancyCoeff = From.TransCoeff;
    LastUsedWallKind = From.WallKind;
    LastUsedTransmissionRef = From.TransmissionRef;
  }
  // Both copies start out equal; the original one is brought up to date when WriteAndFinish saves.
  if (File.HasDescription) {
    FMatFileDescription = File.Description;
    FOriginalMatFileDescription = File.Description;
  }
}

bool TSurfMatDB::WriteFile() {
  // Transparent (0) counts as an assignment. When every index is negative no file is written, and
  // that is reported as success.
  const bool AnyMaterial = std::any_of(FRecords.begin(), FRecords.end(),
                                       [](const TSurfMatIndexRecordEx& R) { return R.Index >= 0; });
  if (!AnyMaterial) return true;

  TRoomMaterialFile File;
  File.Records = FRecords;
  for (int i = 0; i < ARoomMaterialStringList.Count(); ++i)
    File.Materials.push_back({ARoomMaterialStringList.GetMatLibNumber(i),
                              ARoomMaterialStringList.GetAbsCoeffs(i),
                              ARoomMaterialStringList.GetMatFileString(i)});
  // Starts at 1 because the built-in entry 0 is not part of File.Transmissions; ReadFile adds it
  // again itself.
  for (int i = 1; i < ATransmissionStringList.Count(); ++i)
    File.Transmissions.push_back(
        {ATransmissionStringList.Strings(i), ATransmissionStringList.GetTransmissionLossIndB(i)});
  File.HasDescription = true;
  File.Description = FMatFileDescription;
  // The whole file is built in memory first, so an exception while serializing leaves the file on
  // disk as it was.
  TMemoryStream Bytes;
  WriteRoomMaterialFile(Bytes, File);

  std::string Error;
  const TReplaceFileResult Result =
      ReplaceFileAtomically(MatFileForWriting(), Bytes.Bytes(), Error);
  const bool Written = Result == TReplaceFileResult::Replaced;
  // Here the function returns before the model is reloaded; any other failure reports an error and
  // still reloads, from whatever file is on disk.
  if (Result == TReplaceFileResult::NotCreated) {
    ShowMessageDlg(fmt::format("Unable to open {} file.", MatExt), TMsgDlgType::mtError, mbOK);
    return false;
  }
  // The writer produces the current layout only, so a table read from an old file counts as
  // current from here on.
  if (Written)
    IsUniCode = true;
  else
    ShowMessageDlg(fmt::format("Error writing {} file.", MatExt), TMsgDlgType::mtError, mbOK);
  // The model follows the file, whichever version of it is now on disk.
  AssignRoomMaterials(DoComputations);
  // A change that did not reach the file still has to be saved.
  if (Written) TEMPDiffusionOrTransparancyChanged = false;
  return Written;
}

// Surfaces count from 0, so passing -1 as ExceptSurface leaves none out.
bool TSurfMatDB::RowInUse(int Row, int32_t ExceptSurface) const {
  for (int32_t w = 0; w < WallCount(); ++w)
    if (w != ExceptSurface && FRecords[static_cast<size_t>(w)].Index == Row) return true;
  return false;
}

// Deletes the row and closes the gap: without row 2, indices 3 and 4 become 2 and 3, while 1, 0
// and the negative "none" stay. No surface may still need the row, since its unchanged index would
// then point to the material that moved up.
void TSurfMatDB::RemoveRoomMaterialRow(int Row) {
  ARoomMaterialStringList.Delete(Row - 1);
  for (TSurfMatIndexRecordEx& R : FRecords)
    if (R.Index > Row) --R.Index;
}

// Ends the pass begun by ReadFile, by saving or by undoing. On False the backup is still there and
// the call can be repeated.
bool TSurfMatDB::WriteAndFinish(bool SaveNewResults) {
  if (SaveNewResults) {
    if (ARoomMaterialStringList.Count() > 0) {
      FOriginalMatFileDescription = FMatFileDescription;
      // Row advances only when the row is kept. With A, B, C and B unused, removing row 2 makes C
      // the new row 2, which has to be tested next.
      for (int Row = 1; Row <= ARoomMaterialStringList.Count();)
        if (!RowInUse(Row, -1))
          RemoveRoomMaterialRow(Row);
        else
          ++Row;
    }
    // A failed write keeps the flags and the backup, so nothing of the pass is lost.
    if (!WriteFile()) return false;
    // WriteFile returns early for a table without materials and then leaves the TEMP flag up, so
    // it is cleared here along with the others.
    CosmeticChangeToRoomMaterials = false;
    DiffusionOrTransparancyChanged = false;
    TEMPDiffusionOrTransparancyChanged = false;
    MaterialsChanged = false;
  } else if (FileOfKindExists(TFiles::MBk, 0)) {
    // Returning before the erase below keeps the backup when the copy fails. Without a backup
    // there is nothing to undo and the call succeeds.
    if (!CopyFileReplacing(BackupFileForReading(), MatFileForWriting())) {
      ShowMessageDlg(fmt::format("Unable to restore the {} file from its backup.", MatExt),
                     TMsgDlgType::mtError, mbOK);
      return false;
    }
    // The restored file is the room's again: always rebuild what the calculation derives from it.
    AssignRoomMaterials(true);
  }
  EraseFileOfKind(TFiles::MBk, 0);
  return true;
}

// Returns False when the surface's old row was deleted, which tells the caller that row numbers it
// holds may have shifted. If the surface was the sole user of row 2 of 3, old row 3 becomes 2 and
// a new material gets row 3.
bool TSurfMatDB::InsertMaterial(int32_t SurfItemNo, const std::string& MatFileString,
                                int32_t LibNo, const TSFreqArr& AbsCoeffs) {
  TSurfMatIndexRecordEx& R = Rec(SurfItemNo);
  const int32_t OldLibNo = GetMatLibNumber(SurfItemNo);
  const bool Transparent = R.Index == TransparentMaterial;
  // Changing to or from transparent or the totally absorbent material also counts as a scattering
  // change; a swap between ordinary materials does not.
  if ((LibNo == TransparentMaterialNo) != Transparent ||
      (LibNo == TotallyAbsorbentMaterialNo) != (OldLibNo == TotallyAbsorbentMaterialNo))
    MarkScatterChange();
  // The coefficients are compared too, because one library number can occur in the room with
  // different values.
  if (OldLibNo != LibNo || !(GetAbsCoeffs(SurfItemNo) == AbsCoeffs)) MaterialsChanged = true;

  bool Kept = true;
  // The old row goes before the new material is looked up, so the position found below is already
  // the final one. Until then R.Index still holds the deleted row's number.
  if (R.Index >= 1 && !RowInUse(R.Index, SurfItemNo)) {
    RemoveRoomMaterialRow(R.Index);
    Kept = false;
  }
  if (LibNo == TransparentMaterialNo) {
    R.Index = TransparentMaterial;
  } else {
    const int Position = ARoomMaterialStringList.AddMaterialIfNew(MatFileString, LibNo, AbsCoeffs);
    // Index has 16 bits, so 32767 is the highest row a record can name.
    if (Position + 1 > INT16_MAX) throw Exception("The room has too many different materials");
    R.Index = static_cast<int16_t>(Position + 1);
  }
  return Kept;
}

int32_t TSurfMatDB::GetMatLibNumber(int32_t SurfaceNumber) const {
  const int16_t Index = Record(SurfaceNumber).Index;
  if (Index < 0) return NoMaterial;
  if (Index == 0) return TransparentMaterialNo;
  return ARoomMaterialStringList.GetMatLibNumber(Index - 1);
}

float TSurfMatDB::GetOneAbsCoeff(int32_t SurfaceNumber, int BandNo) const {
  if (BandNo < 1 || BandNo > 8) throw Exception(fmt::format("Band {} out of range", BandNo));
  return GetAbsCoeffs(SurfaceNumber)[BandNo];
}

// No material and transparent both give zeros; GetMatLibNumber tells them apart.
TSFreqArr TSurfMatDB::GetAbsCoeffs(int32_t SurfaceNumber) const {
  const int16_t Index = Record(SurfaceNumber).Index;
  if (Index <= 0) {
    TSFreqArr Zero{};
    Zero.Fill(0);
    return Zero;
  }
  return ARoomMaterialStringList.GetAbsCoeffs(Index - 1);
}

// Edits the shared row, so every surface that uses the same material changes with this one.
// Unassigned, transparent and the two fixed materials are refused with a message and stay
// unchanged.
void TSurfMatDB::SetOneAbsCoeff(int32_t SurfaceNumber, int BandNo, float AbsCoeff) {
  if (BandNo < 1 || BandNo > 8) throw Exception(fmt::format("Band {} out of range", BandNo));
  const int16_t Index = Record(SurfaceNumber).Index;
  const char* Refusal = nullptr;
  if (Index < 0)
    Refusal = "Material has not been assigned to this surface - can't change coefficient!";
  else if (Index == 0)
    Refusal = "Material 0 has been assigned to this surface - can't change coefficient!";
  else if (GetMatLibNumber(SurfaceNumber) == TotallyAbsorbentMaterialNo)
    Refusal = "Material 1 has been assigned to this surface - can't change coefficient!";
  else if (GetMatLibNumber(SurfaceNumber) == TotallyReflectiveMaterialNo)
    Refusal = "Material 2 has been assigned to this surface - can't change coefficient!";
  if (Refusal != nullptr) {
    ShowMessageDlg(Refusal, TMsgDlgType::mtError, mbOK);
    return;
  }
  const float Value = PercentToFraction(AbsCoeff);
  const int Item = Index - 1;
  if (ARoomMaterialStringList.GetOneAbsCoeff(Item, BandNo) == Value) return;
  ARoomMaterialStringList.SetOneAbsCoeff(Item, BandNo, Value);
  const std::string& Name = ARoomMaterialStringList.Strings(Item);
  // The "!" marks a material that differs from its library version and is put in front once only,
  // however many bands are edited.
  if (Name.empty() || Name[0] != '!') ARoomMaterialStringList.SetStrings(Item, "!" + Name);
  MaterialsChanged = true;
}

std::string TSurfMatDB::GetMatText(int32_t SurfaceNumber) const {
  const int16_t Index = Record(SurfaceNumber).Index;
  if (Index < 0) return "No material assigned";
  if (Index == 0) return "Transparant";
  return ARoomMaterialStringList.Strings(Index - 1);
}

float TSurfMatDB::GetDiffusion(int32_t SurfaceNumber) const {
  return Record(SurfaceNumber).DiffCoeff;
}

void TSurfMatDB::SetDiffusion(int32_t SurfaceNumber, float DiffCoeff) {
  TSurfMatIndexRecordEx& R = Rec(SurfaceNumber);
  const float Value = PercentToFraction(DiffCoeff);
  // Compared after the conversion, so entering 30 where 0.3 is stored raises no flag. The value is
  // remembered for the repeat command even when nothing changed.
  if (R.DiffCoeff != Value) MarkScatterChange();
  R.DiffCoeff = Value;
  LastUsedDiffCoeff = Value;
}

float TSurfMatDB::GetTransCoeff(int32_t SurfaceNumber) const {
  return Record(SurfaceNumber).TransCoeff;
}

void TSurfMatDB::SetTransCoeff(int32_t SurfaceNumber, float TransCoeff) {
  TSurfMatIndexRecordEx& R = Rec(SurfaceNumber);
  const float Value = PercentToFraction(TransCoeff);
  if (R.TransCoeff != Value) MarkScatterChange();
  R.TransCoeff = Value;
  LastUsedTransperancyCoeff = Value;
}

TWallKind TSurfMatDB::GetWallKind(int32_t SurfaceNumber) const {
  return Record(SurfaceNumber).WallKind;
}

void TSurfMatDB::SetWallKind(int32_t SurfaceNumber, TWallKind WallKind) {
  TSurfMatIndexRecordEx& R = Rec(SurfaceNumber);
  (void)WallKindName(WallKind);  // refuses a value outside the kinds
  if (R.WallKind != WallKind) {
    MarkScatterChange();
    // An exterior wall passes no energy on. These resets happen only when the kind really changes;
    // setting the same kind again leaves the record alone.
    if (WallKind == TWallKind::wkExterior) R.TransCoeff = 0;
    // These kinds use no transmission set, so a leftover reference is dropped; IsTransmittingKind
    // names the kinds that keep theirs.
    if (WallKind == TWallKind::wkNormal || WallKind == TWallKind::wkExterior ||
        WallKind == TWallKind::wkFractional)
      R.TransmissionRef = 0;
    R.WallKind = WallKind;
  }
  LastUsedWallKind = WallKind;
}

int32_t TSurfMatDB::GetTransmissionRef(int32_t SurfaceNumber) const {
  return Record(SurfaceNumber).TransmissionRef;
}

// Despite the parameter's name this is a set's Number, which the description and colour methods
// look up with GetItemNumber. The record stores it in one byte, hence the limit of 255.
void TSurfMatDB::SetTransmissionRef(int32_t SurfaceNumber, int32_t NewIndex) {
  if (NewIndex < 0 || NewIndex > 255)
    throw Exception(fmt::format("Transmission reference {} out of range", NewIndex));
  Rec(SurfaceNumber).TransmissionRef = static_cast<uint8_t>(NewIndex);
  LastUsedTransmissionRef = NewIndex;
}

void TSurfMatDB::RepeatSetDiffusion(int32_t SurfaceNumber) {
  // The remembered value is already a fraction, so a second pass through PercentToFraction leaves
  // values up to 1 unchanged.
  SetDiffusion(SurfaceNumber, LastUsedDiffCoeff);
}

void TSurfMatDB::RepeatSetTransperancy(int32_t SurfaceNumber) {
  SetTransCoeff(SurfaceNumber, LastUsedTransperancyCoeff);
}

void TSurfMatDB::RepeatSetWallKind(int32_t SurfaceNumber) {
  // The kind must come first: SetWallKind may reset the reference to 0, which would wipe out one
  // set before it.
  SetWallKind(SurfaceNumber, LastUsedWallKind);
  SetTransmissionRef(SurfaceNumber, LastUsedTransmissionRef);
}

// Spreads the scattering of the given surface over the whole room; the value remembered for the
// repeat command is not touched.
void TSurfMatDB::RepeatSetDiffusionForAllSurf(int32_t SurfaceNumber) {
  const float Value = Record(SurfaceNumber).DiffCoeff;
  for (TSurfMatIndexRecordEx& R : FRecords) {
    if (R.DiffCoeff != Value) MarkScatterChange();
    R.DiffCoeff = Value;
  }
}

void TSurfMatDB::LimitExtremeAbsCoeffs(float Min, float Max) {
  for (int i = 0; i < ARoomMaterialStringList.Count(); ++i) {
    TLibMaterial& M = ARoomMaterialStringList.Objects(i);
    // The special materials, numbered up to the totally reflective one, keep their exact
    // coefficients.
    if (M.MaterialNo <= TotallyReflectiveMaterialNo) continue;
    bool Changed = false;
    for (float& C : M.AbsCoeffs) {
      const float Limited = C < Min ? Min : (C > Max ? Max : C);
      if (Limited != C) {
        C = Limited;
        Changed = true;
      }
    }
    if (!Changed) continue;
    const std::string& Name = ARoomMaterialStringList.Strings(i);
    if (Name.empty() || Name[0] != '!') ARoomMaterialStringList.SetStrings(i, "!" + Name);
    MaterialsChanged = true;
  }
}

// Coefficients and rows stay as they are, so the change counts as cosmetic and not as a change of
// materials.
void TSurfMatDB::ChangeMatLibNumber(int ItemNo, int32_t LibNo) {
  ARoomMaterialStringList.Objects(ItemNo).MaterialNo = LibNo;
  CosmeticChangeToRoomMaterials = true;
}

void TSurfMatDB::SetMatFileDescription(const std::string& Value) {
  if (Value == FMatFileDescription) return;
  FMatFileDescription = Value;
  CosmeticChangeToRoomMaterials = true;
}

namespace {

bool IsTransmittingKind(TWallKind Kind) {
  return Kind == TWallKind::wkTransmission || Kind == TWallKind::wkSingleReflector ||
         Kind == TWallKind::wkArrayReflector;
}

}  // namespace

std::string TSurfMatDB::GetTransmissionDescription(int32_t SurfaceNumber) const {
  const TSurfMatIndexRecordEx& R = Record(SurfaceNumber);
  if (!IsTransmittingKind(R.WallKind))
    return "Transmission data: unassigned (wall type:" + WallKindName(R.WallKind) + ")";
  // A reference to a set the list lacks shows the built-in set: the wall transmits nothing.
  const int Item = std::max(ATransmissionStringList.GetItemNumber(R.TransmissionRef), 0);
  const TTransmissionLossIndB Set = ATransmissionStringList.GetTransmissionLossIndB(Item);
  std::string Text = std::string(" Wall type:") +
                     (Set.DoubleSidedSurface ? " - double sided, " : " -single sided, ") +
                     WallKindName(R.WallKind) + ",  material:" + ATransmissionStringList.Strings(Item);
  if (R.TransCoeff > 0)
    Text += " Lammella dim = (" + FloatToStrFixed(2, Set.LammellaLength) + ";" +
            FloatToStrFixed(2, Set.LammellaWidth) + ")";
  return Text;
}

TColor TSurfMatDB::GetTransmissionBackColor(int32_t SurfaceNumber) const {
  const TSurfMatIndexRecordEx& R = Record(SurfaceNumber);
  if (!IsTransmittingKind(R.WallKind)) return 0xFFFFFF;
  // A reference without a matching set falls back to entry 0, as in GetTransmissionDescription, so
  // text and colour describe the same set.
  const int Item = std::max(ATransmissionStringList.GetItemNumber(R.TransmissionRef), 0);
  const bool Double = ATransmissionStringList.GetTransmissionLossIndB(Item).DoubleSidedSurface;
  const bool Transmission = R.WallKind == TWallKind::wkTransmission;
  if (Double) return Transmission ? 0x00FFFF : 0xFFFF00;
  return Transmission ? 0xC0DCC0 : 0xF0CAA6;
}

TColor TSurfMatDB::GetTransmissionFontColor(int32_t SurfaceNumber) const {
  // One colour per wall kind, indexed by the enum value; the last two kinds share theirs. The
  // index stays inside the table because both the file reader and SetWallKind refuse values
  // outside the kinds.
  static constexpr TColor Colors[] = {0x000000, 0x800000, 0x008000, 0x0000FF, 0xFF0000, 0xFF0000};
  return Colors[static_cast<size_t>(Record(SurfaceNumber).WallKind)];
}

// Replaces user surface numbers by the internal number plus 1, then saves. A surface whose number
// leads to internal 0 becomes 1; one the dictionary does not know takes its own position, so
// position 4 becomes 5.
bool TSurfMatDB::SubstituteNumbers() {
  for (int32_t w = 0; w < WallCount(); ++w) {
    TSurfMatIndexRecordEx& R = FRecords[static_cast<size_t>(w)];
    const int32_t Internal =
        SurfaceStringHash != nullptr ? SurfaceStringHash->GetTelvoNumber(R.SurfNumb) : NoTelvoNumber;
    R.SurfNumb = (Internal >= 0 ? Internal : w) + 1;
  }
  // WriteFile passes this flag to AssignRoomMaterials, so the reload after saving skips rebuilding
  // the wall-to-wall graph and the fractional-wall tables.
  DoComputations = false;
  const bool Written = WriteFile();
  DoComputations = true;
  return Written;
}

}  // namespace telvo
