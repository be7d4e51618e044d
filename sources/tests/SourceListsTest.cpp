/*
 * Builds lists of sound sources and receivers, saves them to room files and checks the stored
 * bytes at fixed offsets, then reads the files back and saves again to show that nothing is lost.
 * Files in the older layout, and damaged ones, are assembled or cut by hand with the small byte
 * writers at the top, because the lists save in the current layout. The fixture points the global
 * RoomBaseName at a temporary folder, and both Save and Read find their file through it, so it
 * must be set before either call. The remaining tests work mainly on lists in memory: numbering,
 * job queries, the Schroeder frequency estimate and the emitters of a point source.
 */
#include "sources/SourceLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using Bytes = std::vector<uint8_t>;
using telvo::testing::TTempFolder;

namespace {

// ---- building stream files by hand ------------------------------------------------------------

void Put(Bytes& B, const void* P, size_t N) {
  const auto* C = static_cast<const uint8_t*>(P);
  B.insert(B.end(), C, C + N);
}
// The template argument decides how many bytes are stored, so callers spell it out: Put<double>(B,
// 2) appends 8 bytes, while a deduced int would append 4 and shift whatever follows. The bytes are
// in the machine's own order.
template <typename T>
void Put(Bytes& B, T V) {
  Put(B, &V, sizeof V);
}
// A short string is a length byte, the characters and zero padding up to Size bytes in total.
// "Balcony" in 161 bytes gives the byte 7, 7 characters and 153 zeros. S must fit in Size - 1
// characters, and in 255 for the length byte; nothing here checks that.
void PutShort(Bytes& B, const std::string& S, size_t Size) {
  Bytes Field(Size, 0);
  Field[0] = static_cast<uint8_t>(S.size());
  std::memcpy(Field.data() + 1, S.data(), S.size());
  Put(B, Field.data(), Size);
}
// Copying with memcpy lets At be any offset, aligned or not; a 5-character text or an odd number
// of job flags leaves later fields unaligned. The caller must keep At + sizeof(T) within B.
template <typename T>
T Get(const Bytes& B, size_t At) {
  T V{};
  std::memcpy(&V, B.data() + At, sizeof V);
  return V;
}

// A whole object stream: header, the objects' bytes, and a class table naming Classes[i] as
// class index i.
Bytes StreamFile(const Bytes& Objects, const std::vector<std::string>& Classes) {
  Bytes F;
  Put(F, "YQSTREAM", 8);
  Put<int32_t>(F, 0);
  // The offset of the class table counts from the start of the file, so it includes the 16 header
  // bytes: 8 of signature and two 4-byte integers. With 100 bytes of objects the table starts at
  // 116.
  Put<int32_t>(F, static_cast<int32_t>(16 + Objects.size()));
  Put(F, Objects.data(), Objects.size());
  Put<int32_t>(F, static_cast<int32_t>(Classes.size()));
  for (size_t I = 0; I < Classes.size(); ++I) {
    Put<uint8_t>(F, static_cast<uint8_t>(Classes[I].size()));
    Put(F, Classes[I].data(), Classes[I].size());
    // The index follows its name, and it is the number that stands before an object in the object
    // bytes. The order of Classes must therefore match the indices the caller wrote there.
    Put<int32_t>(F, static_cast<int32_t>(I));
  }
  return F;
}

// An old-layout point source: no tag, short strings, 20 job flags, no reserved fields.
Bytes OldPointSource(int32_t Number, const std::string& Description, const std::string& Type) {
  // The record is always 680 bytes, since both strings have fixed sizes. Fields are found by
  // position alone, so the order and width of these writes are the layout.
  Bytes B;
  Put<int32_t>(B, Number);
  PutShort(B, Description, 161);
  Put(B, Bytes(95, 0).data(), 95);
  // The stored flags count from zero while jobs count from one: job J is at Flags[J - 1]. Setting
  // the first and the last one shows up a reader that is off by one at either end.
  Bytes Flags(20, 0);
  Flags[0] = 1;   // job 1
  Flags[19] = 1;  // job 20
  Put(B, Flags.data(), 20);
  Put<double>(B, 3.5);   // gain
  Put<double>(B, 12.0);  // delay
  for (int I = 1; I <= 8; ++I) Put<double>(B, I);
  Put<int32_t>(B, 1000);
  Put<int32_t>(B, 7);
  Put<int32_t>(B, 50000);
  Put<float>(B, 4.25f);
  Put<double>(B, 2);
  Put<double>(B, 3);
  Put<double>(B, 1.5);
  Put<double>(B, 45);  // azimuth
  Put<double>(B, 10);  // elevation
  Put<double>(B, 5);   // rotation
  PutShort(B, Type, 256);
  return B;
}

// SavedBase takes the value of RoomBaseName when the fixture is constructed, before SetUp replaces
// it, and TearDown puts it back. TearDown runs before the members are destroyed, so the global no
// longer names the temporary folder when that goes away.
class SourceListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model.Data().RoomBoxMin = {0, 0, 0};
    Model.Data().RoomBoxMax = {20, 12, 8};
    RoomBaseName = Folder / "Hall";
  }
  void TearDown() override { RoomBaseName = SavedBase; }

  // Jobs are used directly as indices into Active. The description keeps its default, "No
  // description", whose 14 characters enter the offsets computed in several tests.
  static std::unique_ptr<TPointSourceObj> Point(int32_t Number, std::initializer_list<int> Jobs) {
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(Number);
    for (int J : Jobs) S->Active[static_cast<size_t>(J)] = true;
    return S;
  }
  static Bytes FileBytes(TFiles Kind) { return telvo::testing::ReadBinaryFile(RoomFileNameOfKind(Kind, 0)); }

  TTempFolder Folder{"telvo-srcl"};
  std::string SavedBase = RoomBaseName;
  TRoomModel Model;
};

// ---- the files -------------------------------------------------------------------------------

TEST_F(SourceListsTest, PointSourceFileHasTheCurrentLayoutAndReadsBackByteForByte) {
  TSourceList List;
  auto S = Point(7, {1, 3});
  S->Description = "Stage";
  S->Gain = -2.5;
  S->EQ[8] = 1.25;
  S->AbsPosition = {2, 3, 1.5};
  List.AddNumberedItem("", std::move(S));
  ASSERT_TRUE(List.Save());

  const Bytes F = FileBytes(TFiles::PcS);
  EXPECT_EQ(Get<int32_t>(F, 16), 0);  // the list's class
  EXPECT_EQ(Get<int32_t>(F, 20), 1);  // its count
  EXPECT_EQ(Get<int32_t>(F, 24), 1);  // the point source's class
  EXPECT_EQ(Get<int32_t>(F, 28), 7);  // Number
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin() + 32));
  EXPECT_EQ(F[32], 0x8E);
  EXPECT_EQ(Get<int32_t>(F, 48), 5);  // "Stage" in UTF-16 units
  // Text starts at 52, after the 16-byte tag at 32 and the length at 48. "Stage" takes 5 * 2 bytes
  // and 95 more bytes follow, which puts Flags at 157.
  const size_t Flags = 52 + 10 + 95;
  EXPECT_EQ(F[Flags], 0xFF);
  EXPECT_EQ(Get<int32_t>(F, Flags + 1), 3);  // the highest active job
  // The flag of job J is at Flags + 4 + J, and true is stored as 0xFF here, not as 1. With three
  // flags the gain starts at Flags + 8; the offsets below hold only for that count.
  EXPECT_EQ(F[Flags + 5], 0xFF);
  EXPECT_EQ(F[Flags + 6], 0x00);
  EXPECT_EQ(F[Flags + 7], 0xFF);
  EXPECT_EQ(Get<double>(F, Flags + 8), -2.5);
  EXPECT_EQ(Get<double>(F, Flags + 8 + 24 + 56), 1.25);        // EQ[8] after the reserved 8
  EXPECT_EQ(Get<float>(F, Flags + 8 + 24 + 64 + 8 + 12), 1.0f);  // MeanFreePath
  // Pos is 277, the x coordinate; y is 8 bytes on. Three coordinates and three angles make 48
  // bytes, then comes the length of the source type.
  const size_t Pos = Flags + 8 + 24 + 64 + 8 + 16;
  EXPECT_EQ(Get<double>(F, Pos + 8), 3.0);
  EXPECT_EQ(Get<int32_t>(F, Pos + 48), 8);  // "Omni.So8"
  // The class table starts right behind the 16 bytes of "Omni.So8", at 345, so no field can follow
  // the source type unnoticed.
  EXPECT_EQ(Get<int32_t>(F, 12), static_cast<int32_t>(Pos + 52 + 16));

  TSourceList Back;
  Back.Read();
  ASSERT_EQ(Back.GetCount(), 1);
  const auto* P = dynamic_cast<TPointSourceObj*>(Back.Source(0));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Description, "Stage");
  EXPECT_TRUE(P->Active[1] && P->Active[3] && !P->Active[2] && !P->Active[4]);
  // Saving what was read and comparing whole files also covers the fields that have no check of
  // their own above.
  ASSERT_TRUE(Back.Save());
  EXPECT_EQ(FileBytes(TFiles::PcS), F);
}

TEST_F(SourceListsTest, JobFlagCountRunsToTheHighestActiveJob) {
  // Job 0 stands for a source without any active job, which must store a count of 0 and no flags.
  // Job 1000 must store 1000 flags, moving the gain from Flags + 5 to Flags + 1005.
  for (const int Job : {0, 1000}) {
    TSourceList List;
    List.AddNumberedItem("", Job ? Point(1, {Job}) : Point(1, {}));
    ASSERT_TRUE(List.Save());
    const Bytes F = FileBytes(TFiles::PcS);
    const size_t Flags = 52 + 2 * 14 + 95;  // "No description"
    EXPECT_EQ(Get<int32_t>(F, Flags + 1), Job);
    EXPECT_EQ(Get<double>(F, Flags + 5 + static_cast<size_t>(Job)), 0.0) << "gain follows";
    TSourceList Back;
    Back.Read();
    EXPECT_EQ(Back.Source(0)->HighestActiveJob(), Job);
  }
}

TEST_F(SourceListsTest, OldLayoutPointSourceReadsAndIsRewrittenInTheCurrentLayout) {
  Bytes Objects;
  Put<int32_t>(Objects, 0);  // TSourceList
  Put<int32_t>(Objects, 1);
  Put<int32_t>(Objects, 1);  // TPointSourceObj
  // The byte E9 is one character in the system code page and must come back as the two UTF-8 bytes
  // of U+00E9. The check relies on a code page that maps it so.
  const Bytes Item = OldPointSource(4, "Pulpit \xE9", "Speaker");
  Put(Objects, Item.data(), Item.size());
  telvo::testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::PcS, 0),
                                 StreamFile(Objects, {"TSourceList", "TPointSourceObj"}));

  TSourceList List;
  List.Read();
  ASSERT_EQ(List.GetCount(), 1);
  const auto* P = dynamic_cast<TPointSourceObj*>(List.Source(0));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Number, 4);
  EXPECT_EQ(P->Description, "Pulpit \u00E9");  // from the system code page
  // Only 20 flags are in the file, so job 21 has to stay inactive after reading.
  EXPECT_TRUE(P->Active[1] && P->Active[20] && !P->Active[2] && !P->Active[21]);
  EXPECT_EQ(P->Gain, 3.5);
  EXPECT_EQ(P->Delay, 12.0);
  EXPECT_EQ(P->EQ[8], 8.0);
  EXPECT_EQ(P->RaysLost, 7);
  EXPECT_EQ(P->MeanFreePath, 4.25f);
  EXPECT_EQ(P->AbsPosition.z, 1.5);
  EXPECT_EQ(P->Rotation, 5.0);
  // The old file holds "Speaker" without an extension; reading adds ".So8".
  EXPECT_EQ(P->SourceType, "Speaker.So8");

  ASSERT_TRUE(List.Save());
  const Bytes F = FileBytes(TFiles::PcS);
  // The tag at offset 32 shows that Save uses the current layout whichever layout the list was
  // read from.
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin() + 32));
  TSourceList Back;
  Back.Read();
  const auto* Q = dynamic_cast<TPointSourceObj*>(Back.Source(0));
  ASSERT_NE(Q, nullptr);
  EXPECT_EQ(Q->Description, P->Description);
  EXPECT_EQ(Q->Active, P->Active);
  EXPECT_EQ(Q->EQ[3], 3.0);
  EXPECT_EQ(Q->SourceType, "Speaker.So8");
}

TEST_F(SourceListsTest, ReceiverFileInBothLayouts) {
  TReceiverList List;
  auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(2);
  R->Description = "Row 5";
  // Layers start out active, so the last of the 95 is switched off to give the file both values.
  R->ActiveInReceiverLayer[94] = false;
  R->AbsPosition = {10, 6, 1.2};
  List.AddNumberedItem("", std::move(R));
  ASSERT_TRUE(List.Save());
  const Bytes F = FileBytes(TFiles::PcR);
  EXPECT_EQ(Get<int32_t>(F, 28), 2);
  EXPECT_EQ(F[32], 0x8E);
  // "Row 5" is 5 UTF-16 units, so the layer bytes start at 62. Here true is stored as 1, unlike
  // the 0xFF of the job flags. The position follows the 95 bytes, with z another 16 bytes on, at
  // 173.
  const size_t Layers = 52 + 10;
  EXPECT_EQ(F[Layers], 1);
  EXPECT_EQ(F[Layers + 94], 0);
  EXPECT_EQ(Get<double>(F, Layers + 95 + 16), 1.2);
  TReceiverList Back;
  Back.Read();
  ASSERT_TRUE(Back.Save());
  EXPECT_EQ(FileBytes(TFiles::PcR), F);

  // The old layout: a 161-byte short string where the tag would be; layer bytes read nonzero.
  Bytes Objects;
  Put<int32_t>(Objects, 0);
  Put<int32_t>(Objects, 1);
  Put<int32_t>(Objects, 1);
  Put<int32_t>(Objects, 9);
  PutShort(Objects, "Balcony", 161);
  Bytes L(95, 0);
  // The value 2 is neither 1 nor 0xFF, so a reader that compares with one particular true value
  // would fail.
  L[0] = 2;
  Put(Objects, L.data(), 95);
  Put<double>(Objects, 1);
  Put<double>(Objects, 2);
  Put<double>(Objects, 3);
  telvo::testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::PcR, 0),
                                 StreamFile(Objects, {"TReceiverList", "TReceiverPositionObj"}));
  TReceiverList Old;
  Old.Read();
  ASSERT_EQ(Old.GetCount(), 1);
  const auto* O = Old.Receiver(0);
  EXPECT_EQ(O->Description, "Balcony");
  EXPECT_TRUE(O->ActiveInReceiverLayer[0]);
  EXPECT_FALSE(O->ActiveInReceiverLayer[1]);
  EXPECT_EQ(O->AbsPosition.z, 3.0);
}

TEST_F(SourceListsTest, EveryKindOfSourceRoundTripsWithoutLoss) {
  TSourceList List;
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(1);
  Line->Length = 4.5;
  Line->RadiationType = rtSpherical;
  Line->_3Bytes = {1, 2, 3};
  auto Surface = TNumberedItemObj::createNew<TSurfaceSourceObj>(2);
  Surface->SurfaceNo = 6;
  Surface->NormalInverted = true;
  auto Multi = TNumberedItemObj::createNew<TMultiSurfaceSourceObj>(3);
  Multi->MultiSurfaces = {{2, orientInverted}, {5, OrientBoth}};
  Multi->NumberOfSurfaces = 2;
  auto Array = TNumberedItemObj::createNew<TArraySourceObj>(4);
  Array->BeamSteeredArray = true;
  Array->DummyImportFileDescription = "steer.txt";
  Array->NumberOfSubBands = 2;
  Array->ArrayTransducerArray[0].Filter.assign(20, {0.5f, -0.25f});
  // Passing -1 appends a transducer. It has to come before the lines that touch element 1, which
  // does not exist until then.
  Array->AddTransducer(-1);
  Array->ArrayTransducerArray[1].SourceType = "Horn.So8";
  Array->ArrayTransducerArray[1].EQ[2] = -3;
  Array->CoordSysOffSet = {0.1, 0.2, 0.3};
  List.AddNumberedItem("", std::move(Line));
  List.AddNumberedItem("", std::move(Surface));
  List.AddNumberedItem("", std::move(Multi));
  List.AddNumberedItem("", std::move(Array));
  ASSERT_TRUE(List.Save());
  const Bytes F = FileBytes(TFiles::PcS);

  TSourceList Back;
  Back.Read();
  ASSERT_EQ(Back.GetCount(), 4);
  const auto* L = dynamic_cast<TLineSourceObj*>(Back.Source(0));
  const auto* S = dynamic_cast<TSurfaceSourceObj*>(Back.Source(1));
  const auto* M = dynamic_cast<TMultiSurfaceSourceObj*>(Back.Source(2));
  const auto* A = dynamic_cast<TArraySourceObj*>(Back.Source(3));
  // A cast gives null when an object came back as another kind, so this also checks that the class
  // table leads each record to its own class.
  ASSERT_TRUE(L && S && M && A);
  EXPECT_EQ(L->Length, 4.5);
  EXPECT_EQ(L->RadiationType, rtSpherical);
  EXPECT_EQ(L->_3Bytes[2], 3);
  EXPECT_EQ(S->SurfaceNo, 6);
  EXPECT_TRUE(S->NormalInverted);
  ASSERT_EQ(M->MultiSurfaces.size(), 2u);
  EXPECT_EQ(M->MultiSurfaces[1].SurfaceNo, 5);
  EXPECT_EQ(M->MultiSurfaces[1].NormalOrientation, OrientBoth);
  ASSERT_EQ(A->NumberOfTransducers, 2);
  EXPECT_EQ(A->DummyImportFileDescription, "steer.txt");
  EXPECT_EQ(A->ArrayTransducerArray[0].Filter[19].Im, -0.25f);
  EXPECT_EQ(A->ArrayTransducerArray[1].SourceType, "Horn.So8");
  EXPECT_EQ(A->ArrayTransducerArray[1].EQ[2], -3.0f);
  EXPECT_EQ(A->ArrayTransducerArray[1].Position.z, -1.0) << "the copy goes one metre below";
  ASSERT_TRUE(Back.Save());
  EXPECT_EQ(FileBytes(TFiles::PcS), F);
  // Index 2 is the multi-surface source. The text must start at column 58, counted from zero,
  // because the description is laid out in fixed columns.
  EXPECT_EQ(List.GetDescriptionString(2).find("MSurf:"), 58u);
}

TEST_F(SourceListsTest, ArrayWithoutFiltersStoresNoneAndReadsFlatOnes) {
  TArraySourceObj A;
  // With a single transducer there is no spacing to continue, so the first copy goes to -1. The
  // second continues the step from 0 to -1 and lands at -2.
  A.AddTransducer(-1);
  A.AddTransducer(-1);
  EXPECT_EQ(A.ArrayTransducerArray[2].Position.z, -2.0) << "the spacing of the last two goes on";
  // An index instead of -1 puts a copy beside that transducer: the heights 0, -1, -2 gain a second
  // -1 at index 2.
  A.AddTransducer(1);
  EXPECT_EQ(A.NumberOfTransducers, 4);
  EXPECT_EQ(A.ArrayTransducerArray[1].Position.z, -1.0);
  EXPECT_EQ(A.ArrayTransducerArray[2].Position.z, -1.0);

  TSourceList List;
  auto Item = TNumberedItemObj::createNew<TArraySourceObj>(1);
  Item->ArrayTransducerArray[0].Filter.assign(60, {9, 9});  // not stored: no filter flag
  List.AddNumberedItem("", std::move(Item));
  ASSERT_TRUE(List.Save());
  TSourceList Back;
  Back.Read();
  const auto* B = dynamic_cast<TArraySourceObj*>(Back.Source(0));
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(B->ArrayTransducerArray[0].Filter.size(), 60u);
  // The value 9 must not survive. What comes back is a flat filter of 60 entries whose real part
  // is the square root of 1/6, about 0.408.
  EXPECT_FLOAT_EQ(B->ArrayTransducerArray[0].Filter[0].Re, std::sqrt(1.0f / 6));
}

TEST_F(SourceListsTest, DamagedFileRaisesAndIsLeftAsItWas) {
  TSourceList List;
  List.AddNumberedItem("", Point(1, {1}));
  List.AddNumberedItem("", Point(2, {2}));
  ASSERT_TRUE(List.Save());
  Bytes F = FileBytes(TFiles::PcS);
  // Cut the second source short: the class table then starts inside it.
  const int32_t TableAt = Get<int32_t>(F, 12);
  // The 40 bytes just before the class table are dropped and the table is moved up behind the
  // rest. The two sources end at 361 and 699, so the cut at 659 falls inside the second. The table
  // offset at byte 12 is corrected as well, so that only the object data is damaged and the header
  // still leads to a valid table.
  Bytes Cut(F.begin(), F.begin() + TableAt - 40);
  Cut.insert(Cut.end(), F.begin() + TableAt, F.end());
  const int32_t NewTable = TableAt - 40;
  std::memcpy(Cut.data() + 12, &NewTable, 4);
  telvo::testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::PcS, 0), Cut);

  TSourceList Back;
  EXPECT_THROW(Back.Read(), std::exception);
  // The first source is complete in the file, yet it must not stay in the list: a failed read
  // leaves the list empty.
  EXPECT_EQ(Back.GetCount(), 0);
  EXPECT_EQ(FileBytes(TFiles::PcS), Cut);

  // A job count beyond the last job.
  Bytes Wide = F;
  // This is the first source: 28 bytes of "No description" and the 95 bytes after it put Flags at
  // 175. The count behind it, 1 until now, becomes 5000.
  const size_t Flags = 52 + 28 + 95;
  const int32_t Huge = 5000;
  std::memcpy(Wide.data() + Flags + 1, &Huge, 4);
  telvo::testing::WriteBinaryFile(RoomFileNameOfKind(TFiles::PcS, 0), Wide);
  // The same list is read again after its earlier failure, and this time the exact exception type
  // matters.
  EXPECT_THROW(Back.Read(), EyqObjStream);
}

TEST_F(SourceListsTest, SaveWithoutRoomNameWritesNothing) {
  TMessageRecorder::Scope Recorder;
  const auto Before = std::filesystem::current_path();
  // With an empty base name a file written by mistake would have a relative path. Working inside
  // the empty folder makes it show up in the is_empty check below.
  std::filesystem::current_path(Folder.Path());
  RoomBaseName.clear();
  TSourceList Sources;
  Sources.AddNumberedItem("", Point(1, {}));
  TReceiverList Receivers;
  EXPECT_FALSE(Sources.Save());
  EXPECT_FALSE(Receivers.Save());
  // The old directory is restored before the checks, so the temporary folder is not the current
  // directory when it is removed.
  std::filesystem::current_path(Before);
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
  // Only the source list reports the missing name; the receiver list returns false without a
  // message.
  EXPECT_EQ(Recorder->Texts(),
            std::vector<std::string>{"Debug Error, trying to save source file when FileName is empty!"});
}

// ---- numbers and jobs ------------------------------------------------------------------------

TEST_F(SourceListsTest, NewItemsTakeTheLowestFreeNumberInOrder) {
  struct TCase {
    std::vector<int32_t> Numbers;
    int32_t Expected;
    int At;
  };
  // For {1, 2, 4} the gap gives 3, which belongs at index 2, between 2 and 4. Without a gap the
  // number after the last is taken, and an empty list starts at 1.
  for (const TCase& C : {TCase{{1, 2, 4}, 3, 2}, TCase{{2, 3}, 1, 0}, TCase{{1, 2, 3}, 4, 3},
                         TCase{{}, 1, 0}}) {
    TReceiverList List;
    for (const int32_t N : C.Numbers)
      List.Add(TNumberedItemObj::createNew<TReceiverPositionObj>(N).release());
    int32_t Number = 0;
    EXPECT_TRUE(List.GetUserNumberToAdd(Number));
    EXPECT_EQ(Number, C.Expected);
    // AddNumberedItem has to find the place by number; the Add calls above simply keep the order
    // given.
    List.AddNumberedItem("", TNumberedItemObj::createNew<TReceiverPositionObj>(Number));
    EXPECT_EQ(List.GetItemNo(Number), C.At);
  }
}

TEST_F(SourceListsTest, JobNoQueries) {
  TSourceList List;
  List.AddNumberedItem("", Point(1, {1, 2}));
  List.AddNumberedItem("", Point(2, {2}));
  // Number 4 sits at index 2, so results that give numbers can be told apart from results that
  // give indices.
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(4);
  Line->Active[2] = Line->Active[3] = true;
  List.AddNumberedItem("", std::move(Line));

  struct TCase {
    int32_t JobNo;
    std::array<bool, 3> Active;
    int Count, PointCount, First;
    std::string Text;
  };
  // A job number of zero or below picks the single source at index -JobNo: 0 is index 0, and -2 is
  // index 2, which has number 4. These cases and AllSourcesJob count no sources, though IsActive
  // and FirstActiveSource do answer for them. First is an index, with -1 for none, while the text
  // lists source numbers.
  const TCase Cases[] = {
      {AllSourcesJob, {true, true, true}, 0, 0, 0, "Active source:1, 2, 4."},
      {1, {true, false, false}, 1, 1, 0, "Active source:1."},
      {2, {true, true, true}, 3, 2, 0, "Active source:1, 2, 4."},
      {3, {false, false, true}, 1, 0, 2, "Active source:4."},
      {4, {false, false, false}, 0, 0, -1, "Active source: none."},
      {0, {true, false, false}, 0, 0, 0, "Active source:1."},
      {-2, {false, false, true}, 0, 0, 2, "Active source:4."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.JobNo);
    for (int I = 0; I < 3; ++I) EXPECT_EQ(List.IsActive(C.JobNo, I), C.Active[I]) << I;
    EXPECT_EQ(List.ActiveSourcesThisJob(C.JobNo), C.Count);
    EXPECT_EQ(List.ActivePointSourcesThisJob(C.JobNo), C.PointCount);
    EXPECT_EQ(List.FirstActiveSource(C.JobNo), C.First);
    EXPECT_EQ(List.ActiveSourcesThisJobString(C.JobNo), C.Text);
  }
  EXPECT_TRUE(List.IsAnActivePointSource(AllSourcesJob, 1));
  EXPECT_FALSE(List.IsAnActivePointSource(AllSourcesJob, 2));
  EXPECT_TRUE(List.ThisIsTheOnlyActiveSource(3, 2));
  EXPECT_FALSE(List.ThisIsTheOnlyActiveSource(2, 2));
  EXPECT_EQ(List.PointSourcesThisJob(), 2);

  // Nothing is traced yet: every active source still wants its ray-strike file.
  EXPECT_TRUE(List.AnyThingToTraceThisJob(3));
  EXPECT_FALSE(List.AnyThingToTraceThisJob(4));
  std::vector<int32_t> ToTrace;
  EXPECT_TRUE(List.ListOfSourcesToTraceForListOfJobs({AllSourcesJob}, ToTrace));
  // The results are indices. AllSourcesJob yields the two point sources but not the line source,
  // which is listed below through its job 3.
  EXPECT_EQ(ToTrace, (std::vector<int32_t>{0, 1}));
  ToTrace.clear();
  EXPECT_TRUE(List.ListOfSourcesToTraceForListOfJobs({1, 3}, ToTrace));
  EXPECT_EQ(ToTrace, (std::vector<int32_t>{0, 2}));

  TFreqArr Sum{};
  float Total = 0;
  // Job 4 has no active source, so -999 stands for "no level" in the result, the band sums and the
  // total.
  EXPECT_EQ(List.dBAThisJob(4, Sum, Total), -999.0f);
  EXPECT_EQ(Sum[5], -999.0);
  EXPECT_EQ(Total, -999.0f);
  EXPECT_FALSE(TSourceList().DirectivityAssignedAndInsideRoom(1));
}

TEST_F(SourceListsTest, OnlyActiveSourceOfATypeMustBeTheJobsOnlySource) {
  TSourceList List;
  auto Omni = Point(1, {1, 2, 3});
  Omni->SourceType = "Omni.dir";
  Omni->Power.Fill(90);
  List.AddNumberedItem("", std::move(Omni));
  auto Other = Point(2, {3});
  Other->SourceType = "Speaker.dir";
  List.AddNumberedItem("", std::move(Other));
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(4);
  Line->Active[2] = true;
  List.AddNumberedItem("", std::move(Line));
  // Job 1: the omni source alone; job 2: with a line source; job 3: with another point source.
  for (const auto& [JobNo, Expected] : {std::pair{1, true}, {2, false}, {3, false}}) {
    TFreqArr Power{};
    // "omni" must match "Omni.dir", so case and extension do not count. Power is filled in only on
    // success and otherwise keeps the zeros it was given.
    EXPECT_EQ(List.IsOnlyActivePointSourceSourceThisType(JobNo, Power, "omni"), Expected) << JobNo;
    EXPECT_EQ(Power[1], Expected ? 90 : 0) << JobNo;
  }
}

TEST_F(SourceListsTest, SchroederFrequencyIncludesTheAirAsTheQuickEstimateDoes) {
  TRoomData& D = Model.Data();
  // This is the surface of the 20 x 12 x 8 box: 2 * (240 + 160 + 96) = 992. Together with the mean
  // free path it fixes the volume.
  D.TotalWallArea = 992;
  D.SpeedOfSound = 343;
  for (int B = 1; B <= 8; ++B) {
    D.MeanAbsorption[B] = 0.2f;
    D.AirAttenuation[B] = 0;
  }
  D.AirAttenuation[8] = -0.0043f;  // 0.043 dB/m at 8 kHz
  D.MeanAbsorption[8] = 0.02f;     // so that 8 kHz gives the longest time
  TSourceList List;
  auto S = Point(1, {5});
  S->MeanFreePath = 7.7419355f;  // 4 V / S of the 20 x 12 x 8 hall
  List.AddNumberedItem("", std::move(S));
  List.AddNumberedItem("", Point(2, {}));  // not in the job: its longer path does not count

  const double V = 7.7419355 * 992 / 4;                  // 1920 m3
  const double T0 = 55.2 * V / (343 * 992 * 0.02);       // 15.58 s
  const double m = 10 * 0.0043 / 4.343;                  // energy attenuation per metre
  const double T = 1 / (m * 343 / 13.8 + 1 / T0);        // 3.22 s
  EXPECT_NEAR(List.FindApproximateSchroederFrequency(5), 2000 * std::sqrt(T / V), 0.05);
  // Leaving out the air would keep the time near 15.6 s and give about 180 Hz, so the fixed number
  // also guards against an error shared by the formula above and the code.
  EXPECT_NEAR(List.FindApproximateSchroederFrequency(5), 81.94, 0.01);
}

}  // namespace

// ---- emitters ------------------------------------------------------------------------------------

TEST_F(SourceListsTest, APointSourceEmitsFromItsPositionInsideTheRoom) {
  // The corner is moved away from zero so that the shift shows: (4, 5, 6) less (1, 2, 3) gives 3
  // on all three axes.
  RoomData->RoomBoxMin = {1, 2, 3};
  auto S = Point(1, {1});
  S->AbsPosition = {4, 5, 6};
  for (const bool Random : {false, true}) {
    // Both kinds of emitter must start at the same point and give a direction of unit length.
    const std::unique_ptr<TAbstractSendObj> Emitter =
        Random ? S->CreateRandomSendDirObj() : S->CreateSendDirObj(100);
    ASSERT_NE(Emitter, nullptr);
    TPt3D Start, Dir, Normal;
    bool Diffuse = false;
    int32_t Origin = 0;
    ASSERT_TRUE(Emitter->GetNext(Start, Dir, Normal, Diffuse, Origin));
    EXPECT_DOUBLE_EQ(Start.x, 3);  // relative to the room box
    EXPECT_DOUBLE_EQ(Start.y, 3);
    EXPECT_DOUBLE_EQ(Start.z, 3);
    EXPECT_NEAR(std::sqrt(Dir.x * Dir.x + Dir.y * Dir.y + Dir.z * Dir.z), 1.0, 1e-6) << Random;
  }
}
