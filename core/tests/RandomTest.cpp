// The project's random generator: repeatable per seed, restartable, uniform in [0, 1).

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "core/Random.h"

namespace telvo {
namespace {

std::vector<double> Draw(TRandomGenerator& G, int N) {
  std::vector<double> V(static_cast<std::size_t>(N));
  for (double& x : V) x = G.Next();
  return V;
}

TEST(Random, SeedGivesItsOwnSequenceAgainAndAgain) {
  TRandomGenerator A(435039310), B(435039310), C(435039311);
  const std::vector<double> First = Draw(A, 100);
  EXPECT_EQ(First, Draw(B, 100));
  EXPECT_NE(First, Draw(C, 100));
  // Re-seeding restarts the sequence; a copy goes on exactly like its original.
  A.Seed(435039310);
  EXPECT_EQ(Draw(A, 100), First);
  TRandomGenerator Copy = A;
  EXPECT_EQ(Draw(Copy, 50), Draw(A, 50));
}

TEST(Random, NumbersAreUniformInUnitInterval) {
  TRandomGenerator G(1);
  const int N = 200000;
  double Sum = 0, SumSq = 0;
  int Bins[10] = {};
  for (int i = 0; i < N; ++i) {
    const double x = G.Next();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    Sum += x;
    SumSq += x * x;
    ++Bins[static_cast<int>(x * 10)];
  }
  const double Mean = Sum / N, Var = SumSq / N - Mean * Mean;
  // Standard errors: 0.29 / sqrt(N) = 0.00065 for the mean, about 0.0002 for the variance.
  EXPECT_NEAR(Mean, 0.5, 0.003);
  EXPECT_NEAR(Var, 1.0 / 12, 0.001);
  for (int b : Bins) EXPECT_NEAR(b, N / 10, 600);
}

TEST(Random, RayStreamsAreDistinctAndRepeatable) {
  std::set<uint32_t> Seeds;
  for (uint32_t Source = 0; Source < 4; ++Source)
    for (uint32_t Group = 0; Group < 4; ++Group)
      for (uint32_t Ray = 0; Ray < 250; ++Ray) Seeds.insert(RayStreamSeed(7, Source, Group, Ray));
  EXPECT_EQ(Seeds.size(), 4u * 4 * 250);
  EXPECT_EQ(RayStreamSeed(7, 1, 2, 3), RayStreamSeed(7, 1, 2, 3));
  EXPECT_NE(RayStreamSeed(7, 1, 2, 3), RayStreamSeed(8, 1, 2, 3));
}

}  // namespace
}  // namespace telvo
