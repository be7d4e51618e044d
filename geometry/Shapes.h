#pragma once
// The statements of the statement language that generate whole groups of corners and surfaces
// from a few numbers: Box, Cylinder, Cylinder2, Cone, Dome, Dome2, the BoundingBox around the
// finished room, and RevSurf, ElevSurf and ElevSurf2, which build surfaces between rows of
// existing corners.
//
// Shapes stand on z = 0 around the z axis and are placed by the transformation in force. Their
// corners and surfaces are added through the reader's corner and surface routines, so the
// numbering, mirroring, layer and limit rules of every other corner and surface apply. Box ...
// Dome2 replace PListA and PListB with the absolute corner numbers of their outlines. Every
// handler advances the statement index past its line; a failure sets the reader's error and
// returns False.

#include "geometry/ReadGeometry.h"

namespace telvo {

bool StatementBox(TReadGeometry& R, const TStatementCall& Call);
bool StatementBoundingBox(TReadGeometry& R, const TStatementCall& Call);
bool StatementCylinder(TReadGeometry& R, const TStatementCall& Call);
bool StatementCylinder2(TReadGeometry& R, const TStatementCall& Call);
bool StatementCone(TReadGeometry& R, const TStatementCall& Call);
bool StatementDome(TReadGeometry& R, const TStatementCall& Call);
bool StatementDome2(TReadGeometry& R, const TStatementCall& Call);
bool StatementRevSurf(TReadGeometry& R, const TStatementCall& Call);
bool StatementElevSurf(TReadGeometry& R, const TStatementCall& Call);
bool StatementElevSurf2(TReadGeometry& R, const TStatementCall& Call);

// After the last statement (and the Version4 unit step): when a BoundingBox statement was read,
// adds the closed box around every corner, scaled by BoundBoxScale, centred on the room in x and
// y and in z either centred or standing on the lowest corner (AlignFloor). The box is placed in
// room coordinates: the transformation state is reset first. True when there is nothing to do.
bool GenerateBoundingBox(TReadGeometry& R);

}  // namespace telvo
