/*
 * Stores objects as a header, the object data and, last, a table that gives each class name its
 * index. Saving an object writes its class index and then its own data, while new classes collect
 * in FClassTable; Close appends the table and rewrites the header with the table's offset, so a
 * written stream is complete only after Close. Opening for input reads the table first and
 * resolves the names to factories through the class registry, so classes must be registered before
 * that. ReadObject then goes from index to factory to LoadFromStream, which may read nested
 * objects. The lists at the end hold named objects and stream them.
 */
#include "core/ObjStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <typeinfo>

#include "core/TextHelpers.h"
#include "platform/NaturalCompare.h"
#include "platform/TextCodec.h"

namespace telvo {

// Values are written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr char StreamSignature[8] = {'Y', 'Q', 'S', 'T', 'R', 'E', 'A', 'M'};
// Object data begins at this offset: OpenForInput positions there, and a class table offset below
// it is refused.
constexpr int64_t HeaderSize = sizeof(TyqObjStreamHeader);
// A class table entry is at least its length byte and its Int32 index.
constexpr int64_t MinClassEntrySize = 1 + 4;
const char* const InvalidFormat = "Invalid yqStream Format";

std::string CutClassName(const std::string& Name) {
  return Name.substr(0, std::min(Name.size(), MaxStreamClassNameLength));
}

// Class names compare without regard to case, on their first MaxStreamClassNameLength characters.
std::string ClassKey(const std::string& Name) {
  // Names that differ only beyond the length limit give the same key and so count as one class.
  return AsciiLowerCase(CutClassName(Name));
}

struct TClassRegistry {
  std::mutex Lock;
  std::map<std::string, TyqStreamableFactory> Classes;
};

TClassRegistry& Registry() {
  // Built on first use, so objects constructed during static initialisation can register classes
  // whatever the order of the source files.
  static TClassRegistry R;
  return R;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Class registry

void RegisterStreamableClass(const std::string& ClassName, TyqStreamableFactory Factory) {
  if (ClassName.empty() || Factory == nullptr) throw Exception("Invalid class registration");
  TClassRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  // emplace leaves an existing entry alone. Registering the same factory twice is therefore
  // harmless, while a second factory under the same key is an error.
  const auto [It, Inserted] = R.Classes.emplace(ClassKey(ClassName), Factory);
  if (!Inserted && It->second != Factory) {
    throw Exception("A class named " + ClassName + " already exists");
  }
}

TyqStreamableFactory GetStreamableClass(const std::string& ClassName) {
  TClassRegistry& R = Registry();
  const std::lock_guard<std::mutex> Guard(R.Lock);
  const auto It = R.Classes.find(ClassKey(ClassName));
  return It == R.Classes.end() ? nullptr : It->second;
}

std::string PrintableClassName(const std::string& ClassName) {
  // Names come from files: bytes other than printable ASCII, and the backslash itself, are
  // shown as \xNN so that a damaged name cannot garble the message that shows it.
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Out;
  for (const char C : ClassName) {
    // Unsigned, because a negative char shifted right would index Hex out of range. Byte 0xE9
    // gives digits 14 and 9 and is shown as \xE9; a backslash is shown as \x5C.
    const auto B = static_cast<unsigned char>(C);
    if (B >= 0x20 && B < 0x7F && B != '\\') {
      Out += C;
    } else {
      Out += "\\x";
      Out += Hex[B >> 4];
      Out += Hex[B & 15];
    }
  }
  return Out;
}

TyqStreamableFactory FindStreamableClass(const std::string& ClassName) {
  const TyqStreamableFactory F = GetStreamableClass(ClassName);
  if (F == nullptr) throw EClassNotFound("Class " + PrintableClassName(ClassName) + " not found");
  return F;
}

// ---------------------------------------------------------------------------------------------
// TyqStreamable

void TyqStreamable::Assign(const TyqStreamable& Source) { Source.AssignTo(*this); }

// Assign turns the call round to the source's AssignTo, so arriving here means that no override
// handled this pair of classes.
void TyqStreamable::AssignTo(TyqStreamable& Dest) const {
  throw Exception("Cannot assign a " + ClassName() + " to a " + Dest.ClassName());
}

// Compares the exact dynamic types: an object of a derived class does not match its base class
// here. Overrides may accept more.
bool TyqStreamable::InheritsFromClassOf(const TyqStreamable& Other) const {
  return typeid(*this) == typeid(Other);
}

// A null factory and a factory that returns null both end in the exception, so callers can use the
// result without a check.
std::unique_ptr<TyqStreamable> TyqStreamable::Create(TyqStreamableFactory Factory) {
  std::unique_ptr<TyqStreamable> Obj = Factory != nullptr ? Factory() : nullptr;
  if (!Obj) throw Exception("Cannot create an object of an unregistered class");
  return Obj;
}

std::unique_ptr<TyqStreamable> TyqStreamable::CreateClone(const TyqStreamable& Other) {
  // The new object comes from the registry by class name, so cloning needs a registered class just
  // as reading does.
  std::unique_ptr<TyqStreamable> Obj = Create(FindStreamableClass(Other.ClassName()));
  // A class that forgot its own ClassName would silently clone into its ancestor's class.
  if (typeid(*Obj) != typeid(Other)) {
    throw Exception("Class " + Other.ClassName() + " is registered for another class");
  }
  Obj->Assign(Other);
  return Obj;
}

std::unique_ptr<TyqStreamable> TyqStreamable::CreateFromStream(TyqStreamableFactory Factory,
                                                               TyqObjStream& Stream) {
  std::unique_ptr<TyqStreamable> Obj = Create(Factory);
  Obj->LoadFromStream(Stream);
  return Obj;
}

// ---------------------------------------------------------------------------------------------
// TyqObjStream

TyqObjStream::TyqObjStream() { std::memcpy(FHeader.Signature, StreamSignature, 8); }

// Hands the exception to RaiseError first. Should that return, the rethrow below still leaves the
// function, so code after a failed check is never reached.
template <class E>
void TyqObjStream::Fail(const std::string& Msg) {
  const std::exception_ptr P = std::make_exception_ptr(E(Msg));
  RaiseError(P);
  std::rethrow_exception(P);
}

void TyqObjStream::RaiseError(std::exception_ptr E) { std::rethrow_exception(E); }

void TyqObjStream::CheckMode(std::initializer_list<TyqObjStreamMode> Allowed) {
  if (std::find(Allowed.begin(), Allowed.end(), FMode) == Allowed.end()) {
    Fail<EyqObjStreamWrongMode>("Operation is invalid for current stream mode.");
  }
}

// Runs on opening as well as on closing, so that class indexes, the data limit and the nesting
// depth of one file never reach the next.
void TyqObjStream::ResetTables() {
  FClassTable.clear();
  FClassRefs.clear();
  FObjectsEnd = 0;
  FReadDepth = 0;
}

void TyqObjStream::OpenForInput() {
  CheckMode({osmClosed});
  ResetTables();
  OpenStream(osmInput);
  // Set only after OpenStream has succeeded; if that throws, the mode stays osmClosed and the
  // object can be opened again.
  FMode = osmInput;
  try {
    ReadHeaderAndClassTable(true);
    // Reading the table has left the position behind the table's last entry, so go back to the
    // first object.
    GetStream()->SetPosition(HeaderSize);
  } catch (...) {
    Abandon();
    throw;
  }
}

void TyqObjStream::OpenForOutput() {
  CheckMode({osmClosed});
  ResetTables();
  // The header may still hold the values of a file opened earlier.
  FHeader = TyqObjStreamHeader{};
  std::memcpy(FHeader.Signature, StreamSignature, 8);
  OpenStream(osmOutput);
  FMode = osmOutput;
  try {
    // Takes up the header's room at the start so that objects follow it. The table's offset is not
    // known yet; WriteClassTable fills it in on closing.
    WriteHeader();
  } catch (...) {
    Abandon();
    throw;
  }
}

void TyqObjStream::OpenForAppend() {
  CheckMode({osmClosed});
  ResetTables();
  OpenStream(osmAppend);
  FMode = osmAppend;
  try {
    // Class names are not resolved to factories here, so a file can be extended even if some of
    // its classes are not registered.
    ReadHeaderAndClassTable(false);
    // New objects overwrite the old class table. Its entries are held in FClassTable, and Close
    // writes them again behind the new data, together with any new classes.
    GetStream()->SetPosition(FHeader.ClassTableOffset);
  } catch (...) {
    // Nothing was written yet, so the file is as it was.
    Abandon();
    throw;
  }
}

void TyqObjStream::Close() {
  CheckMode({osmInput, osmOutput, osmAppend});
  if (FMode == osmOutput || FMode == osmAppend) {
    try {
      WriteClassTable();
    } catch (...) {
      // Even if the table cannot be written, the underlying stream gets closed and the mode
      // returns to osmClosed before the error goes on.
      Abandon();
      throw;
    }
  }
  // The state is reset before CloseStream, so the object counts as closed even if that call
  // throws.
  FMode = osmClosed;
  ResetTables();
  CloseStream();
}

// Called while another exception is being handled, hence noexcept. It writes no class table; it
// only resets the state and closes the underlying stream.
void TyqObjStream::Abandon() noexcept {
  FMode = osmClosed;
  ResetTables();
  try {
    CloseStream();
  } catch (...) {
    // The first error is the one to report.
  }
}

void TyqObjStream::CloseOnDestroy() noexcept {
  if (FMode == osmClosed) return;
  try {
    Close();
  } catch (...) {
    // Close has closed the underlying stream already; the error has nowhere to go.
  }
}

// Used twice for a written file: on opening to put the header in place, and after the class table
// to store its final offset.
void TyqObjStream::WriteHeader() {
  TStream* S = GetStream();
  S->SetPosition(0);
  S->WriteBuffer(FHeader.Signature, 8);
  // Copies: the packed fields may be misaligned for a reference.
  const int32_t Version = FHeader.Version;
  const int32_t Offset = FHeader.ClassTableOffset;
  S->WriteValue<int32_t>(Version);
  S->WriteValue<int32_t>(Offset);
  AfterWriteHeader();
}

void TyqObjStream::WriteClassTable() {
  TStream* S = GetStream();
  // The table goes right after the last object. In append mode an old, shorter object area
  // may leave bytes of the old table behind; they are cut off below.
  const int64_t Offset = S->Position();
  // The header keeps the offset as an Int32, so the table cannot start beyond byte 2147483647.
  if (Offset > std::numeric_limits<int32_t>::max()) {
    Fail<EyqObjStream>("The object stream is too large");
  }
  S->WriteValue<int32_t>(static_cast<int32_t>(FClassTable.size()));
  // Entries come in the table's own order, which need not be the order of the indexes, so each one
  // carries its index.
  for (const auto& [Key, Entry] : FClassTable) {
    const auto Len = static_cast<uint8_t>(Entry.Name.size());
    S->WriteValue<uint8_t>(Len);
    S->WriteBuffer(Entry.Name.data(), Len);
    S->WriteValue<int32_t>(Entry.Index);
  }
  if (FMode == osmAppend && S->Size() > S->Position()) S->SetSize(S->Position());
  // The header changes last, so it names the new offset only once the table has been written in
  // full.
  FHeader.ClassTableOffset = static_cast<int32_t>(Offset);
  WriteHeader();
}

// With Resolve the table fills FClassRefs, from index to factory, for reading. Without it the
// table fills FClassTable, from name to index, so that appended objects go on using the old
// indexes.
void TyqObjStream::ReadHeaderAndClassTable(bool Resolve) {
  TStream* S = GetStream();
  const int64_t Size = S->Size();
  S->SetPosition(0);
  S->ReadBuffer(FHeader.Signature, 8);
  FHeader.Version = S->ReadValue<int32_t>();
  FHeader.ClassTableOffset = S->ReadValue<int32_t>();
  if (std::memcmp(FHeader.Signature, StreamSignature, 8) != 0) Fail<EyqObjStreamInvalid>(InvalidFormat);
  AfterReadHeader();

  const int64_t Offset = FHeader.ClassTableOffset;
  // At least 4 bytes must follow the offset for the class count: in a file of 100 bytes the
  // largest offset accepted is 96.
  if (Offset < HeaderSize || Offset > Size - 4) {
    Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": the class table lies outside the file");
  }
  S->SetPosition(Offset);
  const int32_t Count = S->ReadValue<int32_t>();
  // Checked before anything is allocated from Count. With 24 bytes from the offset to the end, 20
  // remain after the count, which is room for at most 20 / 5 = 4 entries.
  if (Count < 0 || Count > (Size - Offset - 4) / MinClassEntrySize) {
    Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": wrong class count " +
                              std::to_string(Count));
  }
  if (Resolve) FClassRefs.assign(static_cast<size_t>(Count), TReadClass{});
  std::vector<bool> Seen(static_cast<size_t>(Count), false);
  for (int32_t I = 0; I < Count; ++I) {
    const uint8_t Len = S->ReadValue<uint8_t>();
    if (Len > MaxStreamClassNameLength) {
      Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": class name too long");
    }
    std::string Name(Len, '\0');
    S->ReadBuffer(Name.data(), Len);
    const int32_t Index = S->ReadValue<int32_t>();
    // Count entries with distinct indexes below Count use up every index once. So no slot of
    // FClassRefs stays empty, and when appending, the table's size is the next free index.
    if (Index < 0 || Index >= Count || Seen[static_cast<size_t>(Index)]) {
      Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": wrong class index " +
                                std::to_string(Index));
    }
    Seen[static_cast<size_t>(Index)] = true;
    // For input, an unregistered class makes the opening fail here, even if no stored object uses
    // it.
    if (Resolve) {
      // Every index has exactly one entry (checked above), whatever the order of the entries.
      FClassRefs[static_cast<size_t>(Index)] = TReadClass{Name, FindStreamableClass(Name)};
    } else if (!FClassTable.emplace(ClassKey(Name), TWrittenClass{Name, Index}).second) {
      // Two entries for one class would leave the next new class without a free index.
      Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": class " + PrintableClassName(Name) +
                                " listed twice");
    }
  }
  // ReadBuffer and ReadCount take this offset as the end of the object data, through BytesLeft.
  FObjectsEnd = Offset;
}

void TyqObjStream::SaveObject(const TyqStreamable* Obj) {
  CheckMode({osmOutput, osmAppend});
  // A null object leaves no trace in the stream, so a caller that needs to know about it must
  // record that itself.
  if (Obj == nullptr) return;
  const std::string Name = CutClassName(Obj->ClassName());
  // The table's size before the insertion is the new class's index: the first class gets 0, the
  // second 1. If the class is known already, the prepared entry is dropped and the stored index is
  // used.
  const auto [It, Inserted] = FClassTable.emplace(
      ClassKey(Name), TWrittenClass{Name, static_cast<int32_t>(FClassTable.size())});
  SaveValue<int32_t>(It->second.Index);
  Obj->SaveToStream(*this);
}

std::unique_ptr<TyqStreamable> TyqObjStream::ReadObject() {
  CheckMode({osmInput});
  const int32_t Index = ReadValue<int32_t>();
  if (Index < 0 || static_cast<size_t>(Index) >= FClassRefs.size()) {
    Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": unknown class index " +
                              std::to_string(Index));
  }
  // LoadFromStream may call ReadObject again, so nesting in the file becomes recursion here; the
  // limit keeps damaged data from exhausting the stack.
  if (FReadDepth >= MaxObjectNesting) {
    Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": objects nested too deeply");
  }
  // Counts the level down again on leaving, also when loading throws.
  struct TDepth {
    int& D;
    explicit TDepth(int& Depth) : D(Depth) { ++D; }
    ~TDepth() { --D; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
  } Depth(FReadDepth);
  return TyqStreamable::CreateFromStream(FClassRefs[static_cast<size_t>(Index)].Factory, *this);
}

// The class of the object read is decided by the stream, not by Obj; Assign throws if no AssignTo
// handles the pair. The object read is freed on return.
TyqStreamable& TyqObjStream::ReadObject(TyqStreamable& Obj) {
  const std::unique_ptr<TyqStreamable> Read = ReadObject();
  Obj.Assign(*Read);
  return Obj;
}

void TyqObjStream::SaveBuffer(const void* Buffer, int64_t Count) {
  CheckMode({osmOutput, osmAppend});
  if (Count < 0) throw EWriteError("Stream write error");
  GetStream()->WriteBuffer(Buffer, Count);
}

void TyqObjStream::ReadBuffer(void* Buffer, int64_t Count) {
  CheckMode({osmInput});
  // The object data ends where the class table begins: reading on would take table bytes as data.
  if (Count < 0 || Count > BytesLeft()) throw EReadError("Stream read error");
  GetStream()->ReadBuffer(Buffer, Count);
}

int64_t TyqObjStream::BytesLeft() {
  CheckMode({osmInput});
  // Gives 0 instead of a negative number if the position lies behind the object data.
  return std::max<int64_t>(0, FObjectsEnd - GetStream()->Position());
}

// Reads an item count and checks it against the data left, so callers may allocate for it at once.
// With 40 bytes left after the count and 4 bytes per item, 10 passes and 11 fails. A minimum below
// 1 is taken as 1, which also rules out a division by zero.
int32_t TyqObjStream::ReadCount(int64_t MinBytesPerItem) {
  const int32_t Count = ReadValue<int32_t>();
  const int64_t PerItem = std::max<int64_t>(1, MinBytesPerItem);
  if (Count < 0 || Count > BytesLeft() / PerItem) {
    Fail<EyqObjStreamInvalid>(std::string(InvalidFormat) + ": wrong count " + std::to_string(Count));
  }
  return Count;
}

void TyqObjStream::SaveUnicodeString(const std::string& Text) {
  CheckMode({osmOutput, osmAppend});
  WriteUnicodeString(*GetStream(), Text);
}

// Not the shared reader: the count is checked against the object data left, not the whole file,
// and a wrong count is a broken stream rather than a short read.
std::string TyqObjStream::ReadUnicodeString() {
  // The count is in UTF-16 units of two bytes, not in characters.
  const int32_t Count = ReadCount(2);
  std::vector<uint8_t> Bytes(static_cast<size_t>(Count) * 2);
  ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  std::u16string Units(static_cast<size_t>(Count), u'\0');
  for (size_t I = 0; I < Units.size(); ++I) {
    // The low byte comes first: bytes 0xAC 0x20 give 0x20AC, the euro sign.
    Units[I] = static_cast<char16_t>(Bytes[2 * I] | (Bytes[2 * I + 1] << 8));
  }
  return platform::Utf16ToUtf8(Units);
}

// ---------------------------------------------------------------------------------------------
// TyqFileObjStream

TyqFileObjStream::TyqFileObjStream(std::string FileName) : FFilename(std::move(FileName)) {}

// The closing happens here and not in the base destructor, because by then FFileStream and this
// class's CloseStream would be gone.
TyqFileObjStream::~TyqFileObjStream() { CloseOnDestroy(); }

void TyqFileObjStream::OpenStream(TyqObjStreamMode Mode) {
  TFileStream::TMode FileMode = TFileStream::fmOpenRead;
  if (Mode == osmOutput) FileMode = TFileStream::fmCreate;
  // Appending needs both directions: the old header and table are read on opening, and both are
  // written on closing.
  if (Mode == osmAppend) FileMode = TFileStream::fmOpenReadWrite;
  FFileStream = std::make_unique<TFileStream>(FFilename, FileMode);
}

void TyqFileObjStream::CloseStream() { FFileStream.reset(); }

// ---------------------------------------------------------------------------------------------
// TyqStringObjectList

void TyqStringObjectList::CheckIndex(int Idx, int Limit) const {
  if (Idx < 0 || Idx >= Limit) throw Exception("List index out of bounds (" + std::to_string(Idx) + ")");
}

// Inside an update block the change is only noted; the outermost EndUpdate then reports all of
// them with a single OnChange.
void TyqStringObjectList::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (OnChange) OnChange();
}

void TyqStringObjectList::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FChangedInUpdate) {
    // Cleared before the report, so that an update block started by the OnChange handler begins
    // without a pending change.
    FChangedInUpdate = false;
    Changed();
  }
}

const std::string& TyqStringObjectList::Strings(int Idx) const {
  CheckIndex(Idx, Count());
  return FItems[static_cast<size_t>(Idx)].Name;
}

void TyqStringObjectList::SetStrings(int Idx, std::string Name) {
  CheckIndex(Idx, Count());
  FItems[static_cast<size_t>(Idx)].Name = std::move(Name);
  Changed();
}

TyqStreamable* TyqStringObjectList::Objects(int Idx) const {
  CheckIndex(Idx, Count());
  return FItems[static_cast<size_t>(Idx)].Object;
}

int TyqStringObjectList::AddObject(std::string Name, TyqStreamable* Obj) {
  FItems.push_back(TItem{std::move(Name), Obj});
  Changed();
  return Count() - 1;
}

void TyqStringObjectList::InsertObject(int Idx, std::string Name, TyqStreamable* Obj) {
  // One more than Count is allowed as the limit, so that Idx equal to Count inserts at the end.
  CheckIndex(Idx, Count() + 1);
  FItems.insert(FItems.begin() + Idx, TItem{std::move(Name), Obj});
  Changed();
}

// Drops the entry only. The list holds plain pointers and does not free the object; that is left
// to whoever owns it.
void TyqStringObjectList::Delete(int Idx) {
  CheckIndex(Idx, Count());
  FItems.erase(FItems.begin() + Idx);
  Changed();
}

// ToIdx is the place the entry has afterwards, counted without its old place: in A, B, C, D,
// Move(0, 2) takes out A and inserts it before D, giving B, C, A, D.
void TyqStringObjectList::Move(int FromIdx, int ToIdx) {
  CheckIndex(FromIdx, Count());
  CheckIndex(ToIdx, Count());
  if (FromIdx == ToIdx) return;
  TItem Item = std::move(FItems[static_cast<size_t>(FromIdx)]);
  FItems.erase(FItems.begin() + FromIdx);
  FItems.insert(FItems.begin() + ToIdx, std::move(Item));
  Changed();
}

void TyqStringObjectList::Clear() {
  // Clearing an empty list is no change and calls no handler.
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

int TyqStringObjectList::IndexOf(const std::string& Name) const {
  for (size_t I = 0; I < FItems.size(); ++I) {
    // The natural comparison is 0 exactly for names equal without regard to case (Unicode
    // case folding), which is the comparison the list uses.
    if (platform::CompareNatural(FItems[I].Name, Name) == 0) return static_cast<int>(I);
  }
  return -1;
}

// Compares addresses, not contents. A null Obj finds the first entry that has no object.
int TyqStringObjectList::IndexOfObject(const TyqStreamable* Obj) const {
  for (size_t I = 0; I < FItems.size(); ++I) {
    if (FItems[I].Object == Obj) return static_cast<int>(I);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// TyqObjStringList

namespace {
const TyqClassRegistrar<TyqObjStringList> ObjStringListRegistrar;
}  // namespace

TyqObjStringList::TyqObjStringList(TyqStringObjectList* Strings, bool OwnObjects) {
  if (Strings != nullptr) {
    FList = Strings;
    FOwnList = false;
  } else {
    FList = new TyqStringObjectList;
    FOwnList = true;
  }
  // A list passed in loses the entries it had, and the objects behind them are not freed.
  FList->Clear();
  FOwnObjects = OwnObjects;
}

TyqObjStringList::~TyqObjStringList() {
  if (FOwnObjects) {
    // Frees the objects directly, so FOnDelete is not called during destruction.
    for (int I = 0; I < FList->Count(); ++I) delete FList->Objects(I);
    // A list that lives on must not keep pointers to the freed objects.
    if (!FOwnList) FList->Clear();
  }
  if (FOwnList) delete FList;
}

// Besides the exact class, a plain TyqObjStringList is accepted too, so a derived list can be
// assigned to a plain one.
bool TyqObjStringList::InheritsFromClassOf(const TyqStreamable& Other) const {
  return typeid(Other) == typeid(TyqObjStringList) || TyqStreamable::InheritsFromClassOf(Other);
}

// Makes a deep copy: the destination gets clones of the objects under the same names and owns
// them.
void TyqObjStringList::AssignTo(TyqStreamable& Dest) const {
  auto* D = dynamic_cast<TyqObjStringList*>(&Dest);
  if (D == nullptr || !InheritsFromClassOf(Dest)) {
    TyqStreamable::AssignTo(Dest);
    return;
  }
  // DeleteAll below would otherwise empty the source itself.
  if (D == this) return;
  D->DeleteAll();
  // Set only after DeleteAll, which goes by the old flag: objects the destination did not own must
  // not be freed.
  D->FOwnObjects = true;
  for (int I = 0; I < FList->Count(); ++I) {
    const TyqStreamable* Obj = FList->Objects(I);
    if (Obj == nullptr) continue;
    std::unique_ptr<TyqStreamable> Clone = CreateClone(*Obj);
    const int Idx = D->FList->AddObject(FList->Strings(I), Clone.get());
    // The clone is given up only once the list holds its pointer, so a failure to add it does not
    // leak it.
    Clone.release();
    if (D->FOnInsert) D->FOnInsert(Idx);
  }
}

void TyqObjStringList::SaveToStream(TyqObjStream& Stream) const {
  // Entries without an object write nothing, so they must not be counted either.
  int32_t N = 0;
  for (int I = 0; I < FList->Count(); ++I) {
    if (FList->Objects(I) != nullptr) ++N;
  }
  Stream.SaveValue<int32_t>(N);
  // Names are not stored. LoadFromStream takes them from GetAsString, so a name that differed from
  // it is not restored.
  for (int I = 0; I < FList->Count(); ++I) Stream.SaveObject(FList->Objects(I));
}

void TyqObjStringList::LoadFromStream(TyqObjStream& Stream) {
  // Runs before the ownership flag changes, so earlier objects are freed only if this list owned
  // them.
  DeleteAll();
  FOwnObjects = true;
  // Every object is at least its Int32 class index.
  const int32_t N = Stream.ReadCount(4);
  for (int32_t I = 0; I < N; ++I) {
    std::unique_ptr<TyqStreamable> Obj = Stream.ReadObject();
    const int Idx = FList->AddObject(Obj->GetAsString(), Obj.get());
    Obj.release();
    if (FOnInsert) FOnInsert(Idx);
  }
}

// An index out of range gives nullptr instead of the exception that Objects throws, so AtName can
// pass on the -1 of a failed search.
TyqStreamable* TyqObjStringList::AtIndex(int Idx) const {
  if (Idx < 0 || Idx >= FList->Count()) return nullptr;
  return FList->Objects(Idx);
}

TyqStreamable* TyqObjStringList::AtName(const std::string& Name) const {
  return AtIndex(FList->IndexOf(Name));
}

int TyqObjStringList::Add(TyqStreamable* Obj) {
  if (Obj == nullptr) return -1;
  const int Idx = FList->AddObject(Obj->GetAsString(), Obj);
  if (FOnInsert) FOnInsert(Idx);
  return Idx;
}

void TyqObjStringList::Insert(int Idx, TyqStreamable* Obj) {
  if (Obj == nullptr) return;
  // Throws for a bad index before the pointer is stored, so in that case the object still belongs
  // to the caller.
  FList->InsertObject(Idx, Obj->GetAsString(), Obj);
  if (FOnInsert) FOnInsert(Idx);
}

void TyqObjStringList::Move(int FromIdx, int ToIdx) { FList->Move(FromIdx, ToIdx); }

void TyqObjStringList::DeleteIdx(int Idx) {
  if (Idx < 0 || Idx >= FList->Count()) return;
  TyqStreamable* Obj = FList->Objects(Idx);
  // The handler runs while the entry is still in place, so it can look up the object by Idx.
  if (Obj != nullptr && FOnDelete) FOnDelete(Idx);
  // The entry goes before its object, so nothing that watches the list sees a freed object.
  FList->Delete(Idx);
  if (Obj != nullptr && FOwnObjects) delete Obj;
}

// An unknown object gives index -1, which DeleteIdx ignores.
void TyqObjStringList::DeleteObj(const TyqStreamable* Obj) { DeleteIdx(FList->IndexOfObject(Obj)); }

void TyqObjStringList::DeleteName(const std::string& Name) { DeleteIdx(FList->IndexOf(Name)); }

void TyqObjStringList::DeleteAll() {
  // Goes from the back, so the indexes still to be visited do not shift as entries disappear.
  for (int I = FList->Count() - 1; I >= 0; --I) DeleteIdx(I);
}

// Takes the entry out and hands the object back without freeing it or calling FOnDelete; from then
// on the caller is responsible for it.
TyqStreamable* TyqObjStringList::RemoveIdx(int Idx) {
  if (Idx < 0 || Idx >= FList->Count()) return nullptr;
  TyqStreamable* Obj = FList->Objects(Idx);
  FList->Delete(Idx);
  return Obj;
}

TyqStreamable* TyqObjStringList::RemoveObj(const TyqStreamable* Obj) {
  return RemoveIdx(FList->IndexOfObject(Obj));
}

TyqStreamable* TyqObjStringList::RemoveName(const std::string& Name) {
  return RemoveIdx(FList->IndexOf(Name));
}

// The list keeps the name taken when the object was added, so after GetAsString changes, searches
// by name need this call to find the object under its new name.
void TyqObjStringList::UpdateObjectName(int Idx) {
  const TyqStreamable* Obj = AtIndex(Idx);
  if (Obj != nullptr) FList->SetStrings(Idx, Obj->GetAsString());
}

}  // namespace telvo
