#pragma once
// Corners and surfaces of the statement language: the statements that define them (Pt, CountPt,
// MPt, Surf, MSurf, CountSurf, LSurf), the point-list statements (PList, ResetPList), corner
// lists with series, point lists and mirroring, and the rules every new corner and surface obeys
// (numbering with the offsets, uniqueness, mirror images in y = 0, layers and limits). The shape
// generators and the older corner-and-surface format add their corners and surfaces through the
// same routines.
//
// Every routine that can fail sets the reader's error (with the line prefix unless noted) and
// returns False; the read then ends.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "geometry/ReadGeometry.h"

namespace telvo {

// At most this many references in one corner list (half of it before a MIRROR).
constexpr int32_t MaxCornerListReferences = 5000;
// At most this many corners in a surface of the older format.
constexpr int32_t MaxSurfaceCorners = 5000;

// ---- corners ----

// Enters Number in UserCornerNumbers and stores Point after the transformation in force.
// Fails on a repeated number, and on a point that is not finite after the transformation.
bool AddCorner(TReadGeometry& R, int32_t Number, const TPt3D& Point);
// The same for a point computed from stored corners: stored as given.
bool AddCornerAsIs(TReadGeometry& R, int32_t Number, const TSPt3D& Point);
// Raises LastCornerIndex and stores P as the new last corner (no number, no checks).
void AppendCorner(const TSPt3D& P);
// The "Room contains too many corners" check before NewCorners more corners are added.
bool CheckCornerLimit(TReadGeometry& R, int64_t NewCorners);

// The stored position of the corner a reference names: corner |Reference|, with y negated for a
// negative reference (its mirror image in y = 0, whether or not that was made yet). False when
// no corner |Reference| exists.
bool CornerOfReference(int32_t Reference, TSPt3D& Point);
// Each coordinate differs by less than Tolerance.
bool SamePoint(const TSPt3D& A, const TSPt3D& B, float Tolerance);
// The internal number of the first corner of the room that is the same point as P within
// Tolerance; -1 when there is none.
int32_t FindCornerNear(const TSPt3D& P, float Tolerance);

// ---- surfaces ----

// A negative Number defines the mirror image in y = 0 (surface Number on the negated references)
// and then surface -Number on the references as given; a positive Number one surface.
bool AddSurface(TReadGeometry& R, int32_t Number, const std::string& Name,
                const std::vector<int32_t>& References);
// One surface with the reader's ActiveLayerNo. Mirrored corners (negative references) are made
// on demand. A repeated surface number is reported without the line prefix.
bool AddSingleSurface(TReadGeometry& R, int32_t Number, const std::string& Name,
                      const std::vector<int32_t>& References);

// ---- corner lists ----

// The references of a corner list: expressions, series "a>b", point lists (PList0..PList9,
// PListA, PListB, PListAOffset, PListBOffset) and a final MIRROR. Appends to References.
bool ParseCornerList(TReadGeometry& R, const std::string& Text, std::vector<int32_t>& References);
// Moves the statement index to the next statement line (FileLineNumber follows) and reads it as
// the corner list of a surface: at least three references, no equal neighbours, first and last
// different. The index is left on that line.
bool ReadSurfaceCornerLine(TReadGeometry& R, std::vector<int32_t>& References);

// ---- statement handlers (entries of the statement table) ----

bool StatementPt(TReadGeometry& R, const TStatementCall& Call);
bool StatementCountPt(TReadGeometry& R, const TStatementCall& Call);
bool StatementMPt(TReadGeometry& R, const TStatementCall& Call);
bool StatementSurf(TReadGeometry& R, const TStatementCall& Call);
bool StatementMSurf(TReadGeometry& R, const TStatementCall& Call);
bool StatementCountSurf(TReadGeometry& R, const TStatementCall& Call);
bool StatementLSurf(TReadGeometry& R, const TStatementCall& Call);
bool StatementPList(TReadGeometry& R, const TStatementCall& Call);
bool StatementResetPList(TReadGeometry& R, const TStatementCall& Call);

}  // namespace telvo
