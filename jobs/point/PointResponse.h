#pragma once
// The single-point response of one job: the job's point receiver, every source active in the
// job, and everything the point-response window shows about it. On top of the receiver
// response's histograms and parameters, every arrival is booked into the decay roses, the
// direction histograms, the reflection density, the early reflections, the stage-support
// energies and the sampled binaural and B-format responses; the job's result files and wave
// responses are written from them.
//
// What a job reads of the room model is taken once, on the thread that owns the room
// (TPointRespObject::PrepareJob); the calculation then runs on any worker, several jobs at once,
// each object with its own data and random generators, and a job spreads the booking of its
// arrivals over the threads of its task arena in fixed chunks and groups, so the files do not
// depend on the order or the number of threads. The files are written under temporary names and
// take their own names together only when the job is complete: a cancelled or failed job leaves no
// file.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/response/ReceiverResponse.h"
#include "core/Random.h"
#include "jobs/EarlyReflsList.h"
#include "jobs/PointResultFiles.h"
#include "jobs/point/PointWaveResponses.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

class TBinauralBooking;
class TParameterDerivation;
class TReadFilteredHRTF;
class TTelvoParametersDefinitions;

// Where a job's time went, in seconds (for the speed measurements).
struct TPointTimings {
  double Calculation = 0;  // the arrivals, their booking and the parameters
  double Binaural = 0;     // of Calculation: the binaural booking
  double Files = 0;        // the result files and wave responses
};

class TPointRespObject : public TReceiverResponse {
 public:
  // Everything the calculation of one job reads, taken on the thread that owns the room.
  struct TJob {
    std::shared_ptr<const TResponseRun> Run;
    // The room's parameter definitions in the extended calculation state.
    std::shared_ptr<const TTelvoParametersDefinitions> Definitions;
    int32_t JobNo = 0;
    int32_t ReceiverPointNo = 0;       // user number of the point receiver
    int32_t RelPointOfInterestNo = 0;  // user number of the source the receiver faces, 0 none
    TPt3D RelReceiverPosition;
    // The job's only active source is a point source at 0.9 to 1.1 m (exclusive) from the
    // receiver: the stage-support parameters are derived.
    bool ApproxOneMetreAndOnePointSource = false;
    TAuralisationSetup Aural;
    // The band-filtered HRTF set of the run; needed when Aural.DoBinaural. It must stay loaded
    // until every calculation of the run has ended.
    const TReadFilteredHRTF* HRTF = nullptr;
    std::string HeadphoneFileName;  // the run's headphone response, empty: none
    std::string RoomBaseName;       // the job's files are named after it
  };

  // Fills Job for AJobNo from the room model (run on the thread that owns it). False, with
  // Outcome saying why, when the receiver is unknown or the job's sources cannot be packed.
  static bool PrepareJob(int32_t AJobNo, int32_t AReceiverPointNo, int32_t ARelPointOfInterestNo,
                         TJob& Job, TResponseOutcome& Outcome);

  // The whole calculation of a job in one call: the response, then every result file and wave
  // response of the job. Cancelled (nothing written), failed (nothing written, Text says why)
  // or derived (every file written). OnRaysRead and OnSourceStarted report progress.
  // Timings, when given, gets where the time went.
  static TResponseOutcome Calculate(const TJob& Job, const std::atomic<bool>* APtrUserQuit,
                                    std::function<void(int32_t Rays)> OnRaysRead = {},
                                    std::function<void(int32_t SourceItemNo)> OnSourceStarted = {},
                                    TPointTimings* Timings = nullptr);

  TPointRespObject(const TJob& Job, const std::atomic<bool>* APtrUserQuit);
  ~TPointRespObject() override;

  // The trace, the parameters and the files (see Calculate).
  TResponseOutcome Execute();
  // Completes the booking of the binaural response into WaveInput's ears (Execute calls it after
  // the arrivals; a test that runs DoAReceiver itself calls it before looking at the ears).
  void FinishBooking();

  void AddReflectionEnergy(const TReflData& Refl, const TPt3D& Direction, int LastBand,
                           int FirstBand) override;
  void AddReflectionFromDirection(TReflData& Refl, const TPt3D& TravelDirection, int LastBand,
                                  int FirstBand, const TReflWallList& Walls,
                                  TArrivalKind Kind) override;

  // The time slice of the decay roses for an arrival TimeReDirect seconds after the direct
  // sound: 0..5 below the six limits, 6 from 2.5 s on.
  static int DecayRoseSlice(double TimeReDirect);
  // The nearest whole degree 0..359 of an angle in radians.
  static int RoseDegree(double Angle);
  // The 16 kHz energy of a binaural arrival from its 4 kHz (S7) and 8 kHz (S8) energies.
  static double Binaural16kEnergy(float S7, float S8, int FirstBand, int LastBand);
  // The stage-support record of the four early energies.
  static TSTRecord DeriveSTRecord(const TFreqArr& Before10, const TFreqArr& Before20,
                                  const TFreqArr& Before100, const TFreqArr& Before1000);

  // The accumulated data, while Execute runs (tests look at it through a derived class).
  std::vector<float> AzimuthRose, ElevationRose;  // TDecayRoses::Index
  bool CalcBFormat = false;
  std::array<std::vector<double>, 8> XEnergyHistogram, YEnergyHistogram, ZEnergyHistogram;
  std::vector<TDensityBin> ReflDensityHistogram;
  TEarlyReflsList EarlyReflsList;
  bool ApproxOneMetreAndOnePointSource = false;
  alignas(double) TFreqArr EnergyBefore10{}, EnergyBefore20{}, EnergyBefore100{},
      EnergyBefore1000{};
  TSTRecord STRecord;
  // The ear vectors, B-format energies and filters, handed to the wave responses.
  TPointWaveInput WaveInput;
  int32_t MaxBinauralSamples = 0;
  TPointTimings Timings;

 private:
  // The arrivals booked apart: the chunk in work and the last one booked, the parameters' sums
  // added to the derivation.
  void ArrivalsBooked() override;
  // The job's files, written under temporary names and renamed together at the end.
  class TStagedFiles;
  void WriteResultFiles(TStagedFiles& Files, const TParameterDerivation& Derivation);
  struct TDeferredArrival;
  struct TDeferral;
  void BookDeferred(const std::vector<TDeferredArrival>& Arrivals);
  bool Cancelled() const { return PtrUserQuit != nullptr && PtrUserQuit->load(); }

  const TJob& FJob;
  std::unique_ptr<TRandomGenerator> BinauralRandomGenerator;
  std::unique_ptr<TBinauralBooking> Binaural;
  TFullEarlyReflDataWithSourceAndDiffData FullEarlyReflDataWithSourceAndDiffData;
  TPt3D Arriving;  // the direction of the arrival being booked
  // Last, so that it goes first: a chunk in work still books into the members above.
  std::unique_ptr<TDeferral> Deferral;
};

}  // namespace telvo
