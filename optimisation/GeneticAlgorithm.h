#pragma once
// A binary-coded genetic algorithm: typed genes laid end to end on a bit-string chromosome, a
// population of individuals with their fitness, six ways of choosing parents, and reproduction by
// crossover, bit-flip mutation and inversion. The caller supplies the fitness and drives the run:
// Initialize, then per generation EvaluateFitness and Evolve. Every engine draws from its own
// random generator, so one seed with the same fitness values gives the same populations bit for
// bit. Settings, genes and population go to and from an XML document (GeneticAlgorithmXml.cpp).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Random.h"
#include "optimisation/EncodedBits.h"
#include "optimisation/PriorityHeap.h"

namespace pugi {
class xml_node;
}

namespace telvo {

using TGAFitness = double;
using TGAFitnessArray = std::vector<TGAFitness>;
using TGAProbability = double;

enum class TGeneType { gtUnknown, gtBoolean, gtInteger, gtFloat, gtEnumeration };
enum class TGACrossoverMethod { cmGeneBoundary, cmBitBoundary, cmByteBoundary, cmWordBoundary, cmLongwordBoundary };
enum class TGAFitnessMethod { fmMinimize, fmMaximize };
enum class TGASelectionMethod { smRoulette, smRandom, smTournament, smStochasticTournament, smElitist, smCustom };
enum class TGAGeneticOperation : uint8_t { goCrossover, goMutate, goInvert };

// A set of genetic operations, one bit each.
class TGAGeneticOperations {
 public:
  constexpr TGAGeneticOperations() = default;
  constexpr TGAGeneticOperations(std::initializer_list<TGAGeneticOperation> Ops) {
    for (const TGAGeneticOperation Op : Ops) FBits |= Bit(Op);
  }
  constexpr bool Contains(TGAGeneticOperation Op) const { return (FBits & Bit(Op)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TGAGeneticOperations&) const = default;

 private:
  static constexpr uint8_t Bit(TGAGeneticOperation Op) { return static_cast<uint8_t>(1u << static_cast<unsigned>(Op)); }
  uint8_t FBits = 0;
};

class EGAException : public Exception {
 public:
  using Exception::Exception;
};

class TVxCustomGeneticAlgorithm;
class TVxGAIndividual;
class TVxGAPopulation;
class TVxGAGenes;

// The crossover and inversion probabilities every new engine starts with.
extern TGAProbability DefaultCrossoverProbability;
extern TGAProbability DefaultInversionProbability;

// The chromosome of one individual, with the bit-level operators of reproduction. The operators
// without a generator draw from the random generator of the engine that owns the individual.
class TVxGABits : public TVxEncodedBits {
 public:
  explicit TVxGABits(TVxGAIndividual* AOwner = nullptr) : Owner(AOwner) {}

  // Every bit 0, the size kept.
  void Clear();
  // Position i takes Source1's bit while i <= CrossBit, then Source2's; positions outside the
  // sources keep their bits.
  TVxGABits& CrossOver(const TVxEncodedBits& Source1, const TVxEncodedBits& Source2, int32_t CrossBit);
  TVxGABits& CrossOver(const TVxEncodedBits& Source1, const TVxEncodedBits& Source2);
  // Complements Len + 1 bits from Offset; -1 draws the offset (then the length) at random.
  void Invert(int32_t Offset, int32_t Len);
  void Invert(int32_t Offset, int32_t Len, TRandomGenerator& Random);
  // Flips each bit with probability P; true when one flipped.
  bool Mutate(TGAProbability P);
  bool Mutate(TGAProbability P, TRandomGenerator& Random);
  void Randomize();
  void Randomize(TRandomGenerator& Random);

  TVxGAIndividual* Owner;

 private:
  TRandomGenerator& OwnersRandom() const;
};

// One individual: its fitness, its chromosome and its name.
class TVxGAIndividual {
 public:
  explicit TVxGAIndividual(TVxGAPopulation* ACollection = nullptr);
  virtual ~TVxGAIndividual() = default;
  TVxGAIndividual(const TVxGAIndividual&) = delete;
  TVxGAIndividual& operator=(const TVxGAIndividual&) = delete;

  TGAFitness Fitness = 0;
  std::string Name;

  TVxGABits& Bits() { return *FBits; }
  const TVxGABits& Bits() const { return *FBits; }
  void SetBits(const TVxEncodedBits& Value) { FBits->Assign(Value); }
  std::string DisplayName() const { return Name.empty() ? "TVxGAIndividual" : Name; }
  // Fitness over the engine's fitness sum; 0 when the sum is 0 or no engine owns the individual.
  TGAFitness NormalizedFitness() const;
  // Fitness, name and bits with their sign flag.
  void Assign(const TVxGAIndividual& Source);
  // A new individual of the same population, assigned from this one.
  TVxGAIndividual& Clone() const;
  TVxGAPopulation* Collection() const { return FCollection; }
  int32_t ID() const { return FID; }
  int32_t Index() const;

  virtual void LoadFromXML(const pugi::xml_node& Chromosome);
  virtual void SaveToXML(pugi::xml_node& Chromosome) const;

 protected:
  virtual std::unique_ptr<TVxGABits> CreateBits() { return std::make_unique<TVxGABits>(this); }

 private:
  friend class TVxGAPopulation;
  TVxGAPopulation* FCollection;
  std::unique_ptr<TVxGABits> FBits;
  int32_t FID = 0;
};

// The individuals of one generation, owned.
class TVxGAPopulation {
 public:
  explicit TVxGAPopulation(TVxCustomGeneticAlgorithm* AOwner = nullptr) : FOwner(AOwner) {}
  virtual ~TVxGAPopulation();
  TVxGAPopulation(const TVxGAPopulation&) = delete;
  TVxGAPopulation& operator=(const TVxGAPopulation&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // std::out_of_range outside 0 .. Count() - 1.
  TVxGAIndividual& Items(int32_t Index) const;
  TVxGAIndividual& operator[](int32_t Index) const { return Items(Index); }
  TVxGAIndividual& Add();
  TVxGAIndividual& Insert(int32_t Index);
  void Delete(int32_t Index);
  void Clear();
  TVxGAIndividual* FindItemID(int32_t ID) const;
  int32_t IndexOf(const TVxGAIndividual& Item) const;
  // Clears and appends a copy of every individual of Source.
  void Assign(const TVxGAPopulation& Source);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  // The owning engine, or none.
  TVxCustomGeneticAlgorithm* Owner() const { return FOwner; }

  virtual void LoadFromXML(const pugi::xml_node& Chromosomes);
  virtual void SaveToXML(pugi::xml_node& Chromosomes) const;

 protected:
  virtual std::unique_ptr<TVxGAIndividual> CreateItem() { return std::make_unique<TVxGAIndividual>(this); }

 private:
  TVxCustomGeneticAlgorithm* FOwner;
  std::vector<std::unique_ptr<TVxGAIndividual>> FItems;
  int32_t FNextID = 0;
  int32_t FUpdateCount = 0;
};

// One typed field of the chromosome.
class TVxGAGene {
 public:
  explicit TVxGAGene(TVxGAGenes* ACollection = nullptr) : FCollection(ACollection) {}
  virtual ~TVxGAGene() = default;
  TVxGAGene(const TVxGAGene&) = delete;
  TVxGAGene& operator=(const TVxGAGene&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  std::string DisplayName() const { return FName.empty() ? "TVxGAGene" : FName; }
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value);
  TGeneType GeneType() const { return FGeneType; }
  void SetGeneType(TGeneType Value);
  int32_t Offset() const { return FOffset; }
  const std::vector<std::string>& Enumerations() const { return FEnumerations; }
  void SetEnumerations(const std::vector<std::string>& Value);
  void AddEnumeration(const std::string& Text);
  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value);
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value);
  // The range as it is, without the setters' rules (the XML reader's last step).
  void SetRangeAsStored(double Min, double Max) {
    FMinValue = Min;
    FMaxValue = Max;
  }
  bool PreserveSignBit() const { return FPreserveSignBit; }
  void SetPreserveSignBit(bool Value);
  int32_t Index() const;
  TVxGAGenes* Collection() const { return FCollection; }
  // Type, name, size, texts, range and sign flag as they are.
  void Assign(const TVxGAGene& Source);

  // On a chromosome, at the gene's offset or a given one. Writers clamp to the range.
  bool GeneAsBoolean(TVxEncodedBits& Bits) const { return GeneAsBoolean(Bits, FOffset); }
  bool GeneAsBoolean(TVxEncodedBits& Bits, int32_t AtOffset) const;
  int32_t GeneAsInteger(TVxEncodedBits& Bits) const { return GeneAsInteger(Bits, FOffset); }
  int32_t GeneAsInteger(TVxEncodedBits& Bits, int32_t AtOffset) const;
  int64_t GeneAsInt64(TVxEncodedBits& Bits) const { return GeneAsInt64(Bits, FOffset); }
  int64_t GeneAsInt64(TVxEncodedBits& Bits, int32_t AtOffset) const;
  float GeneAsFloat(TVxEncodedBits& Bits) const { return GeneAsFloat(Bits, FOffset); }
  float GeneAsFloat(TVxEncodedBits& Bits, int32_t AtOffset) const;
  double GeneAsDouble(TVxEncodedBits& Bits) const { return GeneAsDouble(Bits, FOffset); }
  double GeneAsDouble(TVxEncodedBits& Bits, int32_t AtOffset) const;
  std::string GeneAsEnumeration(TVxEncodedBits& Bits) const { return GeneAsEnumeration(Bits, FOffset); }
  std::string GeneAsEnumeration(TVxEncodedBits& Bits, int32_t AtOffset) const;
  std::string AsString(TVxEncodedBits& Bits) const;

  void SetGeneAsBoolean(TVxEncodedBits& Bits, bool Value) { SetGeneAsBoolean(Bits, FOffset, Value); }
  void SetGeneAsDouble(TVxEncodedBits& Bits, double Value) { SetGeneAsDouble(Bits, FOffset, Value); }
  void SetGeneAsEnumeration(TVxEncodedBits& Bits, const std::string& Value) { SetGeneAsEnumeration(Bits, FOffset, Value); }
  void SetGeneAsFloat(TVxEncodedBits& Bits, float Value) { SetGeneAsFloat(Bits, FOffset, Value); }
  void SetGeneAsInt64(TVxEncodedBits& Bits, int64_t Value) { SetGeneAsInt64(Bits, FOffset, Value); }
  void SetGeneAsInteger(TVxEncodedBits& Bits, int32_t Value) { SetGeneAsInteger(Bits, FOffset, Value); }
  virtual void SetGeneAsBoolean(TVxEncodedBits& Bits, int32_t AtOffset, bool Value) const;
  virtual void SetGeneAsDouble(TVxEncodedBits& Bits, int32_t AtOffset, double Value) const;
  virtual void SetGeneAsEnumeration(TVxEncodedBits& Bits, int32_t AtOffset, const std::string& Value) const;
  virtual void SetGeneAsFloat(TVxEncodedBits& Bits, int32_t AtOffset, float Value) const;
  virtual void SetGeneAsInt64(TVxEncodedBits& Bits, int32_t AtOffset, int64_t Value) const;
  virtual void SetGeneAsInteger(TVxEncodedBits& Bits, int32_t AtOffset, int32_t Value) const;

  // On individual Index of the owning engine's current population.
  bool AsBoolean(int32_t Index) const { return GeneAsBoolean(IndividualBits(Index)); }
  void SetAsBoolean(int32_t Index, bool Value) { SetGeneAsBoolean(IndividualBits(Index), Value); }
  int32_t AsInteger(int32_t Index) const { return GeneAsInteger(IndividualBits(Index)); }
  void SetAsInteger(int32_t Index, int32_t Value) { SetGeneAsInteger(IndividualBits(Index), Value); }
  int64_t AsInt64(int32_t Index) const { return GeneAsInt64(IndividualBits(Index)); }
  void SetAsInt64(int32_t Index, int64_t Value) { SetGeneAsInt64(IndividualBits(Index), Value); }
  float AsFloat(int32_t Index) const { return GeneAsFloat(IndividualBits(Index)); }
  void SetAsFloat(int32_t Index, float Value) { SetGeneAsFloat(IndividualBits(Index), Value); }
  double AsDouble(int32_t Index) const { return GeneAsDouble(IndividualBits(Index)); }
  void SetAsDouble(int32_t Index, double Value) { SetGeneAsDouble(IndividualBits(Index), Value); }
  std::string AsEnumeration(int32_t Index) const { return GeneAsEnumeration(IndividualBits(Index)); }
  void SetAsEnumeration(int32_t Index, const std::string& Value) { SetGeneAsEnumeration(IndividualBits(Index), Value); }
  std::string AsString(int32_t Index) const { return AsString(IndividualBits(Index)); }

 protected:
  // New range, then the list learns of the new size (offsets, the engine's GeneSize).
  virtual void SizeChanged();
  virtual void EnumerationsChanged();

 private:
  friend class TVxGAGenes;
  void RecomputeRange();
  TVxEncodedBits& IndividualBits(int32_t Index) const;
  double Clamp(double V, bool Integral) const;

  TVxGAGenes* FCollection;
  std::string FName;
  int32_t FSize = 0;
  TGeneType FGeneType = TGeneType::gtUnknown;
  int32_t FOffset = 0;
  std::vector<std::string> FEnumerations;
  double FMaxValue = 0, FMinValue = 0;
  bool FPreserveSignBit = false;
};

// The genes, laid end to end from bit 0.
class TVxGAGenes {
 public:
  explicit TVxGAGenes(TVxCustomGeneticAlgorithm* AOwner = nullptr) : FOwner(AOwner) {}
  virtual ~TVxGAGenes() = default;
  TVxGAGenes(const TVxGAGenes&) = delete;
  TVxGAGenes& operator=(const TVxGAGenes&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TVxGAGene& Items(int32_t Index) const;
  TVxGAGene& operator[](int32_t Index) const { return Items(Index); }
  TVxGAGene& Add();
  TVxGAGene& Insert(int32_t Index);
  void Delete(int32_t Index);
  void Clear();
  int32_t IndexOf(const TVxGAGene& Gene) const;
  TVxGAGene* FindItemID(int32_t ID) const;
  void Assign(const TVxGAGenes& Source);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  // The chromosome length the genes need.
  int32_t Size() const;
  TVxCustomGeneticAlgorithm* Owner() const { return FOwner; }

  // Called by a gene whose size changed.
  virtual void GeneSizeChanged(int32_t Index);
  virtual void LoadFromXML(const pugi::xml_node& GenoType);
  virtual void SaveToXML(pugi::xml_node& GenoType) const;
  // The values of one individual's genes, for readers of the document.
  virtual void SaveToXML(pugi::xml_node& Genes, const TVxGAIndividual& Individual) const;

 private:
  void Changed();
  void Reoffset(int32_t From);

  TVxCustomGeneticAlgorithm* FOwner;
  std::vector<std::unique_ptr<TVxGAGene>> FItems;
  std::vector<int32_t> FIDs;
  int32_t FNextID = 0;
  int32_t FUpdateCount = 0;
};

class TVxCustomGeneticAlgorithm {
 public:
  using TNotifyEvent = std::function<void(TVxCustomGeneticAlgorithm& Sender)>;
  using TVxGAInitializationEvent = std::function<void(TVxCustomGeneticAlgorithm& Sender, bool& Initialized)>;
  using TVxGAFitnessEvent =
      std::function<void(TVxCustomGeneticAlgorithm& Sender, TVxGAIndividual& Item, TGAFitness& Fitness)>;
  using TVxGAIndividualEvent = std::function<void(TVxCustomGeneticAlgorithm& Sender, TVxGAIndividual& Item)>;
  using TVxGAParentChildEvent = std::function<void(TVxCustomGeneticAlgorithm& Sender, TVxGAIndividual& Parent1,
                                                   TVxGAIndividual& Parent2, TVxGAIndividual& Child)>;
  using TVxGAMutationEvent =
      std::function<void(TVxCustomGeneticAlgorithm& Sender, TVxGAIndividual& Item, bool& DoMutation)>;
  using TVxGASelectionEvent = std::function<void(TVxCustomGeneticAlgorithm& Sender,
                                                 const TVxGAPopulation& Population, TVxGAIndividual*& Parent)>;
  // DoCrossover: whether the crossover is made.
  using TVxGACrossoverEvent =
      std::function<void(TVxCustomGeneticAlgorithm& Sender, TVxGAIndividual& Parent1, TVxGAIndividual& Parent2,
                         TVxGAIndividual& Child, int32_t& CrossoverBit, bool& DoCrossover)>;

  // Seed 0 seeds the generator from the clock, so that runs differ.
  explicit TVxCustomGeneticAlgorithm(uint32_t ASeed = 0);
  virtual ~TVxCustomGeneticAlgorithm();
  TVxCustomGeneticAlgorithm(const TVxCustomGeneticAlgorithm&) = delete;
  TVxCustomGeneticAlgorithm& operator=(const TVxCustomGeneticAlgorithm&) = delete;

  // Settings, statistics, genes and population of Source; not its events, InitialPopulation,
  // Operations, previous generation or fittest individual.
  void Assign(const TVxCustomGeneticAlgorithm& Source);

  uint32_t Seed() const { return FSeed; }
  // Restarts the generator: the same seed gives the same run.
  void SetSeed(uint32_t Value);
  TRandomGenerator& Random() { return FRandom; }
  // Uniform in [0, 1) and in 0 .. N - 1.
  double RandomReal() { return FRandom.Next(); }
  int32_t RandomInt(int32_t N);

  int32_t Generation = 0;
  TGAFitness FitnessCutoff = 1.0;
  TGAFitnessMethod FitnessMethod = TGAFitnessMethod::fmMinimize;
  TGACrossoverMethod CrossoverMethod = TGACrossoverMethod::cmGeneBoundary;
  TGAGeneticOperations Operations{TGAGeneticOperation::goCrossover, TGAGeneticOperation::goMutate,
                                  TGAGeneticOperation::goInvert};
  bool UseFitnessCutoff = false;
  bool UseDiversityLimit = false;

  // Setters of probabilities ignore values outside [0, 1].
  TGAProbability MutationProbability() const { return FMutationProbability; }
  void SetMutationProbability(TGAProbability Value) { SetProbability(FMutationProbability, Value); }
  TGAProbability InversionProbability() const { return FInversionProbability; }
  void SetInversionProbability(TGAProbability Value) { SetProbability(FInversionProbability, Value); }
  TGAProbability CrossoverProbability() const { return FCrossoverProbability; }
  void SetCrossoverProbability(TGAProbability Value) { SetProbability(FCrossoverProbability, Value); }
  TGAProbability ElitistPct() const { return FElitistPct; }
  void SetElitistPct(TGAProbability Value) { SetProbability(FElitistPct, Value); }
  TGAProbability DiversityLimit() const { return FDiversityLimit; }
  void SetDiversityLimit(TGAProbability Value) { SetProbability(FDiversityLimit, Value); }
  int32_t GeneSize() const { return FGeneSize; }
  // Resizes every individual's bits.
  void SetGeneSize(int32_t Value);
  TGASelectionMethod SelectionMethod() const { return FSelectionMethod; }
  // Installs the method's routine as OnSelection; smCustom clears it for the caller's own.
  void SetSelectionMethod(TGASelectionMethod Value);
  int32_t TournamentField() const { return FTournamentField; }
  void SetTournamentField(int32_t Value) {
    if (Value >= 2) FTournamentField = Value;
  }
  int32_t InitialPopulation() const { return FInitialPopulation; }
  void SetInitialPopulation(int32_t Value) { FInitialPopulation = std::max(Value, 0); }

  TVxGAGenes& Genes() { return *FGenes; }
  const TVxGAGenes& Genes() const { return *FGenes; }
  void SetGenes(const TVxGAGenes& Value) { FGenes->Assign(Value); }
  TVxGAPopulation& Population() { return *FPopulation; }
  const TVxGAPopulation& Population() const { return *FPopulation; }
  void SetPopulation(const TVxGAPopulation& Value) { FPopulation->Assign(Value); }
  // The second buffer, made on first use.
  TVxGAPopulation& PreviousGeneration();
  void SetPreviousGeneration(const TVxGAPopulation& Value) { PreviousGeneration().Assign(Value); }

  TVxGAIndividual* FittestIndividual() const { return FFittest; }
  TGAFitness MaxFitness() const { return FMaxFitness; }
  TGAFitness MinFitness() const { return FMinFitness; }
  TGAFitness AvgFitness() const { return FAvgFitness; }
  TGAFitness FitnessSum() const { return FFitnessSum; }
  // AvgFitness / MaxFitness; +infinity when MaxFitness is 0.
  TGAFitness Diversity() const;
  bool Initialized() const { return FInitialized; }

  TNotifyEvent OnEvolve;
  TVxGAFitnessEvent OnEvaluateFitness;
  TVxGAMutationEvent OnMutation;
  TVxGAIndividualEvent OnReproduction;
  TVxGAInitializationEvent OnInitialization;
  TVxGAParentChildEvent OnInitializeChild;
  TVxGAMutationEvent OnInversion;
  TVxGACrossoverEvent OnCrossover;
  const TVxGASelectionEvent& OnSelection() const { return FOnSelection; }
  // A handler makes the method smCustom; none asks for smRoulette through the method's setter.
  void SetOnSelection(TVxGASelectionEvent Handler);

  virtual void Initialize();
  virtual void EvaluateFitness();
  virtual TGAFitness EvaluateFitness(TVxGAIndividual& Item);
  virtual void Evolve();
  // Up to Generations steps, stopped by the fitness cut-off or the diversity limit when those are
  // in use; returns the number of generations made.
  int32_t Evolve(int32_t Generations);
  virtual TVxGAIndividual& Fittest(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2) const;
  virtual void Reproduce(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2, TVxGAIndividual& Child);
  virtual void Reproduce(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2, TVxGAIndividual& Child1,
                         TVxGAIndividual& Child2);
  // One parent chosen from Population by the installed routine or handler.
  TVxGAIndividual& Select(const TVxGAPopulation& From);

  virtual void LoadFromFile(const std::string& FileName);
  virtual void LoadFromStream(std::istream& Stream);
  virtual void LoadFromXML(const pugi::xml_node& GeneticAlgorithm);
  virtual void LoadDomainFromXML(const pugi::xml_node& Domain);
  virtual void SaveToFile(const std::string& FileName);
  virtual void SaveToStream(std::ostream& Stream);
  virtual void SaveToXML(pugi::xml_node& GeneticAlgorithm);
  virtual void SaveDomainToXML(pugi::xml_node& Domain);

  // The roulette table of the last evaluation (cumulative normalised fitness) and the elitist
  // queue, for callers that look at the selection.
  const TGAFitnessArray& RouletteTable() const { return FRouletteTable; }
  int32_t RouletteIndex() const { return FRouletteIndex; }

  // Notifications of the two collections.
  virtual void GenesNotify(TVxGAGene& /*Item*/, bool /*Added*/) {}
  virtual void GenesUpdate(TVxGAGene* /*Item*/) {}
  virtual void PopulationNotify(TVxGAIndividual& Item, bool Added);
  virtual void PopulationUpdate(TVxGAIndividual* /*Item*/) {}
  virtual void GenesSizeChanged();

 protected:
  virtual void CrossoverChildren(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2, TVxGAIndividual& Child1,
                                 TVxGAIndividual* Child2);
  virtual void InitializeChild(TVxGAIndividual& Parent1, TVxGAIndividual& Parent2, TVxGAIndividual& Child);
  virtual bool InvertChild(TVxGAIndividual& Item);
  virtual bool MutateChild(TVxGAIndividual& Item);
  virtual std::unique_ptr<TVxGAGenes> CreateGenes() { return std::make_unique<TVxGAGenes>(this); }
  virtual std::unique_ptr<TVxGAPopulation> CreatePopulation() { return std::make_unique<TVxGAPopulation>(this); }

 private:
  static void SetProbability(TGAProbability& Field, TGAProbability Value) {
    if (Value >= 0 && Value <= 1) Field = Value;
  }
  void BuildRouletteTable();
  void BuildPriorityQueue();
  TVxGAIndividual* SelectRandom(const TVxGAPopulation& From);
  TVxGAIndividual* SelectRoulette(const TVxGAPopulation& From);
  TVxGAIndividual* SelectTournament(const TVxGAPopulation& From);
  TVxGAIndividual* SelectStochasticTournament(const TVxGAPopulation& From);
  TVxGAIndividual* SelectElitist(const TVxGAPopulation& From);
  int32_t CrossoverBit(int32_t S);

  uint32_t FSeed = 0;
  TRandomGenerator FRandom;
  TGAProbability FMutationProbability = 0.01;
  TGAProbability FInversionProbability;
  TGAProbability FCrossoverProbability;
  TGAProbability FElitistPct = 0.1;
  TGAProbability FDiversityLimit = 0.02;
  int32_t FGeneSize = 0;
  TGASelectionMethod FSelectionMethod = TGASelectionMethod::smStochasticTournament;
  int32_t FTournamentField = 4;
  int32_t FInitialPopulation = 100;
  TVxGASelectionEvent FOnSelection;
  TVxGAIndividual* FFittest = nullptr;
  TGAFitness FMaxFitness = 0, FMinFitness = 0, FAvgFitness = 0, FFitnessSum = 0;
  bool FInitialized = false;
  TGAFitnessArray FRouletteTable;
  int32_t FRouletteIndex = -1;
  std::unique_ptr<TFloatPriorityQueue> FQueue;
  std::unique_ptr<TVxGAGenes> FGenes;
  std::unique_ptr<TVxGAPopulation> FPopulation;
  std::unique_ptr<TVxGAPopulation> FPreviousGeneration;
};

// The engine as windows create it; it adds nothing.
class TVxGeneticAlgorithm : public TVxCustomGeneticAlgorithm {
 public:
  using TVxCustomGeneticAlgorithm::TVxCustomGeneticAlgorithm;
};

}  // namespace telvo
