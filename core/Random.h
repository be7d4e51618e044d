#pragma once
// The program's random numbers: one small, fast generator (PCG32) wherever a seeded sequence is
// needed. The seeds are part of the results; the generator's inner working is not. A generator is
// a few bytes that copy cheaply, so every ray, tracer or emitter can hold its own and results
// never depend on which thread drew them.

#include <cstdint>

namespace telvo {

class TRandomGenerator {
 public:
  explicit TRandomGenerator(uint32_t ASeed = 0) { Seed(ASeed); }

  // Restarts the sequence of ASeed: the same seed always gives the same numbers.
  void Seed(uint32_t ASeed);
  // The next number, uniform in [0, 1).
  double Next();

 private:
  uint32_t NextBits();
  uint64_t FState = 0;
};

// A seed of its own for stream Key of Base: distinct keys give unrelated sequences, so that
// every ray of a run can draw from a stream that depends only on its number.
uint32_t MixSeed(uint32_t Base, uint64_t Key);
// The seed of ray Ray of band group Group of source Source for a run seeded with DesignSeed.
uint32_t RayStreamSeed(uint32_t DesignSeed, uint32_t Source, uint32_t Group, uint32_t Ray);

}  // namespace telvo
