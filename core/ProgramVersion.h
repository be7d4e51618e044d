#pragma once
// The program's version: the four numbers of the build and the texts made from them (titles,
// the set-up file's name, the revision date). Set once at start; read everywhere.

#include <cstdint>
#include <string>

namespace telvo {

extern uint32_t VersionMajor, VersionMinor, VersionRelease, VersionBuild;
extern std::string VersionNumbersString;  // "17.10.0.1"
extern double ProgramVersion;             // major + minor * 0.01
extern double ProgramMajorVersion;
extern std::string ProgramVersionText;  // "TELVO 17.10"
extern std::string ProgramTitleText1;   // ProgramVersionText + " Tuvan"
extern std::string ProgramTitleText2;

// The four parts of the program's version, as the build gives them.
void GetFileVersionNumbers(uint32_t& Major, uint32_t& Minor, uint32_t& Release, uint32_t& Build);
// Sets the version globals and texts from the four parts; the program start does this once with
// the numbers of GetFileVersionNumbers.
void InitVersionTexts(uint32_t Major, uint32_t Minor, uint32_t Release, uint32_t Build);
// "Last revision date: " and the modification date of the program file, as yyyy-mm-dd (local
// time), a form that reads the same in every country.
std::string GetLastRevisionDate();
// "Telvo" + the integer part of ProgramVersion + "Tuvan": the name of the set-up file.
std::string GetProductRegistryName();

}  // namespace telvo
