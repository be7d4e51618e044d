/*
 * Turns parameter results held in memory into the binary result files and reads them back,
 * refusing files whose size or header does not fit. Writing goes from a file function through
 * WriteResultFile to a stream function, which for parameter records calls WriteReceiverRecord once
 * per record. Reading goes through ReadResultFile to a stream reader, which works out the number
 * of records from the remaining bytes before it allocates or reads them. Both directions depend on
 * the same parameter definitions, since the records carry no tags or lengths. The stream functions
 * know no file names; the two file helpers add these to the messages.
 */
#include "parameters/ParameterResultFiles.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/BufferedStream.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/Stream.h"
#include "platform/FileResolver.h"

namespace telvo {

namespace {

constexpr int64_t FileBufferSize = 32768;

int64_t Remaining(TStream& F) { return F.Size() - F.Position(); }

// Used for conditions on a file's contents. Misuse by the caller, such as a view of the wrong
// kind, raises std::invalid_argument instead, so that it is not taken for a damaged file.
void Need(bool Ok, const std::string& What) {
  if (!Ok) throw EReadError(What);
}

// The last row offset is the end of the last parameter's rows and so the total number of rows; the
// list of offsets must not be empty. Extended must match the view that later reads the file,
// because it changes both the row count and the presence of booleans.
TResultRecordLayout LayoutOf(const TTelvoParametersDefinitions& Definitions, bool Extended) {
  TResultRecordLayout L;
  L.FrequencyRows = CalcFreqParamOffSetsOf(Definitions, Extended).back();
  L.CrossValues = static_cast<int32_t>(Definitions.RoomAcouCrossParameterArray.size());
  L.Booleans = Extended ? static_cast<int32_t>(Definitions.RoomAcouBooleanParameterArray.size())
                        : 0;
  return L;
}

// No count and no index is written: a record is known only by its position, so the order of
// Records is part of the format.
void WriteRecords(TStream& F, const TParserResultsArr& Records, const TResultRecordLayout& L) {
  for (const TParserResults& R : Records) WriteReceiverRecord(F, R, L);
}

// The receiver count of a file of Count records of RecordSize bytes after which Trailer bytes
// follow; EReadError when the length does not fit.
int64_t RecordCount(TStream& F, int64_t RecordSize, int64_t Trailer, const char* Kind) {
  // The trailer is taken off first, as it would otherwise count as record bytes. With 44-byte
  // records and a 16-byte trailer, 104 remaining bytes give 88 / 44 = 2 records, while 105 bytes
  // are refused.
  const int64_t Bytes = Remaining(F) - Trailer;
  // A record size of zero is legal, for instance for source energies without active sources. It
  // cannot be divided by, so then only an empty remainder is accepted and the count is 0.
  Need(Bytes >= 0 && (RecordSize > 0 ? Bytes % RecordSize == 0 : Bytes == 0),
       std::string(Kind) + ": " + std::to_string(Remaining(F)) +
           " bytes do not fit the records of the parameter definitions (" +
           std::to_string(RecordSize) + " bytes a receiver)");
  return RecordSize > 0 ? Bytes / RecordSize : 0;
}

// Allocates all records up front, so Count must already have been checked against the stream's
// length. Each call of the view takes the next record from the stream, which makes the loop order
// the file order.
TParserResultsArr ReadRecords(TStream& F, const TViewParameterSet& View, int64_t Count) {
  TParserResultsArr Records(static_cast<std::size_t>(Count));
  for (TParserResults& R : Records) View.ReadViewParameterSet(F, R);
  return Records;
}

// Makes FileName through a temporary file that takes its name only when complete.
bool WriteResultFile(const std::string& FileName, const std::function<void(TStream&)>& Write,
                     std::string& Error) {
  const std::string Name = platform::ResolveFileNameForWriting(FileName);
  const std::string Temp = Name + ".tmp";
  try {
    {
      // The inner scope closes the stream before the rename, and also before the handler erases
      // the file when Write throws; some platforms refuse to rename or delete an open file.
      TbfsBufferedFileStream F(Temp, FileBufferSize, TbfsBufferedFileStream::fmCreate);
      Write(F);
      F.Commit();
    }
    // The temporary file lies in the same directory as the final one, so the rename need not cross
    // file systems. It replaces an older file of that name.
    std::filesystem::rename(Temp, Name);
    return true;
  } catch (const std::exception& E) {
    EraseFileQuiet(Temp);
    EraseFileQuiet(Name);
    Error = "The result file \"" + Name + "\" could not be written.\n" + E.what();
    return false;
  }
}

// Returns whatever Read returns. Opening and reading have separate handlers so that a file that
// cannot be opened is not reported as damaged; the stream is held by pointer because it must
// outlive the first try block.
template <typename TRead>
auto ReadResultFile(const std::string& FileName, TRead Read) {
  const std::string Name = platform::ResolveFileName(FileName);
  std::unique_ptr<TbfsBufferedFileStream> F;
  try {
    F = std::make_unique<TbfsBufferedFileStream>(Name, FileBufferSize,
                                                 TbfsBufferedFileStream::fmOpenRead);
  } catch (const Exception& E) {
    throw EReadError("The result file \"" + Name + "\" cannot be opened.\n" + E.what());
  }
  try {
    return Read(*F);
  } catch (const Exception& E) {
    throw EReadError("The result file \"" + Name +
                     "\" is damaged or does not belong to the present parameter definitions.\n" +
                     E.what());
  }
}

}  // namespace

TResultRecordLayout MultiPointRecordLayout(const TTelvoParametersDefinitions& Definitions) {
  return LayoutOf(Definitions, true);
}

TResultRecordLayout GridRecordLayout(const TTelvoParametersDefinitions& Definitions) {
  return LayoutOf(Definitions, false);
}

void WriteReceiverRecord(TStream& F, const TParserResults& Record,
                         const TResultRecordLayout& Layout) {
  // Only a record with all three lists empty counts as not calculated. If just one or two are
  // empty, the record goes through the shape check below like any other.
  const bool Unused = Record.FreqParameterResult.empty() &&
                      Record.CrossParameterResult.empty() &&
                      Record.BooleanParameterResult.empty();
  // Rows and cross values must match exactly, but surplus booleans are allowed and dropped. The
  // grid layout has zero booleans, so a compact record that still carries some can be written with
  // it.
  if (!Unused && (static_cast<int64_t>(Record.FreqParameterResult.size()) != Layout.FrequencyRows ||
                  static_cast<int64_t>(Record.CrossParameterResult.size()) != Layout.CrossValues ||
                  static_cast<int64_t>(Record.BooleanParameterResult.size()) < Layout.Booleans))
    throw EWriteError("A receiver's results do not match the parameter definitions");
  // The record is put together in memory and written at once.
  std::vector<uint8_t> Buffer(static_cast<std::size_t>(Layout.Size()));
  uint8_t* At = Buffer.data();
  // Put moves At forward without knowing the end of the buffer, so the pieces must add up to
  // Layout.Size(): 4 + 32 + 4 bytes a row, 4 a cross value and 1 a boolean. Two rows, one cross
  // value and three booleans make 80 + 4 + 3 = 87 bytes. A change to the pieces needs the same
  // change in Size().
  const auto Put = [&At](const void* Data, std::size_t Bytes) {
    std::memcpy(At, Data, Bytes);
    At += Bytes;
  };
  TSFreqArr Undefined;
  Undefined.Fill(UndefinedResult);
  for (int32_t Row = 0; Row < Layout.FrequencyRows; ++Row) {
    const TSFreqArr& Bands =
        Unused ? Undefined : Record.FreqParameterResult[static_cast<std::size_t>(Row)];
    // The marker stands on both sides of the eight band values, also in an uncalculated record, so
    // that every row block has the same size and form.
    Put(&BandBlockMarker, 4);
    Put(Bands.Values, sizeof Bands.Values);
    Put(&BandBlockMarker, 4);
  }
  for (int32_t C = 0; C < Layout.CrossValues; ++C) {
    const float V = Unused ? UndefinedResult : Record.CrossParameterResult[static_cast<std::size_t>(C)];
    Put(&V, 4);
  }
  for (int32_t B = 0; B < Layout.Booleans; ++B) {
    const uint8_t V = !Unused && Record.BooleanParameterResult[static_cast<std::size_t>(B)] ? 1 : 0;
    Put(&V, 1);
  }
  F.WriteBuffer(Buffer.data(), static_cast<int64_t>(Buffer.size()));
}

// ---- Streams ----

void WriteMultiPointResults(TStream& F, const TTelvoParametersDefinitions& Definitions,
                            const TParserResultsArr& Receivers) {
  WriteRecords(F, Receivers, MultiPointRecordLayout(Definitions));
}

// All receivers are checked before the first byte goes out, so a mismatch leaves the stream
// untouched. The number of receivers is not stored; the reader derives it from the length.
void WriteSourceEnergies(TStream& F, const TSourceEnergies& Energies) {
  if (Energies.ActiveSources < 0) throw EWriteError("Source energies: negative source count");
  for (const TSourceEnergyArray& R : Energies.Receivers)
    if (static_cast<int64_t>(R.size()) != Energies.ActiveSources)
      throw EWriteError("Source energies: a receiver does not hold one entry per active source");
  F.WriteValue<int32_t>(Energies.ActiveSources);
  for (const TSourceEnergyArray& R : Energies.Receivers)
    if (!R.empty())
      F.WriteBuffer(R.data(), static_cast<int64_t>(R.size() * sizeof(TSourceEnergyEntry)));
}

// The points must have the compact shape with one row per parameter, because the reader computes
// the trailer's size from the number of parameters, not from the rows.
void WriteGridResults(TStream& F, const TTelvoParametersDefinitions& Definitions,
                      const TParserResultsArr& Points) {
  const TResultRecordLayout Layout = GridRecordLayout(Definitions);
  WriteRecords(F, Points, Layout);
  // The colour scales' default ranges: 5th and 95th percentiles over all points and bands.
  std::vector<float> Min, Max;
  GetPercentileRanges(Points, static_cast<std::size_t>(Layout.FrequencyRows),
                      static_cast<std::size_t>(Layout.CrossValues), 1, 8, 5, 95, Min, Max);
  // Each range is written as a pair, low value then high value. Three rows and two cross values
  // give 5 pairs of two 4-byte floats, 40 bytes, which is the 8 * Pairs that ReadGridResults sets
  // aside.
  for (std::size_t I = 0; I < Min.size(); ++I) {
    F.WriteValue<float>(Min[I]);
    F.WriteValue<float>(Max[I]);
  }
}

TParserResultsArr ReadMultiPointResults(TStream& F, const TViewParameterSet& View) {
  if (!View.ExtendedView())
    throw std::invalid_argument("Multi-point results are read with an extended view");
  // This file has no trailer, so everything up to the end of the stream must be whole records.
  const int64_t Count = RecordCount(F, View.GetViewParameterSetRecordSize(), 0,
                                    "Multi-point result file");
  return ReadRecords(F, View, Count);
}

TSourceEnergies ReadSourceEnergies(TStream& F, int ReceiverCount) {
  Need(Remaining(F) >= 4, "Source energy file: no source count");
  TSourceEnergies E;
  E.ActiveSources = F.ReadValue<int32_t>();
  Need(E.ActiveSources >= 0, "Source energy file: negative source count");
  // Computed in 64 bits, since a damaged source count near the int32 limit times 36 would overflow
  // 32 bits. Two sources give 72 bytes a receiver, so 216 bytes after the count mean three
  // receivers.
  const int64_t PerReceiver = static_cast<int64_t>(sizeof(TSourceEnergyEntry)) * E.ActiveSources;
  const int64_t Count = RecordCount(F, PerReceiver, 0, "Source energy file");
  // Without sources a receiver takes no bytes: the file cannot tell how many there are.
  if (ReceiverCount >= 0 && PerReceiver > 0)
    Need(Count == ReceiverCount, "Source energy file: " + std::to_string(Count) + " receivers of " +
           std::to_string(E.ActiveSources) + " sources where " + std::to_string(ReceiverCount) +
           " are expected");
  // Without active sources Count is 0, and the caller's number decides: ReceiverCount 5 gives five
  // receivers with empty arrays, a negative one gives none.
  const int64_t Receivers = ReceiverCount >= 0 ? ReceiverCount : Count;
  // Entries are sized per receiver once their bytes are known to be there: a damaged source
  // count with no receivers must not allocate for sources the file does not hold.
  Need(PerReceiver == 0 || Receivers <= Remaining(F) / PerReceiver,
       "Source energy file: too short for its source count");
  E.Receivers.resize(static_cast<std::size_t>(Receivers));
  for (TSourceEnergyArray& R : E.Receivers) {
    if (PerReceiver == 0) continue;
    R.resize(static_cast<std::size_t>(E.ActiveSources));
    // The entries are packed to 36 bytes, so they are read straight into the array; the struct's
    // memory layout is the file format.
    F.ReadBuffer(R.data(), PerReceiver);
    // NaN is what the readers treat as missing; an infinite energy is damage, not a level.
    for (const TSourceEnergyEntry& Entry : R)
      for (const float Energy : Entry.Energy)
        Need(!std::isinf(Energy), "Source energy file: an infinite energy of source " +
                                      std::to_string(Entry.UserSourceNum) + " at receiver " +
                                      std::to_string(&R - E.Receivers.data() + 1));
  }
  return E;
}

void ReadGridResults(TStream& F, const TViewParameterSet& View, TParserResultsArr& Points,
                     std::vector<float>& MinValues, std::vector<float>& MaxValues) {
  if (View.ExtendedView())
    throw std::invalid_argument("Grid results are read with a compact view");
  const TTelvoParametersDefinitions& Definitions = View.Definitions();
  const auto Pairs = static_cast<int64_t>(Definitions.RoomAcouParameterArray.size() +
                                          Definitions.RoomAcouCrossParameterArray.size());
  const int64_t Count = RecordCount(F, View.GetViewParameterSetRecordSize(), 8 * Pairs,
                                    "Grid result file");
  // The records must be read before the ranges, which follow them in the stream. Points is already
  // replaced when the ranges are read, so the three outputs belong together only after a normal
  // return.
  Points = ReadRecords(F, View, Count);
  View.ReadViewParameterSetMinMax(F, MinValues, MaxValues);
}

void WriteSourceToSourceMatrix(TStream& F, const TTelvoParametersDefinitions& Definitions,
                               const TParserResultsArr& Pairs) {
  const TResultRecordLayout Layout = MultiPointRecordLayout(Definitions);
  // The counts are stored because the length alone cannot reveal every change of the parameters:
  // one frequency row takes 40 bytes, just as ten cross values do.
  F.WriteValue<int32_t>(Layout.FrequencyRows);
  F.WriteValue<int32_t>(Layout.CrossValues);
  F.WriteValue<int32_t>(Layout.Booleans);
  WriteRecords(F, Pairs, Layout);
}

TParserResultsArr ReadSourceToSourceMatrix(TStream& F, const TViewParameterSet& View,
                                           int32_t Sources) {
  if (!View.ExtendedView())
    throw std::invalid_argument("The source-to-source matrix is read with an extended view");
  // A file from before sources were added or removed, or before the parameters changed, would
  // be read shifted: it is refused as a whole.
  const TResultRecordLayout Layout = MultiPointRecordLayout(View.Definitions());
  const std::string Recalculate =
      "The source-to-source matrix does not match the point sources and parameters of the room "
      "as they are now: the matrix must be recalculated.";
  // The 12 bytes are the three Int32 counts read next; checking them first gives a file that is
  // too short the same message as any other mismatch.
  Need(Sources >= 0 && Remaining(F) >= 12, Recalculate);
  const int32_t Rows = F.ReadValue<int32_t>();
  const int32_t Crosses = F.ReadValue<int32_t>();
  const int32_t Booleans = F.ReadValue<int32_t>();
  // Widened before multiplying: 50000 sources make 2.5 billion pairs, more than an int32 holds.
  const int64_t Pairs = int64_t{Sources} * Sources;
  Need(Rows == Layout.FrequencyRows && Crosses == Layout.CrossValues &&
           Booleans == Layout.Booleans && Remaining(F) == Pairs * Layout.Size(),
       Recalculate);
  // With the signal source as the outer index, the pair of signal source s and receiver source r,
  // both counted from 0, is record s * Sources + r: with three sources, s = 1 and r = 2 give
  // record 5.
  return ReadRecords(F, View, Pairs);
}

// ---- Files ----

bool WriteMultiPointResultFile(const std::string& FileName,
                               const TTelvoParametersDefinitions& Definitions,
                               const TParserResultsArr& Receivers, std::string& Error) {
  return WriteResultFile(
      FileName, [&](TStream& F) { WriteMultiPointResults(F, Definitions, Receivers); }, Error);
}

bool WriteSourceEnergyFile(const std::string& FileName, const TSourceEnergies& Energies,
                           std::string& Error) {
  return WriteResultFile(FileName, [&](TStream& F) { WriteSourceEnergies(F, Energies); }, Error);
}

bool WriteGridResultFile(const std::string& FileName,
                         const TTelvoParametersDefinitions& Definitions,
                         const TParserResultsArr& Points, std::string& Error) {
  return WriteResultFile(FileName, [&](TStream& F) { WriteGridResults(F, Definitions, Points); },
                         Error);
}

bool WriteSourceToSourceMatrixFile(const std::string& FileName,
                                   const TTelvoParametersDefinitions& Definitions,
                                   const TParserResultsArr& Pairs, std::string& Error) {
  return WriteResultFile(
      FileName, [&](TStream& F) { WriteSourceToSourceMatrix(F, Definitions, Pairs); }, Error);
}

TParserResultsArr ReadMultiPointResultFile(const std::string& FileName,
                                           const TViewParameterSet& View) {
  return ReadResultFile(FileName, [&](TStream& F) { return ReadMultiPointResults(F, View); });
}

TSourceEnergies ReadSourceEnergyFile(const std::string& FileName, int ReceiverCount) {
  return ReadResultFile(FileName,
                        [&](TStream& F) { return ReadSourceEnergies(F, ReceiverCount); });
}

void ReadGridResultFile(const std::string& FileName, const TViewParameterSet& View,
                        TParserResultsArr& Points, std::vector<float>& MinValues,
                        std::vector<float>& MaxValues) {
  // The results leave through the reference parameters; the 0 only gives ReadResultFile something
  // to return and is ignored.
  ReadResultFile(FileName, [&](TStream& F) {
    ReadGridResults(F, View, Points, MinValues, MaxValues);
    return 0;
  });
}

TParserResultsArr ReadSourceToSourceMatrixFile(const std::string& FileName,
                                               const TViewParameterSet& View, int32_t Sources) {
  // On a mismatch the advice to recalculate arrives as the last part of the message, after the
  // file's name.
  return ReadResultFile(
      FileName, [&](TStream& F) { return ReadSourceToSourceMatrix(F, View, Sources); });
}

}  // namespace telvo
