#pragma once
// The editor's command line. Telvo starts it with a file, a line, a column and an error message,
// so that the user lands on the line of the error. A start while the editor runs hands its whole
// command line to the running instance as one text; the running instance reads that text by its
// own grammar, which differs from the start's reading in small ways (no leading blank before the
// message, an unquoted file name takes the whole rest).

#include <optional>
#include <string>
#include <vector>

namespace telvo::notewell {

// What the main window opens: a file, its caret position as texts, the number of parts found,
// and the message that becomes the last error.
struct TOpenRequest {
  std::string FileName;
  std::string LineText;
  std::string ColumnText;
  int Count = 0;
  std::string Message;
};

// The reading at start: Arguments are the program's arguments without the program itself. The
// first is the file, the second the line, the third the column; the fourth and all later ones,
// each behind one blank, are the message (so it begins with a blank). Count is the number of
// arguments.
TOpenRequest StartupOpenRequest(const std::vector<std::string>& Arguments);

// The reading of a handed-over command line: the quoted program path first, then the quoted file
// name, the line, the column and the message, separated by blanks.
TOpenRequest HandedOverOpenRequest(std::string Text);

// The text that a later start hands over: the quoted program, the quoted file and the other
// arguments, each behind one blank, as the callers of the editor write it.
std::string HandOverCommandLine(const std::string& Program,
                                const std::vector<std::string>& Arguments);

// The 0-based caret line and column a request asks for: only when both the line and the column
// were given as whole numbers of 0 or more. Position 0 is taken as the first line or column.
struct TCaretPosition {
  int Line = 0;
  int Column = 0;
};
std::optional<TCaretPosition> RequestedCaret(const TOpenRequest& Request);

}  // namespace telvo::notewell
