#pragma once
// Which surfaces face the open exterior: a surface is exterior when a ray leaving it on either
// side reaches the open within the room set-up's interior margin. Kept in the room's
// ".InteriorExterior" file: one byte "flags computed", then one byte per wall (1 interior) and
// per corner two bytes (on an interior wall, on an exterior wall).
//
// The flags live in the room model: InteriorExteriorFlags (1: the surface faces the exterior)
// and CornerInteriorExteriorFlags (bit 0: on an interior wall, bit 1: on an exterior wall).

#include <cstdint>

namespace telvo {

// The flags are computed (or read).
extern bool SurfaceHighlightsOn;

inline constexpr uint8_t CornerOnInteriorWall = 1;
inline constexpr uint8_t CornerOnExteriorWall = 2;

bool SurfaceIsInterior(int32_t Wall);
// Reads the flags from the room's file unless Recompute is set or the file is missing or broken;
// otherwise computes and writes them. Main thread only, while no run goes.
void BuildInteriorExteriorFlags(bool Recompute);
void FreeInteriorExteriorFlags();

}  // namespace telvo
