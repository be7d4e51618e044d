#pragma once
// The text exports of the measured-response window: the frequency response, the raw impulse
// response, the raw squared response, the decay curves of one band and of all bands, each as
// the lines of a tab-separated file for spreadsheets, built from the series as they are drawn;
// the proposed file names and the writing of the lines in the set-up's text encoding.

#include <string>
#include <vector>

#include "measurement/ShowWaveModel.h"

namespace telvo {

// WaveFile's name (with its extension, without folder) + "." + n (five digits) + Suffix, with
// the first n from 1 for which no such file exists in Folder.
std::string ProposedExportName(const std::string& WaveFile, const std::string& Suffix,
                               const std::string& Folder);

// The frequency part of a band's export name: the band's centre frequency, 32 for the broad
// band.
int ExportBandFrequency(int Band);

struct TSpectrumLines {
  std::vector<double> Frequencies;  // Hz, equally spaced from the first
  std::vector<float> High, Third, Octave;  // dB
};
std::vector<std::string> FrequencyResponseExportLines(const std::string& WaveFile,
                                                      const TSpectrumLines& S, char Sep);
// Raw impulse response: the drawn channel series of Band (values already scaled).
std::vector<std::string> RawImpulseExportLines(const std::string& WaveFile, int NChannels,
                                               int SampleRate, int Band,
                                               const std::vector<TSeriesData>& Channels, char Sep);
std::vector<std::string> RawSquaredExportLines(const std::string& WaveFile, int SampleRate,
                                               int Band, const TSeriesData& Squared, char Sep);
std::vector<std::string> DecayCurvesExportLines(const std::string& WaveFile,
                                                const std::vector<TSeriesData>& Series, char Sep);
// All bands: one curve a band (dB, one point per BinWidth seconds); Bands their numbers.
std::vector<std::string> AllBandsExportLines(const std::string& WaveFile,
                                             const std::vector<int>& Bands,
                                             const std::vector<std::vector<float>>& Curves,
                                             double BinWidth, char Sep);


}  // namespace telvo
