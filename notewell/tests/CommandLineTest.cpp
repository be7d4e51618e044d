#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/TextEditor.h"
#include "notewell/CommandLine.h"

using namespace telvo;
using namespace telvo::notewell;

namespace {

struct TExpected {
  std::string FileName;
  std::string LineText;
  std::string ColumnText;
  int Count;
  std::string Message;
  std::optional<TCaretPosition> Caret;
};

void ExpectRequest(const TOpenRequest& R, const TExpected& E) {
  EXPECT_EQ(R.FileName, E.FileName);
  EXPECT_EQ(R.LineText, E.LineText);
  EXPECT_EQ(R.ColumnText, E.ColumnText);
  EXPECT_EQ(R.Count, E.Count);
  EXPECT_EQ(R.Message, E.Message);
  const std::optional<TCaretPosition> Caret = RequestedCaret(R);
  ASSERT_EQ(Caret.has_value(), E.Caret.has_value());
  if (Caret) {
    EXPECT_EQ(Caret->Line, E.Caret->Line);
    EXPECT_EQ(Caret->Column, E.Caret->Column);
  }
}

}  // namespace

TEST(NotewellCommandLine, StartupArgumentsGiveFilePositionAndMessageWithLeadingBlank) {
  ExpectRequest(StartupOpenRequest({"/r/f.Par", "12", "5", "Surface", "3", "is", "warped"}),
                {"/r/f.Par", "12", "5", 7, " Surface 3 is warped", TCaretPosition{11, 4}});
  // The message as one argument, as Telvo passes it.
  ExpectRequest(StartupOpenRequest({"/r/f.Par", "12", "5", "Surface 3 is warped"}),
                {"/r/f.Par", "12", "5", 4, " Surface 3 is warped", TCaretPosition{11, 4}});
  ExpectRequest(StartupOpenRequest({"/r/f.Par"}), {"/r/f.Par", "", "", 1, "", std::nullopt});
  ExpectRequest(StartupOpenRequest({}), {"", "", "", 0, "", std::nullopt});
  // No position: Telvo's "-1 -1", a negative line, a line that is no number.
  ExpectRequest(StartupOpenRequest({"f", "-1", "-1", ""}), {"f", "-1", "-1", 4, " ", std::nullopt});
  ExpectRequest(StartupOpenRequest({"f", "-3", "2"}), {"f", "-3", "2", 3, "", std::nullopt});
  ExpectRequest(StartupOpenRequest({"f", "x", "2"}), {"f", "x", "2", 3, "", std::nullopt});
}

TEST(NotewellCommandLine, HandedOverTextFollowsItsGrammar) {
  struct TCase {
    const char* Text;
    TExpected Expected;
  };
  const TCase Cases[] = {
      {"\"/usr/bin/notewell\" \"/r/f.Par\" 12 5 Surface 3 is warped",
       {"/r/f.Par", "12", "5", 4, "Surface 3 is warped", TCaretPosition{11, 4}}},
      // Leading zeros and a plus sign: the number written back.
      {"\"p\" \"/r/f.Par\" 012 +5", {"/r/f.Par", "12", "5", 3, "", TCaretPosition{11, 4}}},
      // An unquoted name without anything behind it opens without moving the caret.
      {"\"p\"   /r/f.Par  ", {"/r/f.Par", "-1", "-1", 3, "", std::nullopt}},
      // With a position behind an unquoted name the whole rest is the name.
      {"\"p\" /r/f.Par 12 5", {"/r/f.Par 12 5", "-1", "-1", 3, "", std::nullopt}},
      // A line that is no number: the file opens, the caret stays.
      {"\"p\" \"/r/f.Par\" x 5 msg", {"/r/f.Par", "", "5", 3, "msg", std::nullopt}},
      {"\"p\" \"/r/f.Par\" -2 5", {"/r/f.Par", "-2", "5", 3, "", std::nullopt}},
      // A program path without quotes: the quoted file is taken for it.
      {"notewell \"/r/f.Par\" 12 5", {"12 5", "-1", "-1", 3, "", std::nullopt}},
      // Nothing behind the program.
      {"\"p\"  ", {"", "", "", 0, "", std::nullopt}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    ExpectRequest(HandedOverOpenRequest(C.Text), C.Expected);
  }
}

TEST(NotewellCommandLine, TelvosEditorStartReachesTheFaultyLine) {
  // What Telvo's "Show file in Notewell?" Yes starts, read by the editor at its start and after
  // a hand-over to the running editor.
  std::vector<std::string> Argv;
  const TProgramLauncher Previous = SetEditorLauncher([&](const std::vector<std::string>& A) {
    Argv = A;
    return true;
  });
  StartTextEditor("/rooms/Hall.Par", 12, 5, "Surface 3 is warped");
  SetEditorLauncher(Previous);
  ASSERT_EQ(Argv.size(), 5u);
  const std::vector<std::string> Arguments(Argv.begin() + 1, Argv.end());
  ExpectRequest(StartupOpenRequest(Arguments),
                {"/rooms/Hall.Par", "12", "5", 4, " Surface 3 is warped", TCaretPosition{11, 4}});
  ExpectRequest(HandedOverOpenRequest(HandOverCommandLine(Argv[0], Arguments)),
                {"/rooms/Hall.Par", "12", "5", 4, "Surface 3 is warped", TCaretPosition{11, 4}});
}
