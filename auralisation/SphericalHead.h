#pragma once
// The default HRTF sets that ship with the program, made from a model rather than measured: the
// head is a rigid sphere with the ears at the two ends of its interaural axis, and each ear
// receives a plane wave from the source's direction. The sound pressure on the sphere's surface
// has an exact series solution (spherical harmonics and spherical Hankel functions), so the set
// carries the head's shadow, the bright spot behind it and the interaural time and level
// differences exactly for such a head. It has no pinnae, no torso, no neck, no hair and no
// ear-canal resonance: there are no spectral elevation cues and no front-back cues, every
// direction on a cone round the interaural axis sounds the same, and the source is always far.
// The responses are band-limited above 18 kHz as a measurement would be.
//
// Directions of the text sets: azimuth in degrees from the front towards the right ear, elevation
// from -90 (below) to +90 (above); channel 0 is the left ear, channel 1 the right.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

struct TSphericalHead {
  double Radius = 0.0875;     // m, the average adult head
  double SoundSpeed = 343.0;  // m/s, air at 20 degrees
  int32_t SampleRate = 44100;
  int32_t Points = 200;   // samples per response
  double Delay = 0.0007;  // s: when the wave passes the head's centre in each response
};

// The pressure at a point of a rigid sphere's surface over the free-field pressure at the centre,
// for a plane wave whose source lies at angle Theta from the point (CosTheta = 1: the point faces
// the source); KA = wave number x radius. In the transform convention of the FFT,
// H(f) = sum h[n] e^(-2 pi i f n / rate). 1 at KA = 0.
std::complex<double> SphereSurfacePressure(double KA, double CosTheta);

// The two ears' responses (Head.Points samples each) for a source in the direction Azimuth,
// Elevation (degrees, as in the text sets).
void SphericalHeadResponses(const TSphericalHead& Head, double Azimuth, double Elevation,
                            std::vector<double>& Left, std::vector<double>& Right);

// Writes the text set of the head: a symmetric set (azimuths 0 to 180 degrees) with directions
// every StepDegrees (a divisor of 90) in elevation and azimuth. Empty text on success.
std::string WriteSphericalHeadSet(const std::string& FileName, const TSphericalHead& Head,
                                  int32_t StepDegrees);

// Writes a set whose every response is a single sample of 1: a head that changes nothing.
std::string WriteUnityHRTFSet(const std::string& FileName, int32_t SampleRate);

// The text sets that ship with the program, which its first start converts: the spherical head
// every 10 and every 5 degrees, and the unity set, all at 44100 Hz.
inline constexpr char DefaultHRTFSet10[] = "Subject_021Res10deg.ascii_hrtf";
inline constexpr char DefaultHRTFSet5[] = "Subject_021Res5deg.ascii_hrtf";
inline constexpr char UnityHRTFSet[] = "unity.ascii_hrtf";
std::string WriteDefaultHRTFSets(const std::string& Folder);

}  // namespace telvo
