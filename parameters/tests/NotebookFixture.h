/*
 * Supplies a parameter view, receivers, result records and the hand-written text that a notebook
 * made from them must give. SetUp fills the definitions and then builds the view from them;
 * Receivers and All run in parallel, so an entry of one belongs to the entry at the same index of
 * the other. ExpectedMultiPointLines spells the text in three parts: a table for each active
 * receiver, the same values ordered by parameter, and the statistics. A changed value in All has
 * to be carried through all three by hand.
 */
#pragma once
// A small extended parameter set for tests of the notebook's text: frequency parameters T(30)
// (s, 2 decimals) and C80 (no unit, 1 decimal), the cross parameter STI (2 decimals) and the
// boolean Flat ("yes"/"no"); three receivers (user numbers 1, 7, 3) of which 1 and 3 are
// active, with their records; and the text the notebook writes for them, by hand.
// Expected lines are written with "~" for a non-breaking space and "#" for the empty-cell mark.

#include <memory>
#include <string>
#include <vector>

#include "core/NumberFormat.h"
#include "parameters/ParameterNotebook.h"
#include "parameters/tests/DefinitionsFixture.h"

namespace telvo::notebook_text {

// Works byte by byte, so other text passes through unchanged. The result can hold more bytes than
// the line has columns, as a non-breaking space takes two bytes in UTF-8.
inline std::string L(std::string S) {
  std::string R;
  for (char C : S) {
    if (C == '~') R += "\u00A0";
    else if (C == '#') R += EmptyCell;
    else R += C;
  }
  return R;
}
// N must not be negative, as the cast would turn it into a huge length. Rules are as wide as the
// band tables: 89 is 9 columns of label plus 8 bands of 10, and 98 is 18 plus 80.
inline std::string U(int N) { return std::string(static_cast<std::size_t>(N), '_'); }
inline std::string Rep(const std::string& S, int N) {
  std::string R;
  for (int i = 0; i < N; ++i) R += S;
  return R;
}
// Eight headings of 10 columns each, the width of a cell such as "     1.50 ".
inline const std::string H =
    "        63       125       250       500      1000      2000      4000      8000";

inline TSFreqArr Bands(float First, float Rest) {
  TSFreqArr A;
  // Has to come before band 1 is set, as it writes to that band too.
  A.Fill(Rest);
  A[1] = First;
  return A;
}

// The order inside each list must match the arrays of SetUp, T(30) before C80. Only C80 has a
// first band of its own, which lets a single band be undefined.
inline TParserResults Record(float T30, float C80First, float C80, float STI, bool Flat) {
  TParserResults R;
  R.FreqParameterResult = {Bands(T30, T30), Bands(C80First, C80)};
  R.CrossParameterResult = {STI};
  R.BooleanParameterResult = {Flat};
  return R;
}

class NotebookFixture : public DefinitionsFixture {
 protected:
  void SetUp() override {
    // The expected lines are written with a decimal point, so the separator is fixed before any
    // number is formatted.
    SetDecimalSeparator('.');
    Defs = Make(TParamParserState::ppsViewExtended);
    auto Freq = [](const std::string& Name, const std::string& Unit, int NDec) {
      TRoomAcouParameter P;
      P.ParameterType = TParameterType::ptFormula;
      P.Name = Name;
      P.AUnit = Unit;
      P.VisualPar.Visible = true;
      P.VisualPar.DecInDisplay = NDec;
      return P;
    };
    TRoomAcouCrossParameter Sti;
    Sti.Name = "STI";
    Sti.VisualPar.Visible = true;
    Sti.VisualPar.DecInDisplay = 2;
    TRoomAcouBooleanParameter Flat;
    Flat.Name = "Flat";
    Flat.Visible = true;
    Flat.TRUEString = "yes";
    Flat.FALSEString = "no";
    Defs->RoomAcouParameterArray = {Freq("T_30", "s", 2), Freq("C80", "", 1)};
    Defs->RoomAcouCrossParameterArray = {Sti};
    Defs->RoomAcouBooleanParameterArray = {Flat};
    // Comes last, so that the view is built from the filled arrays and not from the built-in set
    // that Make loaded.
    View = std::make_unique<TViewParameterSet>(*Defs);
  }
  static TNameUnitNDec Param(const std::string& Name, const std::string& Unit, int NDec) {
    TNameUnitNDec P;
    P.Name = Name;
    P._Unit = Unit;
    P.NDec = NDec;
    return P;
  }

  // The multi-point text of receivers 1 and 3 with the simulated values in focus.
  static std::vector<std::string> ExpectedMultiPointLines() {
    // Cells come in already padded. Band 1 of C80 is passed apart from the other seven because it
    // is undefined for receiver 1.
    auto Table = [&](const std::string& Rec, const std::string& T30, const std::string& C80First,
                     const std::string& C80, const std::string& STI, const std::string& Flat) {
      return std::vector<std::string>{L("Receiver~Number: " + Rec),
                                      U(89),
                                      "Band(Hz) " + H,
                                      U(89),
                                      "T(30) (s)" + Rep(T30, 8),
                                      L("C80   #  ") + C80First + Rep(C80, 7),
                                      U(89),
                                      "",
                                      "STI " + STI,
                                      "",
                                      L("Flat: " + Flat),
                                      ""};
    };
    std::vector<std::string> E = {"", L("Simulated~values~displayed."), ""};
    // User number 7 has no table because it is inactive. The text of Flat is right-aligned to 6
    // columns: three fill characters before "yes", four before "no".
    for (const auto& T :
         {Table("Rec~1", "     1.50 ", "     *.*  ", "     2.0  ", "     0.50 ", "~~~yes"),
          Table("Rec~3", "     2.50 ", "     4.0  ", "     4.0  ", "     0.70 ", "~~~~no")})
      E.insert(E.end(), T.begin(), T.end());
    const std::vector<std::string> PerReceiver = {
        "", "", L("Frequency~parameters~ordered~by~receiver"), "",
        "T(30) (s) Simulated", L("Rec.~no.\\Band~(Hz)") + H, U(98),
        "     1            " + Rep("     1.50 ", 8),
        "     3            " + Rep("     2.50 ", 8),
        U(98), "", "",
        "C80       Simulated", L("Rec.~no.\\Band~(Hz)") + H, U(98),
        "     1            " + std::string("     *.*  ") + Rep("     2.0  ", 7),
        "     3            " + Rep("     4.0  ", 8),
        U(98), "", "",
        "", "", L("Broad~band~parameters~ordered~by~receiver"), "",
        "STI    Simulated", L("Rec.~no.") + "         ", U(36),
        "     1                 0.50 ",
        "     3                 0.70 ",
        U(36), "", "",
        ""};
    E.insert(E.end(), PerReceiver.begin(), PerReceiver.end());
    // Deviations divide by n - 1: T(30) with 1.5 and 2.5 has the average 2.0 and the deviation
    // sqrt((0.25 + 0.25) / 1) = 0.71. Undefined values are left out, so band 1 of C80 has only the
    // 4.0 of receiver 3, which gives a minimum, maximum and average but no deviation.
    const std::vector<std::string> Statistics = {
        L("Statistics~for~frequency~parameters"),
        "T(30) (s)", U(89), L("Band~(Hz)") + H, U(89),
        "Minimum  " + Rep("     1.50 ", 8),
        "Maximum  " + Rep("     2.50 ", 8),
        "Average  " + Rep("     2.00 ", 8),
        "Std.dev. " + Rep("     0.71 ", 8),
        U(89), "", "",
        "C80      ", U(89), L("Band~(Hz)") + H, U(89),
        "Minimum  " + std::string("     4.0  ") + Rep("     2.0  ", 7),
        "Maximum  " + Rep("     4.0  ", 8),
        "Average  " + std::string("     4.0  ") + Rep("     3.0  ", 7),
        "Std.dev. " + std::string("     *.*  ") + Rep("     1.4  ", 7),
        U(89), "", "",
        "", U(24),
        L("Statistics~for~broad~band~parameters"),
        "STI, Minimum       0.50 ",
        "STI, Maximum       0.70 ",
        "STI, Average       0.60 ",
        "STI, Std.dev.      0.14 ",
        U(24), ""};
    E.insert(E.end(), Statistics.begin(), Statistics.end());
    return E;
  }

  // Declared before View, so it is destroyed after it.
  std::unique_ptr<TTelvoParametersDefinitions> Defs;
  std::unique_ptr<TViewParameterSet> View;
  // The blank at the end of "Rec 1 " must not show up in the expected heading.
  const std::vector<TNotebookReceiver> Receivers = {
      {"Rec 1 ", 1, true}, {"Rec 2", 7, false}, {"Rec 3", 3, true}};
  // The 9.0 values belong to the inactive receiver; if it were counted, they would show up as a
  // wrong maximum and average.
  const TParserResultsArr All = {Record(1.5f, UndefinedResult, 2.0f, 0.5f, true),
                                 Record(9.0f, 9.0f, 9.0f, 0.9f, true),
                                 Record(2.5f, 4.0f, 4.0f, 0.7f, false)};
};

}  // namespace telvo::notebook_text
