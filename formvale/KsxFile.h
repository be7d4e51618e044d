#pragma once
// The project file (".KSX"): the header, the surface records, then tagged blocks for the
// background picture and the layers. Strings are a 32-bit byte count (at most 255) and
// Windows-1252 bytes.

#include <string>

#include "formvale/ExtrusionModel.h"

namespace telvo::formvale {

// The bytes of the project, or an empty text when no surface has two or more points (nothing is
// then written). With WithBackground the background block is written.
std::string KsxBytes(const TExtrusionModel& Model, bool WithBackground);

enum class TKsxWrite : uint8_t { Written, NothingToWrite, Failed };
// Writes the project as a whole (the old file stays until the new one is complete). Nothing is
// written when no surface has two or more points. Error says why a write failed.
TKsxWrite WriteKsxFile(const std::string& FileName, const TExtrusionModel& Model,
                       bool WithBackground, std::string& Error);

// Reads the project into Model. A file that cannot be read or is damaged (cut short, a count or
// length that the rest cannot hold, a layer number outside the layers, a plane outside 0..2, a
// coordinate, height or spacing that is not a finite number, a copy count outside 1..100) leaves
// Model as it was and gives false with Error saying why.
bool ReadKsxBytes(const std::string& Bytes, TExtrusionModel& Model, std::string& Error);
bool ReadKsxFile(const std::string& FileName, TExtrusionModel& Model, std::string& Error);

// The file name without its folder and its extension.
std::string FileNameWithoutExt(const std::string& Path);

}  // namespace telvo::formvale
