/*
 * Calculates the direct sound at grid receivers, stores it per job and turns it into map values,
 * colour ranges, labels and export lines. A record holds the arrival time in ms in element 0 and
 * linear energies in bands 1 to 8, with minus infinity for "no value". CheckJobSources tells
 * whether a job can be calculated, PrepareJobSources builds its source list, and JobDirectSound
 * reads a fitting file or calculates and writes one. DirectSoundValue then reduces a record to the
 * number for the chosen bands.
 */
#include "gridmaps/DirectSound.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "calc/RayProcs.h"
#include "core/MathHelpers.h"
#include "core/TextHelpers.h"
#include "gridmaps/GridMapBase.h"
#include "gridmaps/GridReceiverPoints.h"
#include "room/RoomData.h"
#include "room/AcousticHelpers.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

constexpr float MinusInfinity = -std::numeric_limits<float>::infinity();
constexpr float PlusInfinity = std::numeric_limits<float>::infinity();

// Runs Body(r) for every receiver on the room's threads; False when cancelled.
template <typename F>
bool ForEachReceiver(std::size_t Count, const TDirectSoundRoom& Room, F&& Body) {
  // Shared by the workers, hence atomic. Body runs for several receivers at once, so it may write
  // only to the record of its own r.
  std::atomic<bool> Stopped = false;
  const auto Run = [&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, Count, 64), [&](const tbb::blocked_range<std::size_t>& R) {
      for (std::size_t r = R.begin(); r != R.end(); ++r) {
        // Cancel is polled before each receiver. Relaxed order is enough because no other data
        // depends on the flag.
        if (Room.Cancel != nullptr && Room.Cancel->load(std::memory_order_relaxed)) {
          Stopped = true;
          // Leaves only this block of receivers; the other blocks see Cancel for themselves.
          // Records not reached keep their initial zeros, so a cancelled result must not be used.
          return;
        }
        Body(r);
      }
    });
  };
  // A thread count of zero or less means the default concurrency of the machine.
  tbb::task_arena Arena(Room.Threads > 0 ? Room.Threads : tbb::info::default_concurrency());
  Arena.execute(Run);
  return !Stopped;
}

// The line of sight from the source to the receiver: its length and unit direction.
bool Sight(const TDirectSoundRoom& Room, const TPt3D& Source, const TSPt3D& Receiver, double& d, TPt3D& Dir) {
  const TPt3D R(Receiver.x, Receiver.y, Receiver.z);
  TPt3D V = R - Source;
  d = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
  // Without a geometry nothing blocks the view. On False, Dir is not set.
  if (Room.Geometry != nullptr && !Room.Geometry->IsPointVisible(-1, Source, R, d, V)) return false;
  // At distance zero there is no direction, and the zero vector is passed on instead of dividing
  // by d.
  Dir = d > 0 ? V / d : V;
  return true;
}

// W(b) 10^(m(b) d) / d^2 per band.
TSFreqArr Arriving(const TDirectSoundSource& S, const TDirectSoundRoom& Room, const TPt3D& Dir, double d) {
  // Callers first turn away distances up to DirectSoundNearLimit, because dividing by d * d blows
  // up near zero. The exponent carries no minus sign, so a coefficient must be negative to weaken
  // the sound: m = -0.001 at d = 100 gives 10^-0.1 = 0.79, on top of the 1/10000 for distance.
  const TSFreqArr W = S.Spectrum->GetWithDistance(Dir, static_cast<float>(d));
  TSFreqArr E;
  for (int b = 1; b <= 8; ++b)
    E[b] = static_cast<float>(W[b] * std::pow(10.0, static_cast<double>(Room.AirAttenuation[b]) * d) / (d * d));
  return E;
}

}  // namespace

TDirectSoundRoom TDirectSoundRoom::FromRoomModel() {
  TDirectSoundRoom Room;
  if (RoomData == nullptr) return Room;
  Room.AirAttenuation = RoomData->AirAttenuation;
  // A speed of zero or less would give a useless inverse, so the default stays in place.
  if (RoomData->SpeedOfSound > 0) Room.InverseSpeedOfSound = 1.0 / RoomData->SpeedOfSound;
  return Room;
}

bool CalcDirectSoundOfSources(const std::vector<TDirectSoundSource>& Sources, const std::vector<TSPt3D>& Receivers,
                              const TDirectSoundRoom& Room, TDirectSoundRecords& Records) {
  // Sized before the threads start, so each can write its own element without the vector moving.
  Records.assign(Receivers.size(), TSFreqArr0{});
  return ForEachReceiver(Receivers.size(), Room, [&](std::size_t r) {
    TSFreqArr0& Out = Records[r];
    Out.Fill(0.0f);
    // Starts above any real time so that the minimum works; if no source is seen it stays infinite
    // and becomes the "no value" mark at the end.
    float Arrival = PlusInfinity;
    for (const TDirectSoundSource& S : Sources) {
      double d = 0;
      TPt3D Dir;
      if (!Sight(Room, S.Position, Receivers[r], d, Dir)) continue;
      if (d <= DirectSoundNearLimit) {
        // Overwrites whatever energy earlier sources have already added to the bands.
        for (int b = 1; b <= 8; ++b) Out[b] = MinusInfinity;
        break;  // blanked: no further source counts
      }
      const TSFreqArr E = Arriving(S, Room, Dir, d);
      for (int b = 1; b <= 8; ++b) Out[b] += E[b];
      // The earliest arrival counts, delay included. A distance of 34.3 at a speed of 343 adds 100
      // ms to the source's delay.
      Arrival = std::min(Arrival, static_cast<float>(S.DelayMs + d * Room.InverseSpeedOfSound * 1000.0));
    }
    Out[0] = std::isinf(Arrival) ? MinusInfinity : Arrival;
  });
}

bool CalcDirectSoundOfOneSource(const TDirectSoundSource& Source, const std::vector<TSPt3D>& Receivers,
                                const TDirectSoundRoom& Room, TDirectSoundRecords& Records) {
  Records.assign(Receivers.size(), TSFreqArr0{});
  return ForEachReceiver(Receivers.size(), Room, [&](std::size_t r) {
    TSFreqArr0& Out = Records[r];
    // Unlike the sum over several sources, which leaves zero energy at a receiver that sees none,
    // this one leaves minus infinity in the bands of an unseen receiver.
    Out.Fill(MinusInfinity);
    double d = 0;
    TPt3D Dir;
    if (!Sight(Room, Source.Position, Receivers[r], d, Dir) || d <= DirectSoundNearLimit) return;
    const TSFreqArr E = Arriving(Source, Room, Dir, d);
    for (int b = 1; b <= 8; ++b) Out[b] = E[b];
    Out[0] = static_cast<float>(d * Room.InverseSpeedOfSound * 1000.0 + Source.DelayMs);
  });
}

TDirectSoundRefusal CheckJobSources(int32_t JobNo) {
  if (SourceList == nullptr || SourceList->GetCount() == 0) return TDirectSoundRefusal::NoSources;
  if (!SourceList->DirectivityAssignedAndInsideRoom(JobNo)) return TDirectSoundRefusal::DirectivityOrOutside;
  bool AnyActive = false;
  for (int i = 0; i < SourceList->GetCount(); ++i) {
    // Inactive sources are passed over, so their kind does not matter; a single active source that
    // is not a point source refuses the whole job.
    if (!SourceList->IsActive(JobNo, i)) continue;
    AnyActive = true;
    if (!SourceList->IsAPointSource(i)) return TDirectSoundRefusal::NotAPointSource;
  }
  return AnyActive ? TDirectSoundRefusal::None : TDirectSoundRefusal::NoActiveSource;
}

bool PrepareOneSource(int SourceItemNo, TDirectSoundSource& Source, std::string& Error) {
  // SourceList must exist here; PrepareJobSources tests it before calling. Source is written only
  // once the spectrum is known to be good.
  std::unique_ptr<TAbstractSourceSpectrum> Spectrum = SourceList->CreateSpectrumObj(SourceItemNo);
  if (!Spectrum || !Spectrum->OK) {
    Error = Spectrum ? Spectrum->ErrorString : "The source has no spectrum.";
    return false;
  }
  Source.Spectrum = std::move(Spectrum);
  Source.Position = SourceList->GetRelSourcePosition(SourceItemNo);
  // The factor converts seconds to the milliseconds used for arrival times.
  Source.DelayMs = static_cast<double>(SourceList->GetDelay(SourceItemNo)) * 1000.0;
  return true;
}

bool PrepareJobSources(int32_t JobNo, std::vector<TDirectSoundSource>& Sources, std::string& Error) {
  Sources.clear();
  if (SourceList == nullptr) return true;
  for (int i = 0; i < SourceList->GetCount(); ++i) {
    if (!SourceList->IsAnActivePointSource(JobNo, i)) continue;
    TDirectSoundSource S;
    // Sources still holds the ones prepared before the failure, so the list is complete only when
    // the result is True.
    if (!PrepareOneSource(i, S, Error)) return false;
    Sources.push_back(std::move(S));
  }
  return true;
}

bool ReadDirectSoundFile(const std::string& FileName, int32_t Count, TDirectSoundRecords& Records,
                         std::string& Error) {
  std::error_code Ec;
  const auto Size = fs::file_size(FileName, Ec);
  // The data has no header, so its length is what ties it to the receiver count. The product is
  // formed in 64 bits to keep large grids from overflowing.
  if (Ec || static_cast<int64_t>(Size) != static_cast<int64_t>(Count) * DirectSoundRecordSize) {
    Error = "The file \"" + FileName + "\" does not fit the receiver grid.";
    return false;
  }
  std::ifstream In(FileName, std::ios::binary);
  std::vector<unsigned char> Bytes(Size);
  In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Size));
  if (!In) {
    Error = "The file \"" + FileName + "\" could not be read.";
    return false;
  }
  Records.assign(static_cast<std::size_t>(Count), TSFreqArr0{});
  for (std::size_t r = 0; r < Records.size(); ++r)
    for (int k = 0; k <= 8; ++k) {
      const unsigned char* p = Bytes.data() + r * DirectSoundRecordSize + static_cast<std::size_t>(k) * 4;
      // Assembles the value low byte first whatever the byte order of the machine: 00 00 80 3F
      // becomes 0x3F800000, which is 1.0.
      const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
      const float V = std::bit_cast<float>(u);
      // Minus infinity marks a receiver without a value; other values are numbers.
      if (std::isnan(V) || V == std::numeric_limits<float>::infinity()) {
        Error = "The file \"" + FileName + "\" holds a value that is not a number.";
        // Drops the records read so far, so a caller never sees a half-filled list.
        Records.clear();
        return false;
      }
      Records[r][k] = V;
    }
  return true;
}

bool WriteDirectSoundFile(const std::string& FileName, const TDirectSoundRecords& Records, std::string& Error) {
  std::string Bytes;
  Bytes.reserve(Records.size() * DirectSoundRecordSize);
  for (const TSFreqArr0& R : Records)
    for (float v : R) {
      const uint32_t u = std::bit_cast<uint32_t>(v);
      // Low byte first, matching the order in which ReadDirectSoundFile puts the bytes together.
      for (int s = 0; s < 32; s += 8) Bytes.push_back(static_cast<char>((u >> s) & 0xFF));
    }
  // A half-written file would be read back as results: write aside, then rename.
  const std::string Temp = FileName + ".tmp";
  {
    std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // Closing flushes the buffer, so a full disk shows up in the check below. The file must also
    // be closed before it is renamed, which some platforms refuse for an open file.
    Out.close();
    if (!Out) {
      std::error_code Ignored;
      fs::remove(Temp, Ignored);
      Error = "The file \"" + FileName + "\" could not be written.";
      return false;
    }
  }
  std::error_code Ec;
  fs::rename(Temp, FileName, Ec);
  if (Ec) {
    fs::remove(Temp, Ec);
    Error = "The file \"" + FileName + "\" could not be written.";
    return false;
  }
  return true;
}

bool JobDirectSound(int32_t JobNo, const std::vector<TDirectSoundSource>& Sources,
                    const std::vector<TSPt3D>& Receivers, const TDirectSoundRoom& Room,
                    TDirectSoundRecords& Records, bool& Calculated, std::string& Error) {
  // The result and Calculated are read together. True without Calculated means the records came
  // from the file. False without it means the calculation was cancelled, and Error is left
  // untouched. False with it means that only writing failed: Records is complete and Error tells
  // why.
  const std::string FileName = RoomFileNameOfKind(TFiles::SPLDirect, JobNo);
  Calculated = false;
  std::string Ignored;
  // A file of another grid (the grid changed after it was written) is calculated anew.
  if (fs::exists(FileName) &&
      ReadDirectSoundFile(FileName, static_cast<int32_t>(Receivers.size()), Records, Ignored))
    return true;
  if (!CalcDirectSoundOfSources(Sources, Receivers, Room, Records)) return false;
  Calculated = true;
  return WriteDirectSoundFile(FileName, Records, Error);
}

// ---- the map ----

float DirectSoundValue(const TSFreqArr0& R, int32_t FirstBand, int32_t LastBand, bool AWeighting) {
  // Band 0 selects the arrival time, which is returned as it is, mark included.
  if (FirstBand == 0) return R[0];
  // Energies are not negative, and the mark is set in all eight bands together, so looking at band
  // 1 is enough.
  if (R[1] < 0) return MinusInfinity;
  double Sum = 0;
  for (int b = std::max(1, FirstBand); b <= std::min(8, LastBand); ++b)
    Sum += static_cast<double>(R[b]) * (AWeighting ? AWeightingFactors[b] : 1.0);
  // A receiver that no source reaches has zero energy; it gets the mark here instead of the
  // logarithm of zero.
  if (Sum <= 0) return MinusInfinity;
  // Bands are added as energies before the conversion: two bands of 1 each give 10 log10(2) = 3.01
  // dB.
  return static_cast<float>(10.0 * std::log10(Sum));
}

namespace {
TDirectSoundRange Rounded(float Min, float Max, int32_t Colours) {
  TDirectSoundRange R{Min, Max, 1};
  // Adjusts the limits and the step in place; at least one colour is asked for.
  NiceAxisRange(R.Min, R.Max, R.Step, std::max(1, Colours));
  return R;
}
}  // namespace

TDirectSoundRange DirectSoundAutoRange(const TDirectSoundRecords& Records, const std::vector<bool>& Active,
                                       bool ArrivalTime, int32_t Colours) {
  std::vector<float> Values;
  for (std::size_t r = 0; r < Records.size(); ++r) {
    // Receivers beyond the end of Active count as active, so an empty vector selects them all.
    if (r < Active.size() && !Active[r]) continue;
    const TSFreqArr0& R = Records[r];
    if (ArrivalTime) {
      if (!(std::isinf(R[0]) && R[0] < 0)) Values.push_back(R[0]);
    } else {
      // Each band enters as a value of its own, not the band sum. The threshold of 1e-5
      // corresponds to -50 dB and also keeps zero and minus infinity away from the logarithm.
      for (int b = 1; b <= 8; ++b)
        if (R[b] > 1e-5f) Values.push_back(static_cast<float>(10.0 * std::log10(static_cast<double>(R[b]))));
    }
  }
  // FractileOfSorted expects ascending values.
  std::sort(Values.begin(), Values.end());
  return Rounded(FractileOfSorted(Values, 5), FractileOfSorted(Values, 100), Colours);
}

TDirectSoundRange DragDirectSoundRange(const TDirectSoundRange& Old, bool Zoom, int32_t StartY, int32_t EndY,
                                       int32_t H, bool ArrivalTime, int32_t Colours,
                                       const TDirectSoundRange& Automatic) {
  const float Range = Old.Max - Old.Min;
  // A height of zero would divide by zero.
  const float h = static_cast<float>(std::max(1, H));
  float Min = Old.Min, Max = Old.Max;
  if (Zoom) {
    // Dragging upwards, or not at all, returns to the automatic range.
    if (EndY <= StartY) return Automatic;
    // Y grows downwards while the scale has Max at the top. For a range of 40 to 90 and H = 500, a
    // drag from 100 to 300 gives Max = 90 - 10 = 80 and Min = 80 - 20 = 60.
    Max = Old.Max - static_cast<float>(StartY) * Range / h;
    Min = Max - Range * static_cast<float>(EndY - StartY) / h;
  } else {
    // The scale follows the mouse: with the same range and height, dragging from 100 down to 200
    // gives a shift of -10 and so 50 to 100.
    const float Shift = static_cast<float>(StartY - EndY) / h * Range;
    Min -= Shift;
    Max -= Shift;
  }
  // Times are not negative, and an upper limit of at least 0.1 ms keeps the range from collapsing.
  if (ArrivalTime) {
    if (Min < 0) Min = 0;
    if (Max < 0.1f) Max = 0.1f;
  }
  return Rounded(Min, Max, Colours);
}

void DirectSoundBandRange(int32_t BandWidthIndex, int32_t c, int32_t& FirstBand, int32_t& LastBand) {
  switch (BandWidthIndex) {
    case 1:
      FirstBand = c;
      LastBand = c + 1;
      // At the upper edge the pair moves down instead of shrinking: c = 8 gives 7 to 8.
      if (LastBand > 8) FirstBand = 7, LastBand = 8;
      break;
    case 2:
      FirstBand = c - 1;
      LastBand = c + 1;
      // Three bands around c are kept at the edges as well: c = 1 gives 0 to 2 and becomes 1 to 3,
      // c = 8 gives 7 to 9 and becomes 6 to 8.
      if (FirstBand < 1) FirstBand = 1, LastBand = 3;
      if (LastBand > 8) FirstBand = 6, LastBand = 8;
      break;
    case 3:
      FirstBand = 1;
      LastBand = 8;
      break;
    default:
      FirstBand = LastBand = c;
  }
}

namespace {
// The clamp keeps the index within entries 0 to 9 of the table.
std::string Hz(int32_t Band) { return std::to_string(OctaveBandFrequencies[std::clamp(Band, 0, 9)]); }
}  // namespace

std::string DirectSoundScaleTitle(bool AWeighting, int32_t FirstBand, int32_t LastBand) {
  if (FirstBand == 0) return "Arrival(direct) (ms)";
  std::string T = std::string("SPL") + (AWeighting ? "(A) " : "(Lin) ") + " (dB)";
  if (FirstBand == LastBand) return T + " at " + Hz(FirstBand) + " Hz";
  return T + " for " + Hz(FirstBand) + " to " + Hz(LastBand) + " Hz";
}

std::string DirectSoundReadOut(int32_t ReceiverNo, const TPt3D& Position, float Value, bool AWeighting,
                               int32_t FirstBand, int32_t LastBand) {
  // Receivers are numbered from 0 internally and shown from 1, as in the export.
  std::string T = "Receiver " + std::to_string(ReceiverNo + 1) + " at " +
                  PointToStr(DimensionDecimals(), RoundToUserUnits(Position.x), RoundToUserUnits(Position.y),
                             RoundToUserUnits(Position.z));
  if (FirstBand == 0) return T + " - Arrival(direct)= " + FormatFloatAligned(5, 0, 0, Value) + " ms";
  T += std::string(AWeighting ? " - SPL(A)= " : " - SPL(Lin)= ") + FormatFloatAligned(6, 2, 2, Value);
  if (FirstBand == LastBand) return T + " dB at " + Hz(FirstBand) + " Hz";
  return T + "dB at " + Hz(FirstBand) + " to " + Hz(LastBand) + " Hz";
}

std::vector<std::string> DirectSoundExportLines(const std::string& Title, const TDirectSoundRecords& Records,
                                                const TGridReceiverPointList& Receivers, const TPt3D& RoomCorner,
                                                char Separator) {
  std::vector<std::string> Lines{Title};
  std::string Head = "Direct_SPL";
  // Separator is a char added to a std::string, so this joins text and does no arithmetic.
  for (int b = 1; b <= 8; ++b) Head += Separator + Hz(b);
  Lines.push_back(Head);
  // One decimal more than the display uses.
  const int Decimals = DimensionDecimals() + 1;
  const auto Coord = [&](double v) { return FloatToStrFixed(Decimals, RoundToUserUnits(v)); };
  // Stops at the shorter of the two lists, so records without a grid point are not exported.
  for (std::size_t r = 0; r < Records.size() && static_cast<int32_t>(r) < Receivers.Count(); ++r) {
    const TSPt3D P = Receivers.GetPoint(static_cast<int32_t>(r));
    Lines.push_back("Grid receiver " + std::to_string(r + 1));
    // Adding RoomCorner moves the point from the room's own origin to the user's coordinates. This
    // line is split by tabs whatever Separator is.
    Lines.push_back("Position\t" + Coord(P.x + RoomCorner.x) + "\t" + Coord(P.y + RoomCorner.y) + "\t" +
                    Coord(P.z + RoomCorner.z));
    std::string Bands;
    // The line starts with a separator, which leaves the first column empty and puts the levels
    // under the frequencies of the heading.
    for (int b = 1; b <= 8; ++b)
      Bands += Separator + FloatToStrFixed(2, 10.0 * Log10OrFloor(static_cast<double>(Records[r][b])));
    Lines.push_back(Bands);
  }
  return Lines;
}

}  // namespace telvo
