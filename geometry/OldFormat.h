#pragma once
// The older corner-and-surface format ".Sur": numbered corners with literal coordinates, then
// numbered surfaces with their corner numbers; no expressions, units, transformations or layers.

#include "geometry/ReadGeometry.h"

namespace telvo {

// The initial comment and the corner section of the file in R.CompleteFileStringList.
bool ReadSurCorners(TReadGeometry& R);
// The surface section; called only after ReadSurCorners succeeded.
bool ReadSurSurfaces(TReadGeometry& R);

}  // namespace telvo
