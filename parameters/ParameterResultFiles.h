#pragma once
// The result files of a job's parameter runs, one writer and one reader per kind, so that the
// response runs that write them and the windows that read them agree byte for byte:
//   - multi-point results (".MEx" + job): one receiver record per receiver of the room's list,
//     in the extended calculate layout (booleans included);
//   - source energies (".MSource" + job): the number of active sources, then per receiver one
//     36-byte entry per active source: its user number and its band energies;
//   - grid results (".GEx" + job): one record per grid point in the compact layout (no
//     booleans), then per frequency and per cross parameter the 5 % .. 95 % value range over the
//     points, the default range of the colour scales;
//   - the source-to-source matrix (".3DMatrix", one per room): the counts of frequency rows,
//     cross values and booleans (three Int32), then one record in the extended layout per pair
//     of point sources, signal source outer, receiver source inner. The number of sources is
//     not stored: the reader is told it and checks the file against it.
// A receiver record holds per frequency result row a 40-byte block (minus infinity, the eight
// band values 63 .. 8000 Hz, minus infinity), then a Single per cross parameter and, in the
// multi-point file, a byte per boolean parameter. All parameters are written, visible or not;
// the counts come from the room's parameter definitions, so the files carry none.
//
// Writers make the file under a temporary name and rename it when it is complete: a failed write
// leaves no file of that name (an older one is erased too, as it no longer belongs to the
// room's results). Readers check the file's length against the definitions before reading and
// raise EReadError with a message that names the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

class TStream;

// The shape of one receiver record: result rows, cross values and booleans.
struct TResultRecordLayout {
  int32_t FrequencyRows = 0;
  int32_t CrossValues = 0;
  int32_t Booleans = 0;
  int64_t Size() const {
    return int64_t{BandBlockSize} * FrequencyRows + 4LL * CrossValues + Booleans;
  }
};
// The multi-point layout (extended: two rows per reverberation-type parameter, with booleans)
// or the grid layout (compact: one row per parameter, no booleans) of a definition.
TResultRecordLayout MultiPointRecordLayout(const TTelvoParametersDefinitions& Definitions);
TResultRecordLayout GridRecordLayout(const TTelvoParametersDefinitions& Definitions);

// One receiver record. A record with no values at all (a receiver that was not calculated) is
// written as undefined values and False; any other record must have the layout's shape, or
// EWriteError is raised.
void WriteReceiverRecord(TStream& F, const TParserResults& Record,
                         const TResultRecordLayout& Layout);

// One source's energy at one receiver, as the source-energy file holds it.
#pragma pack(push, 1)
struct TSourceEnergyEntry {
  int32_t UserSourceNum = 0;
  TSFreqArr Energy{};  // energy per band 63 .. 8000 Hz
};
#pragma pack(pop)
static_assert(sizeof(TSourceEnergyEntry) == 36 && offsetof(TSourceEnergyEntry, Energy) == 4);
// One entry per active source of the job, in source-list order.
using TSourceEnergyArray = std::vector<TSourceEnergyEntry>;

// The contents of a source-energy file.
struct TSourceEnergies {
  int32_t ActiveSources = 0;
  std::vector<TSourceEnergyArray> Receivers;  // per receiver, ActiveSources entries
};

// ---- Streams ----

void WriteMultiPointResults(TStream& F, const TTelvoParametersDefinitions& Definitions,
                            const TParserResultsArr& Receivers);
// Every receiver array must hold ActiveSources entries (EWriteError otherwise).
void WriteSourceEnergies(TStream& F, const TSourceEnergies& Energies);
// The value range trailer is computed here from the points.
void WriteGridResults(TStream& F, const TTelvoParametersDefinitions& Definitions,
                      const TParserResultsArr& Points);

// The readers take the whole stream from its position to its end. The view's definitions must be
// the ones the file was written with; View records are filled (visible parameters only).
TParserResultsArr ReadMultiPointResults(TStream& F, const TViewParameterSet& View);
// ReceiverCount < 0: as many receivers as the file holds.
TSourceEnergies ReadSourceEnergies(TStream& F, int ReceiverCount = -1);
void ReadGridResults(TStream& F, const TViewParameterSet& View, TParserResultsArr& Points,
                     std::vector<float>& MinValues, std::vector<float>& MaxValues);

// Pairs: n x n records.
void WriteSourceToSourceMatrix(TStream& F, const TTelvoParametersDefinitions& Definitions,
                               const TParserResultsArr& Pairs);
// Reads Sources x Sources records. EReadError saying that the matrix must be recalculated when
// the counts in its header or its length do not fit the definitions and Sources.
TParserResultsArr ReadSourceToSourceMatrix(TStream& F, const TViewParameterSet& View,
                                           int32_t Sources);

// ---- Files ----

// False, with the reason in Error, when the file could not be written; it does not exist then.
bool WriteMultiPointResultFile(const std::string& FileName,
                               const TTelvoParametersDefinitions& Definitions,
                               const TParserResultsArr& Receivers, std::string& Error);
bool WriteSourceEnergyFile(const std::string& FileName, const TSourceEnergies& Energies,
                           std::string& Error);
bool WriteGridResultFile(const std::string& FileName,
                         const TTelvoParametersDefinitions& Definitions,
                         const TParserResultsArr& Points, std::string& Error);

bool WriteSourceToSourceMatrixFile(const std::string& FileName,
                                   const TTelvoParametersDefinitions& Definitions,
                                   const TParserResultsArr& Pairs, std::string& Error);

TParserResultsArr ReadMultiPointResultFile(const std::string& FileName,
                                           const TViewParameterSet& View);
TSourceEnergies ReadSourceEnergyFile(const std::string& FileName, int ReceiverCount = -1);
void ReadGridResultFile(const std::string& FileName, const TViewParameterSet& View,
                        TParserResultsArr& Points, std::vector<float>& MinValues,
                        std::vector<float>& MaxValues);
TParserResultsArr ReadSourceToSourceMatrixFile(const std::string& FileName,
                                               const TViewParameterSet& View, int32_t Sources);

}  // namespace telvo
