/*
 * Gives the user's corner and surface numbers consecutive internal numbers, counted from 0 in the
 * order they are added, and translates in both directions. In both classes CurrentIndex holds the
 * last number given out and is -1 when empty, so the two maps and the counter must change
 * together. Surfaces also keep an owned record per internal number and an index from upper-case
 * name to a tree of internal numbers, which lets a search step through surfaces that share a name.
 */
#include "room/CornerDictionary.h"

namespace telvo {

TUserCornerNumbDoubleDict* UserCornerNumbers = nullptr;
TSurfaceStringHash* SurfaceStringHash = nullptr;

namespace {

// Both directions of a map are filled from counters, so a duplicate means a broken invariant.
void AddUnique(std::unordered_map<int32_t, int32_t>& Map, int32_t Key, int32_t Value) {
  // When the key exists, emplace leaves the old entry in place and returns false in second, so the
  // throw happens with the map unchanged.
  if (!Map.emplace(Key, Value).second) throw EListError("Duplicates not allowed");
}

// Removes leading and trailing blanks and control characters (codes up to 32). Bytes of
// multi-byte UTF-8 characters are above 127 and stay.
std::string TrimBlanks(const std::string& S) {
  // The casts matter where char is signed: bytes above 127 would be negative there and count as
  // blanks. A string of blanks only ends with First equal to Last and yields an empty string.
  size_t First = 0, Last = S.size();
  while (First < Last && static_cast<unsigned char>(S[First]) <= 32) ++First;
  while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= 32) --Last;
  return S.substr(First, Last - First);
}

// Surface names are compared with ASCII case folding: only a-z change, every other byte
// (including all of a multi-byte UTF-8 character) is compared as it is.
std::string UpperCaseName(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Corners

void TUserCornerNumbDoubleDict::clear() {
  DictOfUserNoToTelvoNo.clear();
  DictOfTelvoNoToUserNo.clear();
  MaxUserNo = NoTelvoNumber;
  CurrentIndex = -1;
  TelvoInternalPointsNo = 0;
}

// A repeated user number is refused before anything changes. Adding 10, 5 and 10 to an empty
// dictionary gives 10 the internal number 0 and 5 the number 1, then returns false.
bool TUserCornerNumbDoubleDict::AddNumber(int32_t UserCornerNumb) {
  if (DictOfUserNoToTelvoNo.count(UserCornerNumb)) return false;
  const int32_t TelvoNo = CurrentIndex + 1;
  // The insertion that can report a duplicate comes first, so its exception leaves the other map
  // and the counters as they were.
  AddUnique(DictOfTelvoNoToUserNo, TelvoNo, UserCornerNumb);
  DictOfUserNoToTelvoNo.emplace(UserCornerNumb, TelvoNo);
  CurrentIndex = TelvoNo;
  // Corners above the limit are only counted; they never raise MaxUserNo, so GetMax leaves them
  // out.
  if (UserCornerNumb > TelvoInternalPointLimit)
    ++TelvoInternalPointsNo;
  else if (UserCornerNumb > MaxUserNo)
    MaxUserNo = UserCornerNumb;
  return true;
}

int32_t TUserCornerNumbDoubleDict::GetTelvoNumber(int32_t UserNumber) const {
  const auto It = DictOfUserNoToTelvoNo.find(UserNumber);
  return It == DictOfUserNoToTelvoNo.end() ? NoTelvoNumber : It->second;
}

// Unlike GetTelvoNumber, which returns NoTelvoNumber for an unknown corner, this lookup throws, so
// callers must pass a number already given out.
int32_t TUserCornerNumbDoubleDict::GetNumber(int32_t TelvoCornerNumber) const {
  const auto It = DictOfTelvoNoToUserNo.find(TelvoCornerNumber);
  if (It == DictOfTelvoNoToUserNo.end()) throw EListError("Item not found");
  return It->second;
}

// An empty dictionary reports 0 instead of the NoTelvoNumber that clear puts in MaxUserNo.
int32_t TUserCornerNumbDoubleDict::GetMax() const { return CurrentIndex < 0 ? 0 : MaxUserNo; }

// ---------------------------------------------------------------------------------------------
// Surfaces

void TSurfaceStringHash::Clear() {
  DictOfUserNoToTelvoNo.clear();
  DictOfTelvoNoToUserNo.clear();
  // The maps own the records and trees, so clearing destroys them and pointers into them become
  // invalid.
  DictOfTelvoNoToPSurfRecord.clear();
  DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo.clear();
  CurrentIndex = -1;
  maxUserNo = 0;
}

bool TSurfaceStringHash::AddStringAndUserAndLayerNumber(const std::string& SurfaceComment,
                                                        int32_t UserSurfNumb,
                                                        int32_t UserLayerNo) {
  if (DictOfUserNoToTelvoNo.count(UserSurfNumb)) return false;
  auto Record = std::make_unique<TSurfaceRecordWithComment>();
  Record->SurfaceNo = UserSurfNumb;
  Record->LayerNo = UserLayerNo;
  Record->SurfaceComment = TrimBlanks(SurfaceComment);
  // Only the index key is folded; the record keeps the comment in its original case. The key must
  // be taken before Record is moved into its map below.
  const std::string Name = UpperCaseName(Record->SurfaceComment);

  const int32_t TelvoNo = CurrentIndex + 1;
  AddUnique(DictOfTelvoNoToUserNo, TelvoNo, UserSurfNumb);
  DictOfUserNoToTelvoNo.emplace(UserSurfNumb, TelvoNo);
  DictOfTelvoNoToPSurfRecord.emplace(TelvoNo, std::move(Record));
  CurrentIndex = TelvoNo;
  if (UserSurfNumb > maxUserNo) maxUserNo = UserSurfNumb;

  // For a new name, operator[] inserts a null pointer, which the next line replaces with an empty
  // tree; later surfaces of that name join the same tree.
  auto& Tree = DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo[Name];
  if (!Tree) Tree = std::make_unique<TAVLTree>(IntegerCompare);
  Tree->insert(TelvoNo, true);
  return true;
}

int32_t TSurfaceStringHash::GetUserNumber(int32_t TelvoNumber) const {
  const auto It = DictOfTelvoNoToUserNo.find(TelvoNumber);
  return It == DictOfTelvoNoToUserNo.end() ? NoUserSurfaceNumber : It->second;
}

int32_t TSurfaceStringHash::GetTelvoNumber(int32_t UserNumber) const {
  const auto It = DictOfUserNoToTelvoNo.find(UserNumber);
  return It == DictOfUserNoToTelvoNo.end() ? NoTelvoNumber : It->second;
}

// An unknown number gives a value-initialised record here, whereas GetSurfaceComment throws.
TSurfaceRecord TSurfaceStringHash::GetSurfaceRecord(int32_t TelvoNumber) const {
  const auto It = DictOfTelvoNoToPSurfRecord.find(TelvoNumber);
  if (It == DictOfTelvoNoToPSurfRecord.end()) return {};
  return {It->second->SurfaceNo, It->second->LayerNo};
}

std::string TSurfaceStringHash::GetSurfaceComment(int32_t TelvoNumber) const {
  const auto It = DictOfTelvoNoToPSurfRecord.find(TelvoNumber);
  if (It == DictOfTelvoNoToPSurfRecord.end()) throw EListError("Item not found");
  return It->second->SurfaceComment;
}

// Finds the next surface whose whole name matches, ignoring ASCII case. With surfaces 2 and 5 both
// named "Wall", a search from 3 gives 5 and one from 5 wraps round to 2. CurrentNumber comes back
// unchanged when no name matches. The search string is not trimmed, so it must come without
// surrounding blanks.
int32_t TSurfaceStringHash::GetNextNumberThisString(int32_t CurrentNumber,
                                                    const std::string& SearchString) const {
  // Surfaces without a comment are indexed under the empty name; returning here keeps an empty
  // search from stepping through them.
  if (SearchString.empty()) return CurrentNumber;
  const auto It = DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo.find(UpperCaseName(SearchString));
  if (It == DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo.end()) return CurrentNumber;
  const TAVLTree& Tree = *It->second;
  if (const TAVLTreeNode* Next = Tree.SucessorToNotContainedKey(CurrentNumber)) return Next->key;
  const TAVLTreeNode* First = Tree.find_min();  // wrap around
  return First ? First->key : CurrentNumber;
}

}  // namespace telvo
