/*
 * Ties one text control to one file on disk and to the window around it. Loading and saving both
 * end by clearing the modified flag and taking the file's time stamp; closeEvent later reads the
 * flag and CheckFileChanged the stamp. Bookmarks have no list of their own: they live as markers 0
 * to 9 in the text control, which moves them with the text. What needs the main window goes out
 * through the On... callbacks, and an unset one is skipped, except that closing with unsaved text
 * needs OnSaveAs to succeed.
 */
#include "notewell/ui/EditorForm.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "notewell/EditorFiles.h"
#include "notewell/Templates.h"
#include "notewell/ui/EditorCommands.h"

namespace telvo::notewell {

// An accepted close deletes the form, so pointers to it must not be used afterwards. Margin 0
// holds the line numbers, margin 1 the marks and margin 2 the folding boxes.
TEditorForm::TEditorForm(QWidget* Parent)
    : QWidget(Parent), Editor(new QsciScintilla(this)), FileTimeStamp(NoFileAge) {
  setAttribute(Qt::WA_DeleteOnClose);
  Editor->setUtf8(true);
  Editor->setTabWidth(4);
  QFont Font(QStringLiteral("Courier New"));
  Font.setStyleHint(QFont::Monospace);
  Font.setPointSize(10);  // 13 pixels on a 96 dpi screen
  Editor->setFont(Font);
  Editor->setMarginType(0, QsciScintilla::NumberMargin);
  Editor->setMarginWidth(0, 40);
  Editor->setMarginWidth(1, 15);
  Editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
  Editor->setAutoIndent(true);
  Editor->setEolMode(QsciScintilla::EolWindows);
  Editor->setCaretLineVisible(true);
  Editor->setCaretLineBackgroundColor(QColor(245, 236, 255));
  Editor->setMatchedBraceBackgroundColor(QColor(214, 254, 203));
  // The bookmark pictures: the number on a small square.
  for (int N = 0; N <= 9; ++N) {
    QPixmap Picture(12, 12);
    Picture.fill(QColor(0, 0, 128));
    QPainter P(&Picture);
    P.setPen(Qt::white);
    P.drawText(Picture.rect(), Qt::AlignCenter, QString::number(N));
    P.end();
    // The marker number is the bookmark number; the bookmark methods, the menu and the hint all
    // rely on that.
    Editor->markerDefine(Picture, N);
  }
  // Collapsed lines show a plus sign; a click on it shows them again.
  Editor->markerDefine(QsciScintilla::BoxedPlus, CollapsedMarker);
  // User ranges: a bracket's top and bottom beside their first and last line.
  Editor->markerDefine(QsciScintilla::LeftSideRoundedSplitter, UserRangeStartMarker);
  Editor->markerDefine(QsciScintilla::BottomLeftCorner, UserRangeEndMarker);
  for (int M : {UserRangeStartMarker, UserRangeEndMarker}) Editor->setMarkerForegroundColor(QColor(0, 0, 128), M);
  // Only markers in this mask are drawn in margin 1. 0x3FF is bits 0 to 9, the bookmarks; with
  // bits 10, 11 and 12 the mask becomes 0x1FFF. A new kind of mark needs its bit here too.
  Editor->setMarginMarkerMask(1, 0x3FF | (1 << CollapsedMarker) | (1 << UserRangeStartMarker) |
                                     (1 << UserRangeEndMarker));
  Editor->setMarginSensitivity(1, true);
  connect(Editor, &QsciScintilla::marginClicked, this,
          [this](int /*Margin*/, int Line, Qt::KeyboardModifiers) { ExpandCollapsedLines(Editor, Line); });
  // Mouse and hint events of a scrolling control arrive at its viewport, not at the control
  // itself, so the filter sits there.
  Editor->viewport()->installEventFilter(this);
  Editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Editor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { ShowPopupMenu(At); });
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Editor);
}

bool TEditorForm::LoadFromFile(const std::string& FileName) {
  std::string Text, Error;
  if (!ReadEditorFile(FileName, Text, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
    return false;
  }
  FFileName = FileName;
  Editor->setText(QString::fromStdString(Text));
  // setText counts as a change, so the flag is cleared after it; otherwise a freshly loaded file
  // would ask to be saved on closing.
  Editor->setModified(false);
  UpdateFileTimeStamp();
  return true;
}

void TEditorForm::MakeNewFile(const std::string& FileName) {
  FFileName = FileName;
  UpdateFileTimeStamp();
}

// The name, the modified flag and the time stamp change only after a successful write. After a
// failure the form still belongs to its former file and still counts as unsaved.
bool TEditorForm::SaveToFile(const std::string& FileName) {
  std::string Error;
  if (!WriteEditorFile(FileName, Editor->text().toStdString(), Error)) {
    ShowMessageDlg("Unable to save " + FileName + "\r\n" + Error, TMsgDlgType::mtError, mbOK, 0);
    return false;
  }
  FFileName = FileName;
  Editor->setModified(false);
  UpdateFileTimeStamp();
  return true;
}

void TEditorForm::UpdateFileTimeStamp() { FileTimeStamp = FileAge(FFileName); }

std::pair<int, int> TEditorForm::GetCaretLineAndColumn() const {
  int Line = 0, Index = 0;
  Editor->getCursorPosition(&Line, &Index);
  return {Line, Index};
}

// A line hidden by folding is opened, so that the caret does not end up out of sight.
void TEditorForm::SetCaret(int Line, int Column) {
  Editor->setCursorPosition(Line, Column);
  Editor->ensureLineVisible(Line);
  // The editor reports caret moves when it next updates its view; the status follows at once.
  if (OnCaretMoved) OnCaretMoved();
}

std::string TEditorForm::CaretLineText() const {
  const int Line = GetCaretLineAndColumn().first;
  std::string Text = Editor->text(Line).toStdString();
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

// Inserting at column 0 with a line end makes the text a line of its own above the caret line,
// which moves down by one.
void TEditorForm::InsertLine(const std::string& Text) {
  const int Line = GetCaretLineAndColumn().first;
  Editor->insertAt(QString::fromStdString(Text) + QStringLiteral("\r\n"), Line, 0);
}

// Replaces the caret line as a whole with the text that InsertedInLine builds from it. The line
// end lies outside the selection and so stays as it is.
void TEditorForm::InsertInLine(const std::string& Text) {
  const auto [Line, Column] = GetCaretLineAndColumn();
  const std::string Old = CaretLineText();
  Editor->setSelection(Line, 0, Line, static_cast<int>(Old.size()));
  Editor->replaceSelectedText(QString::fromStdString(InsertedInLine(Old, Column, Text)));
}

std::string TEditorForm::GetCurrentWord() const {
  return CurrentWord(CaretLineText(), GetCaretLineAndColumn().second);
}

int TEditorForm::BookmarkLine(int Number) const {
  return Editor->markerFindNext(0, 1u << static_cast<unsigned>(Number));
}

void TEditorForm::ToggleBookmark(int Number) {
  const int Line = GetCaretLineAndColumn().first;
  // This must be read before the marks are deleted. Toggling on the bookmark's own line removes
  // it; on another line it moves there, so a number never marks two lines.
  const bool HereAlready = BookmarkLine(Number) == Line;
  Editor->markerDeleteAll(Number);
  if (!HereAlready) Editor->markerAdd(Line, Number);
}

void TEditorForm::GotoBookmark(int Number) {
  const int Line = BookmarkLine(Number);
  if (Line >= 0) SetCaret(Line, 0);
}

void TEditorForm::ShowPopupMenu(const QPoint& At) {
  QMenu Menu(this);
  Menu.addAction(QStringLiteral("Cut"), Editor, &QsciScintilla::cut);
  Menu.addAction(QStringLiteral("Copy"), Editor, &QsciScintilla::copy);
  Menu.addAction(QStringLiteral("Paste"), Editor, &QsciScintilla::paste);
  Menu.addAction(QStringLiteral("Delete"), Editor, &QsciScintilla::removeSelectedText);
  QMenu* Toggle = Menu.addMenu(QStringLiteral("Toggle bookmarks"));
  QMenu* Goto = Menu.addMenu(QStringLiteral("Goto bookmarks"));
  for (int N = 0; N <= 9; ++N) {
    const QString Caption = QStringLiteral("Bookmark %1").arg(N);
    QAction* T = Toggle->addAction(Caption, this, [this, N] { ToggleBookmark(N); });
    QAction* G = Goto->addAction(Caption, this, [this, N] { GotoBookmark(N); });
    for (QAction* A : {T, G}) {
      A->setCheckable(true);
      // The menu is built anew at each opening, so the ticks show the bookmarks set at that
      // moment.
      A->setChecked(BookmarkLine(N) >= 0);
    }
  }
  Menu.addSeparator();
  Menu.addAction(QStringLiteral("Syntax-Highlighting"), this, [this] {
    if (OnSyntaxHighlighting) OnSyntaxHighlighting();
  });
  Menu.addAction(QStringLiteral("Editor Options"), this, [this] {
    if (OnEditorOptions) OnEditorOptions();
  });
  Menu.exec(Editor->mapToGlobal(At));
}

// The position is looked up at the pointer's height but just right of all margins, where the text
// begins, and then turned into a line. With several bookmarks on that line the lowest number is
// shown. Elsewhere a hint still showing is hidden.
bool TEditorForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != Editor->viewport() || Event->type() != QEvent::ToolTip) return QWidget::eventFilter(Watched, Event);
  const auto* Help = static_cast<QHelpEvent*>(Event);
  int Gutter = 0;
  for (int M = 0; M < Editor->margins(); ++M) Gutter += Editor->marginWidth(M);
  if (Help->pos().x() < Gutter) {
    const long At = Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(Gutter),
                                          static_cast<long>(Help->pos().y()));
    const int Line = static_cast<int>(Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, At));
    const unsigned Marks = Editor->markersAtLine(Line) & 0x3FFu;
    for (int N = 0; N <= 9; ++N)
      if (Marks & (1u << static_cast<unsigned>(N))) {
        QToolTip::showText(Help->globalPos(), QStringLiteral("Bookmark %1").arg(N), Editor->viewport());
        return true;
      }
  }
  QToolTip::hideText();
  return false;
}

// Asks only when the file is newer than the stamp. A successful reload takes a new stamp and puts
// the caret back; a refusal sets NoFileAge, which silences the question until the next load or
// save.
void TEditorForm::CheckFileChanged() {
  if (FileTimeStamp == NoFileAge) return;
  const int64_t Age = FileAge(FFileName);
  if (Age == NoFileAge || Age <= FileTimeStamp) return;
  const std::string Question =
      "Date of file:\n\r" + FFileName + "\n\r has changed reload file ?";
  if (ShowMessageDlg(Question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) == mrYes) {
    const auto [Line, Column] = GetCaretLineAndColumn();
    if (LoadFromFile(FFileName)) SetCaret(Line, Column);
  } else {
    FileTimeStamp = NoFileAge;
  }
}

// A changed text whose title starts with NONAME, in any case, skips the question and goes straight
// to OnSaveAs. For others, No closes without saving, Cancel keeps the form open, and Yes closes
// only if OnSaveAs returns true.
void TEditorForm::closeEvent(QCloseEvent* Event) {
  if (CloseWithoutQuestion || !Editor->isModified()) {
    Event->accept();
    return;
  }
  int Answer = mrYes;
  if (!AsciiUpperCase(windowTitle().toStdString()).starts_with("NONAME"))
    Answer = ShowMessageDlg(windowTitle().toStdString() + " has changed, do you wish to save?",
                            TMsgDlgType::mtInformation, mbYes | mbNo | mbCancel, 0);
  if (Answer == mrCancel) {
    Event->ignore();
    return;
  }
  if (Answer == mrYes && !(OnSaveAs && OnSaveAs(this))) {
    // The save dialog was cancelled or the save failed: the text stays open.
    Event->ignore();
    return;
  }
  Event->accept();
}

}  // namespace telvo::notewell
