#pragma once
// Small helpers for controls and painters that many windows share: folder-history drop-downs,
// copying a text column block for a spreadsheet, the fixed-pitch font, and font size and clipping
// on printer pages.

#include <QColor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QPalette>
#include <QString>

#include <functional>
#include <iterator>
#include <map>
#include <functional>
#include <string>

#include "core/Records.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QScrollArea;
class QRect;
class QWidget;

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSize;
class QTableView;
class QTabWidget;

namespace telvo {

class TSearchFooter;

// A text of the engine as Qt's.
inline QString Q(const std::string& S) { return QString::fromStdString(S); }
// A colour of the program (red in the low byte) as Qt's. A system colour (high byte 0xFF, its
// kind in the low byte, numbered as the classic desktop colour indexes: 26 the hot light) is the
// palette's colour of that kind.
inline QColor ToQColor(TColor C) {
  if ((C & 0xFF000000u) == 0xFF000000u) {
    using R = QPalette::ColorRole;
    // By kind: 0 scroll bar .. 5 window, 6 frame .. 11 inactive border, 12 workspace .. 17 grey
    // text, 18 button text .. 23 info text, 24 info background .. 29 menu highlight, 30 menu bar.
    static constexpr R Roles[] = {
        R::Button,      R::Window,     R::Highlight, R::Mid,       R::Window,      R::Base,
        R::Shadow,      R::WindowText, R::Text,      R::HighlightedText, R::Window, R::Window,
        R::Dark,        R::Highlight,  R::HighlightedText, R::Button, R::Dark,     R::PlaceholderText,
        R::ButtonText,  R::WindowText, R::Light,     R::Shadow,    R::Midlight,    R::ToolTipText,
        R::ToolTipBase, R::Window,     R::Link,      R::Highlight, R::Mid,         R::Highlight,
        R::Window};
    const uint32_t Kind = C & 0xFF;
    return QGuiApplication::palette().color(Kind < std::size(Roles) ? Roles[Kind] : R::Window);
  }
  return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

// The font for fixed-width texts, chosen by SelectFixedPitchFont; IsFallback tells that the
// preferred font was not installed.
extern QString FixedPitchFontName;
extern bool FixedPitchFontIsFallback;

// Chooses FixedPitchFontName once at start (after the application object exists).
void SelectFixedPitchFont();

// Removes, from the last item to the first, every item that is not an existing folder.
void RemoveMissingFolders(QComboBox* Combo);

// Selects the first item equal to Text and returns True. Otherwise returns False, and appends and
// selects Text when AddIfMissing, else keeps the selection as it was.
bool SelectComboText(const QString& Text, QComboBox* Combo, bool AddIfMissing);

// Puts the memo's text on the clipboard with its words separated by tabs, one row a line, for
// pasting into a spreadsheet: the whole text when at most one word is selected, else the selected
// lines in full; a cell of nothing but no-break spaces is copied empty. The selection is then
// collapsed.
void CopyMemoAsTabText(QPlainTextEdit* Memo);

// Sets the painter's font size in points for the device painted on (a printer page has many more
// pixels per inch than the screen).
void SetCanvasFontSize(QPainter& Painter, int Points);

// Saves the painter's state and clips to the rectangle from (X1, Y1) up to, not including,
// (X2, Y2), replacing any clip set before. RestoreAndDeleteObject ends it: it restores the state
// saved, so pen, brush and font changed in between are restored as well.
void SelectClipRect(QPainter& Painter, int X1, int Y1, int X2, int Y2);
void RestoreAndDeleteObject(QPainter& Painter);

// The width of Control's vertical scroll bar, or the height of its horizontal one, when Control
// is a scroll area that shows that bar; else 0.
// A warning line for the top of a result window (the parameters that could not be derived), in
// full view above the pages; hidden while it has no text. ToolTip says what the user can do.
// How Qt's own number editors read and show numbers: with the program's decimal separator, a
// plain "-" and no group separators, whatever the desktop's language is (some languages sign
// with a dash that no keyboard types).
QLocale ProgramNumberLocale();

// Qt's own file dialog (set to it) with a picture pane at its right: as the current file changes,
// the pane shows the picture that PictureFor names for it (none for an empty name). The pane's
// object name is "PicturePreview".
QLabel* AddPicturePreview(QFileDialog& Dialog, std::function<std::string(const std::string& File)> PictureFor);

// The save dialog of windows that ask about an existing file themselves (", already
// exists...overwrite ?"): the dialog does not ask as well. Empty when cancelled.
QString GetSaveFileNameAskingNothing(QWidget* Parent, const QString& Caption,
                                     const QString& Proposal, const QString& Filter = QString());

QLabel* NewWarningLine(QWidget* Parent, const QString& ToolTip);
void ShowWarningLine(QLabel* Line, const QString& Text);

// Spin boxes and drop-downs below Root take the mouse wheel only while they have the focus;
// otherwise the wheel goes on to what holds them (a scrolling settings column scrolls) instead of
// changing a value the pointer merely passes over.
void WheelOnlyWhenFocused(QWidget* Root);

int VertScrollBarWidth(const QWidget* Control);
int HorzScrollBarHeight(const QWidget* Control);

// The program's main window: the first visible top-level QMainWindow, or nullptr.
QWidget* MainWindowWidget();
// Its frame, or the primary screen's free area without one.
QRect MainWindowArea();
// Moves Window so that it is centred on the main window (on the primary screen without one).
void CentreOnMainWindow(QWidget* Window);
// Moves a child window so that it is centred in its multi-document area (at the top left
// corner when larger).
void CentreInMdiArea(QMdiSubWindow* Sub);

// Adds Window to Area as a child window that deletes itself when closed, shows it and returns
// its frame. The window's client area gets ClientSize, or, when that is not valid, the size the
// window gave itself (its size hint when it gave none), so that a child opens at a size that
// shows its content, not at the few pixels the frame's layout alone would give it; never larger
// than the area. Without an area the window is shown on its own at that size (nullptr).
// The frame closes with the window: a window that closes itself (or is deleted) leaves no empty
// frame with only a caption behind.
QMdiSubWindow* ShowInMdiArea(QMdiArea* Area, QWidget* Window);
QMdiSubWindow* ShowInMdiArea(QMdiArea* Area, QWidget* Window, const QSize& ClientSize);
// W's frame (its child window in a multi-document area, or W itself) shown normal, in front
// and active.
void BringFrameToFront(QWidget* W);
// Sub with a fixed frame of its present size, placed in the middle of its area (at the area's
// left or top edge where it is larger): a child window centred on the main window.
void FixAndCentreInMdiArea(QMdiSubWindow* Sub);
// Shrinks Sub to its area where it is larger, and moves it back inside where it sticks out.
void KeepInsideMdiArea(QMdiSubWindow* Sub);
// A top-level window's frame shrunk to the free area of its screen where it is larger, and
// moved onto that area where it sticks out.
void KeepOnScreen(QWidget* Window);
// Sub closes (and goes) when its window is deleted.
void CloseFrameWithWindow(QMdiSubWindow* Sub);
// Puts Row, a row of controls that may be wider than its window, in a frame that scrolls it
// sideways where the frame is narrower than the row, so that its controls keep their sizes when
// the window is tiled or sized narrow. The frame is as high as the row, with room for the scroll
// bar while that shows, and shows and hides with the row.
QScrollArea* ScrollSidewaysWhenNarrow(QWidget* Row, QWidget* Parent);
// Runs Then each time Window becomes the active window: as a child of the program's window area
// when its frame turns active (switching between children activates no top-level window), or as a
// top-level window of its own.
void OnWindowActivated(QWidget* Window, std::function<void()> Then);

// Keeps the user on Tabs' shown pages: the arrow keys and the wheel on the tab bar, Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp step over hidden pages too (Qt skips only
// disabled ones and would show a page the window has hidden).
void KeepToShownTabs(QTabWidget* Tabs);

// Widens every column of View whose heading does not fit it (with the header's margins and its
// sort mark) to the heading's width, as the header's font measures it; wider columns stay.
void FitColumnsToHeadings(QTableView* View);

// A search footer (TSearchFooter) for a table, added hidden under the table in its parent's layout
// and named Name, that finds the table's rows (FindTableRow); closing it gives the table the focus.
// SearchString (may be null) keeps the text typed.
TSearchFooter* AddTableSearchFooter(QTableView* Table, const QString& Name, QString* SearchString);
// Makes current (and selects) the next or previous row, round the end, with a visible cell that
// contains Text in any letter case; from the current row itself when FromCurrent. False when no
// row does.
bool FindTableRow(QTableView* Table, const QString& Text, bool Forward, bool FromCurrent);

// A window's named menu items: the item is added to Menu and to Window (so that its short-cut works
// while the window or one of its children has the focus) and kept in Named under its object name.
using TNamedActions = std::map<QString, QAction*>;
QAction* AddNamedMenuItem(QWidget* Window, TNamedActions& Named, QMenu* Menu, const char* Name,
                          const char* Caption, const QKeySequence& Key);
// The item of that object name, or nullptr.
QAction* FindNamedAction(const TNamedActions& Named, const QString& ObjectName);

}  // namespace telvo
