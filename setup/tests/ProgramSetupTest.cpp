#include "setup/ProgramSetup.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "setup/ColorScales.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// ---- helpers ---------------------------------------------------------------------------------

using testing::ReadBinaryFile;
using testing::TEnvScope;
using testing::TTempFolder;
using testing::WriteBinaryFile;
using TBytes = std::vector<uint8_t>;

template <typename T, typename Bytes>
T At(const Bytes& B, size_t Offset) {
  std::array<uint8_t, sizeof(T)> Raw;
  std::memcpy(Raw.data(), &B[Offset], sizeof(T));
  return std::bit_cast<T>(Raw);
}

template <typename Bytes>
std::string ShortStringAt(const Bytes& B, size_t Offset) {
  return std::string(reinterpret_cast<const char*>(&B[Offset + 1]), B[Offset]);
}

template <typename Bytes>
std::u16string WideAt(const Bytes& B, size_t Offset) {
  std::u16string S;
  for (char16_t C; (C = At<char16_t>(B, Offset)) != 0; Offset += 2) S += C;
  return S;
}

// The file form of the set-up, put together here independently of the writer: the kind tag,
// the strings (room folder first), the block and the colour scale.
TBytes BuildSetupFile(const TSetupStrings& S, const TSetupParameters& P,
                      const TGridColorScaleEx& G) {
  TBytes B = {0x9F, 0xBF, 0x27, 0x85, 0x41, 0x6D, 0xC7, 0x4F,
              0x86, 0xEC, 0x2A, 0x2D, 0x8D, 0x39, 0xAF, 0x68};
  const std::string* Order[] = {&S.RoomDirectory,
                                &S.MaterialDirectory,
                                &S.DirectivityDirectory,
                                &S.MeasurementsDirectory,
                                &S.DefaultWaveSignalDir,
                                &S.DefaultDummyHeadAndHeadPhonesDir,
                                &S.WavePlayerString,
                                &S.BFormatPlayerString,
                                &S.SurroundWavePlayerString,
                                &S.HeadPhoneFileName,
                                &S.HRTFFile,
                                &S.WaveInDevice,
                                &S.WaveInDeviceInverseFilter,
                                &S.WaveOutDevice,
                                &S.WaveOutDeviceInverseFilter,
                                &S.CalibrationFile};
  for (const std::string* Text : Order) {
    const std::u16string U = platform::Utf8ToUtf16(*Text);
    const auto N = static_cast<uint32_t>(U.size());
    for (int I = 0; I < 4; ++I) B.push_back(static_cast<uint8_t>(N >> (8 * I)));
    for (char16_t C : U) {
      B.push_back(static_cast<uint8_t>(C));
      B.push_back(static_cast<uint8_t>(C >> 8));
    }
  }
  const auto Block = SetupParametersToBytes(P);
  B.insert(B.end(), Block.begin(), Block.end());
  TMemoryStream M;
  WriteGridColorScale(M, G);
  B.insert(B.end(), M.Bytes().begin(), M.Bytes().end());
  return B;
}

// Every test runs with its own data, home and shipped-data folders and restores the globals.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest()
      : FData("XDG_DATA_HOME", Temp.Path() + "/data"),
        FInstall("TELVO_HOME", Shipped()),
        FHome("HOME", Temp.Path() + "/home"),
        FConfig("XDG_CONFIG_HOME", Temp.Path() + "/config"),
        FStrings(SetupStrings),
        FParameters(SetupParameters),
        FScale(GridColorScale) {}
  ~SetupTest() override {
    PackListFiles = FPackListFiles;
    PackListHRTFFile = FPackListHRTFFile;
    SetupStrings = FStrings;
    SetupParameters = FParameters;
    GridColorScale = FScale;
    SetDecimalSeparator('.');
  }

  // The user's Telvo folder, the base of the default folders.
  std::string Install() const { return Temp.Path() + "/home/Documents/Telvo/"; }
  // The test's own shipped data (nothing unless the test puts files there).
  std::string Shipped() const { return Temp.Path() + "/shipped/"; }
  std::string SetupFile() const { return Temp.Path() + "/data/Telvo/TelvoTuvan.Setup1701"; }

  // The factory set-up, made without any message.
  void Defaults() {
    TMessageRecorder::Scope Rec;
    SetDefaultSetup();
    ASSERT_TRUE(Rec->Messages.empty());
  }

  TTempFolder Temp{"telvo-setup"};
  const std::vector<std::string> FPackListFiles = PackListFiles;
  const std::string FPackListHRTFFile = PackListHRTFFile;

 private:
  TEnvScope FData, FInstall, FHome, FConfig;
  TSetupStrings FStrings;
  TSetupParameters FParameters;
  TGridColorScaleEx FScale;
};

// ---- the block ---------------------------------------------------------------------------------

TEST_F(SetupTest, FactoryBlockHoldsEveryValueAtItsOffset) {
  Defaults();
  const auto B = SetupParametersToBytes(SetupParameters);
  static_assert(sizeof(B) == 8105);
  EXPECT_EQ(B[4], 0xFF);  // ByteBool True
  EXPECT_EQ(At<int32_t>(B, 24), 1);
  EXPECT_EQ(At<float>(B, 28), 2.5f);
  EXPECT_EQ(At<float>(B, 40), 1.5f);
  EXPECT_EQ(B[44], 1);
  EXPECT_EQ(B[45], 8);
  EXPECT_EQ(At<char16_t>(B, 47), u'\t');
  EXPECT_EQ(At<char16_t>(B, 49), u'*');
  EXPECT_EQ(B[60], 0);  // graphEMF
  EXPECT_EQ(B[61], 1);  // graphdestClipboard
  EXPECT_EQ(ShortStringAt(B, 62), Temp.Path() + "/home/Documents/");
  EXPECT_EQ((TBytes{B[318], B[319], B[320], B[321], B[322]}), (TBytes{1, 0, 1, 1, 0}));
  EXPECT_EQ(At<int32_t>(B, 323), 500);
  EXPECT_EQ(At<int32_t>(B, 327), 400);
  EXPECT_EQ(B[332], 0);
  EXPECT_EQ(WideAt(B, 333), u"metres");
  EXPECT_EQ(WideAt(B, 375), u"m");
  EXPECT_EQ(At<double>(B, 417), 1.0);
  for (size_t I = 427; I < 2318; ++I) ASSERT_EQ(B[I], 0x30) << I;
  // Auralisation.
  EXPECT_EQ(B[2318], 1);
  EXPECT_EQ(At<float>(B, 2322), 1000.0f);
  EXPECT_EQ(B[2338], 1);
  EXPECT_EQ(ShortStringAt(B, 2339),
            "Subject_021Res5deg_M3,0_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF256");
  EXPECT_EQ(At<int32_t>(B, 2598), 44100);
  EXPECT_EQ(At<int32_t>(B, 2610), 100);
  EXPECT_EQ(B[2619], 0xFF);
  EXPECT_EQ(B[2621], 0xFF);
  EXPECT_EQ(B[2622], 1);
  // Speakers: centre on the circle of radius sqrt 2, front left at 72 degrees, the sub below.
  EXPECT_EQ(At<float>(B, 2626), static_cast<float>(std::sqrt(2.0)));
  EXPECT_EQ(At<uint32_t>(B, 2626 + 12), 4u);
  EXPECT_EQ(At<float>(B, 2626 + 32 + 4), static_cast<float>(std::sin(0.4 * M_PI) * std::sqrt(2.0)));
  EXPECT_EQ(At<uint32_t>(B, 2626 + 4 * 32 + 12), 2u);
  EXPECT_EQ(At<uint32_t>(B, 2626 + 5 * 32 + 12), 8u);
  EXPECT_EQ(At<float>(B, 2626 + 5 * 32 + 8), -1.2f);
  EXPECT_EQ(At<uint32_t>(B, 2626 + 6 * 32 + 12), 0u);
  EXPECT_EQ(B[4259], 1);
  EXPECT_EQ(At<int32_t>(B, 4270), 6);
  EXPECT_EQ(At<float>(B, 4298), 500.0f);
  EXPECT_EQ(B[4314], 1);
  for (size_t I = 4315; I < 5706; ++I) ASSERT_EQ(B[I], 0x30) << I;
  EXPECT_EQ(B[5710], 1);
  EXPECT_EQ(B[5718], 1);
  EXPECT_EQ(ShortStringAt(B, 5726), "GENERIC");
  EXPECT_EQ(ShortStringAt(B, 5982), "Subject_021Res10deg_diffuse.wav");
  // The old colour scale: Geography in 100 colours, black to red.
  EXPECT_EQ(ShortStringAt(B, 6239), "Geography");
  EXPECT_EQ(At<int32_t>(B, 6496), 100);
  EXPECT_EQ(At<uint32_t>(B, 6502), 0x000000u);
  EXPECT_EQ(At<uint32_t>(B, 6502 + 99 * 4), 0x0000FFu);
  // GIF capture.
  EXPECT_EQ(B[6902], 1);
  EXPECT_EQ(At<int32_t>(B, 6903), 5000);
  EXPECT_EQ(B[6917], 2);  // gifwindowMDIContent
  EXPECT_EQ(At<int32_t>(B, 6923), 20000);
  EXPECT_EQ(At<float>(B, 6927), 500.0f);
  // Measurement.
  EXPECT_EQ(At<int32_t>(B, 6941), 10);
  EXPECT_EQ(At<float>(B, 6945), -40.0f);
  EXPECT_EQ(At<double>(B, 6955 + 7 * 8), 0.0);
  EXPECT_EQ(At<double>(B, 7019), -999.0);
  EXPECT_EQ(At<double>(B, 7019 + 7 * 8), -999.0);
  EXPECT_EQ(At<float>(B, 7088), 140.0f);
  EXPECT_EQ(At<double>(B, 7108), 20.0);
  EXPECT_EQ(At<double>(B, 7133), 20.0);
  EXPECT_EQ(B[7149], 1);

  // And back: the same record, the same bytes.
  TSetupParameters Back;
  SetupParametersFromBytes(B, Back);
  EXPECT_EQ(SetupParametersToBytes(Back), B);
  EXPECT_EQ(Back.Measurement.BackGroundNoise[8], -999.0);
  EXPECT_EQ(Back.AuralisationSetup.SurroundSound.Speakers[5].Position.z, -1.2f);
}

TEST(SetupBlock, ReadingMendsHarmfulValues) {
  TSetupParameters Good;
  auto B = SetupParametersToBytes(Good);
  B[60] = 8;     // no such picture format
  B[61] = 200;   // no such destination
  B[6917] = 3;   // no such window type
  B[2620] = 10;  // no such wave format
  B[6954] = 4;   // no such receiver
  B[4] = 0x01;   // any value but 0 is a true ByteBool and stays as it is
  B[46] = 0x02;  // a Boolean is 0 or 1
  for (size_t I = 333; I < 375; ++I) B[I] = 'x';  // a unit name without its zero
  B[6496] = 0xFF;                                 // a colour count of -1 ...
  B[6497] = B[6498] = B[6499] = 0xFF;
  TSetupParameters P;
  SetupParametersFromBytes(B, P);
  EXPECT_EQ(P.GraphicsExchangeFormat, TGraphicsExchangeFormat::graphEMF);
  EXPECT_EQ(P.GraphicsDestination, TGraphicsDestination::graphdestClipboard);
  EXPECT_EQ(P.AnimatedGifParameters.GifWindowType, TGIFWindowType::gifwindowMDIContent);
  EXPECT_EQ(P.AuralisationSetup.WaveOutFormat, wav16bitPCM);
  EXPECT_EQ(P.Measurement.MicroPhoneReceiver, mrOmni);
  EXPECT_TRUE(P.DecimateLateRays);
  EXPECT_EQ(P.DecimateLateRays.Raw, 0x01);
  EXPECT_TRUE(P.ForceBlackAndWhitePrinting);
  EXPECT_EQ(P.LongDimensionUnitName[20], 0);
  EXPECT_EQ(std::u16string(P.LongDimensionUnitName).size(), 20u);
  EXPECT_EQ(P.ColorScale.MaxColorsInGrid, 0);
  B[6496] = 101;
  B[6497] = B[6498] = B[6499] = 0;
  SetupParametersFromBytes(B, P);
  EXPECT_EQ(P.ColorScale.MaxColorsInGrid, 100);
}

// ---- the extended field ------------------------------------------------------------------------

TEST(SetupExtended, ConvertsExactlyBothWays) {
  struct Case {
    long double Value;
    uint64_t Mantissa;
    uint16_t SignExp;
  };
  const Case Cases[] = {
      {0.0L, 0, 0x0000},
      {-0.0L, 0, 0x8000},
      {1.0L, 0x8000000000000000ULL, 0x3FFF},
      {-2.0L, 0x8000000000000000ULL, 0xC000},
      {0.5L, 0x8000000000000000ULL, 0x3FFE},
      {3.0L, 0xC000000000000000ULL, 0x4000},
      {0.1L, 0xCCCCCCCCCCCCCCCDULL, 0x3FFB},
      {static_cast<long double>(0.1), 0xCCCCCCCCCCCCD000ULL, 0x3FFB},  // a Double widened
      {3.14159265358979323846264338327950288L, 0xC90FDAA22168C235ULL, 0x4000},
      {-1234567.875L, 0x96B43F0000000000ULL, 0xC013},
      {std::ldexp(1.0L, -16382), 0x8000000000000000ULL, 0x0001},  // smallest normal
      {std::ldexp(1.0L, -16445), 1, 0x0000},                      // smallest denormal
      {std::ldexp(static_cast<long double>(0x7FFFFFFFFFFFFFFFULL), -16445), 0x7FFFFFFFFFFFFFFFULL,
       0x0000},  // largest denormal
      {LDBL_MAX, 0xFFFFFFFFFFFFFFFFULL, 0x7FFE},
      {std::numeric_limits<long double>::infinity(), 0x8000000000000000ULL, 0x7FFF},
      {-std::numeric_limits<long double>::infinity(), 0x8000000000000000ULL, 0xFFFF},
  };
  static_assert(LDBL_MANT_DIG == 64, "the table holds x87 values");
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<double>(C.Value));
    TExtendedBytes Expected{};
    for (int I = 0; I < 8; ++I)
      Expected[static_cast<size_t>(I)] = static_cast<uint8_t>(C.Mantissa >> (8 * I));
    Expected[8] = static_cast<uint8_t>(C.SignExp);
    Expected[9] = static_cast<uint8_t>(C.SignExp >> 8);
    EXPECT_EQ(LongDoubleToExtended(C.Value), Expected);
    const long double Back = ExtendedToLongDouble(Expected);
    EXPECT_EQ(Back, C.Value);
    EXPECT_EQ(std::signbit(Back), std::signbit(C.Value));
    // On this machine long double is the x87 format itself: its first ten bytes agree.
    TExtendedBytes Image{};
    std::memcpy(Image.data(), &C.Value, 10);
    EXPECT_EQ(Image, Expected);
  }
  // NaN keeps its sign and becomes the quiet NaN; NaN forms and pseudo-infinity read as NaN.
  const TExtendedBytes NaN = LongDoubleToExtended(-std::numeric_limits<long double>::quiet_NaN());
  EXPECT_EQ(NaN, (TExtendedBytes{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}));
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(NaN)));
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble({1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})));
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F})));
  // An unnormal (integer bit clear) is read by its value: 0.5 * 2^0.
  EXPECT_EQ(ExtendedToLongDouble({0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F}), 0.5L);
  TExtended X;
  X.SetValue(-0.1L);
  EXPECT_EQ(X.Value(), -0.1L);
}

// ---- short strings ----------------------------------------------------------------------------

TEST(SetupShortString, Windows1252WhereItFitsElseUtf8) {
  TShortString S;
  S.SetText("Caf\xC3\xA9");  // fits Windows-1252: one byte for the e with accent
  EXPECT_EQ(S.Length, 4);
  EXPECT_EQ(static_cast<uint8_t>(S.Chars[3]), 0xE9);
  EXPECT_EQ(S.Text(), "Caf\xC3\xA9");
  S.SetText("/home/\xCE\x9A\xCE\xB1");  // Greek: kept as UTF-8 bytes
  EXPECT_EQ(S.Length, 10);
  EXPECT_EQ(S.Text(), "/home/\xCE\x9A\xCE\xB1");
  S.SetText(std::string(300, 'a'));
  EXPECT_EQ(S.Length, 255);
  // A UTF-8 text is cut before a character that would not fit whole.
  S.SetText(std::string(254, 'a') + "\xCE\x9A");
  EXPECT_EQ(S.Length, 254);
  S.SetText("");
  EXPECT_EQ(S.Text(), "");
}

// ---- the file ---------------------------------------------------------------------------------

TEST_F(SetupTest, FirstStartWritesDefaultsMakesFoldersAndChecksThePackList) {
  ASSERT_FALSE(fs::exists(SetupFile()));
  SetupParameters.ProgramDecimalSeperator = u',';
  SetDecimalSeparator(',');
  // A distribution that ships a help file, pictures, a manual and an HRTF set.
  PackListHRTFFile = "Subject_021Res5deg.ascii_hrtf";
  PackListFiles = {"TelvoHelp.chm", "TELVO.jpg", "TelvoLogo_r105g105b105.bmp",
                   "TelvoLogo_r096g153b209.bmp", "TELVOManual.pdf"};
  TMessageRecorder::Scope Rec;
  EXPECT_FALSE(ReadSetupFile());

  // The defaults, in the file at once.
  EXPECT_EQ(SetupStrings.RoomDirectory, Install() + "rooms");
  EXPECT_EQ(SetupStrings.DefaultDummyHeadAndHeadPhonesDir, Install() + "HeadAndPhones/EE");
  EXPECT_EQ(SetupParameters.PenWidth, 1);
  EXPECT_EQ(DecimalSeparator(), '.');  // "*": the point
  EXPECT_EQ(ReadBinaryFile(SetupFile()), BuildSetupFile(SetupStrings, SetupParameters, GridColorScale));
  for (const char* Folder :
       {"rooms", "Materials", "DirFiles", "Measurements", "WaveSignals", "HeadAndPhones/EE"})
    EXPECT_TRUE(fs::is_directory(Install() + Folder)) << Folder;
  for (const char* Folder :
       {"RoomAcousticsParameters17", "MeasurementFilters/Input", "MeasurementFilters/Output"})
    EXPECT_TRUE(fs::is_directory(Temp.Path() + "/data/Telvo/" + Folder)) << Folder;

  // One message: every shipped file is missing.
  const std::string Program = Shipped();
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0],
            "Checking the pack list, following files were not Found:\n\r\n\r" + Install() +
                "HeadAndPhones/EE/Subject_021Res5deg.ascii_hrtf\n\r" + "\t" + Program +
                "TelvoHelp.chm\n\r" + "\t" + Program + "TELVO.jpg\n\r" + "\t" + Program +
                "TelvoLogo_r105g105b105.bmp\n\r" + "\t" + Program +
                "TelvoLogo_r096g153b209.bmp\n\r" + "\t" + Program + "TELVOManual.pdf\n\r");
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);

  // With the HRTF file in place it is no longer listed.
  std::ofstream(Install() + "HeadAndPhones/EE/subject_021res5deg.ASCII_HRTF") << "x";
  CheckPackList();
  ASSERT_EQ(Rec->Texts().size(), 2u);
  EXPECT_EQ(Rec->Texts()[1].find("ascii_hrtf"), std::string::npos);

  // Nothing shipped, nothing to report.
  PackListFiles.clear();
  PackListHRTFFile.clear();
  CheckPackList();
  EXPECT_EQ(Rec->Texts().size(), 2u);
}

// The distribution's own pack list: the shipped HRTF set is copied before the check, so only
// a document missing beside the program is reported.
TEST_F(SetupTest, FirstStartReportsAShippedDocumentThatIsMissing) {
  fs::create_directories(Shipped() + "HeadAndPhones/EE");
  std::ofstream(Shipped() + "HeadAndPhones/EE/Subject_021Res5deg.ascii_hrtf") << "x";
  std::ofstream(Shipped() + "QuickStartGuideTuvan.pdf") << "x";
  TMessageRecorder::Scope Rec;
  EXPECT_FALSE(ReadSetupFile());
  EXPECT_TRUE(fs::exists(Install() + "HeadAndPhones/EE/Subject_021Res5deg.ascii_hrtf"));
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "Checking the pack list, following files were not Found:\n\r\n\r\t" +
                              Shipped() + "TELVO_QuickReferenceCard.pdf\n\r"});
}

// Every file below Folder, by its path relative to Folder, with its contents.
using TFiles = std::map<std::string, std::string>;
TFiles FilesBelow(const std::string& Folder) {
  TFiles Files;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    if (E.is_regular_file())
      Files[E.path().lexically_relative(Folder).string()] = testing::ReadTextFile(E.path());
  return Files;
}

TEST_F(SetupTest, UsersFoldersLieInTheDocumentsFolderAndGetTheShippedFiles) {
  // The documents folder of the user's choice.
  testing::WriteTextFile(Temp.Path() + "/config/user-dirs.dirs",
                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  const std::string User = Temp.Path() + "/home/Dokumente/Telvo/";
  testing::WriteTextFile(Shipped() + "Examples/Shoebox.Par", "shipped shoebox");
  testing::WriteTextFile(Shipped() + "Examples/Rotunda.Par", "shipped rotunda");
  testing::WriteTextFile(Shipped() + "Examples/Older/ShoeboxOld.Sur", "shipped old shoebox");
  testing::WriteTextFile(Shipped() + "Materials/Material.Li8", "shipped library");
  testing::WriteTextFile(Shipped() + "DirFiles/Speaker.CF2", "shipped speaker");
  testing::WriteTextFile(Shipped() + "HeadAndPhones/EE/Head.ascii_hrtf", "shipped head");
  testing::WriteTextFile(Shipped() + "WaveSignals/Phrase.wav", "shipped signal");
  fs::permissions(Shipped() + "Materials/Material.Li8", fs::perms::owner_read);  // as installed
  const auto ShippedFiles = FilesBelow(Shipped());
  // Only these files: the pack list's documents and HRTF set are not asked for.
  PackListFiles.clear();
  PackListHRTFFile.clear();

  TMessageRecorder::Scope Rec;
  EXPECT_FALSE(ReadSetupFile());
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(GetInstallFolder(), User);
  EXPECT_EQ(SetupStrings.RoomDirectory, User + "rooms");
  EXPECT_EQ(SetupStrings.MaterialDirectory, User + "Materials");
  EXPECT_EQ(SetupStrings.DirectivityDirectory, User + "DirFiles");
  for (const char* Folder : {"Measurements", "WaveSignals", "HeadAndPhones/EE"})
    EXPECT_TRUE(fs::is_directory(User + Folder)) << Folder;
  EXPECT_EQ(FilesBelow(User + "rooms"),
            (TFiles{{"Examples/Older/ShoeboxOld.Sur", "shipped old shoebox"},
                    {"Examples/Rotunda.Par", "shipped rotunda"},
                    {"Examples/Shoebox.Par", "shipped shoebox"}}));
  EXPECT_EQ(FilesBelow(User + "Materials"), (TFiles{{"Material.Li8", "shipped library"}}));
  EXPECT_EQ(FilesBelow(User + "DirFiles"), (TFiles{{"Speaker.CF2", "shipped speaker"}}));
  EXPECT_EQ(FilesBelow(User + "HeadAndPhones"), (TFiles{{"EE/Head.ascii_hrtf", "shipped head"}}));
  EXPECT_EQ(FilesBelow(User + "WaveSignals"), (TFiles{{"Phrase.wav", "shipped signal"}}));
  // The copy is the user's to change.
  EXPECT_NE(fs::status(User + "Materials/Material.Li8").permissions() & fs::perms::owner_write,
            fs::perms::none);

  // The user changes an example (saved under another letter case), removes one, replaces the
  // library by one of their own and removes the directivity file.
  fs::remove(User + "rooms/Examples/Shoebox.Par");
  testing::WriteTextFile(User + "rooms/Examples/SHOEBOX.par", "my shoebox");
  fs::remove(User + "rooms/Examples/Rotunda.Par");
  fs::remove(User + "Materials/Material.Li8");
  testing::WriteTextFile(User + "Materials/Mine.Li8", "my library");
  fs::remove(User + "DirFiles/Speaker.CF2");
  fs::remove(User + "HeadAndPhones/EE/Head.ascii_hrtf");
  testing::WriteTextFile(User + "HeadAndPhones/EE/Phones.wav", "my phones");
  fs::remove(User + "WaveSignals/Phrase.wav");
  testing::WriteTextFile(User + "WaveSignals/Speech.wav", "my speech");
  EXPECT_TRUE(ReadSetupFile());
  EXPECT_TRUE(Rec->Messages.empty());
  // Missing examples come back, the user's files stay as they are; the material folder holds a
  // file of the user's and gets nothing, the empty directivity folder is filled again.
  EXPECT_EQ(FilesBelow(User + "rooms"),
            (TFiles{{"Examples/Older/ShoeboxOld.Sur", "shipped old shoebox"},
                    {"Examples/Rotunda.Par", "shipped rotunda"},
                    {"Examples/SHOEBOX.par", "my shoebox"}}));
  EXPECT_EQ(FilesBelow(User + "Materials"), (TFiles{{"Mine.Li8", "my library"}}));
  EXPECT_EQ(FilesBelow(User + "DirFiles"), (TFiles{{"Speaker.CF2", "shipped speaker"}}));
  EXPECT_EQ(FilesBelow(User + "WaveSignals"), (TFiles{{"Speech.wav", "my speech"}}));
  // A missing HRTF set comes back beside the user's own files.
  EXPECT_EQ(FilesBelow(User + "HeadAndPhones"),
            (TFiles{{"EE/Head.ascii_hrtf", "shipped head"}, {"EE/Phones.wav", "my phones"}}));
  // The shipped data is only ever read.
  EXPECT_EQ(FilesBelow(Shipped()), ShippedFiles);
}

TEST_F(SetupTest, FileRoundTripIsByteExact) {
  Defaults();
  // A fixture of the exact layout: the defaults with some values of a user and reserved bytes
  // that the program does not use but must keep.
  SetupStrings.RoomDirectory = Temp.Path() + "/R\xC3\xA4ume";
  fs::create_directory(SetupStrings.RoomDirectory);
  SetupStrings.HRTFFile = "";
  SetupStrings.CalibrationFile = "Mic \xE2\x84\x96 1 \xF0\x9F\x8E\xA4";  // outside the BMP too
  SetupParameters.ProgramDecimalSeperator = u',';
  SetupParameters.UserSpecMDIWidth = 640;
  SetupParameters.DummyThing.SetValue(-3.14159265358979323846264338327950288L);
  SetupParameters.DecimateLateRays.Raw = 0x01;
  SetupParameters.AlignByte2[1] = 0xA5;
  SetupParameters.Measurement.DummyData[951] = 0x5A;
  SetupParameters.Measurement.SweepGain = -6.5f;
  SetupParameters.AuralisationSetup.SurroundSound.Speakers[50].AlignBytes[3] = 0x77;
  StrToWideBuffer("Fu\xC3\x9F", SetupParameters.LongDimensionUnitName, 20);
  SetGeographyScale(GridColorScale);
  GridColorScale.Labels.push_back({"Mitte", 0.5f});
  const TBytes Fixture = BuildSetupFile(SetupStrings, SetupParameters, GridColorScale);

  // Its size: tag, 16 counted strings, the block, the scale.
  size_t StringBytes = 0;
  for (const std::string* S :
       {&SetupStrings.RoomDirectory, &SetupStrings.MaterialDirectory,
        &SetupStrings.DirectivityDirectory, &SetupStrings.MeasurementsDirectory,
        &SetupStrings.DefaultWaveSignalDir, &SetupStrings.DefaultDummyHeadAndHeadPhonesDir,
        &SetupStrings.WavePlayerString, &SetupStrings.BFormatPlayerString,
        &SetupStrings.SurroundWavePlayerString, &SetupStrings.HeadPhoneFileName,
        &SetupStrings.HRTFFile, &SetupStrings.WaveInDevice, &SetupStrings.WaveInDeviceInverseFilter,
        &SetupStrings.WaveOutDevice, &SetupStrings.WaveOutDeviceInverseFilter,
        &SetupStrings.CalibrationFile})
    StringBytes += 4 + 2 * platform::Utf8ToUtf16(*S).size();
  const size_t ScaleBytes = 4 + 2 * 9 + 1 + 8 + 2 + 19 + 4 + (4 + 4 + 2 * 5) + 4 + 4 * 7;
  ASSERT_EQ(Fixture.size(), 16 + StringBytes + 8105 + ScaleBytes);
  // The room folder comes first: its count, then "/tmp/...".
  EXPECT_EQ(At<int32_t>(Fixture, 16),
            static_cast<int32_t>(platform::Utf8ToUtf16(SetupStrings.RoomDirectory).size()));
  EXPECT_EQ(At<char16_t>(Fixture, 20), u'/');
  const size_t Block = 16 + StringBytes;
  EXPECT_EQ(Fixture[Block + 4], 0x01);
  EXPECT_EQ(At<char16_t>(Fixture, Block + 49), u',');
  EXPECT_EQ(At<float>(Fixture, Block + 7104), -6.5f);

  // Read from the fixture into globals set to something else, then written back.
  WriteBinaryFile(SetupFile(), Fixture);
  const TSetupStrings Strings = SetupStrings;
  SetupStrings = TSetupStrings();
  SetupParameters = TSetupParameters();
  ResetGridColorScale(GridColorScale);
  TMessageRecorder::Scope Rec;
  EXPECT_TRUE(ReadSetupFile());
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(SetupStrings.RoomDirectory, Strings.RoomDirectory);
  EXPECT_EQ(SetupStrings.HRTFFile, "");
  EXPECT_EQ(SetupStrings.CalibrationFile, Strings.CalibrationFile);
  EXPECT_EQ(SetupParameters.DummyThing.Value(), -3.14159265358979323846264338327950288L);
  EXPECT_EQ(SetupParameters.UserSpecMDIWidth, 640);
  EXPECT_EQ(std::u16string(SetupParameters.LongDimensionUnitName), u"Fu\u00DF");
  EXPECT_EQ(GridColorScale.Labels.size(), 1u);
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_EQ(ThousandSeparator(), '.');
  // The file was left as it was, and writing gives the same bytes.
  EXPECT_EQ(ReadBinaryFile(SetupFile()), Fixture);
  fs::remove(SetupFile());
  EXPECT_TRUE(WriteSetupFile());
  EXPECT_EQ(ReadBinaryFile(SetupFile()), Fixture);
  EXPECT_FALSE(fs::exists(SetupFile() + ".tmp"));
  // Writing only writes: a changed separator takes effect when the set-up is read again.
  SetupParameters.ProgramDecimalSeperator = u'*';
  EXPECT_TRUE(WriteSetupFile());
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_TRUE(ReadSetupFile());
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(SetupTest, ForeignShortOrUnreadableFileGivesDefaultsWrittenBack) {
  Defaults();
  const TBytes Good = BuildSetupFile(SetupStrings, SetupParameters, GridColorScale);
  TBytes Foreign = Good;
  Foreign[15] ^= 1;
  const size_t BlockEnd = Good.size() - (4 + 2 * 9 + 1 + 8 + 2 + 19 + 4 + 4 + 4 * 7);
  struct Case {
    const char* What;
    std::optional<TBytes> Content;  // nullopt: a folder in the file's place
  };
  const Case Cases[] = {
      {"wrong tag", Foreign},
      {"only part of the tag", TBytes(Good.begin(), Good.begin() + 10)},
      {"cut in the strings", TBytes(Good.begin(), Good.begin() + 40)},
      {"cut in the block", TBytes(Good.begin(), Good.begin() + static_cast<long>(BlockEnd) - 500)},
      {"cut in the colour scale", TBytes(Good.begin(), Good.end() - 3)},
      {"empty", TBytes()},
      {"unreadable", std::nullopt},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    if (C.Content)
      WriteBinaryFile(SetupFile(), *C.Content);
    else
      fs::create_directory(SetupFile());
    // A user's values that must not survive, and a value without a default that must.
    SetupStrings.RoomDirectory = "elsewhere";
    SetupParameters.PenWidth = 77;
    SetupParameters.ProgramDecimalSeperator = u',';
    SetupParameters.Measurement.SweepGain = 3.0f;
    TMessageRecorder::Scope Rec;
    EXPECT_FALSE(ReadSetupFile());
    EXPECT_TRUE(Rec->Messages.empty());
    EXPECT_EQ(SetupStrings.RoomDirectory, Install() + "rooms");
    EXPECT_EQ(SetupParameters.PenWidth, 1);
    EXPECT_EQ(SetupParameters.Measurement.SweepGain, 3.0f);
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(ReadBinaryFile(SetupFile()),
              BuildSetupFile(SetupStrings, SetupParameters, GridColorScale));
    fs::remove(SetupFile());
  }
}

TEST_F(SetupTest, ReadMendsSizesAndReportsFoldersThatCannotBeMade) {
  Defaults();
  SetupParameters.UserSpecMDIWidth = 0;
  SetupParameters.UserSpecMDIHeight = 0;
  WriteBinaryFile(SetupFile(), BuildSetupFile(SetupStrings, SetupParameters, GridColorScale));
  // The default folders are gone and a file is in the way of making them again.
  fs::remove_all(Install());
  testing::WriteTextFile(Temp.Path() + "/home/Documents/Telvo", "x");

  TMessageRecorder::Scope Rec;
  EXPECT_TRUE(ReadSetupFile());
  EXPECT_EQ(SetupParameters.UserSpecMDIWidth, 500);
  EXPECT_EQ(SetupParameters.UserSpecMDIHeight, 400);
  ASSERT_EQ(Rec->Texts().size(), 2u);
  EXPECT_EQ(Rec->Texts()[0],
            "Some of the default directories for for room files, directivity files etc. could "
            "not be created!\n\r make sure that the directory " +
                Install() +
                " exists and that it is write enabled (property/security of folder).  ");
  EXPECT_EQ(Rec->Texts()[1],
            "Path(s) specified at Options -> Default settings, are not valid!\n\r Please check "
            "'Options -> Default settings -> Paths.");
  // The file is written anew with the values read (and mended).
  EXPECT_EQ(ReadBinaryFile(SetupFile()), BuildSetupFile(SetupStrings, SetupParameters, GridColorScale));
  EXPECT_EQ(SetupStrings.RoomDirectory, Install() + "rooms");
}

TEST_F(SetupTest, FoldersThatCannotBeUsedFallBackToTheDefaults) {
  Defaults();
  fs::create_directories(Temp.Path() + "/mine/SIGNALS");
  const std::string Measurements = Temp.Path() + "/mine/measurements";
  fs::create_directory(Measurements);
  struct Case {
    std::string TSetupStrings::*Field;
    std::string Stored;
    std::string Expected;
  };
  const Case Cases[] = {
      {&TSetupStrings::MaterialDirectory, Temp.Path() + "/gone/Materials", Install() + "Materials"},
      {&TSetupStrings::RoomDirectory, "C:\\Telvo\\rooms", Install() + "rooms"},  // from Windows
      {&TSetupStrings::DirectivityDirectory, "/proc", Install() + "DirFiles"},   // not writable
      {&TSetupStrings::MeasurementsDirectory, Measurements, Measurements},
      {&TSetupStrings::DefaultWaveSignalDir, Temp.Path() + "/mine/Signals",  // any letter case
       Temp.Path() + "/mine/Signals"},
      {&TSetupStrings::DefaultDummyHeadAndHeadPhonesDir, "", Install() + "HeadAndPhones/EE"},
  };
  for (const Case& C : Cases) SetupStrings.*C.Field = C.Stored;
  SetupParameters.DefaultExchangeDirectory.SetText("C:\\");
  WriteBinaryFile(SetupFile(), BuildSetupFile(SetupStrings, SetupParameters, GridColorScale));

  TMessageRecorder::Scope Rec;
  EXPECT_TRUE(ReadSetupFile());
  for (const Case& C : Cases) EXPECT_EQ(SetupStrings.*C.Field, C.Expected) << C.Stored;
  const std::string Documents = Temp.Path() + "/home/Documents/";
  EXPECT_EQ(SetupParameters.DefaultExchangeDirectory.Text(), Documents);
  // One message that names each folder changed, in the order of the set-up's fields.
  std::string Changed;
  for (const auto& [Old, New] : std::initializer_list<std::pair<std::string, std::string>>{
           {Temp.Path() + "/gone/Materials", Install() + "Materials"},
           {"C:\\Telvo\\rooms", Install() + "rooms"},
           {"/proc", Install() + "DirFiles"},
           {"", Install() + "HeadAndPhones/EE"},
           {"C:\\", Documents}})
    Changed += Old + " -> " + New + "\n\r";
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtInformation);
  EXPECT_EQ(Rec->Texts()[0],
            "Path(s) specified in Options -> Default settings, was /were not found!\n\r The "
            "directories has been set to default(s)\n\r Please check 'Options -> Default "
            "settings -> Paths.\n\r\n\r" +
                Changed);
  // Written anew at once, so the next start says nothing.
  EXPECT_EQ(ReadBinaryFile(SetupFile()),
            BuildSetupFile(SetupStrings, SetupParameters, GridColorScale));
  EXPECT_FALSE(fs::exists(Temp.Path() + "/gone"));
  EXPECT_TRUE(ReadSetupFile());
  EXPECT_EQ(Rec->Texts().size(), 1u);
}

TEST_F(SetupTest, StoredDecimalSeparator) {
  Defaults();
  struct Case {
    char16_t Stored;
    char Decimal;
    char Thousands;
    char16_t Kept;  // what the set-up holds afterwards
  };
  const Case Cases[] = {
      {u',', ',', '.', u','}, {u'.', '.', ',', u'.'},      {u'*', '.', ',', u'*'},
      {u'x', '.', ',', u'*'}, {u'7', '.', ',', u'*'},      {u'-', '.', ',', u'*'},
      {u'+', '.', ',', u'*'}, {u'\t', '.', ',', u'*'},     {u'\0', '.', ',', u'*'},
      {u';', '.', ',', u'*'}, {u'\u066B', '.', ',', u'*'},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Stored));
    SetupParameters.ProgramDecimalSeperator = C.Stored;
    WriteBinaryFile(SetupFile(), BuildSetupFile(SetupStrings, SetupParameters, GridColorScale));
    SetDecimalSeparator(C.Decimal == ',' ? '.' : ',');  // the other one, to see it change
    TMessageRecorder::Scope Rec;
    EXPECT_TRUE(ReadSetupFile());
    EXPECT_TRUE(Rec->Messages.empty());
    EXPECT_EQ(DecimalSeparator(), C.Decimal);
    EXPECT_EQ(ThousandSeparator(), C.Thousands);
    EXPECT_EQ(SetupParameters.ProgramDecimalSeperator, C.Kept);
  }
}

TEST_F(SetupTest, DefaultsReportFoldersThatCannotBeMade) {
  testing::WriteTextFile(Temp.Path() + "/home/Documents/Telvo", "x");  // a file in the way
  TMessageRecorder::Scope Rec;
  SetDefaultSetup();
  ASSERT_EQ(Rec->Texts().size(), 2u);
  EXPECT_NE(Rec->Texts()[0].find("could not be created!"), std::string::npos);
  EXPECT_EQ(Rec->Texts()[1],
            "Path(s) specified in Options -> Default settings, was /were not found!\n\r The "
            "directories has been set to default(s)\n\r Please check 'Options -> Default "
            "settings -> Paths.");
  EXPECT_EQ(Rec->Messages[1].DlgType, TMsgDlgType::mtInformation);
}

TEST_F(SetupTest, WriteFailureIsReportedAndKeepsTheValues) {
  Defaults();
  std::ofstream(Temp.Path() + "/plain") << "x";
  TEnvScope Data("XDG_DATA_HOME", Temp.Path() + "/plain");  // no folder can be made below it
  SetupParameters.PenWidth = 3;
  TMessageRecorder::Scope Rec;
  EXPECT_FALSE(WriteSetupFile());
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0],
            "Unable to write Telvo setup file, probably the folder:" + Temp.Path() +
                "/plain/Telvo/ is write protected.\n\rTo solve problem, change "
                "security properties of the folder in Windows explorer.");
  EXPECT_EQ(SetupParameters.PenWidth, 3);
}

TEST_F(SetupTest, FolderNames) {
  EXPECT_EQ(GetCommonDataFolder(), Temp.Path() + "/data/Telvo");
  EXPECT_EQ(GetSetupFileName(), SetupFile());
  EXPECT_EQ(GetMeasurementFiltersInputFolder(),
            Temp.Path() + "/data/Telvo/MeasurementFilters/Input");
  EXPECT_EQ(GetMeasurementFiltersOutputFolder(),
            Temp.Path() + "/data/Telvo/MeasurementFilters/Output");
  EXPECT_EQ(GetInstallFolder(), Install());
  EXPECT_TRUE(fs::is_directory(Install()));
}

// ---- text encodings ---------------------------------------------------------------------------

TEST_F(SetupTest, TextEncodings) {
  const std::pair<TTelvoTextEncoding, TTextEncoding> Map[] = {
      {TTelvoTextEncoding::oteUTF8, TTextEncoding::UTF8},
      {TTelvoTextEncoding::oteAnsi, TTextEncoding::ANSI},
      {TTelvoTextEncoding::oteAscii, TTextEncoding::ASCII},
      {TTelvoTextEncoding::oteUniCode, TTextEncoding::UTF16LE},
      {TTelvoTextEncoding::oteUTF7, TTextEncoding::UTF7},
      {TTelvoTextEncoding::oteUniCodeBigEndan, TTextEncoding::UTF16BE}};
  for (const auto& [Stored, Encoding] : Map) {
    SetupParameters.TelvoTextEncoding = Stored;
    EXPECT_EQ(GetTextEncoding(), Encoding);
  }
  const std::string Text = "A\xC3\xA9\xE2\x82\xAC";  // A, e acute, euro sign
  EXPECT_EQ(EncodeText(Text, TTextEncoding::UTF8), "\xEF\xBB\xBF" + Text);
  EXPECT_EQ(EncodeText(Text, TTextEncoding::UTF8, false), Text);
  EXPECT_EQ(EncodeText(Text, TTextEncoding::ANSI), "A\xE9\x80");
  EXPECT_EQ(EncodeText(Text + "\xF0\x9F\x8E\xA4", TTextEncoding::ASCII), "A???");
  EXPECT_EQ(EncodeText(Text, TTextEncoding::UTF16LE), std::string("\xFF\xFE"
                                                                  "A\0\xE9\0\xAC\x20",
                                                                  8));
  EXPECT_EQ(EncodeText(Text, TTextEncoding::UTF16BE, false), std::string("\0A\0\xE9\x20\xAC", 6));
  EXPECT_EQ(EncodeText("Hi Mom -\xE2\x98\xBA-", TTextEncoding::UTF7), "Hi Mom -+Jjo--");
  EXPECT_EQ(EncodeText("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", TTextEncoding::UTF7), "+ZeVnLIqe-");
  EXPECT_EQ(EncodeText("1+1", TTextEncoding::UTF7), "1+-1");
}

}  // namespace
}  // namespace telvo
