/*
 * Reads and writes a room's material assignment as a binary file, and keeps the in-memory lists of
 * room materials and transmission sets. The reader takes the sections in a fixed order: surface
 * records, material rows, then optional transmission sets and a description. A 16-byte tag at the
 * start selects between the current layout and an old one with shorter surface records and
 * fixed-length Windows-1252 texts; the writer produces the tagged layout only. The helpers report
 * bad data by throwing, and ReadRoomMaterialFile turns that into False with an error text. In the
 * transmission list an entry has both a position, which shifts on deletion, and a number, which
 * stays with it through edits.
 */
#include "materials/RoomMaterialFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"

namespace telvo {

// ---- Records ----------------------------------------------------------------------------

const TGUID MatDescriptionTag = {0x4F57A5F8, 0x4ED4, 0x4B46,
                                 {0xA9, 0x58, 0x3C, 0x53, 0x14, 0xE5, 0x07, 0xA6}};

// Resets the whole record to its defaults first, then sets all 24 reduction values (three rows of
// eight bands) to 99, so nothing from earlier use of Rec survives.
void InitTransmissionLossIndB(TTransmissionLossIndB& Rec) {
  Rec = TTransmissionLossIndB{};
  for (int Row = 1; Row <= 3; ++Row) Rec.Freqs[Row].Fill(99.0f);
}

// Takes the fields one by one, so the file layout does not depend on how the compiler pads the
// struct. The order and widths must match WriteSurfMatRecord. Index is not checked here, because
// the number of materials comes later in the file; ReadRoomMaterialFile compares them once both
// are known.
void ReadSurfMatRecord(TStream& F, bool OldLayout, TSurfMatIndexRecordEx& Rec) {
  Rec.SurfNumb = F.ReadValue<int32_t>();
  Rec.Index = F.ReadValue<int16_t>();
  const auto Kind = F.ReadValue<uint8_t>();
  // Checked on the raw byte, before the cast, so that no value beyond the last wall kind gets into
  // the record and from there into code that selects by kind.
  if (Kind > static_cast<uint8_t>(TWallKind::wkArrayReflector))
    throw EReadError(fmt::format("unknown wall kind {}", Kind));
  Rec.WallKind = static_cast<TWallKind>(Kind);
  Rec.TransmissionRef = F.ReadValue<uint8_t>();
  Rec.DiffCoeff = F.ReadValue<float>();
  Rec.TransCoeff = F.ReadValue<float>();
  if (OldLayout) {
    // An old record ends after TransCoeff, 16 bytes in all (4 + 2 + 1 + 1 + 4 + 4). The remaining
    // fields get fixed values here; reading them would eat into the next record.
    Rec.ScatterRef = -32000;
    std::memset(Rec.DummyBytes, 0, sizeof Rec.DummyBytes);
  } else {
    Rec.ScatterRef = F.ReadValue<int32_t>();
    F.ReadBuffer(Rec.DummyBytes, sizeof Rec.DummyBytes);
  }
}

// Writes the current layout whatever layout the record was read from, so an old record goes out
// with the ScatterRef and the zeroed filler that the reader gave it.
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

// Fills a plain array counted from 0. Callers pass the Values of a band array, whose bands are
// elsewhere indexed 1 to 8, so Values[0] is band 1.
void ReadSingles(TStream& F, float* Values, int Count) {
  for (int i = 0; i < Count; ++i) Values[i] = F.ReadValue<float>();
}
void WriteSingles(TStream& F, const float* Values, int Count) {
  for (int i = 0; i < Count; ++i) F.WriteValue<float>(Values[i]);
}

}  // namespace

void ReadTransmissionLossIndB(TStream& F, TTransmissionLossIndB& Rec) {
  Rec.Number = F.ReadValue<int32_t>();
  // Any byte other than 0 counts as True, while the writer puts out 1; a file holding 2 here is
  // therefore written back with 1.
  Rec.DoubleSidedSurface = F.ReadValue<uint8_t>() != 0;
  // The filler bytes and dummy values are kept in the record instead of being skipped, so that
  // writing the set again reproduces them.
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
// The fixed part of a transmission entry without its name: 24 + 24 + 21 singles and the two
// lamella sizes take 71 * 4 = 284 bytes, and the number, the flag, the Q factor and the filler
// take the other 12.
constexpr int64_t TransmissionRecordSize = 296;

// Reads a text stored as a length byte followed by a field of fixed size. The whole field is
// consumed however short the text is, which keeps the stream in step with the next item; what
// stands behind the stated length is ignored.
std::string ReadShortString(TStream& F) {
  uint8_t Buffer[OldShortStringSize];
  F.ReadBuffer(Buffer, sizeof Buffer);
  if (Buffer[0] > OldShortStringSize - 1) throw EReadError("text longer than its field");
  return platform::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(Buffer + 1), Buffer[0]));
}

int64_t BytesLeft(TStream& F) { return F.Size() - F.Position(); }

// A count read from the file that must fit in what is left: each item takes at least ItemBytes.
void CheckCount(TStream& F, int64_t Count, int64_t Limit, int64_t ItemBytes, const char* What) {
  // Tested before the multiplication below, so that a negative count cannot slip through as a
  // small product.
  if (Count < 0 || Count > Limit)
    throw EReadError(fmt::format("{} count {} out of range", What, Count));
  // Stops a damaged count before the caller sizes a vector by it. With 32-byte records, a count of
  // 1000 needs 32000 bytes; if only 20000 are left, the file is refused without allocating
  // anything for the records. A count of 0 passes.
  if (Count * ItemBytes > BytesLeft(F))
    throw EReadError(fmt::format("file shorter than its {} count {}", What, Count));
}

// Values that are no finite numbers would reach every calculation through the room: they are
// refused where they stand.
void CheckFinite(float Value, const std::string& Where, const char* What) {
  if (!std::isfinite(Value))
    throw EReadError(fmt::format("{} has {} that is not a finite number", Where, What));
}

// Goes through the values after the complete read, so a message can name the surface, material or
// transmission set together with its place counted from 1. The dummy singles of a transmission set
// are not examined.
void CheckFiniteValues(const TRoomMaterialFile& File) {
  for (std::size_t i = 0; i < File.Records.size(); ++i) {
    const TSurfMatIndexRecordEx& R = File.Records[i];
    const std::string Where = fmt::format("surface {} (record {})", R.SurfNumb, i + 1);
    CheckFinite(R.DiffCoeff, Where, "a scattering coefficient");
    CheckFinite(R.TransCoeff, Where, "a transparency");
  }
  for (std::size_t k = 0; k < File.Materials.size(); ++k) {
    const TRoomMaterialFileMaterial& M = File.Materials[k];
    for (int Band = 1; Band <= 8; ++Band)
      CheckFinite(M.AbsCoeffs[Band], fmt::format("material {} (row {})", M.MaterialNo, k + 1),
                  fmt::format("an absorption coefficient in band {}", Band).c_str());
  }
  for (std::size_t k = 0; k < File.Transmissions.size(); ++k) {
    const TTransmissionLossIndB& T = File.Transmissions[k].Data;
    const std::string Where = fmt::format("transmission set {} (entry {})", T.Number, k + 1);
    for (int Row = 1; Row <= 3; ++Row)
      for (int Band = 1; Band <= 8; ++Band)
        CheckFinite(T.Freqs[Row][Band], Where, "a sound reduction index");
    CheckFinite(T.LammellaLength, Where, "a lamella length");
    CheckFinite(T.LammellaWidth, Where, "a lamella width");
  }
}

}  // namespace

// Out is reset first and then filled as the reading proceeds. After False it may hold part of the
// file, or all of it when only the final check failed, so callers must go by the result and not by
// the contents.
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
      // Without the tag these 16 bytes already belong to the data, starting with the surface
      // count, so the stream goes back to the beginning. A file under 16 bytes skips the test and
      // is read as the old layout.
      if (!Tagged) F.SetPosition(0);
    }
    Out.IsUniCode = Tagged;
    // The least a text can occupy, used only for the count checks: old texts have a fixed field,
    // tagged ones vary in length and are counted with 4 bytes.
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

    // A file may end right after its materials; that is valid and leaves the transmission list
    // empty.
    Out.HasTransmissions = BytesLeft(F) > 0;
    if (Out.HasTransmissions) {
      const int32_t T = F.ReadValue<int32_t>();
      if (T < 0) throw EReadError(fmt::format("transmission count {} out of range", T));
      // T counts the built-in entry 0, which is not stored.
      const int64_t Stored = std::max<int64_t>(static_cast<int64_t>(T) - 1, 0);
      // A stored count of 3 means two entries follow; 0 and 1 both mean none. The limit cannot be
      // exceeded by a 32-bit count, so it is the number of bytes left that decides here.
      CheckCount(F, Stored, INT32_MAX, TransmissionRecordSize + TextBytes, "transmission");
      Out.Transmissions.resize(static_cast<size_t>(Stored));
      for (TRoomMaterialFileTransmission& Entry : Out.Transmissions) {
        Entry.Name = Tagged ? ReadUnicodeString(F) : ReadShortString(F);
        ReadTransmissionLossIndB(F, Entry.Data);
      }
    }

    // A description needs the 16 tag bytes and at least one more. A shorter tail, or one with
    // another tag, is no error: it is ignored and HasDescription stays False.
    if (BytesLeft(F) >= 17) {
      std::array<uint8_t, 16> Tag{};
      F.ReadBuffer(Tag.data(), 16);
      if (Tag == GUIDBytes(MatDescriptionTag)) {
        Out.Description = ReadUnicodeString(F);
        Out.HasDescription = true;
      }
    }
    CheckFiniteValues(Out);
    return true;
  } catch (const Exception& E) {
    Error = E.what();
    return false;
  }
}

// Loads the whole file into memory and parses it from there, so the file stream is already gone
// when parsing starts. Parse errors get the file name put in front; errors from opening or loading
// are passed on as they come.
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
    // The stream version, which otherwise does the reset, is not reached on this path, so old
    // contents of Out have to be cleared here.
    Out = TRoomMaterialFile{};
    Error = E.what();
    return false;
  }
  TMemoryStream Bytes(std::move(Buffer));
  if (ReadRoomMaterialFile(Bytes, Out, Error)) return true;
  Error = FileName + ": " + Error;
  return false;
}

std::string MatFileCorruptQuestionFor(const std::string& Reason) {
  return Reason.empty() ? std::string(MatFileCorruptQuestion)
                        : std::string(MatFileCorruptQuestion) + "\r\n\r\n" + Reason;
}

// Writes every section, including an empty description, without looking at IsUniCode,
// HasTransmissions or HasDescription. The order must stay that of ReadRoomMaterialFile, as the
// sections are found by position alone up to the description tag.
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
  // Counts the built-in entry that is not stored: two sets are written as 3, none as 1. The reader
  // takes the 1 off again.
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

// Shares no kind with SourceCalculationFileKinds, so a caller that wants both groups has to pass
// both.
const SetOfTFiles JobResultFileKinds = {
    TFiles::Est,      TFiles::MFP,        TFiles::Ene,       TFiles::DecayRose, TFiles::Dietsch,
    TFiles::Dns,      TFiles::Ely,        TFiles::Spectrum,  TFiles::DiffrLines, TFiles::GrdOld,
    TFiles::GrdEx,    TFiles::SPLDirect,  TFiles::MPtOld,    TFiles::MPtEx,     TFiles::_3DMatrix,
    TFiles::MSource,  TFiles::ParOld,     TFiles::ParEx,     TFiles::ST,        TFiles::Binaural,
    TFiles::BFormat,  TFiles::SurRound,   TFiles::IACC,      TFiles::LeftSim,   TFiles::RightSim,
    TFiles::WavBRIR,  TFiles::QRv};

void EraseRoomFilesForAllSources(const SetOfTFiles& Kinds) {
  EraseRoomFilesThroughEraser(Kinds, 0);
}

// ---- Lists ------------------------------------------------------------------------------

const std::string& WallKindName(TWallKind Kind) {
  // Indexed by the numeric value of TWallKind, so the order must follow the enumeration and a new
  // kind needs its name here. Being static, the strings outlive the call that returns a reference
  // to one.
  static const std::string Names[] = {"Normal",       "Exterior",    "Fractional",
                                      "Transmission", "Single refl.", "Array refl."};
  const auto K = static_cast<size_t>(Kind);
  if (K >= std::size(Names)) throw Exception(fmt::format("Unknown wall kind {}", K));
  return Names[K];
}

// Looks for the same number with bit-for-bit equal coefficients and returns that position. The
// text is not compared, so a material that differs only in name yields the existing item under its
// old name. Coefficients that differ in the last bit make a new item, unlike with
// SameAtLibraryPrecision, which compares at 5 decimals.
int TRoomMaterialStringList::AddMaterialIfNew(const std::string& ARoomMaterialString,
                                              int32_t LibNo, const TSFreqArr& AbsCoeffs) {
  for (int i = 0; i < Count(); ++i) {
    const TLibMaterial& M = Objects(i);
    if (M.MaterialNo == LibNo && std::memcmp(&M.AbsCoeffs, &AbsCoeffs, sizeof AbsCoeffs) == 0)
      return i;
  }
  return AddStringMatNumberAndAbsCoeff(ARoomMaterialString, LibNo, AbsCoeffs);
}

// Appends without a search and without trimming the name, so repeated materials stay separate and
// positions follow the order of the calls. AddMaterialIfNew would merge such repeats and shift the
// later rows.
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

// Appends like any other addition, so it becomes entry 0 only when the list is empty at the time
// of the call.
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

// Finds the lowest unused number from 1 up: with 1, 2 and 4 taken it gives 3. Nothing is reserved,
// so a second call before the entry is added gives the same number. On False, Number is left
// unchanged.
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

// Returns a copy; changes to it reach the list only through SetTransmissionLossIndB.
TTransmissionLossIndB TTransmissionStringList::GetTransmissionLossIndB(int ItemNo) const {
  CheckIndex(ItemNo);
  return FItems[static_cast<size_t>(ItemNo)].second;
}

// Takes Rec.Number as it is, without a check for duplicates, so the caller sets it beforehand, for
// instance from GetIdNumberToAdd. With a repeated number, GetItemNumber would find only the first
// entry.
int TTransmissionStringList::AddTransmission(const std::string& AString,
                                             const TTransmissionLossIndB& Rec) {
  FItems.emplace_back(TrimStr(AString), Rec);
  return Count() - 1;
}

void TTransmissionStringList::SetTransmissionLossIndB(const std::string& AString, int ItemNo,
                                                      const TTransmissionLossIndB& Rec) {
  CheckIndex(ItemNo);
  auto& Item = FItems[static_cast<size_t>(ItemNo)];
  // Surfaces refer to a set by its number, so the entry keeps its own whatever Rec carries: entry
  // number 3 overwritten with a record numbered 0 is still 3. The name is stored untrimmed here,
  // unlike in AddTransmission.
  const int32_t Number = Item.second.Number;
  Item.second = Rec;
  Item.second.Number = Number;
  Item.first = AString;
}

}  // namespace telvo
