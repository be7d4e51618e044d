#pragma once
// What the program does when it starts, before its main window and its room: the floating-point
// settings, the thread counts of the numeric libraries and of the thread pool, the set-up, and
// the application's title. Also the date and time texts that the windows of the shell show.

#include <chrono>
#include <string>

namespace telvo {

// The application's title.
inline constexpr const char* ApplicationTitleText = "Telvo Room Acoustics Program";

// All floating-point exceptions masked on this thread (a division by zero gives an infinity, an
// invalid operation NaN), rounding to nearest, and the x87 unit at its full 64-bit precision.
void MaskFloatingPointExceptions();

// The numeric libraries' own kernels run single-threaded: the program runs them inside its own
// parallel tasks.
void SetNumericLibraryThreads();

// The most worker threads of the program's thread pool: the number of processors.
void SetThreadPoolSize(int Threads);

// The start-up before the main window, in this order: floating-point exceptions masked, the
// numeric libraries single-threaded, the thread pool sized to the processors, the set-up read
// (factory defaults written back when the file is missing or bad), the web addresses read from
// the program's settings, the number locale applied, the application title set. Needs the application object (QApplication) to exist.
void ProgramStartUp();

// The program's settings file (the user's, made by no one but the user): the store of the
// settings that the set-up file has no room for.
std::string ProgramSettingsFileName();
// The addresses of the program's web pages from the group "WebAddresses" of a settings file,
// keys "VideoTutorials", "LearnOnline", "AnechoicArchives" and "WebSite"; a page without a key
// has no address.
void ReadWebAddresses(const std::string& SettingsFile);

// The default locale of the windows made from now on becomes the program's number locale, so that
// their spin boxes read and show numbers with the set-up's decimal separator whatever the
// desktop's language.
void ApplyProgramNumberLocale();

// The application's title (ApplicationTitleText after the start-up). The main window's status
// line sets it to its caption.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& Title);

// Local dates and times as the shell's windows show them: fixed forms, the same on every
// machine ("2024-05-31", "13:45:07", "2024-05-31 13:45:07").
std::string ShortDateText(std::chrono::system_clock::time_point T);
std::string ShortTimeText(std::chrono::system_clock::time_point T);
std::string DateTimeText(std::chrono::system_clock::time_point T);

}  // namespace telvo
