#pragma once
// The modulation transfer of an octave-band energy histogram at the 14 modulation frequencies
// of the speech transmission index, and the speech indices that follow from it (STI, STI for
// male and female speech, STIPA, RASTI, the index from the theoretical decay, and the modulation
// transfer index per band with and without masking). Pure functions.

#include <array>
#include <complex>

#include "calc/DecayRoutines.h"
#include "core/Records.h"

namespace telvo {

constexpr int ModulationFrequencyCount = 14;
// Octave bands 125 .. 8000 Hz, calculation bands 2..8.
constexpr int SpeechBandCount = 7;
constexpr int FirstSpeechBand = 2;

extern const std::array<float, ModulationFrequencyCount> ModulationFrequencies;
extern const std::array<float, SpeechBandCount> STIBandWeights;
extern const std::array<float, SpeechBandCount> STIMaleAlpha;
extern const std::array<float, SpeechBandCount - 1> STIMaleBeta;
extern const std::array<float, SpeechBandCount - 1> STIFemaleAlpha;  // 250 .. 8000 Hz
extern const std::array<float, SpeechBandCount - 2> STIFemaleBeta;   // pairs from 250 Hz
extern const std::array<float, SpeechBandCount> SpeechReceptionThreshold;  // dB

// Row: modulation frequency; column: speech band (0 = 125 Hz). Complex sums of the histogram.
using TModulationTable =
    std::array<std::array<std::complex<double>, SpeechBandCount>, ModulationFrequencyCount>;
// The same shape holding real values: modulation depths or apparent signal-to-noise ratios.
using TModulationValues = std::array<std::array<double, SpeechBandCount>, ModulationFrequencyCount>;

// Fills column Band - 2 of MTF from the first Count bins of Histogram (speech bands only) and
// sets Level to the level of their sum (dB).
void CalcModulationTransfer(const TDynSignalArr& Histogram, int Count, int Band, float TimeStep,
                            TModulationTable& MTF, float& Level);

// Where CalcSTIFromMTF stores its results; a null pointer is a result not wanted. The MTI rows
// receive bands 125..8000 Hz; their 63 Hz entry is left as it is.
struct TSTIOutputs {
  float* STI = nullptr;
  float* STIFemale = nullptr;
  float* STIMale = nullptr;
  float* STIPA = nullptr;
  float* RASTI = nullptr;
  float* STIexp = nullptr;
  TSFreqArr* MTINoMasking = nullptr;
  TSFreqArr* MTIMasking = nullptr;
};

// The speech indices from the modulation table, the band levels SPL (dB), the reverberation times
// T30 (s) and the background noise (dB). Leaves every output untouched when a band level gives
// no finite modulation depth.
void CalcSTIFromMTF(const TModulationTable& MTF, const TSFreqArr& SPL, const TSFreqArr& T30,
                    const TFreqArr& BackgroundNoise, const TSTIOutputs& Outputs);

// The share of a band's level that masks the band above it (auditory masking).
double MaskingFactor(double Level);
// Modulation depth of an exponential decay of reverberation time T (s) at modulation frequency
// F (Hz) with signal-to-noise ratio SNR (dB).
double TheoreticalMTF(double SNR, double T, double F);
// The transmission index of one band from the ratios at its two STIPA modulation frequencies.
double STIPATransmissionIndex(double SNR1, double SNR2);
// The STI-weighted transmission index of a table of apparent signal-to-noise ratios (dB).
double WeightedTransmissionIndex(const TModulationValues& SNR);

// A modulation depth as an apparent signal-to-noise ratio, limited to -15..15 dB.
double ModulationToSNR(double M);

}  // namespace telvo
