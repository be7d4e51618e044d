/*
 * Converts HRTF text sets into the band-filtered file, the plain file and the diffuse-field wave,
 * and checks these against results computed independently here. TTextSet produces both the text of
 * a set and the values in it, so the expected convolutions, peaks and averages come from the
 * numbers the converter reads. The fixture supplies the temporary folder and the Quit flag that
 * conversions poll. Other tests cover damaged input, cancelling, the effect of the enhancement on
 * measured spectra, and the default sets read back through the reader classes.
 */
#include "auralisation/CreateFilteredHRTF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <numbers>
#include <set>
#include <vector>

#include "audio/WaveObject.h"
#include "auralisation/FilterDesign.h"
#include "auralisation/ReadFilteredHRTF.h"
#include "auralisation/ReadPlainHRTF.h"
#include "auralisation/SphericalHead.h"
#include "core/LittleEndian.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

namespace fs = std::filesystem;

// A text set and the values it holds, response by response.
struct TTextSet {
  bool Symmetry = true;
  // One entry per elevation, from pole to pole. These five directions give 2 * 5 = 10 responses.
  std::vector<int32_t> Azimuths{1, 3, 1};
  int32_t Points = 30;
  // A decaying cosine whose level and phase depend on F, so responses stored in the wrong order
  // would not match.
  std::function<double(int32_t F, int32_t I)> Value = [](int32_t F, int32_t I) {
    return (F + 1) * 0.01 * std::cos(0.7 * I + F) * std::exp(-I / 8.0);
  };

  // Each direction has two responses, one per ear.
  int32_t Responses() const {
    int32_t S = 0;
    for (int32_t N : Azimuths) S += N;
    return 2 * S;
  }
  std::string Keywords() const {
    std::string S = std::string("Symmetry ") + (Symmetry ? "YES" : "NO") +
                    "\r\nSampleRate 44100\r\nPointsPerHRTF " + std::to_string(Points) +
                    "\r\nElevDiv " + std::to_string(Azimuths.size()) + "\r\n";
    for (size_t E = 0; E < Azimuths.size(); ++E)
      S += "Elev" + std::to_string(E + 1) + "AzDiv " + std::to_string(Azimuths[E]) + "\r\n";
    return S + "PointsInHeadPhoneFilter 0\r\n";
  }
  std::string Text() const {
    std::string S = Keywords();
    for (int32_t F = 0; F < Responses(); ++F)
      for (int32_t I = 0; I < Points; ++I) S += std::to_string(Value(F, I)) + "\r\n";
    return S;
  }
  // The values as the file holds them (six decimals).
  double Stored(int32_t F, int32_t I) const { return std::stod(std::to_string(Value(F, I))); }
};

// The set makes the comparison independent of the order in which the directory is listed.
std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> Names;
  for (const auto& E : fs::directory_iterator(Folder)) Names.insert(E.path().filename().string());
  return Names;
}

int32_t I32(const std::vector<uint8_t>& B, size_t Offset) {
  return GetLittleEndian<int32_t>(B.data() + Offset);
}
int16_t I16(const std::vector<uint8_t>& B, size_t Offset) {
  return GetLittleEndian<int16_t>(B.data() + Offset);
}
// The range is half open: the byte at To is not looked at.
bool ZeroBytes(const std::vector<uint8_t>& B, size_t From, size_t To) {
  return std::all_of(B.begin() + static_cast<std::ptrdiff_t>(From),
                     B.begin() + static_cast<std::ptrdiff_t>(To), [](uint8_t X) { return X == 0; });
}

// |DFT| of a signal at bin B of N.
double Magnitude(const std::vector<double>& X, size_t B, size_t N) {
  std::complex<double> S = 0;
  // The sum runs over the samples present only, so an N larger than the signal acts like padding
  // it with zeros.
  for (size_t I = 0; I < X.size(); ++I)
    S += X[I] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(B * I) /
                                    static_cast<double>(N));
  return std::abs(S);
}

// Rounds and limits to 16 bits. With a Factor of 32767 / peak the largest value lands exactly on
// 32767 or -32767.
double Scaled(double V, double Factor) {
  return std::clamp(std::nearbyint(V * Factor), -32768.0, 32767.0);
}

class CreateFilteredHRTFTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& Name, const std::string& Text) {
    WriteTextFile(Folder / Name, Text);
    return Folder / Name;
  }
  THRTFConversion Convert(const std::string& File, bool Enhancement, bool Diffuse = true,
                          float MFactor = 3) {
    // Overlap 100%, ripple 0.5 dB and stop band 40 dB are fixed here; they reappear in the
    // expected name as BOvrLap100%, Apass0,50 and Astop40,00.
    return ConvertHRTFSet(File, 100, Enhancement, 0.5f, 40, Diffuse, MFactor, Quit);
  }
  TTempFolder Folder{"telvo-hrtfconv"};
  // Stays set once a test raises it, so every later conversion in that test is cancelled as well.
  std::atomic<bool> Quit = false;
};

TEST_F(CreateFilteredHRTFTest, SetConvertsIntoFilesWithExactNamesAndHeaders) {
  const TTextSet T;  // 30 points: FFT length 64, responses of 32 samples
  const std::string File = Write("set.ascii_hrtf", T.Text());
  const THRTFConversion C = Convert(File, false);
  ASSERT_TRUE(C.Converted) << C.ErrorText;
  // File names carry the padded length 32, not the 30 points read, and write decimals with a
  // comma.
  const std::string Filtered = "set_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF32.hrtfEx3";
  const std::string Plain = "set_SRate44100_PPrHRTF32.plainhrtf";
  EXPECT_EQ(C.FilteredFile, Folder / Filtered);
  EXPECT_EQ(FilesIn(Folder.Path()),
            (std::set<std::string>{"set.ascii_hrtf", Filtered, Plain, "set_diffuse.wav"}));

  TOctFilters Bands;
  // Made with the same settings as Convert uses, so the filter lengths and coefficients can serve
  // as reference for the file.
  CreateOctaveBandFilters(44100, 100, Bands, 40, 0.5f);
  const int32_t NF = 10, Pu = 32;
  int32_t L = 0;
  // A full convolution of B.size() and Pu samples has B.size() + Pu - 1 samples; a filter of 101
  // taps, for example, would give 132. L is the total over the bands for one response.
  for (const auto& B : Bands) L += static_cast<int32_t>(B.size()) + Pu - 1;

  // The band-filtered file, byte by byte.
  const std::vector<uint8_t> F = ReadBinaryFile(Folder / Filtered);
  // A fixed block of 2116 bytes, three 4-byte azimuth counts, then NF * L samples of two bytes.
  ASSERT_EQ(F.size(), 2116u + 12u + 2u * static_cast<size_t>(NF * L));
  EXPECT_EQ(I32(F, 0), 3);
  EXPECT_EQ(I32(F, 4), NF);
  EXPECT_EQ(I32(F, 8), L);
  int32_t Offset = 0;
  for (size_t K = 0; K < 9; ++K) {
    EXPECT_EQ(I32(F, 12 + 4 * K), static_cast<int32_t>(Bands[K].size()) + Pu - 1) << K;
    // A band starts where the lengths of the bands before it end, so the running sum must be
    // compared before this band's length is added.
    EXPECT_EQ(I32(F, 48 + 4 * K), Offset) << K;
    Offset += I32(F, 12 + 4 * K);
  }
  EXPECT_EQ(I32(F, 84), 44100);
  EXPECT_EQ(GetLittleEndian<float>(F.data() + 88), 0.5f);
  EXPECT_EQ(GetLittleEndian<float>(F.data() + 92), 40.0f);
  EXPECT_EQ(F[96], 100);
  EXPECT_TRUE(ZeroBytes(F, 97, 100));
  EXPECT_EQ(I32(F, 100), Pu);
  EXPECT_EQ(I32(F, 104), NF * L);
  EXPECT_EQ(F[108], 1);
  EXPECT_TRUE(ZeroBytes(F, 109, 2116));  // the alignment, no headphone filter, the spare bytes
  // The azimuth counts 1, 3, 1 follow the fixed block, one per elevation.
  EXPECT_EQ(I32(F, 2116), 1);
  EXPECT_EQ(I32(F, 2120), 3);
  EXPECT_EQ(I32(F, 2124), 1);
  // The bank: each response convolved with each band, scaled to a largest magnitude of 32767.
  std::vector<double> Bank;
  // The order of the loops is the order in the file: response, then band, then sample.
  for (int32_t R = 0; R < NF; ++R)
    for (const auto& B : Bands)
      for (int32_t N = 0; N < static_cast<int32_t>(B.size()) + Pu - 1; ++N) {
        double S = 0;
        // The limits keep both indexes in range. The two padded points add nothing, so the last
        // two samples of each band have an empty sum and stay 0.
        for (int32_t I = std::max(0, N - static_cast<int32_t>(B.size()) + 1);
             I <= std::min(N, T.Points - 1); ++I)
          S += T.Stored(R, I) * B[static_cast<size_t>(N - I)];
        Bank.push_back(S);
      }
  // One peak serves the whole bank, which keeps the level differences between ears, directions and
  // bands.
  double Mb = 0;
  for (double V : Bank) Mb = std::max(Mb, std::fabs(V));
  for (size_t I = 0; I < Bank.size(); ++I)
    ASSERT_NEAR(I16(F, 2128 + 2 * I), Scaled(Bank[I], 32767 / Mb), 1) << I;

  // The plain file: the responses as read (zeros after the 30 read), the average response.
  const std::vector<uint8_t> P = ReadBinaryFile(Folder / Plain);
  // The 10 responses of 32 samples are followed by one average of 32, so 352 samples of two bytes
  // come after 2021 + 12 bytes.
  ASSERT_EQ(P.size(), 2021u + 12u + 2u * (NF * Pu + Pu));
  for (const auto& [Offset, Value] : std::vector<std::pair<size_t, int32_t>>{
           {0, 3}, {4, NF}, {8, 44100}, {12, Pu}, {16, NF * Pu}, {2021, 1}, {2025, 3}, {2029, 1}})
    EXPECT_EQ(I32(P, Offset), Value) << Offset;
  EXPECT_EQ(P[20], 1);
  EXPECT_TRUE(ZeroBytes(P, 21, 2021));
  // Mp sets the scale of the whole plain file. Total, the signed sum of all samples, gives the
  // level of the average response further down.
  double Mp = 0, Total = 0;
  for (int32_t R = 0; R < NF; ++R)
    for (int32_t I = 0; I < T.Points; ++I) {
      Mp = std::max(Mp, std::fabs(T.Stored(R, I)));
      Total += T.Stored(R, I);
    }
  for (int32_t R = 0; R < NF; ++R)
    for (int32_t I = 0; I < Pu; ++I)
      EXPECT_EQ(I16(P, 2033 + 2 * static_cast<size_t>(R * Pu + I)),
                I < T.Points ? Scaled(T.Stored(R, I), 32767 / Mp) : 0);

  // The diffuse-field wave: mono float at the set's rate, 64 samples of the minimum-phase response
  // whose magnitude is the set's weighted root-mean-square magnitude, peak 1.
  TWAveObject W(Folder / "set_diffuse.wav", TWAveObject::fmOpenRead);
  ASSERT_TRUE(W.ReadHeader());
  EXPECT_EQ(W.NChannels(), 1);
  EXPECT_EQ(W.SampleRate(), 44100);
  EXPECT_EQ(W.TelvoWaveFormat(), wav32IEEEfloat);
  ASSERT_EQ(W.NSamples(), 64);
  std::vector<double> D;
  TOneSamplePerchannel S{};
  for (int I = 0; I < 64; ++I) {
    W.ReadSample(S);
    D.push_back(S[0]);
  }
  double Peak = 0;
  for (double V : D) Peak = std::max(Peak, std::fabs(V));
  EXPECT_NEAR(Peak, 1, 1e-6);
  // Maps a response to its elevation: two at each pole and 2 * 3 on the middle ring.
  const std::vector<int32_t> Elevation{0, 0, 1, 1, 1, 1, 1, 1, 2, 2};
  // Cosine of elevation divided by the azimuths on that ring. At a pole the cosine would be 0, so
  // the angle is moved inwards by a quarter of the 90 degree step, pi / 8, giving about 0.38; the
  // middle ring gets cos(0) / 3.
  const double Weight[3] = {std::cos(-std::numbers::pi / 2 + std::numbers::pi / 8), 1.0 / 3,
                            std::cos(-std::numbers::pi / 2 + std::numbers::pi / 8)};
  // A real signal of 64 samples is fully described by bins 0 to 32.
  std::vector<double> Rms(33);
  for (size_t B = 0; B < Rms.size(); ++B) {
    for (int32_t R = 0; R < NF; ++R) {
      std::vector<double> H;
      for (int32_t I = 0; I < T.Points; ++I) H.push_back(T.Stored(R, I));
      Rms[B] += Weight[Elevation[static_cast<size_t>(R)]] * std::pow(Magnitude(H, B, 64), 2);
    }
    Rms[B] = std::sqrt(Rms[B] / NF);
  }
  // The wave is normalised to peak 1, so only its shape can be compared. Bin 5 supplies the common
  // factor that the other bins must share, which also cancels any constant in Rms.
  const double Ratio = Magnitude(D, 5, 64) / Rms[5];
  for (size_t B = 0; B < Rms.size(); ++B)
    EXPECT_NEAR(Magnitude(D, B, 64) / Rms[B], Ratio, 1e-3 * Ratio) << B;
  // Its first 32 samples, times the set's level, are the plain file's average response.
  const double K = std::fabs(Total) / Pu;
  for (int32_t I = 0; I < Pu; ++I)
    EXPECT_NEAR(I16(P, 2033 + 2 * static_cast<size_t>(NF * Pu + I)), Scaled(D[I] * K, 32767 / Mp),
                1);
}

TEST_F(CreateFilteredHRTFTest, ShortResponsesAreKeptAsTheyAre) {
  // Up to 23 points: no FFT, so no diffuse-field wave and no enhancement; the average response
  // is the sum response times the level. The names still tell the settings asked for.
  TTextSet T;
  // Nothing is padded at this length, so the names and the file say 4 points, not a larger size.
  T.Points = 4;
  // With the diffuse-field flag false the factor 2.5 appears as "_M2,5A"; with it true the name
  // has no "A", as the default set shows.
  const THRTFConversion C = Convert(Write("short.ascii_hrtf", T.Text()), true, false, 2.5f);
  ASSERT_TRUE(C.Converted) << C.ErrorText;
  EXPECT_EQ(C.DiffuseFile, "");
  EXPECT_EQ(fs::path(C.PlainFile).filename(), "short_M2,5A_SRate44100_PPrHRTF4.plainhrtf");
  // The input, the filtered file and the plain file, without a diffuse-field wave.
  EXPECT_EQ(FilesIn(Folder.Path()).size(), 3u);
  const std::vector<uint8_t> P = ReadBinaryFile(C.PlainFile);
  ASSERT_EQ(P.size(), 2021u + 12u + 2u * (10 * 4 + 4));
  double Mp = 0, Total = 0;
  std::vector<double> Sum(4);
  for (int32_t R = 0; R < 10; ++R)
    for (int32_t I = 0; I < 4; ++I) {
      Mp = std::max(Mp, std::fabs(T.Stored(R, I)));
      Sum[static_cast<size_t>(I)] += T.Stored(R, I);
      Total += T.Stored(R, I);
    }
  for (int32_t R = 0; R < 10; ++R)
    for (int32_t I = 0; I < 4; ++I)
      EXPECT_EQ(I16(P, 2033 + 2 * static_cast<size_t>(R * 4 + I)),
                Scaled(T.Stored(R, I), 32767 / Mp));
  // The average starts after 10 * 4 samples of two bytes, hence the 80. Its values are Sum *
  // |Total| / 4 on the same scale as the responses.
  for (int32_t I = 0; I < 4; ++I)
    EXPECT_NEAR(I16(P, 2033 + 80 + 2 * static_cast<size_t>(I)),
                Scaled(Sum[static_cast<size_t>(I)] * std::fabs(Total) / 4, 32767 / Mp), 1);
}

TEST_F(CreateFilteredHRTFTest, DamagedSetsAreShownAndWriteNothing) {
  TMessageRecorder::Scope Rec;
  std::vector<std::vector<std::string>> Started;
  // Replaces the process-wide launcher, so no editor opens and the command lines are collected.
  // The lambda refers to the local Started, so the previous launcher must be put back before the
  // test ends.
  const TProgramLauncher Previous = SetEditorLauncher([&](const std::vector<std::string>& Argv) {
    Started.push_back(Argv);
    return true;
  });
  const TTextSet T;
  const std::string Keys = T.Keywords();
  std::string Values;
  // 300 values are exactly what the keywords ask for: 10 responses of 30 points.
  for (int I = 0; I < 300; ++I) Values += "0.5\r\n";
  std::string Zeros;
  for (int I = 0; I < 300; ++I) Zeros += "0.0\r\n";
  struct TCase {
    std::string Text;
    int32_t Line;
    std::string Message;
  };
  const TCase Cases[] = {
      {"Symmetry BOTH\r\n", 1, "Unable to read Symmetry (Only allowed value are YES or NO!)."},
      {"Symmetry YES\r\nSampleRate 44100\r\nPointsPerHRTF 30\r\nElevDiv 1\r\n", 4,
       "A set with one elevation only (ElevDiv = 1) cannot be converted."},
      {Keys + Zeros, 308, "All values of the set are zero; it cannot be scaled."},
      // Value 101 is point 11 of channel 1 of azimuth 0 at elevation 1 (the second, at 90
      // degrees from the first); two empty lines before it.
      {Keys + "\r\n" + Values.substr(0, 100 * 5) + "\r\n0.5x\r\n" + Values, 111,
       "Unable to read filter value. 101\r\n  Channel 1 (0 is left channel and 1 means right "
       "channel)\r\n  Azimuth 0.00\xC2\xB0\r\n  Elevation angle:90.00\xC2\xB0\r\n  Number of the "
       "point that could not be read in this filter: 11/30"},
      {Keys + Values.substr(0, 299 * 5), 307, ""},  // ends one value early
  };
  for (const TCase& C : Cases) {
    Rec->Messages.clear();
    Started.clear();
    // The same name is rewritten for each case, so the folder must hold exactly one file
    // afterwards.
    const std::string File = Write("bad.ascii_hrtf", C.Text);
    EXPECT_FALSE(CreateFilteredHRTF(File, 100, true, 0.5f, 40, true, 3, Quit));
    ASSERT_FALSE(Rec->Messages.empty());
    const std::string Shown =
        "Error in " + File + " file at line " + std::to_string(C.Line) + ".\n\r" + C.Message;
    // Only the start is compared, because the message may go on; the last case expects no more
    // than the file and line.
    EXPECT_EQ(Rec->Messages[0].Msg.substr(0, Shown.size()), Shown);
    EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
    // Offered in the editor at the line.
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0][1], File);
    EXPECT_EQ(Started[0][2], std::to_string(C.Line));
    EXPECT_EQ(FilesIn(Folder.Path()), std::set<std::string>{"bad.ascii_hrtf"}) << C.Line;
  }
  // The set with empty lines lists them in a second message.
  Rec->Messages.clear();
  CreateFilteredHRTF(Write("bad.ascii_hrtf", Cases[3].Text), 100, true, 0.5f, 40, true, 3, Quit);
  ASSERT_EQ(Rec->Messages.size(), 2u);
  EXPECT_EQ(Rec->Messages[1].Msg, "The following lines were empty:\r\n9, 110, ");
  EXPECT_EQ(Rec->Messages[1].DlgType, TMsgDlgType::mtInformation);

  // Settings the filters cannot be made with, and a set that is not there: a plain error.
  const std::string Good = Write("bad.ascii_hrtf", T.Text());
  for (const auto& [Overlap, Ripple, Message] :
       {std::tuple<uint8_t, float, std::string>{0, 0.5f,
                                                "The overlap of the octave bands must "
                                                "be at least 1%."},
        std::tuple<uint8_t, float, std::string>{
            100, 0.0f, "The pass-band ripple of the octave filters must be greater than 0 dB."}}) {
    Rec->Messages.clear();
    EXPECT_FALSE(CreateFilteredHRTF(Good, Overlap, false, Ripple, 40, true, 3, Quit));
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg, Message);
  }
  Rec->Messages.clear();
  EXPECT_FALSE(CreateFilteredHRTF(Folder / "none.ascii_hrtf", 100, false, 0.5f, 40, true, 3, Quit));
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("none.ascii_hrtf"), std::string::npos);
  EXPECT_EQ(FilesIn(Folder.Path()), std::set<std::string>{"bad.ascii_hrtf"});
  SetEditorLauncher(Previous);
}

TEST_F(CreateFilteredHRTFTest, QuitDuringBandFilteringLeavesNoSetFiles) {
  const TTextSet T;
  const std::string File = Write("set.ascii_hrtf", T.Text());
  // A set file of an earlier run stays as it was.
  const std::string Earlier = Folder / "set_SRate44100_PPrHRTF32.plainhrtf";
  WriteTextFile(Earlier, "earlier");
  int Responses = 0;
  // The callback's Done counts the responses finished before the call: 0, 1, 2. Quit is raised
  // during the third call, and the final count of 3 shows that no fourth call follows.
  const THRTFConversion C =
      ConvertHRTFSet(File, 100, false, 0.5f, 40, true, 3, Quit, [&](int32_t Done, int32_t Total) {
        EXPECT_EQ(Done, Responses);
        EXPECT_GT(Total, 3);
        if (++Responses == 3) Quit = true;
      });
  EXPECT_TRUE(C.Cancelled);
  EXPECT_FALSE(C.Converted);
  // Cancelling is reported through Cancelled alone; an error text would make it look like a failed
  // conversion.
  EXPECT_EQ(C.ErrorText, "");
  EXPECT_EQ(Responses, 3);
  // The diffuse-field wave is kept after the cancel, while no filtered file appears.
  EXPECT_EQ(FilesIn(Folder.Path()), (std::set<std::string>{"set.ascii_hrtf", "set_diffuse.wav",
                                                           fs::path(Earlier).filename()}));
  EXPECT_EQ(ReadTextFile(Earlier), "earlier");
  // Shown nothing: the user asked for it.
  TMessageRecorder::Scope Rec;
  // Quit is still true from the callback, so this run is cancelled too.
  EXPECT_FALSE(CreateFilteredHRTF(File, 100, false, 0.5f, 40, true, 3, Quit));
  EXPECT_TRUE(Rec->Messages.empty());
}

// Spectra in dB of every response of a plain set, 0.5 to 9 kHz, each without its mean level.
std::vector<std::vector<double>> ShapesInDb(const TReadPlainHRTF& R) {
  const int32_t P = R.UnfilteredBankInfo.PointsPerInputHRTFUsed;
  std::vector<std::vector<double>> Shapes;
  for (int32_t F = 0; F < R.UnfilteredBankInfo.NumbFilters; ++F) {
    const std::vector<double> H(R.FilterBank.begin() + F * P, R.FilterBank.begin() + (F + 1) * P);
    std::vector<double> Db;
    // At 44100 Hz a bin of 512 is about 86 Hz wide, so bins 6 to 104 span roughly 517 to 8958 Hz.
    // The values still contain each response's level, which DiffuseFieldAndCues needs for its
    // power sum before it calls RemoveMean.
    for (size_t B = 6; B < 105; ++B) Db.push_back(20 * std::log10(Magnitude(H, B, 512)));
    Shapes.push_back(Db);
  }
  return Shapes;
}

// Subtracting a constant in dB equals dividing the spectrum by a gain, so only the shape remains.
void RemoveMean(std::vector<double>& Db) {
  double Mean = 0;
  for (double V : Db) Mean += V / static_cast<double>(Db.size());
  for (double& V : Db) V -= Mean;
}

// Both spectra must have the same, non-zero number of bins; A decides how many are read.
double RmsDifference(const std::vector<double>& A, const std::vector<double>& B) {
  double S = 0;
  for (size_t I = 0; I < A.size(); ++I) S += (A[I] - B[I]) * (A[I] - B[I]);
  return std::sqrt(S / static_cast<double>(A.size()));
}

// The shape of the set's diffuse field (weighted power over all directions) and the strength of
// its cues: how far, on average, each response's shape lies from it.
void DiffuseFieldAndCues(const std::string& PlainFile, std::vector<double>& Diffuse, double& Cues) {
  std::string Error;
  const auto R = TReadPlainHRTF::Create(PlainFile, Error);
  // ASSERT macros return without a value, so the function is void and gives its results through
  // references.
  ASSERT_TRUE(R) << Error;
  std::vector<std::vector<double>> Shapes = ShapesInDb(*R);
  const int32_t ER = R->UnfilteredBankInfo.ElevationResolution;
  Diffuse.assign(Shapes[0].size(), 0.0);
  size_t F = 0;
  for (int32_t E = 0; E < ER; ++E) {
    const bool Pole = E == 0 || E == ER - 1;
    const int32_t N = R->AzimuthResolution[static_cast<size_t>(E)];
    // The same weights as in the first test: cosine of elevation shared among the N azimuths, with
    // the poles a quarter step inwards so that they do not vanish. Both poles may use 0.25 because
    // the cosine is symmetric. At least two elevations are needed, or the division by ER - 1
    // fails.
    const double W =
        std::cos(-std::numbers::pi / 2 + std::numbers::pi * (Pole ? 0.25 : E) / (ER - 1)) / N;
    for (int32_t K = 0; K < 2 * N; ++K, ++F)
      for (size_t B = 0; B < Diffuse.size(); ++B)
        Diffuse[B] += W * std::pow(10.0, Shapes[F][B] / 10);
  }
  for (double& V : Diffuse) V = 10 * std::log10(V);
  RemoveMean(Diffuse);
  Cues = 0;
  for (std::vector<double>& S : Shapes) {
    // Only now, after the power sum has used the levels, is each response reduced to its shape.
    RemoveMean(S);
    Cues += RmsDifference(S, Diffuse) / static_cast<double>(Shapes.size());
  }
}

TEST_F(CreateFilteredHRTFTest, EnhancementSharpensTheCuesAndKeepsTheDiffuseField) {
  const std::string File = Folder / "head.ascii_hrtf";
  ASSERT_EQ(WriteSphericalHeadSet(File, TSphericalHead{}, 30), "");
  std::vector<double> Diffuse0, Diffuse;
  double Cues0 = 0, Cues = 0;
  // The set converted without enhancement is the reference for all ratios and changes below.
  DiffuseFieldAndCues(Convert(File, false).PlainFile, Diffuse0, Cues0);
  struct TCase {
    bool DiffuseField;
    float MFactor;
    double MinCues, MaxCues;      // relative to the set's own
    double MinChange, MaxChange;  // of the diffuse field, dB
  };
  // A larger factor must give stronger cues. With the diffuse-field flag the average spectrum may
  // move by at most 0.2 or 0.3 dB; without it the same factor must move it by 0.5 to 2 dB.
  for (const TCase C : {TCase{true, 1, 1.3, 2.0, 0, 0.2}, TCase{true, 3, 2.5, 4, 0, 0.3},
                        TCase{false, 3, 2.5, 4, 0.5, 2}}) {
    const THRTFConversion R = Convert(File, true, C.DiffuseField, C.MFactor);
    ASSERT_TRUE(R.Converted) << R.ErrorText;
    DiffuseFieldAndCues(R.PlainFile, Diffuse, Cues);
    EXPECT_GT(Cues / Cues0, C.MinCues) << C.MFactor << C.DiffuseField;
    EXPECT_LT(Cues / Cues0, C.MaxCues) << C.MFactor << C.DiffuseField;
    const double Change = RmsDifference(Diffuse, Diffuse0);
    EXPECT_GT(Change, C.MinChange) << C.MFactor << C.DiffuseField;
    EXPECT_LT(Change, C.MaxChange) << C.MFactor << C.DiffuseField;
  }
  EXPECT_EQ(fs::path(Convert(File, true, false, 3).PlainFile).filename(),
            "head_M3,0A_SRate44100_PPrHRTF256.plainhrtf");
}

TEST_F(CreateFilteredHRTFTest, DefaultSetsConvertAndReadBack) {
  ASSERT_EQ(WriteDefaultHRTFSets(Folder.Path()), "");
  // As the first start converts them.
  const THRTFConversion C =
      ConvertHRTFSet(Folder / DefaultHRTFSet10, 100, true, 0.5f, 40, true, 3, Quit);
  ASSERT_TRUE(C.Converted) << C.ErrorText;
  EXPECT_EQ(
      fs::path(C.FilteredFile).filename(),
      "Subject_021Res10deg_M3,0_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF256.hrtfEx3");
  EXPECT_EQ(fs::path(C.DiffuseFile).filename(), "Subject_021Res10deg_diffuse.wav");
  // Enhancement is off, so the factor 0 leaves no mark in the name. This set has one point per
  // response.
  const THRTFConversion U =
      ConvertHRTFSet(Folder / UnityHRTFSet, 100, false, 0.5f, 40, false, 0, Quit);
  ASSERT_TRUE(U.Converted) << U.ErrorText;
  EXPECT_EQ(fs::path(U.FilteredFile).filename(),
            "unity_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF1.hrtfEx3");

  std::string Error;
  const auto Filtered = TReadFilteredHRTF::Create(C.FilteredFile, Error);
  ASSERT_TRUE(Filtered) << Error;
  EXPECT_EQ(Filtered->FilterBankInfo.ElevationResolution, 19);
  // One azimuth at each pole and 19 on each of the 17 elevations between, for two ears: 650
  // responses.
  EXPECT_EQ(Filtered->FilterBankInfo.NumbFilters, 2 * (17 * 19 + 2));
  EXPECT_EQ(Filtered->FilterBankInfo.PointsPerInputHRTFUsed, 256);
  EXPECT_TRUE(Filtered->FilterBankInfo.Symmetry);
  auto Plain = TReadPlainHRTF::Create(C.PlainFile, Error);
  ASSERT_TRUE(Plain) << Error;
  // A source on the listener's right (azimuth -90 degrees, counted towards the left) reaches
  // the right ear first and louder; on the left, the other way round.
  for (const float Azimuth :
       {-static_cast<float>(std::numbers::pi) / 2, static_cast<float>(std::numbers::pi) / 2}) {
    // Selects the direction and updates the two start indexes that are read below, so it has to
    // come first.
    Plain->SetFilterIndexes(Azimuth, 0);
    const auto Ear = [&](int32_t Start) {
      return std::vector<double>(Plain->FilterBank.begin() + Start,
                                 Plain->FilterBank.begin() + Start + 256);
    };
    const std::vector<double> Near = Ear(Azimuth < 0 ? Plain->FilterStartIndexRightEar
                                                     : Plain->FilterStartIndexLeftEar),
                              Far = Ear(Azimuth < 0 ? Plain->FilterStartIndexLeftEar
                                                    : Plain->FilterStartIndexRightEar);
    double NearHigh = 0, FarHigh = 0;
    // Far above the bass, where the head shadows the far ear clearly; a bin of 256 is about 172 Hz
    // wide here.
    for (size_t B = 24; B < 94; ++B) {  // 4 to 16 kHz
      NearHigh += std::pow(Magnitude(Near, B, 256), 2);
      FarHigh += std::pow(Magnitude(Far, B, 256), 2);
    }
    EXPECT_GT(10 * std::log10(NearHigh / FarHigh), 5) << Azimuth;
    // The position of the largest magnitude stands for the arrival time, so a smaller index means
    // the sound comes earlier.
    const auto Peak = [](const std::vector<double>& H) {
      return std::max_element(H.begin(), H.end(),
                              [](double A, double B) { return std::fabs(A) < std::fabs(B); }) -
             H.begin();
    };
    EXPECT_LT(Peak(Near), Peak(Far)) << Azimuth;
  }
}

}  // namespace
