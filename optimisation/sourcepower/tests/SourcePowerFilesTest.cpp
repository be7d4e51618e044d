// The estimation's files: the per-source energies with their checks, the powers file read back,
// the synthetic measurement through the measured-data reader, and the table.

#include "optimisation/sourcepower/SourcePowerFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "core/Stream.h"
#include "parameters/MeasuredData.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::TTempFolder;

// A source-energy file: Count in the header, then per receiver one entry per source user
// number with energies 10^((10·(r+1) + s + b)/10).
void WriteSpEnergyFile(const std::string& Name, int32_t Count, int32_t Receivers,
                       const std::vector<int32_t>& UserNos, bool Truncate = false) {
  // The file is a 4-byte count followed by entries of 36 bytes each, a 4-byte user number and
  // eight 4-byte floats. Two receivers with two sources therefore make 4 + 2 × 2 × 36 = 148 bytes,
  // the size the length case below expects. Count is written as given, so a test can make it
  // disagree with the entries that follow.
  TMemoryStream F;
  F.WriteValue<int32_t>(Count);
  // Receivers form the outer loop, so the entry of receiver r and source s starts at byte 4 + (r ×
  // number of sources + s) × 36.
  for (int32_t r = 0; r < Receivers; ++r)
    for (size_t s = 0; s < UserNos.size(); ++s) {
      F.WriteValue<int32_t>(UserNos[s]);
      // Each level differs by receiver, source and band, so a value read from the wrong place
      // shows up. The first source's band 8 is zero, the energy for which no level exists.
      for (int b = 1; b <= 8; ++b)
        F.WriteValue<float>(
            b == 8 && s == 0 ? 0.0f
                             : static_cast<float>(std::pow(10.0, (10.0 * (r + 1) + s + b) / 10.0)));
    }
  // Dropping the last float leaves the header and every user number intact, so only the size gives
  // the damage away: 144 bytes instead of 148.
  if (Truncate) F.SetSize(F.Size() - 4);
  F.SaveToFile(Name);
}

TEST(SourcePowerFiles, SourceEnergiesAreReadForTheChosenReceivers) {
  TTempFolder Dir("sp-files");
  const std::string Name = Dir / "Room.MSource3";
  WriteSpEnergyFile(Name, 2, 3, {4, 7});
  // The levels are indexed by source first and then by receiver position, the reverse of the
  // file's order, with room for just the two receivers kept.
  TSouRecSimulatedSPL SPL(2, std::vector<TSFreqArr>(2, TSFreqArr{}));
  // Receiver 1 of the room is left out: receivers 0 and 2 go to positions 0 and 1.
  ASSERT_EQ(ReadSouRecSPL0File(Name, 3, {4, 7}, {0, -1, 1}, SPL), "");
  EXPECT_NEAR(SPL[0][0][1], 11.0f, 1e-4);
  // Position 1 must hold the file's receiver 2, whose level is 10 × 3 + 1 + 3 = 34 dB; the
  // receiver left out would give 24 dB.
  EXPECT_NEAR(SPL[1][1][3], 30.0f + 1 + 3, 1e-4);
  EXPECT_TRUE(IsNoLevel(SPL[0][1][8]));  // zero energy: no level
}

TEST(SourcePowerFiles, BadSourceEnergyFilesAreRefusedUntouched) {
  TTempFolder Dir("sp-files");
  struct TCase {
    const char* What;
    int32_t Count;
    std::vector<int32_t> UserNosInFile;
    bool Truncate;
    const char* Expect;
  };
  // Each case breaks one property and keeps the others valid. The wrong count still comes with two
  // entries per receiver, so the file has its proper 148 bytes and only the header disagrees.
  const TCase Cases[] = {
      {"count", 3, {4, 7}, false, "holds 3 sources where the job has 2"},
      {"user", 2, {4, 8}, false, "holds source 8 where source 7 was expected"},
      {"length", 2, {4, 7}, true, "bytes where 2 receivers and 2 sources need 148"},
  };
  for (const TCase& C : Cases) {
    const std::string Name = Dir / (std::string("Room_") + C.What + ".MSource1");
    WriteSpEnergyFile(Name, C.Count, 2, C.UserNosInFile, C.Truncate);
    // Starting without levels makes anything the reader stores before refusing the file visible.
    TSouRecSimulatedSPL SPL(2, std::vector<TSFreqArr>(2, NoLevels()));
    const std::string Error = ReadSouRecSPL0File(Name, 2, {4, 7}, {0, 1}, SPL);
    EXPECT_NE(Error.find(Name), std::string::npos) << C.What;
    EXPECT_NE(Error.find(C.Expect), std::string::npos) << C.What << ": " << Error;
    // This is the first value in the file, and it is valid in all three cases: 11 dB. It would
    // appear here if levels were stored while the checks were still going on.
    EXPECT_TRUE(IsNoLevel(SPL[0][0][1])) << C.What;
  }
  // An infinite energy (either sign) is refused with the file's name, leaving the levels untouched.
  for (const float Inf : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    const std::string Name = Dir / "Room_inf.MSource1";
    WriteSpEnergyFile(Name, 2, 2, {4, 7});
    {
      // Opening for both input and output keeps the existing contents, where output alone would
      // empty the file. The enclosing block closes the stream, so the patch is on disk before the
      // file is read.
      std::fstream F(Name, std::ios::in | std::ios::out | std::ios::binary);
      F.seekp(4 + 36 + 4 + 2 * 4);  // receiver 1, source 7, 250 Hz
      F.write(reinterpret_cast<const char*>(&Inf), sizeof Inf);
    }
    TSouRecSimulatedSPL SPL(2, std::vector<TSFreqArr>(2, NoLevels()));
    const std::string Error = ReadSouRecSPL0File(Name, 2, {4, 7}, {0, 1}, SPL);
    EXPECT_NE(Error.find(Name), std::string::npos) << Error;
    // The message counts receivers from 1 and gives the source's user number, while the patched
    // entry belongs to receiver 0 and source 1 in the writer's loops.
    EXPECT_NE(Error.find("infinite energy of source 7 at receiver 1"), std::string::npos) << Error;
    EXPECT_TRUE(IsNoLevel(SPL[0][0][1]));
  }
  TSouRecSimulatedSPL SPL(1, std::vector<TSFreqArr>(1, NoLevels()));
  const std::string Missing = Dir / "None.MSource1";
  EXPECT_EQ(ReadSouRecSPL0File(Missing, 1, {1}, {0}, SPL),
            "TPowerSourceEstimatorForm.ReadSouRecSPL0File Error -> MultiResponse file :\r\n" +
                Missing + " does not exist");
}

TEST(SourcePowerFiles, PowersFileReadsBackToAHundredthWithNoValueBelowMinus200) {
  TTempFolder Dir("sp-files");
  const std::string Name = Dir / "RoomSourcesPowers_JobNo2.txt";
  TArrOfSPL Levels(2);
  for (int b = 1; b <= 8; ++b) {
    Levels[0][b] = 80.0f + 1.234f * b;
    Levels[1][b] = 70.0f - 0.5f * b;
  }
  // Lies under the -200 dB limit, so this band must come back without a level, although its
  // neighbours at 68.5 and 67.5 dB survive.
  Levels[1][4] = -250.0f;
  WriteSourcesPowersFile(Name, {3, 9}, Levels);
  // Nine characters cover the word, the tab, the user number and the carriage return, which pins
  // both the separator and the line ending.
  EXPECT_EQ(testing::ReadTextFile(Name).substr(0, 9), "Source\t3\r");
  // Source 9 is estimated at position 0; source 3 is not in the estimation; position 1 is
  // filled by no line.
  const TArrOfSPL Read =
      ReadSourcesPowersFile(Name, 2, [](int32_t UserNo) { return UserNo == 9 ? 0 : -1; });
  // The tolerance is half of the last written decimal, 0.005, plus a little for single precision.
  for (int b = 1; b <= 8; ++b) {
    if (b == 4)
      EXPECT_TRUE(IsNoLevel(Read[0][b]));
    else
      EXPECT_NEAR(Read[0][b], Levels[1][b], 0.005 + 1e-5);
    EXPECT_TRUE(IsNoLevel(Read[1][b]));
  }
  // Decimal commas, comments, upper case and lines before the first source.
  testing::WriteTextFile(Name, "Power\t1\t2\n# note\n  source\t9\npower\t1,5\tx\t3\n");
  const TArrOfSPL Commas =
      ReadSourcesPowersFile(Name, 1, [](int32_t UserNo) { return UserNo == 9 ? 0 : -1; });
  // The Power line ahead of any source holds 1 and 2, which must not be credited to source 9; the
  // upper-case Source and Power words and the indentation make no difference.
  EXPECT_FLOAT_EQ(Commas[0][1], 1.5f);
  // An unreadable field costs only its own band: the 3 after it still lands in band 3. Bands past
  // the end of the line stay without a level.
  EXPECT_TRUE(IsNoLevel(Commas[0][2]));
  EXPECT_FLOAT_EQ(Commas[0][3], 3.0f);
  EXPECT_TRUE(IsNoLevel(Commas[0][4]));
}

TEST(SourcePowerFiles, FakeMeasurementReadsThroughTheMeasuredDataReader) {
  TTempFolder Dir("sp-files");
  const std::string Name = Dir / "Room_Fake.MeasuredEx1";
  TSouRecSimulatedSPL SPL(2, std::vector<TSFreqArr>(3, NoLevels()));
  // Band 8 is left out on purpose, so no receiver has a level there. Receiver position 1 gets none
  // in any band.
  for (int b = 1; b <= 7; ++b) {
    SPL[0][0][b] = 60.0f;
    SPL[1][0][b] = 60.0f;
    SPL[0][2][b] = 50.0f + b;
  }
  WriteFakeMeasurementFile(Name, {5, 6, 8}, SPL);
  std::vector<TSFreqArr> Levels(3, NoLevels());
  ASSERT_TRUE(ReadMeasuredSPL(
      Name, [](int32_t UserNo) { return UserNo == 5   ? 0
                                        : UserNo == 6 ? 1
                                        : UserNo == 8 ? 2
                                                      : -1; },
      {true, true, true}, {0, 1, 2}, Levels));
  // The energies are added: 60 + 10 lg 2 = 63.0103 dB. The tolerance is tighter than the 0.0003 dB
  // dropped, so the file must carry two decimals.
  EXPECT_NEAR(Levels[0][1], 63.01f, 1e-4);  // two equal sources: +3.01 dB
  EXPECT_TRUE(IsNoLevel(Levels[0][8]));     // "-": no source reaches it
  EXPECT_TRUE(IsNoLevel(Levels[1][1]));
  // Only the first source reaches this receiver, so its 50 + 4 dB passes through unchanged.
  EXPECT_NEAR(Levels[2][4], 54.0f, 1e-4);
}

TEST(SourcePowerFiles, TableOfEstimatedPowers) {
  TTempFolder Dir("sp-files");
  const std::string Name = Dir / "Room_EstimatedPowersData_JobNo1.txt";
  TArrOfSPL Powers(1, NoLevels());
  // The three values try the formatting: 81.256 is rounded to 81.26, 80.5 gets no padding zero,
  // and NaN is shown as a dash just like a band without a level.
  Powers[0][1] = 81.256f;
  Powers[0][2] = 80.5f;
  Powers[0][3] = std::numeric_limits<float>::quiet_NaN();
  WriteEstimatedPowersTable(Name, {12}, Powers);
  const std::string Text = testing::ReadTextFile(Name);
  EXPECT_NE(Text.find("Sound power levels (dB)\t\t\t\t\r\n"
                      "Source no./Band(Hz)\t63\t125\t250\t500\t1000\t2000\t4000\t8000\r\n"
                      "12\t81.26\t80.5\t-\t-\t-\t-\t-\t-\r\n"),
            std::string::npos)
      << Text;
}

}  // namespace
}  // namespace telvo
