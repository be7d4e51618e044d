// The single-point job on a traced shoebox: the files it writes (and only those), the direct
// sound where the roses, direction histograms, density and early reflections must put it, the
// stage-support rule, cancelling, a job without wave output, and files that do not depend on
// the number of threads; with the small rules of the arrivals against a table.

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "auralisation/ReadFilteredHRTF.h"
#include "auralisation/tests/HRTFTestFiles.h"
#include "calc/trace/SourceTracing.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "jobs/point/PointResponse.h"
#include "jobs/point/tests/PlainBinauralBooking.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterDerivation.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceSpectrum.h"

namespace telvo {
namespace {

using testing::BoxWalls;
namespace fs = std::filesystem;

// Sends 1 in every band and direction.
class TUnitOmni : public TAbstractSourceSpectrum {
 public:
  TSFreqArr Get(const TPt3D&) const override {
    TSFreqArr One;
    One.Fill(1.0f);
    return One;
  }
  // The distance is ignored as well, so a level that changes with distance comes from the
  // calculation and not from the source.
  TSFreqArr GetWithDistance(const TPt3D& Dir, float) const override { return Get(Dir); }
};

using TFileBytes = std::map<std::string, std::string>;  // name -> bytes

// A 6 x 4 x 3 m shoebox whose walls absorb 20 %, with point sources and receivers added by the
// test, traced for jobs 1..3 and calculated with the sources made plain omnis of strength 1; a
// small HRTF set for the binaural responses.
class TPointRoom : public testing::TTraceTestRoom {
 public:
  TPointRoom() : TTraceTestRoom("telvo-point") {
    // The saved copy of this setting is a member with its own initialiser, which has already run
    // when this body starts, so the old value is kept before it is overwritten here.
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    Open(BoxWalls(6, 4, 3));
    WallScattering.assign(6, 0.2f);
    RoomSetup->ImpulseResponseLength = 300;
    RoomSetup->NumberOfRays = 300;
    RoomSetup->RayLossAllowed = 100;
    // Starts from a plain setup without wave output. Tests that need the waves call AllWaves()
    // before they prepare a job, and one test relies on the waves being off.
    RoomSetup->AuralisationSetup = TAuralisationSetup{};
    // ReceiverList is a plain pointer to the list this room owns. The destructor resets it while
    // the list still exists, so it does not dangle after the test.
    ReceiverList = Receivers.get();
    const std::string Set = Dir / "set.hrtfEx3";
    // The HRTF set lies in the room's own folder, so it must be written before a test takes its
    // snapshot of the files, or it would count as output of the job.
    testing::WriteBytes(Set, testing::FilteredFileBytes(testing::THRTFTestSet{}));
    std::string Error;
    HRTF = TReadFilteredHRTF::Create(Set, Error);
    EXPECT_TRUE(HRTF) << Error;
  }
  ~TPointRoom() {
    ReceiverList = nullptr;
    SetupStrings.DirectivityDirectory = SavedDirectivityDirectory;
  }

  // A point source active in jobs 1..3.
  void AddSource(int32_t Number, const TPt3D& P) {
    TPointSourceObj& S = AddPointSource(Number, P);
    S.Active[2] = S.Active[3] = true;
  }
  void AddReceiver(int32_t Number, const TPt3D& P) {
    auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(Number);
    R->AbsPosition = P;
    Receivers->AddNumberedItem("", std::move(R));
  }
  void AllWaves() {
    TAuralisationSetup& A = RoomSetup->AuralisationSetup;
    A.DoBinaural = A.DoBFormat = A.DoSurroundDecoding = true;
    A.BFormatSamplerate = 8000;
    A.BFormatAStop = 40;
    A.BFormatAPass = 0.5f;
    A.BFormatBandOverlapInPercent = 50;
    TSurroundSound& S = A.SurroundSound;
    const double Degrees[] = {30, -30, 0, 110, -110};
    const uint32_t Masks[] = {1, 2, 4, 16, 32};
    S.NumberOfSpeakers = 5;
    for (int k = 0; k < 5; ++k) {
      const double a = Degrees[k] * std::numbers::pi / 180;
      // The speakers stand on a horizontal circle of 2 m radius with x to the front: 30 degrees
      // gives about (1.73, 1, 0) and 110 degrees about (-0.68, 1.88, 0).
      S.Speakers[k].Position =
          TSPt3D(static_cast<float>(2 * std::cos(a)), static_cast<float>(2 * std::sin(a)), 0);
      S.Speakers[k].ChannelMask = Masks[k];
    }
  }
  void Trace() {
    TTracingRun Trace;
    ASSERT_TRUE(Trace.TraceSourcesForListOfJobs({1, 2, 3})) << Trace.ErrorText();
    // Reset after tracing and before Job() prepares a run, so the expected strengths, such as 1 at
    // 1 m, need no term for the air.
    RoomData->AirAttenuation = TSFreqArr{};
  }
  // Prepares a job as the program would, then swaps its sources for unit omnis. The job keeps a
  // bare pointer to this room's HRTF set, so it must not outlive the room.
  TPointRespObject::TJob Job(int32_t JobNo, int32_t Receiver) {
    TPointRespObject::TJob J;
    TResponseOutcome O;
    EXPECT_TRUE(TPointRespObject::PrepareJob(JobNo, Receiver, 0, J, O)) << O.Text;
    // A failed preparation is only noted by the EXPECT above and may leave no run, hence the
    // check. The run is copied and the copy edited, so the prepared one stays as it was.
    if (J.Run != nullptr) {
      auto Copy = std::make_shared<TResponseRun>(*J.Run);
      for (TResponseSource& S : Copy->Sources) S.Spectrum = std::make_shared<TUnitOmni>();
      J.Run = Copy;
    }
    J.HRTF = HRTF.get();
    return J;
  }
  // The files of the room's folder, with their bytes.
  TFileBytes Files() const {
    TFileBytes F;
    for (const auto& E : fs::directory_iterator(Dir.Path())) {
      std::ifstream In(E.path(), std::ios::binary);
      F[E.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    return F;
  }
  // The files that appeared since Before.
  TFileBytes NewFiles(const TFileBytes& Before) const {
    TFileBytes New;
    for (auto& [Name, Bytes] : Files())
      if (!Before.contains(Name)) New[Name] = Bytes;
    return New;
  }
  static std::set<std::string> Names(const TFileBytes& F) {
    std::set<std::string> N;
    for (const auto& [Name, Bytes] : F) N.insert(Name);
    return N;
  }

  std::unique_ptr<TReceiverList> Receivers = std::make_unique<TReceiverList>();
  std::unique_ptr<TReadFilteredHRTF> HRTF;
  const std::string SavedDirectivityDirectory = SetupStrings.DirectivityDirectory;
};

// Drops the folder, so the result can be compared with the keys of TFileBytes and appended to the
// room's folder.
std::string FileName(TFiles Kind, int JobNo) {
  return fs::path(RoomFileNameOfKind(Kind, JobNo)).filename().string();
}

template <class T, class F>
T ReadBack(const std::string& Bytes, F Read) {
  // The reader functions expect a stream, so the bytes kept in memory are wrapped in one and the
  // file need not be opened again.
  TMemoryStream S(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  return Read(S);
}

TEST(PointResponse, ShoeboxJobWritesEveryFileWithTheDirectSoundInItsPlace) {
  TPointRoom R;
  R.AllWaves();
  R.AddSource(1, {2, 2.2, 1.5});
  R.AddReceiver(1, {3, 2.2, 1.5});  // 1 m away, facing -x: the source lies straight ahead
  R.Trace();
  const TPointRespObject::TJob Job = R.Job(1, 1);
  ASSERT_TRUE(Job.ApproxOneMetreAndOnePointSource);
  // Taken after tracing, so the files the tracing leaves in the folder do not count as output of
  // the job.
  const TFileBytes Before = R.Files();
  const std::atomic<bool> Quit{false};
  const TResponseOutcome O = TPointRespObject::Calculate(Job, &Quit);
  ASSERT_TRUE(O.Derived()) << O.Text;
  const TFileBytes New = R.NewFiles(Before);

  std::set<std::string> Want;
  for (const TFiles Kind :
       {TFiles::ParEx, TFiles::DecayRose, TFiles::Ene, TFiles::Dns, TFiles::Ely, TFiles::ST,
        TFiles::WavBRIR, TFiles::IACC, TFiles::BFormat, TFiles::SurRound})
    Want.insert(FileName(Kind, 1));
  TParameterDerivation Derivation(*Job.Definitions);
  // The Dietsch file is expected only if the parameter definitions contain such a parameter; a
  // negative index means there is none.
  if (Derivation.IndexDietsch >= 0) Want.insert(FileName(TFiles::Dietsch, 1));
  // Comparing the whole sets catches a missing file as well as one too many.
  EXPECT_EQ(TPointRoom::Names(New), Want);  // no diffraction lines, nothing left half-written

  const double c = Job.Run->SoundSpeed;
  const std::string& RoseBytes = New.at(FileName(TFiles::DecayRose, 1));
  ASSERT_EQ(RoseBytes.size(), 161308u);
  // Source and receiver are at the same height and the source is straight ahead, so the direct
  // sound falls on degree 0 of both the azimuth and the elevation rose, in the first time slice.
  const TDecayRoses Roses = ReadBack<TDecayRoses>(RoseBytes, ReadDecayRoses);
  for (int b = 1; b <= 8; ++b) {
    // Only the direct sound (1 at 1 m) arrives within 5 ms of itself.
    EXPECT_NEAR(Roses.Azimuth[TDecayRoses::Index(b, 0, 0)], 1.0, 1e-4) << b;
    EXPECT_NEAR(Roses.Elevation[TDecayRoses::Index(b, 0, 0)], 1.0, 1e-4) << b;
  }
  const std::string& EneBytes = New.at(FileName(TFiles::Ene, 1));
  // 301 is the response length of 300 set by the room plus one further bin.
  ASSERT_EQ(EneBytes.size(), 64u + 6 * 301 * 32);
  const TEnergyHistograms E =
      ReadBack<TEnergyHistograms>(EneBytes, [](TStream& S) { return ReadEnergyHistograms(S); });
  // The histogram bins are 1 ms wide and the time is truncated: 1 m takes about 2.9 ms, which
  // gives bin 2.
  const auto DirectBin = static_cast<std::size_t>(1000 / c);  // 2.9 ms
  // Source and receiver differ only in x, so the x component holds the full energy of the direct
  // sound and the y component none.
  EXPECT_NEAR(E.X[DirectBin][4], 1.0, 1e-5);
  EXPECT_NEAR(E.Y[DirectBin][4], 0.0, 1e-5);
  EXPECT_NEAR(E.ShortestSRTime, 1 / c, 1e-9);
  const std::vector<TDensityBin> Density = ReadBack<std::vector<TDensityBin>>(
      New.at(FileName(TFiles::Dns, 1)), [](TStream& S) { return ReadReflectionDensity(S); });
  ASSERT_EQ(Density.size(), 301u);
  // The density rounds to the nearest bin where the energy histogram truncates: the same 2.9 ms
  // gives bin 3 here. One arrival is counted in it, the direct sound.
  EXPECT_EQ(Density[static_cast<std::size_t>(std::nearbyint(1000 / c))][0], 1);

  TEarlyReflsList Early;
  Early.ReadFromFile(R.Dir / FileName(TFiles::Ely, 1));
  // At least seven entries: the direct sound and one first-order reflection from each of the six
  // walls.
  ASSERT_GT(Early.Count(), 6);
  const TFullEarlyReflDataWithSourceAndDiffData First = Early.GetRefl(0);
  EXPECT_EQ(First.Refl.Order, 0);
  EXPECT_NEAR(First.Refl.Time, 1 / c, 1e-6);
  EXPECT_EQ(First.UserSourceNum, 1);
  EXPECT_EQ(First.DiffFactors[5], 1.0);
  // The list is sorted by arrival time; equal times are allowed, as mirror-image paths in a box
  // can take equally long.
  for (int k = 1; k < Early.Count(); ++k)
    EXPECT_GE(Early.Item(k).Refl.Time, Early.Item(k - 1).Refl.Time);

  const TSTRecord ST = ReadBack<TSTRecord>(New.at(FileName(TFiles::ST, 1)), ReadSTRecord);
  for (std::size_t b = 0; b < 8; ++b) {
    // A 1 m source in a small room: some early and late support, well below the direct sound.
    EXPECT_LT(ST.STearly[b], 0) << b;
    EXPECT_GT(ST.STearly[b], -30) << b;
    // The total covers the early and the late energy, so it must exceed the late part alone.
    EXPECT_LT(ST.STlate[b], ST.STtotal[b]) << b;
  }
}

TEST(PointResponse, StageSupportOnlyForOnePointSourceStrictlyBetween09And11Metres) {
  struct TCase {
    double SourceX;  // receiver at x = 2
    bool SecondSource;
    bool Want;
  };
  // The distances are 0.9, 1.0 and 1.1 m. Both limits are excluded, and the last case shows that a
  // second source rules out stage support even at exactly 1 m.
  const TCase Cases[] = {
      {2.9, false, false}, {3.0, false, true}, {3.1, false, false}, {3.0, true, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "source at x = " << C.SourceX
                                      << (C.SecondSource ? " with a second source" : ""));
    TPointRoom R;
    // Must follow the construction of the room, which sets 300 rays, and precede Trace(). Only the
    // flag and the presence of files are checked here, not levels.
    RoomSetup->NumberOfRays = 50;
    R.AddSource(1, {C.SourceX, 2, 1.5});
    if (C.SecondSource) R.AddSource(2, {5, 3, 1.5});
    R.AddReceiver(1, {2, 2, 1.5});
    R.Trace();
    const TPointRespObject::TJob Job = R.Job(1, 1);
    EXPECT_EQ(Job.ApproxOneMetreAndOnePointSource, C.Want);
    const std::atomic<bool> Quit{false};
    const TResponseOutcome O = TPointRespObject::Calculate(Job, &Quit);
    ASSERT_TRUE(O.Derived()) << O.Text;
    EXPECT_EQ(fs::exists(R.Dir / FileName(TFiles::ST, 1)), C.Want);
    EXPECT_TRUE(fs::exists(R.Dir / FileName(TFiles::ParEx, 1)));
  }
}

TEST(PointResponse, ArrivalRules) {
  // Decay-rose time slices: below each limit, and from 2.5 s on the last slice.
  const std::pair<double, int> Slices[] = {
      {0.0, 0},    {0.00499, 0}, {0.005, 1}, {0.0299, 1}, {0.03, 2}, {0.0499, 2},
      {0.05, 3},   {0.0799, 3},  {0.08, 4},  {0.0999, 4}, {0.1, 5},  {2.4999, 5},
      {2.5, 6},    {9.0, 6}};
  for (const auto& [t, Slice] : Slices) EXPECT_EQ(TPointRespObject::DecayRoseSlice(t), Slice) << t;
  // Rose degrees: the nearest whole degree, 360 folding to 0.
  constexpr double Deg = std::numbers::pi / 180;
  // Negative angles wrap by 360: -0.6 degrees rounds to -1 and becomes 359, while -0.4 rounds to
  // 0. Just either side of straight behind, 179.7 and -179.7 both give 180.
  const std::pair<double, int> Degrees[] = {
      {0, 0},         {0.4 * Deg, 0},   {0.6 * Deg, 1},     {-0.4 * Deg, 0},    {-0.6 * Deg, 359},
      {90 * Deg, 90}, {-90 * Deg, 270}, {179.7 * Deg, 180}, {-179.7 * Deg, 180}};
  for (const auto& [a, Degree] : Degrees)
    EXPECT_EQ(TPointRespObject::RoseDegree(a), Degree) << a / Deg;
  // The 16 kHz binaural energy from the 4 and 8 kHz bands.
  struct T16 {
    float S7, S8;
    int First, Last;
    double Want;
  };
  // In the first case the ratio is 0.5 / 1.0, so 0.5 x 0.5 = 0.25. In the second it would be 5 and
  // is held at 1, which leaves 0.5.
  const T16 Cases16[] = {
      {1.0f, 0.5f, 1, 8, 0.25},  // scaled by the 8k / 4k ratio
      {0.1f, 0.5f, 1, 8, 0.5},   // a ratio above 1 counts as 1
      {1e-5f, 0.5f, 1, 8, 0.5},  // 4 kHz at most 1e-5: the 8 kHz energy
      {1.0f, 0.5f, 8, 8, 0.5},   // the arrival carries the 8 kHz band only
  };
  for (const T16& C : Cases16)
    EXPECT_DOUBLE_EQ(TPointRespObject::Binaural16kEnergy(C.S7, C.S8, C.First, C.Last), C.Want)
        << C.S7 << " " << C.Last;
  // Stage support from the four early energies (the blur factor 3 cancels).
  TFreqArr E10{}, E20{}, E100{}, E1000{};
  // Each support is a difference of these energies over the one within 10 ms: early (15 - 9) / 6 =
  // 1 or 0 dB, late (27 - 15) / 6 = 2, total (27 - 9) / 6 = 3.
  E10.Fill(6);
  E20.Fill(9);
  E100.Fill(15);
  E1000.Fill(27);
  // The energies are indexed one higher than the record: entry 2 here is checked as entry 1 of ST,
  // and entry 3 below as entry 2.
  E10[2] = 0;   // no energy within 10 ms: 99 dB
  E100[3] = 9;  // nothing between 20 and 100 ms: the floor of the log
  const TSTRecord ST = TPointRespObject::DeriveSTRecord(E10, E20, E100, E1000);
  EXPECT_NEAR(ST.STearly[0], 0, 1e-6);
  EXPECT_NEAR(ST.STlate[0], 10 * std::log10(2.0), 1e-5);
  EXPECT_NEAR(ST.STtotal[0], 10 * std::log10(3.0), 1e-5);
  EXPECT_EQ(ST.STearly[1], 99.0f);
  EXPECT_EQ(ST.STlate[1], 99.0f);
  EXPECT_EQ(ST.STtotal[1], 99.0f);
  // E100 equals E20 in this band, so the ratio is 0; the result stays finite where a bare
  // logarithm would give minus infinity.
  EXPECT_EQ(ST.STearly[2], -9990.0f);
}

TEST(PointResponse, ACancelledJobWritesNothing) {
  TPointRoom R;
  R.AllWaves();
  R.AddSource(1, {2, 2.2, 1.5});
  R.AddReceiver(1, {4, 2.2, 1.5});
  R.Trace();
  const TPointRespObject::TJob Job = R.Job(1, 1);
  const TFileBytes Before = R.Files();
  {
    const std::atomic<bool> Quit{true};
    EXPECT_EQ(TPointRespObject::Calculate(Job, &Quit).Status, TResponseStatus::rsCancelled);
  }
  {
    // Cancelled while the late rays are read.
    std::atomic<bool> Quit{false};
    // The callback raises the flag in the middle of the calculation, so the job has to notice it
    // after work has begun and not just at the start.
    const TResponseOutcome O =
        TPointRespObject::Calculate(Job, &Quit, [&Quit](int32_t) { Quit = true; });
    EXPECT_EQ(O.Status, TResponseStatus::rsCancelled);
  }
  // The snapshot was taken before both runs, so this covers the two ways of cancelling at once.
  EXPECT_TRUE(R.NewFiles(Before).empty());
}

TEST(PointResponse, WithoutWaveOutputNoWaveIsMadeOrWritten) {
  TPointRoom R;
  R.AddSource(1, {2, 2.2, 1.5});
  R.AddReceiver(1, {4, 2.2, 1.5});
  R.Trace();
  const TPointRespObject::TJob Job = R.Job(1, 1);
  const TFileBytes Before = R.Files();
  const std::atomic<bool> Quit{false};
  // Built directly instead of through Calculate(), so that the buffers can be looked at before
  // Execute() runs: without wave output they must not even be allocated.
  TPointRespObject Obj(Job, &Quit);
  EXPECT_TRUE(Obj.WaveInput.SamplesArrLeftEar.empty());
  EXPECT_TRUE(Obj.WaveInput.SamplesArrRightEar.empty());
  EXPECT_FALSE(Obj.CalcBFormat);
  for (const auto& Channel : Obj.WaveInput.EnergySamplesBFormatArray)
    for (const auto& Band : Channel) EXPECT_TRUE(Band.empty());
  const TResponseOutcome O = Obj.Execute();
  ASSERT_TRUE(O.Derived()) << O.Text;
  const std::set<std::string> New = TPointRoom::Names(R.NewFiles(Before));
  EXPECT_TRUE(New.contains(FileName(TFiles::ParEx, 1)));
  for (const TFiles Kind : {TFiles::WavBRIR, TFiles::IACC, TFiles::BFormat, TFiles::SurRound})
    EXPECT_FALSE(New.contains(FileName(Kind, 1))) << FileName(Kind, 1);
}

TEST(PointResponse, JobsInParallelWriteTheSameBytesOnOneOrEightThreads) {
  TPointRoom R;
  R.AllWaves();
  RoomSetup->NumberOfEarlyScatterRays = 4;
  R.AddSource(1, {1.5, 1.2, 1.4});
  R.AddSource(2, {4.6, 3.1, 1.1});
  R.AddReceiver(1, {3.3, 2.4, 1.2});
  R.AddReceiver(2, {5.1, 0.7, 1.7});
  R.AddReceiver(3, {0.8, 3.3, 2.1});
  R.Trace();
  std::vector<TPointRespObject::TJob> Jobs;
  // Each job has its own number and receiver. The number is part of the file names, so jobs
  // running side by side do not write to the same file.
  for (int32_t j = 1; j <= 3; ++j) Jobs.push_back(R.Job(j, j));
  const TFileBytes Before = R.Files();
  auto RunAll = [&](int Threads) {
    tbb::task_arena Arena(Threads);
    const std::atomic<bool> Quit{false};
    // Sized before the loop starts, so each task writes only its own element and no lock is
    // needed. The outcomes are checked after all tasks have ended.
    std::vector<TResponseOutcome> Outcomes(Jobs.size());
    Arena.execute([&] {
      tbb::parallel_for(std::size_t{0}, Jobs.size(), [&](std::size_t k) {
        Outcomes[k] = TPointRespObject::Calculate(Jobs[k], &Quit);
      });
    });
    for (const TResponseOutcome& O : Outcomes) EXPECT_TRUE(O.Derived()) << O.Text;
    TFileBytes New = R.NewFiles(Before);
    // Removed so that the next run has to write every file itself; otherwise its comparison could
    // pick up files left over from this run.
    for (const auto& [Name, Bytes] : New) fs::remove(R.Dir / Name);
    return New;
  };
  const TFileBytes One = RunAll(1);
  const TFileBytes Eight = RunAll(8);
  // The loop below passes over names that the other run lacks, so differing sets of files are
  // reported here.
  EXPECT_EQ(TPointRoom::Names(One), TPointRoom::Names(Eight));
  EXPECT_TRUE(One.contains(FileName(TFiles::WavBRIR, 3)));
  for (const auto& [Name, Bytes] : One) {
    const auto It = Eight.find(Name);
    if (It != Eight.end()) {
      // Compared as a truth value, so a failure prints the file's name and not the whole binary
      // contents.
      EXPECT_TRUE(It->second == Bytes) << Name << " differs";
    }
  }
}

// A point response that notes every arrival the binaural booking gets, as it gets it.
class TNotingPointResponse : public TPointRespObject {
 public:
  using TPointRespObject::TPointRespObject;
  void AddReflectionFromDirection(TReflData& Refl, const TPt3D& TravelDirection, int LastBand,
                                  int FirstBand, const TReflWallList& Walls,
                                  TArrivalKind Kind) override {
    TPointRespObject::AddReflectionFromDirection(Refl, TravelDirection, LastBand, FirstBand, Walls,
                                                 Kind);
    // The direction the arrival comes from, in the receiver's frame.
    const TPt3D v = -TravelDirection;
    // The nine numbers are a 3 x 3 matrix stored row by row; each row gives one coordinate in the
    // receiver's frame.
    const auto& M = ReceiverTransform;
    TPt3D r(M[0] * v.x + M[1] * v.y + M[2] * v.z, M[3] * v.x + M[4] * v.y + M[5] * v.z,
            M[6] * v.x + M[7] * v.y + M[8] * v.z);
    const double Length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // VectorToAngles gets a unit vector; a zero vector is left alone to avoid dividing by zero.
    if (Length > 0) r = r * (1.0 / Length);
    // Works on a copy, so the angles set here do not reach the calculation through the Refl
    // reference.
    TReflData Noting = Refl;
    VectorToAngles(r, Noting.Azimuth, Noting.Elevation);
    // The order turns round here: the method takes LastBand before FirstBand, while TNoted holds
    // the first band first.
    Noted.push_back({Noting, FirstBand, LastBand});
  }
  struct TNoted {
    TReflData Refl;
    int First, Last;
  };
  std::vector<TNoted> Noted;
};

TEST(PointResponse, BinauralEarsDifferFromBookingArrivalAfterArrivalOnlyByRounding) {
  TPointRoom R;
  R.AllWaves();
  RoomSetup->NumberOfEarlyScatterRays = 4;
  R.AddSource(1, {1.5, 1.2, 1.4});
  R.AddReceiver(1, {4.3, 2.4, 1.2});
  R.Trace();
  const TPointRespObject::TJob Job = R.Job(1, 1);
  const std::atomic<bool> Quit{false};
  TNotingPointResponse Obj(Job, &Quit);
  TParameterDerivation Derivation(*Job.Definitions);
  tbb::task_arena Arena(8);
  Arena.execute([&] {
    // The ears may be read only after FinishBooking(). If the receiver fails, the ASSERT leaves
    // just this lambda, and the booking is not finished.
    ASSERT_TRUE(Obj.DoAReceiver(Derivation).Derived());
    Obj.FinishBooking();
  });
  // The booking as it was: the random signs drawn arrival after arrival for those inside the
  // response (the unit sources leave the strengths unscaled).
  TRandomGenerator Random(23);
  const double Rate = R.HRTF->FilterBankInfo.SampleRate;
  std::vector<testing::TBookedArrival> Arrivals;
  for (const auto& [Refl, First, Last] : Obj.Noted) {
    const auto n = static_cast<int64_t>(std::nearbyint(Rate * static_cast<double>(Refl.Time)));
    // Skipped before a number is drawn: an arrival outside the response uses up no random number.
    // Drawing first would shift the signs of all later arrivals.
    if (n < 0 || n >= Obj.MaxBinauralSamples) continue;
    const double r = Random.Next();
    // A draw above 0.5 gives -1, one below gives +1 and exactly 0.5 gives 0; for example 0.75
    // becomes 2 x 0.75 - 1 = 0.5 and so -1.
    const double Sign = 2 * r - 1 > 0 ? -1.0 : (2 * r - 1 < 0 ? 1.0 : 0.0);
    Arrivals.push_back({n, Refl.Azimuth, Refl.Elevation, Sign, Refl.Strength, First, Last});
  }
  ASSERT_GT(Arrivals.size(), 1000u);
  // Both start at zero and have the length of the job's left ear, so the loop below can use one
  // index for the old and the new samples.
  std::vector<double> Left(Obj.WaveInput.SamplesArrLeftEar.size()), Right(Left.size());
  testing::PlainBooking(*R.HRTF, Arrivals, Left, Right);
  double Peak = 0, Largest = 0;
  for (const auto& [Old, New] : {std::pair{&Left, &Obj.WaveInput.SamplesArrLeftEar},
                                 std::pair{&Right, &Obj.WaveInput.SamplesArrRightEar}})
    for (std::size_t i = 0; i < Old->size(); ++i) {
      Peak = std::max(Peak, std::fabs((*Old)[i]));
      Largest = std::max(Largest, std::fabs((*Old)[i] - (*New)[i]));
    }
  // Without this, two silent ears would agree trivially and the ratio printed below would divide
  // by zero.
  ASSERT_GT(Peak, 0);
  std::printf("%zu arrivals: largest difference %.3g of the peak %.6g (%.3g)\n", Arrivals.size(),
              Largest, Peak, Largest / Peak);
  // Sums of floating-point numbers depend on the order of adding, so the limit is relative to the
  // peak over both ears and not zero.
  EXPECT_LT(Largest, 1e-6 * Peak);
}

TEST(PointResponse, OneJobWritesTheSameBytesOnOneTwoAndEightThreads) {
  TPointRoom R;
  R.AllWaves();
  RoomSetup->NumberOfRays = 600;
  R.AddSource(1, {1.5, 1.2, 1.4});
  R.AddReceiver(1, {4.3, 2.4, 1.2});
  R.Trace();
  const TPointRespObject::TJob Job = R.Job(1, 1);
  const TFileBytes Before = R.Files();
  auto RunOn = [&](int Threads) {
    tbb::task_arena Arena(Threads);
    const std::atomic<bool> Quit{false};
    TResponseOutcome O;
    // execute() returns only when the lambda has ended, so the outcome is complete when it is read
    // below.
    Arena.execute([&] { O = TPointRespObject::Calculate(Job, &Quit); });
    EXPECT_TRUE(O.Derived()) << O.Text;
    TFileBytes New = R.NewFiles(Before);
    for (const auto& [Name, Bytes] : New) fs::remove(R.Dir / Name);
    return New;
  };
  const TFileBytes One = RunOn(1);
  // Makes sure that the wave files, which sum many arrivals, really take part in the comparison.
  EXPECT_TRUE(One.contains(FileName(TFiles::WavBRIR, 1)));
  EXPECT_TRUE(One.contains(FileName(TFiles::BFormat, 1)));
  // Both runs are held against the one on a single thread, and the bytes must be identical,
  // without the rounding allowance of the test above.
  for (const int Threads : {2, 8}) {
    const TFileBytes Other = RunOn(Threads);
    EXPECT_EQ(TPointRoom::Names(Other), TPointRoom::Names(One)) << Threads;
    for (const auto& [Name, Bytes] : One) {
      const auto It = Other.find(Name);
      if (It != Other.end()) {
        EXPECT_TRUE(It->second == Bytes) << Name << " differs on " << Threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace telvo
