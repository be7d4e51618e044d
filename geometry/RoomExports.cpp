/*
 * Writes the finished room model out as two corner-and-plane text formats, a DXF drawing and a
 * VRML scene. Each writer walks the global model (RoomData, Corners, SurfaceStringHash and the
 * wall arrays) and assembles its whole text in one string. That string goes to WriteAnsiFile as
 * the last step, which raises EWriteError when the file can't be put in place. The model must
 * therefore be complete before a call. The DXF writer also returns counts, which DxfExportMessage
 * turns into the text for the user. VRML needs a material on every surface and refuses without
 * one, while the second text format and DXF fall back to a dummy material or a default colour.
 */
#include "geometry/RoomExports.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "platform/TextCodec.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

const char* const CrLf = "\r\n";

// Text assembled in UTF-8 and written in the ANSI code page; a partial file never replaces an
// existing one.
void WriteAnsiFile(const std::string& FileName, const std::string& Text) {
  // Any result but Replaced becomes an exception, so the writers need no check of their own and a
  // normal return means the new file is in place.
  std::string Error;
  if (ReplaceFileAtomically(FileName, platform::Utf8ToCp1252(Text), Error) !=
      TReplaceFileResult::Replaced)
    throw EWriteError(Error);
}

// A number with the set-up's separator: the text formats of the other program.
std::string Num(int Digits, double X) { return FloatToStrFixed(Digits, X); }

// A number with a decimal point whatever the set-up says: DXF and VRML.
std::string PointNum(int Digits, double X) {
  // FloatToStrFixed follows the set-up's separator, so a decimal comma has to be turned back: 1,25
  // becomes 1.25. DXF and VRML readers accept nothing else.
  std::string S = FloatToStrFixed(Digits, X);
  const char Sep = DecimalSeparator();
  if (Sep != '.') std::replace(S.begin(), S.end(), Sep, '.');
  return S;
}

std::string SepText(char16_t Sep) { return platform::Utf16ToUtf8(std::u16string(1, Sep)); }

// The user coordinates of internal corner I.
TPt3D UserCorner(int32_t I) {
  // Corners are stored relative to the room box, so its minimum is added back. With RoomBoxMin.x
  // at -2, a stored x of 5 is the user's 3.
  const TSPt3D& C = Corners.at(static_cast<size_t>(I));
  return {C.x + RoomData->RoomBoxMin.x, C.y + RoomData->RoomBoxMin.y,
          C.z + RoomData->RoomBoxMin.z};
}

const TWallCornerNumbers& WallCorners(int32_t W) {
  // The last index is dropped because callers take the count from the list itself.
  int32_t Last = 0;
  return GetWallCornerNumbers(W, Last);
}

std::string Comment(int32_t W) { return SurfaceStringHash->GetSurfaceComment(W); }

bool WithMaterials() { return RoomData->AllWallsHaveMaterials; }

// The corner lines of both text formats: number, then -y, x and z of the user's coordinates.
std::string CornerLine(int32_t I, const std::string& AfterNumber, const std::string& Sep) {
  // Swapping to -y, x, z is a quarter turn about the vertical axis, not a mirroring, so the corner
  // order of a surface keeps its sense. Internal corner 0 at (3, 2, 1) is written as number 1 with
  // -2, 3 and 1.
  const TPt3D P = UserCorner(I);
  return std::to_string(I + 1) + AfterNumber + Num(5, -P.y) + Sep + Num(5, P.x) + Sep +
         Num(5, P.z) + CrLf;
}

}  // namespace

// Makes a layer name by cutting, trimming, upper-casing and then replacing characters.
// Replacements is added to, not reset, so one counter can run over a whole export. " Wall a/b "
// gives "WALL_A#B" and adds 1, since a blank turned into an underscore is not counted.
std::string DxfSafeLayerName(const std::string& Comment, int& Replacements) {
  // The cut comes before the trim, so leading blanks use up part of the 255 bytes.
  std::string S = Comment.size() >= 256 ? Comment.substr(0, 255) : Comment;
  // The unsigned type matters: with a signed char, the bytes of accented letters would be negative
  // and count as blanks.
  const auto Blank = [](unsigned char C) { return C <= ' '; };
  size_t First = 0, Last = S.size();
  while (First < Last && Blank(static_cast<unsigned char>(S[First]))) ++First;
  while (Last > First && Blank(static_cast<unsigned char>(S[Last - 1]))) --Last;
  S = S.substr(First, Last - First);
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  // A name with nothing left goes to "0", the layer every DXF drawing has.
  if (S.empty()) return "0";
  static const std::string Unsafe = "\"'*,/:<=>?\\|";
  for (char& C : S) {
    if (C == ' ') {
      C = '_';
    } else if (Unsafe.find(C) != std::string::npos) {
      C = '#';
      ++Replacements;
    }
  }
  return S;
}

void WriteRoomCadFile(const std::string& FileName, char16_t Sep16) {
  const std::string Sep = SepText(Sep16);
  std::string T;
  T += "Geometry exported from Telvo.\r\n";
  T += "1. Please note that corner and wall numbers are not the same as in the Telvo model - this "
       "would be incompatible with the CATT format\r\n";
  T += "2. Please note that CATT is sensitive to the corner orientation in surfaces, corner "
       "orientation in some surfaces may have to be corrected /inverted\r\n";
  T += "3. Please consult the CATT manual in case of problems\r\n";
  T += "\r\n%CORNERS\r\n\r\n";
  for (int32_t I = 0; I <= RoomData->LastCornerIndex; ++I) T += CornerLine(I, Sep, Sep);
  T += "%PLANES\r\n\r\n";
  for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) {
    T += std::to_string(W + 1) + Sep + Comment(W) + CrLf;
    // Corner numbers are the internal index plus 1, matching those CornerLine wrote above. A
    // separator follows the last number too.
    for (int32_t C : WallCorners(W)) T += std::to_string(C + 1) + Sep;
    T += "\r\n\r\n";
  }
  T += "\r\n%SOURCES\r\n\r\n%EOF\r\n";
  WriteAnsiFile(FileName, T);
}

void WriteRoomGeoFile(const std::string& FileName, char16_t Sep16) {
  const std::string Sep = SepText(Sep16);
  std::string T;
  T += ";Geometry exported from Telvo.\r\n";
  T += ";1. Please note that corner and wall numbers are not the same as in the Telvo model - this "
       "would be incompatible with the CATT format\r\n";
  T += ";2. Please note that CATT is sensitive to the corner orientation in surfaces, corner "
       "orientation in some surfaces may have to be corrected /inverted.\r\n";
  T += ";3. Please do note! Reflectors can be modeled as a single surface in Telvo - such surfaces "
       "must be made double sided in CATT.\r\n";
  T += ";4. Please consult the CATT manual for details on the the GEO format\r\n";
  T += ";5. Please do note! Scattering coefficients are set to 10% for all materials and surfaces "
       "in the exported file\r\n";
  T += ";Source and receiver data are not included in the current export - these data can be "
       "exported in a text format from within the Source-Receiver-list in Telvo\r\n";
  T += "\r\n";
  // The dummy must be defined here under the very name that the planes below refer to when
  // materials are missing.
  if (!WithMaterials() || RoomData->MaterialRowCount < 1) {
    T += "ABS DummyMaterial = <50 50 50 50 50 50> L <10 10 10 10 10 10>\r\n";
  } else {
    for (int32_t R = 1; R <= RoomData->MaterialRowCount; ++R) {
      T += "ABS\tTelvoMat" + std::to_string(R) + "\t=\t<";
      // Material numbers count from 1 but the array from 0, so TelvoMat1 takes element 0.
      // Fractions are written as percentages: 0.25 becomes 25.000.
      const TSFreqArr& A = MaterialAbsorption.at(static_cast<size_t>(R - 1));
      for (int Band = 2; Band <= 7; ++Band) T += Num(3, double(A[Band]) * 100) + "\t";
      T += ">\tL\t<";
      for (int K = 0; K < 6; ++K) T += "\t10";
      T += ">\r\n";
    }
  }
  T += "\r\nCORNERS\r\n\r\n";
  for (int32_t I = 0; I <= RoomData->LastCornerIndex; ++I) T += CornerLine(I, "\t", Sep);
  T += "PLANES\r\n\r\n";
  for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) {
    T.append("[").append(std::to_string(W + 1)).append("\t").append(Comment(W)).append("\t/\t");
    for (int32_t C : WallCorners(W)) T += std::to_string(C + 1) + "\t";
    if (WithMaterials())
      T += "/\tTelvoMat" + std::to_string(WallMaterials.at(static_cast<size_t>(W)));
    else
      T += "/\tDummyMaterial";
    T += "]";
    // The user's own surface number is noted only where it differs from the exported one: index 4
    // with user number 5 gets no note, with 1001 it gets ";TelvoSurfNo:1001".
    const int32_t User = SurfaceStringHash->GetUserNumber(W);
    if (User != W + 1) T += ";TelvoSurfNo:" + std::to_string(User);
    T += "\r\n\r\n";
  }
  WriteAnsiFile(FileName, T);
}

TDxfExportSummary WriteRoomDxfFile(const std::string& FileName) {
  TDxfExportSummary Summary;
  std::string T;
  // Every group code and every value on a line of its own.
  const auto G = [&T](const std::string& Code, const std::string& Value) {
    T.append(Code).append(CrLf).append(Value).append(CrLf);
  };
  G("0", "SECTION");
  G("2", "HEADER");
  G("9", "$ACADVER");
  G("1", "AC1009");
  G("9", "$INSUNITS");
  // In DXF, 6 stands for metres.
  G("70", "6");
  G("0", "ENDSEC");
  G("0", "SECTION");
  G("2", "ENTITIES");
  for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) {
    const TWallCornerNumbers& Numbers = WallCorners(W);
    const auto N = static_cast<int32_t>(Numbers.size());
    // Colour 256 means "by layer" in DXF. It stays in force without materials or when the material
    // number is outside 0 to 255, the range usable as a colour index.
    int32_t Colour = 256;
    if (WithMaterials()) {
      const int32_t M = WallMaterials.at(static_cast<size_t>(W));
      if (M >= 0 && M <= 255) Colour = M;
    }
    // Named before the corner count is tested, so replacements are counted even for a surface that
    // is then not drawn.
    const std::string Layer = DxfSafeLayerName(Comment(W), Summary.ReplacedCharacters);
    // A 3DFACE holds at most four corners, so larger surfaces become polylines. Surfaces with
    // fewer than three corners match neither branch and are left out.
    if (N > 4) {
      ++Summary.PolylineCount;
      G("0", "POLYLINE");
      G("100", "AcDbEntity");
      G("8", Layer);
      G("100", "AcDb3dPolyline");
      G("62", std::to_string(Colour));
      G("66", "1");
      G("10", "0.0");
      G("20", "0.0");
      G("30", "0.0");
      // 9 is 1 (closed) plus 8 (3D polyline), so the first corner is not repeated at the end. The
      // vertices follow as separate entities until SEQEND.
      G("70", "9");
      G("71", std::to_string(N));
      for (int32_t C : Numbers) {
        const TPt3D P = UserCorner(C);
        G("0", "VERTEX");
        G("100", "AcDbEntity");
        G("8", Layer);
        G("100", "AcDbVertex");
        G("100", "AcDb3dPolylineVertex");
        G("10", PointNum(5, P.x));
        G("20", PointNum(5, P.y));
        G("30", PointNum(5, P.z));
        G("70", "32");
      }
      G("0", "SEQEND");
    } else if (N >= 3) {
      G("0", "3DFACE");
      G("100", "AcDbEntity");
      G("8", Layer);
      G("100", "AcDbFace");
      G("62", std::to_string(Colour));
      // A triangle repeats its third corner as the fourth.
      for (int32_t K = 0; K < 4; ++K) {
        // For a triangle, K = 3 is held at index 2. Corner K uses the codes 10+K, 20+K and 30+K,
        // so the fourth has 13, 23 and 33.
        const TPt3D P = UserCorner(Numbers[static_cast<size_t>(std::min(K, N - 1))]);
        G(std::to_string(10 + K), PointNum(5, P.x));
        G(std::to_string(20 + K), PointNum(5, P.y));
        G(std::to_string(30 + K), PointNum(5, P.z));
      }
    }
  }
  G("0", "ENDSEC");
  G("0", "EOF");
  WriteAnsiFile(FileName, T);
  return Summary;
}

std::string DxfExportMessage(const std::string& DxfFileName, const TDxfExportSummary& Summary) {
  std::string Msg = DxfFileName + " has been created.\n\r";
  // Each paragraph appears only when its count is above zero.
  if (Summary.PolylineCount > 0)
    Msg += "\n\rThis geometry contained " + std::to_string(Summary.PolylineCount) +
           " surfaces with more than 4 points each.\n\r"
           "  - the surfaces defined from more than 4 point were exported as closed 3D "
           "POLYLINE's\n\r"
           "  - to make these surfaces respond to the HIDE and RENDER command, use the REGION "
           "command from within the CAD program.";
  if (Summary.ReplacedCharacters > 0)
    Msg += "\n\rNote! Surface names has been corrected for compatibility with AutoCAD - "
           "characters [\t<>/\\\":?*|,='  ] replaced with #.";
  return Msg;
}

// False means only that materials are missing, and the user has then been told. A failed write
// leaves as an exception instead.
bool ExportRoomToVRML(const std::string& FileName) {
  if (!WithMaterials()) {
    ShowMessageDlg("Materials has not been assigned to all surfaces - can not create VRML file",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Light for reflective materials, dark for absorbing ones, spread over the whole range.
  const int32_t Rows = RoomData->MaterialRowCount;
  std::vector<std::array<double, 3>> Colours(static_cast<size_t>(std::max(Rows, 0)));
  double Lo = 1e20, Hi = -1e20;
  for (int32_t R = 1; R <= Rows; ++R) {
    const TSFreqArr& A = MaterialAbsorption.at(static_cast<size_t>(R - 1));
    std::array<double, 3>& C = Colours[static_cast<size_t>(R - 1)];
    // Eight bands are folded into red, green and blue, with bands 3 and 6 shared between
    // neighbours. The weights of each channel add up to 8/3, and 8/3 times 0.375 is 1, so full
    // absorption gives 0 and none gives 1.
    C[0] = 1 - 0.375 * (A[1] + A[2] + (2.0 / 3) * A[3]);
    C[1] = 1 - 0.375 * ((1.0 / 3) * A[3] + A[4] + A[5] + (1.0 / 3) * A[6]);
    C[2] = 1 - 0.375 * ((2.0 / 3) * A[6] + A[7] + A[8]);
    for (double V : C) {
      Lo = std::min(Lo, V);
      Hi = std::max(Hi, V);
    }
  }
  for (std::array<double, 3>& C : Colours)
    for (double& V : C) {
      // Lo and Hi span all channels of all materials, which keeps the hues. When even the darkest
      // value was above 0.3, the result is lifted: with Lo 0.4 and Hi 0.9, 0.65 becomes 0.5 and
      // then 0.62. Equal values would divide by zero, hence the middle grey.
      if (Hi != Lo) {
        V = (V - Lo) / (Hi - Lo);
        if (Lo > 0.3) V = (V + 0.3) / 1.3;
      } else {
        V = 0.5;
      }
    }

  // VRML has y pointing up, so coordinates are written in the order y, z, x throughout. This
  // cyclic swap does not mirror the room.
  const TAxisTriple<float>& H = RoomData->HalfExtent;
  const auto N2 = [](double X) { return PointNum(2, X); };
  std::string T;
  const auto L = [&T](const std::string& Line) { T.append(Line).append(CrLf); };
  L("#VRML V2.0 utf8");
  L("");
  L("Viewpoint {");
  L("orientation 1 0 0 0");
  L("position " + N2(H.y) + " " + N2(H.z) + " " + N2(H.x));
  L("description \"Default view\"");
  L("}");
  L("");
  L("NavigationInfo { headlight FALSE }");
  L("DEF PLight PointLight {");
  L("location " + N2(H.y) + " " + N2(H.z) + " " + N2(H.x));
  L("on TRUE");
  L("radius 999999");
  L("intensity 0.35");
  L("ambientIntensity 0.01");
  L("}");
  const double Y2 = 2.0 * H.y, Z2 = 2.0 * H.z, X2 = 2.0 * H.x;
  // The light is reused at four offsets, added to its own location. Half extents x 5, y 4, z 2 put
  // it at (4, 2, 5) and the first copy at (12, 6, -5).
  const double Copies[4][3] = {{Y2, Z2, -X2}, {-Y2, Z2, -X2}, {Y2, Z2, X2}, {-Y2, Z2, X2}};
  for (const auto& C : Copies) {
    L("Transform{");
    L("translation " + N2(C[0]) + " " + N2(C[1]) + " " + N2(C[2]));
    L("children [ ");
    L("USE PLight");
    L("]");
    L("}");
  }
  L("Transform{");
  L("children [ ");
  TCornerArr Points;
  for (int32_t W = 0; W <= RoomData->LastWallIndex; ++W) {
    const int32_t Material = WallMaterials.at(static_cast<size_t>(W));
    // Surfaces with material 0 are left out of the scene.
    if (Material == 0) continue;
    int32_t Last = -1;
    GetWallCornerPoints(W, Points, Last);
    L("Shape {");
    L("geometry IndexedFaceSet {");
    L("solid FALSE");
    // Each shape carries its own point list, so indices restart at 0 and -1 ends the face. Four
    // corners give "0 1 2 3 -1 ]".
    std::string Index = "coordIndex [";
    for (int32_t K = 0; K <= Last; ++K) Index += std::to_string(K) + " ";
    L(Index + "-1 ]");
    L("coord Coordinate {");
    L("point [");
    for (int32_t K = 0; K <= Last; ++K) {
      const TPt3D& P = Points[static_cast<size_t>(K)];
      // The last point also closes the point list and the Coordinate node, so the brace after the
      // loop closes the face set.
      L(PointNum(3, P.y) + "\t" + PointNum(3, P.z) + "\t" + PointNum(3, P.x) +
        (K == Last ? " ]}" : ","));
    }
    L("}");
    L("appearance Appearance{");
    L("material Material{");
    L("ambientIntensity 1");
    L("diffuseColor");
    // A number without a row in the material table is drawn black, which also keeps the index into
    // Colours in range.
    if (Material < 1 || Material > Rows) {
      L("0 0 0 ");
    } else {
      const std::array<double, 3>& C = Colours[static_cast<size_t>(Material - 1)];
      L(N2(C[0]) + " " + N2(C[1]) + " " + N2(C[2]) + " ");
    }
    L("ambientIntensity 1.0");
    L("shininess " + N2(1.0 - WallScattering.at(static_cast<size_t>(W))));
    const float Transparency = WallTransparencies.at(static_cast<size_t>(W));
    // Zero is VRML's default, so the line can be omitted.
    if (Transparency != 0) L("transparency " + N2(Transparency));
    L("}");
    L("}");
    L("}");
  }
  L("] # end of children for world");
  L("} # end of transform");
  WriteAnsiFile(FileName, T);
  return true;
}

}  // namespace telvo
