/*
 * Turns tables of built-in room acoustic parameters into the lists a definitions object holds. One
 * table covers parameters with a value per octave band, the other wide-band parameters that mostly
 * combine those band values. Init goes through the tables in row order and, for a member in the
 * caller's set, appends a parameter that takes its type's defaults first and its row's values on
 * top. The defaults functions also accept a parameter already in use, so they wipe its arrays
 * first. Formulas refer to parameters and energy intervals by name, which ties the tables and the
 * interval list together.
 */
#include "parameters/BuiltInParameters.h"

#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "room/RoomData.h"
#include "setup/ColorScales.h"

namespace telvo {

namespace {

// Stands for "no upper limit" as the stop time of the energy intervals that take in the whole
// response.
constexpr float Inf = std::numeric_limits<float>::infinity();

// ---- Display settings ----

enum class TScaleChoice : uint8_t { Reset, STI, InverseGeo, Keep };

// The rows below fill this struct by position, and five of its fields are flags, so swapping or
// inserting a field shifts values without a compile error in many cases. Keep the field order, the
// column comment and the rows in step. Several parameters can share one row, so an edit to a row
// reaches all of them.
struct TDisplayDefaults {
  bool Visible;
  int32_t Dec;
  float Jnd;
  bool JndInPercent;
  bool UseYOrigin;
  float GridMin, GridMax;
  bool Calibration;  // RequiereCalibration
  bool MeasuredOff;
  bool ManualScale;
  TScaleChoice Scale;
};

using S = TScaleChoice;
// One-letter names keep the flag columns of the table narrow. They are visible in the rest of this
// namespace, so a local variable called y or n would hide them.
constexpr bool y = true, n = false;
// The display settings of the built-in parameters and of the types.
// clang-format off
// Columns: visible, decimals, JND, JND in %, Y origin, grid min and max, calibration, off for
// measured responses, manual scale, colour scale.
constexpr TDisplayDefaults dReverberation   {y, 2, 5,     y, y,   0,    2.5f, n, n, n, S::Reset};
constexpr TDisplayDefaults dPlusMinus10     {y, 1, 1,     n, n, -10,   10,    n, n, n, S::Reset};
// The JND is relative here: 5 with the percent flag on means 4 ms at a centre time of 80 ms. With
// the flag off, as in the next row, the JND is in the parameter's own unit, so 1 means 1 dB.
constexpr TDisplayDefaults dTs              {y, 0, 5,     y, y,   0,  200,    n, n, n, S::Reset};
constexpr TDisplayDefaults dLevel           {y, 1, 1,     n, n, -10,   10,    y, n, n, S::Reset};
constexpr TDisplayDefaults dD50             {y, 2, 0.05f, n, y,   0,    1,    n, n, n, S::Reset};
constexpr TDisplayDefaults dU               {y, 1, 1,     n, n, -20,   10,    y, n, n, S::Reset};
// Manual scale and the STI colour scale go together: the four rows that have one also have the
// other, all with a grid of 0 to 1. This row is hidden by default, while its masking-corrected
// counterpart below is shown.
constexpr TDisplayDefaults dMTI             {n, 2, 0.03f, n, y,   0,    1,    n, n, y, S::STI};
constexpr TDisplayDefaults dMTICorrected    {y, 2, 0.03f, n, y,   0,    1,    y, n, y, S::STI};
// Off for measured responses, like the other parameters that rest on the figure-of-eight energies:
// Lj, the diffusivity and the averages of LF_80 and Lj. The arrival time is the one further row
// with this flag.
constexpr TDisplayDefaults dLF              {y, 3, 0.05f, n, y,   0,    1,    n, y, n, S::Reset};
// The one row with the Keep choice: applying it leaves the colour scale the parameter already has.
// The parameter is also hidden by default, although its average over the bands is shown.
constexpr TDisplayDefaults dLj              {n, 1, 1,     n, n, -10,    0,    y, y, n, S::Keep};
constexpr TDisplayDefaults dDiffusivity     {y, 1, 1,     n, y,   0,   10,    n, y, n, S::Reset};
constexpr TDisplayDefaults dDietsch         {y, 2, 0.05f, n, y,   0,    2,    n, n, n, S::Reset};
constexpr TDisplayDefaults dFrequencyFormula{y, 1, 1,     n, n,   0,    1,    n, n, n, S::Reset};
constexpr TDisplayDefaults dSTI             {y, 2, 0.03f, n, y,   0,    1,    n, n, y, S::STI};
constexpr TDisplayDefaults dSTICalibrated   {y, 2, 0.03f, n, y,   0,    1,    y, n, y, S::STI};
constexpr TDisplayDefaults dD50Average      {y, 2, 0.05f, n, n,   0,    1,    n, n, n, S::Reset};
constexpr TDisplayDefaults dC50Average      {n, 1, 1,     n, n, -10,   10,    n, n, n, S::Reset};
constexpr TDisplayDefaults dTsAverage       {y, 0, 1,     n, y, -10,   10,    n, n, n, S::Reset};
constexpr TDisplayDefaults dLF80Average     {y, 3, 0.01f, n, n,   0,    1,    n, y, n, S::Reset};
constexpr TDisplayDefaults dLjAverage       {y, 1, 1,     n, n, -10,    0,    y, y, n, S::Reset};
constexpr TDisplayDefaults dBassRatioRT     {y, 1, 1,     y, y,   0,    2,    n, n, n, S::Reset};
constexpr TDisplayDefaults dBassRatioSPL    {y, 1, 1,     n, n,   0,    2,    n, n, n, S::Reset};
constexpr TDisplayDefaults dSIL             {y, 1, 1,     n, n,  50,   70,    n, n, n, S::Reset};
constexpr TDisplayDefaults dIndex           {y, 2, 0.05f, n, y,   0,    1,    n, n, n, S::Reset};
constexpr TDisplayDefaults dArrival         {y, 0, 5,     n, y,   0, 10000, n, y, n, S::InverseGeo};
constexpr TDisplayDefaults dDensity         {y, 0, 5,     y, y,   0,  500,    n, n, n, S::Reset};
constexpr TDisplayDefaults dCrossFormula    {y, 2, 1,     n, n,   0,    1,    n, n, n, S::Reset};
// clang-format on

template <typename TParam>
void ApplyDisplay(TParam& P, const TDisplayDefaults& D) {
  // Works for band and wide-band parameters alike because both have VisualPar, RequiereCalibration
  // and MeasuredOff under the same names. It overwrites all the display fields of a row, so user
  // changes to them are lost when defaults are applied again.
  TVisualPar& V = P.VisualPar;
  V.Visible = D.Visible;
  V.DecInDisplay = D.Dec;
  V.Jnd = D.Jnd;
  V.JndInPercent = D.JndInPercent;
  V.UseYOrigin = D.UseYOrigin;
  V.GridMin = D.GridMin;
  V.GridMax = D.GridMax;
  V.ManualScale = D.ManualScale;
  P.RequiereCalibration = D.Calibration;
  P.MeasuredOff = D.MeasuredOff;
  switch (D.Scale) {
    case S::Reset:
      ResetGridColorScale(V.GridColorScaleEx);
      break;
    case S::STI:
      SetSTIGridColorScale(V.GridColorScaleEx);
      break;
    case S::InverseGeo:
      SetInverseGeographyScale(V.GridColorScaleEx);
      break;
    // Nothing is written here, so a new parameter keeps the scale it was constructed with and a
    // reused one keeps its former scale.
    case S::Keep:
      break;
  }
}

// The meaning of the array slots depends on the parameter type; for reverberation, slots 0 and 1
// of SingleArray are the decay range. Clearing them on a change of type keeps the old type's
// numbers from being read under the new meaning.
template <typename TParam>
void ZeroArrays(TParam& P) {
  P.SingleArray.fill(0);
  P.IntegerArray.fill(0);
  P.BooleanArray.fill(false);
}

// ---- Composed wide-band formulas ----

constexpr int FirstBand = 1;  // 63 Hz
// Both ends are included, so loops run with <= and a sum over the full range has eight terms.
constexpr int LastBand = 8;   // 8000 Hz

// The band's frequency is also the suffix by which formulas address a band value: SPL at band 4 is
// SPL_500. The text must therefore match the suffixes written out by hand in the tables, such as
// EDT_500.
std::string BandName(int Band) { return std::to_string(OctaveBandFrequencies[Band]); }
std::string BandRange(int First, int Last) {
  return BandName(First) + "-" + BandName(Last) + " Hz";
}

// The level sum over the bands of Name's band values, each weighted by Weight's band value when
// Weight is not empty.
std::string BandLevelSum(const std::string& Name, const std::string& Weight) {
  // Decibels can't be added directly, so each band is turned into energy, summed and turned back:
  // two bands of 60 dB give 10*Log10(1e6+1e6), about 63 dB. The result is formula text for later
  // evaluation, not a number.
  std::string Terms;
  for (int B = FirstBand; B <= LastBand; ++B) {
    if (!Terms.empty()) Terms += "+";
    const std::string F = BandName(B);
    // The weight is a level in dB, so it is added to the band value inside the exponent, which
    // multiplies the energy. For SPL and AW the first term reads Power(10,(SPL_63+AW_63)*0.1).
    Terms += Weight.empty() ? "Power(10," + Name + "_" + F + "*0.1)"
                            : "Power(10,(" + Name + "_" + F + "+" + Weight + "_" + F + ")*0.1)";
  }
  return "10*Log10(" + Terms + ")";
}

// The energy average of Name's band values over the bands First..Last, in dB.
std::string BandLevelAverage(const std::string& Name, int First, int Last) {
  // Same energy sum as above, but divided by the number of bands before the logarithm, so four
  // equal bands of -5 dB average to -5 dB. Last must not be below First, or the band count is zero
  // or negative.
  std::string Terms;
  for (int B = First; B <= Last; ++B) {
    if (!Terms.empty()) Terms += "+";
    Terms += "Power(10," + Name + "_" + BandName(B) + "*0.1)";
  }
  // The factor is written as short decimal text: bands 2 to 5 give 1/4, so "0.25". The format
  // keeps six significant digits, so three bands would give 0.333333.
  return "10*Log10(" + fmt::format("{:g}", 1.0 / (Last - First + 1)) + "*(" + Terms + "))";
}

// ---- The predefined parameters ----

struct TPredefinedFrequency {
  TPredefinedParams Member;
  TParameterType Type;
  // Also the name other formulas use: Curvature_C reads T_30 and T_20, and wide-band formulas add
  // a band suffix to it. Renaming a parameter means changing every formula that mentions it.
  const char* Name;
  // Decay range in dB below the steady level (reverberation types only), and whether the decay
  // non-linearity is shown beside the time.
  float DecayStart, DecayStop;
  // Goes into BooleanArray[0] for the two reverberation types; for other types it is not read, and
  // neither is the decay range.
  bool ShowNonLinearity;
  const char* Formula;  // nullptr: the type's own (derived values have none)
  const char* Unit;
  const char* Description;
  // A reference to one of the shared rows above, not a copy. Those are constants with static
  // lifetime, so the reference stays valid as long as the table.
  const TDisplayDefaults& Display;
};

using P = TPredefinedParams;
using T = TParameterType;

// Row order is the order of the parameters in the finished list, whatever order the caller named
// them in. The E_ and I_ names and the 50 and 80 ms limits in the formulas come from the energy
// intervals set up further down. Example for C_80: with 0.6 of a total energy of 1 inside 80 ms,
// 10*log10(0.6/0.4) gives about 1.8 dB. Curvature_C with T_30 = 2.1 s and T_20 = 2.0 s gives 5 %.
const TPredefinedFrequency PredefinedFrequency[] = {
    {P::pdEDT, T::ptReverberation, "EDT", 0, 10, false, nullptr, "s",
     "Reverberation time initial 10 dB", dReverberation},
    {P::pdT15, T::ptReverberation, "T_15", 5, 20, false, nullptr, "s", "Reverberation time 15 dB",
     dReverberation},
    {P::pdT20, T::ptReverberation, "T_20", 5, 25, true, nullptr, "s", "Reverberation time 20 dB",
     dReverberation},
    {P::pdT30, T::ptT30, "T_30", 5, 35, true, nullptr, "s", "Reverberation time 30 dB",
     dReverberation},
    {P::pdC, T::ptFormula, "Curvature_C", 0, 0, false, "100*(T_30/T_20-1)", "%",
     "Degree of curvature - 100*(T_30/T_20-1) ISO 3382-2, B.3, norm 0-5%, >= 10% may be "
     "suspicious",
     dPlusMinus10},
    {P::pdTs, T::ptGravityTime, "Ts", 0, 0, false, nullptr, "ms",
     "Centre time or in other words gravity time in milliseconds", dTs},
    {P::pdSPL, T::ptSPL, "SPL", 0, 0, false, "10*log10(E_Omni_Total)", "dB", "Sound Pressure Level",
     dLevel},
    {P::pdG, T::ptG, "G", 0, 0, false, "10*log10(E_Omni_Total)+G_Offset", "dB",
     "G (Strength) for Omni source", dLevel},
    {P::pdG_early, T::ptG_early, "G_early", 0, 0, false, "10*log10(E_Omni80)+G_Offset", "dB",
     "As for the G definition but only energy in the first 80 ms", dLevel},
    {P::pdG_late, T::ptG_late, "G_late", 0, 0, false, "10*log10(E_Omni_Total-E_Omni80)+G_Offset",
     "dB", "As for the G definition but only energy in the the energy after 80 ms", dLevel},
    {P::pdSPL_A_Freq, T::ptFormula, "SPL_Af", 0, 0, false, "SPL+AW", "dB",
     "A-weighted Sound Pressure Level for an octave band", dLevel},
    {P::pdSPL_Direct, T::ptFormula, "SPL_Direct", 0, 0, false, "10*log10(E_Omni_Direct)", "dB",
     "Direct sound presure level - G,direct for source power 31dB", dLevel},
    {P::pdD50, T::ptFormula, "D_50", 0, 0, false, "E_Omni50/E_Omni_Total", "", "Definition", dD50},
    {P::pdC7, T::ptFormula, "C_7", 0, 0, false, "10*log10(E_Omni7/(E_Omni_Total-E_Omni7))", "dB",
     "Clarity - rel. direct sound", dPlusMinus10},
    {P::pdC50, T::ptFormula, "C_50", 0, 0, false, "10*log10(E_Omni50/(E_Omni_Total-E_Omni50))",
     "dB", "Clarity (Speech)", dPlusMinus10},
    {P::pdC80, T::ptFormula, "C_80", 0, 0, false, "10*log10(E_Omni80/(E_Omni_Total-E_Omni80))",
     "dB", "Clarity (Music)", dPlusMinus10},
    {P::pdU50, T::ptFormula, "U_50", 0, 0, false,
     "10*log10(E_Omni50/(E_Omni_Total-E_Omni50+Power(10,(LN)/10)))", "dB", "U_50", dU},
    {P::pdU80, T::ptFormula, "U_80", 0, 0, false,
     "10*log10(E_Omni80/(E_Omni_Total-E_Omni80+Power(10,(LN)/10)))", "dB", "U_80", dU},
    {P::pdMTInoMasking, T::ptMTI, "MTI", 0, 0, false, nullptr, "",
     "Modulation Transfer Index - auditory masking excluded, used for plain STI calculation", dMTI},
    {P::pdMTIMasking, T::ptMTICorrected, "MTI_corrected", 0, 0, false, nullptr, "",
     "Modulation Transfer Index - corrected for auditory masking - used in STI(male) and "
     "STI(female)",
     dMTICorrected},
    {P::pdLF80, T::ptFormula, "LF_80", 0, 0, false, "E_Figure8y_5_80/E_Omni80", "",
     "Lateral fraction", dLF},
    {P::pdLFC80, T::ptFormula, "LFC_80", 0, 0, false, "E_Figure8yC5_80/E_Omni80", "",
     "Lateral Fraction Cosine", dLF},
    {P::pdLj, T::ptLj, "Lj", 0, 0, false, "10*log10(E_Figure8y_Total-E_Figure8y_0_80)+G_Offset",
     "dB", "Late Lateral G", dLj},
    {P::pdDiffusivity, T::ptFormula, "Diffusivity_ss", 0, 0, false,
     "10*log10(E_Omni_Total)-10*log10(Sqrt(Sqr(I_Figure8y_Total)+Sqr(I_Figure8x_Total)+Sqr(I_"
     "Figure8z_Total)))",
     "dB", "Steady state diffusivity", dDiffusivity},
    {P::pdDietsch, T::ptDietsch, "Echo_Dietsch", 0, 0, false, nullptr, "",
     "Echo criterion according to Dietsch and Kraak", dDietsch},
};

// Texts are std::string here rather than literals because several formulas and descriptions are
// put together at run time. An empty optional means the type's default stays, which differs from
// an empty string: that would overwrite it.
struct TPredefinedCross {
  TPredefinedParams Member;
  TCrossParameterType Type;
  std::string Name;
  std::optional<std::string> Formula;  // none: the type's own
  std::string Unit;
  std::optional<std::string> Description;  // none: the type's own
  const TDisplayDefaults& Display;
};

using X = TCrossParameterType;

// Built once: the band sums are composed from the band list.
const std::vector<TPredefinedCross>& PredefinedCross() {
  // The static local is filled on the first call, and the language guarantees that this happens
  // once even with several threads. Callers get a reference to the same list for the rest of the
  // program.
  static const std::vector<TPredefinedCross> List = [] {
    const std::string Bands = BandRange(FirstBand, LastBand);
    // Two formulas are easier to check with numbers. AI clips each band's level above noise to
    // -12..18 and shifts it to 0..30; its weights add up to 0.999, so 3 dB in all five bands gives
    // 15*0.999/30, about 0.5. Alcons_STI gives 10 % at an STI of 0.54 and 1 % at an STI of 1.
    return std::vector<TPredefinedCross>{
        {P::pdSPL_A, X::cptFormula, "SPL_A", BandLevelSum("SPL", "AW"), "dB",
         "A weighted SPL " + Bands, dLevel},
        {P::pdSPL_Lin, X::cptFormula, "SPL_Lin", BandLevelSum("SPL", ""), "dB",
         "Linear SPL " + Bands, dLevel},
        {P::pdSPL_C, X::cptFormula, "SPL_C", BandLevelSum("SPL", "CW"), "dB",
         "C weighted SPL " + Bands, dLevel},
        {P::pdSPL_A_Direct, X::cptFormula, "SPL_A_Direct", BandLevelSum("SPL_Direct", "AW"), "dB",
         "A-weighted direct sound presure level " + Bands, dLevel},
        {P::pdSTI, X::cptSTI, "STI", std::nullopt, "", std::nullopt, dSTI},
        {P::pdSTI_Female, X::cptSTIFemale, "STI_Female", std::nullopt, "", std::nullopt,
         dSTICalibrated},
        {P::pdSTI_Male, X::cptSTIMale, "STI_Male", std::nullopt, "", std::nullopt, dSTICalibrated},
        {P::pdSTIPA, X::cptSTIPA, "STIPA", std::nullopt, "", std::nullopt, dSTICalibrated},
        {P::pdRASTI, X::cptRASTI, "RASTI", std::nullopt, "", std::nullopt, dSTI},
        {P::pdSTIexp, X::cptSTIexp, "STI_expected", std::nullopt, "", std::nullopt, dSTI},
        {P::pdEDTs, X::cptFormula, "EDT_Average", "0.5*(EDT_500+EDT_1000)", "s",
         "EDT Single number ISO3382-1, table A1", dReverberation},
        {P::pdT20s, X::cptFormula, "T_20_Average", "0.5*(T_20_500+T_20_1000)", "s",
         "T20 Single number", dReverberation},
        {P::pdT30s, X::cptFormula, "T_30_Average", "0.5*(T_30_500+T_30_1000)", "s",
         "T30 Single number ISO3382-1, table A1", dReverberation},
        {P::pdGs, X::cptFormula, "G_Average", "0.5*(G_500+G_1000)", "dB",
         "G Single number for Omni source - ISO3382-1, table A1", dLevel},
        {P::pdD50s, X::cptFormula, "D_50_Average", "0.5*(D_50_500+D_50_1000)", "",
         "Definition Single number  - ISO3382-1, table A1", dD50Average},
        {P::pdC50s, X::cptFormula, "C_50_Average", "0.5*(C_50_500+C_50_1000)", "dB",
         "Clarity (Speech) Single number  - ISO3382-1, table A1", dC50Average},
        {P::pdC80s, X::cptFormula, "C_80_Average", "0.5*(C_80_500+C_80_1000)", "dB",
         "Clarity (Music) Single number  - ISO3382-1, table A1", dPlusMinus10},
        {P::pdTsS, X::cptFormula, "Ts_Average", "0.5*(Ts_500+Ts_1000)", "ms",
         "Centre time Single number  - ISO3382-1, table A1", dTsAverage},
        {P::pdLF80Avr, X::cptFormula, "LF_80_Average",
         "0.25*(LF_80_125+LF_80_250+LF_80_500+LF_80_1000)", "",
         "LF80 Single number  ISO3382-1, table A1", dLF80Average},
        {P::pdLjAvr, X::cptFormula, "Lj_Average", BandLevelAverage("Lj", 2, 5), "dB",
         "Average Late Lateral G " + BandRange(2, 5) + " (LLG*)", dLjAverage},
        {P::pdBR_RT, X::cptFormula, "BR_RT", "(T_30_125+T_30_250)/(T_30_500+T_30_1000)", "",
         "Bass Ratio - reverberation", dBassRatioRT},
        {P::pdBR_SPL, X::cptFormula, "BR_SPL", "(SPL_125+SPL_250-SPL_500-SPL_1000)*0.5", "dB",
         "Bass Ratio - Strength", dBassRatioSPL},
        {P::pdSIL, X::cptFormula, "SIL",
         "Max(SPL_A_Direct,0)-0.25*Max((NL_500+NL_1000+NL_2000+NL_4000),0)", "dB",
         "Speech interference level", dSIL},
        {P::pdAI, X::cptFormula, "AI",
         "(0.072*(Max(Min(SPL_250-NL_250,18),-12)+12)+0.144*(Max(Min(SPL_500-NL_500,18),-12)+12)+"
         "0.222*(Max(Min(SPL_1000-NL_1000,18),-12)+12)+0.327*(Max(Min(SPL_2000-NL_2000,18),-12)+"
         "12)+0.234*(Max(Min(SPL_4000-NL_4000,18),-12)+12))/30",
         "", "The Articulation Index (AI.) = 0..1 -  MaxMin is clipping  to -12..18", dIndex},
        {P::pdAlcons_STI, X::cptFormula, "Alcons_STI", "Power(10,((1-STI)/0.46))", "%",
         "Approx conversion", dIndex},
        {P::pdArrival_Direct, X::cptArrivalDirect, "Arrival_early", std::nullopt, "ms",
         std::nullopt, dArrival},
        {P::pdDensity_refl, X::cptReflectionDensity, "Density_reflections", std::nullopt, "/ms",
         std::nullopt, dDensity},
    };
  }();
  return List;
}

const char* const StiJndReference = "Jnd ref. J Acoust Soc Am. 2001 Apr;109(4):1474-82";

}  // namespace

// ---- Type defaults ----

void SetFrequencyParameterDefaults(TRoomAcouParameter& Parameter, TParameterType ParameterType) {
  // Resets an existing parameter to the defaults of the given type, whatever it held before. Name
  // and texts are replaced too, so a caller that wants to keep the user's name has to put it back
  // afterwards.
  TRoomAcouParameter& R = Parameter;
  R.ParameterType = ParameterType;
  ZeroArrays(R);
  // Writes name, formula, unit, description and display together, so no text of the former type
  // survives a branch that calls it.
  const auto Set = [&R](const char* Name, const char* Formula, const char* Unit,
                        const char* Description, const TDisplayDefaults& Display) {
    R.Name = Name;
    R.Formula = Formula;
    R.AUnit = Unit;
    R.Description = Description;
    ApplyDisplay(R, Display);
  };
  switch (ParameterType) {
    // These two types share their defaults, a decay range from 5 to 35 dB below the steady level,
    // and can't use the table search below because three rows have type ptReverberation. Only
    // ptT30 starts with the non-linearity display on; a table row may set it otherwise, as T_20
    // does.
    case T::ptReverberation:
    case T::ptT30:
      Set("T_30", "", "s", "Reverberation time 30 dB", dReverberation);
      R.SingleArray[0] = 5;
      R.SingleArray[1] = 35;
      R.BooleanArray[0] = ParameterType == T::ptT30;
      break;
    case T::ptFormula:
      // Placeholder name and formula for a parameter created directly from its type. For a
      // built-in formula parameter the table row replaces both right after this call.
      Set("NewParameter", "0", "", "", dFrequencyFormula);
      break;
    default:
      // Each of the other types occurs once in the built-in set, whose row holds its defaults.
      for (const TPredefinedFrequency& D : PredefinedFrequency) {
        // The first row of the type supplies the values. If no row has the type, the loop ends
        // without a change: the type is set and the arrays are zero, but name, texts and display
        // stay as they were.
        if (D.Type != ParameterType) continue;
        Set(D.Name, D.Formula == nullptr ? "" : D.Formula, D.Unit, D.Description, D.Display);
        break;
      }
      break;
  }
}

void SetCrossParameterDefaults(TRoomAcouCrossParameter& Parameter,
                               TCrossParameterType CrossParameterType) {
  TRoomAcouCrossParameter& R = Parameter;
  R.CrossParameterType = CrossParameterType;
  ZeroArrays(R);
  // The branches below set only the texts they need, so the formula, unit and description have to
  // be emptied here; otherwise a switch from a formula to STI would leave the old formula behind.
  // The name needs no clearing, as each branch assigns it.
  R.Formula.clear();
  R.AUnit.clear();
  R.Description.clear();
  const std::string TypeName = CrossParameterTypeName(CrossParameterType);
  switch (CrossParameterType) {
    case X::cptFormula:
      R.Name = "NewFormula";
      R.Formula = "0";
      ApplyDisplay(R, dCrossFormula);
      break;
    case X::cptSTI:
      R.Name = TypeName;
      R.Description = "Speech Transmission Index - specfically:" + TypeName +
                      " auditory masking, hearing threshold and gender specific differences are "
                      "not included. " +
                      StiJndReference;
      ApplyDisplay(R, dSTI);
      break;
    case X::cptSTIFemale:
    case X::cptSTIMale:
    case X::cptRASTI:
    case X::cptSTIexp:
    case X::cptSTIPA: {
      R.Name = TypeName;
      R.Description = "Speech Transmision Index - specfically: " + TypeName + " " + StiJndReference;
      const bool Calibrated =
          CrossParameterType == X::cptSTIFemale || CrossParameterType == X::cptSTIMale;
      ApplyDisplay(R, Calibrated ? dSTICalibrated : dSTI);
      break;
    }
    // For this type and the arrival time the built-in rows leave the description empty, so the
    // text written here is what the built-in parameters show.
    case X::cptReflectionDensity:
      R.Name = TypeName;
      R.AUnit = "/ms";
      R.Description =
          "Reflections per millisecond in this impulseresponse - good results usually obtained "
          "when > 50 - 100 /ms";
      ApplyDisplay(R, dDensity);
      break;
    case X::cptArrivalDirect:
      R.Name = TypeName;
      R.AUnit = "ms";
      R.Description = "Arrival time of direct sound and early reflections";
      ApplyDisplay(R, dArrival);
      break;
  }
}

// ---- The built-in set ----

void AddPredefinedFrequencyParameter(TRoomAcouParameterArray& List, TPredefinedParams Member) {
  // Appends the parameter at the end of List, or does nothing if Member has no row here, as with a
  // wide-band member. It does not look for an existing entry, so a second call with the same
  // member adds a duplicate.
  for (const TPredefinedFrequency& D : PredefinedFrequency) {
    if (D.Member != Member) continue;
    // The reference points into the list and would dangle if the list grew again, so nothing else
    // may be appended before this function is done with it.
    TRoomAcouParameter& R = List.emplace_back();
    // Must come before the row's values: it resets name, texts, arrays and display, and would wipe
    // them if called later.
    SetFrequencyParameterDefaults(R, D.Type);
    R.Name = D.Name;
    // The type's default range of 5 to 35 dB is replaced by the row's own, for example 0 to 10 dB
    // for EDT and 5 to 25 dB for T_20. Other types keep the zeros.
    if (D.Type == T::ptReverberation || D.Type == T::ptT30) {
      R.SingleArray[0] = D.DecayStart;
      R.SingleArray[1] = D.DecayStop;
      R.BooleanArray[0] = D.ShowNonLinearity;
    }
    // Where the row has no formula, the one from the type's defaults stays, which is empty for
    // those rows.
    if (D.Formula != nullptr) R.Formula = D.Formula;
    R.AUnit = D.Unit;
    R.Description = D.Description;
    ApplyDisplay(R, D.Display);
    return;
  }
}

// Works like its band counterpart, on the wide-band table: a member without a row adds nothing,
// and a repeated call adds a second entry.
void AddPredefinedCrossParameter(TRoomAcouCrossParameterArray& List, TPredefinedParams Member) {
  for (const TPredefinedCross& D : PredefinedCross()) {
    if (D.Member != Member) continue;
    TRoomAcouCrossParameter& R = List.emplace_back();
    SetCrossParameterDefaults(R, D.Type);
    R.Name = D.Name;
    if (D.Formula) R.Formula = *D.Formula;
    // Unlike formula and description, the unit has no "keep the type's own" state. A row must
    // therefore repeat it, as the arrival time does with "ms"; an empty string would erase the
    // unit set by the type.
    R.AUnit = D.Unit;
    if (D.Description) R.Description = *D.Description;
    ApplyDisplay(R, D.Display);
    return;
  }
}

// Replaces the contents of all the lists, one list per energy type. Within a list the intervals
// keep the order of the table, so the omni list starts with E_Omni_Total, followed by
// E_Omni_Direct.
void SetDefaultEnergyIntervals(std::array<TEnergyArray, EnergyTypeCount>& Energy) {
  struct TInterval {
    TEnergyType Kind;
    const char* Name;
    float Start, Stop;
  };
  using E = TEnergyType;
  // Start and stop are in milliseconds. The names are what the parameter formulas refer to, so an
  // interval can't be renamed or dropped without checking them: LF_80, for instance, divides
  // E_Figure8y_5_80 by E_Omni80.
  static constexpr TInterval Intervals[] = {
      {E::etOmni, "E_Omni_Total", 0, Inf},
      {E::etOmni, "E_Omni_Direct", 0, 0.1f},
      {E::etOmni, "E_Omni7", 0, 7},
      {E::etOmni, "E_Omni50", 0, 50},
      {E::etOmni, "E_Omni80", 0, 80},
      {E::etFigure8y, "E_Figure8y_Total", 0, Inf},
      {E::etFigure8y, "E_Figure8y_5_80", 5, 80},
      {E::etFigure8y, "E_Figure8y_0_80", 0, 80},
      {E::etFigure8x, "E_Figure8x_Total", 0, Inf},
      {E::etFigure8z, "E_Figure8z_Total", 0, Inf},
      {E::etFigure8yC, "E_Figure8yC_Total", 0, Inf},
      {E::etFigure8yC, "E_Figure8yC5_80", 5, 80},
      {E::etFigure8yC, "E_Figure8yC0_80", 0, 80},
      {E::etFigure8xC, "E_Figure8xC_Total", 0, Inf},
      {E::etFigure8zC, "E_Figure8zC_Total", 0, Inf},
      {E::etFigure8yI, "E_Figure8yI_Total", 0, Inf},
      {E::etFigure8xI, "E_Figure8xI_Total", 0, Inf},
      {E::etFigure8zI, "E_Figure8zI_Total", 0, Inf},
      {E::etFigure8yCI, "I_Figure8y_Total", 0, Inf},
      {E::etFigure8yCI, "I_Figure8y80", 0, 80},
      {E::etFigure8xCI, "I_Figure8x_Total", 0, Inf},
      {E::etFigure8xCI, "I_Figure8x80", 0, 80},
      {E::etFigure8zCI, "I_Figure8z_Total", 0, Inf},
      {E::etFigure8zCI, "I_Figure8z80", 0, 80},
  };
  // Without this, running Init again on the same object would append each interval a second time.
  for (TEnergyArray& List : Energy) List.clear();
  for (const TInterval& I : Intervals) {
    TEnergy En;
    En.Name = I.Name;
    En.TimeStart = I.Start;
    En.TimeStop = I.Stop;
    // The enumerator's value is the index into the array, so the energy types must number from 0
    // to below EnergyTypeCount; the access itself has no bounds check.
    Energy[static_cast<std::size_t>(I.Kind)].push_back(std::move(En));
  }
}

TRoomAcouBooleanParameterArray DefaultBooleanParameters() {
  using B = TBooleanParameterType;
  // Takes the text for false before the text for true. Both are plain strings, so swapping them
  // compiles and shows the opposite of the result.
  const auto Make = [](B Type, const char* False, const char* True, const char* Description) {
    TRoomAcouBooleanParameter P;
    P.BooleanParameterType = Type;
    P.Name = BooleanParameterTypeName(Type);
    P.Visible = true;
    P.FALSEString = False;
    P.TRUEString = True;
    P.Description = Description;
    return P;
  };
  return {
      Make(B::bptDirectSoundFound, "Source hidden from the receiver",
           "Source visible from receiver",
           "If Telvo were able to correct all decay curves for missing energy due to limited "
           "impulse response length"),
      Make(B::bptDiffractedSoundFound, "No sound diffracted around Barriers",
           "Including diffracted sound",
           "If Telvo is able to estimate diffraction path for sources not visible from the "
           "receiver - if all sources are visible then there will be none"),
      Make(B::bptDecayCorrectionForAllBands, "Decay not corrected for truncation",
           "Decay corrected for truncation",
           "If Telvo were able to correct all decay curves for missing energy due to limited "
           "impulse response length or not"),
  };
}

// Starts from empty lists, so it can be called again with another set. A formula does not pull in
// the parameters it names: choosing Curvature_C alone does not add T_20 and T_30. All energy
// intervals are set up whatever the set contains.
void TParametersDefinitions::Init(const TSetOfTPredefinedParams& Params) {
  RoomAcouParameterArray.clear();
  SetDefaultEnergyIntervals(Energy);
  for (const TPredefinedFrequency& D : PredefinedFrequency)
    if (Params.Contains(D.Member))
      AddPredefinedFrequencyParameter(RoomAcouParameterArray, D.Member);
}

// One set serves both tables: the base class picks out the band parameters, and the loop here
// picks out the wide-band ones. As with the band list, the order is that of the table.
void TTelvoParametersDefinitions::Init(const TSetOfTPredefinedParams& Params) {
  TParametersDefinitions::Init(Params);
  RoomAcouCrossParameterArray.clear();
  for (const TPredefinedCross& D : PredefinedCross())
    if (Params.Contains(D.Member))
      AddPredefinedCrossParameter(RoomAcouCrossParameterArray, D.Member);
  // The yes/no parameters are not filtered by Params; the full default list replaces whatever was
  // there.
  RoomAcouBooleanParameterArray = DefaultBooleanParameters();
}

}  // namespace telvo
