#pragma once
// Two-way maps between the numbers a user gives corners and surfaces in a geometry file (free:
// sparse, negative, large) and the dense internal numbers 0, 1, 2, ... in reading order that index
// the room model's arrays. The surface map also finds surfaces by name.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/AVLTree.h"
#include "room/NumberLists.h"  // EListError

namespace telvo {

// User number given back for an unknown internal surface, internal number for an unknown user one.
inline constexpr int32_t NoUserSurfaceNumber = -1;
inline constexpr int32_t NoTelvoNumber = -30000;
// User corner numbers above this belong to points that the geometry reader makes itself.
inline constexpr int32_t TelvoInternalPointLimit = 2000000000;

class TUserCornerNumbDoubleDict {
 public:
  TUserCornerNumbDoubleDict() = default;

  void clear();
  // False (nothing changes) when the user number is already in the map.
  bool AddNumber(int32_t UserCornerNumb);
  // Internal number, or -30000 for an unknown user number.
  int32_t GetTelvoNumber(int32_t UserNumber) const;
  // User number; raises EListError "Item not found" for an unknown internal number.
  int32_t GetNumber(int32_t TelvoCornerNumber) const;
  // 0 when empty, else the largest user number that is not an internal point (-30000 if none).
  int32_t GetMax() const;
  int32_t count() const { return static_cast<int32_t>(DictOfTelvoNoToUserNo.size()); }

  int32_t CurrentIndex = -1;
  int32_t MaxUserNo = NoTelvoNumber;
  std::unordered_map<int32_t, int32_t> DictOfUserNoToTelvoNo;
  std::unordered_map<int32_t, int32_t> DictOfTelvoNoToUserNo;
  int32_t TelvoInternalPointsNo = 0;
};

struct TSurfaceRecord {
  int32_t SurfaceNo = 0;  // user surface number
  int32_t LayerNo = 0;    // index in the room's layer list
};

struct TSurfaceRecordWithComment {
  int32_t SurfaceNo = 0;
  int32_t LayerNo = 0;
  std::string SurfaceComment;  // the surface's name, trimmed
};

class TSurfaceStringHash {
 public:
  TSurfaceStringHash() = default;
  ~TSurfaceStringHash() { Clear(); }
  TSurfaceStringHash(const TSurfaceStringHash&) = delete;
  TSurfaceStringHash& operator=(const TSurfaceStringHash&) = delete;

  void Clear();
  int32_t Count() const { return static_cast<int32_t>(DictOfTelvoNoToUserNo.size()); }
  // False (nothing changes) when the user surface number is already known.
  bool AddStringAndUserAndLayerNumber(const std::string& SurfaceComment, int32_t UserSurfNumb,
                                      int32_t UserLayerNo);
  // User number, or -1 for an unknown internal number.
  int32_t GetUserNumber(int32_t TelvoNumber) const;
  // Internal number, or -30000 for an unknown user number.
  int32_t GetTelvoNumber(int32_t UserNumber) const;
  // User number and layer; both 0 for an unknown internal number.
  TSurfaceRecord GetSurfaceRecord(int32_t TelvoNumber) const;
  // The surface's name; raises EListError "Item not found" for an unknown internal number.
  std::string GetSurfaceComment(int32_t TelvoNumber) const;
  std::string Strings(int32_t telvoNo) const { return GetSurfaceComment(telvoNo); }
  int32_t GetMaxSurfaceNo() const { return maxUserNo; }
  // The next internal number after CurrentNumber (wrapping round) of a surface whose name is
  // SearchString; CurrentNumber when the text is empty or no surface has that name. Names are
  // compared with ASCII case folding (a-z only).
  int32_t GetNextNumberThisString(int32_t CurrentNumber, const std::string& SearchString) const;

  int32_t CurrentIndex = -1;
  int32_t maxUserNo = 0;
  std::unordered_map<int32_t, int32_t> DictOfUserNoToTelvoNo;
  std::unordered_map<int32_t, int32_t> DictOfTelvoNoToUserNo;
  std::unordered_map<int32_t, std::unique_ptr<TSurfaceRecordWithComment>> DictOfTelvoNoToPSurfRecord;
  std::unordered_map<std::string, std::unique_ptr<TAVLTree>>
      DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo;
};

// The open room's maps; nullptr while no room is open (the room model creates and frees them).
extern TUserCornerNumbDoubleDict* UserCornerNumbers;
extern TSurfaceStringHash* SurfaceStringHash;

}  // namespace telvo
