// The colouring of geometry files and parameter formulas by their lexer rules, as the editor
// component asks for it: a room file of about 1 MB (the shipped rooms one after another) styled
// whole when it opens, then single keys typed at places spread over it (a digit, a letter, a blank,
// a line break, a comment's semicolon, a brace), each styled as far as the control shows it, then
// taken back and the rest of the room styled (as a jump to its end would); and a formula memo of
// 1,000 characters styled whole and then typed into.
// Goals: the room styled in under 1 s, a key in under 20 ms, the formula in under 5 ms.
// The keys are also typed into the same room without colouring: the editor component's own work
// for a key grows with the key's place in a large text, whatever the colouring.
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/lexer/ui/telvo_lexer_bench [KB] [runs]
// (KB: the size of the room, 1024 unless given; runs: 5 unless given). Prints the minimum and
// the median of the runs; TELVO_BENCH_VERBOSE=1 prints every key's time.

#include <QApplication>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/LexerLibrary.h"
#include "core/ui/RuleLexer.h"
#include "notewell/ParLexer.h"

namespace {

using namespace telvo;
using Clock = std::chrono::steady_clock;
using Sci = QsciScintillaBase;

double Ms(Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double, std::milli>(B - A).count(); }

std::string ReadFile(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// The shipped rooms one after another until the text has Bytes bytes.
std::string LargeRoom(std::size_t Bytes) {
  std::vector<std::string> Rooms;
  for (const auto& E : std::filesystem::directory_iterator(std::filesystem::path(TELVO_SOURCE_DIR) / "examples"))
    if (E.path().extension() == ".Par") Rooms.push_back(ReadFile(E.path()));
  std::sort(Rooms.begin(), Rooms.end());
  std::string Text;
  for (std::size_t I = 0; Text.size() < Bytes; ++I) Text += Rooms[I % Rooms.size()] + "\r\n";
  return Text;
}

std::string Formula(std::size_t Length) {
  const char* Parts[] = {"(C_80+1.5e-3)*", "sqrt(T30_a/2)-", "max(EDT, 0.25)/", "(x1^2+y_2)*", "10*log10(p)+"};
  std::string F;
  for (std::size_t I = 0; F.size() < Length; ++I) F += Parts[I % 5];
  F.resize(Length);
  return F;
}

struct TEditor {
  QsciScintilla Editor;
  explicit TEditor(const TLexerDefinition* D) {
    Editor.setUtf8(true);
    if (D) {
      auto* L = new TRuleLexer(*D, &Editor);
      Editor.setLexer(L);
      L->Attach(&Editor);
    }
    Editor.resize(900, 700);
    Editor.show();
  }
  // What a repaint asks for: the lines on the screen styled.
  void StyleVisible() {
    const long First = Editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long Lines = Editor.SendScintilla(Sci::SCI_LINESONSCREEN);
    const long End = Editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(First + Lines + 1));
    const long Styled = Editor.SendScintilla(Sci::SCI_GETENDSTYLED);
    Editor.SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(Styled),
                         End < 0 ? -1L : static_cast<long>(End));
  }
  // The text put in and styled whole.
  double Open(const std::string& Text) {
    const auto A = Clock::now();
    Editor.setText(QString::fromStdString(Text));
    Editor.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    return Ms(A, Clock::now());
  }
  // One key at Pos, as typed, styled as far as the screen shows; then taken back, and in Rest the
  // time to style the text after the screen then (a jump to the text's end).
  double Key(long Pos, int Key, double* Rest = nullptr) {
    Editor.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(Pos));
    StyleVisible();
    QApplication::processEvents();
    const auto A = Clock::now();
    QTest::keyClick(&Editor, static_cast<Qt::Key>(Key), Qt::NoModifier);
    StyleVisible();
    const double T = Ms(A, Clock::now());
    Editor.undo();
    StyleVisible();
    const auto B = Clock::now();
    Editor.SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(Editor.SendScintilla(Sci::SCI_GETENDSTYLED)), -1L);
    if (Rest) *Rest = Ms(B, Clock::now());
    return T;
  }
};

struct TFigures {
  std::vector<double> V;
  void Add(double X) { V.push_back(X); }
  double Min() const { return *std::min_element(V.begin(), V.end()); }
  double Median() const {
    std::vector<double> S = V;
    std::sort(S.begin(), S.end());
    return S[S.size() / 2];
  }
  double Max() const { return *std::max_element(V.begin(), V.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const std::size_t Kb = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 1024;
  const int Runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool Verbose = std::getenv("TELVO_BENCH_VERBOSE") != nullptr;
  const std::string Room = LargeRoom(Kb * 1024);

  TLexerLibrary Formulas;
  std::string Error;
  if (!ReadLexerLibrary(std::string(TELVO_SOURCE_DIR) + "/parameters/TelvoFormulaExpressions.LXL", Formulas, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  const TLexerDefinition& Expressions = *Formulas.Find("Expressions");

  TFigures Open, Keys, Plain, Colouring, Rest, Memo, MemoKey;
  const struct {
    double Where;  // part of the text
    int Key;
  } Typed[] = {{0.05, Qt::Key_1}, {0.13, Qt::Key_X}, {0.21, Qt::Key_Space}, {0.34, Qt::Key_Return},
               {0.42, Qt::Key_Semicolon}, {0.5, Qt::Key_BraceLeft}, {0.58, Qt::Key_Slash},
               {0.66, Qt::Key_Period}, {0.75, Qt::Key_E}, {0.83, Qt::Key_Backspace},
               {0.91, Qt::Key_Delete}, {0.99, Qt::Key_Return}};
  for (int R = 0; R < Runs; ++R) {
    TEditor Ed(&notewell::BuiltInParDefinition()), Uncoloured(nullptr);
    Open.Add(Ed.Open(Room));
    Uncoloured.Open(Room);
    QApplication::processEvents();
    const long Length = Ed.Editor.SendScintilla(Sci::SCI_GETLENGTH);
    for (const auto& T : Typed) {
      const long Pos = static_cast<long>(T.Where * static_cast<double>(Length));
      double R = 0;
      Keys.Add(Ed.Key(Pos, T.Key, &R));
      Rest.Add(R);
      Plain.Add(Uncoloured.Key(Pos, T.Key));
      Colouring.Add(Keys.V.back() - Plain.V.back());
      if (Verbose)
        std::printf("  key %#x at %.0f %%: %.2f ms, %.2f ms without colouring; taken back, the rest %.2f ms\n", T.Key,
                    T.Where * 100, Keys.V.back(), Plain.V.back(), R);
    }

    TEditor F(&Expressions);
    Memo.Add(F.Open(Formula(1000)));
    QApplication::processEvents();
    for (double W : {0.1, 0.5, 0.9}) MemoKey.Add(F.Key(static_cast<long>(W * 1000), Qt::Key_Plus));
  }
  std::printf("room of %zu bytes, %d runs\n", Room.size(), Runs);
  std::printf("open (whole room styled)     min %8.2f ms  median %8.2f ms   goal < 1000 ms\n", Open.Min(), Open.Median());
  std::printf("key typed (%zu places a run)  min %8.2f ms  median %8.2f ms  max %8.2f ms   goal < 20 ms\n",
              std::size(Typed), Keys.Min(), Keys.Median(), Keys.Max());
  std::printf("  the same keys uncoloured   min %8.2f ms  median %8.2f ms  max %8.2f ms   (the control's own work)\n",
              Plain.Min(), Plain.Median(), Plain.Max());
  std::printf("  the colouring's share      min %8.2f ms  median %8.2f ms  max %8.2f ms\n", Colouring.Min(),
              Colouring.Median(), Colouring.Max());
  std::printf("  taken back, the rest styled min %8.2f ms  median %8.2f ms  max %8.2f ms   (a jump to the end)\n",
              Rest.Min(), Rest.Median(), Rest.Max());
  std::printf("formula of 1,000 characters  min %8.2f ms  median %8.2f ms   goal < 5 ms\n", Memo.Min(), Memo.Median());
  std::printf("key typed in the formula     min %8.2f ms  median %8.2f ms  max %8.2f ms\n", MemoKey.Min(),
              MemoKey.Median(), MemoKey.Max());
  return 0;
}
