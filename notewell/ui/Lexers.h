#pragma once
// The colourings the editor offers in its Lexer menu: those of the lexer library (the geometry
// statement files', the surface files' (no rules) and any the library adds, by their rules; XML,
// HTML and batch files' by the text control's own lexers) and plain text. A file gets the
// colouring of its extension when it opens; the menu gives the active child another.

#include <QString>
#include <QStringList>

#include <string>

#include "core/LexerLibrary.h"

class QsciLexer;
class QsciScintilla;
class QObject;

namespace telvo::notewell {

inline constexpr const char* PlainTextLexerName = "Plain Text";

// The library the colourings are made from: the built-in one until the window reads the file.
const TLexerLibrary& LexerLibrary();
// Colourings made afterwards follow the new library.
void SetLexerLibrary(const TLexerLibrary& Library);

// The names in the Lexer menu's order, "Plain Text" last.
QStringList LexerNames();
// XML, HTML and Batch: the text control's own lexers, whose rules the library does not hold.
bool IsStockLexerName(const QString& Name);
// A new colouring of that name for an editor; nullptr for plain text or an unknown name.
QsciLexer* MakeLexer(const QString& Name, QObject* Parent);
// The colouring's name for a file name (by its extension, without regard to case).
QString LexerNameForFile(const std::string& FileName);
// The name of an editor's colouring: "Plain Text" without one.
QString LexerName(const QsciLexer* Lexer);
// The library's properties of the editor's colouring, and its title-case styles, in force.
void ApplyLexerProperties(QsciScintilla* Editor);

}  // namespace telvo::notewell
