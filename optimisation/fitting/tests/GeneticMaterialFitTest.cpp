// The genetic material fitting: the search-range limits and table edits, the population and
// genes it builds, the bands it refuses to start without, and a fitting of the shoebox's three
// materials back to the coefficients its measured T(20) came from.

#include "optimisation/fitting/GeneticMaterialFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optimisation/fitting/MultipleJobStudy.h"
#include "optimisation/fitting/tests/FitTestRoom.h"
#include "room/RoomModel.h"

namespace telvo {
namespace {

TMaterialList FitMaterials(const std::vector<TSFreqArr>& Rows) {
  TMaterialList L;
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    TMaterial M;
    M.Number = 100 + static_cast<int32_t>(i);
    M.Name = "Material " + std::to_string(i + 1);
    M.Original = Rows[i];
    L.push_back(M);
  }
  return L;
}

TEST(GeneticMaterialTable, SearchRangeLimits) {
  for (const float a : {0.0f, 0.05f, 0.3f, 0.5f, 0.8f, 1.0f}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(LowerAbsorptionLimit(0, a), a);
    EXPECT_EQ(UpperAbsorptionLimit(0, a), a);
    EXPECT_NEAR(LowerAbsorptionLimit(1, a), 0, 1e-3);
    EXPECT_NEAR(UpperAbsorptionLimit(1, a), 1, 1e-3);
    EXPECT_LE(LowerAbsorptionLimit(0.5f, a), a);
    EXPECT_GE(UpperAbsorptionLimit(0.5f, a), a);
  }
  // Half the range below 0.5: 0.2 gives about 0.1 .. 0.3 (the spread term adds a little).
  EXPECT_NEAR(LowerAbsorptionLimit(0.5f, 0.2f), 0.1f, 0.01f);
  EXPECT_NEAR(UpperAbsorptionLimit(0.5f, 0.2f), 0.3f, 0.01f);
}

TEST(GeneticMaterialTable, EditsRestoreAndCopy) {
  TGeneticMaterialTable T;
  T.SetMaterials(FitMaterials(testing::TFitTestRoom::KnownRows()));
  EXPECT_EQ(T.SearchRange, (std::vector<int32_t>{50, 50, 50}));
  EXPECT_FLOAT_EQ(T.MaterialList[0].Max[1], 0.2f);
  EXPECT_FLOAT_EQ(T.MaterialList[0].Min[1], 0.05f);

  T.BandEditDone(1, 4, 35, false);  // typed as percent
  EXPECT_FLOAT_EQ(T.Bands[1][4], 0.35f);
  EXPECT_FLOAT_EQ(T.MaterialsEdited[1][4], 0.35f);
  T.BandEditDone(1, 4, 0.9f, true);  // no edits while fitting
  EXPECT_FLOAT_EQ(T.Bands[1][4], 0.35f);
  T.Bands[2][3] = 1.3f;
  T.RowLeft(2, false);
  EXPECT_EQ(T.Bands[2][3], 1.0f);

  EXPECT_EQ(T.RestoreQuestion(1),
            "Only restore materials for selected material #2:101 Material 2?\r\n(no to restore "
            "all materials)");
  T.RestoreCoefficients(1);  // Yes: the selected row only
  EXPECT_FLOAT_EQ(T.Bands[1][4], 0.2f);
  EXPECT_EQ(T.Bands[2][3], 1.0f);
  T.RestoreCoefficients(-1);  // No: every row
  EXPECT_FLOAT_EQ(T.Bands[2][3], 0.3f);

  T.SearchRange[2] = 0;
  T.CopyRange(2);
  EXPECT_EQ(T.SearchRange, (std::vector<int32_t>{0, 0, 0}));
}

TEST(GeneticMaterialFit, PopulationGenesAndRefusals) {
  TGeneticMaterialTable T;
  T.SetMaterials(FitMaterials(testing::TFitTestRoom::KnownRows()));
  TGeneticMaterialFit Fit(T);
  Fit.Settings.Seed = 7;
  std::string Message;
  EXPECT_FALSE(Fit.Start(testing::TFitTestRoom::KnownRows(), Message));  // no band ticked
  T.BandTicked[4] = true;
  Fit.Settings.BandEvaluation = TBandEvaluation::beBroadBandScaling;
  EXPECT_FALSE(Fit.Start(testing::TFitTestRoom::KnownRows(), Message));
  EXPECT_EQ(Message, "Broad band scaling follows the 1000 Hz band: tick 1000 Hz to use it.");

  Fit.Settings.BandEvaluation = TBandEvaluation::beIndividualBands;
  ASSERT_TRUE(Fit.Start(testing::TFitTestRoom::KnownRows(), Message)) << Message;
  // Three materials x "2" with a minimum of "20".
  EXPECT_EQ(Fit.INITIAL_POPULATION_SIZE, 20);
  EXPECT_EQ(Fit.Engine(4)->Genes().Count(), 3);
  EXPECT_EQ(Fit.Engine(4)->GeneSize(), 72);
  EXPECT_EQ(Fit.Engine(5), nullptr);
  Fit.Settings.IndividualsPerMaterial = 10;
  EXPECT_EQ(Fit.PopulationSize(), 30);

  // A search range of 0: no gene, and the material keeps its coefficients in every pass.
  T.SearchRange[1] = 0;
  Fit.Settings.IndividualsPerMaterial = 2;
  ASSERT_TRUE(Fit.Start(testing::TFitTestRoom::KnownRows(), Message)) << Message;
  EXPECT_EQ(Fit.NUM_ACTIVE_MATERIALS, 2);
  EXPECT_TRUE(Fit.BeginPass().empty());  // the preliminary pass: the room's own rows
  alignas(double) TFreqArr E;
  E.Fill(1);
  Fit.PassErrorReady(E);
  Fit.PassNormReady(E);
  EXPECT_FLOAT_EQ(Fit.OriginalFitnessBand[4], 1.0f);
  for (int32_t i = 0; i < 20; ++i) {
    const std::vector<TSFreqArr> Rows = Fit.BeginPass();
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[1][4], 0.2f);
    EXPECT_EQ(Rows[0][3], 0.1f);  // an unticked band
    EXPECT_GE(Rows[0][4], Fit.absMin[0][4]);
    EXPECT_LE(Rows[0][4], Fit.absMax[0][4]);
    E[4] = 1 + i;
    Fit.PassErrorReady(E);
    Fit.PassNormReady(E);
  }
  EXPECT_EQ(Fit.Generation, 1);
  EXPECT_FLOAT_EQ(Fit.BestFitnessBand[4], 1.0f);
}

TEST(GeneticMaterialFit, RouletteMaximisesRankFitness) {
  TGeneticMaterialTable T;
  T.SetMaterials(FitMaterials(testing::TFitTestRoom::KnownRows()));
  T.BandTicked[5] = true;
  TGeneticMaterialFit Fit(T);
  Fit.Settings.Seed = 3;
  Fit.Settings.SelectionMethod = TGASelectionMethod::smRoulette;
  std::string Message;
  ASSERT_TRUE(Fit.Start(testing::TFitTestRoom::KnownRows(), Message)) << Message;
  EXPECT_EQ(Fit.Engine(5)->FitnessMethod, TGAFitnessMethod::fmMaximize);
  alignas(double) TFreqArr E;
  E.Fill(0);
  Fit.BeginPass();
  Fit.PassErrorReady(E);
  Fit.PassNormReady(E);
  for (int32_t i = 0; i < 20; ++i) {
    Fit.BeginPass();
    E[5] = i == 13 ? 0.5 : 5 + i;
    Fit.PassErrorReady(E);
    Fit.PassNormReady(E);
  }
  // The smallest error got the fitness of the population size.
  EXPECT_EQ(Fit.Engine(5)->MaxFitness(), 20);
  EXPECT_EQ(Fit.Engine(5)->MinFitness(), 1);
}

// The fitting loop as the window and the bench run it.
void RunFitPasses(TMultipleJobStudy& Study, TGeneticMaterialFit& Fit, int32_t Passes) {
  for (int32_t p = 0; p < Passes; ++p) {
    const std::vector<TSFreqArr> Rows = Fit.BeginPass();
    TPassResult R;
    std::string Error;
    ASSERT_EQ(Study.RunPass(Rows, R, Error), TPassStatus::psDone) << Error;
    Fit.PassErrorReady(R.AverageError);
    Fit.PassNormReady(R.Norm);
  }
}

TEST(GeneticMaterialFit, FitsTheShoeboxBackWithinOneJnd) {
  testing::TFitTestRoom Room(200);
  const std::vector<TSFreqArr> Known = testing::TFitTestRoom::KnownRows();
  Room.WriteMeasuredT20(Known);
  // The fitting starts 50 % above the known values: inside the default range of 50 %.
  std::vector<TSFreqArr> Start = Known;
  for (auto& Row : Start)
    for (int b = 1; b <= 8; ++b) Row[b] *= 1.5f;
  MaterialAbsorption = Start;

  std::vector<std::vector<TSFreqArr>> Fitted;
  for (const int32_t Threads : {1, 8}) {
    SCOPED_TRACE(Threads);
    TGeneticMaterialTable T;
    T.SetMaterials(FitMaterials(Start));
    for (int b = 4; b <= 6; ++b) T.BandTicked[static_cast<std::size_t>(b)] = true;
    TGeneticMaterialFit Fit(T);
    Fit.Settings.Seed = 11;
    TMultipleJobStudy Study({}, Threads);
    std::string Message;
    ASSERT_TRUE(Study.PrepareStudy({1}, Message)) << Message;
    ASSERT_TRUE(Study.TraceMissingRays(Message)) << Message;
    ASSERT_TRUE(Study.PrepareResponses(Message)) << Message;
    ASSERT_TRUE(Fit.Start(MaterialAbsorption, Message)) << Message;
    RunFitPasses(Study, Fit, 1 + 5 * Fit.INITIAL_POPULATION_SIZE);
    EXPECT_EQ(Fit.Generation, 5);
    for (int b = 4; b <= 6; ++b) {
      EXPECT_GT(Fit.OriginalFitnessBand[static_cast<std::size_t>(b)], 1) << b;
      EXPECT_LT(Fit.BestFitnessBand[static_cast<std::size_t>(b)], 1) << b;
    }
    // The table's best coefficients give T(20) within a JND.
    std::vector<TSFreqArr> Best = Start;
    for (std::size_t m = 0; m < 3; ++m)
      for (int b = 4; b <= 6; ++b) Best[m][b] = T.Bands[m][b];
    TPassResult R;
    ASSERT_EQ(Study.RunPass(Best, R, Message), TPassStatus::psDone) << Message;
    for (int b = 4; b <= 6; ++b) EXPECT_LT(R.AverageError[b], 1) << b;
    Fitted.push_back(T.Bands);
    Study.EraseWrittenResults();
  }
  for (std::size_t m = 0; m < 3; ++m)
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(Fitted[0][m][b], Fitted[1][m][b]);
}

}  // namespace
}  // namespace telvo
