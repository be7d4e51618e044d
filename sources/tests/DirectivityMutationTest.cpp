// Damaged directivity files never crash a reader nor make it allocate without bound: thousands
// of mutated copies of every kind each end in a text for the user or in a balloon (or cabinet)
// that holds together.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "sources/CabinetDrawing.h"
#include "sources/SourceSpectrum.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::Bytes;
using testing::WriteBinaryFile;
using testing::ZeroEQ;

// One kind of file: the name it is written under and its sound copy; Partner files are written
// undamaged beside it (the .spk of a .lob, the face files of a cabinet).
struct TKind {
  std::string What;
  std::string Name;
  Bytes File;
  std::vector<std::pair<std::string, Bytes>> Partners;
  int Rounds;
};

// A balloon that holds together: the grid its resolution gives, finite values in every cell
// and in a few directions between them.
void ExpectSoundSpectrum(const TPointSourceSpectrum& S, const std::string& Context) {
  ASSERT_GT(S.SourceDirAzimuthResolution, 0) << Context;
  ASSERT_EQ(S.SourceAzSteps * S.SourceDirAzimuthResolution, 180) << Context;
  ASSERT_EQ(S.SourceElSteps * S.SourceDirElevationResolution, 90) << Context;
  ASSERT_EQ(S.DirDataArray.size(), static_cast<size_t>(2 * S.SourceAzSteps + 1)) << Context;
  for (const auto& Row : S.DirDataArray) {
    ASSERT_EQ(Row.size(), static_cast<size_t>(2 * S.SourceElSteps + 1)) << Context;
    for (const TSFreqArr& P : Row)
      for (const float V : P) ASSERT_TRUE(std::isfinite(V)) << Context;
  }
  for (const TPt3D& D : {TPt3D(1, 0, 0), TPt3D(-1, 0, 0), TPt3D(0, 0, 1), TPt3D(0.3, -0.4, 0.5)})
    for (const float V : S.Get(D)) ASSERT_TRUE(std::isfinite(V)) << Context;
}

TEST(DirectivityMutation, DamagedFilesGiveATextOrASoundBalloon) {
  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"telvo-dirmut"};

  testing::TTableSpec CF1;
  CF1.FirstBand = 1;
  CF1.LastBand = 8;
  CF1.InfoType = 2;
  CF1.Flags = 0x400;
  CF1.Level = [](int T, int M, int P) { return -0.1f * static_cast<float>(T + M + P); };
  CF1.Sensitivity = [](int T) { return 85.0f + static_cast<float>(T); };
  CF1.Axial = [](int T) { return 80.0f + static_cast<float>(T % 3); };
  testing::TTableSpec CF2 = CF1;
  CF2.CF2 = true;
  CF2.Gaps = true;
  CF2.Version = 2;
  CF2.Flags = 0x2000;
  // A narrow range keeps the rounds quick: the structure is what the damage is meant to hit.
  CF2.FirstBand = 15;
  CF2.LastBand = 17;
  CF2.PhaseBlock = 32 + 320332;

  Bytes Local(4 + 12 * 7 * 32, 0);
  testing::PutI32(Local, 0, 30);
  for (size_t I = 4; I + 4 <= Local.size(); I += 4) testing::PutF32(Local, I, 0.01f * static_cast<float>(I % 97));

  const std::string Shipped = std::string(TELVO_EXAMPLES) + "/DirFiles/";
  std::vector<TKind> Kinds = {
      {"speaker record", "m.So8", testing::ReadBinaryFile(Shipped + "Speaker.So8"), {}, 1500},
      {"talker record", "m.So8", testing::ReadBinaryFile(Shipped + "Talker.So8"), {}, 500},
      {"room-local balloon", "m.LocalSouDir1", Local, {}, 1500},
      {"raw CF1 table", "m.CF1", testing::MakeTable(CF1), {}, 1000},
      {"CF2 table with gaps and phase", "m.SoCF2Tab", testing::MakeTable(CF2), {}, 250},
      {"EASE .lob", "m.lob",
       testing::MakeLob(3, false, [](int K, int M, int P) { return static_cast<int16_t>(K + M - P); }),
       {{"m.spk", testing::MakeSpk(3, [](int) { return 90.0f; })}}, 1500},
      {"EASE version-4 .spk", "m.spk", testing::MakeSpkVersion4([](int K) { return 80.0f + K; }),
       {{"m.lob", testing::MakeLob(21, true, [](int, int, int) { return int16_t{300}; })}}, 400},
  };

  telvo::testing::TByteMutator Mutator(20240611);
  for (const TKind& K : Kinds) {
    std::filesystem::remove_all(Dir.Path());
    std::filesystem::create_directories(Dir.Path());
    for (const auto& [Name, File] : K.Partners) WriteBinaryFile(Dir / Name, File);
    const std::string Main = K.Name == "m.spk" ? Dir / "m.lob" : Dir / K.Name;
    WriteBinaryFile(Dir / K.Name, K.File);
    {
      const TPointSourceSpectrum Sound(Main, 0, ZeroEQ, 10, 20, 30, dsLinear);
      ASSERT_TRUE(Sound.OK) << K.What << ": " << Sound.ErrorString;
      ASSERT_TRUE(Sound.SensitivityDataOK) << K.What;
    }
    int Refused = 0;
    for (int Round = 0; Round < K.Rounds; ++Round) {
      Bytes B = K.File;
      Mutator.MutateSome(B);
      WriteBinaryFile(Dir / K.Name, B);
      const std::string Context = K.What + ", round " + std::to_string(Round);
      const TDirectivityScale Scale = Round % 3 == 0 ? dsLogAbs : dsLinear;
      const TPointSourceSpectrum S(Main, 1, ZeroEQ, 5, -10, 15, Scale);
      if (S.OK) {
        ExpectSoundSpectrum(S, Context);
      } else {
        ++Refused;
        ASSERT_FALSE(S.ErrorString.empty()) << Context;
        ASSERT_TRUE(S.DirDataArray.empty()) << Context;
      }
      if (HasFatalFailure()) return;
    }
    // Something is refused, so the damage reaches what the readers check.
    EXPECT_GT(Refused, 0) << K.What;
  }
  // The readers report through their results; nothing is shown while reading.
  EXPECT_TRUE(Rec->Messages.empty());
}

// Face files of a small cabinet (format 26) and a raw CF1 table with edges and faces.
struct TCabinetSource {
  std::string What;
  std::string Damaged;
  std::vector<std::pair<std::string, Bytes>> Files;
};

Bytes CabinetFaceFile(size_t Records, size_t RecordSize, int16_t Format,
                      const std::function<void(Bytes&, size_t)>& Fill) {
  Bytes B(30 + Records * RecordSize, 0);
  testing::PutI16(B, 18, static_cast<int16_t>(Records - 1));
  testing::PutI16(B, 22, Format);
  for (size_t I = 0; I < Records; ++I) Fill(B, 30 + I * RecordSize);
  return B;
}

TEST(DirectivityMutation, DamagedCabinetsGiveADrawingOrNone) {
  testing::TTempFolder Dir{"telvo-cabmut"};
  const Bytes Fvt = CabinetFaceFile(4, 26, 26, [](Bytes& B, size_t At) {
    testing::PutF32(B, At + 4, static_cast<float>(At % 3));
    testing::PutF32(B, At + 8, -static_cast<float>(At % 5));
    testing::PutF32(B, At + 12, 1);
  });
  Bytes Fed(66, 0);
  testing::PutI16(Fed, 18, 2);
  for (const auto& [A, B] : {std::pair<int16_t, int16_t>{0, -1}, {2, 3}}) {
    const size_t At = Fed.size();
    Fed.resize(At + 2 + 3 + 34, 0);
    testing::PutI16(Fed, At, 3);
    Fed[At + 2] = 'E';
    Fed[At + 3] = '1';
    Fed[At + 4] = '7';
    testing::PutI16(Fed, At + 5 + 10, A);
    testing::PutI16(Fed, At + 5 + 14, B);
  }
  Bytes Ffc(30 + 2 * 110, 0);
  testing::PutI16(Ffc, 18, 2);
  testing::PutI16(Ffc, 22, 110);
  for (size_t K = 0; K < 2; ++K) {
    const int16_t Corners[] = {0, 1, static_cast<int16_t>(K ? -2 : 2), 3, 0};
    testing::PutI16(Ffc, 30 + K * 110 + 94, 4);
    for (size_t J = 0; J < 5; ++J) testing::PutI16(Ffc, 30 + K * 110 + 96 + 2 * J, Corners[J]);
  }
  testing::TTableSpec S;
  S.CabinetKind = 4 | 8 | 1;
  S.Cabinet = {0, -1, -1, 1, 1, 1};
  Bytes Table = testing::MakeTable(S);
  auto I32 = [&](int32_t V) {
    Table.resize(Table.size() + 4);
    testing::PutI32(Table, Table.size() - 4, V);
  };
  auto F32 = [&](float V) {
    Table.resize(Table.size() + 4);
    testing::PutF32(Table, Table.size() - 4, V);
  };
  I32(0);  // k
  I32(0);  // n
  I32(1);  // one edge
  for (const float V : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f}) F32(V);
  I32(5);
  I32(1);    // one face
  I32(255);  // its colour
  I32(3);    // three points
  for (const float V : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) F32(V);
  I32(0);  // no face edges

  const std::vector<TCabinetSource> Sources = {
      {"vertex file", "c.fvt", {{"c.lob", Bytes(4, 0)}, {"c.fvt", Fvt}, {"c.fed", Fed}, {"c.ffc", Ffc}}},
      {"edge file", "c.fed", {{"c.lob", Bytes(4, 0)}, {"c.fvt", Fvt}, {"c.fed", Fed}, {"c.ffc", Ffc}}},
      {"face file", "c.ffc", {{"c.lob", Bytes(4, 0)}, {"c.fvt", Fvt}, {"c.fed", Fed}, {"c.ffc", Ffc}}},
      {"table cabinet", "c.CF1", {{"c.CF1", Table}}},
  };
  telvo::testing::TByteMutator Mutator(777);
  for (const TCabinetSource& Source : Sources) {
    std::filesystem::remove_all(Dir.Path());
    std::filesystem::create_directories(Dir.Path());
    Bytes Original;
    for (const auto& [Name, File] : Source.Files) {
      WriteBinaryFile(Dir / Name, File);
      if (Name == Source.Damaged) Original = File;
    }
    const std::string Main = Dir / Source.Files.front().first;
    TLSP_Drawing Sound;
    ASSERT_TRUE(ReadCabinetDrawing(Main, Sound));
    ASSERT_FALSE(Sound.LSP_Faces.empty()) << Source.What;
    ASSERT_FALSE(Sound.LSP_Edges.empty()) << Source.What;
    for (int Round = 0; Round < 1500; ++Round) {
      Bytes B = Original;
      Mutator.MutateSome(B);
      WriteBinaryFile(Dir / Source.Damaged, B);
      TLSP_Drawing D;
      ASSERT_TRUE(ReadCabinetDrawing(Main, D)) << Source.What << ", round " << Round;
      // Never more than the damaged file can describe.
      size_t Points = D.LSP_Edges.size() + D.LSP_FaceEdges.size();
      for (const TLSP_Face& F : D.LSP_Faces) Points += F.Pts.size();
      ASSERT_LE(Points, 4 * (B.size() + Original.size()) + 100) << Source.What << ", round " << Round;
    }
  }
}

}  // namespace
}  // namespace telvo
