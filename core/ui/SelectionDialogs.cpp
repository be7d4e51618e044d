/*
 * Builds two check-box windows whose children are placed by hand: resizeEvent puts the list above
 * a panel of fixed height, and PlaceButtons spreads the three buttons in it. AskSelections makes
 * the boxes, sets their captions, then sets the width, runs the form modally and copies the ticks
 * back. The grid form is filled by its owner through SetRowCount and then SetItem. It reports
 * through the grid's itemChanged signal, which SetAll holds back while it works and then sends
 * once.
 */
#include "core/ui/SelectionDialogs.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "core/MessageDlg.h"
#include "core/ui/CentredCheckDelegate.h"

namespace telvo {

namespace {

constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

QPushButton* MakeButton(const QString& Text, QWidget* Parent) {
  auto* B = new QPushButton(Text, Parent);
  B->resize(ButtonWidth, ButtonHeight);
  return B;
}

// The three buttons spread over Width with equal gaps, at height Top.
void SpreadButtons(int Width, int Top, QPushButton* A, QPushButton* B, QPushButton* C) {
  const int w = A->width();
  // For a width of 505 and buttons of 75 the gap is (505 - 225) / 4 = 70, so the buttons stand at
  // 70, 215 and 360 with 70 left on the right.
  const int Gap = static_cast<int>(std::nearbyint((Width - 3.0 * w) / 4.0));
  A->move(Gap, Top);
  B->move(A->x() + w + Gap, Top);
  C->move(B->x() + w + Gap, Top);
}

// Four widths of 75 make 300, which leaves the three buttons gaps of about 19.
int MinimumDialogWidth(const QPushButton* SelectAll) {
  return static_cast<int>(std::nearbyint(4.0 * SelectAll->width()));
}

// A TColor has red in its lowest byte, then green, then blue: 0xFF8040 gives red 64, green 128 and
// blue 255.
QColor ColourOfValue(TColor C) {
  return QColor(static_cast<int>(C & 0xFF), static_cast<int>((C >> 8) & 0xFF),
                static_cast<int>((C >> 16) & 0xFF));
}

}  // namespace

// ---- the check-box dialog ----------------------------------------------------------------------

TSelectionsForm::TSelectionsForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("SelectionsForm"));
  setWindowTitle(QStringLiteral("SelectionsForm"));
  ScrollBox = new QScrollArea(this);
  ScrollBox->setWidget(new QWidget);
  // The area scrolls the inner widget and does not size it; resizeEvent and SetNumberOfCheckBoxes
  // do that.
  ScrollBox->setWidgetResizable(false);
  Panel1 = new QWidget(this);
  BitBtn1 = MakeButton(QStringLiteral("Select all"), Panel1);
  BitBtn2 = MakeButton(QStringLiteral("Deselect all"), Panel1);
  BitBtn3 = MakeButton(QStringLiteral("OK"), Panel1);
  BitBtn3->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &TSelectionsForm::SelectAll);
  connect(BitBtn2, &QPushButton::clicked, this, &TSelectionsForm::DeselectAll);
  connect(BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
  resize(505, 447);
}

void TSelectionsForm::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  // The list gets no negative height when the dialog is lower than the panel.
  ScrollBox->setGeometry(0, 0, width(), std::max(0, height() - PanelHeight));
  Panel1->setGeometry(0, height() - PanelHeight, width(), PanelHeight);
  QWidget* Inner = ScrollBox->widget();
  const int Client = ScrollBox->viewport()->width();
  // Each box as wide as its caption needs at least: the viewport of a dialog not yet shown
  // still has its first, small width.
  int Widest = Client;
  for (QCheckBox* B : CheckBoxArray) {
    B->resize(std::max(Client - BoxHeight / 2, B->sizeHint().width()), BoxHeight);
    Widest = std::max(Widest, B->width() + BoxHeight / 2);
  }
  // Ten boxes need 17 * 10 + 2 * 8 = 186, with a margin of 8 above and below. When a caption is
  // wider than the viewport, Widest exceeds it and the list scrolls sideways.
  Inner->resize(Widest, BoxHeight * static_cast<int>(CheckBoxArray.size()) + 2 * (BoxHeight / 2));
  PlaceButtons();
}

void TSelectionsForm::PlaceButtons() {
  SpreadButtons(width(), (PanelHeight - ButtonHeight) / 2, BitBtn1, BitBtn2, BitBtn3);
}

// The old boxes are destroyed, so pointers taken from CheckBoxArray earlier are no longer valid.
// The new boxes have no text and are unticked; the caller sets both through the array.
void TSelectionsForm::SetNumberOfCheckBoxes(int Number, int ScreenHeight) {
  for (QCheckBox* B : CheckBoxArray) delete B;
  CheckBoxArray.clear();
  QWidget* Inner = ScrollBox->widget();
  const int Client = ScrollBox->viewport()->width();
  const int Left = BoxHeight / 2;
  for (int i = 0; i < Number; ++i) {
    auto* B = new QCheckBox(Inner);
    B->setGeometry(Left, Left + i * BoxHeight, Client, BoxHeight);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    B->show();
    CheckBoxArray.push_back(B);
  }
  Inner->resize(Client, BoxHeight * Number + 2 * Left);
  if (ScreenHeight <= 0) {
    const QScreen* S = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    ScreenHeight = S != nullptr ? S->geometry().height() : 768;
  }
  // Ten boxes ask for 15 * 17 + 45 = 300. Sixty ask for 65 * 17 + 45 = 1150, which a screen 1080
  // high cuts to 720.
  const int Wanted = static_cast<int>(std::nearbyint((Number + 5) * static_cast<double>(BoxHeight))) +
                     PanelHeight;
  resize(width(), std::min(Wanted, ScreenHeight / 3 * 2));
}

// To be called once the captions are set, as their size hints are measured here. AWidth is a lower
// limit: a wider caption or the room for the buttons overrides it.
void TSelectionsForm::SetWidth(int AWidth) {
  // Wide enough for the longest caption, as the boxes' font measures it, beside the scroll bar.
  int Captions = 0;
  for (const QCheckBox* B : CheckBoxArray) Captions = std::max(Captions, B->sizeHint().width());
  const int Frame = 2 * ScrollBox->frameWidth() +
                    ScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);
  resize(std::max({AWidth, MinimumDialogWidth(BitBtn1), Captions + BoxHeight + Frame}), height());
  // Placed directly, because a hidden dialog gets its resize event only when it is shown, and an
  // unchanged size sends none.
  PlaceButtons();
}

// A ticked box counts even when it is disabled; with no boxes the answer is false.
bool TSelectionsForm::AnySelected() const {
  return std::any_of(CheckBoxArray.begin(), CheckBoxArray.end(),
                     [](const QCheckBox* B) { return B->isChecked(); });
}

void TSelectionsForm::SelectAll() {
  for (QCheckBox* B : CheckBoxArray)
    if (B->isEnabled()) B->setChecked(true);
}

void TSelectionsForm::DeselectAll() {
  const std::size_t n = CheckBoxArray.size();
  // With five boxes and the last one excluded, Last is 4 and box 4 keeps its state. The test for n
  // > 0 keeps the unsigned n - 1 from wrapping round on an empty list. Unlike SelectAll, the loop
  // also clears disabled boxes.
  const std::size_t Last = ExcludeLastCheckFromSelectAndDeselect && n > 0 ? n - 1 : n;
  for (std::size_t i = 0; i < Last; ++i) CheckBoxArray[i]->setChecked(false);
}

bool AskSelections(QWidget* Parent, const QString& Caption, int Width, const QStringList& Captions,
                   std::vector<bool>& Checked, const std::vector<bool>& Enabled) {
  TSelectionsForm Form(Parent);
  Form.setWindowTitle(Caption);
  Form.SetNumberOfCheckBoxes(static_cast<int>(Captions.size()));
  for (std::size_t i = 0; i < Form.CheckBoxArray.size(); ++i) {
    QCheckBox* B = Form.CheckBoxArray[i];
    B->setText(Captions[static_cast<int>(i)]);
    // A Checked shorter than the captions leaves the remaining boxes unticked. A non-empty Enabled
    // that is too short disables the rest: three captions with {true} leave only the first box
    // usable.
    B->setChecked(i < Checked.size() && Checked[i]);
    B->setEnabled(Enabled.empty() || (i < Enabled.size() && Enabled[i]));
  }
  Form.SetWidth(Width);
  const bool Ok = Form.exec() == QDialog::Accepted;
  // The caller's vector is overwritten on every outcome: after anything but OK it holds one false
  // for each caption, so a caller that wants its earlier choice back must keep a copy.
  Checked.assign(Form.CheckBoxArray.size(), false);
  if (Ok)
    for (std::size_t i = 0; i < Checked.size(); ++i) Checked[i] = Form.CheckBoxArray[i]->isChecked();
  return Ok;
}

// ---- the grid dialog ---------------------------------------------------------------------------

TSelectionsAdvGridForm::TSelectionsAdvGridForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("SelectionsAdvGridForm"));
  setWindowTitle(QStringLiteral("SelectionsAdvGridForm"));
  // Closing the window, by OK as well, deletes the form. It must be created with new, and an
  // owner's plain pointer is stale afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  Grid = new QTableWidget(this);
  Grid->setColumnCount(4);
  Grid->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Active"),
                                   QStringLiteral("Description"), QStringLiteral("Colour")});
  const int Widths[] = {64, 50, 127, 62};
  for (int c = 0; c < 4; ++c) Grid->setColumnWidth(c, Widths[c]);
  // The colour's number is stored in the row but not shown; Description becomes the last visible
  // column and takes the spare width.
  Grid->setColumnHidden(3, true);
  Grid->setItemDelegateForColumn(1, new TCentredCheckDelegate(Grid));
  Grid->verticalHeader()->hide();
  Grid->verticalHeader()->setDefaultSectionSize(RowHeight);
  Grid->horizontalHeader()->setFixedHeight(RowHeight);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ButtomPanel = new QWidget(this);
  UseSelectionsCheckBox = new QCheckBox(QStringLiteral("Use selections"), ButtomPanel);
  UseSelectionsCheckBox->setChecked(true);
  SelectAllBitBtn = MakeButton(QStringLiteral("Select all"), ButtomPanel);
  DeselectAllBitBtn = MakeButton(QStringLiteral("Deselect all"), ButtomPanel);
  OKBitBtn = MakeButton(QStringLiteral("OK"), ButtomPanel);
  connect(SelectAllBitBtn, &QPushButton::clicked, this, &TSelectionsAdvGridForm::SelectAll);
  connect(DeselectAllBitBtn, &QPushButton::clicked, this, &TSelectionsAdvGridForm::DeselectAll);
  connect(OKBitBtn, &QPushButton::clicked, this, &QWidget::close);
  // clicked comes from the user and not from setChecked, so code can set the switch without a
  // report.
  connect(UseSelectionsCheckBox, &QCheckBox::clicked, this, &TSelectionsAdvGridForm::ReportChange);
  setMinimumWidth(MinimumDialogWidth(SelectAllBitBtn));
  resize(505, 446);
}

void TSelectionsAdvGridForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  Grid->setGeometry(0, 0, width(), std::max(0, height() - PanelHeight));
  ButtomPanel->setGeometry(0, height() - PanelHeight, width(), PanelHeight);
  UseSelectionsCheckBox->setGeometry(8, 4, width() - 16, 20);
  PlaceButtons();
}

void TSelectionsAdvGridForm::PlaceButtons() {
  // The switch above ends at 24; buttons 25 high from 32 end at 57, inside the panel's 70.
  SpreadButtons(width(), 32, SelectAllBitBtn, DeselectAllBitBtn, OKBitBtn);
}

void TSelectionsAdvGridForm::SetRowCount(int Value) {
  // A Value of 6 gives 5 items and a height of 22 * 7 + 70 + 10 = 234, one row more than the
  // header and items take. Values of 0 and 1 both give an empty grid.
  Grid->setRowCount(std::max(0, Value - 1));
  resize(width(), RowHeight * (Value + 1) + PanelHeight + 10);
}

void TSelectionsAdvGridForm::SetItem(int Row, int Number, bool Checked, const QString& Description,
                                     TColor Colour) {
  // Filling a row is not a change by the user, so itemChanged is held back. The row must already
  // exist through SetRowCount; the grid owns the new items and deletes those they replace.
  const QSignalBlocker B(Grid);
  auto* N = new QTableWidgetItem(QString::number(Number));
  N->setFlags(Qt::ItemIsEnabled);
  N->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* Box = new QTableWidgetItem;
  Box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  Box->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  auto* Name = new QTableWidgetItem(Description);
  Name->setFlags(Qt::ItemIsEnabled);
  Name->setBackground(ColourOfValue(Colour));
  Name->setForeground(ColourOfValue(ContrastTextColor(Colour)));
  auto* C = new QTableWidgetItem(QString::number(Colour));
  C->setFlags(Qt::ItemIsEnabled);
  Grid->setItem(Row, 0, N);
  Grid->setItem(Row, 1, Box);
  Grid->setItem(Row, 2, Name);
  Grid->setItem(Row, 3, C);
}

bool TSelectionsAdvGridForm::ItemChecked(int Row) const {
  // A row not yet filled has no item and counts as unticked.
  const QTableWidgetItem* It = Grid->item(Row, 1);
  return It != nullptr && It->checkState() == Qt::Checked;
}

bool TSelectionsAdvGridForm::AnySelected() const {
  for (int r = 0; r < Grid->rowCount(); ++r)
    if (ItemChecked(r)) return true;
  return false;
}

void TSelectionsAdvGridForm::SetAll(bool On) {
  {
    // The blocker ends with its inner scope. If it lasted until ReportChange, the grid's signal
    // sent there would be lost.
    const QSignalBlocker B(Grid);
    for (int r = 0; r < Grid->rowCount(); ++r)
      if (QTableWidgetItem* It = Grid->item(r, 1)) It->setCheckState(On ? Qt::Checked : Qt::Unchecked);
  }
  {
    const QSignalBlocker C(UseSelectionsCheckBox);
    UseSelectionsCheckBox->setChecked(true);
  }
  ReportChange();
}

void TSelectionsAdvGridForm::SelectAll() { SetAll(true); }
void TSelectionsAdvGridForm::DeselectAll() { SetAll(false); }

void TSelectionsAdvGridForm::ReportChange() {
  // The first item only carries the signal and may be unchanged; a click on the switch arrives
  // this way too, so a handler should read the switch and all the rows. An empty grid, or one
  // whose first row is not filled, reports nothing.
  if (Grid->rowCount() > 0 && Grid->item(0, 1) != nullptr) emit Grid->itemChanged(Grid->item(0, 1));
}

}  // namespace telvo
