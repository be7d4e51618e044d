#include "core/Random.h"

namespace telvo {

namespace {
// The increment of the underlying congruential step: one fixed odd stream, so that the whole
// state is the 64-bit position and a seed is the only input.
constexpr uint64_t Multiplier = 6364136223846793005ULL;
constexpr uint64_t Increment = 1442695040888963407ULL;

// SplitMix64 finaliser: spreads every bit of X over the result.
uint64_t Scramble(uint64_t X) {
  X += 0x9E3779B97F4A7C15ULL;
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ULL;
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBULL;
  return X ^ (X >> 31);
}
}  // namespace

void TRandomGenerator::Seed(uint32_t ASeed) {
  FState = 0;
  NextBits();
  FState += ASeed;
  NextBits();
}

uint32_t TRandomGenerator::NextBits() {
  const uint64_t Old = FState;
  FState = Old * Multiplier + Increment;
  const uint32_t XorShifted = static_cast<uint32_t>(((Old >> 18) ^ Old) >> 27);
  const uint32_t Rot = static_cast<uint32_t>(Old >> 59);
  return (XorShifted >> Rot) | (XorShifted << ((32 - Rot) & 31));
}

double TRandomGenerator::Next() {
  // 2^-32: 32 random bits give a number in [0, 1) that is exact in a Double.
  return NextBits() * (1.0 / 4294967296.0);
}

uint32_t MixSeed(uint32_t Base, uint64_t Key) {
  return static_cast<uint32_t>(Scramble(Scramble(Base) ^ Key) >> 32);
}

uint32_t RayStreamSeed(uint32_t DesignSeed, uint32_t Source, uint32_t Group, uint32_t Ray) {
  return MixSeed(MixSeed(DesignSeed, (static_cast<uint64_t>(Source) << 32) | Group), Ray);
}

}  // namespace telvo
