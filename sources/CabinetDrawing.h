#pragma once
// The cabinet a loudspeaker's directivity file may carry, as outline edges, filled faces and
// the edges drawn on the faces, for the 3-D views: read from the three face files of an EASE
// loudspeaker (.fvt, .fed, .ffc) or from the cabinet block after the band block of a raw
// balloon table, and placed at the source's position and orientation. Damaged cabinet data
// gives no drawing (or no part of it); nothing is reported, the source is drawn without it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

struct TLSP_Edge {
  TSPt3D Pt1;
  TSPt3D Pt2;
  int32_t Pt1No = 0;  // vertex numbers
  int32_t Pt2No = 0;
  TColor Color = 0;
};
using TLSP_Edges = std::vector<TLSP_Edge>;

struct TLSP_Face {
  std::vector<TSPt3D> Pts;
  TColor Color = 0;
};
using TLSP_Faces = std::vector<TLSP_Face>;

struct TLSP_Drawing {
  TLSP_Edges LSP_Edges;      // the outline
  TLSP_Faces LSP_Faces;      // filled
  TLSP_Edges LSP_FaceEdges;  // drawn on the faces
};

inline constexpr TColor CabinetFaceColor = 255;
inline constexpr TColor CabinetFaceEdgeColor = 0;
inline constexpr TColor CabinetOutlineColor = 8421504;

// False (the drawing untouched) when the file does not exist; otherwise True with the lists
// filled when a cabinet was found, empty for a .So8 file or a table without one.
bool ReadCabinetDrawing(const std::string& DirectivityFileName, TLSP_Drawing& Drawing);

// M = Rz(-Azimuth) Ry(Elevation) Rx(Rotation), angles in degrees, not inverted.
void CabinetRotation(TMat3D& M, float Azimuth, float Elevation, float Rotation);
// R = M P.
void TransformSPt3D(const TMat3D& M, const TSPt3D& P, TPt3D& R);
// Every point P of the three lists goes to M P + (X, Y, Z).
void TransformCabinetDrawing(TLSP_Drawing& Drawing, float X, float Y, float Z, float Azimuth,
                             float Elevation, float Rotation);

// The drawing described by the EASE face files of the base name (each may be missing).
TLSP_Drawing ReadEaseFaceFiles(const std::string& BaseName);
// The cabinet of a raw CF1 or CF2 balloon table; empty when it has none or it is damaged.
TLSP_Drawing ReadTableCabinet(const std::string& FileName);

}  // namespace telvo
