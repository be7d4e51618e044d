/*
 * Sets process-wide state at the start and then offers small text helpers. ProgramStartUp fixes
 * the floating-point state, limits the threads, and only then reads the settings on which the
 * number locale depends. The title and the oneTBB limit live in function-local statics, so they
 * outlast the calls that set them. The date and time texts share one conversion from a system
 * clock time point to local time.
 */
#include "shell/StartUp.h"

#include <QDateTime>
#include <QLocale>
#include <QSettings>
#include <QThreadPool>

#include <oneapi/tbb/global_control.h>
#include <Eigen/Core>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <cfenv>
#include <fenv.h>  // fedisableexcept
#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "setup/WebAddresses.h"

namespace telvo {

namespace {

// Built on the first call, so the title can be asked for however early; it is empty until
// SetApplicationTitle runs.
std::string& TheApplicationTitle() {
  static std::string Title;
  return Title;
}

QDateTime LocalDateTime(std::chrono::system_clock::time_point T) {
  using namespace std::chrono;
  return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(T.time_since_epoch()).count());
}

}  // namespace

void MaskFloatingPointExceptions() {
  std::feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
#if defined(__i386__) || defined(__x86_64__)
  // Long double (Extended) computes with the full 64-bit mantissa.
  fpu_control_t Word;
  _FPU_GETCW(Word);
  // _FPU_EXTENDED has both precision bits set, so only that field changes: 0x027F becomes 0x037F,
  // and the exception masks and rounding set above are kept.
  Word = static_cast<fpu_control_t>((Word & ~_FPU_EXTENDED) | _FPU_EXTENDED);
  _FPU_SETCW(Word);
#endif
}

void SetNumericLibraryThreads() {
  // Eigen would spread its products over OpenMP threads when built with it. FFTW plans stay on
  // the calling thread: the program links FFTW without its threads library.
  Eigen::setNbThreads(1);
}

void SetThreadPoolSize(int Threads) {
  QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, Threads));
  // The calculations spread their work as oneTBB tasks; the limit holds until the next call.
  static std::unique_ptr<tbb::global_control> Limit;
  // oneTBB applies the smallest of all live limits, so the old one goes before the new one is
  // made; a change from 4 to 8 threads never has both in force.
  Limit.reset();
  Limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                static_cast<std::size_t>(std::max(1, Threads)));
}

void ProgramStartUp() {
  MaskFloatingPointExceptions();
  SetNumericLibraryThreads();
  SetThreadPoolSize(GetNumberOfProcessors());
  ReadSetupFile();
  ReadWebAddresses(ProgramSettingsFileName());
  // Comes after ReadSetupFile because the locale takes its decimal separator from the set-up.
  ApplyProgramNumberLocale();
  SetApplicationTitle(ApplicationTitleText);
  // The notebook and the other fixed-width texts take the font chosen here.
  SelectFixedPitchFont();
}

// The QSettings object only works out the path; no value is set, so nothing is written.
std::string ProgramSettingsFileName() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvo"),
                   QStringLiteral("Telvo"))
      .fileName()
      .toStdString();
}

void ReadWebAddresses(const std::string& SettingsFile) {
  QSettings Settings(QString::fromStdString(SettingsFile), QSettings::IniFormat);
  Settings.beginGroup(QStringLiteral("WebAddresses"));
  // A missing key yields an empty text that is still passed on, so every read sets all the listed
  // pages.
  for (const auto& [Page, Key] : {std::pair{TWebPage::VideoTutorials, "VideoTutorials"},
                                  std::pair{TWebPage::LearnOnline, "LearnOnline"},
                                  std::pair{TWebPage::AnechoicArchives, "AnechoicArchives"},
                                  std::pair{TWebPage::WebSite, "WebSite"}})
    SetWebAddress(Page, Settings.value(QString::fromLatin1(Key)).toString().trimmed().toStdString());
}

void ApplyProgramNumberLocale() { QLocale::setDefault(ProgramNumberLocale()); }

const std::string& ApplicationTitle() { return TheApplicationTitle(); }

void SetApplicationTitle(const std::string& Title) { TheApplicationTitle() = Title; }

std::string ShortDateText(std::chrono::system_clock::time_point T) {
  return LocalDateTime(T).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::string ShortTimeText(std::chrono::system_clock::time_point T) {
  return LocalDateTime(T).toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string DateTimeText(std::chrono::system_clock::time_point T) {
  return ShortDateText(T) + " " + ShortTimeText(T);
}

}  // namespace telvo
