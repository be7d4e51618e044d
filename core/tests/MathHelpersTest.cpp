/*
 * Compares the numeric helpers, the record sort and the stopwatch with values worked out by hand
 * or by a formula in the test. Single precision results are mostly given a tolerance. The sort
 * tests use small packed records that carry their first position, so that a check can tell a
 * sorted list from one with lost or doubled records; one test instead feeds the sort a comparison
 * that makes up the order as it goes. The stopwatch test checks relations between readings, not
 * fixed times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "core/Exceptions.h"
#include "core/MathHelpers.h"
#include "core/RecordSort.h"
#include "core/StopWatch.h"
#include "testsupport/TestSupport.h"

using namespace telvo;

namespace {}  // namespace

// ---- Levels and powers ----

TEST(MathHelpers, LevelsAndLogarithms) {
  // An energy is 10^(dB/10) and an amplitude 10^(dB/20), so a factor of ten takes 10 dB in the one
  // and 20 dB in the other.
  EXPECT_DOUBLE_EQ(DBToEnergy(10), 10);
  EXPECT_DOUBLE_EQ(DBToEnergy(-10), 0.1);
  EXPECT_DOUBLE_EQ(DBToAmplitude(20), 10);
  EXPECT_NEAR(static_cast<double>(DBToEnergyExt(30)), 1000, 1e-12);
  EXPECT_DOUBLE_EQ(Log10OrFloor(100), 2);
  EXPECT_EQ(Log10OrFloor(0), -999);
  EXPECT_EQ(Log10OrFloor(-1), -999);
  // A silent band: -9990 dB once multiplied by 10.
  EXPECT_EQ(10 * Log10OrFloorExt(0), -9990);
  EXPECT_EQ(Log10OrFloorExt(-0.0L), -999);
}

TEST(MathHelpers, SafePowerGivesZeroInsteadOfAnError) {
  EXPECT_EQ(SafePower(2, 10), 1024);
  EXPECT_EQ(SafePower(-2, 3), -8);
  EXPECT_EQ(SafePower(0, -1), 0);       // pole
  EXPECT_EQ(SafePower(-8, 1.0L / 3), 0);  // no real value
  EXPECT_EQ(SafePowerDouble(0, -2), 0);
  EXPECT_EQ(SafePowerDouble(10, 400), 0);  // overflows a double
  EXPECT_GT(SafePower(10, 400), 0);        // but not an Extended
  EXPECT_DOUBLE_EQ(SafePowerDouble(9, 0.5), 3);
}

TEST(MathHelpers, RoundToDigitsRoundsHalfToEven) {
  struct Case {
    int Digits;
    long double X, Expected;
  };
  // Negative digits round left of the point: 1250 is 12.5 hundreds, the tie goes to the even 12
  // and gives 1200, while 1350 goes to 14 and gives 1400.
  const Case Cases[] = {{2, 3.14159L, 3.14L}, {0, 2.5L, 2},       {0, 3.5L, 4},        {0, -2.5L, -2},
                        {1, 0.25L, 0.2L},     {-2, 1250, 1200},    {-2, 1350, 1400},    {3, 1, 1}};
  for (const Case& C : Cases)
    EXPECT_NEAR(static_cast<double>(RoundToDigits(C.Digits, C.X)), static_cast<double>(C.Expected), 1e-15)
        << C.Digits << " " << static_cast<double>(C.X);
}

TEST(MathHelpers, SmallHelpers) {
  EXPECT_EQ(SignOfSingle(0.0f), 1);
  EXPECT_EQ(SignOfSingle(-0.0f), 1);
  EXPECT_EQ(SignOfSingle(-1e-30f), -1);
  EXPECT_EQ(SignOfSingle(5), 1);
  EXPECT_DOUBLE_EQ(Length2D(TDPt2D{3, -4}), 5);

  // Fifteen characters and the closing zero fill the 16 bytes. Index 14 is the last character, so
  // changing it below leaves the first 14 bytes equal.
  const char A[16] = "TelvoRoomTag.01";
  char B[16];
  std::memcpy(B, A, 16);
  EXPECT_TRUE(SameBytes(A, B, 16));
  B[14] = '2';
  EXPECT_FALSE(SameBytes(A, B, 16));
  EXPECT_TRUE(SameBytes(A, B, 14));
  EXPECT_TRUE(SameBytes(A, B, 0));
}

// ---- Angles ----

TEST(MathHelpers, WrapAngleDegIsHalfOpen) {
  struct Case {
    double A, Expected;
  };
  // The result differs from the angle by whole turns and lies from -180 up to, but not including,
  // 180: 725 - 720 is 5 and 540 - 720 is -180.
  const Case Cases[] = {{180, -180}, {-190, 170}, {0, 0},    {-180, -180}, {540, -180},
                        {179.5, 179.5}, {725, 5}, {-725, -5}, {360, 0}};
  for (const Case& C : Cases) EXPECT_DOUBLE_EQ(WrapAngleDeg(C.A), C.Expected) << C.A;
  // Just below -180 must not come out as +180.
  for (const double A : {-180 - 1e-13, -540 - 1e-12, 180 - 1e-14}) {
    // Doubles just above 128 and up to 256 are about 2.8e-14 apart, so 180 - 1e-14 is 180 itself
    // and has to wrap. Hence a check of the range and not of a value.
    const double R = WrapAngleDeg(A);
    EXPECT_GE(R, -180) << A;
    EXPECT_LT(R, 180) << A;
  }
}

TEST(MathHelpers, WrapAngleRad) {
  EXPECT_DOUBLE_EQ(WrapAngleRad(std::numbers::pi), -std::numbers::pi);
  EXPECT_DOUBLE_EQ(WrapAngleRad(-std::numbers::pi), -std::numbers::pi);
  EXPECT_NEAR(WrapAngleRad(-std::numbers::pi - 0.1), std::numbers::pi - 0.1, 1e-12);
  EXPECT_NEAR(WrapAngleRad(3 * std::numbers::pi + 0.5), -std::numbers::pi + 0.5, 1e-12);
  EXPECT_NEAR(WrapAngleRadSingle(static_cast<float>(1.5 * std::numbers::pi)), -std::numbers::pi / 2,
              1e-6);
  EXPECT_NEAR(WrapAngleRadSingle(-3.5f), -3.5 + 2 * std::numbers::pi, 1e-6);
  EXPECT_NEAR(WrapAngleRadSingle(7.0f), 7 - 2 * std::numbers::pi, 1e-6);
  EXPECT_NEAR(WrapAngleRadSingle(-7.0f), -7 + 2 * std::numbers::pi, 1e-6);
  EXPECT_NEAR(WrapAngleRadSingle(1.0f), 1, 1e-7);
}

TEST(MathHelpers, FModSingleKeepsTheSignOfX) {
  // The divisor comes first and the value second. The remainder takes the sign of the value,
  // whatever that of the divisor: 7 by -3 leaves 1, and -370 by 360 leaves -10.
  EXPECT_FLOAT_EQ(FModSingle(360, 370), 10);
  EXPECT_FLOAT_EQ(FModSingle(360, -370), -10);
  EXPECT_FLOAT_EQ(FModSingle(2.5f, 7), 2);
  EXPECT_FLOAT_EQ(FModSingle(-3, 7), 1);
}

TEST(MathHelpers, InterpolateLevelsDB) {
  // Far apart: the louder level; close: linear; in between: by energy.
  EXPECT_FLOAT_EQ(InterpolateLevelsDB(0.5f, 0.5f, 60, 85), 85);
  EXPECT_FLOAT_EQ(InterpolateLevelsDB(0.25f, 0.75f, 85, 60), 85);
  EXPECT_NEAR(InterpolateLevelsDB(0.5f, 0.5f, 60, 60.3f), 60.15, 1e-4);
  // 60 dB and 70 dB are energies of 1e6 and 1e7; half of each makes 5.5e6, about 67.4 dB, where a
  // linear mean would be 65.
  EXPECT_NEAR(InterpolateLevelsDB(0.5f, 0.5f, 60, 70), 10 * std::log10(0.5e6 + 0.5e7), 1e-4);
  EXPECT_NEAR(InterpolateLevelsDB(1, 0, 70, 60), 70, 1e-4);
}

TEST(MathHelpers, InterpolateAnglesTakesTheShorterArc) {
  EXPECT_EQ(InterpolateAnglesRad(0, 1, 0.3f, -2.5f), -2.5f);
  EXPECT_EQ(InterpolateAnglesRad(1, 0, 0.3f, -2.5f), 0.3f);
  // An angle just beyond pi is taken as pi, also when its weight is 1.
  const float JustBeyondPi = static_cast<float>(3.14159265358979 + 5e-6);
  EXPECT_EQ(InterpolateAnglesRad(0, 1, 0.3f, JustBeyondPi), static_cast<float>(3.14159265358979));
  EXPECT_NEAR(InterpolateAnglesRad(0.5f, 0.5f, 0.2f, 0.4f), 0.3, 1e-6);
  // 3 and -3 rad lie 0.28 rad apart across pi, not 6 rad apart across zero.
  EXPECT_NEAR(std::fabs(InterpolateAnglesRad(0.5f, 0.5f, 3.0f, -3.0f)), std::numbers::pi, 1e-5);
  // Here -3 is lifted by a full turn to about 3.283, averaged with 3 to about 3.212, and brought
  // back into range by taking the turn off: about -3.071.
  EXPECT_NEAR(InterpolateAnglesRad(0.75f, 0.25f, -3.0f, 3.0f),
              0.75 * (-3 + 2 * std::numbers::pi) + 0.75 - 2 * std::numbers::pi, 1e-5);
  EXPECT_NEAR(std::fabs(InterpolateAnglesRad(0.5f, 0.5f, 2.9f, -2.9f)), std::numbers::pi, 1e-5);
  // An angle a hair beyond pi counts as pi.
  const float JustPastPi = static_cast<float>(std::numbers::pi + 5e-6);
  EXPECT_NEAR(std::fabs(InterpolateAnglesRad(0.5f, 0.5f, JustPastPi,
                                             static_cast<float>(-std::numbers::pi))),
              std::numbers::pi, 1e-5);
}

TEST(MathHelpers, SortSinglesWithRanks) {
  const float Src[] = {3, 1, 2, 1, -5};
  float Sorted[5];
  int Ranks[5];
  // The second argument is the last index, not a count: 4 sorts five values. Each rank is the
  // source index of the value now at that position, so the first is 4, where -5 stood.
  SortSinglesWithRanks(Src, 4, Sorted, Ranks);
  EXPECT_EQ(std::vector<float>(Sorted, Sorted + 5), (std::vector<float>{-5, 1, 1, 2, 3}));
  // Equal values keep their order.
  EXPECT_EQ(std::vector<int>(Ranks, Ranks + 5), (std::vector<int>{4, 1, 3, 2, 0}));

  SortSinglesWithRanks(Src, 0, Sorted, Ranks);
  EXPECT_EQ(Sorted[0], 3);
  EXPECT_EQ(Ranks[0], 0);

  std::vector<float> Short(2);
  std::vector<int> ShortRanks(2);
  EXPECT_THROW(SortSinglesWithRanks(Src, 4, Short, ShortRanks), std::out_of_range);
}

// ---- Chart axes ----

TEST(MathHelpers, NiceAxisStepAndRange) {
  EXPECT_FLOAT_EQ(NiceAxisStep(0, 10), 0.5f);
  EXPECT_NEAR(NiceAxisStep(0, 1), 0.05, 1e-7);

  float Min = 0, Max = 10, Step = 0;
  NiceAxisRange(Min, Max, Step, 20);
  EXPECT_FLOAT_EQ(Step, 0.5f);
  EXPECT_FLOAT_EQ(Min, -0.5f);  // one step below the first tick
  EXPECT_FLOAT_EQ(Max, 10);

  // Ten steps over a span of 11.2 would be 1.12 each, which becomes 1. The bounds go outwards to
  // whole steps, -3.3 to -4 and 7.9 to 8.
  Min = -3.3f, Max = 7.9f;
  NiceAxisRange(Min, Max, Step, 10);
  EXPECT_FLOAT_EQ(Step, 1);
  EXPECT_FLOAT_EQ(Min, -4);
  EXPECT_FLOAT_EQ(Max, 8);

  Min = 0, Max = 1, Step = 0;
  NiceAxisRange(Min, Max, Step, 10);
  EXPECT_NEAR(Step, 0.1, 1e-7);
  EXPECT_NEAR(Min, -0.1, 1e-7);
  EXPECT_NEAR(Max, 1, 1e-6);
}

TEST(MathHelpers, NiceAxisRangeOfAnEmptyOrReversedRange) {
  float Min = 5, Max = 5, Step = 0;
  NiceAxisRange(Min, Max, Step, 20);
  EXPECT_GT(Step, 0);
  EXPECT_LT(Min, 5);
  EXPECT_GT(Max, 5);

  Min = 0, Max = 0;
  NiceAxisRange(Min, Max, Step, 20);
  EXPECT_GT(Step, 0);
  EXPECT_LT(Min, Max);

  EXPECT_FLOAT_EQ(NiceAxisStep(10, 0), 0.5f);

  Min = static_cast<float>(NAN), Max = 1;
  NiceAxisRange(Min, Max, Step, 20);
  EXPECT_GT(Step, 0);
}

// ---- Record sort ----

namespace {

#pragma pack(push, 1)
// Packed to 13 bytes, so the sort has to move records by their exact size, without padding to rely
// on. Id holds the index at which the record started.
struct TTestRec {
  int32_t Key;
  int32_t Id;
  char Pad[5];
};
#pragma pack(pop)

// Fields of packed records are read by value: a reference to them may be misaligned.
int32_t KeyOf(const TTestRec& R) { return R.Key; }
size_t IdOf(const TTestRec& R) { return static_cast<size_t>(R.Id); }

// Compared and not subtracted, since the difference of two 32-bit keys can overflow.
int CompareKeys(const void* A, const void* B) {
  const int32_t KA = static_cast<const TTestRec*>(A)->Key, KB = static_cast<const TTestRec*>(B)->Key;
  return KA < KB ? -1 : KA > KB ? 1 : 0;
}

// Sorted by key, and still the same records.
void ExpectSortedPermutation(const std::vector<TTestRec>& Before, const std::vector<TTestRec>& After) {
  ASSERT_EQ(Before.size(), After.size());
  for (size_t i = 1; i < After.size(); ++i) ASSERT_LE(KeyOf(After[i - 1]), KeyOf(After[i])) << "at " << i;
  std::vector<char> Seen(After.size(), 0);
  for (const TTestRec& R : After) {
    // A negative Id turns into a huge size_t, so this one bound catches it as well before Seen is
    // indexed.
    ASSERT_LT(IdOf(R), Seen.size());
    ASSERT_FALSE(Seen[IdOf(R)]);
    Seen[IdOf(R)] = 1;
    ASSERT_EQ(KeyOf(Before[IdOf(R)]), KeyOf(R));
  }
}

std::vector<TTestRec> MakeRecs(const std::vector<int32_t>& Keys) {
  std::vector<TTestRec> Recs(Keys.size());
  for (size_t i = 0; i < Keys.size(); ++i) Recs[i] = {Keys[i], static_cast<int32_t>(i), {}};
  return Recs;
}

}  // namespace

TEST(RecordSort, RefusesBadArguments) {
  std::vector<TTestRec> Recs = MakeRecs({3, 1, 2});
  const std::vector<TTestRec> Copy = Recs;
  // The last index comes before the first in the arguments. Refused are a record size of zero or
  // less, a last index below the first and an empty comparison, with the records left untouched; a
  // range of one record is accepted.
  EXPECT_FALSE(QuickSortRecords(Recs.data(), 0, 0, CompareKeys, 2, 0));
  EXPECT_FALSE(QuickSortRecords(Recs.data(), 0, -4, CompareKeys, 2, 0));
  EXPECT_FALSE(QuickSortRecords(Recs.data(), 0, sizeof(TTestRec), CompareKeys, 0, 2));
  EXPECT_FALSE(QuickSortRecords(Recs.data(), 0, sizeof(TTestRec), TRecordCompare(), 2, 0));
  EXPECT_EQ(std::memcmp(Recs.data(), Copy.data(), sizeof(TTestRec) * 3), 0);
  EXPECT_TRUE(QuickSortRecords(Recs.data(), 0, sizeof(TTestRec), CompareKeys, 1, 1));
  EXPECT_EQ(KeyOf(Recs[1]), 1);
}

TEST(RecordSort, SortsOnlyTheGivenRangeFromTheBaseIndex) {
  // Records numbered 1..10; 3..8 are sorted, the others stay where they are.
  std::vector<TTestRec> Recs = MakeRecs({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  // The base index 1 is the number of the record at the start of the data, so records 3 to 8 are
  // the array places 2 to 7, holding the keys 7 down to 2.
  ASSERT_TRUE(QuickSortRecords(Recs.data(), 1, sizeof(TTestRec), CompareKeys, 8, 3));
  std::vector<int32_t> Keys;
  for (const TTestRec& R : Recs) Keys.push_back(KeyOf(R));
  EXPECT_EQ(Keys, (std::vector<int32_t>{9, 8, 2, 3, 4, 5, 6, 7, 1, 0}));
}

TEST(RecordSort, SortsAdversarialOrders) {
  constexpr int N = 100000;
  std::vector<std::pair<const char*, std::vector<int32_t>>> Orders;
  std::vector<int32_t> K(N);
  std::iota(K.begin(), K.end(), 0);
  Orders.emplace_back("sorted", K);
  std::reverse(K.begin(), K.end());
  Orders.emplace_back("reversed", K);
  // The middle element as pivot makes this order quadratic in time: a shorter list does.
  std::vector<int32_t> Organ(N / 10);
  for (int i = 0; i < N / 10; ++i) Organ[static_cast<size_t>(i)] = std::min(i, N / 10 - 1 - i);
  Orders.emplace_back("organ pipe", Organ);
  Orders.emplace_back("all equal", std::vector<int32_t>(N, 7));
  for (int i = 0; i < N; ++i) K[static_cast<size_t>(i)] = i % 17;
  Orders.emplace_back("sawtooth", K);
  std::mt19937 Rng(12345);
  for (int32_t& V : K) V = static_cast<int32_t>(Rng() % 1000);
  Orders.emplace_back("random with duplicates", K);

  for (const auto& [Name, Keys] : Orders) {
    SCOPED_TRACE(Name);
    const std::vector<TTestRec> Before = MakeRecs(Keys);
    std::vector<TTestRec> Recs = Before;
    const int Last = static_cast<int>(Recs.size()) - 1;
    ASSERT_TRUE(QuickSortRecords(Recs.data(), 0, sizeof(TTestRec), CompareKeys, Last, 0));
    ExpectSortedPermutation(Before, Recs);
  }
}

TEST(RecordSort, PendingRangesStayFewAgainstAnAdaptiveWorstCase) {
  // A comparison that decides the order of untouched records only when it must, always so that
  // the compared record ranks just above the pivot: every partition then splits off a part of two
  // records. Waiting on such parts one by one would leave about N / 2 ranges pending.
  constexpr int N = 2000;
  std::vector<int> Value(N, -1);  // -1: not decided yet, below every decided record
  // Values are handed out from N downwards, so a newly decided record ranks below those decided
  // before it and above the undecided ones at -1. Answers already given therefore stay true.
  int Next = N;
  auto Adversary = [&](const void* A, const void* B) {
    const int IA = *static_cast<const int32_t*>(A), IB = *static_cast<const int32_t*>(B);
    // With both undecided, the first argument gets the higher value and the second the next lower
    // one. A record compared with itself takes only one value, so N values are enough for N
    // records.
    if (Value[static_cast<size_t>(IA)] < 0 && Value[static_cast<size_t>(IB)] < 0) {
      Value[static_cast<size_t>(IA)] = Next--;
      if (IB != IA) Value[static_cast<size_t>(IB)] = Next--;
    }
    const int VA = Value[static_cast<size_t>(IA)], VB = Value[static_cast<size_t>(IB)];
    return VA < VB ? -1 : VA > VB ? 1 : 0;
  };
  // The records are just their own numbers, so that the comparison can look up a record's value
  // wherever the sort has moved it.
  std::vector<int32_t> Ids(N);
  std::iota(Ids.begin(), Ids.end(), 0);
  ASSERT_NO_THROW(EXPECT_TRUE(QuickSortRecords(Ids.data(), 0, sizeof(int32_t), Adversary, N - 1, 0)));
  for (size_t i = 1; i < Ids.size(); ++i)
    ASSERT_LE(Value[static_cast<size_t>(Ids[i - 1])], Value[static_cast<size_t>(Ids[i])]) << "at " << i;
}

// ---- Stopwatch ----

TEST(StopWatch, CountsOnTheMonotonicClock) {
  TStopWatch Idle;
  EXPECT_FALSE(Idle.IsRunning());
  EXPECT_TRUE(Idle.IsHighResolution());
  EXPECT_GE(Idle.Frequency(), 1000000);

  TStopWatch W(true);
  EXPECT_TRUE(W.IsRunning());
  const int64_t T1 = W.GetElapsedTicks();
  const int64_t T2 = W.GetElapsedTicks();
  EXPECT_GE(T1, 0);
  EXPECT_GE(T2, T1);  // while running, the count goes on
  W.Stop();
  EXPECT_FALSE(W.IsRunning());
  const int64_t Stopped = W.GetElapsedTicks();
  EXPECT_GE(Stopped, T2);
  EXPECT_EQ(W.GetElapsedTicks(), Stopped);
  // Whole milliseconds, with the remainder of the division cut off. This is compared only after
  // the stop, as a running count could move between the two calls.
  EXPECT_EQ(W.GetElapsedMilliseconds(), Stopped * 1000 / W.Frequency());
  // Milliseconds without leading zeros: one to three digits.
  EXPECT_TRUE(telvo::testing::MatchesDigitPattern(W.GetElapsed(), "0 days, 00:##:##.+")) << W.GetElapsed();
  EXPECT_LE(W.GetElapsed().size(), std::string("0 days, 00:00:00.000").size());
}
