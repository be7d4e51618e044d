/*
 * Builds the text report of room acoustic results line by line in FLines. The two Load methods are
 * the entry points: they fill Simulated, the multi-point one also Measured, and then call the
 * section writers. LoadMultiPointParameters copies the set in focus to FocusedParameters, writes
 * one table per active receiver and, with two or more receivers, the tables by parameter and the
 * statistics. CalculateStatistics has to run before the statistics section reads its four result
 * sets. ReceiverInMem and FLines are shared by the sections, and the Line_ fields keep the
 * positions of the headings.
 */
#include "parameters/ParameterNotebook.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/TextHelpers.h"

namespace telvo {

namespace {

constexpr int BandCount = 8;
// Counted from 0 here, while the frequency results are indexed 1 to 8: result band B belongs to
// BandFrequencies[B - 1], so band 3 is 250 Hz.
constexpr int BandFrequencies[BandCount] = {63, 125, 250, 500, 1000, 2000, 4000, 8000};

// A zero or negative width gives an empty string; cast directly to size_t, a negative one would
// become a huge length.
std::string Underscores(int N) { return std::string(static_cast<std::size_t>(N > 0 ? N : 0), '_'); }

// Eight columns of 10 characters, 80 in all. The tables put their label columns in front and use
// the same 10 for each value, so the widths have to change together.
std::string BandHeader() {
  std::string S;
  for (int F : BandFrequencies) S += PadOrCutLeft(std::to_string(F), 10);
  return S;
}

// Non-breaking blanks keep a label or heading from being wrapped in the middle when the text is
// displayed.
std::string Nb(const std::string& S) { return SpacesToNonBreaking(S); }

// A missing value carries exactly UndefinedResult, hence the direct comparison of floats. NaN
// counts as missing too; a single one would otherwise turn a whole sum into NaN.
bool Defined(float V) { return V != UndefinedResult && !std::isnan(V); }

// Running minimum, maximum, average and sample deviation of the defined values fed to it.
struct TStatistics {
  // All values are kept because the deviation needs a second pass once the mean is known.
  std::vector<float> Values;
  void Add(float V) {
    if (Defined(V)) Values.push_back(V);
  }
  // Works in double and narrows at the end. The values 1, 2 and 3 give minimum 1, maximum 3,
  // average 2 and deviation sqrt((1 + 0 + 1) / 2) = 1.
  void Store(float& Min, float& Max, float& Avr, float& StdDev) const {
    // Everything starts as undefined, so the early returns below leave a proper missing value and
    // not a stale or zero number.
    Min = Max = Avr = StdDev = UndefinedResult;
    if (Values.empty()) return;
    double Lo = std::numeric_limits<double>::infinity(), Hi = -Lo, Sum = 0;
    for (float V : Values) {
      if (V < Lo) Lo = V;
      if (V > Hi) Hi = V;
      Sum += V;
    }
    const double Mean = Sum / static_cast<double>(Values.size());
    Min = static_cast<float>(Lo);
    Max = static_cast<float>(Hi);
    Avr = static_cast<float>(Mean);
    // The sample deviation divides by the count minus one, which is 0 for a single value; StdDev
    // then stays undefined while the other three are valid.
    if (Values.size() < 2) return;
    double Sq = 0;
    for (float V : Values) Sq += (Mean - V) * (Mean - V);
    StdDev = static_cast<float>(std::sqrt(Sq / static_cast<double>(Values.size() - 1)));
  }
};

}  // namespace

// Fills the minimum, maximum, average and deviation sets over the receivers, cell by cell. The
// first receiver's record decides how many parameters the four sets hold.
void CalculateStatistics(TParamDataAndStatistics& Set, int ReceiverCount) {
  const TParserResultsArr& Arr = Set.ParserResultsArr;
  // Without any record there is no shape to copy, and the four sets stay as they were.
  if (Arr.empty()) return;
  const TParserResults& First = Arr.front();
  for (TParserResults* R : {&Set.MinParserResults, &Set.MaxParserResults, &Set.AvrParserResults,
                            &Set.StdDevParserResults}) {
    // The four sets must have their size before Store is called, as it writes through references
    // to their cells. The zeros are only placeholders: each band 1 to 8 and each wide-band cell is
    // overwritten below.
    R->FreqParameterResult.assign(First.FreqParameterResult.size(), TSFreqArr{});
    R->CrossParameterResult.assign(First.CrossParameterResult.size(), 0.0f);
  }
  // A negative count is taken as 0 and a count above the number of records is cut to it. With N =
  // 0 all statistics come out undefined.
  const std::size_t N = std::min(Arr.size(), static_cast<std::size_t>(std::max(ReceiverCount, 0)));
  for (std::size_t Row = 0; Row < First.FreqParameterResult.size(); ++Row)
    for (int Band = 1; Band <= BandCount; ++Band) {
      TStatistics S;
      // A record shorter than the first one is skipped for the rows it lacks, so those rows rest
      // on fewer receivers.
      for (std::size_t i = 0; i < N; ++i)
        if (Row < Arr[i].FreqParameterResult.size()) S.Add(Arr[i].FreqParameterResult[Row][Band]);
      S.Store(Set.MinParserResults.FreqParameterResult[Row][Band],
              Set.MaxParserResults.FreqParameterResult[Row][Band],
              Set.AvrParserResults.FreqParameterResult[Row][Band],
              Set.StdDevParserResults.FreqParameterResult[Row][Band]);
    }
  for (std::size_t k = 0; k < First.CrossParameterResult.size(); ++k) {
    TStatistics S;
    for (std::size_t i = 0; i < N; ++i)
      if (k < Arr[i].CrossParameterResult.size()) S.Add(Arr[i].CrossParameterResult[k]);
    S.Store(Set.MinParserResults.CrossParameterResult[k], Set.MaxParserResults.CrossParameterResult[k],
            Set.AvrParserResults.CrossParameterResult[k],
            Set.StdDevParserResults.CrossParameterResult[k]);
  }
}

TParameterNotebook::TParameterNotebook(const TViewParameterSet& View) : FView(View) {}

// Every line ends with a line feed, the last one included.
std::string TParameterNotebook::Text() const {
  std::string S;
  for (const std::string& L : FLines) S += L + '\n';
  return S;
}

// Sets the flag and the word printed in headings together, so that they agree. Lines already
// written are not changed; the sections have to be written again to show the other set.
void TParameterNotebook::SetMeasuredHasFocus(bool Value) {
  FMeasuredHasFocus = Value;
  FSimulatedOrMeasured = Value ? "Measured" : "Simulated";
}

// The width of 10 is that of a column in BandHeader. UndefinedResult is passed on like any number.
std::string TParameterNotebook::Value(int NDec, float V) const {
  return FormatFloatAligned(10, NDec, 3, V);
}

// Width has to include the two parentheses, which is why callers add 2 to the longest unit. An
// empty unit gives the Empty character instead of "()".
std::string TParameterNotebook::UnitCell(const std::string& Unit, int Width, char Empty) const {
  return PadOrCutRight(Unit.empty() ? std::string(1, Empty) : "(" + Unit + ")", Width);
}

// Writes the block of one receiver: frequency rows, then wide-band rows, then yes/no results. View
// and results are matched by index alone, so Results must have been made with the same parameter
// order as FView.
void TParameterNotebook::AddParameterTable(const TParserResults& Results, bool MeasuredSet) {
  const int Nf = FView.ViewRoomAcouParameterMaxNameLength;
  const int Uf = FView.ViewRoomAcouParameterMaxUnitLength;
  const int Nc = FView.ViewRoomAcouCrossParameterMaxNameLength;
  const int Uc = FView.ViewRoomAcouCrossParameterMaxUnitLength;
  // Name column Nf + 1, unit column Uf + 2 and 80 for the eight bands make Nf + Uf + 83; the rules
  // then span the table exactly.
  const int W = Nf + Uf + 83;
  AddLine(Underscores(W));
  AddLine(PadOrCutRight("Band(Hz)", Nf + Uf + 3) + BandHeader());
  AddLine(Underscores(W));
  const auto& Freq = FView.ViewRoomAcouParameterArray;
  // Stops at the shorter of the two lists, so a record with fewer rows than the view is not read
  // past its end.
  for (std::size_t i = 0; i < Freq.size() && i < Results.FreqParameterResult.size(); ++i) {
    // A parameter left out is skipped without shifting the index, which keeps the later names on
    // their own results.
    if (LeftOut(Freq[i], MeasuredSet)) continue;
    std::string L = PadOrCutRight(Freq[i].Name, Nf + 1) + UnitCell(Freq[i]._Unit, Uf + 2, EmptyCell);
    for (int B = 1; B <= BandCount; ++B) L += Value(Freq[i].NDec, Results.FreqParameterResult[i][B]);
    AddLine(L);
  }
  // Rows for values held in Extras and not among the parser results. These arrays are counted from
  // 0, so the loop takes them whole, unlike the 1 to 8 of the parameter rows.
  auto ExtraRows = [&](const char* Label, const std::string& Unit, const std::array<float, 8>& V,
                       int NDec) {
    std::string L = PadOrCutRight(Label, Nf + 1) + PadOrCutRight(Unit, Uf + 2);
    for (float X : V) L += AlignNumberText(FloatToStrFixed(NDec, X), 10, 3);
    AddLine(L);
  };
  const std::string NoUnit(1, EmptyCell);
  if (Extras.IACCAVailable) {
    ExtraRows("IACCearly", NoUnit, Extras.IACCearly, 3);
    ExtraRows("IACClate", NoUnit, Extras.IACClate, 3);
    ExtraRows("IACCtotal", NoUnit, Extras.IACCtotal, 3);
  }
  if (Extras.STAvailable) {
    ExtraRows("STearly", "(dB)", Extras.STearly, 2);
    ExtraRows("STlate", "(dB)", Extras.STlate, 2);
    ExtraRows("STtotal", "(dB)", Extras.STtotal, 2);
  }
  AddLine(Underscores(W));
  AddLine("");
  const auto& Cross = FView.ViewRoomAcouCrossParameterArray;
  for (std::size_t i = 0; i < Cross.size() && i < Results.CrossParameterResult.size(); ++i) {
    if (LeftOut(Cross[i], MeasuredSet)) continue;
    AddLine(PadOrCutRight(Cross[i].Name, Nc + 1) + Value(Cross[i].NDec, Results.CrossParameterResult[i]) +
            PadOrCutLeft(Cross[i]._Unit, Uc));
  }
  if (Extras.STAvailable) {
    const std::pair<const char*, float> Averages[] = {{"STearly(average)", Extras.STearlyAverage},
                                                      {"STlate(average)", Extras.STlateAverage},
                                                      {"STtotal(average)", Extras.STtotalAverage}};
    for (const auto& [Label, V] : Averages)
      AddLine(PadOrCutRight(Label, Nc + 1) + AlignNumberText(FloatToStrFixed(2, V), 10, 3) +
              PadOrCutLeft("dB", Uc));
  }
  AddLine("");
  const auto& Bools = FView.ViewRoomAcouBooleanNameArray;
  const int Nb_ = FView.ViewRoomAcouBooleanMaxNameLength;
  const int Rb = FView.ViewRoomAcouBooleanMaxResultStringLength;
  for (std::size_t i = 0; i < Bools.size(); ++i) {
    // A result that the record does not hold is shown with the text for false.
    const bool Fact = i < Results.BooleanParameterResult.size() && Results.BooleanParameterResult[i];
    const std::string& Result = Fact ? Bools[i].TREUSTring : Bools[i].FALSEString;
    AddLine(Nb(PadOrCutRight(Bools[i].Name, Nb_)) + ": " + Nb(PadOrCutLeft(Result, Rb + 3)));
  }
}

// Writes a table for each active receiver and counts ReceiverInMem anew while doing so; the
// sections by receiver rely on that count.
void TParameterNotebook::AddParametersToNoteBook(const TParamDataAndStatistics& SetOfParameters,
                                                 bool MeasuredSet) {
  AddLine(Nb(FSimulatedOrMeasured + " values displayed."));
  AddLine("");
  ReceiverInMem = 0;
  for (const TNotebookReceiver& R : FReceivers) {
    if (!R.Active) continue;
    // The results are packed: they hold active receivers only. With receivers 1, 2 and 3 and the
    // second inactive, receiver 3 reads result 1, so the index advances only after the Active
    // test.
    const auto Index = static_cast<std::size_t>(ReceiverInMem++);
    if (Index >= SetOfParameters.ParserResultsArr.size()) break;
    AddLine(Nb("Receiver Number:") + " " + Nb(TrimStr(R.Description)));
    AddParameterTable(SetOfParameters.ParserResultsArr[Index], MeasuredSet);
    AddLine("");
  }
}

// Turns the tables round: one table per parameter with a row per receiver. With a single receiver
// it would only repeat the table already written, so nothing is added.
void TParameterNotebook::AddReceiversPerParametersToNoteBook(
    const TParamDataAndStatistics& SetOfParameters, bool MeasuredSet) {
  if (ReceiverInMem <= 1) return;
  const int Nf = FView.ViewRoomAcouParameterMaxNameLength;
  const int Uf = FView.ViewRoomAcouParameterMaxUnitLength;
  const int Nc = FView.ViewRoomAcouCrossParameterMaxNameLength;
  const int Uc = FView.ViewRoomAcouCrossParameterMaxUnitLength;
  const auto& Arr = SetOfParameters.ParserResultsArr;
  // ReceiverInMem can differ from the number of records in the set; the smaller one bounds all
  // loops over receivers below.
  const auto Held = std::min(Arr.size(), static_cast<std::size_t>(ReceiverInMem));
  // Six characters for the number and 12 blanks make 18, the length of "Rec. no.\Band (Hz)".
  // Together with the 80 of the bands this gives the 98 of the rules.
  auto UserNumber = [&](std::size_t i) {
    return PadOrCutLeft(std::to_string(i < ReceiverUserNumbers.size() ? ReceiverUserNumbers[i] : 0), 6) +
           std::string(12, ' ');
  };
  // Two blanks, the heading (its line index kept for scrolling to it) and a blank.
  auto Heading = [&](int& LineIndex, const std::string& Text) {
    AddLine("");
    AddLine("");
    // Taken after the two blanks and before the heading is added, so the current line count is the
    // 0-based index of the heading itself.
    LineIndex = static_cast<int>(FLines.size());
    AddLine(Nb(Text));
    AddLine("");
  };
  Heading(Line_ReceiversPerBand, "Frequency parameters ordered by receiver");
  const auto& Freq = FView.ViewRoomAcouParameterArray;
  for (std::size_t p = 0; p < Freq.size(); ++p) {
    AddLine(PadOrCutRight(Freq[p].Name, Nf + 1) + UnitCell(Freq[p]._Unit, Uf + 2, ' ') + " " +
            FSimulatedOrMeasured);
    AddLine(Nb("Rec. no.\\Band (Hz)") + BandHeader());
    AddLine(Underscores(98));
    if (LeftOut(Freq[p], MeasuredSet)) continue;
    for (std::size_t i = 0; i < Held; ++i) {
      std::string L = UserNumber(i);
      // A row missing from a receiver's record is printed as undefined, so the receiver still gets
      // its line and all columns.
      for (int B = 1; B <= BandCount; ++B)
        L += Value(Freq[p].NDec, p < Arr[i].FreqParameterResult.size() ? Arr[i].FreqParameterResult[p][B]
                                                                        : UndefinedResult);
      AddLine(L);
    }
    AddLine(Underscores(98));
    AddLine("");
    AddLine("");
  }
  Heading(Line_ReceiversPerBroadBand, "Broad band parameters ordered by receiver");
  const auto& Cross = FView.ViewRoomAcouCrossParameterArray;
  for (std::size_t p = 0; p < Cross.size(); ++p) {
    AddLine(PadOrCutRight(Cross[p].Name, Nc + 1) + UnitCell(Cross[p]._Unit, Uc + 2, ' ') + " " +
            FSimulatedOrMeasured);
    AddLine(Nb("Rec. no.") + std::string(9, ' '));
    AddLine(Underscores(36));
    if (LeftOut(Cross[p], MeasuredSet)) continue;
    for (std::size_t i = 0; i < Held; ++i)
      AddLine(UserNumber(i) + Value(Cross[p].NDec, p < Arr[i].CrossParameterResult.size()
                                                       ? Arr[i].CrossParameterResult[p]
                                                       : UndefinedResult));
    AddLine(Underscores(36));
    AddLine("");
    AddLine("");
  }
  AddLine("");
}

// Only prints: the four statistics sets must have been filled by CalculateStatistics, and a
// parameter they lack is shown as undefined.
void TParameterNotebook::AddParameterStatisticsToNoteBook(
    const TParamDataAndStatistics& SetOfParameters, bool MeasuredSet) {
  const int Nf = FView.ViewRoomAcouParameterMaxNameLength;
  const int Uf = FView.ViewRoomAcouParameterMaxUnitLength;
  const int Nc = FView.ViewRoomAcouCrossParameterMaxNameLength;
  const int Uc = FView.ViewRoomAcouCrossParameterMaxUnitLength;
  const int W = Nf + Uf + 83;
  // Label and set are paired here once, so the frequency and the wide-band part list the same four
  // rows in the same order.
  const std::pair<const char*, const TParserResults*> Rows[] = {
      {"Minimum", &SetOfParameters.MinParserResults},
      {"Maximum", &SetOfParameters.MaxParserResults},
      {"Average", &SetOfParameters.AvrParserResults},
      {"Std.dev.", &SetOfParameters.StdDevParserResults}};
  Line_StatisticsPerBand = static_cast<int>(FLines.size());
  AddLine(Nb("Statistics for frequency parameters"));
  const auto& Freq = FView.ViewRoomAcouParameterArray;
  for (std::size_t p = 0; p < Freq.size(); ++p) {
    if (LeftOut(Freq[p], MeasuredSet)) continue;
    AddLine(PadOrCutRight(Freq[p].Name, Nf + 1) +
            PadOrCutRight(Freq[p]._Unit.empty() ? std::string() : "(" + Freq[p]._Unit + ")", Uf + 2));
    AddLine(Underscores(W));
    AddLine(PadOrCutRight(Nb("Band (Hz)"), Nf + Uf + 3) + BandHeader());
    AddLine(Underscores(W));
    for (const auto& [Label, R] : Rows) {
      std::string L = PadOrCutRight(Label, Nf + Uf + 3);
      for (int B = 1; B <= BandCount; ++B)
        L += Value(Freq[p].NDec, p < R->FreqParameterResult.size() ? R->FreqParameterResult[p][B]
                                                                    : UndefinedResult);
      AddLine(L);
    }
    AddLine(Underscores(W));
    AddLine("");
    AddLine("");
  }
  AddLine("");
  AddLine(Underscores(Nc + Uc + 21));
  const auto& Cross = FView.ViewRoomAcouCrossParameterArray;
  // Without wide-band parameters Line_StatisticsBroadBand is not set and keeps the value it had,
  // which is -1 after the reset in LoadMultiPointParameters.
  if (Cross.empty()) return;
  Line_StatisticsBroadBand = static_cast<int>(FLines.size());
  AddLine(Nb("Statistics for broad band parameters"));
  for (std::size_t p = 0; p < Cross.size(); ++p) {
    if (LeftOut(Cross[p], MeasuredSet)) continue;
    // The longest label, "Std.dev.", has 8 characters; with ", " and one separating blank that
    // makes the 11 added to Nc. Adding 10 for the value and Uc for the unit gives the Nc + Uc + 21
    // of the rule.
    for (const auto& [Label, R] : Rows)
      AddLine(PadOrCutRight(Cross[p].Name + ", " + Label, Nc + 11) +
              Value(Cross[p].NDec, p < R->CrossParameterResult.size() ? R->CrossParameterResult[p]
                                                                      : UndefinedResult) +
              PadOrCutLeft(Cross[p]._Unit, Uc));
  }
  AddLine(Underscores(Nc + Uc + 21));
  AddLine("");
}

// Writes as much as the curves allow: only two notes without DL2, the DL2 part and a note without
// STI, otherwise both parts. BackgroundNoiseA comes from the caller, not from Curves.
void TParameterNotebook::AddSpatialDecaySection(const TDL2_STI_Curves& Curves, bool Dl2Exists,
                                                float BackgroundNoiseA) {
  if (!Dl2Exists) {
    AddLine("DL2 according to 14257 not available    - directivity pattern must contain the text "
            "OMNI in its name and SPL parameter must be visible!");
    AddLine("ISO 3382-3 parameters are not available - directivity pattern must be "
            "ISO3382-3_OMNI.SO8, SPL parameter must be visible and the STI parameter must be visible!");
    return;
  }
  auto F = [](double V, int NDec = 2, int Tail = 2) { return FormatFloatAligned(10, NDec, Tail, V); };
  AddLine("");
  // Set only when DL2 exists, so the index never points at the notes written above.
  Line_ISOs = static_cast<int>(FLines.size());
  AddLine(Nb("DL2 parameters - ISO 14257"));
  AddLine(Underscores(90));
  AddLine(PadOrCutRight("Band (Hz)", 10) + BandHeader());
  AddLine(Underscores(90));
  std::string Dl2 = PadOrCutRight("DL2 (dB)", 10), Corr = PadOrCutRight("   Corr.", 10) + EmptyCell;
  // The curves use the 1 to 8 band index of the parameter results. A label of 10 and 80 for the
  // bands give the rules of 90.
  for (int B = 1; B <= BandCount; ++B) {
    Dl2 += F(Curves.DL2[B]);
    Corr += F(Curves.DL2Correlation[B]);
  }
  AddLine(Dl2);
  AddLine(Corr);
  AddLine(Underscores(90));
  AddLine(PadOrCutRight(Nb("DL2(A) (125 - 4000 Hz)   =") + EmptyCell + F(Curves.DL2A) + " dB", 37) +
          EmptyCell + " (Correllation: " + F(Curves.DL2ACorrelation) + ")");
  AddLine(PadOrCutRight(Nb("DL2(Lin) (125 - 4000 Hz) =") + EmptyCell + F(Curves.DL2Lin) + " dB)", 37) +
          EmptyCell + " (Correllation: " + F(Curves.DL2LinCorrelation) + ")");
  AddLine(Nb("(Rmin; Rmax) = (") + F(Curves.DL2RMin) + " m; " + F(Curves.DL2RMax) + " m)");
  AddLine("");
  if (!Curves.STIExists) {
    AddLine("ISO 3382-3 parameters are not available!");
    AddLine("  directivity pattern must be ISO3382-3_OMNI.SO8 and the STI(Male) parameter must be "
            "Visible!");
    return;
  }
  AddLine(Nb(PadOrCutRight("ISO 3382-3 parameters", 37) + "(source is required to have speech spectrum)"));
  AddLine(PadOrCutRight(Nb("STI(nearest) =") + " " + TrimStr(F(Curves.STI_Nearest)), 36) + " " +
          EmptyCell + " " + EmptyCell + Nb("(STI at nearest work station)"));
  // One line of the ISO 3382-3 list. NDec and Tail go to F with the value, so levels can show one
  // decimal and distances two.
  struct TRow {
    const char* Label;
    double Value;
    int NDec, Tail;
    const char* Unit;
    const char* Note;
  };
  const TRow Rows[] = {
      {"rD =", Curves.DistractionDistance, 2, 2, " metres", " (distraction distance)"},
      {"rC =", Curves.ComfortDistance, 2, 2, " metres", " (comfort distance)"},
      {"rP =", Curves.PrivacyDistance, 2, 2, " metres",
       " (privacy distance \u2013 not included in 2nd edition of ISO 3382-3)"},
      {"D2,S =", Curves.DL2A8kHz, 2, 2, " dB",
       " (Spatial decay rate of A-weighted SPL of speech, 125-8000 Hz)"},
      {"Lp,A,S, 4 m =", Curves.LpA8kHz_S4m, 1, 3, " dB", " (A-weighted speech at 4 metres, 125-8000 Hz)"},
      {"Lp,A,B =", BackgroundNoiseA, 1, 3, " dB", " (A-weighted background noise, 125-8000 Hz)"},
  };
  // The number is trimmed to follow its label directly; the whole text is then padded to 37 so
  // that the notes start in one column.
  for (const TRow& R : Rows)
    AddLine(PadOrCutRight(Nb(R.Label) + " " + TrimStr(F(R.Value, R.NDec, R.Tail)) + R.Unit, 37) +
            Nb(R.Note));
}

void TParameterNotebook::AddRayStatistics(const TRayStatistics& S) {
  AddLine("");
  // At most 100 characters of the description (UTF-8 sequences kept whole).
  std::string Towards = TrimStr(S.LookingTowards);
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, since the && skips
  // the increment for them. The cut falls on the first byte of the 101st character, when Chars is
  // already 100.
  for (std::size_t i = 0, Chars = 0; i < Towards.size(); ++i)
    if ((static_cast<unsigned char>(Towards[i]) & 0xC0) != 0x80 && Chars++ == 100) {
      Towards.resize(i);
      break;
    }
  AddLine(Nb("Looking towards Source:") + " " + Nb(Towards));
  // Label and blanks fill 24 characters here and in the lines below, for example 15 + 9 here and
  // 10 + 14 for the rays used, which lines up the values.
  AddLine(Nb("Active sources:") + std::string(9, ' ') + std::to_string(S.ActiveSources));
  // Without rays nothing was lost.
  const double LostPercent = S.RaysUsed > 0 ? 100.0 * static_cast<double>(S.RaysLost) /
                                                  static_cast<double>(S.RaysUsed)
                                            : 0.0;
  // With 5 rays lost of 1000 used the line reports 0.5 %.
  AddLine(Nb("Rays used:") + std::string(14, ' ') + std::to_string(S.RaysUsed) + " " + EmptyCell +
          Nb("   (Lost: " + std::to_string(S.RaysLost) + " = " + FloatToStrFixed(1, LostPercent) +
             " %)"));
  AddLine(Nb("Total ray flights:") + std::string(6, ' ') + std::to_string(S.TotalFlights));
  AddLine(Nb("Mean free path:") + std::string(9, ' ') + FloatToStrFixed(2, S.MeanFreePath) + " m");
}

// Looks through the simulated results only and puts its warnings in FErrorString. Simulated and
// ReceiverInMem must be set before the call, as they bound the search.
void TParameterNotebook::CheckDerivedParameters() {
  int Missing = 0, HighXI = 0;
  float MaxXI = 0;
  // The parameters that lack a value, in the set's order, each named once.
  std::vector<std::string> MissingNames;
  const auto& Freq = FView.ViewRoomAcouParameterArray;
  const auto Held = std::min(Simulated.ParserResultsArr.size(),
                             static_cast<std::size_t>(std::max(ReceiverInMem, 0)));
  for (std::size_t i = 0; i < Held; ++i) {
    const TParserResults& R = Simulated.ParserResultsArr[i];
    for (std::size_t p = 0; p < Freq.size() && p < R.FreqParameterResult.size(); ++p) {
      const bool IsMTI = Freq[p].Name.starts_with("MTI");
      const bool IsXI = TrimStr(Freq[p].Name).starts_with("XI(");
      for (int B = 1; B <= BandCount; ++B) {
        const float V = R.FreqParameterResult[p][B];
        if (!Defined(V)) {
          // MTI has no value in the 63 Hz band, so a gap there is expected and does not count as
          // missing.
          if (B == 1 && IsMTI) continue;
          // Counts values, not parameters: one parameter undefined in all 8 bands for 2 receivers
          // adds 16 but is named once.
          ++Missing;
          const std::string Name = TrimStr(Freq[p].Name);
          if (std::find(MissingNames.begin(), MissingNames.end(), Name) == MissingNames.end())
            MissingNames.push_back(Name);
        } else if (B >= 3 && IsXI && V > 10) {
          // Only bands from 250 Hz up are judged; an XI above 10 at 63 or 125 Hz gives no warning.
          ++HighXI;
          if (V > MaxXI) MaxXI = V;
        }
      }
    }
  }
  // Cleared first because both warnings may be appended below, and a repeated check must not add
  // to the earlier text.
  FErrorString.clear();
  // MaxXI starts at 0 and is only ever set to values above 10, so this test means that at least
  // one was found.
  if (MaxXI > 10) {
    FErrorString = "WARNING high XI = " + FloatToStrFixed(2, MaxXI);
    if (HighXI > 1)
      FErrorString += " (" + std::to_string(HighXI) + " occurrence" + PluralSuffix(HighXI) + " found!) ";
  }
  if (Missing > 0) {
    // A count alone leaves the user guessing: the parameters are named, and the strength's
    // reason is given, since it is the one a correct calculation still leaves out.
    std::string Names;
    bool Strength = false;
    for (const std::string& Name : MissingNames) {
      Names += (Names.empty() ? "" : ", ") + Name;
      // Accepts "G" alone or followed by a parenthesis, as in "G(A)"; other names that merely
      // begin with G do not bring up the explanation.
      Strength = Strength || Name == "G" || Name.starts_with("G(");
    }
    FErrorString += "WARNING " + std::to_string(Missing) + " value" + PluralSuffix(Missing) +
                    " could not be derived: " + Names;
    if (Strength) FErrorString += " (G needs a job whose only active source is an omnidirectional one)";
    FErrorString += "!";
  }
}

// Shows one receiver without the sections by parameter or the statistics. The lines are added
// after those already in the notebook, which is not cleared here.
void TParameterNotebook::LoadPointParameters(const std::string& ReceiverDescription,
                                             const TParserResults& Results) {
  ParamFileType = TParamFileType::fileSinglePoint;
  ReceiverInMem = 1;
  Simulated = {};
  // The record has to be in Simulated, and ReceiverInMem at 1, before CheckDerivedParameters is
  // called below.
  Simulated.ParserResultsArr.push_back(Results);
  AddLine("");
  AddLine(Nb("Receiver Number:") + " " + Nb(TrimStr(ReceiverDescription)));
  AddParameterTable(Results, false);
  CheckDerivedParameters();
  AddLine("");
}

// Rebuilds the notebook for a set of receivers. AllSimulated has an entry for each receiver,
// inactive ones included; null means that no calculation exists, and the measured values are shown
// instead.
void TParameterNotebook::LoadMultiPointParameters(const std::vector<TNotebookReceiver>& Receivers,
                                                  const TParserResultsArr* AllSimulated,
                                                  const TParserResultsArr& MeasuredResults) {
  DidReadSimulatedResults = DidReadMeasuredResults = DidReadTargetsResults = false;
  OnlyOnePointSource = Dl2Exists = false;
  Simulated = Measured = FocusedParameters = {};
  ReceiverItemNumbers.clear();
  ReceiverUserNumbers.clear();
  // -1 marks a section that has not been written; a position from the previous content would point
  // at a wrong line.
  Line_StatisticsPerBand = Line_StatisticsBroadBand = Line_ReceiversPerBand =
      Line_ReceiversPerBroadBand = Line_ISOs = -1;
  FLines.clear();
  FReceivers = Receivers;
  ReceiverInMem = 0;
  // Keeps the two number lists and ReceiverInMem in step, one entry per record added to Simulated.
  // With the second of three receivers inactive, ReceiverItemNumbers becomes 0, 2 while the
  // records sit at 0 and 1.
  auto Hold = [&](std::size_t i) {
    ReceiverItemNumbers.push_back(static_cast<int>(i));
    ReceiverUserNumbers.push_back(Receivers[i].UserNumber);
    ++ReceiverInMem;
  };
  if (AllSimulated) {
    ParamFileType = TParamFileType::fileMultiPoint;
    AddLine("");
    for (std::size_t i = 0; i < Receivers.size() && i < AllSimulated->size(); ++i)
      if (Receivers[i].Active) {
        Simulated.ParserResultsArr.push_back((*AllSimulated)[i]);
        Hold(i);
      }
    // Has to follow the loop, as the check reads the records and the count that Hold has built up.
    CheckDerivedParameters();
    DidReadSimulatedResults = true;
  } else {
    SetMeasuredHasFocus(true);
    AddLine("Simulation results has not been calculated yet!");
    for (std::size_t i = 0; i < Receivers.size(); ++i)
      if (Receivers[i].Active) {
        Simulated.ParserResultsArr.emplace_back();
        // An undefined record per active receiver gives the simulated set the shape of the view,
        // so the later steps work on it without a special case.
        FView.AllocAndInitRecord(Simulated.ParserResultsArr.back(), UndefinedResult);
        Hold(i);
      }
  }
  // Fixed here because AddParametersToNoteBook resets ReceiverInMem and counts it again.
  const auto Held = static_cast<std::size_t>(ReceiverInMem);
  Measured.ParserResultsArr.resize(Held);
  for (std::size_t i = 0; i < Held; ++i) {
    // The measured set is brought to one record per held receiver; those beyond the supplied
    // results are filled with undefined values.
    if (i < MeasuredResults.size()) Measured.ParserResultsArr[i] = MeasuredResults[i];
    else FView.AllocAndInitRecord(Measured.ParserResultsArr[i], UndefinedResult);
  }
  DidReadMeasuredResults = !MeasuredResults.empty();
  // This is a copy, so later changes to Simulated or Measured do not show in it until it is taken
  // again.
  FocusedParameters = FMeasuredHasFocus ? Measured : Simulated;
  AddParametersToNoteBook(FocusedParameters, FMeasuredHasFocus);
  // Comparing receivers and taking statistics needs at least two of them; a single receiver ends
  // with its own table.
  if (ReceiverInMem > 1) {
    AddReceiversPerParametersToNoteBook(FocusedParameters, FMeasuredHasFocus);
    CalculateStatistics(Simulated, ReceiverInMem);
    CalculateStatistics(Measured, ReceiverInMem);
    // The statistics were stored in Simulated and Measured, after the first copy was made. Without
    // copying again, the section below would print empty statistics.
    FocusedParameters = FMeasuredHasFocus ? Measured : Simulated;
    AddParameterStatisticsToNoteBook(FocusedParameters, FMeasuredHasFocus);
  }
}

}  // namespace telvo
