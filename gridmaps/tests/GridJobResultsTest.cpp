// A job's grid results read onto its receivers (invalid receivers get no record, the length must
// fit exactly), the colour bounds from the file or from the results, receiver groups, job
// stepping, read-out texts and the all-receivers export.

#include "gridmaps/GridJobResults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gridmaps/GridReceiverPoints.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/tests/DefinitionsFixture.h"
#include "room/GridSurfaceLists.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

// Writes result files with a known number pattern, loads them onto four receivers of which one is
// invalid, and checks which value lands where. The fixture's definitions give both the view and
// the record layout, so the written records have the shape the loader expects. Negative infinity
// stands for a value that is not there, in the loaded points as well as in the read-out. The last
// test needs no file for its group, job and text checks, then loads one for the export, which
// brings receivers, groups and results together.
constexpr float NoGridValue = -std::numeric_limits<float>::infinity();

class GridJobResultsTest : public DefinitionsFixture {
 protected:
  void SetUp() override {
    // The definitions come first because the view and the layout are both made from them.
    Defs = Make(TParamParserState::ppsViewCompact);
    View = std::make_unique<TViewParameterSet>(*Defs);
    Layout = GridRecordLayout(*Defs);
    // Receivers 0, 2, 3 valid; 1 failed the source-distance test.
    const bool Valid[] = {true, false, true, true};
    // The last argument is the surface record: receivers 0 and 2 belong to record 0, receivers 1
    // and 3 to record 1. The group checks rely on this.
    for (int i = 0; i < 4; ++i)
      List.AddPointWithValidity(TPt3D(i, 0, 1.2), Valid[i], 0, i % 2);
  }
  // The calculated record of valid receiver k: band b of row r is 100 k + 10 r + b.
  TParserResults Record(int k) const {
    TParserResults R;
    for (int Row = 0; Row < Layout.FrequencyRows; ++Row) {
      TSFreqArr Bands;
      // Bands count from 1 to 8. The pattern makes each value tell its origin: 208 is record 2,
      // row 0, band 8.
      for (int B = 1; B <= 8; ++B) Bands[B] = static_cast<float>(100 * k + 10 * Row + B);
      R.FreqParameterResult.push_back(Bands);
    }
    R.CrossParameterResult.assign(static_cast<std::size_t>(Layout.CrossValues), 0.5F * k);
    return R;
  }
  // The path is the same on each call, so a file has to be loaded before the next one is written.
  // EXPECT is used because GoogleTest's ASSERT macros cannot stand in a function that returns a
  // value.
  std::string Write(int Records) {
    TParserResultsArr Points;
    for (int k = 0; k < Records; ++k) Points.push_back(Record(k));
    const std::string Name = Temp / "Room.GEx01";
    std::string Error;
    EXPECT_TRUE(WriteGridResultFile(Name, *Defs, Points, Error)) << Error;
    return Name;
  }

  // Declared before View, so it is destroyed after the view that was built from it.
  std::unique_ptr<TTelvoParametersDefinitions> Defs;
  std::unique_ptr<TViewParameterSet> View;
  TResultRecordLayout Layout;
  TGridReceiverPointList List;
  TGridResponseParams Params;
};

TEST_F(GridJobResultsTest, RecordsGoToTheValidReceivers) {
  ASSERT_FALSE(View->ViewRoomAcouParameterArray.empty());
  const std::string Name = Write(3);
  TGridJobResults R;
  std::string Error;
  ASSERT_TRUE(LoadGridJobResults(Name, *View, List, Params, R, Error)) << Error;
  // There is one point for each receiver in the list, the invalid one included, although the file
  // holds only three records.
  ASSERT_EQ(R.Points.size(), 4U);
  // The file's second record belongs to receiver 2, its third to receiver 3.
  EXPECT_EQ(R.Points[2].FreqParameterResult[0][1], 101);
  EXPECT_EQ(R.Points[3].FreqParameterResult[0][8], 208);
  for (int B = 1; B <= 8; ++B) EXPECT_EQ(R.Points[1].FreqParameterResult[0][B], NoGridValue);
  for (const float c : R.Points[1].CrossParameterResult) EXPECT_EQ(c, NoGridValue);
  // The bounds cover the visible frequency and cross parameters together, one entry for each.
  const std::size_t Visible =
      View->ViewRoomAcouParameterArray.size() + View->ViewRoomAcouCrossParameterArray.size();
  ASSERT_EQ(R.MinArr.size(), Visible);

  // Settings other than the default take the bounds from the results.
  Params.AutoScalingMaxPercentage = 90;
  // Loaded from the same file, so a difference from R can come only from the changed setting. The
  // bounds move, the receivers' values do not.
  TGridJobResults Own;
  ASSERT_TRUE(LoadGridJobResults(Name, *View, List, Params, Own, Error)) << Error;
  EXPECT_LT(Own.MaxArr[0], R.MaxArr[0]);
  EXPECT_EQ(Own.Points[3].FreqParameterResult[0][8], 208);
}

// A file that is too short or too long for the valid receivers is reported and not used.
TEST_F(GridJobResultsTest, LengthMustFitTheReceivers) {
  // Three receivers are valid, so two records are too few and four, one for each receiver in the
  // list, are too many.
  for (const int Records : {2, 4}) {
    const std::string Name = Write(Records);
    TGridJobResults R;
    // Seven points fit no receiver count used here; finding them again shows that a failed load
    // leaves the results as they were.
    R.Points.resize(7);
    std::string Error;
    EXPECT_FALSE(LoadGridJobResults(Name, *View, List, Params, R, Error)) << Records;
    EXPECT_NE(Error.find(Name), std::string::npos) << Error;
    EXPECT_NE(Error.find("3 receivers"), std::string::npos) << Error;
    EXPECT_EQ(R.Points.size(), 7U);
  }
  // Three whole records and 3 bytes more: a count of whole records would still come to 3, so the
  // length has to be compared exactly.
  std::filesystem::resize_file(Write(3), 3 * Layout.Size() + 3);
  TGridJobResults R;
  std::string Error;
  EXPECT_FALSE(LoadGridJobResults(Temp / "Room.GEx01", *View, List, Params, R, Error));
  EXPECT_FALSE(LoadGridJobResults(Temp / "missing.GEx01", *View, List, Params, R, Error));
  EXPECT_NE(Error.find("missing.GEx01"), std::string::npos) << Error;
}

TEST_F(GridJobResultsTest, GroupsJobsAndTexts) {
  TGridSurfacesList Surfaces;
  Surfaces.Clear();
  Surfaces.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1.2F));
  Surfaces.AddtaggedRecord(TGridSurfacesList::NewGridRecord(1, TGridCoordSys::gridCoordZ, 1.2F));
  // Group 3 holds both records and group 50 only record 1; the remaining groups are unused and
  // have to be stepped over.
  Surfaces.Get(0)->Data.Groups[3] = true;
  Surfaces.Get(1)->Data.Groups[50] = true;
  Surfaces.Get(1)->Data.Groups[3] = true;
  Surfaces.SetGroupString(50, "Stalls");

  // Group 0 means all receivers and belongs to the round: 0, 3, 50 and back to 0, and the same in
  // reverse.
  EXPECT_EQ(NextReceiverGroup(Surfaces, 0), 3);
  EXPECT_EQ(NextReceiverGroup(Surfaces, 3), 50);
  EXPECT_EQ(NextReceiverGroup(Surfaces, 50), 0);  // group 50 -> all receivers
  EXPECT_EQ(PreviousReceiverGroup(Surfaces, 0), 50);
  EXPECT_EQ(PreviousReceiverGroup(Surfaces, 50), 3);
  EXPECT_EQ(PreviousReceiverGroup(Surfaces, 3), 0);
  // Receivers 1 and 3 come from record 1 (group 50).
  EXPECT_FALSE(ReceiverInGroup(List, Surfaces, 50, 0));
  // Receiver 1 is invalid and still counts as a member, since only the groups of its surface
  // record decide.
  EXPECT_TRUE(ReceiverInGroup(List, Surfaces, 50, 1));
  EXPECT_TRUE(ReceiverInGroup(List, Surfaces, 0, 0));
  EXPECT_EQ(FirstActiveReceiver(4, [&](int32_t r) { return ReceiverInGroup(List, Surfaces, 50, r); }), 1);
  // With no active receiver the answer is -1, as 0 would be a real receiver.
  EXPECT_EQ(FirstActiveReceiver(4, [](int32_t) { return false; }), -1);

  // Jobs run from 1 to 1000 and wrap at both ends. Going up from 1 skips 2 to 6 and stops at 7.
  const std::set<int32_t> With{1, 7, 1000};
  const auto Has = [&](int32_t j) { return With.count(j) > 0; };
  EXPECT_EQ(NextJobWithGridResults(1000, 1, Has), 1);
  EXPECT_EQ(NextJobWithGridResults(1, -1, Has), 1000);
  EXPECT_EQ(NextJobWithGridResults(1, 1, Has), 7);
  EXPECT_EQ(NextJobWithGridResults(5, 1, [](int32_t j) { return j == 5; }), 5);  // only one job

  // Receivers are counted from 0 in the code and from 1 in the text, so index 2 reads as 3. One
  // decimal turns 71.26 into 71.3.
  EXPECT_EQ(ReceiverReadOutText(2, {1, 2.5F, 3}, true, "SPL", 71.26F, 1, "dB", " at 1000 Hz"),
            "Receiver 3 at (x,y,z) = (1.00, 2.50, 3.00)    -    SPL = 71.3 dB at 1000 Hz");
  // With the flag off the text ends after the position, and the value and unit passed in are not
  // shown.
  EXPECT_EQ(ReceiverReadOutText(0, {0, 0, 0}, false, "SPL", 1, 1, "dB", ""),
            "Receiver 1 at (x,y,z) = (0.00, 0.00, 0.00)");
  // A missing value appears as *.* while its unit and frequency stay in the text.
  EXPECT_EQ(CursorReadOutText({1, 2, 3}, "SPL", NoGridValue, 1, "dB", " at 1000 Hz"),
            "Cursor at (x,y,z) = (1.00, 2.00, 3.00)    -    SPL = *.* dB at 1000 Hz");

  TGridJobResults R;
  std::string Error;
  ASSERT_TRUE(LoadGridJobResults(Write(3), *View, List, Params, R, Error)) << Error;
  const std::vector<std::string> L =
      AllGridReceiversExportLines(List, Surfaces, 50, R.Points, *View, 4, "Stage", {10, 20, 0}, ';');
  EXPECT_EQ(L[0], "GRID RESPONSE ENERGY PARAMETERS for job: 4 Stage - group: Stalls");
  // Group 50 has receivers 1 and 3, so the export starts with number 2, even though that receiver
  // has no results.
  EXPECT_EQ(L[1], "Grid receiver 2");
  // The origin is added to the receiver's own position: 1 + 10, 0 + 20 and 1.2 + 0.
  EXPECT_EQ(L[2], "Position\t11.000\t20.000\t1.200");
  const auto Fourth = std::find(L.begin(), L.end(), "Grid receiver 4");
  ASSERT_NE(Fourth, L.end());
  // Receiver 0 comes from record 0, which is only in group 3, so it must be left out.
  EXPECT_EQ(std::find(L.begin(), L.end(), "Grid receiver 1"), L.end());
}

}  // namespace
}  // namespace telvo
