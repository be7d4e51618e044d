#pragma once
// The room response at one receiver: every active source of a job contributes its direct sound,
// its image sources (validated at this receiver), the energy its image sources scatter (short
// Lambert ray walks), the late part from its ray-strike file (every strike of every ray radiating
// to the receiver when it sees the strike) and, where the direct sound is blocked, sound
// diffracted over one or two wall edges. Each arrival is booked into eight octave-band energy
// histograms and handed to the parameter derivation; at the end the histograms become decay
// curves and every parameter of the receiver is derived.
//
// A run packs everything the responses read once, on the thread that owns the room and the source
// list (TResponseRun): the ray geometry and wall data, the set-up values, and per active source
// its spectrum, image sources and its ray-strike file mapped into memory. The pack is immutable
// and shared by every receiver and thread. A TReceiverResponse serves one receiver; its late rays
// are split into blocks of a fixed number of rays that any thread of the caller's task arena may
// take; the arrivals of each block are booked in block order, so the results do not depend on the
// number of threads. Nothing here shows a message: outcomes go back to the caller.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calc/DecayRoutines.h"
#include "calc/RayProcs.h"
#include "calc/ReflData.h"
#include "core/Records.h"
#include "parameters/ParameterResultFiles.h"
#include "room/RoomSetupRecord.h"

namespace telvo {

class TAbstractSourceObj;
class TAbstractSourceSpectrum;
class TMappedFile;
class TParameterDerivation;
class TTraceRoom;
class TTelvoParametersDefinitions;

// What an arrival is (the Kind of AddReflectionFromDirection).
enum class TArrivalKind : uint8_t {
  akImageSource = 0,  // the direct sound is order 0
  akEarlyScatter = 1,
  akLateRay = 2,
  akDiffracted = 3
};

// One diffracted direct-sound path: source, source-side edge point, receiver-side edge point,
// receiver.
using TDiffractionLine = std::array<TSurfSPt3D, 4>;

// One image source of a point source, as its tree reports it.
struct TResponseImageSource {
  TPt3D ImagePosition;
  TReflWallList WallsReflected;  // entries 1 .. Order from the source outward; entry 0 is -1
  int32_t Order = 0;
};

// What the responses read of one active source.
struct TResponseSource {
  int32_t ItemNo = 0;  // index in the source list
  int32_t UserNo = 0;
  TPt3D Position;                  // relative to the room model origin
  float Delay = 0;                 // s
  bool PointSource = false;        // point or array source: image sources and diffraction
  bool DirectFromSurface = false;  // line/surface source: its start points radiate with factor 1
  // The source in the list, for the distance of a line or surface source (the list must stay
  // while the run's responses are computed).
  const TAbstractSourceObj* Object = nullptr;
  std::shared_ptr<const TAbstractSourceSpectrum> Spectrum;
  std::vector<TResponseImageSource> ImageSources;  // children before parents, direct sound last
  // The walls of the image-source tree's paths as a trie (the root is node 0): the node that a
  // reflection at wall w leads to from node n is TreePaths[(n << 32) | w].
  std::unordered_map<uint64_t, int32_t> TreePaths;
  // The same trie frozen for the workers, who look up every early strike of every ray in it:
  // the children of node n are TreeEdges[TreeFirst[n] .. TreeFirst[n + 1]), (wall, node) sorted
  // by wall. Empty until FreezeTreePaths.
  std::vector<uint32_t> TreeFirst;
  std::vector<std::pair<int32_t, int32_t>> TreeEdges;
  void FreezeTreePaths();
  // The node a reflection at Wall leads to from Node; -1 when the tree has no such path.
  int32_t TreeChild(int32_t Node, int32_t Wall) const {
    if (TreeFirst.empty()) {
      const auto It =
          TreePaths.find((static_cast<uint64_t>(Node) << 32) | static_cast<uint32_t>(Wall));
      return It == TreePaths.end() ? -1 : It->second;
    }
    if (Node < 0 || static_cast<std::size_t>(Node) + 1 >= TreeFirst.size()) return -1;
    const auto First = TreeEdges.begin() + TreeFirst[static_cast<std::size_t>(Node)];
    const auto Last = TreeEdges.begin() + TreeFirst[static_cast<std::size_t>(Node) + 1];
    const auto It = std::lower_bound(
        First, Last, Wall,
        [](const std::pair<int32_t, int32_t>& E, int32_t W) { return E.first < W; });
    return It != Last && It->first == Wall ? It->second : -1;
  }
  std::shared_ptr<const TMappedFile> RayFile;  // null: no late rays
  // The record index of each ray's normal record, in file order, plus one last entry: the
  // record count of the whole rays.
  std::vector<uint64_t> RayStarts;
};

// Per wall, what the energy routines read (packed, so that workers read no global).
struct TResponseWall {
  TWallKind Kind = TWallKind::wkNormal;
  float Transparency = 0;
  float Scattering = 0;
  uint8_t QFactor = 0;
  bool DoubleSided = false;
  bool HasTransmission = false;
  alignas(float) TSFreqArr Transmission{};  // energy transmission factor per band
  float LammellaLength = 0, LammellaWidth = 0;
  // The energy reflection factor per band over |cos| in TResponseRun::ReflectionSteps + 1 steps
  // from 0 to 1; a single entry per band when it does not depend on the angle.
  std::array<std::vector<float>, 8> Reflection;
  std::vector<TPt3D> Corners;  // the wall's corner polygon
  int32_t MaterialRow = 0;     // the wall's row of the room's materials (1-based; 0: none)
};

// How a response or a run ended.
enum class TResponseStatus : uint8_t {
  rsDerived,         // the parameters were derived
  rsOutsideRoom,     // the receiver is not strictly inside the room's box: nothing touched
  rsNothingArrived,  // no arrival at all: nothing derived
  rsCancelled,       // the cancel flag was set: nothing derived
  rsFailed           // Text says why
};

struct TResponseOutcome {
  TResponseStatus Status = TResponseStatus::rsDerived;
  std::string Text;
  bool Derived() const { return Status == TResponseStatus::rsDerived; }
};

// The arrival buffers of one response's windows (defined inside the library).
struct TArrivalBuffers;

// Arrival buffers that the responses of a run take in turn: a response starts with the memory an
// earlier one has grown instead of allocating and touching it anew. It holds at most one set per
// response that has run at once, each bounded by the arrivals of one window. Any thread may take
// and give back; a copy starts empty.
class TArrivalBufferPool {
 public:
  TArrivalBufferPool();
  TArrivalBufferPool(const TArrivalBufferPool&);
  TArrivalBufferPool& operator=(const TArrivalBufferPool&);
  ~TArrivalBufferPool();

  // A set of empty buffers: one given back before, or a new one.
  std::unique_ptr<TArrivalBuffers> Take();
  // Keeps Buffers for a later Take, or frees them when they have grown well beyond MaxBytes.
  void Give(std::unique_ptr<TArrivalBuffers> Buffers, std::size_t MaxBytes);

 private:
  std::mutex Lock;
  std::vector<std::unique_ptr<TArrivalBuffers>> Free;
};

// Everything a job's responses read, packed once and then only read.
class TResponseRun {
 public:
  // Rays per block of the late part: a block is handled by one thread.
  static constexpr int32_t RaysPerBlock = 64;
  // Blocks (or image sources) in work at a time per receiver.
  static constexpr int32_t BlocksInFlight = 32;
  // Records of late rays in work at a time per receiver (more only when one block holds more):
  // each gives at most one arrival held until it is booked, so long responses take fewer blocks
  // at a time and a response's memory stays bounded whatever the length of the rays.
  static constexpr uint64_t RecordsInFlight = uint64_t{1} << 20;
  // A ray-strike file of up to this many bytes stays resident while the receivers read it, each
  // from end to end; a larger one is given back behind each reader, so that a long response never
  // holds its whole file.
  static constexpr std::size_t ResidentRayFileBytes = std::size_t{1} << 30;
  // The end of the window of late-ray blocks that starts at block From of a source whose rays
  // start at the records Starts (as TResponseSource::RayStarts): at most BlocksInFlight blocks
  // and RecordsInFlight records, never less than one block.
  static int64_t RayWindowEnd(const std::vector<uint64_t>& Starts, int64_t From);
  // Steps of the packed angle-dependent reflection factors.
  static constexpr int32_t ReflectionSteps = 1024;

  // Packs the assigned room, its set-up and the job's active sources from the source list:
  // their spectra, image-source files and mapped ray-strike files. Null, with Outcome.Text saying
  // why, when a source's spectrum cannot be built or its ray-strike file cannot be mapped or is
  // damaged. Runs on the thread that owns the room and the source list.
  static std::shared_ptr<const TResponseRun> FromRoomModel(int32_t AJobNo,
                                                           TResponseOutcome& Outcome);

  // A copy of this pack whose walls reflect as if the room's material rows held Absorption
  // (row r at index r - 1; rows beyond it keep the pack's values). Everything else, the mapped
  // ray-strike files included, is shared: a study that tries other coefficients repacks only
  // this and never touches the room model's table that other runs read.
  std::shared_ptr<const TResponseRun> WithMaterialAbsorption(
      const std::vector<TSFreqArr>& Absorption) const;

  // Takes the decay ranges of the reverberation-type parameters of Definitions (the pack takes
  // those of the room's parameter definition file).
  void SetDecayParameters(const TTelvoParametersDefinitions& Definitions);

  // The bytes a response of this run keeps at most in work (histograms and the arrivals of the
  // blocks in flight), without the shared pack. A caller runs as many responses at once as its
  // memory allows by this figure.
  std::size_t BytesPerResponse() const;
  // The bytes of the arrivals that BytesPerResponse counts.
  std::size_t ArrivalBytesInFlight() const;
  // The responses' arrival buffers: taken and given back while the run is otherwise only read.
  mutable TArrivalBufferPool ArrivalBuffers;
  // The most records that one window of late-ray blocks of any source holds.
  uint64_t MaxRecordsInFlight = 0;

  int32_t JobNo = 0;
  std::shared_ptr<const TTraceRoom> Room;
  std::vector<TResponseWall> Walls;
  std::vector<TResponseSource> Sources;  // active sources of the job, in list order
  TPt3D RoomExtent;                      // the bounding box runs from 0 to this
  double RoomDiagonal = 0;
  double SoundSpeed = 343;
  alignas(float) TSFreqArr AirAttenuation{};  // per metre, negative: 10^(a L)
  float ImpulseResponseResolution = 1;        // ms
  int32_t ImpulseResponseLength = 0;          // ms
  int32_t NumberOfRays = 0;                   // per band group
  int32_t TransitionOrder = 0;
  int32_t NumberOfEarlyScatterRays = 0;
  TScatterBandOption EarlyRaysScatterBands = TScatterBandOption::nsBand1;
  TScatterBandOption LateRaysScatterBands = TScatterBandOption::nsBand1;
  bool ObliqueLambert = false;
  float UniformScatterLimit = 0;
  bool ScreenDiffraction = false;
  alignas(double) TFreqArr BackgroundNoise{};
  float MinSourceDelay = 0;  // s
  // The only active source is one omni point source of this power (G is defined only then).
  bool SourceIsOmni = false;
  alignas(double) TFreqArr PowerThisSource{};
  // Per reverberation-type parameter: its index and the decay range (dB below the start).
  struct TDecayParameter {
    int32_t Index = 0;
    float Level1 = 5, Level2 = 35;
  };
  std::vector<TDecayParameter> DecayParameters;
  // User number and position of every source, for the receivers' point of interest.
  std::vector<std::pair<int32_t, TPt3D>> SourcePositions;
};

class TReceiverResponse {
 public:
  // ARelPointOfInterestNo: the user number of the source the receiver faces; 0 or less: the
  // receiver faces the -x direction.
  TReceiverResponse(std::shared_ptr<const TResponseRun> ARun, int32_t ARelPointOfInterestNo);
  virtual ~TReceiverResponse();
  TReceiverResponse(const TReceiverResponse&) = delete;
  TReceiverResponse& operator=(const TReceiverResponse&) = delete;

  // The calculation: every active source's contributions booked into Derivation (started afresh
  // here with AllocForCalc; its definitions must be in a calculate state), then the histograms
  // turned into decay curves and every parameter derived into Derivation.ParserResults().
  // APtrSourceEnergyArray, when given and not empty, gets each source's band energies at its
  // entry (one per active source, in list order). The late rays run on the caller's task arena.
  TResponseOutcome DoAReceiver(TParameterDerivation& Derivation,
                               TSourceEnergyArray* APtrSourceEnergyArray = nullptr);

  // Books one arrival (Direction: unit, receiver frame).
  virtual void AddReflectionEnergy(const TReflData& Refl, const TPt3D& Direction, int LastBand,
                                   int FirstBand);
  // Turns the travel direction of an arrival into the receiver-frame incident direction and
  // books it.
  virtual void AddReflectionFromDirection(TReflData& Refl, const TPt3D& TravelDirection,
                                          int LastBand, int FirstBand, const TReflWallList& Walls,
                                          TArrivalKind Kind);

  // An arrival computed by a worker and waiting to be booked, and the smaller one of a late
  // ray (defined inside the library).
  struct TPendingArrival;
  struct TLateArrival;

  void SetDoDietschCurves(bool Value);
  bool DoDietschCurves() const { return FDoDietschCurves; }

  // Set by the owner before DoAReceiver.
  TPt3D RelReceiverPosition;
  const std::atomic<bool>* PtrUserQuit = nullptr;
  // A source's response at its own position: no direct sound (nor sound diffracted in its
  // place) is booked, and DirectSoundFound stays False; times still count from the emission.
  bool ExcludeDirectSound = false;
  // Called on the calling thread with the rays read since the previous call (may be empty).
  std::function<void(int32_t Rays)> OnRaysRead;
  // Called when a source starts (its list index).
  std::function<void(int32_t SourceItemNo)> OnSourceStarted;
  // Whether booked arrivals carry their direction as azimuth and elevation too (TReflData): an
  // owner whose booking reads only the direction vector turns it off and saves two arc tangents
  // per arrival.
  bool ArrivalAngles = true;

  int32_t DietschArrayLength = 0;
  float DietschStepInSeconds = 0;

  // The response after DoAReceiver.
  int32_t SumHistogramLength = 0;  // index of the last bin
  int32_t SumHistogramLengthPlusOne = 0;
  std::array<TDynSignalArr, 8> SumEnergyHistogram;  // [b - 1]: energy, after derivation dB decay
  std::array<TDynSignalArr, 8> Log10EnergyHistogram;
  std::array<TDynSignalArr, 8> CorrectedEnergyHistogram;
  std::array<TDynSignalArr, 8> DietschCurves;
  std::vector<TDiffractionLine> DiffractionLines;
  double ShortestSRTime = 0;
  double LastEarly = -1000;
  double FirstLate = 1000;
  double FirstEarly = 0;  // +infinity until an image source arrives
  std::array<int32_t, 8> Last{};
  bool DirectSoundFound = false;
  bool DiffractedSoundFound = false;
  bool TruncatedTailCorrectableForAllBands = true;
  uint32_t TotalNumberOfReceivedReflections = 0;
  int64_t TotalRays = 0;
  int32_t IndexSPL = -1;
  TPt3D RelPointOfInterest;
  int32_t RelPointOfInterestNo = 0;
  std::array<double, 9> ReceiverTransform{};  // rows one after the other

 protected:
  const std::shared_ptr<const TResponseRun> Run;
  int32_t SourceInJob = 0;  // 1-based ordinal of the source in work
  TSourceEnergyArray* PtrSourceEnergyArray = nullptr;
  TParameterDerivation* FDerivation = nullptr;
  // While an image source is booked: the size factors of the last wall of its path.
  alignas(double) TFreqArr OutPutDiffFactor{};
  double BinsPerSecond = 0;  // of the histograms

  // Called when every source's arrivals have been booked, before anything is derived from
  // them: an owner that books arrivals apart completes that booking here.
  virtual void ArrivalsBooked() {}
  // Of an arrival's booking, what goes to the source in work's energies (the caller's source
  // energies), when the caller asked for them.
  void BookSourceEnergy(const TReflData& Refl, int LastBand, int FirstBand) {
    if (SourceEnergy != nullptr)
      for (int b = FirstBand; b <= LastBand; ++b) SourceEnergy->Energy[b] += Refl.Strength[b];
  }

 private:
  class TSourceWork;
  bool Prepare();
  void RunAllSources();
  // One source's contributions, booked in a fixed order.
  void RunSource(const TResponseSource& Source);
  void BookArrivals(std::vector<TPendingArrival>& Arrivals, TSourceWork& Work);
  void BookArrivals(const std::vector<TLateArrival>& Arrivals);
  // What AddReflectionEnergy books here, called directly when nothing overrides it.
  void BookEnergy(const TReflData& Refl, const TPt3D& Direction, int LastBand, int FirstBand);
  void Derive();

  bool FDoDietschCurves = false;
  // The object is a TReceiverResponse itself: its booking is called without virtual calls.
  bool PlainBooking = false;
  // The entry of the source in work in the caller's source energies; null: none.
  TSourceEnergyEntry* SourceEnergy = nullptr;
};

}  // namespace telvo
