/*
 * Checks the XML form of the genetic engine from both sides: the layout of a saved document, a
 * round trip through a file, and loads of altered documents. The tests start from one small engine
 * with known bits, so that saved and reloaded values can be compared number by number. The loading
 * tests use engines with other seeds, and what these hold afterwards is either the value from the
 * document or the default left in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include <pugixml.hpp>

#include "optimisation/GeneticAlgorithm.h"

namespace telvo {
namespace {

// Two 8-bit integer genes and three individuals with known bits.
void MakeSmallEngine(TVxGeneticAlgorithm& GA) {
  for (const char* Name : {"Wall", "Ceiling"}) {
    TVxGAGene& G = GA.Genes().Add();
    G.SetName(Name);
    G.SetGeneType(TGeneType::gtInteger);
    G.SetSize(8);
  }
  GA.SetInitialPopulation(3);
  GA.Initialize();
  for (int i = 0; i < 3; ++i) {
    // The third individual, i = 2, gets 21 and 198; the values stay inside the 0 to 255 of an
    // 8-bit gene.
    GA.Genes()[0].SetAsInteger(i, 10 * i + 1);
    GA.Genes()[1].SetAsInteger(i, 200 - i);
  }
  GA.Population()[1].Name = "Second";
  GA.SetSelectionMethod(TGASelectionMethod::smTournament);
  GA.SetMutationProbability(0.3);
  GA.SetTournamentField(6);
  GA.Generation = 12;
}

TEST(GeneticAlgorithmXmlTest, DocumentLayout) {
  TVxGeneticAlgorithm GA(1);
  MakeSmallEngine(GA);
  // This gene gets no type. It has no element of its own, yet its 4 bits count: 8 + 8 + 4 = 20 for
  // the size and for each chromosome's text.
  TVxGAGene& Unknown = GA.Genes().Add();
  Unknown.SetSize(4);
  std::ostringstream S;
  GA.SaveToStream(S);
  pugi::xml_document Doc;
  ASSERT_TRUE(Doc.load_string(S.str().c_str()));
  const pugi::xml_node Root = Doc.child("GeneticAlgorithm");
  ASSERT_TRUE(Root);
  std::vector<std::string> Order;
  for (const pugi::xml_node N : Root.children()) Order.emplace_back(N.name());
  EXPECT_EQ(Order, (std::vector<std::string>{"DiversityLimit", "FitnessCutoff", "FitnessMethod", "Generation",
                                             "UseDiversityLimit", "UseFitnessCutoff", "Reproduction", "Domain"}));
  EXPECT_STREQ(Root.child("Reproduction").child("SelectionMethod").child_value("Method"), "smTournament");
  const pugi::xml_node GenoType = Root.child("Domain").child("GenoType");
  EXPECT_EQ(GenoType.attribute("Size").as_int(), 20);
  EXPECT_EQ(std::distance(GenoType.children().begin(), GenoType.children().end()), 2) << "the unknown gene is left out";
  EXPECT_EQ(std::distance(GenoType.children("IntegerGene").begin(), GenoType.children("IntegerGene").end()), 2);
  int Chromosomes = 0;
  for (const pugi::xml_node C : Root.child("Domain").child("Chromosomes").children("Chromosome")) {
    ++Chromosomes;
    const pugi::xml_node Genes = C.child("Genes");
    EXPECT_EQ(std::string(Genes.child_value("Bits")).size(), 20u);
    EXPECT_EQ(std::distance(Genes.children("IntegerGeneValue").begin(), Genes.children("IntegerGeneValue").end()), 2);
  }
  EXPECT_EQ(Chromosomes, 3);
  EXPECT_TRUE(std::regex_search(S.str(), std::regex(R"(^<\?xml version="1.0"\?>)")));
}

TEST(GeneticAlgorithmXmlTest, SavedAndReadBack) {
  TVxGeneticAlgorithm GA(1);
  MakeSmallEngine(GA);
  const auto File = std::filesystem::path(testing::TempDir()) / "GeneticAlgorithmXmlTest.xml";
  GA.SaveToFile(File.string());

  TVxGeneticAlgorithm Back(2);
  Back.LoadFromFile(File.string());
  // Removed right after loading, before an ASSERT can end the test early.
  std::filesystem::remove(File);
  EXPECT_EQ(Back.SelectionMethod(), TGASelectionMethod::smTournament);
  // 0.3 is stored as the nearest float, which is about 0.30000001 as a double and so not equal to
  // 0.3.
  EXPECT_EQ(Back.MutationProbability(), static_cast<double>(0.3f)) << "single precision";
  EXPECT_EQ(Back.CrossoverProbability(), static_cast<double>(0.98f));
  EXPECT_EQ(Back.TournamentField(), 6);
  EXPECT_EQ(Back.Generation, 12);
  EXPECT_EQ(Back.GeneSize(), 16);
  ASSERT_EQ(Back.Genes().Count(), 2);
  EXPECT_EQ(Back.Genes()[1].Name(), "Ceiling");
  // Offset and highest value follow from the sizes read: 8 bits in front, and 2^8 - 1 = 255.
  EXPECT_EQ(Back.Genes()[1].Offset(), 8);
  EXPECT_EQ(Back.Genes()[1].MaxValue(), 255);
  ASSERT_EQ(Back.Population().Count(), 3);
  EXPECT_EQ(Back.Population()[1].Name, "Second");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Back.Population()[i].Bits().ToBitString(), GA.Population()[i].Bits().ToBitString());
    EXPECT_EQ(Back.Genes()[0].AsInteger(i), 10 * i + 1);
  }
}

TEST(GeneticAlgorithmXmlTest, ValuesOutOfRangeAreIgnoredAndBadOnesStopTheLoad) {
  TVxGeneticAlgorithm GA(1);
  MakeSmallEngine(GA);
  std::ostringstream S;
  GA.SaveToStream(S);
  auto Load = [](std::string Text, TVxGeneticAlgorithm& Into) {
    std::istringstream In(Text);
    Into.LoadFromStream(In);
  };
  // Works on a copy of the saved text. From must occur in it: otherwise find gives npos and
  // replace throws std::out_of_range.
  auto Replace = [&S](const std::string& From, const std::string& To) {
    std::string Text = S.str();
    Text.replace(Text.find(From), From.size(), To);
    return Text;
  };

  TVxGeneticAlgorithm A(2);
  Load(Replace("<TournamentField>6</TournamentField>", "<TournamentField>1</TournamentField>"), A);
  EXPECT_EQ(A.TournamentField(), 4);
  // Cuts the text from the opening tag on, so that the replacement below can take the tag with its
  // number however that number was written.
  const std::string Elitist = S.str().substr(S.str().find("<ElitistPercent>"));
  TVxGeneticAlgorithm B(3);
  Load(Replace(Elitist.substr(0, Elitist.find("</ElitistPercent>")), "<ElitistPercent>1.5"), B);
  EXPECT_EQ(B.ElitistPct(), 0.1);

  TVxGeneticAlgorithm C(4);
  try {
    Load(Replace("smTournament", "smBest"), C);
    FAIL() << "no exception";
  } catch (const EGAException& E) {
    EXPECT_NE(std::string(E.what()).find("smBest"), std::string::npos);
  }
  TVxGeneticAlgorithm D(5);
  // An empty number is refused as a bad value, whereas broken XML and a file that cannot be opened
  // are reading errors with a type of their own.
  EXPECT_THROW(Load(Replace("<Generation>12</Generation>", "<Generation></Generation>"), D), EGAException);
  EXPECT_THROW(Load("<GeneticAlgorithm><Diversity", D), EReadError);
  EXPECT_THROW(D.LoadFromFile("/nonexistent/ga.xml"), EReadError);
}

}  // namespace
}  // namespace telvo
