/*
 * Carries the set-up window's settings into the room. The closing call first replaces missing file
 * names, then compares the new settings with the live room record and RunStrings to gather the
 * stale file kinds, has the source list confirm and erase them, and only then overwrites that live
 * state and saves it. The comparison has to come before the storing, which destroys the old values
 * it needs. The level adjustment and the folder listings stand apart from this path and supply
 * values for the window to offer.
 */
#include "auralisation/AuralisationSetupChanges.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/WaveObject.h"
#include "auralisation/SpeakerRig.h"
#include "calc/Readpck.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "platform/FileResolver.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

namespace fs = std::filesystem;

// Each set pairs a mode's convolutions with its mixes: a mix is summed from convolutions, so what
// makes the one stale makes the other stale too.
const SetOfTFiles BinauralConvMix = {TFiles::ConvBinauralWavResult, TFiles::CombBinauralWavResult};
const SetOfTFiles BFormatConvMix = {TFiles::ConvBFormatWavResult, TFiles::CombBFormatWavResult};
const SetOfTFiles SurroundConvMix = {TFiles::ConvSurRoundWavResult, TFiles::CombSurRoundWavResult};

// Compares the leading serialised bytes, which relies on the speaker array coming first in the
// record. The count is tested apart, as it lies outside those bytes.
bool SpeakersDiffer(const TSurroundSound& A, const TSurroundSound& B) {
  constexpr size_t SpeakerBytes = sizeof(TSpeaker) * RigSpeakerCount;
  const auto a = SurroundSoundToBytes(A), b = SurroundSoundToBytes(B);
  return std::memcmp(a.data(), b.data(), SpeakerBytes) != 0 || A.NumberOfSpeakers != B.NumberOfSpeakers;
}

std::string Folder() { return platform::NormalizeSeparators(SetupStrings.DefaultDummyHeadAndHeadPhonesDir); }

}  // namespace

SetOfTFiles StaleAuralisationKinds(const TAuralisationSettings& Old, const TAuralisationSettings& New) {
  const TAuralisationSetup& O = Old.Setup;
  const TAuralisationSetup& N = New.Setup;
  const TSurroundSound& OS = O.SurroundSound;
  const TSurroundSound& NS = N.SurroundSound;
  SetOfTFiles Kinds;
  if (O.WaveOutFormat != N.WaveOutFormat) Kinds = Kinds + PointResultKinds;
  // Surround.
  if (N.DoSurroundDecoding != O.DoSurroundDecoding) {
    // Switching surround on adds the whole set of point results, as the new format has to be
    // calculated; switching it off leaves the other formats' files valid and adds just the
    // surround ones.
    Kinds = Kinds + (N.DoSurroundDecoding ? PointResultKinds : SetOfTFiles{TFiles::SurRound} + SurroundConvMix);
  } else if (N.DoSurroundDecoding &&
             (SpeakersDiffer(OS, NS) || OS.DoSurroundDelayCompensation != NS.DoSurroundDelayCompensation ||
              OS.DoParametrization != NS.DoParametrization)) {
    // Rig changes count here only while decoding is on both before and after the change.
    Kinds = Kinds + PointResultKinds;
  }
  // B-format.
  if (N.DoBFormat != O.DoBFormat) {
    Kinds = Kinds + (N.DoBFormat ? PointResultKinds : SetOfTFiles{TFiles::BFormat} + BFormatConvMix);
  } else if (bool(N.BFormatDCFilter) != bool(O.BFormatDCFilter) ||
             N.BFormatSamplerate != O.BFormatSamplerate || N.BFormatAStop != O.BFormatAStop ||
             N.BFormatAPass != O.BFormatAPass ||
             N.BFormatBandOverlapInPercent != O.BFormatBandOverlapInPercent ||
             N.BFormatEncoding != O.BFormatEncoding) {
    Kinds = Kinds + PointResultKinds;
  }
  // Binaural, and the convolution outputs of every format.
  if (N.DoBinaural != O.DoBinaural) {
    Kinds = Kinds + (N.DoBinaural ? PointResultKinds
                                  : SetOfTFiles{TFiles::Binaural, TFiles::IACC, TFiles::LeftSim,
                                                TFiles::RightSim, TFiles::WavBRIR} +
                                        BinauralConvMix);
    return Kinds;
  }
  if (New.Run.HRTFFile != Old.Run.HRTFFile || New.Run.HeadPhoneFileName != Old.Run.HeadPhoneFileName ||
      N.PhaseMethod != O.PhaseMethod || bool(N.BinauralDCFilter) != bool(O.BinauralDCFilter)) {
    if (N.DoBinaural) Kinds = Kinds + PointResultKinds;
    return Kinds;
  }
  // Dither and normalisation act on the convolved output, not on the impulse responses, so
  // convolutions and mixes go while the point results stay.
  if (N.ApplyDither != O.ApplyDither || N.ApplyFFTNormalization != O.ApplyFFTNormalization)
    Kinds = Kinds + BinauralConvMix + BFormatConvMix + SurroundConvMix;
  if (N.WavWavBinauralAttenuationIndB != O.WavWavBinauralAttenuationIndB) Kinds = Kinds + BinauralConvMix;
  if (N.WavWavBFormatAttenuationIndB != O.WavWavBFormatAttenuationIndB) Kinds = Kinds + BFormatConvMix;
  if (NS.WavWavSurroundAttenuationIndB != OS.WavWavSurroundAttenuationIndB ||
      NS.DoSurroundDelayCompensation != OS.DoSurroundDelayCompensation ||
      NS.DoParametrization != OS.DoParametrization)
    Kinds = Kinds + SurroundConvMix;
  return Kinds;
}

// Room is written field by field so that values the window does not edit survive. A new setting
// needs a line here and, when files depend on it, a test in StaleAuralisationKinds.
void StoreAuralisationSettings(const TAuralisationSettings& New, TAuralisationSetup& Room, TRunStrings& Run) {
  const TAuralisationSetup& N = New.Setup;
  Run = New.Run;
  Room.DoBinaural = N.DoBinaural;
  Room.PhaseMethod = N.PhaseMethod;
  Room.BinauralDCFilter = bool(N.BinauralDCFilter);
  Room.WavWavBinauralAttenuationIndB = N.WavWavBinauralAttenuationIndB;
  Room.DoBFormat = N.DoBFormat;
  Room.BFormatEncoding = N.BFormatEncoding;
  Room.BFormatSamplerate = N.BFormatSamplerate;
  Room.BFormatAStop = N.BFormatAStop;
  Room.BFormatAPass = N.BFormatAPass;
  Room.BFormatBandOverlapInPercent = N.BFormatBandOverlapInPercent;
  Room.BFormatDCFilter = bool(N.BFormatDCFilter);
  Room.WavWavBFormatAttenuationIndB = N.WavWavBFormatAttenuationIndB;
  Room.DoSurroundDecoding = N.DoSurroundDecoding;
  Room.WaveOutFormat = N.WaveOutFormat;
  Room.ApplyDither = N.ApplyDither;
  Room.ApplyFFTNormalization = N.ApplyFFTNormalization;
  TSurroundSound& S = Room.SurroundSound;
  std::copy(std::begin(N.SurroundSound.Speakers), std::end(N.SurroundSound.Speakers), std::begin(S.Speakers));
  S.NumberOfSpeakers = N.SurroundSound.NumberOfSpeakers;
  S.DoSurroundDelayCompensation = N.SurroundSound.DoSurroundDelayCompensation;
  S.DoParametrization = N.SurroundSound.DoParametrization;
  S.WavWavSurroundAttenuationIndB = N.SurroundSound.WavWavSurroundAttenuationIndB;
  if (S.NumberOfSpeakers <= 3) {
    // Two speakers on one side of the listener cannot render a stereo image.
    if (S.Speakers[0].Position.y * S.Speakers[1].Position.y >= 0) {
      // The product of the two y values is negative just for speakers on opposite sides: 0.5 and
      // -2 give -1 and are kept, while 0.5 and 2 give 1 and are moved, as is a pair with one
      // speaker on the axis (product 0).
      S.Speakers[0].Position.x = 1;
      S.Speakers[0].Position.y = 1;
      S.Speakers[1].Position.x = 1;
      S.Speakers[1].Position.y = -1;
    }
    S.DoParametrization = false;
    S.DoSurroundDelayCompensation = false;
  }
}

// Level has to be the recording level the results were made with: their peaks move with it dB for
// dB, so Level minus the loudest peak M is the level at which that peak would reach 0 dB.
bool AdjustRecordingLevel(const TAuralisationListsObject& Lists, TPlayBackMode Mode, float& Level) {
  float M = NotMadeLevel;
  if (!Lists.GetMaxConvOutPut(Mode, M)) return false;
  float Mix = NotMadeLevel;
  if (Lists.GetMaxCombinedOutPut(Mode, Mix) && Mix > M) M = Mix;
  // The loudest output then peaks just below full scale: the level goes down to the next
  // hundredth of a dB (what the level fields show) at least 0.005 dB below the exact one, as a
  // peak at or above full scale overloads every integer format.
  const double D = static_cast<double>(Level) - M;
  // With Level -10 and M 2.5, D is -12.5; less 0.005 and times 100 that is -1250.5, floored to
  // -1251, so Level becomes -12.51 and the peak lands at -0.01 dB.
  Level = static_cast<float>(std::floor((D - 0.005) * 100) / 100);
  return true;
}

std::vector<std::string> ListHRTFBanks(const std::string& Dir) {
  std::vector<std::string> Names;
  std::error_code Ec;
  // With an error code the iterator starts at its end when the folder cannot be opened, so a
  // missing folder gives an empty list, not an exception.
  for (const auto& F : fs::directory_iterator(platform::NormalizeSeparators(Dir), Ec))
    if (F.is_regular_file(Ec) && AsciiLowerCase(F.path().extension().string()) == ".hrtfex3")
      Names.push_back(F.path().stem().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::vector<std::string> ListHeadphoneFilters(const std::string& Dir, int32_t Rate) {
  std::vector<std::string> Waves, Hph;
  std::error_code Ec;
  for (const auto& F : fs::directory_iterator(platform::NormalizeSeparators(Dir), Ec)) {
    if (!F.is_regular_file(Ec)) continue;
    const std::string E = AsciiLowerCase(F.path().extension().string());
    if (E != ".wav" && E != ".hph") continue;
    // Tested after the extension, so only candidate files are opened. The name then keeps its
    // extension, as HeadphoneFilterFileName adds none, unlike HRTFBankFileName.
    if (GetWaveFileSampleRate(F.path().string()) != Rate) continue;
    (E == ".wav" ? Waves : Hph).push_back(F.path().filename().string());
  }
  std::sort(Waves.begin(), Waves.end());
  std::sort(Hph.begin(), Hph.end());
  Waves.insert(Waves.end(), Hph.begin(), Hph.end());
  return Waves;
}

std::string HRTFBankFileName(const std::string& Bank) { return Folder() + "/" + Bank + ".hrtfEx3"; }

std::string HeadphoneFilterFileName(const std::string& Name) { return Folder() + "/" + Name; }

int ConfirmAndSaveAuralisationSettings(TAuralisationSettings& New, bool LevelsAdjusted,
                                       const std::function<void()>& BringToFront) {
  if (RoomSetup == nullptr || SourceList == nullptr) return mrNo;
  const std::string Bank = HRTFBankFileName(New.Run.HRTFFile);
  if (!platform::FileExistsCI(Bank)) {
    ShowMessageDlg("Filter bank: " + Bank + "\r\n containing HRTF's for binaural simulations was not found!\r\n"
                       " filter bank was set to: " + HRTFBankFileName(RunStrings.HRTFFile),
                   TMsgDlgType::mtError, mbOK);
    // Falling back before the comparison below makes the name equal to the room's, so a missing
    // bank does not count as a change and costs no result files.
    New.Run.HRTFFile = RunStrings.HRTFFile;
  }
  if (!New.Run.HeadPhoneFileName.empty() &&
      !platform::FileExistsCI(HeadphoneFilterFileName(New.Run.HeadPhoneFileName))) {
    ShowMessageDlg("Headphone filter: " + HeadphoneFilterFileName(New.Run.HeadPhoneFileName) +
                       "\r\n was not found!\r\n filter was set to: " +
                       HeadphoneFilterFileName(RunStrings.HeadPhoneFileName),
                   TMsgDlgType::mtError, mbOK);
    New.Run.HeadPhoneFileName = RunStrings.HeadPhoneFileName;
  }
  // The live record and RunStrings still hold the old settings here; if they were stored earlier,
  // no difference would be found and stale files would stay.
  const SetOfTFiles Kinds = StaleAuralisationKinds({RoomSetup->AuralisationSetup, RunStrings}, New);
  if (!(Kinds == SetOfTFiles{}) && BringToFront) BringToFront();
  const int Answer = SourceList->ConfirmOverwriteCalcAndResultFiles(Kinds, 0, "Save changes to room-setup ?",
                                                                   TconfOvrWriteFiles::confOnFileErase);
  if (Answer != mrYes) return Answer;
  // The stored peaks belong to the old recording level; left in place, a later
  // AdjustRecordingLevel would subtract them a second time.
  if (LevelsAdjusted && AuralisationLists != nullptr) AuralisationLists->ResetOutLevels();
  StoreAuralisationSettings(New, RoomSetup->AuralisationSetup, RunStrings);
  SaveRoomSetupFile();
  return mrYes;
}

}  // namespace telvo
