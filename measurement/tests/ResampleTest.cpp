/*
 * Checks reading a filter file at a requested rate, using a 1000 Hz sine stored at 24 kHz behind a
 * few zero samples. The result is judged by length, frequency and peak rather than sample by
 * sample.
 */
#include "measurement/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "jobs/WaveMatrix.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;

namespace {

// The frequency of a sine from the spacing of its first and last upward zero crossings, away
// from the ringing at both ends.
double SineFrequency(const std::vector<double>& X, double Rate) {
  int First = -1, Last = -1, Count = 0;
  for (int i = 1000; i + 1000 < static_cast<int>(X.size()); ++i)
    if (X[i - 1] < 0 && X[i] >= 0) {
      if (First < 0) First = i;
      Last = i;
      ++Count;
    }
  // Count crossings span Count - 1 periods: at 48000, crossings 48 samples apart give 1000. At
  // least two crossings are needed.
  return (Count - 1) * Rate / (Last - First);
}

}  // namespace

TEST(ResampleTest, FilterFileAtAnotherRateIsResampledWithoutLeadingZeros) {
  TTempFolder Dir;
  const int Zeros = 7, Length = 4800;
  TRealMatrix M = TRealMatrix::Zero(2, Zeros + Length);
  for (int i = 0; i < Length; ++i) {
    // The quarter-sample offset keeps the sine's first value off zero, so exactly the 7 padding
    // samples count as leading zeros.
    M(0, Zeros + i) = 0.5 * std::sin(2 * std::numbers::pi * 1000 * (i + 0.25) / 24000.0);
    M(1, Zeros + i) = 0.9;  // the second channel is not used
  }
  const std::string Name = Dir / "filter.wav";
  WriteMatrixToWaveFile(Name, M, false, 24000);

  const std::vector<double> Same = ReadFilterFileAtRate(Name, 24000);
  ASSERT_EQ(Same.size(), static_cast<size_t>(Length));
  EXPECT_NEAR(Same[1], M(0, Zeros + 1), 1e-4);

  const std::vector<double> Up = ReadFilterFileAtRate(Name, 48000.2);
  ASSERT_FALSE(Up.empty());
  EXPECT_NE(Up.front(), 0.0);
  EXPECT_NEAR(static_cast<double>(Up.size()), 2.0 * (Zeros + Length), 2.0 * Zeros + 1);
  EXPECT_NEAR(SineFrequency(Up, 48000), 1000, 1);
  double Peak = 0;
  for (size_t i = 1000; i + 1000 < Up.size(); ++i) Peak = std::max(Peak, std::fabs(Up[i]));
  // A peak near 0.9 would mean the second channel was read.
  EXPECT_NEAR(Peak, 0.5, 0.005);

  // A missing file gives an empty result, whereas a rate of zero throws.
  EXPECT_TRUE(ReadFilterFileAtRate(Dir / "none.wav", 48000).empty());
  EXPECT_THROW(ResampleSignal(Same, 0), std::exception);
}
