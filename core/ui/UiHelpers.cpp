/*
 * Shared helpers for the windows of a Qt widget program: fonts and painting, combo boxes and
 * tables, placing windows inside the MDI area or on the screen, tab stepping, menus and file
 * dialogs. They are free functions, and the only state they share is the chosen fixed-pitch font.
 * Where a behaviour has to last beyond the call, a small event filter or a connection is attached
 * to the widget concerned, so it goes when that widget is deleted. ShowInMdiArea is the main path
 * for opening a window: it frames, sizes and shows it, and leans on CloseFrameWithWindow and
 * KeepInsideMdiArea for the rest.
 */
#include "UiHelpers.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QPixmap>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "core/NumberFormat.h"
#include "platform/FileResolver.h"
#include "core/ui/SearchFooter.h"

namespace telvo {

// Set for code that asks before SelectFixedPitchFont ran.
QString FixedPitchFontName = QStringLiteral("DejaVu Sans Mono");
// True as long as FixedPitchFontName is not the preferred font, which includes the time before the
// choice is made.
bool FixedPitchFontIsFallback = true;

// Sets both font globals from the installed families, taking the first match and ignoring case. It
// needs a running QGuiApplication, because the font database does.
void SelectFixedPitchFont() {
  const QStringList Families = QFontDatabase::families();
  const auto Installed = [&](const QString& Name) {
    return Families.contains(Name, Qt::CaseInsensitive);
  };
  const QString Preferred = QStringLiteral("Lucida Sans Typewriter");
  if (Installed(Preferred)) {
    FixedPitchFontName = Preferred;
    FixedPitchFontIsFallback = false;
    return;
  }
  // The preferred font is seldom installed on Linux; take a fixed-pitch family that Linux
  // systems carry (DejaVu comes with the program's font package), else the system's fixed font.
  FixedPitchFontIsFallback = true;
  for (const char* Name : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"}) {
    if (Installed(QString::fromLatin1(Name))) {
      FixedPitchFontName = QString::fromLatin1(Name);
      return;
    }
  }
  // The system may report no family at all; "Courier" then leaves the name non-empty and the font
  // matcher finds the nearest thing.
  const QString System = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  FixedPitchFontName = System.isEmpty() ? QStringLiteral("Courier") : System;
}

// Walks from the last entry to the first, because a removal shifts the later entries down and an
// upward loop would skip the one after it.
void RemoveMissingFolders(QComboBox* Combo) {
  if (Combo == nullptr) return;
  for (int I = Combo->count() - 1; I >= 0; --I) {
    if (!platform::DirectoryExistsCI(Combo->itemText(I).toStdString())) Combo->removeItem(I);
  }
}

// The result tells whether the text was already in the list: a text added here is selected too,
// but still gives false.
bool SelectComboText(const QString& Text, QComboBox* Combo, bool AddIfMissing) {
  if (Combo == nullptr) return false;
  const int Index = Combo->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Index >= 0) {
    Combo->setCurrentIndex(Index);
    return true;
  }
  if (AddIfMissing) {
    Combo->addItem(Text);
    Combo->setCurrentIndex(Combo->count() - 1);
  }
  return false;
}

// Copies the memo to the clipboard as tab-separated cells, ready for a spreadsheet. With nothing
// or a single word selected it takes the whole text, otherwise the lines the selection touches.
void CopyMemoAsTabText(QPlainTextEdit* Memo) {
  if (Memo == nullptr) return;
  QTextCursor Cursor = Memo->textCursor();
  const QString Selected = Cursor.selectedText().trimmed();
  // An empty selection counts as one word, since any_of finds nothing in an empty range. A line
  // break inside the selection is a paragraph separator, which isSpace accepts, so two selected
  // lines are never one word.
  const bool OneWord = !std::any_of(Selected.begin(), Selected.end(),
                                    [](QChar C) { return C.isSpace(); });
  QString Text;
  if (OneWord) {
    // The raw text keeps non-breaking spaces, which hold a cell's words together.
    Text = Memo->document()->toRawText();
    Text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  } else {
    // Widen the selection to whole lines; a selection that ends at the start of a line does not
    // take that line.
    QTextDocument* Doc = Memo->document();
    const QTextBlock First = Doc->findBlock(Cursor.selectionStart());
    QTextBlock Last = Doc->findBlock(Cursor.selectionEnd());
    // With lines starting at 0 and 10, a selection from 2 to 10 ends at the second line's start
    // and copies only the first. The test against First keeps a selection from moving Last in
    // front of First.
    if (Cursor.selectionEnd() == Last.position() && Last != First) Last = Last.previous();
    QTextCursor Lines(Doc);
    Lines.setPosition(First.position());
    // A block's length counts its closing separator, hence the -1: a line "abc" at position 10 has
    // length 4, and the selection ends at 13, right after the "c".
    Lines.setPosition(Last.position() + Last.length() - 1, QTextCursor::KeepAnchor);
    Text = Lines.selectedText();
    Text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  }
  // Every run of blanks becomes one tab; no tab starts or ends a line.
  QStringList Rows = Text.split(QLatin1Char('\n'));
  for (QString& Row : Rows) {
    Row.remove(QLatin1Char('\r'));
    // Skipping empty parts drops the blanks at both ends, so "  a   b " gives "a" and "b". The
    // no-break space is not in the pattern; a cell made of it survives the split and is emptied
    // only afterwards, which keeps the later cells in their columns.
    QStringList Cells = Row.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    // A cell of nothing but no-break spaces stands for an empty cell.
    for (QString& Cell : Cells)
      if (std::all_of(Cell.begin(), Cell.end(), [](QChar C) { return C == QChar(0x00A0); }))
        Cell.clear();
    Row = Cells.join(QLatin1Char('\t'));
  }
  QGuiApplication::clipboard()->setText(Rows.join(QLatin1Char('\n')));
  // textCursor() handed out a copy, so the memo shows the cleared selection only once the cursor
  // is set back.
  Cursor.clearSelection();
  Memo->setTextCursor(Cursor);
}

void SetCanvasFontSize(QPainter& Painter, int Points) {
  // The painter measures point sizes by its device's resolution, so a page printed at 600 dpi
  // gets letters of the same height as on screen.
  QFont Font = Painter.font();
  // Qt refuses point sizes of zero or less, so small values are raised to 1.
  Font.setPointSize(std::max(1, Points));
  Painter.setFont(Font);
}

// Starts a clipped stretch of painting that RestoreAndDeleteObject ends. The two calls must pair
// up, and since save() keeps the whole painter state, a font or pen set in between is undone as
// well.
void SelectClipRect(QPainter& Painter, int X1, int Y1, int X2, int Y2) {
  Painter.save();
  // The corners may come in any order. Built from a size, the rectangle leaves out the far edge: X
  // from 10 to 30 gives a width of 20, columns 10 to 29.
  const QRect R(QPoint(std::min(X1, X2), std::min(Y1, Y2)),
                QSize(std::abs(X2 - X1), std::abs(Y2 - Y1)));
  Painter.setClipRect(R, Qt::ReplaceClip);
}

void RestoreAndDeleteObject(QPainter& Painter) { Painter.restore(); }

// ---- Windows and scroll bars ----

namespace {

// Tells whether a bar takes up room, also for an area that is not on the screen yet.
bool ShowsScrollBar(const QAbstractScrollArea& Area, Qt::Orientation Orientation) {
  const bool Vertical = Orientation == Qt::Vertical;
  const QScrollBar* Bar = Vertical ? Area.verticalScrollBar() : Area.horizontalScrollBar();
  if (!Bar) return false;
  if (Area.isVisible()) return Bar->isVisibleTo(&Area);
  // A hidden area does not lay out its bars: judge by the policy and the range.
  switch (Vertical ? Area.verticalScrollBarPolicy() : Area.horizontalScrollBarPolicy()) {
    case Qt::ScrollBarAlwaysOn: return true;
    case Qt::ScrollBarAlwaysOff: return false;
    case Qt::ScrollBarAsNeeded: break;
  }
  // With the as-needed policy a bar appears only when there is something to scroll; a range of 0
  // to 0 means the contents fit.
  return Bar->maximum() > Bar->minimum();
}

}  // namespace

// The rectangle to centre on, in screen coordinates: the main window with its frame, else the free
// part of the primary screen, else a fixed size so that callers always get a usable area.
QRect MainWindowArea() {
  if (const QWidget* Main = MainWindowWidget()) return Main->frameGeometry();
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) return Screen->availableGeometry();
  return QRect(0, 0, 1024, 768);
}

namespace {

// One instance serves all the guarded controls under a root widget. It is installed on widgets
// only, which is what makes the cast of Watched valid.
class TWheelWhenFocused : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Wheel) {
      auto* W = static_cast<QWidget*>(Watched);
      if (!W->hasFocus()) {
        // Ignored and filtered: the application hands the wheel on to the parent widgets.
        Event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(Watched, Event);
  }
};

}  // namespace

// Stops spin boxes and combo boxes from changing their value when the user merely scrolls past
// them. It reaches only the controls that exist below Root at the time of the call; ones created
// later keep their usual behaviour.
void WheelOnlyWhenFocused(QWidget* Root) {
  auto* Filter = new TWheelWhenFocused(Root);
  const auto Guard = [Filter](QWidget* W) {
    // With WheelFocus the wheel itself would give the control the focus before the filter sees the
    // event, and the filter would then let it through. StrongFocus still allows focus by Tab and
    // click.
    if (W->focusPolicy() == Qt::WheelFocus) W->setFocusPolicy(Qt::StrongFocus);
    W->installEventFilter(Filter);
  };
  for (QAbstractSpinBox* S : Root->findChildren<QAbstractSpinBox*>()) Guard(S);
  for (QComboBox* C : Root->findChildren<QComboBox*>()) Guard(C);
}

// Gives 0 for a null pointer, for a control that is no scroll area and for a bar that is not
// shown, so callers can subtract the result without a test.
int VertScrollBarWidth(const QWidget* Control) {
  const auto* Area = qobject_cast<const QAbstractScrollArea*>(Control);
  if (!Area || !ShowsScrollBar(*Area, Qt::Vertical)) return 0;
  return Area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Area);
}

int HorzScrollBarHeight(const QWidget* Control) {
  const auto* Area = qobject_cast<const QAbstractScrollArea*>(Control);
  if (!Area || !ShowsScrollBar(*Area, Qt::Horizontal)) return 0;
  return Area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Area);
}

// Finds the first visible QMainWindow among the top-level widgets. Without a QApplication, as in a
// program that has no widgets, there is none to look for.
QWidget* MainWindowWidget() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(Widget) && Widget->isVisible()) return Widget;
  return nullptr;
}

// Uses the size with the frame, because move() places the frame of a top-level window. The window
// should have its final size by then, as a later resize does not centre it again.
void CentreOnMainWindow(QWidget* Window) {
  if (!Window) return;
  const QRect Area = MainWindowArea();
  const QSize Size = Window->frameGeometry().size();
  Window->move(Area.center().x() - Size.width() / 2, Area.center().y() - Size.height() / 2);
}

// The lower bound of 0 keeps the title bar reachable when the child is larger than the area: a
// width of 900 in 800 would otherwise give x = -50.
void CentreInMdiArea(QMdiSubWindow* Sub) {
  if (!Sub || !Sub->mdiArea()) return;
  const QRect Free = Sub->mdiArea()->viewport()->rect();
  Sub->move(std::max(0, (Free.width() - Sub->width()) / 2),
            std::max(0, (Free.height() - Sub->height()) / 2));
}

namespace {

// Follows the window into the frame it is put in.
class TActivationWatch : public QObject {
 public:
  // The window owns the watch, so both go together. Hook runs at once for a window that already
  // sits in a frame; the filter catches one that is framed later.
  TActivationWatch(QWidget* Window, std::function<void()> Then)
      : QObject(Window), FWindow(Window), FThen(std::move(Then)) {
    Window->installEventFilter(this);
    Hook();
  }
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // A framed window is reported by its frame's state change, set up in Hook, and a free one by
    // its own activation. The test for no frame keeps the two sources apart.
    if (Watched == FWindow) {
      if (Event->type() == QEvent::ParentChange || Event->type() == QEvent::Show)
        Hook();
      else if (Event->type() == QEvent::ActivationChange && FSub == nullptr && FWindow->isWindow() &&
               FWindow->isActiveWindow())
        FThen();
    }
    return false;
  }

 private:
  // Ties the watch to the present frame. An unchanged frame returns early, so repeated Show events
  // do not connect twice, and the old connection is dropped before a new one is made.
  void Hook() {
    auto* Sub = qobject_cast<QMdiSubWindow*>(FWindow->parentWidget());
    if (Sub == FSub) return;
    disconnect(FFrameState);
    FSub = Sub;
    if (Sub == nullptr) return;
    FFrameState = connect(Sub, &QMdiSubWindow::windowStateChanged, this,
                          [this](Qt::WindowStates Old, Qt::WindowStates New) {
                            // Reacts only to the step from inactive to active; maximising a child
                            // that is already active changes its state too, but must not call
                            // FThen.
                            if ((New & Qt::WindowActive) && !(Old & Qt::WindowActive)) FThen();
                          });
  }

  QWidget* FWindow;
  std::function<void()> FThen;
  // A guarded pointer, since the frame can be deleted before the window and the comparison in Hook
  // must not see a stale address.
  QPointer<QMdiSubWindow> FSub;
  QMetaObject::Connection FFrameState;
};

}  // namespace

namespace {

// Holds one row of controls and adds a horizontal bar when there is too little width. Its height
// follows the row, so in a layout it takes no more space than the row and, when needed, the bar.
class TSidewaysRowScroll : public QScrollArea {
 public:
  TSidewaysRowScroll(QWidget* Row, QWidget* Parent) : QScrollArea(Parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(Row);
    setVisible(!Row->isHidden());
    FitHeight();
  }

 protected:
  // The width decides whether the bar is needed, so each resize checks the height again. This
  // settles, because FitHeight looks at the width and the hints but not at the present height.
  void resizeEvent(QResizeEvent* Event) override {
    QScrollArea::resizeEvent(Event);
    FitHeight();
  }
  // QScrollArea::setWidget installs the area as a filter on the row, so no further installation is
  // needed. Hiding or showing the row carries over to the area, which would otherwise leave an
  // empty strip.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == widget()) {
      if (Event->type() == QEvent::LayoutRequest) FitHeight();
      if (Event->type() == QEvent::ShowToParent) show();
      if (Event->type() == QEvent::HideToParent) hide();
    }
    return QScrollArea::eventFilter(Watched, Event);
  }

 private:
  void FitHeight() {
    QWidget* Row = widget();
    // A row that needs at least 500 pixels in an area of 400 gets the bar's height added, so the
    // bar lies below the controls and does not cover them.
    const bool Sideways = width() < Row->minimumSizeHint().width();
    setFixedHeight(Row->sizeHint().height() +
                   (Sideways ? horizontalScrollBar()->sizeHint().height() : 0));
  }
};

}  // namespace

// The scroll area takes over ownership of Row; the caller puts the returned area into its layout
// in the row's place.
QScrollArea* ScrollSidewaysWhenNarrow(QWidget* Row, QWidget* Parent) {
  return new TSidewaysRowScroll(Row, Parent);
}

// Calls Then at each activation for as long as Window lives. Every call adds another watch, so
// registering twice means being called twice.
void OnWindowActivated(QWidget* Window, std::function<void()> Then) {
  new TActivationWatch(Window, std::move(Then));
}

QMdiSubWindow* ShowInMdiArea(QMdiArea* Area, QWidget* Window) {
  return ShowInMdiArea(Area, Window, QSize());
}

// Opens Window as a child of Area and returns its frame, or shows it as a window of its own and
// returns nullptr when there is no area. ClientSize is the size wanted without the frame; an
// invalid one means the window's own explicit size, else its size hint.
QMdiSubWindow* ShowInMdiArea(QMdiArea* Area, QWidget* Window, const QSize& ClientSize) {
  QSize Wanted = ClientSize;
  if (!Wanted.isValid())
    Wanted = Window->testAttribute(Qt::WA_Resized) ? Window->size() : Window->sizeHint();
  // Even a size asked for by the caller is raised to the minimum, so no control starts out cut
  // off.
  Wanted = Wanted.expandedTo(Window->minimumSizeHint()).expandedTo(Window->minimumSize());
  if (Area == nullptr) {
    Window->resize(Wanted);
    Window->show();
    return nullptr;
  }
  QMdiSubWindow* Sub = Area->addSubWindow(Window);
  // Closing the frame deletes it together with the window inside. CloseFrameWithWindow covers the
  // opposite case, where the window is deleted first.
  Sub->setAttribute(Qt::WA_DeleteOnClose);
  CloseFrameWithWindow(Sub);
  Sub->show();
  // While another child is maximised the area maximises this one too: it is sized in its normal
  // state, the size it comes back to, and then fills the area again.
  const bool Maximised = Sub->isMaximized();
  if (Maximised) Sub->showNormal();
  // The frame around the client area: title bar and borders as the style draws them.
  const QSize Frame = Sub->size() - Window->size();
  // If the frame measures 220 x 150 around a window of 212 x 120, it adds 8 x 30, and a wanted 400
  // x 300 makes a frame of 408 x 330. A negative difference counts as no border.
  Sub->resize(Wanted + QSize(std::max(0, Frame.width()), std::max(0, Frame.height())));
  if (Maximised) {
    // Has to come before showMaximized, because KeepInsideMdiArea leaves maximised windows alone.
    KeepInsideMdiArea(Sub);
    Sub->showMaximized();
    return Sub;
  }
  // The area placed the small frame; the grown one is moved back inside where it sticks out.
  KeepInsideMdiArea(Sub);
  // A window that fills its controls once it runs may need more than its layout asked for
  // before: the frame grows to it once, after the first events.
  QTimer::singleShot(0, Sub, [Sub] {
    QWidget* W = Sub->widget();
    if (W == nullptr || Sub->isMaximized() || Sub->isMinimized()) return;
    const QSize Need = W->minimumSizeHint().expandedTo(W->minimumSize());
    if (!Need.isValid() || (W->width() >= Need.width() && W->height() >= Need.height())) return;
    // Only the missing part is added: a window of 300 x 200 that needs 350 x 180 widens its frame
    // by 50 and keeps its height.
    Sub->resize(Sub->size() + (W->size().expandedTo(Need) - W->size()));
    KeepInsideMdiArea(Sub);
  });
  return Sub;
}

// Freezes the frame at its present size, so that size must be final: later resize calls no longer
// change it.
void FixAndCentreInMdiArea(QMdiSubWindow* Sub) {
  if (Sub == nullptr || Sub->mdiArea() == nullptr) return;
  Sub->setFixedSize(Sub->size());
  CentreInMdiArea(Sub);
}

// Works on the MDI frame if the window has one, else on the window itself. showNormal brings back
// a minimised window but also ends a maximised state.
void BringFrameToFront(QWidget* W) {
  if (W == nullptr) return;
  auto* Sub = qobject_cast<QMdiSubWindow*>(W->parentWidget());
  QWidget* Frame = Sub != nullptr ? static_cast<QWidget*>(Sub) : W;
  Frame->showNormal();
  Frame->raise();
  if (Sub != nullptr && Sub->mdiArea() != nullptr)
    Sub->mdiArea()->setActiveSubWindow(Sub);
  else
    Frame->activateWindow();
}

// Shrinks the frame to the area first and then moves it. Maximised and minimised children are left
// to the area, and an area without a size yet is skipped.
void KeepInsideMdiArea(QMdiSubWindow* Sub) {
  if (Sub == nullptr || Sub->mdiArea() == nullptr || Sub->isMaximized() || Sub->isMinimized())
    return;
  const QSize Room = Sub->mdiArea()->viewport()->size();
  if (Room.width() <= 0 || Room.height() <= 0) return;
  const QSize Outer = Sub->size().boundedTo(Room);
  if (Outer != Sub->size()) Sub->resize(Outer);
  // In a room 800 wide, a frame of 300 at x = 600 moves to 500. Outer never exceeds Room, so the
  // upper bound cannot fall below 0, which clamp requires.
  Sub->move(std::clamp(Sub->x(), 0, Room.width() - Outer.width()),
            std::clamp(Sub->y(), 0, Room.height() - Outer.height()));
}

void KeepOnScreen(QWidget* Window) {
  if (Window == nullptr) return;
  const QScreen* Screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
  if (Screen == nullptr) return;
  const QRect Free = Screen->availableGeometry();
  // The frame's borders and title bar, as far as the window system has told them.
  const QSize Border = Window->frameGeometry().size() - Window->size();
  const QSize Outer = Window->frameGeometry().size().boundedTo(Free.size());
  // resize() takes the size without the frame, hence the border is subtracted from the outer size.
  if (Outer != Window->frameGeometry().size()) Window->resize(Outer - Border);
  // A window whose layout needs more than the screen keeps its top left corner (and its title
  // bar) on the screen.
  const QRect Frame = Window->frameGeometry();
  // QRect::right() is the last column inside, hence the +1: on a screen from 0 to 1919 a frame 800
  // wide may start at 1120 at most. The inner max keeps clamp's bounds in order when the frame is
  // larger than the screen.
  Window->move(std::clamp(Frame.x(), Free.left(), std::max(Free.left(), Free.right() + 1 - Frame.width())),
               std::clamp(Frame.y(), Free.top(), std::max(Free.top(), Free.bottom() + 1 - Frame.height())));
}

// Closes the frame once its window has been destroyed, so no empty frame stays behind in the area.
void CloseFrameWithWindow(QMdiSubWindow* Sub) {
  if (Sub == nullptr || Sub->widget() == nullptr) return;
  // Queued: the frame must not go while the window's own deletion is still on the stack.
  QObject::connect(Sub->widget(), &QObject::destroyed, Sub, &QWidget::close, Qt::QueuedConnection);
}

namespace {

// Steps a tab widget over its hidden pages: the arrow keys and the wheel on its tab bar, and
// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp from within the widget.
class TShownTabsFilter : public QObject {
 public:
  explicit TShownTabsFilter(QTabWidget* Tabs) : QObject(Tabs), FTabs(Tabs) {}

  // Returns true for every stepping key or wheel move, even when no other page can be reached;
  // otherwise the tab widget would do its own stepping as well. Everything else passes through
  // untouched.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    int Dir = 0;
    bool Wrap = false;
    if (Event->type() == QEvent::KeyPress) {
      const auto* K = static_cast<QKeyEvent*>(Event);
      const bool Ctrl = (K->modifiers() & Qt::ControlModifier) != 0;
      if (Watched == FTabs->tabBar() && !Ctrl) {
        const bool Vertical = FTabs->tabPosition() == QTabWidget::West || FTabs->tabPosition() == QTabWidget::East;
        // In a right-to-left layout the tabs run from right to left, so the left arrow leads to
        // the next one. Tabs at the side use up and down and are not mirrored.
        const bool Rtl = FTabs->isRightToLeft() && !Vertical;
        if (K->key() == (Vertical ? Qt::Key_Down : (Rtl ? Qt::Key_Left : Qt::Key_Right))) Dir = 1;
        if (K->key() == (Vertical ? Qt::Key_Up : (Rtl ? Qt::Key_Right : Qt::Key_Left))) Dir = -1;
      } else if (Watched == FTabs && Ctrl) {
        if (K->key() == Qt::Key_Tab || K->key() == Qt::Key_PageDown) Dir = 1;
        if (K->key() == Qt::Key_Backtab || K->key() == Qt::Key_PageUp) Dir = -1;
        // Ctrl+Shift+Tab can arrive as Backtab or as Tab with Shift held; both step back. Only the
        // Tab forms wrap around at the ends, the page keys stop there.
        if (K->key() == Qt::Key_Tab && (K->modifiers() & Qt::ShiftModifier)) Dir = -1;
        Wrap = K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab;
      }
    } else if (Event->type() == QEvent::Wheel && Watched == FTabs->tabBar()) {
      const QPoint D = static_cast<QWheelEvent*>(Event)->angleDelta();
      // Takes the stronger of the two wheel directions, so a tilted wheel or a sideways swipe
      // works too. A positive value, such as 120 for one notch up, goes to the previous page.
      const int Delta = std::abs(D.y()) >= std::abs(D.x()) ? D.y() : D.x();
      if (Delta != 0) Dir = Delta > 0 ? -1 : 1;
    }
    if (Dir == 0) return false;
    const int n = FTabs->count();
    // Looks at n pages at most, which ends the search when all others are hidden or disabled. With
    // page 1 of 0 to 3 hidden, a step forward from 0 lands on 2; wrapping back from 0 gives (-1 +
    // 4) % 4 = 3.
    for (int Pass = 0, i = FTabs->currentIndex(); Pass < n; ++Pass) {
      i += Dir;
      if (Wrap) i = (i + n) % n;
      if (i < 0 || i >= n) break;
      if (FTabs->isTabVisible(i) && FTabs->isTabEnabled(i)) {
        FTabs->setCurrentIndex(i);
        break;
      }
    }
    return true;
  }

 private:
  QTabWidget* FTabs;
};

}  // namespace

// The filter is needed in both places: the tab bar gets the plain arrow keys and the wheel, the
// tab widget gets the Ctrl combinations.
void KeepToShownTabs(QTabWidget* Tabs) {
  auto* Filter = new TShownTabsFilter(Tabs);
  Tabs->installEventFilter(Filter);
  Tabs->tabBar()->installEventFilter(Filter);
}

// Only widens, so a column the user or the data made wider keeps its width. Hidden columns and
// those the header sizes by itself are passed over.
void FitColumnsToHeadings(QTableView* View) {
  if (View == nullptr) return;
  QHeaderView* Header = View->horizontalHeader();
  for (int C = 0; C < Header->count(); ++C)
    if (!Header->isSectionHidden(C) && Header->sectionResizeMode(C) == QHeaderView::Interactive)
      Header->resizeSection(C, std::max(Header->sectionSize(C), Header->sectionSizeHint(C)));
}

// Builds a search bar below the table by adding it to the layout of the table's parent, and wires
// it to FindTableRow. SearchString may be null; otherwise it must outlive the table, because the
// connection keeps the pointer.
TSearchFooter* AddTableSearchFooter(QTableView* Table, const QString& Name, QString* SearchString) {
  auto* Bar = new TSearchFooter(Table->parentWidget());
  Bar->setObjectName(Name);
  if (Table->parentWidget() != nullptr && Table->parentWidget()->layout() != nullptr)
    Table->parentWidget()->layout()->addWidget(Bar);
  QObject::connect(Bar, &TSearchFooter::Closed, Table, [Table] { Table->setFocus(); });
  QObject::connect(Bar, &TSearchFooter::Find, Table,
                   [Table, SearchString](const QString& Text, bool Forward, bool FromCurrent) {
                     // Only a search that starts at the current row stores its text; stepping on
                     // to another match leaves the string as it is.
                     if (FromCurrent && SearchString != nullptr) *SearchString = Text;
                     FindTableRow(Table, Text, Forward, FromCurrent);
                   });
  return Bar;
}

// Selects the next row with Text in a visible column, ignoring case and going round past the ends.
// FromCurrent lets the current row match at once; without it that row is tried last. An empty
// text, an empty table or no match gives false and leaves the selection alone.
bool FindTableRow(QTableView* Table, const QString& Text, bool Forward, bool FromCurrent) {
  const QAbstractItemModel* M = Table->model();
  const int Rows = M != nullptr ? M->rowCount() : 0;
  if (Text.isEmpty() || Rows == 0) return false;
  // With no current row, the start is chosen so that one step forward reaches row 0 and one step
  // back reaches the last row.
  const int Current = Table->currentIndex().isValid() ? Table->currentIndex().row()
                                                      : (Forward ? Rows - 1 : 0);
  const int Step = Forward ? 1 : -1;
  for (int k = FromCurrent ? 0 : 1; k <= Rows; ++k) {
    // The remainder of a negative number is negative in C++, hence the second round: one step back
    // from row 0 of 5 gives (-1 + 5) % 5 = 4.
    const int r = ((Current + Step * k) % Rows + Rows) % Rows;
    for (int c = 0; c < M->columnCount(); ++c) {
      if (Table->isColumnHidden(c)) continue;
      if (!M->index(r, c).data(Qt::DisplayRole).toString().contains(Text, Qt::CaseInsensitive))
        continue;
      Table->selectionModel()->setCurrentIndex(
          M->index(r, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      Table->scrollTo(M->index(r, 0));
      return true;
    }
  }
  return false;
}

// Creates a menu item and enters it in Named under its object name, where FindNamedAction looks it
// up. A name used twice keeps the later action in Named, though both stay in the menu.
QAction* AddNamedMenuItem(QWidget* Window, TNamedActions& Named, QMenu* Menu, const char* Name,
                          const char* Caption, const QKeySequence& Key) {
  auto* A = Menu->addAction(QString::fromLatin1(Caption));
  A->setObjectName(QString::fromLatin1(Name));
  A->setShortcut(Key);
  // The shortcut works only while the focus is in Window or one of its children, so two open
  // windows can use the same key. For that the action must also belong to Window, not just to the
  // menu.
  A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  Window->addAction(A);
  Named[A->objectName()] = A;
  return A;
}

QAction* FindNamedAction(const TNamedActions& Named, const QString& ObjectName) {
  const auto It = Named.find(ObjectName);
  return It == Named.end() ? nullptr : It->second;
}

// The locale for reading and showing numbers in input fields, matched to the program's decimal
// separator.
QLocale ProgramNumberLocale() {
  // German reads "," and English "." as the separator; both sign with a plain "-".
  QLocale L = DecimalSeparator() == ',' ? QLocale(QLocale::German, QLocale::Germany)
                                        : QLocale(QLocale::English, QLocale::UnitedStates);
  // Numbers are written as 1234.5, not 1,234.5, and a typed group separator is refused, so a comma
  // meant as a decimal sign is not silently swallowed.
  L.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return L;
}

// The dialog does not ask about an existing file, so any such question is up to the caller. The
// result is empty when the user cancels.
QString GetSaveFileNameAskingNothing(QWidget* Parent, const QString& Caption,
                                     const QString& Proposal, const QString& Filter) {
  return QFileDialog::getSaveFileName(Parent, Caption, Proposal, Filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

// Adds a picture box to a file dialog. PictureFor turns the highlighted path into the picture file
// to show, or an empty string for none; it runs at each change of the highlighted entry, so it
// should be quick.
QLabel* AddPicturePreview(QFileDialog& Dialog, std::function<std::string(const std::string& File)> PictureFor) {
  // Has to come first: only Qt's own dialog has a grid layout to add the label to, and a native
  // one would not show it.
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* Preview = new QLabel(&Dialog);
  Preview->setObjectName(QStringLiteral("PicturePreview"));
  Preview->setFixedSize(200, 200);
  Preview->setAlignment(Qt::AlignCenter);
  // Takes a new column at the right edge; the row span of -1 stretches it down to the last row.
  if (auto* Grid = qobject_cast<QGridLayout*>(Dialog.layout())) Grid->addWidget(Preview, 0, Grid->columnCount(), -1, 1);
  QObject::connect(&Dialog, &QFileDialog::currentChanged, Preview,
                   [Preview, PictureFor = std::move(PictureFor)](const QString& Path) {
                     const std::string Picture = PictureFor(Path.toStdString());
                     const QPixmap Shown = Picture.empty() ? QPixmap() : QPixmap(QString::fromStdString(Picture));
                     // A file that cannot be loaded gives a null pixmap, which clears the box so
                     // that the previous picture does not stay next to the wrong name.
                     Preview->setPixmap(Shown.isNull() ? QPixmap()
                                                       : Shown.scaled(Preview->size(), Qt::KeepAspectRatio));
                   });
  return Preview;
}

// The line starts hidden and takes no room in a layout until ShowWarningLine gives it a text.
QLabel* NewWarningLine(QWidget* Parent, const QString& ToolTip) {
  auto* Line = new QLabel(Parent);
  Line->setObjectName("WarningLine");
  Line->setWordWrap(true);
  Line->setToolTip(ToolTip);
  Line->setStyleSheet(
      "QLabel { background: #FFF4C0; color: #A00000; font-weight: bold; padding: 3px 6px; }");
  Line->hide();
  return Line;
}

// An empty text hides the line, so no empty coloured strip remains once the warning no longer
// applies.
void ShowWarningLine(QLabel* Line, const QString& Text) {
  Line->setText(Text);
  Line->setVisible(!Text.isEmpty());
}

}  // namespace telvo
