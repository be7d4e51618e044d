// The shape statements of the statement language: boxes, cylinders, cones and domes built from a
// few numbers, the bounding box around the finished room, and the surfaces between rows of
// existing corners (RevSurf, ElevSurf, ElevSurf2).

#include "core/TextHelpers.h"
#include "geometry/Shapes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Parser.h"
#include "geometry/Points.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

// Help contexts of the statements.
constexpr int32_t BoxContext = 1000014;
// Passed when the number expression of a BoundingBox statement cannot be evaluated; errors in its
// scale use the next context, and the later generation of the box reports with BoxContext.
constexpr int32_t BoundingBoxContext = 169015;
constexpr int32_t BoundingBoxFormatContext = 10040;
constexpr int32_t CylinderContext = 1000012;
constexpr int32_t Cylinder2Context = 1000011;
constexpr int32_t ConeContext = 1000013;
constexpr int32_t DomeContext = 1000010;
constexpr int32_t Dome2Context = 1000009;
constexpr int32_t RevSurfContext = 12090;
// Shared by ElevSurf and ElevSurf2, which run through the same function.
constexpr int32_t ElevSurfContext = 0;

// Held in 64 bits so that a sum of number and offset can be compared with it before it is narrowed
// to int32_t.
constexpr int64_t LargestNumber = std::numeric_limits<int32_t>::max();

// Sine and cosine of an angle in degrees, exact at the multiples of 90 degrees, so that corners
// on the axes lie exactly there.
void SinCosDegrees(long double Degrees, double& Sin, double& Cos) {
  // The angle in quarter turns. A whole number takes its values from the tables: 450 degrees gives
  // 5, index 1, so sine 1 and cosine 0. The bound of 1e15 keeps the conversion to int64_t in
  // range.
  const long double Quarter = Degrees / 90;
  if (std::isfinite(Quarter) && Quarter == std::nearbyint(Quarter) && std::fabs(Quarter) < 1e15L) {
    static constexpr double SinOf[4] = {0, 1, 0, -1};
    static constexpr double CosOf[4] = {1, 0, -1, 0};
    const auto q = static_cast<int64_t>(Quarter);
    // The remainder in C++ keeps the sign of the dividend, so 4 is added and the remainder taken
    // again: -90 degrees gives q = -1, then 3, then index 3 with sine -1 and cosine 0.
    const auto i = static_cast<size_t>(((q % 4) + 4) % 4);
    Sin = SinOf[i];
    Cos = CosOf[i];
    return;
  }
  const long double Radians = Degrees * std::numbers::pi_v<long double> / 180;
  Sin = static_cast<double>(std::sin(Radians));
  Cos = static_cast<double>(std::cos(Radians));
}

// The cap word of a shape: T, B, TB or N, any case.
bool ReadCapWord(const std::string& Word, bool& Top, bool& Bottom) {
  // N succeeds with both flags false. With any other word outside the four, Top and Bottom keep
  // the values they had, so callers must test the result before using them.
  const std::string U = AsciiUpperCase(Word);
  if (U != "T" && U != "B" && U != "TB" && U != "N") return false;
  Top = U == "T" || U == "TB";
  Bottom = U == "B" || U == "TB";
  return true;
}

// Records the message for the current line and returns false, so that a caller can report and
// leave in one return statement.
bool Fail(TReadGeometry& R, const std::string& Text, int32_t Context) {
  R.SetErrorAtLine(Text, Context);
  return false;
}

bool CapWordError(TReadGeometry& R, const std::string& Shape, int32_t Context) {
  return Fail(R, "Specifying <T/B/N> in " + Shape + ".\r\r Must be either T, B, TB or N.", Context);
}

// An angle of 0 would put all corners of a ring on one spot. A NaN is refused too, because its
// comparisons with -360 and 360 are false.
bool RevAngleIsValid(long double A) { return A != 0 && A >= -360 && A <= 360; }

// The sign of a rounded argument; 0 for 0, so that a number of 0 stays 0 and the surface and
// reference checks report it.
int64_t Sign(int64_t V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }

// Number + Offset must stay a number a corner or surface can have.
bool InNumberRange(TReadGeometry& R, const std::string& Label, int64_t First, int64_t LastOffset,
                   int32_t Context) {
  // Both ends are tested at once: First = 2147483640 passes with LastOffset 7 and fails with 8.
  // The message shows First even when it is the far end that is too large.
  if (First >= 1 && First + LastOffset <= LargestNumber) return true;
  return Fail(R, Label + std::to_string(First) + " outside [1-2147483647]", Context);
}

// Overwrites the reader's list named by Which with the given corner numbers; the shapes use 'A'
// and 'B' for outlines that later statements can refer to.
void ReplaceList(TReadGeometry& R, char Which, const std::vector<int32_t>& Numbers) {
  TNumberList& List = *R.PointList(Which);
  List.Clear();
  for (int32_t N : Numbers) List.Add(N);
}

// Called at the start of the shape statements, before their checks, so that a statement that
// fails, or that fills list A alone as a cone does, leaves no corners of an earlier shape behind.
void ClearShapeLists(TReadGeometry& R) {
  R.PointList('A')->Clear();
  R.PointList('B')->Clear();
}

// The numbering of one generated shape: corners Base, Base + 1, ...; surfaces (Base + k) x Sign.
class TShape {
 public:
  // Keeps a reference to the reader, which must outlive the shape. SetNumber has to succeed before
  // No, Corner, Surface or Run is used, since Base is 0 until then.
  TShape(TReadGeometry& Reader, int32_t Context, std::string Name)
      : R(Reader), FContext(Context), FName(std::move(Name)) {}

  // Number is not 0. LastOffset is the largest k of the shape's corners and surfaces.
  bool SetNumber(int32_t Number, int64_t LastOffset) {
    Sign = Number < 0 ? -1 : 1;
    // Ver4Flag decides whether the offset is added before or after the sign is dropped. With
    // Number = -10 and an offset of 100, Base is |-10 + 100| = 90 with the flag and 10 + 100 = 110
    // without it. The number is widened first, so that the most negative int32_t has an absolute
    // value.
    Base = R.Ver4Flag ? std::llabs(static_cast<int64_t>(Number) + R.NumbOffset)
                      : std::llabs(static_cast<int64_t>(Number)) + R.NumbOffset;
    return InNumberRange(R, "<Number>", Base, LastOffset, FContext);
  }
  // The narrowing holds only for k up to the LastOffset given to SetNumber, whose check bounds
  // Base + k.
  int32_t No(int64_t k) const { return static_cast<int32_t>(Base + k); }
  bool Corner(int64_t k, double x, double y, double z) {
    return AddCorner(R, No(k), TPt3D(x, y, z));
  }
  // Only the surface number takes the sign; references to corners stay positive. With Number = -10
  // and no offset, k = 2 makes surface -12, while corner 2 is 12.
  bool Surface(int64_t k, const std::vector<int32_t>& References) {
    return AddSurface(R, No(k) * Sign, FName, References);
  }
  // The corners k = First .. Last.
  std::vector<int32_t> Run(int64_t First, int64_t Last) const {
    // Ascending and inclusive at both ends; empty when Last is below First.
    std::vector<int32_t> Numbers;
    for (int64_t k = First; k <= Last; ++k) Numbers.push_back(No(k));
    return Numbers;
  }

  TReadGeometry& R;
  // The number of k = 0, without sign and with the reader's offset already in it.
  int64_t Base = 0;
  int32_t Sign = 1;

 private:
  int32_t FContext;
  std::string FName;
};

// ---- Box ----------------------------------------------------------------------------------------

bool GenerateBox(TReadGeometry& R, int32_t Number, long double L, long double W, long double H,
                 const std::string& CapWord, const std::string& Name) {
  // Serves both the Box statement and the bounding box. The box is centred on x = y = 0 and stands
  // on z = 0, so a caller that wants it elsewhere has to set the transform first.
  if (Number == 0) return Fail(R, "Box number must be different from zero (0).", BoxContext);
  bool Top = false, Bottom = false;
  if (!ReadCapWord(CapWord, Top, Bottom)) return CapWordError(R, "Box", BoxContext);
  if (L < 0 || W < 0 || H < 0)
    return Fail(R, "Dimensions (Width, Length and Height) must be >= 0 in Box.", BoxContext);
  // Each comparison counts as 0 or 1. Dimensions 4, 0 and 3 give 2 and make an upright rectangle;
  // 4, 0 and 0 give 1, which would be only a line.
  if ((L > 0) + (W > 0) + (H > 0) < 2)
    return Fail(R, "At least two of the dimensions Width, Length and Height must be > 0 in Box.",
                BoxContext);

  TShape S(R, BoxContext, Name);
  // After the check above at most one dimension is 0, so a flat box is a single rectangle of 4
  // corners and 1 surface. A full box uses corners 0 to 7 and surfaces 0 to 5, hence the largest
  // offset 7.
  const bool Flat = H == 0 || L == 0 || W == 0;
  if (!S.SetNumber(Number, Flat ? 3 : 7) || !CheckCornerLimit(R, Flat ? 4 : 8)) return false;
  const double x = static_cast<double>(L) / 2, y = static_cast<double>(W) / 2;
  const double z = static_cast<double>(H);

  // The cap word must be valid here too but has no effect: the one rectangle is made in any case.
  // List B stays empty.
  if (Flat) {
    bool IsOK;
    if (H == 0)
      IsOK = S.Corner(0, x, y, 0) && S.Corner(1, -x, y, 0) && S.Corner(2, -x, -y, 0) &&
             S.Corner(3, x, -y, 0);
    else if (L == 0)
      IsOK = S.Corner(0, 0, y, 0) && S.Corner(1, 0, -y, 0) && S.Corner(2, 0, -y, z) &&
             S.Corner(3, 0, y, z);
    else
      IsOK = S.Corner(0, x, 0, 0) && S.Corner(1, -x, 0, 0) && S.Corner(2, -x, 0, z) &&
             S.Corner(3, x, 0, z);
    if (!IsOK || !S.Surface(0, S.Run(0, 3))) return false;
    ReplaceList(R, 'A', S.Run(0, 3));
    return true;
  }

  // Corners 0 to 3 lie on the floor and 4 to 7 at the height z, in the same order around, so
  // corner k + 4 is straight above corner k. The walls and both caps rely on this.
  for (int Level = 0; Level < 2; ++Level) {
    const double zl = Level == 0 ? 0 : z;
    const int64_t k = 4 * Level;
    if (!S.Corner(k, x, y, zl) || !S.Corner(k + 1, -x, y, zl) || !S.Corner(k + 2, -x, -y, zl) ||
        !S.Corner(k + 3, x, -y, zl))
      return false;
  }
  for (int64_t k = 0; k < 4; ++k) {
    // Wraps the last wall back to the first corner: k = 3 gives the corners 3, 0, 4, 7.
    const int64_t Next = (k + 1) % 4;
    if (!S.Surface(k, {S.No(k), S.No(Next), S.No(Next + 4), S.No(k + 4)})) return false;
  }
  // The caps have fixed numbers, so leaving one out makes a gap and does not shift the other: box
  // 100 with cap word T has walls 100 to 103 and its top at 105.
  if (Bottom && !S.Surface(4, S.Run(0, 3))) return false;
  if (Top && !S.Surface(5, S.Run(4, 7))) return false;
  // The lists get the floor and ceiling outlines whether or not the caps were made.
  ReplaceList(R, 'A', S.Run(0, 3));
  ReplaceList(R, 'B', S.Run(4, 7));
  return true;
}

// ---- rings --------------------------------------------------------------------------------------

// The ring of N steps over the angle A at radius Radius and height z: corners First .. First + N.
bool AddRing(TShape& S, int64_t First, int32_t N, long double A, double Radius, double z) {
  // N steps need N + 1 corners, both ends included. Over 360 degrees the last corner repeats the
  // place of the first under its own number: N = 4 gives 0, 90, 180, 270 and 360 degrees, and
  // SinCosDegrees returns the same exact values for 0 and 360.
  for (int64_t k = 0; k <= N; ++k) {
    double Sin, Cos;
    SinCosDegrees(A * k / N, Sin, Cos);
    if (!S.Corner(First + k, Radius * Cos, Radius * Sin, z)) return false;
  }
  return true;
}

// The side walls between two rings of N + 1 corners: rings First and First + N + 1.
bool AddSideWalls(TShape& S, int32_t N) {
  // With N = 4 the lower ring is 0 to 4 and the upper 5 to 9, so wall 0 has the corners 0, 1, 6,
  // 5. On a full turn the last wall ends at the repeated corner N, not at corner 0.
  for (int64_t k = 0; k < N; ++k)
    if (!S.Surface(k, {S.No(k), S.No(k + 1), S.No(k + N + 2), S.No(k + N + 1)})) return false;
  return true;
}

// The number of corners of a dome of N steps around and K rings up, with its top centre, kept
// large but finite for absurd inputs so that the corner limit reports them.
int64_t DomeCornerCount(int32_t N, long double K) {
  // Worked out in floating point because the product could overflow an integer. N = 8 and K = 2
  // give 3 x 9 + 1 = 28. The top centre is counted for a full dome as well, though that has none.
  const long double Count = (K + 1) * (static_cast<long double>(N) + 1) + 1;
  return Count > 1e15L ? static_cast<int64_t>(1e15) : static_cast<int64_t>(Count);
}

// The rings L = 0 .. K of a dome, the quads between them, the top cap and the point lists.
// Ring L has the radius RingRadius(L) and the height RingHeight(L).
template <typename TRadius, typename THeight>
bool GenerateDome(TReadGeometry& R, TShape& S, int32_t N, int32_t K, long double A, bool FullRing,
                  bool HalfRing, const TRadius& RingRadius, const THeight& RingHeight) {
  // Corners per ring, one more than the steps. With N = 8 and K = 2 the rings start at 0, 9 and
  // 18, and the top centre is corner 27.
  const int64_t Ring = static_cast<int64_t>(N) + 1;
  for (int64_t L = 0; L <= K; ++L)
    if (!AddRing(S, L * Ring, N, A, RingRadius(L), RingHeight(L))) return false;
  for (int64_t L = 0; L < K; ++L)
    for (int64_t i = 0; i < N; ++i) {
      // Corners advance by N + 1 per ring but surfaces by N, so the two numberings drift apart:
      // for N = 8, L = 1, i = 0 surface 8 has the corners 9, 10, 19, 18. The surface numbers have
      // no gaps, and the top cap follows as N x K.
      const int64_t q = i + L * Ring;
      if (!S.Surface(i + N * L, {S.No(q), S.No(q + 1), S.No(q + N + 2), S.No(q + N + 1)}))
        return false;
    }

  const int64_t TopRing = K * Ring;
  const int64_t Centre = (static_cast<int64_t>(K) + 1) * Ring;
  if (FullRing) {
    // The cap stops one short of the ring's end, because the last corner lies on the first and
    // would add an edge of no length.
    if (!S.Surface(static_cast<int64_t>(N) * K, S.Run(TopRing, TopRing + N - 1))) return false;
    ReplaceList(R, 'A', S.Run(0, N - 1));
    // The seam meridian up to the top ring; a full dome has no centre corner to end it with.
    std::vector<int32_t> Seam;
    for (int64_t L = 0; L <= K; ++L) Seam.push_back(S.No(L * Ring + N));
    ReplaceList(R, 'B', Seam);
    return true;
  }
  // The centre has the height of the top ring, so the cap of a partial dome is flat. The cap
  // polygon runs along the ring and closes through the axis.
  if (!S.Corner(Centre, 0, 0, RingHeight(K))) return false;
  std::vector<int32_t> Cap = S.Run(TopRing, TopRing + N);
  Cap.push_back(S.No(Centre));
  if (!S.Surface(static_cast<int64_t>(N) * K, Cap)) return false;

  // The outlines of the dome's cut faces: up the first meridian and up the last.
  std::vector<int32_t> First, Last;
  // Both outlines start at the base ring and end at the top centre. In a half dome only First is
  // used, and it is continued down the other meridian.
  for (int64_t L = 0; L <= K; ++L) {
    First.push_back(S.No(L * Ring));
    Last.push_back(S.No(L * Ring + N));
  }
  First.push_back(S.No(Centre));
  Last.push_back(S.No(Centre));
  if (HalfRing) {
    // A half dome has one cut face: both meridians make its outline.
    for (int64_t L = K; L >= 0; --L) First.push_back(S.No(L * Ring + N));
    // For N = 8 and K = 2 the outline is 0, 9, 18, 27, 26, 17, 8: up one side, over the centre and
    // down the other. List B stays empty, as the statement cleared it.
    ReplaceList(R, 'A', First);
  } else {
    ReplaceList(R, 'A', First);
    ReplaceList(R, 'B', Last);
  }
  return true;
}

// Sets the variable ONVert to 2K + 1, so 4 rings up give 9. The dome statements do not test the
// result, so a failure here does not stop the dome.
bool SetONVert(TReadGeometry& R, int32_t K) {
  bool IsOK = false;
  R.Parser->SetVariable("ONVert", 2 * static_cast<long double>(K) + 1, false, IsOK);
  return IsOK;
}

// K = N x Quarter / A + 0.5 rounded (halves to even), at least 1.
int32_t RingCount(int32_t N, long double Quarter, long double A) {
  // For a quarter of 90 and a turn of 360 degrees, N = 12 gives 3.5 and so 4, while N = 16 gives
  // 4.5 and also 4, since halves go to the even number.
  const long double K = std::nearbyint(N * Quarter / A + 0.5L);
  // Written as a negation so that a NaN also ends up as 1.
  if (!(K >= 1)) return 1;
  // A tiny angle can give a quotient beyond int32_t. It is cut here before the conversion, and the
  // corner count made from it stays large enough for the corner limit to judge.
  return K > 1e9L ? 1000000000 : static_cast<int32_t>(K);
}

// R = (W^2 / (4H) + H) / 2 and the arc angle 2 arccos((R - H) / R) in degrees of the circle
// through the chord W with rise H.
void ArcOverChord(long double W, long double H, long double& Radius, long double& Angle) {
  // Callers must have refused H = 0 and heights above W / 2. W = 8 and H = 2 give (8 + 2) / 2 = 5,
  // the ratio 3 / 5 and an angle of about 106.26 degrees. H = -2 gives the radius -5 but the same
  // ratio and angle, so the sign of H lives on in the radius.
  Radius = (W * W / (4 * H) + H) / 2;
  // Rounding could push the ratio just past 1, where acos returns NaN.
  const long double Ratio = std::clamp((Radius - H) / Radius, -1.0L, 1.0L);
  Angle = 2 * std::acos(Ratio) * 180 / std::numbers::pi_v<long double>;
}

// The values of a shape statement, evaluated in order.
struct TArgument {
  // The label names the argument in an error message; Value points at a variable of the calling
  // statement, which is written only when evaluation gets that far.
  const char* Label;
  long double* Value;
};

bool EvaluateArguments(TReadGeometry& R, const TStatementCall& Call, int32_t Context,
                       const char* NumberLabel, int32_t& Number, const char* CountLabel,
                       int32_t* Count, std::initializer_list<TArgument> Arguments) {
  // Arguments count from 1 and are taken in the order number, count, then the list. A null Count
  // takes up no argument, which is how Box goes straight from its number to its length. The first
  // failure ends the evaluation.
  int Arg = 1;
  if (!R.EvaluateRounded(Call.Arg(Arg++), NumberLabel, Context, Number)) return false;
  if (Count != nullptr && !R.EvaluateRounded(Call.Arg(Arg++), CountLabel, Context, *Count))
    return false;
  for (const TArgument& A : Arguments)
    if (!R.EvaluateExpression(Call.Arg(Arg++), A.Label, Context, *A.Value)) return false;
  return true;
}

// Scale of a BoundingBox statement: a plain number with a decimal point.
bool ReadPlainNumber(const std::string& Word, double& Value) {
  // from_chars ignores the locale and accepts no leading plus, so that sign is skipped by hand.
  // The whole word must be used up: "10.5" and "+10" pass, while "10,5", "10%" and an empty word
  // fail. Words such as "inf" are read but stopped by the finite test.
  const char* First = Word.data();
  const char* Last = Word.data() + Word.size();
  if (First != Last && *First == '+') ++First;
  const auto [End, Error] = std::from_chars(First, Last, Value, std::chars_format::general);
  return Error == std::errc() && End == Last && std::isfinite(Value);
}

}  // namespace

// ---- the statements ----------------------------------------------------------------------------

bool StatementBox(TReadGeometry& R, const TStatementCall& Call) {
  // Counted before anything can fail, so a faulty statement takes up an index as well.
  ++R.StatementIndex;
  ClearShapeLists(R);
  if (Call.ArgCount() < 5) return R.SyntaxError(Call);
  int32_t Number = 0;
  long double L = 0, W = 0, H = 0;
  if (!EvaluateArguments(R, Call, BoxContext, "<Number> in Box statement", Number, nullptr,
                         nullptr,
                         {{"<Length> in Box statement", &L},
                          {"<Width> in Box statement", &W},
                          {"<Height> in Box statement", &H}}))
    return false;
  // The cap word is argument 5. The name is whatever follows six words, the statement word and its
  // five arguments.
  return GenerateBox(R, Number, L, W, H, Call.Arg(5), TextAfterWords(Call.Line, 6));
}

bool StatementBoundingBox(TReadGeometry& R, const TStatementCall& Call) {
  // Only stores the request. The box itself is made by GenerateBoundingBox, once the corners it
  // has to surround are there.
  ++R.StatementIndex;
  if (Call.ArgCount() != 2 && Call.ArgCount() != 3) return R.SyntaxError(Call);
  long double Number = 0;
  // Evaluated here only so that an error is reported at this statement. The value is dropped and
  // the text of the expression kept, to be evaluated again when the box is made.
  if (!R.EvaluateExpression(Call.Arg(1), "<Number> in Box statement", BoundingBoxContext, Number))
    return false;
  R.BoundBoxline = Call.Arg(1);
  double Scale = 0;
  if (!ReadPlainNumber(Call.Arg(2), Scale))
    return Fail(R, "Format error BoundingBox, unable to read Scale", BoundingBoxFormatContext);
  if (Scale < 5)
    return Fail(R, "Format error BoundingBox, Scale must be at least 5 (%)",
                BoundingBoxFormatContext);
  // The percentage becomes a factor on the room's size: 10 gives 1.1.
  R.BoundBoxScale = static_cast<float>(1 + Scale / 100);
  if (Call.ArgCount() == 3 && AsciiUpperCase(Call.Arg(3)) == "Z") R.AlignFloor = true;
  // Set last, so that a statement with an error does not by itself ask for a box.
  R.BoundingBox = true;
  return true;
}

bool GenerateBoundingBox(TReadGeometry& R) {
  if (!R.BoundingBox) return true;
  // Counts no further than either the stored corners or the last index in use; a negative last
  // index gives 0.
  const size_t Count =
      std::min(Corners.size(), static_cast<size_t>(std::max(RoomData->LastCornerIndex + 1, 0)));
  // Nothing to surround: the reader reports the missing geometry.
  if (Count == 0) return true;
  // Starting from the opposite extremes lets the first corner replace both limits on each axis.
  double Min[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max()};
  double Max[3] = {-Min[0], -Min[1], -Min[2]};
  for (size_t I = 0; I < Count; ++I) {
    const double V[3] = {Corners[I].x, Corners[I].y, Corners[I].z};
    for (int a = 0; a < 3; ++a) {
      Min[a] = std::min(Min[a], V[a]);
      Max[a] = std::max(Max[a], V[a]);
    }
  }
  const double Scale = R.BoundBoxScale;
  // The factor applies to the full extent, so half of the extra goes to each side: a room from 0
  // to 10 with factor 1.1 gets a box 11 long, from -0.5 to 10.5.
  const double Dx = (Max[0] - Min[0]) * Scale;
  const double Dy = (Max[1] - Min[1]) * Scale;
  const double Dz = (Max[2] - Min[2]) * Scale;
  // Without AlignFloor the box starts half the extra height below the room: for heights 0 to 10
  // and factor 1.1 it runs from -0.5 to 10.5. With it the floor stays at 0 and the whole extra
  // goes on top, up to 11.
  const double z = R.AlignFloor ? Min[2] : Min[2] - (Scale - 1) * (Max[2] - Min[2]) / 2;

  // The box is placed in room coordinates, whatever the file set up for its own points.
  R.Transform.Reset();
  // GenerateBox builds around x = y = 0 and up from z = 0, so the shift goes to the middle of the
  // room in x and y but to the box's floor in z. The matrix is not taken off again here.
  R.Transform.PushMatrix(TranslationMatrix(static_cast<float>((Min[0] + Max[0]) / 2),
                                           static_cast<float>((Min[1] + Max[1]) / 2),
                                           static_cast<float>(z)));
  int32_t Number = 0;
  if (!R.EvaluateRounded(R.BoundBoxline, "<Number> in Box statement", BoxContext, Number))
    return false;
  ClearShapeLists(R);
  // Both caps are wanted because the box has to enclose the room; its surfaces get an empty name.
  // A room whose corners all lie on one line fails in here for want of a second dimension.
  return GenerateBox(R, Number, Dx, Dy, Dz, "TB", "");
}

bool StatementCylinder(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  ClearShapeLists(R);
  if (Call.ArgCount() <= 4) return R.SyntaxError(Call);
  int32_t Number = 0, N = 0;
  long double Radius = 0, A = 0, Length = 0;
  if (!EvaluateArguments(R, Call, CylinderContext, "<Number> in Cylinder> statement", Number,
                         "<NumberOfSurfaces> in cylinder statement", &N,
                         {{"<Radius> in cylinder statement", &Radius},
                          {"<RevAngle> in Cylinder statement", &A},
                          {"<Length> in Cylinder statement", &Length}}))
    return false;
  if (Number == 0)
    return Fail(R, "Cylinder number must be different from zero (0).", CylinderContext);
  if (N <= 2)
    return Fail(R, "Number of surfaces in cylinder <SurfacesInCylinder> must be > 2.",
                CylinderContext);
  // The negated test refuses a NaN along with 0 and negative values.
  if (!(Radius > 0))
    return Fail(R, "Radius in cylinder <Radius> must be > Zero (0).", CylinderContext);
  if (!RevAngleIsValid(A))
    return Fail(R,
                "Revolution angle in Cylinder <RevAngle> must be within the range +/-360 degrees "
                "and different from zero (0).",
                CylinderContext);
  bool Top = false, Bottom = false;
  if (!ReadCapWord(Call.Arg(6), Top, Bottom)) return CapWordError(R, "Cylinder", CylinderContext);

  const bool FullRing = std::fabs(A) == 360;
  const int64_t n = N;
  // The last corner of a ring that has a place of its own: on a full turn corner n repeats corner
  // 0 and is left out of the point lists.
  const int64_t M = FullRing ? n - 1 : n;
  const double r = static_cast<double>(Radius);
  const double z = static_cast<double>(Length);
  TShape S(R, CylinderContext, TextAfterWords(Call.Line, 7));
  // For n = 8 the lower ring is 0 to 8, the upper 9 to 17, and 18 and 19 are kept for the centres.
  // The caps are surfaces 18 and 19 while the walls are 0 to 7, so the surface numbers have a gap.
  // The limit counts both centres even when they are not made.
  if (!S.SetNumber(Number, 2 * n + 3) || !CheckCornerLimit(R, 2 * n + 4)) return false;

  // A cap of a partial ring closes through a corner on the axis.
  const auto Cap = [&](int64_t First, int64_t Centre, double zc, int64_t SurfaceNo) {
    // A full ring needs no centre and drops its repeated corner; a partial one keeps all n + 1
    // corners and adds the centre, which makes a sector.
    std::vector<int32_t> Numbers = S.Run(First, First + (FullRing ? n - 1 : n));
    if (!FullRing) {
      if (!S.Corner(Centre, 0, 0, zc)) return false;
      Numbers.push_back(S.No(Centre));
    }
    return S.Surface(SurfaceNo, Numbers);
  };

  if (!AddRing(S, 0, N, A, r, 0)) return false;
  if (Length == 0) {
    // A disc (or sector): the cap word is read but there is only the one surface.
    if (!Cap(0, 2 * n + 2, 0, 2 * n + 2)) return false;
    ReplaceList(R, 'A', S.Run(0, M));
    return true;
  }
  // The second ring must start at n + 1, since AddSideWalls works out its corners from that
  // spacing.
  if (!AddRing(S, n + 1, N, A, r, z) || !AddSideWalls(S, N)) return false;
  if (Bottom && !Cap(0, 2 * n + 2, 0, 2 * n + 2)) return false;
  if (Top && !Cap(n + 1, 2 * n + 3, z, 2 * n + 3)) return false;
  ReplaceList(R, 'A', S.Run(0, M));
  ReplaceList(R, 'B', S.Run(n + 1, n + 1 + M));
  return true;
}

bool StatementCylinder2(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  ClearShapeLists(R);
  if (Call.ArgCount() <= 4) return R.SyntaxError(Call);
  int32_t Number = 0, N = 0;
  long double W = 0, H = 0, Length = 0;
  if (!EvaluateArguments(R, Call, Cylinder2Context, "<Number> in Cylinder2 statement", Number,
                         "<NumberOfSurfaces> in Cylinder2 statement", &N,
                         {{"<Width> in Cylinder2 statement", &W},
                          {"<Height> in Cylinder2 statement", &H},
                          {"<Length> in Cylinder2 statement", &Length}}))
    return false;
  if (Number == 0)
    return Fail(R, "Cylinder2 number must be different from zero (0).", Cylinder2Context);
  if (N <= 2)
    return Fail(R, "Number of surfaces in Cylinder2 <SurfacesInCylinder> must be > 2.",
                Cylinder2Context);
  if (!(W > 0)) return Fail(R, "Width in cylinder2 <Width> must be > Zero (0).", Cylinder2Context);
  if (H == 0)
    return Fail(R, "Height of Cylinder2 <Height> must be different from zero (0).",
                Cylinder2Context);
  // At H = W / 2 the arc is a half circle, the most that is allowed. The small tolerance lets that
  // case through when W and H carry rounding errors.
  if (!(W + 1e-10L >= std::fabs(2 * H)))
    return Fail(R, "Height of Cylinder2 <Height> must be less or equal half a width <Width>.",
                Cylinder2Context);
  if (Length == 0)
    return Fail(R, "Length in Cylinder2 <Length> must be > Zero (0).", Cylinder2Context);
  bool Top = false, Bottom = false;
  if (!ReadCapWord(Call.Arg(6), Top, Bottom))
    return CapWordError(R, "Cylinder2", Cylinder2Context);

  long double Radius = 0, Angle = 0;
  ArcOverChord(W, H, Radius, Angle);
  // The distance from the chord to the circle's centre, taken off y so that the chord lies on y =
  // 0. W = 8 and H = 2 give radius 5 and c = 3: the middle of the arc is at y = 5 - 3 = 2 and its
  // ends are at y = 0, x = 4 and -4.
  const long double c = Radius - H;
  const int64_t n = N;
  TShape S(R, Cylinder2Context, TextAfterWords(Call.Line, 7));
  // There are 2n + 2 corners and no centres, but the caps are numbered 2n + 2 and 2n + 3 as in
  // Cylinder, so the number range reaches further than the corner count.
  if (!S.SetNumber(Number, 2 * n + 3) || !CheckCornerLimit(R, 2 * n + 2)) return false;
  for (int Level = 0; Level < 2; ++Level)
    for (int64_t k = 0; k <= n; ++k) {
      // The chord's ends lie on y = 0; the arc bulges toward the sign of H.
      const long double Degrees = H > 0 ? 90 - Angle / 2 + Angle * k / n
                                        : 90 + Angle / 2 - Angle * k / n;
      double Sin, Cos;
      SinCosDegrees(Degrees, Sin, Cos);
      const double x = static_cast<double>(Radius * Cos);
      const double y = static_cast<double>(Radius * Sin - c);
      if (!S.Corner(Level * (n + 1) + k, x, y, Level == 0 ? 0 : static_cast<double>(Length)))
        return false;
    }
  // Walls are made along the arc only. The side over the chord stays open, though the caps close
  // straight across it.
  if (!AddSideWalls(S, N)) return false;
  if (Bottom && !S.Surface(2 * n + 2, S.Run(0, n))) return false;
  if (Top && !S.Surface(2 * n + 3, S.Run(n + 1, 2 * n + 1))) return false;
  ReplaceList(R, 'A', S.Run(0, n));
  ReplaceList(R, 'B', S.Run(n + 1, 2 * n + 1));
  return true;
}

bool StatementCone(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  ClearShapeLists(R);
  if (Call.ArgCount() <= 4) return R.SyntaxError(Call);
  int32_t Number = 0, N = 0;
  long double Radius = 0, A = 0, Height = 0;
  if (!EvaluateArguments(R, Call, ConeContext, "<Number> in Cone statement", Number,
                         "<NumberOfSurfaces> in Cone statement", &N,
                         {{"<Radius> in cone statement", &Radius},
                          {"<RevAngle> in Cone statement", &A},
                          {"<Height> in cone statement", &Height}}))
    return false;
  if (Number == 0) return Fail(R, "Cone number must be different from zero (0).", ConeContext);
  if (N <= 2)
    return Fail(R, "Number of surfaces in cone <SurfacesInCone> must be > 2.", ConeContext);
  if (!(Radius > 0)) return Fail(R, "Radius in cone <Radius> must be > Zero (0).", ConeContext);
  if (!RevAngleIsValid(A))
    return Fail(R,
                "Revolution angle in Cone <RevAngle> must be within the range +/-360 degrees and "
                "different from zero (0).",
                ConeContext);
  if (Height == 0)
    return Fail(R, "Height in cone <Height> must be different from Zero (0).", ConeContext);

  const int64_t n = N;
  TShape S(R, ConeContext, TextAfterWords(Call.Line, 6));
  // The ring takes corners 0 to n and the tip n + 1, so n = 8 makes 10 corners with the tip at 9.
  if (!S.SetNumber(Number, n + 1) || !CheckCornerLimit(R, n + 2)) return false;
  if (!AddRing(S, 0, N, A, static_cast<double>(Radius), 0) ||
      !S.Corner(n + 1, 0, 0, static_cast<double>(Height)))
    return false;
  // Each side is a triangle from two neighbouring ring corners to the tip. No surface is made for
  // the base or for the cut faces of a partial cone.
  for (int64_t k = 0; k < n; ++k)
    if (!S.Surface(k, {S.No(k), S.No(k + 1), S.No(n + 1)})) return false;
  // The base outline, without the repeated corner on a full turn. List B stays empty.
  ReplaceList(R, 'A', S.Run(0, std::fabs(A) == 360 ? n - 1 : n));
  return true;
}

bool StatementDome(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  ClearShapeLists(R);
  if (Call.ArgCount() <= 3) return R.SyntaxError(Call);
  int32_t Number = 0, N = 0;
  long double Radius = 0, A = 0;
  if (!EvaluateArguments(R, Call, DomeContext, "<Number> in Dome statement", Number,
                         "<NumberOfSurfacesInHorizontalRing> in Dome statement", &N,
                         {{"<Radius> in Dome statement", &Radius},
                          {"<RevAngle> in Dome statement", &A}}))
    return false;
  if (Number == 0) return Fail(R, "Dome number must be different from zero (0).", DomeContext);
  if (N <= 2)
    return Fail(R, "Number of surfaces in Dome <SurfacesInHorizontalRing> must be > 2.",
                DomeContext);
  if (!(Radius > 0)) return Fail(R, "Radius in Dome <Radius> must be > Zero (0).", DomeContext);
  if (!RevAngleIsValid(A))
    return Fail(R,
                "Revolution angle in Dome <RevAngle> must be within the range +/-360 degrees and "
                "different from zero (0).",
                DomeContext);

  const int32_t K = RingCount(N, 90, A);
  // An odd number of steps over the half circle leaves no ring at the pole. With N = 16 and 360
  // degrees K is 4 and the step 20, so the rings lie at 0, 20, 40, 60 and 80 degrees, the last one
  // 10 short of the pole.
  const long double Step = 180.0L / (2 * static_cast<long double>(K) + 1);
  const int64_t CornerCount = DomeCornerCount(N, K);
  TShape S(R, DomeContext, TextAfterWords(Call.Line, 5));
  // The corner limit comes first, so an absurd ring count is reported as too many corners and not
  // as a bad number. CornerCount - 1 is the offset of the top centre, the largest one in use.
  if (!CheckCornerLimit(R, CornerCount) || !S.SetNumber(Number, CornerCount - 1)) return false;
  // Set only after both checks, so a dome refused by them leaves the variable alone.
  SetONVert(R, K);
  const double r = static_cast<double>(Radius);
  // The top ring lies half a step below the pole.
  const auto RingRadius = [&](int64_t L) {
    double Sin, Cos;
    SinCosDegrees(L * Step, Sin, Cos);
    return r * Cos;
  };
  const auto RingHeight = [&](int64_t L) {
    double Sin, Cos;
    SinCosDegrees(L * Step, Sin, Cos);
    return r * Sin;
  };
  return GenerateDome(R, S, N, K, A, A == 360, A == 180, RingRadius, RingHeight);
}

bool StatementDome2(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  ClearShapeLists(R);
  if (Call.ArgCount() <= 4) return R.SyntaxError(Call);
  int32_t Number = 0, N = 0;
  long double W = 0, H = 0, A = 0;
  if (!EvaluateArguments(R, Call, Dome2Context, "<Number> in Dome2 statement", Number,
                         "<NumberOfSurfacesInHorizontalRing> in Dome2 statement", &N,
                         {{"<Width> in Dome2 statement", &W},
                          {"<Height> in Dome2 statement", &H},
                          {"<RevAngle> in Dome statement", &A}}))
    return false;
  if (Number == 0) return Fail(R, "Dome2 number must be different from zero (0).", Dome2Context);
  if (N <= 2)
    return Fail(R, "Number of surfaces in Dome2 <SurfacesInHorizontalRing> must be > 2.",
                Dome2Context);
  if (!(W > 0)) return Fail(R, "Width in Dome2 <Width> must be > Zero (0).", Dome2Context);
  if (H == 0)
    return Fail(R, "Height of Dome2 <Height> must be different from zero (0).", Dome2Context);
  // A height of half the width is a full quarter arc; the tolerance allows for rounding in W and
  // H.
  if (!(W + 1e-10L >= std::fabs(2 * H)))
    return Fail(R, "Height of Dome2 <Height> must be less or equal half a diametre <Diametre>.",
                Dome2Context);
  if (!RevAngleIsValid(A))
    return Fail(R,
                "Revolution angle in Dome <RevAngle> must be within the range +/-360 degrees and "
                "different from zero (0).",
                Dome2Context);

  long double Radius = 0, Arc = 0;
  ArcOverChord(W, H, Radius, Arc);
  const long double c = Radius - H;
  // The angle from the rim to the pole. W = 8 and H = 2 give about 53.13 degrees, and with N = 16
  // and a turn of 360 the quotient 2.36 + 0.5 rounds to K = 3.
  const long double HalfArc = std::fabs(Arc / 2);
  const int32_t K = RingCount(N, HalfArc, std::fabs(A));
  // As in Dome, the odd divisor keeps the top ring half a step below the pole: an arc of 106.26
  // degrees and K = 3 give steps of about 15.18.
  const long double Step = Arc / (2 * static_cast<long double>(K) + 1);
  double SinHalf, CosHalf;
  SinCosDegrees(90 - HalfArc, SinHalf, CosHalf);
  // The radius of the meridian's circle, so that the base ring has the diameter W.
  const long double Q = W / (2 * CosHalf);
  // Turns the dome downward for a negative H: with H = -2, c is -3, so the base is at -5 x 0.6 + 3
  // = 0 and the pole would be at -5 + 3 = -2. The name hides the function Sign in this statement.
  const long double Sign = H > 0 ? 1 : -1;
  const int64_t CornerCount = DomeCornerCount(N, K);
  TShape S(R, Dome2Context, TextAfterWords(Call.Line, 6));
  if (!CheckCornerLimit(R, CornerCount) || !S.SetNumber(Number, CornerCount - 1)) return false;
  SetONVert(R, K);
  // The angle above the horizontal seen from the circle's centre. It starts at the rim, for
  // example at 36.87 degrees, and not at 0 as in Dome.
  const auto Elevation = [&](int64_t P) { return P * Step + 90 - Arc / 2; };
  const auto RingRadius = [&](int64_t P) {
    double Sin, Cos;
    SinCosDegrees(Elevation(P), Sin, Cos);
    return static_cast<double>(Q * Cos);
  };
  // The base ring lies on z = 0.
  const auto RingHeight = [&](int64_t P) {
    double Sin, Cos;
    SinCosDegrees(Elevation(P), Sin, Cos);
    return static_cast<double>(Sign * Q * Sin - c);
  };
  return GenerateDome(R, S, N, K, A, std::fabs(A) == 360, std::fabs(A) == 180, RingRadius,
                      RingHeight);
}

bool StatementRevSurf(TReadGeometry& R, const TStatementCall& Call) {
  // Joins two existing rows of Sections + 1 corners each with four-cornered surfaces. It adds no
  // corners and leaves the point lists as they are.
  ++R.StatementIndex;
  if (Call.ArgCount() <= 3) return R.SyntaxError(Call);
  int32_t First = 0, C1 = 0, C2 = 0, Sections = 0;
  if (!R.EvaluateRounded(Call.Arg(1), "<FirstSurfaceNumber> in RevSurf statement", RevSurfContext,
                         First) ||
      !R.EvaluateRounded(Call.Arg(2), "<CurveStart1> in RevSurf statement", RevSurfContext, C1) ||
      !R.EvaluateRounded(Call.Arg(3), "<CurveStart2> in RevSurf statement", RevSurfContext, C2) ||
      !R.EvaluateRounded(Call.Arg(4), "<SectionsInRevSurf> in RevSurf statement", RevSurfContext,
                         Sections))
    return false;
  if (Sections < 1)
    return Fail(R,
                "Invalid number for <SectionsInRevSurf> in RevSurf.\r\nA Revolution surfaces "
                "(RevSurf) must contain at least 1 section.",
                RevSurfContext);
  // Surface numbers take NumbOffset, corner numbers PointNumbOffSet. Signs are dropped before the
  // offset is added and put back when the numbers are used.
  const int64_t b = std::llabs(static_cast<int64_t>(First)) + R.NumbOffset;
  const int64_t c1 = std::llabs(static_cast<int64_t>(C1)) + R.PointNumbOffSet;
  const int64_t c2 = std::llabs(static_cast<int64_t>(C2)) + R.PointNumbOffSet;
  const int64_t s = Sign(First), s1 = Sign(C1), s2 = Sign(C2);
  // A 0 gives numbers 0, left to AddSurface to refuse; the others must stay in range.
  if ((s != 0 && !InNumberRange(R, "<FirstSurfaceNumber>", b, Sections - 1, RevSurfContext)) ||
      (s1 != 0 && !InNumberRange(R, "<CurveStart1>", c1, Sections, RevSurfContext)) ||
      (s2 != 0 && !InNumberRange(R, "<CurveStart2>", c2, Sections, RevSurfContext)))
    return false;
  const std::string Name = TextAfterWords(Call.Line, 5);
  for (int64_t k = 0; k < Sections; ++k) {
    // Goes along the first row and back along the second. First = 10, C1 = 100, C2 = 200 and 2
    // sections give surface 10 with 100, 101, 201, 200 and surface 11 with 101, 102, 202, 201. A
    // negative row start makes that row's references negative.
    const std::vector<int32_t> References{
        static_cast<int32_t>(s1 * (c1 + k)), static_cast<int32_t>(s1 * (c1 + k + 1)),
        static_cast<int32_t>(s2 * (c2 + k + 1)), static_cast<int32_t>(s2 * (c2 + k))};
    if (!AddSurface(R, static_cast<int32_t>((b + k) * s), Name, References)) return false;
  }
  return true;
}

namespace {

// ElevSurf (an open row of corners) and ElevSurf2 (a closed ring with optional caps).
bool ElevationSurface(TReadGeometry& R, const TStatementCall& Call, bool Closed) {
  ++R.StatementIndex;
  if (Call.ArgCount() <= 3) return R.SyntaxError(Call);
  int32_t First = 0, P = 0, Sections = 0;
  long double Height = 0;
  if (!R.EvaluateRounded(Call.Arg(1), "<FirstSurfaceNumber> in ElevSurf statement",
                         ElevSurfContext, First) ||
      !R.EvaluateRounded(Call.Arg(2), "<FirstPointNumber> in ElevSurf statement", ElevSurfContext,
                         P) ||
      !R.EvaluateRounded(Call.Arg(3), "<SectionsInElevSurf> in ElevSurf statement",
                         ElevSurfContext, Sections) ||
      !R.EvaluateExpression(Call.Arg(4), "<Height> in ElevSurf statement", ElevSurfContext,
                            Height))
    return false;
  if (P < 0)
    return Fail(R, "<FirstPointNumber>:" + std::to_string(P) + " outside [1-2147483647]",
                ElevSurfContext);
  if (Sections < 1)
    return Fail(R,
                "Invalid number for <SectionsInElevSurf> in RevSurf.\r\nAn Elevation surfaces "
                "(ElevSurf) must contain at least 1 section.",
                ElevSurfContext);
  // Only the closed form has a cap word; for ElevSurf both flags stay false.
  bool Top = false, Bottom = false;
  if (Closed && !ReadCapWord(Call.Arg(5), Top, Bottom))
    return CapWordError(R, "Box", ElevSurfContext);
  // Surfaces without area are refused: a ring of one corner makes walls that are lines, and a
  // ring of two makes caps that are lines (its two walls, front and back, are sound).
  if (Closed && (Sections == 1 || (Sections == 2 && (Top || Bottom))))
    return Fail(R,
                "Invalid number for <SectionsInElevSurf> in ElevSurf2.\r\nA closed elevation "
                "surface (ElevSurf2) must contain at least 3 sections.",
                ElevSurfContext);

  const int64_t h = Sections;
  const int64_t b = std::llabs(static_cast<int64_t>(First)) + R.NumbOffset;
  const int64_t p = static_cast<int64_t>(P) + R.PointNumbOffSet;
  // The raised row starts h + 1 after the base row in both forms. With p = 10 and h = 4 an open
  // row uses 10 to 14 and 15 to 19, while a closed ring uses 10 to 13 and 15 to 18 and leaves 14
  // out.
  const int64_t q = p + h + 1;
  const int64_t s = Sign(First);
  const int64_t BaseCount = Closed ? h : h + 1;
  // A 0 gives surfaces numbered 0, left to AddSurface to refuse.
  if (s != 0 &&
      !InNumberRange(R, "<FirstSurfaceNumber>", b, Closed ? h + 2 : h - 1, ElevSurfContext))
    return false;
  // The last raised corner has the largest number of both rows, so this one test covers the base
  // row too.
  if (q + BaseCount - 1 > LargestNumber)
    return Fail(R, "<FirstPointNumber>:" + std::to_string(p) + " outside [1-2147483647]",
                ElevSurfContext);

  // The base corners are looked up and copied before any corner is added, so a missing one, or too
  // many corners, ends the statement with the room unchanged.
  std::vector<TSPt3D> Base;
  for (int64_t i = 0; i < BaseCount; ++i) {
    // Translates the user's corner number into an index into Corners; a negative or too large
    // result means there is no such corner.
    const int32_t Internal = UserCornerNumbers->GetTelvoNumber(static_cast<int32_t>(p + i));
    if (Internal < 0 || static_cast<size_t>(Internal) >= Corners.size())
      return Fail(R,
                  "Error in Elevation surface, referencing point number:" + std::to_string(p + i) +
                      " which does not exist!",
                  ElevSurfContext);
    Base.push_back(Corners[static_cast<size_t>(Internal)]);
  }
  // Only the raised corners are new, so only they count toward the limit.
  if (!CheckCornerLimit(R, BaseCount)) return false;
  for (int64_t i = 0; i < BaseCount; ++i) {
    // The height is added to the stored corner as it stands.
    const TSPt3D& B = Base[static_cast<size_t>(i)];
    const TSPt3D Raised(B.x, B.y, static_cast<float>(B.z + Height));
    if (!AddCornerAsIs(R, static_cast<int32_t>(q + i), Raised)) return false;
  }

  const std::string Name = TextAfterWords(Call.Line, Closed ? 6 : 5);
  // Narrows numbers whose range was checked above. With First = 0 the product with s is 0 whatever
  // the offset.
  const auto No = [](int64_t n) { return static_cast<int32_t>(n); };
  for (int64_t i = 0; i < h; ++i) {
    // The closed form wraps around: for p = 10 and h = 4 the last wall is 13, 10, 15, 18, where
    // the open form has 13, 14, 19, 18.
    const int64_t Next = Closed ? (i + 1) % h : i + 1;
    if (!AddSurface(R, No((b + i) * s), Name, {No(p + i), No(p + Next), No(q + Next), No(q + i)}))
      return false;
  }
  if (!Closed) return true;
  std::vector<int32_t> BottomRing, TopRing;
  for (int64_t i = 0; i < h; ++i) {
    BottomRing.push_back(No(p + i));
    TopRing.push_back(No(q + i));
  }
  // The caps skip one number after the walls: b = 20 and h = 4 give walls 20 to 23, bottom 25 and
  // top 26. That is why the range check above reaches h + 2.
  if (Bottom && !AddSurface(R, No((b + h + 1) * s), Name, BottomRing)) return false;
  if (Top && !AddSurface(R, No((b + h + 2) * s), Name, TopRing)) return false;
  return true;
}

}  // namespace

bool StatementElevSurf(TReadGeometry& R, const TStatementCall& Call) {
  return ElevationSurface(R, Call, false);
}

bool StatementElevSurf2(TReadGeometry& R, const TStatementCall& Call) {
  return ElevationSurface(R, Call, true);
}

}  // namespace telvo
