// The regularised headphone inverse does not fill a narrow dip: one bin 40 dB deep in an
// otherwise flat response. There |H| = 0.01 while the half-octave smoothed magnitude S stays at
// least 0.95 (the mean of the bins around it, one of them at 0.01), so the dip term
// D = (S - |H|)^2 lies between 0.8836 and 0.9801 and |H^-1| = |H| / (|H|^2 + D) between
// 0.01020 and 0.01132, about -39 dB, where a plain inverse would lift by 40 dB.

#include <gtest/gtest.h>

#include <cmath>

#include "auralisation/HeadphoneInverseFilter.h"

namespace telvo {
namespace {

TEST(HeadphoneInverseDip, NarrowDipIsNotFilled) {
  THeadphoneEQ EQ;
  EQ.Fs = 44100;
  EQ.Channels = 1;
  EQ.FFTLengthInSamples = 1024;
  TComplexMatrix Spectrum = TComplexMatrix::Ones(1, 513);
  const int Dip = 150;  // about 6.5 kHz
  Spectrum(0, Dip) = 0.01;
  TRealMatrix Pulse;
  InverseRealFFT(Pulse, Spectrum);
  EQ.ImpulseResponse = Pulse;
  EQ.ImpulseResponseLengthInSamples = 1024;
  EQ.Compute();
  ASSERT_NEAR(std::abs(EQ.FrequencyResponse(0, Dip)), 0.01, 1e-9);
  const double AtDip = std::abs(EQ.InverseFrequencyResponse(0, Dip));
  EXPECT_GT(AtDip, 0.0102);
  EXPECT_LT(AtDip, 0.01132);
  // Far from the dip the response is flat and its own inverse.
  EXPECT_NEAR(std::abs(EQ.InverseFrequencyResponse(0, 400)), 1, 1e-6);
}

}  // namespace
}  // namespace telvo
