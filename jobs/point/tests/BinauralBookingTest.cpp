// The binaural booking against the plain booking it replaces (every arrival adding its band
// filters to both ears, one after another), over more than one chunk of arrivals with every kind
// of band range, sign and energy; and the same ears, to the bit, on 1, 2 and 8 threads.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "auralisation/ReadFilteredHRTF.h"
#include "auralisation/tests/HRTFTestFiles.h"
#include "jobs/point/BinauralBooking.h"
#include "jobs/point/tests/PlainBinauralBooking.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::PlainBooking;
using testing::TBookedArrival;

class BinauralBookingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::THRTFTestSet Set;
    Set.Azimuths = {1, 6, 12, 6, 1};
    Set.BandLengths = {150, 150, 90, 61, 40, 33, 25, 20, 17};
    const std::string File = Dir / "set.hrtfEx3";
    testing::WriteBytes(File, testing::FilteredFileBytes(Set));
    std::string Error;
    H = TReadFilteredHRTF::Create(File, Error);
    ASSERT_TRUE(H) << Error;
  }

  // Arrivals spread over the ears and the sphere, more than a chunk of them: every band range
  // an arrival can carry, both signs and none, energies that give no amplitude (negative) and
  // a 4 kHz band too weak to scale the 16 kHz one; some arrive at the ears' last samples.
  std::vector<TBookedArrival> Arrivals(std::size_t Count) const {
    struct TRange {
      int First, Last;
    };
    const TRange Ranges[] = {{1, 8}, {1, 8}, {1, 8}, {1, 1}, {2, 3},
                             {5, 8}, {8, 8}, {7, 8}, {1, 4}};
    std::mt19937 Random(7);
    std::uniform_real_distribution<double> U(0, 1);
    std::vector<TBookedArrival> A(Count);
    for (std::size_t i = 0; i < Count; ++i) {
      TBookedArrival& X = A[i];
      X.N = i % 97 == 0 ? EarLength - 1 - static_cast<int64_t>(i % 5)
                        : static_cast<int64_t>(U(Random) * EarLength);
      X.Azimuth = static_cast<float>((2 * U(Random) - 1) * std::numbers::pi);
      X.Elevation = static_cast<float>((U(Random) - 0.5) * std::numbers::pi);
      X.Sign = i % 251 == 0 ? 0.0 : (U(Random) < 0.5 ? -1.0 : 1.0);
      const TRange& R = Ranges[i % std::size(Ranges)];
      X.First = R.First;
      X.Last = R.Last;
      for (int b = 1; b <= 8; ++b) X.Strength[b] = static_cast<float>(U(Random) * 1e-3);
      if (i % 173 == 0) X.Strength[X.First] = -1e-4f;
      if (i % 89 == 0) X.Strength[7] = 1e-6f;
    }
    return A;
  }

  // The booking's ears on Threads threads; in the background, the owner asks for the booking
  // after every so many arrivals.
  std::pair<std::vector<double>, std::vector<double>> Book(const std::vector<TBookedArrival>& A,
                                                           int Threads,
                                                           bool Background = false) const {
    std::vector<double> Left(static_cast<std::size_t>(EarLength)), Right(Left.size());
    tbb::task_arena Arena(Threads);
    Arena.execute([&] {
      TBinauralBooking Booking(*H, EarLength);
      Booking.SetBookedByOwner(Background);
      for (std::size_t i = 0; i < A.size(); ++i) {
        const TBookedArrival& X = A[i];
        Booking.Add(X.N, X.Azimuth, X.Elevation, X.Sign, X.Strength, X.First, X.Last);
        if (Background && i % 100000 == 99999) Booking.BookInBackground();
      }
      Booking.Finish(Left, Right);
    });
    return {Left, Right};
  }

  static constexpr int64_t EarLength = 3000;
  testing::TTempFolder Dir{"telvo-binaural-booking"};
  std::unique_ptr<TReadFilteredHRTF> H;
};

TEST_F(BinauralBookingTest, EqualsThePlainBookingExceptForTheOrderOfSummation) {
  const std::vector<TBookedArrival> A = Arrivals(TBinauralBooking::ChunkArrivals + 20011);
  // The set's taps are 16-bit samples, which the booking may hold in single precision; a tap
  // that is not a single keeps them in double precision.
  for (const bool Singles : {true, false}) {
    if (!Singles) H->FilterBank[H->FilterBankInfo.BandOffset[0] + 3] += 1e-3;
    std::vector<double> Left(static_cast<std::size_t>(EarLength)), Right(Left.size());
    PlainBooking(*H, A, Left, Right);
    for (const bool Background : {false, true}) {
      const auto [NewLeft, NewRight] = Book(A, 8, Background);
      double Peak = 0, Largest = 0;
      for (const auto& [Old, New] : {std::pair{&Left, &NewLeft}, std::pair{&Right, &NewRight}})
        for (std::size_t i = 0; i < Old->size(); ++i) {
          Peak = std::max(Peak, std::fabs((*Old)[i]));
          Largest = std::max(Largest, std::fabs((*Old)[i] - (*New)[i]));
        }
      ASSERT_GT(Peak, 0);
      std::printf("%s, %s: largest difference %.3g of the peak %.6g (%.3g)\n",
                  Singles ? "single taps" : "double taps",
                  Background ? "in the background" : "at once", Largest, Peak, Largest / Peak);
      EXPECT_LT(Largest, 1e-9 * Peak) << Singles << Background;
    }
    // The last samples are reached too.
    EXPECT_NE(Left.back(), 0.0);
  }
}

TEST_F(BinauralBookingTest, TheSameEarsOnOneTwoAndEightThreads) {
  const std::vector<TBookedArrival> A = Arrivals(TBinauralBooking::ChunkArrivals + 4099);
  for (const bool Background : {false, true}) {
    const auto One = Book(A, 1, Background);
    EXPECT_TRUE(Book(A, 2, Background) == One) << Background;
    EXPECT_TRUE(Book(A, 8, Background) == One) << Background;
  }
}

TEST_F(BinauralBookingTest, NoArrivalsLeaveTheEarsAsTheyWere) {
  std::vector<double> Left(static_cast<std::size_t>(EarLength), 0.25), Right(Left.size(), -0.5);
  TBinauralBooking Booking(*H, EarLength);
  // An arrival outside the ears adds nothing either.
  TSFreqArr S;
  S.Fill(1.0f);
  Booking.Add(EarLength, 0, 0, 1, S, 1, 8);
  Booking.Add(-1, 0, 0, 1, S, 1, 8);
  Booking.Finish(Left, Right);
  EXPECT_TRUE(std::all_of(Left.begin(), Left.end(), [](double v) { return v == 0.25; }));
  EXPECT_TRUE(std::all_of(Right.begin(), Right.end(), [](double v) { return v == -0.5; }));
}

}  // namespace
}  // namespace telvo
