#pragma once
// Fitting the interpolation mesh of a grid map to its grid surfaces. Every square of the
// receiver lattice that has a receiver at one of its corners becomes a square element (corners
// without a receiver get extra vertices); then, surface by surface, the squares are cut along
// the surface's outline (its wall polygon with the holes) and the pieces on the surface become
// the elements of the fitted mesh, whose extra vertices each show a receiver's value. Runs on the
// thread that owns the room model.

#include <cstdint>

#include "gridmaps/GridReceiverPoints.h"
#include "gridmaps/MeshTables.h"
#include "room/GridSurfaceLists.h"

namespace telvo {

// Fits the mesh of the receivers of AGridReceiverPointList (their neighbour table
// ConnectivityTable8Neig, one entry per receiver) to the grid surfaces of LocalGridSurfacesList
// and fills the reduced mesh and the deactivated-receiver tables. Returns the number of pieces
// dropped because a square corner of theirs named no vertex.
//
// Any failure raises telvo::Exception (EListError for a list index out of range); the outputs
// may then be partly filled. offendingSurfaceUserNo holds the user number of the surface being
// fitted, -1 before the first surface (an empty receiver list fails there); after success, the last
// surface's.
int32_t BuildGridMesh(const TGridReceiverPointList& AGridReceiverPointList,
                      const TGridSurfacesList& LocalGridSurfacesList,
                      const TConnectivityTable8Neig& ConnectivityTable8Neig,
                      TReducedMESHTABLES& ReducedMESHTABLES,
                      TTablesForDeactivatedReceiversPostProcess& TABLESForDeacRecPP,
                      int32_t& offendingSurfaceUserNo);

}  // namespace telvo
