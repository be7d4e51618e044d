#pragma once
// The object stream: numbered objects of many classes written one after another, each as the index
// of its class name plus its own data, with the class table at the end of the file. Reading makes
// every object from its class name through the class registry, so a list can hold objects of many
// classes and read them back without knowing them in advance. Also the list of named streamable
// objects that saves and loads itself through the stream.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Exceptions.h"
#include "core/Stream.h"

namespace telvo {

class TyqObjStream;
class TyqStreamable;

// ---------------------------------------------------------------------------------------------
// Class registry

// Makes a new object of one class in its initial state.
using TyqStreamableFactory = std::unique_ptr<TyqStreamable> (*)();

// Class names in a stream hold at most this many characters; longer names are cut, and the registry
// compares names on these first characters only, without regard to case.
inline constexpr size_t MaxStreamClassNameLength = 63;

// A class name that the registry does not know.
class EClassNotFound : public Exception {
 public:
  using Exception::Exception;
};

// Registers Factory under ClassName. Registering the same factory again does nothing; another
// factory under a name that compares equal raises an Exception.
void RegisterStreamableClass(const std::string& ClassName, TyqStreamableFactory Factory);
// The factory registered under ClassName, or nullptr.
TyqStreamableFactory GetStreamableClass(const std::string& ClassName);
// The factory registered under ClassName; raises EClassNotFound when there is none, naming the
// class as PrintableClassName shows it.
TyqStreamableFactory FindStreamableClass(const std::string& ClassName);
// ClassName with every byte that is not printable ASCII, and the backslash, as \xNN.
std::string PrintableClassName(const std::string& ClassName);

// Registers T under T::StaticClassName when the program starts:
//   static const TyqClassRegistrar<TMyObject> MyObjectRegistrar;
// Put it in the .cpp that defines T's virtual functions, so that the linker keeps it with the class.
// A name clash with another class stops the program at start, where it cannot go unnoticed.
template <class T>
class TyqClassRegistrar {
 public:
  TyqClassRegistrar() { RegisterStreamableClass(T::StaticClassName, &Make); }

 private:
  static std::unique_ptr<TyqStreamable> Make() { return std::make_unique<T>(); }
};

// ---------------------------------------------------------------------------------------------
// Streamable objects

// The base of every object written to an object stream. A concrete class declares
//   static constexpr const char* StaticClassName = "TMyObject";
//   std::string ClassName() const override { return StaticClassName; }
// and its constructor calls its own InitFields(), so that a new object starts in the initial state.
class TyqStreamable {
 public:
  TyqStreamable() = default;
  virtual ~TyqStreamable() = default;
  // Copies go through Assign, so that a copy never slices an object of a derived class.
  TyqStreamable(const TyqStreamable&) = delete;
  TyqStreamable& operator=(const TyqStreamable&) = delete;

  // The name under which the class is registered and written.
  virtual std::string ClassName() const = 0;

  // Copies Source into this object: Source.AssignTo(*this) unless a class knows Source itself.
  virtual void Assign(const TyqStreamable& Source);
  // Copies this object into Dest; the base raises "Cannot assign a <this class> to a <Dest class>".
  virtual void AssignTo(TyqStreamable& Dest) const;

  // Sets the fields to their initial state.
  virtual void InitFields() {}
  virtual void SaveToStream(TyqObjStream& Stream) const = 0;
  virtual void LoadFromStream(TyqObjStream& Stream) = 0;
  // The object's name.
  virtual std::string GetAsString() const { return {}; }
  std::string AsString() const { return GetAsString(); }

  // True when this object's class is Other's class or descends from it. The base knows only the
  // same class; a class whose objects may be assigned to objects of an ancestor class overrides it:
  //   return typeid(Other) == typeid(TMyObject) || TParent::InheritsFromClassOf(Other);
  virtual bool InheritsFromClassOf(const TyqStreamable& Other) const;

  // A new object of the registered class Factory, in its initial state.
  static std::unique_ptr<TyqStreamable> Create(TyqStreamableFactory Factory);
  // A new object of Other's own class (found in the registry by its name) with Other's contents.
  static std::unique_ptr<TyqStreamable> CreateClone(const TyqStreamable& Other);
  // A new object of the registered class Factory, loaded from Stream.
  static std::unique_ptr<TyqStreamable> CreateFromStream(TyqStreamableFactory Factory,
                                                         TyqObjStream& Stream);
};

// ---------------------------------------------------------------------------------------------
// The object stream

class EyqObjStream : public Exception {
 public:
  using Exception::Exception;
};
// The bytes are not an object stream, or its structure is broken.
class EyqObjStreamInvalid : public EyqObjStream {
 public:
  using EyqObjStream::EyqObjStream;
};
// The operation is not allowed in the stream's current mode.
class EyqObjStreamWrongMode : public EyqObjStream {
 public:
  using EyqObjStream::EyqObjStream;
};

enum TyqObjStreamMode : uint8_t { osmClosed, osmInput, osmOutput, osmAppend };

#pragma pack(push, 1)
// The first 16 bytes of every stream.
struct TyqObjStreamHeader {
  char Signature[8];         // "YQSTREAM"
  int32_t Version;           // written as 0, not checked
  int32_t ClassTableOffset;  // byte offset of the class table from the start of the file
};
#pragma pack(pop)
static_assert(sizeof(TyqObjStreamHeader) == 16);
static_assert(offsetof(TyqObjStreamHeader, Signature) == 0);
static_assert(offsetof(TyqObjStreamHeader, Version) == 8);
static_assert(offsetof(TyqObjStreamHeader, ClassTableOffset) == 12);

class TyqObjStream {
 public:
  // Objects inside objects (lists of lists) are read at most this deep, so that a broken file
  // cannot exhaust the call stack.
  static constexpr int MaxObjectNesting = 256;

  TyqObjStream();
  // A concrete stream closes itself in its own destructor (see CloseOnDestroy); the base cannot,
  // as the underlying stream belongs to the derived class.
  virtual ~TyqObjStream() = default;
  TyqObjStream(const TyqObjStream&) = delete;
  TyqObjStream& operator=(const TyqObjStream&) = delete;

  void OpenForInput();
  void OpenForOutput();
  // Opens an existing stream to add objects: they overwrite the old class table, and Close
  // writes the grown table after them.
  void OpenForAppend();
  // In output and append mode writes the class table and the final header first.
  void Close();

  // Writes the class index of Obj's class and then Obj's own data; nothing for nullptr.
  void SaveObject(const TyqStreamable* Obj);
  void SaveObject(const TyqStreamable& Obj) { SaveObject(&Obj); }
  // Reads the next object and returns it as a new object of its class.
  std::unique_ptr<TyqStreamable> ReadObject();
  // Reads the next object into Obj (Obj.Assign of the object read) and returns Obj.
  TyqStreamable& ReadObject(TyqStreamable& Obj);

  // Raw bytes between or inside objects.
  void SaveBuffer(const void* Buffer, int64_t Count);
  // Raises EReadError when fewer than Count bytes of object data are left.
  void ReadBuffer(void* Buffer, int64_t Count);

  // Numbers, little-endian as every file of the program.
  template <typename T>
  void SaveValue(const T& V) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    SaveBuffer(&V, sizeof V);
  }
  template <typename T>
  T ReadValue() {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    T V{};
    ReadBuffer(&V, sizeof V);
    return V;
  }
  // A text as an Int32 count of UTF-16 units and the units.
  void SaveUnicodeString(const std::string& Text);
  std::string ReadUnicodeString();

  // Input mode: the bytes of object data left before the class table. Loaders check counts
  // against it before they allocate.
  int64_t BytesLeft();
  // Reads an Int32 count of items of at least MinBytesPerItem bytes each and raises
  // EyqObjStreamInvalid when it is negative or more than the bytes left could hold.
  int32_t ReadCount(int64_t MinBytesPerItem);

  TyqObjStreamMode Mode() const { return FMode; }
  const TyqObjStreamHeader& Header() const { return FHeader; }

 protected:
  // The underlying byte stream; valid while the stream is open.
  virtual TStream* GetStream() = 0;
  virtual void OpenStream(TyqObjStreamMode Mode) = 0;
  virtual void CloseStream() = 0;
  // Raises E. A derived stream may note the error first; it must not return normally.
  virtual void RaiseError(std::exception_ptr E);
  virtual void AfterWriteHeader() {}
  virtual void AfterReadHeader() {}

  // For the destructor of a concrete stream: Close when open, without letting an error escape.
  // An explicit Close reports a failed write; this cannot.
  void CloseOnDestroy() noexcept;

  TyqObjStreamMode FMode = osmClosed;
  // Aligned, so that the packed Int32 fields lie on aligned addresses too.
  alignas(4) TyqObjStreamHeader FHeader{};

 private:
  struct TWrittenClass {
    std::string Name;  // as written, cut to MaxStreamClassNameLength
    int32_t Index = 0;
  };
  struct TReadClass {
    std::string Name;
    TyqStreamableFactory Factory = nullptr;
  };

  template <class E>
  [[noreturn]] void Fail(const std::string& Msg);
  void CheckMode(std::initializer_list<TyqObjStreamMode> Allowed);
  void WriteHeader();
  // Reads and checks the header and the class table; Resolve looks every class up in the registry.
  void ReadHeaderAndClassTable(bool Resolve);
  void WriteClassTable();
  void ResetTables();
  // After a failed open or close: closes the underlying stream and returns to mode closed.
  void Abandon() noexcept;

  // Writing: class names by their case-folded name, so they are kept sorted without regard to case
  // and a name enters once.
  std::map<std::string, TWrittenClass> FClassTable;
  // Reading: the class of every index.
  std::vector<TReadClass> FClassRefs;
  int64_t FObjectsEnd = 0;  // input: where the object data ends (the class table's offset)
  int FReadDepth = 0;
};

// An object stream on a named file. The file is opened only by the open operations.
class TyqFileObjStream : public TyqObjStream {
 public:
  explicit TyqFileObjStream(std::string FileName);
  ~TyqFileObjStream() override;

  const std::string& FileName() const { return FFilename; }

 protected:
  TStream* GetStream() override { return FFileStream.get(); }
  void OpenStream(TyqObjStreamMode Mode) override;
  void CloseStream() override;

 private:
  std::string FFilename;
  std::unique_ptr<TFileStream> FFileStream;
};

// ---------------------------------------------------------------------------------------------
// Named-object lists

// Names, each with an object, in order: the string list under a TyqObjStringList. Names compare
// without regard to case. It never owns the objects.
class TyqStringObjectList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Index errors raise "List index out of bounds (<Idx>)".
  const std::string& Strings(int Idx) const;
  void SetStrings(int Idx, std::string Name);
  TyqStreamable* Objects(int Idx) const;

  int AddObject(std::string Name, TyqStreamable* Obj);
  void InsertObject(int Idx, std::string Name, TyqStreamable* Obj);
  void Delete(int Idx);
  void Move(int FromIdx, int ToIdx);
  void Clear();
  // The first entry named Name (without regard to case), or -1.
  int IndexOf(const std::string& Name) const;
  // The first entry holding Obj, or -1.
  int IndexOfObject(const TyqStreamable* Obj) const;

  // OnChange tells a view of the list that it changed; between BeginUpdate and EndUpdate it waits
  // and comes once at the end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  std::function<void()> OnChange;

 private:
  struct TItem {
    std::string Name;
    TyqStreamable* Object = nullptr;
  };
  void CheckIndex(int Idx, int Limit) const;
  void Changed();

  std::vector<TItem> FItems;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

using TyqObjListNotifyEvent = std::function<void(int Idx)>;

// A list of named streamable objects, each entry named after its object's GetAsString. It saves as
// its count and its objects, and is the base of the numbered-item lists.
class TyqObjStringList : public TyqStreamable {
 public:
  static constexpr const char* StaticClassName = "TyqObjStringList";

  // Works on Strings, or on a list of its own when Strings is nullptr; the list is emptied.
  // OwnObjects: the objects are freed when deleted and when the list is destroyed.
  explicit TyqObjStringList(TyqStringObjectList* Strings = nullptr, bool OwnObjects = false);
  ~TyqObjStringList() override;

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  bool InheritsFromClassOf(const TyqStreamable& Other) const override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;

  int GetCount() const { return FList->Count(); }
  int Count() const { return GetCount(); }
  TyqStringObjectList& Strings() { return *FList; }
  const TyqStringObjectList& Strings() const { return *FList; }
  bool OwnObjects() const { return FOwnObjects; }
  void SetOwnObjects(bool Value) { FOwnObjects = Value; }
  bool OwnList() const { return FOwnList; }
  // The owner's notices: an entry was inserted at Idx, or is about to be deleted at Idx.
  void SetOnDelete(TyqObjListNotifyEvent Event) { FOnDelete = std::move(Event); }
  void SetOnInsert(TyqObjListNotifyEvent Event) { FOnInsert = std::move(Event); }

  // nullptr when Idx is outside 0..Count-1 or no object stands there.
  TyqStreamable* AtIndex(int Idx) const;
  // The object of the first entry named Name (without regard to case), or nullptr.
  TyqStreamable* AtName(const std::string& Name) const;

  // Adds Obj under its name and returns its index; -1 for nullptr. Takes ownership when the list
  // owns its objects.
  int Add(TyqStreamable* Obj);
  // Inserts Obj under its name at Idx; nothing for nullptr.
  void Insert(int Idx, TyqStreamable* Obj);
  void Move(int FromIdx, int ToIdx);
  // Notifies the owner, frees the object when the list owns it, and deletes the entry. An index
  // outside the list, an object or a name not in it, does nothing.
  void DeleteIdx(int Idx);
  void DeleteObj(const TyqStreamable* Obj);
  void DeleteName(const std::string& Name);
  // DeleteIdx from the last entry to the first.
  void DeleteAll();
  // Takes the entry out without a notice and without freeing its object, and returns the object
  // (the caller's from now on); nullptr when there is no such entry.
  TyqStreamable* RemoveIdx(int Idx);
  TyqStreamable* RemoveObj(const TyqStreamable* Obj);
  TyqStreamable* RemoveName(const std::string& Name);
  // Renames the entry after its object's current name.
  void UpdateObjectName(int Idx);
  void BeginUpdate() { FList->BeginUpdate(); }
  void EndUpdate() { FList->EndUpdate(); }

 protected:
  TyqStringObjectList* FList = nullptr;
  bool FOwnList = false;
  bool FOwnObjects = false;
  TyqObjListNotifyEvent FOnDelete;
  TyqObjListNotifyEvent FOnInsert;
};

}  // namespace telvo
