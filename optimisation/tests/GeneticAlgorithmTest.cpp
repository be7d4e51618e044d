/*
 * Checks the genetic engine from its bit fields up to whole runs. A run lays out genes or a gene
 * size, sets the population and OnEvaluateFitness, calls Initialize to create the individuals, and
 * then alternates EvaluateFitness with Evolve, which breeds from the fitness last evaluated.
 * Handlers for selection and crossover serve as probes that dictate or record what the engine
 * does. The engines take fixed seeds, so the checks on random draws give the same outcome on
 * repeated runs.
 */
#include "optimisation/GeneticAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace telvo {
namespace {

TGAFitness Ones(const TVxGAIndividual& I) { return I.Bits().NumberOfOnes(); }

TEST(GeneticAlgorithmTest, GenesLieEndToEndWithTheirRanges) {
  TVxGeneticAlgorithm GA(1);
  for (int i = 0; i < 3; ++i) {
    TVxGAGene& G = GA.Genes().Add();
    G.SetGeneType(TGeneType::gtInteger);
    G.SetSize(24);
  }
  // An offset is the sum of the sizes in front of it: 0, then 24, then 24 + 24 = 48, with 72 for
  // the whole chromosome.
  EXPECT_EQ(GA.Genes()[1].Offset(), 24);
  EXPECT_EQ(GA.Genes()[2].Offset(), 48);
  EXPECT_EQ(GA.Genes().Size(), 72);
  EXPECT_EQ(GA.GeneSize(), 72);
  TVxGAGene& G = GA.Genes()[0];
  EXPECT_EQ(G.MinValue(), 0);
  EXPECT_EQ(G.MaxValue(), 16777215);
  G.SetMinValue(0);
  G.SetMaxValue(1000);
  EXPECT_EQ(G.MinValue(), 0);
  EXPECT_EQ(G.MaxValue(), 1000);
  TVxEncodedBits Bits;
  G.SetGeneAsInteger(Bits, 2000);
  EXPECT_EQ(G.GeneAsInteger(Bits), 1000) << "clamped to the range";
  G.SetGeneAsDouble(Bits, std::nan(""));
  EXPECT_EQ(G.GeneAsDouble(Bits), 0) << "not a number gives the minimum";
  // Deleting the first gene moves the later two from 24 and 48 to 0 and 24. G was taken from the
  // deleted slot and is not used after this.
  GA.Genes().Delete(0);
  EXPECT_EQ(GA.Genes()[0].Offset(), 0);
  EXPECT_EQ(GA.Genes()[1].Offset(), 24);

  TVxGAGene& Signed = GA.Genes().Add();
  Signed.SetGeneType(TGeneType::gtInteger);
  Signed.SetPreserveSignBit(true);
  Signed.SetSize(8);
  EXPECT_EQ(Signed.MinValue(), -128);
  EXPECT_EQ(Signed.MaxValue(), 127);

  TVxGAGene& E = GA.Genes().Add();
  E.SetGeneType(TGeneType::gtEnumeration);
  E.SetEnumerations({"a", "b", "c"});
  // Three texts have the indexes 0 to 2, and the highest, binary 10, needs two bits; the size
  // follows from the list without a SetSize.
  EXPECT_EQ(E.Size(), 2);
  EXPECT_EQ(E.MaxValue(), 2);
  E.SetGeneAsEnumeration(Bits, "B");
  EXPECT_EQ(E.GeneAsEnumeration(Bits), "b") << "texts are found whatever their case";
  // Two bits can also hold 3, which has no text. The value is written straight into the
  // chromosome, past the gene's own setter, because mutation can produce such a pattern too.
  Bits.SetAsInteger(E.Offset(), 2, 3);
  EXPECT_THROW(E.GeneAsEnumeration(Bits), EGAException);
  try {
    E.SetGeneAsEnumeration(Bits, "d");
    FAIL() << "no exception";
  } catch (const EGAException& X) {
    EXPECT_STREQ(X.what(), "\"d\" is not a valid enumerated value");
  }
}

// A Boolean gene after a signed gene: the sign flag the signed access left must not eat the
// one-bit field's value.
TEST(GeneticAlgorithmTest, OneBitBooleanAfterASignedGeneKeepsTrue) {
  TVxGeneticAlgorithm GA(1);
  TVxGAGene& S = GA.Genes().Add();
  S.SetGeneType(TGeneType::gtInteger);
  S.SetPreserveSignBit(true);
  S.SetSize(8);
  TVxGAGene& B = GA.Genes().Add();
  B.SetGeneType(TGeneType::gtBoolean);
  B.SetSize(1);
  TVxEncodedBits Bits;
  S.SetGeneAsInteger(Bits, -5);
  B.SetGeneAsBoolean(Bits, true);
  EXPECT_TRUE(B.GeneAsBoolean(Bits));
  EXPECT_EQ(S.GeneAsInteger(Bits), -5);
  EXPECT_EQ(B.AsString(Bits), "True");
  B.SetGeneAsBoolean(Bits, false);
  EXPECT_EQ(B.AsString(Bits), "False");
}

TEST(GeneticAlgorithmTest, DefaultsAndSetters) {
  TVxGeneticAlgorithm GA(1);
  EXPECT_EQ(GA.MutationProbability(), 0.01);
  EXPECT_EQ(GA.CrossoverProbability(), 0.98);
  EXPECT_EQ(GA.InversionProbability(), 0.1);
  EXPECT_EQ(GA.ElitistPct(), 0.1);
  EXPECT_EQ(GA.DiversityLimit(), 0.02);
  EXPECT_EQ(GA.TournamentField(), 4);
  EXPECT_EQ(GA.InitialPopulation(), 100);
  EXPECT_EQ(GA.SelectionMethod(), TGASelectionMethod::smStochasticTournament);
  EXPECT_EQ(GA.FitnessMethod, TGAFitnessMethod::fmMinimize);
  EXPECT_TRUE(static_cast<bool>(GA.OnSelection()));
  // A probability above 1 and a tournament of one are ignored and leave 0.01 and 4 standing,
  // whereas a negative population is taken as 0.
  GA.SetMutationProbability(1.5);
  GA.SetTournamentField(1);
  GA.SetInitialPopulation(-3);
  EXPECT_EQ(GA.MutationProbability(), 0.01);
  EXPECT_EQ(GA.TournamentField(), 4);
  EXPECT_EQ(GA.InitialPopulation(), 0);
  // A handler makes the method custom; none asks for the roulette.
  GA.SetOnSelection([](TVxCustomGeneticAlgorithm&, const TVxGAPopulation& P, TVxGAIndividual*& Parent) {
    Parent = &P.Items(0);
  });
  EXPECT_EQ(GA.SelectionMethod(), TGASelectionMethod::smCustom);
  GA.SetOnSelection(nullptr);
  EXPECT_EQ(GA.SelectionMethod(), TGASelectionMethod::smRoulette);
}

// Children are made two at a time, so five slots need three pairs, and the last pair gives just
// its first child. The names travel with the copies and show which parent filled which slot.
TEST(GeneticAlgorithmTest, PairsOfChildrenAndTheLastOneAlone) {
  TVxGeneticAlgorithm GA(1);
  GA.SetGeneSize(8);
  GA.SetInitialPopulation(5);
  // With no operations switched on, a child is an unchanged copy of its parent.
  GA.Operations = {};
  GA.OnEvaluateFitness = [](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) { F = I.Index(); };
  GA.Initialize();
  for (int i = 0; i < 5; ++i) GA.Population()[i].Name = "P" + std::to_string(i);
  GA.EvaluateFitness();
  // Parents taken in turn from the end: pairs (4, 3), (2, 1) and (0, 4).
  int Next = 4;
  // Adding 4 modulo 5 steps back by one: 4, 3, 2, 1, 0 and round to 4. The sixth parent drawn,
  // individual 4 again, has no slot for its child.
  GA.SetOnSelection([&Next](TVxCustomGeneticAlgorithm&, const TVxGAPopulation& P, TVxGAIndividual*& Parent) {
    Parent = &P.Items(Next);
    Next = (Next + 4) % 5;
  });
  GA.Evolve();
  const char* Expected[5] = {"P4", "P3", "P2", "P1", "P0"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GA.Population()[i].Name, Expected[i]) << "slot " << i;
  EXPECT_EQ(GA.Population()[1].Fitness, 3) << "children are copies, fitness included";
  EXPECT_EQ(GA.Generation, 1);
  EXPECT_EQ(GA.PreviousGeneration()[0].Name, "P0");
}

// Evolve(10) returns the number of generations it made. Under minimisation the best of the first
// evaluation is 0.4 or 0.6: 0.4 is below the cut-off 0.5 and ends the run after one generation,
// while 0.6 lets the ten run through.
TEST(GeneticAlgorithmTest, EvolveStopsAtTheCutOffOfTheLastEvaluation) {
  for (const double Best : {0.4, 0.6}) {
    TVxGeneticAlgorithm GA(7);
    GA.SetGeneSize(8);
    GA.SetInitialPopulation(4);
    GA.UseFitnessCutoff = true;
    GA.FitnessCutoff = 0.5;
    GA.OnEvaluateFitness = [Best](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) {
      F = Best + I.Index();
    };
    GA.Initialize();
    GA.EvaluateFitness();
    EXPECT_EQ(GA.Evolve(10), Best < 0.5 ? 1 : 10);
  }
  TVxGeneticAlgorithm Empty(1);
  Empty.SetInitialPopulation(2);
  EXPECT_THROW(Empty.Evolve(), EGAException) << "no fitness function";
}

// The genes start at bits 0, 8 and 16. Twenty individuals give ten pairs a generation and fifty in
// five generations, so both permitted cuts turn up; a 0 in the set would mean a cut at the first
// gene.
TEST(GeneticAlgorithmTest, GeneBoundaryCrossoverCutsAtAGeneOtherThanTheFirst) {
  TVxGeneticAlgorithm GA(5);
  for (int i = 0; i < 3; ++i) {
    TVxGAGene& G = GA.Genes().Add();
    G.SetGeneType(TGeneType::gtInteger);
    G.SetSize(8);
  }
  GA.SetInitialPopulation(20);
  GA.OnEvaluateFitness = [](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) { F = Ones(I); };
  std::set<int32_t> Cuts;
  GA.OnCrossover = [&Cuts](TVxCustomGeneticAlgorithm&, TVxGAIndividual&, TVxGAIndividual&, TVxGAIndividual&,
                           int32_t& Bit, bool&) { Cuts.insert(Bit); };
  GA.Initialize();
  for (int g = 0; g < 5; ++g) {
    GA.EvaluateFitness();
    GA.Evolve();
  }
  EXPECT_EQ(Cuts, (std::set<int32_t>{8, 16}));
}

TEST(GeneticAlgorithmTest, ElitistParentsWalkTheQueuesFirstPositions) {
  TVxGeneticAlgorithm GA(1);
  GA.SetGeneSize(4);
  GA.SetInitialPopulation(100);
  GA.SetSelectionMethod(TGASelectionMethod::smElitist);
  GA.OnEvaluateFitness = [](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) { F = I.Index(); };
  GA.Initialize();
  GA.EvaluateFitness();
  std::vector<int32_t> Walk;
  for (int k = 0; k < 12; ++k) {
    const TVxGAIndividual& P = GA.Select(GA.Population());
    Walk.push_back(GA.RouletteIndex());
    if (k == 0) {
      EXPECT_EQ(P.Index(), 0) << "the fittest under fmMinimize";
    }
  }
  // A tenth of 100 individuals, the default share, is 10, and the walk includes position 10:
  // eleven parents from 0 to 10, then back to 0 on the twelfth draw.
  EXPECT_EQ(Walk, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
}

// Draw frequencies of the roulette and the uniform draws, against their probabilities.
TEST(GeneticAlgorithmTest, RouletteFollowsNormalisedFitness) {
  struct TCase {
    std::vector<double> Fitness;
  };
  // The first case expects shares of 0.1 to 0.4, or 4000, 8000, 12000 and 16000 draws; the second
  // has equal fitness and expects 10000 for each individual.
  for (const TCase& C : {TCase{{1, 2, 3, 4}}, TCase{{2, 2, 2, 2}}}) {
    TVxGeneticAlgorithm GA(11);
    GA.SetGeneSize(4);
    GA.SetInitialPopulation(4);
    GA.SetSelectionMethod(TGASelectionMethod::smRoulette);
    GA.OnEvaluateFitness = [&C](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) {
      F = C.Fitness[static_cast<std::size_t>(I.Index())];
    };
    GA.Initialize();
    GA.EvaluateFitness();
    const int Draws = 40000;
    std::map<int32_t, int> Count;
    for (int k = 0; k < Draws; ++k) ++Count[GA.Select(GA.Population()).Index()];
    double Sum = 0;
    for (const double F : C.Fitness) Sum += F;
    for (int32_t i = 0; i < 4; ++i) {
      const double P = C.Fitness[static_cast<std::size_t>(i)] / Sum;
      // Standard deviation of a binomial count: for P = 0.1 it is sqrt(40000 * 0.1 * 0.9) = 60, so
      // that count may stray 300 from 4000.
      const double Sigma = std::sqrt(Draws * P * (1 - P));
      EXPECT_NEAR(Count[i], Draws * P, 5 * Sigma) << "individual " << i;
    }
  }
}

TEST(GeneticAlgorithmTest, ChromosomeOperators) {
  TRandomGenerator R(3);
  TVxGABits A, B;
  A.SetAsBitString(0, 16, "1111111111111111");
  B.SetAsBitString(0, 16, "0000000000000000");
  TVxGABits C;
  C.SetSize(16);
  // The cut position belongs to the first parent: 7 takes bits 0 to 7 from A and the other eight
  // from B, and 15, the last bit, gives a plain copy of A.
  EXPECT_EQ(C.CrossOver(A, B, 7).ToBitString(), "1111111100000000");
  EXPECT_EQ(C.CrossOver(A, B, 15).ToBitString(), "1111111111111111");

  TVxGABits One;
  One.SetSize(1);
  One.Invert(-1, -1, R);
  EXPECT_EQ(One.ToBitString(), "1");
  // Mutate reports whether a bit changed. Probability 1 flips all sixteen ones of A to zeros.
  EXPECT_FALSE(A.Mutate(0, R));
  EXPECT_TRUE(A.Mutate(1, R));
  EXPECT_EQ(A.NumberOfOnes(), 0);

  TVxGABits Long;
  Long.SetSize(20000);
  Long.Mutate(0.1, R);
  EXPECT_NEAR(Long.NumberOfOnes(), 2000, 5 * std::sqrt(20000 * 0.1 * 0.9));
  Long.Clear();
  EXPECT_EQ(Long.Size(), 20000);
  EXPECT_EQ(Long.NumberOfOnes(), 0);
}

// OneMax on 64 bits and a sphere on two real genes. (The plain roulette is left out: on OneMax
// fitness-proportional selection has too little pressure to finish in a few hundred generations;
// its draws are checked above.)
TEST(GeneticAlgorithmTest, ConvergesOnOneMaxAndASphere) {
  for (const TGASelectionMethod M : {TGASelectionMethod::smTournament,
                                     TGASelectionMethod::smStochasticTournament, TGASelectionMethod::smElitist}) {
    TVxGeneticAlgorithm GA(21);
    GA.SetGeneSize(64);
    GA.FitnessMethod = TGAFitnessMethod::fmMaximize;
    GA.SetSelectionMethod(M);
    GA.OnEvaluateFitness = [](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) { F = Ones(I); };
    GA.Initialize();
    for (int g = 0; g < 150; ++g) {
      GA.EvaluateFitness();
      GA.Evolve();
    }
    // Children carry their parents' fitness until they are evaluated, so the last generation needs
    // one more evaluation before its best is read.
    GA.EvaluateFitness();
    EXPECT_GE(GA.MaxFitness(), 60) << "method " << static_cast<int>(M);
  }

  TVxGeneticAlgorithm GA(4);
  for (int i = 0; i < 2; ++i) {
    TVxGAGene& G = GA.Genes().Add();
    G.SetGeneType(TGeneType::gtFloat);
    G.SetPreserveSignBit(true);
    G.SetSize(32);
  }
  GA.OnEvaluateFitness = [](TVxCustomGeneticAlgorithm& E, TVxGAIndividual& I, TGAFitness& F) {
    const double X = E.Genes()[0].GeneAsDouble(I.Bits()), Y = E.Genes()[1].GeneAsDouble(I.Bits());
    // A 32-bit real gene can take a bit pattern that is infinite or not a number; 1e300 makes such
    // an individual the loser under minimisation and keeps NaN out of the comparisons. The
    // minimum, 0, lies at X = 1, Y = -2.
    F = std::isfinite(X) && std::isfinite(Y) ? (X - 1) * (X - 1) + (Y + 2) * (Y + 2) : 1e300;
  };
  GA.SetSelectionMethod(TGASelectionMethod::smTournament);
  GA.Initialize();
  for (int g = 0; g < 200; ++g) {
    GA.EvaluateFitness();
    GA.Evolve();
  }
  GA.EvaluateFitness();
  EXPECT_LT(GA.MinFitness(), 1e-2);
}

TEST(GeneticAlgorithmTest, OneSeedGivesOneRun) {
  auto Run = [](uint32_t Seed) {
    TVxGeneticAlgorithm GA(Seed);
    GA.SetGeneSize(40);
    GA.SetInitialPopulation(30);
    GA.OnEvaluateFitness = [](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) {
      F = I.Bits().GetAsInteger(0, 20) % 977;
    };
    GA.Initialize();
    for (int g = 0; g < 50; ++g) {
      GA.EvaluateFitness();
      GA.Evolve();
    }
    std::vector<std::string> Bits;
    for (int i = 0; i < GA.Population().Count(); ++i) Bits.push_back(GA.Population()[i].Bits().ToBitString());
    return Bits;
  };
  // Each call builds its own engine, so equal results over all 30 chromosomes show that the seed
  // decides the run.
  EXPECT_EQ(Run(17), Run(17));
  EXPECT_NE(Run(17), Run(18));
}

TEST(GeneticAlgorithmTest, AssignCopiesSettingsAndIndividualsButNothingShared) {
  TVxGeneticAlgorithm A(1), B(2);
  A.SetGeneSize(8);
  A.SetInitialPopulation(3);
  A.SetMutationProbability(0.2);
  A.SetSelectionMethod(TGASelectionMethod::smElitist);
  A.OnEvaluateFitness = [](TVxCustomGeneticAlgorithm&, TVxGAIndividual& I, TGAFitness& F) { F = Ones(I); };
  A.Initialize();
  A.EvaluateFitness();
  B.Assign(A);
  EXPECT_EQ(B.MutationProbability(), 0.2);
  EXPECT_EQ(B.SelectionMethod(), TGASelectionMethod::smElitist);
  ASSERT_EQ(B.Population().Count(), 3);
  EXPECT_EQ(B.Population()[2].Bits().ToBitString(), A.Population()[2].Bits().ToBitString());
  // A has been evaluated and has a fittest individual by now; a copied pointer would lead into A's
  // population.
  EXPECT_EQ(B.FittestIndividual(), nullptr);
  EXPECT_EQ(B.PreviousGeneration().Count(), 0);
  EXPECT_EQ(B.InitialPopulation(), 100) << "not copied";
}

}  // namespace
}  // namespace telvo
