/*
 * Decides whether a newer service release exists and whether the user hears of it.
 * FetchUpdateControl gets the control text and ParseUpdateControl turns it into a TUpdateControl,
 * which the caller hands to FinishUpdateCheck; that one reads the state file, compares versions,
 * writes the next due time and calls the host. The two steps share no data beyond that struct, so
 * the fetch can run on another thread. SetUpdateServerAddress has to come before the fetch, since
 * an empty address ends it without a request.
 */
#include "setup/UpdateCheck.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "core/TextHelpers.h"
#include "platform/Http.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace fs = std::filesystem;

// The whole part counts days from the epoch and the fraction is the local time of day: 1 January
// 1900 at 06:00 gives 2.25. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
double DateTimeNow() {
  const std::time_t T = std::time(nullptr);
  std::tm L{};
  localtime_r(&T, &L);
  using namespace std::chrono;
  const sys_days Day = year{L.tm_year + 1900} / month{static_cast<unsigned>(L.tm_mon + 1)} /
                       day{static_cast<unsigned>(L.tm_mday)};
  const sys_days Epoch = year{1899} / December / day{30};
  return static_cast<double>((Day - Epoch).count()) +
         (L.tm_hour * 3600.0 + L.tm_min * 60.0 + L.tm_sec) / 86400.0;
}

double DateOf(double T) { return std::floor(T); }

namespace {

// Writes the bits of V lowest byte first by shifting, so the file has the same bytes whatever the
// byte order of the machine; GetDouble is its exact reverse.
void PutDouble(uint8_t* At, double V) {
  uint64_t Bits = 0;
  std::memcpy(&Bits, &V, 8);
  for (int I = 0; I < 8; ++I) At[I] = static_cast<uint8_t>(Bits >> (8 * I));
}

double GetDouble(const uint8_t* At) {
  uint64_t Bits = 0;
  for (int I = 0; I < 8; ++I) Bits |= static_cast<uint64_t>(At[I]) << (8 * I);
  double V = 0;
  std::memcpy(&V, &Bits, 8);
  return V;
}

std::string& TheUpdateServerAddress() {
  static std::string Address;
  return Address;
}

std::string Trimmed(std::string S) {
  while (!S.empty() && (S.back() == '\r' || S.back() == ' ' || S.back() == '\t')) S.pop_back();
  size_t I = 0;
  while (I < S.size() && (S[I] == ' ' || S[I] == '\t')) ++I;
  return S.substr(I);
}

}  // namespace

// Byte 0 holds the length, 1 to 20 the version characters, 21 to 28 LastCheck, 29 and 30
// IntervalDays with the low byte first, 31 to 38 NextCheck. An interval of 300 is stored as 44, 1.
// Longer versions are cut to 20 characters, and unused places stay zero because B starts zeroed.
std::array<uint8_t, UpdateStateRecordSize> UpdateStateToBytes(const TUpdateState& S) {
  std::array<uint8_t, UpdateStateRecordSize> B{};
  const size_t N = std::min<size_t>(S.Version.size(), 20);
  B[0] = static_cast<uint8_t>(N);
  std::memcpy(B.data() + 1, S.Version.data(), N);
  PutDouble(B.data() + 21, S.LastCheck);
  B[29] = static_cast<uint8_t>(S.IntervalDays & 0xFF);
  B[30] = static_cast<uint8_t>(S.IntervalDays >> 8);
  PutDouble(B.data() + 31, S.NextCheck);
  return B;
}

TUpdateState UpdateStateFromBytes(const std::array<uint8_t, UpdateStateRecordSize>& B) {
  TUpdateState S;
  // A damaged length byte can be as high as 255, so it is limited to the 20 characters the field
  // has.
  const size_t N = std::min<size_t>(B[0], 20);
  S.Version.assign(reinterpret_cast<const char*>(B.data() + 1), N);
  S.LastCheck = GetDouble(B.data() + 21);
  S.IntervalDays = static_cast<uint16_t>(B[29] | (B[30] << 8));
  S.NextCheck = GetDouble(B.data() + 31);
  return S;
}

std::string UpdateStateFileName() {
  return GetCommonDataFolder() + "/Telvo" + FloatToStrFixed(2, ProgramVersion) + "Tuvan" +
         ".UpdateInfo";
}

bool ReadUpdateState(TUpdateState& State) {
  const std::string Name = UpdateStateFileName();
  std::error_code Ec;
  if (!fs::is_regular_file(Name, Ec)) return false;
  std::ifstream In(Name, std::ios::binary);
  const std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  // Anything but one record is not trusted: the check writes a fresh state.
  if (!In.good() && !In.eof()) return false;
  if (Bytes.size() != UpdateStateRecordSize) return false;
  std::array<uint8_t, UpdateStateRecordSize> B{};
  std::memcpy(B.data(), Bytes.data(), B.size());
  // State is already overwritten when the version test below returns False, so a caller has to set
  // every field itself in that case, as FinishUpdateCheck does.
  State = UpdateStateFromBytes(B);
  return State.Version != "0";
}

bool WriteUpdateState(const TUpdateState& State) {
  const auto B = UpdateStateToBytes(State);
  std::string Error;
  return ReplaceFileAtomically(UpdateStateFileName(),
                               std::string_view(reinterpret_cast<const char*>(B.data()), B.size()),
                               Error) == TReplaceFileResult::Replaced;
}

uint16_t CheckEveryDays(int Index) {
  switch (Index) {
    case 0: return 1;
    case 2: return 30;
    case 3: return 65535;
    // Index 1 and any index outside the list, such as -1, mean a week.
    default: return 7;
  }
}

int CheckEveryIndex(uint16_t Days) {
  if (Days <= 1) return 0;
  if (Days == 30) return 2;
  if (Days == 65535) return 3;
  return 1;
}

std::vector<std::string> SplitVersionText(const std::string& Text) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t Dot = Text.find('.', Start);
    Parts.push_back(Text.substr(Start, Dot == std::string::npos ? std::string::npos : Dot - Start));
    if (Dot == std::string::npos) break;
    Start = Dot + 1;
  }
  return Parts;
}

std::vector<std::string> ProgramVersionParts() {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%2.2f", ProgramVersion);
  return SplitVersionText(Text);
}

bool IsNewerServiceRelease(const std::vector<std::string>& Found,
                           const std::vector<std::string>& Own) {
  if (Found.size() < 2 || Own.size() < 2 || Found[0].empty() || Found[0] != Own[0]) return false;
  // Compared as numbers, since as text "9" would sort after "10": 17.10 is newer than 17.9. A
  // different major version was already refused above.
  return std::stoi(Own[1]) < std::stoi(Found[1]);
}

void SetUpdateServerAddress(const std::string& Url) { TheUpdateServerAddress() = Url; }
const std::string& UpdateServerAddress() { return TheUpdateServerAddress(); }

std::string UpdateControlFileAddress() {
  std::string Base = UpdateServerAddress();
  if (Base.empty()) return {};
  while (!Base.empty() && Base.back() == '/') Base.pop_back();
  return Base + "/updates/update_files" +
         std::to_string(static_cast<int>(std::trunc(ProgramVersion))) +
         "/TelvoTuvan/TelvoTuvan.INF";
}

int CompareVersionTexts(const std::string& A, const std::string& B) {
  const auto PA = SplitVersionText(A), PB = SplitVersionText(B);
  for (size_t I = 0; I < std::max(PA.size(), PB.size()); ++I) {
    // A missing or empty part counts as 0, so 17.1 equals 17.1.0. std::stoll throws when a part
    // does not begin with a number; ParseUpdateControl catches that.
    const long long X = I < PA.size() && !PA[I].empty() ? std::stoll(PA[I]) : 0;
    const long long Y = I < PB.size() && !PB[I].empty() ? std::stoll(PB[I]) : 0;
    if (X != Y) return X < Y ? -1 : 1;
  }
  return 0;
}

TUpdateControl ParseUpdateControl(const std::string& Text) {
  TUpdateControl C;
  C.CurrentVersion = VersionNumbersString;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Trimmed(Text.substr(Start, End - Start));
    Start = End + 1;
    // The split is at the first equals sign, so a page address may contain further ones in its
    // query.
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    const std::string Key = Trimmed(Line.substr(0, Eq));
    const std::string Value = Trimmed(Line.substr(Eq + 1));
    if (Key == "Version") C.NewVersion = Value;
    if (Key == "Page" && (Value.rfind("https://", 0) == 0 || Value.rfind("http://", 0) == 0))
      C.Page = Value;
  }
  C.Connected = !C.NewVersion.empty();
  try {
    C.NewVersionAvailable =
        C.Connected && CompareVersionTexts(C.NewVersion, C.CurrentVersion) > 0;
  } catch (const std::exception&) {
    // A version that cannot be compared leaves Connected true but offers nothing.
    C.NewVersionAvailable = false;
  }
  return C;
}

TUpdateControl FetchUpdateControl() {
  const std::string Url = UpdateControlFileAddress();
  std::string Body, Error;
  if (Url.empty() || !platform::HttpGet(Url, Body, Error, 10)) return {};
  return ParseUpdateControl(Body);
}

void FinishUpdateCheck(bool Interactive, const TUpdateControl& Control, TUpdateCheckHost& Host) {
  if (!Control.Connected) {
    if (Interactive) ShowMessageDlg(UnableToConnectUpdateText, TMsgDlgType::mtError, mbOK);
    return;
  }
  try {
    const double Now = Host.Now();
    TUpdateState S;
    if (!ReadUpdateState(S)) {
      std::string V = Control.NewVersionAvailable ? Control.NewVersion : Control.CurrentVersion;
      if (V.empty()) V = VersionNumbersString;
      S.Version = V.substr(0, 20);
      // Without a usable state the record is made up as checked yesterday with a one-day interval.
      // If Now is 10.4, LastCheck becomes 9 and NextCheck 10, so the check is already due and goes
      // on below.
      S.LastCheck = DateOf(Now) - 1;
      S.IntervalDays = 1;
      S.NextCheck = S.LastCheck + S.IntervalDays;
      WriteUpdateState(S);
    }
    // Uses the remembered version and stands before the interval test, so a release found earlier
    // is signalled on quiet checks too, even when no new check is due.
    if (IsNewerServiceRelease(SplitVersionText(S.Version), ProgramVersionParts()) &&
        Host.ShowUpdateAvailable)
      Host.ShowUpdateAvailable();
    // An interactive check ignores the due time, so it works even with the interval 65535, which
    // puts NextCheck about 179 years ahead.
    if (!Interactive && Now < S.NextCheck) return;
    if (Control.NewVersionAvailable) {
      const std::string V = Control.NewVersion;
      TUpdateState New;
      New.Version = V.substr(0, 20);
      New.LastCheck = Now;
      New.IntervalDays = S.IntervalDays;
      New.NextCheck = Now + S.IntervalDays;
      // The state is written before the notice is shown, so for quiet checks a declined or failing
      // notice does not come back until the interval has passed.
      WriteUpdateState(New);
      if (IsNewerServiceRelease(SplitVersionText(V), ProgramVersionParts()) &&
          (Interactive || !(Host.NotificationsDismissed && Host.NotificationsDismissed()))) {
        const int Instances = Host.CountInstances ? Host.CountInstances() : 1;
        if (Instances < 2 && Host.ShowUpdateNotice) Host.ShowUpdateNotice(Control);
      }
    } else {
      S.NextCheck = Now + S.IntervalDays;
      WriteUpdateState(S);
    }
  } catch (const std::exception&) {
    // A version part that is no number, a failing callback: the check ends silently.
  }
}

// Running calculations take precedence over other instances, so with both the user is first told
// to wait.
std::string UpdateNoticeText(int N, bool RunsActive, bool OtherInstances) {
  const std::string Head = "A service release of TELVO, version " + std::to_string(N);
  if (RunsActive)
    return Head + " is available...\r\n\r\n" +
           "Please wait until all calculation processes finish and try again!";
  if (OtherInstances)
    return Head + " is available...\r\n\r\nPlease close other instances of TELVO and try again!";
  return Head + " is available!\r\n\r\n" +
         "Do you want to open its download page now? TELVO goes on running; install the "
         "release after closing it.";
}

}  // namespace telvo
