// Damaged and hostile meshes and drawings: PLY counts that the file cannot hold, arc angles far
// beyond one turn, corners that are no numbers; and mutated copies of PLY files and of drawings
// full of arcs, each read in a child process with a bound on its memory and its time.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cadreader/PlyLayout.h"
#include "cadreader/ReadDxf.h"
#include "cadreader/tests/DxfFixture.h"
#include "cadreader/tests/MeshFixture.h"
#include "core/MessageDlg.h"
#include "testsupport/BoundedRun.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::cadreader;
using namespace telvo::testing;

namespace {

class HostileInputTest : public ::testing::Test {
 protected:
  // The whole import of Bytes written as Name; the geometry file's text, empty when none.
  std::string ImportBytes(const std::string& Bytes, const std::string& Name) {
    WriteBinaryFile(Dir / Name, std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
    Options.DxfFileName = Dir / Name;
    Options.SurFileName = Dir / "Out.Par";
    std::filesystem::remove(Options.SurFileName);
    Canceled = 0;
    Finished = 0;
    Rec->Messages.clear();
    TImportEvents E;
    E.AskForUnits = [this](const std::string&, int32_t, int32_t) {
      return KeepUnits ? UnitsKeep : UnitsUnanswerable;
    };
    E.WarnGeometryDimensions = [](const std::string&, int32_t) { return 1; };
    RunImport(Options, &Canceled, E, [this] { ++Finished; });
    return std::filesystem::exists(Options.SurFileName) ? ReadTextFile(Options.SurFileName) : "";
  }
  // A refused import: no file, the cancel flag, the end reported, one message holding Part.
  void ExpectRefused(const std::string& Bytes, const std::string& Name, const std::string& Part,
                     const std::string& What) {
    EXPECT_TRUE(ImportBytes(Bytes, Name).empty()) << What;
    EXPECT_EQ(Canceled, 1) << What;
    EXPECT_EQ(Finished, 1) << What;
    const std::vector<std::string> Texts = Rec->Texts();
    ASSERT_FALSE(Texts.empty()) << What;
    EXPECT_NE(Texts.back().find(Part), std::string::npos) << What << ": " << Texts.back();
  }

  // Each case's bytes imported as a PLY file in a child with bounds (1 GB, 20 s): refused, with
  // one message that holds the case's Message.
  template <class TCases>
  void ExpectPlyFilesRefusedWithinBounds(const TCases& Cases) {
    const TBoundedOutcome Outcome = RunBounded(
        [&](const TBoundedNote& Note) -> std::string {
          for (const auto& C : Cases) {
            Note(C.What);
            const std::string Par = ImportBytes(C.Bytes, "D.ply");
            const std::vector<std::string> Texts = Rec->Texts();
            if (!Par.empty() || Canceled != 1 || Finished != 1 || Texts.size() != 1 ||
                Texts[0].find(C.Message) == std::string::npos)
              return std::string(C.What) + ": " + (Par.empty() ? "no file" : "a file") + ", " +
                     (Texts.empty() ? "no message" : "message \"" + Texts.back() + "\"");
          }
          return {};
        },
        size_t{1} << 30, 20);
    EXPECT_TRUE(Outcome.Ok()) << Outcome.Failure;
  }

  TTempFolder Dir{"telvo-hostile"};
  TMessageRecorder::Scope Rec;
  TImportOptions Options;
  uint8_t Canceled = 0;
  int Finished = 0;
  bool KeepUnits = false;
};

// Surface areas of a written room, summed, and its volume.
struct TAreaAndVolume {
  double Area = 0, Volume = 0;
  size_t Surfaces = 0;
};
TAreaAndVolume AreaAndVolume(const std::string& Par) {
  const TParRoom R = ParseParRoom(Par);
  TAreaAndVolume A;
  for (const auto& S : R.Surfs) A.Area += S.Area;
  A.Volume = R.Volume;
  A.Surfaces = R.Surfs.size();
  return A;
}

void PutScalar(std::string& B, uint64_t Raw, int Size, bool BigEndian) {
  for (int K = 0; K < Size; ++K) {
    const int Shift = 8 * (BigEndian ? Size - 1 - K : K);
    B.push_back(static_cast<char>((Raw >> Shift) & 0xFF));
  }
}
void PutFloat(std::string& B, float F, bool BigEndian) {
  uint32_t Raw = 0;
  std::memcpy(&Raw, &F, 4);
  PutScalar(B, Raw, 4, BigEndian);
}

// A binary PLY file of the triangles: float vertices, faces as lists of CountType counts
// (CountSize bytes) and 4-byte IndexType indices.
std::string BinaryPly(const std::vector<TMeshTri>& T, bool BigEndian,
                      const std::string& CountType = "uchar", int CountSize = 1,
                      const std::string& IndexType = "int") {
  std::string B = "ply\nformat " + std::string(BigEndian ? "binary_big_endian" : "binary_little_endian") +
                  " 1.0\ncomment made by the tests\nelement vertex " + std::to_string(3 * T.size()) +
                  "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                  std::to_string(T.size()) + "\nproperty list " + CountType + " " + IndexType +
                  " vertex_indices\nend_header\n";
  for (const TMeshTri& M : T)
    for (const TDxfPt3D& P : M.P)
      for (double C : {P.x, P.y, P.z}) PutFloat(B, static_cast<float>(C), BigEndian);
  for (size_t I = 0; I < T.size(); ++I) {
    PutScalar(B, 3, CountSize, BigEndian);
    for (size_t K = 0; K < 3; ++K) PutScalar(B, 3 * I + K, 4, BigEndian);
  }
  return B;
}

std::string Replaced(std::string S, const std::string& From, const std::string& To) {
  const size_t At = S.find(From);
  if (At != std::string::npos) S.replace(At, From.size(), To);
  return S;
}

// The L-shaped room: 103 m² of surfaces around 60 m³.
void ExpectTheLRoom(const std::string& Par, const std::string& What) {
  ASSERT_FALSE(Par.empty()) << What;
  const TAreaAndVolume A = AreaAndVolume(Par);
  EXPECT_NEAR(A.Area, 24 + 24 + 55, 1e-3) << What;
  EXPECT_NEAR(A.Volume, 60, 1e-3) << What;
}

// Every corner line of a written room holds three finite numbers.
bool CornersAreNumbers(const std::string& Par) {
  std::istringstream In(Par);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.rfind("Pt\t", 0) != 0) continue;
    std::istringstream Words(Line);
    std::string Word;
    Words >> Word >> Word;  // "Pt" and the number
    for (int K = 0; K < 3; ++K) {
      if (!(Words >> Word)) return false;
      char* End = nullptr;
      const double V = std::strtod(Word.c_str(), &End);
      if (*End != '\0' || !std::isfinite(V)) return false;
    }
  }
  return true;
}

}  // namespace

// ---- PLY meshes ----

TEST_F(HostileInputTest, PlyRoomsOfEveryLayoutStillImport) {
  Options.AddSurfaces = true;
  const std::vector<TMeshTri> L = LShapedRoom();
  std::string Crlf;
  for (char C : PlyText(L)) Crlf += C == '\n' ? std::string("\r\n") : std::string(1, C);
  Crlf.resize(Crlf.size() - 2);  // the last value ends the file
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"ASCII", PlyText(L)},
      {"ASCII with CR LF and no line end at the end", Crlf},
      {"binary little-endian", BinaryPly(L, false)},
      {"binary big-endian", BinaryPly(L, true)},
      {"binary with 4-byte counts and unsigned indices", BinaryPly(L, false, "uint", 4, "uint")},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(PlyLayoutProblem(C.Bytes), "") << C.What;
    ExpectTheLRoom(ImportBytes(C.Bytes, "L.ply"), C.What);
  }
}

TEST_F(HostileInputTest, PlyCountsBeyondTheFileAreRefusedBeforeReading) {
  const std::vector<TMeshTri> Box1 = Box(4, 3, 2.5);
  const std::string Ascii = PlyText(Box1);  // 36 vertices, 12 faces
  std::string ManyElements = "ply\nformat ascii 1.0\n";
  for (int K = 0; K < 262; ++K) ManyElements += "element e" + std::to_string(K) + " 100000000\n";
  ManyElements += "end_header\n";
  std::string LongBinaryList = BinaryPly(Box1, false, "int", 4);
  // The first face's count, right after the vertices.
  const size_t FirstFace = LongBinaryList.find("end_header\n") + 11 + 36 * 12;
  LongBinaryList.replace(FirstFace, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  std::string Cut = BinaryPly(Box1, true);
  Cut.resize(Cut.size() - 5);
  const struct {
    const char* What;
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {"10^8 vertices in a small file", Replaced(Ascii, "element vertex 36", "element vertex 100000000"),
       "the header announces 100000000 vertex elements, more than the "},
      {"10^9 vertices", Replaced(Ascii, "element vertex 36", "element vertex 1000000000"),
       "the header announces 1000000000 vertex elements"},
      {"a count beyond 32 bits", Replaced(Ascii, "element face 12", "element face 4294967296"),
       "damaged PLY header"},
      {"a count that is no number", Replaced(Ascii, "element face 12", "element face 1e9"),
       "damaged PLY header"},
      {"262 element lines", ManyElements, "the header announces 100000000 e0 elements"},
      {"one face too many", Replaced(Ascii, "element face 12", "element face 13"),
       "the file ends before its 13 face elements"},
      {"a list of 2^32 - 1 indices", Replaced(Ascii, "\n3 0 1 2\n", "\n4294967295 0 1 2\n"),
       "a list of 4294967295 values in a face element is longer than its line"},
      {"a list of -1 indices", Replaced(Ascii, "\n3 0 1 2\n", "\n-1 0 1 2\n"),
       "a list of 4294967295 values"},
      {"a binary list of 2^32 - 1 indices", LongBinaryList, "a list of 4294967295 values"},
      {"a binary file cut short", Cut, "in a face element is longer than the rest of the file"},
      {"a property of no known type", Replaced(Ascii, "property float y", "property floot y"),
       "damaged PLY header"},
      {"a header without its end", Replaced(Ascii, "end_header", "end_heater"), "damaged PLY header"},
  };
  // Read in a child with bounds: before the check, such files took the mesh library up to
  // 12 GB and a minute.
  ExpectPlyFilesRefusedWithinBounds(Cases);
}

// Forms that the check once read otherwise than the mesh library, which reads one element to a
// line, takes the magic word in any case and splits header words at blanks and tabs only: the
// library then sized a list by a count nobody checked (1.6 and 32 GB from files of 150 bytes) or
// looped for ever at the end of the file. Read in a child with bounds, as the mutation test reads.
TEST_F(HostileInputTest, PlyFormsTheLibraryReadsOtherwiseAreRefusedOrChecked) {
  const std::string Head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                           "property float z\n";
  const std::string Face = "element face 1\nproperty list int int vertex_indices\nend_header\n";
  const std::string Ascii = PlyText(Box(4, 3, 2.5));  // 36 vertices, 12 faces
  const struct {
    const char* What;
    std::string Bytes;
    std::string Message;
  } Cases[] = {
      {"a vertex line with an extra value", Head + Face + "0 0 0\n1 0 0\n0 1 0 3\n200000000 0 1 2\n",
       "a line of a vertex element holds more values than the header gives it"},
      {"an element without properties", Head + "element dummy 1\n" + Face + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n-1 0\n",
       "a line of a dummy element holds more values than the header gives it"},
      {"a vertex spread over two lines", Head + Face + "0 0\n0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "a line of a vertex element holds fewer values than the header gives it"},
      {"a first line Ply and a face too many", Replaced(Replaced(Ascii, "ply\n", "Ply\n"), "face 12", "face 13"),
       "the file ends before its 13 face elements"},
      {"a blank first line", "\n" + Replaced(Ascii, "face 12", "face 13"), "damaged PLY header"},
      {"end_header followed by a vertical tab", Replaced(Ascii, "end_header\n", "end_header\v\n"),
       "damaged PLY header"},
      {"a line joined to the next by a backslash", Replaced(Ascii, "\n3 0 1 2\n", "\n3 0 1 2\\\n"),
       "a line of a face element holds characters that are no values"},
  };
  ExpectPlyFilesRefusedWithinBounds(Cases);
  // Its own magic word in another case is still a room.
  Options.AddSurfaces = true;
  ExpectTheLRoom(ImportBytes(Replaced(PlyText(LShapedRoom()), "ply\n", "Ply\n"), "L.ply"), "Ply");
}

// ---- DXF arcs and the geometry file ----

TEST_F(HostileInputTest, ArcAnglesBeyondOneTurnGiveTheArcWithinOne) {
  Options.AddSurfaces = true;
  auto Walls = [this](double A1, double A2) {
    TDxfWriter W;
    W.T = BoxOfFaces(4, 3, 2.5);
    W.Arc({2, 1.5, 0}, 1, A1, A2, 2.5);
    return ImportBytes(DxfDrawing(W.T), "Arc.dxf");
  };
  const struct {
    const char* What;
    double A1, A2;
    double SameAsA1, SameAsA2;
  } Cases[] = {
      {"whole turns added", 720, 450, 0, 90},
      {"negative angles", -270, -180, 90, 180},
      {"an end angle of 1e308", 0, 1e308, 0, std::fmod(1e308, 360.0)},
      {"angles of -1e308 and 1e308", -1e308, 1e308, 360 + std::fmod(-1e308, 360.0),
       std::fmod(1e308, 360.0)},
      {"an end of 1e20 degrees", 30, 1e20, 30, std::fmod(1e20, 360.0)},
  };
  for (const auto& C : Cases) {
    const std::string Par = Walls(C.A1, C.A2);
    ASSERT_FALSE(Par.empty()) << C.What;
    EXPECT_TRUE(CornersAreNumbers(Par)) << C.What;
    const TAreaAndVolume Got = AreaAndVolume(Par);
    const TAreaAndVolume Want = AreaAndVolume(Walls(C.SameAsA1, C.SameAsA2));
    EXPECT_EQ(Got.Surfaces, Want.Surfaces) << C.What;
    EXPECT_NEAR(Got.Area, Want.Area, 1e-6) << C.What;
  }
  // The arc of 1e308 degrees: 1e308 mod 360 is known exactly; its walls are 2.5 m high on a
  // radius of 1 m, their area near the arc's length times the height.
  const double Sweep = std::fmod(1e308, 360.0) * std::numbers::pi / 180;
  const double BoxArea = 2 * (12 + 10 + 7.5);
  EXPECT_NEAR(AreaAndVolume(Walls(0, 1e308)).Area - BoxArea, Sweep * 2.5, 0.05 * Sweep * 2.5);
}

TEST_F(HostileInputTest, CornersThatAreNoFiniteNumbersAreNeverWritten) {
  // A floor and a surface whose corners near the largest number grow beyond it when decametres
  // become metres: that surface is dropped, its corners stay in the model.
  const std::string Cad =
      "%CORNERS\n1 0 0 0\n2 0.4 0 0\n3 0.4 0.3 0\n4 0 0.3 0\n5 1e308 0 0\n6 1e308 1 0\n7 1e308 1 1\n"
      "%PLANES\n1 Floor\n1 2 3 4\n2 Far\n5 6 7\n%END\n";
  Options.EnforceInputUnits = true;
  Options.ScaleFactor = 10;
  KeepUnits = true;
  Options.RemoveUnusedPoints = false;
  ExpectRefused(Cad, "In.CAD", "has a coordinate that is not a finite number", "unused corners kept");
  // Left out, they cannot spoil the file.
  Options.RemoveUnusedPoints = true;
  const std::string Par = ImportBytes(Cad, "In.CAD");
  EXPECT_FALSE(Par.empty());
  EXPECT_TRUE(CornersAreNumbers(Par));
}

// ---- Mutated files, read with bounded memory and time ----

namespace {

// Number words of a text replaced by awkward values: the damage that text formats meet, beside
// the byte damage.
void MutateANumber(TByteMutator& M, std::string& Text) {
  static const char* const Awkward[] = {"1e308", "-1e308", "nan", "inf", "-inf", "4294967295",
                                        "-1", "0", "2147483648", "1e-320", "100000000", "3.5"};
  std::vector<size_t> Starts;
  for (size_t I = 0; I < Text.size(); ++I)
    if ((std::isdigit(static_cast<unsigned char>(Text[I])) || Text[I] == '-') &&
        (I == 0 || std::isspace(static_cast<unsigned char>(Text[I - 1]))))
      Starts.push_back(I);
  if (Starts.empty()) return;
  const size_t At = Starts[M.Below(Starts.size())];
  size_t End = At + 1;
  while (End < Text.size() && !std::isspace(static_cast<unsigned char>(Text[End]))) ++End;
  Text.replace(At, End - At, Awkward[M.Below(std::size(Awkward))]);
}

// The forms that a PLY check and the mesh library may read differently: the magic word's case
// and a line before it, control characters among the header's words, lines with a value more or
// less or joined by a backslash, and an element without properties.
void MutateAPlyForm(TByteMutator& M, std::string& Text) {
  const auto LineStarts = [&Text] {
    std::vector<size_t> Starts;
    for (size_t I = 0; I + 1 < Text.size(); ++I)
      if (Text[I] == '\n') Starts.push_back(I + 1);
    return Starts;
  };
  const std::vector<size_t> Starts = LineStarts();
  const size_t Line = Starts.empty() ? 0 : Starts[M.Below(Starts.size())];
  const size_t LineEnd = Text.find('\n', Line);
  switch (M.Below(7)) {
    case 0: Text[M.Below(3)] ^= 0x20; break;  // "Ply", "pLy", ...
    case 1: Text.insert(0, M.Below(2) == 0 ? "\n" : "\r\n"); break;
    case 2: {
      static const char Controls[] = {'\v', '\f', '\0', '\r'};
      const size_t End = Text.find("end_header");
      Text.insert(M.Below(2) == 0 && End != std::string::npos ? End + 10 : Line,
                  1, Controls[M.Below(std::size(Controls))]);
      break;
    }
    case 3: Text.insert(LineEnd == std::string::npos ? Text.size() : LineEnd, " 100000000"); break;
    case 4:
      if (LineEnd != std::string::npos) Text[LineEnd] = ' ';  // two lines become one
      break;
    case 5: Text.insert(LineEnd == std::string::npos ? Text.size() : LineEnd, "\\"); break;
    default: {
      const size_t Face = Text.find("element face");
      if (Face != std::string::npos) Text.insert(Face, "element empty " + std::to_string(M.Below(3)) + "\n");
      break;
    }
  }
}

}  // namespace

TEST_F(HostileInputTest, MutatedPlyAndArcFilesEndWellWithinBounds) {
  // Generous bounds: a sound import of these files takes milliseconds and a few megabytes.
  constexpr size_t MaxExtraBytes = size_t{1} << 30;
  constexpr unsigned MaxSeconds = 20;
  TDxfWriter Arcs;
  Arcs.T = BoxOfFaces(4, 3, 2.5);
  Arcs.Arc({2, 1.5, 0}, 1, 30, 200, 2.5)
      .Arc({1, 1, 0}, 0.5, 350, 10, 1)
      .Circle({3, 2, 0}, 0.4, 2)
      .LwPolyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, true, 0, 1.5, {}, {0.5, -1, 0})
      .Start("ELLIPSE")
      .Pt(10, {1, 2, 0})
      .Pt(11, {0.5, 0, 0})
      .G(40, 0.5)
      .G(41, 0.0)
      .G(42, 4.0);
  const struct {
    const char* What;
    std::string Name;
    std::string Good;
    bool Text;
  } Kinds[] = {
      {"ASCII PLY", "M.ply", PlyText(LShapedRoom()), true},
      {"binary PLY", "M.ply", BinaryPly(LShapedRoom(), false, "int", 4), false},
      {"big-endian PLY", "M.ply", BinaryPly(Box(4, 3, 2.5), true, "ushort", 2), false},
      {"DXF with arcs", "M.dxf", DxfDrawing(Arcs.T), true},
  };
  for (const auto& K : Kinds) {
    ASSERT_FALSE(ImportBytes(K.Good, K.Name).empty()) << K.What;
    const TBoundedOutcome Outcome = RunBounded(
        [&](const TBoundedNote& Note) -> std::string {
          for (uint32_t Seed = 1; Seed <= 150; ++Seed) {
            const std::string Which = std::string(K.What) + ", seed " + std::to_string(Seed);
            Note(Which);
            TByteMutator M(Seed);
            std::string Damaged = K.Good;
            if (K.Text && K.Name == "M.ply" && Seed % 3 == 0) {
              MutateAPlyForm(M, Damaged);
              if (Seed % 2 == 0) MutateANumber(M, Damaged);
            } else if (K.Text && Seed % 2 == 0) {
              for (size_t N = 1 + M.Below(3); N > 0; --N) MutateANumber(M, Damaged);
            } else {
              std::vector<uint8_t> B(Damaged.begin(), Damaged.end());
              M.MutateSome(B, 4);
              Damaged.assign(B.begin(), B.end());
            }
            const std::string Par = ImportBytes(Damaged, K.Name);
            if (Finished != 1) return Which + ": the end of the import was not reported";
            if (Par.empty() && Canceled != 1) return Which + ": no room and no cancel";
            if (!CornersAreNumbers(Par)) return Which + ": a corner that is no number was written";
          }
          return {};
        },
        MaxExtraBytes, MaxSeconds);
    EXPECT_TRUE(Outcome.Ok()) << Outcome.Failure;
  }
}
