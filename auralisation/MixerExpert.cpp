/*
 * Holds a mix as an editable table with one row for each sound source, and turns that table into
 * jobs, convolutions and mix entries. Row r belongs to item r - 1 of the source list, and this
 * link is used throughout. SetData chooses the mix number and fills rows from the stored lists,
 * the cell and row commands change them in memory, and BuildMix writes them back. BuildMix reuses
 * a matching job or convolution where it finds one and otherwise claims a free one. The source,
 * job, receiver and auralisation lists are shared with the rest of the program, so changes made to
 * them here are seen there too.
 */
#include "auralisation/MixerExpert.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "auralisation/AuralisationLists.h"
#include "core/FileHelpers.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

const std::array<const char*, MixerColumnCount> MixerExpertHeaders = {
    "#Source", "Delay",      "Signal Sub Path",    "Signal file", "Channel",
    "Calib.",  "Source description", "Rcd Level", "Mix Level",   "Max. out"};
const char* const MixerAverageChannel = "Average";
const char* const MixerTowardsMainAxis = "Direction towards main axis, -X";

// A new row plays nothing and uses the channel average; DeleteSettings relies on this to reset a
// row.
TMixerExpertRow::TMixerExpertRow() : File(NoSignalName), Channel(MixerAverageChannel) {}

namespace {

// The closing separators are removed because callers add their own "/" and RelativeSubPath looks
// for one directly behind the root.
std::string SignalRoot() {
  std::string Dir = SetupStrings.DefaultWaveSignalDir;
  while (!Dir.empty() && (Dir.back() == '/' || Dir.back() == '\\')) Dir.pop_back();
  return Dir;
}

// Stored names may use the separators of the program's older home.
std::string Slashed(std::string S) {
  std::replace(S.begin(), S.end(), '\\', '/');
  return S;
}

// The character is taken as unsigned because std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return S;
}

// Text of blanks only returns early; after that a last non-blank character is certain to exist.
std::string Trimmed(const std::string& S) {
  const auto First = S.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  return S.substr(First, S.find_last_not_of(" \t\r\n") - First + 1);
}

// Reads the number at the start of the text and ignores what follows, so "3.5 dB" gives 3.5.
// Values outside the range are clamped to its ends; text without a number, or one too large for a
// double, gives Fallback.
double Number(const std::string& Text, double Min, double Max, double Fallback) {
  try {
    size_t Used = 0;
    const double V = std::stod(Text, &Used);
    return std::clamp(V, Min, Max);
  } catch (const std::exception&) {
    return Fallback;
  }
}

// A channel text as the lists store it: a number, or 0 for "Average" and anything else.
int32_t ChannelNumber(const std::string& Text) {
  try {
    size_t Used = 0;
    const int V = std::stoi(Text, &Used);
    // The whole text has to be the number: "2" gives 2, but "2 left" gives 0.
    return Used == Text.size() ? V : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The folder of a file below the signal folder, relative and ending in "/"; empty for the signal
// folder itself or a folder outside it.
std::string RelativeSubPath(const std::string& Folder) {
  const std::string Root = SignalRoot();
  std::string F = Slashed(Folder);
  while (!F.empty() && F.back() == '/') F.pop_back();
  // With the root "/signals", "/signals/speech" gives "speech/". The test for "/" behind the root
  // keeps "/signals2/speech" out, and the size test before it keeps that index inside the string.
  if (F.size() <= Root.size() || F.compare(0, Root.size(), Root) != 0 || F[Root.size()] != '/')
    return {};
  return F.substr(Root.size() + 1) + "/";
}

}  // namespace

std::string MixerJobListFullMessage(int32_t CombNo) {
  return "JobList can only include up to " + std::to_string(MaxJobs) +
         " jobs - unable to finish the setup of Mix nuumber " + std::to_string(CombNo);
}
std::string MixerConvolutionListFullMessage(int32_t CombNo) {
  return "Convolution list can only include up to " + std::to_string(MaxConvolves) +
         " convolution - unable to finish the setup of Mix nuumber " + std::to_string(CombNo);
}
std::string MixerMixFullMessage(int32_t CombNo) {
  return "Mix can only include up to " + std::to_string(MaxCombinedEntries) +
         " convolutions - unable to finish the setup of Mix nuumber " + std::to_string(CombNo);
}

// Unused entries are passed over, so a mix without convolutions gives true. A mix number out of
// range, or a convolution without a job, gives false.
bool AllConvolvesInMixHaveOneActiveSource(int32_t CombNo) {
  if (!AuralisationLists || CombNo < 1 || CombNo > MaxCombined) return false;
  for (int32_t i = 1; i <= MaxCombinedEntries; ++i) {
    const int32_t C = AuralisationLists->GetCombinedConvolveNumber(CombNo, i);
    if (C <= 0) continue;
    const int32_t J = AuralisationLists->GetConvolveImpulseJobNo(C);
    if (J < 1 || !SourceList || SourceList->ActiveSourcesThisJob(J) != 1) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

TMixerExpert::TMixerExpert() {
  // Rows are made in list order without leaving out a source; filtering here would break the link
  // between row r and item r - 1.
  if (SourceList) {
    for (int i = 0; i < SourceList->GetCount(); ++i) {
      TMixerExpertRow R;
      R.Description = SourceList->GetPlainDescriptionString(i);
      Rows.push_back(R);
    }
    // Entry 0 is the main axis and has no source, hence the index -1. Only point sources follow,
    // so entry and item numbers differ: if items 0 and 2 are point sources and item 1 is not,
    // entries 1 and 2 hold the indices 0 and 2.
    Towards.push_back({MixerTowardsMainAxis, -1});
    for (int i = 0; i < SourceList->GetCount(); ++i)
      if (SourceList->IsAPointSource(i)) Towards.push_back({SourceList->GetShortDescriptionString(i), i});
  } else {
    Towards.push_back({MixerTowardsMainAxis, -1});
  }
  if (ReceiverList)
    for (int i = 0; i < ReceiverList->GetCount(); ++i)
      Receivers.push_back({Trimmed(ReceiverList->GetDescriptionString(i)), i});
}

// Translates the position in the choice list to a list item and then to the user number that jobs
// store. 0 means that no receiver is chosen.
int32_t TMixerExpert::ChosenReceiverNumber() const {
  if (!ReceiverList || ReceiverEntry < 0 || ReceiverEntry >= static_cast<int>(Receivers.size()))
    return 0;
  return ReceiverList->GetUserNo(Receivers[static_cast<size_t>(ReceiverEntry)].Index);
}

// 0 stands for the main axis as well as for an entry out of range.
int32_t TMixerExpert::ChosenTowardsNumber() const {
  if (!SourceList || TowardsEntry <= 0 || TowardsEntry >= static_cast<int>(Towards.size()))
    return 0;
  return SourceList->GetUserNo(Towards[static_cast<size_t>(TowardsEntry)].Index);
}

// Only rows whose source occurs in the stored mix are overwritten; the others keep what they hold.
// Changed is not touched, as loading is no edit.
void TMixerExpert::SetData(int32_t Comb) {
  CombNo = Comb;
  TAuralisationListsObject* L = AuralisationLists;
  if (!L || !SourceList || !JobList || Comb < 1 || Comb > MaxCombined) return;
  Description = L->GetCombinedDescription(Comb);
  for (int32_t i = 1; i <= MaxCombinedEntries; ++i) {
    const int32_t C = L->GetCombinedConvolveNumber(Comb, i);
    if (C <= 0) continue;
    const int32_t J = L->GetConvolveImpulseJobNo(C);
    // The row is found through the job: if its first active source is item 2, the entry fills row
    // 3. An entry without a job, or whose source has no row, is left out.
    const int First = J >= 1 ? SourceList->FirstActiveSource(J) : -1;
    if (First < 0 || First >= RowCount()) continue;
    TMixerExpertRow& R = Row(First + 1);
    R.Delay = L->GetCombinedDelay(Comb, i);
    R.SubPath = Slashed(L->GetInputSignalFilePath(C));
    R.File = L->GetInputSignalFileName(C);
    R.Channel = L->GetConvolveInputSignalSelectedChannelString(C);
    R.Calib = L->GetConvolveDoInputLevelAdjustment(C);
    R.RcdLevel = L->GetConvolveLevelAdjustment(C);
    R.MixLevel = L->GetCombinedLevel(Comb, i);
    // The maximum belongs to the current playback mode.
    R.MaxOut = L->GetConvolveMaxLevel(L->PlayBackMode(), C);
    if (ReceiverList) {
      const int Item = ReceiverList->GetItemNo(JobList->GetPointReceiverNumb(J));
      for (size_t e = 0; e < Receivers.size(); ++e)
        if (Receivers[e].Index == Item) ReceiverEntry = static_cast<int>(e);
    }
    // Receiver and direction exist once for the whole mix, so the last entry read decides them.
    // The direction falls back to the main axis for each entry, while the receiver keeps its value
    // when no choice matches.
    TowardsEntry = 0;
    const int32_t To = JobList->GetReceiverTowardsNumb(J);
    if (To != 0) {
      const int Item = SourceList->GetItemNo(To);
      // Starts at 1 to keep the main axis, with its index -1, out of the search.
      for (size_t e = 1; e < Towards.size(); ++e)
        if (Towards[e].Index == Item) TowardsEntry = static_cast<int>(e);
    }
  }
}

// ---- cells

bool TMixerExpert::Editable(int Column) {
  return Column != mcSource && Column != mcDescription && Column != mcMaxOut;
}

std::string TMixerExpert::CellText(int r, int Column) const {
  const TMixerExpertRow& R = Row(r);
  switch (Column) {
    case mcSource:
      return std::to_string(r);
    case mcDelay:
      return fmt::format("{:.2f}", R.Delay);
    case mcSubPath:
      return R.SubPath;
    case mcFile:
      return R.File;
    case mcChannel:
      return R.Channel;
    case mcCalib:
      return {};
    case mcDescription:
      return R.Description;
    case mcRcdLevel:
      return fmt::format("{:.2f}", R.RcdLevel);
    case mcMixLevel:
      return fmt::format("{:.2f}", R.MixLevel);
    case mcMaxOut:
      return fmt::format("{:.2f}", R.MaxOut);
    default:
      return {};
  }
}

// A number that cannot be read keeps the old value, since that value is passed as the fallback;
// 120 typed as a mix level becomes 99. An accepted cell counts as changed even when its value
// stays the same.
void TMixerExpert::SetCellText(int r, int Column, const std::string& Text) {
  if (r < 1 || r > RowCount() || !Editable(Column)) return;
  TMixerExpertRow& R = Row(r);
  switch (Column) {
    case mcDelay:
      R.Delay = Number(Text, -9999, 9999, R.Delay);
      break;
    case mcSubPath:
      R.SubPath = Slashed(Text);
      break;
    case mcFile:
      R.File = Text.empty() ? NoSignalName : Text;
      break;
    case mcChannel:
      // Stores the number in plain form, so "02" becomes "2"; zero, negative numbers and other
      // text become the average.
      R.Channel = ChannelNumber(Text) > 0 ? std::to_string(ChannelNumber(Text)) : MixerAverageChannel;
      break;
    case mcCalib:
      R.Calib = Text == "1" || Lower(Text) == "true";
      break;
    case mcRcdLevel:
      R.RcdLevel = Number(Text, -99, 99, R.RcdLevel);
      break;
    case mcMixLevel:
      R.MixLevel = Number(Text, -99, 99, R.MixLevel);
      break;
    default:
      break;
  }
  Changed = true;
  // Another signal file: its channels are not known, start from their average.
  if (Column == mcSubPath || Column == mcFile) R.Channel = MixerAverageChannel;
  // The maximum was read for the former settings and no longer applies; -99 marks it as not known.
  R.MaxOut = -99;
}

void TMixerExpert::ToggleCalibration(int r) {
  if (r < 1 || r > RowCount()) return;
  Row(r).Calib = !Row(r).Calib;
  Row(r).MaxOut = -99;
  Changed = true;
}

// SubPath brings its own closing "/", so none is added before the file name: "speech/" and "voice"
// give root + "/speech/voice.wav". A sub path without it would run into the name.
std::string TMixerExpert::SignalFileName(int r) const {
  const TMixerExpertRow& R = Row(r);
  return SignalRoot() + "/" + Slashed(R.SubPath) + R.File + ".wav";
}

// Decides which rows BuildMix uses. A path that cannot be examined counts as no file.
bool TMixerExpert::SignalFileExists(int r) const {
  if (Row(r).File == NoSignalName || Row(r).File.empty()) return false;
  std::error_code E;
  return std::filesystem::is_regular_file(SignalFileName(r), E);
}

// -1 covers both a missing file and one whose header cannot be read, so it must not be used as a
// length.
double TMixerExpert::SignalSeconds(int r) const {
  if (!SignalFileExists(r)) return -1;
  int32_t Channels = 0;
  float Seconds = 0;
  if (!ReadWaveFileLengthAndChannels(SignalFileName(r), Channels, Seconds)) return -1;
  return Seconds;
}

std::vector<std::string> TMixerExpert::SubPathChoices() {
  std::vector<std::string> List;
  ListSubFoldersWithFiles(SignalRoot(), ".wav", List);
  // The empty entry stands for the signal folder itself and has to be there even when that folder
  // holds no wave file.
  if (List.empty() || !List.front().empty()) List.insert(List.begin(), std::string());
  return List;
}

std::vector<std::string> TMixerExpert::FileChoices(int r) const {
  std::vector<std::string> List;
  ListFolderFilesSorted(SignalRoot() + "/" + Slashed(Row(r).SubPath), "*.wav", true, List);
  List.insert(List.begin(), NoSignalName);
  return List;
}

std::vector<std::string> TMixerExpert::ChannelChoices(int r) const {
  std::vector<std::string> List{MixerAverageChannel};
  if (!SignalFileExists(r)) return List;
  int32_t Channels = 0;
  float Seconds = 0;
  // If the header cannot be read, the average remains the only choice.
  if (!ReadWaveFileLengthAndChannels(SignalFileName(r), Channels, Seconds)) return List;
  for (int32_t c = 1; c <= Channels; ++c) List.push_back(std::to_string(c));
  return List;
}

// ---- commands

void TMixerExpert::CopyRow(int Current) { RowToCopy = Current; }

namespace {

// The cells that "Copy row" carries.
constexpr int PastedColumns[] = {mcDelay, mcSubPath, mcFile, mcChannel, mcCalib, mcRcdLevel, mcMixLevel};

// False for the source number, description and maximum, which belong to the row itself and are not
// carried over.
bool CopyCell(const TMixerExpertRow& From, TMixerExpertRow& To, int Column) {
  switch (Column) {
    case mcDelay: To.Delay = From.Delay; break;
    case mcSubPath: To.SubPath = From.SubPath; break;
    case mcFile: To.File = From.File; break;
    case mcChannel: To.Channel = From.Channel; break;
    case mcCalib: To.Calib = From.Calib; break;
    case mcRcdLevel: To.RcdLevel = From.RcdLevel; break;
    case mcMixLevel: To.MixLevel = From.MixLevel; break;
    default: return false;
  }
  To.MaxOut = -99;
  return true;
}

}  // namespace

bool TMixerExpert::PasteRow(const std::vector<int>& Selected) {
  if (RowToCopy < 1 || RowToCopy > RowCount() || Selected.empty()) return false;
  // CopyRow remembers only the row number, so the cells are taken as they are when pasting,
  // including edits made after the copy command.
  const TMixerExpertRow From = Row(RowToCopy);
  for (int r : Selected)
    if (r != RowToCopy && r >= 1 && r <= RowCount())
      for (int c : PastedColumns) CopyCell(From, Row(r), c);
  Changed = true;
  return true;
}

bool TMixerExpert::PasteColumn(const std::vector<int>& Selected, int Column) {
  if (RowToCopy < 1 || RowToCopy > RowCount() || Selected.empty()) return false;
  const TMixerExpertRow From = Row(RowToCopy);
  bool Any = false;
  // CopyCell stands before Any because || stops at the first true value; the other way round only
  // the first row would be filled.
  for (int r : Selected)
    if (r != RowToCopy && r >= 1 && r <= RowCount()) Any = CopyCell(From, Row(r), Column) || Any;
  Changed = true;
  return Any;
}

void TMixerExpert::DeleteSettings(const std::vector<int>& Selected) {
  for (int r : Selected) {
    if (r < 1 || r > RowCount()) continue;
    TMixerExpertRow Fresh;
    // The description names the source and not a setting, so it survives the reset.
    Fresh.Description = Row(r).Description;
    Row(r) = Fresh;
  }
  Changed = true;
}

void TMixerExpert::ToggleCalibrationForAll(int Current) {
  if (Current < 1 || Current > RowCount()) return;
  // The new state is the opposite of the current row's and is given to all rows, so mixed rows
  // become equal instead of each being flipped.
  const bool On = !Row(Current).Calib;
  for (TMixerExpertRow& R : Rows) R.Calib = On;
  Changed = true;
}

void TMixerExpert::SetReceiverEntry(int Entry) {
  ReceiverEntry = Entry;
  Changed = true;
  // FindJob selects jobs by receiver, so another receiver leads to other convolutions and the
  // known maxima no longer fit any row.
  for (TMixerExpertRow& R : Rows) R.MaxOut = -99;
}

void TMixerExpert::SetTowardsEntry(int Entry) {
  TowardsEntry = Entry;
  Changed = true;
  for (TMixerExpertRow& R : Rows) R.MaxOut = -99;
}

// Handles three cases: several files for one row, one file for all selected rows, and several
// files for several rows. Rows outside the table are ignored.
bool TMixerExpert::AssignSignals(const std::vector<int>& Selected,
                                 const std::vector<std::string>& Files) {
  if (Selected.empty() || Files.empty()) return false;
  Changed = true;
  auto Assign = [&](int r, const std::string& File) {
    if (r < 1 || r > RowCount()) return;
    const std::filesystem::path P(Slashed(File));
    TMixerExpertRow& R = Row(r);
    R.SubPath = RelativeSubPath(P.parent_path().string());
    // The extension is dropped because SignalFileName adds ".wav" again.
    R.File = P.stem().string();
    R.Channel = MixerAverageChannel;
    R.MaxOut = -99;
  };
  // With five rows, four files dropped on row 3 fill rows 3 to 5 and the fourth file is left over.
  if (Selected.size() == 1 && Files.size() > 1) {
    // One row: the files go to it and the rows below, as far as the grid reaches.
    for (size_t i = 0; i < Files.size() && Selected[0] + static_cast<int>(i) <= RowCount(); ++i)
      Assign(Selected[0] + static_cast<int>(i), Files[i]);
  } else if (Files.size() == 1) {
    for (int r : Selected) Assign(r, Files[0]);
  } else {
    // Sorted so that the files go from top to bottom whatever the order of selection: rows 5 and 2
    // with files a, b and c give a to row 2 and b to row 5. This local Rows hides the member,
    // which Assign still reaches through Row().
    std::vector<int> Rows(Selected);
    std::sort(Rows.begin(), Rows.end());
    for (size_t i = 0; i < Rows.size() && i < Files.size(); ++i) Assign(Rows[i], Files[i]);
  }
  return true;
}

void TMixerExpert::PairWithFolder(const std::string& Folder) {
  const std::string Sub = RelativeSubPath(Folder);
  std::vector<std::string> Names;
  ListFolderFiles(Folder, "*.wav", true, true, Names);
  for (TMixerExpertRow& R : Rows) {
    // Names are compared without case, as the program always did; the file keeps its spelling
    // so that it is found again on a file system that tells case apart.
    const auto It = std::find_if(Names.begin(), Names.end(), [&](const std::string& N) {
      return Lower(N) == Lower(R.Description);
    });
    // A source without a description is never paired.
    if (It == Names.end() || R.Description.empty()) continue;
    // A row that already has this file keeps its channel and maximum, and does not count as
    // changed.
    if (Lower(R.SubPath) == Lower(Sub) && Lower(R.File) == Lower(*It)) continue;
    R.SubPath = Sub;
    R.File = *It;
    R.Channel = MixerAverageChannel;
    R.MaxOut = -99;
    Changed = true;
  }
}

std::string TMixerExpert::LinkSignalFilesToSources() {
  // Checked for all rows before anything is written, so a refusal changes nothing. Rows without a
  // signal may have another sub path.
  for (int r = 2; r <= RowCount(); ++r)
    if (Row(r).SubPath != Row(1).SubPath && Row(r).File != NoSignalName)
      return "Can only link wave files to sources when all selected wave files are located in the "
             "same directory (Signal Sub Path).";
  for (int r = 1; r <= RowCount(); ++r) {
    Row(r).Description = Row(r).File;
    // Changes the shared source list too, at item r - 1. PairWithFolder can then find the files
    // again by these descriptions.
    if (SourceList) SourceList->SetDescription(r - 1, Row(r).File);
  }
  if (SourceList) SourceList->Save();
  return {};
}

TMixerViewSelection TMixerExpert::RowInView(int r) const {
  TMixerViewSelection V;
  if (SourceList && r >= 1 && r <= RowCount()) V.Source = SourceList->GetUserNo(r - 1);
  // The view gets -1 for the main axis, where the jobs use 0.
  V.Towards = TowardsEntry == 0 ? -1 : ChosenTowardsNumber();
  V.Receiver = ChosenReceiverNumber();
  return V;
}

std::string TMixerExpert::CloseQuestion() const {
  int WithFile = 0, Calibrated = 0;
  for (const TMixerExpertRow& R : Rows) {
    // A calibrated row without a file plays nothing: it is no calibrated file.
    const bool HasFile = !R.File.empty() && R.File != NoSignalName;
    if (HasFile) ++WithFile;
    if (R.Calib && HasFile) ++Calibrated;
  }
  std::string Note;
  // The note is left out only when every selected file is calibrated: 3 of 3 gives none, while 2
  // of 3 and 0 of 0 do.
  if (Calibrated == 0 || Calibrated != WithFile)
    Note = "\n\r\n\rCALIBRATION applied to " + std::to_string(Calibrated) + " of " +
           std::to_string(WithFile) + " selected files!";
  auto Entry = [](const std::vector<TMixerChoice>& Choices, int e) {
    return e >= 0 && e < static_cast<int>(Choices.size()) ? Choices[static_cast<size_t>(e)].Text
                                                          : std::string();
  };
  return "Save auralisation mix ?\n\r\n\rThis may create many jobs and convolutions in the job "
         "list (cancel to to correct e.g position or orientation)!\n\r\n\r  Mix description:  " +
         Description + "\n\r" + "  Receiver:  " + Entry(Receivers, ReceiverEntry) + "\n\r" +
         "  Receiver looking at:  " + Entry(Towards, TowardsEntry) + Note;
}

// ---- building the mix

int32_t TMixerExpert::FindJob(int S) {
  // The first pass looks for a job with this direction in which S is the only active source. It
  // must have the chosen receiver, or none yet, in which case the receiver is set. Searching all
  // jobs this way before claiming one avoids duplicates when a mix is built again. 0 means that no
  // job is left.
  const int32_t Towards = ChosenTowardsNumber(), Receiver = ChosenReceiverNumber();
  for (int32_t J = 1; J <= MaxJobs; ++J) {
    if (JobList->GetReceiverTowardsNumb(J) != Towards) continue;
    if (!SourceList->ThisIsTheOnlyActiveSource(J, S)) continue;
    const int32_t P = JobList->GetPointReceiverNumb(J);
    if (P == Receiver) return J;
    if (P == 0 && JobList->SetPointReceiver(J, Receiver)) return J;
  }
  for (int32_t J = 1; J <= MaxJobs; ++J) {
    const bool Unused = SourceList->ActiveSourcesThisJob(J) == 0;
    // A job without receiver, multi or grid calculation also counts as free when its only active
    // source is the one at its own position, such as item 2 in job 3. The count is tested first so
    // that J - 1 is a valid item.
    const bool Untouched = JobList->GetPointReceiverNumb(J) == 0 && !JobList->GetMultiOn(J) &&
                           !JobList->GetGridOn(J) && J - 1 < SourceList->GetCount() &&
                           SourceList->ThisIsTheOnlyActiveSource(J, J - 1);
    if (!Unused && !Untouched) continue;
    // The receiver comes first because setting it can fail; the job then keeps its description,
    // direction and sources, and the search goes on.
    if (!JobList->SetPointReceiver(J, Receiver)) continue;
    JobList->SetJobDescr(J, SourceList->GetPlainDescriptionString(S) + " - R#" +
                                std::to_string(Receiver));
    JobList->SetReceiverTowardsNumb(J, Towards);
    SourceList->MakeThisOnlyActiveSource(J, S);
    return J;
  }
  return 0;
}

int32_t TMixerExpert::FindConvolution(int r, int32_t Job) const {
  const TAuralisationListsObject& L = *AuralisationLists;
  const TMixerExpertRow& R = Row(r);
  // Both names are compared with "/" as separator, so an entry stored with backslashes is still
  // found.
  const std::string Name = Slashed(R.SubPath + R.File);
  const int32_t Channel = ChannelNumber(R.Channel);
  for (int32_t i = 1; i <= MaxConvolves; ++i) {
    // Signal, channel, job and calibration have to agree. The recording level is not compared;
    // BuildMix writes the row's level to the convolution returned.
    const TConvolvesRec& C = L.ConvolvesArray[i];
    if (Slashed(C.InputSignalFileName) == Name && C.SelectedChannel == Channel &&
        C.BRIRNo == Job && C.DoInputCalibration == R.Calib)
      return i;
  }
  for (int32_t i = 1; i <= MaxConvolves; ++i)
    if (L.GetInputSignalFileName(i) == NoSignalName || L.ConvolvesArray[i].BRIRNo == 0) return i;
  return 0;
}

// Returns an empty text on success. An error return in the loop skips the saves at the end, but
// what was already set in the lists stays in memory.
std::string TMixerExpert::BuildMix() {
  TAuralisationListsObject* L = AuralisationLists;
  if (!L || !SourceList || !JobList || CombNo < 1 || CombNo > MaxCombined)
    return "No room is assigned - the mix cannot be set up.";
  L->SetCombinedDescription(CombNo, Description);
  // All entries are emptied first, so that entries of the former mix do not remain behind the new
  // ones.
  for (int32_t i = 1; i <= MaxCombinedEntries; ++i)
    L->SetCombinedConvolveNumberString(CombNo, i, NoSignalName);
  int32_t Entry = 0;
  for (int r = 1; r <= RowCount(); ++r) {
    // Rows without an existing file take no entry, and the entries stay consecutive: signals in
    // rows 1 and 4 become entries 1 and 2.
    if (!SignalFileExists(r)) continue;
    // A room with more sources than a mix has entries: stop before writing past its end.
    if (Entry >= MaxCombinedEntries) return MixerMixFullMessage(CombNo);
    const int32_t Job = FindJob(r - 1);
    if (Job == 0) return MixerJobListFullMessage(CombNo);
    const int32_t C = FindConvolution(r, Job);
    if (C == 0) return MixerConvolutionListFullMessage(CombNo);
    const TMixerExpertRow& R = Row(r);
    // The slot is filled before the next row searches; otherwise FindConvolution would see it as
    // free and return it again.
    L->SetInputSignalFilePath(C, R.SubPath);
    L->SetInputSignalFileName(C, R.File);
    L->SetConvolveInputSignalChannel(C, R.Channel);
    L->SetConvolveBRIRNo(C, std::to_string(Job));
    L->SetConvolveLevelAdjustment(C, static_cast<float>(R.RcdLevel));
    L->SetConvolveDoInputLevelAdjustment(C, R.Calib);
    ++Entry;
    L->SetCombinedConvolveNumberString(CombNo, Entry, std::to_string(C));
    L->SetCombinedDelay(CombNo, Entry, static_cast<float>(R.Delay));
    L->SetCombinedLevel(CombNo, Entry, static_cast<float>(R.MixLevel));
  }
  for (int32_t i = std::min(RowCount(), MaxCombinedEntries) + 1; i <= MaxCombinedEntries; ++i)
    L->SetCombinedConvolveNumberString(CombNo, i, NoSignalName);
  // Sources and jobs are saved as well because FindJob may have changed both, and the convolutions
  // refer to jobs by number.
  SourceList->Save();
  JobList->SaveFile();
  L->SaveFile();
  return {};
}

}  // namespace telvo
