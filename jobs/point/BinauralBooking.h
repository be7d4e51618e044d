#pragma once
// The booking of the binaural response. Every arrival adds, for each band it carries, the band
// filter of its direction for each ear, scaled by the square root of its band energy and its
// random sign, into that ear from its sample on (the band's shift added).
//
// Arrival after arrival, each one would read its nine filters of both ears from a filter bank far
// larger than any cache. Here the arrivals are gathered in chunks of a fixed number, in booking
// order, and a chunk is sorted by direction; a batch of neighbouring directions is then sorted by
// time and, band by band, their filters are added for all the batch's arrivals while they stay
// in the cache: a tile of samples at a time, with every arrival that reaches into the tile summed
// in vector registers. The batches are dealt to a fixed number of groups, each summing into ears
// of its own, on any thread of the caller's task arena; at the end the groups' ears are summed in
// group order. The ears are thus the same for any number of threads: they differ from adding
// arrival after arrival only in the order in which the taps are summed (and in the rounding of
// the fused multiply-add where the processor has one). A full chunk is booked at once on the
// arena's threads, or, when the owner drives it, in the background while the owner goes on.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TReadFilteredHRTF;

class TBinauralBooking {
 public:
  // Arrivals per chunk, directions per batch (whose filters are added together; the two ears'
  // order counts as a direction of its own, and a set of this reader's layout uses every other
  // one) and groups of batches.
  static constexpr std::size_t ChunkArrivals = std::size_t{1} << 19;
  static constexpr uint32_t KeysPerBatch = 32;
  static constexpr int Groups = 16;

  // Ears of EarLength samples from the filters of H, which must stay loaded while the booking
  // lives. APtrUserQuit (may be null) stops the booking of a chunk early.
  TBinauralBooking(const TReadFilteredHRTF& H, int64_t EarLength,
                   const std::atomic<bool>* APtrUserQuit = nullptr);
  ~TBinauralBooking();
  TBinauralBooking(const TBinauralBooking&) = delete;
  TBinauralBooking& operator=(const TBinauralBooking&) = delete;

  // An arrival at sample N (0 <= N < EarLength) from the direction (Azimuth, Elevation) in
  // radians, with the random sign Sign (1, -1 or 0), carrying the energies Strength[b] of the
  // bands First..Last (within 1..8); one that carries band 8 carries the 16 kHz band too.
  void Add(int64_t N, float Azimuth, float Elevation, double Sign, const TSFreqArr& Strength,
           int First, int Last);
  // The same in two steps: the direction's pair of filter sets (NoKey: none; on any thread),
  // then the arrival from it.
  static constexpr uint32_t NoKey = 0xFFFFFFFFu;
  uint32_t DirectionKey(float Azimuth, float Elevation) const;
  void AddFrom(int64_t N, uint32_t Key, double Sign, const TSFreqArr& Strength, int First,
               int Last);
  // Books every arrival added and adds the ears into Left and Right (EarLength samples each).
  void Finish(std::vector<double>& Left, std::vector<double>& Right);

  // Left to the owner, the chunks are booked in the background: Add only gathers, and the
  // owner's thread calls BookInBackground from time to time, never while Add may run; it starts
  // the booking of the arrivals gathered so far (after the one in work has ended) when a chunk's
  // worth has come together. The chunks are then cut where the owner calls it, in the same places
  // on any number of threads when the owner calls it after the same arrivals.
  void SetBookedByOwner(bool Value) { FBookedByOwner = Value; }
  void BookInBackground();

  // The 16 kHz energy of an arrival from its 4 kHz (S7) and 8 kHz (S8) energies.
  static double Energy16k(float S7, float S8, int FirstBand, int LastBand);

  // The seconds that the chunks' bookings and the final sum took (wall time, on all threads).
  double Seconds() const { return FSeconds; }

 private:
  struct TArrival {
    int32_t N;
    uint32_t Key;  // the direction's pair of filter sets (see KeyOf)
    std::array<float, 8> Strength;
    int8_t Sign;
    int8_t First, Last;
  };
  struct TWork;

  uint32_t KeyOf(int32_t LeftStart, int32_t RightStart) const;
  void BookChunk(const std::vector<TArrival>& Arrivals);

  const TReadFilteredHRTF& H;
  const std::atomic<bool>* PtrUserQuit;
  int64_t FEarLength;
  int64_t FOffset = 0;  // of sample 0 in the groups' ears
  int64_t FGroupEarLength = 0;
  uint32_t FKeys = 0;
  bool FSingleTaps = false;  // every tap of the set is a single exactly
  void WaitForChunk();

  std::vector<TArrival> FGathering;
  std::unique_ptr<TWork> FWork;
  bool FBookedByOwner = false;
  double FSeconds = 0;
};

}  // namespace telvo
