/*
 * Checks point transformation at three levels: single matrices, the TGeometryTransform pipeline,
 * and the statements that drive it through TReadGeometry. Statement tests run a short script with
 * RunStatements, then look at what it left behind: probed points, the Corners and RoomData
 * globals, or the reader's error text and context number. The order of operations matters
 * throughout: scale acts first, then the matrices in the order they were pushed, then the unit,
 * while the axis mapping acts on the result of the matrices. Cases sit in tables, and each
 * statement case gets a new reader so that no transform or error carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/ReadGeometry.h"
#include "geometry/Transforms.h"
#include "geometry/tests/ReaderTestSupport.h"

using namespace telvo;
using telvo::testing::ReaderTest;

namespace {

// Compares each coordinate with an absolute tolerance of 1e-5, because rotations by 90 degrees
// leave tiny rounding residues instead of exact zeros. What names the case in the failure text.
void ExpectNear(const TSPt3D& A, const TSPt3D& B, const std::string& What) {
  EXPECT_NEAR(A.x, B.x, 1e-5) << What;
  EXPECT_NEAR(A.y, B.y, 1e-5) << What;
  EXPECT_NEAR(A.z, B.z, 1e-5) << What;
}

// "Probe x y z": records the point as a Pt statement would store it.
void InstallPointProbe(TReadGeometry& R, std::vector<TSPt3D>& Points) {
  // The handler keeps a reference to Points, so the vector must stay alive while the reader runs
  // statements.
  R.Statements.push_back(
      {"PROBE", TKeywordMatch::Exact, "", 0,
       [&Points](TReadGeometry& Reader, const TStatementCall& Call) {
         // The handler itself moves the reader past the statement it has handled.
         ++Reader.StatementIndex;
         // std::stod reads plain numbers only: "1+2" would give 1, and a word that does not start
         // with a number throws. Probe arguments therefore have to be literals, not variables or
         // expressions.
         Points.push_back(Reader.TransformPoint(
             TPt3D(std::stod(Call.Arg(1)), std::stod(Call.Arg(2)), std::stod(Call.Arg(3)))));
         return true;
       }});
}

}  // namespace

TEST(TransformMaths, MatricesOnKnownPoints) {
  const TPt3D P{1, 0, 0};
  struct Case {
    const char* Name;
    TMatrix4f M;
    TPt3D Expected;
  };
  // The left operand of MultiplyMatrix4f acts first. Translating (1,0,0) by 10 gives (11,0,0),
  // which the rotation turns into (0,11,0); with the operands swapped, the rotation gives (0,1,0)
  // and the translation (10,1,0).
  const Case Cases[] = {
      {"rotate z 90", RotationMatrixZ(90), {0, 1, 0}},
      {"rotate y 90", RotationMatrixY(90), {0, 0, -1}},
      {"rotate x 90 of (0,1,0)", RotationMatrixX(90), {0, 0, 1}},
      {"translate then rotate",
       MultiplyMatrix4f(TranslationMatrix(10, 0, 0), RotationMatrixZ(90)),
       {0, 11, 0}},
      {"rotate then translate",
       MultiplyMatrix4f(RotationMatrixZ(90), TranslationMatrix(10, 0, 0)),
       {10, 1, 0}},
      {"scale", ScalingMatrix(2, 3, 4), {2, 0, 0}},
  };
  for (const Case& C : Cases) {
    // A rotation about x leaves (1,0,0) where it is and would prove nothing, so that case uses
    // (0,1,0). The choice depends on the start of the case name, so renaming a row can change its
    // input.
    const TPt3D In = std::string(C.Name).starts_with("rotate x") ? TPt3D{0, 1, 0} : P;
    const TPt3D Out = TransformByMatrix(C.M, In);
    EXPECT_NEAR(Out.x, C.Expected.x, 1e-6) << C.Name;
    EXPECT_NEAR(Out.y, C.Expected.y, 1e-6) << C.Name;
    EXPECT_NEAR(Out.z, C.Expected.z, 1e-6) << C.Name;
  }
}

TEST(TransformMaths, PipelineOrderAndStack) {
  TGeometryTransform T;
  T.ScaleX = 2;
  T.PushMatrix(RotationMatrixZ(90));
  T.UnitFactor = 0.5f;
  // (1,0,0) is scaled to (2,0,0), rotated to (0,2,0) and halved by the unit to (0,1,0). Passing
  // true, as in the next check, skips the last step.
  ExpectNear(T.TransformPoint({1, 0, 0}, false), {0, 1, 0}, "scale, matrix, unit");
  ExpectNear(T.TransformPoint({1, 0, 0}, true), {0, 2, 0}, "unit left for later");

  // Reset has to clear the scale and unit as well as the matrices, or the expected x of 11 below
  // would not come out.
  T.Reset();
  T.PushMatrix(TranslationMatrix(10, 0, 0));
  T.PushMatrix(RotationMatrixZ(90));
  ASSERT_TRUE(T.PopMatrix());
  ExpectNear(T.TransformPoint({1, 0, 0}, false), {11, 0, 0}, "pop leaves the translation");
  ASSERT_TRUE(T.PopMatrix());
  EXPECT_EQ(T.CurrentMatrix, IdentityMatrix4f());
  // Popping an empty stack is reported by the return value and is not an exception.
  EXPECT_FALSE(T.PopMatrix());

  // The rotation acts before the translation: (1,0,0) turns to (0,1,0) and then moves to (5,1,0).
  // One SetUCS call leaves two entries on the stack.
  T.SetUCS(5, 0, 0, 90);
  ExpectNear(T.TransformPoint({1, 0, 0}, false), {5, 1, 0}, "UCS");
  EXPECT_EQ(T.MatrixStack.size(), 2u);
}

TEST(TransformMaths, AxisSignsAndOrders) {
  struct Case {
    const char *A, *B, *C;
    TSPt3D Expected;  // of (1, 2, 3)
  };
  // The letters pick which input coordinate goes to each position, so Y Z X turns (1,2,3) into
  // (2,3,1). A minus negates the output coordinate named by its letter, not the one at its
  // position: -Y X Z first gives (2,1,3), then negates y to (2,-1,3). Either letter case is
  // accepted.
  const Case Cases[] = {
      {"x", "y", "z", {1, 2, 3}},   {"Y", "Z", "X", {2, 3, 1}},     {"Z", "Y", "X", {3, 2, 1}},
      {"X", "Z", "Y", {1, 3, 2}},   {"Y", "X", "Z", {2, 1, 3}},     {"Z", "X", "Y", {3, 1, 2}},
      {"-Y", "X", "Z", {2, -1, 3}}, {"X", "-y", "-z", {1, -2, -3}},
  };
  for (const Case& C : Cases) {
    TGeometryTransform T;
    ASSERT_TRUE(T.SetCoordSys(C.A, C.B, C.C)) << C.A << C.B << C.C;
    // Exact equality works here because the mapping only reorders and negates coordinates.
    EXPECT_EQ(T.TransformPoint({1, 2, 3}, false), C.Expected) << C.A << C.B << C.C;
  }
  TGeometryTransform T;
  // Each axis must appear once, with a minus as the only permitted sign. The first row is spelled
  // out as a vector to fix the element type for the other rows.
  for (const auto& Words : {std::vector<std::string>{"X", "Y", "ZZ"},
                            {"X", "X", "Z"},
                            {"+X", "Y", "Z"},
                            {"-", "Y", "Z"},
                            {"A", "B", "C"}})
    EXPECT_FALSE(T.SetCoordSys(Words[0], Words[1], Words[2])) << Words[0] << Words[2];
}

TEST_F(ReaderTest, TransformStatements) {
  struct Case {
    std::vector<std::string> Statements;  // ending with the probed point
    TSPt3D Expected;
  };
  // UCS discards earlier matrices, but later ones add to it. The last row shows that statement
  // order does not change the pipeline: (1,1,1) is scaled to (1,2,1), translated to (101,2,1),
  // converted to (1.01,0.02,0.01) and reordered by Z X Y to (0.01,1.01,0.02).
  const Case Cases[] = {
      {{"Unit millimetres", "Probe 1000 0 0"}, {1, 0, 0}},
      {{"Unit Inches", "Probe 100 0 0"}, {2.54f, 0, 0}},
      {{"Var half 0.5", "Unit half", "Probe 4 6 8"}, {2, 3, 4}},
      {{"CoordSys -Y X Z", "Probe 1 2 3"}, {2, -1, 3}},
      {{"MTranslate 10 0 0", "MRotateZ 90", "Probe 1 0 0"}, {0, 11, 0}},
      {{"MRotateZ 90", "MTranslate 10 0 0", "Probe 1 0 0"}, {10, 1, 0}},
      {{"MTranslate 10 0 0", "MRotateZ 90", "MPop", "Probe 1 0 0"}, {11, 0, 0}},
      {{"UCS 5 0 0 90", "Probe 1 0 0"}, {5, 1, 0}},
      {{"UCS 5 0 0 90", "MTranslate 0 0 2", "Probe 1 0 0"}, {5, 1, 2}},
      {{"MTranslate 7 7 7", "UCS 5 0 0 90", "Probe 1 0 0"}, {5, 1, 0}},
      {{"Scale 2 1 1", "MRotateZ 90", "Probe 1 0 0"}, {0, 2, 0}},
      {{"MScale 1 2 3", "MRotatey 90", "Probe 1 1 1"}, {3, 2, -1}},
      {{"MRotateX 90", "MReset", "Probe 1 2 3"}, {1, 2, 3}},
      {{"Unit centimetres", "CoordSys Z X Y", "MTranslate 100 0 0", "Scale 1 2 1", "Probe 1 1 1"},
       {0.01f, 1.01f, 0.02f}},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    std::vector<TSPt3D> Points;
    InstallPointProbe(R, Points);
    ASSERT_TRUE(RunStatements(R, C.Statements)) << R.ErrorString;
    // Stops the test before Points[0] is read if the probe did not run exactly once.
    ASSERT_EQ(Points.size(), 1u);
    ExpectNear(Points[0], C.Expected, C.Statements[0]);
  }
}

TEST_F(ReaderTest, Version4AppliesTheLastUnitAtTheEnd) {
  struct Case {
    std::vector<std::string> Statements;
    float X;
  };
  // Normally a point uses the unit in force when it is read, so a later Unit leaves it alone.
  // Under Version4 the last unit applies to points already read: 1000 stays 1000 once metres
  // follows millimetres. The middle row gives 1 under either rule.
  const Case Cases[] = {
      {{"Unit millimetres", "Pt 1 1000 0 0", "Unit metres"}, 1.0f},
      {{"Version4 TRUE", "Unit millimetres", "Pt 1 1000 0 0"}, 1.0f},
      {{"Version4 TRUE", "Unit millimetres", "Pt 1 1000 0 0", "Unit metres"}, 1000.0f},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    ASSERT_TRUE(RunStatements(R, C.Statements)) << R.ErrorString;
    // Index 0 means exactly one corner was stored, so Corners[0] can be read.
    ASSERT_EQ(RoomData->LastCornerIndex, 0);
    EXPECT_FLOAT_EQ(Corners[0].x, C.X) << C.Statements.back();
  }
}

TEST_F(ReaderTest, CubeFactor) {
  // Both limits are inclusive, and the factor may be an expression.
  for (const char* Accepted : {"0.1", "10", "2*2"}) {
    TReadGeometry R;
    EXPECT_TRUE(RunStatements(R, {std::string("CubeFactor ") + Accepted})) << R.ErrorString;
    // std::stod would stop at the asterisk and return 2, so the expected value of the expression
    // is given by hand.
    EXPECT_FLOAT_EQ(RoomData->GeometryScale,
                    static_cast<float>(Accepted == std::string("2*2") ? 4 : std::stod(Accepted)));
  }
  for (const char* Refused : {"0.09", "10.5"}) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, {std::string("CubeFactor ") + Refused}));
    EXPECT_EQ(R.ErrorString, AtLine(3, "Invalid CubeFactor must be in the range 0.1 to 10"));
  }
}

TEST_F(ReaderTest, TransformStatementErrors) {
  struct Case {
    std::string Statement;
    std::string Error;  // after the line prefix; the start of the text when Prefix is set
    // Belongs to the individual message, not to the statement: the UCS rows expect different
    // numbers depending on which argument fails.
    int32_t Context;
    bool Prefix = false;
  };
  // Message text is compared character by character, line breaks included, so rewording a message
  // in the reader means changing its row here too.
  const Case Cases[] = {
      {"Unit", "Unit statement (Unit) must follow the syntax: Unit <Unit to be used>", 12050},
      {"Unit feet",
       "Unit statement must follow the syntax: Unit <Unit to be used>\r\nWhere unit name must be: "
       "METRES,CENTIMETRES,MILLIMETRES,INCHES,FEETS,YARDS or a floating point number.\r\n\r\n",
       12050, true},
      {"Unit X(3)",
       "<Unit scalefactor> in unit statement:Unknown error - could be an invalid point number "
       "reference.",
       12050},
      {"CoordSys X Y", "CoordSys statement (CoordSys) must follow the syntax: CoordSys <X><Y><Z>",
       0},
      {"CoordSys X Y ZZ",
       "CoordSys statement (CoordSys) must follow the syntax: CoordSys <X><Y><Z>", 0},
      {"Scale 1 1",
       "Scale command (Scale) must follow the syntax:\r\nScale <ScaleX><ScaleY><ScaleZ>", 12130},
      {"Scale 1 (2 1", "Y-scale is invalid: (2\r\n\r\n", 12130, true},
      {"UCS 1 2 3",
       "UCS command must follow the syntax:\r\nUCS <TranslateX><TranslateY><TranslateZ><RotateZ>",
       12120},
      {"UCS 1 q 3 0", "Unable to parse value: <TranslateY> in UCS statementq<<\r\n\r\n\r\n", 12020,
       true},
      {"UCS 1 2 3 q", "Unable to parse value: <RotateZ> in UCS statement\r\n\r\n\r\n", 12120, true},
      {"MPop", "Error popping matrix stack (MPop) - stack is empty.", 1000008},
      {"MRotateQ 5",
       "MRotate command must follow the syntax:\r\nMRotateX <Rotation angle> or\r\nMRotateY "
       "<Rotation "
       "angle> or\r\nMRotateZ <Rotation angle> or",
       1000008},
      {"MRotatez q", "Unable to parse value: <Rotation angle> in MRotateZ statement\r\n\r\n\r\n",
       1000008, true},
      // A missing angle is an empty expression for the evaluator.
      {"MRotateX", "Unable to parse value: <Rotation angle> in MRotateX statement\r\n\r\n\r\n",
       1000008, true},
      {"MTranslate 1 2",
       "MTranslate command must follow the syntax:\r\nMTranslate "
       "<TranslateX><TranslateY><TranslateZ>",
       1000008},
      {"MTranslate 1 2 q", "Unable to parse value: <TranslateZ in Mtranslate statement\r\n\r\n\r\n",
       1000008, true},
      {"MScale 1", "MScale command must follow the syntax:\r\nMScale <ScaleX><ScaleY><ScaleZ>",
       1000008},
      {"MScale q 1 1", "Unable to parse value: <ScaleX> in MScale statement\r\n\r\n\r\n", 1000008,
       true},
      {"CubeFactor",
       "CubeFactor command (CubeFactor) must follow the syntax:\r\nCubeFactore <Factor>", 0},
      {"CubeFactor 1+", "Invalid CubeFactor: 1+\r\n\r\n", 0, true},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, {C.Statement})) << C.Statement;
    const std::string Expected = AtLine(3, C.Error);
    // Prefix rows check only the beginning, leaving whatever follows in the message unchecked. The
    // full text is streamed because EXPECT_TRUE would otherwise not show it.
    if (C.Prefix)
      EXPECT_TRUE(R.ErrorString.starts_with(Expected)) << R.ErrorString;
    else
      EXPECT_EQ(R.ErrorString, Expected);
    EXPECT_EQ(R.ErrorContextNo, C.Context) << C.Statement;
  }
}
