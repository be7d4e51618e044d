/*
 * Checks the reader of text HRTF sets and the sizes and file names derived from such sets. The
 * reader tests share a fixture that writes a text to one file in a temporary folder, overwritten
 * by each write. Most value tests join the keyword lines with generated values, of which the
 * described set needs 16. Failures are compared by their full message, so a change of wording in
 * the reader shows up here.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "auralisation/AsciiHRTFSet.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

// A symmetric set of elevations -90, 0, 90 degrees with 1, 2 and 1 azimuths, 2 points each.
const std::string Keywords =
    "Symmetry YES\r\nSampleRate 44100\r\nPointsPerHRTF 2\r\nElevDiv 3\r\n"
    "Elev1AzDiv 1\r\nElev2AzDiv 2\r\nElev3AzDiv 1\r\nPointsInHeadPhoneFilter 0\r\n";

// Value n reads n + 0.5, so Values(2) gives 1.5 and 2.5. Every value tells its own position and
// none is zero.
std::string Values(int Count) {
  std::string S;
  for (int I = 0; I < Count; ++I) S += std::to_string(I + 1) + ".5\r\n";
  return S;
}

class AsciiHRTFSetTest : public ::testing::Test {
 protected:
  // Binary mode keeps the line ends exactly as the test spells them. The temporary stream closes
  // at the end of its statement, so the text is on disk before the reader opens the file.
  std::string Write(const std::string& Text) {
    const std::string Name = Folder / "set.ascii_hrtf";
    std::ofstream(Name, std::ios::binary) << Text;
    return Name;
  }
  TTempFolder Folder{"telvo-ascii"};
};

TEST_F(AsciiHRTFSetTest, ReadsAWholeSet) {
  // Comments, empty lines and either line end between the lines change nothing.
  const std::string Text = "* a set\n" + Keywords + "; values\r\n\r\n" + Values(15) +
                           "  : note\n\n" + "16.5 extra words\n";
  TAsciiHRTFSet Set;
  TAsciiHRTFReadError Error;
  ASSERT_TRUE(ReadAsciiHRTFSet(Write(Text), Set, Error)) << Error.Message;
  EXPECT_TRUE(Set.Symmetry);
  EXPECT_EQ(Set.SampleRate, 44100);
  EXPECT_EQ(Set.AzDiv, (std::vector<int32_t>{1, 2, 1}));
  // The azimuths add up to 1 + 2 + 1 = 4, and each has a left and a right response.
  EXPECT_EQ(Set.NumberOfResponses(), 8);
  ASSERT_EQ(Set.Values.size(), 8u * 2u);
  EXPECT_EQ(Set.Values[0], 1.5f);
  EXPECT_EQ(Set.Values[14], 15.5f);
  EXPECT_EQ(Set.Values[15], 16.5f);
  EXPECT_EQ(Error.EmptyLines, (std::vector<int32_t>{11, 28}));
  EXPECT_EQ(Error.EmptyLinesText(), "The following lines were empty:\r\n11, 28, ");
}

TEST_F(AsciiHRTFSetTest, KeywordLinesAreCheckedInOrder) {
  struct TCase {
    std::string Text;
    std::string Message;
  };
  const std::string Az = "Elev1AzDiv 1\nElev2AzDiv 2\nElev3AzDiv 1\n";
  // Each text breaks at one point, and the message must name the keyword expected there, not the
  // one found: ElevDiv in the place of PointsPerHRTF reports PointsPerHRTF. The lower-case
  // symmetry line passes, so its case fails one line later.
  const TCase Cases[] = {
      {"Symmetry MAYBE\n", "Unable to read Symmetry (Only allowed value are YES or NO!)."},
      {"SampleRate 44100\n", "Unable to read Symmetry (Only allowed value are YES or NO!)."},
      {"symmetry no\nSampleRate x\n", "Unable to read SampleRate."},
      {"Symmetry NO\nSampleRate 44100\nElevDiv 3\n", "Unable to read PointsPerHRTF."},
      {"Symmetry NO\nSampleRate 44100\nPointsPerHRTF 2\nElevDiv 0\n",
       "ElevDiv must be greater or equal to 1."},
      {"Symmetry NO\nSampleRate 44100\nPointsPerHRTF 2\nElevDiv 1\nElev1AzDiv 1\n",
       "A set with one elevation only (ElevDiv = 1) cannot be converted."},
      {"Symmetry NO\nSampleRate 44100\nPointsPerHRTF 2\nElevDiv 3\nElev1AzDiv 1\nElev3AzDiv 1\n",
       "Unable to read Elev2AzDiv."},
      {"Symmetry NO\nSampleRate 44100\nPointsPerHRTF 2\nElevDiv 3\nElev1AzDiv 1\nElev2AzDiv 1\n",
       "Elev2AzDiv must be at least 2."},
      {"Symmetry NO\nSampleRate 44100\nPointsPerHRTF 2\nElevDiv 3\n" + Az,
       "Unable to read PointsInHeadPhoneFilter."},
      {"Symmetry NO\nSampleRate 44100\nPointsPerHRTF 2\nElevDiv 3\n" + Az +
           "PointsInHeadPhoneFilter 4\n",
       "Error reading PointsInHeadPhoneFilter size.\n\rat current headphone correction is not "
       "supported - "
       "thus its size must be zero."},
      {"Symmetry NO\nSampleRate 0\n", "SampleRate must be greater than 0."},
      {"", "Unable to read Symmetry (Only allowed value are YES or NO!)."},
  };
  for (const auto& C : Cases) {
    TAsciiHRTFSet Set;
    TAsciiHRTFReadError Error;
    EXPECT_FALSE(ReadAsciiHRTFSet(Write(C.Text), Set, Error));
    EXPECT_EQ(Error.Message, C.Message) << C.Text;
  }
}

TEST_F(AsciiHRTFSetTest, BadValuesAreReportedAndLeaveNoValues) {
  struct TCase {
    std::string Values;
    int32_t LineNo;
    std::string Message;
  };
  const std::string Tail = "\r\n  Number of the point that could not be read in this filter: ";
  const TCase Cases[] = {
      // Value 10 is point 2 of channel 0 of azimuth 1 (180 degrees) at elevation 1 (90 degrees).
      {Values(9) + "abc\n" + Values(6), 18,
       "Unable to read filter value. 10\r\n  Channel 0 (0 is left channel and 1 means right "
       "channel)\r\n"
       "  Azimuth 180.00\xC2\xB0\r\n  Elevation angle:90.00\xC2\xB0" +
           Tail + "2/2"},
      // The file ends early.
      {Values(15), 23,
       "Unable to read filter value. 16\r\n  Channel 1 (0 is left channel and 1 means right "
       "channel)\r\n"
       "  Azimuth 0.00\xC2\xB0\r\n  Elevation angle:180.00\xC2\xB0" +
           Tail + "2/2"},
  };
  for (const auto& C : Cases) {
    TAsciiHRTFSet Set;
    TAsciiHRTFReadError Error;
    const std::string Name = Write(Keywords + C.Values);
    EXPECT_FALSE(ReadAsciiHRTFSet(Name, Set, Error));
    EXPECT_EQ(Error.Message, C.Message);
    EXPECT_EQ(Error.LineNo, C.LineNo);
    // The values read before the fault are dropped as well.
    EXPECT_TRUE(Set.Values.empty());
    EXPECT_EQ(Error.ErrorText(Name), "Error in " + Name + " file at line " +
                                         std::to_string(C.LineNo) + ".\n\r" + C.Message);
  }
}

TEST_F(AsciiHRTFSetTest, AllZeroSetIsRefused) {
  std::string Zeros;
  // All 16 values are present, so the refusal comes from their being zero and not from a short
  // file.
  for (int I = 0; I < 16; ++I) Zeros += "0.0\n";
  TAsciiHRTFSet Set;
  TAsciiHRTFReadError Error;
  EXPECT_FALSE(ReadAsciiHRTFSet(Write(Keywords + Zeros), Set, Error));
  EXPECT_EQ(Error.Message, "All values of the set are zero; it cannot be scaled.");
  EXPECT_FALSE(ReadAsciiHRTFSet(Folder / "missing.ascii_hrtf", Set, Error));
  EXPECT_FALSE(Error.Message.empty());
}

TEST(AsciiHRTFNamesTest, WorkingSizesAndNames) {
  struct TCase {
    int32_t P, J, Pu;
  };
  // The cases lie on both sides of a switch: 23 keeps its size and gives J = 0, while 24 goes up
  // to the power of two 32 and gives J = 64. 256 is a power of two already and stays.
  for (const TCase C : {TCase{200, 512, 256}, TCase{23, 0, 23}, TCase{24, 64, 32}, TCase{1, 0, 1},
                        TCase{256, 512, 256}}) {
    int32_t J = -1, Pu = -1;
    HRTFWorkingSizes(C.P, J, Pu);
    EXPECT_EQ(J, C.J) << C.P;
    EXPECT_EQ(Pu, C.Pu) << C.P;
  }
  const std::string Set = "/data/Subject_021Res10deg.ascii_hrtf";
  EXPECT_EQ(
      FilteredHRTFFileName(Set, true, 3.0f, true, 44100, 0.5f, 40.0f, 100, 256),
      "/data/"
      "Subject_021Res10deg_M3,0_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF256.hrtfEx3");
  // With false as the second argument the _M part is left out, although 3.0 is still passed.
  // Decimals are written with a comma.
  EXPECT_EQ(
      FilteredHRTFFileName(Set, false, 3.0f, true, 48000, 0.25f, 60.0f, 0, 23),
      "/data/Subject_021Res10deg_SRate48000_Apass0,25_Astop60,00_BOvrLap0%_PPrHRTF23.hrtfEx3");
  EXPECT_EQ(PlainHRTFFileName(Set, true, 2.5f, false, 44100, 256),
            "/data/Subject_021Res10deg_M2,5A_SRate44100_PPrHRTF256.plainhrtf");
  EXPECT_EQ(DiffuseHRTFFileName(Set), "/data/Subject_021Res10deg_diffuse.wav");
}

}  // namespace
