#pragma once
// Small wave files for the auralisation tests: written and read whole through the wave object,
// one vector of samples (full scale 1) per channel.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

using TChannels = std::vector<std::vector<float>>;

inline void WriteTestWave(const std::string& Name, int32_t Rate, const TChannels& Channels,
                          float Attenuation = 1, TTelvoWaveFormat Format = wav32IEEEfloat,
                          uint32_t Mask = 0) {
  TWAveObject W(Name, TbfsBufferedFileStream::fmCreate);
  const size_t N = Channels.front().size();
  if (!W.WriteHeader(Rate, static_cast<int>(Channels.size()), static_cast<int64_t>(N), Format,
                     Attenuation, false, Mask))
    throw std::runtime_error("cannot write " + Name);
  TOneSamplePerchannel F{};
  for (size_t n = 0; n < N; ++n) {
    for (size_t c = 0; c < Channels.size(); ++c) F[c] = Channels[c][n];
    if (!W.WriteSample(F)) throw std::runtime_error("cannot write " + Name);
  }
}

inline TChannels ReadTestWave(const std::string& Name, int32_t* Rate = nullptr,
                              float* Attenuation = nullptr) {
  TWAveObject W(Name, TbfsBufferedFileStream::fmOpenRead);
  if (!W.ReadHeader()) throw std::runtime_error("cannot read " + Name);
  if (Rate) *Rate = W.SampleRate();
  if (Attenuation) *Attenuation = W.AttenuationFactor;
  TChannels C(static_cast<size_t>(W.NChannels()),
              std::vector<float>(static_cast<size_t>(W.NSamples())));
  TOneSamplePerchannel F{};
  for (int64_t n = 0; n < W.NSamples(); ++n) {
    W.ReadSample(F);
    for (size_t c = 0; c < C.size(); ++c) C[c][static_cast<size_t>(n)] = F[c];
  }
  return C;
}

// Damages a written file's header in place: its sample rate, or the factor of its "attn" chunk
// (written for any attenuation other than 1).
inline void PatchWaveSampleRate(const std::string& Name, uint32_t Rate) {
  std::vector<uint8_t> B = ReadBinaryFile(Name);
  if (B.size() < 28 || std::memcmp(B.data() + 12, "fmt ", 4) != 0)
    throw std::runtime_error("no format chunk in " + Name);
  std::memcpy(B.data() + 24, &Rate, 4);  // after the chunk header, format tag and channels
  WriteBinaryFile(Name, B);
}

inline void PatchWaveAttenuation(const std::string& Name, float Factor) {
  std::vector<uint8_t> B = ReadBinaryFile(Name);
  const std::string Text(B.begin(), B.end());
  const size_t At = Text.find("attn");
  if (At == std::string::npos || At + 12 > B.size())
    throw std::runtime_error("no attenuation chunk in " + Name);
  std::memcpy(B.data() + At + 8, &Factor, 4);  // after the chunk's id and size
  WriteBinaryFile(Name, B);
}

}  // namespace telvo::testing
