/*
 * Sets measured room parameters against simulated ones and against targets, as chart series and as
 * text tables, and creates the template files that users fill in. ComparedParameter turns a row
 * number into a reference to a parameter, and ComparedValue reads results through it. A missing
 * value travels as minus infinity until it becomes a null point or a dash. BuildMeasuredCharts
 * makes the series that the click texts later read, while the tables take their values straight
 * from the notebook. The Ensure functions return a file's name after creating the file where
 * needed.
 */
#include "results/MeasuredComparison.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// Marks a value that does not exist. It can't win a maximum, but a minimum has to skip it.
constexpr float NegInf = -std::numeric_limits<float>::infinity();
// Bands count from 1, so band b is found at b - 1: band 1 is 63 Hz and band 8 is 8000 Hz.
constexpr std::array<int, 8> BandFrequencies = {63, 125, 250, 500, 1000, 2000, 4000, 8000};

// Removes blanks at both ends but not tabs; a text of blanks alone gives an empty one.
std::string Trimmed(const std::string& S) {
  const auto B = S.find_first_not_of(' ');
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(' ') - B + 1);
}

std::string UnitText(const TNameUnitNDec& P) { return P._Unit.empty() ? "" : "(" + P._Unit + ")"; }

std::string Fixed(int Decimals, float V) {
  return ComparisonValueAvailable(V) ? FloatToStrFixed(Decimals, V) : "-";
}

// Points into A, so it holds only while A is unchanged. An index outside A gives nullptr, which
// lets the measured set be shorter than the simulated one.
const TParserResults* Held(const TParserResultsArr& A, int j) {
  return j >= 0 && static_cast<std::size_t>(j) < A.size() ? &A[static_cast<std::size_t>(j)] : nullptr;
}

float HeldValue(const TParserResultsArr& A, int j, const TComparedParameter& P, int Band) {
  const TParserResults* R = Held(A, j);
  return R ? ComparedValue(*R, P, Band) : NegInf;
}

// Measurements switched off for a parameter look the same as missing ones. P.Entry must be set.
float MeasuredValue(const TParameterNotebook& N, int j, const TComparedParameter& P, int Band) {
  return P.Entry->MeasuredOff ? NegInf : HeldValue(N.Measured.ParserResultsArr, j, P, Band);
}

// A missing value gets Y = 0 so that no infinity reaches a chart; users of the point must look at
// Null before they trust Y.
TComparisonPoint Point(double X, float Y, std::string Label) {
  TComparisonPoint Pt;
  Pt.X = X;
  Pt.Null = !ComparisonValueAvailable(Y);
  Pt.Y = Pt.Null ? 0 : Y;
  Pt.Label = std::move(Label);
  return Pt;
}

// The smaller of the receivers in memory and the simulated results, and not below 0: 12 receivers
// with 10 results give 10. The number of measured results plays no part.
int HeldCount(const TParameterNotebook& N) {
  return std::max(0, std::min<int>(N.ReceiverInMem, static_cast<int>(N.Simulated.ParserResultsArr.size())));
}

int UserNumber(const TParameterNotebook& N, int j) {
  return j >= 0 && static_cast<std::size_t>(j) < N.ReceiverUserNumbers.size()
             ? N.ReceiverUserNumbers[static_cast<std::size_t>(j)]
             : 0;
}

}  // namespace

// Minus infinity and NaN count as missing; plus infinity does not.
bool ComparisonValueAvailable(float Value) { return Value > NegInf && !std::isnan(Value); }

// The distance in just noticeable differences, without sign. In percent, Jnd is relative to the
// measured value: 2.0 measured, 1.9 simulated and a Jnd of 5 give 100 / 5 * 0.1 / 2.0 = 1.
// Otherwise it is in the parameter's unit: 80 against 78 with a Jnd of 1 gives 2.
float JndDifference(float Measured, float Simulated, float Jnd, bool JndInPercent) {
  return JndInPercent ? std::fabs(100.0f / Jnd * (Measured - Simulated) / Measured)
                      : std::fabs((Measured - Simulated) / Jnd);
}

// Row numbers run through the frequency parameters first and the single-value ones after them:
// with 10 of the former, p = 12 is single value number 2. Any other p sets no Entry, for which the
// charts and tables return empty. Entry points into View, which must outlive the result.
TComparedParameter ComparedParameter(const TViewParameterSet& View, int p) {
  TComparedParameter P;
  const int F = static_cast<int>(View.ViewRoomAcouParameterArray.size());
  const int C = static_cast<int>(View.ViewRoomAcouCrossParameterArray.size());
  if (p >= 0 && p < F) {
    P.Entry = &View.ViewRoomAcouParameterArray[static_cast<std::size_t>(p)];
    P.Index = p;
  } else if (p >= F && p < F + C) {
    P.Entry = &View.ViewRoomAcouCrossParameterArray[static_cast<std::size_t>(p - F)];
    P.Cross = true;
    P.Index = p - F;
  }
  return P;
}

// Band is ignored for a single-value parameter. An index or band out of range reads as missing, so
// results with fewer parameters than the view can be passed.
float ComparedValue(const TParserResults& R, const TComparedParameter& P, int Band) {
  const auto I = static_cast<std::size_t>(P.Index);
  if (P.Cross) return I < R.CrossParameterResult.size() ? R.CrossParameterResult[I] : NegInf;
  return I < R.FreqParameterResult.size() && Band >= 1 && Band <= 8 ? R.FreqParameterResult[I][Band] : NegInf;
}

bool TargetsExistForMeasuredParameter(const TParameterNotebook& N, const TComparedParameter& P) {
  if (!N.DidReadTargetsResults || !P.Entry) return false;
  // A single-value parameter needs one pass, because ComparedValue ignores the band. One target in
  // any band, minimum or maximum, is enough.
  for (int b = 1; b <= (P.Cross ? 1 : 8); ++b)
    if (ComparisonValueAvailable(ComparedValue(N.MinTargets, P, b)) ||
        ComparisonValueAvailable(ComparedValue(N.MaxTargets, P, b)))
      return true;
  return false;
}

void MeasuredValueRange(const TParameterNotebook& N, const TComparedParameter& P, bool ListRange,
                        bool Targets, double& Min, double& Max) {
  // Start values that the first available number replaces; if none comes, they stay infinite and
  // are caught at the end.
  Min = std::numeric_limits<double>::infinity();
  Max = -std::numeric_limits<double>::infinity();
  if (ListRange) {
    Min = P.Entry->GridMin;
    Max = P.Entry->GridMax;
  } else {
    // Every value takes part in the maximum, only available ones in the minimum.
    const auto Take = [&](float V) {
      Max = std::max(Max, static_cast<double>(V));
      if (ComparisonValueAvailable(V)) Min = std::min(Min, static_cast<double>(V));
    };
    for (int j = 0; j < HeldCount(N); ++j)
      for (int b = 1; b <= (P.Cross ? 1 : 8); ++b) {
        Take(HeldValue(N.Simulated.ParserResultsArr, j, P, b));
        if (!P.Entry->MeasuredOff) Take(HeldValue(N.Measured.ParserResultsArr, j, P, b));
        // Targets are taken inside the receiver loop, so without held receivers they don't count
        // and the range becomes 0 to 1.
        if (Targets) {
          Take(ComparedValue(N.MinTargets, P, b));
          Take(ComparedValue(N.MaxTargets, P, b));
        }
      }
  }
  // One infinite end is enough to fall back to 0 to 1, which gives the axis a finite range.
  if (std::isinf(Min) || std::isinf(Max)) {
    Min = 0;
    Max = 1;
  }
}

// Adds room around the values. From the origin, a maximum of 2 gives 0 to 2.1. Otherwise each of
// four rounds adds one percent of the current span at both ends, so 0 to 10 ends at about -0.41 to
// 10.41.
void MeasuredAxisRange(bool UseYOrigin, double& Min, double& Max) {
  if (UseYOrigin) {
    Min = 0;
    Max = 1.05 * Max;
    return;
  }
  for (int Series = 0; Series < 4; ++Series) {
    // Taken before either end moves, so that both move by the same amount.
    const double Span = Max - Min;
    Max += 0.01 * Span;
    Min -= 0.01 * Span;
  }
}

// Puts a point halfway between neighbours, so n points become 2n - 1: Y 1 at X 1 and Y 3 at X 2
// get Y 2 at X 1.5. Beside a null point the other neighbour's value is taken, so a lone target at
// X 2 reaches from 1.5 to 2.5. Between two null points the new one is null too. New points have no
// label.
TComparisonSeries InsertMidPoints(const TComparisonSeries& Series) {
  TComparisonSeries Out;
  for (std::size_t i = 0; i < Series.size(); ++i) {
    if (i > 0) {
      const TComparisonPoint& A = Series[i - 1];
      const TComparisonPoint& B = Series[i];
      TComparisonPoint M;
      M.X = (A.X + B.X) / 2;
      M.Null = A.Null && B.Null;
      M.Y = A.Null ? B.Y : B.Null ? A.Y : (A.Y + B.Y) / 2;
      if (M.Null) M.Y = 0;
      Out.push_back(M);
    }
    Out.push_back(Series[i]);
  }
  return Out;
}

TMeasuredCharts BuildMeasuredCharts(const TParameterNotebook& N, int p, int Band, int Receiver,
                                    bool ListRange, bool SortByDistance) {
  TMeasuredCharts C;
  const TComparedParameter P = ComparedParameter(N.View(), p);
  if (!P.Entry) return C;
  const std::string Unit = UnitText(*P.Entry);
  C.LeftAxisTitle = P.Entry->Name + " " + Unit;
  C.AtFrequencyTitle = P.Entry->Name;
  // Reads the table without a test: for a frequency parameter, Band must be 1 to 8.
  if (!P.Cross) C.AtFrequencyTitle += " at " + std::to_string(BandFrequencies[static_cast<std::size_t>(Band - 1)]) + " Hz";
  C.AtReceiverTitle = "            Receiver: " + std::to_string(UserNumber(N, Receiver));
  C.Targets = TargetsExistForMeasuredParameter(N, P);
  MeasuredValueRange(N, P, ListRange, C.Targets, C.AxisMin, C.AxisMax);
  MeasuredAxisRange(P.Entry->UseYOrigin, C.AxisMin, C.AxisMax);
  C.AtFrequencyBottomIsReceiver = !SortByDistance || !N.Dl2Exists;

  // Over the held receivers at the band.
  const auto& DL2 = N.DL2_STI_Curves.DL2Array;
  for (int j = 0; j < HeldCount(N); ++j) {
    // The distance array is read by the same index as the receivers, and those beyond its end fall
    // back to their number and position.
    const bool Distance = N.Dl2Exists && static_cast<std::size_t>(j) < DL2.size();
    std::string Label = "R";
    if (Distance)
      Label = DL2[static_cast<std::size_t>(j)].ReceiverDescription;
    else
      Label.append(PadOrCutLeft(std::to_string(UserNumber(N, j)), 10));
    // LogDistance is a base-10 logarithm, so 0.602 gives about 4.
    const double X = Distance ? std::pow(10.0, DL2[static_cast<std::size_t>(j)].LogDistance) : j;
    // The series share one label per receiver, by which they are matched again below.
    C.AtFrequency[csSimulated].push_back(Point(X, HeldValue(N.Simulated.ParserResultsArr, j, P, Band), Label));
    C.AtFrequency[csMeasured].push_back(Point(X, MeasuredValue(N, j, P, Band), Label));
    if (C.Targets) {
      C.AtFrequency[csMinTarget].push_back(Point(X, ComparedValue(N.MinTargets, P, Band), Label));
      C.AtFrequency[csMaxTarget].push_back(Point(X, ComparedValue(N.MaxTargets, P, Band), Label));
    }
  }
  if (N.Dl2Exists) {
    // Receivers by distance: the simulated points in order, the others above their receiver.
    auto ByX = [](const TComparisonPoint& A, const TComparisonPoint& B) { return A.X < B.X; };
    TComparisonSeries& Sim = C.AtFrequency[csSimulated];
    // Sorting needs the distances, so it comes before they are replaced by ranks. Distances 8, 2
    // and 4 are ordered 2, 4, 8 and get X 0, 1, 2; unsorted, the receivers keep their order and
    // are just numbered.
    if (SortByDistance) std::stable_sort(Sim.begin(), Sim.end(), ByX);
    for (std::size_t i = 0; i < Sim.size(); ++i) Sim[i].X = static_cast<double>(i);
    for (int s = csMeasured; s <= csMaxTarget; ++s) {
      for (TComparisonPoint& Pt : C.AtFrequency[static_cast<std::size_t>(s)])
        for (const TComparisonPoint& S : Sim)
          if (Trimmed(S.Label) == Trimmed(Pt.Label)) {
            // Takes over the rank of the simulated point with the same label, so that both stand
            // above one receiver. The first match wins.
            Pt.X = S.X;
            break;
          }
      // Sorted only now, when X holds the ranks.
      if (SortByDistance)
        std::stable_sort(C.AtFrequency[static_cast<std::size_t>(s)].begin(),
                         C.AtFrequency[static_cast<std::size_t>(s)].end(), ByX);
    }
  }

  // Over the bands at the receiver.
  if (!P.Cross) {
    for (int b = 1; b <= 8; ++b) {
      const std::string Label = "    " + std::to_string(BandFrequencies[static_cast<std::size_t>(b - 1)]);
      // X is the band's number, not its frequency, which spaces the octaves evenly. A receiver out
      // of range gives null points.
      C.AtReceiver[csSimulated].push_back(Point(b, HeldValue(N.Simulated.ParserResultsArr, Receiver, P, b), Label));
      C.AtReceiver[csMeasured].push_back(Point(b, MeasuredValue(N, Receiver, P, b), Label));
      // Added as soon as targets were read, even if this parameter has none; its target points are
      // then null.
      if (N.DidReadTargetsResults) {
        C.AtReceiver[csMinTarget].push_back(Point(b, ComparedValue(N.MinTargets, P, b), Label));
        C.AtReceiver[csMaxTarget].push_back(Point(b, ComparedValue(N.MaxTargets, P, b), Label));
      }
    }
    // Comes after the ranks are final, as the midpoints are computed from X. In these target
    // series the original points then stand at the even indices.
    if (C.Targets)
      for (auto* Charts : {&C.AtFrequency, &C.AtReceiver})
        for (int s : {csMinTarget, csMaxTarget})
          (*Charts)[static_cast<std::size_t>(s)] = InsertMidPoints((*Charts)[static_cast<std::size_t>(s)]);
  }
  return C;
}

namespace {
// Indexed by series number, so the order must follow the cs constants.
const char* const ClickTitles[4] = {"Simulated", "Measured", "Min Target", "Max Target"};

// The first point at X that has a value.
const TComparisonPoint* FindPointAtX(const TComparisonSeries& S, double X) {
  // Comparing doubles exactly works because X is a whole band number or a half between two. A null
  // point at X ends the search.
  for (const TComparisonPoint& P : S)
    if (P.X == X) return P.Null ? nullptr : &P;
  return nullptr;
}
}  // namespace

std::string AtFrequencyClickText(const TMeasuredCharts& C, int Series, std::size_t Point, const std::string& Unit) {
  if (Series < 0 || Series > 3 || Point >= C.AtFrequency[static_cast<std::size_t>(Series)].size()) return {};
  const TComparisonPoint& P = C.AtFrequency[static_cast<std::size_t>(Series)][Point];
  const char* Title = Series == csMinTarget ? "" : Series == csMaxTarget ? "Targets" : ClickTitles[Series];
  return P.Label + "\r\n" + C.AtFrequencyTitle + ", " + Title + " = " + FloatToStrFixed(2, P.Y) + " " + Unit;
}

// Describes a click on a simulated or measured point together with the other values of that band.
// If the other series has a value, both are listed; if only targets exist, they follow the clicked
// value; with neither, the value stands on the title's line.
std::string AtReceiverClickText(const TMeasuredCharts& C, int Series, double X, bool TargetsRead) {
  if (Series != csSimulated && Series != csMeasured) return {};
  const TComparisonPoint* Clicked = FindPointAtX(C.AtReceiver[static_cast<std::size_t>(Series)], X);
  if (!Clicked) return {};
  const auto Line = [](const char* Title, const TComparisonPoint& P) {
    return std::string(Title) + " = " + FloatToStrFixed(2, P.Y) + " at " + P.Label + " Hz";
  };
  std::string Text = C.AtReceiverTitle + "\r\n" + C.LeftAxisTitle + ", ";
  const int Other = Series == csSimulated ? csMeasured : csSimulated;
  const TComparisonPoint* OtherPoint = FindPointAtX(C.AtReceiver[static_cast<std::size_t>(Other)], X);
  const TComparisonPoint* Min = TargetsRead ? FindPointAtX(C.AtReceiver[csMinTarget], X) : nullptr;
  const TComparisonPoint* Max = TargetsRead ? FindPointAtX(C.AtReceiver[csMaxTarget], X) : nullptr;
  if (OtherPoint) {
    // Sorts out which is which, so that Measured is listed first whichever point was clicked.
    const TComparisonPoint* Measured = Series == csMeasured ? Clicked : OtherPoint;
    const TComparisonPoint* Simulated = Series == csSimulated ? Clicked : OtherPoint;
    Text += "\r\n" + Line("Measured", *Measured) + "\r\n" + Line("Simulated", *Simulated);
  } else if (!Min && !Max) {
    return Text + Line(ClickTitles[Series], *Clicked);
  } else {
    Text += "\r\n" + Line(ClickTitles[Series], *Clicked);
  }
  if (Min) Text += "\r\n" + Line("Min Target", *Min);
  if (Max) Text += "\r\n" + Line("Max Target", *Max);
  return Text;
}

TComparisonTable MeasuredFrequencyTable(const TParameterNotebook& N, int JobNo, int p, int Receiver,
                                        const std::string& AtReceiverTitle) {
  TComparisonTable T;
  const TComparedParameter P = ComparedParameter(N.View(), p);
  // A single-value parameter has no bands to list, so its table stays empty.
  if (!P.Entry || P.Cross) return T;
  const TNameUnitNDec& E = *P.Entry;
  const bool Targets = TargetsExistForMeasuredParameter(N, P);
  T.Caption = "Multi point job " + std::to_string(JobNo) + " " + AtReceiverTitle + " - " +
              "Measured versus simulated: " + E.Name + " (" + E._Unit + ")" + "\r\n";
  T.Cells.push_back({"Frequency (Hz)", "Measured", "Simulated", "Difference", "Diff(JND's)"});
  // The rows below add their two target cells under the same condition, which keeps them as long
  // as the header.
  if (Targets) T.Cells[0].insert(T.Cells[0].end(), {"Min Target", "Max Target"});
  for (int b = 1; b <= 8; ++b) {
    const float M = MeasuredValue(N, Receiver, P, b);
    const float S = HeldValue(N.Simulated.ParserResultsArr, Receiver, P, b);
    std::vector<std::string> Row = {std::to_string(BandFrequencies[static_cast<std::size_t>(b - 1)]),
                                    Fixed(E.NDec, M), Fixed(E.NDec, S), "-", "-"};
    // Without both values the dashes stay. The difference keeps its sign, measured minus
    // simulated, while the JND column is absolute.
    if (ComparisonValueAvailable(M) && ComparisonValueAvailable(S)) {
      Row[3] = FloatToStrFixed(E.NDec, M - S);
      Row[4] = FloatToStrFixed(2, JndDifference(M, S, E.Jnd, E.JndInPercent));
    }
    if (Targets) {
      Row.push_back(Fixed(2, ComparedValue(N.MinTargets, P, b)));
      Row.push_back(Fixed(2, ComparedValue(N.MaxTargets, P, b)));
    }
    T.Cells.push_back(Row);
  }
  return T;
}

TComparisonTable MeasuredReceiverTable(const TParameterNotebook& N, int JobNo, int p, int Band) {
  TComparisonTable T;
  const TComparedParameter P = ComparedParameter(N.View(), p);
  if (!P.Entry) return T;
  const TNameUnitNDec& E = *P.Entry;
  T.Caption = "Multi point job " + std::to_string(JobNo) + ": Measured versus simulated: " + E.Name +
              " " + E._Unit;
  if (!P.Cross) T.Caption += " at " + std::to_string(BandFrequencies[static_cast<std::size_t>(Band - 1)]) + " Hz";
  T.LastRowSilver = true;
  T.Cells.push_back({"Receiver", "Measured", "Simulated", "Difference", "Diff(JND's)"});
  double SumM = 0, SumS = 0, SumD = 0, SumJ = 0;
  // Each column has its own count. With 3 measured and 5 simulated values the averages divide by 3
  // and 5, and the difference by the receivers that have both, so it need not equal the difference
  // of the two averages.
  int CountM = 0, CountS = 0, CountBoth = 0;
  for (int j = 0; j < HeldCount(N); ++j) {
    const float M = MeasuredValue(N, j, P, Band);
    const float S = HeldValue(N.Simulated.ParserResultsArr, j, P, Band);
    std::vector<std::string> Row = {std::to_string(UserNumber(N, j)), Fixed(E.NDec, M), Fixed(E.NDec, S), "-", "-"};
    if (ComparisonValueAvailable(M)) SumM += M, ++CountM;
    if (ComparisonValueAvailable(S)) SumS += S, ++CountS;
    if (ComparisonValueAvailable(M) && ComparisonValueAvailable(S)) {
      const float J = JndDifference(M, S, E.Jnd, E.JndInPercent);
      Row[3] = FloatToStrFixed(E.NDec, M - S);
      Row[4] = FloatToStrFixed(2, J);
      SumD += M - S;
      // Absolute values are summed, so deviations don't cancel: +1 and -1 JND average 1 here,
      // though the mean difference is 0.
      SumJ += J;
      ++CountBoth;
    }
    T.Cells.push_back(Row);
  }
  // A count of 0 prints a dash, which also avoids the division by zero.
  T.Cells.push_back({"Average", CountM ? FloatToStrFixed(E.NDec, SumM / CountM) : "-",
                     CountS ? FloatToStrFixed(E.NDec, SumS / CountS) : "-",
                     CountBoth ? FloatToStrFixed(E.NDec, SumD / CountBoth) : "-",
                     CountBoth ? FloatToStrFixed(2, SumJ / CountBoth) : "-"});
  return T;
}

// Gives each parameter a _MIN and a _MAX line, with eight dashes for a frequency parameter and one
// for a single value.
std::vector<std::string> TargetTemplateLines(const TViewParameterSet& View) {
  std::vector<std::string> Lines;
  std::string Eight;
  for (int b = 0; b < 8; ++b) Eight += "-\t";
  for (const TNameUnitNDec& P : View.ViewRoomAcouParameterArray) {
    // Leaves out names that begin with "XI(" after leading blanks. For a name of blanks alone the
    // search returns npos, and std::min turns that into the length, since substr would throw
    // beyond the end.
    if (P.Name.substr(std::min(P.Name.size(), P.Name.find_first_not_of(' '))).rfind("XI(", 0) == 0) continue;
    Lines.push_back(P.Name + "_MIN\t" + Eight);
    Lines.push_back(P.Name + "_MAX\t" + Eight);
  }
  for (const TNameUnitNDec& P : View.ViewRoomAcouCrossParameterArray) {
    Lines.push_back(P.Name + "_MIN\t-");
    Lines.push_back(P.Name + "_MAX\t-");
  }
  return Lines;
}

namespace {
// Writes Text only when the file does not exist, so what the user entered is kept. A failed write
// throws; otherwise the name is returned.
std::string EnsureFile(TFiles Kind, int Number, const std::string& Text) {
  const std::string Name = RoomFileNameOfKind(Kind, Number);
  if (!FileOfKindExists(Kind, Number)) {
    std::string Error;
    if (ReplaceFileAtomically(Name, Text, Error) != TReplaceFileResult::Replaced)
      throw EWriteError("Unable to write " + Name + ": " + Error);
  }
  return Name;
}
}  // namespace

std::string EnsureTargetFile(const TViewParameterSet& View) {
  std::string Text;
  for (const std::string& L : TargetTemplateLines(View)) Text += L + "\r\n";
  return EnsureFile(TFiles::Targets, 0, Text);
}

// Every line begins with a semicolon, the examples too, so an untouched template counts as
// comments and brings in no values.
std::vector<std::string> MeasuredDataTemplateLines(int JobNo) {
  return {
      "; Measured parameters of job " + std::to_string(JobNo) +
          ", read by the parameter results window, the material",
      "; fitting and the source-power estimation. A line that begins with ; { * or : is a "
      "comment.",
      "; One block per receiver: a line Receiver and the receiver's number, then one line per",
      "; parameter: its caption as Room setup names it and its values in the eight octave bands",
      "; 63 Hz to 8 kHz, or its one value for a single-number parameter; - where there is none.",
      "; Words are separated by tabs or blanks; a decimal comma is taken as well. For example:",
      ";Receiver\t1",
      ";T(30)\t1.85\t1.72\t1.60\t1.55\t1.50\t1.42\t1.20\t-",
      ";SPL\t-\t78.5\t80.1\t81.0\t80.2\t78.4\t75.0\t-",
      ";STI\t0.62",
  };
}

std::string EnsureMeasuredDataFile(int JobNo) {
  std::string Text;
  for (const std::string& L : MeasuredDataTemplateLines(JobNo)) Text += L + "\r\n";
  // A file that holds nothing but blanks gets the template too: it would tell the user nothing.
  if (FileOfKindExists(TFiles::MeasuredEx, JobNo)) {
    const std::string Name = RoomFileNameOfKind(TFiles::MeasuredEx, JobNo);
    std::ifstream In(Name, std::ios::binary);
    std::ostringstream Old;
    // Inserting an empty file sets the fail bit of Old, which does no harm because only its text
    // is read.
    Old << In.rdbuf();
    // A file that exists but can't be opened is left alone, as its content is unknown.
    if (!In.is_open() || Old.str().find_first_not_of(" \t\r\n") != std::string::npos) return Name;
    std::string Error;
    if (ReplaceFileAtomically(Name, Text, Error) != TReplaceFileResult::Replaced)
      throw EWriteError("Unable to write " + Name + ": " + Error);
    return Name;
  }
  return EnsureFile(TFiles::MeasuredEx, JobNo, Text);
}

}  // namespace telvo
