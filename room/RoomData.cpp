/*
 * Defines the shared room pointers, null until something like TRoomModel sets them.
 */
#include "room/RoomData.h"

#include "room/RoomSetupRecord.h"

namespace telvo {

TRoomData* RoomData = nullptr;
TRoomSetupRecord* RoomSetup = nullptr;
TRunStrings RunStrings;

}  // namespace telvo
