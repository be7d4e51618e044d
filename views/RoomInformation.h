#pragma once
// What the two small room windows show and keep: the counts, extents and revision numbers of
// the assigned room, and the room's notes file (kind 9, ".Notes").

#include <cstdint>
#include <string>

namespace telvo {

struct TRoomInformation {
  int32_t Corners = 0, Surfaces = 0;
  std::string Area, DimX, DimY, DimZ;  // m, 2 decimals
  // m³, 2 decimals: the volume set in the room set-up, else the one the surfaces enclose; empty
  // when neither is known (an open room).
  std::string Volume;
  bool VolumeSetByUser = false;
  int32_t GeometryVersion = 0, MaterialVersion = 0, SourceVersion = 0;
};
TRoomInformation GetRoomInformation();
// The volume the walls enclose (m³), by the divergence theorem: a third of the sum over the walls
// of a corner dotted with the wall's area vector, each wall turned to face as its neighbours do.
// The largest closed surface counts; 0 when the walls close no surface.
double EnclosedRoomVolume();

std::string RoomNotesFileName();
// The notes as UTF-8 (the encoding found by its byte-order mark; without one UTF-8 when well
// formed, else Windows-1252); empty when there is no notes file.
std::string ReadRoomNotes();
// Writes the notes in UTF-8; False with Error when the file cannot be written.
bool WriteRoomNotes(const std::string& Text, std::string& Error);

}  // namespace telvo
