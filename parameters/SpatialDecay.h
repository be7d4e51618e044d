#pragma once
// The spatial decay of sound with distance over the receivers of a multi-point job with one point
// source: per octave band and as A-weighted and linear sums (DL2 of ISO 14257, dB per distance
// doubling, from least-squares lines over log10 of the distance), and, with a speech source and the
// STI among the visible parameters, the open-plan office quantities of ISO 3382-3: the speech decay
// rate D2,S, the speech level at 4 m, and the distraction, privacy and comfort distances.
// Values that cannot be formed are negative infinity.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

// The band arrays are packed records; every member is aligned for its element type here.

// One receiver's point of the curves; levels in dB.
struct DL2Entry {
  std::string ReceiverDescription;      // "R<user number> at <distance> <unit>"
  float LogDistance = 0;                // log10 of the distance in metres
  alignas(float) TSFreqArr SPLCurve{};  // SPL 63 .. 8000 Hz, finally relative to the band power
  float SPL_ACurve = 0;                 // A-weighted 125 .. 4000 Hz, relative to the band power
  float SPL_LinCurve = 0;               // the same unweighted
  float SPL_A8KhzCurve = 0;             // A-weighted speech level 125 .. 8000 Hz, 2 .. 16 m only
  alignas(float) TSFreqArr DL2Curve{};  // the band's regression line here, finally relative
  float DL2_ACurve = 0;
  float DL2_LinCurve = 0;
  float DL2_A8KhzCurve = 0;  // the speech decay line here
  alignas(float) TSFreqArr SPLFreeFieldCurve{};
  float SPL_AFreeFieldCurve = 0;
  float SPL_LinFreeFieldCurve = 0;
  float SPL_A8KhzFreeFieldCurve = 0;
  float LinDistance = 0;  // metres
  float STICurve = 0;
  float STIregressionCurve = 0;
};

struct TDL2_STI_Curves {
  alignas(double) TFreqArr DL2{};             // dB per distance doubling per band
  alignas(double) TFreqArr DL2Correlation{};  // positive for a falling level
  double DL2A = 0;
  double DL2ACorrelation = 0;
  double DL2Lin = 0;
  double DL2LinCorrelation = 0;
  float DL2RMin = 0, DL2RMax = 0;
  alignas(double) TPt3D DL2RelativeSourcePosition;  // the point source, set by the caller
  alignas(double) TFreqArr DL2Power{};              // its band powers, set by the caller
  float DL2A8kHz = 0;                               // D2,S
  float LpA8kHz_S4m = 0;                            // Lp,A,S,4m
  float STI_Nearest = 0;
  std::vector<DL2Entry> DL2Array;
  bool STIExists = false;
  float PrivacyDistance = 0;      // rP
  float ComfortDistance = 0;      // rC
  float DistractionDistance = 0;  // rD
};

// One receiver in the notebook's memory order.
struct TDL2Receiver {
  alignas(double) TPt3D Position;  // relative to the room model origin
  int32_t UserNumber = 0;
  const TParserResults* Results = nullptr;  // a view record
};

// What the calculation needs from the job's sources, the set-up and the unit settings.
struct TDL2Sources {
  bool MeasuredInFocus = false;
  alignas(double) TFreqArr MeasurementSourcePower{};  // used with the measured results in focus
  bool OmniPointSource = false;  // the one active point source has an "Omni" directivity
  alignas(double) TFreqArr OmniPower{};
  bool SpeechPointSource = false;  // ... an "ISO3382-3_OMNI" directivity
  alignas(double) TFreqArr SpeechPower{};
  alignas(double) TFreqArr JobPower{};    // band power levels of all active sources, power-summed
  alignas(double) TFreqArr AWeighting{};  // dB per band 63 .. 8000 Hz
  // The distance in metres as the user reads it: rounded to the user's units, with its unit.
  std::function<std::string(double Metres)> DistanceText;
};

// Fills Curves (whose source position and power the caller has set) from the receivers' records.
// False when a receiver is closer than 0.1 m to the source (DL2Array emptied), when the view has
// no SPL, or when the simulated results have no single "Omni" point source.
bool CalculateDL2(TDL2_STI_Curves& Curves, const TViewParameterSet& View,
                  const std::vector<TDL2Receiver>& Receivers, const TDL2Sources& Sources);

}  // namespace telvo
