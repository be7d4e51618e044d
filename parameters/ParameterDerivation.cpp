/*
 * Books sound energy into time bins for each energy kind and octave band, sums the bins into the
 * intervals that a definition names, and evaluates the definition's formulas with those sums as
 * variables. The constructor lays out the bins, defines the variable names in two parsers, one for
 * band formulas and one for wide-band formulas, and compiles the texts; after that, values reach
 * the formulas only through stored pointers to the parsers' cells. For each receiver the order is
 * AllocForCalc, then the bookings and the caller's own values, then DeriveParameters for each
 * band, then DeriveCrossParameters, because each step reads what the earlier ones left in FCells,
 * FResults and the variable cells. Minus infinity stands for "undefined" in bins, variables and
 * results alike. TestDeriveParams works apart from this state, with parsers of its own.
 */
#include "parameters/ParameterDerivation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "audio/WaveObject.h"
#include "geometry/ParserFunctions.h"
#include "parameters/QuvFilters.h"
#include "room/RoomData.h"

namespace telvo {

namespace {

constexpr int BandCount = 8;
// The parser-side counterpart of UndefinedResult. Minus infinity plus a finite number stays minus
// infinity, so a sum over a variable without a value ends non-finite and Evaluate reports it as
// undefined.
constexpr long double Undefined = -std::numeric_limits<long double>::infinity();

// "_" + the band's nominal frequency: the band suffix of the names that cross formulas see.
std::string BandSuffix(int Band) {
  std::string Suffix(1, '_');
  Suffix += std::to_string(OctaveBandFrequencies[Band]);
  return Suffix;
}

std::size_t KindIndex(TEnergyType K) { return static_cast<std::size_t>(K); }

// The share of energy that a diffuse field brings to each kind, relative to omni: the mean of the
// kind's direction weight over all directions. Squared cosines average 1/3, absolute cosines 1/2,
// and the signed kinds cancel out.
double DiffuseShare(TEnergyType K) {
  // The default covers the signed kinds. Their zero makes DeriveParameters skip them when it
  // spreads missing energy over the kinds.
  switch (K) {
    case TEnergyType::etOmni:
      return 1.0;
    case TEnergyType::etFigure8y:
    case TEnergyType::etFigure8x:
    case TEnergyType::etFigure8z:
      return 1.0 / 3.0;
    case TEnergyType::etFigure8yC:
    case TEnergyType::etFigure8xC:
    case TEnergyType::etFigure8zC:
      return 0.5;
    default:
      return 0.0;
  }
}

// Decides who owns a result row: for these types the constructor compiles Formula and
// DeriveParameters overwrites the row with its value. The centre time comes from the energy sums
// instead, and the rows of the remaining types belong to the caller.
bool IsFormulaType(TParameterType T) {
  switch (T) {
    case TParameterType::ptSPL:
    case TParameterType::ptFormula:
    case TParameterType::ptG:
    case TParameterType::ptG_early:
    case TParameterType::ptG_late:
    case TParameterType::ptLj:
      return true;
    default:
      return false;
  }
}

// Two overloads under one name let the template CheckNamesAndFormulas read the type of either kind
// of list entry.
TParameterType TypeOf(const TRoomAcouParameter& P) { return P.ParameterType; }
TCrossParameterType TypeOf(const TRoomAcouCrossParameter& P) { return P.CrossParameterType; }

// Bands count from 1 in the frequency arrays, while the bins use Band - 1 as an offset. A band
// outside 1..8 would therefore land in a neighbouring kind's or bin's cells, not merely fail to
// match.
void CheckBand(int Band) {
  if (Band < 1 || Band > BandCount) throw std::out_of_range("Band " + std::to_string(Band));
}

// Turns a refused name into a null pointer. Callers keep that null in their lists, and SetCell
// passes over it, so one bad name does not stop the other parameters.
PParserFloat Define(TMyCostumParser& P, const std::string& Name, long double Value,
                    bool IsConst = false) {
  bool Ok = false;
  const PParserFloat Cell = P.SetVariable(Name, Value, IsConst, Ok);
  return Ok ? Cell : nullptr;
}

}  // namespace

bool IsReverberationType(TParameterType T) {
  return T == TParameterType::ptReverberation || T == TParameterType::ptT30;
}

std::vector<int32_t> CalcFreqParamOffSetsOf(const TParametersDefinitions& Definitions,
                                            bool Extended) {
  // For a formula, a T30 and another formula the extended layout gives 0, 1, 3, 4 and the compact
  // one 0, 1, 2, 3. The difference between neighbouring entries is a parameter's number of rows,
  // which InsertReverberationValue relies on.
  std::vector<int32_t> OffSets(1, 0);
  for (const TRoomAcouParameter& P : Definitions.RoomAcouParameterArray)
    OffSets.push_back(OffSets.back() + (Extended && IsReverberationType(P.ParameterType) ? 2 : 1));
  return OffSets;
}

// ---- TParameterDerivation ----

TParameterDerivation::TParameterDerivation(const TTelvoParametersDefinitions& Definitions)
    : FDefs(Definitions) {
  const TParamParserState State = Definitions.ParamParserState;
  if (State != TParamParserState::ppsCalculateExtended &&
      State != TParamParserState::ppsCalculateCompact)
    throw std::invalid_argument("Parameter derivation needs definitions made for calculation");
  FExtended = State == TParamParserState::ppsCalculateExtended;
  for (std::size_t K = 0; K < EnergyTypeCount; ++K) {
    const std::vector<float>& Times = Definitions.EnergyTimes[K];
    // Two breakpoints are the least that bound one interval. Later loops also subtract 1 or 2 from
    // the size and count on this.
    if (Times.size() < 2)
      throw std::invalid_argument("Parameter derivation needs the energy time breakpoints");
    // Kinds join a group only when their breakpoints are exactly equal, value for value, since the
    // whole group shares one bin number per arrival.
    const auto Same = std::find_if(FBinGroups.begin(), FBinGroups.end(),
                                   [&Times](const TBinGroup& G) { return G.Times == Times; });
    if (Same != FBinGroups.end())
      Same->Kinds.push_back(static_cast<int>(K));
    else
      FBinGroups.push_back({Times, {static_cast<int>(K)}});
  }
  std::size_t Cells = 0;
  for (std::size_t I = 0; I < FBinGroups.size(); ++I) {
    TBinGroup& G = FBinGroups[I];
    // With 2 kinds and 3 breakpoints a bin takes 16 cells and the group 48; the second kind starts
    // 8 cells after the first, and the next group 48 cells after this one. Each kind's First and
    // BinStride are thus multiples of 8, so a cell's index modulo 8 is its band minus 1.
    // AddBandSums depends on that.
    G.BinStride = G.Kinds.size() * std::size_t{BandCount};
    G.Ascending = std::is_sorted(G.Times.begin(), G.Times.end());
    for (std::size_t J = 0; J < G.Kinds.size(); ++J)
      FKindCells[static_cast<std::size_t>(G.Kinds[J])] = {Cells + J * std::size_t{BandCount},
                                                          G.BinStride, G.Times.size(), I};
    Cells += G.Times.size() * G.BinStride;
  }
  FCells.assign(Cells, 0.0);
  // The order from here on matters: SetIndexes reads FOffSets, the formulas can only be compiled
  // once DefineVariables has made their names known, and AllocForCalc needs both the row count and
  // the list of receiver cells.
  FOffSets = CalcFreqParamOffSetsOf(Definitions, FExtended);
  SetIndexes();
  DefineVariables();

  // Every name is defined now, so the compiled forms stay valid: values change through the
  // cells only.
  std::vector<std::string> Texts;
  // Parameters without a formula get an empty text rather than being left out, so that
  // FFreqFormulas keeps the same positions as the parameter list.
  for (const TRoomAcouParameter& P : Definitions.RoomAcouParameterArray)
    Texts.push_back(IsFormulaType(P.ParameterType) ? P.Formula : std::string());
  FFreqFormulas = CompileAll(FParser, Texts);
  Texts.clear();
  for (const TRoomAcouCrossParameter& P : Definitions.RoomAcouCrossParameterArray)
    Texts.push_back(P.CrossParameterType == TCrossParameterType::cptFormula ? P.Formula
                                                                             : std::string());
  FCrossFormulas = CompileAll(FCrossParser, Texts);
  AllocForCalc();
}

// Frequency indexes are result rows, taken through FOffSets, whereas cross and boolean indexes are
// plain list positions. In the extended layout a T30 in front of a parameter shifts its row but
// not its position, so the two must not be mixed.
void TParameterDerivation::SetIndexes() {
  const auto& Params = FDefs.RoomAcouParameterArray;
  for (std::size_t J = 0; J < Params.size(); ++J) {
    const int Row = FOffSets[J];
    switch (Params[J].ParameterType) {
      case TParameterType::ptT30: IndexT30 = Row; break;
      case TParameterType::ptSPL: IndexSPL = Row; break;
      case TParameterType::ptG: IndexG = Row; break;
      case TParameterType::ptG_early: IndexG_early = Row; break;
      case TParameterType::ptG_late: IndexG_late = Row; break;
      case TParameterType::ptLj: IndexLj = Row; break;
      case TParameterType::ptMTI: IndexMTInoMasking = Row; break;
      case TParameterType::ptMTICorrected: IndexMTIMasking = Row; break;
      case TParameterType::ptDietsch: IndexDietsch = Row; break;
      default: break;
    }
  }
  const auto& Cross = FDefs.RoomAcouCrossParameterArray;
  for (std::size_t C = 0; C < Cross.size(); ++C) {
    const int I = static_cast<int>(C);
    switch (Cross[C].CrossParameterType) {
      case TCrossParameterType::cptSTI: IndexSTI = I; break;
      case TCrossParameterType::cptSTIFemale: IndexSTIFemale = I; break;
      case TCrossParameterType::cptSTIMale: IndexSTIMale = I; break;
      case TCrossParameterType::cptSTIPA: IndexSTIPA = I; break;
      case TCrossParameterType::cptRASTI: IndexRASTI = I; break;
      case TCrossParameterType::cptSTIexp: IndexSTIexp = I; break;
      case TCrossParameterType::cptReflectionDensity: IndexReflectionDensity = I; break;
      case TCrossParameterType::cptArrivalDirect: IndexArrivalDirect = I; break;
      default: break;
    }
  }
  // The compact layout leaves the boolean indexes at -1, although AllocForCalc sizes the boolean
  // results in both layouts.
  if (!FExtended) return;
  const auto& Booleans = FDefs.RoomAcouBooleanParameterArray;
  for (std::size_t B = 0; B < Booleans.size(); ++B) {
    const int I = static_cast<int>(B);
    switch (Booleans[B].BooleanParameterType) {
      case TBooleanParameterType::bptDirectSoundFound: IndexDirectSoundFound = I; break;
      case TBooleanParameterType::bptDiffractedSoundFound: IndexDiffractedSoundFound = I; break;
      case TBooleanParameterType::bptDecayCorrectionForAllBands:
        IndexDecayCorrectionForAllBands = I;
        break;
    }
  }
}

void TParameterDerivation::DefineVariables() {
  // Registers a cell for the reset between receivers and hands it on to be stored. The null test
  // belongs here because AllocForCalc writes through every registered pointer without one.
  const auto Receiver = [this](PParserFloat Cell) {
    if (Cell != nullptr) FReceiverCells.push_back(Cell);
    return Cell;
  };
  // The band formulas.
  FLN = Receiver(Define(FParser, "LN", Undefined));
  // AW and CW are not registered for the reset: they depend on the band alone, and
  // DeriveParameters sets them before it evaluates a formula.
  FAW = Define(FParser, "AW", 0);
  FCW = Define(FParser, "CW", 0);
  FGOffset = Receiver(Define(FParser, "G_Offset", Undefined));
  // Known to the definition check, never set by a calculation.
  Receiver(Define(FParser, "Arrival_early", Undefined));
  // Cells are appended in the order of the intervals, refused names included as null, so that
  // FEnergyCells[K][I] always belongs to FDefs.Energy[K][I]. The parameter lists below follow the
  // same rule.
  for (std::size_t K = 0; K < EnergyTypeCount; ++K)
    for (const TEnergy& E : FDefs.Energy[K])
      FEnergyCells[K].push_back(Receiver(Define(FParser, E.Name, Undefined)));
  for (const TRoomAcouParameter& P : FDefs.RoomAcouParameterArray)
    FParamCells.push_back(Receiver(Define(FParser, P.Name, Undefined)));

  // The wide-band formulas: every band value under its band name.
  for (int B = 1; B <= BandCount; ++B) {
    // One wide-band formula can combine several bands, so each band has variables of its own here,
    // where the band parser reuses one set for band after band. The weightings are constants and
    // need no later update.
    const std::string Suffix = BandSuffix(B);
    Define(FCrossParser, "AW" + Suffix, AWeightingTable[B], true);
    Define(FCrossParser, "CW" + Suffix, CWeightingTable[B], true);
    FNLCells[B - 1] = Receiver(Define(FCrossParser, "NL" + Suffix, Undefined));
    for (std::size_t K = 0; K < EnergyTypeCount; ++K)
      for (const TEnergy& E : FDefs.Energy[K])
        FCrossEnergyCells[B - 1][K].push_back(
            Receiver(Define(FCrossParser, E.Name + Suffix, Undefined)));
    for (const TRoomAcouParameter& P : FDefs.RoomAcouParameterArray)
      FCrossParamCells[B - 1].push_back(Receiver(Define(FCrossParser, P.Name + Suffix, Undefined)));
  }
  for (const TRoomAcouCrossParameter& P : FDefs.RoomAcouCrossParameterArray)
    FCrossCells.push_back(Receiver(Define(FCrossParser, P.Name, Undefined)));
}

std::vector<TParameterDerivation::TFormula> TParameterDerivation::CompileAll(
    TMyCostumParser& P, const std::vector<std::string>& Texts) {
  P.SetKeepCompiledExpressions(true);
  std::vector<TFormula> Formulas;
  // The && keeps an empty text away from the parser. Such an entry, like a text that fails to
  // compile, stays with Compiled false, and Evaluate then answers undefined without an error.
  for (const std::string& Text : Texts)
    Formulas.push_back({Text, !Text.empty() && P.ParseExpression(Text)});
  return Formulas;
}

float TParameterDerivation::Evaluate(TMyCostumParser& P, const TFormula& F) {
  // The text was compiled with the parser's present names, so this finds its kept form.
  if (!F.Compiled || !P.ParseExpression(F.Text)) return UndefinedResult;
  long double Value;
  try {
    // Reads the variables' cells as they stand now, so the caller must have set them for the band
    // in question beforehand. An exception raised during the evaluation costs this one value only.
    Value = P.GetValue();
  } catch (const std::exception&) {
    return UndefinedResult;
  }
  // NaN and +infinity are undefined, and so is a value beyond the range of a Single.
  const auto Result = static_cast<float>(NonFiniteToMinusInfinity(Value));
  // The second test is needed after the narrowing: 1e39 is finite as a long double but exceeds the
  // largest Single, about 3.4e38.
  return std::isfinite(Result) ? Result : UndefinedResult;
}

void TParameterDerivation::AllocForCalc() {
  FEnergyTotal.Fill(0);
  FEnergyTimesTime.Fill(0);
  std::fill(FCells.begin(), FCells.end(), 0.0);
  TSFreqArr Undefined8;
  Undefined8.Fill(UndefinedResult);
  FResults.FreqParameterResult.assign(static_cast<std::size_t>(FOffSets.back()), Undefined8);
  FResults.CrossParameterResult.assign(FDefs.RoomAcouCrossParameterArray.size(), UndefinedResult);
  FResults.BooleanParameterResult.assign(FDefs.RoomAcouBooleanParameterArray.size(), false);
  // Only the values change; the cells stay where they are, so the stored pointers and the compiled
  // formulas remain usable for the next receiver.
  for (PParserFloat Cell : FReceiverCells) Cell->Val = Undefined;
}

// With breakpoints 0, 0.05, 0.08 and 1, T = 0.06 passes only 0.05 and gives bin 1, while T = 5
// passes both inner ones and gives bin 2. The outer breakpoints are not compared, so an arrival
// before the first one counts in bin 0 and one after the last in the last real bin.
int TParameterDerivation::BinOf(const TBinGroup& G, float T) {
  if (!G.Ascending) return BinOf(G.Times, T);
  // The inner breakpoints at or before T, counted without a branch: the same bin as the search.
  int Bin = 0;
  for (std::size_t K = 1; K + 1 < G.Times.size(); ++K) Bin += T >= G.Times[K] ? 1 : 0;
  return Bin;
}

// Finds the highest inner breakpoint not after T, which for unsorted times differs from the count:
// with 0, 0.08, 0.05, 1 and T = 0.06 the search gives bin 2, the count 1. Hence the Ascending test
// in the other overload.
int TParameterDerivation::BinOf(const std::vector<float>& Times, float T) {
  // Backwards: most arrivals are late, and the lists are short.
  for (int K = static_cast<int>(Times.size()) - 2; K > 0; --K)
    if (T >= Times[static_cast<std::size_t>(K)]) return K;
  return 0;
}

void TParameterDerivation::AddEnergy(const TSFreqArr& Energy, float TimeReDirect,
                                     const TPt3D& IncDirection, int FirstBand, int LastBand) {
  // Clipping instead of raising: bands outside 1..8 are dropped, and a range left empty books
  // nothing.
  FirstBand = std::max(FirstBand, 1);
  LastBand = std::min(LastBand, BandCount);
  if (FirstBand > LastBand) return;
  TArrivalCells Cells;
  PlaceArrival(TimeReDirect, IncDirection, Cells);
  for (int B = FirstBand; B <= LastBand; ++B) {
    FEnergyTotal[B] += Energy[B];
    FEnergyTimesTime[B] += static_cast<double>(TimeReDirect) * Energy[B];
  }
  // The same product of energy and weight is added in AddBandCells. The two must be changed
  // together, or booking band by band would no longer give the same sums as this method.
  for (std::size_t K = 0; K < EnergyTypeCount; ++K) {
    double* const Row = FCells.data() + Cells.Row[K];
    const float W = Cells.Weight[K];
    for (int B = FirstBand; B <= LastBand; ++B) Row[B - 1] += Energy[B] * W;
  }
}

void TParameterDerivation::PlaceArrival(float TimeReDirect, const TPt3D& IncDirection,
                                        TArrivalCells& Cells) const {
  const auto X = static_cast<float>(IncDirection.x);
  const auto Y = static_cast<float>(IncDirection.y);
  const auto Z = static_cast<float>(IncDirection.z);
  // Each weight must stand at its kind's place in the enumeration. For the direction x = 0.8, y =
  // 0.6, z = 0 the squared kinds get 0.36 (y), 0.64 (x) and 0; for a unit vector these three add
  // up to the omni weight of 1.
  const float AX = std::fabs(X), AY = std::fabs(Y), AZ = std::fabs(Z);
  // In the order of TEnergyType.
  Cells.Weight = {1, Y * Y, X * X, Z * Z, AY, AX, AZ, Y * AY, X * AX, Z * AZ, Y, X, Z};
  // One bin look-up per group, not per kind: kinds with equal breakpoints share the result and
  // differ only in their First.
  std::size_t At[EnergyTypeCount];
  for (std::size_t I = 0; I < FBinGroups.size(); ++I) {
    const TBinGroup& G = FBinGroups[I];
    At[I] = static_cast<std::size_t>(BinOf(G, TimeReDirect)) * G.BinStride;
  }
  for (std::size_t K = 0; K < EnergyTypeCount; ++K) {
    const TKindCells& C = FKindCells[K];
    // The position leaves the band out; users add Band - 1. One placed arrival thus serves all
    // eight bands.
    Cells.Row[K] = static_cast<uint32_t>(C.First + At[C.Group]);
  }
}

// Stepping by BandCount from Band - 1 meets this band in every bin of every kind: band 3 takes
// cells 2, 10, 18 and so on. Tasks for other bands fill sums of their own, and this method merges
// them. Sums should come from NewBandSums, which gives it the size of FCells.
void TParameterDerivation::AddBandSums(int Band, const TBandSums& Sums) {
  CheckBand(Band);
  FEnergyTotal[Band] += Sums.Total;
  FEnergyTimesTime[Band] += Sums.TimesTime;
  // Only the band's own cells were added to.
  for (std::size_t I = static_cast<std::size_t>(Band - 1);
       I < Sums.Cells.size() && I < FCells.size(); I += BandCount)
    FCells[I] += Sums.Cells[I];
}

void TParameterDerivation::CalculateGravity(std::span<const float> SqrOmniImpulseResponse,
                                            int TimeOffSetSamples, int Band,
                                            float TimeStepInSeconds) {
  CheckBand(Band);
  const auto Count = static_cast<int64_t>(SqrOmniImpulseResponse.size());
  // Nothing is booked when the response ends before time zero. The comparison is made in 64 bits,
  // so adding 1 to a large offset cannot overflow.
  if (Count < static_cast<int64_t>(TimeOffSetSamples) + 1) return;
  // Samples before the first one do not exist; time still counts from TimeOffSetSamples.
  for (int64_t I = std::max<int64_t>(TimeOffSetSamples, 0); I < Count; ++I) {
    const double H2 = SqrOmniImpulseResponse[static_cast<std::size_t>(I)];
    // With time zero at sample 100 and a step of 0.001 s, a squared sample of 2 at position 150
    // adds 50 x 2 x 0.001 = 0.1 here and 2 to the total. Alone it gives a centre time of 0.1 / 2 x
    // 1000 = 50 ms in DeriveParameters.
    FEnergyTimesTime[Band] += static_cast<double>(I - TimeOffSetSamples) * H2 * TimeStepInSeconds;
    FEnergyTotal[Band] += H2;
  }
}

void TParameterDerivation::AddImpulseResponse(
    int Band, float TimeStepInSeconds, std::span<const std::vector<double>> ReSampsSrc,
    int NSamples, float /*PreTimeOffSet*/, float TimeOffSet, int LastValidSample,
    const TFreqArr& pressureGainFactors, const TFreqArr& pressureGainFactorsFig8,
    const TSFreqArr& RampStepPerSample, bool CorrectForAirAbs, TMicroPhoneReceiver ReceiverType) {
  CheckBand(Band);
  const double SampleRate = 1.0 / TimeStepInSeconds;
  // The tail below shrinks with the band: at 48 kHz it is 2509 samples for band 1 and 20 for band
  // 8, rounded to whole samples.
  const double CentreFrequency = OctaveBandFrequenciesExact[Band];
  // The filter's decay after the end of a bin: 52.267 ms at 63 Hz, halving per octave.
  const auto Tail = static_cast<int64_t>(
      std::nearbyint(0.052267 / std::ldexp(1.0, Band - 1) * SampleRate));

  std::vector<double> AirFactor;
  if (CorrectForAirAbs) {
    // Amplitude factors: the energies are multiplied by 10^(i x ramp).
    AirFactor.resize(static_cast<std::size_t>(std::max<int64_t>(NSamples + Tail, 0)));
    for (std::size_t I = 0; I < AirFactor.size(); ++I)
      AirFactor[I] = std::sqrt(std::pow(10.0, static_cast<double>(I) * RampStepPerSample[Band]));
  }

  const int Channels = static_cast<int>(std::min<std::size_t>(ReSampsSrc.size(), EnergyTypeCount));
  std::vector<double> Filtered;
  for (int K = 0; K < EnergyTypeCount; ++K) {
    const auto Kind = static_cast<std::size_t>(K);
    const std::size_t Bins = FKindCells[Kind].Bins;
    // Channels otherwise follow the order of the energy kinds, so kind K reads channel K. The
    // expression 3 - K swaps 1 and 2 and leaves no other kind affected.
    int Channel = K;
    // First-order ambisonics carries the lateral (y) channel third.
    if (ReceiverType == mrFirstOrderAmbisonics && (K == 1 || K == 2)) Channel = 3 - K;
    // The second test matters for the swap: with two ambisonics channels, kind 1 would need
    // channel 2, which is not there. The undefined value makes every interval sum over such a bin
    // undefined too, so no formula takes a lacking channel for silence.
    if (K >= Channels || Channel >= Channels) {
      for (std::size_t J = 0; J < Bins; ++J) Cell(Kind, J, Band) = UndefinedResult;
      continue;
    }
    const std::vector<double>& Samples = ReSampsSrc[static_cast<std::size_t>(Channel)];
    const double Gain = (Channel == 1 && ReceiverType == mrOmniAnd8 ? pressureGainFactorsFig8
                                                                     : pressureGainFactors)[Band];
    const std::vector<float>& Times = FDefs.EnergyTimes[static_cast<std::size_t>(K)];
    const std::size_t Last = Times.size() - 1;
    // Breakpoints as sample positions: at 48 kHz with an offset of 0.01 s, a breakpoint at 0.05 s
    // falls on sample 0.06 x 48000 = 2880. The last breakpoint's own time is ignored; the last bin
    // runs to the end of the valid samples.
    std::vector<int64_t> At(Times.size());
    for (std::size_t J = 0; J < Last; ++J) {
      const auto P = static_cast<int64_t>(std::nearbyint(
          (static_cast<double>(Times[J]) + static_cast<double>(TimeOffSet)) * SampleRate));
      // Never before the first sample.
      At[J] = std::max<int64_t>(std::min<int64_t>(P, NSamples - 1), 0);
    }
    At[Last] = LastValidSample;
    for (std::size_t J = 0; J < Last; ++J) {
      double& Bin = Cell(Kind, J, Band);
      // Breakpoints beyond the response leave their bins at zero energy, which is a defined value,
      // unlike the bins of a kind that no channel feeds.
      if (At[J] >= LastValidSample) {
        Bin = 0;
        continue;
      }
      const int64_t End = std::min<int64_t>(At[J + 1], LastValidSample);
      // The tail is cut at LastValidSample as well, so bins near the end are filtered over a
      // shorter window.
      const int64_t Length = std::min(End - At[J] + Tail, LastValidSample - At[J]);
      double Sum = 0;
      if (Length > 0) {
        // Samples beyond the channel's end are taken as silence.
        const auto First = static_cast<std::size_t>(std::min<int64_t>(
            At[J], static_cast<int64_t>(Samples.size())));
        // First is at most the channel's length, so this unsigned difference cannot wrap around;
        // for a channel that ends before the bin it is 0.
        const std::size_t Available =
            std::min(static_cast<std::size_t>(Length), Samples.size() - First);
        Filtered.assign(static_cast<std::size_t>(Length), 0.0);
        BandFilterSignal(std::span<const double>(Samples.data() + First, Available), Filtered,
                         true, CentreFrequency, SampleRate, 0.5);
        // The correction starts anew at every bin's first sample.
        for (std::size_t I = 0; I < Filtered.size(); ++I) {
          const double V = CorrectForAirAbs ? Filtered[I] * AirFactor[I] : Filtered[I];
          Sum += V * V;
        }
      }
      // The gain is an amplitude factor and the bin holds energy, hence the square: a gain of 2
      // gives 4 times the energy. What the bin already held is scaled too, so the bins are
      // expected to be empty, as AllocForCalc leaves them.
      Bin = (Bin + Sum) * Gain * Gain;
    }
  }
}

void TParameterDerivation::InsertValue(int ParamCounter, int BandNo, float Value) {
  CheckBand(BandNo);
  // ParamCounter is a position in the parameter list, not a result row. FOffSets has one entry
  // more than the list, which the + 1 allows for.
  if (ParamCounter < 0 || ParamCounter + 1 >= static_cast<int>(FOffSets.size()))
    throw std::out_of_range("Frequency parameter " + std::to_string(ParamCounter));
  FResults.FreqParameterResult[static_cast<std::size_t>(FOffSets[static_cast<std::size_t>(
      ParamCounter)])][BandNo] = Value;
}

void TParameterDerivation::InsertReverberationValue(int ParamCounter, int BandNo, float Value,
                                                    float NonLinPar) {
  // Goes first because it also checks the arguments; the unsigned index and J + 1 below rely on
  // that.
  InsertValue(ParamCounter, BandNo, Value);
  const auto J = static_cast<std::size_t>(ParamCounter);
  // Only a parameter with two rows has a place for the non-linearity.
  if (FOffSets[J + 1] - FOffSets[J] == 2)
    FResults.FreqParameterResult[static_cast<std::size_t>(FOffSets[J]) + 1][BandNo] = NonLinPar;
}

double TParameterDerivation::BinEnergy(TEnergyType Kind, int Bin, int Band) const {
  CheckBand(Band);
  const std::size_t K = KindIndex(Kind);
  if (Bin < 0 || static_cast<std::size_t>(Bin) >= FKindCells[K].Bins)
    throw std::out_of_range("Energy bin " + std::to_string(Bin));
  // The cast only lets this const method use the one address calculation in Cell; nothing is
  // written. The last bin, which stays empty, may be asked for as well.
  return const_cast<TParameterDerivation*>(this)->Cell(K, static_cast<std::size_t>(Bin), Band);
}

void TParameterDerivation::DeriveParameters(const TFreqArr& MissingEnergy,
                                            const TFreqArr& NoiseLevels,
                                            const TSFreqArr& ResponseLength, float PathResolution,
                                            float ShortestTime, int Band, bool SourceIsOmni,
                                            const TFreqArr& PowerThisSource) {
  // Call it once per band and receiver, since the missing energy is added into the bins and a
  // second call would add it again. Values that the caller computes for the band must be inserted
  // before, because they are copied into the formula variables here.
  CheckBand(Band);
  const std::size_t B0 = static_cast<std::size_t>(Band - 1);
  SetCell(FNLCells[B0], NoiseLevels[Band]);

  const bool HasOmni = !FDefs.EnergyOf(TEnergyType::etOmni).empty();
  // Energy that the response lacks beyond its end: into the bin where the response ends, for
  // each kind the share that a diffuse field gives it.
  const float Remaining = ResponseLength[Band] - ShortestTime;
  // Applied only when the response is longer than ten path resolutions: 0.5 s at 0.01 s gives 50
  // and passes, 0.05 s gives 5 and does not.
  if (HasOmni && Remaining / PathResolution > 10) {
    double OmniSum = 0;
    const std::size_t Omni = KindIndex(TEnergyType::etOmni);
    for (std::size_t J = 0; J < FKindCells[Omni].Bins; ++J) OmniSum += Cell(Omni, J, Band);
    // A correction of ten times the booked omni energy or more is left out, and so is one for a
    // band without energy. For a missing energy of 3, omni gets 3, the squared kinds 1 each and
    // the absolute ones 1.5 each.
    if (MissingEnergy[Band] < 10 * OmniSum) {
      for (std::size_t K = 0; K < EnergyTypeCount; ++K) {
        const double Share = DiffuseShare(static_cast<TEnergyType>(K));
        if (Share == 0) continue;
        const auto Bin = static_cast<std::size_t>(BinOf(FDefs.EnergyTimes[K], Remaining));
        Cell(K, Bin, Band) += MissingEnergy[Band] * Share;
      }
    }
  }

  SetCell(FLN, NoiseLevels[Band]);
  SetCell(FAW, AWeightingTable[Band]);
  SetCell(FCW, CWeightingTable[Band]);
  // A source power of 90 gives -59. In the other case minus infinity passes into the formulas that
  // add this variable and makes them undefined.
  SetCell(FGOffset, SourceIsOmni ? 31 - PowerThisSource[Band] : Undefined);

  // Without omni intervals the energy variables of all kinds keep the undefined value from
  // AllocForCalc.
  if (HasOmni) {
    for (std::size_t K = 0; K < EnergyTypeCount; ++K) {
      const TEnergyArray& Intervals = FDefs.Energy[K];
      const auto Bins = static_cast<int>(FKindCells[K].Bins);
      for (std::size_t I = 0; I < Intervals.size(); ++I) {
        // IndexStop is exclusive: start 1 and stop 3 add bins 1 and 2. Limits outside the bins are
        // clipped, and an empty range gives 0, not undefined.
        const int Stop = std::min<int>(Intervals[I].IndexStop, Bins);
        double Sum = 0;
        for (int J = std::max(Intervals[I].IndexStart, 0); J < Stop; ++J)
          Sum += Cell(K, static_cast<std::size_t>(J), Band);
        SetCell(FEnergyCells[K][I], Sum);
        SetCell(FCrossEnergyCells[B0][K][I], Sum);
      }
    }
  }

  const auto& Params = FDefs.RoomAcouParameterArray;
  for (std::size_t J = 0; J < Params.size(); ++J) {
    // The first of a parameter's rows. A non-linearity in a second row is therefore a result only
    // and is not visible to formulas.
    TSFreqArr& Row = FResults.FreqParameterResult[static_cast<std::size_t>(FOffSets[J])];
    const TParameterType Type = Params[J].ParameterType;
    if (IsFormulaType(Type))
      Row[Band] = Evaluate(FParser, FFreqFormulas[J]);
    else if (Type == TParameterType::ptGravityTime)
      Row[Band] = FEnergyTotal[Band] > 0
                      ? static_cast<float>(FEnergyTimesTime[Band] / FEnergyTotal[Band] * 1000)
                      : UndefinedResult;
    // Any other type keeps what the caller stored.
    SetCell(FParamCells[J], Row[Band]);
    // Publishing each value at once lets a formula further down the list use it in the same band,
    // and the suffixed copy keeps it for the wide-band formulas after the next band has
    // overwritten the plain one.
    SetCell(FCrossParamCells[B0][J], Row[Band]);
  }
}

void TParameterDerivation::DeriveCrossParameters() {
  const auto& Cross = FDefs.RoomAcouCrossParameterArray;
  for (std::size_t C = 0; C < Cross.size(); ++C) {
    // For any type but the formula type this is the value that the caller stored, or undefined. It
    // still goes into the variable, so formulas further down can build on computed values such as
    // a speech index.
    float& Value = FResults.CrossParameterResult[C];
    if (Cross[C].CrossParameterType == TCrossParameterType::cptFormula)
      Value = Evaluate(FCrossParser, FCrossFormulas[C]);
    SetCell(FCrossCells[C], Value);
  }
}

// ---- TestDeriveParams ----

namespace {

const char* const IllegalName = "\r\n  This name can not be passed - may contain illegal characters!";

// A formula without tabs, line breaks, blanks and no-break spaces.
std::string StripFormula(const std::string& S) {
  std::string R;
  R.reserve(S.size());
  for (std::size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '\t' || C == '\n' || C == '\r' || C == ' ') continue;
    // In UTF-8 a no-break space is the byte pair C2 A0. Both bytes must go together, and a C2
    // followed by anything else is kept, since it begins a different character.
    if (C == '\xC2' && I + 1 < S.size() && S[I + 1] == '\xA0') {
      ++I;
      continue;
    }
    R += C;
  }
  return R;
}

// The cell itself is dropped: the check needs to know only whether the parser accepts the name,
// and that later formulas can refer to it.
bool DefineOne(TMyCostumParser& P, const std::string& Name, long double Value = 1) {
  return Define(P, Name, Value) != nullptr;
}

// Where the check keeps its first finding.
struct TFinding {
  std::string& ErrorString;
  int& Table123;
  int& Line0123;

  // Returns false so that a check can record its finding and stop in one statement. Line is a
  // position counted from 0, while the message texts number the entries from 1.
  bool Fail(std::string Message, int Table, std::size_t Line) {
    ErrorString = std::move(Message);
    Table123 = Table;
    Line0123 = static_cast<int>(Line);
    return false;
  }
};

// Every energy interval's name with each of Suffixes.
bool CheckEnergyNames(TMyCostumParser& P, const TParametersDefinitions& Definitions,
                      const std::vector<std::string>& Suffixes, TFinding& Finding) {
  // Besides checking, this leaves the names defined in P for the formulas parsed later. The band
  // check passes a single empty suffix, the cross check the eight band suffixes.
  for (std::size_t K = 0; K < EnergyTypeCount; ++K) {
    const TEnergyArray& List = Definitions.Energy[K];
    for (std::size_t I = 0; I < List.size(); ++I)
      for (const std::string& Suffix : Suffixes)
        if (!DefineOne(P, List[I].Name + Suffix))
          return Finding.Fail(std::string(EnergyTypeName(static_cast<TEnergyType>(K))) +
                                  " energy name is invalid: " + List[I].Name + Suffix +
                                  IllegalName,
                              0, I);
  }
  return true;
}

// The names of a parameter list, then in list order each name and each formula of the formula
// type (stripped and stored back). All names come first, so that a formula may name a parameter
// later in the list. Kind: "frequency" or "cross".
template <typename TList, typename TType>
bool CheckNamesAndFormulas(TMyCostumParser& P, TList& List, TType FormulaType,
                           const std::string& Kind, int Table, TFinding& Finding) {
  // Refused names are only noted here and reported in the second pass, so the finding is the first
  // faulty entry in list order, whether its name or its formula is at fault.
  std::vector<bool> NameOk;
  for (const auto& Param : List) NameOk.push_back(DefineOne(P, Param.Name));
  std::string Capitalised = Kind;
  // Needs a Kind that starts with a lower-case ASCII letter: "cross" becomes "Cross".
  Capitalised[0] = static_cast<char>(Capitalised[0] - 'a' + 'A');
  for (std::size_t J = 0; J < List.size(); ++J) {
    auto& Param = List[J];
    const std::string Number = std::to_string(J + 1);
    if (!NameOk[J])
      return Finding.Fail(Capitalised + " parameter name number " + Number + ": \"" +
                              Param.Name + "\" is invalid!" + IllegalName,
                          Table, J);
    if (TypeOf(Param) != FormulaType) continue;
    Param.Formula = StripFormula(Param.Formula);
    // Cleared so that the message below carries only what this formula's parsing reports.
    P.ErrorString.clear();
    if (!P.ParseExpression(Param.Formula))
      return Finding.Fail("Error in " + Kind + " parameter formula number " + Number + ": " +
                              Param.Name + " = " + Param.Formula + "\n\r\n\r" + P.ErrorString,
                          Table, J);
  }
  return true;
}

}  // namespace

bool TestDeriveParams(TParametersDefinitions& Definitions, std::string& ErrorString,
                      int& Table123, int& Line0123) {
  ErrorString.clear();
  Table123 = Line0123 = 0;
  TFinding Finding{ErrorString, Table123, Line0123};
  // A new parser for every check, so that names from an earlier definition cannot make a formula
  // pass.
  TMyCostumParser P;
  DefineOne(P, "LN");
  DefineOne(P, "AW");
  DefineOne(P, "CW");
  DefineOne(P, "Arrival_early", Undefined);
  if (!CheckEnergyNames(P, Definitions, {""}, Finding)) return false;
  if (Definitions.RoomAcouParameterArray.empty())
    return Finding.Fail("No frequency parameters defined!", 1, 0);
  return CheckNamesAndFormulas(P, Definitions.RoomAcouParameterArray, TParameterType::ptFormula,
                               "frequency", 1, Finding);
}

bool TestDeriveParams(TTelvoParametersDefinitions& Definitions, std::string& ErrorString,
                      int& Table123, int& Line0123) {
  // The cast selects the overload for the base type; without it the call would resolve to this
  // function again and never end. It also strips the frequency formulas and sets the finding to
  // its initial state.
  if (!TestDeriveParams(static_cast<TParametersDefinitions&>(Definitions), ErrorString, Table123,
                        Line0123))
    return false;
  if (Definitions.RoomAcouCrossParameterArray.empty()) return true;
  TFinding Finding{ErrorString, Table123, Line0123};
  // A second parser, because cross formulas see the intervals and frequency parameters only under
  // their band names, as in DefineVariables. The plain names from the first check must not be
  // known here.
  TMyCostumParser P;
  std::vector<std::string> Suffixes;
  for (int B = 1; B <= BandCount; ++B) Suffixes.push_back(BandSuffix(B));
  if (!CheckEnergyNames(P, Definitions, Suffixes, Finding)) return false;
  const auto& Params = Definitions.RoomAcouParameterArray;
  for (int B = 1; B <= BandCount; ++B) {
    const std::string Suffix = BandSuffix(B);
    DefineOne(P, "AW" + Suffix, AWeightingTable[B]);
    DefineOne(P, "CW" + Suffix, CWeightingTable[B]);
    DefineOne(P, "NL" + Suffix);
    for (std::size_t J = 0; J < Params.size(); ++J)
      if (!DefineOne(P, Params[J].Name + Suffix))
        return Finding.Fail("Error in cross parameter name number " + std::to_string(J + 1) +
                                ": " + Params[J].Name + " = " + Params[J].Name + IllegalName,
                            2, J);
  }
  return CheckNamesAndFormulas(P, Definitions.RoomAcouCrossParameterArray,
                               TCrossParameterType::cptFormula, "cross", 2, Finding);
}

// Index is a result row, as in IndexT30, not a position in the parameter list. The sign is tested
// before the cast, which would turn -1 into a huge unsigned number.
TSFreqArr* TParameterDerivation::FreqSlot(int Index) {
  return Index >= 0 && static_cast<std::size_t>(Index) < FResults.FreqParameterResult.size()
             ? &FResults.FreqParameterResult[static_cast<std::size_t>(Index)]
             : nullptr;
}

const TSFreqArr* TParameterDerivation::FreqSlot(int Index) const {
  return const_cast<TParameterDerivation*>(this)->FreqSlot(Index);
}

// Takes a list position, since each cross parameter has exactly one value.
float* TParameterDerivation::CrossSlot(int Index) {
  return Index >= 0 && static_cast<std::size_t>(Index) < FResults.CrossParameterResult.size()
             ? &FResults.CrossParameterResult[static_cast<std::size_t>(Index)]
             : nullptr;
}

}  // namespace telvo
