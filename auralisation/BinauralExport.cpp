/*
 * Converts a job's binaural response between file formats: the wave response into two one-ear Sim
 * files, each a text header followed by integer samples, and the older response file into that
 * same wave. Both ways scale the samples by a value stored with the response, refuse samples that
 * do not fit the target and tell the user by message. A conversion stopped by an overload erases
 * its output names, because the existence of a file is what marks a result as made.
 */
#include "auralisation/BinauralExport.h"

#include <cmath>
#include <exception>

#include "auralisation/OfflineConvolution.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "platform/TextCodec.h"
#include "setup/FileKinds.h"

namespace telvo {

// Writes one byte per character by keeping the low byte of each UTF-16 unit: U+00E9 becomes the
// byte E9, while a character above U+00FF loses its upper half.
void WriteSimHeaderLine(TStream& Stream, const std::string& Text) {
  const std::u16string U = platform::Utf8ToUtf16(Text);
  std::string Bytes;
  Bytes.reserve(U.size() + 2);
  for (const char16_t C : U) Bytes.push_back(static_cast<char>(C & 0xFF));
  Bytes += "\r\n";
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// Proposes whole decibels by rounding the attenuation up: a factor of 0.3 is 10.46 dB, so -11. A
// factor of 0 makes the reciprocal infinite, and the result is then MinAttenuationIndB.
double ProposedSimAttenuation(float Attenuation, float MinAttenuationIndB) {
  // The reciprocal in the factor's own precision, so that 0.01 proposes -40 dB, not -41.
  const float Reciprocal = 1.0f / Attenuation;
  const double Proposed = -std::ceil(20 * std::log10(static_cast<double>(Reciprocal)));
  return std::max(Proposed, static_cast<double>(MinAttenuationIndB));
}

// When both files exist the user is not asked for an attenuation; when only one exists, both are
// made again.
bool CreateBinauralSimFiles(int32_t JobNo, const std::string& Generator, const std::string& Comment,
                            float MinAttenuationIndB, const TAskAttenuation& Ask) {
  if (FileOfKindExists(TFiles::LeftSim, JobNo) && FileOfKindExists(TFiles::RightSim, JobNo))
    return true;
  if (!FileOfKindExists(TFiles::WavBRIR, JobNo)) {
    ShowMessageDlg(
        "Unexpected error (well someone thought about it) - binaural filter file not found\r\n "
        "erase *.elyXX file for the relevant job.",
        TMsgDlgType::mtError, mbOK);
    return false;
  }
  TWAveObject Wave(RoomFileNameOfKind(TFiles::WavBRIR, JobNo), TbfsBufferedFileStream::fmOpenRead);
  if (!Wave.ReadHeader() || Wave.NChannels() < 2 || !SampleRateIsUsable(Wave.SampleRate()) ||
      !AttenuationFactorIsUsable(Wave.AttenuationFactor)) {
    ShowMessageDlg("Error reading wave file header - unsupported file format!",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  const std::string LeftName = RoomFileNameOfKind(TFiles::LeftSim, JobNo);
  const std::string RightName = RoomFileNameOfKind(TFiles::RightSim, JobNo);
  // Both ears are built in memory, so neither file is written until every sample has passed the
  // range check.
  TMemoryStream Left, Right;
  const char* Ears[2] = {";Left ear", ";Right ear"};
  TMemoryStream* Files[2] = {&Left, &Right};
  for (int e = 0; e < 2; ++e) {
    TStream& S = *Files[e];
    WriteSimHeaderLine(S, ";Generator: " + Generator);
    WriteSimHeaderLine(S, ";" + Comment);
    WriteSimHeaderLine(S, Ears[e]);
    WriteSimHeaderLine(S, "(");
    WriteSimHeaderLine(S, "(dtype bit24)");
    WriteSimHeaderLine(S, "(mode binary)");
    WriteSimHeaderLine(S, "(vsize " + std::to_string(Wave.NSamples()) + ")");
    WriteSimHeaderLine(S, "(samplerate " + std::to_string(Wave.SampleRate()) + ")");
    WriteSimHeaderLine(S, "(dmode stream)");
    WriteSimHeaderLine(S, "(struct real)");
    WriteSimHeaderLine(S, ")");
  }
  // The answer in dB becomes the factor 10^(A/20), divided by the attenuation already in the wave:
  // for 0.01 and -40 dB, F is 0.01 / 0.01 = 1; for 0.3 and -11 dB it is about 0.94.
  const double A = Ask("Attenuate the Sim files from job number: " + std::to_string(JobNo) +
                           ". (Value in dB)",
                       -200, ProposedSimAttenuation(Wave.AttenuationFactor, MinAttenuationIndB));
  // A silent response (factor 0) stays silent.
  const double F = Wave.AttenuationFactor == 0
                       ? 0.0
                       : std::sqrt(std::pow(10.0, A / 10)) / Wave.AttenuationFactor;
  TOneSamplePerchannel Frame{};
  for (int64_t n = 0; n < Wave.NSamples(); ++n) {
    Wave.ReadSample(Frame);
    for (int e = 0; e < 2; ++e) {
      const double V = std::nearbyint(Frame[static_cast<size_t>(e)] * F * SimSampleScale);
      // Written as a negated range so that a NaN, for which both comparisons are false, also
      // counts as overload.
      if (!(V >= -SimSampleScale && V <= SimSampleScale - 1)) {
        ShowMessageDlg("Cancelling convolution process due to overload !", TMsgDlgType::mtError,
                       mbOK);
        // This run has saved nothing yet; what goes here is an ear file left from before, so that
        // no lone ear stays behind.
        EraseFileQuiet(LeftName);
        EraseFileQuiet(RightName);
        return false;
      }
      Files[e]->WriteValue<int32_t>(static_cast<int32_t>(V));
    }
  }
  Left.SaveToFile(LeftName);
  Right.SaveToFile(RightName);
  return true;
}

TSingleResponseInOut::TSingleResponseInOut(const std::string& FileName) {
  FStream.LoadFromFile(FileName);
}

void TSingleResponseInOut::ReadSignalHeader() {
  FStream.SetPosition(0);
  SampleRate = FStream.ReadValue<uint32_t>();
  NumberOfSignals = FStream.ReadValue<uint8_t>();
  MaxSampleValue = FStream.ReadValue<float>();
  NSamples = FStream.ReadValue<int32_t>();
  const int64_t Left = FStream.Size() - FStream.Position();
  // The product is taken in 64 bits, as 32 could overflow. The check keeps ReadSignals from
  // allocating for samples a damaged header merely claims: 48000 samples of 2 signals need 384000
  // bytes.
  if (NSamples < 0 || NumberOfSignals < 1 ||
      static_cast<int64_t>(NSamples) * NumberOfSignals * 4 > Left)
    throw EReadError("the response holds fewer samples than its header announces");
}

// Call it once, straight after ReadSignalHeader, which sets the sizes and leaves the stream at the
// first sample. The file interleaves the signals, one value of each per time step; the result is
// indexed by signal, then by sample.
std::vector<std::vector<float>> TSingleResponseInOut::ReadSignals() {
  std::vector<std::vector<float>> Signals(NumberOfSignals,
                                          std::vector<float>(static_cast<size_t>(NSamples)));
  for (size_t n = 0; n < static_cast<size_t>(NSamples); ++n)
    for (auto& S : Signals) S[n] = FStream.ReadValue<float>();
  return Signals;
}

void CreatePlayableImpulseResponse(int32_t JobNo, TTelvoWaveFormat WaveOutFormat, bool ApplyDither) {
  if (!FileOfKindExists(TFiles::Binaural, JobNo)) return;
  const std::string OutName = RoomFileNameOfKind(TFiles::WavBRIR, JobNo);
  std::vector<std::vector<float>> Signals;
  TSingleResponseInOut In(RoomFileNameOfKind(TFiles::Binaural, JobNo));
  try {
    In.ReadSignalHeader();
    if (!(In.MaxSampleValue > 0) || !std::isfinite(In.MaxSampleValue))
      throw EReadError("no largest sample value");
    Signals = In.ReadSignals();
  } catch (const std::exception&) {
    ShowMessageDlg("The legacy response of job " + std::to_string(JobNo) +
                       " is corrupted - it was not converted.",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  // Maps the stored peak to 32767: with a peak of 0.5, K is 65534, and a sample of 0.25 becomes
  // 16383.5, rounded to 16384 and written as about 0.50002.
  const double K = 32767.0 / In.MaxSampleValue;
  bool Overload = false, Written = true;
  {
    TWAveObject Out(OutName, TbfsBufferedFileStream::fmCreate);
    Written = Out.WriteHeader(static_cast<int32_t>(In.SampleRate), In.NumberOfSignals, In.NSamples,
                              WaveOutFormat, static_cast<float>(K), ApplyDither, 0);
    TOneSamplePerchannel Frame{};
    for (size_t n = 0; Written && !Overload && n < static_cast<size_t>(In.NSamples); ++n) {
      for (size_t s = 0; s < Signals.size(); ++s) {
        // The 16-bit integer scale of the legacy values, brought to the writer's full scale 1.
        const double V = std::nearbyint(Signals[s][n] * K) / 32767.0;
        if (!SampleFitsWaveFormat(V, WaveOutFormat)) Overload = true;
        Frame[s] = static_cast<float>(V);
      }
      if (!Overload) Written = Out.WriteSample(Frame);
    }
    if (Written && !Overload) {
      try {
        Out.Commit();
      } catch (const std::exception&) {
        Written = false;
      }
    }
  }
  if (Overload || !Written) {
    // The inner block has ended, so the wave object is gone before its file is erased. A partial
    // file left here would pass the existence test in CreateBinauralSimFiles.
    EraseFileQuiet(OutName);
    ShowMessageDlg(Overload ? "Cancelling creation of playable impulseresponse due to overload !"
                            : WaveWriteFailedMessage(OutName),
                   TMsgDlgType::mtError, mbOK);
  }
}

}  // namespace telvo
