/*
 * Turns pass results into bred generations of absorption candidates and writes the best
 * coefficients found into the table. Start copies the table's edited coefficients, derives the
 * limits and builds the engines. After that, each pass runs BeginPass, PassErrorReady and
 * PassNormReady in that order. IndividualCounter ties the three together: PassErrorReady still
 * reads the genes of the individual it points at, while PassNormReady advances it and, at the end
 * of a generation, breeds those genes away. The engines fetch fitness through a callback, so the
 * band and evaluation counter it reads must be set before each evaluation.
 */
#include "optimisation/fitting/GeneticMaterialFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/Random.h"

namespace telvo {

namespace {

constexpr float NoValue = std::numeric_limits<float>::quiet_NaN();

// NaN and infinity both count as no value, so a band without a usable error neither becomes a best
// nor reaches the chart.
bool HasValue(double V) { return std::isfinite(V); }

}  // namespace

// Grows with the number of materials that have a search range, but never falls below the
// configured minimum. With the default settings 3 such materials ask for 6 individuals and get 20,
// while 15 ask for 30 and get 30.
int32_t TGeneticMaterialFit::PopulationSize() const {
  int32_t Genes = 0;
  for (const int32_t R : Table.SearchRange) Genes += R > 0 ? 1 : 0;
  const auto Size = static_cast<int32_t>(std::lround(
      static_cast<double>(Genes) * static_cast<double>(Settings.IndividualsPerMaterial)));
  return std::max(Size, Settings.TotalMinimumIndividuals);
}

bool TGeneticMaterialFit::Start(const std::vector<TSFreqArr>& RoomAbsorption,
                                std::string& Message) {
  bool AnyBand = false;
  for (int j = 1; j <= 8; ++j) AnyBand = AnyBand || Table.BandTicked[static_cast<std::size_t>(j)];
  if (!AnyBand) {
    Message = "No frequency band is ticked for fitting: tick the heading of at least one band.";
    return false;
  }
  // The broad-band scaling follows the 1000 Hz engine alone, which exists only when it is ticked.
  if (Settings.BandEvaluation == TBandEvaluation::beBroadBandScaling &&
      !Table.BandTicked[SelectedBand]) {
    Message = "Broad band scaling follows the 1000 Hz band: tick 1000 Hz to use it.";
    return false;
  }
  const int32_t n = Table.NUM_MATERIALS();
  MaterialIndexes.clear();
  MaterialStatus.assign(static_cast<std::size_t>(n), false);
  absMin.assign(static_cast<std::size_t>(n), TSFreqArr{});
  absMax.assign(static_cast<std::size_t>(n), TSFreqArr{});
  absResol.assign(static_cast<std::size_t>(n), TSFreqArr{});
  // AbsorptionLimits below reads MaterialsEdited, so this copy has to come before the loop over
  // the materials.
  Table.MaterialsEdited = Table.Bands;  // the user's edits count from here
  for (int j = 1; j <= 8; ++j) BandStatus[static_cast<std::size_t>(j)] = Table.BandTicked[static_cast<std::size_t>(j)];
  for (int32_t m = 0; m < n; ++m) {
    const std::size_t u = static_cast<std::size_t>(m);
    if (Table.SearchRange[u] <= 0) continue;
    MaterialStatus[u] = true;
    // The position in this list is the gene number in each engine, so gene k means the same
    // material in all bands.
    MaterialIndexes.push_back(m);
    Table.AbsorptionLimits(m, absMin[u], absMax[u],
                           static_cast<float>(Table.SearchRange[u]) / 100.0f);
    for (int j = 1; j <= 8; ++j)
      if (BandStatus[static_cast<std::size_t>(j)]) {
        // One gene step: gene 0 stands for the lower limit and gene BitRange for the upper one.
        // With limits 0.1 and 0.3, a gene of 8388608 (half of BitRange) stands for 0.2.
        absResol[u][j] = (absMax[u][j] - absMin[u][j]) / static_cast<float>(BitRange);
        Table.MaterialList[u].BestAbsSoFar[j] = Table.MaterialsEdited[u][j];
      }
  }
  if (MaterialIndexes.empty()) {
    Message = "No material has a search range above 0 %: nothing to fit.";
    return false;
  }
  NUM_ACTIVE_MATERIALS = static_cast<int32_t>(MaterialIndexes.size());
  INITIAL_POPULATION_SIZE = PopulationSize();
  FitnessArray.assign(static_cast<std::size_t>(INITIAL_POPULATION_SIZE), TFreqArr{});
  AverageFitness.assign(static_cast<std::size_t>(INITIAL_POPULATION_SIZE), 0.0);
  // Candidates start from this copy, so one candidate's values cannot leak into the next.
  FRoomAbsorption = RoomAbsorption;
  CurrentRows = RoomAbsorption;

  uint32_t Seed = Settings.Seed;
  // Setting the lowest bit keeps a seed drawn from the clock from being 0.
  if (Seed == 0)
    Seed = static_cast<uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count() | 1);
  for (int j = 1; j <= 8; ++j) {
    auto& E = FEngines[static_cast<std::size_t>(j)];
    // Bands that are not ticked keep a null engine, which PassNormReady skips and GeneValue must
    // not be asked for.
    E.reset();
    // Starting at infinity makes the first finite error of a band count as an improvement.
    BestFitnessBand[static_cast<std::size_t>(j)] = std::numeric_limits<float>::infinity();
    OriginalFitnessBand[static_cast<std::size_t>(j)] = NoValue;
    LastErrorDecreaseTime[static_cast<std::size_t>(j)] = std::chrono::steady_clock::now();
    if (!BandStatus[static_cast<std::size_t>(j)]) continue;
    E = std::make_unique<TVxGeneticAlgorithm>(MixSeed(Seed, static_cast<uint64_t>(j)));
    E->SetCrossoverProbability(Settings.CrossoverPercent / 100);
    E->SetInversionProbability(Settings.InversionPercent / 100);
    E->FitnessMethod = Settings.SelectionMethod == TGASelectionMethod::smRoulette
                           ? TGAFitnessMethod::fmMaximize
                           : TGAFitnessMethod::fmMinimize;
    if (Settings.Crossover == TGeneCrossover::gcVectorMixing)
      E->OnCrossover = [this](TVxCustomGeneticAlgorithm& S, TVxGAIndividual& P1,
                              TVxGAIndividual& P2, TVxGAIndividual& C, int32_t& Bit, bool& Do) {
        VectorMixingCrossover(S, P1, P2, C, Bit, Do);
      };
    // The callback receives no index, so it counts its own calls to find the individual, which
    // relies on the engine asking in population order. A call beyond the population throws from
    // at(). The lambda holds this pointer, so the object must not move while its engines live.
    E->OnEvaluateFitness = [this](TVxCustomGeneticAlgorithm&, TVxGAIndividual&, TGAFitness& F) {
      const std::size_t i = static_cast<std::size_t>(IndividualEvalCounter++);
      F = Settings.BandEvaluation == TBandEvaluation::beBroadBandScaling
              ? AverageFitness.at(i)
              : FitnessArray.at(i)[CurrentFittnesBand];
    };
    E->SetInitialPopulation(INITIAL_POPULATION_SIZE);
    E->SetElitistPct(Settings.ElitistPercent / 100);
    E->SetSelectionMethod(Settings.SelectionMethod);
    E->Genes().Clear();
    for (int32_t k = 0; k < NUM_ACTIVE_MATERIALS; ++k) {
      TVxGAGene& G = E->Genes().Add();
      G.SetGeneType(TGeneType::gtInteger);
      G.SetName("Col " + std::to_string(k));
      G.SetSize(Bits);
      G.SetPreserveSignBit(false);
      G.SetMinValue(0);
      G.SetMaxValue(BitRange);
    }
    E->Initialize();
    E->FitnessCutoff = 0;
    E->SetMutationProbability(Settings.MutationPercent * 2 / std::max(1, E->GeneSize()));
  }
  Generation = 0;
  IndividualCounter = 0;
  IndividualEvalCounter = 0;
  RunPreliminary = true;
  FStarted = true;
  return true;
}

// Band j must have an engine, since the pointer is dereferenced unchecked. For broad band scaling,
// Start ensures this by refusing to run without SelectedBand.
double TGeneticMaterialFit::GeneValue(int j, int32_t Individual, int32_t k) const {
  const TVxGeneticAlgorithm& E = *FEngines[static_cast<std::size_t>(j)];
  const int32_t m = MaterialIndexes[static_cast<std::size_t>(k)];
  const std::size_t u = static_cast<std::size_t>(m);
  // The absorption of gene k of band j; the resolution is that of the band read.
  return static_cast<double>(E.Genes().Items(k).AsInteger(Individual)) * absResol[u][j] +
         absMin[u][j];
}

// Moves band j by the same fraction of its own span as t moves the 1000 Hz band. If 1000 Hz was
// edited to 0.4 with lower limit 0.2, t = 0.3 is half way down, so a band at 0.2 with lower limit
// 0.1 goes to 0.15.
float TGeneticMaterialFit::BroadBandValue(int32_t m, int j, float t, bool Clamp) const {
  const std::size_t u = static_cast<std::size_t>(m);
  const float o = Table.MaterialsEdited[u][SelectedBand];
  const float e = Table.MaterialsEdited[u][j];
  if (t < o) {
    // Gene 0 already gives the lower limit, so t below o means that limit lies below o too, and
    // the divisor is not 0.
    const float Change = std::fabs(o - t) / std::fabs(absMin[u][SelectedBand] - o);
    const float V = e - std::fabs(absMin[u][j] - e) * Change;
    return Clamp ? std::max(V, absMin[u][j]) : V;
  }
  const float Span = std::fabs(absMax[u][SelectedBand] - o);
  // The span is 0 when the edited value already sits at its upper limit, for example at 1; the
  // band then keeps its edited value.
  const float Change = Span > 0 ? std::fabs(t - o) / Span : 0.0f;
  const float V = e + std::fabs(absMax[u][j] - e) * Change;
  return Clamp ? std::min(V, absMax[u][j]) : V;
}

std::vector<TSFreqArr> TGeneticMaterialFit::CandidateRows(int32_t Individual) const {
  std::vector<TSFreqArr> Rows = FRoomAbsorption;
  for (int32_t k = 0; k < NUM_ACTIVE_MATERIALS; ++k) {
    const int32_t m = MaterialIndexes[static_cast<std::size_t>(k)];
    const std::size_t u = static_cast<std::size_t>(m);
    // The room may have fewer rows than the table has materials; a gene without a row changes
    // nothing.
    if (u >= Rows.size()) continue;
    if (Settings.BandEvaluation == TBandEvaluation::beBroadBandScaling) {
      const auto t = static_cast<float>(GeneValue(SelectedBand, Individual, k));
      // Broad band scaling overwrites all eight bands, ticked or not, from the single 1000 Hz
      // gene.
      for (int j = 1; j <= 8; ++j) Rows[u][j] = BroadBandValue(m, j, t, true);
      continue;
    }
    for (int j = 1; j <= 8; ++j) {
      if (!BandStatus[static_cast<std::size_t>(j)]) continue;
      Rows[u][j] = std::clamp(static_cast<float>(GeneValue(j, Individual, k)), absMin[u][j],
                              absMax[u][j]);
    }
  }
  return Rows;
}

// Does not advance anything: calling it again before PassNormReady gives the same candidate.
std::vector<TSFreqArr> TGeneticMaterialFit::BeginPass() {
  if (!FStarted || RunPreliminary) {
    CurrentRows = FRoomAbsorption;
    return {};
  }
  CurrentRows = CandidateRows(IndividualCounter);
  return CurrentRows;
}

// Start sets the time for each band, so a band that has not improved yet counts from the start of
// the fitting.
double TGeneticMaterialFit::SecondsSinceImprovement(int j) const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                       LastErrorDecreaseTime[static_cast<std::size_t>(j)])
      .count();
}

// Must run before PassNormReady for the same pass, which clears RunPreliminary and moves on to the
// next individual. The preliminary pass only records the original errors; it sets no best value
// and adds no chart point.
void TGeneticMaterialFit::PassErrorReady(const TFreqArr& AverageError) {
  NewPoints.clear();
  if (RunPreliminary) {
    for (int j = 1; j <= 8; ++j)
      if (BandStatus[static_cast<std::size_t>(j)] && HasValue(AverageError[j]))
        OriginalFitnessBand[static_cast<std::size_t>(j)] = static_cast<float>(AverageError[j]);
    return;
  }
  const std::string Label =
      std::to_string(Generation) + "/" + std::to_string(IndividualCounter + 1);
  const bool Broad = Settings.BandEvaluation == TBandEvaluation::beBroadBandScaling;
  bool Update = false;
  for (int j = 1; j <= 8; ++j) {
    const std::size_t b = static_cast<std::size_t>(j);
    const double v = AverageError[j];
    if (!HasValue(v) || (!Broad && !BandStatus[b])) continue;
    NewPoints.push_back({j, v, Label});
    if (v < BestFitnessBand[b]) {
      BestFitnessBand[b] = static_cast<float>(v);
      LastErrorDecreaseTime[b] = std::chrono::steady_clock::now();
      if (Broad) {
        // One improved band is enough to take over the whole candidate, because all its bands hang
        // on one gene per material. The rows are written once, after the loop.
        Update = true;
        continue;
      }
      for (int32_t k = 0; k < NUM_ACTIVE_MATERIALS; ++k) {
        const std::size_t u = static_cast<std::size_t>(MaterialIndexes[static_cast<std::size_t>(k)]);
        const auto Best = static_cast<float>(GeneValue(j, IndividualCounter, k));
        Table.MaterialList[u].BestAbsSoFar[j] = Best;
        // Writing the best into Bands does not shift the search, since the limits and the scaling
        // rest on MaterialsEdited as copied by Start.
        Table.Bands[u][j] = Best;
      }
    }
  }
  if (Update)
    for (int32_t k = 0; k < NUM_ACTIVE_MATERIALS; ++k) {
      const int32_t m = MaterialIndexes[static_cast<std::size_t>(k)];
      const auto t = static_cast<float>(GeneValue(SelectedBand, IndividualCounter, k));
      for (int j = 1; j <= 8; ++j) {
        // The stored best is the unclamped value, whereas the candidate rows of the pass were
        // clamped to the limits.
        const float Best = BroadBandValue(m, j, t, false);
        Table.MaterialList[static_cast<std::size_t>(m)].BestAbsSoFar[j] = Best;
        Table.Bands[static_cast<std::size_t>(m)][j] = Best;
      }
    }
}

void TGeneticMaterialFit::PassNormReady(const TFreqArr& Norm) {
  if (RunPreliminary) {
    // The preliminary pass is no member of the population: the next pass is individual 0.
    RunPreliminary = false;
    return;
  }
  const std::size_t i = static_cast<std::size_t>(IndividualCounter);
  for (int j = 1; j <= 8; ++j)
    if (BandStatus[static_cast<std::size_t>(j)] && HasValue(Norm[j])) FitnessArray[i][j] = Norm[j];
  if (Settings.BandEvaluation == TBandEvaluation::beBroadBandScaling) {
    double Sum = 0;
    for (int j = 1; j <= 8; ++j) Sum += FitnessArray[i][j];
    // Bands that are not ticked hold the same starting value for each individual, so neither they
    // nor the fixed divisor 8 change the order of the individuals.
    AverageFitness[i] = Sum / 8;
  }
  // With a population of 20, the first 19 passes return here and the twentieth goes on to breed.
  if (++IndividualCounter < INITIAL_POPULATION_SIZE) return;

  // A generation is complete: every band's engine takes its fitness and breeds the next one.
  for (int j = 1; j <= 8; ++j) {
    TVxGeneticAlgorithm* E = FEngines[static_cast<std::size_t>(j)].get();
    if (!E) continue;
    if (Settings.SelectionMethod == TGASelectionMethod::smRoulette) {
      // Rank fitness: the smallest error gets the largest value (ties keep their order).
      std::vector<std::size_t> Order(FitnessArray.size());
      std::iota(Order.begin(), Order.end(), std::size_t{0});
      std::stable_sort(Order.begin(), Order.end(), [&](std::size_t a, std::size_t b) {
        return FitnessArray[a][j] < FitnessArray[b][j];
      });
      // Errors 0.3, 0.1, 0.4, 0.2 in a population of 4 become 2, 4, 1, 3. Overwriting in place
      // works because the order is already fixed and only column j changes.
      for (std::size_t Rank = 0; Rank < Order.size(); ++Rank)
        FitnessArray[Order[Rank]][j] = static_cast<double>(INITIAL_POPULATION_SIZE) -
                                       static_cast<double>(Rank);
    }
    // The fitness callback reads both of these, so they are set before EvaluateFitness.
    CurrentFittnesBand = j;
    IndividualEvalCounter = 0;
    E->EvaluateFitness();
    E->Evolve();
    IndividualEvalCounter = 0;
  }
  ++Generation;
  IndividualCounter = 0;
}

// Builds the child as a weighted mean of its parents, with one random weight shared by all genes.
// With r = 0.25, parent genes 100 and 200 give 175.
void TGeneticMaterialFit::VectorMixingCrossover(TVxCustomGeneticAlgorithm& Sender,
                                                TVxGAIndividual& Parent1,
                                                TVxGAIndividual& Parent2, TVxGAIndividual& Child,
                                                int32_t& /*CrossoverBit*/, bool& DoCrossover) {
  const double r = Sender.RandomReal();
  const TVxGAGenes& G = Sender.Genes();
  for (int32_t k = 0; k < G.Count(); ++k) {
    const TVxGAGene& Gene = G.Items(k);
    // Genes lie back to back in the bit string, Bits apart: gene 2 starts at bit 48.
    const double a = Gene.GeneAsInteger(Parent1.Bits(), k * Bits);
    const double b = Gene.GeneAsInteger(Parent2.Bits(), k * Bits);
    Gene.SetGeneAsInteger(Child.Bits(), k * Bits, static_cast<int32_t>(std::nearbyint(r * a + (1 - r) * b)));
  }
  // The child's genes are all written by now, so the engine is told not to cross the parents
  // itself.
  DoCrossover = false;
}

}  // namespace telvo
