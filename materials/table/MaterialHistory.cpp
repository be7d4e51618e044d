/*
 * Keeps the room's earlier material files usable: they are listed, dated, swapped back in or
 * erased. Load builds Entries from the list file; Restore and Delete take an index into that
 * vector, so an index is good only until the vector next changes. Both change the files on disk at
 * once but alter descriptions and entries in memory only, so Save must follow to bring the list
 * file into line. The date helpers work in local time, and the small file and text helpers report
 * failure by returning false.
 */
#include "materials/table/MaterialHistory.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "materials/RoomMaterialFile.h"
#include "materials/RoomMaterials.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

using Clock = std::chrono::system_clock;

std::tm LocalTime(Clock::time_point T) {
  const std::time_t Seconds = Clock::to_time_t(T);
  std::tm Tm{};
  localtime_r(&Seconds, &Tm);
  return Tm;
}

// Days since the epoch of the local calendar date.
std::chrono::sys_days LocalDate(Clock::time_point T) {
  // The C calendar fields count years from 1900 and months from 0, hence the two offsets. Dropping
  // the time of day makes 23:50 and 00:10 the next morning one day apart, although only 20 minutes
  // passed.
  const std::tm Tm = LocalTime(T);
  return std::chrono::sys_days(std::chrono::year(Tm.tm_year + 1900) /
                               std::chrono::month(static_cast<unsigned>(Tm.tm_mon + 1)) /
                               std::chrono::day(static_cast<unsigned>(Tm.tm_mday)));
}

std::string HistoryPath(int32_t Number) {
  return platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::MatHistory, Number));
}

// Binary mode keeps CR LF and all other bytes as stored, which Restore needs because it writes the
// same bytes into another file. Bytes stays untouched when the file can't be opened.
bool ReadWhole(const std::string& Path, std::string& Bytes) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) return false;
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

bool IsSeparator(const std::string& Line, size_t I, size_t& Width) {
  Width = Line[I] == '\t' || Line[I] == ' ' ? 1 : (Line.compare(I, 2, "\xC2\xA0") == 0 ? 2 : 0);
  return Width > 0;
}

// The first word of the line as a whole number, and what follows the delimiter after it.
bool SplitListLine(const std::string& Line, int32_t& Number, std::string& Description) {
  size_t W = 0, Start = 0;
  while (Start < Line.size() && IsSeparator(Line, Start, W)) Start += W;
  size_t End = Start;
  while (End < Line.size() && !IsSeparator(Line, End, W)) ++End;
  if (End == Start) return false;
  // The number must fill the whole word: "12a", "+5" and values beyond 32 bits are refused.
  const auto [Ptr, Ec] = std::from_chars(Line.data() + Start, Line.data() + End, Number);
  if (Ec != std::errc() || Ptr != Line.data() + End) return false;
  // W still holds the width of the separator that ended the word, and just that one is dropped:
  // two spaces after the number leave one in front of the description.
  Description = End < Line.size() ? Line.substr(End + W) : std::string();
  return true;
}

void Fail(int32_t Number, const std::string& Step, const std::string& Outcome) {
  ShowMessageDlg("Material history file " + std::to_string(Number) + " could not be restored: " + Step +
                     " failed.\r\n" + Outcome,
                 TMsgDlgType::mtError, mbOK);
}

}  // namespace

std::string HistoryDateTimeText(Clock::time_point Time) {
  const std::tm Tm = LocalTime(Time);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday,
                     Tm.tm_hour, Tm.tm_min, Tm.tm_sec);
}

std::string HistoryDayNote(Clock::time_point Time, Clock::time_point Now) {
  static const char* const Weekdays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
  const std::chrono::sys_days Date = LocalDate(Time);
  const auto Days = (LocalDate(Now) - Date).count();
  if (Days == 0) return " (today)";
  if (Days == 1) return " (yesterday)";
  if (Days > 7) return {};
  // A file from exactly 7 days back gets the same weekday name as today. The ISO number runs from
  // 1 for Monday to 7 for Sunday, so subtracting 1 gives the index.
  return std::string(" (") + Weekdays[std::chrono::weekday(Date).iso_encoding() - 1] + ")";
}

void TMaterialHistory::Load() {
  Entries.clear();
  const std::string ListName = platform::ResolveFileName(RoomFileNameOfKind(TFiles::MatHistoryList, 0));
  std::string Bytes;
  if (!ReadWhole(ListName, Bytes)) return;
  std::vector<std::string> Lines = SplitLines(platform::TextFileBytesToUtf8(Bytes));
  // Sorting the text first gives files with equal times a fixed order, which the stable sort below
  // then keeps whatever the order in the list file.
  std::sort(Lines.begin(), Lines.end());
  for (const std::string& Line : Lines) {
    TMaterialHistoryEntry E;
    if (!SplitListLine(Line, E.Number, E.Description) || !FileOfKindExists(TFiles::MatHistory, E.Number))
      continue;
    E.Time = FileDateTime(platform::ResolveFileName(RoomFileNameOfKind(TFiles::MatHistory, E.Number)));
    Entries.push_back(std::move(E));
  }
  std::stable_sort(Entries.begin(), Entries.end(),
                   [](const TMaterialHistoryEntry& A, const TMaterialHistoryEntry& B) { return A.Time < B.Time; });
}

TRestoreResult TMaterialHistory::Restore(int Row, std::string& CurrentDescription) {
  if (Row < 0 || Row >= static_cast<int>(Entries.size())) return TRestoreResult::Declined;
  // E refers into Entries, so it must not be used once the row is erased further down.
  TMaterialHistoryEntry& E = Entries[static_cast<size_t>(Row)];
  const int32_t n = E.Number;
  if (!FileOfKindExists(TFiles::MatHistory, n)) {
    ShowMessageDlg("Material history file " + std::to_string(n) + " was not found!", TMsgDlgType::mtError, mbOK);
    return TRestoreResult::Missing;
  }
  const char Question[] = "Restore old MAT-file ?";
  const int Answer = SourceList != nullptr
                         ? SourceList->ConfirmOverwriteCalcAndResultFiles(
                               SourceCalculationFileKinds + JobResultFileKinds, 0, Question,
                               TconfOvrWriteFiles::confOnFileErase)
                         : mrYes;
  if (Answer != mrYes) return TRestoreResult::Declined;

  // The swap keeps every file until its replacement is in place: the material file and the
  // history copy are replaced atomically, the old material file kept in a backup meanwhile.
  const std::string MatName = platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::Mat, 0));
  const std::string HistName = HistoryPath(n);
  const std::string Backup = platform::ResolveFileNameForWriting(RoomBaseName + ".TempMatBackup");
  // Chooses between two forms of the restore: a swap when a material file exists, or a move out of
  // the history when there is none.
  const bool HadMat = FileOfKindExists(TFiles::Mat, 0);
  const std::string Unchanged = "The material file and the history file are as they were.";
  std::string OldMat, History, Error;
  // The old contents are held twice: in memory, to be written into the history file, and on disk,
  // as a copy that outlives this call if they can't be put back.
  if (HadMat && (!ReadWhole(MatName, OldMat) || !CopyFileReplacing(MatName, Backup))) {
    Fail(n, "Copying the material file to " + Backup, Unchanged);
    return TRestoreResult::Failed;
  }
  if (!ReadWhole(HistName, History)) {
    EraseFileQuiet(Backup);
    Fail(n, "Reading the history file", Unchanged);
    return TRestoreResult::Failed;
  }
  // The history file is changed only after this write has succeeded, so a failure here needs no
  // undoing beyond removing the backup.
  if (ReplaceFileAtomically(MatName, History, Error) != TReplaceFileResult::Replaced) {
    EraseFileQuiet(Backup);
    Fail(n, "Writing the material file (" + Error + ")", Unchanged);
    return TRestoreResult::Failed;
  }
  const bool HistoryDone = HadMat ? ReplaceFileAtomically(HistName, OldMat, Error) == TReplaceFileResult::Replaced
                                  : EraseFileOfKind(TFiles::MatHistory, n);
  if (!HistoryDone) {
    std::string PutBack;
    // Undoes the first write: the new material file is erased if there was none before, else the
    // old contents return. The backup may go only when this works, as otherwise the message points
    // the user to it.
    if (!HadMat ? EraseFileQuiet(MatName)
                : ReplaceFileAtomically(MatName, OldMat, PutBack) == TReplaceFileResult::Replaced) {
      EraseFileQuiet(Backup);
      Fail(n, "Writing the history file (" + Error + ")", Unchanged);
    } else {
      Fail(n, "Writing the history file (" + Error + ")",
           "The previous material file could not be put back; it is kept as " + Backup + ".");
    }
    return TRestoreResult::Failed;
  }
  EraseFileQuiet(Backup);
  std::swap(E.Description, CurrentDescription);
  // The history file was erased rather than refilled, so its entry goes too and later rows move up
  // by one.
  if (!HadMat) Entries.erase(Entries.begin() + Row);
  AssignRoomMaterials(true);
  return TRestoreResult::Restored;
}

bool TMaterialHistory::Delete(int Row) {
  if (Row < 0 || Row >= static_cast<int>(Entries.size())) return false;
  const TMaterialHistoryEntry& E = Entries[static_cast<size_t>(Row)];
  std::string Question = "Delete material #" + std::to_string(Row + 1);
  if (!E.Description.empty()) Question += ": " + E.Description;
  if (ShowMessageDlg(Question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return false;
  EraseRoomFilesThroughEraser(SetOfTFiles{TFiles::MatHistory}, E.Number);
  // Success is judged by whether the file is still there, so an entry is never dropped while its
  // file remains.
  if (FileOfKindExists(TFiles::MatHistory, E.Number)) {
    ShowMessageDlg("Material history file " + std::to_string(E.Number) + " could not be erased!",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  Entries.erase(Entries.begin() + Row);
  return true;
}

void TMaterialHistory::Save() const {
  const std::string ListName =
      platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::MatHistoryList, 0));
  if (Entries.empty()) {
    if (FileOfKindExists(TFiles::MatHistoryList, 0))
      EraseRoomFilesThroughEraser(SetOfTFiles{TFiles::MatHistoryList}, 0);
    return;
  }
  // The tab written below is one of the separators SplitListLine accepts, so Load gets number and
  // description back.
  std::string Text = "\xEF\xBB\xBF";
  for (const TMaterialHistoryEntry& E : Entries) Text += std::to_string(E.Number) + "\t" + E.Description + "\r\n";
  std::string Error;
  if (ReplaceFileAtomically(ListName, Text, Error) != TReplaceFileResult::Replaced)
    ShowMessageDlg("The list of material history files could not be written: " + Error, TMsgDlgType::mtError,
                   mbOK);
}

}  // namespace telvo
