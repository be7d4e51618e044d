#pragma once
// What the two small room windows show and keep: the counts, extents and revision numbers of
// the assigned room, and the room's notes file (kind 9, ".Notes").

#include <cstdint>
#include <string>

namespace telvo {

struct TRoomInformation {
  int32_t Corners = 0, Surfaces = 0;
  std::string Area, DimX, DimY, DimZ;  // m, 2 decimals
  int32_t GeometryVersion = 0, MaterialVersion = 0, SourceVersion = 0;
};
TRoomInformation GetRoomInformation();

std::string RoomNotesFileName();
// The notes as UTF-8 (the encoding found by its byte-order mark; without one UTF-8 when well
// formed, else Windows-1252); empty when there is no notes file.
std::string ReadRoomNotes();
// Writes the notes in UTF-8; False with Error when the file cannot be written.
bool WriteRoomNotes(const std::string& Text, std::string& Error);

}  // namespace telvo
