#pragma once
// The two per-room lists that name surfaces for later calculations. TGridSurfacesList says on
// which surfaces receiver grids lie, at which height and across which axis, grouped into 50 named
// groups that the grid definition window switches on and off (room file ".PcG"). The reflector
// list names the surfaces treated as reflectors by the coverage display (".PcL"). Files hold user
// surface numbers, memory internal ones, translated through the room's SurfaceStringHash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/BandArray.h"
#include "room/NumberLists.h"
#include "setup/FileKinds.h"  // TGUID

namespace telvo {

class TStream;

// The axis across which a grid surface is laid.
enum class TGridCoordSys : uint8_t { gridCoordX, gridCoordY, gridCoordZ };

// "X", "Y" or "Z" exactly; no value for any other text.
std::optional<TGridCoordSys> StrToGridCoordSys(const std::string& S);

constexpr int GridGroupCount = 50;

#pragma pack(push, 1)
// One grid surface as the file holds it. Its size leaves it unaligned: read its numbers by value
// (TGridRecord places it at an aligned offset).
struct TGridFileRecord {
  int32_t SurfaceNumber = 0;  // user number in the file, internal number in memory
  float Height = 0;           // receiver height above the surface, metres
  TGridCoordSys Coordsys = TGridCoordSys::gridCoordZ;
  TIndexedArray<bool, 1, GridGroupCount> Groups{};  // the surface belongs to group g
  uint8_t DummyBytes[51] = {};                      // reserved, kept as read, written as 0
};

// The grid settings; aligned as a whole, so that references to its fields are aligned too.
struct alignas(8) TGridResponseParams {
  double ReceiverHeight = 1.2;   // metres
  double ReceiverSpacing = 2.0;  // metres
  bool ExcluesiveSurfaces = true;
  bool HorizontalGrid = true;
  bool VerticalGridX = false;
  bool VerticalGridY = false;
  int32_t AutoScalingFirstBand = 1;  // band 1..8
  int32_t AutoScalingLastBand = 8;
  float AutoScalingMinPercentage = 5;
  float AutoScalingMaxPercentage = 95;
  uint8_t DummyBytes[420] = {};
};
#pragma pack(pop)

constexpr std::size_t GridFileRecordSize = 110;
constexpr std::size_t GridResponseParamsSize = 456;
static_assert(sizeof(TGridFileRecord) == GridFileRecordSize);
static_assert(offsetof(TGridFileRecord, Height) == 4 && offsetof(TGridFileRecord, Coordsys) == 8);
static_assert(offsetof(TGridFileRecord, Groups) == 9 &&
              offsetof(TGridFileRecord, DummyBytes) == 59);
static_assert(sizeof(TGridResponseParams) == GridResponseParamsSize);
static_assert(offsetof(TGridResponseParams, ReceiverSpacing) == 8);
static_assert(offsetof(TGridResponseParams, ExcluesiveSurfaces) == 16);
static_assert(offsetof(TGridResponseParams, VerticalGridY) == 19);
static_assert(offsetof(TGridResponseParams, AutoScalingFirstBand) == 20);
static_assert(offsetof(TGridResponseParams, AutoScalingLastBand) == 24);
static_assert(offsetof(TGridResponseParams, AutoScalingMinPercentage) == 28);
static_assert(offsetof(TGridResponseParams, AutoScalingMaxPercentage) == 32);
static_assert(offsetof(TGridResponseParams, DummyBytes) == 36);

// One record per serializer, little-endian, at the stream's position. A Boolean byte other than
// 0 reads as True; the axis byte is kept as read (Read drops a record whose axis is unknown).
// The reserved bytes of a grid surface are written as 0.
void WriteGridFileRecord(TStream& F, const TGridFileRecord& R);
TGridFileRecord ReadGridFileRecord(TStream& F);
void WriteGridResponseParams(TStream& F, const TGridResponseParams& P);
TGridResponseParams ReadGridResponseParams(TStream& F);

// The tag that the grid-surfaces file begins with:
// 01 7F FA 59 D7 D7 8A 46 92 FF AD AD B5 7D C9 9A.
extern const TGUID GridSurfacesTag;

// An item of the grid-surface list.
struct TGridRecord {
  int32_t _tag = 0;  // unique within the list, given when the item is added
  TGridFileRecord Data;
};
using PGridRecord = TGridRecord*;

// What GetItemNumberForTaggedItem returns for a tag that no item carries. Not 0: that is the
// first item's index, and a caller deleting or selecting by a stale tag would hit that item.
constexpr int32_t GridTagNotFound = -1;

class TGridSurfacesList {
 public:
  // Group names "1" .. "50", default settings; reads the room's grid-surfaces file when it
  // exists.
  TGridSurfacesList();
  TGridSurfacesList(const TGridSurfacesList&) = delete;
  TGridSurfacesList& operator=(const TGridSurfacesList&) = delete;

  // The default settings.
  void Init();

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // nullptr for an index that names no item.
  PGridRecord Get(int32_t Index) const;
  void Delete(int32_t Index);
  void Clear() { FItems.clear(); }

  // Group names, Index 1..50 (other indices: empty text, nothing set).
  std::string GetGroupString(int32_t Index) const;
  void SetGroupString(int32_t Index, const std::string& StringValue);

  // Takes the record, gives it the next tag, appends it and returns the tag.
  int32_t AddtaggedRecord(std::unique_ptr<TGridRecord> Value);
  // A new record: no groups, reserved bytes 0, no tag yet.
  static std::unique_ptr<TGridRecord> NewGridRecord(int32_t SurfaceNumber, TGridCoordSys Coordsys,
                                                    float Height);
  void DeleteTaggedItem(int32_t tagNo);
  // The index of the item with the tag; GridTagNotFound when no item has it.
  int32_t GetItemNumberForTaggedItem(int32_t tagNo) const;
  // The index of the item on internal surface Number; -1 when none.
  int32_t GetItemNo(int32_t Number) const;

  // Inverts group groupNo (1..50) in every item.
  void ToggleGroupOnOff(int32_t groupNo);
  // Copies the flags of group scrGroup into group targetGroup in every item ("Paste group
  // column"). False when either group is outside 1..50 or they are the same.
  bool CopyGroupOnOffs(int32_t scrGroup, int32_t targetGroup);
  // Inserts a copy of group scrGroup (1..49) after it, named with "#2" (the original gets "#1");
  // the groups above move up one place and group 50 is lost. 1, or 0 for another group number.
  int32_t CreateCloneOfGroup(int32_t scrGroup);
  // Removes group scrGroup (1..50): the groups above move down one place and group 50 becomes an
  // empty group "50". 1, or 0 for another group number.
  int32_t RemoveGroup(int32_t scrGroup);

  // Replaces the list by the room's grid-surfaces file (current or older layout). Items on
  // surfaces the room lacks, or that do not face their axis, are dropped. A file shorter than its
  // counts keeps what it holds whole and is reported; returns False then. Without the file the
  // list is empty with the default settings and group names.
  bool Read();
  // Writes the list with user numbers (internal number + 1 with SubstituteNumbers, for surfaces
  // the user numbered); an empty list removes the file. False without a room (nothing written)
  // and on a write error (reported).
  bool Save(bool SubstituteNumbers);

  int32_t _NextTag = 0;
  std::string FGroupStrings[GridGroupCount];  // groups 1..50 at 0..49
  bool FIsTelvo14Grid = true;                 // the file read carried the tag
  TGridResponseParams Params;

 private:
  std::vector<std::unique_ptr<TGridRecord>> FItems;
};

// A list of internal surface numbers with the look-ups of the surface lists' windows.
class TSomeTelvoSurfList : public TNumberList {
 public:
  // Asks for a user surface number ("Goto surface number") and returns the index of that
  // surface in the list, CurrentItemNumber when the surface is not in the list, 0 when the
  // question is cancelled.
  int32_t GetItemNumber(int32_t CurrentItemNumber) const;
  // The index of the user surface UserNumber in the list; CurrentItemNumber when that surface is
  // not in the list (the answer of the "Goto surface number" dialog).
  int32_t GetItemNumberOfUserNumber(int32_t CurrentItemNumber, int32_t UserNumber) const;
  // Asks for a surface name pattern, SearchString being the proposal. The text in the field
  // becomes SearchString whichever button closed the question, and the search is made with it
  // (FindNextNumberThisString).
  int32_t GetNextNumberThisString(int32_t CurrentItemNumber, std::string& SearchString) const;
  // The first item after CurrentItemNumber (wrapping round to the items before it) whose surface
  // name matches the regular expression Pattern, letter case ignored, empty matches not
  // counted; CurrentItemNumber when none matches. A pattern that does not compile is reported.
  int32_t FindNextNumberThisString(int32_t CurrentItemNumber, const std::string& Pattern) const;
  // The user number right-aligned in 6 characters, a blank and the surface's name.
  std::string GetString(int32_t ItemNo) const;
  // Removes the first occurrence of the internal surface number; True when one was removed.
  bool RemoveNumberFromList(int32_t Number);
};

class TReflectorSurfacesList : public TSomeTelvoSurfList {
 public:
  // Reads the room's reflector file when it exists and writes it back at once, so that the
  // file drops the surfaces the room no longer has (not after a broken read).
  TReflectorSurfacesList();

  // Appends the internal number of every stored surface that the room knows; a short file is
  // reported and gives False.
  bool Read();
  // As TGridSurfacesList::Save, with the numbers only.
  bool Save(bool SubstituteNumbers);
};

}  // namespace telvo
