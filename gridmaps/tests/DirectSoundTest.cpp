// The direct sound at the grid receivers of a shoebox, checked against W(b) 10^(m(b) d) / d^2
// computed here: two sources, a partition that hides half the grid, a source on top of a
// receiver, the mapped level with A-weighting, the percentile range and its drags, the band
// ranges, the job file (layout, a file of another grid calculated anew, the same bytes on 1 and
// 8 threads) and the text export.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calc/RayProcs.h"
#include "calc/tests/PolygonRoom.h"
#include "core/MathHelpers.h"
#include "gridmaps/DirectSound.h"
#include "gridmaps/GridReceiverPoints.h"
#include "room/AcousticHelpers.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceSpectrum.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::TPolygon;
constexpr float MinusInf = -std::numeric_limits<float>::infinity();

// Sends W(b) = Scale x b in every direction, whatever the distance.
class TBandRamp : public TAbstractSourceSpectrum {
 public:
  explicit TBandRamp(float AScale) : Scale(AScale) {}
  TSFreqArr Get(const TPt3D&) const override {
    TSFreqArr W;
    for (int b = 1; b <= 8; ++b) W[b] = Scale * static_cast<float>(b);
    return W;
  }
  TSFreqArr GetWithDistance(const TPt3D& Dir, float) const override { return Get(Dir); }
  float Scale;
};

// A 10 x 8 x 3 m shoebox (with a full partition at x = 5 when asked) in a temporary folder, its
// floor a grid surface with receivers 1.2 m high every 2 m, air absorption in every band.
class DirectSoundRoom : public ::testing::Test {
 protected:
  void Open(bool Partition = false) {
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    std::ofstream(RoomBaseName + ".Par") << "geometry\n";
    std::vector<TPolygon> Walls = testing::BoxWalls(10, 8, 3);
    if (Partition) Walls.push_back({{5, 0, 0}, {5, 8, 0}, {5, 8, 3}, {5, 0, 3}});
    ASSERT_TRUE(testing::OpenPolygonRoom(Model, Walls));
    MaterialAbsorption.assign(1, TSFreqArr{});
    WallMaterials.assign(Walls.size(), 1);
    RoomData->SpeedOfSound = 344;
    for (int b = 1; b <= 8; ++b) RoomData->AirAttenuation[b] = -0.001f * static_cast<float>(b);
    Geometry = TRayGeometry::FromRoomModel();
    List.Clear();
    List.Params.ReceiverSpacing = 2;
    List.AddtaggedRecord(TGridSurfacesList::NewGridRecord(0, TGridCoordSys::gridCoordZ, 1.2f));
    bool Direct = false;
    ASSERT_GT(Points.FindGridReceivers(false, 0, List, Direct), 0);
    Receivers = Points.Positions();
    InitWeightingTables();
  }
  void TearDown() override { RoomBaseName.clear(); }

  TDirectSoundRoom Room(int32_t Threads = 0) const {
    TDirectSoundRoom R = TDirectSoundRoom::FromRoomModel();
    R.Geometry = &Geometry;
    R.Threads = Threads;
    return R;
  }
  static TDirectSoundSource Source(const TPt3D& P, double DelayMs, float Scale = 1) {
    return {P, DelayMs, std::make_shared<TBandRamp>(Scale)};
  }
  // What one source brings to a receiver, computed from the closed form.
  static double Expected(const TDirectSoundSource& S, const TSPt3D& R, int b) {
    const double d = Distance(S.Position, R);
    return S.Spectrum->Get({}).operator[](b) * std::pow(10.0, RoomData->AirAttenuation[b] * d) / (d * d);
  }
  static double Distance(const TPt3D& A, const TSPt3D& B) {
    return std::sqrt((B.x - A.x) * (B.x - A.x) + (B.y - A.y) * (B.y - A.y) + (B.z - A.z) * (B.z - A.z));
  }

  testing::TTempFolder Dir{"telvo-direct"};
  std::unique_ptr<TRoomModel> Model;
  TRayGeometry Geometry;
  TGridSurfacesList List;
  TGridReceiverPointList Points;
  std::vector<TSPt3D> Receivers;
};

TEST_F(DirectSoundRoom, TwoSourcesAddEnergiesAndTheEarlierArrivalWins) {
  Open();
  const std::vector<TDirectSoundSource> Sources{Source({2, 3, 1.5}, 5, 1), Source({8, 5, 2}, 0, 3)};
  TDirectSoundRecords R;
  ASSERT_TRUE(CalcDirectSoundOfSources(Sources, Receivers, Room(), R));
  ASSERT_EQ(R.size(), Receivers.size());
  for (std::size_t r = 0; r < R.size(); ++r) {
    SCOPED_TRACE(r);
    for (int b = 1; b <= 8; ++b) {
      const double E = Expected(Sources[0], Receivers[r], b) + Expected(Sources[1], Receivers[r], b);
      EXPECT_NEAR(R[r][b], E, E * 1e-5);
    }
    const double t0 = 5 + Distance(Sources[0].Position, Receivers[r]) / 344 * 1000;
    const double t1 = Distance(Sources[1].Position, Receivers[r]) / 344 * 1000;
    EXPECT_NEAR(R[r][0], std::min(t0, t1), 1e-3);
  }
}

TEST_F(DirectSoundRoom, HiddenReceiversKeepZeroAndHaveNoArrival) {
  Open(true);
  TDirectSoundRecords R, One;
  const TDirectSoundSource S = Source({2, 4, 1.5}, 0);
  ASSERT_TRUE(CalcDirectSoundOfSources({S}, Receivers, Room(), R));
  ASSERT_TRUE(CalcDirectSoundOfOneSource(S, Receivers, Room(), One));
  int Hidden = 0;
  for (std::size_t r = 0; r < R.size(); ++r) {
    if (Receivers[r].x < 5) {
      EXPECT_NEAR(R[r][3], Expected(S, Receivers[r], 3), Expected(S, Receivers[r], 3) * 1e-5);
      EXPECT_EQ(One[r][3], R[r][3]);
      continue;
    }
    ++Hidden;
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(R[r][b], 0.0f);
    EXPECT_EQ(R[r][0], MinusInf);
    EXPECT_EQ(DirectSoundValue(R[r], 1, 8, false), MinusInf);  // no colour: the cell is not drawn
    // The one-source map leaves nothing at all there.
    EXPECT_EQ(One[r][0], MinusInf);
    EXPECT_EQ(One[r][4], MinusInf);
  }
  EXPECT_GT(Hidden, 0);
}

TEST_F(DirectSoundRoom, ASourceWithinTenCentimetresBlanksEveryBand) {
  Open();
  const TSPt3D P = Receivers[3];
  const std::vector<TDirectSoundSource> Sources{Source({P.x + 0.05, P.y, P.z}, 0), Source({8, 5, 2}, 0)};
  TDirectSoundRecords R;
  ASSERT_TRUE(CalcDirectSoundOfSources(Sources, Receivers, Room(), R));
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(R[3][b], MinusInf);
  EXPECT_EQ(DirectSoundValue(R[3], 5, 5, true), MinusInf);
  EXPECT_GT(R[4][1], 0.0f);
}

TEST_F(DirectSoundRoom, MappedLevelSumsTheChosenBandsWithTheirWeighting) {
  Open();
  TSFreqArr0 R;
  for (int b = 0; b <= 8; ++b) R[b] = 0.001f * static_cast<float>(b + 1);
  EXPECT_NEAR(DirectSoundValue(R, 5, 5, true), 10 * std::log10(R[5] * AWeightingFactors[5]), 1e-4);
  EXPECT_NEAR(DirectSoundValue(R, 5, 5, false), 10 * std::log10(R[5]), 1e-4);
  EXPECT_NEAR(DirectSoundValue(R, 1, 3, false), 10 * std::log10(R[1] + R[2] + R[3]), 1e-4);
  EXPECT_EQ(DirectSoundValue(R, 0, 8, true), R[0]);
  R.Fill(0);
  EXPECT_EQ(DirectSoundValue(R, 1, 8, false), MinusInf);
}

// The percentile at q = max(0, p/100 n - 1), between neighbours.
float Percentile(std::vector<float> v, float p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const double q = std::max(0.0, p / 100.0 * static_cast<double>(v.size()) - 1);
  const auto k = static_cast<std::size_t>(q);
  if (k + 1 >= v.size()) return v.back();
  return static_cast<float>(v[k] + (q - static_cast<double>(k)) * (v[k + 1] - v[k]));
}

TEST(DirectSoundMap, AutomaticRangeIsTheFifthToHundredthPercentileOfActiveReceivers) {
  TDirectSoundRecords R(30);
  std::vector<float> Levels, Times;
  std::vector<bool> Active(30, true);
  for (std::size_t r = 0; r < R.size(); ++r) {
    R[r][0] = r % 7 == 0 ? MinusInf : static_cast<float>(r) * 1.5f;
    for (int b = 1; b <= 8; ++b) R[r][b] = static_cast<float>(std::pow(10.0, -(static_cast<double>(r) + b) / 4));
    Active[r] = r != 2;  // another group
    if (!Active[r]) continue;
    if (r % 7 != 0) Times.push_back(R[r][0]);
    for (int b = 1; b <= 8; ++b)
      if (R[r][b] > 1e-5f) Levels.push_back(static_cast<float>(10 * std::log10(R[r][b])));
  }
  for (bool Arrival : {false, true}) {
    const std::vector<float>& V = Arrival ? Times : Levels;
    float Min = Percentile(V, 5), Max = Percentile(V, 100), Step = 0;
    NiceAxisRange(Min, Max, Step, 12);
    const TDirectSoundRange Got = DirectSoundAutoRange(R, Active, Arrival, 12);
    EXPECT_FLOAT_EQ(Got.Min, Min);
    EXPECT_FLOAT_EQ(Got.Max, Max);
    EXPECT_FLOAT_EQ(Got.Step, Step);
  }
  // q for n = 3 and p = 5 is 0: the smallest value.
  EXPECT_FLOAT_EQ(Percentile({3, 1, 2}, 5), 1);
}

TEST(DirectSoundMap, DragsOnTheScaleZoomShiftAndReset) {
  const TDirectSoundRange Old{40, 80, 5}, Auto{1, 2, 1};
  const auto Same = [](const TDirectSoundRange& A, float Min, float Max) {
    float a = Min, b = Max, s = 0;
    NiceAxisRange(a, b, s, 10);
    EXPECT_FLOAT_EQ(A.Min, a);
    EXPECT_FLOAT_EQ(A.Max, b);
  };
  // A left drag upward (end above the start) gives the automatic range.
  const TDirectSoundRange Up = DragDirectSoundRange(Old, true, 300, 100, 400, false, 10, Auto);
  EXPECT_EQ(Up.Min, Auto.Min);
  EXPECT_EQ(Up.Max, Auto.Max);
  // Downward: the rows between start and end become the range.
  Same(DragDirectSoundRange(Old, true, 100, 300, 400, false, 10, Auto), 50, 70);
  // Right drag downward raises both limits.
  Same(DragDirectSoundRange(Old, false, 100, 200, 400, false, 10, Auto), 50, 90);
  // Arrival times never go below 0 (and the top not below 0.1).
  Same(DragDirectSoundRange({0, 10, 1}, false, 300, 100, 400, true, 10, Auto), 0, 5);
}

TEST(DirectSoundMap, BandWidthsKeepTheirRangeInsideTheEightBands) {
  struct TCase {
    int Width, Band, First, Last;
  } Cases[] = {{0, 5, 5, 5}, {1, 5, 5, 6}, {1, 8, 7, 8}, {2, 1, 1, 3}, {2, 8, 6, 8}, {2, 4, 3, 5}, {3, 2, 1, 8}};
  for (const TCase& C : Cases) {
    int32_t First = 0, Last = 0;
    DirectSoundBandRange(C.Width, C.Band, First, Last);
    EXPECT_EQ(First, C.First) << C.Width << " " << C.Band;
    EXPECT_EQ(Last, C.Last) << C.Width << " " << C.Band;
  }
}

std::string Bytes(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

TEST_F(DirectSoundRoom, JobFileHoldsNineSinglesPerReceiverAndOneOfAnotherGridIsCalculatedAnew) {
  Open();
  const std::vector<TDirectSoundSource> Sources{Source({2, 3, 1.5}, 5), Source({8, 5, 2}, 0, 2)};
  const std::string Name = RoomFileNameOfKind(TFiles::SPLDirect, 7);
  EXPECT_EQ(fs::path(Name).filename().string().rfind("Room.SPLDirectEx", 0), 0u);

  TDirectSoundRecords R;
  bool Calculated = false;
  std::string Error;
  ASSERT_TRUE(JobDirectSound(7, Sources, Receivers, Room(1), R, Calculated, Error)) << Error;
  EXPECT_TRUE(Calculated);
  const std::string One = Bytes(Name);
  ASSERT_EQ(One.size(), Receivers.size() * 36);
  EXPECT_FALSE(fs::exists(Name + ".tmp"));
  float First;
  std::memcpy(&First, One.data() + 36 + 4, 4);  // little-endian on this machine
  EXPECT_EQ(First, R[1][1]);

  // The same bytes on eight threads.
  fs::remove(Name);
  ASSERT_TRUE(JobDirectSound(7, Sources, Receivers, Room(8), R, Calculated, Error));
  EXPECT_EQ(Bytes(Name), One);

  // A file that fits is read as it stands.
  TDirectSoundRecords Marked(Receivers.size());
  for (auto& M : Marked) M.Fill(42);
  ASSERT_TRUE(WriteDirectSoundFile(Name, Marked, Error));
  ASSERT_TRUE(JobDirectSound(7, Sources, Receivers, Room(), R, Calculated, Error));
  EXPECT_FALSE(Calculated);
  EXPECT_EQ(R[0][3], 42);

  // One of another grid (shorter, or a byte longer) is calculated and written anew.
  for (std::size_t Size : {One.size() - 36, One.size() + 1}) {
    std::ofstream(Name, std::ios::binary | std::ios::trunc) << One.substr(0, std::min(Size, One.size()))
                                                            << std::string(Size > One.size() ? 1 : 0, 'x');
    ASSERT_TRUE(JobDirectSound(7, Sources, Receivers, Room(), R, Calculated, Error));
    EXPECT_TRUE(Calculated);
    EXPECT_EQ(Bytes(Name), One);
  }

  // A damaged value that is no number, or plus infinity, is not shown but calculated anew;
  // minus infinity marks a receiver without a value and is read as it stands.
  for (const float V : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
    std::string Damaged = One;
    std::memcpy(Damaged.data() + 36 + 8, &V, 4);
    std::ofstream(Name, std::ios::binary | std::ios::trunc) << Damaged;
    TDirectSoundRecords Direct;
    EXPECT_EQ(ReadDirectSoundFile(Name, static_cast<int32_t>(Receivers.size()), Direct, Error), V < 0) << V;
    ASSERT_TRUE(JobDirectSound(7, Sources, Receivers, Room(), R, Calculated, Error));
    EXPECT_EQ(Calculated, !(V < 0)) << V;
    EXPECT_EQ(Bytes(Name), V < 0 ? Damaged : One) << V;
  }
}

TEST_F(DirectSoundRoom, ExportWritesEveryReceiverAndEmptyBandsAsMinus9990) {
  Open(true);
  TDirectSoundRecords R;
  ASSERT_TRUE(CalcDirectSoundOfSources({Source({2, 4, 1.5}, 0)}, Receivers, Room(), R));
  const std::vector<std::string> L = DirectSoundExportLines("3D Direct Sound for job 3", R, Points, {1, 2, 0}, ';');
  ASSERT_EQ(L.size(), 2 + 3 * R.size());
  EXPECT_EQ(L[0], "3D Direct Sound for job 3");
  EXPECT_EQ(L[1], "Direct_SPL;63;125;250;500;1000;2000;4000;8000");
  EXPECT_EQ(L[2], "Grid receiver 1");
  EXPECT_EQ(L[3].rfind("Position\t", 0), 0u);
  const std::size_t Last = R.size() - 1;  // beyond the partition
  ASSERT_GE(Receivers[Last].x, 5);
  EXPECT_EQ(L[2 + 3 * Last + 2], ";-9990.00;-9990.00;-9990.00;-9990.00;-9990.00;-9990.00;-9990.00;-9990.00");
  EXPECT_NE(L[4].find(";"), std::string::npos);
  EXPECT_EQ(L[4].find("-9990"), std::string::npos);
}

}  // namespace
}  // namespace telvo
