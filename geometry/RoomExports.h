#pragma once
// The assigned room written for other programs: the two corner-and-plane text formats of another
// room-acoustics program (".CAD" and ".geo"), a DXF drawing and a VRML 2.0 world. Every file is
// Windows-1252 text with CR LF line ends; corners are in the user's coordinates (stored corner
// plus RoomBoxMin), corners and surfaces numbered internal number + 1.
//
// The two text formats carry the set-up's decimal separator, as the other program's users expect.
// DXF and VRML always carry a point: their readers take a comma for the end of a number (DXF) or
// for a value separator (VRML).

#include <string>

namespace telvo {

// The layer name of a surface comment in a DXF drawing: cut to 255 characters, trimmed of blanks
// and control characters, in upper case ("0" when empty); blanks become "_" and each of
// " ' * , / : < = > ? \ | becomes "#". Replacements counts the characters replaced.
std::string DxfSafeLayerName(const std::string& Comment, int& Replacements);

// What the DXF export reports: walls of more than 4 corners written as closed polylines, and
// the characters of layer names that were replaced.
struct TDxfExportSummary {
  int PolylineCount = 0;
  int ReplacedCharacters = 0;
};

// The writers raise EWriteError when the file cannot be written. Sep is the column separator.
void WriteRoomCadFile(const std::string& FileName, char16_t Sep);
void WriteRoomGeoFile(const std::string& FileName, char16_t Sep);
TDxfExportSummary WriteRoomDxfFile(const std::string& FileName);

// The closing message of the DXF export of DxfFileName.
std::string DxfExportMessage(const std::string& DxfFileName, const TDxfExportSummary& Summary);

// The VRML world of the room. False, with the message shown and nothing written, when a wall has
// no material.
bool ExportRoomToVRML(const std::string& FileName);

}  // namespace telvo
