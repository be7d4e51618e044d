#pragma once
// The binaural booking as it was first written, for the tests to compare with: each arrival in
// turn adds, band after band, each ear's filter of its direction into that ear from its sample
// and the band's shift on, leaving out taps beyond the ears and bands whose filter lies outside
// the bank.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "auralisation/ReadFilteredHRTF.h"
#include "core/Records.h"
#include "jobs/point/BinauralBooking.h"

namespace telvo::testing {

struct TBookedArrival {
  int64_t N;
  float Azimuth, Elevation;
  double Sign;
  TSFreqArr Strength;
  int First, Last;
};

inline void PlainBooking(const TReadFilteredHRTF& H, const std::vector<TBookedArrival>& Arrivals,
                         std::vector<double>& Left, std::vector<double>& Right) {
  for (const TBookedArrival& A : Arrivals) {
    TFilterNums L{}, R{};
    H.SetFilterIndexes(A.Azimuth, A.Elevation, L, R);
    auto AddBand = [&](std::size_t k, double Energy) {
      const double a = std::sqrt(Energy) * A.Sign;
      if (std::isnan(a)) return;
      const int64_t Length = H.FilterBankInfo.FilterLengths[k];
      const int64_t At = A.N + H.BandShift[k];
      for (const auto& [Start, Ear] : {std::pair{L[k], &Left}, std::pair{R[k], &Right}}) {
        if (Start < 0 || Start + Length > static_cast<int64_t>(H.FilterBank.size())) continue;
        for (int64_t i = 0; i < Length; ++i)
          if (At + i >= 0 && At + i < static_cast<int64_t>(Ear->size()))
            (*Ear)[static_cast<std::size_t>(At + i)] +=
                a * H.FilterBank[static_cast<std::size_t>(Start + i)];
      }
    };
    for (int b = A.First; b <= A.Last; ++b) AddBand(static_cast<std::size_t>(b - 1), A.Strength[b]);
    if (A.Last == 8)
      AddBand(8, TBinauralBooking::Energy16k(A.Strength[7], A.Strength[8], A.First, A.Last));
  }
}

}  // namespace telvo::testing
