// Corners and surfaces of the statement language: Pt, CountPt, MPt, Surf, MSurf, CountSurf,
// LSurf, PList and ResetPList, corner lists, and the rules of every new corner and surface.

#include "core/TextHelpers.h"
#include "geometry/Points.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "geometry/LoopSurfaces.h"
#include "geometry/Parser.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// The limits are 64-bit so that sums with offsets can be formed in int64_t and tested before they
// are narrowed.
constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t Int32Min = std::numeric_limits<int32_t>::min();

bool FitsInt32(int64_t V) { return V >= Int32Min && V <= Int32Max; }

int64_t Sign(int64_t V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }

// s x (|V| + Offset), s the sign of V: a user number counted on from an offset. 0 stays 0, so
// that the checks of surfaces and references report it.
int64_t WithOffset(int64_t V, int64_t Offset) { return Sign(V) * (std::llabs(V) + Offset); }

const char* const TooManyCorners = "Room contains too many corners: max ";
const char* const TooManySurfaces = "Too many surfaces defined.";
const char* const SurfaceNumberOutside = "Surface number outside [+/-  1-2147483647]";
const char* const MissingCornerLine =
    "Surf, MSurf or CountSurf statement,\r\n  but corresponding point list is missing(second "
    "line)!\r\n  (maybe lines are out commented)";

std::string PointNumberOutside(int64_t Number) {
  return "<Point number>" + std::to_string(Number) + " outside [1-2147483647]";
}

std::string InvalidSurfaceCount(const std::string& Expression) {
  return "Invalid number of surfaces >>" + Expression + "<<." + "\r\n" +
         "  <NumberOfSurfaces> must be >= 1.";
}

bool IsFinite(const TSPt3D& P) {
  return std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z);
}

// The "Corner number ... not defined." text of a reference that names no corner.
std::string UndefinedCornerText(TReadGeometry& R, int64_t Reference, int32_t Surface) {
  // The message shows the reference in full, while the relative-number text takes an int32_t and
  // so gets it clamped to a range that can also be negated.
  const int32_t Clamped = static_cast<int32_t>(std::clamp<int64_t>(Reference, -Int32Max, Int32Max));
  return "Corner number " + std::to_string(Reference) + " in Surface " + std::to_string(Surface) +
         " not defined." + R.RelativePointNumberText(Clamped) +
         R.RelativeSurfaceNumberText(Surface);
}

// The Pt form of the corner-limit check, "Error in <ext> file." before the limit text.
bool CheckCornerLimitOfPt(TReadGeometry& R) {
  // LastCornerIndex is the count minus 1, so + 2 is the count after one more corner: index 9 means
  // 10 corners and gives 11 here.
  if (static_cast<int64_t>(RoomData->LastCornerIndex) + 2 > MaxRoomCorners) {
    R.SetErrorAtLine(
        "Error in " + RoomGeometryExt + " file." + TooManyCorners + std::to_string(MaxRoomCorners),
        10130);
    return false;
  }
  return true;
}

// Adds a reference to a corner list that is to hold at most MaxCornerListReferences.
bool AddReference(TReadGeometry& R, std::vector<int32_t>& References, int64_t Reference,
                  const std::string& Word) {
  if (static_cast<int64_t>(References.size()) + 1 > MaxCornerListReferences) {
    R.SetErrorAtLine("Corner list contains too many corner references : max " +
                         std::to_string(MaxCornerListReferences) + " points allowed.",
                     10130);
    return false;
  }
  // The smallest int32_t is refused although it fits, because its absolute value does not, and
  // references are negated and made absolute later.
  if (!FitsInt32(Reference) || Reference == Int32Min) {
    R.SetErrorAtLine("Invalid corner reference>>" + Word + "<<.", 12040);
    return false;
  }
  References.push_back(static_cast<int32_t>(Reference));
  return true;
}

// Expands "a>b" into all numbers from a to b, both included, counting up or down: with a point
// offset of 100, "3>6" gives 103, 104, 105, 106 and "6>3" gives them in reverse. The caller has
// already found a '>' in Word, so front() and back() are valid.
bool ParseSeries(TReadGeometry& R, const std::string& Word, std::vector<int32_t>& References) {
  const size_t Gt = Word.find('>');
  if (Word.front() == '>' || Word.back() == '>') {
    R.SetErrorAtLine("Invalid series of corners:>>" + Word + "<<." + "\r\n" +
                         "A series of corners should include two numbers 'Number 1>Number 2'.",
                     12040);
    return false;
  }
  const std::string Sides[2] = {Word.substr(0, Gt), Word.substr(Gt + 1)};
  const char* const Labels[2] = {"Specifying corner reference in corner list",
                                 "<corner reference> in corner list"};
  int64_t Ends[2] = {0, 0};
  for (int I = 0; I < 2; ++I) {
    // Compiled on its own first, so that text which is no expression gets the message about the
    // series, while errors of evaluation get the label below.
    if (!R.CompileExpression(Sides[I])) {
      R.SetErrorAtLine("Invalid series of corners:>>" + Word + "<<." + "\r\n" + Sides[I] +
                           " is not a number." + R.ParserErrorSuffix(),
                       12040);
      return false;
    }
    int32_t V = 0;
    if (!R.EvaluateRounded(Sides[I], Labels[I], 12040, V)) return false;
    Ends[I] = WithOffset(V, R.PointNumbOffSet);
  }
  const int64_t Step = Ends[1] >= Ends[0] ? 1 : -1;
  // Every step is checked against the list limit, so a long series stops at the limit.
  for (int64_t N = Ends[0];; N += Step) {
    if (!AddReference(R, References, N, Word)) return false;
    // Tested after the reference is added, so equal ends give exactly one reference.
    if (N == Ends[1]) return true;
  }
}

// Appends the numbers of a stored point list. The caller passes only words longer than "PList", so
// Upper[5] exists; it is the character that selects the list.
bool ParsePointListWord(TReadGeometry& R, const std::string& Word,
                        std::vector<int32_t>& References) {
  const std::string Upper = AsciiUpperCase(Word);
  const TNumberList* List = nullptr;
  bool AddOffset = true;
  // A single character after "PList" adds the current point offset to each number; the AOffset and
  // BOffset forms take the numbers as stored. For other words List stays null and the error below
  // reports them.
  if (Upper.size() == 6) {
    List = R.PointList(Upper[5]);
  } else if (Upper.compare(5, 7, "AOFFSET") == 0 || Upper.compare(5, 7, "BOFFSET") == 0) {
    List = R.PointList(Upper[5]);
    AddOffset = false;
  }
  if (List == nullptr) {
    std::string Text =
        "Referencing invalid PList in corner list!\r\n  must be within the range PList0 - PList9 "
        "or PListA - PListB.";
    if (!(Upper[5] >= '0' && Upper[5] <= '9')) Text += R.ParserErrorSuffix();
    R.SetErrorAtLine(Text, 1000015);
    return false;
  }
  if (List->Count() == 0) {
    R.SetErrorAtLine("Referencing a PList which contains no points!", 1000015);
    return false;
  }
  // The offset is added keeping the sign; a stored 0 (from a reference to corner "0") becomes
  // the offset itself.
  for (int32_t N : *List) {
    const int64_t Offset = AddOffset ? R.PointNumbOffSet : 0;
    // The offset moves a number away from zero: with offset 100, a stored 4 becomes 104 and a
    // stored -4 becomes -104.
    if (!AddReference(R, References, N < 0 ? N - Offset : N + Offset, Word)) return false;
  }
  return true;
}

// Appends the mirror images of the references before the MIRROR word.
bool AppendMirror(TReadGeometry& R, std::vector<int32_t>& References) {
  if (References.size() < 2) {
    R.SetErrorAtLine("At least two corner references must be listed before the MIRROR function!",
                     10130);
    return false;
  }
  // Checked before anything is appended, as the mirror images can double the list.
  if (References.size() > static_cast<size_t>(MaxCornerListReferences / 2)) {
    R.SetErrorAtLine("Corner list contains too many corner references : max " +
                         std::to_string(MaxCornerListReferences) + " points allowed.\r\n" +
                         "  note using the MIRROR function doubles the number of points.",
                     10130);
    return false;
  }
  // A first or last corner on the mirror plane is not repeated.
  bool OnPlane[2] = {false, false};
  const int32_t Ends[2] = {References.front(), References.back()};
  for (int I = 0; I < 2; ++I) {
    TSPt3D P;
    // The end corners must already exist here, since their y coordinates decide what is repeated.
    // The corners between them are not looked up at this point.
    if (!CornerOfReference(Ends[I], P)) {
      R.SetErrorAtLine("Corner number " + std::to_string(Ends[I]) + " in corner list not defined." +
                           R.RelativePointNumberText(Ends[I]),
                       1080);
      return false;
    }
    OnPlane[I] = P.y == 0;
  }
  const size_t N = References.size();
  // Runs backwards so that the outline returns on the other side of the plane: 1 2 3 4 with 1 and
  // 4 on the plane becomes 1 2 3 4 -3 -2. N is fixed beforehand because the list grows inside the
  // loop.
  for (size_t I = N; I-- > 0;) {
    if (I == N - 1 && OnPlane[1]) continue;
    if (I == 0 && OnPlane[0]) continue;
    if (!AddReference(R, References, -static_cast<int64_t>(References[I]), "MIRROR")) return false;
  }
  return true;
}

// The next statement line, or False (no error set) at the end of the list.
bool NextStatement(TReadGeometry& R, std::string& Line) {
  // The index moves first and then stays on the line just read. A statement that reads its
  // following lines this way therefore has to advance once more when it is done.
  ++R.StatementIndex;
  if (R.StatementIndex < 0 || R.StatementIndex >= static_cast<int32_t>(R.StatementList.size()))
    return false;
  const TStatementLine& S = R.StatementList[static_cast<size_t>(R.StatementIndex)];
  R.FileLineNumber = S.FileLine;
  Line = S.Text;
  return true;
}

// The number of a new surface: s x (|v| + NumbOffset).
bool SurfaceNumber(TReadGeometry& R, const std::string& Expression, const std::string& Label,
                   int32_t Context, int32_t& Number) {
  int32_t V = 0;
  if (!R.EvaluateRounded(Expression, Label, Context, V)) return false;
  const int64_t N = WithOffset(V, R.NumbOffset);
  // The smallest int32_t is refused because AddSurface forms -Number for a symmetric pair.
  if (!FitsInt32(N) || N == Int32Min) {
    R.SetErrorAtLine(SurfaceNumberOutside, 10120);
    return false;
  }
  Number = static_cast<int32_t>(N);
  return true;
}

bool SurfaceCount(TReadGeometry& R, const std::string& Expression, const std::string& Label,
                  int32_t& Count) {
  // A count takes no offset, unlike the surface number beside it.
  if (!R.EvaluateRounded(Expression, Label, 0, Count)) return false;
  if (Count < 1) {
    R.SetErrorAtLine(InvalidSurfaceCount(Expression), 0);
    return false;
  }
  return true;
}

// Number + Step as a surface number; the "outside" text when it leaves the range.
bool SteppedSurfaceNumber(TReadGeometry& R, int64_t Number, int32_t& Result) {
  // Takes 64 bits so that a series stepping past the int32_t range is reported and does not wrap.
  // Zero is refused as well, since a surface number carries its meaning in its sign.
  if (!FitsInt32(Number) || Number == 0 || Number == Int32Min) {
    R.SetErrorAtLine(SurfaceNumberOutside, 10120);
    return false;
  }
  Result = static_cast<int32_t>(Number);
  return true;
}

// Accepts exactly one digit, so the statements that fill or clear a list reach only lists 0 to 9.
bool PointListDigit(const std::string& Parameter, size_t& Index) {
  if (Parameter.size() != 1 || Parameter[0] < '0' || Parameter[0] > '9') return false;
  Index = static_cast<size_t>(Parameter[0] - '0');
  return true;
}

}  // namespace

// ---- corners ----------------------------------------------------------------------------------

void AppendCorner(const TSPt3D& P) {
  // LastCornerIndex and the size of Corners change together: the size is the index plus 1. No
  // limit is tested here, and the caller must have registered the corner's number just before,
  // because the dictionary's index is used directly as the position in Corners.
  ++RoomData->LastCornerIndex;
  Corners.resize(static_cast<size_t>(RoomData->LastCornerIndex) + 1);
  Corners.back() = P;
}

// Adds a point that is already in room coordinates. Both tests come before AppendCorner, so a
// refused corner leaves Corners unchanged.
bool AddCornerAsIs(TReadGeometry& R, int32_t Number, const TSPt3D& Point) {
  // A corner that is not a finite point would poison every later computation on the room.
  if (!IsFinite(Point)) {
    R.SetErrorAtLine("Point number: " + std::to_string(Number) +
                         " has a coordinate that is not a finite number." +
                         R.RelativePointNumberText(Number),
                     0);
    return false;
  }
  // Registers the number and detects repeats in one step. Nothing between this and AppendCorner
  // may fail, or the dictionary and Corners would no longer line up.
  if (!UserCornerNumbers->AddNumber(Number)) {
    R.SetErrorAtLine("Point number: " + std::to_string(Number) + " repeated!" +
                         R.RelativePointNumberText(Number),
                     0);
    return false;
  }
  AppendCorner(Point);
  return true;
}

bool AddCorner(TReadGeometry& R, int32_t Number, const TPt3D& Point) {
  // The transformation in force is applied here, once; points taken from the room itself must go
  // through AddCornerAsIs instead.
  return AddCornerAsIs(R, Number, R.TransformPoint(Point));
}

bool CheckCornerLimit(TReadGeometry& R, int64_t NewCorners) {
  // Computed in 64 bits, so a very large NewCorners cannot overflow the sum and slip under the
  // limit.
  if (static_cast<int64_t>(RoomData->LastCornerIndex) + 1 + NewCorners > MaxRoomCorners) {
    R.SetErrorAtLine(TooManyCorners + std::to_string(MaxRoomCorners), 10130);
    return false;
  }
  return true;
}

// Finds the position of a signed reference without adding anything: a negative one gives the
// corner's mirror image in y = 0, whether or not that image exists as a corner. Point is left
// untouched when the result is false.
bool CornerOfReference(int32_t Reference, TSPt3D& Point) {
  // The smallest int32_t has no absolute value in 32 bits, so it must be refused before std::abs.
  if (Reference == 0 || Reference == std::numeric_limits<int32_t>::min()) return false;
  const int32_t Index = UserCornerNumbers->GetTelvoNumber(std::abs(Reference));
  if (Index < 0 || static_cast<size_t>(Index) >= Corners.size()) return false;
  Point = Corners[static_cast<size_t>(Index)];
  if (Reference < 0) Point.y = -Point.y;
  return true;
}

// Compares coordinate by coordinate, so the tolerance describes a box and not a sphere. A
// difference equal to the tolerance already counts as different.
bool SamePoint(const TSPt3D& A, const TSPt3D& B, float Tolerance) {
  return std::fabs(A.x - B.x) < Tolerance && std::fabs(A.y - B.y) < Tolerance &&
         std::fabs(A.z - B.z) < Tolerance;
}

int32_t FindCornerNear(const TSPt3D& P, float Tolerance) {
  // The maximum with 0 comes before the conversion to size_t, where a negative count would turn
  // into a huge one.
  const size_t Count =
      std::min(Corners.size(), static_cast<size_t>(std::max(RoomData->LastCornerIndex + 1, 0)));
  // Returns the first corner within the tolerance, which need not be the nearest.
  for (size_t I = 0; I < Count; ++I)
    if (SamePoint(Corners[I], P, Tolerance)) return static_cast<int32_t>(I);
  return -1;
}

// ---- surfaces ---------------------------------------------------------------------------------

bool AddSingleSurface(TReadGeometry& R, int32_t Number, const std::string& Name,
                      const std::vector<int32_t>& References) {
  TRoomData& D = *RoomData;
  if (static_cast<int64_t>(D.LastWallIndex) + 2 > MaxRoomSurfaces) {
    R.SetErrorAtLine(TooManySurfaces, 10120);
    return false;
  }
  if (Number == 0 || Number == std::numeric_limits<int32_t>::min()) {
    R.SetErrorAtLine(SurfaceNumberOutside, 10120);
    return false;
  }
  // Registering comes before the corners are resolved, so a repeated surface number returns
  // without having created any mirror corners.
  if (!SurfaceStringHash->AddStringAndUserAndLayerNumber(Name, Number, R.ActiveLayerNo)) {
    R.SetError("Surface: " + std::to_string(Number) + " repeated in file!", 10110);
    return false;
  }
  // The wall joins the room once all its corners are there: a read that fails on it leaves only
  // whole walls, which a view of what was read can draw.
  TWallCornerNumbers Wall;
  Wall.reserve(References.size());
  for (int32_t Ref : References) {
    // Taken in 64 bits because the absolute value of the smallest int32_t does not fit in 32; such
    // a reference ends up as undefined.
    const int64_t Abs = std::llabs(static_cast<int64_t>(Ref));
    const int32_t Index =
        Abs <= Int32Max ? UserCornerNumbers->GetTelvoNumber(static_cast<int32_t>(Abs)) : -1;
    if (Index < 0 || static_cast<size_t>(Index) >= Corners.size()) {
      R.SetErrorAtLine(UndefinedCornerText(R, Ref, Number), 1080);
      return false;
    }
    if (Ref > 0) {
      Wall.push_back(Index);
      continue;
    }
    // The mirror image of corner |Ref| in y = 0, made when first used.
    int32_t Mirror = UserCornerNumbers->GetTelvoNumber(Ref);
    // The image is registered under the negative number, so later walls that use the same
    // reference find it and share one corner.
    if (Mirror < 0) {
      if (D.LastCornerIndex > MaxRoomCorners) {
        R.SetErrorAtLine(TooManyCorners + std::to_string(MaxRoomCorners), 10130);
        return false;
      }
      const TSPt3D P = Corners[static_cast<size_t>(Index)];
      UserCornerNumbers->AddNumber(Ref);
      AppendCorner(TSPt3D(P.x, -P.y, P.z));
      Mirror = D.LastCornerIndex;
    }
    Wall.push_back(Mirror);
  }
  // The index and the size of WallCornerNumbers move together, as they do for corners.
  ++D.LastWallIndex;
  WallCornerNumbers.resize(static_cast<size_t>(D.LastWallIndex) + 1);
  WallCornerNumbers.back() = std::move(Wall);
  return true;
}

// A negative number stands for a symmetric pair and creates two walls: -5 with corners 1 2 3 gives
// surface -5 with -1 -2 -3 first, then surface 5 with 1 2 3. A positive number gives a single
// wall, whose references may have either sign.
bool AddSurface(TReadGeometry& R, int32_t Number, const std::string& Name,
                const std::vector<int32_t>& References) {
  if (Number >= 0) return AddSingleSurface(R, Number, Name, References);
  std::vector<int32_t> Mirrored;
  Mirrored.reserve(References.size());
  for (int32_t Ref : References) {
    // The pair is built by negating each reference, so a list that already mixes signs would place
    // corners of one wall on both sides of the plane.
    if (Ref < 0) {
      R.SetErrorAtLine(
          "Surface number: " + std::to_string(Number) + " contains negative corner number(s)." +
              "\r\n" +
              "This is not allowed in a double symmetric surface - please correct geometry file." +
              R.RelativeSurfaceNumberText(Number),
          1091);
      return false;
    }
    Mirrored.push_back(-Ref);
  }
  if (!AddSingleSurface(R, Number, Name, Mirrored)) return false;
  if (static_cast<int64_t>(RoomData->LastWallIndex) + 1 > MaxRoomSurfaces) {
    R.SetErrorAtLine(TooManySurfaces, 10120);
    return false;
  }
  return AddSingleSurface(R, -Number, Name, References);
}

// ---- corner lists -----------------------------------------------------------------------------

bool ParseCornerList(TReadGeometry& R, const std::string& Text, std::vector<int32_t>& References) {
  const std::vector<std::string> Words = SplitStatementWords(Text);
  if (Words.empty()) {
    R.SetErrorAtLine("Invalid corner reference >>" + Text + "<<." + "\r\n" +
                         "Line does not contain any corner references.",
                     10130);
    return false;
  }
  // Collected separately and appended only at the end, so a faulty word leaves References as it
  // was. MIRROR likewise sees only the references of this line.
  std::vector<int32_t> List;
  for (size_t W = 0; W < Words.size(); ++W) {
    const std::string& Word = Words[W];
    const std::string Upper = AsciiUpperCase(Word);
    // The order of the tests matters: a '>' makes any word a series, even one starting with PList,
    // and only what matches none of the special forms is taken as an expression.
    if (Word.find('>') != std::string::npos) {
      if (!ParseSeries(R, Word, List)) return false;
    } else if (Upper.size() > 5 && Upper.starts_with("PLIST")) {
      if (!ParsePointListWord(R, Word, List)) return false;
    } else if (Upper == "MIRROR") {
      // MIRROR works on all references before it, so anything after it would be missing from the
      // image.
      if (W + 1 != Words.size()) {
        R.SetErrorAtLine("The MIRROR flag must be the last item in a corner list.", 10130);
        return false;
      }
      if (!AppendMirror(R, List)) return false;
    } else {
      if (!R.CompileExpression(Word)) {
        R.SetErrorAtLine("Invalid corner reference>>" + Word + "<<.", 12040);
        return false;
      }
      int32_t V = 0;
      if (!R.EvaluateRounded(Word, "<corner reference> in corner list", 12040, V)) return false;
      if (!AddReference(R, List, WithOffset(V, R.PointNumbOffSet), Word)) return false;
    }
  }
  References.insert(References.end(), List.begin(), List.end());
  return true;
}

bool ReadSurfaceCornerLine(TReadGeometry& R, std::vector<int32_t>& References) {
  References.clear();
  std::string Line;
  if (!NextStatement(R, Line)) {
    R.SetErrorAtLine(MissingCornerLine, 12070);
    return false;
  }
  if (!ParseCornerList(R, Line, References)) return false;
  // Counts the references after series, lists and MIRROR have been expanded.
  if (References.size() < 3) {
    R.SetErrorAtLine("A surface definition must contain at least 3 different corner references",
                     10130);
    return false;
  }
  // The outline closes from the last corner to the first, so equal ends would make an edge of zero
  // length, as equal neighbours do in the loop below.
  if (References.front() == References.back()) {
    R.SetErrorAtLine("First and last point reference in surface are equal", 10130);
    return false;
  }
  for (size_t I = 0; I + 1 < References.size(); ++I)
    if (References[I] == References[I + 1]) {
      R.SetErrorAtLine("Corner reference " + std::to_string(I + 1) + " and " +
                           std::to_string(I + 2) + " in surface are equal." + "\r\n" +
                           R.RelativePointNumberText(References[I]),
                       10130);
      return false;
    }
  return true;
}

// ---- corner statements ----------------------------------------------------------------------

bool StatementPt(TReadGeometry& R, const TStatementCall& Call) {
  // The statement takes one line, so the index moves on at once, also when an error follows.
  ++R.StatementIndex;
  if (!CheckCornerLimitOfPt(R)) return false;
  if (Call.ArgCount() != 4) return R.SyntaxError(Call);
  int32_t V = 0;
  if (!R.EvaluateRounded(Call.Arg(1), "<Point number> in Pt statement", 12040, V)) return false;
  // Added in 64 bits, so an overflow shows up in the range test. The number must be positive after
  // the offset is added: with offset 100, Pt 5 defines corner 105.
  const int64_t Number = static_cast<int64_t>(V) + R.NumbOffset;
  if (Number <= 0 || Number > Int32Max) {
    R.SetErrorAtLine(PointNumberOutside(Number), 10140);
    return false;
  }
  // Evaluated in extended precision and narrowed to double only when the point is handed to
  // AddCorner.
  long double C[3] = {0, 0, 0};
  const char* const Letters[3] = {"X", "Y", "Z"};
  for (int I = 0; I < 3; ++I)
    if (!R.EvaluateExpression(Call.Arg(I + 2),
                              std::string("<") + Letters[I] + "-coordinate> in Pt statement", 12040,
                              C[I]))
      return false;
  return AddCorner(
      R, static_cast<int32_t>(Number),
      TPt3D(static_cast<double>(C[0]), static_cast<double>(C[1]), static_cast<double>(C[2])));
}

// Creates a series of corners from three expressions that can use PtCounter. A first number of 10
// and a count of 3 give corners 10, 11 and 12, with PtCounter at 0, 1 and 2.
bool StatementCountPt(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  if (Call.ArgCount() != 5) return R.SyntaxError(Call);
  int32_t V = 0;
  if (!R.EvaluateRounded(Call.Arg(1), "<FirstPointNo> in CountPt statement", 12060, V))
    return false;
  const int64_t First = static_cast<int64_t>(V) + R.NumbOffset;
  if (First <= 0 || First > Int32Max) {
    R.SetErrorAtLine("<FirstPointNo>" + std::to_string(First) + " outside [1-2147483647]", 10140);
    return false;
  }
  int32_t Count = 0;
  if (!R.EvaluateRounded(Call.Arg(2), "<MaxCount> in CountPt statement", 12060, Count))
    return false;
  // A count below 1 still gives one corner; MPt reports such a count as an error instead.
  Count = std::max(Count, 1);
  // Besides the check per step, the whole series is checked before step 0: a huge count fails
  // at once instead of after millions of corners.
  if (!CheckCornerLimit(R, Count)) return false;

  // Every step sets the same three texts: each compiles once.
  struct TKeepTexts {
    // Parser has to be declared before Was, whose initialiser reads it. The destructor restores
    // the setting on every return from the loop below, including those after an error.
    TMyParser& Parser;
    const bool Was = Parser.KeepCompiledExpressions();
    ~TKeepTexts() { Parser.SetKeepCompiledExpressions(Was); }
  } Keep{*R.Parser};
  R.Parser->SetKeepCompiledExpressions(true);
  const char* const Letters[3] = {"X", "Y", "Z"};
  const char* const Labels[3] = {"<xMathExpression> in CountPt statement",
                                 "<yMathExpression> in CountPt statement",
                                 "<zMathExpression> in CountPt statement"};
  for (int32_t Step = 0; Step < Count; ++Step) {
    if (!CheckCornerLimit(R, 1)) return false;
    // The step counter, read-only to the file's assignments.
    PParserFloat Counter = R.Parser->FindVariable("PtCounter");
    // Created in the first step if the file has no variable of this name; an existing one is taken
    // over and overwritten.
    if (Counter == nullptr) {
      bool IsOK = false;
      Counter = R.Parser->SetVariable("PtCounter", Step, true, IsOK);
    }
    if (Counter != nullptr) {
      Counter->Val = Step;
      Counter->IsConst = true;
    }
    // All three expressions are compiled before one is evaluated, so text that cannot be parsed is
    // reported with its axis and the expression itself.
    for (int I = 0; I < 3; ++I)
      if (!R.CompileExpression(Call.Arg(I + 3))) {
        R.SetErrorAtLine(std::string("Unable to parse value:<") + Letters[I] +
                             "> in CountPt:" + Call.Arg(I + 3) + R.ParserErrorSuffix(),
                         12060);
        return false;
      }
    // Evaluated after the counter has its value for this step, which is what makes the points of
    // the series differ.
    long double C[3] = {0, 0, 0};
    for (int I = 0; I < 3; ++I)
      if (!R.EvaluateExpression(Call.Arg(I + 3), Labels[I], 12060, C[I])) return false;
    const int64_t Number = First + Step;
    if (Number > Int32Max) {
      R.SetErrorAtLine("<FirstPointNo>" + std::to_string(Number) + " outside [1-2147483647]",
                       10140);
      return false;
    }
    if (!AddCorner(
            R, static_cast<int32_t>(Number),
            TPt3D(static_cast<double>(C[0]), static_cast<double>(C[1]), static_cast<double>(C[2]))))
      return false;
  }
  return true;
}

// Reads one coordinate line per point after the statement line. NextStatement advances the index
// before each read, so it is not moved at the start as in Pt.
bool StatementMPt(TReadGeometry& R, const TStatementCall& Call) {
  if (!CheckCornerLimitOfPt(R)) return false;
  if (Call.ArgCount() != 2) return R.SyntaxError(Call);
  int32_t V = 0;
  if (!R.EvaluateRounded(Call.Arg(1), "<First Multi Point number> in MPt statement", 0, V))
    return false;
  const int64_t First = static_cast<int64_t>(V) + R.NumbOffset;
  if (First <= 0 || First > Int32Max) {
    R.SetErrorAtLine(PointNumberOutside(First), 0);
    return false;
  }
  int32_t Count = 0;
  if (!R.EvaluateRounded(Call.Arg(2), "<MaxCount> in MPt statement", 0, Count)) return false;
  if (Count <= 0) {
    R.SetErrorAtLine("<MaxCount>" + std::to_string(Count) + " outside [1-2147483647]", 10140);
    return false;
  }
  // Checked for the whole series before the first coordinate line is read, so a count that is too
  // large adds no corners.
  if (!CheckCornerLimit(R, Count)) return false;

  const char* const Letters[3] = {"X", "Y", "Z"};
  // Holds the values as evaluated, before AddCorner transforms the point, so "=" refers to the
  // coordinates as written in the file.
  long double Previous[3] = {0, 0, 0};
  bool HasPrevious = false;
  for (int32_t I = 0; I < Count; ++I) {
    std::string Line;
    if (!NextStatement(R, Line)) {
      R.SetErrorAtLine("MPt statement, but corresponding coordinate lines are missing!\r\n" +
                           std::to_string(Count) + " coordinate sets were expected!" + "\r\n" +
                           "  (maybe lines are out commented)",
                       0);
      return false;
    }
    const std::vector<std::string> Words = SplitStatementWords(Line);
    if (Words.size() != 3) {
      R.SetErrorAtLine("Error in Multi point - 3 coordinates expected", 0);
      return false;
    }
    long double C[3] = {0, 0, 0};
    for (int K = 0; K < 3; ++K) {
      const std::string& Word = Words[static_cast<size_t>(K)];
      const std::string Label = std::string("<") + Letters[K] + "-coordinate> in MPt statement";
      if (!Word.starts_with("=")) {
        if (!R.EvaluateExpression(Word, Label, 12040, C[K])) return false;
        continue;
      }
      // A "=" needs a point before it, and the search for one does not reach beyond this
      // statement.
      if (!HasPrevious) {
        R.SetErrorAtLine(
            "First point in a multi point sequence must be assigned a value the \"=\" assignment "
            "not allowed",
            0);
        return false;
      }
      if (Word.size() == 1) {
        // "=" alone repeats the previous value of the same axis. With more text, that value is
        // written in front of it and the whole is evaluated: "=*2" after 1.5 becomes "1.5*2" and
        // gives 3.
        C[K] = Previous[K];
      } else if (!R.EvaluateExpression(FormatGeneral18(Previous[K], '.') + Word.substr(1), Label,
                                       12040, C[K])) {
        return false;
      }
    }
    // Updated only when the line is complete, so the three words of a line all refer to the
    // previous point.
    for (int K = 0; K < 3; ++K) Previous[K] = C[K];
    HasPrevious = true;
    const int64_t Number = First + I;
    if (Number > Int32Max) {
      R.SetErrorAtLine(PointNumberOutside(Number), 0);
      return false;
    }
    if (!AddCorner(
            R, static_cast<int32_t>(Number),
            TPt3D(static_cast<double>(C[0]), static_cast<double>(C[1]), static_cast<double>(C[2]))))
      return false;
  }
  // Moves from the last coordinate line to the next statement.
  ++R.StatementIndex;
  return true;
}

// ---- surface statements ---------------------------------------------------------------------

bool StatementSurf(TReadGeometry& R, const TStatementCall& Call) {
  if (Call.ArgCount() < 1) {
    // Only the error path advances here; otherwise reading the corner line moves the index and the
    // end of the function moves it past that line.
    ++R.StatementIndex;
    return R.SyntaxError(Call);
  }
  int32_t Number = 0;
  if (!SurfaceNumber(R, Call.Arg(1), "<SurfaceNumber> in Surf statement" + Call.Arg(1), 12040,
                     Number))
    return false;
  // The name is the rest of the line after the keyword and the number.
  const std::string Name = TextAfterWords(Call.Line, 2);
  std::vector<int32_t> References;
  if (!ReadSurfaceCornerLine(R, References)) return false;
  if (!AddSurface(R, Number, Name, References)) return false;
  ++R.StatementIndex;
  return true;
}

// One name covers several surfaces, each with its own corner line. Their numbers step away from
// zero: -10 with a count of 3 gives -10, -11 and -12.
bool StatementMSurf(TReadGeometry& R, const TStatementCall& Call) {
  if (Call.ArgCount() < 2) {
    ++R.StatementIndex;
    return R.SyntaxError(Call);
  }
  int32_t Number = 0, Count = 0;
  if (!SurfaceNumber(R, Call.Arg(1), "<SurfaceNumber> in MSurf statement" + Call.Arg(1), 0,
                     Number) ||
      !SurfaceCount(R, Call.Arg(2), "<NumberOfSurfaces> in MSurf statement" + Call.Arg(2), Count))
    return false;
  const std::string Name = TextAfterWords(Call.Line, 3);
  const int64_t s = Sign(Number);
  std::vector<int32_t> References;
  for (int32_t E = 0; E < Count; ++E) {
    if (!ReadSurfaceCornerLine(R, References)) return false;
    int32_t Surface = 0;
    // s is 64 bits wide, so the whole sum is, and SteppedSurfaceNumber sees the true value even
    // beyond the int32_t range.
    if (!SteppedSurfaceNumber(R, Number + E * s, Surface) ||
        !AddSurface(R, Surface, Name, References))
      return false;
  }
  ++R.StatementIndex;
  return true;
}

// Reads a single corner line and reuses it for all surfaces, moving each reference one number
// further for the next one. This suits corners that were numbered in a regular series.
bool StatementCountSurf(TReadGeometry& R, const TStatementCall& Call) {
  if (Call.ArgCount() < 2) {
    ++R.StatementIndex;
    return R.SyntaxError(Call);
  }
  int32_t V = 0, Count = 0;
  if (!R.EvaluateRounded(Call.Arg(1), "<First Surface Number> in CountSurf statement", 12080, V) ||
      !R.EvaluateRounded(Call.Arg(2), "<NumberOfSurfaces> in CountSurf statement", 12080, Count))
    return false;
  Count = std::max(Count, 1);
  const int64_t s = Sign(V);  // 0 for 0: the first surface is then 0, which AddSurface refuses
  const int64_t Base = std::llabs(static_cast<int64_t>(V)) + R.NumbOffset;
  const std::string Name = TextAfterWords(Call.Line, 3);
  std::vector<int32_t> References;
  if (!ReadSurfaceCornerLine(R, References)) return false;
  for (int32_t E = 0; E < Count; ++E) {
    // With Version4 the numbers count up from the first; before, away from zero.
    const int64_t N = R.Ver4Flag ? s * Base + E : s * (Base + E);
    int32_t Surface = 0;
    if (!SteppedSurfaceNumber(R, N, Surface) || !AddSurface(R, Surface, Name, References))
      return false;
    // Every reference one step further from zero for the next surface.
    for (int32_t& Ref : References) {
      // Corners 1 2 3 become 2 3 4 for the next surface, and -1 becomes -2, so a mirrored
      // reference stays mirrored.
      const int64_t Next = static_cast<int64_t>(Ref) + (Ref < 0 ? -1 : 1);
      if (!FitsInt32(Next) || Next == Int32Min) {
        R.SetErrorAtLine(UndefinedCornerText(R, Next, Surface), 1080);
        return false;
      }
      Ref = static_cast<int32_t>(Next);
    }
  }
  ++R.StatementIndex;
  return true;
}

// Builds one surface from an outer loop and its holes: the loops are read, merged into a single
// outline through bridges, and the outline is added like any other surface.
bool StatementLSurf(TReadGeometry& R, const TStatementCall& Call) {
  if (Call.ArgCount() < 2) {
    ++R.StatementIndex;
    return R.SyntaxError(Call);
  }
  int32_t Number = 0, Count = 0;
  if (!SurfaceNumber(R, Call.Arg(1), "<SurfaceNumber> in LSurf statement" + Call.Arg(1), 0,
                     Number) ||
      !SurfaceCount(R, Call.Arg(2), "<NumberOfSurfaces> in LSurf statement" + Call.Arg(2), Count))
    return false;
  const std::string Name = TextAfterWords(Call.Line, 3);

  // The outer loop first, then the holes, as they stand in the room.
  std::vector<TLoop> Loops;
  std::vector<int32_t> References;
  for (int32_t E = 0; E < Count; ++E) {
    if (!ReadSurfaceCornerLine(R, References)) return false;
    TLoop Loop;
    Loop.reserve(References.size());
    for (int32_t Ref : References) {
      TSPt3DRec Corner;
      // The positions are needed now for the geometry of the merge, so each corner must be defined
      // before this statement.
      if (!CornerOfReference(Ref, Corner.Pt)) {
        R.SetErrorAtLine(UndefinedCornerText(R, Ref, Number), 1080);
        return false;
      }
      // The signed reference travels with the point through the merge and is what the final
      // outline is made of.
      Corner.gpn = Ref;
      Corner.lpn = -1;
      Loop.push_back(Corner);
    }
    Loops.push_back(std::move(Loop));
  }

  // A bridge that ends inside an outer edge ends on a corner there: one of the room's, or a new
  // one numbered from the top of the number range down.
  const auto MakeCorner = [&R](const TSPt3D& F, TSPt3DRec& Corner) {
    // Reusing a corner within 0.001 avoids two corners at practically the same place. Its own
    // position replaces F, so that the outline agrees with the stored corner.
    const int32_t Near = FindCornerNear(F, 0.001f);
    if (Near >= 0) {
      Corner.Pt = Corners[static_cast<size_t>(Near)];
      Corner.gpn = UserCornerNumbers->GetNumber(Near);
      return true;
    }
    if (!CheckCornerLimit(R, 1)) return false;
    const int32_t UserNumber = R.TelvoInternalUserNumber;
    // F was derived from corners already in the room, so it must not be transformed a second time.
    if (!AddCornerAsIs(R, UserNumber, F)) return false;
    // Counted down only after the corner has been accepted, so a refused corner uses up no number.
    --R.TelvoInternalUserNumber;
    Corner.Pt = F;
    Corner.gpn = UserNumber;
    return true;
  };
  TLoop Merged;
  if (!MergeLoopsWithHoles(std::move(Loops), MakeCorner, Merged)) return false;

  std::vector<int32_t> Outline;
  Outline.reserve(Merged.size());
  // From here on only the numbers matter; AddSurface looks the corners up again, including those
  // just made by MakeCorner.
  for (const TSPt3DRec& Corner : Merged) Outline.push_back(Corner.gpn);
  if (!AddSurface(R, Number, Name, Outline)) return false;
  ++R.StatementIndex;
  return true;
}

// ---- point lists ------------------------------------------------------------------------------

bool StatementPList(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  size_t Which = 0;
  if (!PointListDigit(Call.Parameter, Which)) return R.SyntaxError(Call);
  std::vector<int32_t> References;
  // The whole argument text is read as a corner list, so series, other lists and MIRROR work here
  // too. Nothing is stored unless all of it is valid.
  if (!ParseCornerList(R, Call.Arguments(), References)) return false;
  // References are appended, so several PList statements with the same digit build up one list
  // until ResetPList clears it.
  TNumberList& List = R.PointLists[Which];
  for (int32_t Ref : References) {
    // Stored relative to the offset, so that a later reference adds the offset then in force.
    // A negative reference is stored as the mirror of its positive form. The offset taken off is
    // the one references add back (PointNumbOffSet): under PtAbsRef it is 0, not NumbOffset.
    const int64_t Relative =
        std::llabs(std::llabs(static_cast<int64_t>(Ref)) - static_cast<int64_t>(R.PointNumbOffSet));
    // With offset 100, PList1 5 is read as 105 and stored as 5; used later under offset 200 it
    // means 205. Likewise -105 is stored as -5.
    const int64_t Stored = Sign(Ref) * Relative;
    // The symmetric clamp keeps the smallest int32_t out of the list, as AddReference does for
    // corner lists.
    List.Add(static_cast<int32_t>(std::clamp<int64_t>(Stored, -Int32Max, Int32Max)));
  }
  return true;
}

bool StatementResetPList(TReadGeometry& R, const TStatementCall& Call) {
  ++R.StatementIndex;
  // The list is chosen by the digit attached to the keyword, so any argument is a syntax error.
  if (Call.ArgCount() > 0) return R.SyntaxError(Call);
  size_t Which = 0;
  if (!PointListDigit(Call.Parameter, Which)) {
    R.SetErrorAtLine(
        "Error reading ResetPList statement (ResetPList).Number indicating the PList to reset "
        "must be in the range 0 to 9 e.g. ResetPList0",
        0);
    return false;
  }
  R.PointLists[Which].Clear();
  return true;
}

}  // namespace telvo
