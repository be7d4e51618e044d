#pragma once
// Not yet: the calculation core (surface check, room set-up file, surface and cube tables,
// interior/exterior analysis). These stand-ins have the calculation core's interface and give
// the later stages of room assignment a room model they can work on: planes, boxes, areas,
// principal axes and flat corners of every wall, and one space cube that holds all walls.
// Nothing is cached or erased.

#include <cstdint>
#include <string>

namespace telvo {

// Not yet: the surface-table digest of the calculation core; the table always counts as stale.
struct TTableState {
  bool Current = false;
};

// Whether the cube table still matches the geometry file; may set ForceTableRebuild and returns
// in Digest the geometry file's digest for PrepareRoomTables.
TTableState IsSurfaceTableCurrent(bool& ForceTableRebuild, std::string& Digest);

// Not yet: CheckRoomSurfaces of the calculation core; this one makes the same two checks (no two
// equal corners in a row, every surface spans an area) and stores the planes (WallNorms).
bool CheckRoomSurfaces();

// Not yet: LoadRoomSetupFile of the calculation core (the room's set-up file and the version
// questions). The room gets the default set-up, nothing is read or written. StoredVersion
// returns the version of the stored record.
bool LoadRoomSetupFile(int32_t& StoredVersion, bool& ForceTableRebuild);

// Not yet: PrepareRoomTables of the calculation core (the surface table file and the cube grid).
// The per-wall boxes, principal axes, flat corners, edge slopes and areas come from the wall
// geometry; one space cube over the whole room holds every wall.
bool PrepareRoomTables(const TTableState& State, bool ForceTableRebuild,
                       const std::string& Digest);

// Not yet: FreeRoomTables of the calculation core.
void FreeRoomTables();

// Not yet: the interior/exterior analysis of the calculation core; every surface counts as
// interior. Room assignment passes False.
void BuildInteriorExteriorFlags(bool);
void FreeInteriorExteriorFlags();

// Not yet: ConvertResultFilesToVersion11 of the jobs subsystem (old result files of jobs
// 1..1000 are not converted).
void ConvertResultFilesToVersion11(int32_t StoredVersion);

}  // namespace telvo
