/*
 * Keeps the on/off states of a job's sources in a file and turns stored source energies into
 * levels in dB and display texts. ReadSourceActivityFile and ApplySourceActivity carry saved
 * states over to a list of source numbers. HeldSourceEnergies packs the energies into one flat
 * array, which ReceiverLevels must index with the same number of sources per receiver. Energies
 * are summed first and turned into levels afterwards, since decibels cannot be added directly.
 */
#include "results/NoiseControl.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/Exceptions.h"
#include "core/LittleEndian.h"
#include "core/MathHelpers.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"

namespace telvo {

bool ReadSourceActivityFile(const std::string& FileName, std::vector<TSourceActivity>& Records) {
  Records.clear();
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(FileName, Ec)) return false;
  TMemoryStream F;
  try {
    F.LoadFromFile(FileName);
  } catch (const Exception& E) {
    throw EReadError("The source activity file \"" + FileName + "\" cannot be read.\n" + E.what());
  }
  const int64_t Size = F.Size();
  // The remainder test also turns away files shorter than four bytes, so the count can be read
  // below. Two records make 78 bytes, and 78 % 37 is 4.
  if (Size % SourceActivityRecordSize != 4) return false;
  const uint8_t* B = F.Bytes().data();
  const int32_t N = GetLittleEndian<int32_t>(B);
  // The product is taken in 64 bits, so that a huge count cannot overflow and seem to match the
  // size.
  if (N < 0 || int64_t{N} * SourceActivityRecordSize + 4 != Size) return false;
  for (int32_t k = 0; k < N; ++k) {
    const uint8_t* R = B + 4 + int64_t{k} * SourceActivityRecordSize;
    Records.push_back({GetLittleEndian<int32_t>(R), R[4] != 0});
  }
  return true;
}

void WriteSourceActivityFile(const std::string& FileName, const std::vector<TSourceActivity>& Records) {
  std::vector<uint8_t> Bytes(4 + Records.size() * SourceActivityRecordSize, 0);
  PutLittleEndian<int32_t>(Bytes.data(), static_cast<int32_t>(Records.size()));
  for (std::size_t k = 0; k < Records.size(); ++k) {
    uint8_t* R = Bytes.data() + 4 + k * SourceActivityRecordSize;
    PutLittleEndian<int32_t>(R, Records[k].UserSourceNum);
    R[4] = Records[k].Active ? 1 : 0;
  }
  try {
    TMemoryStream(std::move(Bytes)).SaveToFile(FileName);
  } catch (const Exception& E) {
    throw EWriteError("The source activity file \"" + FileName + "\" cannot be written.\n" + E.what());
  }
}

void ApplySourceActivity(const std::vector<TSourceActivity>& Records,
                         const std::vector<int32_t>& SourceNumbers, std::vector<bool>& Active) {
  // Added places start switched on, while flags already there stay until a record changes them.
  Active.resize(SourceNumbers.size(), true);
  for (const auto& R : Records)
    for (std::size_t s = 0; s < SourceNumbers.size(); ++s)
      if (SourceNumbers[s] == R.UserSourceNum) {
        Active[s] = R.Active;
        break;
      }
}

TSourceEnergyArray HeldSourceEnergies(const TSourceEnergies& File, const std::vector<bool>& ActiveReceivers) {
  TSourceEnergyArray Held;
  for (std::size_t r = 0; r < File.Receivers.size(); ++r)
    if (r < ActiveReceivers.size() && ActiveReceivers[r]) {
      const auto& Entries = File.Receivers[r];
      // Receivers with too few entries are filled up with default ones; otherwise the entries of
      // later receivers would shift.
      for (int32_t s = 0; s < File.ActiveSources; ++s)
        Held.push_back(static_cast<std::size_t>(s) < Entries.size() ? Entries[static_cast<std::size_t>(s)]
                                                                    : TSourceEnergyEntry{});
    }
  return Held;
}

std::vector<std::string> ActiveSourcesSubTitle(const std::vector<int32_t>& ActiveSourceNumbers,
                                               bool SingleSourceMode) {
  std::vector<std::string> Lines;
  std::string Line = SingleSourceMode ? "Single Source mode, source: " : "";
  int InLine = 0;
  for (int32_t Number : ActiveSourceNumbers) {
    Line += std::to_string(Number) + ",";
    if (++InLine == 36) {
      Lines.push_back(Line);
      Line.clear();
      InLine = 0;
    }
  }
  // An empty list gives no line, not even the prefix.
  if (InLine > 0) {
    Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}

double BandLevel(double Energy) { return 10 * Log10OrFloor(Energy); }

namespace {
// Turns the levels back into energies, with the weighting added in dB, and sums these; two bands
// of 60 dB alone give 63.0 dB.
double PowerSum(const TFreqArr& Levels, const TFreqArr* Weighting) {
  double Sum = 0;
  for (int b = 1; b <= 8; ++b) Sum += SafePowerDouble(10, (Levels[b] + (Weighting ? (*Weighting)[b] : 0)) / 10);
  return 10 * Log10OrFloor(Sum);
}
}  // namespace

TReceiverLevels ReceiverLevels(const TSourceEnergyArray& Energies, int SourceCount, int HeldReceiver,
                               const std::vector<bool>& SourceOn, const TFreqArr& AWeighting) {
  TReceiverLevels L;
  for (int b = 1; b <= 8; ++b) {
    double E = 0;
    for (int s = 0; s < SourceCount; ++s) {
      // With five sources, held receiver 3 and source 2 give index (3 - 1) * 5 + 2 = 12. A source
      // without a flag counts as off.
      const std::size_t i = static_cast<std::size_t>((HeldReceiver - 1) * SourceCount + s);
      if (static_cast<std::size_t>(s) < SourceOn.size() && SourceOn[static_cast<std::size_t>(s)] && i < Energies.size())
        E += Energies[i].Energy[b];
    }
    L.Bands[b] = BandLevel(E);
  }
  L.A = PowerSum(L.Bands, &AWeighting);
  L.Lin = PowerSum(L.Bands, nullptr);
  return L;
}

double SourceLevelA(const TSourceEnergyEntry& Entry, const TFreqArr& AWeighting) {
  TFreqArr L{};
  for (int b = 1; b <= 8; ++b) L[b] = BandLevel(Entry.Energy[b]);
  return PowerSum(L, &AWeighting);
}

int ReceiverSeriesPosition(int Receiver, int Selected, int Count) {
  if (Count <= 0) return 0;
  // With Count 5 and Selected 2, receiver 2 gets (5 + 2 - 2 - 1) % 5 = 4, the last place, and
  // receiver 1 gets 0. The second modulo lifts a negative remainder back into the ring.
  return (((Count + Selected - Receiver - 1) % Count) + Count) % Count;
}

std::string SourceBarClickText(const std::string& SeriesTitle, const TSourceEnergyEntry& Entry,
                               const std::string& Label, const TFreqArr& AWeighting) {
  double Frequency = 0;
  ExtractWordDouble(1, Label, MakeCharSet(" \t"), Frequency);
  // The clamp keeps the index within the eight bands whatever frequency the label yields.
  const int Band = std::clamp(FrequencyToBand(Frequency), 1, 8);
  return SeriesTitle + " contributes " + FloatToStrFixed(1, BandLevel(Entry.Energy[Band])) + " dB at " + Label +
         " Hz and " + FloatToStrFixed(1, SourceLevelA(Entry, AWeighting)) + " dB(A) in total.";
}

}  // namespace telvo
