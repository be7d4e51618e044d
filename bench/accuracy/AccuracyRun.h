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
