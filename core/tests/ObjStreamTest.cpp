/*
 * Pins down the binary format of the object stream and the behaviour of the named-object list
 * stored in it. Small streamable classes are registered at start-up, written to a stream in memory
 * or in a file, and compared byte by byte with SmallImage, a hand-made image that the damage tests
 * then patch or cut. Opening for input reads the class table behind the objects first, since the
 * objects name their class only by an index into it. LiveObjects counts the test points and labels
 * alive, which shows whether a list freed exactly those it owns.
 */
#include "core/ObjStream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "testsupport/TestSupport.h"

using namespace telvo;
using Bytes = std::vector<uint8_t>;
using telvo::testing::TTempFolder;

namespace {

// Counts the test objects alive, to see which ones a list frees.
int LiveObjects = 0;

// Carries a string, an integer and a floating-point value, so a wrong width or order in the stream
// shows up in the fields after it.
class TTestPoint : public TyqStreamable {
 public:
  static constexpr const char* StaticClassName = "TTestPoint";
  TTestPoint() {
    InitFields();
    ++LiveObjects;
  }
  // Delegates to the default constructor, which does the counting, so an object is counted once
  // whichever constructor makes it.
  TTestPoint(std::string N, int32_t I, double V) : TTestPoint() {
    Name = std::move(N);
    Id = I;
    X = V;
  }
  ~TTestPoint() override { --LiveObjects; }

  std::string ClassName() const override { return StaticClassName; }
  void InitFields() override {
    Name.clear();
    Id = 0;
    X = 0;
  }
  void Assign(const TyqStreamable& Source) override {
    if (const auto* P = dynamic_cast<const TTestPoint*>(&Source)) {
      Name = P->Name;
      Id = P->Id;
      X = P->X;
    } else {
      TyqStreamable::Assign(Source);
    }
  }
  // The stream holds no field names or types, so LoadFromStream must read the same fields in the
  // same order and widths. Point "a" takes 4 + 2 bytes for the name, 4 for Id and 8 for X, 18 in
  // all.
  void SaveToStream(TyqObjStream& S) const override {
    S.SaveUnicodeString(Name);
    S.SaveValue<int32_t>(Id);
    S.SaveValue<double>(X);
  }
  void LoadFromStream(TyqObjStream& S) override {
    Name = S.ReadUnicodeString();
    Id = S.ReadValue<int32_t>();
    X = S.ReadValue<double>();
  }
  // Gives the name under which a list files the object, as AddsInsertsAndLooksUp relies on.
  std::string GetAsString() const override { return Name; }

  std::string Name;
  int32_t Id = 0;
  double X = 0;
};

// Laid out differently from the point, with a single byte first, so data read with the wrong class
// cannot pass unnoticed.
class TTestLabel : public TyqStreamable {
 public:
  static constexpr const char* StaticClassName = "TTestLabel";
  TTestLabel() {
    InitFields();
    ++LiveObjects;
  }
  TTestLabel(uint8_t F, std::string T) : TTestLabel() {
    Flag = F;
    Text = std::move(T);
  }
  ~TTestLabel() override { --LiveObjects; }

  std::string ClassName() const override { return StaticClassName; }
  void InitFields() override {
    Flag = 0;
    Text.clear();
  }
  void Assign(const TyqStreamable& Source) override {
    if (const auto* L = dynamic_cast<const TTestLabel*>(&Source)) {
      Flag = L->Flag;
      Text = L->Text;
    } else {
      TyqStreamable::Assign(Source);
    }
  }
  void SaveToStream(TyqObjStream& S) const override {
    S.SaveValue<uint8_t>(Flag);
    S.SaveUnicodeString(Text);
  }
  void LoadFromStream(TyqObjStream& S) override {
    Flag = S.ReadValue<uint8_t>();
    Text = S.ReadUnicodeString();
  }
  std::string GetAsString() const override { return Text; }

  uint8_t Flag = 0;
  std::string Text;
};

// A class name of 70 characters.
class TLongNamed : public TyqStreamable {
 public:
  static constexpr const char* StaticClassName =
      "TLongNamedClassWhoseNameGoesOnAndOnPastTheSixtyThreeCharacterLimit_XYZ";
  std::string ClassName() const override { return StaticClassName; }
  void SaveToStream(TyqObjStream& S) const override { S.SaveValue<int32_t>(Value); }
  void LoadFromStream(TyqObjStream& S) override { Value = S.ReadValue<int32_t>(); }
  int32_t Value = 0;
};

// Written but never registered.
class TUnregistered : public TTestPoint {
 public:
  // Inherits the data and its streaming from the point and changes only the name, so it can be
  // saved, while a lookup of its name fails.
  std::string ClassName() const override { return "TUnregistered"; }
};

// A list class whose lists may be assigned into plain lists, and one that says nothing about it.
class TTestPointList : public TyqObjStringList {
 public:
  static constexpr const char* StaticClassName = "TTestPointList";
  using TyqObjStringList::TyqObjStringList;
  std::string ClassName() const override { return StaticClassName; }
  // Accepts its own class and then whatever the base class accepts. A further derived class has to
  // chain in the same way, or its lists can no longer be assigned to those of its ancestors.
  bool InheritsFromClassOf(const TyqStreamable& Other) const override {
    return typeid(Other) == typeid(TTestPointList) || TyqObjStringList::InheritsFromClassOf(Other);
  }
};
// Leaves InheritsFromClassOf as inherited, so it does not claim kinship with its own class or with
// TTestPointList.
class TTestOtherList : public TyqObjStringList {
 public:
  static constexpr const char* StaticClassName = "TTestOtherList";
  std::string ClassName() const override { return StaticClassName; }
};

// These objects are constructed before main runs the tests, so the names are known when the first
// stream is opened.
const TyqClassRegistrar<TTestPoint> PointRegistrar;
const TyqClassRegistrar<TTestLabel> LabelRegistrar;
const TyqClassRegistrar<TLongNamed> LongRegistrar;
const TyqClassRegistrar<TTestPointList> PointListRegistrar;
const TyqClassRegistrar<TTestOtherList> OtherListRegistrar;

// An object stream in memory.
class TMemObjStream : public TyqObjStream {
 public:
  TMemObjStream() = default;
  explicit TMemObjStream(Bytes B) : FMem(std::move(B)) {}
  // Has to be called here and not left to the base destructor: by then FMem is gone and the
  // virtual calls no longer reach this class.
  ~TMemObjStream() override { CloseOnDestroy(); }
  const Bytes& Data() const { return FMem.Bytes(); }

 protected:
  TStream* GetStream() override { return &FMem; }
  // Output starts from an empty image; the other modes keep the bytes. The position goes back to 0
  // in any case, so that one object can be written and then read.
  void OpenStream(TyqObjStreamMode Mode) override {
    if (Mode == osmOutput) FMem.Clear();
    FMem.SetPosition(0);
  }
  // Nothing to release: the bytes stay in FMem, for Data() and for opening the stream again.
  void CloseStream() override {}

 private:
  TMemoryStream FMem;
};

// Point "a" (7, 0.5), label (1, "b"), point "" (-1, 2.0): the class indexes go 0, 1, 0 in the
// order of first use, and the table lists the classes sorted by name with their indexes.
const Bytes SmallImage = {
    'Y', 'Q', 'S', 'T', 'R', 'E', 'A', 'M',  // 0: signature
    0x00, 0x00, 0x00, 0x00,                  // 8: version
    0x45, 0x00, 0x00, 0x00,                  // 12: class table at 69
    0x00, 0x00, 0x00, 0x00,                  // 16: class 0 (TTestPoint)
    0x01, 0x00, 0x00, 0x00, 'a', 0x00,       // 20: name "a"
    0x07, 0x00, 0x00, 0x00,                  // 26: Id 7
    0, 0, 0, 0, 0, 0, 0xE0, 0x3F,            // 30: X 0.5
    0x01, 0x00, 0x00, 0x00,                  // 38: class 1 (TTestLabel)
    0x01,                                    // 42: Flag 1
    0x01, 0x00, 0x00, 0x00, 'b', 0x00,       // 43: text "b"
    0x00, 0x00, 0x00, 0x00,                  // 49: class 0
    0x00, 0x00, 0x00, 0x00,                  // 53: name ""
    0xFF, 0xFF, 0xFF, 0xFF,                  // 57: Id -1
    0, 0, 0, 0, 0, 0, 0x00, 0x40,            // 61: X 2.0
    0x02, 0x00, 0x00, 0x00,                  // 69: two classes
    0x0A, 'T', 'T', 'e', 's', 't', 'L', 'a', 'b', 'e', 'l', 0x01, 0x00, 0x00, 0x00,  // 73
    0x0A, 'T', 'T', 'e', 's', 't', 'P', 'o', 'i', 'n', 't', 0x00, 0x00, 0x00, 0x00,  // 88
};

// The null object in the middle leaves no trace in SmallImage, which holds three objects and not
// four.
void WriteSmallObjects(TyqObjStream& S) {
  const TTestPoint A1("a", 7, 0.5);
  const TTestLabel B1(1, "b");
  const TTestPoint A2("", -1, 2.0);
  S.SaveObject(A1);
  S.SaveObject(nullptr);
  S.SaveObject(B1);
  S.SaveObject(A2);
}

std::vector<std::unique_ptr<TyqStreamable>> ReadObjects(TyqObjStream& S, int N) {
  std::vector<std::unique_ptr<TyqStreamable>> Objects;
  for (int I = 0; I < N; ++I) Objects.push_back(S.ReadObject());
  return Objects;
}

// When opening or reading throws, the stream is destroyed while still open and the objects read so
// far are freed on the way out.
std::vector<std::unique_ptr<TyqStreamable>> ReadSmallImage(const Bytes& Image) {
  TMemObjStream S(Image);
  S.OpenForInput();
  auto Objects = ReadObjects(S, 3);
  S.Close();
  return Objects;
}

void ExpectSmallObjects(const std::vector<std::unique_ptr<TyqStreamable>>& Objects) {
  // An ASSERT in a helper returns from the helper only; the calling test goes on.
  ASSERT_EQ(Objects.size(), 3u);
  const auto* A1 = dynamic_cast<const TTestPoint*>(Objects[0].get());
  const auto* B1 = dynamic_cast<const TTestLabel*>(Objects[1].get());
  const auto* A2 = dynamic_cast<const TTestPoint*>(Objects[2].get());
  ASSERT_TRUE(A1 && B1 && A2);
  EXPECT_EQ(A1->Name, "a");
  EXPECT_EQ(A1->Id, 7);
  EXPECT_EQ(A1->X, 0.5);
  EXPECT_EQ(B1->Flag, 1);
  EXPECT_EQ(B1->Text, "b");
  EXPECT_EQ(A2->Name, "");
  EXPECT_EQ(A2->Id, -1);
  EXPECT_EQ(A2->X, 2.0);
}

// Works on its own copy, so the shared image stays intact. It overwrites and never lengthens, so
// Offset plus the size of With must not exceed the size of B.
Bytes Patched(Bytes B, size_t Offset, const Bytes& With) {
  std::copy(With.begin(), With.end(), B.begin() + static_cast<std::ptrdiff_t>(Offset));
  return B;
}

// Uses the byte order of the machine, which agrees with the low-byte-first numbers of the image on
// a little-endian one.
Bytes Int32Bytes(int32_t V) {
  Bytes B(4);
  std::memcpy(B.data(), &V, 4);
  return B;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The stream

TEST(ObjStream, WritesTheExactImageAndReadsItBack) {
  TMemObjStream S;
  EXPECT_EQ(S.Mode(), osmClosed);
  S.OpenForOutput();
  WriteSmallObjects(S);
  S.Close();
  EXPECT_EQ(S.Data(), SmallImage);
  // Header 16, first point 22, label 11 and last point 20 bytes make 69.
  EXPECT_EQ(S.Header().ClassTableOffset, 69);

  S.OpenForInput();
  ExpectSmallObjects(ReadObjects(S, 3));
  // The 34 bytes of the class table still follow, but they do not count as left.
  EXPECT_EQ(S.BytesLeft(), 0);
  // The class table after the objects is not object data.
  EXPECT_THROW(S.ReadObject(), EReadError);
  S.Close();
}

TEST(ObjStream, PlacesEachClassNameAtItsIndex) {
  // The entries in index order instead of name order, and a name in another case.
  Bytes InIndexOrder(SmallImage.begin(), SmallImage.begin() + 73);
  // The explicit length of 15 (length byte, ten letters, four bytes of index) is needed because
  // the entries contain zero bytes, at which a plain literal would end.
  for (const std::string& Entry : {std::string("\x0ATTestPoint\x00\x00\x00\x00", 15),
                                   std::string("\x0Attestlabel\x01\x00\x00\x00", 15)}) {
    InIndexOrder.insert(InIndexOrder.end(), Entry.begin(), Entry.end());
  }
  ASSERT_EQ(InIndexOrder.size(), SmallImage.size());
  ExpectSmallObjects(ReadSmallImage(InIndexOrder));
}

TEST(ObjStream, ReadsIntoAGivenObject) {
  TMemObjStream S(SmallImage);
  S.OpenForInput();
  TTestPoint P("old", 1, 1);
  // The given object is filled and returned itself, with no new one made; the old name and values
  // must be gone.
  EXPECT_EQ(&S.ReadObject(P), &P);
  EXPECT_EQ(P.Name, "a");
  EXPECT_EQ(P.X, 0.5);
  // The next object is a label, which a point cannot take.
  EXPECT_THROW(S.ReadObject(P), Exception);
  S.Close();
}

TEST(ObjStream, RejectsBrokenImages) {
  using Check = std::function<void(const Bytes&)>;
  const Check Invalid = [](const Bytes& B) { EXPECT_THROW(ReadSmallImage(B), EyqObjStreamInvalid); };
  const Check ReadError = [](const Bytes& B) { EXPECT_THROW(ReadSmallImage(B), EReadError); };
  struct TCase {
    const char* What;
    size_t Offset;
    Bytes With;
    Check Expect;
  };
  // The table's entries take 30 bytes, and an entry needs at least 5, so 7 cannot fit while 3
  // could and fails only on reading. At offset 53, a length of 7 would run to 57 + 14 = 71, past
  // the table at 69, and is refused at once. A length of 3 ends at 63 and Id at 67, so it is X
  // that runs out of data. Offset 84 is the index of the label's entry.
  const std::vector<TCase> Cases = {
      {"class table before the objects", 12, Int32Bytes(15), Invalid},
      {"class table behind the end", 12, Int32Bytes(1000), Invalid},
      {"negative class table offset", 12, Int32Bytes(-5), Invalid},
      {"negative class count", 69, Int32Bytes(-1), Invalid},
      {"absurd class count", 69, Int32Bytes(0x7FFFFFFF), Invalid},
      {"more classes than the table could hold", 69, Int32Bytes(7), Invalid},
      {"more classes than the table holds", 69, Int32Bytes(3), ReadError},
      {"class name longer than 63", 73, {64}, Invalid},
      {"class name running past the end", 88, {0x3F}, ReadError},
      {"class index out of range", 84, Int32Bytes(2), Invalid},
      {"two entries with one index", 84, Int32Bytes(0), Invalid},
      {"object of an unknown class index", 16, Int32Bytes(5), Invalid},
      {"object of a negative class index", 49, Int32Bytes(-1), Invalid},
      {"absurd string length", 20, Int32Bytes(0x7FFFFFFF), Invalid},
      {"negative string length", 20, Int32Bytes(-2), Invalid},
      {"string running into the class table", 53, Int32Bytes(7), Invalid},
      {"last object running into the class table", 53, Int32Bytes(3), ReadError},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    C.Expect(Patched(SmallImage, C.Offset, C.With));
  }

  // One letter in lower case is enough: the signature is compared exactly, unlike the class names.
  Bytes BadSignature = Patched(SmallImage, 0, {'y'});
  try {
    ReadSmallImage(BadSignature);
    ADD_FAILURE() << "no error";
  } catch (const EyqObjStreamInvalid& E) {
    EXPECT_STREQ(E.what(), "Invalid yqStream Format");
  }
}

// The table stands at the very end, so even the loss of the last byte takes away part of an index.
TEST(ObjStream, EveryTruncationRaisesAnError) {
  for (size_t Len = 0; Len < SmallImage.size(); ++Len) {
    SCOPED_TRACE(Len);
    const Bytes Cut(SmallImage.begin(), SmallImage.begin() + static_cast<std::ptrdiff_t>(Len));
    EXPECT_THROW(ReadSmallImage(Cut), Exception);
  }
}

TEST(ObjStream, EveryDamagedByteGivesDataOrAnError) {
  for (size_t Pos = 0; Pos < SmallImage.size(); ++Pos) {
    for (const uint8_t V : {0x00, 0x01, 0x3F, 0x7F, 0x80, 0xFF}) {
      const Bytes Damaged = Patched(SmallImage, Pos, {V});
      try {
        // The result is dropped on purpose. Some damage, such as another letter in a name, still
        // gives readable objects, and that is as good as an error here.
        ReadSmallImage(Damaged);
      } catch (const Exception&) {
      } catch (const std::exception& E) {
        // Reached by standard exceptions that are not of the library's own type, such as a failed
        // allocation after an absurd size. The handler for Exception has to stand first, or this
        // one could take its cases.
        ADD_FAILURE() << "byte " << Pos << " = " << int(V) << ": " << E.what();
      }
    }
  }
}

TEST(ObjStream, UnknownClassFailsTheOpen) {
  TMemObjStream S;
  S.OpenForOutput();
  const TUnregistered U;
  // Saving asks for no registration; the name is written as it is and only missed on reading.
  S.SaveObject(U);
  S.Close();
  try {
    S.OpenForInput();
    ADD_FAILURE() << "no error";
  } catch (const EClassNotFound& E) {
    EXPECT_STREQ(E.what(), "Class TUnregistered not found");
  }
  // A failed opening must leave the stream closed, not half open. Of the two lookups below, Find
  // throws for an unknown name while Get returns null.
  EXPECT_EQ(S.Mode(), osmClosed);
  EXPECT_THROW((void)FindStreamableClass("TUnregistered"), EClassNotFound);
  EXPECT_EQ(GetStreamableClass("TUnregistered"), nullptr);
}

TEST(ObjStream, UnknownClassNamesFromAFileAreShownEscaped) {
  struct TCase {
    std::string Name;
    const char* Shown;
  };
  // Control characters and bytes outside ASCII appear as \x and two hex digits. The backslash is
  // escaped as well, as \x5C, so that a real one cannot be mistaken for the start of an escape.
  const TCase Cases[] = {
      {"TPlain", "Class TPlain not found"},
      {std::string("T\x00\x01\r\nX", 6), "Class T\\x00\\x01\\x0D\\x0AX not found"},
      {"T\xC3\xA4\x7F\\", "Class T\\xC3\\xA4\\x7F\\x5C not found"},
  };
  for (const TCase& C : Cases) {
    // One object of class index 0, whose table entry carries the damaged name.
    Bytes B = {'Y', 'Q', 'S', 'T', 'R', 'E', 'A', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The table follows the 16 bytes of header and the 4 of the class index, so its offset is 20.
    // The object needs no data, because the opening already fails at the table.
    const Bytes Offset = Int32Bytes(static_cast<int32_t>(B.size()));
    std::copy(Offset.begin(), Offset.end(), B.begin() + 12);
    for (const uint8_t X : {1, 0, 0, 0}) B.push_back(X);
    B.push_back(static_cast<uint8_t>(C.Name.size()));
    B.insert(B.end(), C.Name.begin(), C.Name.end());
    for (const uint8_t X : {0, 0, 0, 0}) B.push_back(X);
    TMemObjStream S(B);
    try {
      S.OpenForInput();
      ADD_FAILURE() << C.Shown << ": no error";
    } catch (const EClassNotFound& E) {
      EXPECT_STREQ(E.what(), C.Shown);
    }
  }
}

TEST(ObjStream, DeepNestingIsRefused) {
  // Lists each holding one list, far deeper than any real file.
  Bytes B = {'Y', 'Q', 'S', 'T', 'R', 'E', 'A', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  const int Levels = 20000;
  for (int I = 0; I < Levels; ++I) {
    // One level is 8 bytes, class index 0 and count 1, so 20000 levels make 160000 bytes and put
    // the table at 160016.
    for (const uint8_t X : {0, 0, 0, 0, 1, 0, 0, 0}) B.push_back(X);
  }
  const Bytes Offset = Int32Bytes(static_cast<int32_t>(B.size()));
  std::copy(Offset.begin(), Offset.end(), B.begin() + 12);
  const std::string Table("\x01\x00\x00\x00\x10TyqObjStringList\x00\x00\x00\x00", 25);
  B.insert(B.end(), Table.begin(), Table.end());

  TMemObjStream S(B);
  S.OpenForInput();
  // The opening succeeds, as header and table are sound. Reading recurses once per level and has
  // to stop with an error before the call stack runs out.
  EXPECT_THROW(S.ReadObject(), EyqObjStreamInvalid);
}

TEST(ObjStream, OperationsOutsideTheirModeAreRefused) {
  uint8_t Buf[4] = {};
  const TTestPoint P;
  struct TCase {
    const char* What;
    TyqObjStreamMode Mode;
    std::function<void(TyqObjStream&)> Op;
  };
  // The entries hold references to Buf and P, so both are declared before the list and outlive it.
  const std::vector<TCase> Cases = {
      {"SaveBuffer on input", osmInput, [&](TyqObjStream& S) { S.SaveBuffer(Buf, 4); }},
      {"SaveObject on input", osmInput, [&](TyqObjStream& S) { S.SaveObject(P); }},
      {"OpenForOutput on input", osmInput, [](TyqObjStream& S) { S.OpenForOutput(); }},
      {"ReadBuffer on output", osmOutput, [&](TyqObjStream& S) { S.ReadBuffer(Buf, 4); }},
      {"ReadObject on output", osmOutput, [](TyqObjStream& S) { (void)S.ReadObject(); }},
      {"OpenForInput on output", osmOutput, [](TyqObjStream& S) { S.OpenForInput(); }},
      {"SaveObject when closed", osmClosed, [&](TyqObjStream& S) { S.SaveObject(nullptr); }},
      {"ReadObject when closed", osmClosed, [](TyqObjStream& S) { (void)S.ReadObject(); }},
      {"Close when closed", osmClosed, [](TyqObjStream& S) { S.Close(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // A fresh stream for each case, so that one operation cannot influence the next. For osmClosed
    // neither of the two calls below is made.
    TMemObjStream S(SmallImage);
    if (C.Mode == osmInput) S.OpenForInput();
    if (C.Mode == osmOutput) S.OpenForOutput();
    try {
      C.Op(S);
      ADD_FAILURE() << "no error";
    } catch (const EyqObjStreamWrongMode& E) {
      EXPECT_STREQ(E.what(), "Operation is invalid for current stream mode.");
    }
    // A refused operation must not close the stream or switch its mode.
    EXPECT_EQ(S.Mode(), C.Mode);
  }
}

TEST(ObjStream, LongClassNameIsCutTo63Characters) {
  const std::string Full = TLongNamed::StaticClassName;
  ASSERT_EQ(Full.size(), 70u);
  TMemObjStream S;
  S.OpenForOutput();
  TLongNamed L;
  L.Value = 42;
  S.SaveObject(L);
  S.Close();
  const Bytes& D = S.Data();
  // Header, class index, value, then the table: count, length byte, name, index.
  ASSERT_EQ(D.size(), 16u + 4 + 4 + 4 + 1 + 63 + 4);
  // The length byte stands at 16 + 4 + 4 + 4 = 28, right after the class count.
  EXPECT_EQ(D[28], 63);
  EXPECT_EQ(std::string(D.begin() + 29, D.begin() + 29 + 63), Full.substr(0, 63));

  S.OpenForInput();
  const auto Obj = S.ReadObject();
  const auto* R = dynamic_cast<const TLongNamed*>(Obj.get());
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Value, 42);
  S.Close();

  std::string Cut = Full.substr(0, 63);
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  for (char& C : Cut) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  // The cut name in lower case has to lead to the same factory as the full one, otherwise files
  // written with the cut name could not be opened.
  EXPECT_EQ(FindStreamableClass(Cut), FindStreamableClass(Full));
}

TEST(ObjStream, RegistryRefusesASecondClassUnderOneName) {
  const TyqStreamableFactory Point = FindStreamableClass("TTestPoint");
  // Registering the same factory again is accepted. Another factory under that name is refused
  // even in different case, and the first one stays in force.
  EXPECT_NO_THROW(RegisterStreamableClass("TTestPoint", Point));
  EXPECT_THROW(RegisterStreamableClass("ttestpoint", FindStreamableClass("TTestLabel")), Exception);
  EXPECT_EQ(FindStreamableClass("TTESTPOINT"), Point);
}

TEST(ObjStream, FileStreamAppendsAndClosesOnDestroy) {
  TTempFolder Dir("objstream");
  const std::string Name = Dir / "objects.bin";
  {
    TyqFileObjStream S(Name);
    S.OpenForOutput();
    S.SaveObject(TTestPoint("a", 7, 0.5));
    // Destroyed while open: the class table and the final header are still written.
  }
  {
    TyqFileObjStream S(Name);
    // Appending takes over the classes already in the file: the label gets index 1 and the second
    // point uses index 0 again. New objects start at 38, where the old table stood.
    S.OpenForAppend();
    EXPECT_EQ(S.Mode(), osmAppend);
    S.SaveObject(TTestLabel(1, "b"));
    S.SaveObject(TTestPoint("", -1, 2.0));
    S.Close();
  }
  TMemoryStream File;
  File.LoadFromFile(Name);
  // The same as writing all three at once: the old table is overwritten and nothing stale stays.
  EXPECT_EQ(File.Bytes(), SmallImage);

  TyqFileObjStream S(Name);
  S.OpenForInput();
  ExpectSmallObjects(ReadObjects(S, 3));
  S.Close();

  TyqFileObjStream Missing(Dir / "missing.bin");
  EXPECT_THROW(Missing.OpenForInput(), Exception);
  // Appending does not create a missing file, and the stream stays closed after both attempts.
  EXPECT_THROW(Missing.OpenForAppend(), Exception);
  EXPECT_EQ(Missing.Mode(), osmClosed);
}

TEST(ObjStream, AppendLeavesABrokenFileAlone) {
  TTempFolder Dir("objstream");
  const std::string Name = Dir / "broken.bin";
  const Bytes Broken = Patched(SmallImage, 84, Int32Bytes(0));  // two classes with index 0
  TMemoryStream(Broken).SaveToFile(Name);
  TyqFileObjStream S(Name);
  // The table is checked before anything is written, so the file must come out with the same
  // bytes.
  EXPECT_THROW(S.OpenForAppend(), EyqObjStreamInvalid);
  EXPECT_EQ(S.Mode(), osmClosed);
  TMemoryStream File;
  File.LoadFromFile(Name);
  EXPECT_EQ(File.Bytes(), Broken);
}

// ---------------------------------------------------------------------------------------------
// The named-object list

TEST(ObjStringList, AddsInsertsAndLooksUp) {
  TyqObjStringList L(nullptr, true);
  std::vector<int> Inserted;
  L.SetOnInsert([&](int Idx) { Inserted.push_back(Idx); });
  int Changes = 0;
  // OnChange belongs to the string list inside, while the notices for insertion and deletion come
  // from the object list around it.
  L.Strings().OnChange = [&] { ++Changes; };

  // A null object is ignored: index -1, no entry and no notice.
  EXPECT_EQ(L.Add(nullptr), -1);
  L.Insert(0, nullptr);
  EXPECT_TRUE(Inserted.empty());

  // Between BeginUpdate and EndUpdate the changes are collected, so two additions report one
  // change, though each still gives its own insert notice.
  L.BeginUpdate();
  EXPECT_EQ(L.Add(new TTestPoint("alpha", 1, 0)), 0);
  EXPECT_EQ(L.Add(new TTestLabel(0, "Ärger")), 1);
  L.EndUpdate();
  EXPECT_EQ(Changes, 1);
  auto* Gamma = new TTestPoint("gamma", 3, 0);
  L.Insert(0, Gamma);
  EXPECT_EQ(Inserted, (std::vector<int>{0, 1, 0}));
  // A refused insertion leaves the object with the caller.
  const auto Refused = std::make_unique<TTestPoint>();
  // The list holds three entries, so 5 is out of range. The unique_ptr still owns the object after
  // the exception; had the list kept it as well, it would be freed twice.
  EXPECT_THROW(L.Insert(5, Refused.get()), Exception);

  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.AtIndex(0), Gamma);
  EXPECT_EQ(L.AtIndex(-1), nullptr);
  EXPECT_EQ(L.AtIndex(L.Count()), nullptr);
  EXPECT_EQ(L.AtName("ALPHA"), L.AtIndex(1));
  // Case is ignored for letters outside ASCII too.
  EXPECT_EQ(L.AtName("ärger"), L.AtIndex(2));
  EXPECT_EQ(L.AtName("beta"), nullptr);

  L.Move(0, 2);
  EXPECT_EQ(L.AtIndex(2), Gamma);
  EXPECT_EQ(L.Strings().Strings(2), "gamma");
  // The list keeps its own copy of the name, so a renamed object is not found under the new name
  // until UpdateObjectName is called for its index.
  Gamma->Name = "delta";
  EXPECT_EQ(L.AtName("delta"), nullptr);
  L.UpdateObjectName(2);
  EXPECT_EQ(L.AtName("Delta"), Gamma);
}

TEST(ObjStringList, DeletesAndRemovesEntries) {
  const int Before = LiveObjects;
  {
    TyqObjStringList L(nullptr, true);
    std::vector<int> Deleted;
    L.SetOnDelete([&](int Idx) { Deleted.push_back(Idx); });
    auto* A = new TTestPoint("a", 0, 0);
    auto* B = new TTestPoint("b", 0, 0);
    for (auto* P : {A, B, new TTestPoint("c", 0, 0), new TTestPoint("d", 0, 0),
                    new TTestPoint("e", 0, 0), new TTestPoint("f", 0, 0)}) {
      L.Add(P);
    }
    EXPECT_EQ(LiveObjects, Before + 6);

    L.DeleteIdx(2);  // c
    EXPECT_EQ(Deleted, std::vector<int>{2});
    EXPECT_EQ(LiveObjects, Before + 5);
    // Without c the list is a, b, d, e, f, so b goes at index 1. Then d has moved up to 1 in turn,
    // which gives the notices 2, 1, 1.
    L.DeleteObj(B);
    L.DeleteName("D");
    EXPECT_EQ(Deleted, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(LiveObjects, Before + 3);

    // Entries that are not there: nothing happens.
    L.DeleteIdx(-1);
    L.DeleteIdx(L.Count());
    L.DeleteName("zzz");
    EXPECT_EQ(L.RemoveName("zzz"), nullptr);
    EXPECT_EQ(L.RemoveIdx(7), nullptr);
    EXPECT_EQ(L.Count(), 3);

    // Removing hands the object back to the caller without freeing it and without a delete notice,
    // so it must be deleted here.
    TyqStreamable* Removed = L.RemoveObj(A);
    EXPECT_EQ(Removed, A);
    EXPECT_EQ(Deleted.size(), 3u);
    EXPECT_EQ(LiveObjects, Before + 3);
    delete Removed;

    L.Add(new TTestPoint("g", 0, 0));
    Deleted.clear();
    // Works from the last entry to the first, so the indexes in the notices are valid at the time:
    // e, f, g give 2, 1, 0.
    L.DeleteAll();
    EXPECT_EQ(Deleted, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(LiveObjects, Before);
  }
  // A list that does not own its objects leaves them alone.
  TTestPoint Kept("kept", 0, 0);
  {
    // By default a list does not own its objects. Kept lives on the stack, so freeing it, by
    // DeleteIdx or by the list's destructor, would be an error.
    TyqObjStringList L;
    L.Add(&Kept);
    L.DeleteIdx(0);
    L.Add(&Kept);
  }
  EXPECT_EQ(Kept.Name, "kept");
  EXPECT_EQ(LiveObjects, Before + 1);
}

TEST(ObjStringList, WorksOnAGivenStringList) {
  const int Before = LiveObjects;
  TyqStringObjectList Items;
  TTestPoint Stale("stale", 0, 0);
  Items.AddObject("stale", &Stale);
  TTestPoint Kept("kept", 0, 0);
  {
    // The given string list is emptied on construction, but the objects in it are not freed; Stale
    // is on the stack as well.
    TyqObjStringList L(&Items, false);
    EXPECT_FALSE(L.OwnList());
    EXPECT_EQ(Items.Count(), 0);  // emptied
    L.Add(&Kept);
  }
  EXPECT_EQ(Items.Count(), 1);  // neither the list nor its objects were the list's own
  {
    TyqObjStringList L(&Items, true);
    L.Add(new TTestPoint("owned", 0, 0));
  }
  // The owned objects are freed and do not stay behind in the given list.
  EXPECT_EQ(Items.Count(), 0);
  // Stale and Kept are the two still alive.
  EXPECT_EQ(LiveObjects, Before + 2);
}

TEST(ObjStringList, EmptyListIsTheCountZero) {
  TMemObjStream S;
  S.OpenForOutput();
  const TyqObjStringList Empty;
  S.SaveObject(Empty);
  S.Close();
  // The table offset is 24: 16 bytes of header, 4 of class index and 4 of the count zero. The 16
  // at the end is the length of the class name that follows.
  Bytes Expected = {'Y', 'Q', 'S', 'T', 'R', 'E', 'A', 'M', 0, 0, 0, 0, 24, 0, 0, 0,
                    0,   0,   0,   0,   0,   0,   0,   0,   1, 0, 0, 0, 16};
  const std::string Name = "TyqObjStringList";
  Expected.insert(Expected.end(), Name.begin(), Name.end());
  Expected.insert(Expected.end(), {0, 0, 0, 0});
  EXPECT_EQ(S.Data(), Expected);

  S.OpenForInput();
  const auto Obj = S.ReadObject();
  const auto* L = dynamic_cast<const TyqObjStringList*>(Obj.get());
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Count(), 0);
  S.Close();
}

TEST(ObjStringList, RoundTripsIntoAnExistingList) {
  const int Before = LiveObjects;
  TTempFolder Dir("objstream");
  const std::string Name = Dir / "list.bin";
  {
    TTestPointList L(nullptr, true);
    L.Add(new TTestPoint("a", 7, 0.5));
    L.Add(new TTestLabel(1, "b"));
    L.Add(new TTestPoint("c", -1, 2.0));
    TyqFileObjStream S(Name);
    S.OpenForOutput();
    S.SaveObject(L);
    S.Close();
  }
  EXPECT_EQ(LiveObjects, Before);

  // Read the way the source model does: into the list it already has, which keeps its owner's
  // notices and its previous objects' owner.
  TTestPoint Foreign("foreign", 0, 0);
  TTestPointList L;
  L.Add(&Foreign);
  std::vector<int> Deleted, Inserted;
  L.SetOnDelete([&](int Idx) { Deleted.push_back(Idx); });
  L.SetOnInsert([&](int Idx) { Inserted.push_back(Idx); });
  TyqFileObjStream S(Name);
  S.OpenForInput();
  // Reading clears the list first. Foreign is only taken out, since L does not own it at that
  // point, whereas the objects read belong to the list, which is why OwnObjects is true
  // afterwards.
  S.ReadObject(L);
  S.Close();

  EXPECT_EQ(Foreign.Name, "foreign");
  EXPECT_EQ(Deleted, std::vector<int>{0});
  EXPECT_EQ(Inserted, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(L.OwnObjects());
  ASSERT_EQ(L.Count(), 3);
  const auto* A = dynamic_cast<const TTestPoint*>(L.AtName("a"));
  const auto* B = dynamic_cast<const TTestLabel*>(L.AtIndex(1));
  const auto* C = dynamic_cast<const TTestPoint*>(L.AtName("c"));
  ASSERT_TRUE(A && B && C);
  EXPECT_EQ(A->Id, 7);
  EXPECT_EQ(A->X, 0.5);
  EXPECT_EQ(B->Flag, 1);
  EXPECT_EQ(B->Text, "b");
  EXPECT_EQ(C->Id, -1);
  EXPECT_EQ(C->X, 2.0);
  // Foreign and the three objects that L now owns.
  EXPECT_EQ(LiveObjects, Before + 1 + 3);
}

TEST(ObjStringList, AssignsOnlyToItsClassOrAnAncestor) {
  TTestPointList Points(nullptr, true);
  auto* A = new TTestPoint("a", 7, 0.5);
  Points.Add(A);
  Points.Add(new TTestLabel(1, "b"));
  // Entry names travel with the clones, even one not yet updated from its object.
  A->Name = "renamed";

  TyqObjStringList Plain;
  // The target gets clones and owns them, so both lists can be destroyed independently. The entry
  // name is copied from the list and not asked from the clone, hence "a" beside "renamed".
  Plain.Assign(Points);
  EXPECT_TRUE(Plain.OwnObjects());
  ASSERT_EQ(Plain.Count(), 2);
  EXPECT_NE(Plain.AtIndex(0), A);
  EXPECT_EQ(Plain.Strings().Strings(0), "a");
  EXPECT_EQ(dynamic_cast<const TTestPoint*>(Plain.AtIndex(0))->Name, "renamed");
  EXPECT_EQ(dynamic_cast<const TTestLabel*>(Plain.AtIndex(1))->Text, "b");

  TTestPointList Copy;
  Copy.Assign(Points);
  EXPECT_EQ(Copy.Count(), 2);
  // Assigning a list to itself must not empty it before the copying.
  Copy.Assign(Copy);
  EXPECT_EQ(Copy.Count(), 2);

  TTestOtherList Other;
  try {
    // A derived list may go into a plain one but not the other way round; the message names the
    // source first and then the target.
    Points.Assign(Plain);
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Cannot assign a TyqObjStringList to a TTestPointList");
  }
  EXPECT_THROW(Other.Assign(Points), Exception);
  EXPECT_THROW(Points.Assign(Other), Exception);
  EXPECT_THROW(Points.Assign(*A), Exception);
  // None of the refused assignments may have touched the entries already there.
  EXPECT_EQ(Points.Count(), 2);
}

TEST(ObjStringList, RefusesAnAbsurdCount) {
  TMemObjStream Out;
  Out.OpenForOutput();
  Out.SaveObject(TyqObjStringList());
  Out.Close();
  // The list's count stands after the header and its class index.
  for (const int32_t Count : {-1, 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(Count);
    // Even a count of 1 is too much: the count ends at 24, where the class table begins, so no
    // byte is left for an object.
    TMemObjStream S(Patched(Out.Data(), 20, Int32Bytes(Count)));
    S.OpenForInput();
    EXPECT_THROW(S.ReadObject(), EyqObjStreamInvalid);
  }
}
