/*
 * Checks the binary result files and the views that read them. One small set of definitions fixes
 * the record layout: the writers store a row for every parameter, hidden ones included, and a
 * TViewParameterSet picks the visible entries when a record is read. The tests compare bytes at
 * fixed offsets, read the same stream back from position 0, and then shorten or damage it to see
 * the error. Value ranges for grid files come from percentiles over the defined values. The last
 * test repeats the round trip on disk.
 */
#include "parameters/ParameterResultFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Stream.h"
#include "parameters/BuiltInParameters.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/tests/DefinitionsFixture.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// The two decimals set here appear in the text test as 1.23 and *.**. Xi goes into the first entry
// of BooleanArray, which asks for the extra non-linearity entry in an extended view.
TRoomAcouParameter Param(TParameterType Type, const std::string& Name, bool Visible,
                         bool Xi = false) {
  TRoomAcouParameter P;
  P.ParameterType = Type;
  P.Name = Name;
  P.VisualPar.Visible = Visible;
  P.VisualPar.DecInDisplay = 2;
  P.BooleanArray[0] = Xi;
  P.AUnit = "s";
  return P;
}

// One decimal, against two for the frequency parameters, so that the text test can tell the two
// settings apart.
TRoomAcouCrossParameter CrossParam(TCrossParameterType Type, const std::string& Name,
                                   bool Visible) {
  TRoomAcouCrossParameter P;
  P.CrossParameterType = Type;
  P.Name = Name;
  P.VisualPar.Visible = Visible;
  P.VisualPar.DecInDisplay = 1;
  return P;
}

// A small set: T_30 with its non-linearity shown, EDT without, a hidden formula, a visible one
// that needs calibration; two visible cross parameters around a hidden one; the three booleans
// with the second hidden. Extended records: 80 + 80 + 40 + 40 + 3 x 4 + 3 = 255 bytes; compact
// ones 4 x 40 + 3 x 4 = 172.
class ResultFilesTest : public DefinitionsFixture {
 protected:
  std::unique_ptr<TTelvoParametersDefinitions> Small(TParamParserState State) {
    // The state decides the layout later: extended records carry non-linearity rows and booleans,
    // compact ones neither. The lists are replaced after Make, so the byte counts do not depend on
    // the built-in parameters.
    auto D = Make(State);
    TRoomAcouParameter T30 = Param(TParameterType::ptT30, "T_30", true, true);
    // The named scale must reach the non-linearity entry and not the T(30) entry itself; the view
    // test looks for both.
    T30.VisualPar.GridColorScaleEx.Name = "T30 scale";
    TRoomAcouParameter C80 = Param(TParameterType::ptFormula, "C_80", true);
    C80.RequiereCalibration = true;
    D->RoomAcouParameterArray = {T30, Param(TParameterType::ptReverberation, "EDT", true),
                                 Param(TParameterType::ptFormula, "Hidden", false), C80};
    D->RoomAcouCrossParameterArray = {CrossParam(TCrossParameterType::cptSTI, "STI", true),
                                      CrossParam(TCrossParameterType::cptFormula, "Secret", false),
                                      CrossParam(TCrossParameterType::cptFormula, "SPL_A", true)};
    D->RoomAcouBooleanParameterArray = DefaultBooleanParameters();
    D->RoomAcouBooleanParameterArray[1].Visible = false;
    return D;
  }
};

// A record in the extended calculate layout of the small set: row r band b = 10 r + b, cross
// value c = 100 + c.
TParserResults CalculatedRecord(int Rows, bool WithBooleans) {
  TParserResults R;
  // The extended layout needs 6 rows, since T_30 and EDT take two each, and the compact one 4.
  // Other counts are used on purpose to provoke a refusal.
  for (int Row = 0; Row < Rows; ++Row) {
    TSFreqArr Bands;
    for (int B = 1; B <= 8; ++B) Bands[B] = static_cast<float>(10 * Row + B);
    R.FreqParameterResult.push_back(Bands);
  }
  // All three cross values are present, the hidden one too, because the file stores it.
  R.CrossParameterResult = {100, 101, 102};
  if (WithBooleans) R.BooleanParameterResult = {true, false, true};
  return R;
}

// Copies the four bytes instead of casting the pointer, since records of 255 bytes put later
// values at odd offsets such as 259. The offset is not checked, so callers compare the size of the
// buffer first.
float SingleAt(const std::vector<uint8_t>& Bytes, size_t Offset) {
  float V;
  std::memcpy(&V, Bytes.data() + Offset, 4);
  return V;
}

int32_t IntAt(const std::vector<uint8_t>& Bytes, size_t Offset) {
  int32_t V;
  std::memcpy(&V, Bytes.data() + Offset, 4);
  return V;
}

std::vector<std::string> Captions(const std::vector<TNameUnitNDec>& Entries) {
  std::vector<std::string> Names;
  for (const TNameUnitNDec& E : Entries) Names.push_back(E.Name);
  return Names;
}

// ---- Views ----

TEST(ParamNameToCaption, FirstUnderscoreOpensTheBracket) {
  // Only the first underscore is turned into a parenthesis, and the closing one goes at the very
  // end: LF_80_Average keeps its second underscore. A name without any stays as it is.
  const std::pair<const char*, const char*> Cases[] = {
      {"T_30", "T(30)"}, {"SPL_A", "SPL(A)"}, {"EDT", "EDT"}, {"LF_80_Average", "LF(80_Average)"}};
  for (const auto& [Name, Caption] : Cases) EXPECT_EQ(ParamNameToCaption(Name), Caption);
}

TEST_F(ResultFilesTest, ViewsShowTheVisibleParametersInTheirFileLayout) {
  struct TCase {
    TParamParserState State;
    std::vector<std::string> Frequency;
    int Booleans, RecordSize;
  };
  // The record size covers what the file stores, not what the view shows: 255 bytes hold six band
  // rows though the extended view lists four. EDT's non-linearity row is stored but not listed,
  // because its Xi setting is off.
  const TCase Cases[] = {
      {TParamParserState::ppsViewExtended, {"T(30)", " XI(T(30))", "EDT", "C(80)"}, 2, 255},
      {TParamParserState::ppsViewCompact, {"T(30)", "EDT", "C(80)"}, 0, 172},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Frequency.size());
    const auto D = Small(C.State);
    TViewParameterSet V(*D);
    EXPECT_EQ(Captions(V.ViewRoomAcouParameterArray), C.Frequency);
    EXPECT_EQ(Captions(V.ViewRoomAcouCrossParameterArray),
              (std::vector<std::string>{"STI", "SPL(A)"}));
    EXPECT_EQ(V.ViewRoomAcouBooleanNameArray.size(), static_cast<size_t>(C.Booleans));
    EXPECT_EQ(V.GetViewParameterSetRecordSize(), C.RecordSize);
    // Lookup goes by caption, not by the stored name, and ignores case. A hidden parameter is not
    // found and gives -1.
    EXPECT_EQ(V.GetViewRoomAcouParameterIndex("t(30)"), 0);
    EXPECT_EQ(V.GetViewRoomAcouParameterIndex("Hidden"), -1);
    EXPECT_EQ(V.GetViewRoomAcouCrossParameterIndex("spl(a)"), 1);
    // Without a valid calibration absolute values are not shown for measurements.
    EXPECT_TRUE(V.ViewRoomAcouParameterArray.back().MeasuredOff);
    TParserResults R;
    // The record is shaped after the view, with visible entries only. Filled with minus infinity
    // throughout, it counts as unused.
    V.AllocAndInitRecord(R, -INFINITY);
    EXPECT_EQ(R.FreqParameterResult.size(), C.Frequency.size());
    EXPECT_EQ(R.CrossParameterResult.size(), 2u);
    EXPECT_EQ(R.BooleanParameterResult.size(), static_cast<size_t>(C.Booleans));
    EXPECT_TRUE(ParserResultsUnused(R));
  }
  const auto D = Small(TParamParserState::ppsViewExtended);
  // The view is built anew after the calibration becomes valid; MeasuredOff of the entry that
  // needs calibration is then false.
  D->ValidCalibration = true;
  TViewParameterSet V(*D);
  EXPECT_FALSE(V.ViewRoomAcouParameterArray.back().MeasuredOff);
  // The non-linearity entry: per mille, the parameter's colour scale.
  const TNameUnitNDec& Xi = V.ViewRoomAcouParameterArray[1];
  EXPECT_EQ(Xi._Unit, D->PromilleStr);
  EXPECT_EQ(Xi.NDec, 1);
  EXPECT_TRUE(Xi.UseYOrigin);
  EXPECT_EQ(Xi.GridColorScaleEx.Name, "T30 scale");
  EXPECT_EQ(V.ViewRoomAcouParameterArray[0].GridColorScaleEx.Name, "");
  // The longest caption is the non-linearity one with 10 characters, its leading blank included.
  // The second number is its index in the view.
  EXPECT_EQ(V.ViewRoomAcouParameterMaxNameLength, 10);
  EXPECT_EQ(V.ViewRoomAcouParameterMaxNameLengthNumber, 1);
  // Booleans are looked up in the full list.
  EXPECT_EQ(V.GetExtendedViewBooleanResult(1, true), "Including diffracted sound");
  EXPECT_EQ(V.GetExtendedViewBooleanResult(0, false), "Source hidden from the receiver");
  // The calculate states have no view, so the constructor refuses them.
  EXPECT_THROW(TViewParameterSet(*Make(TParamParserState::ppsCalculateCompact)),
               std::invalid_argument);
}

TEST_F(ResultFilesTest, TextOfAReceiver) {
  const auto D = Small(TParamParserState::ppsViewCompact);
  TViewParameterSet V(*D);
  TParserResults R;
  V.AllocAndInitRecord(R, -INFINITY);
  // One band is defined; the other seven stay at minus infinity and must print as stars, with as
  // many decimals as the parameter has.
  R.FreqParameterResult[0][1] = 1.234f;
  // Index 1 is SPL(A), because the record follows the view and the hidden cross parameter has no
  // place in it. With one decimal 0.26 prints as 0.3.
  R.CrossParameterResult[1] = 0.26f;
  TStageSupportAndIACC Extras;
  // This flag brings in the stage support lines. Only the early values are set, so late and total
  // print their initial 0.00 and not stars.
  Extras.STAvailable = true;
  Extras.STearly.fill(-12.5f);
  Extras.STearlyAverage = -12.5f;
  std::vector<std::string> Lines;
  V.WriteTextParamSet2StringList(Lines, R, '\t', Extras);
  // The order is fixed: header, band rows, stage support by band, cross values, stage support
  // averages, and an empty line that closes the receiver.
  const std::vector<std::string> Expected = {
      "PARAM\t63\t125\t250\t500\t1000\t2000\t4000\t8000",
      "T(30)\t1.23\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**",
      "EDT\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**",
      "C(80)\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**\t*.**",
      "STearly\t-12.50\t-12.50\t-12.50\t-12.50\t-12.50\t-12.50\t-12.50\t-12.50",
      "STlate\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00",
      "STtotal\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00",
      "STI\t*.*",
      "SPL(A)\t0.3",
      "STearly(average)\t-12.50",
      "STlate(average)\t0.00",
      "STtotal(average)\t0.00",
      ""};
  EXPECT_EQ(Lines, Expected);
  // The file writer must give the same lines, each ended by CR LF, the empty last one included.
  std::ostringstream File;
  V.WriteAsciiParamSet2File(File, R, '\t', Extras);
  std::string Joined;
  for (const std::string& L : Expected) Joined += L + "\r\n";
  EXPECT_EQ(File.str(), Joined);
}

// ---- Multi-point and source-energy files ----

TEST_F(ResultFilesTest, MultiPointFileBytesAndViews) {
  const auto D = Small(TParamParserState::ppsViewExtended);
  const TParserResults Calculated = CalculatedRecord(6, true);
  TMemoryStream F;
  // The second receiver was not calculated.
  WriteMultiPointResults(F, *D, {Calculated, TParserResults{}});
  const std::vector<uint8_t>& Bytes = F.Bytes();
  ASSERT_EQ(Bytes.size(), 2u * 255);
  // 0xFF800000 is the bit pattern of minus infinity as a 32-bit float. It stands before and after
  // the eight bands of a row, so a row takes 4 + 32 + 4 = 40 bytes; offsets 0 and 36 frame row 0,
  // 200 and 236 row 5. The receiver without results has the same markers.
  for (const size_t At : {0u, 36u, 40u, 76u, 200u, 236u, 255u, 255u + 236u})
    EXPECT_EQ(IntAt(Bytes, At), static_cast<int32_t>(0xFF800000u)) << At;
  EXPECT_EQ(SingleAt(Bytes, 4), 1);           // row 0, 63 Hz
  EXPECT_EQ(SingleAt(Bytes, 32), 8);          // row 0, 8000 Hz
  EXPECT_EQ(SingleAt(Bytes, 44), 11);         // row 1 (non-linearity of T_30)
  EXPECT_EQ(SingleAt(Bytes, 204), 51);        // row 5 (C_80)
  EXPECT_EQ(SingleAt(Bytes, 240), 100);       // cross values
  EXPECT_EQ(SingleAt(Bytes, 248), 102);
  // The booleans take one byte each, behind 240 bytes of band rows and 12 bytes of cross values.
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 252, Bytes.begin() + 255),
            (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(SingleAt(Bytes, 255 + 4), -INFINITY);  // undefined receiver
  EXPECT_EQ(SingleAt(Bytes, 255 + 244), -INFINITY);
  // Last boolean of the second record, 255 + 254. A boolean has no undefined state, so an empty
  // receiver stores 0.
  EXPECT_EQ(Bytes[509], 0);

  TViewParameterSet V(*D);
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  F.SetPosition(0);
  const TParserResultsArr Read = ReadMultiPointResults(F, V);
  ASSERT_EQ(Read.size(), 2u);
  // The same view as straight from the calculation's record.
  TParserResults Direct;
  // This path skips the file. If the view picked rows differently for a stream and for a record,
  // the comparisons below would differ.
  V.ReadViewParameterSet(Calculated, Direct);
  EXPECT_EQ(Read[0].FreqParameterResult, Direct.FreqParameterResult);
  EXPECT_EQ(Read[0].CrossParameterResult, Direct.CrossParameterResult);
  EXPECT_EQ(Read[0].BooleanParameterResult, Direct.BooleanParameterResult);
  ASSERT_EQ(Direct.FreqParameterResult.size(), 4u);
  EXPECT_EQ(Direct.FreqParameterResult[1][1], 11);  // T_30's non-linearity
  EXPECT_EQ(Direct.FreqParameterResult[2][1], 21);  // EDT
  EXPECT_EQ(Direct.FreqParameterResult[3][1], 51);  // C_80, after the hidden row
  // The 101 in the middle belongs to the hidden parameter and is dropped. In the same way the
  // stored booleans 1, 0, 1 become true, true.
  EXPECT_EQ(Direct.CrossParameterResult, (std::vector<float>{100, 102}));
  EXPECT_EQ(Direct.BooleanParameterResult, (std::vector<bool>{true, true}));
  EXPECT_TRUE(ParserResultsUnused(Read[1]));
  EXPECT_FALSE(ParserResultsUnused(Read[0]));

  // A record of another shape is refused.
  TMemoryStream Bad;
  // Five rows where the definitions ask for six. Written as it is, such a record would shift the
  // records behind it.
  EXPECT_THROW(WriteMultiPointResults(Bad, *D, {CalculatedRecord(5, true)}), EWriteError);
}

TEST_F(ResultFilesTest, SourceEnergyFileBytes) {
  TSourceEnergies E;
  E.ActiveSources = 2;
  for (int R = 0; R < 2; ++R) {
    TSourceEnergyArray Entries;
    for (int S = 0; S < 2; ++S) {
      TSourceEnergyEntry Entry;
      Entry.UserSourceNum = 7 + S;
      // Receiver, source and band each have their own decimal place, so a value read from a wrong
      // offset shows which of them is off.
      for (int B = 1; B <= 8; ++B) Entry.Energy[B] = static_cast<float>(100 * R + 10 * S + B);
      Entries.push_back(Entry);
    }
    E.Receivers.push_back(Entries);
  }
  TMemoryStream F;
  WriteSourceEnergies(F, E);
  const std::vector<uint8_t>& Bytes = F.Bytes();
  // A 4-byte source count, then one 36-byte entry per receiver and source: a 4-byte source number
  // and eight bands.
  ASSERT_EQ(Bytes.size(), 4u + 4 * 36);
  EXPECT_EQ(IntAt(Bytes, 0), 2);
  // The sources of one receiver lie together. Entry 1 is receiver 0 with source 8, entry 2
  // receiver 1 with source 7.
  EXPECT_EQ(IntAt(Bytes, 4 + 36), 8);          // receiver 0, second source
  EXPECT_EQ(IntAt(Bytes, 4 + 72), 7);          // receiver 1, first source
  EXPECT_EQ(SingleAt(Bytes, 4 + 72 + 4), 101);  // its 63 Hz energy
  // The last entry starts at 4 + 3 x 36, and its eighth band lies 32 bytes further: 100 + 10 + 8 =
  // 118.
  EXPECT_EQ(SingleAt(Bytes, 4 + 108 + 32), 118);

  F.SetPosition(0);
  // Without a receiver count the number follows from the length: 144 bytes at 2 x 36 per receiver
  // give 2.
  const TSourceEnergies Read = ReadSourceEnergies(F);
  ASSERT_EQ(Read.Receivers.size(), 2u);
  EXPECT_EQ(Read.Receivers[1][1].UserSourceNum, 8);
  EXPECT_TRUE(Read.Receivers[1][1].Energy == E.Receivers[1][1].Energy);
  F.SetPosition(0);
  // A caller that expects three receivers must not be given two.
  EXPECT_THROW(ReadSourceEnergies(F, 3), EReadError);
  // Receiver 1 now has one entry while the count says two sources. The file has no count per
  // receiver, so this could not be read back.
  E.Receivers[1].pop_back();
  EXPECT_THROW(WriteSourceEnergies(F, E), EWriteError);
}

// ---- Grid file and value ranges ----

TEST(PercentileOfSorted, InterpolatesAndExtrapolatesForFewValues) {
  struct TCase {
    std::vector<float> L;
    float Percent, Expected;
  };
  // The position, counted from 1, is the percentage of the number of values. 60 percent of four is
  // 2.4, so the result is 10 + 0.4 x 10 = 14. 5 percent of two is 0.1, which lies before the first
  // value, and the line through 1 and 3 is extended to 1 - 0.9 x 2 = -0.8. An empty list gives 0,
  // a single value itself.
  const TCase Cases[] = {
      {{1, 3}, 5, -0.8f},  // 1 x 1.9 - 3 x 0.9
      {{1, 3}, 95, 2.8f},  // 1 x 0.1 + 3 x 0.9
      {{1, 3}, 50, 1},
      {{0, 10, 20, 30}, 50, 10},
      {{0, 10, 20, 30}, 60, 14},
      {{}, 50, 0},
      {{4}, 5, 4},
  };
  for (const TCase& C : Cases) EXPECT_NEAR(PercentileOfSorted(C.L, C.Percent), C.Expected, 1e-6);
}

TEST(GetPercentileRanges, LowestLowerAndHighestUpperPercentileOverBands) {
  // Two of the eight bands carry values, the rest and the whole second row are undefined, and so
  // is the second cross value.
  const auto Record = [](float Band2, float Band5, float Cross) {
    TParserResults R;
    TSFreqArr Row;
    Row.Fill(-INFINITY);
    Row[2] = Band2;
    Row[5] = Band5;
    TSFreqArr Empty;
    Empty.Fill(-INFINITY);
    R.FreqParameterResult = {Row, Empty};
    R.CrossParameterResult = {Cross, -INFINITY};
    return R;
  };
  // Band 2: 2 and 4; band 5: 0 and 10; the cross value 0.5 and 0.7.
  const TParserResultsArr Results = {Record(2, 0, 0.5f), Record(4, 10, 0.7f),
                                     Record(-INFINITY, -INFINITY, -INFINITY)};
  std::vector<float> Min, Max;
  // Each band gets its own percentiles, and the widest limits win. Band 2 alone gives 0.2 to 3.8,
  // band 5 gives -9 to 9, so the row gets -9 to 9. The third record is undefined and must not
  // count.
  GetPercentileRanges(Results, 1, 8, 5, 95, Min, Max);
  // Two frequency rows, then two cross values.
  ASSERT_EQ(Min.size(), 4u);
  EXPECT_NEAR(Min[0], -9, 1e-5);   // band 5: 0 x 1.9 - 10 x 0.9
  EXPECT_NEAR(Max[0], 9, 1e-5);    // band 5: 0 x 0.1 + 10 x 0.9
  // A row without any defined value gets the range 0 to 1, so minimum and maximum still differ.
  EXPECT_EQ(Min[1], 0);            // never defined
  EXPECT_EQ(Max[1], 1);
  EXPECT_NEAR(Min[2], 0.32, 1e-6);
  EXPECT_NEAR(Max[2], 0.68, 1e-6);
  EXPECT_EQ(Min[3], 0);
  EXPECT_EQ(Max[3], 1);
  // Only band 2 asked for.
  GetPercentileRanges(Results, 2, 2, 5, 95, Min, Max);
  EXPECT_NEAR(Min[0], 0.2, 1e-5);
  EXPECT_NEAR(Max[0], 3.8, 1e-5);

  // Many values: as on the sorted list.
  std::mt19937 Random(5);
  std::uniform_real_distribution<float> Uniform(-50, 50);
  // 5 percent of 1001 is 50.05, not a whole number, so the result lies between two neighbours and
  // interpolation is tested too.
  TParserResultsArr Many(1001, Record(0, 0, 0));
  std::vector<float> Sorted;
  for (TParserResults& R : Many) {
    R.FreqParameterResult[0][2] = Uniform(Random);
    Sorted.push_back(R.FreqParameterResult[0][2]);
  }
  std::sort(Sorted.begin(), Sorted.end());
  GetPercentileRanges(Many, 2, 2, 5, 95, Min, Max);
  // Compared for exact equality: whatever way the function finds the neighbours, it must use the
  // same two values and the same arithmetic as on a sorted list.
  EXPECT_EQ(Min[0], PercentileOfSorted(Sorted, 5));
  EXPECT_EQ(Max[0], PercentileOfSorted(Sorted, 95));
}

TEST_F(ResultFilesTest, GridFileEndsWithTheValueRanges) {
  const auto D = Small(TParamParserState::ppsViewCompact);
  // Clears a full record and leaves T_30 at 63 Hz as the one defined value, so the other six
  // parameters have nothing to take a range from.
  const auto Point = [](float T30) {
    TParserResults R = CalculatedRecord(4, false);
    for (TSFreqArr& Row : R.FreqParameterResult) Row.Fill(-INFINITY);
    R.FreqParameterResult[0][1] = T30;
    R.CrossParameterResult = {-INFINITY, -INFINITY, -INFINITY};
    return R;
  };
  TMemoryStream F;
  WriteGridResults(F, *D, {Point(1), Point(3), TParserResults{}});
  const std::vector<uint8_t>& Bytes = F.Bytes();
  // Three records of 172 bytes, then a minimum and a maximum of 4 bytes each for seven parameters,
  // hidden ones included.
  ASSERT_EQ(Bytes.size(), 3u * 172 + 7 * 8);
  EXPECT_EQ(SingleAt(Bytes, 172 + 4), 3);
  // The trailer: T_30, EDT, Hidden, C_80, then the three cross parameters.
  const size_t Trailer = 3 * 172;
  // The values 1 and 3 give the 5 and 95 percent points -0.8 and 2.8; the third point has no
  // results and adds nothing.
  EXPECT_NEAR(SingleAt(Bytes, Trailer), -0.8f, 1e-6);
  EXPECT_NEAR(SingleAt(Bytes, Trailer + 4), 2.8f, 1e-6);
  for (size_t Pair = 1; Pair < 7; ++Pair) {
    EXPECT_EQ(SingleAt(Bytes, Trailer + 8 * Pair), 0) << Pair;
    EXPECT_EQ(SingleAt(Bytes, Trailer + 8 * Pair + 4), 1) << Pair;
  }

  TViewParameterSet V(*D);
  F.SetPosition(0);
  TParserResultsArr Points;
  std::vector<float> Min, Max;
  // The reader drops the ranges of the hidden parameters, so seven stored pairs become five.
  ReadGridResults(F, V, Points, Min, Max);
  ASSERT_EQ(Points.size(), 3u);
  EXPECT_EQ(Points[1].FreqParameterResult[0][1], 3);
  EXPECT_TRUE(ParserResultsUnused(Points[2]));
  // Per visible entry: T(30), EDT, C(80), STI, SPL(A).
  EXPECT_EQ(Min.size(), 5u);
  EXPECT_NEAR(Min[0], -0.8f, 1e-6);
  EXPECT_NEAR(Max[0], 2.8f, 1e-6);
  EXPECT_EQ(Max[4], 1);
}

TEST_F(ResultFilesTest, ShortOrDamagedFilesGiveAMessage) {
  const auto Extended = Small(TParamParserState::ppsViewExtended);
  const auto Compact = Small(TParamParserState::ppsViewCompact);
  TViewParameterSet MultiView(*Extended), GridView(*Compact);
  TMemoryStream Multi, Grid, Sources;
  WriteMultiPointResults(Multi, *Extended, {CalculatedRecord(6, true), CalculatedRecord(6, true)});
  WriteGridResults(Grid, *Compact, {CalculatedRecord(4, false), CalculatedRecord(4, false)});
  // Three sources and two receivers: 4 + 2 x 3 x 36 = 220 bytes, with 108 bytes per receiver.
  WriteSourceEnergies(Sources, {3, {TSourceEnergyArray(3), TSourceEnergyArray(3)}});
  struct TCase {
    const char* What;
    const std::vector<uint8_t>& Bytes;
    std::function<bool(TStream&)> Read;  // True: the whole length fits some count of records
    std::function<bool(size_t)> Fits;
  };
  std::vector<float> Min, Max;
  TParserResultsArr Points;
  // Fits says which shortened lengths still look like a whole file. An empty multi-point file fits
  // as one without receivers, a grid file needs at least its 56 bytes of ranges, and a source file
  // its 4-byte count.
  const TCase Cases[] = {
      {"multi-point", Multi.Bytes(),
       [&](TStream& F) { return !ReadMultiPointResults(F, MultiView).empty(); },
       [](size_t N) { return N % 255 == 0; }},
      {"grid", Grid.Bytes(),
       [&](TStream& F) {
         ReadGridResults(F, GridView, Points, Min, Max);
         return true;
       },
       [](size_t N) { return N >= 56 && (N - 56) % 172 == 0; }},
      {"source energies", Sources.Bytes(),
       [](TStream& F) { return !ReadSourceEnergies(F).Receivers.empty(); },
       [](size_t N) { return N >= 4 && (N - 4) % 108 == 0; }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Cuts the file at every length short of the whole. A cut on a record border cannot be noticed
    // and must read without error; a cut elsewhere must give EReadError.
    for (size_t Length = 0; Length < C.Bytes.size(); ++Length) {
      TMemoryStream F(std::vector<uint8_t>(C.Bytes.begin(),
                                           C.Bytes.begin() + static_cast<ptrdiff_t>(Length)));
      if (C.Fits(Length))
        EXPECT_NO_THROW(C.Read(F)) << Length;
      else
        EXPECT_THROW(C.Read(F), EReadError) << Length;
    }
  }
  // A band block without its markers: the file belongs to other definitions.
  std::vector<uint8_t> Damaged = Multi.Bytes();
  // Changes one byte of the marker before row 1 of the second record. The length still fits, so
  // the marker check is what has to find it.
  Damaged[255 + 40 + 3] = 0;
  TMemoryStream F(Damaged);
  EXPECT_THROW(ReadMultiPointResults(F, MultiView), EReadError);
  // A grid file read as multi-point results is a mistake of the caller.
  EXPECT_THROW(ReadMultiPointResults(Grid, GridView), std::invalid_argument);
}

// A damaged source count allocates nothing the file does not hold: each count is checked against
// the bytes behind it before anything is taken for it.
TEST_F(ResultFilesTest, SourceCountsAreCheckedAgainstTheBytesLeft) {
  struct TCase {
    int32_t Sources;
    size_t Follow;  // bytes behind the count
    int ReceiverCount;
    bool Read;
  };
  // 0x7FFFFFFF is the largest 32-bit count; multiplied by 36 bytes it no longer fits in 32 bits.
  // It is accepted where no receiver asks for entries and refused as soon as one does. A negative
  // count is refused even with no receivers. In the last case 36 bytes hold one source, not the
  // two announced.
  const TCase Cases[] = {
      {0x7FFFFFFF, 0, 0, true},     // no receivers: nothing to read, nothing allocated
      {0x7FFFFFFF, 0, -1, true},
      {0x7FFFFFFF, 0, 1, false},
      {0x7FFFFFFF, 36, 1, false},
      {0x7FFFFFFF, 72, -1, false},
      {-1, 0, 0, false},
      {0, 0, 3, true},  // no sources: three receivers without entries
      {1, 36, 1, true},
      {2, 36, 1, false},
  };
  for (const TCase& C : Cases) {
    // The entries are zeros; only their number matters here.
    std::vector<uint8_t> B(4 + C.Follow, 0);
    std::memcpy(B.data(), &C.Sources, 4);
    TMemoryStream F(B);
    SCOPED_TRACE(std::to_string(C.Sources) + " sources, " + std::to_string(C.Follow) +
                 " bytes, " + std::to_string(C.ReceiverCount) + " receivers");
    if (!C.Read) {
      EXPECT_THROW(ReadSourceEnergies(F, C.ReceiverCount), EReadError);
      continue;
    }
    const TSourceEnergies E = ReadSourceEnergies(F, C.ReceiverCount);
    EXPECT_EQ(E.ActiveSources, C.Sources);
    // A receiver count of -1 leaves the number to the bytes that follow. The one such case that
    // reads has none, so 0 receivers are expected.
    EXPECT_EQ(E.Receivers.size(), static_cast<size_t>(std::max(C.ReceiverCount, 0)) +
                                      (C.ReceiverCount < 0 ? C.Follow / 36 : 0));
    for (const TSourceEnergyArray& R : E.Receivers)
      EXPECT_EQ(R.size(), static_cast<size_t>(C.Sources));
  }
}

TEST_F(ResultFilesTest, FilesAreWholeOrGone) {
  const auto D = Small(TParamParserState::ppsViewExtended);
  const std::string Name = Temp / "Room.MEx01";
  std::string Error;
  ASSERT_TRUE(WriteMultiPointResultFile(Name, *D, {CalculatedRecord(6, true)}, Error)) << Error;
  TViewParameterSet V(*D);
  EXPECT_EQ(ReadMultiPointResultFile(Name, V).size(), 1u);

  // A failed write leaves neither the old file nor a part of the new one.
  EXPECT_FALSE(WriteMultiPointResultFile(Name, *D, {CalculatedRecord(2, true)}, Error));
  EXPECT_NE(Error.find(Name), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Name));
  EXPECT_FALSE(std::filesystem::exists(Name + ".tmp"));
  // The folder does not exist, so the file cannot be created; this too must come back as false.
  EXPECT_FALSE(WriteSourceEnergyFile(Temp / "missing/Room.MSource01", {0, {}}, Error));

  // Reading names the file.
  testing::WriteBinaryFile(Name, std::vector<uint8_t>(100, 0));
  try {
    ReadMultiPointResultFile(Name, V);
    // Without this line the test would pass silently if the read did not throw.
    ADD_FAILURE() << "a short file was read";
  } catch (const EReadError& E) {
    EXPECT_NE(std::string(E.what()).find(Name), std::string::npos) << E.what();
  }
  const std::string Grid = Temp / "Room.GEx01";
  const auto C = Small(TParamParserState::ppsViewCompact);
  ASSERT_TRUE(WriteGridResultFile(Grid, *C, {CalculatedRecord(4, false)}, Error)) << Error;
  TParserResultsArr Points;
  std::vector<float> Min, Max;
  ReadGridResultFile(Grid, TViewParameterSet(*C), Points, Min, Max);
  EXPECT_EQ(Points.size(), 1u);
  const std::string Sources = Temp / "Room.MSource01";
  ASSERT_TRUE(WriteSourceEnergyFile(Sources, {1, {TSourceEnergyArray(1)}}, Error)) << Error;
  EXPECT_EQ(ReadSourceEnergyFile(Sources, 1).Receivers.size(), 1u);

  // An infinite energy is refused with the file's name; NaN stays a missing value.
  for (const float Value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
    TSourceEnergyArray Entries(1);
    Entries[0].UserSourceNum = 3;
    Entries[0].Energy[5] = Value;
    ASSERT_TRUE(WriteSourceEnergyFile(Sources, {1, {Entries}}, Error)) << Error;
    if (std::isnan(Value)) {
      EXPECT_TRUE(std::isnan(ReadSourceEnergyFile(Sources, 1).Receivers[0][0].Energy[5]));
      continue;
    }
    try {
      ReadSourceEnergyFile(Sources, 1);
      ADD_FAILURE() << "an infinite energy was read: " << Value;
    } catch (const EReadError& E) {
      EXPECT_NE(std::string(E.what()).find(Sources), std::string::npos) << E.what();
      // The source goes by its user number 3, the receiver by its position counted from 1.
      EXPECT_NE(std::string(E.what()).find("infinite energy of source 3 at receiver 1"), std::string::npos)
          << E.what();
    }
  }
}

}  // namespace
}  // namespace telvo
