#pragma once
// The two selection dialogs that many windows share: a modal column of check boxes with "Select
// all", "Deselect all" and OK (pages to print, template items, room files), and a non-modal grid
// of numbered, coloured items with check boxes and a "Use selections" switch (active layers).

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "core/Records.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QTableWidget;

namespace telvo {

class TSelectionsForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int BoxHeight = 17;
  static constexpr int PanelHeight = 45;

  explicit TSelectionsForm(QWidget* Parent = nullptr);

  // Number check boxes, one below the other; the dialog grows to show them all but to no more
  // than two thirds of ScreenHeight (0: the screen the dialog is on), the list scrolling beyond.
  void SetNumberOfCheckBoxes(int Number, int ScreenHeight = 0);
  // At least four "Select all" buttons wide, the three buttons spread with equal gaps.
  void SetWidth(int AWidth);
  bool AnySelected() const;
  // Qt's check boxes show their own text colour; nothing to mend, kept for the callers.
  void FixColors() {}

  void SelectAll();    // every enabled box
  void DeselectAll();  // every box, or every box but the last

  QScrollArea* ScrollBox = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
  std::vector<QCheckBox*> CheckBoxArray;
  std::vector<QLabel*> LabelArray;
  bool ExcludeLastCheckFromSelectAndDeselect = false;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void PlaceButtons();
};

// Shows a TSelectionsForm with one box per caption (checked and enabled as given, all enabled
// when Enabled is empty) at Width; true when closed with OK, Checked then holds the boxes.
bool AskSelections(QWidget* Parent, const QString& Caption, int Width, const QStringList& Captions,
                   std::vector<bool>& Checked, const std::vector<bool>& Enabled = {});

class TSelectionsAdvGridForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int RowHeight = 22;
  static constexpr int PanelHeight = 70;

  // Not shown by itself: the owner fills it and shows it.
  explicit TSelectionsAdvGridForm(QWidget* Parent = nullptr);

  // Value rows with the header row: Value - 1 items, and the height to show them.
  void SetRowCount(int Value);
  // Item Row (from 0): its number, its check box, and its description on Colour in the
  // contrasting text colour.
  void SetItem(int Row, int Number, bool Checked, const QString& Description, TColor Colour);
  bool AnySelected() const;
  bool ItemChecked(int Row) const;
  // Both set every item's box without reporting each, then check "Use selections" and report
  // one change (the grid's itemChanged for the first item), so the owner re-reads all rows.
  void SelectAll();
  void DeselectAll();

  QTableWidget* Grid = nullptr;
  QWidget* ButtomPanel = nullptr;
  QCheckBox* UseSelectionsCheckBox = nullptr;
  QPushButton *SelectAllBitBtn = nullptr, *DeselectAllBitBtn = nullptr, *OKBitBtn = nullptr;
  std::vector<QLabel*> LabelArray;
  bool ExcludeLastCheckFromSelectAndDeselect = false;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void SetAll(bool On);
  void ReportChange();
  void PlaceButtons();
};

}  // namespace telvo
