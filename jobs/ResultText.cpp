/*
 * Turns a job's result files and the room's source and receiver lists into notebook content and,
 * for a single point, into a text file. The multi-point load hands simulated and measured records
 * to the notebook first, because the spatial decay and the ray statistics that follow depend on
 * what the notebook then holds and which set has the focus. The point load stores its figures in
 * the same notebook, and the text lines read them back from there, so it has to run before the
 * text is written. Files are tested for existence before they are opened, which tells absent
 * results from damaged ones.
 */
#include "jobs/ResultText.h"

#include <algorithm>
#include <optional>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/Stream.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "jobs/PointResultFiles.h"
#include "parameters/MeasuredData.h"
#include "parameters/ParameterResultFiles.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

// The index test comes first because reading a vector past its end is undefined; a flag list
// shorter than the receiver list thus counts as not active for the rest.
bool Flagged(const std::vector<bool>& Flags, std::size_t i) { return i < Flags.size() && Flags[i]; }

// The list positions of the flagged receivers, in list order.
std::vector<int> FlaggedReceivers(const TReceiverList& Receivers, const std::vector<bool>& Active) {
  // Flags {true, false, true, true} give {0, 2, 3}: entry k says which list receiver the k-th held
  // record belongs to.
  std::vector<int> Indexes;
  for (int i = 0; i < Receivers.GetCount(); ++i)
    if (Flagged(Active, static_cast<std::size_t>(i))) Indexes.push_back(i);
  return Indexes;
}

// Records sized to the view and undefined throughout.
TParserResultsArr UndefinedRecords(const TViewParameterSet& View, std::size_t Count) {
  // Each record is sized by the view before it is filled, so values that are not found later stay
  // readable as undefined.
  TParserResultsArr Records(Count);
  for (TParserResults& R : Records) View.AllocAndInitRecord(R, UndefinedResult);
  return Records;
}

void CopyBands(const TBandSingles& From, std::array<float, 8>& To) {
  std::copy(From.begin(), From.end(), To.begin());
}

// The job's one-record file of Kind as Read reads it; nothing when the file does not exist.
template <typename TRecord>
std::optional<TRecord> ReadJobRecord(TFiles Kind, int32_t JobNo, TRecord (*Read)(TStream&)) {
  // A missing file must be caught here, since ReadPointResultFile raises for a file it cannot
  // open. An existing file that Read refuses still raises.
  if (!FileOfKindExists(Kind, JobNo)) return std::nullopt;
  TRecord R;
  ReadPointResultFile(RoomFileNameOfKind(Kind, JobNo), [&](TStream& F) { R = Read(F); });
  return R;
}

// The average of bands 250 .. 2000 Hz.
float MidBandAverage(const TBandSingles& B) { return (B[2] + B[3] + B[4] + B[5]) * 0.25f; }

}  // namespace

std::vector<TNotebookReceiver> NotebookReceivers(const TReceiverList& Receivers,
                                                 const std::vector<bool>& Active) {
  // Unflagged receivers get an entry too, marked inactive, so that a position in the result equals
  // the position in the receiver list.
  std::vector<TNotebookReceiver> R;
  for (int i = 0; i < Receivers.GetCount(); ++i)
    R.push_back({Receivers.GetDescriptionString(i), Receivers.GetUserNo(i),
                 Flagged(Active, static_cast<std::size_t>(i))});
  return R;
}

std::vector<TDL2Receiver> SpatialDecayReceivers(const TReceiverList& Receivers,
                                                const std::vector<int>& ReceiverItemNumbers,
                                                const std::vector<int>& ReceiverUserNumbers,
                                                const TParamDataAndStatistics& Results) {
  // The shortest of the three lists decides, so no index runs past an end: five receivers with an
  // empty set of results give an empty list.
  const std::size_t N = std::min(
      {ReceiverItemNumbers.size(), ReceiverUserNumbers.size(), Results.ParserResultsArr.size()});
  std::vector<TDL2Receiver> R(N);
  for (std::size_t k = 0; k < N; ++k) {
    Receivers.GetRelReceiverPosition(ReceiverItemNumbers[k], R[k].Position);
    R[k].UserNumber = ReceiverUserNumbers[k];
    // Points into Results and copies nothing. The returned list is valid only while Results lives
    // and its record array is not resized.
    R[k].Results = &Results.ParserResultsArr[k];
  }
  return R;
}

TDL2Sources SpatialDecaySources(const TSourceList& Sources, int32_t JobNo, bool MeasuredInFocus) {
  TDL2Sources S;
  S.MeasuredInFocus = MeasuredInFocus;
  S.MeasurementSourcePower = SetupParameters.Measurement.MeasurementSourcePower;
  // Each test also fills the power of its kind through the second argument, so the flag and the
  // power belong together.
  S.OmniPointSource = Sources.IsOnlyActivePointSourceSourceThisType(JobNo, S.OmniPower, "Omni");
  S.SpeechPointSource =
      Sources.IsOnlyActivePointSourceSourceThisType(JobNo, S.SpeechPower, "ISO3382-3_OMNI");
  float Total = 0;
  Sources.dBAThisJob(JobNo, S.JobPower, Total);
  S.AWeighting = AWeightingTable;
  // The value is rounded in the user's units first and then printed with the decimals of those
  // units, followed by the unit's short name.
  S.DistanceText = [](double Metres) {
    return FloatToStrFixed(DimensionDecimals(), RoundToUserUnits(Metres)) + " " +
           GetShortDimensionUnitName();
  };
  return S;
}

bool CalculateJobSpatialDecay(TParameterNotebook& N, int32_t JobNo, const TResultTextRoom& Room) {
  // Both flags are cleared before the source test, so that a job failing it does not keep the
  // answers of the job before.
  N.OnlyOnePointSource = N.Dl2Exists = false;
  // An alias of the notebook's own curves: the source test writes position and power straight into
  // them, and CalculateDL2 then receives the same object.
  TDL2_STI_Curves& C = N.DL2_STI_Curves;
  if (!Room.Sources.OnlyActivePointSourceAndPosition(JobNo, C.DL2RelativeSourcePosition,
                                                     C.DL2Power))
    return false;
  N.OnlyOnePointSource = true;
  N.Dl2Exists = CalculateDL2(C, N.View(),
                             SpatialDecayReceivers(Room.Receivers, N.ReceiverItemNumbers,
                                                   N.ReceiverUserNumbers, N.FocusedParameters),
                             SpatialDecaySources(Room.Sources, JobNo, N.MeasuredHasFocus()));
  // True says only that the source condition holds. Whether a decay could be calculated is in
  // Dl2Exists, which the caller has to look at separately.
  return true;
}

TRayStatistics JobRayStatistics(const TSourceList& Sources, int32_t JobNo, const TJobRec& Job) {
  TRayStatistics S;
  // A negative position means the list has no such source; the fixed direction text then stands in
  // for a source name.
  const int Towards = Sources.GetItemNo(Job.ReceiverTowards);
  S.LookingTowards = Towards >= 0 ? TrimStr(Sources.GetShortDescriptionString(Towards))
                                  : "Aiming towards direction -X";
  Sources.TotalRaysInfo(S.RaysUsed, S.RaysLost, S.TotalFlights, S.ActiveSources, S.MeanFreePath,
                        JobNo);
  return S;
}

void LoadMultiPointParameters(TParameterNotebook& N, int32_t JobNo,
                              const std::vector<bool>& ActiveReceivers,
                              const TResultTextRoom& Room) {
  const TViewParameterSet& View = N.View();
  N.JobDisplayed = JobNo;
  N.ActiveReceivers = ActiveReceivers;
  const std::vector<TNotebookReceiver> Receivers =
      NotebookReceivers(Room.Receivers, ActiveReceivers);

  // Stays empty without a multi-point file, and the notebook then gets a null pointer instead of
  // records. The simulated records cover the whole receiver list, not just the flagged receivers,
  // which is why their number is compared with the list's.
  std::optional<TParserResultsArr> Simulated;
  if (FileOfKindExists(TFiles::MPtEx, JobNo)) {
    const std::string FileName = RoomFileNameOfKind(TFiles::MPtEx, JobNo);
    Simulated = ReadMultiPointResultFile(FileName, View);
    // A file without a record for every receiver belongs to another receiver list.
    if (Simulated->size() < Receivers.size())
      throw EReadError(FileName + " cannot be read: " + std::to_string(Simulated->size()) +
                       " receivers where the receiver list holds " +
                       std::to_string(Receivers.size()));
  }

  // The measured values of the receivers the notebook holds, in its order.
  const std::vector<int> Held = FlaggedReceivers(Room.Receivers, ActiveReceivers);
  // One row per held receiver, unlike the simulated records: with receivers 0, 2 and 3 flagged,
  // row 1 is list receiver 2. Held carries that mapping to the reader, and the lambda turns the
  // user numbers into list positions.
  TParserResultsArr Measured = UndefinedRecords(View, Held.size());
  const bool MeasuredRead = ReadMeasuredParameters(
      View, JobNo, [&](int32_t UserNumber) { return Room.Receivers.GetItemNo(UserNumber); },
      ActiveReceivers, Measured, Held);

  // When no measured values were read, an empty array is passed and not the undefined rows, so the
  // notebook can tell the two cases apart.
  N.LoadMultiPointParameters(Receivers, Simulated ? &*Simulated : nullptr,
                             MeasuredRead ? Measured : TParserResultsArr{});

  // Both target records are reset before reading, so no limit of an earlier load survives where
  // the targets leave a value out.
  View.AllocAndInitRecord(N.MinTargets, UndefinedResult);
  View.AllocAndInitRecord(N.MaxTargets, UndefinedResult);
  N.DidReadTargetsResults = ReadParameterTargets(View, N.MinTargets, N.MaxTargets);

  // The decay needs at least two held receivers. The count is tested first, so with fewer the
  // calculation is not started at all.
  if (N.ReceiverInMem > 1 && CalculateJobSpatialDecay(N, JobNo, Room)) {
    const float NoiseA =
        RoomSetup ? static_cast<float>(AWeightedLevelSum(RoomSetup->BackgroundNoise, 2, 8))
                  : UndefinedResult;
    N.AddSpatialDecaySection(N.DL2_STI_Curves, N.Dl2Exists, NoiseA);
  }
  // The ray totals describe the simulation and are left out while measured values are shown.
  if (!N.MeasuredHasFocus()) N.AddRayStatistics(JobRayStatistics(Room.Sources, JobNo, Room.Job));
}

void LoadPointParameters(TParameterNotebook& N, int32_t JobNo, const TResultTextRoom& Room) {
  N.JobDisplayed = JobNo;
  TStageSupportAndIACC& X = N.Extras;
  // The averages are taken from the file's record over four bands: -12, -14, -13 and -13 dB give
  // -13 dB, an arithmetic mean of the levels.
  if (const auto ST = ReadJobRecord(TFiles::ST, JobNo, ReadSTRecord)) {
    CopyBands(ST->STearly, X.STearly);
    CopyBands(ST->STlate, X.STlate);
    CopyBands(ST->STtotal, X.STtotal);
    X.STearlyAverage = MidBandAverage(ST->STearly);
    X.STlateAverage = MidBandAverage(ST->STlate);
    X.STtotalAverage = MidBandAverage(ST->STtotal);
    X.STAvailable = true;
  }
  if (const auto IACC = ReadJobRecord(TFiles::IACC, JobNo, ReadIACCRecord)) {
    CopyBands(IACC->Early, X.IACCearly);
    CopyBands(IACC->Late, X.IACClate);
    CopyBands(IACC->total, X.IACCtotal);
    X.IACCAVailable = true;
  }
  N.ReceiverInMem = 1;
  N.ParamFileType = TParamFileType::fileSinglePoint;
  // Old simulated values are dropped and one blank record takes their place, so the text output
  // finds a first record even when the job has no parameter file.
  N.Simulated = {};
  N.Simulated.ParserResultsArr.resize(1);
  if (FileOfKindExists(TFiles::ParEx, JobNo)) {
    const TViewParameterSet& View = N.View();
    const std::string FileName = RoomFileNameOfKind(TFiles::ParEx, JobNo);
    TParserResults Record;
    ReadPointResultFile(FileName, [&](TStream& F) {
      // The rest of the file must match the view's record size exactly, longer being refused as
      // well as shorter, since the layout depends on the current parameter definitions. The
      // message leaves out the file name because ReadPointResultFile adds it.
      const int64_t Size = F.Size() - F.Position();
      if (Size != View.GetViewParameterSetRecordSize())
        throw EReadError(std::to_string(Size) + " bytes where the parameter definitions ask for " +
                         std::to_string(View.GetViewParameterSetRecordSize()));
      View.ReadViewParameterSet(F, Record);
    });
    // Reached only after a complete read; a refused file never hands a partly filled record to the
    // notebook.
    N.LoadPointParameters(Room.Receivers.GetDescriptionStringRelUserNo(Room.Job.PointReceiver),
                          Record);
  }
  N.AddRayStatistics(JobRayStatistics(Room.Sources, JobNo, Room.Job));
}

std::vector<std::string> PointResultTextLines(const TParameterNotebook& N,
                                              const TResultTextRoom& Room, char Separator) {
  const std::string Rule(70, '_');
  std::vector<std::string> Lines = {Rule, "Active sources", Rule};
  for (int i = 0; i < Room.Sources.GetCount(); ++i) {
    // Activity is looked up for the job the notebook displays, so Room.Job has to be the record of
    // that same job.
    if (!Room.Sources.IsActive(N.JobDisplayed, i)) continue;
    TSourcePrintInfoArr Info;
    int Count = 0;
    Room.Sources.GetPrintInfo(i, Info, Count);
    // Bounded by the array as well as by the reported count, so a larger count cannot read past
    // the end.
    for (int k = 0; k < Count && k < static_cast<int>(Info.size()); ++k)
      Lines.push_back(Info[static_cast<std::size_t>(k)].Description + Separator +
                      Info[static_cast<std::size_t>(k)].Value);
    Lines.emplace_back();
  }
  Lines.push_back("POINT RESPONSE ENERGY PARAMETERS for job " + std::to_string(N.JobDisplayed));
  Lines.push_back("Receiver Number: " +
                  TrimStr(Room.Receivers.GetDescriptionStringRelUserNo(Room.Job.PointReceiver)));
  // PointReceiver is a user number, while the position is looked up by list index, hence the
  // conversion.
  Lines.push_back(
      Room.Receivers.GetAbsPositionString(Room.Receivers.GetItemNo(Room.Job.PointReceiver)));
  // Stands in when the notebook holds no simulated record, because front() of an empty array is
  // undefined.
  const TParserResults NoResults;
  N.View().WriteTextParamSet2StringList(
      Lines,
      N.Simulated.ParserResultsArr.empty() ? NoResults : N.Simulated.ParserResultsArr.front(),
      Separator, N.Extras);
  return Lines;
}

void WriteTextOutPut(const TParameterNotebook& N, const std::string& ASCIIFileName,
                     const TResultTextRoom& Room) {
  std::string Text;
  // Every line ends in CR LF, the last one included.
  for (const std::string& Line : PointResultTextLines(N, Room, ColumnSeparator()))
    Text += Line + "\r\n";
  // The text is encoded completely before the file is touched, and the offer to show it comes only
  // after the replacement succeeded.
  std::string Error;
  if (ReplaceFileAtomically(ASCIIFileName, EncodeText(Text, GetTextEncoding()), Error) !=
      TReplaceFileResult::Replaced)
    throw EWriteError(Error);
  AskToShowFileInEditor(ASCIIFileName, "Textfile has been generated.", TMsgDlgType::mtConfirmation,
                        0, -1, -1, true);
}

}  // namespace telvo
