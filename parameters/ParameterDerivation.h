#pragma once
// Turns one receiver's response into the values of every defined parameter. A simulated response
// comes in as single arrivals (band energies, time after the direct sound, incident direction), a
// sampled impulse response band by band as sample vectors that are band-filtered here. The caller
// stores the decay-based values (reverberation times, echo criterion, speech indexes, arrival
// time, reflection density, the boolean facts) at the rows that the derivation publishes; then
// DeriveParameters evaluates the band formulas and DeriveCrossParameters the wide-band ones.
//
// A TParameterDerivation reads its TTelvoParametersDefinitions (made in a calculate state) and
// never changes it, so one definition object may serve every worker thread. Each thread keeps its
// own derivation object for all the receivers it handles: the formulas are compiled once, when
// the object is made, and AllocForCalc starts every receiver from the same clean state, so the
// results do not depend on which thread handled which receiver before. Nothing here shows a
// message; TestDeriveParams returns its finding for the caller to show.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ParameterDefinitions.h"

namespace telvo {

// The microphone of a sampled response (the wave object's receiver type).
enum TMicroPhoneReceiver : uint8_t;

// A value that is not defined: not derived, a formula that failed, no data.
constexpr float UndefinedResult = -std::numeric_limits<float>::infinity();

// ---- Results of one receiver ----

// One row of band values 63 .. 8000 Hz per result row of the frequency parameters.
using TFreqParameterResult = std::vector<TSFreqArr>;
// One value per cross parameter, in list order.
using TCrossParameterResult = std::vector<float>;
// One fact per boolean parameter, in list order.
using TBooleanParameterResult = std::vector<bool>;

struct TParserResults {
  TFreqParameterResult FreqParameterResult;
  TCrossParameterResult CrossParameterResult;
  TBooleanParameterResult BooleanParameterResult;
};
using PParserResults = TParserResults*;
// One record per receiver of a multi-point or grid run.
using TParserResultsArr = std::vector<TParserResults>;
using TParserResultsArrOfArr = std::vector<TParserResultsArr>;

// The records of a job's receivers with their statistics, as the results window keeps them.
struct TParamDataAndStatistics {
  TParserResultsArr ParserResultsArr;
  TParserResults MinParserResults;
  TParserResults AvrParserResults;
  TParserResults MaxParserResults;
  TParserResults StdDevParserResults;
};

// Whether a parameter of this type has a second result row, its decay non-linearity, in the
// extended calculation layout.
bool IsReverberationType(TParameterType T);

// The first result row of every frequency parameter in the calculate layout of State, plus one
// last entry: the number of rows. In the extended layout each reverberation-type parameter has
// two rows (the time and its non-linearity in per mille), every other parameter one.
std::vector<int32_t> CalcFreqParamOffSetsOf(const TParametersDefinitions& Definitions,
                                            bool Extended);

// ---- Derivation ----

class TParameterDerivation {
 public:
  // Definitions must be in a calculate state (its time breakpoints built) and must outlive this
  // object; it is only read. Raises std::invalid_argument for any other state.
  explicit TParameterDerivation(const TTelvoParametersDefinitions& Definitions);
  TParameterDerivation(const TParameterDerivation&) = delete;
  TParameterDerivation& operator=(const TParameterDerivation&) = delete;

  // Starts a receiver: empties the energy bins and sums, sets every result to undefined (the
  // booleans to False) and every formula variable to undefined. Called by the constructor.
  void AllocForCalc();

  // One arrival of energy Energy[FirstBand..LastBand] at TimeReDirect seconds after the direct
  // sound from the unit direction IncDirection (receiver frame). Allocates nothing.
  void AddEnergy(const TSFreqArr& Energy, float TimeReDirect, const TPt3D& IncDirection,
                 int FirstBand, int LastBand);

  // The same booking band by band, for arrivals booked apart from the derivation: where an
  // arrival falls in the energy bins (PlaceArrival, on any thread), each band's arrivals added in
  // booking order into sums of the band's own (AddBandCells, a task per band), and at the end
  // those sums added to the derivation's (AddBandSums). Every sum then holds exactly what
  // AddEnergy gives arrival after arrival, when nothing else was added to the band meanwhile.
  struct TArrivalCells {
    std::array<uint32_t, EnergyTypeCount> Row{};  // per kind: the cell of band b is Row + b - 1
    std::array<float, EnergyTypeCount> Weight{};
  };
  struct TBandSums {
    std::vector<double> Cells;
    double Total = 0, TimesTime = 0;
  };
  void PlaceArrival(float TimeReDirect, const TPt3D& IncDirection, TArrivalCells& Cells) const;
  TBandSums NewBandSums() const { return {std::vector<double>(FCells.size(), 0.0), 0, 0}; }
  // An arrival's energy in band Band (1..8) into the band's bins; the caller adds Energy to Total
  // and TimeReDirect x Energy (in double precision) to TimesTime.
  static void AddBandCells(TBandSums& Sums, int Band, float Energy, const TArrivalCells& Cells) {
    double* const Cell = Sums.Cells.data() + (Band - 1);
    for (std::size_t K = 0; K < EnergyTypeCount; ++K)
      Cell[Cells.Row[K]] += Energy * Cells.Weight[K];
  }
  void AddBandSums(int Band, const TBandSums& Sums);

  // Centre-time sums of one band of a sampled response: SqrOmniImpulseResponse holds squared
  // omni samples, time zero at sample TimeOffSetSamples.
  void CalculateGravity(std::span<const float> SqrOmniImpulseResponse, int TimeOffSetSamples,
                        int Band, float TimeStepInSeconds);

  // Fills the energy bins of one band from sampled channels (one vector per channel, all at the
  // rate 1 / TimeStepInSeconds). TimeOffSet: seconds from the first sample to time zero of the
  // intervals; samples from LastValidSample on are not used. PreTimeOffSet has no effect. The
  // kinds that no channel feeds become undefined in this band.
  void AddImpulseResponse(int Band, float TimeStepInSeconds,
                          std::span<const std::vector<double>> ReSampsSrc, int NSamples,
                          float PreTimeOffSet, float TimeOffSet, int LastValidSample,
                          const TFreqArr& pressureGainFactors,
                          const TFreqArr& pressureGainFactorsFig8,
                          const TSFreqArr& RampStepPerSample, bool CorrectForAirAbs,
                          TMicroPhoneReceiver ReceiverType);

  // Band BandNo (1..8) of the first row of frequency parameter ParamCounter := Value; the
  // reverberation variant also sets the second row (the non-linearity) in the extended layout.
  // Raise std::out_of_range for a parameter or band that does not exist.
  void InsertValue(int ParamCounter, int BandNo, float Value);
  void InsertReverberationValue(int ParamCounter, int BandNo, float Value, float NonLinPar);

  // Derives the frequency parameters of band Band (1..8). MissingEnergy: the omni energy that a
  // response cut at ResponseLength lacks; NoiseLevels: background noise (dB); PathResolution and
  // ShortestTime in seconds. SourceIsOmni must be True only when the job's active sources are
  // exactly one omni point source, of power PowerThisSource (dB): only then are the strength
  // values (G, G_early, G_late, Lj) defined.
  void DeriveParameters(const TFreqArr& MissingEnergy, const TFreqArr& NoiseLevels,
                        const TSFreqArr& ResponseLength, float PathResolution, float ShortestTime,
                        int Band, bool SourceIsOmni, const TFreqArr& PowerThisSource);
  // Derives the cross parameters, after DeriveParameters for every band and after the caller
  // has stored the computed cross values.
  void DeriveCrossParameters();

  // The results of the current receiver, in the calculate layout; the caller may write the
  // values it computes at the Index rows and positions below.
  TParserResults& ParserResults() { return FResults; }
  const TParserResults& ParserResults() const { return FResults; }
  // The frequency row (cross value) at Index of those results; nullptr for an index the layout
  // does not have (a parameter the set leaves out has index -1).
  TSFreqArr* FreqSlot(int Index);
  const TSFreqArr* FreqSlot(int Index) const;
  float* CrossSlot(int Index);
  const std::vector<int32_t>& CalcFreqParamOffSets() const { return FOffSets; }
  bool Extended() const { return FExtended; }

  // The energy of bin Bin (between breakpoints Bin and Bin + 1 of the kind) in band Band.
  double BinEnergy(TEnergyType Kind, int Bin, int Band) const;
  // The omni energy and the omni energy x time (s) summed over the whole response, per band.
  const TFreqArr& EnergyTotal() const { return FEnergyTotal; }
  const TFreqArr& EnergyTimesTime() const { return FEnergyTimesTime; }

  // Result rows of the last frequency parameter of each type; -1 when there is none.
  int IndexT30 = -1, IndexSPL = -1, IndexG = -1, IndexG_early = -1, IndexG_late = -1,
      IndexLj = -1, IndexMTInoMasking = -1, IndexMTIMasking = -1, IndexDietsch = -1;
  // Positions of the last cross parameter of each type; -1 when there is none.
  int IndexSTI = -1, IndexSTIFemale = -1, IndexSTIMale = -1, IndexSTIPA = -1, IndexRASTI = -1,
      IndexSTIexp = -1, IndexReflectionDensity = -1, IndexArrivalDirect = -1;
  // Positions of the boolean parameter of each type; set in the extended layout only, else -1.
  int IndexDirectSoundFound = -1, IndexDiffractedSoundFound = -1,
      IndexDecayCorrectionForAllBands = -1;

 private:
  // A formula compiled once; the evaluator keeps its compiled form, so that setting the text
  // again costs a look-up instead of a compile.
  struct TFormula {
    std::string Text;
    bool Compiled = false;
  };
  // Energy kinds that share the same breakpoints share their bin look-up, and their bins lie
  // side by side in FCells: per bin of the group, per kind of the group, a value per band.
  struct TBinGroup {
    std::vector<float> Times;
    std::vector<int> Kinds;
    std::size_t BinStride = 0;  // the cells of one bin of the group
    bool Ascending = false;     // Times never decrease: the bin is a count
  };
  // Where a kind's cells lie in FCells: cell (Bin, Band) is at First + Bin * BinStride +
  // Band - 1.
  struct TKindCells {
    std::size_t First = 0, BinStride = 0, Bins = 0, Group = 0;
  };

  static int BinOf(const std::vector<float>& Times, float T);
  static int BinOf(const TBinGroup& G, float T);
  double& Cell(std::size_t Kind, std::size_t Bin, int Band) {
    const TKindCells& C = FKindCells[Kind];
    return FCells[C.First + Bin * C.BinStride + static_cast<std::size_t>(Band - 1)];
  }
  void SetIndexes();
  void DefineVariables();
  float Evaluate(TMyCostumParser& P, const TFormula& F);
  std::vector<TFormula> CompileAll(TMyCostumParser& P, const std::vector<std::string>& Texts);
  void SetCell(PParserFloat Cell, long double Value) {
    if (Cell != nullptr) Cell->Val = Value;
  }

  const TTelvoParametersDefinitions& FDefs;
  bool FExtended = false;
  std::vector<int32_t> FOffSets;
  TParserResults FResults;

  // The energy bins of every kind: per kind one bin per breakpoint (the last one stays empty),
  // each with a value per band; laid out by bin group (TBinGroup).
  std::vector<double> FCells;
  std::array<TKindCells, EnergyTypeCount> FKindCells{};
  TFreqArr FEnergyTotal{};
  TFreqArr FEnergyTimesTime{};
  std::vector<TBinGroup> FBinGroups;

  TMyCostumParser FParser;       // per band
  TMyCostumParser FCrossParser;  // per receiver
  std::vector<TFormula> FFreqFormulas;   // per frequency parameter (empty text: not a formula)
  std::vector<TFormula> FCrossFormulas;  // per cross parameter

  // Cells of the variables, so that a band's values are set without looking names up. Null for
  // a name that the evaluator refused.
  PParserFloat FLN = nullptr, FAW = nullptr, FCW = nullptr, FGOffset = nullptr;
  std::array<std::vector<PParserFloat>, EnergyTypeCount> FEnergyCells;
  std::vector<PParserFloat> FParamCells;
  // Per band 1..8 (index 0..7).
  std::array<PParserFloat, 8> FNLCells{};
  std::array<std::array<std::vector<PParserFloat>, EnergyTypeCount>, 8> FCrossEnergyCells;
  std::array<std::vector<PParserFloat>, 8> FCrossParamCells;
  std::vector<PParserFloat> FCrossCells;
  // Every cell that a receiver changes, to start the next one from undefined.
  std::vector<PParserFloat> FReceiverCells;
};

// ---- Checking a definition ----

// Checks the names and formulas of the energy intervals and frequency parameters. Stops at the
// first problem: False, its message in ErrorString, the list in Table123 (0 energy intervals,
// 1 frequency parameters, 2 cross parameters) and the entry in Line0123. Formulas of type
// Formula lose their blanks and line breaks (the stripped text is stored back).
bool TestDeriveParams(TParametersDefinitions& Definitions, std::string& ErrorString,
                      int& Table123, int& Line0123);
// As above, then the cross parameters, with the band names of the intervals and the frequency
// parameters that cross formulas see.
bool TestDeriveParams(TTelvoParametersDefinitions& Definitions, std::string& ErrorString,
                      int& Table123, int& Line0123);

}  // namespace telvo
