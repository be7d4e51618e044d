/*
 * Turns the computed results of a point receiver into binary files and back. Saving runs a
 * caller's writer against a memory stream and then replaces the target file in one step; loading
 * fills a memory stream from the file and hands it to a caller's reader. The paired write and read
 * functions must agree on field order and widths, since the layouts are raw memory images with few
 * or no counts. The readers therefore compare sizes with the bytes left in the stream, before
 * allocating for them, and throw EReadError on a mismatch.
 */
#include "jobs/PointResultFiles.h"

#include <cstring>
#include <string>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "platform/FileResolver.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// What is left of the stream from its position on.
int64_t Remaining(TStream& F) { return F.Size() - F.Position(); }

// The caller builds What before the call even when Ok holds, so the expressions in the message
// must be valid in both cases.
void Need(bool Ok, const std::string& What) {
  if (!Ok) throw EReadError(What);
}

// Rows go out as one contiguous memory image without a count, so the reader has to get the row
// count from elsewhere.
void WriteBands(TStream& F, const std::vector<TBandSingles>& Rows) {
  if (!Rows.empty())
    F.WriteBuffer(Rows.data(), static_cast<int64_t>(Rows.size() * sizeof(TBandSingles)));
}

// Memory is taken before anything is read, so callers must first have checked Count against the
// bytes left in the stream.
std::vector<TBandSingles> ReadBands(TStream& F, int64_t Count) {
  std::vector<TBandSingles> Rows(static_cast<size_t>(Count));
  if (Count > 0) F.ReadBuffer(Rows.data(), Count * static_cast<int64_t>(sizeof(TBandSingles)));
  return Rows;
}

// Called after the last field, it turns leftover bytes into an error, which catches a file whose
// counts are smaller than its data.
void NeedEnd(TStream& F, const std::string& Kind) {
  Need(Remaining(F) == 0,
       Kind + " file: " + std::to_string(Remaining(F)) + " bytes past the end of its data");
}

// A bin count read from the file's size must be the response's when the caller knows it.
void NeedBins(int64_t Found, int64_t Bins, const std::string& Kind) {
  Need(Bins == AnyBinCount || Found == Bins, Kind + " file: " + std::to_string(Found) +
                                                 " bins where the response has " +
                                                 std::to_string(Bins));
}

}  // namespace

// Because Write fills memory first, an exception from it leaves the existing file untouched.
void WritePointResultFile(const std::string& FileName, const std::function<void(TStream&)>& Write) {
  TMemoryStream S;
  Write(S);
  std::string Error;
  if (ReplaceFileAtomically(platform::ResolveFileNameForWriting(FileName), S.Bytes(), Error) !=
      TReplaceFileResult::Replaced)
    throw EWriteError(Error);
}

// Readers know only the stream, so the resolved file name is put in front of their EReadError
// message here. Other exception types pass through unchanged.
void ReadPointResultFile(const std::string& FileName, const std::function<void(TStream&)>& Read) {
  const std::string Name = platform::ResolveFileName(FileName);
  try {
    TMemoryStream S;
    S.LoadFromFile(Name);
    Read(S);
  } catch (const EReadError& E) {
    throw EReadError(Name + " cannot be read: " + E.what());
  }
}

// An empty list is refused because the reader demands at least one line. A line without points is
// allowed and is stored as a bare zero count.
void WriteDiffractionLines(TStream& F, const TDiffractionLines& Lines) {
  if (Lines.empty()) throw EWriteError("Diffraction lines: no line to write");
  F.WriteValue<int32_t>(static_cast<int32_t>(Lines.size()));
  for (const auto& Line : Lines) {
    F.WriteValue<int32_t>(static_cast<int32_t>(Line.size()));
    if (!Line.empty())
      F.WriteBuffer(Line.data(), static_cast<int64_t>(Line.size() * sizeof(TSurfSPt3D)));
  }
}

TDiffractionLines ReadDiffractionLines(TStream& F) {
  const int32_t L = F.ReadValue<int32_t>();
  // Every line takes at least its count: a count the file cannot hold is refused before any
  // memory is taken for it.
  Need(L >= 1 && L <= Remaining(F) / 4,
       "Diffraction lines file: line count " + std::to_string(L) + " does not fit the file");
  TDiffractionLines Lines(static_cast<size_t>(L));
  for (auto& Line : Lines) {
    const int32_t M = F.ReadValue<int32_t>();
    // Dividing the remaining bytes, instead of multiplying M, keeps a damaged count from
    // overflowing and from causing a huge allocation in resize.
    Need(M >= 0 && M <= Remaining(F) / static_cast<int64_t>(sizeof(TSurfSPt3D)),
         "Diffraction lines file: point count " + std::to_string(M) + " does not fit the file");
    Line.resize(static_cast<size_t>(M));
    if (M > 0) F.ReadBuffer(Line.data(), M * static_cast<int64_t>(sizeof(TSurfSPt3D)));
  }
  NeedEnd(F, "Diffraction lines");
  return Lines;
}

// No counts are written, so the file can be read back only with the same three parameter counts.
// Each band row stands between two markers, which lets the reader notice a shift in the data.
void WriteParEx(TStream& F, const TParExResult& R) {
  for (const TBandSingles& Bands : R.FrequencyParameters) {
    F.WriteValue<uint32_t>(ParExMarkerBits);
    F.WriteBuffer(Bands.data(), sizeof Bands);
    F.WriteValue<uint32_t>(ParExMarkerBits);
  }
  for (float V : R.CrossParameters) F.WriteValue<float>(V);
  for (bool B : R.BooleanParameters) F.WriteValue<uint8_t>(B ? 1 : 0);
}

TParExResult ReadParEx(TStream& F, int32_t FrequencyCount, int32_t CrossCount,
                       int32_t BooleanCount) {
  Need(FrequencyCount >= 0 && CrossCount >= 0 && BooleanCount >= 0,
       "Parameter file: negative parameter count");
  // A band row takes 40 bytes: two 4-byte markers around eight 4-byte values. With 2 band, 3 cross
  // and 4 boolean parameters the file must hold 80 + 12 + 4 = 96 bytes. The LL factors keep the
  // sum in 64 bits.
  const int64_t Want = 40LL * FrequencyCount + 4LL * CrossCount + BooleanCount;
  Need(Remaining(F) == Want, "Parameter file: " + std::to_string(Remaining(F)) +
                                 " bytes where the parameter definitions ask for " +
                                 std::to_string(Want));
  TParExResult R;
  R.FrequencyParameters.resize(static_cast<size_t>(FrequencyCount));
  for (TBandSingles& Bands : R.FrequencyParameters) {
    Need(F.ReadValue<uint32_t>() == ParExMarkerBits, "Parameter file: band marker missing");
    F.ReadBuffer(Bands.data(), sizeof Bands);
    Need(F.ReadValue<uint32_t>() == ParExMarkerBits, "Parameter file: band marker missing");
  }
  R.CrossParameters.resize(static_cast<size_t>(CrossCount));
  for (float& V : R.CrossParameters) V = F.ReadValue<float>();
  R.BooleanParameters.resize(static_cast<size_t>(BooleanCount));
  for (size_t I = 0; I < R.BooleanParameters.size(); ++I)
    R.BooleanParameters[I] = F.ReadValue<uint8_t>() != 0;
  return R;
}

// Both roses must have the full fixed length, because the writes below take DecayRoseValues values
// from each whatever its size.
void WriteDecayRoses(TStream& F, const TDecayRoses& R) {
  if (R.Azimuth.size() != DecayRoseValues || R.Elevation.size() != DecayRoseValues)
    throw EWriteError("Decay roses: a rose does not hold 8 x 7 x 360 values");
  F.WriteValue<int32_t>(DecayRoseSliceLimitCount);
  F.WriteBuffer(R.SliceLimits.data(), sizeof R.SliceLimits);
  F.WriteBuffer(R.Azimuth.data(), DecayRoseValues * 4);
  F.WriteBuffer(R.Elevation.data(), DecayRoseValues * 4);
}

TDecayRoses ReadDecayRoses(TStream& F) {
  // The exact size check comes first, so the fixed-size reads below can neither run short nor
  // leave bytes over.
  Need(Remaining(F) == DecayRoseFileSize, "Decay rose file: " + std::to_string(Remaining(F)) +
                                              " bytes instead of " +
                                              std::to_string(DecayRoseFileSize));
  const int32_t Count = F.ReadValue<int32_t>();
  Need(Count == DecayRoseSliceLimitCount,
       "Decay rose file: " + std::to_string(Count) + " slice limits instead of 6");
  TDecayRoses R;
  F.ReadBuffer(R.SliceLimits.data(), sizeof R.SliceLimits);
  F.ReadBuffer(R.Azimuth.data(), DecayRoseValues * 4);
  F.ReadBuffer(R.Elevation.data(), DecayRoseValues * 4);
  return R;
}

void WriteDietschCurves(TStream& F, const TDietschCurves& C) {
  F.WriteValue<float>(C.Step);
  F.WriteValue<int32_t>(static_cast<int32_t>(C.Points.size()));
  WriteBands(F, C.Points);
}

TDietschCurves ReadDietschCurves(TStream& F) {
  TDietschCurves C;
  C.Step = F.ReadValue<float>();
  const int32_t N = F.ReadValue<int32_t>();
  // The rows must fill the rest of the stream exactly, at 32 bytes each: N = 3 needs 96 bytes.
  // This also bounds N before ReadBands allocates.
  Need(N >= 0 && Remaining(F) == 32LL * N, "Dietsch file: " + std::to_string(N) + " points where " +
                                               std::to_string(Remaining(F)) + " bytes follow");
  C.Points = ReadBands(F, N);
  return C;
}

// No bin count is stored. The reader derives one count from the file size and applies it to all
// six blocks, so blocks of unequal length would be split at the wrong places.
void WriteEnergyHistograms(TStream& F, const TEnergyHistograms& E) {
  const size_t H = E.Log10EnergyHistogram.size();
  for (const auto* Block : {&E.SumEnergyHistogram, &E.CorrectedEnergyHistogram, &E.X, &E.Y, &E.Z})
    if (Block->size() != H) throw EWriteError("Energy histograms: blocks of unequal length");
  F.WriteValue<double>(E.ShortestSRTime);
  F.WriteValue<double>(E.FirstLate);
  F.WriteValue<double>(E.LastEarly);
  F.WriteBuffer(E.Last.data(), sizeof E.Last);
  for (const auto* Block : {&E.Log10EnergyHistogram, &E.SumEnergyHistogram,
                            &E.CorrectedEnergyHistogram, &E.X, &E.Y, &E.Z})
    WriteBands(F, *Block);
}

TEnergyHistograms ReadEnergyHistograms(TStream& F, int64_t Bins) {
  const int64_t Size = Remaining(F);
  Need(Size >= EnergyHeaderSize && (Size - EnergyHeaderSize) % EnergyBinSize == 0,
       "Energy file: " + std::to_string(Size) + " bytes is no header and whole bins");
  // The bin count follows from the size alone, so it must be computed before the header is
  // consumed.
  const int64_t H = (Size - EnergyHeaderSize) / EnergyBinSize;
  NeedBins(H, Bins, "Energy");
  TEnergyHistograms E;
  E.ShortestSRTime = F.ReadValue<double>();
  E.FirstLate = F.ReadValue<double>();
  E.LastEarly = F.ReadValue<double>();
  F.ReadBuffer(E.Last.data(), sizeof E.Last);
  // Band entries are 1-based here and entry 0 is not checked. The test keeps each band's last bin
  // usable as an index into the blocks; a file with a header but no bins fails it, as no index
  // lies below 0.
  for (int B = 1; B <= 8; ++B)
    Need(E.Last[static_cast<size_t>(B)] >= 0 && E.Last[static_cast<size_t>(B)] < H,
         "Energy file: last bin " + std::to_string(E.Last[static_cast<size_t>(B)]) + " of band " +
             std::to_string(B) + " outside the " + std::to_string(H) + " bins");
  // The block order must match the one in WriteEnergyHistograms, since nothing in the data tells
  // the blocks apart.
  for (auto* Block : {&E.Log10EnergyHistogram, &E.SumEnergyHistogram, &E.CorrectedEnergyHistogram,
                      &E.X, &E.Y, &E.Z})
    *Block = ReadBands(F, H);
  return E;
}

// The 16-byte tag in front tells the reader that the bins are stored with four counts instead of
// three.
void WriteReflectionDensity(TStream& F, const std::vector<TDensityBin>& Bins) {
  F.WriteBuffer(RoomFileFormatTag.data(), 16);
  if (!Bins.empty())
    F.WriteBuffer(Bins.data(), static_cast<int64_t>(Bins.size() * sizeof(TDensityBin)));
}

std::vector<TDensityBin> ReadReflectionDensity(TStream& F, int64_t Bins) {
  std::array<uint8_t, 16> Tag{};
  const int64_t Start = F.Position();
  // A stream shorter than 16 bytes gives a short read and counts as untagged. Without the tag, the
  // position goes back so that the bytes just read are taken as bins.
  const bool Tagged = F.Read(Tag.data(), 16) == 16 && Tag == RoomFileFormatTag;
  if (!Tagged) F.SetPosition(Start);
  // After the tag a bin is four 4-byte counts, without it three. A tagged file of 48 bytes thus
  // holds (48 - 16) / 16 = 2 bins, an untagged one of 36 bytes holds 3.
  const int64_t RecordSize = Tagged ? 16 : 12;
  Need(Remaining(F) >= RecordSize && Remaining(F) % RecordSize == 0,
       "Density file: " + std::to_string(Remaining(F)) + " bytes is no whole number of bins");
  const int64_t H = Remaining(F) / RecordSize;
  NeedBins(H, Bins, "Density");
  std::vector<TDensityBin> Result(static_cast<size_t>(H));
  for (TDensityBin& B : Result) {
    // Clearing first leaves the fourth count at 0 for untagged files, where the loop fills only
    // three.
    B = {};
    for (int K = 0; K < RecordSize / 4; ++K) B[static_cast<size_t>(K)] = F.ReadValue<int32_t>();
    // Counts of arrivals: a negative one is damage (a tagged file cut inside its tag reads as
    // an untagged one that starts with such a count).
    for (int32_t N : B) Need(N >= 0, "Density file: negative count " + std::to_string(N));
  }
  return Result;
}

// The record is stored as its memory image, so a change to its fields, their order or padding
// changes the file format. The same holds for the IACC record below.
void WriteSTRecord(TStream& F, const TSTRecord& R) { F.WriteBuffer(&R, sizeof R); }

TSTRecord ReadSTRecord(TStream& F) {
  Need(Remaining(F) == sizeof(TSTRecord),
       "Stage support file: " + std::to_string(Remaining(F)) + " bytes instead of 96");
  TSTRecord R;
  F.ReadBuffer(&R, sizeof R);
  return R;
}

void WriteIACCRecord(TStream& F, const TIACCRecord& R) { F.WriteBuffer(&R, sizeof R); }

// The size must match exactly, so both a truncated file and one with extra bytes are refused
// before the record is filled.
TIACCRecord ReadIACCRecord(TStream& F) {
  Need(Remaining(F) == sizeof(TIACCRecord),
       "IACC file: " + std::to_string(Remaining(F)) + " bytes instead of 96");
  TIACCRecord R;
  F.ReadBuffer(&R, sizeof R);
  return R;
}

}  // namespace telvo
