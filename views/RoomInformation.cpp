#include "views/RoomInformation.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "platform/TextCodec.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {

TRoomInformation GetRoomInformation() {
  TRoomInformation I;
  if (RoomData != nullptr) {
    I.Corners = RoomData->LastCornerIndex + 1;
    I.Surfaces = RoomData->LastWallIndex + 1;
    I.Area = FloatToStrFixed(2, RoomData->TotalWallArea);
    I.DimX = FloatToStrFixed(2, RoomData->RoomExtent.x);
    I.DimY = FloatToStrFixed(2, RoomData->RoomExtent.y);
    I.DimZ = FloatToStrFixed(2, RoomData->RoomExtent.z);
  }
  if (RoomSetup != nullptr) {
    I.GeometryVersion = RoomSetup->GeometryVersion;
    I.MaterialVersion = RoomSetup->MaterialVersion;
    I.SourceVersion = RoomSetup->SourceVersion;
  }
  return I;
}

std::string RoomNotesFileName() { return RoomFileNameOfKind(TFiles::Notes, 0); }

std::string ReadRoomNotes() {
  std::ifstream F(RoomNotesFileName(), std::ios::binary);
  if (!F) return {};
  const std::string Bytes{std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
  return platform::TextFileBytesToUtf8(Bytes);
}

bool WriteRoomNotes(const std::string& Text, std::string& Error) {
  return ReplaceFileAtomically(RoomNotesFileName(), Text, Error) == TReplaceFileResult::Replaced;
}

}  // namespace telvo
