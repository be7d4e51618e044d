#include "jobs/point/BinauralBooking.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

#include "auralisation/ReadFilteredHRTF.h"

namespace telvo {

namespace {

// The filters are padded with this many zeros on either side: the widest tile of samples that
// the ears are summed in, in registers.
constexpr int64_t Tile = 64;

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

int64_t RoundUp(int64_t X, int64_t Step) { return (X + Step - 1) / Step * Step; }

// The arrivals of a batch of directions in one band, sorted by position, to be added into both
// ears of a group: arrival j adds A[j] times its direction's filters FL[j] and FR[j] from
// position P[j] on. The filters, Length taps each, are padded with a tile of zeros on either side
// and start on a cache line. Their taps are of type F: single precision when every tap of the
// set is a single exactly (as the sets read from 16-bit samples are), so that half the memory
// carries them and every product is still the one in double precision.
template <class F>
struct TSweep {
  double* OutL;
  double* OutR;
  const int64_t* P;
  const double* A;
  const F* const* FL;
  const F* const* FR;
  std::size_t Count;
  int64_t Length;
};

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12 takes the undefined source of its own single-to-double conversion for an uninitialised
// variable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace avx512 {
#define TELVO_SWEEP_VECTOR_BITS 512
#include "jobs/point/BinauralSweep.inc"
#undef TELVO_SWEEP_VECTOR_BITS
}  // namespace avx512
#pragma GCC diagnostic pop
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2 {
#define TELVO_SWEEP_VECTOR_BITS 256
#include "jobs/point/BinauralSweep.inc"
#undef TELVO_SWEEP_VECTOR_BITS
}  // namespace avx2
#pragma GCC pop_options
#endif
namespace plain {
#define TELVO_SWEEP_VECTOR_BITS 0
#include "jobs/point/BinauralSweep.inc"
#undef TELVO_SWEEP_VECTOR_BITS
}  // namespace plain

template <class F>
struct TSweeps {
#if defined(__x86_64__)
  [[gnu::target("avx512f")]] static void Avx512(const TSweep<F>& S) {
    avx512::SweepTiles<64, avx512::TV8, 8>(S);
  }
  [[gnu::target("avx2,fma")]] static void Avx2(const TSweep<F>& S) {
    avx2::SweepTiles<32, avx2::TV4, 4>(S);
  }
#endif
  static void Plain(const TSweep<F>& S) { plain::SweepTiles<16, plain::TV4, 4>(S); }

  using TFn = void (*)(const TSweep<F>&);
  static TFn Choose() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return &Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &Avx2;
#endif
    return &Plain;
  }
};

// Length taps from Taps (none: zeros) after a tile of zeros, and zeros after them up to Stride,
// into Out.
template <class F>
void Pad(F* Out, const double* Taps, int64_t Length, int64_t Stride) {
  std::fill(Out, Out + Tile, F{0});
  if (Taps != nullptr)
    for (int64_t i = 0; i < Length; ++i) Out[Tile + i] = static_cast<F>(Taps[i]);
  else
    std::fill(Out + Tile, Out + Tile + Length, F{0});
  std::fill(Out + Tile + Length, Out + Stride, F{0});
}

// An allocator of memory that starts on a cache line.
template <class T>
struct TLineAligned {
  using value_type = T;
  TLineAligned() = default;
  template <class U>
  explicit TLineAligned(const TLineAligned<U>&) {}
  static T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64}));
  }
  static void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{64}); }
  bool operator==(const TLineAligned&) const { return true; }
};

// Per direction of a batch: its padded left and right filter in a band, with taps of type F;
// per arrival of the band: its direction's filters.
template <class F>
struct TPads {
  std::vector<F, TLineAligned<F>> Taps;
  std::vector<const F*> FL, FR;
};

}  // namespace

double TBinauralBooking::Energy16k(float S7, float S8, int FirstBand, int LastBand) {
  if (LastBand > FirstBand && S7 > 1e-5f) return std::min<double>(S8 / S7, 1) * S8;
  return S8;
}

struct TBinauralBooking::TWork {
  struct TScratch {
    std::vector<uint64_t> Order;  // of the batch's arrivals, by time
    // Per band: the batch's arrivals carrying it, their positions, amplitudes and directions
    // (as the slot in the batch, then as the padded filters).
    std::array<std::vector<int64_t>, 9> P;
    std::array<std::vector<double>, 9> A;
    std::array<std::vector<uint32_t>, 9> Slot;
    TPads<float> SinglePads;
    TPads<double> DoublePads;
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
  // Whether every tap is a single exactly (it is for a set read from 16-bit samples).
  const TSampleBank& Bank = H.FilterBank;
  FSingleTaps = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, Bank.size(), std::size_t{1} << 16), true,
      [&](const tbb::blocked_range<std::size_t>& R, bool Exact) {
        for (std::size_t i = R.begin(); i < R.end() && Exact; ++i)
          Exact = static_cast<double>(static_cast<float>(Bank[i])) == Bank[i];
        return Exact;
      },
      [](bool x, bool y) { return x && y; });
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

uint32_t TBinauralBooking::DirectionKey(float Azimuth, float Elevation) const {
  TFilterNums Left{}, Right{};
  H.SetFilterIndexes(Azimuth, Elevation, Left, Right);
  return KeyOf(Left[0], Right[0]);
}

void TBinauralBooking::Add(int64_t N, float Azimuth, float Elevation, double Sign,
                           const TSFreqArr& Strength, int First, int Last) {
  if (N < 0 || N >= FEarLength || First < 1 || Last > 8 || First > Last) return;
  AddFrom(N, DirectionKey(Azimuth, Elevation), Sign, Strength, First, Last);
}

void TBinauralBooking::AddFrom(int64_t N, uint32_t Key, double Sign, const TSFreqArr& Strength,
                               int First, int Last) {
  if (N < 0 || N >= FEarLength || First < 1 || Last > 8 || First > Last) return;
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
  const TFilterBankInfo& I = H.FilterBankInfo;
  const int64_t L = I.BytesPerFilteredHTRF;
  const auto BankSize = static_cast<int64_t>(H.FilterBank.size());
  std::array<int64_t, 9> Shift{};
  for (std::size_t k = 0; k < 9; ++k) Shift[k] = int64_t{H.BandShift[k]} + FOffset;
  // The band k of a batch's arrivals (those of S), with its filters padded into Pads.
  auto BookBand = [&]<class F>(TWork::TScratch& S, TPads<F>& Pads, std::size_t k, uint32_t FirstKey,
                               double* OutL, double* OutR) {
    static const typename TSweeps<F>::TFn Sweep = TSweeps<F>::Choose();
    const int64_t Length = I.FilterLengths[k];
    // The padded filters of the band of each direction that has arrivals in it, each on a
    // cache line of its own.
    const int64_t Stride = RoundUp(Length + 2 * Tile, 64 / static_cast<int64_t>(sizeof(F)));
    Pads.Taps.resize(static_cast<std::size_t>(2 * KeysPerBatch * Stride));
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
      F* Own = Pads.Taps.data() + 2 * static_cast<int64_t>(Slot) * Stride;
      Pad(Own, LeftValid ? H.FilterBank.data() + LeftStart : nullptr, Length, Stride);
      Pad(Own + Stride, RightValid ? H.FilterBank.data() + RightStart : nullptr, Length, Stride);
    }
    // Arrivals of a direction without filters in the band are left out.
    std::size_t Count = 0;
    const std::size_t n = S.P[k].size();
    Pads.FL.resize(n);
    Pads.FR.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      const uint32_t Slot = S.Slot[k][j];
      if (S.Padded[Slot] < 0) continue;
      const F* Own = Pads.Taps.data() + 2 * static_cast<int64_t>(Slot) * Stride;
      S.P[k][Count] = S.P[k][j];
      S.A[k][Count] = S.A[k][j];
      Pads.FL[Count] = Own;
      Pads.FR[Count] = Own + Stride;
      ++Count;
    }
    if (Count == 0) return;
    Sweep(
        {OutL, OutR, S.P[k].data(), S.A[k].data(), Pads.FL.data(), Pads.FR.data(), Count, Length});
  };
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
      // As pairs of time and booking order, sorted as numbers.
      S.Order.resize(To - From);
      for (uint32_t i = 0; i < To - From; ++i)
        S.Order[i] = static_cast<uint64_t>(static_cast<uint32_t>(Own[i].N)) << 32 | i;
      std::sort(S.Order.begin(), S.Order.end());
      // Each band's arrivals with their amplitudes, in that order.
      for (std::size_t k = 0; k < 9; ++k) {
        S.P[k].clear();
        S.A[k].clear();
        S.Slot[k].clear();
      }
      for (const uint64_t Order : S.Order) {
        const TArrival& A = Own[static_cast<uint32_t>(Order)];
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
        if (FSingleTaps)
          BookBand(S, S.SinglePads, k, FirstKey, OutL, OutR);
        else
          BookBand(S, S.DoublePads, k, FirstKey, OutL, OutR);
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
