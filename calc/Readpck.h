#pragma once
// The room set-up file (".Pck"): the 7496-byte set-up record followed by the room's headphone and
// HRTF file names. Loading repairs and upgrades the record and asks about files of other program
// versions; every change of a set-up field is followed by SaveRoomSetupFile.

#include <array>
#include <cstdint>
#include <string>

#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {

// What a change of the set-up or of the tables makes stale.
extern const SetOfTFiles RayCalculationFileKinds;
extern const SetOfTFiles ResultFileKinds;

// The question for a set-up file that cannot be read.
inline constexpr char PckFileCorruptQuestion[] =
    ".PCK file not compatible (old version) or corrupted, erase and set default parameters ?";

// The record as the file holds it, and back. Reading takes every field from its offset; nothing
// is repaired here.
std::array<uint8_t, RoomSetupRecordSize> RoomSetupToBytes(const TRoomSetupRecord& R);
void RoomSetupFromBytes(const std::array<uint8_t, RoomSetupRecordSize>& Bytes, TRoomSetupRecord& R);

// Fills the record with the defaults (reserved stretches that the defaults do not name keep what
// they hold) and gives RunStrings the program set-up's headphone and HRTF names.
void SetDefaultRoomSetup();
// Writes RoomSetup and RunStrings to the room's ".Pck"; False when it could not be written.
bool SaveRoomSetupFile();
// Reads (or creates) the room's ".Pck", repairs, upgrades and asks about foreign versions.
// StoredVersion: the stored version rounded to a whole number. OlderVersion is set when the file
// comes from an older program and otherwise left alone. False: the room must not be opened.
bool LoadRoomSetupFile(int32_t& StoredVersion, bool& OlderVersion);

// The number of early rays a calculation searches the image sources with: the set-up's own when
// it is set by hand, else the count suggested for the transition order. The suggestion follows
// the room's size and walls, which are known only once the room is assigned, so the rule is
// applied where a run packs the set-up rather than when the file is read (the stored count of a
// set-up without the manual flag is never used).
int32_t NumberOfEarlyRaysInUse(const TRoomSetupRecord& S);

// A stored version (major + minor / 100) in whole hundredths, and the running program's. Files
// are compared in these units so that 16.60 is older than 17.10 and 17.60 has major 17.
int32_t VersionInHundredths(float Version);
int32_t ProgramVersionInHundredths();

}  // namespace telvo
