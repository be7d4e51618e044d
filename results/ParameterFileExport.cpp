/*
 * Builds the text lines of the exported result files and the names proposed for them; nothing here
 * writes to disk. The small helpers at the top turn absent results into UndefinedResult or a dash,
 * so that the line builders can ask for a value without checking first. ParameterFileLines and
 * SpatialDecayFileLines share DistanceOrder, which takes the receiver order from the chart of the
 * measured page. NoiseControlFileLines works on the flat energy array alone. Columns line up only
 * through the number of separators, so a heading and its rows have to be changed together.
 */
#include "results/ParameterFileExport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "results/MeasuredComparison.h"
#include "results/ResultCharts.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Indexed from 0, while results count bands from 1: band b has the name Bands[b - 1].
constexpr std::array<const char*, 8> Bands = {"63", "125", "250", "500", "1000", "2000", "4000", "8000"};

// The padding of the aligned format is trimmed, because the separators alone make the columns.
std::string A(int NDec, float V) { return TrimStr(FormatFloatAligned(10, NDec, NDec, V)); }
std::string AOrDash(int NDec, float V) { return ComparisonValueAvailable(V) ? A(NDec, V) : "-"; }
std::string F(int D, double V) { return FloatToStrFixed(D, V); }

// Each name has its separator in front and none follows the last, so the text can be joined
// straight onto a row heading or onto another band header.
std::string BandHeader(char S) {
  std::string H;
  for (const char* B : Bands) H += std::string(1, S) + B;
  return H;
}

std::string UnitOf(const TNameUnitNDec& P) { return P._Unit.empty() ? "" : "(" + P._Unit + ")"; }

// Band runs from 1 to 8. A null record or a row beyond its end gives UndefinedResult, so the
// callers may pass what At returns without a test.
float RowValue(const TParserResults* R, std::size_t Row, int Band) {
  return R && Row < R->FreqParameterResult.size() ? R->FreqParameterResult[Row][Band] : UndefinedResult;
}
float CrossValue(const TParserResults* R, std::size_t C) {
  return R && C < R->CrossParameterResult.size() ? R->CrossParameterResult[C] : UndefinedResult;
}
// The pointer leads into the notebook's own array and holds only as long as that array is not
// changed.
const TParserResults* At(const TParserResultsArr& A, std::size_t i) { return i < A.size() ? &A[i] : nullptr; }

// Measured comes before simulated, and the order matters: in per cent the measured value is the
// divisor. With 2.0 measured, 1.9 simulated and a Jnd of 5 %, the result is 100 / 5 * 0.1 / 2.0 =
// 1.
std::optional<float> Jnd(float M, float S, const TNameUnitNDec& P) {
  if (!ComparisonValueAvailable(M) || !ComparisonValueAvailable(S)) return std::nullopt;
  // A Jnd of zero (or a measured zero in per cent) gives no difference to show.
  const float D = JndDifference(M, S, P.Jnd, P.JndInPercent);
  // This catches both infinity and the NaN of 0 / 0, which equal values with a Jnd of zero would
  // give. A single such value would otherwise spoil the mean in JndColumns.
  if (!std::isfinite(D)) return std::nullopt;
  return D;
}

std::string FirstWord(const std::string& S) {
  const std::string T = TrimStr(S);
  return T.substr(0, T.find(' '));
}

// The receivers in the distance order of the measured page: entry i is the index into DL2Array of
// the receiver whose description's first word equals that of point i's label.
std::vector<std::size_t> DistanceOrder(const TParameterNotebook& N, bool SortByDistance) {
  const auto& DL2 = N.DL2_STI_Curves.DL2Array;
  // The list order is the starting point. It is returned unchanged when there is no decay curve or
  // no frequency parameter from which a chart could be built.
  std::vector<std::size_t> Order(DL2.size());
  std::iota(Order.begin(), Order.end(), 0);
  if (!N.Dl2Exists || N.View().ViewRoomAcouParameterArray.empty()) return Order;
  // The chart serves only for the order of its labels; its values are not used here.
  const TMeasuredCharts C = BuildMeasuredCharts(N, 0, 5, 0, false, SortByDistance);
  const auto& Sim = C.AtFrequency[csSimulated];
  for (std::size_t i = 0; i < Order.size() && i < Sim.size(); ++i)
    for (std::size_t j = 0; j < DL2.size(); ++j)
      if (FirstWord(DL2[j].ReceiverDescription) == FirstWord(Sim[i].Label)) {
        // The first receiver with the same first word is taken. A point that matches none leaves
        // entry i at its own index.
        Order[i] = j;
        break;
      }
  return Order;
}

// The JND differences of one parameter row in the eight bands, each followed by the separator,
// then their mean ("-" where none could be computed).
std::string JndColumns(const TParserResults* Mea, const TParserResults* Sim, std::size_t Row,
                       const TNameUnitNDec& P, const std::string& s) {
  std::string Text;
  double Sum = 0;
  int Count = 0;
  for (int b = 1; b <= 8; ++b) {
    const auto D = Jnd(RowValue(Mea, Row, b), RowValue(Sim, Row, b), P);
    Text += (D ? F(3, *D) : "-") + s;
    // Only bands with a difference count, so with six usable bands the sum is divided by 6 and not
    // by 8.
    if (D) Sum += *D, ++Count;
  }
  // No separator follows the mean; the callers add their own.
  return Text + (Count ? F(3, Sum / Count) : "-");
}

}  // namespace

// The lines come in a fixed order: active sources, one block per receiver, one block per parameter
// over the receivers, then the statistics and the spatial decay. The heading comments at the top
// of the list describe this order to the reader of the file and must be kept in step with it.
std::vector<std::string> ParameterFileLines(const TParameterNotebook& N, const TResultTextRoom& Room,
                                            const TParameterFileOptions& O) {
  const char S = O.Separator;
  const std::string s(1, S);
  const std::string U70(70, '_'), U56(56, '_');
  const TViewParameterSet& View = N.View();
  const auto& FP = View.ViewRoomAcouParameterArray;
  const auto& CP = View.ViewRoomAcouCrossParameterArray;
  const int Job = N.JobDisplayed;
  // A negative count is raised to 0 before the cast, which would otherwise make it a huge unsigned
  // number and let the receiver loops run far too long.
  const auto Held = static_cast<std::size_t>(std::max(0, N.ReceiverInMem));
  std::vector<std::string> L = {
      "Comment: first part of info on active sources in the current job.",
      "Comment: second part of this file contains parameters ordered by receiver position",
      "Comment: third part of this file contains parameters ordered by parameter (and distance if only one point source active)",
      "Comment: forth part of this file contains minimum, average and maximum",
      "",
      "Comment: This file is TAB delimited - this allows you to copy it into a spreadsheed while obtaining the correct formatting.",
      "         1) If loaded into Notewell simply select the text.",
      "         2) Copy the text on to the clipboard using the Ctrl+C shortcut.",
      "         3) Paste the text in to you spreadsheet e.g. Microsoft Excel using the Ctrl+V shortcut.",
      "         4) If your spreadsheet is setup to use ,-decimal point rather than .-decimal point, the use the search and replace option in your spreadsheet to correct this.",
      "", U70, "Active sources", U70};
  for (int i = 0; i < Room.Sources.GetCount(); ++i) {
    if (!Room.Sources.IsActive(Job, i)) continue;
    TSourcePrintInfoArr Info;
    int Count = 0;
    Room.Sources.GetPrintInfo(i, Info, Count);
    // Both the reported count and the size of the array limit the loop, so an entry outside the
    // array is not read.
    for (int k = 0; k < Count && k < static_cast<int>(Info.size()); ++k)
      L.push_back(Info[static_cast<std::size_t>(k)].Description + S + Info[static_cast<std::size_t>(k)].Value);
    L.emplace_back();
  }
  L.insert(L.end(), {U70, "Parameters ordered by position", U70, ""});

  // Part 2: per receiver.
  for (std::size_t j = 0; j < Held; ++j) {
    const TParserResults* Sim = At(N.Simulated.ParserResultsArr, j);
    const TParserResults* Mea = At(N.Measured.ParserResultsArr, j);
    const int Item = j < N.ReceiverItemNumbers.size() ? N.ReceiverItemNumbers[j] : -1;
    L.push_back("Point response energy parameters for job " + std::to_string(Job));
    L.push_back("Receiver Number: " + TrimStr(Room.Receivers.GetDescriptionString(Item)));
    L.push_back(Room.Receivers.GetAbsPositionString(Item));
    // This one flag governs the heading and the rows alike. Without measured values both stop
    // after the simulated bands, and the columns still agree.
    const bool WithMeasured = Mea && !ParserResultsUnused(*Mea);
    std::string H = "Param, simulated" + BandHeader(S);
    if (WithMeasured)
      H += s + "Param, measured" + BandHeader(S) + s + "JND's" + BandHeader(S) + s + "Average" + s;
    L.push_back(H);
    // Rows need both a result and a name, so the shorter of the two lists ends the loop. A
    // receiver without a simulated record gets its headings but no rows.
    for (std::size_t r = 0; Sim && r < Sim->FreqParameterResult.size() && r < FP.size(); ++r) {
      const TNameUnitNDec& P = FP[r];
      std::string Row = P.Name;
      for (int b = 1; b <= 8; ++b) Row += s + A(P.NDec, RowValue(Sim, r, b));
      if (WithMeasured) {
        Row += s + P.Name + s;
        for (int b = 1; b <= 8; ++b) Row += A(P.NDec, RowValue(Mea, r, b)) + s;
        // Counted from 0, the simulated bands fill columns 1 to 8, the measured ones 10 to 17 and
        // the differences 19 to 26, with the mean in 27 under "Average". The name repeated in
        // columns 9 and 18 stands under the block titles.
        Row += P.Name + s + JndColumns(Mea, Sim, r, P, s) + s;
      }
      L.push_back(Row);
    }
    for (std::size_t c = 0; Sim && c < Sim->CrossParameterResult.size() && c < CP.size(); ++c) {
      const TNameUnitNDec& P = CP[c];
      std::string Row = P.Name + s + A(P.NDec, CrossValue(Sim, c));
      if (WithMeasured) {
        const auto D = Jnd(CrossValue(Mea, c), CrossValue(Sim, c), P);
        // A cross parameter has one value per block, put under the first band. After the simulated
        // value in column 1, 7 + 1 separators lead to column 9 for the name; after the measured
        // value in column 10, 1 + 6 + 1 lead to column 18.
        Row += std::string(7, S) + s + P.Name + s + A(P.NDec, CrossValue(Mea, c)) + s + std::string(6, S) + s +
               P.Name + s + (D ? A(P.NDec, *D) : "-") + s;
      }
      L.push_back(Row);
    }
  }
  // With one receiver or none there is nothing to order or average, so the file ends here, without
  // the statistics and the spatial decay.
  if (Held <= 1) return L;

  // Part 3: per parameter over the receivers.
  L.push_back(U70);
  L.push_back("Simulated and measured parameters for job " + std::to_string(Job) +
              " - ordered by parameter (and distance if only one point source active and the \"Program setup|Other "
              "settings|Multi point response - order receivers by distance in Measured versus Simulated graph\" is "
              "Checked)");
  L.push_back(U70);
  std::vector<std::size_t> Order(Held);
  std::iota(Order.begin(), Order.end(), 0);
  // The order by distance needs the set-up's choice, an existing decay curve and a single point
  // source. Otherwise the receivers stay in list order.
  if (O.SortByDistance && N.Dl2Exists && O.SinglePointSource) {
    const std::vector<std::size_t> ByDistance = DistanceOrder(N, true);
    for (std::size_t Row = 0; Row < Held && Row < ByDistance.size(); ++Row)
      if (ByDistance[Row] < Held) Order[Row] = ByDistance[Row];
  }
  // A receiver without a user number is shown as 0.
  const auto UserNo = [&](std::size_t j) { return std::to_string(j < N.ReceiverUserNumbers.size() ? N.ReceiverUserNumbers[j] : 0); };
  const TParserResults* First = At(N.Simulated.ParserResultsArr, 0);
  // The first receiver's record decides how many parameters get a block. Another receiver with
  // fewer rows still gets a line, as RowValue covers what it lacks.
  for (std::size_t r = 0; First && r < First->FreqParameterResult.size() && r < FP.size(); ++r) {
    const TNameUnitNDec& P = FP[r];
    const std::string u = UnitOf(P);
    L.emplace_back();
    // The receiver number takes column 0, so simulated values fill columns 1 to 8, measured ones 9
    // to 16 and differences 17 to 24. The 9 and then 8 separators put the last two titles above
    // the first band of their blocks.
    L.push_back(P.Name + u + " simulated" + std::string(9, S) + P.Name + u + " measured" + std::string(8, S) + P.Name +
                u + " JND's");
    L.push_back("Rec. no." + BandHeader(S) + BandHeader(S) + BandHeader(S) + s + "Average" + s);
    for (std::size_t j : Order) {
      const TParserResults* Sim = At(N.Simulated.ParserResultsArr, j);
      const TParserResults* Mea = At(N.Measured.ParserResultsArr, j);
      std::string Row = UserNo(j) + s;
      for (int b = 1; b <= 8; ++b) Row += AOrDash(P.NDec, RowValue(Sim, r, b)) + s;
      for (int b = 1; b <= 8; ++b) Row += AOrDash(P.NDec, RowValue(Mea, r, b)) + s;
      L.push_back(Row + JndColumns(Mea, Sim, r, P, s) + s);
    }
    L.emplace_back();
  }
  for (std::size_t c = 0; c < CP.size(); ++c) {
    const TNameUnitNDec& P = CP[c];
    const std::string u = UnitOf(P);
    L.emplace_back();
    // Here each block is one column wide: the number in 0, simulated in 1, measured in 2 and the
    // difference in 3. Two separators therefore come before the measured title and one before the
    // last.
    L.push_back(P.Name + u + " simulated" + s + s + P.Name + u + " measured" + s + P.Name + u + " JND's");
    L.push_back("Rec. no.");
    for (std::size_t j : Order) {
      const float Sv = CrossValue(At(N.Simulated.ParserResultsArr, j), c);
      const float Mv = CrossValue(At(N.Measured.ParserResultsArr, j), c);
      const auto D = Jnd(Mv, Sv, P);
      // The difference has three decimals here, as in JndColumns, whatever number of decimals the
      // parameter itself has.
      L.push_back(UserNo(j) + s + AOrDash(P.NDec, Sv) + s + AOrDash(P.NDec, Mv) + s + (D ? F(3, *D) : "-") + s);
    }
    L.emplace_back();
  }

  // Part 4: statistics.
  const TParamDataAndStatistics& St = N.FocusedParameters;
  L.insert(L.end(), {"", U56,
                     "Statistics (" + N.SimulatedOrMeasuredString() +
                         "): Minimum, Average and Maximum for job: " + std::to_string(Job),
                     U56, ""});
  // The rows hold pointers into the notebook's statistics, so nothing is copied. The order here is
  // the order in the file.
  const std::array<std::pair<const char*, const TParserResults*>, 4> Rows = {
      {{"Minimum", &St.MinParserResults},
       {"Maximum", &St.MaxParserResults},
       {"Average", &St.AvrParserResults},
       {"Std.dev.", &St.StdDevParserResults}}};
  for (std::size_t r = 0; r < FP.size(); ++r) {
    const TNameUnitNDec& P = FP[r];
    L.emplace_back();
    L.push_back(P.Name + UnitOf(P));
    L.push_back("Frequency" + BandHeader(S));
    for (const auto& [Label, R] : Rows) {
      std::string Row = Label + s;
      for (int b = 1; b <= 8; ++b) Row += AOrDash(P.NDec, RowValue(R, r, b)) + s;
      L.push_back(Row);
    }
  }
  L.emplace_back();
  const std::array<const char*, 4> CrossLabels = {",min", ",max", ",avr", ",Std.dev"};
  // Runs parallel to CrossLabels: entry k of one belongs to entry k of the other, so both must be
  // reordered together.
  const std::array<const TParserResults*, 4> CrossRows = {&St.MinParserResults, &St.MaxParserResults,
                                                          &St.AvrParserResults, &St.StdDevParserResults};
  for (std::size_t c = 0; c < CP.size(); ++c) {
    for (std::size_t k = 0; k < 4; ++k)
      L.push_back(CP[c].Name + CrossLabels[k] + s + AOrDash(CP[c].NDec, CrossValue(CrossRows[k], c)) + s);
    L.emplace_back();
  }

  // The spatial decay, tab separated.
  if (N.Dl2Exists) {
    const TDL2_STI_Curves& D = N.DL2_STI_Curves;
    // This block keeps to tabs even when the options choose another separator, and some of its
    // texts have the tab written into them.
    const std::string T = "\t";
    std::string Freq = "Frequency", Dl2 = "DL2 (dB)", Corr = "DL2 (dB), Correlation";
    for (int b = 1; b <= 8; ++b) {
      Freq += T + Bands[static_cast<std::size_t>(b - 1)];
      Dl2 += T + F(2, D.DL2[b]);
      Corr += T + F(2, D.DL2Correlation[b]);
    }
    L.insert(L.end(), {"", "DL2 parameters (" + N.SimulatedOrMeasuredString() + ")", Freq, Dl2, Corr, "",
                       "DL2(A) (125 - 4000 Hz)\t" + F(2, D.DL2A) + T + "Correllation" + T + F(2, D.DL2ACorrelation),
                       "DL2(Lin) (125 - 4000 Hz)\t" + F(2, D.DL2Lin) + T + "Correllation" + T +
                           F(2, D.DL2LinCorrelation),
                       "(Rmin; Rmax)\t" + F(2, D.DL2RMin) + T + F(2, D.DL2RMax), ""});
    // The speech parameters appear only when they were worked out with the curves. The background
    // noise in the last line comes from the options and not from the curves.
    if (D.STIExists) {
      const auto V = [](int Dec, float X) { return TrimStr(FormatFloatAligned(10, Dec, 2, X)); };
      L.insert(L.end(),
               {"ISO 3382-3 parameters (source is required to have speech spectrum)",
                "STI(nearest)\t" + V(2, D.STI_Nearest) + T + "(STI at nearest work station)",
                "rD\t" + V(2, D.DistractionDistance) + T + "(distraction distance)",
                "rP\t" + V(2, D.PrivacyDistance) + T + "(privacy distance)",
                "D2,S\t" + V(2, D.DL2A8kHz) + T + "(Spatial decay rate of A-weighted SPL of speech, 125-8000 Hz)",
                "Lp,A,S, 4 m\t" + V(1, D.LpA8kHz_S4m) + T + "(A-weighted speech at 4 metres, 125-8000 Hz)",
                "Lp,A,B\t" + F(2, O.BackgroundNoiseA) + T + "(A-weighted background noise, 125-8000 Hz)"});
    }
  }
  return L;
}

// Writes three curves one after the other, each with a title line and a closing blank line. The
// values are indexed like DL2Array, so one order serves all three curves.
std::vector<std::string> SpatialDecayFileLines(const TParameterNotebook& N, int CurveSet, bool SinglePointSource,
                                               bool SortByDistance, char S) {
  const TDL2_STI_Curves& Curves = N.DL2_STI_Curves;
  // Must stay a named local, because Series below keeps pointers to its vectors.
  const TDL2ChartSet Set = DL2ChartSet(Curves, CurveSet, N.SimulatedOrMeasuredString());
  const std::vector<std::size_t> Order =
      SinglePointSource ? DistanceOrder(N, SortByDistance) : [&] {
        std::vector<std::size_t> O(Curves.DL2Array.size());
        std::iota(O.begin(), O.end(), 0);
        return O;
      }();
  const std::array<std::pair<std::string, const std::vector<double>*>, 3> Series = {
      {{N.SimulatedOrMeasuredString() + " SPL", &Set.Points}, {Set.LineTitle, &Set.Line},
       {"Free field (6dB dd)", &Set.FreeField}}};
  std::vector<std::string> L = {"Contents of the file:Spatial Decay curves (DL2-Curves)."};
  for (const auto& [Title, Values] : Series) {
    L.push_back("Curve title: " + Title + ", format: XLabel, distance (m), Level (dB)");
    for (std::size_t j : Order) {
      if (j >= Values->size() || j >= Curves.DL2Array.size()) continue;
      const double Y = (*Values)[j];
      // A point without a finite level is left out, so the curves may differ in their number of
      // lines.
      if (std::isnan(Y) || std::isinf(Y)) continue;
      const DL2Entry& E = Curves.DL2Array[j];
      // The distance is held as its base-10 logarithm: 0.60206 is written as 4.00000 m.
      L.push_back(E.ReceiverDescription + S + F(5, std::pow(10.0, E.LogDistance)) + S + F(5, Y));
    }
    L.emplace_back();
  }
  return L;
}

// Expects the energies receiver by receiver with SourceCount entries each, the layout that
// HeldSourceEnergies makes, in the same receiver order as ReceiverUserNumbers.
std::vector<std::string> NoiseControlFileLines(const TSourceEnergyArray& Energies, int SourceCount,
                                               const std::vector<int>& ReceiverUserNumbers,
                                               const std::vector<std::string>& ReceiverPositions,
                                               const TFreqArr& AWeighting) {
  const std::string T = "\t";
  // No energy gives a dash, since its logarithm does not exist. An energy of 1000000 gives 60 dB.
  const auto Level = [](double E) { return E > 0 ? FloatToStrTrimmed(2, 10 * std::log10(E)) : std::string("-"); };
  std::vector<std::string> L = {"Comment:SPL for each source at each receiver - values given in dB"};
  std::string Format = "Format:\t<SourceNumber>\tSPL_Lin\tSPL_A";
  for (const char* B : Bands) Format += T + "SPL " + B;
  for (std::size_t r = 0; r < ReceiverUserNumbers.size(); ++r) {
    L.push_back("Receiver number:" + std::to_string(ReceiverUserNumbers[r]));
    L.push_back(r < ReceiverPositions.size() ? ReceiverPositions[r] : std::string());
    L.push_back(Format);
    for (int s = 0; s < SourceCount; ++s) {
      const std::size_t k = r * static_cast<std::size_t>(SourceCount) + static_cast<std::size_t>(s);
      // When the array ends early, the remaining receivers still get their heading lines but no
      // source rows.
      if (k >= Energies.size()) break;
      const TSourceEnergyEntry& E = Energies[k];
      double Sum = 0, SumA = 0;
      std::string Row;
      for (int b = 1; b <= 8; ++b) {
        Sum += E.Energy[b];
        // The weighting in dB becomes a factor on the energy: -10 dB multiplies it by 0.1. The
        // totals are complete only after the last band, so the band columns wait in Row and are
        // added behind them.
        SumA += std::pow(10.0, AWeighting[b] / 10) * E.Energy[b];
        Row += T + Level(E.Energy[b]);
      }
      L.push_back(T + std::to_string(E.UserSourceNum) + T + Level(Sum) + T + Level(SumA) + Row);
    }
  }
  return L;
}

// Returns a bare file name without its folder. For job 3 with two digits and a base name ending in
// "Hall", the first proposal is "Hall.Job03.00001.txt", and the number rises until no such file
// exists. The name is not reserved, so it can still be taken before the file is written.
std::string ProposedExportFileName(int JobNo, int JobDigits) {
  const std::filesystem::path Base(RoomBaseName);
  const std::string Folder = Base.parent_path().string();
  const std::string Stem = Base.filename().string() + ".Job" + IntToStrZero(JobNo, JobDigits) + ".";
  // The dialog starts in the room's folder, so that is where a proposal must be new.
  for (int n = 1;; ++n) {
    const std::string Name = Stem + IntToStrZero(n, 5) + ".txt";
    if (!platform::FileExistsCI(Folder.empty() ? Name : Folder + "/" + Name)) return Name;
  }
}

// Unlike the proposal above, this keeps the folder, has a fixed width of four digits and does not
// look for an existing file. Job 7 therefore gets the same name, ending in ".Job0007Batch.txt", on
// each call as long as the room stays the same.
std::string BatchExportFileName(int JobNo) { return RoomBaseName + ".Job" + IntToStrZero(JobNo, 4) + "Batch.txt"; }


}  // namespace telvo
