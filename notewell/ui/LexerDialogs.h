#pragma once
// The dialogs over the lexer library: the library itself (every lexer's extensions, token rules,
// word lists, ranges and styles) and the properties of one lexer (folding, case and the like).

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

#include "core/LexerLibrary.h"

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTableWidget;

namespace telvo::notewell {

class TLexerLibraryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TLexerLibraryDialog(const TLexerLibrary& Library, QWidget* Parent = nullptr);
  // The library as the dialog shows it.
  const TLexerLibrary& Library();

  QListWidget* LexerList;
  QLineEdit* ExtensionsEdit;
  QTabWidget* Pages;
  QTableWidget *TokenTable, *WordTable, *RangeTable, *StyleTable;
  QDialogButtonBox* Buttons;

  void accept() override;

 private:
  void ShowLexer(int Index);
  void TakeLexer();

  TLexerLibrary FLibrary;
  int FShown = -1;
};

class TLexerPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  struct TProperty {
    std::string Name, Description, Value;
  };
  TLexerPropertiesDialog(const QString& LexerName, const std::vector<TProperty>& Properties,
                         QWidget* Parent = nullptr);
  std::vector<std::pair<std::string, std::string>> Values() const;

  QTableWidget* PropertyTable;
};

}  // namespace telvo::notewell
