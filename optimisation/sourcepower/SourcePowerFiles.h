#pragma once
// The files of the source-power estimation: the per-source energies of a job's receivers (read),
// the powers file of a job (written from the sources, read back as reference powers), the
// synthetic measurement and the table of estimated powers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "optimisation/sourcepower/SourcePowerModel.h"

namespace telvo {

// Reads the job's source-energy file into SPL[source position][receiver position] as levels
// (10·lg e for e > 0 or NaN, else minus infinity). The file holds the number of the job's active
// sources, then per receiver of the room (RoomReceivers of them) one 36-byte entry per active
// source in SourceUserNos order. ReceiverPos maps a receiver's list index to its position, or
// -1 to skip it. SPL must be sized by the caller. The header's count, every entry's user number
// and the file's length are checked; on any mismatch, or a missing file, nothing is stored and
// the text of the error (naming the file) is returned; an empty text on success.
std::string ReadSouRecSPL0File(const std::string& FileName, int32_t RoomReceivers,
                               const std::vector<int32_t>& SourceUserNos,
                               const std::vector<int32_t>& ReceiverPos, TSouRecSimulatedSPL& SPL);

// "Source\t<n>" and "Power\t<8 levels>" per source; a level below −200 or NaN is "-".
void WriteSourcesPowersFile(const std::string& FileName, const std::vector<int32_t>& UserNos,
                            const TArrOfSPL& Levels);
// The powers of the sources in the estimation, by position: PosOfUserNo gives a user number's
// position, or -1 when that source is not estimated. An entry no line fills is minus infinity.
TArrOfSPL ReadSourcesPowersFile(const std::string& FileName, int32_t SourcesNo,
                                const std::function<int32_t(int32_t UserNo)>& PosOfUserNo);

// The levels all sources together give at every receiver, in the measured-data layout
// ("Receiver\t<n>", "SPL\t<8 levels>"). SPL is [source][receiver] over all receivers of the room.
void WriteFakeMeasurementFile(const std::string& FileName,
                              const std::vector<int32_t>& ReceiverUserNos,
                              const TSouRecSimulatedSPL& SPL);

// The table of estimated powers, in the set-up's text encoding.
void WriteEstimatedPowersTable(const std::string& FileName, const std::vector<int32_t>& UserNos,
                               const TArrOfSPL& Powers);

// Makes the room's parameter definitions file (".PcE") from the program's defaults when the room
// has none, so that the response run that follows reads the definitions from a finished file.
// A damaged file is left for the run to report.
void EnsureParameterDefinitionsFile();

// The file names of a job, after the room's base name.
std::string SourcesPowersFileName(int32_t JobNo);
std::string FakeMeasurementFileName(int32_t JobNo);
std::string EstimatedPowersTableFileName(int32_t JobNo);

}  // namespace telvo
