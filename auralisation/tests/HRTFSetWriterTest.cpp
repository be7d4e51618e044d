/*
 * Writes a small synthetic HRTF set through WriteHRTFSetFiles and reads both results back with the
 * matching readers, comparing the samples with values computed in the test. The fixture fills one
 * set and a bank of nine filters, which a test may change in place before it calls Write. The
 * second test checks that a cancelled or refused run leaves the folder as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "auralisation/HRTFSetWriter.h"
#include "auralisation/ReadFilteredHRTF.h"
#include "auralisation/ReadPlainHRTF.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

class HRTFSetWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set.Symmetry = true;
    Set.SampleRate = 44100;
    Set.PointsPerHRTF = 2;
    Set.ElevDiv = 3;
    // 1 + 2 + 1 directions for two ears make 8 responses; at 2 points each they take the 16 values
    // pushed into Responses below.
    Set.AzDiv = {1, 2, 1};
    S.Set = &Set;
    S.Pu = 2;
    for (int I = 0; I < 16; ++I) S.Responses.push_back(static_cast<float>(I % 5) - 1.5f);
    S.Average = {0.25f, -4.0f};
    S.APass = 0.5f;
    S.AStop = 40;
    S.BandOverLap = 100;
    // Two points through one tap give 2 samples and through three taps 4, so a filtered response
    // takes 5 * 2 + 4 * 4 = 26 samples over the nine bands.
    for (size_t K = 0; K < 9; ++K)
      Filters[K] = K % 2 == 0 ? std::vector<double>{1.0} : std::vector<double>{0.5, 0.25, -1.0};
  }
  std::string Write(const std::atomic<bool>& Quit) {
    return WriteHRTFSetFiles(S, Filters, FilteredName, PlainName, Quit);
  }
  TTempFolder Folder{"telvo-hrtfw"};
  TAsciiHRTFSet Set;
  THRTFSetToWrite S;
  TOctFilters Filters;
  // Folder has to be declared before these names, because members are initialised in the order of
  // their declaration.
  const std::string FilteredName = Folder / "set.hrtfEx3", PlainName = Folder / "set.plainhrtf";
};

TEST_F(HRTFSetWriterTest, WrittenFilesReadBack) {
  std::atomic<bool> Quit = false;
  ASSERT_EQ(Write(Quit), "");
  EXPECT_FALSE(std::filesystem::exists(FilteredName + ".tmp"));
  std::string Error;
  auto Plain = TReadPlainHRTF::Create(PlainName, Error);
  ASSERT_TRUE(Plain) << Error;
  const double Mp = 2.5;  // the largest response magnitude
  for (size_t I = 0; I < 16; ++I)
    EXPECT_EQ(Plain->FilterBank[I], std::nearbyint(S.Responses[I] * 32767 / Mp));
  // The average is scaled by the peak of the responses, not by its own: -4 * 32767 / 2.5 is about
  // -52427, beyond what 16 bits hold.
  EXPECT_EQ(Plain->AverageHRTF,
            (std::vector<double>{std::nearbyint(0.25 * 32767 / Mp), -32768}));  // clipped
  auto Filtered = TReadFilteredHRTF::Create(FilteredName, Error);
  ASSERT_TRUE(Filtered) << Error;
  const TFilterBankInfo& I = Filtered->FilterBankInfo;
  EXPECT_EQ(I.FilterLengths, (TFilterNums{2, 4, 2, 4, 2, 4, 2, 4, 2}));
  EXPECT_EQ(I.BytesPerFilteredHTRF, 26);
  EXPECT_EQ(I.PointsPerInputHRTFUsed, 2);
  EXPECT_EQ(I.BandOverLap, 100);
  EXPECT_FLOAT_EQ(I.AStop, 40);
  EXPECT_TRUE(I.Symmetry);
  // Every response (a, b) through (0.5, 0.25, -1) in the odd bands and unchanged in the even ones.
  auto Odd = [](double A, double B) {
    return std::vector<double>{0.5 * A, 0.25 * A + 0.5 * B, -A + 0.25 * B, -B};
  };
  double Mb = 0;
  // The pair (2.5, -1.5) sets the peak: -2.5 + 0.25 * -1.5 = -2.875, above the 2.5 of the
  // unfiltered bands. One factor serves all bands, which keeps their relative levels.
  for (size_t F = 0; F < 8; ++F)
    for (double V : Odd(S.Responses[2 * F], S.Responses[2 * F + 1]))
      Mb = std::max(Mb, std::fabs(V));
  Mb = std::max(Mb, 2.5);
  EXPECT_EQ(Mb, 2.875);
  for (size_t F = 0; F < 8; ++F) {
    const std::vector<double> Conv = Odd(S.Responses[2 * F], S.Responses[2 * F + 1]);
    for (size_t K = 0; K < 9; ++K) {
      const size_t Start = F * 26 + static_cast<size_t>(I.BandOffset[K]);
      for (size_t T = 0; T < (K % 2 == 0 ? 2u : 4u); ++T) {
        const double V = K % 2 == 0 ? S.Responses[2 * F + T] : Conv[T];
        EXPECT_EQ(Filtered->FilterBank[Start + T], std::nearbyint(V * 32767 / Mb)) << F << " " << K;
      }
    }
  }
}

TEST_F(HRTFSetWriterTest, CancelOrBadInputLeavesEarlierFiles) {
  WriteTextFile(FilteredName, "old");
  std::atomic<bool> Quit = true;
  EXPECT_EQ(Write(Quit), "The conversion was cancelled.");
  Quit = false;
  std::vector<float> Zero(16, 0.0f);
  // The swap is undone after the check, so that the next refusal comes from the shortened average
  // alone.
  S.Responses.swap(Zero);
  EXPECT_FALSE(Write(Quit).empty());
  S.Responses.swap(Zero);
  S.Average.pop_back();
  EXPECT_FALSE(Write(Quit).empty());
  EXPECT_EQ(ReadTextFile(FilteredName), "old");
  EXPECT_FALSE(std::filesystem::exists(PlainName));
  // A single entry is the old file itself, so no temporary file was left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
}

}  // namespace
