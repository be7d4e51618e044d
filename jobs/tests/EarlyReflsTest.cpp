#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "jobs/EarlyReflsDisplay.h"
#include "jobs/EarlyReflsList.h"
#include "jobs/tests/FileBytes.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::Bytes;
using telvo::testing::Get;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

constexpr float Deg = 0.017453292519943295f;

// One reflection as the calculation leaves it: energies, internal wall numbers. Band 5 has the
// given level, the other bands 40 dB less.
struct TRow {
  float TimeMs;
  float AzimuthDeg;
  float ElevationDeg;
  float Band5dB;
  uint8_t Order;
};
TFullEarlyReflDataWithSourceAndDiffData Reflection(const TRow& Row, int32_t Source = 1) {
  TFullEarlyReflDataWithSourceAndDiffData R;
  R.Refl.Time = Row.TimeMs / 1000;
  for (int B = 1; B <= 8; ++B)
    R.Refl.Strength[B] = std::pow(10.0f, (Row.Band5dB - (B == 5 ? 0.0f : 40.0f)) / 10);
  R.Refl.Azimuth = Row.AzimuthDeg * Deg;
  R.Refl.Elevation = Row.ElevationDeg * Deg;
  R.Refl.Order = Row.Order;
  R.Refl.RayNum = -1;
  for (int W = 0; W < Row.Order; ++W) R.Walls[static_cast<size_t>(W)] = 10 * W + Row.Order;
  R.UserSourceNum = Source;
  return R;
}

TEST(EarlyReflsList, FileHoldsAmplitudesAndWallNumbersPlusOne) {
  TTempFolder Folder{"telvo-ely"};
  const std::string Name = Folder / "Hall.Ely07";
  TEarlyReflsList List;
  List.WriteToFile(Name);
  EXPECT_FALSE(std::filesystem::exists(Name)) << "an empty list writes no file";

  TFullEarlyReflDataWithSourceAndDiffData Late = Reflection({25, 90, 30, -3, 2}, 4);
  Late.Refl.RadiatedDir = {0.5f, -0.25f, 1};
  Late.DiffFactors[1] = 0.125;
  Late.DiffFactors[8] = 0.75;
  Late.Refl.Strength[1] = 0;
  List.AddRefl(Late);
  List.AddRefl(Reflection({10, 0, 0, 0, 0}));
  List.SortReflsByTime();
  ASSERT_EQ(List.GetRefl(0).Refl.Time, 0.010f);
  List.WriteToFile(Name);

  const Bytes F = ReadBinaryFile(Name);
  ASSERT_EQ(F.size(), 4u + 2 * 172);
  EXPECT_EQ(Get<int32_t>(F, 0), 2);
  const size_t R = 4 + 172;  // the later reflection
  EXPECT_EQ(Get<float>(F, R), 0.025f);
  EXPECT_EQ(Get<float>(F, R + 4), 0.0f);  // band 1: the square root of 0
  EXPECT_EQ(Get<float>(F, R + 4 + 16), std::sqrt(Late.Refl.Strength[5]));
  EXPECT_EQ(Get<float>(F, R + 36), 90 * Deg);
  EXPECT_EQ(Get<float>(F, R + 40), 30 * Deg);
  EXPECT_EQ(F[R + 44], 2);
  EXPECT_EQ(Get<int32_t>(F, R + 48), -1);
  EXPECT_EQ(Get<float>(F, R + 56), -0.25f);
  EXPECT_EQ(Get<int32_t>(F, R + 64), 3);   // wall 2 + 1
  EXPECT_EQ(Get<int32_t>(F, R + 68), 13);  // wall 12 + 1
  EXPECT_EQ(Get<int32_t>(F, R + 72), 1);   // an unused entry, 0 + 1
  EXPECT_EQ(Get<double>(F, R + 104), 0.125);
  EXPECT_EQ(Get<double>(F, R + 160), 0.75);
  EXPECT_EQ(Get<int32_t>(F, R + 168), 4);
  EXPECT_EQ(List.GetRefl(1).Refl.Strength[5], Late.Refl.Strength[5]) << "the list is unchanged";
  EXPECT_EQ(List.GetRefl(1).Walls, Late.Walls);

  TEarlyReflsList Back;
  Back.ReadFromFile(Name);
  ASSERT_EQ(Back.Count(), 2);
  EXPECT_EQ(Back.GetRefl(1).Walls, Late.Walls);
  EXPECT_EQ(Back.GetRefl(1).DiffFactors, Late.DiffFactors);
  EXPECT_FLOAT_EQ(Back.GetRefl(1).Refl.Strength[5], std::sqrt(Late.Refl.Strength[5]));
  EXPECT_EQ(Back.FirstTime, 0.010f);
  EXPECT_EQ(Back.LastTime, 0.025f);
  EXPECT_EQ(Back.FirstOrder, 0);
  EXPECT_EQ(Back.LastOrder, 2);
  EXPECT_EQ(Back.FirstStrength, Back.GetRefl(0).Refl.Strength);
  EXPECT_EQ(Back.MaxStrength[5], 1.0f);
  EXPECT_FLOAT_EQ(Back.MaxStrength[1], 0.01f);

  Back.MakeItdB();
  EXPECT_NEAR(Back.GetRefl(1).Refl.Strength[5], -3.0f, 1e-4);
  EXPECT_EQ(Back.GetRefl(1).Refl.Strength[1], -19980.0f);
  EXPECT_NEAR(Back.FirstStrength[2], -40.0f, 1e-4);
  EXPECT_NEAR(Back.MaxStrength[5], 0.0f, 1e-4);
  EXPECT_THROW(Back.GetRefl(2), Exception);
}

TEST(EarlyReflsList, DamagedFilesAreRefusedAndTheListKeepsWhatItHeld) {
  TEarlyReflsList List;
  List.AddRefl(Reflection({10, 0, 0, 0, 0}));
  List.AddRefl(Reflection({12, 10, 0, -6, 10}));
  TMemoryStream Out;
  List.WriteToStream(Out);
  const Bytes Good = Out.Bytes();
  auto Patched = [&Good](size_t At, const void* Value, size_t Size) {
    Bytes B = Good;
    std::memcpy(B.data() + At, Value, Size);
    return B;
  };
  const int32_t Counts[] = {3, 1, -1, 0x7FFFFFFF};
  const uint8_t Order11 = 11;
  std::vector<Bytes> Damaged;
  for (size_t Cut = 0; Cut < Good.size(); ++Cut)
    Damaged.emplace_back(Good.begin(), Good.begin() + static_cast<std::ptrdiff_t>(Cut));
  Bytes Long = Good;
  Long.push_back(0);
  Damaged.push_back(Long);
  for (int32_t Count : Counts) Damaged.push_back(Patched(0, &Count, 4));
  Damaged.push_back(Patched(4 + 172 + 44, &Order11, 1));
  // The second reflection (order 10) met walls 10, 20, ... 100: file entries 11 .. 101 at 64.
  const size_t Second = 4 + 172;
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  const int32_t NoWall = 0, MinWall = std::numeric_limits<int32_t>::min(), Wall102 = 102;
  Damaged.push_back(Patched(Second + 64, &MinWall, 4));    // would overflow when made internal
  Damaged.push_back(Patched(Second + 64 + 36, &NoWall, 4));  // wall -1 on the path
  Damaged.push_back(Patched(Second, &NaN, 4));               // time
  Damaged.push_back(Patched(4, &Inf, 4));                    // time
  Damaged.push_back(Patched(Second + 4 + 12, &NaN, 4));      // band 4 level
  Damaged.push_back(Patched(Second + 36, &Inf, 4));          // azimuth
  Damaged.push_back(Patched(Second + 40, &NaN, 4));          // elevation
  for (const Bytes& B : Damaged) {
    TEarlyReflsList Kept;
    Kept.AddRefl(Reflection({5, 0, 0, 0, 0}));
    TMemoryStream S(B);
    EXPECT_THROW(Kept.ReadFromStream(S), EReadError) << B.size();
    EXPECT_EQ(Kept.Count(), 1);
  }
  // Walls are checked against the room when its wall count is known: 101 walls hold wall 100.
  {
    TMemoryStream S(Good);
    TEarlyReflsList Room101;
    EXPECT_NO_THROW(Room101.ReadFromStream(S, 101));
    TMemoryStream Small(Good);
    TEarlyReflsList Room100;
    EXPECT_THROW(Room100.ReadFromStream(Small, 100), EReadError);
    TMemoryStream Beyond(Patched(Second + 64, &Wall102, 4));
    EXPECT_THROW(Room101.ReadFromStream(Beyond, 101), EReadError);
  }
  // Entries beyond a path's order mean nothing: whatever they hold, they are read as 0.
  {
    TMemoryStream S(Patched(4 + 64, &MinWall, 4));  // the direct sound has no walls
    TEarlyReflsList Direct;
    Direct.ReadFromStream(S);
    ASSERT_EQ(Direct.Count(), 2);
    EXPECT_EQ(Direct.GetRefl(0).Walls, TEarlyWallList{});
    EXPECT_EQ(Direct.GetRefl(1).Walls[9], 100);
  }
  // Never written by the program; read as no reflections.
  TMemoryStream Empty(Bytes(4, 0));
  TEarlyReflsList None;
  None.ReadFromStream(Empty);
  EXPECT_EQ(None.Count(), 0);
}

class EarlyReflsDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { RoomBaseName = Folder / "Hall"; }
  void TearDown() override { RoomBaseName = SavedBase; }

  // Writes the rows as job 3's early reflections and reads them into a new display object.
  void Show(const std::vector<TRow>& Rows) {
    TEarlyReflsList List;
    for (const TRow& R : Rows) List.AddRefl(Reflection(R, 2));
    List.WriteToFile(RoomFileNameOfKind(TFiles::Ely, 3));
    D = TEarlyReflsForTeeChartDisplay();
    D.SetJobNo(3);
  }
  // Every reflection of the list displayed, band 5.
  void ShowAll() { D.ConstructTimeWindow(0, 20, -200, 0, 5, false, false); }
  std::vector<int32_t> Selection() const {
    return {D.SelectedReflInDisplay, D.SelectedRefl, D.PreviousSelectedReflInDisplay,
            D.PreviousSelectedRefl};
  }

  TTempFolder Folder{"telvo-ely"};
  std::string SavedBase = RoomBaseName;
  TEarlyReflsForTeeChartDisplay D;
};

// Band 5 levels 0, -6, -20, -3, -10 dB; 10 to 30 ms.
const std::vector<TRow> Levels = {{10, 0, 0, 0, 0},
                                  {15, 90, 10, -6, 1},
                                  {20, -90, -20, -20, 1},
                                  {25, 90, 30, -3, 2},
                                  {30, 180, 0, -10, 2}};

TEST_F(EarlyReflsDisplayTest, WithoutAFileTheDisplayIsEmpty) {
  D.SetJobNo(3);
  EXPECT_EQ(D.EarlyReflsList.Count(), 0);
  EXPECT_EQ(D.FirstTimeInDisplay, 0.0f);
  EXPECT_EQ(D.LastTimeInDisplay, 1.0f);
  EXPECT_EQ(D.MaxStrengthInDisplay[8], 999.0f);
  EXPECT_EQ(D.BandInDisplay, 0);
  D.ConstructTimeWindow(0, 0.5f, -30, 0, 5, false, false);
  EXPECT_TRUE(D.EarlyReflsInDisplayList.empty());
  EXPECT_EQ(Selection(), (std::vector<int32_t>{-1, -1, -1, -1}));
  TSelectedReflDisplayData V;
  D.GetSelectedDisplayValues(V);
  EXPECT_EQ(V.Strength[3], -30.0f);
  EXPECT_EQ(V.StrengthRelDirect, -30.0f);
  EXPECT_EQ(V.TotalReflections, 0);
  EXPECT_FALSE(D.SelectNextTime());
  EXPECT_FALSE(D.SelectNextAzimuth());
  EXPECT_THROW(D.ConstructTimeWindow(0, 1, -30, 0, 9, false, false), Exception);
}

TEST_F(EarlyReflsDisplayTest, ADamagedFileIsReportedAndShownAsNone) {
  const std::string Name = RoomFileNameOfKind(TFiles::Ely, 3);
  TEarlyReflsList List;
  List.AddRefl(Reflection(Levels[0]));
  List.WriteToFile(Name);
  Bytes Cut = ReadBinaryFile(Name);
  Cut.resize(100);
  WriteBinaryFile(Name, Cut);
  TMessageRecorder::Scope Recorder;
  D.SetJobNo(3);
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_EQ(Recorder->Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_NE(Recorder->Messages[0].Msg.find(Name), std::string::npos) << Recorder->Messages[0].Msg;
  EXPECT_EQ(D.EarlyReflsList.Count(), 0);
  EXPECT_EQ(D.LastTimeInDisplay, 1.0f);
}

TEST_F(EarlyReflsDisplayTest, TheTimeWindowChoosesAndKeepsTheSelection) {
  Show(Levels);
  ASSERT_EQ(D.EarlyReflsList.Count(), 5);
  EXPECT_NEAR(D.EarlyReflsList.GetRefl(1).Refl.Strength[5], -6.0f, 1e-4) << "in dB";
  EXPECT_EQ(D.FirstTimeInDisplay, 0.010f);
  EXPECT_EQ(D.LastTimeInDisplay, 0.030f);
  EXPECT_EQ(D.FirstReflTime, 0.010f);
  EXPECT_NEAR(D.MaxStrengthInDisplay[5], 0.0f, 1e-4);
  EXPECT_TRUE(D.TimeAxisIsRelativeInDisplay);
  EXPECT_EQ(D.SelectedRefl, 0);
  EXPECT_EQ(D.SelectedReflInDisplay, 0);

  // 0 to 17.5 ms after the first reflection, at or above -15 dB in band 5; the high limit does
  // not filter.
  D.ConstructTimeWindow(0, 0.0175f, -15, -5, 5, true, false);
  EXPECT_EQ(D.EarlyReflsInDisplayList, (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(Selection(), (std::vector<int32_t>{0, 0, -1, -1}));
  // In band 1 everything lies 40 dB lower.
  D.ConstructTimeWindow(0, 0.0175f, -47, -5, 1, true, false);
  EXPECT_EQ(D.EarlyReflsInDisplayList, (std::vector<int32_t>{0, 1, 3}));
  ASSERT_TRUE(D.SelectTime(3));
  EXPECT_EQ(Selection(), (std::vector<int32_t>{2, 3, 0, 0}));
  // An absolute axis from 12 ms: reflection 3 stays selected at its new position.
  D.ConstructTimeWindow(0.012f, 1, -100, 0, 5, false, false);
  EXPECT_EQ(D.EarlyReflsInDisplayList, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Selection(), (std::vector<int32_t>{2, 3, -1, 0}));
  // The selected reflection leaves the window: the first displayed one is selected.
  D.ConstructTimeWindow(0.026f, 1, -100, 0, 5, false, false);
  EXPECT_EQ(D.EarlyReflsInDisplayList, (std::vector<int32_t>{4}));
  EXPECT_EQ(Selection(), (std::vector<int32_t>{0, 4, -1, 3}));
  // Nothing at or above the low limit: no selection, the list selection kept as previous.
  D.ConstructTimeWindow(0.026f, 1, -5, 0, 5, false, false);
  EXPECT_TRUE(D.EarlyReflsInDisplayList.empty());
  EXPECT_EQ(Selection(), (std::vector<int32_t>{-1, -1, -1, 4}));
  // Then the first displayed reflection of the next window.
  D.ConstructTimeWindow(0.015f, 1, -5, 0, 5, false, false);
  EXPECT_EQ(Selection(), (std::vector<int32_t>{0, 3, -1, 4}));
  // The same window again changes nothing.
  D.EarlyReflsInDisplayList.clear();
  D.ConstructTimeWindow(0.015f, 1, -5, 0, 5, false, false);
  EXPECT_TRUE(D.EarlyReflsInDisplayList.empty());
  // Unzooming shows 0 to 20 s and keeps the axis mode.
  D.ConstructTimeWindow(0.5f, 0.7f, -100, 0, 5, true, true);
  EXPECT_EQ(D.FirstTimeInDisplay, 0.0f);
  EXPECT_EQ(D.LastTimeInDisplay, 20.0f);
  EXPECT_FALSE(D.TimeAxisIsRelativeInDisplay);
  EXPECT_EQ(D.EarlyReflsInDisplayList.size(), 5u);
}

TEST_F(EarlyReflsDisplayTest, DisplayValuesOfTheSelectedAndOfEachReflection) {
  Show(Levels);
  ShowAll();
  ASSERT_TRUE(D.SelectTime(1));
  TSelectedReflDisplayData V;
  D.GetSelectedDisplayValues(V);
  EXPECT_NEAR(V.Strength[5], -6, 1e-4);
  EXPECT_NEAR(V.Strength[2], -46, 1e-4);
  EXPECT_NEAR(V.StrengthRelDirect, -6, 1e-4);
  EXPECT_FLOAT_EQ(V.Time, 15);
  EXPECT_NEAR(V.TimeRelDirect, 5, 1e-4);
  EXPECT_FLOAT_EQ(V.Azimuth, 90);
  EXPECT_FLOAT_EQ(V.Elevation, 10);
  EXPECT_EQ(V.Order, 1);
  EXPECT_EQ(V.ReflectionNo, 0);
  EXPECT_EQ(V.TotalReflections, 5);
  EXPECT_EQ(V.UserSourceNum, 2);
  EXPECT_EQ(V.RayNum, -1);

  TReflDisplayData R;
  D.GetDisplayValues(4, R);
  EXPECT_NEAR(R.Strength, -10, 1e-4);
  EXPECT_EQ(R.Azimuth, 180 * Deg);
  EXPECT_EQ(R.Elevation, 0.0f);
  EXPECT_EQ(R.Order, 2);
  EXPECT_EQ(R.Time, 0.030f);
  // The vertical angle is the direction's angle in the x-z plane: 20 degrees down seen from
  // straight behind is 160 degrees down from +x.
  Show({{10, 180, -20, 0, 0}});
  ShowAll();
  D.GetDisplayValues(0, R);
  EXPECT_NEAR(R.Elevation, -160 * Deg, 1e-5);
}

TEST_F(EarlyReflsDisplayTest, SteppingByTime) {
  Show(Levels);
  D.ConstructTimeWindow(0.012f, 1, -15, 0, 5, false, false);  // reflections 1, 3, 4
  ASSERT_EQ(Selection(), (std::vector<int32_t>{0, 1, -1, 0}));
  EXPECT_FALSE(D.SelectPreviousTime());
  EXPECT_TRUE(D.SelectNextTime());
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 3, 0, 1}));
  EXPECT_TRUE(D.SelectNextTime());
  EXPECT_FALSE(D.SelectNextTime());
  EXPECT_EQ(Selection(), (std::vector<int32_t>{2, 4, 1, 3}));
  EXPECT_TRUE(D.SelectPreviousTime());
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 3, 2, 4}));
  // SelectTime takes a list index: the current one, a hidden one or none changes nothing.
  for (int32_t No : {3, 2, 0, -1, 7}) EXPECT_FALSE(D.SelectTime(No)) << No;
  EXPECT_EQ(Selection(), (std::vector<int32_t>{1, 3, 2, 4}));
  EXPECT_TRUE(D.SelectTime(1));
  EXPECT_EQ(Selection(), (std::vector<int32_t>{0, 1, 1, 3}));
}

TEST_F(EarlyReflsDisplayTest, SteppingByAzimuthGoesRoundAndTakesTheLaterOfEqualAngles) {
  // Azimuths 0, 90, -90, 90, 180 degrees.
  Show(Levels);
  ShowAll();
  ASSERT_EQ(D.SelectedReflInDisplay, 0);
  // 90 degrees twice: the later position. The scan from the last position met 180 degrees
  // first, which became the previous selection.
  EXPECT_TRUE(D.SelectNextAzimuth());
  EXPECT_EQ(Selection(), (std::vector<int32_t>{3, 3, 4, 4}));
  EXPECT_TRUE(D.SelectNextAzimuth());
  EXPECT_EQ(D.SelectedReflInDisplay, 4);  // 180
  EXPECT_TRUE(D.SelectNextAzimuth());
  EXPECT_EQ(D.SelectedReflInDisplay, 2);  // -90, once round
  EXPECT_TRUE(D.SelectPreviousAzimuth());
  EXPECT_EQ(D.SelectedReflInDisplay, 4);  // 180, back round
  EXPECT_TRUE(D.SelectPreviousAzimuth());
  EXPECT_EQ(D.SelectedReflInDisplay, 1);  // 90 twice: the earlier position
  EXPECT_TRUE(D.SelectPreviousAzimuth());
  EXPECT_EQ(D.SelectedReflInDisplay, 0);

  // A rose click selects a displayed position and leaves the previous selection.
  const std::vector<int32_t> Before = Selection();
  EXPECT_FALSE(D.SelectAzimuth(0));
  EXPECT_FALSE(D.SelectAzimuth(-1));
  EXPECT_FALSE(D.SelectElevation(5));
  EXPECT_TRUE(D.SelectAzimuth(2));
  EXPECT_EQ(Selection(), (std::vector<int32_t>{2, 2, Before[2], Before[3]}));
  EXPECT_TRUE(D.SelectElevation(3));
  EXPECT_EQ(Selection(), (std::vector<int32_t>{3, 3, Before[2], Before[3]}));

  // Fewer than two displayed, or no other angle: no step.
  D.ConstructTimeWindow(0, 1, -1, 0, 5, false, false);  // reflection 0 only
  EXPECT_FALSE(D.SelectNextAzimuth());
  EXPECT_FALSE(D.SelectPreviousElevation());
  Show({{10, 45, 0, 0, 0}, {12, 45, 10, 0, 1}});
  ShowAll();
  EXPECT_FALSE(D.SelectNextAzimuth());
  EXPECT_FALSE(D.SelectPreviousAzimuth());
}

TEST_F(EarlyReflsDisplayTest, SteppingByTheVerticalAngleTakesTheEarlierOfEqualAngles) {
  // Seen from the front the vertical angle is the elevation; the last one, from behind and 10
  // degrees up, lies at 170 degrees.
  Show({{10, 0, 0, 0, 0},
        {12, 0, 30, 0, 1},
        {14, 0, -30, 0, 1},
        {16, 0, 30, 0, 1},
        {18, 0, 60, 0, 2},
        {20, 180, 10, 0, 2}});
  ShowAll();
  struct TStep {
    bool Next;
    int32_t Position;
  };
  const TStep Steps[] = {{true, 1},  {true, 4},  {true, 5},  {true, 2},  {false, 5},
                         {false, 4}, {false, 1}, {false, 0}, {false, 2}, {false, 5}};
  for (const TStep& S : Steps) {
    const int32_t From = D.SelectedReflInDisplay;
    EXPECT_TRUE(S.Next ? D.SelectNextElevation() : D.SelectPreviousElevation());
    EXPECT_EQ(D.SelectedReflInDisplay, S.Position)
        << (S.Next ? "next" : "previous") << " from " << From;
  }
}

}  // namespace
