// The spectrum objects: balloon values, orientation, interpolation and the level summary,
// checked against closed forms.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "sources/SourceSpectrum.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::Direction;
using testing::MakeSo8;
using testing::WriteBinaryFile;
using testing::ZeroEQ;

TEST(SourceSpectrum, SizedSourceSpreadsItsPowerOverTheSphere) {
  const TSizedSourceSpectrum S(0, ZeroEQ);
  for (int B = 1; B <= 8; ++B)
    EXPECT_NEAR(S.Get(TPt3D(0, 0, 1))[B], 1 / (4 * std::numbers::pi), 1e-8);
  TFreqArr EQ{};
  EQ[3] = 10;
  const TSizedSourceSpectrum G(3, EQ);
  EXPECT_NEAR(G.Get(TPt3D(1, 0, 0))[3], std::pow(10.0, 1.3) / (4 * std::numbers::pi), 1e-5);
  EXPECT_TRUE(G.OK);
  EXPECT_EQ(G.AuralCompensationForNaturalSources[5], 1.0);
}

TEST(SourceSpectrum, OmnidirectionalRecordIsTheSameEverywhereAndSumsToItsPower) {
  testing::TTempFolder Dir{"telvo-spectrum"};
  const float L = 70;
  WriteBinaryFile(Dir / "omni.So8", MakeSo8([&](int, int, int) { return L; }));
  TPointSourceSpectrum S(Dir / "omni.So8", 0, ZeroEQ, 25, -40, 10, dsLinear);
  ASSERT_TRUE(S.OK) << S.ErrorString;
  EXPECT_EQ(S.SourceAzSteps, 18);
  EXPECT_EQ(S.SourceElSteps, 9);
  EXPECT_EQ(S.dBRef, dBRef1W);
  const double E = std::pow(10.0, L / 10);
  for (const TPt3D& D : {TPt3D(0, 0, 1), TPt3D(0, 0, -1), TPt3D(-1, 0, 0), TPt3D(-1, 1e-9, 0),
                         TPt3D(-1, -1e-9, 0), Direction(123, 45), Direction(-179.9, -89.9)})
    for (int B = 1; B <= 8; ++B) EXPECT_NEAR(S.Get(D)[B], E, E * 1e-6);

  TSFreqArr Power, OnAxis;
  bool SensitivityOK = false, Natural = true;
  std::string Ref;
  ASSERT_TRUE(GetDirectivityFileLevels(Dir / "omni.So8", Power, OnAxis, SensitivityOK, Natural, Ref));
  EXPECT_TRUE(SensitivityOK);
  EXPECT_FALSE(Natural);
  EXPECT_EQ(Ref, "re. 1W");
  for (int B = 1; B <= 8; ++B) {
    EXPECT_NEAR(Power[B], L + 10 * std::log10(4 * std::numbers::pi), 1e-3);
    EXPECT_NEAR(OnAxis[B], L - 20, 1e-4);
  }

  // Levels at 2 m with gain and equalisation: energy factors referred to 1 m.
  WriteBinaryFile(Dir / "zero.So8", MakeSo8([](int, int, int) { return 0.0f; }, 2));
  TFreqArr EQ{};
  EQ[8] = -3;
  TPointSourceSpectrum Z(Dir / "zero.So8", 3, EQ, 0, 0, 0, dsLinear);
  EXPECT_NEAR(Z.Get(TPt3D(0, 1, 0))[1], 4 * std::pow(10.0, 0.3), 1e-5);
  EXPECT_NEAR(Z.Get(TPt3D(0, 1, 0))[8], 4.0, 1e-5);
}

TEST(SourceSpectrum, ShippedFilesSumToTheirHeaders) {
  InitWeightingTables();
  for (const char* Name : {"Omni.So8", "Speaker.So8", "Talker.So8"}) {
    const std::string File = std::string(TELVO_EXAMPLES) + "/DirFiles/" + Name;
    TDirectionalSourceData D;
    std::string Error;
    ASSERT_TRUE(ReadDirectionalSourceFile(File, D, Error)) << Error;
    TSFreqArr Power, OnAxis;
    bool SensitivityOK = false, Natural = false;
    std::string Ref;
    ASSERT_TRUE(GetDirectivityFileLevels(File, Power, OnAxis, SensitivityOK, Natural, Ref)) << Name;
    for (int B = 1; B <= 8; ++B) {
      EXPECT_NEAR(Power[B], D.Header.Power[B], 1e-3) << Name;
      EXPECT_NEAR(OnAxis[B], D.Header.SPLOnAxisAt10m[B], 1e-3) << Name;
      if (std::string(Name) == "Omni.So8") {
        EXPECT_NEAR(Power[B], 0, 1e-4);
      }
    }
    EXPECT_EQ(Natural, std::string(Name) == "Talker.So8");
  }
}

TEST(SourceSpectrum, NaturalSourceCompensationFlattensTheAxisAndKeepsTheAWeightedPower) {
  InitWeightingTables();
  const std::string File = std::string(TELVO_EXAMPLES) + "/DirFiles/Talker.So8";
  TDirectionalSourceData D;
  std::string Error;
  ASSERT_TRUE(ReadDirectionalSourceFile(File, D, Error)) << Error;
  const TPointSourceSpectrum S(File, 0, ZeroEQ, 0, 0, 0, dsLinear);
  ASSERT_TRUE(S.OK);
  EXPECT_EQ(S.dBRef, dBRefAcoustic);
  const auto& C = S.AuralCompensationForNaturalSources;
  double Before = 0, After = 0;
  for (int B = 1; B <= 8; ++B) {
    Before += std::pow(10.0, (D.Header.Power[B] + AWeightingTable[B]) / 10);
    After += std::pow(10.0, (D.Header.Power[B] + AWeightingTable[B]) / 10) * C[B];
    EXPECT_NEAR(D.Header.SPLOnAxisAt10m[B] + 10 * std::log10(C[B]),
                D.Header.SPLOnAxisAt10m[1] + 10 * std::log10(C[1]), 1e-4);
  }
  EXPECT_NEAR(10 * std::log10(After), 10 * std::log10(Before), 1e-6);
}

// Levels that change linearly with azimuth and elevation, so that the bilinear interpolation
// in dB is exact between the grid directions.
float Ramp(int A, int E, int B) {
  return static_cast<float>(0.1 * (-180 + 10 * A) + 0.3 * (-90 + 10 * E) + B);
}

// The same with one value per band at each pole, as a balloon round its main axis has.
float PoleRamp(int A, int E, int B) { return E == 0 || E == 18 ? 50.0f + B : Ramp(A, E, B); }

TEST(SourceSpectrum, OrientationAndInterpolationBetweenGridDirections) {
  testing::TTempFolder Dir{"telvo-spectrum"};
  WriteBinaryFile(Dir / "v.So8", MakeSo8(Ramp, 1, true));
  WriteBinaryFile(Dir / "h.So8", MakeSo8(PoleRamp, 1, false));
  const TPointSourceSpectrum V(Dir / "v.So8", 0, ZeroEQ, 0, 0, 0, dsLogAbs);
  const TPointSourceSpectrum H(Dir / "h.So8", 0, ZeroEQ, 0, 0, 0, dsLogAbs);
  ASSERT_TRUE(V.OK && H.OK);
  EXPECT_NEAR(V.MaxLevelIndB - V.MinLevelIndB, V.MaxRangeIndB, 1e-4);
  EXPECT_NEAR(V.MaxRangeIndB, Ramp(36, 18, 7) - Ramp(0, 0, 0), 1e-3);
  // Straight ahead: azimuth 0, elevation 0 of a vertical grid; the pole of any other.
  for (int B = 1; B <= 8; ++B) {
    EXPECT_NEAR(V.GetBand(TPt3D(1, 0, 0), B), Ramp(18, 9, B - 1), 1e-4);
    EXPECT_NEAR(H.GetBand(TPt3D(1, 0, 0), B), 50.0f + B - 1, 1e-4);
  }
  // Between grid directions of the vertical grid, and along the grid's own lines.
  for (const auto& [Az, El] : {std::pair{15.0, 25.0}, {-172.5, -87.5}, {3.0, 0.0}, {0.0, 44.0},
                               {179.0, 81.0}})
    EXPECT_NEAR(V.GetBand(Direction(Az, El), 4), 0.1 * Az + 0.3 * El + 3, 2e-3) << Az << " " << El;
  EXPECT_EQ(V.GetBand(TPt3D(1, 0, 0), 0), 0.0f);

  // Azimuth 90 turns the main axis to +y; elevation 30 tilts it upwards; rotation about the
  // main axis leaves the axis where it was.
  for (const TPointSourceSpectrum* S : {&V, &H}) {
    const std::string Name = S == &V ? "v.So8" : "h.So8";
    const TSFreqArr Axis = S->Get(TPt3D(1, 0, 0));
    const TPointSourceSpectrum Turned(Dir / Name, 0, ZeroEQ, 90, 0, 0, dsLogAbs);
    const TPointSourceSpectrum Tilted(Dir / Name, 0, ZeroEQ, 0, 30, 0, dsLogAbs);
    const TPointSourceSpectrum Rolled(Dir / Name, 0, ZeroEQ, 0, 0, 70, dsLogAbs);
    for (int B = 1; B <= 8; ++B) {
      EXPECT_NEAR(Turned.Get(TPt3D(0, 1, 0))[B], Axis[B], 1e-3) << Name;
      EXPECT_NEAR(Tilted.Get(Direction(0, 30))[B], Axis[B], 1e-3) << Name;
      EXPECT_NEAR(Rolled.Get(TPt3D(1, 0, 0))[B], Axis[B], 1e-3) << Name;
    }
    // What lay at azimuth 40 of the unturned source now lies at azimuth 130.
    EXPECT_NEAR(Turned.Get(Direction(130, 0))[2], S->Get(Direction(40, 0))[2], 1e-3) << Name;
  }
}

TEST(SourceSpectrum, CreateFromMemTakesTheRecordAsItIs) {
  TDirectionalSourceData D{};
  D.Header.RefDistance = 10;  // not applied
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E)
      for (int B = 0; B < 8; ++B) D.DirData[A][E][B] = A == 36 ? 99.0f : Ramp(A, E, B);
  D.Header.IsVertical = true;
  const auto S = TPointSourceSpectrum::CreateFromMem(D, 6, ZeroEQ, 0, 0, 0);
  EXPECT_EQ(S->DirDataArray[5][6][2], Ramp(5, 6, 1));
  EXPECT_EQ(S->DirDataArray[36][6][2], Ramp(0, 6, 1));  // +180 is the -180 row
  EXPECT_EQ(S->MaxLevelIndB, 99.0f);
  EXPECT_EQ(S->MinLevelIndB, Ramp(0, 0, 0));
  EXPECT_NEAR(S->Get(TPt3D(1, 0, 0))[1], Ramp(18, 9, 0), 1e-4);
}

TEST(SourceSpectrum, BalloonTablesGiveOctaveBandsFromTheirBands) {
  testing::TTempFolder Dir{"telvo-spectrum"};
  // A CF2 table whose range holds only the third octave of 1000 Hz (index 16).
  testing::TTableSpec S;
  S.CF2 = true;
  S.FirstBand = 16;
  S.LastBand = 16;
  S.Level = [](int, int, int) { return 6.0f; };
  S.Sensitivity = [](int) { return 84.0f; };
  WriteBinaryFile(Dir / "t.CF2", testing::MakeTable(S));
  TPointSourceSpectrum P(Dir / "t.CF2", 0, ZeroEQ, 0, 0, 0, dsLinear);
  ASSERT_TRUE(P.OK) << P.ErrorString;
  EXPECT_EQ(P.dBRef, dBRef1V);
  EXPECT_EQ(P.SourceAzSteps, 36);
  for (int B = 1; B <= 8; ++B)
    EXPECT_NEAR(P.Get(Direction(33, -20))[B], B == 5 ? 1e9 / 3 : 0.0, 100.0) << B;

  // A powered CF1 table with its axial spectrum: the band's three third octaves in its place.
  // Point p is the angle from the main axis, the grid's pole.
  testing::TTableSpec C;
  C.InfoType = 2;
  C.Flags = 0x400;
  C.Level = [](int, int, int P) { return -static_cast<float>(P); };
  C.Sensitivity = [](int) { return 1000.0f; };  // not used
  C.Axial = [](int T) { return T == 9 ? 30.0f : T == 10 || T == 11 ? 20.0f : 0.0f; };
  WriteBinaryFile(Dir / "t.SoCF1Tab", testing::MakeTable([&] { C.Gaps = true; return C; }()));
  TFreqArr EQ{};
  EQ[3] = 2;
  TPointSourceSpectrum Q(Dir / "t.SoCF1Tab", 1, EQ, 0, 0, 0, dsLinear);
  ASSERT_TRUE(Q.OK) << Q.ErrorString;
  const double Axial = (1000 + 100 + 100) / 3.0;
  EXPECT_NEAR(Q.Get(TPt3D(1, 0, 0))[3], Axial * std::pow(10.0, 0.3), 1e-3);
  EXPECT_NEAR(Q.Get(Direction(0, -90))[3], Axial * std::pow(10.0, 0.3 - 0.9), 1e-3);
  EXPECT_NEAR(Q.Get(Direction(-90, 0))[3], Axial * std::pow(10.0, 0.3 - 0.9), 1e-3);

  TPointSourceSpectrum L(Dir / "t.SoCF1Tab", 0, ZeroEQ, 0, 0, 0, dsLogAbs);
  EXPECT_NEAR(L.Get(TPt3D(-1, 0, 0))[3], 10 * std::log10(Axial) - 18, 1e-3);
}

TEST(SourceSpectrum, FilesThatCannotBeUsedSayWhy) {
  testing::TTempFolder Dir{"telvo-spectrum"};
  testing::TTableSpec S;
  testing::Bytes Unknown = testing::MakeTable(S);
  testing::PutI32(Unknown, 0, 12345);
  WriteBinaryFile(Dir / "u.CF1", Unknown);
  const TPointSourceSpectrum U(Dir / "u.CF1", 0, ZeroEQ, 0, 0, 0, dsLinear);
  EXPECT_FALSE(U.OK);
  EXPECT_EQ(U.ErrorString, "Unknown directivity balloon type neither CF1 or CF2");
  EXPECT_EQ(U.Get(TPt3D(1, 0, 0))[1], 0.0f);

  // Levels that make energy beyond a Single.
  WriteBinaryFile(Dir / "loud.So8", MakeSo8([](int, int, int) { return 500.0f; }));
  const TPointSourceSpectrum Loud(Dir / "loud.So8", 0, ZeroEQ, 0, 0, 0, dsLinear);
  EXPECT_FALSE(Loud.OK);
  EXPECT_NE(Loud.ErrorString.find("too large"), std::string::npos);

  TSFreqArr Power, OnAxis;
  bool SensitivityOK = false, Natural = false;
  std::string Ref;
  EXPECT_FALSE(GetDirectivityFileLevels(Dir / "none.So8", Power, OnAxis, SensitivityOK, Natural, Ref));
  EXPECT_EQ(Power[4], -999.0f);
  EXPECT_EQ(OnAxis[8], -999.0f);
  EXPECT_FALSE(GetDirectivityFileLevels(Dir / "u.CF1", Power, OnAxis, SensitivityOK, Natural, Ref));
}

TEST(SourceSpectrum, EasePairAndRoomLocalBalloon) {
  testing::TTempFolder Dir{"telvo-spectrum"};
  // 21 balloons of 0 dB everywhere, sensitivity 90 dB: the 1000 Hz octave is three third
  // octaves of 10^9 each, averaged.
  WriteBinaryFile(Dir / "box.lob", testing::MakeLob(21, false, [](int, int, int) { return int16_t{0}; }));
  WriteBinaryFile(Dir / "box.spk", testing::MakeSpk(21, [](int) { return 90.0f; }));
  const TPointSourceSpectrum E(Dir / "box.lob", 0, ZeroEQ, 0, 0, 0, dsLinear);
  ASSERT_TRUE(E.OK) << E.ErrorString;
  EXPECT_TRUE(E.SensitivityDataOK);
  EXPECT_NEAR(E.Get(Direction(10, 10))[5], 1e9, 1e3);
  EXPECT_NEAR(E.Get(Direction(10, 10))[2], 1e9, 1e3);  // 100, 125 and 160 Hz
  EXPECT_EQ(E.Get(Direction(10, 10))[1], 0.0f);        // below 100 Hz

  // Resolution 30: the values as stored, +180 from -180.
  testing::Bytes B(4 + 12 * 7 * 32, 0);
  testing::PutI32(B, 0, 30);
  for (size_t A = 0; A < 12; ++A)
    for (size_t El = 0; El < 7; ++El) testing::PutF32(B, 4 + 32 * (A * 7 + El), static_cast<float>(A + 1));
  WriteBinaryFile(Dir / "Hall.LocalSouDir2", B);
  const TPointSourceSpectrum R(Dir / "Hall.LocalSouDir2", 20, ZeroEQ, 0, 0, 0, dsLinear);
  ASSERT_TRUE(R.OK) << R.ErrorString;
  EXPECT_EQ(R.SourceAzSteps, 6);
  EXPECT_EQ(R.SourceElSteps, 3);
  EXPECT_EQ(R.DirDataArray[12][2][1], 1.0f);
  // Not vertical: straight behind is elevation -90 of the grid.
  EXPECT_NEAR(R.Get(TPt3D(-1, 0, 0))[1], R.DirDataArray[3][0][1], 1e-5);
}

}  // namespace
}  // namespace telvo
