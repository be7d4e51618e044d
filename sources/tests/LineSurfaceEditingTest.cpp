// The level table of the line, surface and multi-surface source editors and what closing them
// asks: band powers and totals, the gain spread over a length or an area, the orientations of a
// multi-surface source, and the kind of change between a stored and an edited source.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "room/AcousticHelpers.h"
#include "sources/LineSurfaceEditing.h"

namespace telvo {
namespace {

TEST(LineSurfaceEditing, BandPowersTotalsAndTheGainPerUnit) {
  const TFreqArr Flat{};
  // Gain 0 and no EQ: every band 0.0, eight equal bands 9.0 dB, and 10 m take 10 dB per metre.
  TBandLevels L = RecalcBandLevels(0, Flat, Flat, LengthSpread(10));
  for (int i = 1; i <= 8; ++i) EXPECT_FLOAT_EQ(L.SoundPower[i], 0.0f) << i;
  EXPECT_NEAR(L.TotalPower, 10 * std::log10(8.0), 1e-9);
  EXPECT_DOUBLE_EQ(L.GainPerUnit, -10);
  // The powers are those the fields show, to one decimal; A-weighting enters the second total.
  TFreqArr EQ{}, A{};
  EQ[3] = 0.04;
  A[1] = -26.2;
  L = RecalcBandLevels(80, EQ, A, AreaSpread(100));
  EXPECT_FLOAT_EQ(L.SoundPower[3], 80.0f);
  EXPECT_DOUBLE_EQ(L.GainPerUnit, 60);
  EXPECT_NEAR(L.TotalPowerA, 10 * std::log10(7 * 1e8 + std::pow(10.0, 5.38)), 1e-9);
  // No length has the logarithm's floor; below 1 m² the gain per m² lies above the gain; a
  // radiating area below 0.00001 m² counts as 99 dB.
  EXPECT_DOUBLE_EQ(LengthSpread(0), -9990);
  EXPECT_GT(RecalcBandLevels(3, Flat, Flat, AreaSpread(0.5)).GainPerUnit, 3);
  EXPECT_DOUBLE_EQ(RadiatingAreaSpread(0.000009), 99);
  EXPECT_NEAR(RadiatingAreaSpread(2), 10 * std::log10(2.0), 1e-12);
}

TEST(LineSurfaceEditing, OrientationsStepAndBothFacesCountTwice) {
  TNormalOrientation O = orientDefault;
  for (const char* Expected : {"Inverted", "Both", "Default"}) {
    O = NextOrientation(O);
    EXPECT_STREQ(OrientationName(O), Expected);
  }
  std::vector<TSurfaceRow> Rows(2);
  Rows[0].Area = 3;
  Rows[1].Area = 4;
  Rows[1].Orientation = OrientBoth;
  EXPECT_DOUBLE_EQ(RadiatingArea(Rows), 11);
  // Storing orders the surfaces by their internal numbers.
  Rows[0].Wall = 7;
  Rows[0].UserNo = 70;
  Rows[1].Wall = 2;
  Rows[1].UserNo = 20;
  const TMultiSurfaces Stored = SurfacesToStore(Rows);
  ASSERT_EQ(Stored.size(), 2u);
  EXPECT_EQ(Stored[0].SurfaceNo, 20);
  EXPECT_EQ(Stored[0].NormalOrientation, OrientBoth);
  EXPECT_EQ(Stored[1].SurfaceNo, 70);
}

TEST(LineSurfaceEditing, WhatAChangeAsksAbout) {
  using C = TPointSourceChange;
  struct Case {
    const char* Name;
    std::function<void(TLineSourceObj&, TSurfaceSourceObj&, TMultiSurfaceSourceObj&)> Change;
    C Line, Surface, Multi;
  };
  const Case Cases[] = {
      {"nothing", [](auto&, auto&, auto&) {}, C::None, C::None, C::None},
      {"description",
       [](auto& L, auto& S, auto& M) { L.Description = S.Description = M.Description = "New"; },
       C::StoreOnly, C::StoreOnly, C::StoreOnly},
      {"delay", [](auto& L, auto& S, auto& M) { L.Delay = S.Delay = M.Delay = 20; }, C::Other, C::Other, C::Other},
      {"EQ and description",
       [](auto& L, auto& S, auto& M) {
         L.EQ[4] = S.EQ[4] = M.EQ[4] = -3;
         L.Description = S.Description = M.Description = "New";
       },
       C::Other, C::Other, C::Other},
      {"radiation type",
       [](auto& L, auto& S, auto& M) { L.RadiationType = S.RadiationType = M.RadiationType = rtSpherical; },
       C::Position, C::Position, C::Position},
      {"geometry",
       [](auto& L, auto& S, auto& M) {
         L.Length = 2;
         S.NormalInverted = true;
         M.MultiSurfaces[0].NormalOrientation = OrientBoth;
       },
       C::Position, C::Position, C::Position},
      {"below what the unit shows",
       [](auto& L, auto& S, auto& M) {
         L.AbsPosition.x += 1e-7;
         S.SurfaceNo = 4;
         M.MultiSurfaces.push_back({5, orientDefault});
         M.NumberOfSurfaces = 2;
       },
       C::None, C::Position, C::Position},
  };
  for (const Case& K : Cases) {
    TLineSourceObj L0, L1;
    TSurfaceSourceObj S0, S1;
    TMultiSurfaceSourceObj M0, M1;
    S0.SurfaceNo = S1.SurfaceNo = 3;
    M0.MultiSurfaces = M1.MultiSurfaces = {{3, orientDefault}};
    M0.NumberOfSurfaces = M1.NumberOfSurfaces = 1;
    K.Change(L1, S1, M1);
    EXPECT_EQ(ClassifyLineSourceChange(L0, L1), K.Line) << K.Name;
    EXPECT_EQ(ClassifySurfaceSourceChange(S0, S1), K.Surface) << K.Name;
    EXPECT_EQ(ClassifyMultiSurfaceSourceChange(M0, M1), K.Multi) << K.Name;
  }
}

}  // namespace
}  // namespace telvo
