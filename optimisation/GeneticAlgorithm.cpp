/*
 * Breeds a population of bit strings generation by generation. EvaluateFitness scores the current
 * individuals and leaves behind the statistics, and for some methods a roulette table or a queue,
 * that parent selection reads. Evolve then swaps the two population buffers, chooses parents from
 * the one just scored and overwrites the individuals of the other with children. It does not score
 * them, so the caller has to evaluate between generations, for instance from OnEvolve. Populations
 * report insertions and deletions to the engine, which sizes new chromosomes and drops its pointer
 * to a deleted fittest individual. The engine's draws share one generator, so adding or reordering
 * a draw changes the run of a seed.
 */
#include "optimisation/GeneticAlgorithm.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace telvo {

// The constructor copies both values, so a change here reaches only engines created afterwards.
TGAProbability DefaultCrossoverProbability = 0.98;
TGAProbability DefaultInversionProbability = 0.1;

namespace {

// Scales a draw to 0 .. N - 1 by truncation: N = 4 and a draw of 0.6 give 2.4, hence 2. The
// minimum keeps a product rounded up to N in range. With N at 0 or below the result is 0 and no
// draw is used up.
int32_t UniformInt(TRandomGenerator& R, int32_t N) {
  if (N <= 0) return 0;
  return std::min(N - 1, static_cast<int32_t>(R.Next() * N));
}

}  // namespace

// ---- Chromosome operators ----

TRandomGenerator& TVxGABits::OwnersRandom() const {
  // Walks from chromosome to individual to population to engine; a gap anywhere on that path ends
  // in the exception.
  TVxGAPopulation* P = Owner ? Owner->Collection() : nullptr;
  TVxCustomGeneticAlgorithm* Engine = P ? P->Owner() : nullptr;
  if (!Engine) throw EGAException("The chromosome belongs to no genetic algorithm");
  return Engine->Random();
}

void TVxGABits::Clear() {
  const int32_t N = Size();
  // Dropping to size 0 discards the old bits, so the result depends on SetSize adding bits as 0
  // when it grows again.
  SetSize(0);
  SetSize(N);
}

TVxGABits& TVxGABits::CrossOver(const TVxEncodedBits& Source1, const TVxEncodedBits& Source2,
                                int32_t CrossBit) {
  // Both loops share i, so the second carries on where the first stopped, even when Source1 ends
  // before CrossBit. With CrossBit 2 and six bits, positions 0 to 2 come from Source1 and 3 to 5
  // from Source2.
  int32_t i = 0;
  for (; i <= CrossBit && i < Source1.Size() && i < Size(); ++i) Set(i, Source1.Get(i));
  for (; i < Source2.Size() && i < Size(); ++i) Set(i, Source2.Get(i));
  return *this;
}

TVxGABits& TVxGABits::CrossOver(const TVxEncodedBits& Source1, const TVxEncodedBits& Source2) {
  // The point lies in 0 .. Size - 1, so a non-empty Source1 gives at least its first bit and at
  // most all of them.
  return CrossOver(Source1, Source2, UniformInt(OwnersRandom(), Source1.Size()));
}

void TVxGABits::Invert(int32_t Offset, int32_t Len) { Invert(Offset, Len, OwnersRandom()); }

void TVxGABits::Invert(int32_t Offset, int32_t Len, TRandomGenerator& Random) {
  // The offset must be settled first, because the length is drawn from what remains after it. With
  // 10 bits and offset 4, Len is 0 to 5, so 1 to 6 bits are flipped and the run ends by bit 9.
  if (Offset == -1) Offset = UniformInt(Random, Size());
  if (Len == -1) Len = UniformInt(Random, Size() - Offset);
  if (Len < 0) return;
  for (int32_t i = Offset; i <= Offset + Len && i < Size(); ++i) Set(i, !Get(i));
}

bool TVxGABits::Mutate(TGAProbability P) { return Mutate(P, OwnersRandom()); }

bool TVxGABits::Mutate(TGAProbability P, TRandomGenerator& Random) {
  bool Any = false;
  // Each bit costs one draw whether it flips or not, so the generator advances by Size() for any
  // P.
  for (int32_t i = 0; i < Size(); ++i)
    if (Random.Next() < P) {
      Set(i, !Get(i));
      Any = true;
    }
  return Any;
}

void TVxGABits::Randomize() { Randomize(OwnersRandom()); }

void TVxGABits::Randomize(TRandomGenerator& Random) {
  // One draw per bit: below 0.5 clears it, 0.5 or more sets it.
  for (int32_t i = 0; i < Size(); ++i) Set(i, UniformInt(Random, 2) == 1);
}

// ---- Individuals and populations ----

TVxGAIndividual::TVxGAIndividual(TVxGAPopulation* ACollection) : FCollection(ACollection) {
  // A virtual call in a constructor would not reach a derived CreateBits, so plain bits are made
  // here and Insert replaces them once the object is complete.
  FBits = std::make_unique<TVxGABits>(this);
}

TGAFitness TVxGAIndividual::NormalizedFitness() const {
  TVxCustomGeneticAlgorithm* Engine = FCollection ? FCollection->Owner() : nullptr;
  // The sum is that of the engine's last evaluation, so the share is only meaningful after one.
  // Fitness 3 with a sum of 12 gives 0.25.
  if (!Engine || Engine->FitnessSum() == 0) return 0;
  return Fitness / Engine->FitnessSum();
}

void TVxGAIndividual::Assign(const TVxGAIndividual& Source) {
  if (&Source == this) return;
  Fitness = Source.Fitness;
  Name = Source.Name;
  // ID and population are left alone: the target keeps its own identity and place.
  FBits->Assign(*Source.FBits);
}

TVxGAIndividual& TVxGAIndividual::Clone() const {
  if (!FCollection) throw EGAException("The individual belongs to no population");
  // The copy is appended at the end, so Count() grows, while references to existing individuals
  // stay valid because the list holds pointers.
  TVxGAIndividual& Copy = FCollection->Add();
  Copy.Assign(*this);
  return Copy;
}

int32_t TVxGAIndividual::Index() const { return FCollection ? FCollection->IndexOf(*this) : -1; }

TVxGAPopulation::~TVxGAPopulation() = default;

TVxGAIndividual& TVxGAPopulation::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("individual index " + std::to_string(Index) + " out of range");
  return *FItems[static_cast<std::size_t>(Index)];
}

TVxGAIndividual& TVxGAPopulation::Add() { return Insert(Count()); }

TVxGAIndividual& TVxGAPopulation::Insert(int32_t Index) {
  if (Index < 0 || Index > Count()) throw std::out_of_range("individual index " + std::to_string(Index));
  std::unique_ptr<TVxGAIndividual> Item = CreateItem();
  // Set here as well as in the constructor, so an item from an overridden CreateItem is also tied
  // to this population.
  Item->FCollection = this;
  Item->FBits = Item->CreateBits();
  // The counter is independent of the position and Clear does not reset it, so IDs differ from
  // indices after deletions.
  Item->FID = FNextID++;
  TVxGAIndividual& I = **FItems.insert(FItems.begin() + Index, std::move(Item));
  // Sent after the insertion, when the item already has its place and its bits; the engine answers
  // by resizing them to the gene size.
  if (FOwner) FOwner->PopulationNotify(I, true);
  return I;
}

void TVxGAPopulation::Delete(int32_t Index) {
  TVxGAIndividual& I = Items(Index);
  // Sent before the erase, while the reference is still valid, so the engine can compare the
  // address with its fittest individual.
  if (FOwner) FOwner->PopulationNotify(I, false);
  FItems.erase(FItems.begin() + Index);
}

// Deletes from the back, so no items have to shift, and through Delete, so the engine hears of
// each one.
void TVxGAPopulation::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

TVxGAIndividual* TVxGAPopulation::FindItemID(int32_t ID) const {
  for (const auto& I : FItems)
    if (I->FID == ID) return I.get();
  return nullptr;
}

// Compares addresses, not contents: an equal copy is not found. The scan is linear, and so is the
// cost of Index().
int32_t TVxGAPopulation::IndexOf(const TVxGAIndividual& Item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == &Item) return static_cast<int32_t>(i);
  return -1;
}

void TVxGAPopulation::Assign(const TVxGAPopulation& Source) {
  // Without this test, Clear would destroy the individuals about to be copied.
  if (&Source == this) return;
  BeginUpdate();
  Clear();
  for (const auto& I : Source.FItems) Add().Assign(*I);
  EndUpdate();
}

// ---- The engine ----

TVxCustomGeneticAlgorithm::TVxCustomGeneticAlgorithm(uint32_t ASeed)
    : FInversionProbability(DefaultInversionProbability), FCrossoverProbability(DefaultCrossoverProbability) {
  FGenes = CreateGenes();
  FPopulation = CreatePopulation();
  SetSeed(ASeed);
  // The default method's routine.
  FSelectionMethod = TGASelectionMethod::smRoulette;
  // The field already starts as smStochasticTournament, and the setter returns early on an
  // unchanged value. The assignment of another method just above makes it run and install the
  // routine; otherwise Select would find none.
  SetSelectionMethod(TGASelectionMethod::smStochasticTournament);
}

// The queue and the populations go first: they refer to individuals and genes.
TVxCustomGeneticAlgorithm::~TVxCustomGeneticAlgorithm() {
  FQueue.reset();
  FFittest = nullptr;
  FPopulation.reset();
  FPreviousGeneration.reset();
  FGenes.reset();
}

void TVxCustomGeneticAlgorithm::SetSeed(uint32_t Value) {
  FSeed = Value;
  uint32_t S = Value;
  // FSeed keeps the 0, so Seed() returns 0 and not the value mixed from the two halves of the
  // clock count.
  if (S == 0) {
    const auto Ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    S = MixSeed(static_cast<uint32_t>(Ticks), Ticks >> 32);
  }
  FRandom.Seed(S);
}

int32_t TVxCustomGeneticAlgorithm::RandomInt(int32_t N) { return UniformInt(FRandom, N); }

void TVxCustomGeneticAlgorithm::Assign(const TVxCustomGeneticAlgorithm& Source) {
  if (&Source == this) return;
  Generation = Source.Generation;
  FitnessCutoff = Source.FitnessCutoff;
  FMutationProbability = Source.FMutationProbability;
  FInversionProbability = Source.FInversionProbability;
  FCrossoverProbability = Source.FCrossoverProbability;
  FElitistPct = Source.FElitistPct;
  // Must precede the copying of the population, since individuals are given FGeneSize bits when
  // added.
  SetGeneSize(Source.FGeneSize);
  FitnessMethod = Source.FitnessMethod;
  FMaxFitness = Source.FMaxFitness;
  FMinFitness = Source.FMinFitness;
  FDiversityLimit = Source.FDiversityLimit;
  FAvgFitness = Source.FAvgFitness;
  FTournamentField = Source.FTournamentField;
  FInitialized = Source.FInitialized;
  CrossoverMethod = Source.CrossoverMethod;
  UseFitnessCutoff = Source.UseFitnessCutoff;
  UseDiversityLimit = Source.UseDiversityLimit;
  // Installs a routine bound to this engine, as the source's routine captures the source. From a
  // smCustom source no handler comes across; an engine already on smCustom keeps its own.
  SetSelectionMethod(Source.FSelectionMethod);
  FGenes->Assign(*Source.FGenes);
  // Our own individuals only: the fittest of the source is not ours to point at.
  FFittest = nullptr;
  FPopulation->Assign(*Source.FPopulation);
}

void TVxCustomGeneticAlgorithm::SetGeneSize(int32_t Value) {
  if (Value == FGeneSize) return;
  FGeneSize = Value;
  for (int32_t i = 0; i < FPopulation->Count(); ++i) FPopulation->Items(i).Bits().SetSize(Value);
}

void TVxCustomGeneticAlgorithm::GenesSizeChanged() {
  // Only grows: genes needing 24 bits leave a gene size of 32 alone, while 40 raise it to 40.
  // Removing genes therefore never shortens the chromosomes here.
  if (FGenes && FGenes->Size() > FGeneSize) SetGeneSize(FGenes->Size());
}

// Both population buffers report here, so deleting from the previous generation can also clear the
// fittest individual.
void TVxCustomGeneticAlgorithm::PopulationNotify(TVxGAIndividual& Item, bool Added) {
  if (Added) Item.Bits().SetSize(FGeneSize);
  else if (FFittest == &Item) FFittest = nullptr;
}

TVxGAPopulation& TVxCustomGeneticAlgorithm::PreviousGeneration() {
  if (!FPreviousGeneration) FPreviousGeneration = CreatePopulation();
  return *FPreviousGeneration;
}

TGAFitness TVxCustomGeneticAlgorithm::Diversity() const {
  // Infinity is never below a limit, so a maximum of 0 does not trigger the diversity stop.
  // Otherwise an average of 2 and a maximum of 8 give 0.25.
  if (FMaxFitness == 0) return std::numeric_limits<TGAFitness>::infinity();
  return FAvgFitness / FMaxFitness;
}

void TVxCustomGeneticAlgorithm::SetSelectionMethod(TGASelectionMethod Value) {
  if (Value == FSelectionMethod) return;
  FSelectionMethod = Value;
  using P = const TVxGAPopulation&;
  using R = TVxGAIndividual*&;
  switch (Value) {
    case TGASelectionMethod::smRandom:
      FOnSelection = [this](TVxCustomGeneticAlgorithm&, P From, R Parent) { Parent = SelectRandom(From); };
      break;
    case TGASelectionMethod::smRoulette:
      FOnSelection = [this](TVxCustomGeneticAlgorithm&, P From, R Parent) { Parent = SelectRoulette(From); };
      break;
    case TGASelectionMethod::smTournament:
      FOnSelection = [this](TVxCustomGeneticAlgorithm&, P From, R Parent) { Parent = SelectTournament(From); };
      break;
    case TGASelectionMethod::smStochasticTournament:
      FOnSelection = [this](TVxCustomGeneticAlgorithm&, P From, R Parent) {
        Parent = SelectStochasticTournament(From);
      };
      break;
    case TGASelectionMethod::smElitist:
      FOnSelection = [this](TVxCustomGeneticAlgorithm&, P From, R Parent) { Parent = SelectElitist(From); };
      break;
    case TGASelectionMethod::smCustom:
      // Select and Evolve throw until SetOnSelection supplies a handler.
      FOnSelection = nullptr;
      break;
  }
}

void TVxCustomGeneticAlgorithm::SetOnSelection(TVxGASelectionEvent Handler) {
  if (Handler) {
    FOnSelection = std::move(Handler);
    // Written directly, because SetSelectionMethod with smCustom would clear the handler just
    // stored.
    FSelectionMethod = TGASelectionMethod::smCustom;
  } else {
    FOnSelection = nullptr;
    SetSelectionMethod(TGASelectionMethod::smRoulette);
  }
}

void TVxCustomGeneticAlgorithm::Initialize() {
  // Stays false while the handler runs, so if that throws, the next Evolve initializes again.
  FInitialized = false;
  while (FPopulation->Count() < FInitialPopulation) FPopulation->Add();
  bool Done = false;
  // A handler that fills the chromosomes itself sets Done to true; otherwise all individuals are
  // randomized, including those present before the top-up.
  if (OnInitialization) OnInitialization(*this, Done);
  if (!Done)
    for (int32_t i = 0; i < FPopulation->Count(); ++i) FPopulation->Items(i).Bits().Randomize(FRandom);
  // Gives the second buffer the same number of individuals. Evolve swaps it in and makes as many
  // children as it holds.
  PreviousGeneration().Assign(*FPopulation);
  FInitialized = true;
  Generation = 0;
}

// Returns the value without storing it; the overload for the whole population writes it to the
// individual. Without a handler the result is 0.
TGAFitness TVxCustomGeneticAlgorithm::EvaluateFitness(TVxGAIndividual& Item) {
  TGAFitness F = 0;
  if (OnEvaluateFitness) OnEvaluateFitness(*this, Item, F);
  return F;
}

void TVxCustomGeneticAlgorithm::EvaluateFitness() {
  TVxGAPopulation& P = *FPopulation;
  if (P.Count() == 0) {
    FMaxFitness = FMinFitness = FAvgFitness = 0;
    return;
  }
  // The first individual starts all statistics, so no artificial extremes are needed. Fitnesses 4,
  // 1 and 7 end with minimum 1, maximum 7, sum 12 and average 4.
  TVxGAIndividual& First = P.Items(0);
  FFittest = &First;
  First.Fitness = EvaluateFitness(First);
  FMaxFitness = FMinFitness = FAvgFitness = FFitnessSum = First.Fitness;
  for (int32_t i = 1; i < P.Count(); ++i) {
    TVxGAIndividual& I = P.Items(i);
    I.Fitness = EvaluateFitness(I);
    FFitnessSum += I.Fitness;
    // The current best goes in first and wins ties, so among equals the lowest index stays.
    FFittest = &Fittest(*FFittest, I);
    FAvgFitness += I.Fitness;
    // NaN fails every comparison, so the explicit tests let it into the minimum and let the next
    // value replace it.
    if (I.Fitness < FMinFitness || std::isnan(I.Fitness) || std::isnan(FMinFitness))
      FMinFitness = I.Fitness;
    else if (I.Fitness > FMaxFitness)
      FMaxFitness = I.Fitness;
  }
  FAvgFitness /= P.Count();
  // Has to follow the loop: the table divides by the complete fitness sum, and the queue orders by
  // the stored fitnesses.
  if (FSelectionMethod == TGASelectionMethod::smRoulette ||
      FSelectionMethod == TGASelectionMethod::smStochasticTournament)
    BuildRouletteTable();
  else if (FSelectionMethod == TGASelectionMethod::smElitist)
    BuildPriorityQueue();
}

void TVxCustomGeneticAlgorithm::BuildRouletteTable() {
  const TVxGAPopulation& P = *FPopulation;
  // Entry i is the summed share of individuals 0 to i: fitnesses 1, 3 and 4 give 0.125, 0.5 and 1.
  FRouletteTable.assign(static_cast<std::size_t>(P.Count()), 0);
  TGAFitness Sum = 0;
  for (int32_t i = 0; i < P.Count(); ++i) {
    Sum += P.Items(i).NormalizedFitness();
    FRouletteTable[static_cast<std::size_t>(i)] = Sum;
  }
}

// The fittest at the root: the individuals go in in index order with their fitness in single
// precision.
void TVxCustomGeneticAlgorithm::BuildPriorityQueue() {
  if (!FQueue) FQueue = std::make_unique<TFloatPriorityQueue>();
  FQueue->Clear();
  // The order is set before the pushes, so that each one is placed by it.
  FQueue->SetOrder(FitnessMethod == TGAFitnessMethod::fmMaximize ? THeapOrder::hpDecreasing
                                                                 : THeapOrder::hpIncreasing);
  for (int32_t i = 0; i < FPopulation->Count(); ++i) {
    TVxGAIndividual& I = FPopulation->Items(i);
    // The queue keeps bare pointers and owns nothing, so the individuals must outlive their
    // entries. Fitnesses that differ only beyond float precision, such as 1 and 1.00000001, count
    // as equal.
    FQueue->Push(&I, static_cast<float>(I.Fitness));
  }
}

// Parent1 wins a tie, and also when either fitness is NaN, since both comparisons are then false.
TVxGAIndividual& TVxCustomGeneticAlgorithm::Fittest(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2) const {
  if (FitnessMethod == TGAFitnessMethod::fmMinimize) return Parent2.Fitness < Parent1.Fitness ? Parent2 : Parent1;
  return Parent2.Fitness > Parent1.Fitness ? Parent2 : Parent1;
}

TVxGAIndividual& TVxCustomGeneticAlgorithm::Select(const TVxGAPopulation& From) {
  if (!FOnSelection) throw EGAException("No custom selection function defined");
  // Starts as null so that a handler that sets no parent is noticed.
  TVxGAIndividual* Parent = nullptr;
  FOnSelection(*this, From, Parent);
  if (!Parent) throw EGAException("The selection chose no parent");
  return *Parent;
}

TVxGAIndividual* TVxCustomGeneticAlgorithm::SelectRandom(const TVxGAPopulation& From) {
  // An empty population yields index 0, which Items rejects with std::out_of_range.
  return &From.Items(RandomInt(From.Count()));
}

// Larger fitness is favoured whatever the fitness method; a draw that no entry exceeds (rounding
// of the sums) takes the last individual.
TVxGAIndividual* TVxCustomGeneticAlgorithm::SelectRoulette(const TVxGAPopulation& From) {
  // With equal fitnesses the wheel would favour nobody, and if all are 0 the table holds only
  // zeros, so the choice is uniform.
  if (FMaxFitness == FMinFitness) return SelectRandom(From);
  const double r = RandomReal();
  if (FRouletteTable.empty()) BuildRouletteTable();
  // Binary search for the first entry above r, which needs a table that never decreases. With
  // 0.125, 0.5, 1 and r = 0.3, Mid 1 lowers Hi to 1, Mid 0 raises Lo to 1, and individual 1 is
  // taken. Hi respects the shorter of table and population.
  int32_t Lo = 0, Hi = std::min(From.Count(), static_cast<int32_t>(FRouletteTable.size())) - 1;
  while (Lo < Hi) {
    const int32_t Mid = (Lo + Hi) / 2;
    if (FRouletteTable[static_cast<std::size_t>(Mid)] <= r) Lo = Mid + 1;
    else Hi = Mid;
  }
  FRouletteIndex = Lo;
  return &From.Items(Lo);
}

TVxGAIndividual* TVxCustomGeneticAlgorithm::SelectTournament(const TVxGAPopulation& From) {
  TVxGAIndividual* Choice = SelectRandom(From);
  // Draws are made with replacement, so an individual can meet itself; a field of 4 means four
  // draws. The earlier choice wins ties.
  for (int32_t k = 1; k < FTournamentField; ++k) Choice = &Fittest(*Choice, *SelectRandom(From));
  return Choice;
}

TVxGAIndividual* TVxCustomGeneticAlgorithm::SelectStochasticTournament(const TVxGAPopulation& From) {
  TVxGAIndividual* Choice = SelectRandom(From);
  // Only the first entrant is drawn uniformly; the others come off the roulette wheel.
  for (int32_t k = 1; k < FTournamentField; ++k) Choice = &Fittest(*Choice, *SelectRoulette(From));
  return Choice;
}

// The parents of a generation run through the first positions of the queue's storage (heap
// order: position 0 is the fittest), from 0 to the elitist share of the population and round
// again.
TVxGAIndividual* TVxCustomGeneticAlgorithm::SelectElitist(const TVxGAPopulation& From) {
  if (FMaxFitness == FMinFitness) return SelectRandom(From);
  // The position runs from 0 to N inclusive: a share of 0.1 of 100 individuals gives N = 10 and a
  // cycle of 11 positions.
  const auto N = static_cast<int32_t>(std::nearbyint(FElitistPct * From.Count()));
  ++FRouletteIndex;
  if (FRouletteIndex > N || FRouletteIndex >= From.Count()) FRouletteIndex = 0;
  if (!FQueue) BuildPriorityQueue();
  return static_cast<TVxGAIndividual*>(FQueue->GetItem(FRouletteIndex));
}

void TVxCustomGeneticAlgorithm::Evolve() {
  if (!FInitialized) Initialize();
  // These checks come before the swap, so a failure leaves both buffers in place. An empty
  // population returns without counting a generation.
  if (FPopulation->Count() == 0) return;
  if (!OnEvaluateFitness) throw EGAException("No fitness function defined");
  if (FSelectionMethod == TGASelectionMethod::smCustom && !FOnSelection)
    throw EGAException("No custom selection function defined");
  // SelectElitist increments before use, so -1 makes each generation start at position 0.
  FRouletteIndex = -1;
  // Called for its side effect: the second buffer must exist, or the swap would put a null pointer
  // into FPopulation.
  PreviousGeneration();
  // Only the owning pointers change places. The individuals do not move, so FFittest and the queue
  // still point at the scored ones, now the parents.
  std::swap(FPopulation, FPreviousGeneration);
  // Ends the update in its destructor, so the count is restored even when a handler throws.
  struct TUpdateBlock {
    TVxGAPopulation& P;
    explicit TUpdateBlock(TVxGAPopulation& AP) : P(AP) { P.BeginUpdate(); }
    ~TUpdateBlock() { P.EndUpdate(); }
    TUpdateBlock(const TUpdateBlock&) = delete;
    TUpdateBlock& operator=(const TUpdateBlock&) = delete;
  } Block(*FPopulation);
  const TVxGAPopulation& Parents = *FPreviousGeneration;
  for (int32_t i = 0; i < FPopulation->Count(); i += 2) {
    TVxGAIndividual& Parent1 = Select(Parents);
    TVxGAIndividual& Parent2 = Select(Parents);
    // An odd count leaves one place at the end: with 5 individuals, i = 4 makes a single child,
    // though two parents are still selected.
    if (i == FPopulation->Count() - 1) Reproduce(Parent1, Parent2, FPopulation->Items(i));
    else Reproduce(Parent1, Parent2, FPopulation->Items(i), FPopulation->Items(i + 1));
  }
  ++Generation;
  // Children still carry the fitness copied from a parent. A handler that calls EvaluateFitness
  // here refreshes the values the stop tests of the other Evolve read.
  if (OnEvolve) OnEvolve(*this);
}

int32_t TVxCustomGeneticAlgorithm::Evolve(int32_t Generations) {
  const int32_t Start = Generation;
  for (int32_t g = 0; g < Generations; ++g) {
    Evolve();
    // Without a fittest individual (no evaluation yet) the cut-off cannot be tested: no stop.
    if (UseFitnessCutoff && FFittest) {
      const TGAFitness F = FFittest->Fitness;
      if (std::isnan(F)) break;
      // Tested after the generation was made, so the one that ends the run is counted. When
      // maximizing, a cut-off of 1 stops at 1.2; when minimizing, at 0.8.
      if (FitnessMethod == TGAFitnessMethod::fmMaximize ? F >= FitnessCutoff : F <= FitnessCutoff) break;
    }
    if (UseDiversityLimit) {
      const TGAFitness D = Diversity();
      if (std::isnan(D) || D < FDiversityLimit) break;
    }
  }
  return Generation - Start;
}

// ---- Reproduction ----

void TVxCustomGeneticAlgorithm::InitializeChild(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2,
                                                TVxGAIndividual& Child) {
  // Copies the whole parent, so a child that no operator touches is a clone, and the chromosome
  // has its length before crossover.
  Child.Assign(Parent1);
  if (OnInitializeChild) OnInitializeChild(*this, Parent1, Parent2, Child);
}

int32_t TVxCustomGeneticAlgorithm::CrossoverBit(int32_t S) {
  auto Boundary = [&](int32_t Needed, int32_t Width) {
    if (FGeneSize < Needed || S / Width < 1) return RandomInt(S);
    // The result is a multiple of Width from Width up to S: with S = 32 and Width = 8 it is 8, 16,
    // 24 or 32. Chromosomes shorter than two units use any bit instead.
    return (RandomInt(S / Width) + 1) * Width;
  };
  switch (CrossoverMethod) {
    case TGACrossoverMethod::cmGeneBoundary:
      // Gene 0 is skipped, since it starts at bit 0. Genes at 0, 8 and 20 give 8 or 20.
      if (FGenes->Count() >= 2) return FGenes->Items(1 + RandomInt(FGenes->Count() - 1)).Offset();
      return RandomInt(S);
    case TGACrossoverMethod::cmBitBoundary:
      return RandomInt(S);
    case TGACrossoverMethod::cmByteBoundary:
      return Boundary(16, 8);
    case TGACrossoverMethod::cmWordBoundary:
      return Boundary(32, 16);
    case TGACrossoverMethod::cmLongwordBoundary:
      return Boundary(64, 32);
  }
  return RandomInt(S);
}

void TVxCustomGeneticAlgorithm::CrossoverChildren(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2,
                                                  TVxGAIndividual& Child1, TVxGAIndividual* Child2) {
  bool Do = RandomReal() < FCrossoverProbability;
  // With a handler installed the work goes on even after a negative draw, because the handler may
  // turn Do on.
  if (!Do && !OnCrossover) return;
  int32_t Bit = CrossoverBit(Child1.Bits().Size());
  if (OnCrossover) OnCrossover(*this, Parent1, Parent2, Child1, Bit, Do);
  if (Do) Child1.Bits().CrossOver(Parent1.Bits(), Parent2.Bits(), Bit);
  if (!Child2) return;
  // Bit and Do arrive as the first call left them, so a handler's changes carry over to the second
  // child. The parents are swapped, which makes the children complementary when the point is
  // unchanged.
  if (OnCrossover) OnCrossover(*this, Parent2, Parent1, *Child2, Bit, Do);
  if (Do) Child2->Bits().CrossOver(Parent2.Bits(), Parent1.Bits(), Bit);
}

bool TVxCustomGeneticAlgorithm::MutateChild(TVxGAIndividual& Item) {
  bool Do = true;
  if (OnMutation) OnMutation(*this, Item, Do);
  // True only if a bit really flipped, unlike InvertChild, which reports whether the inversion was
  // made.
  return Do && Item.Bits().Mutate(FMutationProbability, FRandom);
}

bool TVxCustomGeneticAlgorithm::InvertChild(TVxGAIndividual& Item) {
  // Drawn before the handler is asked, so the handler sees the decision and can reverse it without
  // changing the number of draws.
  bool Do = RandomReal() < FInversionProbability;
  if (OnInversion) OnInversion(*this, Item, Do);
  if (Do) Item.Bits().Invert(-1, -1, FRandom);
  return Do;
}

void TVxCustomGeneticAlgorithm::Reproduce(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2,
                                          TVxGAIndividual& Child) {
  InitializeChild(Parent1, Parent2, Child);
  // The operators run in a fixed order. Leaving one out also leaves out its draws, which shifts
  // the random sequence for all that follows.
  if (Operations.Contains(TGAGeneticOperation::goCrossover)) CrossoverChildren(Parent1, Parent2, Child, nullptr);
  if (Operations.Contains(TGAGeneticOperation::goMutate)) MutateChild(Child);
  if (Operations.Contains(TGAGeneticOperation::goInvert)) InvertChild(Child);
  if (OnReproduction) OnReproduction(*this, Child);
}

// The two-child path inverts without InvertChild and without OnInversion.
void TVxCustomGeneticAlgorithm::Reproduce(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2,
                                          TVxGAIndividual& Child1, TVxGAIndividual& Child2) {
  InitializeChild(Parent1, Parent2, Child1);
  // The second child starts from Parent2, so without crossover the pair reproduces both parents.
  InitializeChild(Parent2, Parent1, Child2);
  if (Operations.Contains(TGAGeneticOperation::goCrossover)) CrossoverChildren(Parent1, Parent2, Child1, &Child2);
  if (Operations.Contains(TGAGeneticOperation::goMutate)) {
    MutateChild(Child1);
    MutateChild(Child2);
  }
  if (Operations.Contains(TGAGeneticOperation::goInvert)) {
    // Each child has its own draw, whereas one draw decides the crossover for both.
    if (RandomReal() < FInversionProbability) Child1.Bits().Invert(-1, -1, FRandom);
    if (RandomReal() < FInversionProbability) Child2.Bits().Invert(-1, -1, FRandom);
  }
  if (OnReproduction) {
    OnReproduction(*this, Child1);
    OnReproduction(*this, Child2);
  }
}

}  // namespace telvo
