#include "materials/RoomMaterials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/MessageDlg.h"
#include "geometry/WallGraph.h"
#include "materials/MaterialLibrary.h"
#include "materials/RoomMaterialFile.h"
#include "platform/FileResolver.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// An energy factor below this counts as no transmission: the default 99 dB gives 1.26e-10.
constexpr double SmallestTransmissionFactor = 1.3e-10;

int32_t RoomWallCount() {
  if (RoomData == nullptr) return 0;
  return std::max<int32_t>(RoomData->LastWallIndex + 1, 0);
}

// The material arrays of the model belong to this loader; make sure they cover every wall.
template <typename T>
void CoverWalls(std::vector<T>& Array, int32_t Walls) {
  if (Array.size() < static_cast<size_t>(Walls)) Array.resize(static_cast<size_t>(Walls));
}

// The energy factors of one transmission set: per octave band the mean of 10^(-R/10) over its
// three third-octave bands.
TTransmissionLossEnergyFactors EnergyFactors(const TTransmissionLossIndB& Set) {
  TTransmissionLossEnergyFactors E;
  for (int Band = 1; Band <= 8; ++Band) {
    double Sum = 0;
    for (int Row = 1; Row <= 3; ++Row) Sum += std::pow(10.0, -Set.Freqs[Row][Band] / 10.0);
    const double Tau = Sum / 3.0;
    E.Freqs[Band] = Tau < SmallestTransmissionFactor ? 0.0f : static_cast<float>(Tau);
  }
  E.DoubleSidedSurface = Set.DoubleSidedSurface;
  E.LammellaLength = Set.LammellaLength;
  E.LammellaWidth = Set.LammellaWidth;
  E.QFactor = Set.QFactor;
  return E;
}

}  // namespace

void ClearRoomWallMaterials() {
  if (RoomData == nullptr) return;
  const int32_t Walls = RoomWallCount();
  CoverWalls(WallMaterials, Walls);
  CoverWalls(WallScattering, Walls);
  CoverWalls(WallTransparencies, Walls);
  CoverWalls(WallKinds, Walls);
  CoverWalls(WallTransmissionIndex, Walls);
  RoomData->AllWallsHaveMaterials = false;
  std::fill(WallMaterials.begin(), WallMaterials.end(), NoMaterial);
  // Scattering and transmission index start again too, so that no value of an earlier file stays.
  std::fill(WallScattering.begin(), WallScattering.end(), 0.01f);
  std::fill(WallTransparencies.begin(), WallTransparencies.end(), 0.0f);
  std::fill(WallKinds.begin(), WallKinds.end(), TWallKind::wkNormal);
  std::fill(WallTransmissionIndex.begin(), WallTransmissionIndex.end(), 0);
}

void FreeRoomTransmissionData() {
  if (RoomData == nullptr || !RoomData->TransmissionDataAllocated) return;
  std::vector<TSFreqArr>().swap(MaterialAbsorption);
  TTransmissionCoeffs().swap(TransmissionCoeffs);
  RoomData->TransmissionDataAllocated = false;
}

void AllocateMaterialAbsorption() {
  if (RoomData == nullptr || RoomData->MaterialRowCount <= 0) return;
  TSFreqArr Zero{};
  Zero.Fill(0);
  MaterialAbsorption.assign(static_cast<size_t>(RoomData->MaterialRowCount), Zero);
  RoomData->TransmissionDataAllocated = true;
}

void SizeTransmissionCoeffs() {
  if (RoomData == nullptr || RoomData->TransmissionEntryCount <= 0) return;
  TransmissionCoeffs.resize(static_cast<size_t>(RoomData->TransmissionEntryCount));
  RoomData->TransmissionDataAllocated = true;
}

bool LoadRoomMaterialFile(std::string* Error) {
  ClearRoomWallMaterials();
  if (RoomData == nullptr) return false;

  TRoomMaterialFile File;
  std::string Reason;
  if (!ReadRoomMaterialFile(platform::ResolveFileName(RoomFileNameOfKind(TFiles::Mat, 0)), File,
                            Reason)) {
    if (Error != nullptr) *Error = Reason;
    return false;
  }

  const int32_t Walls = RoomWallCount();
  for (const TSurfMatIndexRecordEx& R : File.Records) {
    const int32_t Wall =
        SurfaceStringHash != nullptr ? SurfaceStringHash->GetTelvoNumber(R.SurfNumb) : NoTelvoNumber;
    if (Wall < 0 || Wall >= Walls) continue;  // a surface the room no longer has
    const auto W = static_cast<size_t>(Wall);
    WallMaterials[W] = R.Index;
    WallScattering[W] = std::fabs(R.DiffCoeff);
    WallTransparencies[W] = R.TransCoeff;
    WallKinds[W] = R.WallKind;
    WallTransmissionIndex[W] = R.TransmissionRef;
  }

  bool All = Walls > 0;
  for (int32_t w = 0; w < Walls && All; ++w)
    if (WallMaterials[static_cast<size_t>(w)] == NoMaterial) All = false;
  RoomData->AllWallsHaveMaterials = All;
  if (!All) return true;

  FreeRoomTransmissionData();
  RoomData->MaterialRowCount = static_cast<int32_t>(File.Materials.size());
  AllocateMaterialAbsorption();
  RoomData->MarkedMaterialRow = -1;
  for (size_t k = 0; k < File.Materials.size(); ++k) {
    MaterialAbsorption[k] = File.Materials[k].AbsCoeffs;
    if (File.Materials[k].MaterialNo == TotallyAbsorbentMaterialNo)
      RoomData->MarkedMaterialRow = static_cast<int32_t>(k + 1);
  }

  // Entry 0 (no transmission) is always there, whatever count the file gave.
  RoomData->TransmissionEntryCount = static_cast<int32_t>(File.Transmissions.size() + 1);
  SizeTransmissionCoeffs();
  TransmissionCoeffs[0] = TTransmissionLossEnergyFactors{};
  for (size_t k = 1; k <= File.Transmissions.size(); ++k)
    TransmissionCoeffs[k] = EnergyFactors(File.Transmissions[k - 1].Data);

  // Walls refer to a set by its id; the calculation wants its position. The first set with the
  // id wins; a reference no stored set has stays as it is, and 0 (none) stays entry 0.
  for (int32_t w = 0; w < Walls; ++w) {
    int32_t& Ref = WallTransmissionIndex[static_cast<size_t>(w)];
    if (Ref == 0) continue;
    for (size_t k = 1; k <= File.Transmissions.size(); ++k)
      if (File.Transmissions[k - 1].Data.Number == Ref) {
        Ref = static_cast<int32_t>(k);
        break;
      }
  }

  ComputeRoomAbsorptionSummary();
  return true;
}

bool AssignRoomMaterials(bool BuildWallToWall) {
  if (RoomData == nullptr) return true;
  if (!FileOfKindExists(TFiles::Mat, 0)) {
    ClearRoomWallMaterials();
    return true;
  }
  std::string Reason;
  if (!LoadRoomMaterialFile(&Reason)) {
    if (ShowMessageDlg(MatFileCorruptQuestionFor(Reason), TMsgDlgType::mtError, mbYes | mbNo) !=
        mrYes) {
      RoomData->AllWallsHaveMaterials = false;
      return false;
    }
    EraseRoomFilesForAllSources(SetOfTFiles{TFiles::Mat} + SourceCalculationFileKinds +
                                JobResultFileKinds);
    // The loader has left the walls without materials; the erased file leaves nothing else.
    ClearRoomWallMaterials();
    return true;
  }
  if (BuildWallToWall && RoomData->AllWallsHaveMaterials) {
    BuildWallToWallConnections();
    InitFractionalWallTables();
  }
  return true;
}

}  // namespace telvo
