#include "materials/SurfaceMaterials.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "room/CornerDictionary.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "room/RoomData.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "materials/RoomMaterials.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"

namespace telvo {

// ---- Records ----------------------------------------------------------------------------

const TGUID MatDescriptionTag = {0x4F57A5F8, 0x4ED4, 0x4B46,
                                 {0xA9, 0x58, 0x3C, 0x53, 0x14, 0xE5, 0x07, 0xA6}};

void InitTransmissionLossIndB(TTransmissionLossIndB& Rec) {
  Rec = TTransmissionLossIndB{};
  for (int Row = 1; Row <= 3; ++Row) Rec.Freqs[Row].Fill(99.0f);
}

void ReadSurfMatRecord(TStream& F, bool OldLayout, TSurfMatIndexRecordEx& Rec) {
  Rec.SurfNumb = F.ReadValue<int32_t>();
  Rec.Index = F.ReadValue<int16_t>();
  const auto Kind = F.ReadValue<uint8_t>();
  if (Kind > static_cast<uint8_t>(TWallKind::wkArrayReflector))
    throw EReadError(fmt::format("unknown wall kind {}", Kind));
  Rec.WallKind = static_cast<TWallKind>(Kind);
  Rec.TransmissionRef = F.ReadValue<uint8_t>();
  Rec.DiffCoeff = F.ReadValue<float>();
  Rec.TransCoeff = F.ReadValue<float>();
  if (OldLayout) {
    Rec.ScatterRef = -32000;
    std::memset(Rec.DummyBytes, 0, sizeof Rec.DummyBytes);
  } else {
    Rec.ScatterRef = F.ReadValue<int32_t>();
    F.ReadBuffer(Rec.DummyBytes, sizeof Rec.DummyBytes);
  }
}

void WriteSurfMatRecord(TStream& F, const TSurfMatIndexRecordEx& Rec) {
  F.WriteValue<int32_t>(Rec.SurfNumb);
  F.WriteValue<int16_t>(Rec.Index);
  F.WriteValue<uint8_t>(static_cast<uint8_t>(Rec.WallKind));
  F.WriteValue<uint8_t>(Rec.TransmissionRef);
  F.WriteValue<float>(Rec.DiffCoeff);
  F.WriteValue<float>(Rec.TransCoeff);
  F.WriteValue<int32_t>(Rec.ScatterRef);
  F.WriteBuffer(Rec.DummyBytes, sizeof Rec.DummyBytes);
}

namespace {

void ReadSingles(TStream& F, float* Values, int Count) {
  for (int i = 0; i < Count; ++i) Values[i] = F.ReadValue<float>();
}
void WriteSingles(TStream& F, const float* Values, int Count) {
  for (int i = 0; i < Count; ++i) F.WriteValue<float>(Values[i]);
}

}  // namespace

void ReadTransmissionLossIndB(TStream& F, TTransmissionLossIndB& Rec) {
  Rec.Number = F.ReadValue<int32_t>();
  Rec.DoubleSidedSurface = F.ReadValue<uint8_t>() != 0;
  F.ReadBuffer(Rec.AlignByte3, sizeof Rec.AlignByte3);
  for (int Row = 1; Row <= 3; ++Row) ReadSingles(F, Rec.Freqs[Row].Values, 8);
  ReadSingles(F, Rec.Dummy1Freqs, 24);
  Rec.LammellaLength = F.ReadValue<float>();
  Rec.LammellaWidth = F.ReadValue<float>();
  const auto Q = F.ReadValue<uint8_t>();
  if (Q > static_cast<uint8_t>(TQFactors::Q6High))
    throw EReadError(fmt::format("unknown Q factor {}", Q));
  Rec.QFactor = static_cast<TQFactors>(Q);
  F.ReadBuffer(Rec.DummyBytes, sizeof Rec.DummyBytes);
  ReadSingles(F, Rec.DummySingles, 21);
}

void WriteTransmissionLossIndB(TStream& F, const TTransmissionLossIndB& Rec) {
  F.WriteValue<int32_t>(Rec.Number);
  F.WriteValue<uint8_t>(Rec.DoubleSidedSurface ? 1 : 0);
  F.WriteBuffer(Rec.AlignByte3, sizeof Rec.AlignByte3);
  for (int Row = 1; Row <= 3; ++Row) WriteSingles(F, Rec.Freqs[Row].Values, 8);
  WriteSingles(F, Rec.Dummy1Freqs, 24);
  F.WriteValue<float>(Rec.LammellaLength);
  F.WriteValue<float>(Rec.LammellaWidth);
  F.WriteValue<uint8_t>(static_cast<uint8_t>(Rec.QFactor));
  F.WriteBuffer(Rec.DummyBytes, sizeof Rec.DummyBytes);
  WriteSingles(F, Rec.DummySingles, 21);
}

// ---- The file as a whole ----------------------------------------------------------------

namespace {

// Material head: number and eight coefficients.
constexpr int64_t MaterialHeadSize = 36;
constexpr int64_t TransmissionRecordSize = 296;

std::string ReadShortString(TStream& F) {
  uint8_t Buffer[OldShortStringSize];
  F.ReadBuffer(Buffer, sizeof Buffer);
  if (Buffer[0] > OldShortStringSize - 1) throw EReadError("text longer than its field");
  return platform::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(Buffer + 1), Buffer[0]));
}

int64_t BytesLeft(TStream& F) { return F.Size() - F.Position(); }

// A count read from the file that must fit in what is left: each item takes at least ItemBytes.
void CheckCount(TStream& F, int64_t Count, int64_t Limit, int64_t ItemBytes, const char* What) {
  if (Count < 0 || Count > Limit)
    throw EReadError(fmt::format("{} count {} out of range", What, Count));
  if (Count * ItemBytes > BytesLeft(F))
    throw EReadError(fmt::format("file shorter than its {} count {}", What, Count));
}

}  // namespace

bool ReadRoomMaterialFile(TStream& F, TRoomMaterialFile& Out, std::string& Error) {
  Out = TRoomMaterialFile{};
  Error.clear();
  try {
    F.SetPosition(0);
    std::array<uint8_t, 16> Head{};
    bool Tagged = false;
    if (F.Size() >= 16) {
      F.ReadBuffer(Head.data(), 16);
      Tagged = Head == RoomFileTag;
      if (!Tagged) F.SetPosition(0);
    }
    Out.IsUniCode = Tagged;
    const int64_t TextBytes = Tagged ? 4 : OldShortStringSize;

    const int32_t N = F.ReadValue<int32_t>();
    CheckCount(F, N, MaxRoomMaterialRecords, Tagged ? 32 : OldSurfMatRecordSize, "surface");
    Out.Records.resize(static_cast<size_t>(N));
    for (TSurfMatIndexRecordEx& Rec : Out.Records) ReadSurfMatRecord(F, !Tagged, Rec);

    const int32_t M = F.ReadValue<int32_t>();
    CheckCount(F, M, MaxRoomMaterialRecords, MaterialHeadSize + TextBytes, "material");
    Out.Materials.resize(static_cast<size_t>(M));
    for (TRoomMaterialFileMaterial& Mat : Out.Materials) {
      Mat.MaterialNo = F.ReadValue<int32_t>();
      ReadSingles(F, Mat.AbsCoeffs.Values, 8);
      Mat.Text = Tagged ? ReadUnicodeString(F) : ReadShortString(F);
    }
    // A row the material list does not have would send the calculation outside its tables.
    for (const TSurfMatIndexRecordEx& Rec : Out.Records)
      if (Rec.Index != NoMaterial && (Rec.Index < 0 || Rec.Index > M))
        throw EReadError(fmt::format("surface {} refers to material row {} of {}", Rec.SurfNumb,
                                     Rec.Index, M));

    Out.HasTransmissions = BytesLeft(F) > 0;
    if (Out.HasTransmissions) {
      const int32_t T = F.ReadValue<int32_t>();
      if (T < 0) throw EReadError(fmt::format("transmission count {} out of range", T));
      // T counts the built-in entry 0, which is not stored.
      const int64_t Stored = std::max<int64_t>(static_cast<int64_t>(T) - 1, 0);
      CheckCount(F, Stored, INT32_MAX, TransmissionRecordSize + TextBytes, "transmission");
      Out.Transmissions.resize(static_cast<size_t>(Stored));
      for (TRoomMaterialFileTransmission& Entry : Out.Transmissions) {
        Entry.Name = Tagged ? ReadUnicodeString(F) : ReadShortString(F);
        ReadTransmissionLossIndB(F, Entry.Data);
      }
    }

    if (BytesLeft(F) >= 17) {
      std::array<uint8_t, 16> Tag{};
      F.ReadBuffer(Tag.data(), 16);
      if (Tag == GUIDBytes(MatDescriptionTag)) {
        Out.Description = ReadUnicodeString(F);
        Out.HasDescription = true;
      }
    }
    return true;
  } catch (const Exception& E) {
    Error = E.what();
    return false;
  }
}

bool ReadRoomMaterialFile(const std::string& FileName, TRoomMaterialFile& Out,
                          std::string& Error) {
  std::vector<uint8_t> Buffer;
  try {
    TFileStream In(FileName, TFileStream::fmOpenRead);
    const int64_t Size = In.Size();
    if (Size < 0) throw EReadError("cannot tell the file's size");
    Buffer.resize(static_cast<size_t>(Size));
    In.ReadBuffer(Buffer.data(), Size);
  } catch (const Exception& E) {
    Out = TRoomMaterialFile{};
    Error = E.what();
    return false;
  }
  TMemoryStream Bytes(std::move(Buffer));
  return ReadRoomMaterialFile(Bytes, Out, Error);
}

void WriteRoomMaterialFile(TStream& F, const TRoomMaterialFile& In) {
  F.WriteBuffer(RoomFileTag.data(), 16);
  F.WriteValue<int32_t>(static_cast<int32_t>(In.Records.size()));
  for (const TSurfMatIndexRecordEx& Rec : In.Records) WriteSurfMatRecord(F, Rec);
  F.WriteValue<int32_t>(static_cast<int32_t>(In.Materials.size()));
  for (const TRoomMaterialFileMaterial& Mat : In.Materials) {
    F.WriteValue<int32_t>(Mat.MaterialNo);
    WriteSingles(F, Mat.AbsCoeffs.Values, 8);
    WriteUnicodeString(F, Mat.Text);
  }
  F.WriteValue<int32_t>(static_cast<int32_t>(In.Transmissions.size() + 1));
  for (const TRoomMaterialFileTransmission& Entry : In.Transmissions) {
    WriteUnicodeString(F, Entry.Name);
    WriteTransmissionLossIndB(F, Entry.Data);
  }
  WriteGUIDTag(F, MatDescriptionTag);
  WriteUnicodeString(F, In.Description);
}

// ---- File kinds -------------------------------------------------------------------------

const SetOfTFiles SourceCalculationFileKinds = {
    TFiles::RaysAndTransitionOrder, TFiles::LocalSouDir, TFiles::His,
    TFiles::HisHit,                 TFiles::IMSTree,     TFiles::Ill};

const SetOfTFiles JobResultFileKinds = {
    TFiles::Est,      TFiles::MFP,        TFiles::Ene,       TFiles::DecayRose, TFiles::Dietsch,
    TFiles::Dns,      TFiles::Ely,        TFiles::Spectrum,  TFiles::DiffrLines, TFiles::GrdOld,
    TFiles::GrdEx,    TFiles::SPLDirect,  TFiles::MPtOld,    TFiles::MPtEx,     TFiles::_3DMatrix,
    TFiles::MSource,  TFiles::ParOld,     TFiles::ParEx,     TFiles::ST,        TFiles::Binaural,
    TFiles::BFormat,  TFiles::SurRound,   TFiles::IACC,      TFiles::LeftSim,   TFiles::RightSim,
    TFiles::WavBRIR,  TFiles::QRv};

void EraseRoomFilesForAllSources(const SetOfTFiles& Kinds) { EraseRoomFiles(Kinds); }

// ---- Lists ------------------------------------------------------------------------------

const std::string& WallKindName(TWallKind Kind) {
  static const std::string Names[] = {"Normal",       "Exterior",    "Fractional",
                                      "Transmission", "Single refl.", "Array refl."};
  const auto K = static_cast<size_t>(Kind);
  if (K >= std::size(Names)) throw Exception(fmt::format("Unknown wall kind {}", K));
  return Names[K];
}

int TRoomMaterialStringList::AddMaterialIfNew(const std::string& ARoomMaterialString,
                                              int32_t LibNo, const TSFreqArr& AbsCoeffs) {
  for (int i = 0; i < Count(); ++i) {
    const TLibMaterial& M = Objects(i);
    if (M.MaterialNo == LibNo && std::memcmp(&M.AbsCoeffs, &AbsCoeffs, sizeof AbsCoeffs) == 0)
      return i;
  }
  return AddStringMatNumberAndAbsCoeff(ARoomMaterialString, LibNo, AbsCoeffs);
}

int TRoomMaterialStringList::AddMaterialAsStored(const std::string& MatText, int32_t LibNo,
                                                 const TSFreqArr& AbsCoeffs) {
  std::string Name, Formula;
  SplitMaterialText(MatText, false, Name, Formula);
  return InsertItem(Count(), std::move(Name), LibNo, AbsCoeffs, std::move(Formula));
}

void TTransmissionStringList::CheckIndex(int ItemNo) const {
  if (ItemNo < 0 || ItemNo >= Count())
    throw Exception(fmt::format("List index out of bounds ({})", ItemNo));
}

const std::string& TTransmissionStringList::Strings(int ItemNo) const {
  CheckIndex(ItemNo);
  return FItems[static_cast<size_t>(ItemNo)].first;
}

void TTransmissionStringList::Delete(int ItemNo) {
  CheckIndex(ItemNo);
  FItems.erase(FItems.begin() + ItemNo);
}

void TTransmissionStringList::AddDefaultEntry() {
  TTransmissionLossIndB Rec;
  InitTransmissionLossIndB(Rec);
  FItems.emplace_back(NoTransmissionEntryName, Rec);
}

int TTransmissionStringList::GetItemNumber(int32_t RefNo) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].second.Number == RefNo) return i;
  return -1;
}

int32_t TTransmissionStringList::GetIdNumber(int ItemNo) const {
  CheckIndex(ItemNo);
  return FItems[static_cast<size_t>(ItemNo)].second.Number;
}

bool TTransmissionStringList::GetIdNumberToAdd(int32_t& Number) const {
  if (Count() >= MaxTransmissionEntries) return false;
  // Ids are stored in one byte per surface.
  for (int32_t Id = 1; Id <= 255; ++Id)
    if (GetItemNumber(Id) < 0) {
      Number = Id;
      return true;
    }
  return false;
}

TTransmissionLossIndB TTransmissionStringList::GetTransmissionLossIndB(int ItemNo) const {
  CheckIndex(ItemNo);
  return FItems[static_cast<size_t>(ItemNo)].second;
}

int TTransmissionStringList::AddTransmission(const std::string& AString,
                                             const TTransmissionLossIndB& Rec) {
  FItems.emplace_back(TrimStr(AString), Rec);
  return Count() - 1;
}

void TTransmissionStringList::SetTransmissionLossIndB(const std::string& AString, int ItemNo,
                                                      const TTransmissionLossIndB& Rec) {
  CheckIndex(ItemNo);
  auto& Item = FItems[static_cast<size_t>(ItemNo)];
  const int32_t Number = Item.second.Number;
  Item.second = Rec;
  Item.second.Number = Number;
  Item.first = AString;
}

// ---- TSurfMatDB -------------------------------------------------------------------------

namespace {

constexpr char MatExt[] = ".Mat";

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

float PercentToFraction(float Value) { return Value > 1 ? Value * 0.01f : Value; }

}  // namespace

TSurfMatDB::TSurfMatDB() {
  const int32_t Walls = RoomWallCount();
  if (Walls > MaxRoomMaterialRecords)
    throw Exception(fmt::format("The room has {} surfaces, more than materials can be kept for",
                                Walls));
  FRecords.resize(static_cast<size_t>(Walls));
  ResetRecords();
}

const TSurfMatIndexRecordEx& TSurfMatDB::Record(int32_t SurfaceNumber) const {
  if (SurfaceNumber < 0 || SurfaceNumber >= WallCount())
    throw Exception(fmt::format("Surface {} is not in the room", SurfaceNumber));
  return FRecords[static_cast<size_t>(SurfaceNumber)];
}

TSurfMatIndexRecordEx& TSurfMatDB::Rec(int32_t SurfaceNumber) {
  return const_cast<TSurfMatIndexRecordEx&>(std::as_const(*this).Record(SurfaceNumber));
}

void TSurfMatDB::ResetRecords() {
  for (int32_t w = 0; w < WallCount(); ++w) {
    TSurfMatIndexRecordEx& R = FRecords[static_cast<size_t>(w)];
    R = TSurfMatIndexRecordEx{};
    R.SurfNumb = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(w)
                                              : NoUserSurfaceNumber;
  }
}

void TSurfMatDB::MarkScatterChange() {
  DiffusionOrTransparancyChanged = true;
  TEMPDiffusionOrTransparancyChanged = true;
}

bool TSurfMatDB::AskToEraseBadFile() {
  if (ShowMessageDlg(MatFileCorruptQuestion, TMsgDlgType::mtError, mbYes | mbNo) != mrYes)
    return false;
  EraseRoomFilesForAllSources(SetOfTFiles{TFiles::Mat} + SourceCalculationFileKinds +
                              JobResultFileKinds);
  // The file is gone: the room model must not go on claiming materials it had from it.
  ClearRoomWallMaterials();
  return true;
}

bool TSurfMatDB::ReadFile() {
  ResetRecords();
  ARoomMaterialStringList.Clear();
  ATransmissionStringList.Clear();
  ATransmissionStringList.AddDefaultEntry();
  if (!FileOfKindExists(TFiles::Mat, 0)) {
    EraseRoomFilesForAllSources(SourceCalculationFileKinds + JobResultFileKinds);
    return true;
  }
  CopyFileReplacing(MatFileForReading(), BackupFileForWriting());

  TRoomMaterialFile File;
  std::string Error;
  if (!ReadRoomMaterialFile(MatFileForReading(), File, Error)) return AskToEraseBadFile();

  IsUniCode = File.IsUniCode;
  for (TSurfMatIndexRecordEx R : File.Records) {
    R.DiffCoeff = std::fabs(R.DiffCoeff);
    const int32_t Wall =
        SurfaceStringHash != nullptr ? SurfaceStringHash->GetTelvoNumber(R.SurfNumb) : NoTelvoNumber;
    if (Wall < 0 || Wall >= WallCount()) {
      CosmeticChangeToRoomMaterials = true;  // saving drops the surfaces the room lost
      continue;
    }
    FRecords[static_cast<size_t>(Wall)] = R;
  }
  if (RoomData != nullptr) RoomData->MaterialRowCount = static_cast<int32_t>(File.Materials.size());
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
  if (File.HasDescription) {
    FMatFileDescription = File.Description;
    FOriginalMatFileDescription = File.Description;
  }
  return true;
}

bool TSurfMatDB::WriteFile() {
  const bool AnyMaterial = std::any_of(FRecords.begin(), FRecords.end(),
                                       [](const TSurfMatIndexRecordEx& R) { return R.Index >= 0; });
  if (!AnyMaterial) return true;

  TRoomMaterialFile File;
  File.Records = FRecords;
  for (int i = 0; i < ARoomMaterialStringList.Count(); ++i)
    File.Materials.push_back({ARoomMaterialStringList.GetMatLibNumber(i),
                              ARoomMaterialStringList.GetAbsCoeffs(i),
                              ARoomMaterialStringList.GetMatFileString(i)});
  for (int i = 1; i < ATransmissionStringList.Count(); ++i)
    File.Transmissions.push_back(
        {ATransmissionStringList.Strings(i), ATransmissionStringList.GetTransmissionLossIndB(i)});
  File.HasDescription = true;
  File.Description = FMatFileDescription;
  TMemoryStream Bytes;
  WriteRoomMaterialFile(Bytes, File);

  std::string Error;
  const TReplaceFileResult Result =
      ReplaceFileAtomically(MatFileForWriting(), Bytes.Bytes(), Error);
  const bool Written = Result == TReplaceFileResult::Replaced;
  if (Result == TReplaceFileResult::NotCreated) {
    ShowMessageDlg(fmt::format("Unable to open {} file.", MatExt), TMsgDlgType::mtError, mbOK);
    return false;
  }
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

bool TSurfMatDB::RowInUse(int Row, int32_t ExceptSurface) const {
  for (int32_t w = 0; w < WallCount(); ++w)
    if (w != ExceptSurface && FRecords[static_cast<size_t>(w)].Index == Row) return true;
  return false;
}

void TSurfMatDB::RemoveRoomMaterialRow(int Row) {
  ARoomMaterialStringList.Delete(Row - 1);
  for (TSurfMatIndexRecordEx& R : FRecords)
    if (R.Index > Row) --R.Index;
}

bool TSurfMatDB::WriteAndFinish(bool SaveNewResults) {
  if (SaveNewResults) {
    if (ARoomMaterialStringList.Count() > 0) {
      FOriginalMatFileDescription = FMatFileDescription;
      for (int Row = 1; Row <= ARoomMaterialStringList.Count();)
        if (!RowInUse(Row, -1))
          RemoveRoomMaterialRow(Row);
        else
          ++Row;
    }
    // A failed write keeps the flags and the backup, so nothing of the pass is lost.
    if (!WriteFile()) return false;
    CosmeticChangeToRoomMaterials = false;
    DiffusionOrTransparancyChanged = false;
    TEMPDiffusionOrTransparancyChanged = false;
    MaterialsChanged = false;
  } else if (FileOfKindExists(TFiles::MBk, 0)) {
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

bool TSurfMatDB::InsertMaterial(int32_t SurfItemNo, const std::string& MatFileString,
                                int32_t LibNo, const TSFreqArr& AbsCoeffs) {
  TSurfMatIndexRecordEx& R = Rec(SurfItemNo);
  const int32_t OldLibNo = GetMatLibNumber(SurfItemNo);
  const bool Transparent = R.Index == TransparentMaterial;
  if ((LibNo == TransparentMaterialNo) != Transparent ||
      (LibNo == TotallyAbsorbentMaterialNo) != (OldLibNo == TotallyAbsorbentMaterialNo))
    MarkScatterChange();
  if (OldLibNo != LibNo || !(GetAbsCoeffs(SurfItemNo) == AbsCoeffs)) MaterialsChanged = true;

  bool Kept = true;
  if (R.Index >= 1 && !RowInUse(R.Index, SurfItemNo)) {
    RemoveRoomMaterialRow(R.Index);
    Kept = false;
  }
  if (LibNo == TransparentMaterialNo) {
    R.Index = TransparentMaterial;
  } else {
    const int Position = ARoomMaterialStringList.AddMaterialIfNew(MatFileString, LibNo, AbsCoeffs);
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

TSFreqArr TSurfMatDB::GetAbsCoeffs(int32_t SurfaceNumber) const {
  const int16_t Index = Record(SurfaceNumber).Index;
  if (Index <= 0) {
    TSFreqArr Zero{};
    Zero.Fill(0);
    return Zero;
  }
  return ARoomMaterialStringList.GetAbsCoeffs(Index - 1);
}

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
    if (WallKind == TWallKind::wkExterior) R.TransCoeff = 0;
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

void TSurfMatDB::SetTransmissionRef(int32_t SurfaceNumber, int32_t NewIndex) {
  if (NewIndex < 0 || NewIndex > 255)
    throw Exception(fmt::format("Transmission reference {} out of range", NewIndex));
  Rec(SurfaceNumber).TransmissionRef = static_cast<uint8_t>(NewIndex);
  LastUsedTransmissionRef = NewIndex;
}

void TSurfMatDB::RepeatSetDiffusion(int32_t SurfaceNumber) {
  SetDiffusion(SurfaceNumber, LastUsedDiffCoeff);
}

void TSurfMatDB::RepeatSetTransperancy(int32_t SurfaceNumber) {
  SetTransCoeff(SurfaceNumber, LastUsedTransperancyCoeff);
}

void TSurfMatDB::RepeatSetWallKind(int32_t SurfaceNumber) {
  SetWallKind(SurfaceNumber, LastUsedWallKind);
  SetTransmissionRef(SurfaceNumber, LastUsedTransmissionRef);
}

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
  const int Item = std::max(ATransmissionStringList.GetItemNumber(R.TransmissionRef), 0);
  const bool Double = ATransmissionStringList.GetTransmissionLossIndB(Item).DoubleSidedSurface;
  const bool Transmission = R.WallKind == TWallKind::wkTransmission;
  if (Double) return Transmission ? 0x00FFFF : 0xFFFF00;
  return Transmission ? 0xC0DCC0 : 0xF0CAA6;
}

TColor TSurfMatDB::GetTransmissionFontColor(int32_t SurfaceNumber) const {
  static constexpr TColor Colors[] = {0x000000, 0x800000, 0x008000, 0x0000FF, 0xFF0000, 0xFF0000};
  return Colors[static_cast<size_t>(Record(SurfaceNumber).WallKind)];
}

bool TSurfMatDB::SubstituteNumbers() {
  for (int32_t w = 0; w < WallCount(); ++w) {
    TSurfMatIndexRecordEx& R = FRecords[static_cast<size_t>(w)];
    const int32_t Internal =
        SurfaceStringHash != nullptr ? SurfaceStringHash->GetTelvoNumber(R.SurfNumb) : NoTelvoNumber;
    R.SurfNumb = (Internal >= 0 ? Internal : w) + 1;
  }
  DoComputations = false;
  const bool Written = WriteFile();
  DoComputations = true;
  return Written;
}

}  // namespace telvo
