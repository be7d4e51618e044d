#include "notewell/ui/Lexers.h"

#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexercustom.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <filesystem>

#include "core/TextHelpers.h"
#include "notewell/ui/ParLexerQsci.h"

namespace telvo::notewell {

namespace {

// Surface files have a colouring of their own name but no rules: all text in the default style.
class TSurLexer : public QsciLexerCustom {
 public:
  explicit TSurLexer(QObject* Parent) : QsciLexerCustom(Parent) {}
  const char* language() const override { return "Telvo sur format"; }
  QString description(int Style) const override {
    return Style == 0 ? QStringLiteral("Default") : QString();
  }
  QFont defaultFont(int /*Style*/) const override {
    QFont F(QStringLiteral("Courier New"));
    F.setStyleHint(QFont::Monospace);
    F.setPointSize(10);
    return F;
  }
  void styleText(int Start, int End) override {
    startStyling(Start);
    setStyling(End - Start, 0);
  }
};

}  // namespace

QStringList LexerNames() {
  return {QStringLiteral("Telvo par format"), QStringLiteral("Telvo sur format"),
          QStringLiteral("XML"),              QStringLiteral("HTML"),
          QStringLiteral("Batch"),            QString::fromLatin1(PlainTextLexerName)};
}

QsciLexer* MakeLexer(const QString& Name, QObject* Parent) {
  if (Name == QLatin1String("Telvo par format")) return new TParLexer(Parent);
  if (Name == QLatin1String("Telvo sur format")) return new TSurLexer(Parent);
  if (Name == QLatin1String("XML")) return new QsciLexerXML(Parent);
  if (Name == QLatin1String("HTML")) return new QsciLexerHTML(Parent);
  if (Name == QLatin1String("Batch")) return new QsciLexerBatch(Parent);
  return nullptr;
}

QString LexerNameForFile(const std::string& FileName) {
  const std::string Ext = AsciiUpperCase(std::filesystem::path(FileName).extension().string());
  if (Ext == ".PAR") return QStringLiteral("Telvo par format");
  if (Ext == ".SUR") return QStringLiteral("Telvo sur format");
  if (Ext == ".XML") return QStringLiteral("XML");
  if (Ext == ".HTM" || Ext == ".HTML") return QStringLiteral("HTML");
  if (Ext == ".BAT" || Ext == ".CMD") return QStringLiteral("Batch");
  return QString::fromLatin1(PlainTextLexerName);
}

QString LexerName(const QsciLexer* Lexer) {
  return Lexer ? QString::fromLatin1(Lexer->language()) : QString::fromLatin1(PlainTextLexerName);
}

}  // namespace telvo::notewell
