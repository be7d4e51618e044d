/*
 * Turns chosen recordings into dB adjustments per octave band and saves them as calibration files.
 * The routines ask the user through the callbacks in TCalibrationDialogs, load the recordings with
 * LoadSet, average them over the files, derive adjustments, show a table and then save.
 * TCalibrationState carries the adjustments and flags between these stages; its ValidCalibration
 * turns false when the recordings come from different chains, which stops the saving. The two-step
 * routines write an intermediate file instead, which InSituCorrection later combines with new
 * near-source measurements into a final calibration.
 */
#include "measurement/CalibrationRoutines.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "measurement/ShowWaveModel.h"
#include "platform/NaturalCompare.h"
#include "room/RoomData.h"
#include "setup/ProgramSetup.h"

namespace fs = std::filesystem;

namespace telvo {

namespace {

// Marks a band for which no file gave a usable value. The averaging and the adjustment formulas
// test with std::isfinite and so leave such bands out.
constexpr double MinusInfinity = -std::numeric_limits<double>::infinity();
// The position in this list is the band index k of every TBandAdjustments here; 1000 Hz is index
// 4.
constexpr std::array<int, 8> BandFrequencies{63, 125, 250, 500, 1000, 2000, 4000, 8000};
constexpr const char* CalibrationFilter = "Calibration file (*.Calibration)|*.Calibration";
constexpr const char* TwoStepFilter =
    "Intermediate calibration files (*.2StCalibration)|*.2StCalibration";

std::string MeasurementsFolder() {
  std::error_code Ec;
  fs::create_directories(SetupStrings.MeasurementsDirectory, Ec);
  return SetupStrings.MeasurementsDirectory;
}

std::string Cell(double V) { return TrimStr(FormatFloatAligned(0, 2, 0, V)); }

std::vector<std::string> BandHeader(const std::string& Prefix) {
  std::vector<std::string> H;
  for (int F : BandFrequencies) H.push_back(Prefix + std::to_string(F) + " Hz");
  return H;
}

std::vector<std::string> Row(const std::string& Title, const TBandAdjustments& V) {
  std::vector<std::string> R{Title};
  for (double X : V) R.push_back(Cell(X));
  return R;
}

void Error(const std::string& Msg) { ShowMessageDlg(Msg, TMsgDlgType::mtError, mbOK); }

bool Confirmed(const std::string& Question) {
  return ShowMessageDlg(Question, TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk;
}

// The chosen wave files; choosing any clears the active calibration file at once.
std::vector<std::string> ChooseFiles(const TCalibrationDialogs& D, const std::string& Title) {
  std::vector<std::string> Files = D.ChooseWaveFiles(Title, MeasurementsFolder());
  // Within these routines it is set again only by SaveCalibration, when the user makes the new
  // file the active one. Cancelling after this point leaves no active calibration.
  if (!Files.empty()) SetupStrings.CalibrationFile.clear();
  return Files;
}

// Valid speaks of the chains alone: it stays true for a set in which no file could be loaded, so
// callers that need data must also look at Responses.
struct TLoadedSet {
  std::vector<TCalibrationResponse> Responses;
  TChainNames Reference;
  bool Valid = true;
};

// Loads the existing, readable files; a chain that differs from the reference (the first file's
// unless one is given) clears Valid.
TLoadedSet LoadSet(const std::vector<std::string>& Files, double Distance, TGate Gate,
                   double GateTime, bool CompareFilters,
                   const std::optional<TChainNames>& Reference = std::nullopt) {
  TLoadedSet Set;
  if (Reference) Set.Reference = *Reference;
  for (const std::string& File : Files) {
    if (!fs::exists(File)) continue;
    TCalibrationResponse R;
    try {
      // Only EReadError means "skip this file"; any other exception leaves LoadSet and ends the
      // whole routine.
      R = LoadCalibrationResponse(File, Distance, Gate, GateTime);
    } catch (const EReadError&) {
      continue;  // an unreadable file among the chosen ones is skipped
    }
    // The user is told, but the response still joins the set. Its bands are not finite, so the
    // averages pass over them while its row stays visible in the table.
    if (!R.Why.empty()) Error(R.Why);
    // This has to run before the push_back below, because an empty Responses is what marks the
    // first loaded file. With a given Reference even the first file is compared.
    if (Set.Responses.empty() && !Reference) Set.Reference = ChainOf(R);
    else if (!SameChain(Set.Reference, ChainOf(R), CompareFilters)) Set.Valid = false;
    Set.Responses.push_back(std::move(R));
  }
  return Set;
}

std::vector<TBandAdjustments> Levels(const TLoadedSet& Set) {
  std::vector<TBandAdjustments> L;
  for (const auto& R : Set.Responses) L.push_back(R.SPL);
  return L;
}

std::string FileTitle(const std::string& File) { return fs::path(File).filename().string(); }

// The table of the band levels of a set: one row per file, then "Average" and "STD".
TCalibrationTable LevelTable(const std::string& Caption, const TLoadedSet& Set,
                             const TBandStatistics& SPL) {
  TCalibrationTable Table;
  Table.Caption = Caption;
  Table.Header = {"File name"};
  for (const auto& H : BandHeader("SPL@")) Table.Header.push_back(H);
  for (const auto& R : Set.Responses) Table.Rows.push_back(Row(FileTitle(R.FileName), R.SPL));
  Table.Rows.push_back(Row("Average", SPL.Mean));
  Table.Rows.push_back(Row("STD", SPL.Std));
  return Table;
}

// Saves a calibration file in "Calibrations" and asks whether it becomes the active one.
std::string SaveCalibration(const TCalibrationDialogs& D, const std::string& Title,
                            const TCalibrationSettings& Settings) {
  const std::string Name = D.ChooseSaveFile(Title, CalibrationFilter, CalibrationsFolder());
  // An empty name means that no file was chosen; nothing is written, and the callers hand the
  // empty string on as their result.
  if (Name.empty()) return {};
  WriteCalibrationFile(Name, Settings);
  // WriteCalibrationFile changes the extension by itself, so the same change is repeated here to
  // get the path that was really written.
  const std::string Full = ChangeCalibrationExtension(Name, ".Calibration");
  if (ShowMessageDlg(std::string(SetActiveCalibrationQuestion) + " " + Full,
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    // Only the file name goes into the setup, without its folder.
    SetupStrings.CalibrationFile = fs::path(Full).filename().string();
    WriteSetupFile();
    if (D.CloseSweepWindows) D.CloseSweepWindows();
  }
  return Full;
}

// Takes the flags and both sets of adjustments as they are at the moment of the call, so the
// callers must set GCalibBoolean and Fig8CalibBoolean beforehand.
TCalibrationSettings SettingsOf(const TCalibrationState& S, const TChainNames& N) {
  TCalibrationSettings C;
  C.GCalib = S.GCalibBoolean;
  C.Fig8 = S.Fig8CalibBoolean;
  C.InputDevice = N.InputDevice;
  C.OutputDevice = N.OutputDevice;
  C.InputFilter = N.InputFilter;
  C.OutputFilter = N.OutputFilter;
  C.Fig8Adjustments = S.SPLadjFig8;
  C.SPLAdjustments = S.SPLAdjustments;
  return C;
}

// A step that produced adjustments: whether files were chosen, and the chain they came from.
struct TStepResult {
  // The two first steps differ here: the diffuse one sets it once files were chosen, the
  // free-field one only after at least one of them was loaded.
  bool Chosen = false;
  TChainNames Names;
  std::vector<TCalibrationResponse> TwoChannel;  // for the figure-of-eight step
};

// First step in a reverberation chamber: derives S.SPLAdjustments from the mean level and mean T30
// of the files and the volume of the room. Mixed chains are reported here, but the result is still
// returned; the callers must check S.ValidCalibration before they save.
TStepResult DiffuseCalibration(TCalibrationState& S, const TCalibrationDialogs& D) {
  TStepResult Step;
  S.GCalibBoolean = S.Fig8CalibBoolean = false;
  const auto Volume =
      D.AskNumber("Please enter volume of reverberation chamber <m3>", 0.1, 100000, 245);
  if (!Volume) return Step;
  const auto Files = ChooseFiles(D, "Select diffuse-field room measurement file(s)");
  if (Files.empty()) return Step;
  Step.Chosen = true;
  S.ValidCalibration = true;
  // No gate is applied, because both the reverberant level and T30 need the whole decay.
  const TLoadedSet Set = LoadSet(Files, 0, GateNone, 0, true);
  S.ValidCalibration = Set.Valid;
  Step.Names = Set.Reference;
  std::vector<TBandAdjustments> T30;
  for (const auto& R : Set.Responses) T30.push_back(R.T30);
  const TBandStatistics SPL = EnergeticBandMeans(Levels(Set));
  const TBandStatistics T = ArithmeticBandMeans(T30);
  S.SPLAdjustments = DiffuseFieldAdjustments(*Volume, SPL.Mean, T.Mean);

  TCalibrationTable Table;
  Table.Caption = "SPL and T30 calibration values";
  Table.Header = {"File name"};
  for (const auto& H : BandHeader("SPL@")) Table.Header.push_back(H);
  for (const auto& H : BandHeader("T30@")) Table.Header.push_back(H);
  // Puts two groups of eight values behind the title, which gives the 17 cells that match the
  // header: file name, eight levels, eight reverberation times.
  const auto Add = [&](const std::string& Title, const TBandAdjustments& A,
                       const TBandAdjustments& B) {
    auto R = Row(Title, A);
    for (double X : B) R.push_back(Cell(X));
    Table.Rows.push_back(std::move(R));
  };
  for (const auto& R : Set.Responses) Add(FileTitle(R.FileName), R.SPL, R.T30);
  Add("Average", SPL.Mean, T.Mean);
  Add("STD", SPL.Std, T.Std);
  // In a band without a usable level or T30 the adjustment is 0, which would look like a measured
  // value in the table. The loop below marks those bands in the shown copy; S.SPLAdjustments keeps
  // its 0.
  TBandAdjustments Shown = ShownAdjustments(S.SPLAdjustments);
  for (std::size_t k = 0; k < 8; ++k)
    if (!std::isfinite(SPL.Mean[k]) || !std::isfinite(T.Mean[k]) || T.Mean[k] <= 0)
      Shown[k] = MinusInfinity;
  Table.Rows.push_back(Row("Diffuse Calibration", Shown));
  if (D.ShowTable) D.ShowTable(Table);
  if (!S.ValidCalibration) Error(DevicesDifferMessage);
  return Step;
}

// Declared ahead because FreeFieldCalibration calls it before its definition.
std::string FigureOf8Step(TCalibrationState& S, const TCalibrationDialogs& D,
                          const std::vector<TCalibrationResponse>& Files);

// First step in a free field: the gate keeps the direct sound, and the known distance then ties
// the measured level to the source. Files with more than one channel are also collected for an
// optional figure-of-eight step.
TStepResult FreeFieldCalibration(TCalibrationState& S, const TCalibrationDialogs& D) {
  TStepResult Step;
  S.GCalibBoolean = S.Fig8CalibBoolean = false;
  const auto Geometry = D.AskFreeFieldGeometry();
  if (!Geometry) return Step;
  const auto [Hs, Hr, Distance] = *Geometry;
  const auto Files = ChooseFiles(D, "Select free-field room measurement file(s)");
  if (Files.empty()) return Step;
  S.ValidCalibration = true;
  const TLoadedSet Set =
      LoadSet(Files, Distance, Gate1Channel, FreeFieldGateTime(Hs, Hr, Distance), true);
  // Chosen is still false at this point, so both callers stop without a further message.
  if (Set.Responses.empty()) {
    Error("No valid wave files selected  - no calibration file created.");
    return Step;
  }
  Step.Chosen = true;
  S.ValidCalibration = Set.Valid;
  Step.Names = Set.Reference;
  for (const auto& R : Set.Responses)
    if (R.NChannels > 1) {
      S.Fig8CalibBoolean = true;
      Step.TwoChannel.push_back(R);
    }
  const TBandStatistics SPL = EnergeticBandMeans(Levels(Set));
  S.SPLAdjustments = FreeFieldAdjustments(Distance, SPL.Mean);

  TCalibrationTable Table = LevelTable("SPL calibration values", Set, SPL);
  Table.Rows.push_back(Row("Free Field Calibration", ShownAdjustments(S.SPLAdjustments)));
  if (D.ShowTable) D.ShowTable(Table);
  if (HasInvalidBand(SPL.Mean)) {
    ZeroFiniteValues(S.SPLAdjustments);
    Error(InvalidBandsMessage);
  }
  if (!S.ValidCalibration) Error(DevicesDifferMessage);
  if (!Step.TwoChannel.empty() &&
      ShowMessageDlg("File(s) with 2 Channels have been detected. Perform a Figure 8 calibration?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    FigureOf8Step(S, D, Step.TwoChannel);
  return Step;
}

// Near-source measurements after the first step; writes the intermediate file.
std::string SecondStep(TCalibrationState& S, const TCalibrationDialogs& D, bool AfterDiffuse,
                       const TChainNames& StepNames) {
  const char* Break = AfterDiffuse ? "\n\r" : "\r\n";
  if (!Confirmed(std::string("Second step - click OK to select near source measurement "
                             "file(s)!\n\rPlease ensure that sepatation distance between 1st "
                             "reflection path and direct sound is minimum 1.2 m.") +
                 Break +
                 "A way to accomplish this is to have Source/Receiver heights of at least 1m and "
                 "Source-Receiver distance less or equal to 1m."))
    return {};
  const auto Files = ChooseFiles(D, AfterDiffuse
                                        ? "Select diffuse-field room near source measurement file(s)"
                                        : "Select free-field room near source measurement file(s)");
  if (Files.empty()) return {};
  S.ValidCalibration = true;
  const TLoadedSet Set =
      LoadSet(Files, 1, Gate1Channel, NearSourceGateTime(), true,
              AfterDiffuse ? std::optional<TChainNames>(StepNames) : std::nullopt);
  S.ValidCalibration = Set.Valid;
  TBandStatistics SPL = EnergeticBandMeans(Levels(Set));
  if (D.ShowTable) D.ShowTable(LevelTable("Source SPL Values", Set, SPL));
  // Comes after the table, so the user sees an empty table before the step ends without a file.
  if (Set.Responses.empty()) return {};
  if (HasInvalidBand(SPL.Mean)) {
    ZeroFiniteValues(SPL.Mean);
    Error(InvalidBandsMessage);
  }
  if (!S.ValidCalibration) {
    Error(AfterDiffuse ? DevicesOrFiltersDifferMessage : DevicesDifferMessage2);
    return {};
  }
  TTwoStepCalibration Data;
  // Block1 is the result of the first step and Block2 the near-source level belonging to it.
  // InSituCorrection measures that level again and shifts Block1 by the difference, so the two
  // must come from the same run.
  Data.Block1 = S.SPLAdjustments;
  Data.Block2 = SPL.Mean;
  // The names stored are those of the near-source files, not those handed over from the first
  // step.
  Data.InputDevice = Set.Reference.InputDevice;
  Data.OutputDevice = Set.Reference.OutputDevice;
  Data.InputFilter = Set.Reference.InputFilter;
  Data.OutputFilter = Set.Reference.OutputFilter;
  const std::string Name = D.ChooseSaveFile(
      "Save intermediate calibration file (requires in-situ correction)", TwoStepFilter,
      CalibrationsFolder());
  if (Name.empty()) return {};
  WriteTwoStepCalibrationFile(Name, Data);
  return ChangeCalibrationExtension(Name, ".2StCalibration");
}

// Averages the level difference between the two channels over the files and stores it in
// S.SPLadjFig8. Returns the title for a save dialog, or an empty string when the chains differ;
// S.SPLadjFig8 is then left as it was.
std::string FigureOf8Step(TCalibrationState& S, const TCalibrationDialogs& D,
                          const std::vector<TCalibrationResponse>& Files) {
  TCalibrationTable Table;
  Table.Caption = "Figure 8 microphone calibration";
  Table.Header = {"File name"};
  Table.SubHeader = {""};
  // Each band takes two columns, one per channel. The header carries the band in the first and an
  // empty text in the second, and the sub-header names the channels, so all rows have 17 cells.
  for (int F : BandFrequencies) {
    Table.Header.push_back("SPL@" + std::to_string(F) + " Hz");
    Table.Header.push_back("");
    Table.SubHeader.push_back("Chan. 1 (omni)");
    Table.SubHeader.push_back("Chan. 2 (figure 8)");
  }
  std::vector<TBandAdjustments> Deltas;
  for (const auto& R : Files) {
    std::vector<std::string> Line{FileTitle(R.FileName)};
    TBandAdjustments Delta{};
    for (std::size_t k = 0; k < 8; ++k) {
      Line.push_back(Cell(R.SPL[k]));
      Line.push_back(Cell(R.SPLChan2[k]));
      // Without a finite level in channel 2 the difference means nothing; marking it keeps this
      // file out of the mean of that band.
      Delta[k] = std::isfinite(R.SPLChan2[k]) ? R.DeltaSPL[k] : MinusInfinity;
    }
    Deltas.push_back(Delta);
    Table.Rows.push_back(std::move(Line));
  }
  TBandStatistics Mean = EnergeticBandMeans(Deltas);
  const auto Merged = [&](const std::string& Title, const TBandAdjustments& V) {
    // The index is taken before the row is added, so it is that of the row to come: after two file
    // rows the merged rows are 2 and 3.
    Table.MergedRows.push_back(Table.Rows.size());
    std::vector<std::string> Line{Title};
    for (double X : V) {
      Line.push_back(Cell(X));
      Line.push_back("");
    }
    Table.Rows.push_back(std::move(Line));
  };
  Merged("Average SPL Difference", Mean.Mean);
  Merged("STD of Differences", Mean.Std);
  if (D.ShowTable) D.ShowTable(Table);
  if (HasInvalidBand(Mean.Mean)) {
    ZeroFiniteValues(Mean.Mean);
    Error(InvalidBandsMessage);
  }
  // Checked after the table, so that the user can see the values even when the devices differ.
  if (!S.ValidCalibration) {
    Error(DevicesDifferMessage2);
    return {};
  }
  for (std::size_t k = 0; k < 8; ++k) S.SPLadjFig8[k] = Mean.Mean[k];
  return "Save calibration file (based on " + ShortenPath(S.CalibFileName, 40) + ")";
}

}  // namespace

// The floor reflection travels sqrt(Distance² + 4·Hs·Hr), and its extra path divided by the speed
// of sound is its delay. The factor 0.9 ends the gate a little earlier. With 1, 1 and 1 m the
// extra path is 1.236 m, which at 343 m/s is 3.60 ms and gives a gate of 3.24 ms.
double FreeFieldGateTime(double Hs, double Hr, double Distance, double SpeedOfSound) {
  return (std::sqrt(Distance * Distance + 4 * Hs * Hr) - Distance) / SpeedOfSound * 0.9;
}

// The geometry is fixed at 1 m for both heights and the distance, the arrangement the near-source
// prompts ask for; its extra path of 1.236 m just meets their minimum of 1.2 m.
double NearSourceGateTime(double SpeedOfSound) { return FreeFieldGateTime(1, 1, 1, SpeedOfSound); }

// Averages levels as energies, band by band, over the files that have a finite value there. For 80
// and 90 dB the energies 10^8 and 10^9 average to 5.5·10^8, which is 87.40 dB and not 85; the
// deviation around that mean is 5.55 dB.
TBandStatistics EnergeticBandMeans(const std::vector<TBandAdjustments>& Levels) {
  TBandStatistics S;
  for (std::size_t k = 0; k < 8; ++k) {
    double Sum = 0;
    int N = 0;
    for (const auto& L : Levels)
      if (std::isfinite(L[k])) {
        Sum += std::pow(10.0, L[k] / 10);
        ++N;
      }
    // Without this case Sum / N would be 0 / 0, and a NaN instead of the usual mark would reach
    // the tables.
    if (N == 0) {
      S.Mean[k] = MinusInfinity;
      S.Std[k] = MinusInfinity;
      continue;
    }
    S.Mean[k] = 10 * std::log10(Sum / N);
    double Sq = 0;
    for (const auto& L : Levels)
      if (std::isfinite(L[k])) Sq += (L[k] - S.Mean[k]) * (L[k] - S.Mean[k]);
    // Divides by N and not by N - 1, so a single file gives a deviation of 0.
    S.Std[k] = std::sqrt(Sq / N);
  }
  return S;
}

// The plain mean, meant for times and not for levels: 1.0 s and 2.0 s give 1.5 s. A band without
// any finite value gets the same mark as in EnergeticBandMeans.
TBandStatistics ArithmeticBandMeans(const std::vector<TBandAdjustments>& Times) {
  TBandStatistics S;
  for (std::size_t k = 0; k < 8; ++k) {
    double Sum = 0;
    int N = 0;
    for (const auto& T : Times)
      if (std::isfinite(T[k])) {
        Sum += T[k];
        ++N;
      }
    if (N == 0) {
      S.Mean[k] = MinusInfinity;
      S.Std[k] = MinusInfinity;
      continue;
    }
    S.Mean[k] = Sum / N;
    double Sq = 0;
    for (const auto& T : Times)
      if (std::isfinite(T[k]) && T[k] > 0) Sq += (T[k] - S.Mean[k]) * (T[k] - S.Mean[k]);
    S.Std[k] = std::sqrt(Sq / N);
  }
  return S;
}

// NaN counts as invalid too, not just the infinite mark of an empty band.
bool HasInvalidBand(const TBandAdjustments& Values) {
  for (double V : Values)
    if (!std::isfinite(V)) return true;
  return false;
}

void ZeroFiniteValues(TBandAdjustments& Values) {
  for (double& V : Values)
    if (std::isfinite(V)) V = 0;
}

// The calibrator's level of 94 dB is compared at 1000 Hz alone, and the one difference serves for
// all bands: a mean of 91.5 dB gives +2.5 dB everywhere. A mean that is not finite gives zeros.
TBandAdjustments SPL94Adjustments(double Mean1000) {
  TBandAdjustments A{};
  if (std::isfinite(Mean1000)) A.fill(94 - Mean1000);
  return A;
}

// By Sabine's formula 0.161·V/T is the absorption area, and 6 - 10·lg of it is the level a source
// of 0 dB sound power produces in the chamber. For 245 m³, 2 s and a measured 80 dB the area is
// 19.72 m², so the adjustment is 6 - 12.95 - 80 = -86.95 dB. Bands without a finite level or a
// positive time stay 0.
TBandAdjustments DiffuseFieldAdjustments(double Volume, const TBandAdjustments& SPL,
                                         const TBandAdjustments& T30) {
  TBandAdjustments A{};
  for (std::size_t k = 0; k < 8; ++k)
    if (std::isfinite(SPL[k]) && std::isfinite(T30[k]) && T30[k] > 0)
      A[k] = 6 - 10 * std::log10(0.161 * Volume / T30[k]) - SPL[k];
  return A;
}

// A source of 0 dB sound power gives -20·lg(Distance) - 11 dB in a free field, so the result
// refers to the same quantity as in DiffuseFieldAdjustments. At 2 m and a measured 70 dB it is
// -6.02 - 70 - 11 = -87.02 dB. Distance must be above 0 for the logarithm.
TBandAdjustments FreeFieldAdjustments(double Distance, const TBandAdjustments& SPL) {
  TBandAdjustments A{};
  for (std::size_t k = 0; k < 8; ++k)
    if (std::isfinite(SPL[k])) A[k] = -20 * std::log10(Distance) - SPL[k] - 11;
  return A;
}

// N1 is the near-source level from the second step, N2 the one measured now. If it rose from 80 to
// 82 dB, the adjustment falls by the same 2 dB, from -87 to -89. A - N1 is finite only when both
// are, so one test covers the two; other bands stay 0.
TBandAdjustments InSituAdjustments(const TBandAdjustments& A, const TBandAdjustments& N1,
                                   const TBandAdjustments& N2) {
  TBandAdjustments R{};
  for (std::size_t k = 0; k < 8; ++k)
    if (std::isfinite(A[k] - N1[k]) && std::isfinite(N2[k])) R[k] = A[k] - (N2[k] - N1[k]);
  return R;
}

// For the tables only: adds 3 dB per octave, the reverse of the slope in DefaultSPLAdjustments, so
// that the default adjustments would show as 0 in all bands. The saved values must not pass
// through here.
TBandAdjustments ShownAdjustments(const TBandAdjustments& Adjustments) {
  TBandAdjustments S = Adjustments;
  for (std::size_t k = 0; k < 8; ++k) S[k] += 3.0 * static_cast<double>(k);
  return S;
}

TCalibrationResponse LoadCalibrationResponse(const std::string& FileName, double Distance,
                                             TGate Gate, double GateTime) {
  TShowWaveModel Model;
  const auto Result = Model.LoadFile(FileName, "", Gate, GateTime, static_cast<float>(Distance),
                                     false, false, TShowWaveSettings::Current(false));
  // LoadSet catches this exception type and skips the file, so a recording without a response does
  // not stop the others.
  if (Result != TShowWaveModel::TLoadResult::Loaded)
    throw EReadError("The wave file " + FileName + " holds no response.");
  TCalibrationResponse R;
  R.FileName = FileName;
  R.NChannels = Model.NChannels;
  for (std::size_t k = 0; k < 8; ++k) {
    // The model's results hold the band of index k at k + 1, hence the shift in all four lines.
    R.SPL[k] = Model.Results.FSPL[k + 1];
    R.SPLChan2[k] = Model.Results.FSPL_Chan2[k + 1];
    R.DeltaSPL[k] = Model.Results.DeltaFSPL[k + 1];
    R.T30[k] = Model.Results.FT30[k + 1];
  }
  R.InputDevice = Model.WaveInDevice;
  R.OutputDevice = Model.WaveOutDevice;
  R.InputFilter = Model.WaveInDeviceInverseFilter;
  R.OutputFilter = Model.WaveOutDeviceInverseFilter;
  // Without a gate a band's level is that of its decay: a recording without one (a calibrator's
  // steady tone, noise) has no level in any band, which the routines would only show as stars.
  if (std::none_of(R.SPL.begin(), R.SPL.end(), [](double V) { return std::isfinite(V); })) {
    // This is no exception: the response is returned with its explanation, and LoadSet shows the
    // text.
    R.Why = "No octave band level of " + FileName + " could be measured: ";
    if (Gate == GateNone)
      R.Why += "no decay was found in any band. The levels are taken from impulse responses "
               "measured with sine sweeps, whose sound decays.";
    else
      R.Why += "the gate holds no sound in any band.";
    const int32_t Rate = Model.R.SampleRate;
    // The hint appears when LastBand is 1 to 7, that is, when upper bands are missing; the test
    // also comes before LastBand is used as an index.
    if (Model.R.LastBand < 8 && Model.R.LastBand >= 1)
      R.Why += " At " + std::to_string(Rate) + " Hz the bands above " +
               std::to_string(OctaveBandFrequencies[Model.R.LastBand]) +
               " Hz cannot be measured at all.";
  }
  return R;
}

TChainNames ChainOf(const TCalibrationResponse& R) {
  return {R.InputDevice, R.OutputDevice, R.InputFilter, R.OutputFilter};
}

// Names are compared without regard to case. The calibrator and figure-of-eight routines pass
// false for CompareFilters, and they also clear the filter names before saving, so their files do
// not claim a filter that was not checked.
bool SameChain(const TChainNames& A, const TChainNames& B, bool CompareFilters) {
  using platform::SameNameIgnoringCase;
  return SameNameIgnoringCase(A.InputDevice, B.InputDevice) &&
         SameNameIgnoringCase(A.OutputDevice, B.OutputDevice) &&
         (!CompareFilters || (SameNameIgnoringCase(A.InputFilter, B.InputFilter) &&
                              SameNameIgnoringCase(A.OutputFilter, B.OutputFilter)));
}

// Calibrates with recordings of a 94 dB calibrator. Only the 1000 Hz band is averaged and checked,
// and its offset is applied to all bands.
std::string SPLCalibrationRoutine(TCalibrationState& S, const TCalibrationDialogs& D) {
  S.GCalibBoolean = S.Fig8CalibBoolean = false;
  if (!Confirmed("Load one or more recordings made with a 94 dB Calibrator attached to the "
                 "microphone."))
    return {};
  const auto Files = ChooseFiles(D, "Select near field measurement file(s)");
  if (Files.empty()) return {};
  S.ValidCalibration = true;
  const TLoadedSet Set = LoadSet(Files, 1, GateNone, 0, false);
  S.ValidCalibration = Set.Valid;
  const TBandStatistics SPL = EnergeticBandMeans(Levels(Set));
  // Index 4 is the 1000 Hz band.
  const double Mean1000 = SPL.Mean[4];

  TCalibrationTable Table;
  Table.Caption = "Calibration to 94 dB";
  Table.Header = {"File name"};
  for (const auto& H : BandHeader("SPL@")) Table.Header.push_back(H);
  const auto Only1000 = [](const std::string& Title, double V) {
    // Nine cells, the title and eight bands; 1000 Hz has index 4 and so stands in cell 5. The
    // others stay blank because they play no part here.
    std::vector<std::string> R(9);
    R[0] = Title;
    R[5] = Cell(V);
    return R;
  };
  for (const auto& R : Set.Responses) Table.Rows.push_back(Only1000(FileTitle(R.FileName), R.SPL[4]));
  Table.Rows.push_back(Only1000("Average", Mean1000));
  Table.Rows.push_back(Only1000("STD", SPL.Std[4]));
  TBandAdjustments Shown;
  Shown.fill(94 - Mean1000);
  Table.Rows.push_back(Row("Adjustments", Shown));
  if (D.ShowTable) D.ShowTable(Table);
  // Without a valid 1000 Hz level there is nothing to calibrate with: nothing is saved.
  if (!std::isfinite(Mean1000)) {
    Error(InvalidBandsMessage);
    return {};
  }
  if (!S.ValidCalibration) {
    Error(DevicesDifferMessage2);
    return {};
  }
  // Set only after both checks, so a run that fails leaves the earlier adjustments in S.
  S.SPLAdjustments = SPL94Adjustments(Mean1000);
  TChainNames Devices = Set.Reference;
  Devices.InputFilter.clear();
  Devices.OutputFilter.clear();
  // The flags are set in a copy because they describe the file to be written; in S both remain
  // false after this routine.
  TCalibrationState Saved = S;
  Saved.GCalibBoolean = true;
  Saved.Fig8CalibBoolean = false;
  return SaveCalibration(D, "Save Calibration File", SettingsOf(Saved, Devices));
}

std::string DiffuseFieldOneStep(TCalibrationState& S, const TCalibrationDialogs& D) {
  const TStepResult Step = DiffuseCalibration(S, D);
  if (!Step.Chosen || !S.ValidCalibration) return {};
  // Must come before SettingsOf, which copies the flag into the file.
  S.GCalibBoolean = true;
  const std::string Name = SaveCalibration(D, "Save Calibration File", SettingsOf(S, Step.Names));
  // Kept for the title that FigureOf8Step builds; when saving is cancelled the former name stays.
  if (!Name.empty()) S.CalibFileName = Name;
  return Name;
}

std::string DiffuseFieldTwoStep(TCalibrationState& S, const TCalibrationDialogs& D) {
  const TStepResult Step = DiffuseCalibration(S, D);
  // A first step from mixed chains gives no intermediate file either.
  if (!Step.Chosen || !S.ValidCalibration) return {};
  return SecondStep(S, D, true, Step.Names);
}

std::string FreeFieldOneStep(TCalibrationState& S, const TCalibrationDialogs& D) {
  const TStepResult Step = FreeFieldCalibration(S, D);
  if (!Step.Chosen) return {};
  S.CalibFileName = MeasurementsFolder();
  // FreeFieldCalibration has already reported the differing devices, so this ends without another
  // message.
  if (!S.ValidCalibration) return {};
  S.GCalibBoolean = true;
  return SaveCalibration(D, "Save Calibration File", SettingsOf(S, Step.Names));
}

std::string FreeFieldTwoStep(TCalibrationState& S, const TCalibrationDialogs& D) {
  const TStepResult Step = FreeFieldCalibration(S, D);
  if (!Step.Chosen || !S.ValidCalibration) return {};
  // With false, SecondStep does not compare its files with Step.Names.
  return SecondStep(S, D, false, Step.Names);
}

// Last part of a two-step calibration, done where the chain will be used: repeats the near-source
// measurement, shifts the adjustments of the first step by the change in level and saves an
// ordinary calibration file.
std::string InSituCorrection(TCalibrationState& S, const TCalibrationDialogs& D) {
  S.GCalibBoolean = S.Fig8CalibBoolean = false;
  const std::string Intermediate =
      D.ChooseOpenFile(" Select intermediate calibration file (requires in-situ correction)",
                       TwoStepFilter, CalibrationsFolder(), ".2StCalibration");
  // Without the intermediate file there is nothing to correct: the command stops.
  TTwoStepCalibration Two;
  // The empty name is tested first, so a cancelled dialog never reaches the reader. A damaged file
  // raises EReadError, which is not caught here.
  if (Intermediate.empty() || !ReadTwoStepCalibrationFile(Intermediate, Two)) return {};
  if (!Confirmed("In-situ correction - click OK to select near source measurement file(s)!\r\n"
                 "Please ensure that sepatation distance between 1st reflection path and direct "
                 "sound is minimum 1.2 m.\r\nA way to accomplish this is to have Source/Receiver "
                 "heights of at least 1m and Source-Receiver distance less or equal to 1m."))
    return {};
  const auto Files = ChooseFiles(D, "Select in-situ near source measurement file(s)");
  if (Files.empty()) return {};
  S.ValidCalibration = true;
  // Distance and gate must equal those in SecondStep; otherwise the difference between the two
  // near-source levels would include the change of gate or distance.
  const TLoadedSet Set = LoadSet(Files, 1, Gate1Channel, NearSourceGateTime(), true);
  S.ValidCalibration = Set.Valid;
  std::vector<TCalibrationResponse> TwoChannel;
  for (const auto& R : Set.Responses)
    if (R.NChannels > 1) TwoChannel.push_back(R);
  TBandStatistics N2 = EnergeticBandMeans(Levels(Set));
  TBandAdjustments Correction{};
  // For the table only; InSituAdjustments forms the same difference itself.
  for (std::size_t k = 0; k < 8; ++k) Correction[k] = N2.Mean[k] - Two.Block2[k];
  // Has to be computed here, before the handling of invalid bands further down changes N2.Mean.
  const TBandAdjustments Adjustments = InSituAdjustments(Two.Block1, Two.Block2, N2.Mean);

  TCalibrationTable Table = LevelTable("Source SPL Correction", Set, N2);
  Table.Rows.push_back(Row("Source Correction (per octave)", Correction));
  Table.Rows.push_back(Row("Adjustments", ShownAdjustments(Adjustments)));
  Table.LastRowGrey = true;
  if (D.ShowTable) D.ShowTable(Table);
  if (HasInvalidBand(N2.Mean)) {
    ZeroFiniteValues(N2.Mean);
    Error(InvalidBandsMessage);
  }
  if (!S.ValidCalibration) Error(DevicesDifferMessage2);
  if (!TwoChannel.empty() &&
      ShowMessageDlg("File(s) with 2 Channels have been detected. Perform a Figure 8 calibration?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    S.Fig8CalibBoolean = true;
    FigureOf8Step(S, D, TwoChannel);
  }
  // S.SPLAdjustments is still untouched here, so mixed chains or an empty set leave the former
  // adjustments in place.
  if (!S.ValidCalibration || Set.Responses.empty()) return {};
  S.SPLAdjustments = Adjustments;
  S.GCalibBoolean = true;
  return SaveCalibration(
      D, "Save in-situ calibration file (based on " + ShortenPath(Intermediate, 40) + ")",
      SettingsOf(S, Set.Reference));
}

std::string FigureOf8Calibration(TCalibrationState& S, const TCalibrationDialogs& D) {
  S.GCalibBoolean = S.Fig8CalibBoolean = false;
  S.ValidCalibration = true;
  if (!Confirmed("Please load a 2-channel file, where the 1st channel corresponds to a recording "
                 "with an omnidirectional microphone\n\r\n\rand the 2nd channel to a response of "
                 "figure of 8 microphone."))
    return {};
  const auto Files = ChooseFiles(D, "Select near field measurement file(s)");
  if (Files.empty()) return {};
  // The gate for two channels is used with the near-source geometry, and filters are not compared.
  const TLoadedSet Set = LoadSet(Files, 1, Gate2Channel, NearSourceGateTime(343), false);
  S.ValidCalibration = Set.Valid;
  std::vector<TCalibrationResponse> TwoChannel;
  // Files without exactly two channels are left out here, but LoadSet has already compared their
  // devices, so such a file can still make the calibration invalid.
  for (const auto& R : Set.Responses)
    if (R.NChannels == 2) TwoChannel.push_back(R);
  if (TwoChannel.empty()) {
    Error("None of the selected files contain 2 channels.");
    return {};
  }
  const std::string Title = FigureOf8Step(S, D, TwoChannel);
  // An empty title means that the devices differed; FigureOf8Step has already told the user.
  if (Title.empty()) return {};
  TChainNames Devices = Set.Reference;
  Devices.InputFilter.clear();
  Devices.OutputFilter.clear();
  // Again a copy, so that the flags of S stay false. The file marks just the figure-of-eight part
  // as calibrated, though SettingsOf also writes the level adjustments S holds at this moment.
  TCalibrationState Saved = S;
  Saved.GCalibBoolean = false;
  Saved.Fig8CalibBoolean = true;
  return SaveCalibration(D, Title, SettingsOf(Saved, Devices));
}

}  // namespace telvo
