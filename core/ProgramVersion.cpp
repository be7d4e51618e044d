/*
 * Turns the four build numbers into the version globals and title texts, and makes the revision
 * date and the set-up file's name on request. A start-up lambda fetches the numbers and hands them
 * to InitVersionTexts, which sets the globals together; the set-up name is later derived from
 * ProgramVersion.
 */
#include "core/ProgramVersion.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifndef TELVO_VERSION_MAJOR
#error "core is built with the program version as TELVO_VERSION_MAJOR .. TELVO_VERSION_BUILD"
#endif

namespace telvo {

// The numbers are constants of the build, so ProgramVersion is right even for code that runs
// before the start-up below.
uint32_t VersionMajor = TELVO_VERSION_MAJOR;
uint32_t VersionMinor = TELVO_VERSION_MINOR;
uint32_t VersionRelease = TELVO_VERSION_RELEASE;
uint32_t VersionBuild = TELVO_VERSION_BUILD;
double ProgramVersion = TELVO_VERSION_MAJOR + TELVO_VERSION_MINOR * 0.01;
double ProgramMajorVersion = TELVO_VERSION_MAJOR;
std::string VersionNumbersString;
std::string ProgramVersionText;
std::string ProgramTitleText1;
std::string ProgramTitleText2;

namespace {

// The edition word of the titles and of the set-up file's name.
const char* const EditionWord = "Tuvan";

// Must stand below the strings it fills: objects of one source file are initialised in order of
// definition, so higher up it would write to strings not yet constructed.
const bool VersionTextsReady = [] {
  uint32_t Major = VersionMajor, Minor = VersionMinor, Release = VersionRelease,
           Build = VersionBuild;
  GetFileVersionNumbers(Major, Minor, Release, Build);
  InitVersionTexts(Major, Minor, Release, Build);
  return true;
}();

}  // namespace

void GetFileVersionNumbers(uint32_t& Major, uint32_t& Minor, uint32_t& Release, uint32_t& Build) {
  Major = TELVO_VERSION_MAJOR;
  Minor = TELVO_VERSION_MINOR;
  Release = TELVO_VERSION_RELEASE;
  Build = TELVO_VERSION_BUILD;
}

void InitVersionTexts(uint32_t Major, uint32_t Minor, uint32_t Release, uint32_t Build) {
  VersionMajor = Major;
  VersionMinor = Minor;
  VersionRelease = Release;
  VersionBuild = Build;
  VersionNumbersString = fmt::format("{}.{}.{}.{}", Major, Minor, Release, Build);
  // The minor number takes two decimals: 17 and 10 give 17.1, printed as 17.10; 17 and 5 give
  // 17.05. The texts below need this value first.
  ProgramVersion = Major + Minor * 0.01;
  ProgramMajorVersion = Major;
  // fmt never uses the locale's separator, so the text always has a point.
  ProgramVersionText = fmt::format("TELVO {:.2f}", ProgramVersion);
  ProgramTitleText1 = ProgramVersionText + " " + EditionWord;
  ProgramTitleText2 = ProgramTitleText1;
}

std::string GetLastRevisionDate() {
  std::string Date;
  std::error_code Ec;
  // The link leads to the running executable. This overload reports failure in Ec instead of
  // throwing; Date then stays empty and only the label is returned.
  const auto When = std::filesystem::last_write_time("/proc/self/exe", Ec);
  if (!Ec) {
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::filesystem::file_time_type::clock::to_sys(When)));
    std::tm Local{};
    if (localtime_r(&Seconds, &Local) != nullptr)
      Date =
          fmt::format("{:04}-{:02}-{:02}", Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday);
  }
  return "Last revision date: " + Date;
}

std::string GetProductRegistryName() {
  // The integer cast keeps a decimal point out of the name: 17.1 gives Telvo17Tuvan.
  return fmt::format("Telvo{}{}", static_cast<long long>(std::trunc(ProgramVersion)), EditionWord);
}

}  // namespace telvo
