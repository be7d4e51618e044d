/*
 * Decides whether stored reflector coverage can be shown or must be calculated, loads it and turns
 * its records into marks to draw. SetReflectors fills lists that share one index per reflector.
 * Prepare checks the source, compares the file on disk with the request and sets UserSourceNumber,
 * which Load needs to find the file; Marks then works on the loaded Records. Orders are kept one
 * below the user's number, and Legend adds the one back.
 */
#include "views/ReflCoverageModel.h"

#include <filesystem>

#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

std::vector<int32_t> ReflectorColourGroups(const std::vector<std::string>& Names, bool EqualName) {
  std::vector<int32_t> Ids(Names.size(), 0);
  int32_t Group = 0;
  std::size_t Leader = 0;
  for (std::size_t i = 1; i < Names.size(); ++i) {
    if (!EqualName) {
      Ids[i] = static_cast<int32_t>(i);
      continue;
    }
    // Each name is compared with the first of the current run, so equal names share a group when
    // they stand together: A, A, B give 0, 0, 1. Without EqualName each reflector gets its own
    // index.
    if (Names[i] != Names[Leader]) {
      ++Group;
      Leader = i;
    }
    Ids[i] = Group;
  }
  return Ids;
}

void TReflCoverageModel::SetReflectors(std::vector<int32_t> Walls) {
  Reflectors = std::move(Walls);
  ReflectorNames.assign(Reflectors.size(), std::string());
  ReflectorLayers.assign(Reflectors.size(), 0);
  if (SurfaceStringHash != nullptr)
    for (std::size_t i = 0; i < Reflectors.size(); ++i) {
      const int32_t W = Reflectors[i];
      ReflectorLayers[i] = SurfaceStringHash->GetSurfaceRecord(W).LayerNo;
      try {
        ReflectorNames[i] = SurfaceStringHash->GetSurfaceComment(W);
      } catch (const std::exception&) {
        // A wall without a name shares no colour by name.
      }
    }
  // Every reflector has group 0 until EqualColoursForSameSurfaceName is called.
  ColourIds.assign(Reflectors.size(), 0);
}

void TReflCoverageModel::EqualColoursForSameSurfaceName(bool EqualName) {
  ColourIds = ReflectorColourGroups(ReflectorNames, EqualName);
}

TReflCoverageModel::TPrepared TReflCoverageModel::Prepare(int32_t ASourceNo, int32_t Rays,
                                                          int32_t UserOrder, bool FromFile,
                                                          std::string& Error) {
  NumberOfDotsToDraw = 0;
  Records.clear();
  MaxOrder = 0;
  const int32_t O = UserOrder - 1;
  SourceNo = ASourceNo;
  if (SourceList == nullptr || ASourceNo < 0 || ASourceNo >= SourceList->Count()) {
    Error = "No sources defined, can't run Reflector coverage";
    return TPrepared::Refused;
  }
  const int32_t User = SourceList->GetUserNo(ASourceNo);
  if (!SourceList->InsideRoom(ASourceNo)) {
    Error = "Source: " + std::to_string(User) +
            " is located outside the room - correct source position!";
    return TPrepared::Refused;
  }
  UserSourceNumber = User;
  const std::string Name = ReflCoverageFileName(User);
  std::error_code Ec;
  RaysRequested = Rays;
  MaxOrder = O;
  if (std::filesystem::exists(Name, Ec)) {
    const auto Size = std::filesystem::file_size(Name, Ec);
    int32_t FileRays = 0, FileOrder = 0;
    if (Ec || Size % 16 == 4 || !ReadReflCoverageHeader(Name, FileRays, FileOrder)) {
      SourceList->EraseTelvoFiles({TFiles::Ill}, User);
    } else if (FromFile) {
      RaysRequested = FileRays;
      MaxOrder = FileOrder;
    } else if (FileRays != Rays || FileOrder != O) {
      SourceList->EraseTelvoFiles({TFiles::Ill}, 0);
    }
  }
  // Asked again because the branches above may have erased the file.
  return std::filesystem::exists(Name, Ec) ? TPrepared::Show : TPrepared::Calculate;
}

bool TReflCoverageModel::Load(std::string& Error) {
  TReflCoverageFile F;
  // Cleared before reading, so a failed load leaves nothing to draw.
  Records.clear();
  NumberOfDotsToDraw = 0;
  if (!ReadReflCoverageFile(ReflCoverageFileName(UserSourceNumber), F, Error)) return false;
  RaysRequested = F.Rays;
  MaxOrder = F.Order;
  Records = std::move(F.Records);
  NumberOfDotsToDraw = static_cast<int32_t>(Records.size());
  return true;
}

bool TReflCoverageModel::SelectedForPainting(int32_t i, int32_t ItemToPaint,
                                             bool UseLayerColours) const {
  if (ItemToPaint == -1) return true;
  // ItemToPaint is a layer number here and a reflector index otherwise; the bounds matter because
  // the index comes from records read from a file.
  if (UseLayerColours)
    return i >= 0 && i < static_cast<int32_t>(ReflectorLayers.size()) &&
           ReflectorLayers[static_cast<std::size_t>(i)] == ItemToPaint;
  return ItemToPaint == i;
}

std::vector<TCoverageMark> TReflCoverageModel::Marks(TDrawRays DrawRays, int32_t ItemToPaint,
                                                     bool UseLayerColours) const {
  std::vector<TCoverageMark> Out;
  // Lines normally begin after the first hit; drSource lowers the limit so that the line from the
  // start to that hit is drawn too.
  const int32_t LowestPath = DrawRays == TDrawRays::drSource ? -1 : 0;
  int32_t p = 0;
  int32_t Colour = -1;
  bool HaveLast = false;
  for (const TReflectedHitData& R : Records) {
    // p is the place in the path: a record with reflector -1 resets it to -2, the next record gets
    // -1, later ones 0 and up. Reflector numbers -1, 3, 5 give a start, a plain mark and a cross.
    if (R.ReflectorNum == -1) p = -2;
    if (p >= -1) Colour = R.ReflectorNum;
    const bool Shown = p == -2 || SelectedForPainting(R.ReflectorNum, ItemToPaint, UseLayerColours);
    if (Shown) {
      TCoverageMark M;
      M.Pt = R.Pt;
      M.Reflector = Colour;
      M.Start = p == -2;
      M.Cross = p >= 0;
      M.LineFromLast = HaveLast && DrawRays != TDrawRays::drDont && p >= LowestPath;
      Out.push_back(M);
      HaveLast = true;
    }
    ++p;
  }
  return Out;
}

std::string TReflCoverageModel::Legend() const {
  return "Reflector coverage: " + std::to_string(RaysRequested) + " rays, " +
         std::to_string(MaxOrder + 1) + ". order reflections included";
}

}  // namespace telvo
