#pragma once
// The end-to-end accuracy check on a measured room: a folder laid out as the BRAS rooms are (one
// OBJ model, scene.yaml, materials/fitted/*.csv, measured.json) is converted into a Telvo room
// in a temporary folder, every source is traced, the multi-point responses of every source's job
// are computed, and the simulated EDT, T20, C80 and D50 per octave band 125 Hz .. 8 kHz are set
// against the measured ones, pair by pair and averaged over the source-receiver pairs: the
// difference and the difference in just-noticeable differences (5 % of the measured value for
// EDT and T20, 1 dB for C80, 0.05 for D50).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bras/BrasRoom.h"
#include "core/MessageDlg.h"
#include "room/RoomSetupRecord.h"
#include "testsupport/TestSupport.h"

namespace telvo {
class TRoomAssigner;
class TViewList;
}  // namespace telvo

namespace telvo::accuracy {

// A room folder converted into a Telvo room in a temporary folder and assigned, as the program
// opens a room, until the object goes. Job k has the scene's source k alone; the receiver list
// holds the scene's listeners in their order.
class TConvertedRoom {
 public:
  TConvertedRoom();
  ~TConvertedRoom();
  TConvertedRoom(const TConvertedRoom&) = delete;
  TConvertedRoom& operator=(const TConvertedRoom&) = delete;

  // False, with Error saying why, when the folder cannot be read, converted or assigned.
  bool Open(const std::string& SceneFolder, std::string& Error);

  bras::TBrasScene Scene;
  bras::TBrasConversion Conversion;
  // What the room's stages would have shown: no window opens.
  TMessageRecorder::Scope Messages;

 private:
  testing::TTempFolder FWork{"telvo-accuracy"};
  std::unique_ptr<TViewList> FViews;
  std::unique_ptr<TRoomAssigner> FAssigner;
  bool FAssigned = false;
  std::string FSavedDirectivityDirectory;
};

struct TAccuracyOptions {
  int32_t RaysPerGroup = 12500;
  TScatterBandOption BandGroups = TScatterBandOption::nsBand8;
  int32_t Threads = 0;  // 0: all
  // The share of lost rays in percent above which a source's trace is cancelled; below 0 the
  // room set-up's own limit (10 % for a new room).
  float RayLossAllowed = -1;
  // Per material of the scene, in its order: the scattering coefficient every surface of the
  // material takes instead of the converted one; empty: the converted values.
  std::vector<float> MaterialScattering;
};

struct TAccuracyLine {
  std::string Pair;       // "<source> <listener>", or "all" for the mean over the pairs
  std::string Parameter;  // EDT, T20, C80, D50
  int32_t BandHz = 0;
  double Simulated = 0;  // mean over the pairs that have both values; NaN when none has
  double Measured = 0;
  double JndDifference = 0;  // (simulated - measured) / JND
  int32_t Pairs = 0;
};

struct TSourceTrace {
  std::string Name;
  int64_t Rays = 0;  // traced, over all band groups
  int64_t Lost = 0;  // left the model
};

struct TAccuracyResult {
  std::vector<TAccuracyLine> Lines;      // the means over the pairs, parameter by band
  std::vector<TAccuracyLine> PairLines;  // pair by pair, parameter by band
  std::vector<TSourceTrace> Traces;      // per source, in scene order
  float RayLossAllowed = 0;              // the limit the traces ran with, percent
  int32_t Sources = 0, Receivers = 0;
  int32_t DroppedFaces = 0;
  int64_t RaysPerSource = 0;
  double TraceSeconds = 0, ResponseSeconds = 0;
};

// SceneFolder: the room's folder. False, with Error saying why, when a step fails.
bool RunAccuracy(const std::string& SceneFolder, const TAccuracyOptions& Options,
                 TAccuracyResult& Result, std::string& Error);

// A survey of a room's model as the calculation's wall search sees it, independent of the
// materials: rays from every source wander by diffuse (Lambert) reflection without loss for
// PathLength metres each. A ray that finds no wall ahead has left the model; it is counted by the
// wall it last left (its place). With a partition plane the share of the wandering rays beyond
// it, seen from the source, is sampled every Step metres: in a room of two parts joined by an
// opening of area S the share beyond grows at first as S / (4 V) per metre travelled, V the
// volume on the source's side (the rate at which a diffuse field meets an area), so the
// opening that rays find can be read off and set against the one the drawing shows.
struct TRaySurveyOptions {
  int32_t Rays = 20000;
  double PathLength = 1000;  // m
  double Step = 10;          // m
  int32_t Axis = -1;         // the partition plane's normal: 0 x, 1 y, 2 z; -1 none
  double Plane = 0;          // its coordinate, m (the scene's coordinates)
  // With a band (1 .. 8 = 63 Hz .. 8 kHz), each hit takes the wall's absorption of that band off
  // the ray's energy and the air its attenuation along the way, and the energy of the rays on the
  // source's side of the plane (all, without one) is summed at every step: the decay of a
  // diffuse field in the model, reckoned independently of the calculation.
  int32_t Band = 0;
};

struct TLostPlace {
  int32_t Wall = -1;  // internal wall number; -1: the ray met no wall at all
  TPt3D Centre;       // of the wall's box, the scene's coordinates
  TPt3D Normal;
  int64_t Rays = 0;
};

struct TSourceSurvey {
  std::string Name;
  int64_t Rays = 0, Lost = 0;
  std::vector<TLostPlace> Places;  // most rays first
  // Per step k (path k * Step, k >= 1): the rays still in the model and those beyond the plane.
  std::vector<int64_t> Remaining, Beyond;
  // With a band: the energy on the source's side at each step, 1 per ray at the start.
  std::vector<double> Energy;
  // Per wall the rays' hits: in a diffuse field a face is hit in proportion to the area of it
  // that sound reaches, so faces hidden in narrow slots show up with few hits per m2.
  struct TWallHits {
    int32_t MaterialRow = 0;
    float Area = 0;  // m2
    int64_t Hits = 0;
  };
  std::vector<TWallHits> Walls;
};

bool SurveyRays(const std::string& SceneFolder, const TRaySurveyOptions& Options,
                std::vector<TSourceSurvey>& Result, std::string& Error);

// ---- scattering per octave band from the material files

// Per material of the scene, in its order: the scattering of the octave bands 63 .. 8000 Hz (the
// mean of each band's three third octaves of the file's third line, as the converter takes the
// absorption). False, with Error saying which file, when one cannot be read.
bool ReadBandScattering(const std::string& SceneFolder, std::vector<TSFreqArr>& Values,
                        std::string& Error);
// The smallest mid-frequency coefficient that the calculation's frequency rule turns into Target
// in Band (1..8); 1 when no coefficient gives that much.
float MidScatteringForBand(int Band, double Target);
// As RunAccuracy, but the lines of each band 125 .. 8000 Hz come from a run of their own in which
// every surface takes the mid-frequency coefficient that the frequency rule turns into its
// material's scattering of that band: the room as if the model held the files' scattering per
// band. Band b's results read only the rule's value of band b (the rays of its band group and
// the band's share of every reflection), so each run gives its band exactly that. Seven runs:
// the times add up.
bool RunAccuracyWithBandScattering(const std::string& SceneFolder, const TAccuracyOptions& Options,
                                   TAccuracyResult& Result, std::string& Error);

// The table's head and one line of it: pair, parameter, band, simulated, measured, difference,
// difference in JNDs, pairs.
std::string AccuracyTableHead();
std::string FormatAccuracyLine(const TAccuracyLine& Line);

}  // namespace telvo::accuracy
