// The transducer table of the array source editor: ordering by height, the row commands, the
// cells, the files offered and the closing question.

#include "sources/ArrayTransducerTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;

namespace {

// The tests build small arrays here, at given heights and named T1, T2 and so on in the order of
// the arguments, then apply the table's functions and inspect the transducers directly. Rows of
// the table count from 1, with row 0 as the header, while SortTransducers and
// FirstTransducerWithoutFile use the array's own index from 0, so row 2 is entry 1. Commands that
// add, insert or delete return the row to mark next, and those that paste or set a cell return
// whether anything was changed.
std::unique_ptr<TArraySourceObj> At(TArrayCoordSys System, std::initializer_list<double> Heights) {
  auto P = std::make_unique<TArraySourceObj>();
  TArraySourceObj& A = *P;
  // A new array already holds one transducer, which would otherwise come before T1.
  A.RemoveAllTransducers();
  int i = 0;
  for (double z : Heights) {
    TArrayTransducer T = A.DefaultTransducer();
    T.Description = "T" + std::to_string(++i);
    T.Position = {0, 0, z};
    A.ArrayTransducerArray.push_back(T);
  }
  // The count is a field of its own beside the vector, so it has to be brought into line once all
  // transducers are in.
  A.NumberOfTransducers = static_cast<int32_t>(A.ArrayTransducerArray.size());
  A.ArrayCoordSys = System;
  return P;
}

std::vector<double> Heights(const TArraySourceObj& A) {
  std::vector<double> Z;
  for (const TArrayTransducer& T : A.ArrayTransducerArray) Z.push_back(T.Position.z);
  return Z;
}

TEST(ArrayTransducerTable, OrdersTopFirstAndRecomputesHeights) {
  auto StandingPtr = At(aStanding, {-2, 0, -1});
  TArraySourceObj& Standing = *StandingPtr;
  // The selected transducer (T1 at -2) is followed through the re-ordering.
  EXPECT_EQ(SortTransducers(Standing, 0), 2);
  // Ordered from the top the heights are 0, -1, -2; a standing array has its lowest transducer at
  // 0, so 2 is added to each.
  EXPECT_EQ(Heights(Standing), (std::vector<double>{2, 1, 0}));
  EXPECT_EQ(Standing.ArrayTransducerArray[0].Description, "T2");

  auto HangingPtr = At(ahanging, {0, -1, -2});
  TArraySourceObj& Hanging = *HangingPtr;
  EXPECT_EQ(SortTransducers(Hanging, 1), 1);
  EXPECT_EQ(Heights(Hanging), (std::vector<double>{0, -1, -2}));

  auto ShiftedPtr = At(ahanging, {-5, 3, 1});
  TArraySourceObj& Shifted = *ShiftedPtr;
  SortTransducers(Shifted, -1);
  // Ordered from the top the heights are 3, 1, -5; a hanging array has its highest at 0, so 3 is
  // taken from each. The -1 passed above means that no transducer is selected.
  EXPECT_EQ(Heights(Shifted), (std::vector<double>{0, -2, -8}));

  // Absolute co-ordinates and single transducers stay as they are.
  auto AbsolutePtr = At(aAbsolute, {-2, 0, -1});
  TArraySourceObj& Absolute = *AbsolutePtr;
  EXPECT_EQ(SortTransducers(Absolute, 1), 1);
  EXPECT_EQ(Heights(Absolute), (std::vector<double>{-2, 0, -1}));
}

TEST(ArrayTransducerTable, RowCommands) {
  auto APtr = At(ahanging, {0});
  TArraySourceObj& A = *APtr;
  // Deleting the only transducer leaves the default one.
  A.ArrayTransducerArray[0].SourceType = "Box.So8";
  EXPECT_EQ(DeleteTransducerRow(A, 1), 1);
  ASSERT_EQ(A.ArrayTransducerArray.size(), 1u);
  EXPECT_EQ(A.ArrayTransducerArray[0].SourceType, "Omni.So8");
  EXPECT_EQ(A.ArrayTransducerArray[0].Description, "No description");

  // Appending continues the spacing; standing arrays grow at the top.
  EXPECT_EQ(AddTransducerRow(A), 2);
  EXPECT_EQ(AddTransducerRow(A), 3);
  // A lone transducer gives no spacing to continue, so the first one added hangs 1 below it, and
  // the next repeats that step.
  EXPECT_EQ(Heights(A), (std::vector<double>{0, -1, -2}));
  A.ArrayCoordSys = aStanding;
  EXPECT_EQ(AddTransducerRow(A), 1);
  EXPECT_EQ(A.NumberOfTransducers, 4);
  EXPECT_EQ(InsertTransducerRow(A, 3), 3);
  EXPECT_EQ(A.NumberOfTransducers, 5);
  // The mark moves to the row above the deleted one, but deleting row 1 leaves it on row 1, since
  // row 0 is the header.
  EXPECT_EQ(DeleteTransducerRow(A, 3), 2);
  EXPECT_EQ(DeleteTransducerRow(A, 1), 1);

  // Paste column "Eq63" copies 63 Hz only; onto the marked row itself nothing happens.
  auto PPtr = At(ahanging, {0, -1});
  TArraySourceObj& P = *PPtr;
  // EQ is indexed from 1 to 8 by band. Giving each band its own number reveals a copy that takes a
  // neighbouring band.
  for (int b = 1; b <= 8; ++b) P.ArrayTransducerArray[0].EQ[b] = static_cast<float>(b);
  P.ArrayTransducerArray[0].Gain = 7;
  EXPECT_TRUE(PasteTransducerColumn(P, 1, 2, tcEq63));
  EXPECT_EQ(P.ArrayTransducerArray[1].EQ[1], 1);
  for (int b = 2; b <= 8; ++b) EXPECT_EQ(P.ArrayTransducerArray[1].EQ[b], 0) << b;
  EXPECT_EQ(P.ArrayTransducerArray[1].Gain, 0);
  EXPECT_FALSE(PasteTransducerColumn(P, 2, 2, tcGain));
  // The number and part columns cannot be pasted, even between two different rows.
  EXPECT_FALSE(PasteTransducerColumn(P, 1, 2, tcNumber));
  EXPECT_FALSE(PasteTransducerColumn(P, 1, 2, tcPart));
  EXPECT_FALSE(PasteTransducerRow(P, 1, 1));
  // A source row of -1 stands for nothing copied yet.
  EXPECT_FALSE(PasteTransducerRow(P, -1, 1));
  EXPECT_TRUE(PasteTransducerRow(P, 1, 2));
  EXPECT_EQ(P.ArrayTransducerArray[1].Gain, 7);
  EXPECT_EQ(P.ArrayTransducerArray[1].Description, "T1");
  // A pasted row takes over the contents but not the identity: two transducers must not end up
  // with the same GUID.
  EXPECT_NE(std::memcmp(&P.ArrayTransducerArray[0].GUID, &P.ArrayTransducerArray[1].GUID, sizeof(TGUID)), 0);

  ScaleTransducers(P, 2);
  // Row 2 hung at -1 and would be at -2 after doubling; 0 shows that pasting the row brought the
  // height of row 1 along.
  EXPECT_EQ(P.ArrayTransducerArray[1].Position.z, 0);
  ScaleTransducers(A, 0.5);
  EXPECT_EQ(Heights(A).back(), A.ArrayTransducerArray.back().Position.z);
}

TEST(ArrayTransducerTable, CellsTakePointOrCommaAndIgnoreEqualValues) {
  auto APtr = At(ahanging, {0, -1});
  TArraySourceObj& A = *APtr;
  double V = 0;
  EXPECT_TRUE(ParseDecimal("1,25", V));
  EXPECT_EQ(V, 1.25);
  EXPECT_TRUE(ParseDecimal(" -0.5 ", V));
  EXPECT_EQ(V, -0.5);
  // One comma is read as the decimal separator, but a second one makes the text no number.
  EXPECT_FALSE(ParseDecimal("1,2,3", V));
  EXPECT_FALSE(ParseDecimal("abc", V));

  EXPECT_TRUE(SetTransducerCell(A, 1, tcGain, "3,5"));
  EXPECT_EQ(A.ArrayTransducerArray[0].Gain, 3.5);
  // The cell already holds 3.5 from the entry with a comma. Values are compared as numbers, not as
  // text, so this is no change.
  EXPECT_FALSE(SetTransducerCell(A, 1, tcGain, "3.5"));
  EXPECT_FALSE(SetTransducerCell(A, 1, tcGain, "x"));
  EXPECT_TRUE(SetTransducerCell(A, 2, tcAzimuth, "500"));  // limited to the column's range
  EXPECT_EQ(A.ArrayTransducerArray[1].Azimuth, 180);
  // The eight band columns follow tcEq63 in order, so an offset of 7 reaches the last band, EQ[8].
  EXPECT_TRUE(SetTransducerCell(A, 2, tcEq63 + 7, "-3.25"));
  EXPECT_EQ(A.ArrayTransducerArray[1].EQ[8], -3.25f);
  EXPECT_EQ(TransducerCellText(A, 2, tcEq63 + 7), "-3.25");
  EXPECT_TRUE(SetTransducerCell(A, 1, tcX, "1.5"));
  EXPECT_EQ(A.ArrayTransducerArray[0].Position.x, 1.5);
  EXPECT_TRUE(SetTransducerCell(A, 1, tcSubPath, "Boxes"));
  // Folder and file share one string. Setting the folder cell replaces only the leading part and
  // supplies the backslash, and the file name stays.
  EXPECT_EQ(A.ArrayTransducerArray[0].SourceType, "Boxes\\Omni.So8");
  EXPECT_EQ(TransducerCellText(A, 1, tcSubPath), "Boxes\\");
  EXPECT_EQ(TransducerCellText(A, 1, tcDirectivity), "Omni.So8");
  EXPECT_EQ(TransducerCellText(A, 1, tcPart), "(1/1)");
  EXPECT_FALSE(SetTransducerCell(A, 0, tcGain, "1"));  // header row
  EXPECT_FALSE(SetTransducerCell(A, 3, tcGain, "1"));  // no such transducer
}

TEST(ArrayTransducerTable, FileListAdmitsKindsBySize) {
  telvo::testing::TTempFolder Dir("telvo-transducers");
  // The files hold nothing but zero bytes, because the list goes by extension and size and does
  // not need valid contents.
  const auto Make = [&Dir](const std::string& Name, size_t Size) {
    std::ofstream(Dir / Name, std::ios::binary) << std::string(Size, '\0');
  };
  Make("Box10.So8", 22576);
  Make("Box9.So8", 22576);
  // One byte less than the 22576 of the two admitted So8 files, which is enough to be left out.
  // Notes.txt has the right size but the wrong extension.
  Make("Short.So8", 22575);
  Make("Big.CF2", 334032);
  Make("Small.CF1", 100);
  Make("Tab.SoCF1Tab", 33888);
  Make("Notes.txt", 22576);
  // Digits are ordered by their value: Box9 comes before Box10, where a plain character comparison
  // would put Box10 first.
  EXPECT_EQ(ListTransducerFiles(Dir.Path(), {}),
            (std::vector<std::string>{"Big.CF2", "Box9.So8", "Box10.So8", "Tab.SoCF1Tab"}));
  EXPECT_EQ(ListTransducerFiles(Dir.Path(), {true, true, false}),
            (std::vector<std::string>{"Box9.So8", "Box10.So8", "Tab.SoCF1Tab"}));
  EXPECT_EQ(ListTransducerFiles(Dir.Path(), {false, false, true}), (std::vector<std::string>{"Big.CF2"}));

  SetupStrings.DirectivityDirectory = Dir.Path();
  auto APtr = At(ahanging, {0, -1});
  TArraySourceObj& A = *APtr;
  A.ArrayTransducerArray[0].SourceType = "Box9.So8";
  A.ArrayTransducerArray[1].SourceType = "Tab.SoCF1Tab";
  EXPECT_EQ(TransducerCellWarning(A, 1, tcDirectivity), TCellWarning::None);
  EXPECT_EQ(TransducerCellWarning(A, 2, tcDirectivity), TCellWarning::Table);
  EXPECT_EQ(FirstTransducerWithoutFile(A), -1);
  EXPECT_FALSE(CLFViewerOffered(A, 1));
  EXPECT_TRUE(CLFViewerOffered(A, 2));
  // A new file that carries no CF2 filter shows part 1 of 1.
  A.ArrayTransducerArray[1].CLFPartMax = 4;
  EXPECT_TRUE(SetTransducerCell(A, 2, tcDirectivity, "Big.CF2"));
  EXPECT_EQ(TransducerCellText(A, 2, tcPart), "(1/1)");
  A.ArrayTransducerArray[1].SourceType = "Gone.So8";
  EXPECT_EQ(TransducerCellWarning(A, 2, tcDirectivity), TCellWarning::Missing);
  EXPECT_EQ(FirstTransducerWithoutFile(A), 1);
  A.ArrayTransducerArray[1].SourceType = "Nowhere\\Gone.So8";
  // Here the folder itself is missing, so the folder cell carries the warning; row 1 names no
  // folder and has none.
  EXPECT_EQ(TransducerCellWarning(A, 2, tcSubPath), TCellWarning::Missing);
  EXPECT_EQ(TransducerCellWarning(A, 1, tcSubPath), TCellWarning::None);
}

TEST(ArrayTransducerTable, ClosingQuestionFollowsWhatChanged) {
  const auto StoredPtr = At(ahanging, {0, -1});
  TArraySourceObj& Stored = *StoredPtr;
  // Each case makes one edit, and the result tells how far it reaches. Names need storing only,
  // and so does another folder while the file name remains Omni.So8, but a different file name
  // counts as Other. Moving the array has its own class, whereas turning it or shifting its offset
  // does not. Even a reserved byte counts as a change.
  struct {
    const char* Name;
    std::function<void(TArraySourceObj&)> Edit;
    TPointSourceChange Expected;
  } const Cases[] = {
      {"unchanged", [](TArraySourceObj&) {}, TPointSourceChange::None},
      {"transducer renamed", [](TArraySourceObj& A) { A.ArrayTransducerArray[1].Description = "New"; },
       TPointSourceChange::StoreOnly},
      {"transducer folder", [](TArraySourceObj& A) { A.ArrayTransducerArray[1].SourceType = "Sub\\Omni.So8"; },
       TPointSourceChange::StoreOnly},
      {"array renamed", [](TArraySourceObj& A) { A.Description = "New"; }, TPointSourceChange::StoreOnly},
      {"moved", [](TArraySourceObj& A) { A.AbsPosition.x += 1; }, TPointSourceChange::Position},
      {"turned", [](TArraySourceObj& A) { A.Azimuth = 30; }, TPointSourceChange::Other},
      {"offset", [](TArraySourceObj& A) { A.CoordSysOffSet.z = 1; }, TPointSourceChange::Other},
      {"system", [](TArraySourceObj& A) { A.ArrayCoordSys = aStanding; }, TPointSourceChange::Other},
      {"transducer gain", [](TArraySourceObj& A) { A.ArrayTransducerArray[0].Gain = 1; }, TPointSourceChange::Other},
      {"transducer file", [](TArraySourceObj& A) { A.ArrayTransducerArray[0].SourceType = "Box.So8"; },
       TPointSourceChange::Other},
      {"filter", [](TArraySourceObj& A) { A.ArrayTransducerArray[0].Filter[3].Im = 1; }, TPointSourceChange::Other},
      {"reserved bytes", [](TArraySourceObj& A) { A.ArrayTransducerArray[0].DummyData[193] = 1; },
       TPointSourceChange::Other},
      {"one more", [](TArraySourceObj& A) { A.AddTransducer(-1); }, TPointSourceChange::Other},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TArraySourceObj Edited;
    // A fresh copy for each case keeps the edits from adding up. The "unchanged" case also guards
    // Assign: a compared field it failed to copy could show up as a change.
    Edited.Assign(Stored);
    C.Edit(Edited);
    EXPECT_EQ(ClassifyArraySourceChange(Stored, Edited), C.Expected);
  }
}

}  // namespace
