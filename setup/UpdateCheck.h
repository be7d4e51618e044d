#pragma once
// The check for service releases of the running major version. The update server holds a short
// control text of ours (the newest version and the page that offers it); a small state file in
// the common data folder remembers the newest version seen and when to look again, so that the
// quiet check at start-up runs at most once per interval. Nothing is downloaded or run: a user who
// accepts the offer gets the page in the browser. The fetch runs off the window's thread; what
// follows it (the state, the offer) runs on it through the host's callbacks.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telvo {

// Date-times as days since 30 December 1899 (the state file's form), local time.
double DateTimeNow();
// Midnight of the day of T.
double DateOf(double T);

struct TUpdateState {
  std::string Version;        // at most 20 single-byte characters
  double LastCheck = 0;       // the last check that found a version
  uint16_t IntervalDays = 1;  // days between quiet checks
  double NextCheck = 0;       // before it a quiet check does nothing
};
constexpr size_t UpdateStateRecordSize = 39;
std::array<uint8_t, UpdateStateRecordSize> UpdateStateToBytes(const TUpdateState& S);
TUpdateState UpdateStateFromBytes(const std::array<uint8_t, UpdateStateRecordSize>& B);

// GetCommonDataFolder() + "/Telvo" + the version with two decimals + "Tuvan.UpdateInfo".
std::string UpdateStateFileName();
// False when the file is missing, is not exactly one record (such a file is not trusted and
// gets a fresh state), or holds the version "0"; else True with State read.
bool ReadUpdateState(TUpdateState& State);
// Creates or replaces the file with the one record; False when it cannot be written.
bool WriteUpdateState(const TUpdateState& State);

// The "Check every" choices of the set-up dialog ("Day", "Week", "Month", "Never") as interval
// days and back (an unknown interval shows as "Week"). "Never" is an interval longer than any
// program's life.
uint16_t CheckEveryDays(int Index);
int CheckEveryIndex(uint16_t Days);

std::vector<std::string> SplitVersionText(const std::string& Text);
// The running program's version with two decimals and a point: 17.10 gives "17", "10".
std::vector<std::string> ProgramVersionParts();
// Found is a later service release of Own's major version: Found has two parts at least, the same
// non-empty first part, and a larger second part. Raises std::invalid_argument (or out_of_range)
// when a compared part is no whole number.
bool IsNewerServiceRelease(const std::vector<std::string>& Found,
                           const std::vector<std::string>& Own);

// The base address of the update server (a setting; empty: no check is made).
void SetUpdateServerAddress(const std::string& Url);
const std::string& UpdateServerAddress();
// Base + "/updates/update_files" + major + "/TelvoTuvan/TelvoTuvan.INF"; empty without a base.
std::string UpdateControlFileAddress();

// What the control text says. It is lines "Version=<a.b.c.d>" and "Page=<http(s) address>";
// other lines are ignored.
struct TUpdateControl {
  bool Connected = false;  // the text was fetched and holds a version
  std::string NewVersion;  // the newest version on the server
  std::string Page;        // where the user gets it
  std::string CurrentVersion;
  bool NewVersionAvailable = false;  // NewVersion is later than the running program's
};
TUpdateControl ParseUpdateControl(const std::string& Text);
// Compares dotted version texts part by part as numbers (missing parts count as 0); <0, 0, >0.
int CompareVersionTexts(const std::string& A, const std::string& B);

// What the check needs of the program.
struct TUpdateCheckHost {
  std::function<void()> ShowUpdateAvailable;
  // The running instances of the program, this one included.
  std::function<int()> CountInstances;
  // The offer; only made when fewer than two instances run.
  std::function<void(const TUpdateControl&)> ShowUpdateNotice;
  // Whether the user dismissed update notifications (the set-up's DontShowUpdates).
  std::function<bool()> NotificationsDismissed;
  std::function<double()> Now = DateTimeNow;
};

// Fetches the control text (off the window's thread: it may take the HTTP timeout).
TUpdateControl FetchUpdateControl();
// What follows the fetch, on the window's thread. Without a connection an interactive check
// says "Unable to connect to internet - cannot perform update!"; a quiet one stays silent, as it
// does on any error.
void FinishUpdateCheck(bool Interactive, const TUpdateControl& Control, TUpdateCheckHost& Host);

// The offer to the user, by the situation (N: the program's major version).
std::string UpdateNoticeText(int N, bool RunsActive, bool OtherInstances);
inline constexpr char UnableToConnectUpdateText[] =
    "Unable to connect to internet - cannot perform update!";

}  // namespace telvo
