#pragma once
// What the reader tests share: a room model with a layer list and a room in a temporary folder,
// message and editor recorders, a debug window that keeps its lines, small stand-ins for the
// point and surface statements so that whole rooms can be read, the example rooms' folder, and
// the look-up of a surface's corners.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "geometry/ReadGeometry.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

class TRecordingDebugSink : public TGeometryDebugSink {
 public:
  void AddString(const std::string& AString) override { Lines.push_back(AString); }
  void UpdateDisplay() override { ++Updates; }
  std::vector<std::string> Lines;
  int Updates = 0;
};

// "Pt N X Y Z": one corner, numbered N + NumbOffset, through the transformation.
inline bool TestPtStatement(TReadGeometry& R, const TStatementCall& C) {
  ++R.StatementIndex;
  if (C.ArgCount() != 4) return R.SyntaxError(C);
  int32_t N = 0;
  long double X = 0, Y = 0, Z = 0;
  if (!R.EvaluateRounded(C.Arg(1), "<Point number>", 12040, N) ||
      !R.EvaluateExpression(C.Arg(2), "<X>", 12040, X) ||
      !R.EvaluateExpression(C.Arg(3), "<Y>", 12040, Y) ||
      !R.EvaluateExpression(C.Arg(4), "<Z>", 12040, Z))
    return false;
  if (!UserCornerNumbers->AddNumber(N + R.NumbOffset)) {
    R.SetErrorAtLine("Point number repeated", 0);
    return false;
  }
  ++RoomData->LastCornerIndex;
  Corners.resize(static_cast<size_t>(RoomData->LastCornerIndex) + 1);
  Corners.back() = R.TransformPoint(
      TPt3D(static_cast<double>(X), static_cast<double>(Y), static_cast<double>(Z)));
  return true;
}

// "Surf N [name]" followed by a line of user corner numbers.
inline bool TestSurfStatement(TReadGeometry& R, const TStatementCall& C) {
  ++R.StatementIndex;
  if (C.ArgCount() < 1) return R.SyntaxError(C);
  if (R.StatementIndex >= static_cast<int32_t>(R.StatementList.size())) {
    R.SetErrorAtLine("corner list missing", 0);
    return false;
  }
  const TStatementLine& List = R.StatementList[static_cast<size_t>(R.StatementIndex)];
  R.FileLineNumber = List.FileLine;
  ++R.StatementIndex;
  TWallCornerNumbers Numbers;
  for (const std::string& W : SplitStatementWords(List.Text)) {
    const int32_t Internal = UserCornerNumbers->GetTelvoNumber(std::stoi(W));
    if (Internal < 0) {
      R.SetErrorAtLine("unknown corner", 0);
      return false;
    }
    Numbers.push_back(Internal);
  }
  if (!SurfaceStringHash->AddStringAndUserAndLayerNumber(TextAfterWords(C.Line, 2),
                                                         std::stoi(C.Arg(1)), R.ActiveLayerNo)) {
    R.SetErrorAtLine("surface repeated", 0);
    return false;
  }
  ++RoomData->LastWallIndex;
  WallCornerNumbers.resize(static_cast<size_t>(RoomData->LastWallIndex) + 1);
  WallCornerNumbers.back() = Numbers;
  return true;
}

inline void InstallTestPointStatements(TReadGeometry& R) {
  R.FindStatement("Pt")->Handler = TestPtStatement;
  R.FindStatement("Surf")->Handler = TestSurfStatement;
}

// The example rooms that ship with the program.
inline std::filesystem::path ExamplesFolder() { return std::filesystem::path(TELVO_EXAMPLES); }

// The user corner numbers of the surface with user number Surface; empty when there is none.
inline std::vector<int32_t> SurfaceCorners(int32_t Surface) {
  const int32_t I = SurfaceStringHash->GetTelvoNumber(Surface);
  if (I < 0) return {};
  std::vector<int32_t> Users;
  for (int32_t C : WallCornerNumbers.at(static_cast<size_t>(I)))
    Users.push_back(UserCornerNumbers->GetNumber(C));
  return Users;
}

// The lines of A followed by those of B.
inline std::vector<std::string> With(std::vector<std::string> A,
                                     const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A fresh room model with a layer list, the room "Room" in a temporary folder, recorded messages
// and a recorded editor.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedLayers = LayerList;
    LayerList = &Layers;
    SavedBase = RoomBaseName;
    SavedExt = RoomGeometryExt;
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    SavedLauncher = SetEditorLauncher([this](const std::vector<std::string>& Argv) {
      Editor.push_back(Argv);
      return true;
    });
    SavedFactory = SetGeometryDebugSinkFactory([this] {
      auto Sink = std::make_shared<TRecordingDebugSink>();
      DebugSinks.push_back(Sink);
      return Sink;
    });
  }
  void TearDown() override {
    SetGeometryDebugSinkFactory(SavedFactory);
    SetEditorLauncher(SavedLauncher);
    RoomBaseName = SavedBase;
    RoomGeometryExt = SavedExt;
    LayerList = SavedLayers;
  }

  // The statements as the data section of a statement file (line 1 a comment, line 2 the start
  // mark, the statements from line 3 on, then the end mark).
  static std::vector<std::string> ParLines(const std::vector<std::string>& Statements) {
    std::vector<std::string> Lines{"Test room", "#"};
    Lines.insert(Lines.end(), Statements.begin(), Statements.end());
    Lines.push_back("###");
    return Lines;
  }
  bool RunStatements(TReadGeometry& R, const std::vector<std::string>& Statements) {
    R.CompleteFileStringList = ParLines(Statements);
    return R.ReadParFile();
  }
  void WritePar(const std::vector<std::string>& Statements) {
    std::string Text;
    for (const std::string& L : ParLines(Statements)) Text += L + "\r\n";
    WriteTextFile(RoomBaseName + ".Par", Text);
  }
  static std::string AtLine(int Line, const std::string& Text) {
    return "Error in .Par file at line " + std::to_string(Line) + ".\r\n" + Text;
  }

  TTempFolder Dir{"telvo-geometry"};
  TRoomModel Model;
  TLayerList Layers;
  TMessageRecorder::Scope Rec;
  std::vector<std::vector<std::string>> Editor;
  std::vector<std::shared_ptr<TRecordingDebugSink>> DebugSinks;

 private:
  TLayerList* SavedLayers = nullptr;
  std::string SavedBase, SavedExt;
  TProgramLauncher SavedLauncher;
  TGeometryDebugSinkFactory SavedFactory;
};

}  // namespace telvo::testing
