/*
 * Loads, edits and saves the grid surfaces and the reflector surfaces of the open room, and finds
 * list entries by user number or by a name pattern. In memory entries carry internal surface
 * numbers; both Read methods translate the stored user numbers through SurfaceStringHash and drop
 * what the room does not know, and both Save methods translate back through StoredNumber. The
 * surface maps, and for grids also WallNorms and WallBoxes, must therefore be filled before a list
 * is constructed or read. Each file is built in a memory stream first and written to disk in one
 * step.
 */
#include "room/GridSurfaceLists.h"

// Must stand before the include of pcre2.h: it makes the plain pcre2_ names mean the 8-bit
// library, which fits the bytes of std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"

namespace telvo {

// Read picks the layout by this tag, so changing a byte here would send existing tagged files down
// the branch for the oldest layout.
const TGUID GridSurfacesTag = {
    0x59FA7F01, 0xD7D7, 0x468A, {0x92, 0xFF, 0xAD, 0xAD, 0xB5, 0x7D, 0xC9, 0x9A}};

namespace {

// Fields of packed records go by value: a reference to one may be misaligned.
template <typename T>
void Put(TStream& F, T Value) {
  F.WriteValue<T>(Value);
}

}  // namespace

std::optional<TGridCoordSys> StrToGridCoordSys(const std::string& S) {
  if (S == "X") return TGridCoordSys::gridCoordX;
  if (S == "Y") return TGridCoordSys::gridCoordY;
  if (S == "Z") return TGridCoordSys::gridCoordZ;
  return std::nullopt;
}

// ---- records ---------------------------------------------------------------------------------

void WriteGridFileRecord(TStream& F, const TGridFileRecord& R) {
  // The order and widths of these writes are the file layout: 4 + 4 + 1 + 50 + 51 = 110 bytes.
  // ReadGridFileRecord takes the fields in the same order, and Read divides the remaining bytes by
  // GridFileRecordSize, so all three must change together.
  Put<int32_t>(F, R.SurfaceNumber);
  Put<float>(F, R.Height);
  F.WriteValue<uint8_t>(static_cast<uint8_t>(R.Coordsys));
  for (int G = 1; G <= GridGroupCount; ++G) F.WriteValue<uint8_t>(R.Groups[G] ? 1 : 0);
  // Reserved: whatever a file held there is not passed on.
  const uint8_t Zeros[sizeof R.DummyBytes] = {};
  F.WriteBuffer(Zeros, sizeof Zeros);
}

TGridFileRecord ReadGridFileRecord(TStream& F) {
  TGridFileRecord R;
  R.SurfaceNumber = F.ReadValue<int32_t>();
  R.Height = F.ReadValue<float>();
  // The enum has uint8_t as its fixed underlying type, so any byte can be held here, also one that
  // names no axis; SuitsAxis sorts those out later.
  R.Coordsys = static_cast<TGridCoordSys>(F.ReadValue<uint8_t>());
  // Compared with 0 instead of copied into the flag, because a bool must not hold a byte other
  // than 0 or 1.
  for (int G = 1; G <= GridGroupCount; ++G) R.Groups[G] = F.ReadValue<uint8_t>() != 0;
  F.ReadBuffer(R.DummyBytes, sizeof R.DummyBytes);
  return R;
}

void WriteGridResponseParams(TStream& F, const TGridResponseParams& P) {
  // Again the order is the layout: 16 bytes of doubles, 4 flags, 16 bytes of scaling values and
  // 420 reserved bytes make 456.
  Put<double>(F, P.ReceiverHeight);
  Put<double>(F, P.ReceiverSpacing);
  F.WriteValue<uint8_t>(P.ExcluesiveSurfaces ? 1 : 0);
  F.WriteValue<uint8_t>(P.HorizontalGrid ? 1 : 0);
  F.WriteValue<uint8_t>(P.VerticalGridX ? 1 : 0);
  F.WriteValue<uint8_t>(P.VerticalGridY ? 1 : 0);
  Put<int32_t>(F, P.AutoScalingFirstBand);
  Put<int32_t>(F, P.AutoScalingLastBand);
  Put<float>(F, P.AutoScalingMinPercentage);
  Put<float>(F, P.AutoScalingMaxPercentage);
  // Unlike those of a grid record, these reserved bytes go out as they are held, so what a tagged
  // file had there survives a Read and Save.
  F.WriteBuffer(P.DummyBytes, sizeof P.DummyBytes);
}

TGridResponseParams ReadGridResponseParams(TStream& F) {
  TGridResponseParams P;
  P.ReceiverHeight = F.ReadValue<double>();
  P.ReceiverSpacing = F.ReadValue<double>();
  P.ExcluesiveSurfaces = F.ReadValue<uint8_t>() != 0;
  P.HorizontalGrid = F.ReadValue<uint8_t>() != 0;
  P.VerticalGridX = F.ReadValue<uint8_t>() != 0;
  P.VerticalGridY = F.ReadValue<uint8_t>() != 0;
  P.AutoScalingFirstBand = F.ReadValue<int32_t>();
  P.AutoScalingLastBand = F.ReadValue<int32_t>();
  P.AutoScalingMinPercentage = F.ReadValue<float>();
  P.AutoScalingMaxPercentage = F.ReadValue<float>();
  F.ReadBuffer(P.DummyBytes, sizeof P.DummyBytes);
  return P;
}

namespace {

int64_t BytesLeft(TStream& F) { return F.Size() - F.Position(); }

// Counts from the file: how many of Count entries of Size bytes the stream holds whole.
int64_t WholeEntries(TStream& F, int32_t Count, std::size_t Size) {
  // A negative count gives 0 entries here and is caught by the callers through their N >= 0 test.
  // Otherwise the smaller number wins: a count of 1000 with 560 bytes left and 110-byte records
  // gives 5, so a broken count cannot drive a loop past the end of the stream.
  if (Count <= 0) return 0;
  return std::min<int64_t>(Count, BytesLeft(F) / static_cast<int64_t>(Size));
}

void ReportShortFile(const std::string& Name) {
  ShowMessageDlg("Read beyond end of file: " + Name, TMsgDlgType::mtError, mbOK);
}

// The internal number of a user surface number; -30000 when the room has no such surface (or no
// surfaces at all).
int32_t KnownSurface(int32_t UserNumber) {
  if (SurfaceStringHash == nullptr) return NoTelvoNumber;
  return SurfaceStringHash->GetTelvoNumber(UserNumber);
}

// The same for a surface whose plane and box the grid tests read.
int32_t KnownWall(int32_t UserNumber) {
  const int32_t N = KnownSurface(UserNumber);
  // Callers index both arrays with the result without a further check, so it must lie inside both.
  // The test for N < 0 also catches -30000 and has to come before the casts to an unsigned type.
  if (N < 0 || static_cast<std::size_t>(N) >= WallNorms.size() ||
      static_cast<std::size_t>(N) >= WallBoxes.size())
    return NoTelvoNumber;
  return N;
}

bool SuitsAxis(int32_t Wall, TGridCoordSys Axis) {
  switch (Axis) {
    case TGridCoordSys::gridCoordX:
      return WallFacesXAxis(Wall);
    case TGridCoordSys::gridCoordY:
      return WallFacesYAxis(Wall);
    case TGridCoordSys::gridCoordZ:
      return WallFacesZAxis(Wall);
  }
  // Reached for an axis byte outside the enum, for example 7 from a damaged file; the answer false
  // makes Read drop that record.
  return false;
}

// The number a file stores for an internal surface number.
int32_t StoredNumber(int32_t Internal, bool SubstituteNumbers) {
  const int32_t User = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(Internal)
                                                    : NoUserSurfaceNumber;
  // With substitution, internal surface 4 with user number 120 is stored as 5, without it as 120.
  // A user number above 2000000000 is kept even with substitution.
  if (SubstituteNumbers && User <= TelvoInternalPointLimit) return Internal + 1;
  return User;
}

// Without a room the file names would have no folder and no base: nothing is read or written.
bool RoomFileOfKindExists(TFiles Kind) {
  return !RoomBaseName.empty() && FileOfKindExists(Kind, 0);
}

// An empty list leaves no file behind.
bool EraseListFile(TFiles Kind) {
  if (RoomBaseName.empty()) return false;
  const std::string Name = platform::ResolveFileName(RoomFileNameOfKind(Kind, 0));
  if (platform::FileExistsCI(Name)) EraseFileQuiet(Name);
  return true;
}

// Gets the finished contents, so an error while the records are being serialized cannot leave a
// half-written file. A failed write is shown to the user and becomes False instead of an
// exception.
bool WriteListFile(TFiles Kind, const TMemoryStream& M) {
  if (RoomBaseName.empty()) return false;
  try {
    M.SaveToFile(platform::ResolveFileNameForWriting(RoomFileNameOfKind(Kind, 0)));
    return true;
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
}

// A group name that is a whole number is the group's own number: it follows the group's place.
bool IsWholeNumber(const std::string& S) {
  // An empty name is not a number, so it stays empty when its group moves to another place.
  if (S.empty()) return false;
  int32_t Value = 0;
  int Code = 0;
  return ExtractWordInt(1, S, TCharSet{}, Value, Code);
}

bool ValidGroup(int32_t G) { return G >= 1 && G <= GridGroupCount; }

}  // namespace

// ---- TGridSurfacesList -----------------------------------------------------------------------

TGridSurfacesList::TGridSurfacesList() {
  // The names are set before Read because Read overwrites only as many as the file holds.
  for (int G = 1; G <= GridGroupCount; ++G) FGroupStrings[G - 1] = std::to_string(G);
  Init();
  if (RoomFileOfKindExists(TFiles::PcG))
    Read();
  else
    Init();
}

void TGridSurfacesList::Init() { Params = TGridResponseParams{}; }

// The list keeps ownership. Each record is allocated on its own, so the pointer stays valid when
// other items are added or deleted, until this item itself is deleted or the list is cleared or
// read again.
PGridRecord TGridSurfacesList::Get(int32_t Index) const {
  return Index >= 0 && Index < Count() ? FItems[static_cast<std::size_t>(Index)].get() : nullptr;
}

// Destroys the record and moves every later item down one index; code that has to remember an item
// across deletions should hold its tag.
void TGridSurfacesList::Delete(int32_t Index) {
  if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
}

std::string TGridSurfacesList::GetGroupString(int32_t Index) const {
  return ValidGroup(Index) ? FGroupStrings[Index - 1] : std::string();
}

void TGridSurfacesList::SetGroupString(int32_t Index, const std::string& StringValue) {
  if (ValidGroup(Index)) FGroupStrings[Index - 1] = StringValue;
}

int32_t TGridSurfacesList::AddtaggedRecord(std::unique_ptr<TGridRecord> Value) {
  // Tags count up from 0 and are not handed out again after a deletion, so an old tag cannot come
  // to mean a newer item.
  const int32_t Tag = _NextTag++;
  Value->_tag = Tag;
  FItems.push_back(std::move(Value));
  return Tag;
}

std::unique_ptr<TGridRecord> TGridSurfacesList::NewGridRecord(int32_t SurfaceNumber,
                                                              TGridCoordSys Coordsys,
                                                              float Height) {
  auto R = std::make_unique<TGridRecord>();
  R->Data.SurfaceNumber = SurfaceNumber;
  R->Data.Coordsys = Coordsys;
  R->Data.Height = Height;
  return R;
}

void TGridSurfacesList::DeleteTaggedItem(int32_t tagNo) {
  const int32_t I = GetItemNumberForTaggedItem(tagNo);
  if (I != GridTagNotFound) Delete(I);
}

// A tag no item carries gives GridTagNotFound rather than 0, which would name the first item.
int32_t TGridSurfacesList::GetItemNumberForTaggedItem(int32_t tagNo) const {
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->_tag == tagNo) return static_cast<int32_t>(I);
  return GridTagNotFound;
}

int32_t TGridSurfacesList::GetItemNo(int32_t Number) const {
  // The first match wins; nothing in this class stops the same surface from being added more than
  // once, for example for two axes.
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->Data.SurfaceNumber == Number) return static_cast<int32_t>(I);
  return -1;
}

void TGridSurfacesList::ToggleGroupOnOff(int32_t groupNo) {
  if (!ValidGroup(groupNo)) return;
  for (auto& R : FItems) R->Data.Groups[groupNo] = !R->Data.Groups[groupNo];
}

bool TGridSurfacesList::CopyGroupOnOffs(int32_t scrGroup, int32_t targetGroup) {
  if (!ValidGroup(scrGroup) || !ValidGroup(targetGroup) || scrGroup == targetGroup) return false;
  for (auto& R : FItems) R->Data.Groups[targetGroup] = R->Data.Groups[scrGroup];
  return true;
}

int32_t TGridSurfacesList::CreateCloneOfGroup(int32_t scrGroup) {
  if (scrGroup < 1 || scrGroup > GridGroupCount - 1) return 0;
  // Runs from the top down so that each group is copied before it is overwritten. Cloning group 3
  // moves 49 to 50, then 48 to 49, and ends with 4 to 5, which leaves place 4 free for the copy.
  // For group 49 the loop does not run and group 50 is simply replaced.
  for (int32_t J = GridGroupCount; J >= scrGroup + 2; --J) {
    for (auto& R : FItems) R->Data.Groups[J] = R->Data.Groups[J - 1];
    const std::string& Below = FGroupStrings[J - 2];
    // A numeric name takes the number of its new place, so "4" becomes "5", while a name such as
    // "Stalls" moves unchanged.
    FGroupStrings[J - 1] = IsWholeNumber(Below) ? std::to_string(J) : Below;
  }
  for (auto& R : FItems) R->Data.Groups[scrGroup + 1] = R->Data.Groups[scrGroup];
  // Index scrGroup is the place of group scrGroup + 1. The copy's name must be made before the
  // original gets its suffix, or "3" would give "3#1#2" instead of "3#2".
  FGroupStrings[scrGroup] = FGroupStrings[scrGroup - 1] + "#2";
  FGroupStrings[scrGroup - 1] += "#1";
  return 1;
}

int32_t TGridSurfacesList::RemoveGroup(int32_t scrGroup) {
  if (!ValidGroup(scrGroup)) return 0;
  // Runs upwards, the reverse of the clone, so each group is read before it is overwritten.
  // Removing group 3 copies 4 to 3, then 5 to 4, up to 50 to 49, and a group named "4" becomes
  // "3".
  for (int32_t I = scrGroup; I <= GridGroupCount - 1; ++I) {
    for (auto& R : FItems) R->Data.Groups[I] = R->Data.Groups[I + 1];
    const std::string& Above = FGroupStrings[I];
    FGroupStrings[I - 1] = IsWholeNumber(Above) ? std::to_string(I) : Above;
  }
  // After the shift group 50 still holds the flags that were copied to 49, so it is emptied and
  // named anew. When group 50 itself is removed, this is all that happens.
  for (auto& R : FItems) R->Data.Groups[GridGroupCount] = false;
  FGroupStrings[GridGroupCount - 1] = std::to_string(GridGroupCount);
  return 1;
}

bool TGridSurfacesList::Read() {
  // The tag counter is not reset here, so tags given out before a reread match none of the new
  // items.
  FItems.clear();
  // Saving an empty list removes the file: no file is a room without grid surfaces, as a new
  // list starts.
  if (!RoomFileOfKindExists(TFiles::PcG)) {
    for (int G = 1; G <= GridGroupCount; ++G) FGroupStrings[G - 1] = std::to_string(G);
    FIsTelvo14Grid = true;
    Init();
    return true;
  }
  const std::string Name = platform::ResolveFileName(RoomFileNameOfKind(TFiles::PcG, 0));
  bool Whole = false;
  try {
    TMemoryStream M;
    M.LoadFromFile(Name);
    FIsTelvo14Grid = ReadGUIDTag(M, GridSurfacesTag);
    // The settings and the item count together take 456 + 4 = 460 bytes. With less, Params stays
    // as it was and the file is reported as short.
    if (BytesLeft(M) >= static_cast<int64_t>(GridResponseParamsSize) + 4) {
      Params = ReadGridResponseParams(M);
      const int32_t N = M.ReadValue<int32_t>();
      if (FIsTelvo14Grid) {
        const int64_t ToRead = WholeEntries(M, N, GridFileRecordSize);
        for (int64_t I = 0; I < ToRead; ++I) {
          auto R = std::make_unique<TGridRecord>();
          R->Data = ReadGridFileRecord(M);
          const int32_t Wall = KnownWall(R->Data.SurfaceNumber);
          // Leaving out a record does not make the file short: Whole compares the count with the
          // records read, not with the items kept.
          if (Wall == NoTelvoNumber || !SuitsAxis(Wall, R->Data.Coordsys)) continue;
          R->Data.SurfaceNumber = Wall;
          AddtaggedRecord(std::move(R));
        }
        Whole = N >= 0 && ToRead == N;
        // Names follow only after a complete set of records. In a short file the bytes left over
        // belong to a cut record and would be taken for a count of names.
        if (Whole && BytesLeft(M) > 0) {
          const int32_t G = M.ReadValue<int32_t>();
          // Names past the 50 groups have no place; a broken count cannot read past them.
          for (int32_t I = 1; I <= std::min(G, GridGroupCount); ++I)
            FGroupStrings[I - 1] = ReadUnicodeString(M);
        }
      } else {
        // The oldest files knew only horizontal grids at the one receiver height.
        Params.ExcluesiveSurfaces = true;
        Params.HorizontalGrid = true;
        Params.VerticalGridX = false;
        Params.VerticalGridY = false;
        std::fill(std::begin(Params.DummyBytes), std::end(Params.DummyBytes), uint8_t{0});
        // Entries of the oldest layout are bare 4-byte user numbers; height and axis are filled in
        // below.
        const int64_t ToRead = WholeEntries(M, N, 4);
        for (int64_t I = 0; I < ToRead; ++I) {
          const int32_t Wall = KnownWall(M.ReadValue<int32_t>());
          if (Wall == NoTelvoNumber) continue;
          const TSBOX3D& Box = WallBoxes[static_cast<std::size_t>(Wall)];
          // Keeps surfaces that extend at least 0.1 in both x and y, so a box of 5.0 by 0.05 is
          // dropped, as is one whose C_ is below 0.1 in size.
          if (Box.max.x - Box.min.x >= 0.1f && Box.max.y - Box.min.y >= 0.1f &&
              std::fabs(WallNorms[static_cast<std::size_t>(Wall)].C_) >= 0.1)
            AddtaggedRecord(NewGridRecord(Wall, TGridCoordSys::gridCoordZ,
                                          static_cast<float>(Params.ReceiverHeight)));
        }
        Whole = N >= 0 && ToRead == N;
      }
    }
  } catch (const std::exception&) {
    // Items added before the error stay in the list; only the result and the message tell that
    // something is missing.
    Whole = false;
  }
  // Bands run from 1 to 8, so a first band of 0 means that the file held no usable scaling; all
  // four values are then replaced together.
  if (Params.AutoScalingFirstBand == 0) {
    Params.AutoScalingFirstBand = 1;
    Params.AutoScalingLastBand = 8;
    Params.AutoScalingMinPercentage = 5;
    Params.AutoScalingMaxPercentage = 95;
  }
  if (!Whole) ReportShortFile(Name);
  return Whole;
}

bool TGridSurfacesList::Save(bool SubstituteNumbers) {
  // Without items the settings and group names are not stored either, so once the file is gone the
  // next Read starts from the defaults.
  if (FItems.empty()) return EraseListFile(TFiles::PcG);
  TMemoryStream M;
  WriteGUIDTag(M, GridSurfacesTag);
  WriteGridResponseParams(M, Params);
  M.WriteValue<int32_t>(Count());
  for (const auto& R : FItems) {
    // The user number goes into a copy, because the list in memory must keep its internal numbers
    // after saving.
    TGridFileRecord Stored = R->Data;
    Stored.SurfaceNumber = StoredNumber(R->Data.SurfaceNumber, SubstituteNumbers);
    WriteGridFileRecord(M, Stored);
  }
  // G becomes the last group with a name. Empty names before it are written too, since a name's
  // position in the file is its group number; with names only in groups 1 and 3, three strings are
  // written.
  int32_t G = 0;
  for (int32_t I = 1; I <= GridGroupCount; ++I)
    if (!FGroupStrings[I - 1].empty()) G = I;
  M.WriteValue<int32_t>(G);
  for (int32_t I = 1; I <= G; ++I) WriteUnicodeString(M, FGroupStrings[I - 1]);
  return WriteListFile(TFiles::PcG, M);
}

// ---- TSomeTelvoSurfList ----------------------------------------------------------------------

int32_t TSomeTelvoSurfList::GetItemNumber(int32_t CurrentItemNumber) const {
  int32_t UserNumber = 0;
  if (!InputQueryInt("Goto surface number", "", UserNumber)) return 0;
  return GetItemNumberOfUserNumber(CurrentItemNumber, UserNumber);
}

int32_t TSomeTelvoSurfList::GetItemNumberOfUserNumber(int32_t CurrentItemNumber,
                                                      int32_t UserNumber) const {
  if (SurfaceStringHash == nullptr) return CurrentItemNumber;
  // Two steps: user number 120 may give internal number 4, and ItemNo then finds where 4 stands in
  // this list. A failure in either step leaves the current item selected.
  const int32_t Internal = SurfaceStringHash->GetTelvoNumber(UserNumber);
  if (Internal == NoTelvoNumber) return CurrentItemNumber;
  const int32_t I = ItemNo(Internal);
  return I >= 0 ? I : CurrentItemNumber;
}

namespace {

// The deleters let every return of the search free the compiled pattern and the match data.
struct TCodeDeleter {
  void operator()(pcre2_code* C) const { pcre2_code_free(C); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* D) const { pcre2_match_data_free(D); }
};

std::string SurfaceName(int32_t Internal) {
  if (SurfaceStringHash == nullptr) return {};
  // The lookup raises for an unknown internal number; as an empty name such an item simply matches
  // nothing, and one stale entry does not end a search.
  try {
    return SurfaceStringHash->GetSurfaceComment(Internal);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

int32_t TSomeTelvoSurfList::GetNextNumberThisString(int32_t CurrentItemNumber,
                                                    std::string& SearchString) const {
  // Kept as typed, not upper-cased: upper case would turn escapes such as \d, \w and \s into
  // their opposites; the search ignores letter case instead.
  InputQuery("Surface name to search for (or a part of it)", "", SearchString, 255);
  return FindNextNumberThisString(CurrentItemNumber, SearchString);
}

int32_t TSomeTelvoSurfList::FindNextNumberThisString(int32_t CurrentItemNumber,
                                                     const std::string& Pattern) const {
  // Case is ignored by the matcher rather than by upper-casing the pattern: upper case would
  // turn escapes such as \d, \w and \s into their opposites.
  int ErrorCode = 0;
  PCRE2_SIZE ErrorOffset = 0;
  // PCRE2_MATCH_INVALID_UTF lets names with broken UTF-8 be searched without an error, while
  // PCRE2_UCP makes classes such as \w follow Unicode, so accented letters count as letters. The
  // length is passed along, so the text needs no terminating zero.
  std::unique_ptr<pcre2_code, TCodeDeleter> Code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                    PCRE2_CASELESS | PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &ErrorCode,
                    &ErrorOffset, nullptr));
  if (!Code) {
    PCRE2_UCHAR Text[256];
    // The size is counted in code units, which are single bytes at width 8, so sizeof gives the
    // right number.
    pcre2_get_error_message(ErrorCode, Text, sizeof Text);
    ShowMessageDlg(BadSearchPatternMessage(Pattern, reinterpret_cast<const char*>(Text),
                                           static_cast<int64_t>(ErrorOffset)),
                   TMsgDlgType::mtError, mbOK);
    return CurrentItemNumber;
  }
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> Match(
      pcre2_match_data_create_from_pattern(Code.get(), nullptr));
  if (!Match) return CurrentItemNumber;

  // The compiled pattern and the match data are reused for all items. PCRE2_NOTEMPTY keeps a
  // pattern such as "a*" from matching every name with an empty match.
  const auto Matches = [&](int32_t Item) {
    const std::string Name = SurfaceName(Get(Item));
    // A failed match (also one that hits the matcher's limits) counts as no match.
    return pcre2_match(Code.get(), reinterpret_cast<PCRE2_SPTR>(Name.data()), Name.size(), 0,
                       PCRE2_NOTEMPTY, Match.get(), nullptr) > 0;
  };
  // With 5 items and current item 2 the two loops try 3, 4, 0 and 1; the current item is not
  // tried. A current item of -1 starts at 0, and max and min keep an index outside the list from
  // being used.
  for (int32_t I = std::max(CurrentItemNumber + 1, 0); I < Count(); ++I)
    if (Matches(I)) return I;
  for (int32_t I = 0; I < std::min(CurrentItemNumber, Count()); ++I)
    if (Matches(I)) return I;
  return CurrentItemNumber;
}

std::string TSomeTelvoSurfList::GetString(int32_t ItemNo) const {
  if (ItemNo < 0 || ItemNo >= Count()) return {};
  const int32_t Internal = Get(ItemNo);
  const int32_t User = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(Internal)
                                                    : NoUserSurfaceNumber;
  // User number 120 with the name "Ceiling" gives "   120 Ceiling"; the width is a minimum, so
  // longer numbers are not cut but push the name to the right.
  return fmt::format("{:>6} {}", User, SurfaceName(Internal));
}

bool TSomeTelvoSurfList::RemoveNumberFromList(int32_t Number) {
  const int32_t I = ItemNo(Number);
  if (I < 0) return false;
  Delete(I);
  return true;
}

// ---- TReflectorSurfacesList ------------------------------------------------------------------

TReflectorSurfacesList::TReflectorSurfacesList() {
  // Saves only after a complete read, because writing back a partial list would lose the rest of
  // the file. If the room knows none of the stored surfaces, the list is empty and Save removes
  // the file.
  if (RoomFileOfKindExists(TFiles::PcL) && Read()) Save(false);
}

bool TReflectorSurfacesList::Read() {
  const std::string Name = platform::ResolveFileName(RoomFileNameOfKind(TFiles::PcL, 0));
  bool Whole = false;
  try {
    TMemoryStream M;
    M.LoadFromFile(Name);
    // This file has no tag: a 4-byte count is followed by that many 4-byte user numbers.
    if (BytesLeft(M) >= 4) {
      const int32_t N = M.ReadValue<int32_t>();
      const int64_t ToRead = WholeEntries(M, N, 4);
      for (int64_t I = 0; I < ToRead; ++I) {
        // KnownSurface is enough here, since nothing in this list reads the surface's plane or
        // box, as the grid tests do.
        const int32_t Internal = KnownSurface(M.ReadValue<int32_t>());
        if (Internal != NoTelvoNumber) Add(Internal);
      }
      Whole = N >= 0 && ToRead == N;
    }
  } catch (const std::exception&) {
    Whole = false;
  }
  if (!Whole) ReportShortFile(Name);
  return Whole;
}

bool TReflectorSurfacesList::Save(bool SubstituteNumbers) {
  if (Count() == 0) return EraseListFile(TFiles::PcL);
  TMemoryStream M;
  M.WriteValue<int32_t>(Count());
  for (int32_t Internal : *this) M.WriteValue<int32_t>(StoredNumber(Internal, SubstituteNumbers));
  return WriteListFile(TFiles::PcL, M);
}

}  // namespace telvo
