// Every setting of the genetic algorithm's XML document comes back from its own element: each is
// set away from its default and from the others, so that a value written or read from the
// neighbouring element shows.

#include <gtest/gtest.h>

#include <sstream>

#include "optimisation/GeneticAlgorithm.h"

namespace telvo {
namespace {

TEST(GeneticAlgorithmSettingsXml, EverySettingReadsBackFromItsOwnElement) {
  TVxGeneticAlgorithm Saved(1);
  Saved.SetDiversityLimit(0.35);
  Saved.FitnessCutoff = 12.5;
  Saved.FitnessMethod = TGAFitnessMethod::fmMaximize;
  Saved.Generation = 17;
  Saved.UseDiversityLimit = true;
  Saved.UseFitnessCutoff = true;
  Saved.CrossoverMethod = TGACrossoverMethod::cmWordBoundary;
  Saved.SetCrossoverProbability(0.55);
  Saved.SetInversionProbability(0.2);
  Saved.SetMutationProbability(0.07);
  Saved.SetSelectionMethod(TGASelectionMethod::smElitist);
  Saved.SetElitistPct(0.3);
  Saved.SetTournamentField(7);
  std::stringstream Document;
  Saved.SaveToStream(Document);

  TVxGeneticAlgorithm Read(2);
  Read.LoadFromStream(Document);
  // Reals travel in single precision.
  EXPECT_EQ(Read.DiversityLimit(), static_cast<double>(0.35f));
  EXPECT_EQ(Read.FitnessCutoff, 12.5);
  EXPECT_EQ(Read.FitnessMethod, TGAFitnessMethod::fmMaximize);
  EXPECT_EQ(Read.Generation, 17);
  EXPECT_TRUE(Read.UseDiversityLimit);
  EXPECT_TRUE(Read.UseFitnessCutoff);
  EXPECT_EQ(Read.CrossoverMethod, TGACrossoverMethod::cmWordBoundary);
  EXPECT_EQ(Read.CrossoverProbability(), static_cast<double>(0.55f));
  EXPECT_EQ(Read.InversionProbability(), static_cast<double>(0.2f));
  EXPECT_EQ(Read.MutationProbability(), static_cast<double>(0.07f));
  EXPECT_EQ(Read.SelectionMethod(), TGASelectionMethod::smElitist);
  EXPECT_EQ(Read.ElitistPct(), static_cast<double>(0.3f));
  EXPECT_EQ(Read.TournamentField(), 7);
}

}  // namespace
}  // namespace telvo
