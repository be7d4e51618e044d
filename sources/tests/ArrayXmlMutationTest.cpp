// Damaged array documents never crash the reader, never make it ask for much memory or take long,
// and never leave an array that does not hold together: thousands of mutated copies of written
// arrays (bytes flipped, cut or repeated, attribute values set to awkward numbers and counts) each
// end in a message or in an array whose counts, filters and numbers are sound. The file is never
// changed by reading it.
//
// This program replaces the global allocation functions to see the largest single request and the
// most memory in use while one document is read; it holds this test only.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

namespace {

std::atomic<std::size_t> LiveBytes{0}, PeakBytes{0}, LargestRequest{0};
// Keeps the block's size in front of it, at the alignment the allocation functions promise.
constexpr std::size_t SizeHeader = alignof(std::max_align_t);

void RaiseTo(std::atomic<std::size_t>& Mark, std::size_t Value) {
  std::size_t Old = Mark.load();
  while (Value > Old && !Mark.compare_exchange_weak(Old, Value)) {
  }
}

// Requests beyond this are refused here, before the allocator (or a sanitizer's) sees them: the
// test then fails on the request instead of the process on the memory.
constexpr std::size_t HardLimit = std::size_t{1} << 30;

void* Allocate(std::size_t Size) {
  RaiseTo(LargestRequest, Size);
  if (Size > HardLimit) throw std::bad_alloc();
  void* Block = std::malloc(Size + SizeHeader);
  if (Block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(Block) = Size;
  RaiseTo(PeakBytes, LiveBytes.fetch_add(Size) + Size);
  return static_cast<char*>(Block) + SizeHeader;
}

void Release(void* P) noexcept {
  if (P == nullptr) return;
  char* Block = static_cast<char*>(P) - SizeHeader;
  LiveBytes.fetch_sub(*reinterpret_cast<std::size_t*>(Block));
  std::free(Block);
}

}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* P) noexcept { Release(P); }
void operator delete[](void* P) noexcept { Release(P); }
void operator delete(void* P, std::size_t) noexcept { Release(P); }
void operator delete[](void* P, std::size_t) noexcept { Release(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { Release(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { Release(P); }

namespace telvo {
namespace {

using testing::ReadTextFile;
using testing::WriteTextFile;

// What one document may cost: far above what any sound array of these sizes needs.
constexpr std::size_t MostRequested = std::size_t{64} << 20;
constexpr std::size_t MostInUse = std::size_t{256} << 20;
constexpr auto LongestRead = std::chrono::seconds(5);

// Counts, sizes and numbers that readers trip over, as text.
const char* const AwkwardValues[] = {
    "2147483647", "-2147483648", "4294967296", "1000", "1001", "0",     "-1",   "nan",  "NaN", "inf",
    "-inf",       "infinity",    "1e308",      "-1e308", "1e39", "1e-320", "3.5", "1,5", "",    "x",
    "99999999999999999999999",   "0x10",       " 7 ",
};

// The spans between the quotes of every attribute value.
std::vector<std::pair<std::size_t, std::size_t>> AttributeValues(const std::string& Text) {
  std::vector<std::pair<std::size_t, std::size_t>> Spans;
  for (std::size_t At = Text.find("=\""); At != std::string::npos; At = Text.find("=\"", At + 2)) {
    const std::size_t End = Text.find('"', At + 2);
    if (End == std::string::npos) break;
    Spans.emplace_back(At + 2, End);
  }
  return Spans;
}

// One round of damage: bytes, an attribute value, a run repeated many times, or several.
std::string Damage(const std::string& Sound, testing::TByteMutator& M) {
  std::string Text = Sound;
  const std::size_t Kinds = 1 + M.Below(3);
  for (std::size_t k = 0; k < Kinds; ++k) {
    switch (M.Below(4)) {
      case 0: {
        std::vector<uint8_t> B(Text.begin(), Text.end());
        M.MutateSome(B);
        Text.assign(B.begin(), B.end());
        break;
      }
      case 1:
      case 2: {
        const auto Spans = AttributeValues(Text);
        if (Spans.empty()) break;
        const auto [From, To] = Spans[M.Below(Spans.size())];
        Text.replace(From, To - From, AwkwardValues[M.Below(std::size(AwkwardValues))]);
        break;
      }
      default: {
        // A stretch (an element, with luck) repeated up to 200 times.
        if (Text.empty()) break;
        const std::size_t From = M.Below(Text.size());
        const std::size_t Length = std::min(Text.size() - From, 1 + M.Below(200));
        const std::string Run = Text.substr(From, Length);
        std::string Repeated;
        for (std::size_t r = 1 + M.Below(200); r > 0; --r) Repeated += Run;
        Text.insert(From, Repeated);
        break;
      }
    }
  }
  return Text;
}

// An array that holds together: its counts agree, every filter has its size, every number is
// finite.
void ExpectSoundArray(const TArraySourceObj& A, const std::string& Context) {
  ASSERT_GE(A.NumberOfSubBands, 1) << Context;
  ASSERT_LE(A.NumberOfSubBands, MaxArraySubBands) << Context;
  ASSERT_GE(A.NumberOfTransducers, 1) << Context;
  ASSERT_EQ(static_cast<std::size_t>(A.NumberOfTransducers), A.ArrayTransducerArray.size()) << Context;
  ASSERT_EQ(A.RelativeArrayTransducerCoords.size(), A.ArrayTransducerArray.size()) << Context;
  const auto Finite = [](const TPt3D& P) { return std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z); };
  ASSERT_TRUE(std::isfinite(A.Gain) && std::isfinite(A.Delay) && std::isfinite(A.Azimuth) &&
              std::isfinite(A.Elevation) && std::isfinite(A.Rotation) && std::isfinite(A.FarFieldDistance))
      << Context;
  ASSERT_TRUE(Finite(A.AbsPosition) && Finite(A.CoordSysOffSet) && Finite(A.TransducerArm)) << Context;
  for (int b = 1; b <= 8; ++b) ASSERT_TRUE(std::isfinite(A.EQ[static_cast<std::size_t>(b)])) << Context;
  for (std::size_t i = 0; i < A.ArrayTransducerArray.size(); ++i) {
    const TArrayTransducer& T = A.ArrayTransducerArray[i];
    ASSERT_EQ(T.Filter.size(), 10 * static_cast<std::size_t>(A.NumberOfSubBands)) << Context;
    ASSERT_TRUE(std::isfinite(T.Gain) && std::isfinite(T.Delay) && std::isfinite(T.Azimuth) &&
                std::isfinite(T.Elevation) && std::isfinite(T.Rotation) && Finite(T.Position))
        << Context;
    for (int b = 1; b <= 8; ++b) ASSERT_TRUE(std::isfinite(T.EQ[static_cast<std::size_t>(b)])) << Context;
    for (const TSingleComplex& C : T.Filter) ASSERT_TRUE(std::isfinite(C.Re) && std::isfinite(C.Im)) << Context;
    ASSERT_TRUE(Finite(A.RelativeArrayTransducerCoords[i])) << Context;
  }
}

TEST(ArrayXmlMutation, DamagedDocumentsGiveAMessageOrASoundArrayCheaply) {
  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"telvo-xmlmut"};
  SetupParameters.SelectedDimensionType = TMetricScaleType::msMetres;
  SetupParameters.DimmensionUnitSize = 1;

  // The seeds: a plain array of three transducers, a beam-steered one of three sub-bands with its
  // filters, and the smallest document.
  std::vector<std::string> Seeds;
  {
    TArraySourceObj A;
    A.Description = "Left";
    A.Gain = -2;
    A.Delay = 3;
    A.AbsPosition = TPt3D(1, 2, 3);
    A.CoordSysOffSet = TPt3D(0.1, 0, -0.2);
    A.EQ[2] = -4;
    A.AddTransducer(-1);
    A.AddTransducer(-1);
    A.ArrayTransducerArray[1].Azimuth = 15;
    A.ArrayTransducerArray[2].CLFFilter = true;
    A.XMLWriteNodeFile(Dir / "plain.xml");
    Seeds.push_back(ReadTextFile(Dir / "plain.xml"));
    A.NumberOfSubBands = 3;
    A.BeamSteeredArray = true;
    A.RemoveAllTransducers();
    for (int i = 0; i < 2; ++i) {
      TArrayTransducer T = A.DefaultTransducer();
      T.Position = TPt3D(0, 0, -0.5 * i);
      for (std::size_t k = 0; k < T.Filter.size(); ++k) T.Filter[k] = {0.1f * static_cast<float>(k % 7), -0.2f};
      A.ArrayTransducerArray.push_back(T);
    }
    A.NumberOfTransducers = 2;
    A.XMLWriteNodeFile(Dir / "steered.xml");
    Seeds.push_back(ReadTextFile(Dir / "steered.xml"));
    Seeds.emplace_back(R"(<ArraySource NumberOfSubBands="6"><Transducer Balloon="Omni.So8"/></ArraySource>)");
  }

  testing::TByteMutator Mutator(20261217);
  const std::string File = Dir / "damaged.xml";
  int Refused = 0, Read = 0;
  for (const std::string& Seed : Seeds) {
    for (int Round = 0; Round < 700; ++Round) {
      const std::string Text = Damage(Seed, Mutator);
      WriteTextFile(File, Text);
      const std::string Context = "round " + std::to_string(Round) + ":\n" + Text.substr(0, 2000);
      TArraySourceObj A;
      Rec->Messages.clear();
      const std::size_t Before = LiveBytes.load();
      PeakBytes.store(Before);
      LargestRequest.store(0);
      const auto Start = std::chrono::steady_clock::now();
      const bool Ok = A.XMLReadNodeFile(File);
      const auto Took = std::chrono::steady_clock::now() - Start;
      ASSERT_LE(LargestRequest.load(), MostRequested) << Context;
      ASSERT_LE(PeakBytes.load() - Before, MostInUse) << Context;
      ASSERT_LT(Took, LongestRead) << Context;
      ASSERT_EQ(ReadTextFile(File), Text) << Context;
      if (Ok) {
        ++Read;
      } else {
        ++Refused;
        ASSERT_FALSE(Rec->Messages.empty()) << Context;
      }
      // A refused document leaves an array that holds together too.
      ExpectSoundArray(A, Context);
      if (HasFatalFailure()) return;
    }
  }
  // The damage reaches both what is refused and what still reads.
  EXPECT_GT(Refused, 0);
  EXPECT_GT(Read, 0);
}

}  // namespace
}  // namespace telvo
