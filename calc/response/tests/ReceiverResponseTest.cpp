// The receiver response against closed forms: image sources of order 1 by hand and the size
// factors of each wall of an order-2 path, free-field spreading, a diffuse floor's late rays
// against the Lambert integral, Eyring's reverberation time in a diffuse shoebox, the early orders
// of shoeboxes of few and of many faces against pure image-source and radiosity computations, the
// energy of an oblique lobe, EDT, C80 and D50 of a specular shoebox against its exact image
// sources, the loss behind a thin screen by Maekawa's chart; and results that do not depend on
// the number of threads.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "calc/BandScattering.h"
#include "calc/DecayRoutines.h"
#include "calc/response/ReceiverResponse.h"
#include "calc/response/ResponseWork.h"
#include "calc/trace/RayStrikeFile.h"
#include "calc/trace/SourceTracing.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "core/PointCoord.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterDerivation.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceSpectrum.h"
#include "sources/tests/DirectivityTestFiles.h"

namespace telvo {
namespace {

using testing::AbsorbingRow;
using testing::BoxWalls;
using testing::TQuad;
using testing::TTraceTestRoom;

// Records the arrivals it books.
class TRecordingResponse : public TReceiverResponse {
 public:
  using TReceiverResponse::TReceiverResponse;
  struct TArrival {
    TReflData Refl;
    TPt3D Direction;
  };
  void AddReflectionEnergy(const TReflData& Refl, const TPt3D& Direction, int LastBand,
                           int FirstBand) override {
    Arrivals.push_back({Refl, Direction});
    TReceiverResponse::AddReflectionEnergy(Refl, Direction, LastBand, FirstBand);
  }
  std::vector<TArrival> Arrivals;
};

// Sends 1 in every band and direction.
class TUnitOmni : public TAbstractSourceSpectrum {
 public:
  TSFreqArr Get(const TPt3D&) const override {
    TSFreqArr One;
    One.Fill(1.0f);
    return One;
  }
  TSFreqArr GetWithDistance(const TPt3D& Dir, float) const override { return Get(Dir); }
};

// A room traced for one omni point source of strength 1 (1 at 1 m in every band), without air
// attenuation, packed for job 1.
class TResponseRoom {
 public:
  explicit TResponseRoom(const std::vector<TQuad>& Walls) {
    Room.Open(Walls);
    SetupStrings.DirectivityDirectory = Room.Dir.Path();
    std::ofstream(Room.Dir / "Omni.So8", std::ios::binary)
        .write(reinterpret_cast<const char*>(Omni.data()),
               static_cast<std::streamsize>(Omni.size()));
    RoomSetup->ImpulseResponseLength = 2000;
    RoomSetup->ImpulseResponseResolution = 1;
    RoomSetup->MaxReflectionOrder = 500;
    RoomSetup->TransitionOrder = 2;
    RoomSetup->ManualNumberOfEarlyRays = true;
    RoomSetup->NumberOfEarlyRays = 4000;
    RoomSetup->NumberOfEarlyScatterRays = 0;
    RoomSetup->DiffusionMethod = 1;
    RoomSetup->AngularAbsorptionMethod = 0;
    RoomSetup->ScreenDiffraction = false;
    RoomSetup->ObliqueLambert = false;
    RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand1;
    RoomSetup->EarlyRaysScatterBands = TScatterBandOption::nsBand1;
  }

  void AddSource(const TPt3D& P, int32_t Number = 1) {
    Room.AddPointSource(Number, P).SourceType = "Omni.So8";
  }

  // Traces, packs, and makes the source a plain omni of strength 1 without air attenuation.
  void Pack() {
    TTracingRun Trace;
    ASSERT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
    RoomData->AirAttenuation = TSFreqArr{};
    TResponseOutcome Outcome;
    const std::shared_ptr<const TResponseRun> Packed = TResponseRun::FromRoomModel(1, Outcome);
    ASSERT_NE(Packed, nullptr) << Outcome.Text;
    auto Copy = std::make_shared<TResponseRun>(*Packed);
    for (TResponseSource& S : Copy->Sources) S.Spectrum = std::make_shared<TUnitOmni>();
    Run = Copy;
    Definitions = std::make_unique<TTelvoParametersDefinitions>(
        TParamParserState::ppsCalculateCompact, Room.Dir / "Room.PcE");
  }

  // The response at P (user coordinates) computed on Threads threads.
  template <typename TResponse = TRecordingResponse>
  std::unique_ptr<TResponse> Respond(const TPt3D& P, int Threads = 4,
                                     TResponseOutcome* Outcome = nullptr,
                                     TSourceEnergyArray* Energies = nullptr,
                                     const std::atomic<bool>* Quit = nullptr) {
    auto R = std::make_unique<TResponse>(Run, 0);
    R->RelReceiverPosition = TTraceTestRoom::Internal(P);
    R->PtrUserQuit = Quit;
    TParameterDerivation Derivation(*Definitions);
    tbb::task_arena Arena(Threads);
    TResponseOutcome O;
    Arena.execute([&] { O = R->DoAReceiver(Derivation, Energies); });
    if (Outcome != nullptr)
      *Outcome = O;
    else
      EXPECT_TRUE(O.Derived()) << O.Text;
    Results = Derivation.ParserResults();
    return R;
  }

  TTraceTestRoom Room{"telvo-response"};
  testing::Bytes Omni = testing::MakeSo8([](int, int, int) { return 1.0f; });
  std::shared_ptr<const TResponseRun> Run;
  std::unique_ptr<TTelvoParametersDefinitions> Definitions;
  TParserResults Results;
};

// The total energy of band b (1..8) in dB, from the backward-integrated decay.
// The band parameters of A and B, bit for bit.
void ExpectSameBandResults(const TParserResults& A, const TParserResults& B) {
  ASSERT_EQ(A.FreqParameterResult.size(), B.FreqParameterResult.size());
  for (std::size_t k = 0; k < B.FreqParameterResult.size(); ++k)
    for (int b = 1; b <= 8; ++b)
      EXPECT_EQ(std::bit_cast<uint32_t>(A.FreqParameterResult[k][b]),
                std::bit_cast<uint32_t>(B.FreqParameterResult[k][b]))
          << k << " " << b;
}

double TotalLevel(const TReceiverResponse& R, int b) {
  return R.SumEnergyHistogram[static_cast<std::size_t>(b - 1)][0];
}

TEST(ReceiverResponse, OrderOneImageSourceArrivesAtTheTimeAndLevelComputedByHand) {
  TResponseRoom Room(BoxWalls(6, 4, 3));  // walls absorb 20 %
  WallScattering.assign(6, 0.0f);
  Room.AddSource({1, 2.2, 1.5});
  Room.Pack();
  auto R = Room.Respond({4, 2.2, 1.5});
  const double c = Room.Run->SoundSpeed;

  struct TCase {
    const char* Name;
    TPt3D Image;  // relative to the receiver
  };
  // The receiver faces -x: sound from -x has azimuth 0, from -y a positive azimuth, from below a
  // negative elevation.
  const TCase Cases[] = {
      {"direct", {-3, 0, 0}},  {"wall x = 0", {-5, 0, 0}},    {"floor", {-3, 0, -3}},
      {"ceiling", {-3, 0, 3}}, {"wall y = 0", {-3, -4.4, 0}}, {"wall y = 4", {-3, 3.6, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const double L = VectorLength(C.Image);
    const double Energy = (C.Name[0] == 'd' ? 1.0 : 0.8) / (L * L);
    const double Azimuth = std::atan2(-C.Image.y, -C.Image.x);
    const double Elevation = std::atan2(C.Image.z, std::hypot(C.Image.x, C.Image.y));
    int Found = 0;
    for (const auto& A : R->Arrivals) {
      // Floor and ceiling images lie at the same distance: the direction tells them apart.
      if (A.Refl.RayNum != -1 || std::fabs(A.Refl.Time - L / c) > 1e-6 ||
          std::fabs(A.Refl.Azimuth - Azimuth) > 1e-5 ||
          std::fabs(A.Refl.Elevation - Elevation) > 1e-5)
        continue;
      ++Found;
      for (int b = 1; b <= 8; ++b) EXPECT_NEAR(A.Refl.Strength[b], Energy, Energy * 1e-5);
    }
    EXPECT_EQ(Found, 1);
  }
  EXPECT_TRUE(R->DirectSoundFound);
  EXPECT_NEAR(R->ShortestSRTime, 3 / c, 1e-9);
}

TEST(ReceiverResponse, EachReflectionOfAnImagePathTakesTheSizeFactorsOfItsOwnWall) {
  TResponseRoom Room(BoxWalls(6, 4, 3));  // walls absorb 20 %
  WallScattering.assign(6, 0.0f);
  // Size-dependent scattering with a small floor and a large wall x = 6.
  RoomSetup->DiffractionSurfaces = 1;
  RoomSetup->NumberOfEarlyScatterRays = 1;
  WallWidths.assign(6, 3.0f);
  WallLengths.assign(6, 4.0f);
  WallWidths[0] = 0.5f;
  WallLengths[0] = 0.8f;
  RoomData->BandFraction = TSFreqArr{};
  RoomData->BandFractionComplement.Fill(1.0f);
  const TPt3D Source(1, 2.2, 1.5), Receiver(4, 2.2, 1.5);
  Room.AddSource(Source);
  Room.Pack();
  auto R = Room.Respond(Receiver);

  // Floor, then wall x = 6: the image lies at (11, 2.2, -1.5).
  const TPt3D Image = TTraceTestRoom::Internal({11, 2.2, -1.5});
  const TPt3D At = TTraceTestRoom::Internal(Receiver);
  const double L = VectorLength(Image - At);
  const TRayGeometry& G = Room.Run->Room->Geometry;
  TDiffractionPath Path{};
  TPt3D Emission;
  ASSERT_TRUE(G.TraceImageSourcePath(At, (At - Image) / L, 3, 3, {-1, 0, 3},
                                     TTraceTestRoom::Internal(Source), Emission, Path));
  TFreqArr F1{}, F2{};
  Room.Run->Room->Scattering.PathSizeFactors(Path, 1, F1);
  Room.Run->Room->Scattering.PathSizeFactors(Path, 2, F2);
  double Spread = 0;
  for (int b = 1; b <= 8; ++b) Spread = std::max(Spread, std::fabs(F1[b] - F2[b]));
  ASSERT_GT(Spread, 0.05);
  // the two walls differ enough to tell their factors apart

  int Found = 0;
  for (const auto& A : R->Arrivals) {
    // The ceiling-then-wall path is as long; it arrives from above.
    if (A.Refl.Order != 2 || std::fabs(A.Refl.Time - L / Room.Run->SoundSpeed) > 1e-6 ||
        A.Refl.Elevation >= 0)
      continue;
    ++Found;
    for (int b = 1; b <= 8; ++b) {
      const double Want = 0.64 * F1[b] * F2[b] / (L * L);
      EXPECT_NEAR(A.Refl.Strength[b], Want, Want * 1e-5) << b;
    }
  }
  EXPECT_EQ(Found, 1);
}

TEST(ReceiverResponse, FreeFieldEnergyFallsWithTheSquareOfTheDistance) {
  TResponseRoom Room(BoxWalls(60, 60, 60));
  WallMaterials.assign(6, AbsorbingRow);
  RoomSetup->NumberOfRays = 200;
  Room.AddSource({10, 30, 30});
  Room.Pack();
  for (const double r : {5.0, 10.0, 20.0}) {
    SCOPED_TRACE(r);
    auto R = Room.Respond({10 + r, 30, 30});
    // G: the level against that of the same source at 10 m in the free field.
    const double G = TotalLevel(*R, 5) - 10 * std::log10(1.0 / 100);
    EXPECT_NEAR(G, 20 * std::log10(10 / r), 0.5);
  }
}

TEST(ReceiverResponse, EachSourceBooksItsEnergyInItsOwnEntryAndCancellingDerivesNothing) {
  TResponseRoom Room(BoxWalls(60, 60, 60));
  WallMaterials.assign(6, AbsorbingRow);
  RoomSetup->NumberOfRays = 50;
  Room.AddSource({10, 30, 30}, 1);
  Room.AddSource({30, 30, 30}, 2);
  Room.Pack();
  TSourceEnergyArray Energies(2);
  TResponseOutcome O;
  auto R = Room.Respond({20, 30, 34}, 2, &O, &Energies);
  ASSERT_TRUE(O.Derived()) << O.Text;
  for (int b = 1; b <= 8; ++b) {
    EXPECT_NEAR(Energies[0].Energy[b], 1 / 116.0, 1e-7);  // 10 m across, 4 m up
    EXPECT_NEAR(Energies[1].Energy[b], 1 / 116.0, 1e-7);
  }
  TSourceEnergyArray None;
  Room.Respond({14, 30, 30}, 2, &O, &None);
  EXPECT_TRUE(None.empty());
  std::fill(Energies.begin(), Energies.end(), TSourceEnergyEntry{});
  Room.Respond({14, 30, 30}, 2, &O, &Energies);
  EXPECT_NEAR(Energies[0].Energy[3], 1 / 16.0, 1e-7);
  EXPECT_NEAR(Energies[1].Energy[3], 1 / 256.0, 1e-8);

  const std::atomic<bool> Quit{true};
  Room.Respond({14, 30, 30}, 2, &O, nullptr, &Quit);
  EXPECT_EQ(O.Status, TResponseStatus::rsCancelled);
}

TEST(ReceiverResponse, LateRaysFromADiffuseFloorMatchTheLambertIntegral) {
  // An absorbing hall whose floor reflects 80 % and scatters everything; without image sources
  // the rays' floor strikes are the only reflected sound.
  TResponseRoom Room(BoxWalls(60, 60, 30));
  WallMaterials.assign(6, AbsorbingRow);
  WallMaterials[0] = testing::ReflectingRow;
  WallScattering.assign(6, 1.0f);
  RoomSetup->TransitionOrder = 0;
  RoomSetup->NumberOfRays = 20000;
  const TPt3D S(25, 30, 2), P(35, 30, 3);
  Room.AddSource(S);
  Room.Pack();
  auto R = Room.Respond(P);
  double Late = 0;
  for (const auto& A : R->Arrivals)
    if (A.Refl.RayNum >= 0) Late += A.Refl.Strength[5];

  // The same by quadrature over the floor: irradiance cos(i) / d^2 re-radiated by Lambert's law,
  // 0.8 cos(r) / (pi r^2).
  double Integral = 0;
  const double h = 0.05;
  for (double x = h / 2; x < 60; x += h)
    for (double y = h / 2; y < 60; y += h) {
      const double d2 = (x - S.x) * (x - S.x) + (y - S.y) * (y - S.y) + S.z * S.z;
      const double r2 = (x - P.x) * (x - P.x) + (y - P.y) * (y - P.y) + P.z * P.z;
      Integral += S.z / (d2 * std::sqrt(d2)) * 0.8 * P.z / (std::numbers::pi * r2 * std::sqrt(r2));
    }
  Integral *= h * h;
  EXPECT_NEAR(10 * std::log10(Late / Integral), 0, 0.3);
}

// T20 of band b (1..8) from the decay after the direct sound.
float DecayT20(const TReceiverResponse& R, int b) {
  float NonLinearity = 0, T20 = 0;
  CalcDecayRegression(R.CorrectedEnergyHistogram[static_cast<std::size_t>(b - 1)],
                      static_cast<int>(R.ShortestSRTime * 1000), R.SumHistogramLength, NonLinearity,
                      T20, 0.001f, 5, 25);
  return T20;
}

TEST(ReceiverResponse, DiffuseShoeboxDecaysAtEyringsRateWhateverTheThreads) {
  TResponseRoom Room(BoxWalls(8, 6, 4));  // walls absorb 20 %
  WallScattering.assign(6, 0.5f);
  RoomSetup->ObliqueLambert = true;
  RoomSetup->UniformScatterLimit = 0.9f;
  RoomSetup->NumberOfRays = 3000;
  RoomSetup->NumberOfEarlyScatterRays = 8;
  Room.AddSource({2.1, 2.3, 1.7});
  Room.Pack();
  const TPt3D Receiver(5.7, 4.1, 1.4);
  auto R = Room.Respond(Receiver, 8);

  const double V = 8.0 * 6 * 4, S = 2 * (8.0 * 6 + 8.0 * 4 + 6.0 * 4);
  const double Eyring = 24 * std::log(10.0) / Room.Run->SoundSpeed * V / (-S * std::log(1 - 0.2));
  for (int b = 4; b <= 7; ++b) {  // 500 Hz .. 4 kHz
    SCOPED_TRACE(b);
    const float T20 = DecayT20(*R, b);
    EXPECT_NEAR(T20, Eyring, 0.1 * Eyring);
  }

  // One thread books the same arrivals in the same order: identical histograms and results.
  const TParserResults Eight = Room.Results;
  auto One = Room.Respond(Receiver, 1);
  EXPECT_EQ(One->SumEnergyHistogram, R->SumEnergyHistogram);
  EXPECT_EQ(One->CorrectedEnergyHistogram, R->CorrectedEnergyHistogram);
  ExpectSameBandResults(Room.Results, Eight);
  EXPECT_EQ(Room.Results.CrossParameterResult.size(), Eight.CrossParameterResult.size());
}

TEST(ReceiverResponse, RaysLeavingThroughAHoleTakeTheirEnergyAndShortenTheDecayAsEyringSays) {
  // The wall x = 8 has a hole of 5 x 3 m in its middle, with nothing behind it: a ray that
  // leaves through it is lost with its energy, so the room decays as if the hole were a fully
  // absorbing part of the wall. Were the lost rays' energy kept or handed to the others, the
  // decay would follow the closed box, a third slower.
  std::vector<TQuad> Walls = BoxWalls(8, 6, 4);
  Walls.erase(Walls.begin() + 3);
  for (const auto& [y0, y1, z0, z1] : std::vector<std::array<double, 4>>{
           {0, 0.5, 0, 4}, {5.5, 6, 0, 4}, {0.5, 5.5, 0, 0.5}, {0.5, 5.5, 3.5, 4}})
    Walls.push_back({{8, y0, z0}, {8, y1, z0}, {8, y1, z1}, {8, y0, z1}});
  TResponseRoom Room(Walls);
  WallScattering.assign(Walls.size(), 0.5f);
  RoomSetup->ObliqueLambert = true;
  RoomSetup->UniformScatterLimit = 0.9f;
  RoomSetup->NumberOfRays = 3000;
  RoomSetup->NumberOfEarlyScatterRays = 8;
  RoomSetup->RayLossAllowed = 100;
  Room.AddSource({2.1, 2.3, 1.7});
  Room.Pack();
  EXPECT_GT(SourceList->Source(0)->RaysLost, SourceList->Source(0)->RaysUsed / 2);
  auto R = Room.Respond({5.7, 4.1, 1.4}, 8);

  const double V = 8.0 * 6 * 4, S = 2 * (8.0 * 6 + 8.0 * 4 + 6.0 * 4), Hole = 5.0 * 3;
  const double Alpha = (0.2 * (S - Hole) + Hole) / S;
  const double Eyring = 24 * std::log(10.0) / Room.Run->SoundSpeed * V / (-S * std::log(1 - Alpha));
  const double Closed = Eyring * std::log(1 - Alpha) / std::log(1 - 0.2);
  for (int b = 4; b <= 7; ++b) {  // 500 Hz .. 4 kHz
    SCOPED_TRACE(b);
    const float T20 = DecayT20(*R, b);
    EXPECT_NEAR(T20, Eyring, 0.1 * Eyring);
    EXPECT_LT(T20, (Eyring + Closed) / 2);
  }
}

TEST(ReceiverResponse, WithoutArrivalAnglesEveryArrivalIsBookedTheSame) {
  // Size scattering, oblique lobes and a scattering band per ray group: every late-ray branch
  // that the booking sees.
  TResponseRoom Room(BoxWalls(8, 6, 4));
  WallScattering.assign(6, 0.5f);
  RoomSetup->ObliqueLambert = true;
  RoomSetup->UniformScatterLimit = 0.9f;
  RoomSetup->DiffractionSurfaces = 1;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand8;
  RoomSetup->NumberOfRays = 800;
  Room.AddSource({2.1, 2.3, 1.7});
  Room.Pack();
  const TPt3D Receiver(5.7, 4.1, 1.4);
  auto With = Room.Respond(Receiver, 2);
  const TParserResults WithResults = Room.Results;
  struct TNoAngles : TRecordingResponse {
    TNoAngles(std::shared_ptr<const TResponseRun> Run, int32_t Towards)
        : TRecordingResponse(std::move(Run), Towards) {
      ArrivalAngles = false;
    }
  };
  auto Without = Room.Respond<TNoAngles>(Receiver, 2);

  ASSERT_EQ(Without->Arrivals.size(), With->Arrivals.size());
  bool Angles = false;
  for (std::size_t i = 0; i < With->Arrivals.size(); ++i) {
    const auto &A = With->Arrivals[i], &B = Without->Arrivals[i];
    ASSERT_EQ(std::memcmp(&A.Refl.Strength, &B.Refl.Strength, sizeof A.Refl.Strength), 0) << i;
    ASSERT_EQ(A.Refl.Time, B.Refl.Time) << i;
    ASSERT_EQ(std::memcmp(&A.Direction, &B.Direction, sizeof A.Direction), 0) << i;
    EXPECT_EQ(B.Refl.Azimuth, 0.0f);
    EXPECT_EQ(B.Refl.Elevation, 0.0f);
    Angles = Angles || A.Refl.Azimuth != 0;
  }
  EXPECT_TRUE(Angles);
  EXPECT_EQ(Without->SumEnergyHistogram, With->SumEnergyHistogram);
  ExpectSameBandResults(Room.Results, WithResults);
}

TEST(ReceiverResponse, APlainResponseBooksAsOneThatOverridesTheBookingAndPassesItOn) {
  // The plain class books without virtual calls; the recording class books every arrival
  // through its override. Image sources, scattered and late rays of one band each.
  TResponseRoom Room(BoxWalls(8, 6, 4));
  WallScattering.assign(6, 0.5f);
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand8;
  RoomSetup->NumberOfRays = 300;
  Room.AddSource({2.1, 2.3, 1.7});
  Room.Pack();
  const TPt3D Receiver(5.7, 4.1, 1.4);
  TSourceEnergyArray PlainEnergy(1), RecordedEnergy(1);
  TResponseOutcome O;
  auto Plain = Room.Respond<TReceiverResponse>(Receiver, 2, &O, &PlainEnergy);
  ASSERT_TRUE(O.Derived()) << O.Text;
  const TParserResults PlainResults = Room.Results;
  auto Recorded = Room.Respond(Receiver, 2, &O, &RecordedEnergy);
  ASSERT_TRUE(O.Derived()) << O.Text;
  ASSERT_FALSE(Recorded->Arrivals.empty());
  ExpectSameBandResults(Room.Results, PlainResults);
  EXPECT_EQ(Plain->SumEnergyHistogram, Recorded->SumEnergyHistogram);
  EXPECT_EQ(Plain->TotalNumberOfReceivedReflections, Recorded->TotalNumberOfReceivedReflections);
  for (int b = 1; b <= 8; ++b) {
    const float P = PlainEnergy[0].Energy[b], R = RecordedEnergy[0].Energy[b];
    EXPECT_GT(P, 0) << b;
    EXPECT_EQ(std::bit_cast<uint32_t>(P), std::bit_cast<uint32_t>(R)) << b;
  }
}

// ---- the early orders: image sources and late rays together ----

// The faces of an L x W x H box from the origin, each split into two triangles.
std::vector<TQuad> TriangulatedBox(double L, double W, double H) {
  std::vector<TQuad> Out;
  for (const TQuad& Q : BoxWalls(L, W, H)) {
    Out.push_back({Q[0], Q[1], Q[2]});
    Out.push_back({Q[0], Q[2], Q[3]});
  }
  return Out;
}

struct TOrderSum {
  int Count = 0;
  double Energy = 0;
};

// The pure image-source computation of the box [0, Size] with faces that reflect Rho specularly:
// per order 0 .. MaxOrder, the image sources of a unit source at S that are valid at P and their
// energy there. Every sequence of faces without one face twice in a row is mirrored; followed
// back from P, its path must cross each face's plane between the point it comes from and the
// image, inside the face (in a convex box nothing else can block it).
std::vector<TOrderSum> BoxImageSources(const TPt3D& Size, double Rho, const TPt3D& S,
                                       const TPt3D& P, int MaxOrder) {
  std::vector<TOrderSum> Out(static_cast<std::size_t>(MaxOrder) + 1);
  std::vector<int> Faces;
  std::vector<TPt3D> Images{S};
  std::function<void()> Visit = [&] {
    const int n = static_cast<int>(Faces.size());
    TPt3D X = P;
    bool Valid = true;
    for (int k = n; k >= 1 && Valid; --k) {
      const int f = Faces[static_cast<std::size_t>(k - 1)], a = f / 2;
      const double At = f % 2 == 0 ? 0 : PointCoord(Size, a);
      const TPt3D& I = Images[static_cast<std::size_t>(k)];
      const double t = (At - PointCoord(X, a)) / (PointCoord(I, a) - PointCoord(X, a));
      const TPt3D H = X + (I - X) * t;
      Valid = t > 1e-9 && t < 1 - 1e-9;
      for (int b = 0; b < 3; ++b)
        if (b != a) Valid = Valid && PointCoord(H, b) > 0 && PointCoord(H, b) < PointCoord(Size, b);
      X = H;
    }
    if (Valid) {
      TOrderSum& O = Out[static_cast<std::size_t>(n)];
      ++O.Count;
      const TPt3D D = P - Images.back();
      O.Energy += std::pow(Rho, n) / DotProduct(D, D);
    }
    if (n == MaxOrder) return;
    for (int f = 0; f < 6; ++f) {
      if (n > 0 && Faces.back() == f) continue;
      TPt3D I = Images.back();
      const double At = f % 2 == 0 ? 0 : PointCoord(Size, f / 2);
      SetPointCoord(I, f / 2, 2 * At - PointCoord(I, f / 2));
      Faces.push_back(f);
      Images.push_back(I);
      Visit();
      Faces.pop_back();
      Images.pop_back();
    }
  };
  Visit();
  return Out;
}

// The energy of band b that the arrivals of each reflection order bring, image sources (RayNum
// -1) and rays apart.
void EnergyByOrder(const TRecordingResponse& R, int b, std::vector<TOrderSum>& Images,
                   std::vector<TOrderSum>& Rays) {
  for (const auto& A : R.Arrivals) {
    std::vector<TOrderSum>& To = A.Refl.RayNum == -1 ? Images : Rays;
    if (A.Refl.Order >= To.size()) continue;
    ++To[A.Refl.Order].Count;
    To[A.Refl.Order].Energy += A.Refl.Strength[b];
  }
}

// The 6 x 4 x 3 m box of triangles whose faces absorb 20 % and scatter Scattering (in Lambert
// directions even at 1), transition order 3 with the suggested early rays, a source at BoxS:
// the energy of band 5 per order at BoxP, image sources and late rays apart.
const TPt3D BoxSize(6, 4, 3), BoxS(1.7, 1.3, 1.1), BoxP(4.2, 2.9, 1.8);
struct TBoxOrders {
  std::vector<TOrderSum> Images = std::vector<TOrderSum>(6), Rays = std::vector<TOrderSum>(6);
};
TBoxOrders TriangulatedBoxOrders(float Scattering, int32_t Rays) {
  TResponseRoom Room(TriangulatedBox(BoxSize.x, BoxSize.y, BoxSize.z));
  WallScattering.assign(12, Scattering);
  RoomSetup->UniformScatterLimit = 1.5f;
  RoomSetup->TransitionOrder = 3;
  RoomSetup->ManualNumberOfEarlyRays = false;
  RoomSetup->DiffractionSurfaces = 0;
  // The image sources split off what the faces scatter.
  RoomSetup->NumberOfEarlyScatterRays = 20;
  RoomSetup->NumberOfRays = Rays;
  Room.AddSource(BoxS);
  Room.Pack();
  TBoxOrders Out;
  EnergyByOrder(*Room.Respond(BoxP), 5, Out.Images, Out.Rays);
  return Out;
}

TEST(ReceiverResponse, ImageSourcesOfATriangulatedShoeboxAreThoseOfAPureImageSourceComputation) {
  // Specular faces: nothing scatters.
  const auto [Images, Rays] = TriangulatedBoxOrders(0.0f, 2000);
  const std::vector<TOrderSum> Want = BoxImageSources(BoxSize, 0.8, BoxS, BoxP, 3);
  ASSERT_EQ(Want[3].Count, 38);  // 4 n^2 + 2 images of order n in a box
  for (std::size_t n = 0; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Images[n].Count, Want[n].Count);
    EXPECT_NEAR(Images[n].Energy, Want[n].Energy, 1e-5 * Want[n].Energy);
    // The rays add nothing to an order whose every reflection stayed specular.
    EXPECT_EQ(Rays[n].Energy, 0);
  }
  EXPECT_GT(Rays[4].Energy, 0);
}

// The faces of an L x W x H box from the origin, each cut into squares of about Step a side, each
// square into two triangles: a model of many small faces, as measured rooms come.
std::vector<TQuad> FinelyTriangulatedBox(double L, double W, double H, double Step) {
  std::vector<TQuad> Out;
  for (const TQuad& Q : BoxWalls(L, W, H)) {
    const TPt3D U = Q[1] - Q[0], V = Q[3] - Q[0];
    const int Nu = std::max(1, static_cast<int>(std::lround(VectorLength(U) / Step)));
    const int Nv = std::max(1, static_cast<int>(std::lround(VectorLength(V) / Step)));
    auto At = [&](int i, int j) { return Q[0] + U * (double(i) / Nu) + V * (double(j) / Nv); };
    for (int i = 0; i < Nu; ++i)
      for (int j = 0; j < Nv; ++j) {
        Out.push_back({At(i, j), At(i + 1, j), At(i + 1, j + 1)});
        Out.push_back({At(i, j), At(i + 1, j + 1), At(i, j + 1)});
      }
  }
  return Out;
}

TEST(ReceiverResponse, SpecularEarlyOrdersOfAFinelyTriangulatedShoeboxKeepTheirEnergy) {
  // Faces of half-metre squares: the image-source tree, built from the early rays, misses paths
  // over the small faces (25 of the 38 of order 3, 1.4 dB of its energy, when the late rays
  // gave nothing for them); with the paths the late rays take the image sources lack only what
  // no ray took, and nothing specular comes twice.
  const std::vector<TQuad> Walls = FinelyTriangulatedBox(BoxSize.x, BoxSize.y, BoxSize.z, 0.5);
  TResponseRoom Room(Walls);
  WallScattering.assign(Walls.size(), 0.0f);
  RoomSetup->UniformScatterLimit = 1.5f;
  RoomSetup->TransitionOrder = 3;
  RoomSetup->ManualNumberOfEarlyRays = false;
  RoomSetup->DiffractionSurfaces = 0;
  RoomSetup->NumberOfEarlyScatterRays = 20;
  RoomSetup->NumberOfRays = 20000;
  RoomSetup->ImpulseResponseLength = 200;  // orders up to 3 arrive within 100 ms
  Room.AddSource(BoxS);
  Room.Pack();
  TBoxOrders Got;
  EnergyByOrder(*Room.Respond(BoxP), 5, Got.Images, Got.Rays);
  const std::vector<TOrderSum> Want = BoxImageSources(BoxSize, 0.8, BoxS, BoxP, 3);
  for (std::size_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_NEAR(10 * std::log10((Got.Images[n].Energy + Got.Rays[n].Energy) / Want[n].Energy), 0,
                0.5);
    EXPECT_LE(Got.Images[n].Count, Want[n].Count);
  }
}

// Per order 1 .. MaxOrder, the energy at P of a unit source at S in the box [0, Size] whose faces
// reflect Rho by Lambert's law: the radiosity of each order summed over square patches of side h
// (irradiance cos / d^2 from the source, then Rho cos cos' / (pi r^2) from patch to patch and to
// P).
std::vector<double> LambertBoxOrders(const TPt3D& Size, double Rho, const TPt3D& S, const TPt3D& P,
                                     int MaxOrder, double h) {
  struct TPatch {
    TPt3D C, N;
    int Face;
  };
  std::vector<TPatch> Patches;
  for (int f = 0; f < 6; ++f) {
    const int a = f / 2, u = (a + 1) % 3, v = (a + 2) % 3;
    const int Nu = static_cast<int>(std::lround(PointCoord(Size, u) / h));
    const int Nv = static_cast<int>(std::lround(PointCoord(Size, v) / h));
    for (int i = 0; i < Nu; ++i)
      for (int j = 0; j < Nv; ++j) {
        TPatch Q;
        SetPointCoord(Q.C, a, f % 2 == 0 ? 0 : PointCoord(Size, a));
        SetPointCoord(Q.C, u, (i + 0.5) * PointCoord(Size, u) / Nu);
        SetPointCoord(Q.C, v, (j + 0.5) * PointCoord(Size, v) / Nv);
        SetPointCoord(Q.N, a, f % 2 == 0 ? 1 : -1);
        Q.Face = f;
        Patches.push_back(Q);
      }
  }
  const double A = h * h;
  std::vector<double> E(Patches.size()), Next(Patches.size()), Out;
  for (std::size_t p = 0; p < Patches.size(); ++p) {
    const TPt3D D = S - Patches[p].C;
    const double d2 = DotProduct(D, D);
    E[p] = DotProduct(D, Patches[p].N) / (d2 * std::sqrt(d2));
  }
  for (int n = 1; n <= MaxOrder; ++n) {
    double AtP = 0;
    for (std::size_t p = 0; p < Patches.size(); ++p) {
      const TPt3D D = P - Patches[p].C;
      const double r2 = DotProduct(D, D);
      AtP += Rho * E[p] * A * DotProduct(D, Patches[p].N) / (std::numbers::pi * r2 * std::sqrt(r2));
    }
    Out.push_back(AtP);
    for (std::size_t q = 0; q < Patches.size(); ++q) {
      double Sum = 0;
      for (std::size_t p = 0; p < Patches.size(); ++p) {
        if (Patches[p].Face == Patches[q].Face) continue;
        const TPt3D D = Patches[q].C - Patches[p].C;
        const double r2 = DotProduct(D, D);
        Sum += Rho * E[p] * DotProduct(D, Patches[p].N) * -DotProduct(D, Patches[q].N) / (r2 * r2);
      }
      Next[q] = Sum * A / std::numbers::pi;
    }
    std::swap(E, Next);
  }
  return Out;
}

TEST(ReceiverResponse, EveryEarlyOrderOfAFullyScatteringShoeboxKeepsItsEnergy) {
  // Faces that scatter everything by Lambert's law: each order up to the transition order is
  // scattered at least once, wherever the image sources lie, and must arrive whole.
  const auto [Images, Rays] = TriangulatedBoxOrders(1.0f, 20000);
  const std::vector<double> Want = LambertBoxOrders(BoxSize, 0.8, BoxS, BoxP, 4, 0.2);
  // Orders 1 .. 3 are shared with the image sources, order 4 the rays' alone.
  for (std::size_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_NEAR(10 * std::log10((Images[n].Energy + Rays[n].Energy) / Want[n - 1]), 0, 0.3);
    // Nothing of it is specular.
    EXPECT_EQ(Images[n].Energy, 0);
  }
}

// Early scatter rays reflect specularly off a transmission wall: one that passes nothing must
// return what a plain wall of the same material returns, with no weight for a pass never taken.
TEST(ReceiverResponse, EarlyScatterRaysOffAClosedTransmissionWallKeepThePlainWallsEnergy) {
  const auto ScatteredEnergy = [](bool TransmissionWall) {
    TResponseRoom Room(BoxWalls(6, 4, 3));  // walls absorb 20 %
    WallScattering.assign(6, 1.0f);
    RoomSetup->UniformScatterLimit = 1.5f;
    RoomSetup->TransitionOrder = 3;
    RoomSetup->NumberOfEarlyScatterRays = 200;
    RoomSetup->NumberOfRays = 0;  // no late rays: the early scatter rays carry the scattering
    WallKinds.assign(6, TWallKind::wkNormal);
    WallTransparencies.assign(6, 0.0f);
    WallTransmissionIndex.assign(6, 0);
    TransmissionCoeffs.assign(1, TTransmissionLossEnergyFactors{});  // passes nothing
    // Neither kind of wall 0 makes image sources; the rays reflect off both.
    if (TransmissionWall)
      WallKinds[0] = TWallKind::wkTransmission;
    else
      WallTransparencies[0] = 1e-7f;
    Room.AddSource(BoxS);
    Room.Pack();
    // Everything after the direct sound: the walls scatter all they reflect.
    const double Direct = VectorLength(BoxP - BoxS) / Room.Run->SoundSpeed;
    TFreqArr Energy{};
    const auto R = Room.Respond(BoxP);
    for (const auto& A : R->Arrivals)
      if (A.Refl.Time > Direct + 1e-4)
        for (int b = 1; b <= 8; ++b) Energy[b] += A.Refl.Strength[b];
    return Energy;
  };
  const TFreqArr Plain = ScatteredEnergy(false), Closed = ScatteredEnergy(true);
  for (int b = 1; b <= 8; ++b) {
    ASSERT_GT(Plain[b], 0) << b;
    EXPECT_NEAR(Closed[b] / Plain[b], 1, 1e-5) << b;
  }
}

TEST(ReceiverResponse, AnObliqueLobeRadiatesTheWholeReflectionIntoTheRoom) {
  // A reflection radiates 2 cos(psi) times the lobe factor per steradian around the lobe's axis
  // (2 pi over a half-space for a lobe along the normal); leaning lobes lose the part behind the
  // wall, which the factor must give back. Quadrature over the room's half-space, z > 0.
  for (const double Lean : {0.0, 15.0, 35.0, 55.0, 75.0, 89.0}) {
    SCOPED_TRACE(Lean);
    const double a = Lean * std::numbers::pi / 180;
    const TPt3D Axis(std::sin(a), 0, std::cos(a));
    const int N = 400;
    const double dt = std::numbers::pi / 2 / N, dp = 2 * std::numbers::pi / (2 * N);
    double Sum = 0;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < 2 * N; ++j) {
        const double t = (i + 0.5) * dt, p = (j + 0.5) * dp;
        const TPt3D d(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t));
        const double H = DotProduct(Axis, d);
        if (H > 0) Sum += 2 * H * ObliqueLobeFactor(std::cos(a)) * std::sin(t) * dt * dp;
      }
    EXPECT_NEAR(Sum / (2 * std::numbers::pi), 1, 1e-3);
  }
}

// ---- the whole response of a specular shoebox against its exact image sources ----

// The energy response at P of a unit source at S in the box [0, Size] whose faces reflect
// specularly, face 2a at coordinate 0 of axis a reflecting Rho[2a] and face 2a + 1 at the far side
// Rho[2a + 1]: every image of the box's lattice, to any order, whose path is shorter than Reach.
// Per axis the images lie at 2kL + s (|k| reflections at each side) and 2kL - s (k at the far side
// and k - 1 at the near one for k > 0, |k| and |k| + 1 for k <= 0); in a box all are valid.
struct TExactArrival {
  double Distance, Energy;
};
std::vector<TExactArrival> SpecularBoxArrivals(const TPt3D& Size, const std::array<double, 6>& Rho,
                                               const TPt3D& S, const TPt3D& P, double Reach) {
  struct TAxisImage {
    double Offset, Factor;
  };
  std::array<std::vector<TAxisImage>, 3> Axes;
  for (int a = 0; a < 3; ++a) {
    const double L = PointCoord(Size, a), s = PointCoord(S, a), p = PointCoord(P, a);
    const double Near = Rho[static_cast<std::size_t>(2 * a)];
    const double Far = Rho[static_cast<std::size_t>(2 * a + 1)];
    const int K = static_cast<int>(Reach / (2 * L)) + 2;
    for (int k = -K; k <= K; ++k) {
      const int n = std::abs(k);
      Axes[static_cast<std::size_t>(a)].push_back({2 * k * L + s - p, std::pow(Near * Far, n)});
      Axes[static_cast<std::size_t>(a)].push_back(
          {2 * k * L - s - p, std::pow(Far, n) * std::pow(Near, k > 0 ? k - 1 : n + 1)});
    }
  }
  std::vector<TExactArrival> Out;
  for (const TAxisImage& X : Axes[0])
    for (const TAxisImage& Y : Axes[1])
      for (const TAxisImage& Z : Axes[2]) {
        const double d2 = X.Offset * X.Offset + Y.Offset * Y.Offset + Z.Offset * Z.Offset;
        if (d2 < Reach * Reach) Out.push_back({std::sqrt(d2), X.Factor * Y.Factor * Z.Factor / d2});
      }
  return Out;
}

// EDT (s), C80 (dB) and D50 of a response.
struct TEarlyParameters {
  double EDT = 0, C80 = 0, D50 = 0;
};

// The parameters of the exact arrivals as the derivation forms them: time from the direct sound,
// EDT by the program's regression over the backward-integrated 1 ms histogram between the decay
// levels Level1 and Level2.
TEarlyParameters ExactEarlyParameters(const std::vector<TExactArrival>& Arrivals, double c,
                                      double Length, float Level1, float Level2) {
  double Direct = 1e30;
  for (const TExactArrival& A : Arrivals) Direct = std::min(Direct, A.Distance);
  const int N = static_cast<int>(std::lround(Length * 1000));
  std::vector<double> Bins(static_cast<std::size_t>(N) + 1);
  double Within50 = 0, Within80 = 0, Total = 0;
  for (const TExactArrival& A : Arrivals) {
    const double t = A.Distance / c;
    if (t > Length) continue;
    Bins[static_cast<std::size_t>(t * 1000)] += A.Energy;
    const double After = (A.Distance - Direct) / c;
    Total += A.Energy;
    if (After < 0.05) Within50 += A.Energy;
    if (After < 0.08) Within80 += A.Energy;
  }
  TDynSignalArr Decay(Bins.size());
  double Sum = 0;
  for (std::size_t j = Bins.size(); j-- > 0;) {
    Sum += Bins[j];
    Decay[j] = static_cast<float>(10 * std::log10(std::max(Sum, 1e-300)));
  }
  float NonLinearity = 0, T = 0;
  CalcDecayRegression(Decay, static_cast<int>(Direct / c * 1000), N, NonLinearity, T, 0.001f,
                      Level1, Level2);
  return {T, 10 * std::log10(Within80 / (Total - Within80)), Within50 / Total};
}

// The program's EDT, C80 and D50 of band b after a response, and the decay levels of its EDT.
TEarlyParameters DerivedEarlyParameters(const TResponseRoom& Room, int b, float& Level1,
                                        float& Level2) {
  const TTelvoParametersDefinitions& Defs = *Room.Definitions;
  const std::vector<int32_t> Rows = CalcFreqParamOffSetsOf(Defs, false);
  auto Value = [&](const char* Name) {
    for (std::size_t p = 0; p < Defs.RoomAcouParameterArray.size(); ++p)
      if (Defs.RoomAcouParameterArray[p].Name == Name) {
        if (std::string(Name) == "EDT") {
          Level1 = Defs.RoomAcouParameterArray[p].SingleArray[0];
          Level2 = Defs.RoomAcouParameterArray[p].SingleArray[1];
        }
        return static_cast<double>(
            Room.Results.FreqParameterResult[static_cast<std::size_t>(Rows[p])][b]);
      }
    ADD_FAILURE() << "no parameter " << Name;
    return 0.0;
  };
  return {Value("EDT"), Value("C_80"), Value("D_50")};
}

TEST(ReceiverResponse, HybridResponseOfASpecularShoeboxHasTheEarlyParametersOfItsImageSources) {
  // Faces without scattering, so that the image sources to any order are the exact response; the
  // program runs with a new room's hybrid set-up (image sources to order 3, rays after them).
  // Uniform absorptions, and a room whose floor absorbs nearly everything, where Eyring's
  // diffuse decay fails.
  const TPt3D Size(6, 4, 3), S(1.7, 1.3, 1.1);
  const TPt3D P(4.2, 2.9, 1.8);
  struct TCase {
    const char* Name;
    std::array<double, 6> Absorption;  // floor, ceiling, x = 0, x = 6, y = 0, y = 4
    double Length;                     // s
  };
  const TCase Cases[] = {
      {"all faces 10 %", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1.5},
      {"all faces 30 %", {0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, 0.8},
      {"floor 90 %, the rest 5 %", {0.9, 0.05, 0.05, 0.05, 0.05, 0.05}, 2.0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TResponseRoom Room(BoxWalls(Size.x, Size.y, Size.z));
    MaterialAbsorption.resize(2);
    std::array<double, 6> Rho{};
    for (std::size_t f = 0; f < 6; ++f) {
      TSFreqArr Row;
      Row.Fill(static_cast<float>(C.Absorption[f]));
      MaterialAbsorption.push_back(Row);
      WallMaterials[f] = static_cast<int32_t>(MaterialAbsorption.size());
      Rho[f] = 1 - C.Absorption[f];
    }
    RoomData->MaterialRowCount = static_cast<int32_t>(MaterialAbsorption.size());
    WallScattering.assign(6, 0.0f);
    RoomSetup->ImpulseResponseLength = static_cast<int32_t>(C.Length * 1000);
    RoomSetup->MaxReflectionOrder = 10000;
    RoomSetup->TransitionOrder = 3;
    RoomSetup->NumberOfEarlyScatterRays = 50;
    RoomSetup->ObliqueLambert = true;
    RoomSetup->UniformScatterLimit = 0.5f;
    RoomSetup->NumberOfRays = 5000;
    // Finite faces scatter by their size; the exact response knows only mirrors.
    RoomSetup->DiffractionSurfaces = 0;
    Room.AddSource(S);
    Room.Pack();
    // Without the recording: the arrivals of long rays would not fit.
    Room.Respond<TReceiverResponse>(P);
    const double c = Room.Run->SoundSpeed;
    float Level1 = 0, Level2 = 10;
    const TEarlyParameters Got = DerivedEarlyParameters(Room, 5, Level1, Level2);
    const TEarlyParameters Want = ExactEarlyParameters(
        SpecularBoxArrivals(Size, Rho, S, P, C.Length * c), c, C.Length, Level1, Level2);
    // Beyond order 3 each reflection radiates in a cosine lobe about its mirror direction, not as
    // a mirror: here that leaves EDT within 7 %, C80 within 1 dB and D50 within 0.07 of the
    // exact values. Two just-noticeable differences; the faces' size scattering left on (a
    // diffuse floor instead of a mirror) would miss them by far.
    EXPECT_NEAR(Got.EDT, Want.EDT, 0.1 * Want.EDT);
    EXPECT_NEAR(Got.C80, Want.C80, 2.0);
    EXPECT_NEAR(Got.D50, Want.D50, 0.1);
  }
}

TEST(ReceiverResponse, ThinScreenLowersTheLevelByMaekawasLoss) {
  // An absorbing hall with an absorbing screen across it, 5 m high, at x = 20.
  std::vector<TQuad> Walls = BoxWalls(40, 40, 20);
  Walls.push_back({{20, 0, 0}, {20, 40, 0}, {20, 40, 5}, {20, 0, 5}});
  TResponseRoom Room(Walls);
  WallMaterials.assign(Walls.size(), AbsorbingRow);
  RoomSetup->NumberOfRays = 100;
  RoomSetup->ScreenDiffraction = true;
  Room.AddSource({15, 20, 2});
  Room.Pack();
  auto R = Room.Respond({25, 20, 2});
  EXPECT_FALSE(R->DirectSoundFound);
  EXPECT_TRUE(R->DiffractedSoundFound);
  ASSERT_EQ(R->DiffractionLines.size(), 1u);
  EXPECT_NEAR(R->DiffractionLines[0][1].Pt.z, TTraceTestRoom::Internal({0, 0, 5}).z, 1e-3);

  // Maekawa: N = 2 delta / lambda, loss about 10 lg(3 + 20 N) dB, against the free field at 10 m.
  const double Delta = 2 * std::sqrt(25.0 + 9.0) - 10;
  const double N = 2 * Delta * 1000 / Room.Run->SoundSpeed;
  const double Loss = -(TotalLevel(*R, 5) - 10 * std::log10(1.0 / 100));
  EXPECT_NEAR(Loss, 10 * std::log10(3 + 20 * N), 3);
}

// With the first real arrival, books two more in every band: 1e3 at exactly the response length
// and 1e6 one bin later; it notes the parameter set's energy right after.
class TEdgeArrivals : public TRecordingResponse {
 public:
  using TRecordingResponse::TRecordingResponse;
  void AddReflectionEnergy(const TReflData& Refl, const TPt3D& Direction, int LastBand,
                           int FirstBand) override {
    TRecordingResponse::AddReflectionEnergy(Refl, Direction, LastBand, FirstBand);
    if (Booked) return;
    Booked = true;
    const double BinsPerSecond = 1000.0 / Run->ImpulseResponseResolution;
    const double Length = Run->ImpulseResponseLength / 1000.0;
    for (const auto& [Time, Energy] :
         {std::pair{Length, 1e3f}, std::pair{Length + 1 / BinsPerSecond, 1e6f}}) {
      TReflData Late = Refl;
      Late.Time = static_cast<float>(Time);
      Late.Strength.Fill(Energy);
      TRecordingResponse::AddReflectionEnergy(Late, Direction, 8, 1);
    }
    ParameterEnergy = FDerivation->EnergyTotal();
  }
  bool Booked = false;
  alignas(double) TFreqArr ParameterEnergy{};
};

TEST(ReceiverResponse, AnArrivalAtTheResponseLengthFillsTheLastBinAndOneBinLaterOnlyTheParameters) {
  TResponseRoom Room(BoxWalls(60, 60, 60));
  WallMaterials.assign(6, AbsorbingRow);
  RoomSetup->NumberOfRays = 10;
  // 1024 bins per second: the response length and the bin after it are exact times.
  RoomSetup->ImpulseResponseResolution = 1000.0f / 1024;
  RoomSetup->ImpulseResponseLength = 2000;
  Room.AddSource({10, 30, 30});
  Room.Pack();
  auto R = Room.Respond<TEdgeArrivals>({20, 30, 30});
  ASSERT_TRUE(R->Booked);
  const int N = R->SumHistogramLength;
  ASSERT_EQ(N, 2048);
  ASSERT_EQ(R->Log10EnergyHistogram[0].size(), static_cast<std::size_t>(N + 1));
  for (int b = 1; b <= 8; ++b) {
    SCOPED_TRACE(b);
    const auto u = static_cast<std::size_t>(b - 1);
    EXPECT_EQ(R->Last[u], N);
    EXPECT_NEAR(R->Log10EnergyHistogram[u][static_cast<std::size_t>(N)], 30, 1e-4);
    // The whole histogram holds the direct sound (1 / 100) and the arrival in the last bin.
    EXPECT_NEAR(TotalLevel(*R, b), 10 * std::log10(1000.01), 1e-4);
    EXPECT_NEAR(R->ParameterEnergy[b], 1001000.01, 1e-2);
  }
}

// The last bin is the response length over the bin width, divided in single precision and
// rounded with halves to the even bin: 3003 / 0.4 is just below 7507.5 in double precision but
// 7507.5 in single precision, so it takes 7508.
TEST(ReceiverResponse, HistogramsEndAtTheEvenBinWhenTheLengthIsHalfABinOver) {
  TResponseRoom Room(BoxWalls(6, 4, 3));
  RoomSetup->NumberOfRays = 10;
  Room.AddSource({1, 2, 1.5});
  Room.Pack();
  struct TCase {
    int32_t LengthMs;
    float ResolutionMs;
    int32_t LastBin;
  };
  for (const TCase& C : {TCase{1001, 2, 500}, TCase{1003, 2, 502}, TCase{3001, 0.4f, 7502},
                         TCase{3003, 0.4f, 7508}, TCase{2000, 1, 2000}}) {
    SCOPED_TRACE(std::to_string(C.LengthMs) + " ms at " + std::to_string(C.ResolutionMs));
    auto Run = std::make_shared<TResponseRun>(*Room.Run);
    Run->ImpulseResponseLength = C.LengthMs;
    Run->ImpulseResponseResolution = C.ResolutionMs;
    TReceiverResponse R(Run, 0);
    EXPECT_EQ(R.SumHistogramLength, C.LastBin);
    EXPECT_EQ(R.SumHistogramLengthPlusOne, C.LastBin + 1);
    for (int b = 0; b < 8; ++b)
      EXPECT_EQ(R.SumEnergyHistogram[static_cast<std::size_t>(b)].size(),
                static_cast<std::size_t>(C.LastBin + 1));
    // The memory a response is budgeted with counts the same bins.
    EXPECT_EQ(Run->BytesPerResponse() - Run->ArrivalBytesInFlight(),
              std::size_t{4} * 8 * static_cast<std::size_t>(C.LastBin + 1) * sizeof(float));
  }
}

TEST(ReceiverResponse, ReceiverOnTheRoomsBoxIsRejected) {
  TResponseRoom Room(BoxWalls(6, 4, 3));
  RoomSetup->NumberOfRays = 10;
  Room.AddSource({1, 2, 1.5});
  Room.Pack();
  const TPt3D Extent = Room.Run->RoomExtent + RoomData->RoomBoxMin;
  const TPt3D Min = RoomData->RoomBoxMin;
  for (const TPt3D& P : {TPt3D(Min.x, 2, 1.5), TPt3D(Extent.x, 2, 1.5), TPt3D(3, Min.y, 1.5),
                         TPt3D(3, 2, Extent.z)}) {
    TResponseOutcome O;
    Room.Respond(P, 1, &O);
    EXPECT_EQ(O.Status, TResponseStatus::rsOutsideRoom);
  }
}

// A damaged ray-strike file is refused when the run is packed, once, so that the responses can
// index the room's walls with its records unchecked.
TEST(ReceiverResponse, DamagedRayStrikeFilesAreRefusedWhenTheRunIsPacked) {
  TResponseRoom Room(BoxWalls(6, 4, 3));
  RoomSetup->NumberOfRays = 10;
  Room.AddSource({1, 2, 1.5});
  Room.Pack();
  const std::string Name = RayStrikeFileName(1);
  const testing::Bytes Good = testing::ReadBinaryFile(Name);
  ASSERT_GT(Good.size(), 4 * ReflPathSize);
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  // Records 0 and 1 of the first ray are its normal and start, 2 and 3 its first strikes.
  struct TCase {
    const char* What;
    std::size_t Record;
    std::function<void(TReflPath&)> Damage;
    std::size_t Refused;  // the record named, from 1
  };
  const TCase Cases[] = {
      {"a wall beyond the room's six", 2, [](TReflPath& R) { R.EndSurface = 6; }, 3},
      {"a wall number below the marks", 2, [](TReflPath& R) { R.EndSurface = -3; }, 3},
      {"a strike after the termination", 2, [](TReflPath& R) { R.EndSurface = -2; }, 4},
      {"a wall as the start record", 1, [](TReflPath& R) { R.EndSurface = 0; }, 2},
      {"an undefined point", 3, [=](TReflPath& R) { R.EndPt.y = NaN; }, 4},
      {"an infinite start", 1, [=](TReflPath& R) { R.EndPt.x = -Inf; }, 2},
      {"an undefined normal", 0, [=](TReflPath& R) { R.EndPt.z = NaN; }, 1},
      {"an infinite cosine", 2, [=](TReflPath& R) { R.CosIncidence = Inf; }, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    testing::Bytes B = Good;
    TReflPath R = GetReflPath(B.data() + C.Record * ReflPathSize);
    ASSERT_GE(GetReflPath(B.data() + 3 * ReflPathSize).EndSurface, 0);
    C.Damage(R);
    PutReflPath(B.data() + C.Record * ReflPathSize, R);
    testing::WriteBinaryFile(Name, B);
    TResponseOutcome Outcome;
    EXPECT_EQ(TResponseRun::FromRoomModel(1, Outcome), nullptr);
    EXPECT_EQ(Outcome.Status, TResponseStatus::rsFailed);
    EXPECT_NE(Outcome.Text.find("not compatible (old version) or corrupted (record " +
                                std::to_string(C.Refused) + ":"),
              std::string::npos)
        << Outcome.Text;
  }
  testing::WriteBinaryFile(Name, Good);
  TResponseOutcome Outcome;
  EXPECT_NE(TResponseRun::FromRoomModel(1, Outcome), nullptr) << Outcome.Text;
}

// The ray-strike file is checked in parallel pieces of 65,536 records: a broken record far into a
// long file is still the one named, and the first of two is named whichever piece holds it.
TEST(ReceiverResponse, TheFirstBrokenRecordOfALongRayStrikeFileIsNamed) {
  TResponseRoom Room(BoxWalls(6, 4, 3));
  RoomSetup->NumberOfRays = 800;
  Room.AddSource({1, 2, 1.5});
  Room.Pack();
  const std::string Name = RayStrikeFileName(1);
  const testing::Bytes Good = testing::ReadBinaryFile(Name);
  const std::size_t Records = Good.size() / ReflPathSize;
  ASSERT_GT(Records, 3u * 65536);
  // The first strike of a wall at or after record From, and the record after a ray's end.
  const auto StrikeFrom = [&](std::size_t From) {
    while (GetReflPath(Good.data() + From * ReflPathSize).EndSurface < 0) ++From;
    return From;
  };
  const auto Damage = [](testing::Bytes& B, std::size_t Record, int32_t Wall) {
    TReflPath R = GetReflPath(B.data() + Record * ReflPathSize);
    R.EndSurface = Wall;
    PutReflPath(B.data() + Record * ReflPathSize, R);
  };
  const std::size_t Far = StrikeFrom(2 * 65536 + 17), Later = StrikeFrom(3 * 65536 - 1);
  ASSERT_EQ(StrikeFrom(65535), 65535u);
  ASSERT_EQ(StrikeFrom(65536), 65536u);
  struct TCase {
    const char* What;
    std::vector<std::pair<std::size_t, int32_t>> Damages;
    std::size_t Refused;  // from 0
  };
  const TCase Cases[] = {
      {"a wall beyond the room's six in the third piece", {{Far, 6}}, Far},
      {"a strike after a termination on a piece's edge", {{65535, -2}, {Far, 7}}, 65536},
      {"two broken records, the later one first", {{Later, 9}, {Far, -5}}, Far},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    testing::Bytes B = Good;
    for (const auto& [Record, Wall] : C.Damages) Damage(B, Record, Wall);
    testing::WriteBinaryFile(Name, B);
    TResponseOutcome Outcome;
    EXPECT_EQ(TResponseRun::FromRoomModel(1, Outcome), nullptr);
    EXPECT_NE(Outcome.Text.find("corrupted (record " + std::to_string(C.Refused + 1) + ":"),
              std::string::npos)
        << Outcome.Text;
  }
  testing::WriteBinaryFile(Name, Good);
  TResponseOutcome Outcome;
  const std::shared_ptr<const TResponseRun> Run = TResponseRun::FromRoomModel(1, Outcome);
  ASSERT_NE(Run, nullptr) << Outcome.Text;
  // Every ray is found, each starting with its two marks.
  ASSERT_EQ(Run->Sources.size(), 1u);
  const std::vector<uint64_t>& Starts = Run->Sources[0].RayStarts;
  EXPECT_EQ(Starts.size(), static_cast<std::size_t>(RoomSetup->NumberOfRays) *
                                   ScatterBandGroups(RoomSetup->LateRaysScatterBands) +
                               1);
  for (std::size_t k = 0; k + 1 < Starts.size(); ++k) {
    EXPECT_EQ(GetReflPath(Good.data() + Starts[k] * ReflPathSize).EndSurface, RayMarkRecord);
    EXPECT_EQ(GetReflPath(Good.data() + (Starts[k + 1] - 1) * ReflPathSize).EndSurface,
              RayMarkRecord);
  }
}

}  // namespace
}  // namespace telvo
