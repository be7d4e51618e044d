#include "jobs/point/BinauralBooking.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "auralisation/ReadFilteredHRTF.h"

namespace telvo {

namespace {

// The filters are padded with this many zeros on either side: the widest tile of samples that
// the ears are summed in, in registers.
constexpr int64_t Tile = 64;
constexpr uint32_t NoKey = std::numeric_limits<uint32_t>::max();

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

int64_t RoundUp(int64_t X, int64_t Step) { return (X + Step - 1) / Step * Step; }

// The arrivals of a batch of directions in one band, sorted by position, to be added into both
// ears of a group: arrival j adds A[j] times its direction's filters FL[j] and FR[j] from
// position P[j] on. The filters, Length taps each, are padded with a tile of zeros on either side.
struct TSweep {
  double* OutL;
  double* OutR;
  const int64_t* P;
  const double* A;
  const double* const* FL;
  const double* const* FR;
  std::size_t Count;
  int64_t Length;
};

// Eight doubles (one register of the widest vector unit) and four.
using TV8 = double __attribute__((vector_size(64)));
using TV4 = double __attribute__((vector_size(32)));

// Tile by tile of T samples, from the first arrival's tile to the end of the last one's filters:
// every arrival whose filter reaches into the tile is summed into it in position order, a vector
// V of W doubles at a time. Each sample's sum runs over the same arrivals in the same order
// whatever the tile (an arrival whose filter ends before the sample adds a padded zero), so the
// tile may suit the vector unit.
template <int64_t T, class V, int64_t W>
[[gnu::always_inline]] inline void SweepTiles(const TSweep& S) {
  static_assert(T <= Tile && T % W == 0);
  constexpr int64_t Vectors = T / W;
  std::size_t a = 0, b = 0;
  int64_t t = S.P[0] / T * T;
  for (;;) {
    while (a < b && S.P[a] + S.Length <= t) ++a;
    if (a == b) {
      if (b == S.Count) break;
      t = std::max(t, S.P[b] / T * T);
    }
    while (b < S.Count && S.P[b] < t + T) ++b;
    V l[Vectors], r[Vectors];
    std::memcpy(l, S.OutL + t, sizeof l);
    std::memcpy(r, S.OutR + t, sizeof r);
    for (std::size_t j = a; j < b; ++j) {
      const int64_t o = t - S.P[j] + Tile;
      const double* fl = S.FL[j] + o;
      const double* fr = S.FR[j] + o;
      const double s = S.A[j];
      for (int64_t v = 0; v < Vectors; ++v) {
        V x, y;
        std::memcpy(&x, fl + W * v, sizeof x);
        std::memcpy(&y, fr + W * v, sizeof y);
        l[v] += s * x;
        r[v] += s * y;
      }
    }
    std::memcpy(S.OutL + t, l, sizeof l);
    std::memcpy(S.OutR + t, r, sizeof r);
    t += T;
  }
}

#if defined(__x86_64__)
[[gnu::target("avx512f")]] void SweepAvx512(const TSweep& S) { SweepTiles<64, TV8, 8>(S); }
[[gnu::target("avx2,fma")]] void SweepAvx2(const TSweep& S) { SweepTiles<32, TV4, 4>(S); }
#endif
void SweepPlain(const TSweep& S) { SweepTiles<16, TV4, 4>(S); }

using TSweepFn = void (*)(const TSweep&);

TSweepFn ChooseSweep() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return &SweepAvx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &SweepAvx2;
#endif
  return &SweepPlain;
}

// Length taps from Taps (none: zeros) with a tile of zeros on either side, into Out.
void Pad(double* Out, const double* Taps, int64_t Length) {
  std::fill(Out, Out + Tile, 0.0);
  if (Taps != nullptr)
    std::copy(Taps, Taps + Length, Out + Tile);
  else
    std::fill(Out + Tile, Out + Tile + Length, 0.0);
  std::fill(Out + Tile + Length, Out + 2 * Tile + Length, 0.0);
}

}  // namespace

double TBinauralBooking::Energy16k(float S7, float S8, int FirstBand, int LastBand) {
  if (LastBand > FirstBand && S7 > 1e-5f) return std::min<double>(S8 / S7, 1) * S8;
  return S8;
}

struct TBinauralBooking::TWork {
  struct TScratch {
    std::vector<uint32_t> Index;
    // Per band: the batch's arrivals carrying it, their positions, amplitudes and directions
    // (as the slot in the batch, then as the padded filters).
    std::array<std::vector<int64_t>, 9> P;
    std::array<std::vector<double>, 9> A;
    std::array<std::vector<uint32_t>, 9> Slot;
    std::vector<const double*> FL, FR;
    std::vector<double> Pads;  // per direction of the batch: its padded left and right filter
    std::vector<int8_t> Padded;
  };
  std::vector<uint32_t> BatchStart;
  std::vector<TArrival> Sorted;                         // the chunk's arrivals by batch
  std::array<std::vector<double>, Groups> Left, Right;  // the groups' ears
  tbb::enumerable_thread_specific<TScratch> Scratch;
  // The chunk booked in the background.
  tbb::task_group Group;
  bool InWork = false;
  std::vector<TArrival> Chunk;
};

TBinauralBooking::TBinauralBooking(const TReadFilteredHRTF& AH, int64_t EarLength,
                                   const std::atomic<bool>* APtrUserQuit)
    : H(AH),
      PtrUserQuit(APtrUserQuit),
      FEarLength(std::max<int64_t>(EarLength, 0)),
      FWork(std::make_unique<TWork>()) {
  const TFilterBankInfo& I = H.FilterBankInfo;
  int64_t MinShift = 0, MaxReach = 0;
  for (std::size_t k = 0; k < 9; ++k) {
    MinShift = std::min<int64_t>(MinShift, H.BandShift[k]);
    MaxReach = std::max<int64_t>(MaxReach, int64_t{H.BandShift[k]} + I.FilterLengths[k]);
  }
  FOffset = RoundUp(-MinShift, Tile);
  FGroupEarLength = RoundUp(FOffset + FEarLength + MaxReach + Tile, Tile);
  if (I.BytesPerFilteredHTRF > 0)
    FKeys = static_cast<uint32_t>(
        2 * (H.FilterBank.size() / static_cast<std::size_t>(I.BytesPerFilteredHTRF) + 1));
}

TBinauralBooking::~TBinauralBooking() {
  try {
    WaitForChunk();
  } catch (...) {
    // A failed chunk has already ended the calculation; nothing is left to book.
  }
}

void TBinauralBooking::WaitForChunk() {
  if (!FWork->InWork) return;
  FWork->InWork = false;
  FWork->Group.wait();
}

void TBinauralBooking::BookInBackground() {
  if (FGathering.size() < ChunkArrivals) return;
  WaitForChunk();
  std::swap(FGathering, FWork->Chunk);
  FGathering.clear();
  FWork->InWork = true;
  FWork->Group.run([this] { BookChunk(FWork->Chunk); });
}

uint32_t TBinauralBooking::KeyOf(int32_t LeftStart, int32_t RightStart) const {
  // The reader puts the two ears' filter sets of a direction next to each other, either ear
  // first: the key numbers the pair and which ear comes first.
  const int64_t L = H.FilterBankInfo.BytesPerFilteredHTRF;
  const int64_t A = int64_t{LeftStart} - H.FilterBankInfo.BandOffset[0];
  const int64_t B = int64_t{RightStart} - H.FilterBankInfo.BandOffset[0];
  if (L <= 0 || A < 0 || B < 0 || std::min(A, B) % L != 0 || std::abs(A - B) != L) return NoKey;
  const int64_t Key = 2 * (std::min(A, B) / L) + (A < B ? 1 : 0);
  return Key < FKeys ? static_cast<uint32_t>(Key) : NoKey;
}

void TBinauralBooking::Add(int64_t N, float Azimuth, float Elevation, double Sign,
                           const TSFreqArr& Strength, int First, int Last) {
  if (N < 0 || N >= FEarLength || First < 1 || Last > 8 || First > Last) return;
  TFilterNums Left{}, Right{};
  H.SetFilterIndexes(Azimuth, Elevation, Left, Right);
  const uint32_t Key = KeyOf(Left[0], Right[0]);
  // A direction outside the filter bank adds nothing.
  if (Key == NoKey) return;
  TArrival& A = FGathering.emplace_back();
  A.N = static_cast<int32_t>(N);
  A.Key = Key;
  A.Strength.fill(0);
  for (int b = First; b <= Last; ++b) A.Strength[static_cast<std::size_t>(b - 1)] = Strength[b];
  A.Sign = static_cast<int8_t>(Sign > 0 ? 1 : (Sign < 0 ? -1 : 0));
  A.First = static_cast<int8_t>(First);
  A.Last = static_cast<int8_t>(Last);
  if (!FBookedByOwner && FGathering.size() >= ChunkArrivals) {
    BookChunk(FGathering);
    FGathering.clear();
  }
}

void TBinauralBooking::BookChunk(const std::vector<TArrival>& Arrivals) {
  const auto Start = std::chrono::steady_clock::now();
  TWork& W = *FWork;
  if (W.Left[0].empty())
    for (int g = 0; g < Groups; ++g) {
      W.Left[static_cast<std::size_t>(g)].assign(static_cast<std::size_t>(FGroupEarLength), 0.0);
      W.Right[static_cast<std::size_t>(g)].assign(static_cast<std::size_t>(FGroupEarLength), 0.0);
    }
  // The arrivals by batch of directions, each batch's in booking order: copied, so that a batch's
  // arrivals lie together while it is sorted and booked.
  const uint32_t Batches = (FKeys + KeysPerBatch - 1) / KeysPerBatch;
  W.BatchStart.assign(static_cast<std::size_t>(Batches) + 1, 0);
  for (const TArrival& A : Arrivals) ++W.BatchStart[A.Key / KeysPerBatch + 1];
  for (std::size_t b = 1; b < W.BatchStart.size(); ++b) W.BatchStart[b] += W.BatchStart[b - 1];
  W.Sorted.resize(Arrivals.size());
  {
    std::vector<uint32_t> Next(W.BatchStart.begin(), W.BatchStart.end() - 1);
    for (const TArrival& A : Arrivals) W.Sorted[Next[A.Key / KeysPerBatch]++] = A;
  }
  static const TSweepFn Sweep = ChooseSweep();
  const TFilterBankInfo& I = H.FilterBankInfo;
  const int64_t L = I.BytesPerFilteredHTRF;
  const auto BankSize = static_cast<int64_t>(H.FilterBank.size());
  std::array<int64_t, 9> Shift{};
  for (std::size_t k = 0; k < 9; ++k) Shift[k] = int64_t{H.BandShift[k]} + FOffset;
  auto BookGroup = [&](int g) {
    TWork::TScratch& S = W.Scratch.local();
    double* OutL = W.Left[static_cast<std::size_t>(g)].data();
    double* OutR = W.Right[static_cast<std::size_t>(g)].data();
    for (uint32_t Batch = static_cast<uint32_t>(g); Batch < Batches; Batch += Groups) {
      if (PtrUserQuit != nullptr && PtrUserQuit->load()) return;
      const uint32_t FirstKey = Batch * KeysPerBatch;
      const uint32_t From = W.BatchStart[Batch], To = W.BatchStart[Batch + 1];
      if (From == To) continue;
      // The batch's arrivals by time; at the same time in booking order.
      const TArrival* Own = W.Sorted.data() + From;
      S.Index.resize(To - From);
      for (uint32_t i = 0; i < To - From; ++i) S.Index[i] = i;
      std::stable_sort(S.Index.begin(), S.Index.end(),
                       [&](uint32_t x, uint32_t y) { return Own[x].N < Own[y].N; });
      // Each band's arrivals with their amplitudes, in that order.
      for (std::size_t k = 0; k < 9; ++k) {
        S.P[k].clear();
        S.A[k].clear();
        S.Slot[k].clear();
      }
      for (const uint32_t i : S.Index) {
        const TArrival& A = Own[i];
        auto Take = [&](std::size_t k, double Energy) {
          const double a = std::sqrt(Energy) * A.Sign;
          if (std::isnan(a) || a == 0) return;
          S.P[k].push_back(A.N + Shift[k]);
          S.A[k].push_back(a);
          S.Slot[k].push_back(A.Key - FirstKey);
        };
        for (int b = A.First; b <= A.Last; ++b)
          Take(static_cast<std::size_t>(b - 1), A.Strength[static_cast<std::size_t>(b - 1)]);
        if (A.Last == 8) Take(8, Energy16k(A.Strength[6], A.Strength[7], A.First, A.Last));
      }
      for (std::size_t k = 0; k < 9; ++k) {
        const int64_t Length = I.FilterLengths[k];
        if (Length <= 0 || S.P[k].empty()) continue;
        // The padded filters of the band of each direction that has arrivals in it.
        const int64_t Stride = Length + 2 * Tile;
        S.Pads.resize(static_cast<std::size_t>(2 * KeysPerBatch * Stride));
        S.Padded.assign(KeysPerBatch, 0);
        for (const uint32_t Slot : S.Slot[k]) {
          if (S.Padded[Slot] != 0) continue;
          const uint32_t Key = FirstKey + Slot;
          const int64_t Pair = int64_t{Key / 2} * L;
          const bool LeftFirst = (Key & 1) != 0;
          const int64_t LeftStart = Pair + (LeftFirst ? 0 : L) + I.BandOffset[k];
          const int64_t RightStart = Pair + (LeftFirst ? L : 0) + I.BandOffset[k];
          const bool LeftValid = LeftStart >= 0 && LeftStart + Length <= BankSize;
          const bool RightValid = RightStart >= 0 && RightStart + Length <= BankSize;
          S.Padded[Slot] = LeftValid || RightValid ? 1 : -1;
          double* Pads = S.Pads.data() + 2 * static_cast<int64_t>(Slot) * Stride;
          Pad(Pads, LeftValid ? H.FilterBank.data() + LeftStart : nullptr, Length);
          Pad(Pads + Stride, RightValid ? H.FilterBank.data() + RightStart : nullptr, Length);
        }
        // Arrivals of a direction without filters in the band are left out.
        std::size_t Count = 0;
        S.FL.resize(S.P[k].size());
        S.FR.resize(S.P[k].size());
        for (std::size_t j = 0; j < S.P[k].size(); ++j) {
          const uint32_t Slot = S.Slot[k][j];
          if (S.Padded[Slot] < 0) continue;
          const double* Pads = S.Pads.data() + 2 * static_cast<int64_t>(Slot) * Stride;
          S.P[k][Count] = S.P[k][j];
          S.A[k][Count] = S.A[k][j];
          S.FL[Count] = Pads;
          S.FR[Count] = Pads + Stride;
          ++Count;
        }
        if (Count == 0) continue;
        Sweep({OutL, OutR, S.P[k].data(), S.A[k].data(), S.FL.data(), S.FR.data(), Count, Length});
      }
    }
  };
  // Isolated: a thread that waits here for the groups takes no work from outside, which might
  // wait in turn for this chunk.
  tbb::this_task_arena::isolate([&] { tbb::parallel_for(0, Groups, BookGroup); });
  FSeconds += SecondsSince(Start);
}

void TBinauralBooking::Finish(std::vector<double>& Left, std::vector<double>& Right) {
  WaitForChunk();
  if (!FGathering.empty()) {
    BookChunk(FGathering);
    FGathering.clear();
  }
  const auto Start = std::chrono::steady_clock::now();
  TWork& W = *FWork;
  if (!W.Left[0].empty()) {
    // The groups' ears summed in group order.
    auto Sum = [&](std::vector<double>& Ear, const std::array<std::vector<double>, Groups>& Parts) {
      const auto n = static_cast<int64_t>(
          std::min<std::size_t>(Ear.size(), static_cast<std::size_t>(FEarLength)));
      tbb::parallel_for(tbb::blocked_range<int64_t>(0, n, 4096),
                        [&](const tbb::blocked_range<int64_t>& R) {
                          for (int64_t i = R.begin(); i < R.end(); ++i) {
                            double v = Ear[static_cast<std::size_t>(i)];
                            for (const std::vector<double>& P : Parts)
                              v += P[static_cast<std::size_t>(FOffset + i)];
                            Ear[static_cast<std::size_t>(i)] = v;
                          }
                        });
    };
    Sum(Left, W.Left);
    Sum(Right, W.Right);
  }
  FWork = std::make_unique<TWork>();
  FGathering = {};
  FSeconds += SecondsSince(Start);
}

}  // namespace telvo
