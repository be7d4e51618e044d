#pragma once
// Questions asked of one wall of the room model: does a point lie on it, how wide and long is it,
// and how much energy does a reflection from it keep when its material's absorption depends on
// the angle of incidence (the fractional-wall model, whose per-wall tables live here too).
//
// Everything reads the room model (core/RoomModel.h) and may run on worker tasks during a run;
// only GetWallDimensions and InitFractionalWallTables write, on the main thread. A wall number
// outside the room's arrays gives False (PointInsideWall) or raises telvo::Exception.

#include <cstdint>

#include "core/Records.h"

namespace telvo {

// Q per band 1..8 of the fractional-wall model.
extern const TSFreqArr FractionalWallBandFactors;

// P lies inside the wall's polygon (P is expected on or near the wall's plane). The point must lie
// strictly inside the wall's box on all three axes; the polygon test is even-odd on the wall's
// flat corners, so a hole bridged into the outline is outside.
bool PointInsideWall(const TPt3D& P, int32_t Wall);
// Inside := PointInsideWall(P, Wall), and the same value is returned.
bool CheckPointInsideWall(const TPt3D& P, int32_t Wall, bool& Inside);

// Sets the band fractions of RoomData (and their complements) from the speed of sound and the
// interior margin of the room set-up (0.1 m when no set-up is loaded): the weight of the room's
// spans against a wall's own size in each band.
void SetBandFractions();

// The wall's characteristic width and length and 4 * area / perimeter. Also sets the band
// fractions of RoomData (SetBandFractions).
void GetWallDimensions(int32_t Wall, float& Width, float& Length, float& FourAreaByPerimeter);

// For a fractional wall the mean of the room's two spans across its principal direction, for
// every other wall WallFourAreaByPerimeter.
float GetWallCharacteristicLength(int32_t Wall);

// Sizes FractionalWallKD and FractionalWallTerms to the room's walls and fills them.
void InitFractionalWallTables();

// The energy factor of one reflection from the wall in Band (1..8) at the cosine of incidence x,
// by the angular absorption method of the room set-up (1: all materials, 2: absorbing materials
// only, any other: 1 - absorption). Side is -1 when the wall's impedance term lies at or below
// the angle term of x (method 1; method 2: the angle term at or above it), else 1.
float GetFractionalWallFactor(int32_t Wall, int32_t Band, int32_t& Side, double x);
// The same for the wall carrying the absorption Material (null: none) instead of its own, for
// runs that try other coefficients than the room model holds.
float GetFractionalWallFactorOf(const TSFreqArr* Material, int32_t Wall, int32_t Band,
                                int32_t& Side, double x);

}  // namespace telvo
