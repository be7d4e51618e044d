#pragma once
// What the "Play it!" page of the measured-response window does without its controls: it prepares
// a playable response from the shown ("pure") response by microphone type (the first channel of an
// omni measurement, the binaural measurement, or a B-format measurement rendered binaurally with a
// plain HRTF set at a listener orientation), equalises binaural ones for the chosen headphone,
// convolves a dry signal with it and scales the result to full scale. Playing goes through a hook
// so that tests can watch it.

#include <functional>
#include <string>

#include "audio/WaveObject.h"

namespace telvo {

// The plain set's name of a band-filtered set's name: everything from "_SRate44100_" up to and
// with the underscore before "PPrHRTF" removed... as the program names its sets.
std::string PlainHRTFNameOf(const std::string& FilteredName);

// The user's own working folder ("Temp" in the program's per-user data folder, created with mode
// 0700): the frame's working waves and its settings file live there, out of other users' reach.
std::string PerUserTemporaryFolder();

// Converts the wave file to Rate in place (through a copy named with "DELETE" + ".wav", which is
// deleted afterwards); nothing when it is at that rate already. True when converted.
bool ConvertWaveFileRate(const std::string& FileName, int32_t Rate);

class TShowWaveConvolution {
 public:
  // Plays a file with two titles (the program's wave player by default).
  using TPlayer = std::function<void(const std::string& File, const std::string& Title1,
                                     const std::string& Title2)>;

  void SetWaveFileNamePure(const std::string& Name) {
    if (Name != FWaveFileNamePure) FWaveFileNamePure = Name;
  }
  const std::string& WaveFileNamePure() const { return FWaveFileNamePure; }
  void SetImpulseResponseType(TMicroPhoneReceiver Type);
  TMicroPhoneReceiver IRType() const { return FIRType; }
  // Every change of headphone, HRTF set, output folder or orientation calls this.
  void Invalidate() { ImpulseREsponseUpToDate = false; }

  struct TOutcome {
    bool Ok = false;
    std::string Error;  // shown to the user when not empty
    std::string Played;  // the file played
  };
  // "Play impulse response" (Convolve false) and "Play Convolution" (true).
  TOutcome Play(bool Convolve);

  // Settings of the frame's controls.
  std::string HRTFFile;        // the plain set, full name
  std::string HeadphoneFile;   // full name of the headphone response; empty: none
  std::string OutputFolder;    // the chosen output folder
  std::string AnechoicFileName;  // signal without ".wav"
  int Azimuth = 0, Elevation = 0;
  int OriginalAzimuth = 0, OriginalElevation = 0;
  bool OriginalKnown = false;  // the direct-sound button may show
  bool ImpulseREsponseUpToDate = false;
  std::string ImpulseRespFileName;
  std::string ModeText;
  int ConversionsDone = 0;  // rate conversions of this frame (tests)
  TPlayer Player;

 private:
  std::string Name() const;
  bool Prepare(TOutcome& Out);
  std::string FWaveFileNamePure;
  TMicroPhoneReceiver FIRType = mrOmni;
};

}  // namespace telvo
