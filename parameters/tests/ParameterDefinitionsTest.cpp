/*
 * Checks how parameter definition sets are read from and written to their binary file, and how a
 * loaded set is prepared and edited. SmallSetBytes lays down by hand what FillSmallSet builds in
 * memory, so these two and ExpectSmallSet have to change together. Other tests cut and damage a
 * sample file, compare what the parser states load, follow the fallback for missing files, and
 * check energy breakpoints, clones and deletions. A file holds the definitions first and the
 * display settings after them, so ReadDefinitions must run before ReadDisplaySettings on the same
 * stream.
 */
#include "parameters/ParameterDefinitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Stream.h"
#include "parameters/BuiltInParameters.h"
#include "parameters/tests/DefinitionsFixture.h"
#include "setup/ColorScales.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using P = TPredefinedParams;
using ParameterFileTest = DefinitionsFixture;

// Little-endian bytes of the file, written by hand.
struct TBytes {
  std::vector<uint8_t> B;
  void Raw(std::initializer_list<uint8_t> Bytes) { B.insert(B.end(), Bytes); }
  void U8(uint8_t V) { B.push_back(V); }
  // The cast to unsigned comes before the shift, so negative values give their two's complement
  // bytes: -2 becomes FE FF FF FF.
  void I32(int32_t V) {
    for (int I = 0; I < 4; ++I)
      B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * I)));
  }
  // Copies the bit pattern instead of converting the number: 5.0f becomes 00 00 A0 40.
  void F32(float V) {
    uint32_t U = 0;
    std::memcpy(&U, &V, 4);
    I32(static_cast<int32_t>(U));
  }
  // The length counts UTF-16 units, not bytes, and each unit then takes two bytes: u"s" gives 01
  // 00 00 00 73 00.
  void Str(std::u16string_view S) {
    I32(static_cast<int32_t>(S.size()));
    for (char16_t C : S) {
      B.push_back(static_cast<uint8_t>(C));
      B.push_back(static_cast<uint8_t>(C >> 8));
    }
  }
  // Takes the bytes from the program's own writer, so a comparison pins where a scale stands in
  // the file but not the layout inside it.
  void Scale(const TGridColorScaleEx& S) {
    TMemoryStream M;
    WriteGridColorScale(M, S);
    B.insert(B.end(), M.Bytes().begin(), M.Bytes().end());
  }
};

TGridColorScaleEx StiScale() {
  TGridColorScaleEx S;
  SetSTIGridColorScale(S);
  return S;
}

// A small set that uses every part of the file.
void FillSmallSet(TTelvoParametersDefinitions& D) {
  // Make has filled the lists from the built-in set, so all kinds are emptied before two of them
  // get one interval each.
  for (TEnergyArray& L : D.Energy) L.clear();
  D.EnergyOf(TEnergyType::etOmni) = {{"E_T", 0, INFINITY, 0, 0}};
  D.EnergyOf(TEnergyType::etFigure8y) = {{"F", 5, 80, 0, 0}};

  TRoomAcouParameter F;
  F.ParameterType = TParameterType::ptT30;
  F.Name = "T_30";
  // Here and in the cross parameter the values sit in the first and last slots of the arrays, so
  // that a wrong count or a shifted slot shows in the bytes.
  F.SingleArray[0] = 5;
  F.SingleArray[1] = 35;
  F.IntegerArray[9] = -2;
  F.BooleanArray[0] = true;
  F.MeasuredOff = true;
  // In order: Visible, DecInDisplay, Jnd, JndInPercent, UseYOrigin, GridMax, GridMin, ManualScale
  // and the colour scale, which the next line resets.
  F.VisualPar = {true, 2, 5, true, true, 2.5f, 0, false, {}};
  ResetGridColorScale(F.VisualPar.GridColorScaleEx);
  F.AUnit = "s";
  // The per mille sign lies outside Latin-1, so it shows that a character is written as a full
  // 16-bit unit, here 30 20.
  F.Description = "d\u2030";
  D.RoomAcouParameterArray = {F};

  TRoomAcouCrossParameter X;
  X.CrossParameterType = TCrossParameterType::cptFormula;
  X.Name = "X";
  X.Formula = "0.5";
  X.SingleArray[9] = 1.5f;
  X.RequiereCalibration = true;
  X.VisualPar = {false, 3, 0.03f, false, true, 1, 0, true, StiScale()};
  D.RoomAcouCrossParameterArray = {X};

  // The text for false stands before the text for true, in this list as in the file.
  D.RoomAcouBooleanParameterArray = {
      {TBooleanParameterType::bptDecayCorrectionForAllBands, "B", true, "no", "yes", ""}};
}

// The file of FillSmallSet as the layout lays it down. The older layout has no tag and no
// colour scales.
std::vector<uint8_t> SmallSetBytes(bool Tagged) {
  TBytes F;
  if (Tagged)
    F.Raw({0x71, 0x80, 0x9A, 0x30, 0xDD, 0x7D, 0x11, 0x45, 0x93, 0x7B, 0xC6, 0x5F, 0x33, 0x5B, 0xD6,
           0x2F});
  // Energy intervals, 13 kinds.
  F.I32(1), F.F32(0), F.F32(INFINITY), F.Str(u"E_T");
  // An interval is stored as start, stop and name. IndexStart and IndexStop are not in the file,
  // as BuildEnergyTimes works them out.
  F.I32(1), F.F32(5), F.F32(80), F.Str(u"F");
  // A kind without intervals still writes its count, so the reader finds 13 counts in each file.
  for (int K = 2; K < 13; ++K) F.I32(0);
  // Frequency parameters.
  F.I32(1), F.U8(1), F.Str(u"T_30"), F.Str(u"");
  // Ten floats, ten integers and ten flag bytes follow the type, name and formula whether they are
  // used or not, which gives each record a fixed tail of 40 + 40 + 10 = 90 bytes.
  F.F32(5), F.F32(35);
  for (int I = 2; I < 10; ++I) F.F32(0);
  for (int I = 0; I < 9; ++I) F.I32(0);
  F.I32(-2);
  F.Raw({1, 0, 0, 0, 0, 0, 0, 0, /*calibration*/ 0, /*measured off*/ 1});
  // Cross parameters.
  F.I32(1), F.U8(0), F.Str(u"X"), F.Str(u"0.5");
  for (int I = 0; I < 9; ++I) F.F32(0);
  F.F32(1.5f);
  for (int I = 0; I < 10; ++I) F.I32(0);
  // Eight flags, then calibration set and measured off clear.
  F.Raw({0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
  // Boolean parameters.
  F.I32(1), F.U8(2), F.Str(u"B");
  // Display part of the frequency parameter: the 20-byte block (Visible at 0, DecInDisplay at 1,
  // Jnd at 5, JndInPercent at 9, UseYOrigin at 10, GridMax at 11, GridMin at 15, ManualScale at
  // 19), the scale, the unit and the description.
  F.Raw({1, 2, 0, 0, 0, 0x00, 0x00, 0xA0, 0x40, 1, 1, 0x00, 0x00, 0x20, 0x40, 0, 0, 0, 0, 0});
  TGridColorScaleEx Reset;
  ResetGridColorScale(Reset);
  // In the older layout the unit follows the display block directly.
  if (Tagged) F.Scale(Reset);
  F.Str(u"s"), F.Str(u"d\u2030");
  // The cross parameter's.
  F.U8(0), F.I32(3), F.F32(0.03f), F.U8(0), F.U8(1), F.F32(1), F.F32(0), F.U8(1);
  if (Tagged) F.Scale(StiScale());
  // The empty unit and description still take four bytes of length each.
  F.Str(u""), F.Str(u"");
  // The boolean parameter's.
  F.U8(1), F.Str(u"no"), F.Str(u"yes"), F.Str(u"");
  return F.B;
}

// A failed ASSERT leaves only this function, so the calling test goes on with its next statement.
// WithScales is false for a file of the older layout, where the scales cannot come from the file.
void ExpectSmallSet(const TTelvoParametersDefinitions& D, bool WithScales) {
  ASSERT_EQ(D.EnergyOf(TEnergyType::etOmni).size(), 1u);
  EXPECT_EQ(D.EnergyOf(TEnergyType::etOmni)[0].Name, "E_T");
  EXPECT_TRUE(std::isinf(D.EnergyOf(TEnergyType::etOmni)[0].TimeStop));
  EXPECT_EQ(D.EnergyOf(TEnergyType::etFigure8y)[0].TimeStart, 5);
  EXPECT_TRUE(D.EnergyOf(TEnergyType::etFigure8zCI).empty());

  ASSERT_EQ(D.RoomAcouParameterArray.size(), 1u);
  const TRoomAcouParameter& F = D.RoomAcouParameterArray[0];
  EXPECT_EQ(F.ParameterType, TParameterType::ptT30);
  EXPECT_EQ(F.Name, "T_30");
  EXPECT_EQ(F.SingleArray[1], 35);
  EXPECT_EQ(F.IntegerArray[9], -2);
  EXPECT_TRUE(F.BooleanArray[0]);
  EXPECT_FALSE(F.RequiereCalibration);
  EXPECT_TRUE(F.MeasuredOff);
  EXPECT_TRUE(F.VisualPar.JndInPercent);
  EXPECT_EQ(F.VisualPar.GridMax, 2.5f);
  EXPECT_EQ(F.AUnit, "s");
  EXPECT_EQ(F.Description, "d\u2030");

  ASSERT_EQ(D.RoomAcouCrossParameterArray.size(), 1u);
  const TRoomAcouCrossParameter& X = D.RoomAcouCrossParameterArray[0];
  EXPECT_EQ(X.Formula, "0.5");
  EXPECT_EQ(X.SingleArray[9], 1.5f);
  EXPECT_TRUE(X.RequiereCalibration);
  EXPECT_FALSE(X.VisualPar.Visible);
  EXPECT_EQ(X.VisualPar.DecInDisplay, 3);
  EXPECT_TRUE(X.VisualPar.ManualScale);
  const TGridColorScaleEx& S = X.VisualPar.GridColorScaleEx;
  if (WithScales) {
    EXPECT_EQ(S.Name, "STI_NumbersAndLabels");
    EXPECT_EQ(S.Colors, StiScale().Colors);
    ASSERT_EQ(S.Labels.size(), 5u);
    EXPECT_EQ(S.Labels[4].Caption, "EXCELLENT");
  } else {
    // Without a stored scale the cross parameter must hold a plain one and not the STI scale.
    EXPECT_EQ(S.Name, "");
    EXPECT_TRUE(S.SmoothColor);
    EXPECT_TRUE(S.Colors.empty());
  }

  ASSERT_EQ(D.RoomAcouBooleanParameterArray.size(), 1u);
  const TRoomAcouBooleanParameter& B = D.RoomAcouBooleanParameterArray[0];
  EXPECT_EQ(B.BooleanParameterType, TBooleanParameterType::bptDecayCorrectionForAllBands);
  EXPECT_TRUE(B.Visible);
  EXPECT_EQ(B.FALSEString, "no");
  EXPECT_EQ(B.TRUEString, "yes");
}

TEST_F(ParameterFileTest, WritesTheLayoutByteForByte) {
  const auto D = Make(TParamParserState::ppsEdit);
  FillSmallSet(*D);
  D->SaveToFile(Temp / "Small.PcE");
  const std::vector<uint8_t> Bytes = testing::ReadBinaryFile(Temp / "Small.PcE");
  EXPECT_EQ(Bytes, SmallSetBytes(true));
  // The first interval right behind the tag: count 1, start 0, stop +infinity.
  ASSERT_GE(Bytes.size(), 28u);
  // The tag takes bytes 0 to 15, and the count, start and stop take four bytes each.
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 16, Bytes.begin() + 28),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x7F}));
  EXPECT_TRUE(D->FileIncludesGridScales);
}

// Both layouts must load the same values except for the scales, and FileIncludesGridScales tells
// which of them was found.
TEST_F(ParameterFileTest, ReadsTheCurrentAndTheOlderLayout) {
  for (const bool Tagged : {true, false}) {
    SCOPED_TRACE(Tagged ? "tagged" : "older layout");
    // The file has to be there before Make is called, as Make would otherwise create it from the
    // built-in set.
    testing::WriteBinaryFile(Temp / "Small.PcE", SmallSetBytes(Tagged));
    const auto D = Make(TParamParserState::ppsEdit, "Small.PcE");
    EXPECT_EQ(D->FileIncludesGridScales, Tagged);
    ExpectSmallSet(*D, Tagged);
    // Saving always gives the current layout.
    D->SaveToFile(Temp / "Again.PcE");
    TTelvoParametersDefinitions Expected(TParamParserState::ppsEdit, Temp / "Small.PcE");
    // Resetting a scale that is already reset changes nothing in the file, so equal files show
    // that D held a reset scale after reading the older layout.
    if (!Tagged)
      ResetGridColorScale(Expected.RoomAcouCrossParameterArray[0].VisualPar.GridColorScaleEx);
    Expected.SaveToFile(Temp / "Expected.PcE");
    EXPECT_EQ(testing::ReadBinaryFile(Temp / "Again.PcE"),
              testing::ReadBinaryFile(Temp / "Expected.PcE"));
  }
}

TEST_F(ParameterFileTest, FullSetRoundTrips) {
  const auto D = Make(TParamParserState::ppsEdit);
  D->Init(TSetOfTPredefinedParams::All());
  // Something of every kind away from the defaults.
  D->RoomAcouParameterArray[2].VisualPar.GridColorScaleEx.Labels = {{"low", 0.25f}};
  D->RoomAcouCrossParameterArray[5].IntegerArray[3] = 77;
  D->RoomAcouBooleanParameterArray[2].Visible = false;
  D->EnergyOf(TEnergyType::etFigure8xC)[0].TimeStart = 12.5f;
  D->SaveToFile(Temp / "Full.PcE");

  const auto R = Make(TParamParserState::ppsEdit, "Full.PcE");
  EXPECT_EQ(R->RoomAcouParameterArray.size(), 25u);
  EXPECT_EQ(R->RoomAcouParameterArray[2].VisualPar.GridColorScaleEx.Labels[0].Caption, "low");
  EXPECT_EQ(R->RoomAcouParameterArray[19].VisualPar.GridColorScaleEx.Colors.size(), 20u);
  EXPECT_EQ(R->RoomAcouCrossParameterArray[5].IntegerArray[3], 77);
  EXPECT_EQ(R->RoomAcouCrossParameterArray[23].Formula, D->RoomAcouCrossParameterArray[23].Formula);
  EXPECT_FALSE(R->RoomAcouBooleanParameterArray[2].Visible);
  EXPECT_EQ(R->EnergyOf(TEnergyType::etFigure8xC)[0].TimeStart, 12.5f);
  // Saving the loaded set again must repeat the first file byte for byte, which also covers the
  // fields not compared one by one above.
  R->SaveToFile(Temp / "Again.PcE");
  EXPECT_EQ(testing::ReadBinaryFile(Temp / "Again.PcE"),
            testing::ReadBinaryFile(Temp / "Full.PcE"));
}

// A set small enough to cut at every byte, with colour scales, labels and every list.
std::vector<uint8_t> SampleFile(TTelvoParametersDefinitions& D, const std::string& Name) {
  // Leaves D holding this set as well as the file on disk, and the callers use both.
  D.Init({P::pdT30, P::pdMTIMasking, P::pdLj, P::pdSTI, P::pdArrival_Direct});
  D.SaveToFile(Name);
  return testing::ReadBinaryFile(Name);
}

TEST_F(ParameterFileTest, EveryTruncationFailsWithAMessage) {
  const auto D = Make(TParamParserState::ppsEdit);
  const std::vector<uint8_t> Whole = SampleFile(*D, Temp / "Sample.PcE");
  // Length stays below the full size, since the whole file is valid. The same set is used for each
  // cut, so a failed read must leave it fit for the next one.
  for (std::size_t Length = 0; Length < Whole.size(); ++Length) {
    TMemoryStream M(std::vector<uint8_t>(Whole.begin(), Whole.begin() + Length));
    // Either call may be the one that throws: an early cut fails in the definitions, a late one in
    // the display settings.
    EXPECT_THROW(
        {
          D->ReadDefinitions(M);
          D->ReadDisplaySettings(M);
        },
        EReadError)
        << "cut at " << Length;
  }
  // Through the file: the message names it, and the file stays as it was.
  for (const std::size_t Length : {std::size_t{0}, std::size_t{20}, std::size_t{31},
                                   std::size_t{32}, Whole.size() / 2, Whole.size() - 1}) {
    // Length 0 shows that an empty file is an error and is not taken for a missing one. Length 20
    // ends right behind the 16-byte tag and the first 4-byte count.
    const std::vector<uint8_t> Cut(Whole.begin(), Whole.begin() + Length);
    testing::WriteBinaryFile(Temp / "Cut.PcE", Cut);
    try {
      // The constructor itself reads the file, so making the set is enough to get the error.
      Make(TParamParserState::ppsViewExtended, "Cut.PcE");
      ADD_FAILURE() << "no error at " << Length;
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find("Cut.PcE"), std::string::npos) << E.what();
    }
    // A failed load must not fall back to another set and write it over the user's file.
    EXPECT_EQ(testing::ReadBinaryFile(Temp / "Cut.PcE"), Cut);
  }
}

// Passes when each read either succeeds or throws EReadError; another type of exception would
// escape and fail the test. The values that were read are not compared.
TEST_F(ParameterFileTest, DamagedFilesAreReadOrRefused) {
  const auto D = Make(TParamParserState::ppsEdit);
  const std::vector<uint8_t> Whole = SampleFile(*D, Temp / "Sample.PcE");
  const auto V = Make(TParamParserState::ppsViewExtended, "Sample.PcE");
  for (uint32_t Seed = 1; Seed <= 400; ++Seed) {
    // Starts from the whole file again, so that damage does not add up from seed to seed.
    std::vector<uint8_t> Bytes = Whole;
    testing::TByteMutator(Seed).MutateSome(Bytes);
    // Both sets are tried because, of the two, only the edit set drops records of unknown types.
    // Each gets its own stream, as reading moves the position.
    for (TTelvoParametersDefinitions* Target : {D.get(), V.get()}) {
      TMemoryStream M(Bytes);
      try {
        Target->ReadDefinitions(M);
        Target->ReadDisplaySettings(M);
      } catch (const EReadError&) {}
    }
  }
}

// Display settings have their own part of the file, in the order of the definitions. Each unknown
// record is put in front of the good one, so a reader that dropped it without skipping its display
// settings would give the good one the unit "unknown" or 9 decimals.
TEST_F(ParameterFileTest, EditStateDropsUnknownTypesAndKeepsTheOthersDisplay) {
  const auto D = Make(TParamParserState::ppsEdit);
  FillSmallSet(*D);
  // vector::insert may be given an element of the same vector. The copy becomes entry 0 and is
  // then turned into the unknown type, while the good record moves to entry 1.
  D->RoomAcouParameterArray.insert(D->RoomAcouParameterArray.begin(), D->RoomAcouParameterArray[0]);
  D->RoomAcouParameterArray[0].ParameterType = static_cast<TParameterType>(200);
  D->RoomAcouParameterArray[0].AUnit = "unknown";
  D->RoomAcouCrossParameterArray.insert(D->RoomAcouCrossParameterArray.begin(),
                                        D->RoomAcouCrossParameterArray[0]);
  D->RoomAcouCrossParameterArray[0].CrossParameterType = static_cast<TCrossParameterType>(9);
  D->RoomAcouCrossParameterArray[0].VisualPar.DecInDisplay = 9;
  D->RoomAcouBooleanParameterArray.insert(D->RoomAcouBooleanParameterArray.begin(),
                                          D->RoomAcouBooleanParameterArray[0]);
  D->RoomAcouBooleanParameterArray[0].BooleanParameterType = static_cast<TBooleanParameterType>(3);
  D->RoomAcouBooleanParameterArray[0].TRUEString = "unknown";
  D->SaveToFile(Temp / "Unknown.PcE");

  ExpectSmallSet(*Make(TParamParserState::ppsEdit, "Unknown.PcE"), true);

  // Elsewhere the records stay: result files count them.
  const auto V = Make(TParamParserState::ppsViewExtended, "Unknown.PcE");
  // ASSERT, because the next lines index both entries.
  ASSERT_EQ(V->RoomAcouParameterArray.size(), 2u);
  EXPECT_EQ(V->RoomAcouParameterArray[0].AUnit, "unknown");
  EXPECT_EQ(V->RoomAcouParameterArray[1].AUnit, "s");
  EXPECT_EQ(V->RoomAcouCrossParameterArray.size(), 2u);
  EXPECT_EQ(V->RoomAcouBooleanParameterArray.size(), 2u);
}

TEST_F(ParameterFileTest, TheStateDecidesWhatIsReadAndBuilt) {
  Make(TParamParserState::ppsEdit);  // writes the built-in set to Room.PcE
  struct TCase {
    TParamParserState State;
    bool Parsers, Display, Breakpoints;
  };
  using S = TParamParserState;
  const TCase Cases[] = {
      {S::ppsNotInitialized, false, false, false},  {S::ppsEdit, true, true, false},
      {S::ppsCalculateExtended, true, false, true}, {S::ppsCalculateCompact, true, false, true},
      {S::ppsViewExtended, false, true, false},     {S::ppsViewCompact, false, true, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.State));
    const auto D = Make(C.State);
    EXPECT_EQ(D->Parser != nullptr, C.Parsers);
    EXPECT_EQ(D->CrossParser != nullptr, C.Parsers);
    // The definitions are loaded in each of the six states, even ppsNotInitialized; what differs
    // is the parsers, the display part and the breakpoints.
    ASSERT_EQ(D->RoomAcouParameterArray.size(), 25u);
    const TRoomAcouParameter& MTI = D->RoomAcouParameterArray[19];
    // The built-in set in Room.PcE has these display fields filled, so finding them empty means
    // that the display part was not loaded.
    EXPECT_EQ(MTI.Description.empty(), !C.Display);
    EXPECT_EQ(MTI.VisualPar.GridColorScaleEx.Colors.empty(), !C.Display);
    EXPECT_EQ(D->RoomAcouBooleanParameterArray[0].TRUEString.empty(), !C.Display);
    // Only the two calculation states build the breakpoints on loading.
    EXPECT_EQ(D->EnergyTimes[0].size(), C.Breakpoints ? 6u : 0u);
  }
}

// The order of lookup is the room's file, the program default, then the built-in set. The fixture
// points XDG_DATA_HOME into the temporary folder, which keeps the default file written here away
// from the user's own.
TEST_F(ParameterFileTest, MissingFilesFallBackToTheDefaultFileAndTheBuiltInSet) {
  const std::string Default = TParametersDefinitions::DefaultFileName();
  // Neither file: the built-in set, saved to the room's file only.
  Make(TParamParserState::ppsEdit, "First.PcE");
  EXPECT_TRUE(std::filesystem::exists(Temp / "First.PcE"));
  // Falling back for a room must not create the program default; the set made without a room does
  // that below.
  EXPECT_FALSE(std::filesystem::exists(Default));

  // No room: the built-in set becomes the program default.
  TTelvoParametersDefinitions NoRoom(TParamParserState::ppsEdit, "");
  EXPECT_EQ(NoRoom.RoomAcouCrossParameterArray.size(), 27u);
  ASSERT_TRUE(std::filesystem::exists(Default));

  // A program default of the user's own: a new room gets a copy of it.
  NoRoom.Init({P::pdEDT});
  NoRoom.SaveToFile(Default);
  const auto D = Make(TParamParserState::ppsCalculateCompact, "Second.PcE");
  EXPECT_EQ(D->RoomAcouParameterArray.size(), 1u);
  EXPECT_EQ(testing::ReadBinaryFile(Temp / "Second.PcE"), testing::ReadBinaryFile(Default));
  // An existing room file wins over the default.
  EXPECT_EQ(Make(TParamParserState::ppsEdit, "First.PcE")->RoomAcouParameterArray.size(), 25u);
}

// Interval limits are in milliseconds and breakpoints in seconds: 5 and 80 give 0.005 and 0.08.
// The list is sorted, holds a shared time once and has 0 and +infinity at its ends even without an
// interval. The two indexes of an interval point into this list.
TEST_F(ParameterFileTest, EnergyBreakpointsAndIntervalIndexes) {
  struct TInterval {
    float Start, Stop;
    int32_t IndexStart, IndexStop;
  };
  struct TCase {
    std::vector<TInterval> Intervals;
    std::vector<float> Times;  // seconds
  };
  // In the third case both intervals round to 0.12 and 0.38 ms, so they share breakpoints 1 and 2
  // instead of adding four.
  const TCase Cases[] = {
      {{{0, INFINITY, 0, 2}, {0, 80, 0, 1}}, {0, 0.08f, INFINITY}},
      {{{5, 80, 1, 2}}, {0, 0.005f, 0.08f, INFINITY}},
      // Hundredths of a millisecond, halves to the even neighbour: 12.5 -> 12, 37.5 -> 38.
      {{{0.125f, 0.375f, 1, 2}, {0.12f, 0.38f, 1, 2}}, {0, 0.00012f, 0.00038f, INFINITY}},
      {{}, {0, INFINITY}},
  };
  // The edit state builds no breakpoints on loading, so the test calls BuildEnergyTimes itself.
  const auto D = Make(TParamParserState::ppsEdit);
  for (const TCase& C : Cases) {
    TEnergyArray& Omni = D->EnergyOf(TEnergyType::etOmni);
    Omni.clear();
    // Starting the indexes at -1 shows whether BuildEnergyTimes has set them, as none of the
    // expected values is negative.
    for (const TInterval& I : C.Intervals) Omni.push_back({"E", I.Start, I.Stop, -1, -1});
    D->BuildEnergyTimes();
    // The sizes must agree before the loop indexes EnergyTimes.
    ASSERT_EQ(D->EnergyTimes[0].size(), C.Times.size());
    for (std::size_t J = 0; J < C.Times.size(); ++J)
      EXPECT_FLOAT_EQ(D->EnergyTimes[0][J], C.Times[J]) << J;
    for (std::size_t J = 0; J < C.Intervals.size(); ++J) {
      EXPECT_EQ(Omni[J].IndexStart, C.Intervals[J].IndexStart) << J;
      EXPECT_EQ(Omni[J].IndexStop, C.Intervals[J].IndexStop) << J;
    }
  }
}

// A clone goes right behind its source and moves the later entries up by one, so the indexes below
// depend on the order of the calls.
TEST_F(ParameterFileTest, CloningAndDeletingEntries) {
  const auto D = Make(TParamParserState::ppsEdit);
  D->Init(TSetOfTPredefinedParams::All());
  // Refers to the array itself and so stays valid while entries come and go; a reference to a
  // single entry might not.
  TRoomAcouParameterArray& F = D->RoomAcouParameterArray;

  D->AddRoomAcouParameterClone(24);  // the last: appended
  ASSERT_EQ(F.size(), 26u);
  EXPECT_EQ(F[25].Name, "Echo_Dietsch");
  D->AddRoomAcouParameterClone(18);  // MTI, hidden: the clone is shown
  EXPECT_EQ(F[19].Name, "MTI");
  EXPECT_TRUE(F[19].VisualPar.Visible);
  EXPECT_EQ(F[20].Name, "MTI_corrected");
  // The clone of T_30 turns into a general reverberation parameter with a new name but keeps the
  // numbers of its source, such as the 35.
  D->AddRoomAcouParameterClone(3);  // T_30
  EXPECT_EQ(F[4].ParameterType, TParameterType::ptReverberation);
  EXPECT_EQ(F[4].Name, "New_FrequencyReverberationParameter");
  EXPECT_EQ(F[4].SingleArray[1], 35);
  // G stands at 8 because the clone of T_30 has moved it up from 7. Its clone becomes a formula
  // parameter that spells out the calculation.
  D->AddRoomAcouParameterClone(8);  // G
  EXPECT_EQ(F[9].ParameterType, TParameterType::ptFormula);
  EXPECT_EQ(F[9].Name, "New_FrequencyFormulaParameter");
  EXPECT_EQ(F[9].Formula, "10*log10(E_Omni_Total)+G_Offset");

  // Deleting moves the later entries down with their own scales.
  D->DeleteRoomAcouParameter(20);  // the hidden MTI
  EXPECT_EQ(F[20].Name, "MTI");
  EXPECT_EQ(F[21].Name, "MTI_corrected");
  EXPECT_EQ(F[21].VisualPar.GridColorScaleEx.Name, "STI_NumbersAndLabels");

  TEnergyArray& Omni = D->EnergyOf(TEnergyType::etOmni);
  D->AddEnergyClone(TEnergyType::etOmni, 0);  // [0, +inf) gets a finite end
  EXPECT_EQ(Omni[1].Name, "E_Omni_Total");
  EXPECT_EQ(Omni[1].TimeStop, 1);
  D->AddEnergyClone(TEnergyType::etOmni, 4);
  EXPECT_EQ(Omni[5].TimeStop, 50);
  D->DeleteEnergy(TEnergyType::etOmni, 0);
  // Five intervals, two clones and one deletion leave six, and the clone that ends at 1 is now the
  // first.
  EXPECT_EQ(Omni.size(), 6u);
  EXPECT_EQ(Omni[0].TimeStop, 1);

  TRoomAcouCrossParameterArray& X = D->RoomAcouCrossParameterArray;
  D->AddRoomAcouCrossParameterClone(4);  // STI
  EXPECT_EQ(X[5].CrossParameterType, TCrossParameterType::cptFormula);
  EXPECT_EQ(X[5].Name, "New_Wide_Band_Paramter");
  D->AddRoomAcouCrossParameterClone(0);  // SPL_A, a formula already
  EXPECT_EQ(X[1].Name, "SPL_A");
  D->DeleteRoomAcouCrossParameter(0);
  // 27 entries plus two clones less one deletion. The clone of SPL_A had moved STI from 4 to 5,
  // and the deletion brings it back.
  EXPECT_EQ(X.size(), 28u);
  EXPECT_EQ(X[4].Name, "STI");
}

}  // namespace
}  // namespace telvo
