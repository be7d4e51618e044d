#pragma once
// Routines on sampled impulse responses: where the direct sound starts, where the peak is, where
// the decay has sunk into the noise, and the interaural cross-correlation of a binaural pair.

#include "parameters/SpectralRoutines.h"

#include <Eigen/Core>

#include <span>
#include <vector>

namespace telvo {

// Signals and curves kept in single precision.
using TDynSignalArr = std::vector<float>;

// Interaural cross-correlation coefficient over OnsetSample + TimeStart .. OnsetSample + TimeEnd
// (seconds) for lags up to 1 ms, in [0, 1]. The window is narrowed so that every lag stays within
// the first Length samples; a window without energy in either channel gives 0.
double CalcIACC(std::span<const double> Left, std::span<const double> Right, int OnsetSample,
                double TimeStart, double TimeEnd, double SampleRate, int Length);

// The first index of the largest |Signal[i]| for FromIndex <= i <= ToIndex (the range is cut to the
// signal). PeakIndex and PeakValue stay as they are when the range holds no sample.
void FindPeakInRange(std::span<const double> Signal, int FromIndex, int ToIndex, int& PeakIndex,
                     double& PeakValue);

// The onset of the direct sound before the peak at PeakIndex, no earlier than MinIndex: searched
// backwards for where windows of Window samples sink to the noise floor, then forwards for the
// first sample within LevelDb (negative) of the peak, limited by the peak-to-noise ratio.
// BitsScale is the full-scale count of the recording, which sets the floor of digital silence.
// True when the signal shows a measurable noise floor.
bool FindResponseOnset(std::span<const double> Signal, int Length, int Window, int MinIndex,
                       int PeakIndex, double PeakValue, double BitsScale, double LevelDb, int& Onset);

// The end of the usable response: after the decay has reached the noise floor, the first window
// whose energy rises again clearly above it (a new event). Length - 1 when there is none.
// Percent sets how close to the noise floor the decay must come first.
void FindTruncationPoint(std::span<const double> Signal, int Length, int Window, double Percent,
                         int OnsetIndex, int PeakIndex, double PeakValue, double BitsScale,
                         int& EndIndex);

// For every row: its largest absolute value, and the onset before it (FindResponseOnset with a
// 1 ms window, searching from the row's start).
void FindOnsetsOfSignals(const TRealMatrix& Signals, Eigen::VectorXd& PeakValues,
                         Eigen::VectorXi& Onsets, double LevelDb, double SampleRate);

}  // namespace telvo
