// Directivity with phase: the complex helper, the transducers' balloons of levels and phases, the
// coherent sum of an array against closed forms, its far-field balloon file and the transducer
// filter of a CF2 table.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "core/MessageDlg.h"
#include "sources/ArrayTransducerTable.h"
#include "sources/ComplexDirectivity.h"
#include "sources/SourceKinds.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::Direction;
using testing::MakeSo8;
using testing::PutF32;
using testing::PutI32;
using testing::WriteBinaryFile;
using testing::ZeroEQ;

double Db(double Energy) { return 10 * std::log10(Energy); }

TEST(ComplexNumbers, ConversionsAndWholeTurns) {
  struct Case {
    uint8_t From;
    double A, B;
    uint8_t To;
    double WantA, WantB;
  };
  const Case Cases[] = {
      {1, 0, 0, 0, 0, 0},
      {1, -1, 0, 0, 1, std::numbers::pi},
      {1, -1, -1, 0, std::sqrt(2.0), -3 * std::numbers::pi / 4},
      {1, 0, -2, 0, 2, -std::numbers::pi / 2},
      {1, 1e-15, 3, 0, 3, std::numbers::pi / 2},
      {0, 2, std::numbers::pi / 2, 1, 0, 2},  // the tiny real part is tidied to 0
      {0, 1e-15, 1, 0, 0, 0},                 // no magnitude, no angle
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.A) + ", " + std::to_string(C.B));
    TComplexRec Z;
    SetComplex(Z, C.From, C.A, C.B);
    ConvertComplex(Z, C.To);
    EXPECT_EQ(Z.Form, C.To);
    EXPECT_NEAR(Z.A, C.WantA, 1e-12);
    EXPECT_NEAR(Z.B, C.WantB, 1e-12);
  }
  // Whole turns go, half turns stay: a pressure keeps its sign.
  EXPECT_NEAR(ReduceWholeTurns(static_cast<float>(3 * std::numbers::pi)), std::numbers::pi, 1e-5);
  EXPECT_NEAR(ReduceWholeTurns(-100), -100 + 30 * std::numbers::pi, 1e-4);
  EXPECT_NEAR(ReduceWholeTurns(static_cast<float>(std::numbers::pi / 2)), std::numbers::pi / 2,
              1e-6);
}

// A room box, a directivity folder and a room name in a temporary folder.
class ArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model.Data().RoomBoxMin = {0, 0, 0};
    Model.Data().RoomBoxMax = {20, 12, 8};
    Model.Data().SpeedOfSound = 340;
    Model.Data().InverseSpeedOfSound = 1 / 340.0;
    SetupStrings.DirectivityDirectory = Dir.Path();
    RoomBaseName = Dir / "Room";
    WriteBinaryFile(Dir / "Omni.So8", MakeSo8([](int, int, int) { return Level; }));
  }
  void TearDown() override {
    SetupStrings.DirectivityDirectory = SavedDirectory;
    RoomBaseName = SavedBase;
  }

  static TArrayTransducer Transducer(const TPt3D& Position, int32_t N = 6,
                                     const std::string& File = "Omni.So8") {
    TArrayTransducer T;
    T.Position = Position;
    T.SourceType = File;
    T.Filter.assign(10 * static_cast<size_t>(N),
                    {static_cast<float>(std::sqrt(1.0 / N)), 0.0f});
    return T;
  }
  static TArraySourceSpectrum Sum(const TArrayTransducerArray& T, int32_t N = 6,
                                  const TFreqArr& EQ = ZeroEQ, double Gain = 0) {
    TPt3D Arm;
    for (const auto& X : T) Arm = Arm + X.Position / static_cast<double>(T.size());
    return TArraySourceSpectrum(false, 1, 10, 10, N, static_cast<int32_t>(T.size()), Arm, T, Gain,
                                EQ, 0, 0, 0);
  }

  static constexpr float Level = 80;
  testing::TTempFolder Dir{"telvo-cplx"};
  TRoomModel Model;
  std::string SavedDirectory = SetupStrings.DirectivityDirectory;
  std::string SavedBase = RoomBaseName;
};

TEST_F(ArrayTest, OneTransducerSendsItsBalloonEnergyAtEveryDistance) {
  const TArraySourceSpectrum A = Sum({Transducer({0, 0, 0})}, 6, ZeroEQ, 3);
  ASSERT_TRUE(A.OK) << A.ErrorString;
  for (const double D : {0.5, 2.0, 30.0})
    for (const TPt3D& Dir : {Direction(0, 0), Direction(120, -40)}) {
      const TSFreqArr E = A.GetWithDistance(Dir, static_cast<float>(D));
      for (int B = 1; B <= 8; ++B) EXPECT_NEAR(Db(E[B]), Level + 3, 1e-3) << D << " m, band " << B;
    }
  const std::vector<float> Full = A.GetFullSpectrumWithDistance(Direction(0, 0), 1);
  ASSERT_EQ(Full.size(), 60u);
  EXPECT_FLOAT_EQ(Full[0], -999);
  EXPECT_NEAR(Full[6 * 4 + 2], Level + 3 - 10 * std::log10(6.0), 1e-3) << "a sixth of the band";
}

TEST_F(ArrayTest, CoLocatedTransducersAddOrCancel) {
  // With one sub-band per octave the sub-band of the 1000 Hz band lies at 1000 Hz itself.
  struct Case {
    const char* Name;
    int32_t N;
    bool Invert;
    double Delay;   // ms
    double WantDb;  // relative to one transducer; below -100: cancelled
  };
  const Case Cases[] = {
      {"in phase", 6, false, 0, 10 * std::log10(4.0)},
      {"one inverted", 6, true, 0, -200},
      {"one delayed half a period", 1, false, 0.5, -200},
      {"one delayed a whole period", 1, false, 1, 10 * std::log10(4.0)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Band1000 = [&](const TArrayTransducerArray& T) {
      return Sum(T, C.N).GetWithDistance(Direction(30, 10), 2)[5];
    };
    TArrayTransducerArray T = {Transducer({0, 0, 0}, C.N), Transducer({0, 0, 0}, C.N)};
    T[1].InvertPhase = C.Invert;
    T[1].Delay = C.Delay;
    const double Ratio = Db(Band1000(T) / Band1000({T[0]}));
    if (C.WantDb < -100)
      EXPECT_LT(Ratio, -60);
    else
      EXPECT_NEAR(Ratio, C.WantDb, 1e-3);
  }
}

TEST_F(ArrayTest, EqualTransducersShareABalloonAndTheEqualiserLimitsTheBands) {
  TArrayTransducerArray T = {Transducer({0, 0, 0}), Transducer({0, 0, 1}), Transducer({0, 0, 2})};
  T[1].Delay = 2;
  T[2].Gain = 1;
  const TArraySourceSpectrum A = Sum(T, 3);
  ASSERT_EQ(A.PointComplexSourceSpectrumArray.size(), 3u);
  EXPECT_EQ(A.PointComplexSourceSpectrumArray[0], A.PointComplexSourceSpectrumArray[1])
      << "position and delay do not count";
  EXPECT_NE(A.PointComplexSourceSpectrumArray[1], A.PointComplexSourceSpectrumArray[2]);
  // Three sub-bands of the 1000 Hz band, a third of an octave apart round its centre.
  EXPECT_NEAR(A.FreqLookup[15], 1000 * std::pow(2.0, -1.0 / 3), 1e-2);
  EXPECT_NEAR(A.FreqLookup[16], 1000, 1e-2);
  EXPECT_NEAR(A.FreqLookup[17], 1000 * std::pow(2.0, 1.0 / 3), 1e-2);

  struct Case {
    std::vector<int> Silent;  // bands with an equaliser of -100 dB
    int First, Last;
  };
  const Case Cases[] = {{{}, 1, 8}, {{1, 8}, 2, 7}, {{1, 2, 3}, 4, 8}, {{1, 2, 3, 4, 5, 6, 7, 8}, 1, 8}};
  for (const Case& C : Cases) {
    TFreqArr EQ{};
    for (int B : C.Silent) EQ[B] = -100;
    const TArraySourceSpectrum S = Sum({Transducer({0, 0, 0})}, 6, EQ);
    EXPECT_EQ(S.GlobalFirstBand, C.First);
    EXPECT_EQ(S.GlobalLastBand, C.Last);
    const TSFreqArr E = S.GetWithDistance(Direction(0, 0), 3);
    for (int B = 1; B <= 8; ++B)
      EXPECT_EQ(E[B] > 0, B >= C.First && B <= C.Last) << "band " << B;
  }
}

// A CF2 table in our own form with a phase block: Phase(I) at entry I of the block, the levels
// Level gives (0 dB by default) at a sensitivity of 90 dB.
testing::Bytes PhasedTable(const std::function<float(size_t)>& Phase,
                           const std::function<float(int, int, int)>& Level = {}) {
  testing::TTableSpec S;
  S.CF2 = true;
  S.Gaps = true;
  S.Version = 2;
  S.Flags = 0x2000;
  S.FirstBand = 0;
  S.LastBand = 29;
  S.Sensitivity = [](int) { return 90.0f; };
  if (Level) S.Level = Level;
  S.PhaseBlock = 32 + 320332;
  testing::Bytes B = testing::MakeTable(S);
  const size_t PhaseAt = 4720 + 329408 + 32;
  for (size_t I = 0; I < 30 * 72 * 37; ++I) PutF32(B, PhaseAt + 532 + 4 * I, Phase(I));
  return B;
}

// The same with every phase Phase.
testing::Bytes PhasedTable(float Phase) {
  return PhasedTable([Phase](size_t) { return Phase; });
}

TEST_F(ArrayTest, TablePhasesKeepTheirHalfTurns) {
  // Three half turns are one half turn: against a transducer of phase 0 it cancels.
  WriteBinaryFile(Dir / "Zero.SoCF2Tab", PhasedTable(0));
  WriteBinaryFile(Dir / "Three.SoCF2Tab", PhasedTable(static_cast<float>(3 * std::numbers::pi)));
  WriteBinaryFile(Dir / "Two.SoCF2Tab", PhasedTable(static_cast<float>(2 * std::numbers::pi)));
  struct Case {
    const char* Other;
    double WantDb;
  };
  for (const Case& C : {Case{"Three.SoCF2Tab", -200}, Case{"Two.SoCF2Tab", 10 * std::log10(4.0)}}) {
    SCOPED_TRACE(C.Other);
    const TArrayTransducerArray T = {Transducer({0, 0, 0}, 6, "Zero.SoCF2Tab"),
                                     Transducer({0, 0, 0}, 6, C.Other)};
    const TArraySourceSpectrum One = Sum({T[0]}), Two = Sum(T);
    ASSERT_TRUE(Two.OK) << Two.ErrorString;
    const TPt3D D = Direction(20, 5);
    for (int B = 2; B <= 7; ++B) {
      const double Ratio = Db(Two.GetWithDistance(D, 4)[B] / One.GetWithDistance(D, 4)[B]);
      if (C.WantDb < -100)
        EXPECT_LT(Ratio, -60) << "band " << B;
      else
        EXPECT_NEAR(Ratio, C.WantDb, 1e-3) << "band " << B;
    }
    EXPECT_NEAR(Db(One.GetWithDistance(D, 4)[4]), 90, 1e-2) << "balloon 0 dB at sensitivity 90";
  }
}

// A table whose levels or phases give no finite pressure is refused as the real-valued reader
// refuses it; a sound one reads.
TEST_F(ArrayTest, TablesGivingNoFinitePressureAreRefused) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const size_t SensitivityAt = 4720 + 128, LevelsAt = 4720 + 9608, PhaseAt = 4720 + 329408 + 32 + 532;
  const size_t Band10 = 4 * 10, Band10Levels = 10656 * 10;
  struct TCase {
    const char* What;
    size_t At;
    float Value;
  };
  const TCase Cases[] = {
      {"infinite sensitivity", SensitivityAt + Band10, Inf},
      {"undefined sensitivity", SensitivityAt + Band10, NaN},
      {"sensitivity too large for a pressure", SensitivityAt + Band10, 1000},
      {"infinite level", LevelsAt + Band10Levels + 148 * 3 + 4 * 5, Inf},
      {"undefined level", LevelsAt + Band10Levels, NaN},
      {"undefined phase", PhaseAt + 4 * (37 * 72 * 10), NaN},
  };
  const testing::Bytes Good = PhasedTable(0);
  const std::string Name = Dir / "T.SoCF2Tab";
  const TSingleComplexArray Unit(60, {1.0f, 0.0f});
  const auto Read = [&Name, &Unit] {
    return TPointComplexSourceSpectrum(Name, true, TSFreqArr{}, 0, 0, 0, 1, 8, 6, false, Unit);
  };
  WriteBinaryFile(Name, Good);
  ASSERT_TRUE(Read().OK) << Read().ErrorString;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    testing::Bytes B = Good;
    PutF32(B, C.At, C.Value);
    WriteBinaryFile(Name, B);
    const TPointComplexSourceSpectrum S = Read();
    EXPECT_FALSE(S.OK);
    EXPECT_NE(S.ErrorString.find("gives levels too large or not numbers"), std::string::npos)
        << S.ErrorString;
  }
}

TEST_F(ArrayTest, TransducerFilesThatCannotBeReadMakeTheArrayUnusable) {
  TArrayTransducerArray T = {Transducer({0, 0, 0}), Transducer({0, 0, 1}, 6, "Missing.So8")};
  const TArraySourceSpectrum A = Sum(T);
  EXPECT_FALSE(A.OK);
  EXPECT_NE(A.ErrorString.find("Transducer 2 (Missing.So8)"), std::string::npos) << A.ErrorString;
}

// The sum over the transducers, as the plain rule writes it in double precision: each transducer's
// balloon value (GetInto) divided by its distance, turned by its delay and travel time.
TSFreqArr PlainSum(const TArraySourceSpectrum& A, const TPt3D& UnitDir, double Distance) {
  const size_t N = static_cast<size_t>(A.NumberOfSubBands);
  TPt3D V;
  MatMulPt3D(UnitDir, A.SourceTransform, V);
  const TPt3D P = V * Distance + A.TransducerArm;
  std::vector<double> Re(10 * N), Im(10 * N);
  TSingleComplexArray Value(10 * N);
  for (size_t J = 0; J < A.ArrayTransducerArray.size(); ++J) {
    const TArrayTransducer& T = A.ArrayTransducerArray[J];
    const TPt3D D = P - T.Position;
    const double R = VectorLength(D);
    const double Tau = T.Delay / 1000 + R * RoomData->InverseSpeedOfSound;
    A.PointComplexSourceSpectrumArray[J]->GetInto(D / R, Value);
    for (size_t K = static_cast<size_t>(std::max({T.FirstBand, A.GlobalFirstBand, 1})) * N;
         K < static_cast<size_t>(std::min({T.LastBand, A.GlobalLastBand, 8}) + 1) * N; ++K) {
      const double X = Tau * A.FreqLookup[K];
      const double Theta = 2 * std::numbers::pi * (X - std::trunc(X)) - Value[K].Im;
      Re[K] += Value[K].Re / R * std::cos(Theta);
      Im[K] += Value[K].Re / R * std::sin(Theta);
    }
  }
  TSFreqArr E{};
  for (size_t B = 1; B <= 8; ++B)
    for (size_t I = B * N; I < (B + 1) * N; ++I)
      E[static_cast<int>(B)] +=
          static_cast<float>((Re[I] * Re[I] + Im[I] * Im[I]) * Distance * Distance);
  return E;
}

// The sum is computed in single precision with approximations the compiler vectorises; it must
// follow the plain rule within a thousandth of a decibel wherever the sum is not a deep null:
// near and far, levels that neighbour within 0.5 dB, within 20 dB and farther apart, phases
// across +-pi (some exactly pi), odd and even sub-bands, turned, inverted and delayed transducers,
// a delay too long for whole turns in 32 bits.
TEST_F(ArrayTest, TheFastSumFollowsThePlainRule) {
  const auto Hash = [](int A, int B, int C) {
    uint32_t H = static_cast<uint32_t>(A) * 73856093u ^ static_cast<uint32_t>(B) * 19349663u ^
                 static_cast<uint32_t>(C) * 83492791u;
    H ^= H >> 13;
    H *= 0x5bd1e995u;
    return (H ^ (H >> 15)) % 1000;
  };
  const float Pi = static_cast<float>(std::numbers::pi);
  // Steps of 0.1 .. 0.4 dB, of a few dB and of 25 dB between neighbours; phases of exactly +-pi
  // among others.
  const testing::Bytes Table = PhasedTable(
      [&](size_t I) {
        const uint32_t H = Hash(static_cast<int>(I), 7, 11);
        return H < 100 ? Pi : H < 200 ? -Pi : (static_cast<float>(H) / 500 - 1) * Pi;
      },
      [&](int Tb, int M, int Pt) {
        const uint32_t H = Hash(Tb, M, Pt);
        return H < 300   ? -0.1f * static_cast<float>(H % 5)
               : H < 850 ? -0.01f * static_cast<float>(H)
                         : -25.0f;
      });
  WriteBinaryFile(Dir / "Rough.SoCF2Tab", Table);
  WriteBinaryFile(Dir / "Box.So8", MakeSo8([&](int A, int E, int B) {
                    return 90.0f - static_cast<float>(Hash(A, E, B) % 30);
                  }));
  for (const int32_t N : {5, 6}) {
    SCOPED_TRACE(std::to_string(N) + " sub-bands");
    TArrayTransducerArray T = {
        Transducer({0, 0, 0}, N, "Rough.SoCF2Tab"), Transducer({0, 0, -0.3}, N, "Box.So8"),
        Transducer({0, 0.2, -0.6}, N, "Rough.SoCF2Tab"), Transducer({0.1, 0, -0.9}, N),
        Transducer({0, -0.1, -1.2}, N, "Box.So8")};
    T[1].Delay = 0.37;
    T[2].Azimuth = 20;
    T[2].Elevation = -15;
    T[2].InvertPhase = true;
    T[2].Delay = -0.2;
    T[3].Delay = 2e8;  // 200,000 s: more whole turns than 32 bits hold
    T[4].FirstBand = 3;
    T[4].LastBand = 6;
    const TArraySourceSpectrum A(false, 1, 10, 10, N, static_cast<int32_t>(T.size()),
                                 {0.05, 0, -0.6}, T, 0, ZeroEQ, 0, 0, 0);
    ASSERT_TRUE(A.OK) << A.ErrorString;
    double Largest = 0;
    int Compared = 0;
    for (const double D : {0.07, 0.5, 2.0, 13.0, 250.0})
      for (int Az = -180; Az < 180; Az += 23)
        for (int El = -80; El <= 80; El += 32) {
          const TSFreqArr Fast = A.GetWithDistance(Direction(Az, El), static_cast<float>(D));
          const TSFreqArr Plain = PlainSum(A, Direction(Az, El), static_cast<float>(D));
          for (int B = 1; B <= 8; ++B) {
            ASSERT_GT(Plain[B], 0);
            // Deep nulls carry the noise of the balloon values' single precision.
            if (Db(Plain[B]) < 40) continue;
            Largest = std::max(Largest, std::fabs(Db(Fast[B]) - Db(Plain[B])));
            ++Compared;
          }
        }
    EXPECT_GT(Compared, 1500);
    EXPECT_LT(Largest, 1e-3);
  }
}

// Two transducers half a metre apart along y: the far field has lobes and nulls across them.
class FarFieldTest : public ArrayTest {
 protected:
  TArraySourceObj& MakeArray() {
    Array.Number = 3;
    Array.AbsPosition = {10, 6, 4};
    Array.Azimuth = 30;
    Array.FarFieldDistance = 40;
    Array.FarFieldResolution = 10;
    Array.ArrayTransducerArray = {Transducer({0, -0.25, 0}), Transducer({0, 0.25, 0})};
    Array.NumberOfTransducers = 2;
    Array.InitRelativeArrayTransducerCoords();
    return Array;
  }
  TArraySourceObj Array;
};

TEST_F(FarFieldTest, TheBalloonFileHoldsTheSumAtTheFarFieldDistance) {
  auto S = MakeArray().CreateSpectrumObj();
  ASSERT_TRUE(S->OK) << S->ErrorString;
  EXPECT_TRUE(std::filesystem::exists(RoomFileNameOfKind(TFiles::LocalSouDir, 3)));
  // Directions whose turn into the array lies on the file's grid, the array turned by 30 degrees.
  for (const TPt3D& D : {Direction(30, 0), Direction(120, 0), Direction(90, 0), Direction(210, 0),
                         Direction(0, 90)}) {
    const TSFreqArr Far = S->Get(D), Near = S->GetWithDistance(D, 40);
    for (int B = 1; B <= 8; ++B) EXPECT_NEAR(Db(Far[B]), Db(Near[B]), 1e-2) << "band " << B;
  }
  // Broadside both arrive together: +6 dB. End-on (along y) the far one lags by 0.5 m: per
  // sub-band |40 / 39.75 + 40 / 40.25 e^(i 2 pi f 0.5 / c)|^2 of a sixth of the energy.
  EXPECT_NEAR(Db(S->Get(Direction(30, 0))[5]), Level + 10 * std::log10(4.0), 1e-2);
  for (const int B : {2, 4, 6}) {
    double Sum = 0;
    for (int I = 0; I < 6; ++I) {
      const double F = OctaveBandFrequencies[B] * std::pow(2.0, (2.0 * I + 1 - 6) / 12);
      const double Phi = 2 * std::numbers::pi * F * 0.5 / 340;
      const double Re = 40 / 39.75 + 40 / 40.25 * std::cos(Phi), Im = 40 / 40.25 * std::sin(Phi);
      Sum += (Re * Re + Im * Im) / 6;
    }
    EXPECT_NEAR(Db(S->Get(Direction(120, 0))[B]), Level + Db(Sum), 1e-2) << "band " << B;
  }
}

TEST_F(FarFieldTest, TheSameBalloonWhateverTheNumberOfThreads) {
  MakeArray();
  const TArraySourceSpectrum A(false, 3, 40, 5, 6, 2, Array.TransducerArm,
                               Array.ArrayTransducerArray, 0, ZeroEQ, 0, 0, 0);
  std::string Error;
  {
    const tbb::global_control One(tbb::global_control::max_allowed_parallelism, 1);
    ASSERT_TRUE(A.WriteFarFieldBalloon(Dir / "one.LocalSouDir1", Error)) << Error;
  }
  ASSERT_TRUE(A.WriteFarFieldBalloon(Dir / "many.LocalSouDir1", Error)) << Error;
  EXPECT_EQ(testing::ReadBinaryFile(Dir / "one.LocalSouDir1"),
            testing::ReadBinaryFile(Dir / "many.LocalSouDir1"));
  const TArraySourceSpectrum Odd(false, 3, 40, 7, 6, 2, Array.TransducerArm,
                                 Array.ArrayTransducerArray, 0, ZeroEQ, 0, 0, 0);
  EXPECT_FALSE(Odd.WriteFarFieldBalloon(Dir / "odd.LocalSouDir1", Error));
  EXPECT_NE(Error.find("7 degrees"), std::string::npos) << Error;
}

TEST_F(FarFieldTest, AWriterHoldingTheFileMakesOthersWaitWithABound) {
  const std::string File = RoomFileNameOfKind(TFiles::LocalSouDir, 3);
  const auto Saved = TArraySourceSpectrum::BalloonWaitLimit;
  TArraySourceSpectrum::BalloonWaitLimit = std::chrono::milliseconds(20);
  ASSERT_TRUE(TBalloonFileLock::Acquire(File, std::chrono::milliseconds(0)));
  auto Waited = MakeArray().CreateSpectrumObj();
  EXPECT_FALSE(Waited->OK);
  EXPECT_NE(Waited->ErrorString.find("still being written"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(File));
  TBalloonFileLock::Release(File);
  auto Made = Array.CreateSpectrumObj();
  EXPECT_TRUE(Made->OK) << Made->ErrorString;
  EXPECT_TRUE(std::filesystem::exists(File));
  TArraySourceSpectrum::BalloonWaitLimit = Saved;
}

// Our own CF2 form with the phase flag and a filter section of the given kind; X and Y are the
// filter's real and imaginary parts in every third-octave band.
testing::Bytes FilterTable(int32_t Kind, float X = 0, float Y = 0) {
  testing::Bytes B = PhasedTable(0);
  const size_t KindAt = B.size();
  B.resize(KindAt + 4 + 240, 0);
  PutI32(B, KindAt, Kind);
  for (size_t T = 0; T < 30; ++T) {
    PutF32(B, KindAt + 4 + 4 * T, X);
    PutF32(B, KindAt + 124 + 4 * T, Y);
  }
  return B;
}

TEST_F(ArrayTest, TransducerFiltersOfEveryKind) {
  const float Root6 = static_cast<float>(std::sqrt(6.0));
  struct Case {
    const char* Name;
    testing::Bytes File;
    bool Result, HasFilter;
    TSingleComplex Want;  // every entry
    const char* Warning;
  };
  const Case Cases[] = {
      {"flat", FilterTable(0), true, false, {1 / Root6, 0}, ""},
      {"a quarter turn", FilterTable(1, 0, 1), true, true, {0, 1 / Root6}, ""},
      // sqrt(N) is a level of exactly 0 dB per sub-band: a value like any other.
      {"0 dB", FilterTable(1, Root6, 0), true, true, {1, 0}, ""},
      {"fir", FilterTable(2), true, false, {7, 7}, "fir based filter"},
      {"pending", FilterTable(3), true, false, {7, 7}, "filtertype set to pending"},
      {"no filter section", PhasedTable(0), false, false, {7, 7}, "ends before its filter"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteBinaryFile(Dir / "f.SoCF2Tab", C.File);
    TSingleComplexArray Filter(60, {7, 7});
    TTransducerInfo Info{};
    bool Has = true;
    std::string Warning;
    EXPECT_EQ(ReadCF2TransducerFilter(Dir / "f.SoCF2Tab", Has, 6, Filter, Info, Warning), C.Result);
    EXPECT_EQ(Has, C.HasFilter);
    EXPECT_NE(Warning.find(C.Warning), std::string::npos) << Warning;
    ASSERT_EQ(Filter.size(), 60u);
    for (const TSingleComplex& F : Filter) {
      EXPECT_NEAR(F.Re, C.Want.Re, 1e-5);
      EXPECT_NEAR(F.Im, C.Want.Im, 1e-5);
    }
  }
  // Chosen in the array editor's table: the warnings come up as messages, a usable filter is taken
  // without one.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteBinaryFile(Dir / (std::string(C.Name) + ".SoCF2Tab"), C.File);
    TMessageRecorder::Scope Messages;
    TArraySourceObj A;
    ASSERT_TRUE(SetTransducerCell(A, 1, tcDirectivity, std::string(C.Name) + ".SoCF2Tab"));
    const bool Warned = *C.Warning != '\0';
    ASSERT_EQ(Messages->Messages.size(), Warned ? 1u : 0u);
    if (Warned) {
      EXPECT_NE(Messages->Texts().back().find(C.Warning), std::string::npos);
      EXPECT_EQ(Messages->Messages.back().DlgType, TMsgDlgType::mtWarning);
    }
    EXPECT_EQ(A.ArrayTransducerArray[0].CLFFilter, C.HasFilter);
  }
  WriteBinaryFile(Dir / "f.CF2", FilterTable(0));
  TSingleComplexArray Filter;
  TTransducerInfo Info{};
  bool Has = true;
  std::string Warning;
  EXPECT_FALSE(ReadCF2TransducerFilter(Dir / "f.CF2", Has, 6, Filter, Info, Warning))
      << "only our own form carries a filter";
}

}  // namespace
}  // namespace telvo
