/*
 * Turns series that are ready for drawing into lines of text for a spreadsheet. The builders share
 * one plan: a source line, descriptive lines and a column heading, then one row per sample,
 * frequency or time bin, with the caller's separator between the cells. Numbers become text
 * through T7 and Fixed21, or with four decimals for the bin times of the all-bands table. The
 * lines go back to the caller and nothing is written to disk; the folder is looked at just for
 * proposing a name.
 */
#include "measurement/MeasuredExports.h"

#include <algorithm>
#include <filesystem>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "room/RoomData.h"
#include "setup/ProgramSetup.h"

namespace telvo {
namespace fs = std::filesystem;
namespace {

std::string T7(int Decimals, double V) { return FloatToStrFixedPrec(7, Decimals, V); }
// 21 decimals: a double holds no more than 18 significant ones.
std::string Fixed21(double V) {
  // The three zeros appended below fill up the 21 decimals: a period of 1/48000 s becomes
  // 0.000020833333333333 and then 000. Infinity and NaN get no zeros, since their text is not a
  // number.
  const std::string S = FloatToStrFixed(18, V);
  return std::isfinite(V) ? S + "000" : S;
}
std::string Src(const std::string& WaveFile) { return "Source file: " + WaveFile; }

}  // namespace

std::string ProposedExportName(const std::string& WaveFile, const std::string& Suffix,
                               const std::string& Folder) {
  const std::string Name = fs::path(WaveFile).filename().string();
  for (int n = 1;; ++n) {
    const std::string Candidate = Name + "." + IntToStrZero(n, 5) + Suffix;
    // The loop ends at 99999 even when that name is taken, so it cannot run on for ever; the
    // caller may then get the name of an existing file.
    if (!fs::exists(fs::path(Folder) / Candidate) || n >= 99999) return Candidate;
  }
}

// A band outside 1 to 8 reads entry 0, the broad band, so a wrong number cannot index past the
// table.
int ExportBandFrequency(int Band) { return OctaveBandFrequencies[Band >= 1 && Band <= 8 ? Band : 0]; }

std::vector<std::string> FrequencyResponseExportLines(const std::string& WaveFile,
                                                      const TSpectrumLines& S, char Sep) {
  const std::string s(1, Sep);
  std::vector<std::string> L{Src(WaveFile),
                             "Number of samples:\t" + std::to_string(S.Frequencies.size()),
                             "Frequency Response in dB", " \t",
                             "Freq. (Hz)" + s + "High Resolution" + s + "1/3 Oct. smoothing" + s +
                                 "1/1 Oct. smoothing" + s + "\t"};
  // Without points there is no first frequency to read below, so the heading lines go back alone.
  if (S.Frequencies.empty()) return L;
  // The frequency column is counted up from the first value by the first spacing, in single
  // precision, and not read from the list. It therefore fits just for equally spaced points; a
  // single point gets the step 0.
  const float Step = S.Frequencies.size() > 1
                         ? static_cast<float>(S.Frequencies[1] - S.Frequencies[0])
                         : 0.0f;
  float F = static_cast<float>(S.Frequencies[0]);
  // The three level curves are indexed without a check and must be at least as long as the
  // frequencies.
  for (std::size_t i = 0; i < S.Frequencies.size(); ++i) {
    L.push_back(T7(9, F) + s + T7(5, S.High[i]) + s + T7(5, S.Third[i]) + s +
                T7(5, S.Octave[i]) + s + " " + s + "\t");
    F += Step;
  }
  return L;
}

std::vector<std::string> RawImpulseExportLines(const std::string& WaveFile, int NChannels,
                                               int SampleRate, int Band,
                                               const std::vector<TSeriesData>& Channels, char Sep) {
  const std::string s(1, Sep);
  // The first channel sets the row count and the time axis. A shorter channel is filled up with 0
  // and a longer one is cut.
  const std::size_t N = Channels.empty() ? 0 : Channels[0].Y.size();
  // A sampling rate of 0 or less counts as 1 in the period, which avoids a division by zero, while
  // the rate itself is printed as given.
  std::vector<std::string> L{
      Src(WaveFile), "Number of Channels:" + std::to_string(NChannels),
      "Number of samples:\t" + std::to_string(N),
      "Sampling rate (Hz):\t" + std::to_string(SampleRate),
      "Sampling period (sec):\t" + Fixed21(1.0 / std::max(SampleRate, 1)),
      Band >= 1 && Band <= 8
          ? "Impulse response in Pressure at " + std::to_string(ExportBandFrequency(Band)) + " " + "Hz"
          : std::string("Impulse response in Pressure - broadband"),
      " \t"};
  std::string Head = "Time (sec)" + s;
  for (std::size_t j = 0; j < Channels.size(); ++j)
    Head += "Channel (pressure)" + std::to_string(j + 1) + s;
  L.push_back(Head + "\t");
  for (std::size_t i = 0; i < N; ++i) {
    std::string Line = T7(9, Channels[0].X(i)) + s;
    for (const TSeriesData& C : Channels) Line += Fixed21(i < C.Y.size() ? C.Y[i] : 0.0) + s;
    L.push_back(Line + "\t");
  }
  return L;
}

std::vector<std::string> RawSquaredExportLines(const std::string& WaveFile, int SampleRate,
                                               int Band, const TSeriesData& Sq, char Sep) {
  const std::string s(1, Sep);
  std::vector<std::string> L{
      Src(WaveFile), "Number of samples:\t" + std::to_string(Sq.Y.size()),
      "Sampling rate (Hz):\t" + std::to_string(SampleRate),
      "Sampling period (sec):\t" + Fixed21(1.0 / std::max(SampleRate, 1)),
      Band >= 1 && Band <= 8 ? "Impulse response Squared in dB at " +
                                   std::to_string(ExportBandFrequency(Band)) + " " + "Hz"
                             : std::string("Impulse response Squared in dB - broadband"),
      " \t", "Time (sec)" + s + "Impulse Response Squared (dB) " + s + "\t"};
  for (std::size_t i = 0; i < Sq.Y.size(); ++i)
    L.push_back(T7(9, Sq.X(i)) + s + T7(5, Sq.Y[i]) + "\t");
  return L;
}

std::vector<std::string> DecayCurvesExportLines(const std::string& WaveFile,
                                                const std::vector<TSeriesData>& Series, char Sep) {
  const std::string s(1, Sep);
  // The first curve sets the rows and times, as in the raw impulse export, but a shorter curve
  // leaves its cell empty here. The separator is still written, so the columns to its right do not
  // shift.
  const std::size_t N = Series.empty() ? 0 : Series[0].Y.size();
  std::vector<std::string> L{Src(WaveFile), "Number of samples:\t" + std::to_string(N), " \t"};
  std::string Head = "Time (sec)" + s;
  for (const TSeriesData& S : Series) Head += S.Title + "(dB)" + s;
  L.push_back(Head + "\t");
  for (std::size_t i = 0; i < N; ++i) {
    std::string Line = T7(9, Series[0].X(i)) + s;
    for (const TSeriesData& S : Series) Line += (i < S.Y.size() ? T7(5, S.Y[i]) : "") + s;
    L.push_back(Line + "\t");
  }
  return L;
}

std::vector<std::string> AllBandsExportLines(const std::string& WaveFile,
                                             const std::vector<int>& Bands,
                                             const std::vector<std::vector<float>>& Curves,
                                             double BinWidth, char Sep) {
  const std::string s(1, Sep);
  std::vector<std::string> L{Src(WaveFile), "Values in dB", " \t"};
  std::string Head = "Time (sec)" + s;
  std::size_t Rows = 0;
  // Curves needs an entry for each band, in the same order: the headings come from Bands and the
  // cells from Curves. The longest curve sets the number of rows.
  for (std::size_t k = 0; k < Bands.size(); ++k) {
    Head += std::to_string(ExportBandFrequency(Bands[k])) + " " + "Hz" + s;
    Rows = std::max(Rows, Curves[k].size());
  }
  L.push_back(Head + "\t");
  for (std::size_t r = 0; r < Rows; ++r) {
    // The time is the start of the bin: row 3 with bins of 0.01 s gives 0.0300.
    std::string Line = FloatToStrFixed(4, static_cast<double>(r) * BinWidth) + s;
    for (const auto& C : Curves) Line += (r < C.size() ? T7(5, C[r]) : " ") + s;
    L.push_back(Line + "\t");
  }
  return L;
}


}  // namespace telvo
