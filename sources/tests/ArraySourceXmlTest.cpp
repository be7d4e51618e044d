// Loudspeaker arrays written to and read from their XML documents.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"

using namespace telvo;

namespace {

namespace fs = std::filesystem;

// The tests drive TArraySourceObj's XML reader and writer through real files in a temporary
// folder: Write turns literal text into a file and returns its path for XMLReadNodeFile, and Read
// fetches the bytes back to show what is on disk. Where messages matter, a TMessageRecorder::Scope
// is opened before the reading and collects them for the checks. The decimal separator and the
// length unit are global settings that the tests change, so SetUp starts from metres and TearDown
// puts both settings back and removes the folder.
class ArraySourceXml : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps apart test programs that run at the same time; tests of one process use
    // the same folder in turn, each finding it empty because TearDown removes it.
    Dir = fs::path(testing::TempDir()) / ("ArraySourceXml_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    SetupParameters.SelectedDimensionType = TMetricScaleType::msMetres;
    SetupParameters.DimmensionUnitSize = 1;
  }
  void TearDown() override {
    SetDecimalSeparator('.');
    SetupParameters.SelectedDimensionType = TMetricScaleType::msMetres;
    SetupParameters.DimmensionUnitSize = 1;
    fs::remove_all(Dir);
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    const fs::path P = Dir / Name;
    // The temporary stream closes, and so flushes, at the end of this statement, before the path
    // is handed to a reader. Binary mode keeps line breaks as given, which the byte comparisons
    // rely on.
    std::ofstream(P, std::ios::binary) << Text;
    return P.string();
  }
  static std::string Read(const std::string& File) {
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  fs::path Dir;
};

// Expects a new array, which already holds one transducer: entry 0 is filled before AddTransducer
// appends the second.
void FillSample(TArraySourceObj& A) {
  A.Number = 7;
  A.Description = "Left cluster";
  A.Gain = -3.5;
  A.Delay = 12.25;
  A.ArrayCoordSys = aStanding;
  A.FarFieldDistance = 8.5f;
  A.FarFieldResolution = 5;
  A.AbsPosition = TPt3D(1.234, -2.5, 6.75);
  A.Azimuth = 30;
  A.Elevation = -12.5;
  A.Rotation = 4;
  A.CoordSysOffSet = TPt3D(0.1, 0.2, 0.3);
  A.EQ[3] = -6;
  A.ArrayTransducerArray[0].Description = "Top";
  // Part number 0 does not survive the round trip: the document holds 1, and 1 is what the reader
  // returns.
  A.ArrayTransducerArray[0].CLFPartNo = 0;
  A.ArrayTransducerArray[0].InvertPhase = true;
  // At -120 dB the 63 Hz band falls below the -99 dB limit, so reading must give FirstBand 2 for
  // this transducer.
  A.ArrayTransducerArray[0].EQ[1] = -120;
  A.ArrayTransducerArray[0].EQ[8] = 2;
  A.AddTransducer(-1);
  A.ArrayTransducerArray[1].Description = "Bottom";
  A.ArrayTransducerArray[1].Delay = 0.75;
  A.ArrayTransducerArray[1].Azimuth = -45;
  A.ArrayTransducerArray[1].Elevation = 10;
  A.ArrayTransducerArray[1].SourceType = "Horn.So8";
}

TEST_F(ArraySourceXml, WrittenAndReadBack) {
  // Each pass writes under one separator and reads under the other, so both directions are
  // covered: point then comma, and comma then point.
  for (const char Separator : {'.', ','}) {
    SCOPED_TRACE(Separator);
    SetDecimalSeparator(Separator);
    TArraySourceObj A;
    FillSample(A);
    const std::string File = (Dir / "array.xml").string();
    A.XMLWriteNodeFile(File);
    const std::string Text = Read(File);
    EXPECT_NE(Text.find("CLFPartNo=\"1\""), std::string::npos) << "part number 0 is written as 1";

    // Read under the other separator: the file reads the same and stays as it was.
    SetDecimalSeparator(Separator == '.' ? ',' : '.');
    // Opened after the writing, so the check for no messages concerns the reading alone.
    TMessageRecorder::Scope Messages;
    TArraySourceObj B;
    // Differs from the 7 that FillSample gave the written array, so a reader that took over the
    // number would be noticed.
    B.Number = 3;
    ASSERT_TRUE(B.XMLReadNodeFile(File));
    EXPECT_TRUE(Messages->Messages.empty());
    EXPECT_EQ(Read(File), Text);
    EXPECT_EQ(B.Number, 3) << "the user number stays";
    EXPECT_EQ(B.Description, "Left cluster");
    EXPECT_DOUBLE_EQ(B.Gain, -3.5);
    EXPECT_NEAR(B.Delay, 12.25, 1e-9);
    EXPECT_EQ(B.ArrayCoordSys, aStanding);
    EXPECT_FLOAT_EQ(B.FarFieldDistance, 8.5f);
    EXPECT_EQ(B.FarFieldResolution, 5);
    EXPECT_NEAR(B.AbsPosition.x, 1.234, 1e-9);
    EXPECT_NEAR(B.AbsPosition.z, 6.75, 1e-9);
    EXPECT_NEAR(B.Azimuth, 30, 1e-3);
    EXPECT_NEAR(B.Elevation, -12.5, 1e-3);
    EXPECT_NEAR(B.CoordSysOffSet.y, 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(B.EQ[3], -6);
    ASSERT_EQ(B.NumberOfTransducers, 2);
    const TArrayTransducer& T0 = B.ArrayTransducerArray[0];
    const TArrayTransducer& T1 = B.ArrayTransducerArray[1];
    EXPECT_EQ(T0.Description, "Top");
    EXPECT_TRUE(T0.InvertPhase);
    EXPECT_EQ(T0.CLFPartNo, 1u);
    EXPECT_EQ(T0.FirstBand, 2) << "63 Hz lies below -99 dB";
    EXPECT_EQ(T1.Description, "Bottom");
    EXPECT_NEAR(T1.Delay, 0.75, 1e-9);
    EXPECT_NEAR(T1.Azimuth, -45, 1e-3);
    EXPECT_NEAR(T1.Elevation, 10, 1e-3);
    EXPECT_EQ(T1.SourceType, "Horn.So8");
    // FillSample sets no height for the second transducer; AddTransducer chose it, so the expected
    // value comes from the written array and not from a literal.
    EXPECT_NEAR(T1.Position.z, A.ArrayTransducerArray[1].Position.z, 1e-9);
  }
}

TEST_F(ArraySourceXml, BeamSteeredFiltersKeepTheirValues) {
  TArraySourceObj A;
  FillSample(A);
  A.BeamSteeredArray = true;
  A.NumberOfSubBands = 3;
  // Each filter needs 10 values per sub-band, here 10 x 3 = 30, to agree with the count set above.
  // The real parts climb from 0 to 0.29, so a shifted or swapped entry shows up.
  for (TArrayTransducer& T : A.ArrayTransducerArray) {
    T.Filter.assign(30, {});
    for (std::size_t i = 0; i < 30; ++i) T.Filter[i] = {0.01f * static_cast<float>(i), -0.5f};
  }
  const std::string File = (Dir / "steered.xml").string();
  A.XMLWriteNodeFile(File);
  TArraySourceObj B;
  ASSERT_TRUE(B.XMLReadNodeFile(File));
  EXPECT_TRUE(B.BeamSteeredArray);
  // Must stop the test on a wrong size, because the loop below indexes 30 entries.
  ASSERT_EQ(B.ArrayTransducerArray[1].Filter.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) {
    EXPECT_NEAR(B.ArrayTransducerArray[1].Filter[i].Re, 0.01f * static_cast<float>(i), 1e-6);
    EXPECT_NEAR(B.ArrayTransducerArray[1].Filter[i].Im, -0.5f, 1e-6);
  }
}

// Feet are in force throughout, so each document shows which unit won: its own, metres by default,
// or the program's. All four are read into the same array, one after the other.
TEST_F(ArraySourceXml, TheFilesUnitHoldsForThatFileOnly) {
  SetupParameters.SelectedDimensionType = TMetricScaleType::msFeets;
  SetupParameters.DimmensionUnitSize = 0.3048;
  TMessageRecorder::Scope Messages;
  TArraySourceObj A;
  ASSERT_TRUE(A.XMLReadNodeFile(Write("half.xml", R"(<ArraySource Unit="0,5"><Position X="2" Y="4" Z="6"/>
    <Transducer Description="T"><Position Z="-1"/></Transducer></ArraySource>)")));
  // The unit is half a metre, and its decimal comma is accepted although the separator in force is
  // a point: 2 x 0.5 = 1.0, and for the transducer below -1 x 0.5 = -0.5.
  EXPECT_DOUBLE_EQ(A.AbsPosition.x, 1.0);
  EXPECT_DOUBLE_EQ(A.ArrayTransducerArray[0].Position.z, -0.5);
  // The unit lives in the global setup, so a reader that left the file's unit there would alter
  // every length handled afterwards, including the last document of this test.
  EXPECT_EQ(SetupParameters.SelectedDimensionType, TMetricScaleType::msFeets);
  EXPECT_DOUBLE_EQ(SetupParameters.DimmensionUnitSize, 0.3048);

  // Without a unit the lengths are metres.
  ASSERT_TRUE(A.XMLReadNodeFile(Write("metres.xml", R"(<ArraySource><Position X="2"/></ArraySource>)")));
  // Had the feet in force been applied, this would be 2 x 0.3048 = 0.6096.
  EXPECT_DOUBLE_EQ(A.AbsPosition.x, 2.0);

  // A custom unit out of range abandons the reading: one default transducer, still True.
  ASSERT_TRUE(A.XMLReadNodeFile(Write("two.xml", R"(<ArraySource Unit="2" Description="X">
    <Transducer Description="T1"/><Transducer Description="T2"/></ArraySource>)")));
  // The recorder has been open since the first document, so a count of one also proves that the
  // two earlier readings were silent.
  ASSERT_EQ(Messages->Texts().size(), 1u);
  EXPECT_EQ(Messages->Texts()[0], "Error reading custom unit: \"2.000\", must be a value between 0.001 and 1.");
  EXPECT_EQ(A.NumberOfTransducers, 1);
  EXPECT_EQ(A.ArrayTransducerArray[0].Description, "No description");

  // An unknown name: the message, the rest read in the unit in force, and False.
  EXPECT_FALSE(A.XMLReadNodeFile(Write("furlong.xml", R"(<ArraySource Unit="furlongs" Description="F">
    <Position X="10"/></ArraySource>)")));
  EXPECT_EQ(Messages->Texts().back(),
            "Illegal unit type: \"FURLONGS\", must be one of the values "
            "\"metres\",\"centimetres\",\"millimetres\",\"Inches\",\"feet\" or \"yards\"");
  EXPECT_EQ(A.Description, "F");
  // 10 x 0.3048 = 3.048: an unknown unit name falls back to the feet in force, unlike a missing
  // unit, which means metres.
  EXPECT_NEAR(A.AbsPosition.x, 3.048, 1e-12);
}

TEST_F(ArraySourceXml, SubBandCountsVectorsAndMissingTransducers) {
  TMessageRecorder::Scope Messages;
  TArraySourceObj A;
  // Used as a printf format: %s takes an optional third child of the band, and a literal percent
  // sign added to this text would have to be doubled.
  const char* Steered = R"(<ArraySource NumberOfSubBands="3">
    <Transducer Domain="Frequency"><DomainData><Octave_63>
      <Sub Re="1" Img="0"/><Sub Re="1" Img="0"/>%s
    </Octave_63></DomainData></Transducer></ArraySource>)";
  char Buffer[512];
  // With the extra element the band has three children, as many as the sub-bands expected, but
  // only two of them are Sub elements. That mismatch is reported, yet the reading still returns
  // True.
  std::snprintf(Buffer, sizeof Buffer, Steered, "<Other/>");
  ASSERT_TRUE(A.XMLReadNodeFile(Write("subs3.xml", Buffer)));
  ASSERT_EQ(Messages->Texts().size(), 1u);
  EXPECT_EQ(Messages->Texts()[0],
            "Error reading transducer: 1.\n\r Band: \"Octave_63\", 2 SubBands were found, but 3 expected!");
  EXPECT_EQ(A.NumberOfTransducers, 1);

  std::snprintf(Buffer, sizeof Buffer, Steered, "");
  ASSERT_TRUE(A.XMLReadNodeFile(Write("subs2.xml", Buffer)));
  EXPECT_EQ(Messages->Texts().size(), 1u) << "two children in all: the band keeps its default";
  // The default real part for three sub-bands is sqrt(1/3), about 0.577, so that the three squares
  // add up to 1; the document's own value of 1 is not taken.
  EXPECT_FLOAT_EQ(A.ArrayTransducerArray[0].Filter[3].Re, std::sqrt(1.0f / 3));

  // A vector of zero length points nowhere, so the angles given as attributes must stand.
  ASSERT_TRUE(A.XMLReadNodeFile(Write("vector.xml", R"(<ArraySource>
    <Orientation Azimuth="20" Elevation="5"><Vector X="0" Y="0" Z="0"/></Orientation></ArraySource>)")));
  EXPECT_DOUBLE_EQ(A.Azimuth, 20);
  EXPECT_DOUBLE_EQ(A.Elevation, 5);
  EXPECT_EQ(A.NumberOfTransducers, 1) << "no Transducer element: one default transducer";
}

TEST_F(ArraySourceXml, FilesThatHoldNoArray) {
  TMessageRecorder::Scope Messages;
  TArraySourceObj A;
  A.Description = "Kept";
  EXPECT_FALSE(A.XMLReadNodeFile((Dir / "missing.xml").string()));
  EXPECT_EQ(Messages->Texts().back(), "Error xml file did not exist: " + (Dir / "missing.xml").string());
  EXPECT_FALSE(A.XMLReadNodeFile(Write("other.xml", "<Loudspeaker/>")));
  EXPECT_NE(Messages->Texts().back().find("holds no array source"), std::string::npos);
  // Checked before the next document is read: a missing file or a foreign root element leaves the
  // array untouched, whereas a refused value resets it to its defaults.
  EXPECT_EQ(A.Description, "Kept");
  EXPECT_FALSE(A.XMLReadNodeFile(Write("bad.xml", R"(<ArraySource Gain="loud"/>)")));
  EXPECT_NE(Messages->Texts().back().find("There was an unexpected error reading the array XML file"),
            std::string::npos);
  EXPECT_FALSE(A.XMLReadNodeFile(Write("broken.xml", "<ArraySource")));
}

// A count beyond what an array holds, or a number that is not finite (or not finite once scaled
// into its field), refuses the whole file with a message naming the value; the array is left
// with its defaults and the file as it was.
TEST_F(ArraySourceXml, CountsAndNumbersTheArrayCannotTakeAreRefused) {
  // The limits are tried from just outside: 0 and 1001 for a count of 1 to 1000. 1e39 is finite as
  // a double but beyond the largest float, about 3.4e38, and a delay of 1e306 is finite until it
  // is scaled. In the last case each length is acceptable alone, but 1e308 + 1e308 exceeds the
  // largest double, about 1.8e308, so only the placing of the transducers can detect it.
  struct {
    const char* Text;
    const char* Named;  // what the message quotes
  } const Cases[] = {
      {R"(<ArraySource NumberOfSubBands="2147483647"><Transducer Balloon="Omni.So8"/></ArraySource>)",
       R"("NumberOfSubBands" holds "2147483647", it must be a whole number from 1 to 1000.)"},
      {R"(<ArraySource NumberOfSubBands="1001"/>)", R"("NumberOfSubBands" holds "1001")"},
      {R"(<ArraySource NumberOfSubBands="0"/>)", R"("NumberOfSubBands" holds "0")"},
      {R"(<ArraySource NumberOfSubBands="-6"/>)", R"("NumberOfSubBands" holds "-6")"},
      {R"(<ArraySource NumberOfSubBands="nan"/>)", R"("NumberOfSubBands" holds "nan")"},
      {R"(<ArraySource Description="Half" Gain="nan"/>)", R"("Gain" holds "nan", which is not a finite number.)"},
      {R"(<ArraySource Delay="inf"/>)", R"("Delay" holds "inf")"},
      {R"(<ArraySource Delay="1e306"/>)", R"("Delay" holds "1e306", which is too large.)"},
      {R"(<ArraySource Gain="3"><Position X="1" Y="-infinity" Z="2"/></ArraySource>)", R"("Y" holds "-infinity")"},
      {R"(<ArraySource><Orientation Azimuth="NaN"/></ArraySource>)", R"("Azimuth" holds "NaN")"},
      {R"(<ArraySource><Orientation><Vector X="1" Y="nan" Z="0"/></Orientation></ArraySource>)", R"("Y" holds "nan")"},
      {R"(<ArraySource><EQ Octave_125="1e39"/></ArraySource>)", R"("Octave_125" holds "1e39", which is too large.)"},
      {R"(<ArraySource FarFieldDistance="-1e39"/>)", R"("FarFieldDistance" holds "-1e39")"},
      {R"(<ArraySource><Transducer Gain="inf"/></ArraySource>)", R"("Gain" holds "inf")"},
      {R"(<ArraySource><Transducer Gain="-1e300"/></ArraySource>)", R"("Gain" holds "-1e300", which is too large.)"},
      {R"(<ArraySource><Transducer><DomainData><EQ Octave_8000="1e39"/></DomainData></Transducer></ArraySource>)",
       R"("Octave_8000" holds "1e39")"},
      {R"(<ArraySource><Transducer Delay="nan"/></ArraySource>)", R"("Delay" holds "nan")"},
      {R"(<ArraySource><Transducer><Position Z="inf"/></Transducer></ArraySource>)", R"("Z" holds "inf")"},
      {R"(<ArraySource NumberOfSubBands="1"><Transducer Domain="Frequency"><DomainData><Octave_63>)"
       R"(<Sub Re="0.5" Img="nan"/></Octave_63></DomainData></Transducer></ArraySource>)",
       R"("Img" holds "nan")"},
      {R"(<ArraySource NumberOfSubBands="1"><Transducer Domain="Frequency"><DomainData><Octave_63>)"
       R"(<Sub Re="1e39" Img="0"/></Octave_63></DomainData></Transducer></ArraySource>)",
       R"("Re" holds "1e39", which is too large.)"},
      // Finite lengths whose sum places the transducers at no finite point.
      {R"(<ArraySource><CoordSysOffSet X="1e308"/><Transducer><Position X="1e308"/></Transducer></ArraySource>)",
       "The file holds values too large to place the array."},
  };
  TMessageRecorder::Scope Messages;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    const std::string File = Write("damaged.xml", C.Text);
    TArraySourceObj A;
    A.Number = 4;
    A.Description = "Before";
    // One recorder serves all cases, so it is emptied each time to let the count below concern
    // this document only.
    Messages->Messages.clear();
    EXPECT_FALSE(A.XMLReadNodeFile(File));
    ASSERT_EQ(Messages->Messages.size(), 1u);
    EXPECT_EQ(Messages->Messages[0].DlgType, TMsgDlgType::mtError);
    const std::string& Msg = Messages->Messages[0].Msg;
    // rfind from position 0 equals 0 only when the message begins with this text; the reason
    // follows after the blank line.
    EXPECT_EQ(Msg.rfind("Error reading the array XML file: " + File + "\r\n\r\n", 0), 0u) << Msg;
    EXPECT_NE(Msg.find(C.Named), std::string::npos) << Msg;
    // Nothing of the file is kept: the defaults, one flat transducer, the number as it was.
    EXPECT_EQ(A.Number, 4);
    EXPECT_EQ(A.Description, "No description");
    // Some documents give a valid gain or description ahead of the bad value, for instance
    // Gain="3" before Y="-infinity", so this also shows that values already read are dropped.
    EXPECT_EQ(A.Gain, 0);
    EXPECT_EQ(A.NumberOfSubBands, 6);
    ASSERT_EQ(A.NumberOfTransducers, 1);
    ASSERT_EQ(A.ArrayTransducerArray.size(), 1u);
    // The default filter size follows from the default count: 10 x 6 = 60.
    EXPECT_EQ(A.ArrayTransducerArray[0].Filter.size(), 60u);
    EXPECT_TRUE(std::isfinite(A.RelativeArrayTransducerCoords[0].x));
    EXPECT_EQ(Read(File), C.Text);
  }

  // The largest count reads, with filters of its size.
  TArraySourceObj A;
  ASSERT_TRUE(A.XMLReadNodeFile(Write("most.xml", R"(<ArraySource NumberOfSubBands="1000"><Transducer/></ArraySource>)")));
  EXPECT_EQ(A.NumberOfSubBands, 1000);
  // 10 values for each of the 1000 sub-bands.
  EXPECT_EQ(A.ArrayTransducerArray[0].Filter.size(), 10000u);
}

}  // namespace
