#pragma once
// The noise control of a multi-point job: the energy each source brings to each held receiver
// (from the job's source-energy file), the sound pressure levels summed over the sources switched
// on, the subtitle listing them, and the job's source-activity file that keeps the on/off state
// of the sources between openings of the results window.
//
// Source-activity file (".MSourceActive" + job), little-endian: a signed 32-bit record count N,
// then N records of 37 bytes: the source's user number (signed 32-bit), 1 when it is on and 0
// when off, 32 zero bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "parameters/ParameterResultFiles.h"

namespace telvo {

struct TSourceActivity {
  int32_t UserSourceNum = 0;
  bool Active = true;
};

inline constexpr int SourceActivityRecordSize = 37;

// The records of the file; False (Records empty) when the file is missing, when its size does
// not leave the remainder 4 divided by 37, or when its count disagrees with its size. Raises
// EReadError when it exists but cannot be read.
bool ReadSourceActivityFile(const std::string& FileName, std::vector<TSourceActivity>& Records);
// Raises EWriteError naming the file when it cannot be written.
void WriteSourceActivityFile(const std::string& FileName, const std::vector<TSourceActivity>& Records);
// For each record, the first source (in order) with its user number takes its state; records of
// unknown sources are passed over.
void ApplySourceActivity(const std::vector<TSourceActivity>& Records,
                         const std::vector<int32_t>& SourceNumbers, std::vector<bool>& Active);

// The energies of the held receivers: the receivers flagged in ActiveReceivers (one flag per
// receiver list index), in list order, each with File's ActiveSources entries; entry
// (r - 1) * SourceCount + s belongs to held receiver r (from 1) and source s (from 0).
TSourceEnergyArray HeldSourceEnergies(const TSourceEnergies& File, const std::vector<bool>& ActiveReceivers);

// The lines listing the user numbers of the sources switched on, 36 to a line, each followed by
// ","; the last line loses its final comma. Single-source mode puts a prefix before the first.
std::vector<std::string> ActiveSourcesSubTitle(const std::vector<int32_t>& ActiveSourceNumbers,
                                               bool SingleSourceMode);

// Levels at a receiver of the sources switched on (dB; a silent band gives -9990).
struct TReceiverLevels {
  double Lin = 0;
  double A = 0;
  TFreqArr Bands{};
};
TReceiverLevels ReceiverLevels(const TSourceEnergyArray& Energies, int SourceCount, int HeldReceiver,
                               const std::vector<bool>& SourceOn, const TFreqArr& AWeighting);
// The A-weighted total of one source at a receiver and its level in one band.
double SourceLevelA(const TSourceEnergyEntry& Entry, const TFreqArr& AWeighting);
double BandLevel(double Energy);

// Where the series of held receiver r sits in the ring of receiver series when Selected is the
// selected receiver (both from 1): the selected receiver's series is the last.
int ReceiverSeriesPosition(int Receiver, int Selected, int Count);

// What a click on a source's bar tells.
std::string SourceBarClickText(const std::string& SeriesTitle, const TSourceEnergyEntry& Entry,
                               const std::string& Label, const TFreqArr& AWeighting);

}  // namespace telvo
