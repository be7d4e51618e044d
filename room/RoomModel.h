#pragma once
// The model of the assigned room, kept in process-wide globals that every subsystem reads: the
// per-wall and per-cube arrays, the corner list, the material and transmission tables, the room
// objects of the other subsystems, and the version texts of the program.
//
// Only the main thread writes the model, and only while no run is going; worker tasks read it
// without locks. The geometry reader, the cube table, the materials code and the wall-to-wall
// builder each fill the arrays they own. TRoomModel is the one object that makes a fresh model
// and frees it again: room assignment (and a test) creates it, de-assignment drops it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"

namespace telvo {

// ---- types of the model ---------------------------------------------------------------------

// The internal corner numbers of one wall, in order around its polygon.
using TWallCornerNumbers = std::vector<int32_t>;
// The corners of the room, indexed by internal corner number (relative to RoomData->RoomBoxMin).
using TCornerList = std::vector<TSPt3D>;
// The corners of one wall as points. Sized to the wall by GetWallCornerPoints, so that a wall of
// any number of corners fits (loop bridging of holes adds corners).
using TCornerArr = std::vector<TPt3D>;
// Per space cube, the walls that touch it.
using TCubesWalls = std::vector<std::vector<int32_t>>;

// A boundary edge of a cluster of coplanar walls: two corner numbers, the smaller first.
struct TCornerPair {
  int32_t First = 0, Second = 0;
  friend constexpr bool operator==(const TCornerPair&, const TCornerPair&) = default;
};
using TCornerPairList = std::vector<TCornerPair>;

// The directivity class of a reflector panel.
enum class TQFactors : uint8_t { Q1, Q2Low, Q2High, Q3Low, Q3High, Q4, Q6Low, Q6High };

// The energy transmission of one transmission entry of the room's materials. Entry 0 stands for
// no transmission: single-sided, all factors 0, lamella 1 x 1, Q1.
struct TTransmissionLossEnergyFactors {
  bool DoubleSidedSurface = false;
  alignas(float) TSFreqArr Freqs{};  // energy transmission factor per band 1..8
  float LammellaLength = 1.0f;
  float LammellaWidth = 1.0f;
  TQFactors QFactor = TQFactors::Q1;
};
using TTransmissionCoeffs = std::vector<TTransmissionLossEnergyFactors>;

// WallMaterials of a wall that has no material assigned, and of the transparent material.
inline constexpr int32_t NoMaterial = -32000;
inline constexpr int32_t TransparentMaterial = 0;

// ---- room objects of other subsystems ------------------------------------------------------
// Room assignment creates and frees these; they are nullptr while no room is assigned (the view
// list lives from main-window creation to the end of the program).

class TSourceList;
class TReceiverList;
class TGridSurfacesList;
class TReflectorSurfacesList;
class TAuralisationListsObject;
class TJobListObject;
class TViewList;
class TOpenGLViewList;
class TLayerList;

extern TSourceList* SourceList;
extern TReceiverList* ReceiverList;
extern TGridSurfacesList* GridSurfacesList;
extern TReflectorSurfacesList* ReflectorSurfacesList;
extern TAuralisationListsObject* AuralisationLists;
extern TJobListObject* JobList;
extern TViewList* ViewList;
extern TOpenGLViewList* OpenGLViewList;
extern TLayerList* LayerList;

// True while a room is assigned (set and cleared by room assignment).
extern bool RoomAssigned;

// ---- per-wall arrays (index: internal wall number 0 .. RoomData->LastWallIndex) -------------

extern std::vector<TWallCornerNumbers> WallCornerNumbers;
extern std::vector<TNormArr> WallNorms;  // plane A x + B y + C z + D = 0
extern std::vector<TSBOX3D> WallBoxes;
extern std::vector<float> WallAreas;           // m², set with the cube table
extern std::vector<float> WallToWallAreas;     // set by the wall-to-wall builder
extern std::vector<int32_t> WallMaterials;     // row k >= 1, 0 transparent, -32000 none
extern std::vector<float> WallTransparencies;  // fraction of energy passed, 0 = opaque
extern TWallKinds WallKinds;
extern std::vector<int32_t> WallTransmissionIndex;  // entry of TransmissionCoeffs
extern std::vector<float> WallScattering;
extern std::vector<int32_t> WallPrincipalDirections;  // 1 = x, 2 = y, 3 = z
// The corners projected on the principal plane, the first repeated at the end.
extern std::vector<TFlatCorners> WallFlatCorners;
// Per corner j of the flat polygon, (u[j-1] - u[j]) / (v[j-1] - v[j]) (corner -1 is the last).
extern std::vector<std::vector<double>> WallEdgeSlopes;
extern std::vector<float> WallWidths;
extern std::vector<float> WallLengths;
extern std::vector<float> WallFourAreaByPerimeter;
extern std::vector<TFreqArr> FractionalWallKD;     // bands 1..8
extern std::vector<TFreqArr> FractionalWallTerms;  // bands 1..8
// Per surface, one byte each (0 or 1): the surface faces the open exterior. Filled by the
// interior/exterior analysis of the calculation.
extern std::vector<uint8_t> InteriorExteriorFlags;

// ---- other arrays ---------------------------------------------------------------------------

extern TCornerList Corners;
// The absorption of the room's materials: row k of WallMaterials is entry k - 1 (bands 1..8).
extern std::vector<TSFreqArr> MaterialAbsorption;
extern TTransmissionCoeffs TransmissionCoeffs;
extern TCubesWalls CubesWalls;
extern std::vector<TIntPt3D> CubeCoordinates;                // per cube index its (ix, iy, iz)
extern std::vector<double> CubeGridX, CubeGridY, CubeGridZ;  // i * edge, i = 0 .. count
extern std::vector<double> GridSurfaceValuesX, GridSurfaceValuesY, GridSurfaceValuesZ;
// Per corner, one byte each: the corner flags derived from InteriorExteriorFlags.
extern std::vector<uint8_t> CornerInteriorExteriorFlags;
// The clusters of coplanar walls: wall number -> cluster number, and per cluster its outline.
extern std::map<int32_t, int32_t> SurfaceClusters;
extern std::vector<TCornerPairList> WallPairLists;

// ---- the life of the model ------------------------------------------------------------------

// Makes a fresh room model and frees it again. The constructor allocates a new TRoomData and a
// new room set-up record (zero-filled, for the set-up file reader to fill) and points RoomData
// and RoomSetup at them, creates UserCornerNumbers and SurfaceStringHash, empties every array and
// clears RoomAssigned. The destructor empties every array and releases its memory, frees what
// the constructor made and puts back the RoomData and RoomSetup that were there before.
//
// The room objects of other subsystems (SourceList ... LayerList) are created and freed by room
// assignment itself, before the model is dropped. Only one TRoomModel exists at a time: a second
// one raises telvo::Exception.
class TRoomModel {
 public:
  TRoomModel();
  ~TRoomModel();
  TRoomModel(const TRoomModel&) = delete;
  TRoomModel& operator=(const TRoomModel&) = delete;

  TRoomData& Data() { return *OwnData; }
  TRoomSetupRecord& Setup() { return *OwnSetup; }

 private:
  std::unique_ptr<TRoomData> OwnData;
  std::unique_ptr<TRoomSetupRecord> OwnSetup;
  std::unique_ptr<TUserCornerNumbDoubleDict> OwnCornerNumbers;
  std::unique_ptr<TSurfaceStringHash> OwnSurfaceHash;
  TRoomData* PreviousData = nullptr;
  TRoomSetupRecord* PreviousSetup = nullptr;
  TUserCornerNumbDoubleDict* PreviousCornerNumbers = nullptr;
  TSurfaceStringHash* PreviousSurfaceHash = nullptr;
};

// Empties every per-wall, per-corner and per-cube array, the material and transmission tables,
// the clusters and the grid-surface values, and releases their memory.
void ClearRoomModelArrays();
// Sets every per-wall array to WallCount walls (new elements value-initialised; the corner lists,
// flat corners and slopes of new walls empty).
void SizeWallArrays(int32_t WallCount);
// Sets CubesWalls and CubeCoordinates to CubeTotal cubes.
void SizeCubeArrays(int32_t CubeTotal);

// ---- wall accessors -------------------------------------------------------------------------
// A wall number outside the per-wall arrays, or a corner number outside Corners, raises
// telvo::Exception.

// The wall's corner numbers and their count - 1.
const TWallCornerNumbers& GetWallCornerNumbers(int32_t Wall, int32_t& LastIndex);
// The wall's corners in order with the first repeated after the last: LastIndex + 2 points,
// LastIndex = number of corners - 1 (-1 and no points for a wall without corners).
void GetWallCornerPoints(int32_t Wall, TCornerArr& Points, int32_t& LastIndex);
// The mean of the wall's corners; returns the number of corners (Centre is 0 when there are
// none).
int32_t GetWallCentre(int32_t Wall, TPt3D& Centre);
// The same mean accumulated in Single.
void GetWallCentreS(int32_t Wall, TSPt3D& Centre);
// WallPrincipalDirections - 1: 0 = x, 1 = y, 2 = z.
int32_t GetWallPrincipalAxis(int32_t Wall);
// The wall's box is at least 0.01 m along both other axes and its normal's component along the
// named axis is at least 0.1 in size: a wall that grid surfaces across that axis may use.
bool WallFacesXAxis(int32_t Wall);
bool WallFacesYAxis(int32_t Wall);
bool WallFacesZAxis(int32_t Wall);
// The absorption row of the wall's material; nullptr for a wall without material, for the
// transparent material and for a row outside MaterialAbsorption.
const TSFreqArr* WallMaterialAbsorption(int32_t Wall);

inline int32_t CubeIndex(int32_t ix, int32_t iy, int32_t iz) {
  return ix + iy * RoomData->CubeCount.x + iz * RoomData->CubeStrideZ;
}

// ---- room totals of the materials -----------------------------------------------------------

// With AllWallsHaveMaterials, computes AbsorbingArea, ProjectedAbsorbingArea, SmallestWallArea,
// MeanAbsorption, EyringExponent and ProjectedEyringProduct of RoomData from WallAreas,
// TotalWallArea, WallNorms, WallMaterials, WallTransparencies and MaterialAbsorption, and returns
// True. Without AllWallsHaveMaterials it changes nothing and returns False.
//
// The projected product is the Arau-Puchades factor: per band the product over the axes of
// (-ln(1 - mean absorption of the axis)) ^ (projected area of the axis / AbsorbingArea); 3.4e38
// when an axis mean is 1 or more. With no absorbing area left (every wall transparent) both
// EyringExponent and ProjectedEyringProduct are 3.4e38 in every band. A wall of the transparent
// material counts once, whatever its transparency. The absorption sums use the whole wall area;
// only the areas are reduced by the transparency. A wall whose material row lies outside
// MaterialAbsorption raises telvo::Exception (a broken material file).
bool ComputeRoomAbsorptionSummary();

}  // namespace telvo
