#pragma once
// What the grid definition window does to its own copy of the room's grid surfaces: the surfaces
// that may carry a grid, the depth keys its tables sort by, selecting a surface with the height
// sign rule, groups from layers, finding audience surfaces seen from the sources, and whether (and
// how) closing the window saves the copy into the room.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "room/GridSurfaceLists.h"

namespace telvo {

// The wall may carry a grid across the axis (the wall-facing tests of the room model).
bool WallUsableForAxis(int32_t Wall, TGridCoordSys Axis);
// The axes across which the wall may carry a grid, x first.
std::vector<TGridCoordSys> UsableGridAxes(int32_t Wall);
// The wall may carry a grid for one of the orientations the settings switch on.
bool WallUsableForGrid(int32_t Wall, const TGridResponseParams& Params);

// The walls, ascending, that may carry a grid for the list's orientations; with exclusive
// surfaces, those that have a record already are left out.
std::vector<int32_t> CandidateGridSurfaces(const TGridSurfacesList& List);

// 20 + f for a wall facing x, 10 + f for y, f for z, f being the centre of the wall's box along
// that axis as a fraction of the room's extent (0..1); 0 for a wall without direction.
double SurfaceDepthKey(int32_t Wall);
double DepthKeyFraction(double Key);
// 100 + 155 f in red (z-facing), green (y-facing) or blue (x-facing); black for other keys.
TColor DepthKeyColor(double Key);

// Adds a record for Wall across its principal axis at the default height (metres), turned to the
// other side of the surface when the receivers would leave the room along that axis. Every call
// starts from DefaultHeight, so the result does not depend on what was selected before. Returns
// the record's tag.
int32_t SelectGridSurface(TGridSurfacesList& List, int32_t Wall, double DefaultHeight);

// Groups 1..50 round: after 50 comes 1, before 1 comes 50.
int32_t NextGridGroup(int32_t Group);
int32_t PreviousGridGroup(int32_t Group);

// Clears every group and names them "1" .. "50"; then each layer (in layer order) that carries a
// record's surface becomes the next group, named after the layer, at most 50. Nothing and 0 when
// the room has one layer or none; else the number of groups made.
int32_t DefineGroupsFromLayers(TGridSurfacesList& List);

// The copy of Src's records, tags, group names and settings into Dest.
void CopyGridSurfacesList(const TGridSurfacesList& Src, TGridSurfacesList& Dest);

// Record count, or a record's surface, exact height or axis, differs.
bool GridSurfacesChanged(const TGridSurfacesList& A, const TGridSurfacesList& B);
// Layout flag, record count, a record's group flags or a group name differs.
bool GridGroupsChanged(const TGridSurfacesList& A, const TGridSurfacesList& B);

enum class TGridSaveKind : uint8_t {
  gskNone,     // nothing changed
  gskSilent,   // groups or display settings changed: saved without a question
  gskConfirm,  // surfaces, heights, axes or spacing changed: grid results become stale
};
// What closing the window does with Local against the room's list Room. Heights and spacing of
// the settings are compared as the user's unit shows them.
TGridSaveKind GridSaveKind(const TGridSurfacesList& Local, const TGridSurfacesList& Room);

// Saves Local into the room's grid surfaces file when it differs from the room's list, first
// asking (and erasing the grid results) when the change makes them stale, and makes the room's
// list anew from that file. True when it was saved.
bool SaveGridDefinitionIfChanged(TGridSurfacesList& Local);

// The outcomes of the automatic detection of audience surfaces.
enum class TAutoGridResult : uint8_t {
  agrFound,         // at least one surface was added
  agrListNotEmpty,  // records present: nothing done
  agrNoCandidates,
  agrNoPointSource,
  agrNoneFound,
};
// The messages of the outcomes (empty for agrFound).
std::string AutoGridMessage(TAutoGridResult Result);

// For each point or array source of the room, adds (across z, at Height metres) every candidate
// whose receiver point, above the middle of the wall, sees the source, and takes it from
// Candidates. Only surfaces facing up or down (|C| > 0.5) are tried.
TAutoGridResult AutoDetectGridSurfaces(TGridSurfacesList& List, std::vector<int32_t>& Candidates,
                                       double Height);

}  // namespace telvo
