// The source-power model: recovering known powers, bands without measurements, the energy
// balance, the margins and the levels written back into the sources.

#include "optimisation/sourcepower/SourcePowerModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace telvo {
namespace {

constexpr float SpMinusInf = -std::numeric_limits<float>::infinity();

// A made-up job: Sources × Receivers simulated levels for 0 dB (fixed pseudo-random numbers) and
// the levels the true powers give at the receivers.
TSourcePowerEstimate MakeSpJob(int32_t Sources, int32_t Receivers, const TArrOfSPL& TruePowers) {
  TSourcePowerEstimate J;
  J.SourcesNo = Sources;
  J.ReceiversNo = Receivers;
  J.SouRecSPL0.assign(Sources, std::vector<TSFreqArr>(Receivers));
  uint32_t Seed = 12345;
  for (auto& S : J.SouRecSPL0)
    for (auto& R : S)
      for (int b = 1; b <= 8; ++b) {
        Seed = Seed * 1664525u + 1013904223u;
        R[b] = -40.0f + 30.0f * static_cast<float>(Seed >> 8) / 16777216.0f;
      }
  J.StartSourcesPowers.assign(Sources, TSFreqArr{});
  J.MeasuredSPLatReceivers.assign(Receivers, NoLevels());
  for (int32_t j = 0; j < Receivers; ++j)
    for (int b = 1; b <= 8; ++b) {
      double Sum = 0;
      for (int32_t i = 0; i < Sources; ++i)
        Sum += std::pow(10.0, (TruePowers[i][b] + J.SouRecSPL0[i][j][b]) / 10.0);
      J.MeasuredSPLatReceivers[j][b] = static_cast<float>(10 * std::log10(Sum));
    }
  return J;
}

TArrOfSPL SpPowers(std::initializer_list<float> PerSource) {
  TArrOfSPL P;
  for (const float Base : PerSource) {
    TSFreqArr A;
    for (int b = 1; b <= 8; ++b) A[b] = Base + 2.0f * b;
    P.push_back(A);
  }
  return P;
}

TEST(SourcePowerModel, RecoversKnownPowersTheSameOnOneAndEightThreads) {
  const TArrOfSPL Truth = SpPowers({85.0f, 92.5f});
  TSourcePowerEstimate One = MakeSpJob(2, 5, Truth);
  TSourcePowerEstimate Eight = MakeSpJob(2, 5, Truth);
  EXPECT_TRUE(One.EstimateAll(1));
  EXPECT_TRUE(Eight.EstimateAll(8));
  for (int i = 0; i < 2; ++i)
    for (int b = 1; b <= 8; ++b) {
      EXPECT_NEAR(One.OptimalSourcePower[i][b], Truth[i][b], 0.05) << i << " " << b;
      EXPECT_EQ(One.OptimalSourcePower[i][b], Eight.OptimalSourcePower[i][b]);
      EXPECT_EQ(One.OptimalSourcePowerMarginsPLUS[i][b], Eight.OptimalSourcePowerMarginsPLUS[i][b]);
      // A fit without residual leaves nothing to grow by 10 %: the margins are (near) zero.
      EXPECT_GE(One.OptimalSourcePowerMarginsPLUS[i][b], 0.0f);
      EXPECT_EQ(One.OptimalSourcePowerMarginsMINUS[i][b],
                Eight.OptimalSourcePowerMarginsMINUS[i][b]);
    }
  for (int j = 0; j < 5; ++j)
    for (int b = 1; b <= 8; ++b)
      EXPECT_NEAR(One.OptimalSimulSPLatReceivers[j][b], One.MeasuredSPLatReceivers[j][b], 0.05);
}

TEST(SourcePowerModel, OneSourceOneReceiverGivesLevelMinusSimulated) {
  TSourcePowerEstimate J;
  J.SourcesNo = J.ReceiversNo = 1;
  J.SouRecSPL0 = {{TSFreqArr{}}};
  J.MeasuredSPLatReceivers = {TSFreqArr{}};
  for (int b = 1; b <= 8; ++b) {
    J.SouRecSPL0[0][0][b] = -20.0f - b;
    J.MeasuredSPLatReceivers[0][b] = 70.0f + 3.5f * b;
  }
  J.StartSourcesPowers = {TSFreqArr{}};
  ASSERT_TRUE(J.EstimateAll(2));
  for (int b = 1; b <= 8; ++b)
    EXPECT_NEAR(J.OptimalSourcePower[0][b], 70.0f + 3.5f * b - (-20.0f - b), 1e-4);
}

TEST(SourcePowerModel, BandWithoutMeasurementHasNoEstimateAndKeepsTheOldLevel) {
  const TArrOfSPL Truth = SpPowers({80.0f, 90.0f});
  TSourcePowerEstimate J = MakeSpJob(2, 4, Truth);
  for (auto& M : J.MeasuredSPLatReceivers) M[3] = SpMinusInf;  // nobody measured 250 Hz
  J.MeasuredSPLatReceivers[1][6] = SpMinusInf;                 // one receiver missed 2000 Hz
  EXPECT_TRUE(J.EstimateAll(4));
  EXPECT_FALSE(J.BandEstimated[2]);
  EXPECT_TRUE(J.BandEstimated[5]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(IsNoLevel(J.OptimalSourcePower[i][3]));
    EXPECT_NEAR(J.OptimalSourcePower[i][6], Truth[i][6], 0.05);
  }
  EXPECT_TRUE(IsNoLevel(J.OptimalSimulSPLatReceivers[1][6]));
  EXPECT_TRUE(IsNoLevel(J.OptimalSimulSPLatReceivers[0][3]));
  // Written back with gain 0: the estimate rounded, the old gain + EQ where there is none.
  TFreqArr InitEQ;
  InitEQ.Fill(-3.123456789);
  const TFreqArr EQ = J.EQToWrite(1, 95.0, InitEQ);
  EXPECT_EQ(EQ[3], 95.0 - 3.123456789);
  EXPECT_NEAR(EQ[6], Truth[1][6], 0.05);
  EXPECT_EQ(EQ[6], RoundedSourceLevel(J.OptimalSourcePower[1][6]));
}

TEST(SourcePowerModel, FailedBandIsNamedWithItsErrorAndHasNoPowers) {
  TSourcePowerEstimate J = MakeSpJob(2, 3, SpPowers({80.0f, 85.0f}));
  J.AssembleProblems();
  TTRConSolverBatch Batch;
  auto Solve = J.SolveFunction();
  Batch.Run(
      8,
      [&](int32_t k, TStateRec& Rec) {
        if (k == 4) throw std::runtime_error("no descent direction");
        Solve(k, Rec);
      },
      2);
  Batch.Wait();
  J.TakeSolutions(Batch.ArrOfStateRecs());
  ASSERT_EQ(J.FailedBands.size(), 1u);
  EXPECT_EQ(J.FailedBands[0].first, 5);
  EXPECT_EQ(J.FailedBands[0].second, "no descent direction");
  EXPECT_FALSE(J.BandEstimated[4]);
  EXPECT_TRUE(IsNoLevel(J.OptimalSourcePower[0][5]));
  EXPECT_TRUE(IsNoLevel(J.OptimalSourcePowerMarginsPLUS[0][5]));
  EXPECT_TRUE(J.BandEstimated[3]);
}

TEST(SourcePowerModel, SourceWithoutEnergyHasInfiniteMarginsAndNoShare) {
  // One source explains two receivers that disagree, so the best fit leaves a residual; the
  // second source reaches no receiver.
  TSourcePowerEstimate J;
  J.SourcesNo = 2;
  J.ReceiversNo = 2;
  J.SouRecSPL0.assign(2, std::vector<TSFreqArr>(2));
  J.SouRecSPL0[0][0].Fill(-10.0f);
  J.SouRecSPL0[0][1].Fill(-10.0f);
  J.SouRecSPL0[1][0] = NoLevels();
  J.SouRecSPL0[1][1] = NoLevels();
  J.MeasuredSPLatReceivers = {TSFreqArr{}, TSFreqArr{}};
  J.MeasuredSPLatReceivers[0].Fill(60.0f);
  J.MeasuredSPLatReceivers[1].Fill(66.0f);
  J.StartSourcesPowers.assign(2, TSFreqArr{});
  ASSERT_TRUE(J.EstimateAll(1));
  for (int b = 1; b <= 8; ++b) {
    EXPECT_TRUE(std::isinf(J.OptimalSourcePowerMarginsPLUS[1][b]));
    EXPECT_TRUE(std::isinf(J.OptimalSourcePowerMarginsMINUS[1][b]));
    // Source 1 carries the fit: its margins are finite and positive.
    EXPECT_TRUE(std::isfinite(J.OptimalSourcePowerMarginsPLUS[0][b]));
    EXPECT_GT(J.OptimalSourcePowerMarginsPLUS[0][b], 0.1f);
    EXPECT_GT(J.OptimalSourcePowerMarginsMINUS[0][b], 0.1f);
  }
  // The model: a source without energy at a receiver adds nothing there.
  J.AssembleProblems();
  const auto& P = *J.Problems[0];
  Eigen::MatrixXd M;
  SourcePowerModel(Eigen::Vector2d(3.0, 50.0), P.Constants, P.ObjConstants, M);
  EXPECT_EQ(M(0, 1), 0.0);
  EXPECT_NEAR(M(0, 0), std::pow(10.0, (-10.0 + 3.0) / 10.0), 1e-12);
}

TEST(SourcePowerModel, PowersStayWithinTheBounds) {
  Eigen::VectorXd c;
  PowerBoundsConstraint(Eigen::Vector2d(-150.0, 250.0), {}, {}, c);
  EXPECT_EQ(c, (Eigen::Vector4d(50.0, 450.0, 350.0, -50.0)));
  EXPECT_EQ(RoundedSourceLevel(-250.0), -200.0);
  EXPECT_EQ(RoundedSourceLevel(std::nan("")), -200.0);
  EXPECT_DOUBLE_EQ(RoundedSourceLevel(81.23456), 81.23);
}

}  // namespace
}  // namespace telvo
