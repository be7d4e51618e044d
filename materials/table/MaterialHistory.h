#pragma once
// The archive of earlier material lists of the room, without its dialog: the history copies of
// the room material file (kind MatHistory 1..10) with their descriptions from the history list
// (kind MatHistoryList), their dates, renaming and deleting them, and restoring one as the
// room's material file by swapping it with the current one.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

struct TMaterialHistoryEntry {
  int32_t Number = 0;  // the history file's number
  std::string Description;
  std::chrono::system_clock::time_point Time;
};

// The date and time as "yyyy-mm-dd hh:mm:ss" in local time.
std::string HistoryDateTimeText(std::chrono::system_clock::time_point Time);
// " (today)", " (yesterday)", " (Monday)" .. " (Sunday)" up to 7 days back, else empty;
// calendar days in local time.
std::string HistoryDayNote(std::chrono::system_clock::time_point Time,
                           std::chrono::system_clock::time_point Now);

enum class TRestoreResult { Restored, Declined, Missing, Failed };

class TMaterialHistory {
 public:
  // Reads the list: lines whose first word is not a whole number, or whose history file is
  // missing, are dropped. Entries are ordered by the files' times, oldest first.
  void Load();
  std::vector<TMaterialHistoryEntry> Entries;

  // Swaps history copy Row with the room's material file after the question about the results
  // it makes stale; the descriptions of the copy and CurrentDescription swap too, and the room
  // model loads the restored file. Every step is checked: on a failure nothing is lost (the
  // files are as they were), the message says which step failed and the result is Failed.
  // A missing history file gives its message and Missing; a declined question Declined.
  TRestoreResult Restore(int Row, std::string& CurrentDescription);
  // Erases history copy Row after asking; True when it went (and its entry with it).
  bool Delete(int Row);
  // Rewrites the list from the entries (UTF-8 with a byte-order mark, CR LF), or erases it when
  // there are none.
  void Save() const;
};

}  // namespace telvo
