#pragma once
// A plain table window that result windows fill with text cells. It copies its cells as
// tab-separated text (Ctrl+A) or its picture (Ctrl+C) and closes with Esc.

#include <QColor>
#include <QWidget>

#include <string>

class QAction;
class QMenu;
class QMdiArea;
class QMenuBar;
class QTableWidget;

namespace telvo {

// The client width of a table window: column 0 plus Cols + 3 further columns, but at most
// 0.9 x the width of the window it lives in (of the screen without one), rounded.
int GridClientWidth(int FirstColWidth, int OtherColWidth, int Cols, int ParentWidth);

class TStringGridForm : public QWidget {
  Q_OBJECT
 public:
  explicit TStringGridForm(QWidget* Parent = nullptr);

  // Sizes the table and the window and sets the captions; callers then fill the cells.
  void SetGridForm(int FirstColWidth, int OtherColWidth, int Cols, int Rows, const std::string& Caption,
                   const std::string& ShortTitleForMenu);
  // A text wider than its column widens the column (and the window with it).
  void SetCell(int Col, int Row, const std::string& Text);
  // Shows the window as a child window of the main window's window area, with its menu in its
  // own menu bar; without a main window (a test), on its own.
  void ShowInMainWindow();

  // Every cell followed by a tab, every row ended by a line feed.
  std::string CellsAsTabText() const;
  void CopyCellsToClipBoard();
  void CopyToClipboard();

  QTableWidget* StringGrid = nullptr;
  QMenuBar* MenuBar = nullptr;
  QMenu* StringGridMenu = nullptr;
  QAction* CopyCellsToClipBoardAction = nullptr;
  QAction* CopyToClipboadAction = nullptr;
  QAction* CloseAction = nullptr;
  // Fill of the last row; invalid (none) after creation.
  QColor FLastRowColor;

 private:
  // The main window's window area that the window belongs to, if any.
  QMdiArea* MainArea() const;
};

}  // namespace telvo
