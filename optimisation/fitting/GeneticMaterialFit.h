#pragma once
// Genetic fitting of the octave-band absorption of a room's materials to measured parameters (or
// the room's targets). Each ticked band has its own genetic-algorithm engine; each material with
// a search range above 0 % is one 24-bit integer gene that its band's engine evolves between the
// material's limits. Every evaluation of a candidate is one pass of a multiple-job study: the
// caller asks BeginPass for the candidate's material rows, runs the pass with them and hands back
// the pass's per-band errors (PassErrorReady, then PassNormReady). The first pass after Start
// evaluates the room's own materials ("Orig. Fitness"). The best coefficients found go into the
// table's band columns.
//
// One seed (0: from the clock) seeds band j's engine with MixSeed(seed, j), so that a seeded
// fitting gives the same coefficients whatever the number of threads of the passes.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "optimisation/GeneticAlgorithm.h"
#include "optimisation/fitting/GeneticMaterialTable.h"

namespace telvo {

enum class TGeneCrossover : uint8_t { gcGeneExchange, gcVectorMixing };
enum class TBandEvaluation : uint8_t { beIndividualBands, beBroadBandScaling };

struct TGeneticFitSettings {
  TGeneCrossover Crossover = TGeneCrossover::gcGeneExchange;
  TBandEvaluation BandEvaluation = TBandEvaluation::beIndividualBands;
  TGASelectionMethod SelectionMethod = TGASelectionMethod::smElitist;
  int32_t IndividualsPerMaterial = 2;
  int32_t TotalMinimumIndividuals = 20;
  double CrossoverPercent = 98;
  double InversionPercent = 10;
  double MutationPercent = 1;
  double ElitistPercent = 50;
  uint32_t Seed = 0;  // 0: from the clock
};

// A point of the error chart: band, value and its label "generation/individual".
struct TErrorPoint {
  int Band = 0;
  double Value = 0;
  std::string Label;
};

class TGeneticMaterialFit {
 public:
  static constexpr int32_t Bits = 24;
  static constexpr int32_t BitRange = 1 << Bits;
  static constexpr int SelectedBand = 5;  // 1000 Hz: the band "Broad band scaling" reads

  explicit TGeneticMaterialFit(TGeneticMaterialTable& ATable) : Table(ATable) {}

  TGeneticFitSettings Settings;

  // The population for the current table and settings.
  int32_t PopulationSize() const;
  // Builds the engines from the table: the starting coefficients, the limits, the genes. The
  // room's current material rows (RoomAbsorption) are what every material without a gene and
  // every unticked band keeps. False, with Message, when the fitting cannot start: no band
  // ticked, no material with a search range, or "Broad band scaling" without 1000 Hz.
  bool Start(const std::vector<TSFreqArr>& RoomAbsorption, std::string& Message);
  bool Started() const { return FStarted; }

  // The material rows of the next pass: empty for the preliminary pass (the room's own rows).
  std::vector<TSFreqArr> BeginPass();
  void PassErrorReady(const TFreqArr& AverageError);
  void PassNormReady(const TFreqArr& Norm);

  // The candidate rows of individual Individual (for callers that look at it).
  std::vector<TSFreqArr> CandidateRows(int32_t Individual) const;

  bool RunPreliminary = false;
  int32_t Generation = 0;
  int32_t IndividualCounter = 0;
  int32_t NUM_ACTIVE_MATERIALS = 0;
  int32_t INITIAL_POPULATION_SIZE = 0;
  std::vector<int32_t> MaterialIndexes;  // the material of each gene
  std::vector<bool> MaterialStatus;      // the material has a gene
  std::vector<TSFreqArr> absMin, absMax, absResol;
  std::array<bool, 9> BandStatus{};
  std::array<float, 9> OriginalFitnessBand{};  // NaN: none yet
  std::array<float, 9> BestFitnessBand{};
  std::array<std::chrono::steady_clock::time_point, 9> LastErrorDecreaseTime{};
  // The points the last pass added to the error chart.
  std::vector<TErrorPoint> NewPoints;
  // The rows shown as "Current Abs. Coeff.": those of the pass in work or last done.
  std::vector<TSFreqArr> CurrentRows;

  // Seconds since band j last improved.
  double SecondsSinceImprovement(int j) const;
  TVxGeneticAlgorithm* Engine(int j) const { return FEngines[static_cast<std::size_t>(j)].get(); }

 private:
  double GeneValue(int j, int32_t Individual, int32_t k) const;
  void VectorMixingCrossover(TVxCustomGeneticAlgorithm& Sender, TVxGAIndividual& Parent1,
                             TVxGAIndividual& Parent2, TVxGAIndividual& Child,
                             int32_t& CrossoverBit, bool& DoCrossover);
  // The broad-band value of band j of material m at the 1000 Hz trial value t.
  float BroadBandValue(int32_t m, int j, float t, bool Clamp) const;

  TGeneticMaterialTable& Table;
  bool FStarted = false;
  std::vector<TSFreqArr> FRoomAbsorption;
  std::array<std::unique_ptr<TVxGeneticAlgorithm>, 9> FEngines;
  std::vector<TFreqArr> FitnessArray;  // per individual
  std::vector<double> AverageFitness;  // per individual
  int32_t IndividualEvalCounter = 0;
  int CurrentFittnesBand = 0;
};

}  // namespace telvo
