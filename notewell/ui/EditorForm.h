#pragma once
// One open document of the editor: a syntax-colouring text control on one file, with the file's
// time stamp for the reload question, loading and saving, and the text operations that the
// statement templates use.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class QsciScintilla;

namespace telvo::notewell {

class TEditorForm : public QWidget {
  Q_OBJECT

 public:
  explicit TEditorForm(QWidget* Parent = nullptr);

  QsciScintilla* Editor;

  const std::string& FileName() const { return FFileName; }
  // The file's age when it was last loaded or saved; NoFileAge when it does not exist or the
  // user declined a reload.
  int64_t FileTimeStamp;

  // Loads the file (as UTF-8, or by its byte-order mark); false, with the text unchanged, when it
  // cannot be read.
  bool LoadFromFile(const std::string& FileName);
  void MakeNewFile(const std::string& FileName);
  // Saves as UTF-16LE through a temporary file; a failure is reported and keeps the old file.
  bool SaveToFile(const std::string& FileName);
  void UpdateFileTimeStamp();

  // The caret's 0-based line and column.
  std::pair<int, int> GetCaretLineAndColumn() const;
  void SetCaret(int Line, int Column);
  void InsertLine(const std::string& Text);
  void InsertInLine(const std::string& Text);
  std::string GetCurrentWord() const;
  std::string CaretLineText() const;

  // Bookmarks 0 to 9: one line each, shown in the gutter with their number.
  void ToggleBookmark(int Number);
  void GotoBookmark(int Number);
  // The line of a bookmark; -1 when it is not set.
  int BookmarkLine(int Number) const;

  // Offers to reload the file when it changed on disk since it was loaded or saved.
  void CheckFileChanged();

  // Set while the main window closes: it has asked about this child already.
  bool CloseWithoutQuestion = false;

  // Save as, run by the main window: false when the user cancelled or the save failed.
  std::function<bool(TEditorForm* Child)> OnSaveAs;
  // The caret was moved by the program.
  std::function<void()> OnCaretMoved;
  // The syntax-highlighting and editor-options dialogs of the pop-up menu.
  std::function<void()> OnSyntaxHighlighting;
  std::function<void()> OnEditorOptions;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // The hint of a bookmark in the gutter: "Bookmark " and its number.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowPopupMenu(const QPoint& At);

  std::string FFileName;
};

}  // namespace telvo::notewell
