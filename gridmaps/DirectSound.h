#pragma once
// The direct sound of the sources at the room's grid receivers: per receiver the arrival time of
// the first direct sound and the direct-sound energy per octave band (distance, directivity and
// air absorption, shadowed by the walls), for all active sources of a job (kept in the job's
// ".SPLDirectEx" file) or for one point or array source alone. Also what the direct-sound map
// makes of these values without drawing: the mapped level or time, the automatic colour range
// and its changes by dragging on the scale, the band ranges of the band-width choices, the texts
// of the read-out and the scale, and the text export.
//
// The calculation splits the receivers over threads; every receiver adds its sources in list
// order, so the values do not depend on the number of threads. It reads the room model only
// through a packed TRayGeometry and the prepared sources.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TAbstractSourceSpectrum;
class TGridReceiverPointList;
class TRayGeometry;

// Per receiver: [0] the arrival time in ms, [1..8] the band energies 63 .. 8000 Hz.
using TDirectSoundRecords = std::vector<TSFreqArr0>;
// Bytes of one receiver in the job file: nine little-endian Singles.
inline constexpr int64_t DirectSoundRecordSize = 36;
// Receivers nearer to a source than this are blanked.
inline constexpr double DirectSoundNearLimit = 0.1;

// One source as the calculation takes it.
struct TDirectSoundSource {
  TPt3D Position;      // internal coordinates
  double DelayMs = 0;  // the source's delay
  std::shared_ptr<const TAbstractSourceSpectrum> Spectrum;
};

// What the calculation reads besides the sources and receivers.
struct TDirectSoundRoom {
  const TRayGeometry* Geometry = nullptr;  // nullptr: every way is clear
  TSFreqArr AirAttenuation{};              // log10 of the energy factor per metre
  double InverseSpeedOfSound = 1.0 / 343.0;
  int32_t Threads = 0;                     // 0: as many as the machine has
  const std::atomic<bool>* Cancel = nullptr;
  // The room model's values (air attenuation, speed of sound); Geometry stays the caller's.
  static TDirectSoundRoom FromRoomModel();
};

// All sources summed per receiver: bands add energies, the arrival time is the earliest delay +
// d / c; a source within DirectSoundNearLimit makes every band minus infinity; a receiver no
// source reaches keeps 0 and the arrival time minus infinity. False when cancelled (Records then
// hold nothing usable).
bool CalcDirectSoundOfSources(const std::vector<TDirectSoundSource>& Sources,
                              const std::vector<TSPt3D>& Receivers, const TDirectSoundRoom& Room,
                              TDirectSoundRecords& Records);
// One source alone: a receiver it does not reach (hidden, or within the near limit) has minus
// infinity everywhere.
bool CalcDirectSoundOfOneSource(const TDirectSoundSource& Source, const std::vector<TSPt3D>& Receivers,
                                const TDirectSoundRoom& Room, TDirectSoundRecords& Records);

// Why the sources of a job cannot be mapped: empty when they can.
enum class TDirectSoundRefusal : uint8_t { None, NoSources, DirectivityOrOutside, NoActiveSource, NotAPointSource };
TDirectSoundRefusal CheckJobSources(int32_t JobNo);
// The active point and array sources of the job, in list order, with their spectra (read on the
// calling thread). False with the spectrum's error when a spectrum cannot be built.
bool PrepareJobSources(int32_t JobNo, std::vector<TDirectSoundSource>& Sources, std::string& Error);
// The source at list index SourceItemNo alone.
bool PrepareOneSource(int SourceItemNo, TDirectSoundSource& Source, std::string& Error);

// The job's ".SPLDirectEx" file: reading takes only a file of exactly Count records; writing
// goes through a temporary name. False with the reason in Error.
bool ReadDirectSoundFile(const std::string& FileName, int32_t Count, TDirectSoundRecords& Records,
                         std::string& Error);
bool WriteDirectSoundFile(const std::string& FileName, const TDirectSoundRecords& Records, std::string& Error);
// The job's values: its file when it fits the receivers, else calculated and written anew.
// Calculated tells which. False when cancelled or the file cannot be written (Error).
bool JobDirectSound(int32_t JobNo, const std::vector<TDirectSoundSource>& Sources,
                    const std::vector<TSPt3D>& Receivers, const TDirectSoundRoom& Room,
                    TDirectSoundRecords& Records, bool& Calculated, std::string& Error);

// ---- the map ----

// The mapped value: the arrival time (FirstBand 0), else 10 lg of the sum of the band energies
// FirstBand..LastBand (A-weighted when asked); minus infinity for a blanked receiver or a zero sum.
float DirectSoundValue(const TSFreqArr0& R, int32_t FirstBand, int32_t LastBand, bool AWeighting);

// The automatic colour range: the 5th and the 100th percentile of the levels of every band above
// 1e-5 (ArrivalTime: of the arrival times that are there) of the active receivers, rounded to
// whole steps for Colours colours.
struct TDirectSoundRange {
  float Min = 0, Max = 0, Step = 0;
};
TDirectSoundRange DirectSoundAutoRange(const TDirectSoundRecords& Records, const std::vector<bool>& Active,
                                       bool ArrivalTime, int32_t Colours);
// A drag on the scale of height H from StartY to EndY: Zoom (left button) or shift (right).
// A left drag upward gives the automatic range, which the caller passes in.
TDirectSoundRange DragDirectSoundRange(const TDirectSoundRange& Old, bool Zoom, int32_t StartY, int32_t EndY,
                                       int32_t H, bool ArrivalTime, int32_t Colours,
                                       const TDirectSoundRange& Automatic);

// The band-width choices: 0 "1 Octave", 1 "2 Octave", 2 "3 Octaves", 3 "8 Octaves - broad band".
void DirectSoundBandRange(int32_t BandWidthIndex, int32_t CurrentBand, int32_t& FirstBand, int32_t& LastBand);

// The title of the scale and the read-out of one receiver (Position in user coordinates, metres).
std::string DirectSoundScaleTitle(bool AWeighting, int32_t FirstBand, int32_t LastBand);
std::string DirectSoundReadOut(int32_t ReceiverNo, const TPt3D& Position, float Value, bool AWeighting,
                               int32_t FirstBand, int32_t LastBand);

// The lines of the text export; Title is "3D Direct Sound for job n" or "... for source n".
// RoomCorner is added to the receivers' positions.
std::vector<std::string> DirectSoundExportLines(const std::string& Title, const TDirectSoundRecords& Records,
                                                const TGridReceiverPointList& Receivers, const TPt3D& RoomCorner,
                                                char Separator);

}  // namespace telvo
