/*
 * Reads a source's stored decay levels and free-path histogram back from their files and turns
 * them into titles, axes, bars, read-outs and export lines. ReadStoredEstimate fills one result
 * record, from which the axes and bars are then derived; nothing is kept between calls. The step
 * index N and the step length both rest on the same time step, so N from one set-up must not be
 * used with levels written under another. Room set-up and sound speed are read from the global
 * records at each call, with fixed fallbacks when those are absent.
 */
#include "calc/estimate/GlobalEstimateResults.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "core/LittleEndian.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"

namespace telvo {

namespace {

// An empty file counts as read and gives no bytes, so callers check the size before they take
// values out of the buffer.
bool ReadBytes(const std::string& FileName, std::vector<uint8_t>& Bytes) {
  std::ifstream F(FileName, std::ios::binary);
  if (!F) return false;
  Bytes.assign(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
  return !F.bad();
}

// The histogram is emptied first, so every early return leaves a valid empty one. The file holds a
// 32-bit bin count at byte 0, the bin width as a float at byte 4 and the 32-bit hit counts from
// byte 8 on.
void ReadFreePaths(const std::string& FileName, TGlobalEstimateResult& R) {
  R.HasFreePaths = false;
  R.Hits.clear();
  R.BinWidth = 0;
  std::vector<uint8_t> B;
  if (FileName.empty() || !ReadBytes(FileName, B) || B.size() < 8) return;
  const int32_t L = GetLittleEndian<int32_t>(B.data());
  // The count is compared with the room left in the file by division, so a huge count cannot
  // overflow a product or force a huge allocation. A file of 48 bytes can hold at most (48 - 8) /
  // 4 = 10 bins.
  if (L < 0 || static_cast<std::size_t>(L) > (B.size() - 8) / 4) return;
  R.BinWidth = GetLittleEndian<float>(B.data() + 4);
  R.Hits.resize(static_cast<std::size_t>(L));
  for (std::size_t i = 0; i < R.Hits.size(); ++i)
    R.Hits[i] = GetLittleEndian<int32_t>(B.data() + 8 + 4 * i);
  R.HasFreePaths = true;
}

std::string Seconds2(double S) { return FloatToStrFixed(2, S); }

}  // namespace

namespace {
// As the estimate takes it when it sizes its curves.
double TimeStepMs() {
  // The fallback of 1 ms also keeps the division in EstimateHistogramLength from meeting a zero
  // step.
  return RoomSetup != nullptr && RoomSetup->ImpulseResponseResolution > 0
             ? RoomSetup->ImpulseResponseResolution
             : 1.0;
}
}  // namespace

int32_t EstimateHistogramLength() {
  if (RoomSetup == nullptr) return 0;
  // A response of 2000 ms at 10 ms per step gives N = 200, hence 201 rows of levels, since step 0
  // has a row too.
  return std::max(0, static_cast<int32_t>(std::nearbyint(RoomSetup->ImpulseResponseLength / TimeStepMs())));
}

double EstimateTimeStepSeconds() { return TimeStepMs() / 1000.0; }

TStoredEstimate ReadStoredEstimate(const std::string& EstFileName, const std::string& MfpFileName,
                                   int32_t N, TGlobalEstimateResult& R, std::string& Why) {
  // Result is written only after the size check, so None and Unusable leave it as the caller
  // passed it.
  Why.clear();
  if (!std::filesystem::exists(EstFileName)) return TStoredEstimate::None;
  std::vector<uint8_t> B;
  if (!ReadBytes(EstFileName, B)) {
    Why = "The global estimate file " + EstFileName + " cannot be read.";
    return TStoredEstimate::Unusable;
  }
  // One row is eight floats, 32 bytes. A negative N is treated as 0 and still asks for one row.
  const std::size_t Rows = static_cast<std::size_t>(std::max(N, 0)) + 1;
  const std::size_t Need = GlobalRTDataSize + Rows * 32;
  // Only a shorter file is refused; in a longer one the bytes after row N are not read.
  if (B.size() < Need) {
    Why = "The global estimate file " + EstFileName + " holds " + std::to_string(B.size()) +
          " bytes where the response length and time step of the room set-up need " +
          std::to_string(Need) + ": it was made with other settings and is recalculated.";
    return TStoredEstimate::Unusable;
  }
  // The record has fixed offsets: mean free path at 0, volume at 8, ray number at 16, eight T20
  // values from 20 and eight T30 values from 52. The bands count from 1, hence the b - 1.
  const uint8_t* p = B.data();
  R.Data.MeanFreePath = GetLittleEndian<double>(p);
  R.Data.Volume = GetLittleEndian<double>(p + 8);
  R.Data.RayNumber = GetLittleEndian<int32_t>(p + 16);
  for (int b = 1; b <= 8; ++b) {
    R.Data.GlobalRT20[b] = GetLittleEndian<float>(p + 20 + 4 * (b - 1));
    R.Data.GlobalRT30[b] = GetLittleEndian<float>(p + 52 + 4 * (b - 1));
  }
  R.Levels.resize(Rows * 8);
  for (std::size_t k = 0; k < R.Levels.size(); ++k)
    R.Levels[k] = GetLittleEndian<float>(p + GlobalRTDataSize + 4 * k);
  ReadFreePaths(MfpFileName, R);
  return TStoredEstimate::Read;
}

float RunningCurveT20(int32_t WParam) {
  // The low half is used for the sign test alone: 150 gives 1.5 s, while 65535 and -1 both have a
  // low half of -1 and give minus infinity.
  const auto Low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(WParam) & 0xFFFFu));
  if (Low < 0) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(WParam / 100.0);
}

int32_t NextFrequencyBand(int32_t Band) { return Band >= 8 ? 1 : Band + 1; }
int32_t PreviousFrequencyBand(int32_t Band) { return Band <= 1 ? 8 : Band - 1; }

std::string EstimateSeconds(float Seconds) { return TrimStr(FormatFloatAligned(15, 2, 0, Seconds)); }

std::string RunningCurveTitle(int32_t Ray, float T20) {
  return "Ray: " + std::to_string(Ray) + ", T20=" + EstimateSeconds(T20) + " s";
}

// Band indexes a table of nine entries and is not checked here; band 5 is shown as 1000.
std::string StoredCurveTitle(int32_t Band, float T30) {
  return "T30," + std::to_string(EstimateBandFrequencies[Band]) + "=" + EstimateSeconds(T30) + " s";
}

std::string StoredEstimateTitle(int32_t UserNumber, int32_t RayNumber) {
  return "Estimated global reverberation times (Source " + std::to_string(UserNumber) + ", " +
         std::to_string(RayNumber) + " rays used)";
}

std::string RunningEstimateTitle(int32_t UserNumber) {
  return "Estimating global reverberation times (Source " + std::to_string(UserNumber) + ")";
}

std::string FreePathTitle(const TGlobalRTData& Data, int32_t UserNumber) {
  return "Free path distribution. Mfp = " + FloatToStrFixed(2, RoundToUserUnits(Data.MeanFreePath)) +
         " " + GetLongDimensionUnitName() + ". " + "(Source " + std::to_string(UserNumber) + ", " +
         std::to_string(Data.RayNumber) + " rays used)";
}

// Levels must hold N + 1 rows, as ReadStoredEstimate leaves them.
TCurveAxes StoredCurveAxes(const TGlobalEstimateResult& R, int32_t N, double StepSeconds) {
  TCurveAxes A;
  for (int32_t k = 0; k <= N; ++k) {
    float High = -std::numeric_limits<float>::infinity();
    bool NaN = false;
    for (int32_t b = 1; b <= 8; ++b) {
      const float v = R.Level(k, b);
      // std::max keeps its first argument when the second is not a number, so such a level would
      // go unnoticed without a flag of its own.
      NaN = NaN || std::isnan(v);
      High = std::max(High, v);
    }
    // When the highest band is below -60 dB, all eight are. With a step of 0.01 s and k = 120 the
    // time axis ends at 1.2 s.
    if (NaN || High < -60) {
      A.TimeMax = k * StepSeconds;
      return A;
    }
  }
  // Reached when some band stays at -60 dB or above in every step. A lowest last level of -75
  // stretches the level axis to -75; one of -40 leaves it at -60.
  float Low = std::numeric_limits<float>::infinity();
  bool NaN = false;
  for (int32_t b = 1; b <= 8; ++b) {
    const float v = R.Level(N, b);
    NaN = NaN || std::isnan(v);
    Low = std::min(Low, v);
  }
  A.LevelMin = NaN ? -60.0 : std::min<double>(Low, -60.0);
  A.TimeMax = (N + 1) * StepSeconds;
  return A;
}

std::vector<TFreePathBar> FreePathBars(const TGlobalEstimateResult& R) {
  std::vector<TFreePathBar> Bars;
  if (!R.HasFreePaths) return Bars;
  // With bins 0.5 m wide, bin 0 stands at 0.25 m and bin 3 at 1.75 m before the change to the
  // user's unit.
  for (std::size_t i = 0; i < R.Hits.size(); ++i)
    Bars.push_back({RoundToUserUnits((static_cast<double>(i) + 0.5) * R.BinWidth), R.Hits[i]});
  return Bars;
}

std::string RevTimeReadout(const std::string& SeriesTitle, double Seconds, const std::string& Label) {
  return SeriesTitle + " = " + Seconds2(Seconds) + " seconds at " + Label + " Hz";
}

// The resonance is that of a path of half a wavelength: 3.432 m at 343.2 m/s gives 10.0 ms and
// 343.2 / 6.864 = 50.00 Hz.
std::string FreePathReadout(double X) {
  const double c = RoomData != nullptr && RoomData->SpeedOfSound > 0 ? RoomData->SpeedOfSound : 343.2;
  const double Metres = UserUnitToMetres(X);
  return FloatToStrFixed(4, X) + " " + GetLongDimensionUnitName() + ". (" +
         FloatToStrFixed(1, Metres / c * 1000) + " ms)" + "\r\n" +
         " (Corresponds to a resonance of " + FloatToStrFixed(2, c / (2 * Metres)) + " Hz)";
}

std::vector<std::string> GlobalEstimateAsciiLines(const std::string& SourceText,
                                                  const TGlobalRTData& Data,
                                                  const std::vector<TFreePathBar>& Bars,
                                                  const std::string& S) {
  std::vector<std::string> L;
  L.push_back("Global estimate results, source:" + S + SourceText);
  // The mean free path is written in metres whatever the user's unit is, whereas the histogram
  // below it carries the user's unit.
  L.push_back("Estimated mean free path:" + S + FloatToStrFixed(2, Data.MeanFreePath) + " m");
  L.push_back("Rays used in calculation:" + S + std::to_string(Data.RayNumber));
  L.emplace_back();
  L.emplace_back();
  L.emplace_back("Estimated reverberation times");
  L.emplace_back();
  // Each value is followed by the separator, the last one too, so a row ends with one.
  const auto Bands = [&](const TSFreqArr& T) {
    std::string Line;
    for (int b = 1; b <= 8; ++b) Line += FloatToStrFixed(5, T[b]) + S;
    return Line;
  };
  L.emplace_back("T30 estimates");
  L.push_back(Bands(Data.GlobalRT30));
  L.emplace_back();
  L.emplace_back("T20 estimates");
  L.push_back(Bands(Data.GlobalRT20));
  L.emplace_back();
  L.emplace_back("Free path histogram.");
  L.push_back("Format: Number, Free path (" + GetLongDimensionUnitName() + "), number of hits");
  for (std::size_t i = 0; i < Bars.size(); ++i)
    L.push_back(std::to_string(i + 1) + S + FloatToStrFixed(5, Bars[i].X) + S +
                FloatToStrFixed(5, Bars[i].Hits) + S);
  L.emplace_back();
  return L;
}

std::string ProposeEstimateAsciiName(const std::string& RoomBase) {
  // Tested where the save dialog starts, not in the program's current folder.
  const std::filesystem::path Base(RoomBase);
  // The suffix is added to the name itself, so "Room" becomes "Room.00001.txt". Counter 99999 is
  // returned without testing for the file, which bounds the loop.
  for (int32_t Counter = 1;; ++Counter) {
    std::filesystem::path Name = Base;
    Name += fmt::format(".{:05d}.txt", Counter);
    if (Counter >= 99999 || !std::filesystem::exists(Name)) return Name.string();
  }
}

}  // namespace telvo
