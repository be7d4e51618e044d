/*
 * Defines the global arrays of the room, controls their lifetime, reads single walls out of them
 * and condenses the wall materials into room totals. A TRoomModel must exist first: it points
 * RoomData and the other globals at objects it owns. Then SizeWallArrays and SizeCubeArrays give
 * the arrays their lengths, and other code fills them. The accessors check wall and corner numbers
 * before use. ComputeRoomAbsorptionSummary comes last, since it reads areas, normals,
 * transparencies and materials together and writes its results to RoomData.
 */
#include "room/RoomModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"

namespace telvo {

TSourceList* SourceList = nullptr;
TReceiverList* ReceiverList = nullptr;
TGridSurfacesList* GridSurfacesList = nullptr;
TReflectorSurfacesList* ReflectorSurfacesList = nullptr;
TAuralisationListsObject* AuralisationLists = nullptr;
TJobListObject* JobList = nullptr;
TViewList* ViewList = nullptr;
TOpenGLViewList* OpenGLViewList = nullptr;
TLayerList* LayerList = nullptr;
bool RoomAssigned = false;

// An array added here also belongs in ClearRoomModelArrays, or its contents outlive the room, and
// in SizeWallArrays if it is indexed by wall.
std::vector<TWallCornerNumbers> WallCornerNumbers;
std::vector<TNormArr> WallNorms;
std::vector<TSBOX3D> WallBoxes;
std::vector<float> WallAreas;
std::vector<float> WallToWallAreas;
std::vector<int32_t> WallMaterials;
std::vector<float> WallTransparencies;
TWallKinds WallKinds;
std::vector<int32_t> WallTransmissionIndex;
std::vector<float> WallScattering;
std::vector<int32_t> WallPrincipalDirections;
std::vector<TFlatCorners> WallFlatCorners;
std::vector<std::vector<double>> WallEdgeSlopes;
std::vector<float> WallWidths;
std::vector<float> WallLengths;
std::vector<float> WallFourAreaByPerimeter;
std::vector<TFreqArr> FractionalWallKD;
std::vector<TFreqArr> FractionalWallTerms;
std::vector<uint8_t> InteriorExteriorFlags;

TCornerList Corners;
std::vector<TSFreqArr> MaterialAbsorption;
TTransmissionCoeffs TransmissionCoeffs;
TCubesWalls CubesWalls;
std::vector<TIntPt3D> CubeCoordinates;
std::vector<double> CubeGridX, CubeGridY, CubeGridZ;
std::vector<double> GridSurfaceValuesX, GridSurfaceValuesY, GridSurfaceValuesZ;
std::vector<uint8_t> CornerInteriorExteriorFlags;
std::map<int32_t, int32_t> SurfaceClusters;
std::vector<TCornerPairList> WallPairLists;

namespace {

// Only one model at a time: the globals have room for one.
bool ModelExists = false;

// Swapping with an empty temporary hands the old storage to that temporary, which frees it at the
// end of the statement; clear() on a vector would keep the capacity.
template <typename T>
void Release(T& Container) {
  T().swap(Container);
}

// The negative test comes first because the cast would turn -1 into a huge unsigned number. The
// returned reference points into the global array and is valid only until that array is resized or
// released.
const TWallCornerNumbers& CheckedWall(int32_t Wall) {
  if (Wall < 0 || static_cast<std::size_t>(Wall) >= WallCornerNumbers.size())
    throw Exception(fmt::format("Wall {} is not in the room model", Wall));
  return WallCornerNumbers[static_cast<std::size_t>(Wall)];
}

const TSPt3D& CheckedCorner(int32_t Corner) {
  if (Corner < 0 || static_cast<std::size_t>(Corner) >= Corners.size())
    throw Exception(fmt::format("Corner {} is not in the room model", Corner));
  return Corners[static_cast<std::size_t>(Corner)];
}

// Tests against the length of the array passed in, so an array that is shorter than
// WallCornerNumbers still raises instead of being read past its end.
template <typename T>
const T& CheckedEntry(const std::vector<T>& Array, int32_t Wall) {
  if (Wall < 0 || static_cast<std::size_t>(Wall) >= Array.size())
    throw Exception(fmt::format("Wall {} is not in the room model", Wall));
  return Array[static_cast<std::size_t>(Wall)];
}

// Axis 0, 1, 2: the box is wide enough along both other axes and the normal leans to the axis.
bool WallFacesAxis(int32_t Wall, int Axis) {
  const TSBOX3D& Box = CheckedEntry(WallBoxes, Wall);
  const TNormArr& N = CheckedEntry(WallNorms, Wall);
  const float Size[3] = {Box.max.x - Box.min.x, Box.max.y - Box.min.y, Box.max.z - Box.min.z};
  const double Component[3] = {N.A_, N.B_, N.C_};
  // Written as !(size >= 0.01) so that a NaN extent is refused too. A floor with box 5 x 4 x 0 and
  // normal (0, 0, 1) passes for axis 2, but fails for axis 0 because its z extent is 0. A slope
  // with box 5 x 4 x 3 and normal (0, 0.6, 0.8) passes for both axis 1 and axis 2.
  for (int Other = 0; Other < 3; ++Other)
    if (Other != Axis && !(Size[Other] >= 0.01f)) return false;
  return std::fabs(Component[Axis]) >= 0.1;
}

}  // namespace

// ---- the life of the model ------------------------------------------------------------------

TRoomModel::TRoomModel()
    : OwnData(std::make_unique<TRoomData>()),
      OwnSetup(std::make_unique<TRoomSetupRecord>()),
      OwnCornerNumbers(std::make_unique<TUserCornerNumbDoubleDict>()),
      OwnSurfaceHash(std::make_unique<TSurfaceStringHash>()) {
  // Must precede the first write to a global. When a constructor throws, the destructor does not
  // run, so nothing would put the first model's pointers back; the members already built are freed
  // by themselves.
  if (ModelExists) throw Exception("A room model exists already");
  ModelExists = true;
  PreviousData = RoomData;
  PreviousSetup = RoomSetup;
  PreviousCornerNumbers = UserCornerNumbers;
  PreviousSurfaceHash = SurfaceStringHash;
  // The globals only borrow these objects; the unique_ptr members keep ownership.
  RoomData = OwnData.get();
  RoomSetup = OwnSetup.get();
  UserCornerNumbers = OwnCornerNumbers.get();
  SurfaceStringHash = OwnSurfaceHash.get();
  RoomAssigned = false;
  ClearRoomModelArrays();
}

TRoomModel::~TRoomModel() {
  ClearRoomModelArrays();
  RoomAssigned = false;
  // The destructor body runs before the members are destroyed, so the globals stop pointing at the
  // owned objects before those are freed.
  RoomData = PreviousData;
  RoomSetup = PreviousSetup;
  UserCornerNumbers = PreviousCornerNumbers;
  SurfaceStringHash = PreviousSurfaceHash;
  ModelExists = false;
}

void ClearRoomModelArrays() {
  Release(WallCornerNumbers);
  Release(WallNorms);
  Release(WallBoxes);
  Release(WallAreas);
  Release(WallToWallAreas);
  Release(WallMaterials);
  Release(WallTransparencies);
  Release(WallKinds);
  Release(WallTransmissionIndex);
  Release(WallScattering);
  Release(WallPrincipalDirections);
  Release(WallFlatCorners);
  Release(WallEdgeSlopes);
  Release(WallWidths);
  Release(WallLengths);
  Release(WallFourAreaByPerimeter);
  Release(FractionalWallKD);
  Release(FractionalWallTerms);
  Release(InteriorExteriorFlags);
  Release(Corners);
  Release(MaterialAbsorption);
  Release(TransmissionCoeffs);
  Release(CubesWalls);
  Release(CubeCoordinates);
  Release(CubeGridX);
  Release(CubeGridY);
  Release(CubeGridZ);
  Release(GridSurfaceValuesX);
  Release(GridSurfaceValuesY);
  Release(GridSurfaceValuesZ);
  Release(CornerInteriorExteriorFlags);
  Release(SurfaceClusters);
  Release(WallPairLists);
}

// A negative count is taken as 0. Existing walls keep their values, because resize applies the
// fill value to new elements only: growing from 3 to 5 walls sets NoMaterial for walls 3 and 4 and
// leaves 0 to 2 alone. Call ClearRoomModelArrays first for a clean start.
void SizeWallArrays(int32_t WallCount) {
  const std::size_t n = static_cast<std::size_t>(std::max(WallCount, 0));
  WallCornerNumbers.resize(n);
  WallNorms.resize(n);
  WallBoxes.resize(n);
  WallAreas.resize(n);
  WallToWallAreas.resize(n);
  // The explicit fill matters: a plain resize would give 0, which is TransparentMaterial, and new
  // walls would count as transparent instead of unassigned.
  WallMaterials.resize(n, NoMaterial);
  WallTransparencies.resize(n);
  WallKinds.resize(n, TWallKind::wkNormal);
  WallTransmissionIndex.resize(n);
  WallScattering.resize(n);
  WallPrincipalDirections.resize(n);
  WallFlatCorners.resize(n);
  WallEdgeSlopes.resize(n);
  WallWidths.resize(n);
  WallLengths.resize(n);
  WallFourAreaByPerimeter.resize(n);
  FractionalWallKD.resize(n, TFreqArr{});
  FractionalWallTerms.resize(n, TFreqArr{});
  InteriorExteriorFlags.resize(n);
}

void SizeCubeArrays(int32_t CubeTotal) {
  const std::size_t n = static_cast<std::size_t>(std::max(CubeTotal, 0));
  // The cube grid lines are not sized here, as their lengths follow the count along each axis and
  // not the cube total.
  CubesWalls.resize(n);
  CubeCoordinates.resize(n);
}

// ---- wall accessors -------------------------------------------------------------------------

const TWallCornerNumbers& GetWallCornerNumbers(int32_t Wall, int32_t& LastIndex) {
  const TWallCornerNumbers& Numbers = CheckedWall(Wall);
  LastIndex = static_cast<int32_t>(Numbers.size()) - 1;
  return Numbers;
}

void GetWallCornerPoints(int32_t Wall, TCornerArr& Points, int32_t& LastIndex) {
  const TWallCornerNumbers& Numbers = CheckedWall(Wall);
  LastIndex = static_cast<int32_t>(Numbers.size()) - 1;
  Points.clear();
  // front() below needs at least one point. LastIndex is already -1 here and Points is empty.
  if (Numbers.empty()) return;
  Points.reserve(Numbers.size() + 1);
  for (const int32_t Corner : Numbers) {
    const TSPt3D& C = CheckedCorner(Corner);
    Points.emplace_back(C.x, C.y, C.z);
  }
  // Closes the polygon, so that edge i runs from Points[i] to Points[i + 1] without wrapping: 4
  // corners give LastIndex 3 and 5 points.
  Points.push_back(Points.front());
}

int32_t GetWallCentre(int32_t Wall, TPt3D& Centre) {
  const TWallCornerNumbers& Numbers = CheckedWall(Wall);
  TPt3D Sum;
  for (const int32_t Corner : Numbers) {
    const TSPt3D& C = CheckedCorner(Corner);
    Sum.x += C.x;
    Sum.y += C.y;
    Sum.z += C.z;
  }
  const int32_t Count = static_cast<int32_t>(Numbers.size());
  // This is the mean of the corners, not the centroid of the area, so an extra corner on an edge
  // pulls it that way: a 2 x 2 square with a fifth corner halfway along its lower edge gets height
  // 4 / 5 = 0.8 instead of 1.
  Centre = Count > 0 ? TPt3D(Sum.x / Count, Sum.y / Count, Sum.z / Count) : TPt3D();
  return Count;
}

void GetWallCentreS(int32_t Wall, TSPt3D& Centre) {
  const TWallCornerNumbers& Numbers = CheckedWall(Wall);
  TSPt3D Sum;
  for (const int32_t Corner : Numbers) Sum = Sum + CheckedCorner(Corner);
  const float Count = static_cast<float>(Numbers.size());
  // The empty test avoids 0 / 0, which would give NaN coordinates.
  Centre = Numbers.empty() ? TSPt3D() : TSPt3D(Sum.x / Count, Sum.y / Count, Sum.z / Count);
}

int32_t GetWallPrincipalAxis(int32_t Wall) {
  // A wall whose direction is still the 0 set by SizeWallArrays yields -1, which is no axis index.
  return CheckedEntry(WallPrincipalDirections, Wall) - 1;
}

bool WallFacesXAxis(int32_t Wall) { return WallFacesAxis(Wall, 0); }
bool WallFacesYAxis(int32_t Wall) { return WallFacesAxis(Wall, 1); }
bool WallFacesZAxis(int32_t Wall) { return WallFacesAxis(Wall, 2); }

const TSFreqArr* WallMaterialAbsorption(int32_t Wall) {
  if (Wall < 0 || static_cast<std::size_t>(Wall) >= WallMaterials.size()) return nullptr;
  const int32_t Row = WallMaterials[static_cast<std::size_t>(Wall)];
  // Rows count from 1, so a row equal to the table size is the last valid one, and row 3 is entry
  // 2. Row < 1 covers both TransparentMaterial and NoMaterial. The pointer returned is valid until
  // MaterialAbsorption changes size.
  if (Row < 1 || static_cast<std::size_t>(Row) > MaterialAbsorption.size()) return nullptr;
  return &MaterialAbsorption[static_cast<std::size_t>(Row) - 1];
}

// ---- room totals of the materials -----------------------------------------------------------

bool ComputeRoomAbsorptionSummary() {
  TRoomData& Room = *RoomData;
  if (!Room.AllWallsHaveMaterials) return false;

  const std::size_t Walls = WallMaterials.size();
  if (WallAreas.size() < Walls || WallNorms.size() < Walls || WallTransparencies.size() < Walls)
    throw Exception("The room's wall arrays are not complete");
  // All rows are checked before anything is written, so an exception leaves RoomData as it was,
  // and the summing loop can index MaterialAbsorption without a test. NoMaterial is refused here
  // as well.
  for (std::size_t w = 0; w < Walls; ++w) {
    const int32_t Row = WallMaterials[w];
    if (Row != TransparentMaterial &&
        (Row < 1 || static_cast<std::size_t>(Row) > MaterialAbsorption.size()))
      throw Exception(
          fmt::format("Surface {} uses material row {}, which the room's materials do "
                      "not have",
                      w, Row));
  }

  double SmallestArea = 1e20;
  // Starts from the full wall area and loses the transparent parts wall by wall, so TotalWallArea
  // has to be set before the call.
  double AbsorbingArea = Room.TotalWallArea;
  bool AnyWallAbsorbs = false;
  double Projected[3] = {0, 0, 0};
  TFreqArr Mean{};
  TFreqArr AxisSum[3] = {{}, {}, {}};
  Mean.Fill(0);
  for (auto& S : AxisSum) S.Fill(0);

  for (std::size_t w = 0; w < Walls; ++w) {
    const double A = WallAreas[w];
    const double Tau = WallTransparencies[w];
    const TNormArr& N = WallNorms[w];
    // Absolute values make opposite walls add up along an axis instead of cancelling.
    const double Component[3] = {std::fabs(N.A_), std::fabs(N.B_), std::fabs(N.C_)};
    SmallestArea = std::min(SmallestArea, A);
    // A wall of the transparent material counts once, whatever transparency it also has.
    if (WallMaterials[w] == TransparentMaterial) {
      AbsorbingArea -= A;
      continue;
    }
    if (Tau != 0) AbsorbingArea -= Tau * A;
    if (Tau < 1) AnyWallAbsorbs = true;
    // A wall of 10 m² with Tau 0.25 and normal (0, 0, 1) takes 2.5 from AbsorbingArea and adds 7.5
    // to the z projection. With absorption 0.1 it still adds the full 10 * 0.1 = 1 to the sums
    // below, so on its own it has a mean of 1 / 7.5 = 0.133.
    for (int Axis = 0; Axis < 3; ++Axis) Projected[Axis] += (1 - Tau) * A * Component[Axis];
    const TSFreqArr& Alpha = MaterialAbsorption[static_cast<std::size_t>(WallMaterials[w]) - 1];
    for (int Band = 1; Band <= 8; ++Band) {
      const double Absorption = A * Alpha[Band];
      Mean[Band] += Absorption;
      for (int Axis = 0; Axis < 3; ++Axis) AxisSum[Axis][Band] += Absorption * Component[Axis];
    }
  }

  // Just below the largest float, so the results stay finite numbers.
  constexpr float Infinite = 3.4e38f;
  // No absorbing area (every wall transparent): the mean is 0 / 0, not below 1, so both results
  // stand for "infinite" rather than for a room that absorbs nothing. The wall test also catches
  // a total area whose rounding leaves a tiny remainder.
  const bool NoAbsorbingArea = AbsorbingArea <= 0 || !AnyWallAbsorbs;
  Room.SmallestWallArea = static_cast<float>(SmallestArea);
  Room.AbsorbingArea = static_cast<float>(AbsorbingArea);
  Room.ProjectedAbsorbingArea.x = static_cast<float>(Projected[0]);
  Room.ProjectedAbsorbingArea.y = static_cast<float>(Projected[1]);
  Room.ProjectedAbsorbingArea.z = static_cast<float>(Projected[2]);
  for (int Band = 1; Band <= 8; ++Band) {
    if (AbsorbingArea > 0) Mean[Band] /= AbsorbingArea;
    bool AxisFullyAbsorbing = false;
    for (int Axis = 0; Axis < 3; ++Axis) {
      if (Projected[Axis] > 0) AxisSum[Axis][Band] /= Projected[Axis];
      if (AxisSum[Axis][Band] >= 1) AxisFullyAbsorbing = true;
    }
    Room.MeanAbsorption[Band] = static_cast<float>(Mean[Band]);
    if (NoAbsorbingArea) {
      Room.EyringExponent[Band] = Infinite;
      Room.ProjectedEyringProduct[Band] = Infinite;
      continue;
    }
    // A mean of 0.2 gives -ln(0.8) = 0.223. The mean can reach 1 or more, since the areas shrink
    // with transparency and the absorption sums do not; the logarithm would then be infinite or
    // undefined.
    Room.EyringExponent[Band] =
        Mean[Band] < 1 ? static_cast<float>(-std::log(1 - Mean[Band])) : Infinite;
    // One axis at 1 or more settles the band, and leaving here keeps log from getting zero or a
    // negative number.
    if (AxisFullyAbsorbing) {
      Room.ProjectedEyringProduct[Band] = Infinite;
      continue;
    }
    double Product = 1;
    // With axis means 0.1, 0.2 and 0.3 and exponents of 1/3 each, the factors 0.105, 0.223 and
    // 0.357 combine to about 0.203. An axis that no wall faces has mean 0 and exponent 0, and pow
    // gives 1, so it drops out. An axis with area but no absorption makes the whole product 0.
    for (int Axis = 0; Axis < 3; ++Axis)
      Product *= std::pow(-std::log(1 - AxisSum[Axis][Band]), Projected[Axis] / AbsorbingArea);
    Room.ProjectedEyringProduct[Band] = static_cast<float>(Product);
  }
  return true;
}

}  // namespace telvo
