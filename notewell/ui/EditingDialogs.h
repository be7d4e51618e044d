#pragma once
// The editor's dialogs for editing: find and replace with their options, the editor options, the
// colours of the colouring styles and of the editor's own styles, and the auto-replace list.

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

#include "notewell/AutoReplace.h"
#include "notewell/EditorSettings.h"
#include "notewell/FindReplace.h"

class QCheckBox;
class QKeySequenceEdit;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace telvo::notewell {

class TFindReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  // What the dialog was closed with (Rejected for Cancel).
  enum TResult { FindResult = 1, ReplaceResult = 2, ReplaceAllResult = 3 };
  // Replace: the replace dialog, else the find dialog.
  TFindReplaceDialog(bool Replace, QWidget* Parent = nullptr);

  void SetOptions(const TSearchOptions& Options);
  TSearchOptions Options() const;

  QLineEdit* FindEdit;
  QLineEdit* ReplaceEdit = nullptr;
  QCheckBox *CaseSensitiveBox, *WholeWordsBox, *RegularExpressionBox;
  QRadioButton *ForwardButton, *BackwardButton;
  QRadioButton *GlobalButton, *SelectedButton;
  QRadioButton *FromCursorButton, *EntireScopeButton;
  QPushButton* OkButton = nullptr;
  QPushButton* ReplaceButton = nullptr;
  QPushButton* ReplaceAllButton = nullptr;
};

class TEditorOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TEditorOptionsDialog(const TEditorOptions& Options, QWidget* Parent = nullptr);
  TEditorOptions Options() const;

  QFontComboBox* FontBox;
  QSpinBox* FontSizeBox;
  QSpinBox* TabWidthBox;
  QCheckBox *WordWrapBox, *WhitespaceBox, *AutoIndentBox, *LineNumbersBox;

 private:
  TEditorOptions FOptions;
};

// The look of a list of styles: text and background colour, and where FontFlags is set bold,
// italic and underlined.
class TStylesDialog : public QDialog {
  Q_OBJECT

 public:
  TStylesDialog(const QString& Caption, std::vector<TStyleSetting> Styles, bool FontFlags,
                QWidget* Parent = nullptr);
  const std::vector<TStyleSetting>& Styles() const { return FStyles; }

  // The colour dialog; tests put their own in place.
  std::function<std::optional<QColor>(const QColor& Initial)> AskColour;

  QListWidget* StyleList;
  QPushButton *TextColourButton, *BackgroundButton;
  QCheckBox *BoldBox, *ItalicBox, *UnderlineBox;
  QLabel* Sample;

 private:
  void ShowStyle();
  void ChangeStyle(const std::function<void(TStyleSetting&)>& Change);
  std::vector<TStyleSetting> FStyles;
  bool FShowing = false;
};

class TAutoReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TAutoReplaceDialog(const TAutoReplaceList& List, QWidget* Parent = nullptr);
  std::vector<TAutoReplaceList::TEntry> Entries() const;

  QTableWidget* Table;
  QLineEdit *AbbreviationEdit, *ReplacementEdit;
  QPushButton *AddButton, *DeleteButton;

 private:
  void AddEntry();
};

// The keys of the text control's commands: a key given to one command is taken from any other.
class TKeyMappingDialog : public QDialog {
  Q_OBJECT

 public:
  struct TCommand {
    QString Description;
    TKeyBinding Binding;
  };
  explicit TKeyMappingDialog(std::vector<TCommand> Commands, QWidget* Parent = nullptr);
  std::vector<TKeyBinding> Bindings() const;

  QTableWidget* Table;
  QKeySequenceEdit *KeyEdit, *AlternateKeyEdit;
  QPushButton* ClearButton;

 public slots:
  void accept() override;

 private:
  void TakeEditedKeys(int Row);
  void ShowRow(int Row);
  void SetKey(int Row, bool Alternate, int Key);
  std::vector<TCommand> FCommands;
  bool FShowing = false;
};

}  // namespace telvo::notewell
