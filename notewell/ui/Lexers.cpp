/*
 * Keeps the one lexer library of the process and makes the editors' colourings from it. A file
 * name leads to a colouring name, the name to a new lexer object, and the lexer's language() back
 * to the library entry whose properties are applied. Names are the link between these steps, so a
 * lexer's language() must equal its name in the library.
 */
#include "notewell/ui/Lexers.h"

#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <filesystem>

#include "notewell/ParLexer.h"
#include "core/ui/RuleLexer.h"

namespace telvo::notewell {

namespace {

// Built on first use, so it is ready however early another part of the program asks for it.
TLexerLibrary& Library() {
  static TLexerLibrary L = BuiltInLexerLibrary();
  return L;
}

bool IsStockLexer(const QString& Name) {
  return Name == QLatin1String("XML") || Name == QLatin1String("HTML") || Name == QLatin1String("Batch");
}

}  // namespace

const TLexerLibrary& LexerLibrary() { return Library(); }

void SetLexerLibrary(const TLexerLibrary& NewLibrary) { Library() = NewLibrary; }

QStringList LexerNames() {
  QStringList Names;
  for (const TLexerDefinition& D : Library().Lexers) Names << QString::fromStdString(D.Name);
  Names << QString::fromLatin1(PlainTextLexerName);
  return Names;
}

bool IsStockLexerName(const QString& Name) { return IsStockLexer(Name); }

QsciLexer* MakeLexer(const QString& Name, QObject* Parent) {
  QsciLexer* L = nullptr;
  // The stock names are tested before the library, so rules stored under "XML" would not be used
  // here.
  if (Name == QLatin1String("XML"))
    L = new QsciLexerXML(Parent);
  else if (Name == QLatin1String("HTML"))
    L = new QsciLexerHTML(Parent);
  else if (Name == QLatin1String("Batch"))
    L = new QsciLexerBatch(Parent);
  else if (const TLexerDefinition* D = Library().Find(Name.toStdString()))
    L = new TRuleLexer(*D, Parent);
  return L;
}

QString LexerNameForFile(const std::string& FileName) {
  const std::string Ext = std::filesystem::path(FileName).extension().string();
  // The extension keeps its dot, as in ".par". The first lexer in library order that claims it
  // wins; a name without an extension is plain text.
  if (!Ext.empty())
    for (const TLexerDefinition& D : Library().Lexers)
      if (D.HasExtension(Ext)) return QString::fromStdString(D.Name);
  return QString::fromLatin1(PlainTextLexerName);
}

QString LexerName(const QsciLexer* Lexer) {
  return Lexer ? QString::fromLatin1(Lexer->language()) : QString::fromLatin1(PlainTextLexerName);
}

void ApplyLexerProperties(QsciScintilla* Editor) {
  QsciLexer* L = Editor->lexer();
  if (!L) return;
  const TLexerDefinition* D = Library().Find(L->language());
  if (!D) return;
  if (auto* Rules = qobject_cast<TRuleLexer*>(L)) {
    Rules->ApplyStyleCases(Editor);
  } else {
    for (const auto& [Key, Value] : D->Properties)
      Editor->SendScintilla(QsciScintillaBase::SCI_SETPROPERTY, Key.c_str(), Value.c_str());
  }
  // Properties and style cases change how text already on screen should look, so it is styled
  // again.
  Editor->recolor();
}

}  // namespace telvo::notewell
