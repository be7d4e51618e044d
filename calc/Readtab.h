#pragma once
// The surface-table file (".Tab"): the cube table and the wall areas and axes of a room, stored
// with the SHA-1 digest of the geometry file they were built from, so that a room whose geometry
// is unchanged opens without building its table again.

#include <string>

#include "core/Stream.h"
#include "setup/FileKinds.h"

namespace telvo {

// The kind tag the file starts with.
extern const TGUID SurfaceTableTag;

inline constexpr char TabFileCorruptQuestion[] =
    ".TAB file not compatible (old version) or corrupted, erase and create a new one ?";
inline constexpr char TabFileCorruptNote[] =
    "-  results will be lost, but all entered data are preserved!";

// Before the geometry is read: Digest is the SHA-1 of the geometry file; Current tells whether
// the ".Tab" was built from it. A stale table's derived geometry files are erased.
void IsSurfaceTableCurrent(bool& Current, std::string& Digest);
// The digest stored in the ".Tab"; False when there is none or it has no tag.
bool ReadSurfaceTableDigest(std::string& Digest);
// After the lists are made: loads the table or builds and writes it (ForceRebuild: the set-up
// file came from an older program). False refuses the room.
bool PrepareRoomTables(bool Current, bool ForceRebuild, const std::string& Digest);

// The file's layout on a stream. Reading checks every count against the room and what is left
// of the stream, so a broken file gives False and never reads past its end.
void WriteSurfaceTable(TStream& F, const std::string& Digest);
bool ReadSurfaceTable(TStream& F);
bool LoadSurfaceTableFile();
// Writes the ".Tab" and counts the geometry revision in the set-up file.
bool SaveSurfaceTableFile(const std::string& Digest);

}  // namespace telvo
