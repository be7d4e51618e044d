#pragma once
// Rewrites the assigned room's geometry as a plain statement file (corners, layers and loop
// surfaces only) that other modellers read: the model is made flat and free of self-crossings
// first, and the file replaces the room's own ".Par" file.

namespace telvo {

// Always true when it returns; a file that cannot be written raises EWriteError. Writes the
// zero-byte marker RoomBaseName + ".UpdateMaterials" when walls were cut into several, so that
// the pieces can take their material from the surfaces of the same name.
bool WriteSketchUpCompatibleParFile();

}  // namespace telvo
