#pragma once
// The text files the grid window writes: the proposed name of an export (in the room's folder,
// the room's base name, a five-digit counter that gives the first free name, a stem and the job
// number) and the writing of the lines in the encoding the set-up chooses.

#include <cstdint>
#include <string>
#include <vector>

#include "setup/ProgramSetup.h"

namespace telvo {

// RoomBaseName + "." + counter (00001 ..) + Stem + ".Txt", the first that does not exist.
std::string ProposeExportName(const std::string& Stem);
// The same with the job number after the stem.
std::string ProposeGridExportName(const std::string& Stem, int32_t JobNo);
// The lines, each ended by CR LF, in Encoding (through a temporary file, so that a failed write
// leaves no part of a file). False with the reason in Error.
bool SaveExportLines(const std::string& FileName, const std::vector<std::string>& Lines,
                     TTextEncoding Encoding, std::string& Error);

}  // namespace telvo
