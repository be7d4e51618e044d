#pragma once
// The mixer expert: one mix of the auralisation lists set up from a table with one row per source
// of the room. For a chosen receiver and listening direction each source gets a dry signal file,
// a channel, a calibration flag, a recording level, a delay and a level in the mix. Building the
// mix creates or reuses one job per source with a signal (that source alone active), one
// convolution row per source and the mix's entries, all through the setters of the job list,
// the source list and the auralisation lists, so that changed rows lose their stale results.
//
// Works on the room's globals (SourceList, ReceiverList, JobList, AuralisationLists). The window
// only shows the rows and forwards the user's edits.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

enum TMixerColumn : int {
  mcSource = 0,
  mcDelay,
  mcSubPath,
  mcFile,
  mcChannel,
  mcCalib,
  mcDescription,
  mcRcdLevel,
  mcMixLevel,
  mcMaxOut,
  MixerColumnCount
};
extern const std::array<const char*, MixerColumnCount> MixerExpertHeaders;
extern const char* const MixerAverageChannel;  // "Average"
extern const char* const MixerTowardsMainAxis;  // "Direction towards main axis, -X"

struct TMixerExpertRow {
  double Delay = 0;     // s
  std::string SubPath;  // below the signal folder, ending in "/"; empty for the folder itself
  std::string File;     // without ".wav"; NoSignalName for none
  std::string Channel;  // MixerAverageChannel or a channel number from 1
  bool Calib = false;
  std::string Description;  // the source's plain description
  double RcdLevel = 0;      // dB
  double MixLevel = 0;      // dB
  double MaxOut = -99;      // dB
  TMixerExpertRow();
};

// An entry of the receiver or looking-at choice: its text and list index (-1 for -X).
struct TMixerChoice {
  std::string Text;
  int Index = 0;
};

// What the 3-D view shows for a row: user numbers of the source, the looking-at source (-1 for
// the -X direction) and the receiver.
struct TMixerViewSelection {
  int32_t Source = 0, Towards = -1, Receiver = 0;
};

// Every entry of the mix that holds a convolution belongs to a job with exactly one active
// source; an empty mix too.
bool AllConvolvesInMixHaveOneActiveSource(int32_t CombNo);

class TMixerExpert {
 public:
  // Rows and choices from the room's lists; receiver and looking-at at their first entries.
  TMixerExpert();

  // Loads mix CombNo (1..50) into the rows and the two choices.
  void SetData(int32_t CombNo);

  int32_t CombNo = 0;
  std::string Description;
  bool Changed = false;
  int RowToCopy = -1;
  std::vector<TMixerExpertRow> Rows;  // grid row r is Rows[r - 1]
  std::vector<TMixerChoice> Receivers, Towards;
  int ReceiverEntry = 0, TowardsEntry = 0;

  int RowCount() const { return static_cast<int>(Rows.size()); }
  TMixerExpertRow& Row(int r) { return Rows.at(static_cast<size_t>(r - 1)); }
  const TMixerExpertRow& Row(int r) const { return Rows.at(static_cast<size_t>(r - 1)); }

  // ---- cells
  static bool Editable(int Column);
  std::string CellText(int r, int Column) const;
  // An edit of a cell that ended: the value from Text, then the rules of an ended edit.
  void SetCellText(int r, int Column, const std::string& Text);
  void ToggleCalibration(int r);
  // The row's signal file (the signal folder, the sub path, the name and ".wav"), whether it
  // exists and its length in seconds (-1 when its header cannot be read).
  std::string SignalFileName(int r) const;
  bool SignalFileExists(int r) const;
  double SignalSeconds(int r) const;
  // The editor choices of a row's sub path, file and channel cells.
  static std::vector<std::string> SubPathChoices();
  std::vector<std::string> FileChoices(int r) const;
  std::vector<std::string> ChannelChoices(int r) const;

  // ---- commands (Selected: grid rows from 1)
  void CopyRow(int Current);
  bool PasteRow(const std::vector<int>& Selected);
  bool PasteColumn(const std::vector<int>& Selected, int Column);
  void DeleteSettings(const std::vector<int>& Selected);
  void ToggleCalibrationForAll(int Current);
  void SetReceiverEntry(int Entry);
  void SetTowardsEntry(int Entry);
  // "Select multiple signals": Files are full names of wave files inside the signal folder, in
  // the order they were selected. False when nothing was assigned.
  bool AssignSignals(const std::vector<int>& Selected, const std::vector<std::string>& Files);
  // "Pair sources with signal files" with the chosen folder.
  void PairWithFolder(const std::string& Folder);
  // "Link signal files to sources": an error text when the rows' files lie in more than one
  // folder (nothing changes); else the descriptions change and the source list is saved.
  std::string LinkSignalFilesToSources();

  TMixerViewSelection RowInView(int r) const;
  // The question asked on closing with changes.
  std::string CloseQuestion() const;
  // Builds the mix (the window has closed with Yes). Empty on success; else the message that
  // stopped it (the rows before stay in the lists, unsaved).
  std::string BuildMix();

 private:
  int32_t ChosenReceiverNumber() const;
  int32_t ChosenTowardsNumber() const;  // 0 for -X
  int32_t FindJob(int SourceIndex);
  int32_t FindConvolution(int r, int32_t Job) const;
};

// The messages that stop a build.
std::string MixerJobListFullMessage(int32_t CombNo);
std::string MixerConvolutionListFullMessage(int32_t CombNo);
std::string MixerMixFullMessage(int32_t CombNo);

}  // namespace telvo
