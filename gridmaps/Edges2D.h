#pragma once
// The plane edge routines the mesh fitting runs on (segment meeting, twin-edge sweeps, interior
// point) are the room geometry's.

#include "geometry/Crossings2D.h"
