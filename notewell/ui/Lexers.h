#pragma once
// The colourings the editor offers in its Lexer menu: the geometry statement files', the surface
// files' (no rules), XML, HTML and batch files', and plain text. A file gets the colouring of its
// extension when it opens; the menu gives the active child another.

#include <QString>
#include <QStringList>

#include <string>

class QsciLexer;
class QObject;

namespace telvo::notewell {

inline constexpr const char* PlainTextLexerName = "Plain Text";

// The names in the Lexer menu's order, "Plain Text" last.
QStringList LexerNames();
// A new colouring of that name for an editor; nullptr for plain text or an unknown name.
QsciLexer* MakeLexer(const QString& Name, QObject* Parent);
// The colouring's name for a file name (by its extension, without regard to case).
QString LexerNameForFile(const std::string& FileName);
// The name of an editor's colouring: "Plain Text" without one.
QString LexerName(const QsciLexer* Lexer);

}  // namespace telvo::notewell
