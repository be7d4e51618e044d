#include "auralisation/DrySignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/WaveObject.h"
#include "testsupport/TestSupport.h"

using namespace telvo;

namespace {

// The shipped signal is a file the convolution takes: a mono 16-bit wave at the HRTF sets' rate,
// a few seconds long, 6 dB below full scale, sounding through the phrase (no silent stretch
// before the last chord rings out) and the same on every run.
TEST(DrySignalTest, IsAFewSecondsOfSoundAtTheShippedRate) {
  telvo::testing::TTempFolder Dir("telvo-dry");
  const std::string Name = Dir / DrySignalFileName;
  ASSERT_EQ(WriteDrySignal(Name), "");
  TWAveObject Wave(Name, TbfsBufferedFileStream::fmOpenRead);
  ASSERT_TRUE(Wave.ReadHeader());
  EXPECT_EQ(Wave.SampleRate(), 44100);
  EXPECT_EQ(Wave.NChannels(), 1);
  EXPECT_EQ(Wave.TelvoWaveFormat(), wav16bitPCM);
  const double Seconds = static_cast<double>(Wave.NSamples()) / 44100;
  EXPECT_GE(Seconds, 3.0);
  EXPECT_LE(Seconds, 6.0);
  std::vector<float> Read(static_cast<size_t>(Wave.NSamples()));
  TOneSamplePerchannel Frame{};
  for (float& X : Read) {
    Wave.ReadSample(Frame);
    X = Frame[0];
  }
  float Peak = 0;
  for (const float X : Read) Peak = std::max(Peak, std::fabs(X));
  EXPECT_NEAR(20 * std::log10(Peak), -6.02, 0.01);
  // Every quarter second until the last chord dies away (from 3.75 s) holds sound within 30 dB
  // of the peak.
  const size_t Quarter = 44100 / 4;
  for (size_t q = 0; q < 15; ++q) {
    double Sum = 0;
    for (size_t n = q * Quarter; n < (q + 1) * Quarter; ++n) Sum += double{Read[n]} * Read[n];
    EXPECT_GT(10 * std::log10(Sum / Quarter), 20 * std::log10(Peak) - 30) << "quarter " << q;
  }
  EXPECT_EQ(DrySignalSamples(), DrySignalSamples());
}

}  // namespace
