#pragma once
// The wave responses of a single-point job: the binaural response of the dummy head with its
// interaural cross-correlation, the B-format response of first, second or third order
// synthesised from the signed arrival energies, and its decoding for the surround loudspeaker
// layout. The point-response calculation hands over what its arrivals left behind; every file
// is written whole or not at all.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "auralisation/FilterDesign.h"
#include "core/Random.h"
#include "jobs/PointResultFiles.h"        // TIACCRecord
#include "parameters/SpectralRoutines.h"  // TRealMatrix
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// The first-order B-format channels.
enum TBFormatChannel : int { bfW = 0, bfX = 1, bfY = 2, bfZ = 3 };

// What the point-response calculation accumulated, handed over for the wave responses. The
// vectors may be moved in; WritePointWaveResponses empties them as it goes.
struct TPointWaveInput {
  int32_t JobNo = 0;
  // The name each file is written under; empty: the room's file of that kind for JobNo. The
  // caller may stage the files under names of its own and rename them when the job is complete.
  std::function<std::string(TFiles Kind)> FileNameOfKind;
  // Set while the files are made: the step ends before the next file and writes no more.
  const std::atomic<bool>* PtrUserQuit = nullptr;
  // The headphone response whose ".invEx1" inverse filter equalises the binaural response;
  // empty: the run's headphone file (run strings; none: no equalisation).
  std::string HeadphoneFileName;
  // For the surround delay compensation (m/s).
  double SpeedOfSound = 343.0;

  // Binaural (used when DoBinaural): both ears band-filtered with the HRTFs, SamplesArrayLength
  // samples each, at the HRTF set's sample rate.
  std::vector<double> SamplesArrLeftEar;
  std::vector<double> SamplesArrRightEar;
  int32_t SamplesArrayLength = 0;
  double HRTFSampleRate = 0;

  // B-format (used when DoBFormat or DoSurroundDecoding): [channel W, X, Y, Z][band 1..8 at
  // 0..7] signed energies per B-format sample, BFormatSamplesArrayLength long.
  std::array<std::array<std::vector<float>, 8>, 4> EnergySamplesBFormatArray;
  int32_t MaxBFormatSamples = 0;
  int32_t BFormatSamplesArrayLength = 0;
  // The nine octave filters at BFormatSamplerate (bands 1..9 at 0..8), the delay that centres
  // each on the longest and each one's length - 1.
  TOctFilters BFormatOctFilters;
  std::array<int32_t, 9> BFormatShiftStart{};
  std::array<int32_t, 9> BFormatFilterLengthMinusOne{};
};

// The whole step, in this order: binaural file with its IACC file, B-format file, surround
// file, as Setup asks for them. Raises EWriteError (and what the headphone filter raises) to
// the caller; a file that fails is not left behind.
void WritePointWaveResponses(TPointWaveInput& In, const TAuralisationSetup& Setup);

// ---- the pieces, for the step above and its tests --------------------------------------------

// Round half to even.
int32_t RoundEven(double X);

// The DC high-pass: the complement of a Kaiser low-pass at 10 Hz (10 Hz wide, 0.5 dB ripple,
// 20 dB attenuation) at SampleRate.
std::vector<double> DCHighPassFir(double SampleRate);

// The IACC of a binaural response of N samples at Rate: early (0..80 ms after the onset), late
// (80 ms on) and total, per octave band 63 Hz .. 8 kHz. False, and R untouched, when the
// response ends less than 80 ms after its onset (nothing is read past its end).
bool CalcBinauralIACC(std::span<const double> Left, std::span<const double> Right, int32_t N,
                      double Rate, TIACCRecord& R);

// The first-order B-format W, X, Y, Z (BFormatSamplesArrayLength samples each, plus the DC
// filter's taps - 1 when DCFilter) synthesised from the signed band energies with random signs
// seeded with 23, before the order limit and the scaling by 32767 x 5.
std::array<std::vector<double>, 4> SynthesiseBFormat(const TPointWaveInput& In, bool DCFilter,
                                                     double SampleRate);

// For second and third order: shortens X, Y, Z of every sample so that the direction vector is
// never longer than |W|.
void LimitBFormatDirection(std::array<std::vector<double>, 4>& B);

// The channels of the B-format file, Length samples each, on the scale of W, X, Y, Z (the
// writer divides by their peak P): 4 channels W / sqrt(2), X, Y, Z for first order; 9 or 16
// channels W, Y, Z, X and the higher-order harmonics of each sample's arrival direction times
// W for second and third order, 0 where |W| is at most 0.1 % of P or X, Y, Z are all 0.
TRealMatrix BFormatFileChannels(const std::array<std::vector<double>, 4>& B,
                                TBFormatEncoding Encoding, double P, int32_t Length);

// The decoding coefficients c0..c4 (3 used for first order, 5 for second) for decoding
// speakers at the azimuths Theta (radians); a fitted system averaged over ten random look
// directions drawn from Random when Parametrise and more than two speakers, else equal
// weights 1 / speakers.
std::array<double, 5> SurroundDecodingCoefficients(std::span<const double> Theta, bool SecondOrder,
                                                   bool Parametrise, TRandomGenerator& Random);

// One decoding speaker's feed from the first-order W, X, Y, Z (already scaled), sample i of
// Length into Out[i + Delay]: c0 W + 2U c1 X + 2V c2 Y (U = cos, V = sin of the azimuth; with
// exactly two decoding speakers U = 0, V = the side's sign) and, for second order, the
// second-order terms of the sample's direction; times Level.
void DecodeSurroundSpeaker(const std::array<std::vector<double>, 4>& B, int32_t Length,
                           double Theta, int32_t DecodingSpeakers, bool SecondOrder,
                           const std::array<double, 5>& C, double Level, int32_t Delay,
                           std::vector<double>& Out);

}  // namespace telvo
