#pragma once
// Small directivity files for the tests, put together byte by byte at the offsets the formats
// fix, independently of the program's own readers and writers.

#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo::testing {

using Bytes = std::vector<uint8_t>;

// No equalisation: 0 dB in every band.
inline const TFreqArr ZeroEQ{};

// The unit vector of an azimuth and an elevation in degrees, as the balloons take it.
inline TPt3D Direction(double AzimuthDeg, double ElevationDeg) {
  TPt3D V;
  AnglesToVector(V, static_cast<float>(AzimuthDeg * std::numbers::pi / 180),
                 static_cast<float>(ElevationDeg * std::numbers::pi / 180));
  return V;
}

inline void PutI16(Bytes& B, size_t At, int16_t V) {
  for (size_t I = 0; I < 2; ++I) B[At + I] = static_cast<uint8_t>(static_cast<uint16_t>(V) >> (8 * I));
}
inline void PutI32(Bytes& B, size_t At, int32_t V) {
  for (size_t I = 0; I < 4; ++I) B[At + I] = static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * I));
}
inline void PutF32(Bytes& B, size_t At, float V) {
  uint32_t U;
  std::memcpy(&U, &V, 4);
  PutI32(B, At, static_cast<int32_t>(U));
}
inline float GetF32(const Bytes& B, size_t At) {
  uint32_t U = 0;
  for (size_t I = 0; I < 4; ++I) U |= static_cast<uint32_t>(B[At + I]) << (8 * I);
  float V;
  std::memcpy(&V, &U, 4);
  return V;
}

// A native record: every level L(a, e, b), reference distance R, the header flags.
inline Bytes MakeSo8(const std::function<float(int, int, int)>& L, float R = 1,
                     bool Vertical = true, bool Natural = false) {
  Bytes B(22576, 0);
  B[0] = 3;
  std::memcpy(&B[1], "Box", 3);
  B[9] = Vertical;
  B[10] = Natural;
  PutF32(B, 12, R);
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E)
      for (int Band = 0; Band < 8; ++Band)
        PutF32(B, 80 + 608 * static_cast<size_t>(A) + 32 * static_cast<size_t>(E) + 4 * static_cast<size_t>(Band),
               L(A, E, Band));
  return B;
}

// A balloon table. CF2 picks the kind, Gaps our own form with 32-byte gaps. Level(t, m, p) fills
// the balloon, Sensitivity(t) the band sensitivities.
struct TTableSpec {
  bool CF2 = false;
  bool Gaps = false;
  int32_t Version = 1;
  int32_t Flags = 0;
  int32_t InfoType = 0;
  int32_t FirstBand = 0;
  int32_t LastBand = 9;
  std::function<float(int, int, int)> Level = [](int, int, int) { return 0.0f; };
  std::function<float(int)> Sensitivity = [](int) { return 0.0f; };
  std::function<float(int)> Axial = [](int) { return -10000.0f; };
  int32_t CabinetKind = 0;
  std::vector<float> Cabinet;  // rectangular (6) or trapezoidal (10) values
  size_t PhaseBlock = 0;       // bytes of phase block (with its gap in our form) to append
};

inline size_t TableBandBlockAt(bool Gaps) { return Gaps ? 4720 : 4624; }

inline Bytes MakeTable(const TTableSpec& S) {
  const size_t G = S.Gaps ? 32 : 0;
  const size_t Head = G, Info = Head + 52 + G, Band = Info + 4572 + G;
  const size_t BandSize = S.CF2 ? 329408 : 29168;
  Bytes B(Band + BandSize, 0);
  PutI32(B, Head, S.CF2 ? 703809 : 703808);
  PutI32(B, Head + 4, S.Version);
  PutI32(B, Info + 1028, S.Flags);
  PutI32(B, Info + 2880, S.InfoType);
  for (int T = 0; T < 30; ++T) PutF32(B, Info + 4044 + 4 * static_cast<size_t>(T), S.Axial(T));
  PutI32(B, Info + 4432, S.CabinetKind);
  const size_t CabinetAt = S.Cabinet.size() == 10 ? 4460 : 4436;
  for (size_t I = 0; I < S.Cabinet.size(); ++I) PutF32(B, Info + CabinetAt + 4 * I, S.Cabinet[I]);
  PutI32(B, Band, S.FirstBand);
  PutI32(B, Band + 4, S.LastBand);
  const int Bands = S.CF2 ? 30 : 10, Meridians = S.CF2 ? 72 : 36, Points = S.CF2 ? 37 : 19;
  const size_t SensAt = S.CF2 ? 128 : 48, BalloonAt = S.CF2 ? 9608 : 1768;
  const size_t BandStride = S.CF2 ? 10656 : 2736, MeridianStride = S.CF2 ? 148 : 76;
  for (int T = 0; T < Bands; ++T) {
    PutF32(B, Band + SensAt + 4 * static_cast<size_t>(T), S.Sensitivity(T));
    for (int M = 0; M < Meridians; ++M)
      for (int P = 0; P < Points; ++P)
        PutF32(B,
               Band + BalloonAt + BandStride * static_cast<size_t>(T) +
                   MeridianStride * static_cast<size_t>(M) + 4 * static_cast<size_t>(P),
               S.Level(T, M, P));
  }
  B.resize(B.size() + S.PhaseBlock, 0);
  return B;
}

// An EASE .lob with N balloons; Version4 uses counted strings. Value(k, m, p) is balloon k's
// attenuation in hundredths of a decibel.
inline Bytes MakeLob(int N, bool Version4, const std::function<int16_t(int, int, int)>& Value) {
  Bytes B(30, 0);
  PutI16(B, 4, Version4 ? 3 : 2);  // VA
  PutI16(B, 6, 1);                 // valid
  PutI16(B, 12, 1);                // VB
  PutI32(B, 18, N);
  auto Name = [&](const std::string& Text) {
    if (Version4) {
      const size_t At = B.size();
      B.resize(At + 2);
      PutI16(B, At, static_cast<int16_t>(Text.size()));
      B.insert(B.end(), Text.begin(), Text.end());
    } else {
      Bytes Field(16, 0);
      std::memcpy(Field.data(), Text.data(), Text.size());
      B.insert(B.end(), Field.begin(), Field.end());
    }
  };
  Name("BOX-1");
  B.resize(B.size() + 5348, 0);
  for (int K = 0; K < N; ++K) {
    Name("BOX-1");
    B.resize(B.size() + 20, 0);
    const size_t At = B.size();
    B.resize(At + 2 * 2664, 0);
    for (int M = 0; M < 72; ++M)
      for (int P = 0; P < 37; ++P) PutI16(B, At + 2 * static_cast<size_t>(M * 37 + P), Value(K, M, P));
  }
  return B;
}

// The older .spk layout (fixed strings): per balloon sensitivity Sens(k) and impedance 8 + k.
inline Bytes MakeSpk(int N, const std::function<float(int)>& Sens) {
  Bytes B(188 + 492 * static_cast<size_t>(N), 0);
  PutI16(B, 4, 2);
  PutI16(B, 6, 1);
  PutI16(B, 12, 1);
  std::memcpy(&B[30], "BOX-1", 5);
  std::memcpy(&B[46], "Maker", 5);
  PutI16(B, 70, 3);
  std::memcpy(&B[130], "A small box", 11);
  for (int K = 0; K < N; ++K) {
    const size_t At = 188 + 492 * static_cast<size_t>(K);
    PutF32(B, At, -1);  // the first sensitivity is not the one in use
    PutF32(B, At + 4, 2.5f);
    PutF32(B, At + 8, Sens(K));
    PutF32(B, At + 20, 8.0f + static_cast<float>(K));
  }
  return B;
}

// A .spk of a version-4 .lob: the model name found 21 times, each sensitivity 8 bytes behind
// the occurrence before it (the first one a stride before the first occurrence).
inline Bytes MakeSpkVersion4(const std::function<float(int)>& Sens, size_t Size = 11000) {
  const std::string Name = "SPK-01";
  const size_t L = Name.size(), P0 = 600, D = 494;
  Bytes B(Size, 0);
  std::vector<size_t> P;
  for (size_t K = 0; K < 20; ++K) P.push_back(P0 + K * D);
  P.push_back(Size - 256 - L);  // the counted name at the end of the 50-byte window
  PutI16(B, P.back() - 2, static_cast<int16_t>(L));
  for (size_t K = 0; K < P.size(); ++K) std::memcpy(&B[P[K]], Name.data(), L);
  for (int K = 0; K < 21; ++K)
    PutF32(B, K == 0 ? P0 - D + L + 8 : P[static_cast<size_t>(K) - 1] + L + 8, Sens(K));
  return B;
}

}  // namespace telvo::testing
