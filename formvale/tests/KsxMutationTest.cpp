// Damaged project files neither hang Formvale nor make it allocate without bound: thousands of
// mutated copies of a project with repeats, a background and two layers each end in the reader's
// error or in a model that holds together and exports to finite geometry text. The rounds run in
// a bounded child process, so that a runaway allocation or an endless export fails the test
// instead of the machine.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "formvale/GeometryExport.h"
#include "formvale/KsxFile.h"
#include "formvale/tests/TestModels.h"
#include "testsupport/BoundedRun.h"
#include "testsupport/ByteMutator.h"

namespace telvo::formvale {
namespace {

using testing::MakeSurface;

// What Formvale's own editing can make: repeats in all three directions, a locked background
// placement and a second layer.
TExtrusionModel MutationSource() {
  TExtrusionModel M = testing::WorkedExample();
  M.AddDefaultLayer();
  M.Layers[1].Name = "Balcony";
  M.CurrentLayer = 1;
  M.Surfaces.push_back(MakeSurface("Column", {{1, 1}, {1.5f, 1}, {1.5f, 1.5f}, {1, 1.5f}}, 3, 1));
  TProperties& P = M.Surfaces.back().Properties;
  P.N1 = 4, P.d1 = 2, P.N2 = 3, P.d2 = 1.5f, P.N3 = 2, P.d3 = 3.5f;
  M.DrawingInfo.X1InMetres = -2;
  M.DrawingInfo.X2InMetres = 18;
  M.DrawingInfo.Y2InMetres = 12;
  M.PictureFileName = "plan.png";
  return M;
}

// A word of the text that a number format makes of NaN or infinity.
bool HasNonFiniteNumber(const std::string& Text) {
  std::istringstream Words(Text);
  std::string W;
  while (Words >> W) {
    for (char& C : W) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (!W.empty() && (W[0] == '-' || W[0] == '+')) W.erase(0, 1);
    if (W == "nan" || W == "inf" || W == "infinity") return true;
  }
  return false;
}

// The rounds, in the child: gtest failures are printed there and give the exit code.
void MutationRounds(const std::vector<uint8_t>& Source) {
  TExportOptions Options;
  int Read = 0;
  for (uint32_t Seed = 1; Seed <= 3000; ++Seed) {
    telvo::testing::TByteMutator Mutator(Seed);
    std::vector<uint8_t> Bytes = Source;
    Mutator.MutateSome(Bytes);
    TExtrusionModel M;
    std::string Error;
    if (!ReadKsxBytes(std::string(Bytes.begin(), Bytes.end()), M, Error)) {
      ASSERT_FALSE(Error.empty()) << "seed " << Seed;
      continue;
    }
    ++Read;
    const auto Layers = static_cast<int32_t>(M.Layers.size());
    ASSERT_GE(Layers, 1) << "seed " << Seed;
    ASSERT_LE(M.Surfaces.size(), Bytes.size()) << "seed " << Seed;
    for (const TSurface& S : M.Surfaces) {
      const TProperties& P = S.Properties;
      for (const int32_t N : {P.N1, P.N2, P.N3}) {
        ASSERT_GE(N, 1) << "seed " << Seed;
        ASSERT_LE(N, 100) << "seed " << Seed;
      }
      ASSERT_GE(P.LayerNo, 0) << "seed " << Seed;
      ASSERT_LT(P.LayerNo, Layers) << "seed " << Seed;
      for (const TPt2D& Pt : S.Points)
        ASSERT_TRUE(std::isfinite(Pt.x) && std::isfinite(Pt.y)) << "seed " << Seed;
    }
    const std::string Text = ExportGeometryText(M, Options);
    ASSERT_FALSE(HasNonFiniteNumber(Text)) << "seed " << Seed;
  }
  // The damage must leave enough files readable for the export to be tried.
  EXPECT_GT(Read, 100);
}

TEST(KsxMutation, DamagedProjectsGiveAnErrorOrASoundModel) {
  const std::string Good = KsxBytes(MutationSource(), true);
  ASSERT_FALSE(Good.empty());
  const std::vector<uint8_t> Source(Good.begin(), Good.end());
  // 512 MB above what the test program holds: the sound files need a few megabytes.
  const telvo::testing::TBoundedOutcome Outcome = telvo::testing::RunBounded(
      [&](const telvo::testing::TBoundedNote&) -> std::string {
        MutationRounds(Source);
        return ::testing::Test::HasFailure() ? "see the failures the rounds printed above" : "";
      },
      size_t{512} << 20, 120);
  EXPECT_TRUE(Outcome.Ok()) << Outcome.Failure;
}

}  // namespace
}  // namespace telvo::formvale
