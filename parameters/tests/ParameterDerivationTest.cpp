/*
 * Checks the derivation of room-acoustic parameters by feeding it arrivals, histograms or sampled
 * responses whose results can be worked out by hand. A test builds a definition set, constructs a
 * TParameterDerivation on it, books energy with AddEnergy or its siblings, derives the bands in
 * ascending order and then the cross parameters, and reads results by parameter name. That order
 * matters: band formulas may read the band before, and cross parameters read finished band values.
 * Bands count from 1 to 8, and an undefined result is -INFINITY throughout. Further tests cover
 * the definition check, the row layouts and the states a derivation accepts.
 */
#include "parameters/ParameterDerivation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/WaveObject.h"
#include "calc/DecayRoutines.h"
#include "parameters/tests/DefinitionsFixture.h"
#include "room/RoomData.h"

namespace telvo {
namespace {

using TEdit = std::function<void(TTelvoParametersDefinitions&)>;

// Edit runs after Init and before BuildEnergyTimes, so the time bins are built from the edited
// definitions. The tests hold the returned set in a local declared before the derivation that is
// constructed from it, which keeps it alive for as long as the derivation.
class ParameterDerivationTest : public DefinitionsFixture {
 protected:
  // The built-in set, changed by Edit, ready for calculation.
  std::unique_ptr<TTelvoParametersDefinitions> Calc(
      TParamParserState State = TParamParserState::ppsCalculateExtended,
      const TEdit& Edit = {}) {
    auto D = Make(State);
    D->Init(TSetOfTPredefinedParams::All());
    if (Edit) Edit(*D);
    D->BuildEnergyTimes();
    return D;
  }
};

// ADD_FAILURE marks the test as failed but does not stop it, so an unknown name returns 0 and the
// caller goes on reading the first parameter. When a test reports a missing name, the value
// mismatches after it are only consequences.
int ParamIndex(const TTelvoParametersDefinitions& D, const std::string& Name) {
  for (std::size_t I = 0; I < D.RoomAcouParameterArray.size(); ++I)
    if (D.RoomAcouParameterArray[I].Name == Name) return static_cast<int>(I);
  ADD_FAILURE() << "no parameter " << Name;
  return 0;
}

int CrossIndex(const TTelvoParametersDefinitions& D, const std::string& Name) {
  for (std::size_t I = 0; I < D.RoomAcouCrossParameterArray.size(); ++I)
    if (D.RoomAcouCrossParameterArray[I].Name == Name) return static_cast<int>(I);
  ADD_FAILURE() << "no cross parameter " << Name;
  return 0;
}

// Goes through the offsets because a parameter's index is not its row in the extended layout,
// where a reverberation-type parameter takes two rows. C_80 has index 15 and lies behind four such
// parameters, so it is in row 19 there and in row 15 in the compact layout.
float Value(const TParameterDerivation& R, const TTelvoParametersDefinitions& D,
            const std::string& Name, int Band) {
  const int Row = R.CalcFreqParamOffSets()[static_cast<std::size_t>(ParamIndex(D, Name))];
  return R.ParserResults().FreqParameterResult[static_cast<std::size_t>(Row)][Band];
}

// Cross parameters have one value each, so the index is used directly, without an offset table.
float CrossValue(const TParameterDerivation& R, const TTelvoParametersDefinitions& D,
                 const std::string& Name) {
  return R.ParserResults().CrossParameterResult[static_cast<std::size_t>(CrossIndex(D, Name))];
}

TSFreqArr AllBands(float V) {
  TSFreqArr A;
  A.Fill(V);
  return A;
}

TFreqArr AllBandsD(double V) {
  TFreqArr A;
  A.Fill(V);
  return A;
}

// Goes upwards from band 1 because a formula that names a later parameter reads the value of the
// band derived just before. The 0.001f is the path resolution, against which Length is judged when
// missing energy is added.
void DeriveAllBands(TParameterDerivation& R, const TFreqArr& Missing, const TFreqArr& Noise,
                    float Length, bool SourceIsOmni, const TFreqArr& Power) {
  for (int B = 1; B <= 8; ++B)
    R.DeriveParameters(Missing, Noise, AllBands(Length), 0.001f, 0, B, SourceIsOmni, Power);
}

// ---- An exponential decay with a direct sound, against the closed forms ----

// Directions whose y components have the mean square 1/3 and the mean absolute value 1/2 of an
// isotropic field (y = +-p, +-q with p + q = 1, p^2 + q^2 = 2/3), with x and z symmetric: a
// diffuse tail for the lateral kinds.
std::vector<TPt3D> DiffuseDirections() {
  // P is about 0.789 and Q about 0.211. Their squares, 0.622 and 0.045, add up to 2/3, so the mean
  // of y squared over the four values is 1/3.
  const double P = (1 + std::sqrt(1.0 / 3)) / 2, Q = 1 - P;
  std::vector<TPt3D> D;
  for (const double Y : {P, -P, Q, -Q})
    for (int K = 0; K < 4; ++K) {
      // Azimuths of 45, 135, 225 and 315 degrees split what y leaves equally between x and z, and
      // opposite directions cancel. The 16 directions together therefore carry no net intensity
      // along any axis.
      const double Phi = (2 * K + 1) * M_PI / 4, R = std::sqrt(1 - Y * Y);
      D.emplace_back(R * std::cos(Phi), Y, R * std::sin(Phi));
    }
  return D;
}

constexpr std::array<double, 8> DecayTimes = {2.2, 2.0, 1.8, 1.6, 1.4, 1.2, 1.0, 0.8};
constexpr double TotalEnergy = 1e7;
constexpr double SourcePower = 100;  // dB
constexpr double ResponseEnd = 3.3;  // s: 1.5 x the longest decay time

// The energy falls by 60 dB, a factor of 1e6, in one decay time, and 6 ln 10 is about 13.82. Band
// 2 with 2.0 s gives about 6.91 per second. The closed forms below use the rounded 13.82.
double DecayRate(int Band) { return 6 * std::log(10.0) / DecayTimes[static_cast<size_t>(Band - 1)]; }
// The energy between T1 and T2 of the decay that starts at 0 with TotalEnergy.
double Between(int Band, double T1, double T2) {
  return TotalEnergy * (std::exp(-DecayRate(Band) * T1) - std::exp(-DecayRate(Band) * T2));
}

// Feeds the decay: bins of 0.1 ms up to 100 ms and of 1 ms after, each bin's exact share of the
// decay as one arrival at its middle, spread over the diffuse directions; the first bin arrives
// at time 0 from +x (the direct sound). Returns the 1-ms omni histogram that the response
// object would keep for the decay curves.
std::vector<TFreqArr> FeedDecay(TParameterDerivation& R) {
  const std::vector<TPt3D> Directions = DiffuseDirections();
  std::vector<TFreqArr> Histogram(static_cast<size_t>(std::lround(ResponseEnd * 1000)),
                                  AllBandsD(0));
  double Start = 0;
  // The first 1000 steps cover 100 ms and the next 3200 reach 3.3 s. Start is a running sum with
  // rounding error, so the margin of 1e-9 prevents an extra step at the end, which would write
  // behind the last of the 3300 histogram bins.
  for (int J = 0; Start < ResponseEnd - 1e-9; ++J) {
    const double Step = J < 1000 ? 1e-4 : 1e-3;
    const double Stop = Start + Step;
    TSFreqArr E;
    for (int B = 1; B <= 8; ++B) E[B] = static_cast<float>(Between(B, Start, Stop));
    // The direct sound arrives from +x alone, so it adds nothing to the lateral kinds and is the
    // only arrival with a net intensity. Its energy is the decay's share of the first 0.1 ms,
    // which SPL_Direct is compared with.
    if (J == 0) {
      R.AddEnergy(E, 0, TPt3D(1, 0, 0), 1, 8);
    } else {
      TSFreqArr Part;
      for (int B = 1; B <= 8; ++B) Part[B] = E[B] / static_cast<float>(Directions.size());
      for (const TPt3D& D : Directions)
        R.AddEnergy(Part, static_cast<float>(Start + Step / 2), D, 1, 8);
    }
    // Start * 1000 may land just below a whole millisecond through rounding, and the cast would
    // then drop it into the previous bin. The added 1e-6 lifts it over. Ten steps share a bin
    // during the first 100 ms, and later each step has its own.
    TFreqArr& Bin = Histogram[static_cast<size_t>(Start * 1000 + 1e-6)];
    for (int B = 1; B <= 8; ++B) Bin[B] += E[B];
    Start = Stop;
  }
  return Histogram;
}

// What the response object stores before derivation: every reverberation-type parameter from a
// regression over its decay range of the backward-integrated decay (with the energy beyond the
// response's end, which is known here).
void InsertDecays(TParameterDerivation& R, const TTelvoParametersDefinitions& D,
                  const std::vector<TFreqArr>& Histogram, const TFreqArr& Missing) {
  for (int B = 1; B <= 8; ++B) {
    TDynSignalArr Curve(Histogram.size());
    // Starting from the energy behind the end keeps the curve straight down to its last bin; from
    // zero it would bend down there and shorten the fitted times. In band 1 this is 1e7 * 1e-9 =
    // 0.01, since 3.3 s is 1.5 decay times or 90 dB. Being above zero, it also keeps the logarithm
    // finite.
    double Sum = Missing[B];
    // The index is unsigned, so it is tested before it is decremented. The body sees size - 1 down
    // to 0, and an empty histogram is skipped.
    for (size_t K = Histogram.size(); K-- > 0;) {
      Sum += Histogram[K][B];
      Curve[K] = static_cast<float>(10 * std::log10(Sum));
    }
    for (size_t J = 0; J < D.RoomAcouParameterArray.size(); ++J) {
      const TRoomAcouParameter& P = D.RoomAcouParameterArray[J];
      if (!IsReverberationType(P.ParameterType)) continue;
      float NonLinearity = 0, T = 0;
      // The regression returns the non-linearity before the decay time, while
      // InsertReverberationValue takes the decay time first. Both are floats, so the compiler
      // would not notice a swap. The 0.001f is the width of a histogram bin in seconds.
      CalcDecayRegression(Curve, 0, static_cast<int>(Curve.size()) - 1, NonLinearity, T, 0.001f,
                          P.SingleArray[0], P.SingleArray[1]);
      R.InsertReverberationValue(static_cast<int>(J), B, T, NonLinearity);
    }
  }
}

// The decay times must be inserted before the bands are derived, and STI must be set before the
// cross parameters, since Alcons_STI is computed from it. With STI 0.6 it is 10^(0.4 / 0.46),
// about 7.41.
TEST_F(ParameterDerivationTest, ExponentialDecayGivesTheClosedForms) {
  const auto D = Calc();
  TParameterDerivation R(*D);
  const std::vector<TFreqArr> Histogram = FeedDecay(R);
  TFreqArr Missing, Noise;
  for (int B = 1; B <= 8; ++B) {
    Missing[B] = TotalEnergy * std::exp(-DecayRate(B) * ResponseEnd);
    // The noise is passed as a level in dB, here 70 - 20 = 50. As an energy that is 1e5, the
    // hundredth of the total that Noise100 adds to the late part in U_50 and U_80.
    Noise[B] = 10 * std::log10(TotalEnergy) - 20;
  }
  InsertDecays(R, *D, Histogram, Missing);
  DeriveAllBands(R, Missing, Noise, static_cast<float>(ResponseEnd), true,
                 AllBandsD(SourcePower));
  const float STI = 0.6f;
  R.ParserResults().CrossParameterResult[static_cast<size_t>(R.IndexSTI)] = STI;
  R.DeriveCrossParameters();

  const auto Lg = [](double X) { return 10 * std::log10(X); };
  for (int B = 1; B <= 8; ++B) {
    SCOPED_TRACE(B);
    const double T = DecayTimes[static_cast<size_t>(B - 1)];
    const double E80 = Between(B, 0, 0.08), E50 = Between(B, 0, 0.05);
    const double Direct = Between(B, 0, 1e-4), Noise100 = TotalEnergy / 100;
    // The lateral kinds leave out the first 5 ms, but the ratio is still taken to the whole energy
    // up to 80 ms. LF_80 then divides by 3 and LFC_80 by 2, the mean square and the mean absolute
    // y of the diffuse directions.
    const double Ratio5to80 = Between(B, 0.005, 0.08) / E80;
    // Early over late energy of an exponential decay is (1 - e^-x) / e^-x = e^x - 1, with x =
    // 13.82 * Limit / T. For T = 2.0 s and 80 ms, x is 0.553 and the clarity about -1.3 dB.
    const auto Clarity = [T, &Lg](double Limit) { return Lg(std::exp(13.82 * Limit / T) - 1); };
    struct TCase {
      const char* Name;
      double Expected, Tolerance;
    };
    // Ts is the inverse of the decay rate in milliseconds, about 144.7 for T = 2.0 s. Strength is
    // the level plus 31 dB less the source power, so G is 70 + 31 - 100 = 1 dB in each band. Decay
    // times and Ts have tolerances relative to T, while those of the levels are absolute.
    const TCase Cases[] = {
        {"EDT", T, 0.003 * T},
        {"T_15", T, 0.003 * T},
        {"T_20", T, 0.003 * T},
        {"T_30", T, 0.003 * T},
        {"Curvature_C", 0, 0.3},
        {"Ts", T / 13.82 * 1000, 0.002 * T / 13.82 * 1000},
        {"SPL", Lg(TotalEnergy), 0.001},
        {"G", Lg(TotalEnergy) + 31 - SourcePower, 0.001},
        {"G_early", Lg(E80) + 31 - SourcePower, 0.001},
        {"G_late", Lg(TotalEnergy - E80) + 31 - SourcePower, 0.001},
        {"SPL_Af", Lg(TotalEnergy) + AWeightingTable[B], 0.001},
        {"SPL_Direct", Lg(Direct), 0.001},
        {"D_50", 1 - std::exp(-13.82 * 0.05 / T), 0.001},
        {"C_7", Clarity(0.007), 0.01},
        {"C_50", Clarity(0.05), 0.01},
        {"C_80", Clarity(0.08), 0.01},
        {"U_50", Lg(E50 / (TotalEnergy - E50 + Noise100)), 0.001},
        {"U_80", Lg(E80 / (TotalEnergy - E80 + Noise100)), 0.001},
        {"LF_80", Ratio5to80 / 3, 1e-4},
        {"LFC_80", Ratio5to80 / 2, 1e-4},
        {"Lj", Lg((TotalEnergy - E80) / 3) + 31 - SourcePower, 0.001},
        // Only the direct sound has a net intensity, along x.
        {"Diffusivity_ss", Lg(TotalEnergy / Direct), 0.01},
    };
    for (const TCase& C : Cases)
      EXPECT_NEAR(Value(R, *D, C.Name, B), C.Expected, C.Tolerance) << C.Name;
    // The non-linearity rows of a straight decay.
    for (const char* Name : {"T_20", "T_30"}) {
      // The row behind a decay time holds its non-linearity only in the extended layout, which
      // Calc uses by default. In the compact layout, Row + 1 would belong to the next parameter.
      const int Row = R.CalcFreqParamOffSets()[static_cast<size_t>(ParamIndex(*D, Name))];
      EXPECT_NEAR(R.ParserResults().FreqParameterResult[static_cast<size_t>(Row) + 1][B], 0, 0.5);
    }
    // The caller's own rows stay as the caller left them.
    for (const char* Name : {"MTI", "MTI_corrected", "Echo_Dietsch"})
      EXPECT_EQ(Value(R, *D, Name, B), -INFINITY) << Name;
  }

  const auto T = [](int B) { return DecayTimes[static_cast<size_t>(B - 1)]; };
  // The mid-frequency averages take bands 4 and 5, the 500 and 1000 Hz bands. For the decay times
  // that gives (1.6 + 1.4) / 2 = 1.5 s.
  const auto Mid = [](const std::function<double(int)>& F) { return 0.5 * (F(4) + F(5)); };
  double PowerSum = 0, AWeighted = 0;
  for (int B = 1; B <= 8; ++B) {
    PowerSum += TotalEnergy;
    AWeighted += TotalEnergy * std::pow(10, AWeightingTable[B] / 10);
  }
  struct TCrossCase {
    const char* Name;
    double Expected, Tolerance;
  };
  // BR_RT is (2.0 + 1.8) / (1.6 + 1.4), about 1.27. BR_SPL is 0 because the bands all carry the
  // same energy. SPL_Lin adds energies, not levels: 8 * 1e7 gives about 79.0 dB.
  const TCrossCase Cross[] = {
      {"EDT_Average", Mid(T), 0.003},
      {"T_30_Average", Mid(T), 0.003},
      {"C_80_Average",
       Mid([&](int B) { return 10 * std::log10(std::exp(13.82 * 0.08 / T(B)) - 1); }), 0.01},
      {"Ts_Average", Mid([&](int B) { return T(B) / 13.82 * 1000; }), 0.2},
      {"BR_RT", (T(2) + T(3)) / (T(4) + T(5)), 0.003},
      {"BR_SPL", 0, 1e-3},
      {"SPL_Lin", 10 * std::log10(PowerSum), 1e-3},
      {"SPL_A", 10 * std::log10(AWeighted), 1e-3},
      {"Alcons_STI", std::pow(10, (1 - STI) / 0.46), 1e-4},
      // Computed by the caller and not stored here.
      {"STI_Male", -INFINITY, 0},
  };
  for (const TCrossCase& C : Cross) {
    // The difference of two equal infinities is not a number, so closeness within a tolerance is
    // no use here and an undefined value is compared for equality.
    if (std::isinf(C.Expected))
      EXPECT_EQ(CrossValue(R, *D, C.Name), C.Expected) << C.Name;
    else
      EXPECT_NEAR(CrossValue(R, *D, C.Name), C.Expected, C.Tolerance) << C.Name;
  }
}

// Strength is relative to the source power and is derived only for an omnidirectional source. For
// another source the four strength-based parameters stay undefined, while SPL, which needs no
// reference, is expected in both rounds.
TEST_F(ParameterDerivationTest, StrengthOfFreeFieldAtTenMetresIsZeroAndNeedsTheOmniSource) {
  const auto D = Calc();
  for (const bool SourceIsOmni : {true, false}) {
    SCOPED_TRACE(SourceIsOmni);
    TParameterDerivation R(*D);
    // Free field: the intensity of power W at 10 m is W / (4 pi 100).
    const double Lw = 94;
    // 94 dB of power spread over 4 pi 100 square metres gives 94 - 30.992 = 63.008 dB. Adding the
    // rounded 31 dB and taking off 94 leaves 0.008 dB, which is why G is compared with a tolerance
    // of 0.01 and not a tighter one.
    R.AddEnergy(AllBands(static_cast<float>(std::pow(10, Lw / 10) / (4 * M_PI * 100))), 0,
                TPt3D(0, 1, 0), 1, 8);
    DeriveAllBands(R, AllBandsD(0), AllBandsD(0), 1, SourceIsOmni, AllBandsD(Lw));
    for (int B = 1; B <= 8; ++B) {
      if (SourceIsOmni) {
        EXPECT_NEAR(Value(R, *D, "G", B), 0, 0.01);
        EXPECT_NEAR(Value(R, *D, "G_early", B), 0, 0.01);
      } else {
        for (const char* Name : {"G", "G_early", "G_late", "Lj"})
          EXPECT_EQ(Value(R, *D, Name, B), -INFINITY) << Name;
      }
      // Nothing arrives late: no late strength, no late lateral level.
      EXPECT_EQ(Value(R, *D, "G_late", B), -INFINITY);
      EXPECT_NEAR(Value(R, *D, "SPL", B), Lw - 10 * std::log10(4 * M_PI * 100), 1e-3);
    }
  }
}

// ---- Time bins ----

TEST_F(ParameterDerivationTest, ArrivalsOnABreakpointFallIntoTheBinStartingThere) {
  const auto D = Calc();
  TParameterDerivation R(*D);
  const std::vector<float>& Times = D->EnergyTimes[0];
  // Six breakpoints bound five omni bins, the last one open towards infinity. The expectations
  // below, and bin 2 for an arrival at 10 ms, depend on this list, so a changed built-in interval
  // stops the test here.
  ASSERT_EQ(Times, (std::vector<float>{0, 0.0001f, 0.007f, 0.05f, 0.08f, INFINITY}));
  // Energy 2^k exactly on breakpoint k, and 1/1024 just below each inner breakpoint.
  for (size_t K = 0; K + 1 < Times.size(); ++K) {
    R.AddEnergy(AllBands(std::ldexp(1.0f, static_cast<int>(K))), Times[K], TPt3D(1, 0, 0), 1, 8);
    // nextafter gives the largest float below the breakpoint, which must still count for bin K -
    // 1. Powers of two and 1/1024 add up without rounding, so exact comparison is possible and a
    // wrong sum shows which arrival went astray. Bin 0 ends at 1 + 2/1024, bins 1 to 3 at 2^K +
    // 1/1024, and bin 4 at 16.
    if (K > 0)
      R.AddEnergy(AllBands(1.0f / 1024), std::nextafter(Times[K], 0.0f), TPt3D(1, 0, 0), 1, 8);
  }
  R.AddEnergy(AllBands(1.0f / 1024), -0.5f, TPt3D(1, 0, 0), 1, 8);  // before time 0: bin 0
  for (size_t K = 0; K + 1 < Times.size(); ++K)
    EXPECT_EQ(R.BinEnergy(TEnergyType::etOmni, static_cast<int>(K), 3),
              std::ldexp(1.0, static_cast<int>(K)) + (K + 2 < Times.size() ? 1.0 / 1024 : 0) +
                  (K == 0 ? 1.0 / 1024 : 0))
        << K;
  // Only the bands asked for.
  TParameterDerivation Partial(*D);
  // Both band limits are inclusive, and 10 ms lies in bin 2, from 7 to 50 ms.
  Partial.AddEnergy(AllBands(1), 0.01f, TPt3D(1, 0, 0), 3, 4);
  EXPECT_EQ(Partial.BinEnergy(TEnergyType::etOmni, 2, 2), 0);
  EXPECT_EQ(Partial.BinEnergy(TEnergyType::etOmni, 2, 3), 1);
  EXPECT_EQ(Partial.EnergyTotal()[5], 0);
}

TEST_F(ParameterDerivationTest, ArrivalsBookedBandByBandFillTheSameCellsAsAllBandsAtOnce) {
  const auto D = Calc();
  // Booked all bands at once, a band at a time, and apart: each band's arrivals into sums of the
  // band's own, added to the derivation at the end.
  TParameterDerivation ByBand(*D), AllAtOnce(*D), Apart(*D);
  // One set of sums per band, obtained from the derivation it will later be added to. Nothing
  // reaches Apart until AddBandSums is called.
  std::array<TParameterDerivation::TBandSums, 8> Sums;
  for (auto& S : Sums) S = Apart.NewBandSums();
  // Times in every bin of every kind, directions with each sign of each axis, arrivals of all
  // bands and of some.
  const float Times[] = {0, 0.00005f, 0.003f, 0.006f, 0.02f, 0.06f, 0.09f, 1.5f};
  const TPt3D Directions[] = {TPt3D(0.6, -0.8, 0), TPt3D(-0.48, 0.6, -0.64), TPt3D(0, 0.6, 0.8)};
  const std::pair<int, int> Ranges[] = {{1, 8}, {3, 5}, {8, 8}, {1, 8}};
  int Arrival = 0;
  for (const float T : Times)
    for (const TPt3D& Direction : Directions) {
      const auto [First, Last] = Ranges[Arrival % 4];
      TSFreqArr Energy;
      for (int B = 1; B <= 8; ++B)
        Energy[B] = 0.37f * static_cast<float>(B + 1) + 0.01f * ++Arrival;
      AllAtOnce.AddEnergy(Energy, T, Direction, First, Last);
      TParameterDerivation::TArrivalCells Cells;
      // The cells depend only on the arrival's time and direction, so they are found once and used
      // for each of its bands.
      Apart.PlaceArrival(T, Direction, Cells);
      for (int B = First; B <= Last; ++B) {
        ByBand.AddEnergy(Energy, T, Direction, B, B);
        TParameterDerivation::TBandSums& S = Sums[static_cast<std::size_t>(B - 1)];
        S.Total += Energy[B];
        // AddBandCells books the cells alone; the total and the energy-time product are kept by
        // the caller. The product is formed in double, because a float product would be rounded
        // and could fail the exact comparison below.
        S.TimesTime += static_cast<double>(T) * Energy[B];
        TParameterDerivation::AddBandCells(S, B, Energy[B], Cells);
      }
    }
  for (int B = 1; B <= 8; ++B) Apart.AddBandSums(B, Sums[static_cast<std::size_t>(B - 1)]);
  for (int B = 1; B <= 8; ++B)
    for (const TParameterDerivation* R : {&ByBand, &Apart}) {
      // Exact equality is justified although the energies are not round binary numbers: in all
      // three ways a band adds the same values in the same order, and adding a finished sum to
      // zero changes nothing. Booking in another order could differ in the last digits.
      EXPECT_EQ(R->EnergyTotal()[B], AllAtOnce.EnergyTotal()[B]) << B;
      EXPECT_EQ(R->EnergyTimesTime()[B], AllAtOnce.EnergyTimesTime()[B]) << B;
    }
  for (int K = 0; K < EnergyTypeCount; ++K) {
    const auto Kind = static_cast<TEnergyType>(K);
    // This counts breakpoints, one more than the intervals between them. For the omni kind,
    // indices 0 to 5 can be read, the last one starting at infinity, and index 6 throws.
    const int Bins = static_cast<int>(D->EnergyTimes[static_cast<size_t>(K)].size());
    for (int B = 1; B <= 8; ++B) {
      double Sum = 0;
      for (int Bin = 0; Bin < Bins; ++Bin) {
        const double Cell = AllAtOnce.BinEnergy(Kind, Bin, B);
        EXPECT_EQ(ByBand.BinEnergy(Kind, Bin, B), Cell) << EnergyTypeName(Kind) << Bin << B;
        EXPECT_EQ(Apart.BinEnergy(Kind, Bin, B), Cell) << EnergyTypeName(Kind) << Bin << B;
        Sum += std::fabs(Cell);
      }
      // Without this, a kind that received nothing would pass by comparing zeros. Absolute values
      // are summed because the signed kinds can hold negative cells.
      EXPECT_GT(Sum, 0) << EnergyTypeName(Kind) << B;
    }
    EXPECT_THROW(AllAtOnce.BinEnergy(Kind, Bins, 1), std::out_of_range);
  }
}

TEST_F(ParameterDerivationTest, IntervalsAndUndefinedValues) {
  const auto D = Calc();
  struct TCase {
    const char* What;
    std::vector<float> Arrivals;  // times, each with energy 1
    float C80, Ts, D50;
  };
  // Ts is the energy-weighted mean time in milliseconds: arrivals at 0 and 10 ms give 5. D_50 is a
  // plain fraction, so 0 is a valid result for late energy alone, whereas C_80 becomes undefined
  // both for the logarithm of zero and for a missing late part.
  const TCase Cases[] = {
      // Late only: nothing in [0, 80 ms), everything in the total.
      {"one arrival at 100 ms", {0.1f}, -INFINITY, 100, 0},
      // No late energy: the ratio divides by zero.
      {"early only", {0, 0.01f}, -INFINITY, 5, 1},
      {"one early, one late", {0, 0.1f}, 0, 50, 0.5f},
      {"nothing", {}, -INFINITY, -INFINITY, -INFINITY},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TParameterDerivation R(*D);
    for (const float T : C.Arrivals) R.AddEnergy(AllBands(1), T, TPt3D(0, 0, 1), 1, 8);
    DeriveAllBands(R, AllBandsD(0), AllBandsD(0), 1, true, AllBandsD(0));
    EXPECT_FLOAT_EQ(Value(R, *D, "C_80", 6), C.C80);
    EXPECT_FLOAT_EQ(Value(R, *D, "Ts", 6), C.Ts);
    EXPECT_FLOAT_EQ(Value(R, *D, "D_50", 6), C.D50);
  }
}

// ---- Missing energy ----

// The mean of a kind's direction weight over the sphere, from a fine grid of equal areas.
double IsotropicMean(const std::function<double(const TPt3D&)>& Weight) {
  // Slices of equal height cut equal areas from a sphere, so a plain mean over rings evenly spaced
  // in Z needs no weighting. It comes to about 1/3 for a squared component, 1/2 for an absolute
  // one and 0 for the signed kinds.
  constexpr int Rings = 400, Sectors = 64;
  double Sum = 0;
  for (int I = 0; I < Rings; ++I) {
    const double Z = -1 + (2 * I + 1.0) / Rings, R = std::sqrt(1 - Z * Z);
    for (int J = 0; J < Sectors; ++J) {
      const double Phi = (J + 0.5) * 2 * M_PI / Sectors;
      Sum += Weight(TPt3D(R * std::cos(Phi), R * std::sin(Phi), Z));
    }
  }
  return Sum / (Rings * Sectors);
}

TEST_F(ParameterDerivationTest, MissingEnergyGoesToEveryKindAsADiffuseFieldWouldBringIt) {
  const auto D = Calc();
  // The weight of each kind, as the derivation defines them.
  const std::array<std::function<double(const TPt3D&)>, EnergyTypeCount> Weights = {
      [](const TPt3D&) { return 1.0; },
      [](const TPt3D& P) { return P.y * P.y; },
      [](const TPt3D& P) { return P.x * P.x; },
      [](const TPt3D& P) { return P.z * P.z; },
      [](const TPt3D& P) { return std::fabs(P.y); },
      [](const TPt3D& P) { return std::fabs(P.x); },
      [](const TPt3D& P) { return std::fabs(P.z); },
      [](const TPt3D& P) { return P.y * std::fabs(P.y); },
      [](const TPt3D& P) { return P.x * std::fabs(P.x); },
      [](const TPt3D& P) { return P.z * std::fabs(P.z); },
      [](const TPt3D& P) { return P.y; },
      [](const TPt3D& P) { return P.x; },
      [](const TPt3D& P) { return P.z; }};
  struct TCase {
    const char* What;
    double Missing;
    float Length, Resolution;
    bool Added;
  };
  // The response holds energy 1, so 10 is exactly ten times that and already refused, and a length
  // of 0.01 is nominally ten times the resolution of 0.001. When 3 is added, the omni kind gains
  // 3, a squared kind 1, an absolute kind 1.5 and a signed kind 0.
  const TCase Cases[] = {
      {"added", 3, 1, 0.001f, true},
      {"ten times the response's energy or more", 10, 1, 0.001f, false},
      {"response not ten path resolutions long", 3, 0.01f, 0.001f, false},
  };
  const TPt3D Direct(0, 0, 1);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TParameterDerivation R(*D);
    R.AddEnergy(AllBands(1), 0, Direct, 2, 2);
    R.DeriveParameters(AllBandsD(C.Missing), AllBandsD(0), AllBands(C.Length), C.Resolution, 0, 2,
                       false, AllBandsD(0));
    for (int K = 0; K < EnergyTypeCount; ++K) {
      const auto Kind = static_cast<TEnergyType>(K);
      // The response ends in each kind's last bin, which for a kind with no inner breakpoint
      // also holds the direct sound.
      const int Last = static_cast<int>(D->EnergyTimes[static_cast<size_t>(K)].size()) - 2;
      // For a kind whose only finite breakpoint is 0, the last bin is also bin 0 and contains the
      // direct sound from +z. Its weight is taken off so that only the added share is compared.
      const double Added = R.BinEnergy(Kind, Last, 2) - (Last == 0 ? Weights[K](Direct) : 0);
      const double Expected = C.Added ? C.Missing * IsotropicMean(Weights[K]) : 0;
      EXPECT_NEAR(Added, Expected, 1e-3) << EnergyTypeName(Kind);
      // Other bands are not touched.
      EXPECT_EQ(R.BinEnergy(Kind, Last, 3), 0) << EnergyTypeName(Kind);
    }
  }
}

// ---- Formulas ----

void AddFormula(TTelvoParametersDefinitions& D, const std::string& Name,
                const std::string& Formula) {
  TRoomAcouParameter P;
  P.ParameterType = TParameterType::ptFormula;
  P.Name = Name;
  P.Formula = Formula;
  D.RoomAcouParameterArray.push_back(P);
}

void AddCrossFormula(TTelvoParametersDefinitions& D, const std::string& Name,
                     const std::string& Formula) {
  TRoomAcouCrossParameter P;
  P.Name = Name;
  P.Formula = Formula;
  D.RoomAcouCrossParameterArray.push_back(P);
}

// A receiver with one arrival of energy Band x 10 at 0 and Band at 0.1 s.
void DeriveSimple(TParameterDerivation& R) {
  TSFreqArr Early, Late;
  for (int B = 1; B <= 8; ++B) {
    Early[B] = 10.0f * B;
    Late[B] = static_cast<float>(B);
  }
  R.AddEnergy(Early, 0, TPt3D(1, 0, 0), 1, 8);
  R.AddEnergy(Late, 0.1f, TPt3D(1, 0, 0), 1, 8);
  DeriveAllBands(R, AllBandsD(0), AllBandsD(0), 1, false, AllBandsD(0));
  R.DeriveCrossParameters();
}

TEST_F(ParameterDerivationTest, UserFormulasSeeOtherParametersAndBadOnesAreUndefined) {
  const auto D = Calc(TParamParserState::ppsCalculateCompact, [](TTelvoParametersDefinitions& S) {
    AddFormula(S, "Twice_C80", "2*C_80");
    // A name later in the list: the previous band's value (undefined in the first band).
    AddFormula(S, "Ahead", "Later+1");
    AddFormula(S, "Later", "E_Omni80");
    AddFormula(S, "Broken", "2*(C_80");
    AddFormula(S, "ByZero", "1/(E_Omni80-E_Omni80)");
    // A cross formula picks a band by adding its frequency to a parameter's name. C_80 at 500 Hz
    // is 10 and Twice_C80 at 1000 Hz is 20, giving 30, and Chained doubles that to 60 because it
    // stands later in the list.
    AddCrossFormula(S, "Mid_C80", "C_80_500+Twice_C80_1000");
    AddCrossFormula(S, "Chained", "Mid_C80*2");
  });
  TParameterDerivation R(*D);
  DeriveSimple(R);
  for (int B = 1; B <= 8; ++B) {
    SCOPED_TRACE(B);
    EXPECT_NEAR(Value(R, *D, "C_80", B), 10, 1e-5);  // 10 B over B
    EXPECT_FLOAT_EQ(Value(R, *D, "Twice_C80", B), 2 * Value(R, *D, "C_80", B));
    EXPECT_FLOAT_EQ(Value(R, *D, "Later", B), 10.0f * B);
    // In band 3, Ahead sees Later from band 2, which is 20, and yields 21. In band 1 there is no
    // earlier band, and undefined plus 1 remains undefined.
    EXPECT_EQ(Value(R, *D, "Ahead", B), B == 1 ? -INFINITY : 10.0f * (B - 1) + 1);
    EXPECT_EQ(Value(R, *D, "Broken", B), -INFINITY);
    EXPECT_EQ(Value(R, *D, "ByZero", B), -INFINITY);
  }
  EXPECT_NEAR(CrossValue(R, *D, "Mid_C80"), 30, 1e-4);
  EXPECT_NEAR(CrossValue(R, *D, "Chained"), 60, 1e-4);
}

TEST_F(ParameterDerivationTest, AReceiverDoesNotSeeTheOneBefore) {
  // Derivation objects serve many receivers on their thread; the results must be those of a
  // fresh object, whatever it handled before.
  const auto D = Calc(TParamParserState::ppsCalculateExtended, [](TTelvoParametersDefinitions& S) {
    // These forward references make leftovers visible. If the results were not cleared between
    // receivers, Ahead in band 1 would show the previous receiver's Later from band 8, and Ahead_X
    // its Later_X.
    AddFormula(S, "Ahead", "Later");
    AddFormula(S, "Later", "E_Omni_Total");
    AddCrossFormula(S, "Ahead_X", "Later_X");
    AddCrossFormula(S, "Later_X", "SPL_500");
  });
  TParameterDerivation Reused(*D), Fresh(*D);
  DeriveSimple(Reused);
  Reused.ParserResults().BooleanParameterResult.assign(3, true);
  // Prepares the object for the next receiver, and must come before that receiver's first
  // AddEnergy. The first receiver and the flags set above give it energies, band results, cross
  // results and booleans to clear.
  Reused.AllocForCalc();
  Reused.AddEnergy(AllBands(5), 0.02f, TPt3D(0, 1, 0), 1, 8);
  Fresh.AddEnergy(AllBands(5), 0.02f, TPt3D(0, 1, 0), 1, 8);
  for (TParameterDerivation* R : {&Reused, &Fresh}) {
    DeriveAllBands(*R, AllBandsD(0), AllBandsD(0), 1, false, AllBandsD(0));
    R->DeriveCrossParameters();
  }
  const TParserResults &A = Reused.ParserResults(), &B = Fresh.ParserResults();
  ASSERT_EQ(A.FreqParameterResult.size(), B.FreqParameterResult.size());
  for (size_t Row = 0; Row < A.FreqParameterResult.size(); ++Row)
    EXPECT_TRUE(A.FreqParameterResult[Row] == B.FreqParameterResult[Row]) << Row;
  EXPECT_EQ(A.CrossParameterResult, B.CrossParameterResult);
  EXPECT_EQ(A.BooleanParameterResult, B.BooleanParameterResult);
  EXPECT_EQ(CrossValue(Reused, *D, "Ahead_X"), -INFINITY);
}

// The evaluator's own message for a formula it refuses.
std::string EvaluatorMessage(const std::string& Formula) {
  TMyCostumParser Evaluator;
  EXPECT_FALSE(Evaluator.ParseExpression(Formula));
  EXPECT_FALSE(Evaluator.ErrorString.empty());
  return Evaluator.ErrorString;
}

TEST_F(ParameterDerivationTest, DefinitionCheckReportsTheFirstProblem) {
  const std::string Illegal = "\r\n  This name can not be passed - may contain illegal characters!";
  // Table is 0 for the energy names, 1 for the frequency parameters and 2 for the cross
  // parameters. Line is an index from 0, while the message counts from 1: C_80 with index 15 is
  // reported as number 16.
  struct TCase {
    const char* What;
    TEdit Edit;
    bool Ok;
    int Table, Line;
    std::string Message;
  };
  const int C80 = 15;  // index of C_80 in the built-in set
  const TCase Cases[] = {
      {"built-in set", {}, true, 0, 0, ""},
      {"forward references and blanks",
       [](TTelvoParametersDefinitions& S) {
         AddFormula(S, "A", " 2 *\tB\r\n");
         AddFormula(S, "B", "C_80");
         AddCrossFormula(S, "AX", "BX");
         AddCrossFormula(S, "BX", "A_500");
       },
       true, 0, 0, ""},
      {"bad energy name",
       [](TTelvoParametersDefinitions& S) { S.EnergyOf(TEnergyType::etFigure8x)[0].Name = "E 8x"; },
       false, 0, 0, "Figure8x energy name is invalid: E 8x" + Illegal},
      {"no frequency parameters",
       [](TTelvoParametersDefinitions& S) { S.RoomAcouParameterArray.clear(); }, false, 1, 0,
       "No frequency parameters defined!"},
      {"bad frequency name",
       [](TTelvoParametersDefinitions& S) { S.RoomAcouParameterArray[C80].Name = "C-80"; }, false,
       1, C80, "Frequency parameter name number 16: \"C-80\" is invalid!" + Illegal},
      {"bad frequency formula",
       [](TTelvoParametersDefinitions& S) { AddFormula(S, "Bad", "2*(C_80"); }, false, 1, 25,
       "Error in frequency parameter formula number 26: Bad = 2*(C_80\n\r\n\r" +
           EvaluatorMessage("2*(C_80")},
      {"frequency formula naming a wide-band parameter",
       [](TTelvoParametersDefinitions& S) { AddFormula(S, "Bad", "STI"); }, false, 1, 25,
       "Error in frequency parameter formula number 26: Bad = STI\n\r\n\r" +
           EvaluatorMessage("STI")},
      {"bad cross name",
       [](TTelvoParametersDefinitions& S) { AddCrossFormula(S, "Bad X", "1"); }, false, 2, 27,
       "Cross parameter name number 28: \"Bad X\" is invalid!" + Illegal},
      {"bad cross formula",
       [](TTelvoParametersDefinitions& S) { AddCrossFormula(S, "BadX", "2*(C_80"); }, false, 2,
       27,
       "Error in cross parameter formula number 28: BadX = 2*(C_80\n\r\n\r" +
           EvaluatorMessage("2*(C_80")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const auto D = Calc(TParamParserState::ppsEdit, C.Edit);
    // The outputs start with values that no failing case expects, so a result the check forgot to
    // write cannot pass.
    std::string Error = "x";
    int Table = -1, Line = -1;
    EXPECT_EQ(TestDeriveParams(*D, Error, Table, Line), C.Ok) << Error;
    // For an accepted set, only the return value is tested; the table, line and message in those
    // cases are just fillers.
    if (C.Ok) continue;
    EXPECT_EQ(Table, C.Table);
    EXPECT_EQ(Line, C.Line);
    EXPECT_EQ(Error, C.Message);
  }
  // The check keeps the formula without its blanks.
  const auto D = Calc(TParamParserState::ppsEdit, [](TTelvoParametersDefinitions& S) {
    AddFormula(S, "A", " 2 *\tC_80\r\n");
  });
  std::string Error;
  int Table = 0, Line = 0;
  ASSERT_TRUE(TestDeriveParams(*D, Error, Table, Line)) << Error;
  EXPECT_EQ(D->RoomAcouParameterArray.back().Formula, "2*C_80");
}

// ---- Layouts ----

TEST_F(ParameterDerivationTest, ExtendedLayoutGivesReverberationTwoRows) {
  for (const bool Extended : {true, false}) {
    SCOPED_TRACE(Extended);
    const auto D = Calc(Extended ? TParamParserState::ppsCalculateExtended
                                 : TParamParserState::ppsCalculateCompact);
    // The last offset is the total number of rows: 25 parameters, plus one extra row for each of
    // the four decay times in the extended layout. T_30 with index 3 therefore moves to row 6, and
    // the parameter after it to row 8.
    TParameterDerivation R(*D);
    // EDT, T_15, T_20 and T_30 lead the built-in set.
    EXPECT_EQ(R.CalcFreqParamOffSets().back(), Extended ? 29 : 25);
    EXPECT_EQ(R.IndexT30, Extended ? 6 : 3);
    EXPECT_EQ(R.CalcFreqParamOffSets()[4], Extended ? 8 : 4);
    EXPECT_EQ(R.IndexSPL, Extended ? 10 : 6);
    // The STI index points into the cross parameters, which have no second rows, so it is the same
    // in both layouts.
    EXPECT_EQ(R.IndexSTI, 4);
    EXPECT_EQ(R.IndexDirectSoundFound, Extended ? 0 : -1);
    // The first argument is the parameter's index, not its row. The compact layout has no place
    // for the non-linearity and drops it, and the row after T_30 must stay undefined instead of
    // receiving it.
    R.InsertReverberationValue(3, 5, 1.5f, 2.5f);
    const auto& Rows = R.ParserResults().FreqParameterResult;
    EXPECT_EQ(Rows[static_cast<size_t>(R.IndexT30)][5], 1.5f);
    EXPECT_EQ(Rows[static_cast<size_t>(R.IndexT30) + 1][5], Extended ? 2.5f : -INFINITY);
    // 25 is one past the last parameter index and is refused even in the extended layout, where a
    // row 25 exists. Band 9 is one past the last band.
    EXPECT_THROW(R.InsertValue(25, 1, 0), std::out_of_range);
    EXPECT_THROW(R.InsertValue(0, 9, 0), std::out_of_range);
  }
}

// ---- Sampled responses ----

TEST_F(ParameterDerivationTest, SampledResponsesFeedTheKindsOfTheirChannels) {
  const auto D = Calc();
  constexpr double Rate = 8000;
  constexpr int Samples = 4000;
  const auto Sine = [](double Amplitude) {
    std::vector<double> S(Samples);
    for (int I = 0; I < Samples; ++I)
      S[static_cast<size_t>(I)] = Amplitude * std::sin(2 * M_PI * 500 * I / Rate);
    return S;
  };
  const TFreqArr Gain = AllBandsD(1), Fig8Gain = AllBandsD(2);
  // Reads the last bin of a kind, not the sum over its bins; for the omni kind it starts at 80 ms.
  // The SPL comparison below therefore adds up the omni bins itself.
  const auto TotalBin = [&D](TParameterDerivation& R, TEnergyType K) {
    return R.BinEnergy(K, static_cast<int>(D->EnergyTimes[static_cast<size_t>(K)].size()) - 2, 4);
  };
  // Omni and figure-of-eight: the figure-of-eight gain counts squared; the other kinds are
  // undefined.
  {
    TParameterDerivation R(*D);
    const std::vector<std::vector<double>> Channels = {Sine(1), Sine(1)};
    R.AddImpulseResponse(4, static_cast<float>(1 / Rate), Channels, Samples, 0, 0, Samples - 1,
                         Gain, Fig8Gain, AllBands(0), false, mrOmniAnd8);
    const double Omni = TotalBin(R, TEnergyType::etOmni);
    EXPECT_GT(Omni, 100);
    double AllOmni = 0;
    for (int K = 0; K + 1 < static_cast<int>(D->EnergyTimes[0].size()); ++K)
      AllOmni += R.BinEnergy(TEnergyType::etOmni, K, 4);
    EXPECT_NEAR(TotalBin(R, TEnergyType::etFigure8y) / Omni, 4, 1e-9);
    // Kinds 0 and 1 are the omni and the squared y component, the two that these channels supply.
    // The others must read as undefined, not as zero, so that parameters built on them, such as
    // Diffusivity_ss, become undefined too.
    for (int K = 2; K < EnergyTypeCount; ++K)
      EXPECT_EQ(TotalBin(R, static_cast<TEnergyType>(K)), -INFINITY) << K;
    R.DeriveParameters(AllBandsD(0), AllBandsD(0), AllBands(0.5f), 0.001f, 0, 4, false,
                       AllBandsD(0));
    EXPECT_EQ(Value(R, *D, "Diffusivity_ss", 4), -INFINITY);
    EXPECT_NEAR(Value(R, *D, "SPL", 4), 10 * std::log10(AllOmni), 1e-4);
  }
  // First-order ambisonics: the lateral channel is the third.
  {
    TParameterDerivation R(*D);
    const std::vector<std::vector<double>> Channels = {Sine(1), Sine(0), Sine(1), Sine(0)};
    R.AddImpulseResponse(4, static_cast<float>(1 / Rate), Channels, Samples, 0, 0, Samples - 1,
                         Gain, Gain, AllBands(0), false, mrFirstOrderAmbisonics);
    EXPECT_EQ(TotalBin(R, TEnergyType::etFigure8y), TotalBin(R, TEnergyType::etOmni));
    // The x and z channels are present but silent, so their kinds are a genuine 0. A kind this
    // channel layout cannot supply is -INFINITY, which keeps silence apart from absence.
    EXPECT_EQ(TotalBin(R, TEnergyType::etFigure8x), 0);
    EXPECT_EQ(TotalBin(R, TEnergyType::etFigure8z), 0);
    EXPECT_EQ(TotalBin(R, TEnergyType::etFigure8yC), -INFINITY);
  }
}

TEST_F(ParameterDerivationTest, CentreTimeOfASampledExponentialDecay) {
  const auto D = Calc();
  TParameterDerivation R(*D);
  const double T = 1.0, Step = 1.0 / 8000;
  // 16000 samples at 8 kHz last 2 s, or two decay times, and what lies beyond is about 1e-12 of
  // the energy. A plain weighted sum over samples comes out about half a step, 0.06 ms, low, which
  // the tolerance of 0.1 ms allows.
  std::vector<float> Squared(16000);
  for (size_t I = 0; I < Squared.size(); ++I)
    Squared[I] = static_cast<float>(std::exp(-13.82 * static_cast<double>(I) * Step / T));
  // Time zero 100 samples in: the samples before it do not count.
  std::vector<float> Shifted(100, 1000.0f);
  Shifted.insert(Shifted.end(), Squared.begin(), Squared.end());
  // No arrivals are booked, so Ts in band 2 rests on this call alone. The 100 samples of 1000 in
  // front would dominate the result if they were counted. Band 3 gets neither this call nor a
  // derivation and stays undefined.
  R.CalculateGravity(Shifted, 100, 2, static_cast<float>(Step));
  R.DeriveParameters(AllBandsD(0), AllBandsD(0), AllBands(2), 0.001f, 0, 2, false, AllBandsD(0));
  EXPECT_NEAR(Value(R, *D, "Ts", 2), T / 13.82 * 1000, 0.1);
  EXPECT_EQ(Value(R, *D, "Ts", 3), -INFINITY);
}

TEST_F(ParameterDerivationTest, OnlyCalculateStatesAreAccepted) {
  // Uses Make directly, since the constructor must refuse a viewing state whatever the set
  // contains.
  const auto D = Make(TParamParserState::ppsViewExtended);
  EXPECT_THROW(TParameterDerivation R(*D), std::invalid_argument);
}

}  // namespace
}  // namespace telvo
