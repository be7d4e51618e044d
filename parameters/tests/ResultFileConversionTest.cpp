/*
 * Checks the conversion of old binary result records, first one record at a time and then with
 * whole files on disk. The helpers lay out old records byte by byte, with values that mostly tell
 * their row and band, so a converted number can be traced to its source. The file tests point the
 * global RoomBaseName at a temporary folder, write old files, call ConvertOldResultFiles and look
 * at which old and new files are left. One of them reads the new files back through the project's
 * own readers.
 */
#include "parameters/ResultFileConversion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/tests/DefinitionsFixture.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::ConcatBytes;

// An old 364-byte point record: row r, band b holds r + b / 10; SPL(A) and STI as given; the
// three facts set to the old bytes 361 = 1, 362 = 0, 363 = 1.
std::vector<uint8_t> OldPointRecord(float SplA, float Sti, float MissingEdt1k = 0) {
  std::vector<uint8_t> R(OldPointRecordSize, 0);
  // Eleven rows of eight 4-byte floats fill bytes 0 to 351, so the single values start at 352. Row
  // 3, band 2 lies at (3 * 8 + 2) * 4 = 104 and holds 3.2.
  for (int Row = 0; Row < OldResultRows; ++Row)
    for (int B = 0; B < 8; ++B)
      PutLittleEndian<float>(R.data() + (Row * 8 + B) * 4, static_cast<float>(Row + B / 10.0));
  if (MissingEdt1k != 0) PutLittleEndian<float>(R.data() + 4 * 4, MissingEdt1k);
  PutLittleEndian<float>(R.data() + 352, SplA);
  PutLittleEndian<float>(R.data() + 356, Sti);
  R[361] = 1;
  R[363] = 1;
  return R;
}

// An old 180-byte grid record: every row's value 1.5 at scale, SPL(A) 65.0, STI 0.5.
std::vector<uint8_t> OldGridRecord() {
  // One divisor per row for the stored 16-bit integers. Row 0 stores 1.5 * 1000 = 1500 and reads
  // back as 1.5; the other rows store the divisor itself and read back as 1.
  static constexpr std::array<int, 11> Scales = {1000, 1000, 10,    100,   20000, 10,
                                                 20000, 100, 20000, 20000, 10};
  std::vector<uint8_t> R(OldGridRecordSize, 0);
  for (int Row = 0; Row < OldResultRows; ++Row)
    for (int B = 0; B < 8; ++B)
      PutLittleEndian<int16_t>(R.data() + (Row * 8 + B) * 2,
                               static_cast<int16_t>(Row == 0 ? 1.5 * Scales[0] : Scales[Row]));
  // The rows take 11 * 8 * 2 = 176 bytes. SPL(A) is kept in tenths, so 650 is 65.0, and STI in
  // steps of 1/2000, so 1000 is 0.5.
  PutLittleEndian<int16_t>(R.data() + 176, 650);
  PutLittleEndian<int16_t>(R.data() + 178, 1000);
  return R;
}

// A measured record of one receiver. The float rows begin at byte 5, unaligned, so they must be
// written bytewise and not through a float pointer. Row r holds r + 0.25, which prints exactly
// with four decimals.
std::vector<uint8_t> OldMeasuredRecord(int32_t Receiver, float Sti) {
  std::vector<uint8_t> R(OldMeasuredRecordSize, 0);
  PutLittleEndian<int32_t>(R.data(), Receiver);
  for (int Row = 0; Row < 10; ++Row)
    for (int B = 0; B < 8; ++B)
      PutLittleEndian<float>(R.data() + 5 + (Row * 8 + B) * 4, static_cast<float>(Row + 0.25));
  PutLittleEndian<float>(R.data() + 5 + 4 * 4, -1e20f);  // EDT at 1000 Hz not measured
  // Ten rows of 32 bytes end at 5 + 320 = 325, where an eleventh row starts; its first value comes
  // out as LjAvr. SPL(A) follows that row at 325 + 32 = 357.
  PutLittleEndian<float>(R.data() + 325, 3.5f);
  PutLittleEndian<float>(R.data() + 357, 72.125f);
  PutLittleEndian<float>(R.data() + 361, Sti);
  return R;
}

void WriteBytes(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  // Binary mode keeps bytes of value 10 from being expanded on Windows. The stream closes on
  // return, so the file is complete before a conversion opens it.
  std::ofstream Out(Name, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

std::string ReadText(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Gives the file tests a room under the temporary folder. RoomBaseName is global, so SetUp saves
// it before changing it and TearDown puts it back for later tests. Files are named by kind and job
// number, with job 0 for the definitions file.
class ResultFileConversionTest : public DefinitionsFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Temp / "room");
    Saved = RoomBaseName;
    RoomBaseName = Temp / "room/Hall";
  }
  void TearDown() override { RoomBaseName = Saved; }
  std::string Name(TFiles Kind, int Job) const { return RoomFileNameOfKind(Kind, Job); }
  bool Exists(TFiles Kind, int Job) const { return std::filesystem::exists(Name(Kind, Job)); }
  std::string Saved;
};

TEST(ResultFileConversion, PointRecordTakesTheNewRowOrderAndMarksMissingValues) {
  const TParserResults R =
      ConvertOldPointRecord(DecodeOldPointRecord(OldPointRecord(-1e20f, 0.6f, -1e20f).data()));
  ASSERT_EQ(R.FreqParameterResult.size(), 10u);
  // EDT, -, T(30), -, Ts, SPL, D(50), C(80), LF(80), -.
  const std::array<int, 10> Rows = {0, -1, 1, -1, 5, 2, 4, 3, 6, -1};
  for (std::size_t I = 0; I < Rows.size(); ++I)
    for (int B = 0; B < 8; ++B) {
      // Bands count from 1 in the new record and from 0 in the old one. For I = 4 and B = 3 the
      // source is old row 5, so 5.3 is expected.
      const float V = R.FreqParameterResult[I][B + 1];
      if (Rows[I] < 0 || (I == 0 && B == 4))
        EXPECT_EQ(V, -INFINITY) << I << " " << B;
      else
        EXPECT_FLOAT_EQ(V, Rows[I] + B / 10.0f) << I << " " << B;
    }
  // A missing SPL(A) is undefined like a missing band value; LjAvr is the last row's first value.
  ASSERT_EQ(R.CrossParameterResult.size(), 3u);
  EXPECT_EQ(R.CrossParameterResult[0], -INFINITY);
  EXPECT_FLOAT_EQ(R.CrossParameterResult[1], 0.6f);
  EXPECT_FLOAT_EQ(R.CrossParameterResult[2], 10.0f);
  // The old bytes were 1, 0, 1, so the leading false shows that byte 362 moves to the front.
  EXPECT_EQ(R.BooleanParameterResult, (std::vector<bool>{false, true, true}));
}

TEST(ResultFileConversion, GridRecordIsUnscaled) {
  const TParserResults R = ConvertOldGridRecord(DecodeOldGridRecord(OldGridRecord().data()));
  ASSERT_EQ(R.FreqParameterResult.size(), 8u);
  EXPECT_FLOAT_EQ(R.FreqParameterResult[0][1], 1.5f);  // EDT
  // These rows were stored as their own divisor, so using a different divisor for one of them
  // would not give 1.
  for (std::size_t I = 1; I < 7; ++I) EXPECT_FLOAT_EQ(R.FreqParameterResult[I][4], 1.0f) << I;
  EXPECT_EQ(R.FreqParameterResult[7][4], -INFINITY);
  EXPECT_FLOAT_EQ(R.CrossParameterResult[0], 65.0f);
  EXPECT_FLOAT_EQ(R.CrossParameterResult[1], 0.5f);
  EXPECT_FLOAT_EQ(R.CrossParameterResult[2], 1.0f);
  EXPECT_TRUE(R.BooleanParameterResult.empty());
}

TEST(ResultFileConversion, MeasuredRecordText) {
  const std::vector<std::string> Lines = ConvertOldMeasuredRecord(OldMeasuredRecord(4, -1e20f).data());
  // One receiver line, seven parameter lines, two single values and an empty closing line. A
  // missing STI drops its line, whereas a missing band keeps its column as a dash so that later
  // bands stay in place.
  ASSERT_EQ(Lines.size(), 1u + 7 + 2 + 1);
  EXPECT_EQ(Lines[0], "Receiver\t4");
  EXPECT_EQ(Lines[1], "EDT\t0.2500\t0.2500\t0.2500\t0.2500\t-\t0.2500\t0.2500\t0.2500\t");
  EXPECT_EQ(Lines[7].substr(0, 13), "LF(80)\t6.2500");
  EXPECT_EQ(Lines[8], "SPL(A)\t72.1250");  // no STI line: it was not measured
  EXPECT_EQ(Lines[9], "LjAvr\t3.5000");
  EXPECT_EQ(Lines[10], "");
}

TEST_F(ResultFileConversionTest, OldRoomOpensWithReadableNewFiles) {
  // Job 2: a point file and measured data; job 5: two receivers' multi-point records and a grid
  // of one point.
  WriteBytes(Name(TFiles::ParOld, 2), OldPointRecord(-1e20f, 0.6f));
  WriteBytes(Name(TFiles::MeasuredOld, 2),
             ConcatBytes({OldMeasuredRecord(1, 0.5f), OldMeasuredRecord(2, 0.4f)}));
  WriteBytes(Name(TFiles::MPtOld, 5),
             ConcatBytes({OldPointRecord(70, 0.5f), OldPointRecord(-1e20f, 0.4f)}));
  WriteBytes(Name(TFiles::GrdOld, 5), OldGridRecord());

  const TResultConversionOutcome Outcome = ConvertOldResultFiles(10, 2);
  EXPECT_TRUE(Outcome.Converted);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(Outcome.Problems.empty()) << Outcome.Problems.front();
  for (TFiles Old : {TFiles::ParOld, TFiles::MeasuredOld}) EXPECT_FALSE(Exists(Old, 2));
  for (TFiles Old : {TFiles::MPtOld, TFiles::GrdOld}) EXPECT_FALSE(Exists(Old, 5));
  ASSERT_TRUE(Exists(TFiles::PcEnergy, 0));
  EXPECT_NE(ReadText(Name(TFiles::MeasuredEx, 2)).find("Receiver\t2\r\nEDT\t0.2500"),
            std::string::npos);

  // Read back through the project's reader with the new definitions.
  TTelvoParametersDefinitions Extended(TParamParserState::ppsViewExtended,
                                       Name(TFiles::PcEnergy, 0));
  TViewParameterSet View(Extended);
  const int SplA = View.GetViewRoomAcouCrossParameterIndex("SPL(A)");
  const int Sti = View.GetViewRoomAcouCrossParameterIndex("STI");
  ASSERT_GE(SplA, 0);
  ASSERT_GE(Sti, 0);
  const TParserResultsArr Point = ReadMultiPointResultFile(Name(TFiles::ParEx, 2), View);
  ASSERT_EQ(Point.size(), 1u);
  EXPECT_EQ(Point[0].CrossParameterResult[SplA], -INFINITY);
  EXPECT_FLOAT_EQ(Point[0].CrossParameterResult[Sti], 0.6f);
  const TParserResultsArr Multi = ReadMultiPointResultFile(Name(TFiles::MPtEx, 5), View);
  ASSERT_EQ(Multi.size(), 2u);
  EXPECT_FLOAT_EQ(Multi[0].CrossParameterResult[SplA], 70.0f);
  EXPECT_EQ(Multi[1].CrossParameterResult[SplA], -INFINITY);
  const int Edt = View.GetViewRoomAcouParameterIndex("EDT");
  ASSERT_GE(Edt, 0);
  // Index 3 is old band index 2, so row 0 gives 0 + 2 / 10 = 0.2.
  EXPECT_FLOAT_EQ(Multi[0].FreqParameterResult[Edt][3], 0.2f);

  // The grid of one receiver: each cross parameter's range is (0, 1).
  TTelvoParametersDefinitions Compact(TParamParserState::ppsViewCompact, Name(TFiles::PcEnergy, 0));
  TViewParameterSet GridView(Compact);
  TParserResultsArr Points;
  std::vector<float> Min, Max;
  ReadGridResultFile(Name(TFiles::GrdEx, 5), GridView, Points, Min, Max);
  ASSERT_EQ(Points.size(), 1u);
  const std::size_t Frequencies = GridView.ViewRoomAcouParameterArray.size();
  ASSERT_EQ(Min.size(), Frequencies + GridView.ViewRoomAcouCrossParameterArray.size());
  for (std::size_t C = Frequencies; C < Min.size(); ++C) {
    EXPECT_EQ(Min[C], 0.0f);
    EXPECT_EQ(Max[C], 1.0f);
  }
  EXPECT_FLOAT_EQ(Points[0].FreqParameterResult[GridView.GetViewRoomAcouParameterIndex("EDT")][1],
                  1.5f);
}

TEST_F(ResultFileConversionTest, UnwritableNewFileLeavesItsOldFile) {
  // A folder in the way of the new point file: it cannot be written.
  WriteBytes(Name(TFiles::ParOld, 3), OldPointRecord(70, 0.5f));
  WriteBytes(Name(TFiles::GrdOld, 3), OldGridRecord());
  std::filesystem::create_directories(Name(TFiles::ParEx, 3));
  const TResultConversionOutcome Outcome = ConvertOldResultFiles(9, 1);
  // A failure concerns one file only: the point file is reported and kept, while the grid file of
  // the same job is converted and its old file removed.
  EXPECT_EQ(Outcome.Problems.size(), 1u);
  EXPECT_TRUE(Exists(TFiles::ParOld, 3));
  EXPECT_FALSE(Exists(TFiles::GrdOld, 3));
  EXPECT_TRUE(Exists(TFiles::GrdEx, 3));
}

TEST_F(ResultFileConversionTest, IncompleteOldFilesStay) {
  // A multi-point file with one record where the list has two receivers, and a grid file cut
  // inside its second record.
  WriteBytes(Name(TFiles::MPtOld, 1), OldPointRecord(70, 0.5f));
  std::vector<uint8_t> Grid = ConcatBytes({OldGridRecord(), OldGridRecord()});
  // Two records are 360 bytes; 350 remain, so the second has 170 of its 180.
  Grid.resize(Grid.size() - 10);
  WriteBytes(Name(TFiles::GrdOld, 1), Grid);
  const TResultConversionOutcome Outcome = ConvertOldResultFiles(10, 2);
  // One problem for each file. The old files stay because part of their data did not reach the new
  // ones.
  EXPECT_EQ(Outcome.Problems.size(), 2u);
  EXPECT_TRUE(Exists(TFiles::MPtOld, 1));
  EXPECT_TRUE(Exists(TFiles::GrdOld, 1));
  // What could be read is converted all the same.
  EXPECT_TRUE(Exists(TFiles::MPtEx, 1));
  EXPECT_TRUE(Exists(TFiles::GrdEx, 1));
}

TEST_F(ResultFileConversionTest, Version11RoomAndRoomsWithoutResultsAreUntouched) {
  WriteBytes(Name(TFiles::ParOld, 2), OldPointRecord(70, 0.5f));
  EXPECT_FALSE(ConvertOldResultFiles(11, 1).Converted);
  EXPECT_TRUE(Exists(TFiles::ParOld, 2));
  EXPECT_FALSE(Exists(TFiles::PcEnergy, 0));
  std::filesystem::remove(Name(TFiles::ParOld, 2));
  // Only measured data: converted, but no new definitions.
  WriteBytes(Name(TFiles::MeasuredOld, 1), OldMeasuredRecord(1, 0.5f));
  // Converted is false although a file was written, so it does not tell whether anything changed
  // on disk.
  EXPECT_FALSE(ConvertOldResultFiles(10, 1).Converted);
  EXPECT_TRUE(Exists(TFiles::MeasuredEx, 1));
  EXPECT_FALSE(Exists(TFiles::PcEnergy, 0));
}

}  // namespace
}  // namespace telvo
