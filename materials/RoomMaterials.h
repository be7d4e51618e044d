#pragma once
// Loading the room material file into the room model: the per-wall arrays (material row,
// scattering, transparency, kind, transmission entry), the absorption table of the room's
// materials, the energy transmission factors and the room's absorption summary, which is all the
// calculation reads of materials. Main thread only; the calculation reads the arrays afterwards.

#include <string>

namespace telvo {

// Loads the room's ".Mat" file into the room model. No file: the room has no materials (True).
// A file that cannot be read asks MatFileCorruptQuestion, followed by the file's name and what is
// wrong where: Yes erases it with the dependent result
// files (True; the room then has no materials), No gives False. When BuildWallToWall is set, the
// load succeeded and every wall has a material, the wall-to-wall graph and the fractional-wall
// tables are built again.
bool AssignRoomMaterials(bool BuildWallToWall);

// The loader: resets the per-wall material arrays, reads the file and fills the room model. True
// when the file was read whole and is sound; False (the room then has no materials) otherwise,
// with the file's name and what is wrong in Error when given.
bool LoadRoomMaterialFile(std::string* Error = nullptr);

// Frees MaterialAbsorption and TransmissionCoeffs when they are allocated and clears the flag.
void FreeRoomTransmissionData();
// Allocates MaterialRowCount rows of MaterialAbsorption (when above 0) and sets the flag.
void AllocateMaterialAbsorption();
// Sizes TransmissionCoeffs to TransmissionEntryCount (when above 0).
void SizeTransmissionCoeffs();

// Marks the room as one without materials: every wall without material, opaque and normal.
// Scattering and transmission index are reset too (to 0.01 and 0) before a file is read, so that
// a wall the file has no record for keeps no value from an earlier room or file.
void ClearRoomWallMaterials();

}  // namespace telvo
