// The energy balance of the source-power estimate when the measurements cannot be met exactly:
// one source heard at two receivers, 10 dB apart in the simulation but equally loud in the
// measurement. The least-squares fit of energies lies between the two; the balance then raises the
// power until the predicted energy summed over the receivers equals the measured sum.

#include "optimisation/sourcepower/SourcePowerModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace telvo {
namespace {

TEST(SourcePowerEnergyBalance, DisagreeingReceiversGetTheMeasuredTotalEnergy) {
  TSourcePowerEstimate J;
  J.SourcesNo = 1;
  J.ReceiversNo = 2;
  J.SouRecSPL0 = {{TSFreqArr{}, TSFreqArr{}}};
  J.MeasuredSPLatReceivers = {TSFreqArr{}, TSFreqArr{}};
  J.StartSourcesPowers = {TSFreqArr{}};
  for (int b = 1; b <= 8; ++b) {
    J.SouRecSPL0[0][0][b] = 0.0f;    // receiver 1 hears the source at its power level
    J.SouRecSPL0[0][1][b] = -10.0f;  // receiver 2 hears it 10 dB weaker
    J.MeasuredSPLatReceivers[0][b] = 70.0f + b;
    J.MeasuredSPLatReceivers[1][b] = 70.0f + b;
  }
  ASSERT_TRUE(J.EstimateAll(1));
  // Power P with 10^(P/10) (1 + 0.1) = 2 x 10^((70 + b)/10): P = 70 + b + 10 lg(2 / 1.1)
  // = 70 + b + 2.596373 dB. The fit alone gives 10 lg(1.1 / 1.01) = 0.370706 dB above 70 + b.
  const double Raise = 10 * std::log10(2 / 1.1);
  for (int b = 1; b <= 8; ++b) {
    SCOPED_TRACE(b);
    EXPECT_NEAR(J.OptimalSourcePower[0][b], 70 + b + Raise, 1e-3);
    EXPECT_NEAR(J.OptimalSimulSPLatReceivers[0][b], 70 + b + Raise, 1e-3);
    EXPECT_NEAR(J.OptimalSimulSPLatReceivers[1][b], 60 + b + Raise, 1e-3);
  }
}

}  // namespace
}  // namespace telvo
