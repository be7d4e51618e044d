// The auralisation page of the job window: the convolution grid (which dry signal is convolved
// with which job's impulse response), the mix grid and the entries of the selected mix. Every
// cell reads and writes through the room's auralisation lists, which may ask before erasing
// results and may refuse; a cell then shows what the lists hold. Rows find their convolution,
// mix or entry through the number in column 0, so sorting never moves an edit to another item.
// The page shows the lists' current play-back mode. Its commands are in
// AuralisationPageCommands.cpp.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "auralisation/AuralisationLists.h"
#include "auralisation/MixerExpert.h"
#include "auralisation/Runners.h"
#include "auralisation/SurroundLayout.h"
#include "auralisation/ui/RealConvolverForm.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "jobs/ui/AuralisationPageParts.h"
#include "jobs/ui/JobGrid.h"
#include "jobs/ui/JobListForm.h"
#include "jobs/ui/JobListLayout.h"
#include "room/RoomSetupRecord.h"
#include "setup/ExternalPrograms.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "views/ui/SourceReceiverWindow.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

using namespace AuralisationPageParts;

namespace {

namespace fs = std::filesystem;

const QColor AuralResultColour = ColourOf(clMoneyGreen);
const QColor AuralHeaderLightBlue = ColourOf(HeaderLightBlueColour);
const QColor HeaderPink = ColourOf(HeaderPinkColour);
const QColor HeaderLightOrange = ColourOf(HeaderLightOrangeColour);
// The sky blue of the signal bars.
const QColor SkyBlue(0xA6, 0xCA, 0xF0);

// The width of 3 never pads, since the shortest result, such as 0.00, already has four characters.
// The decimal point does not depend on the locale, which the editors rely on when they read the
// text back.
std::string Fixed2(double V) { return fmt::format("{:3.2f}", V); }
// A peak level; empty for a result that was never made.
std::string LevelText(float dB) { return dB <= NotMadeLevel ? std::string() : Fixed2(dB); }

// A cell gets its item on first use and the table owns it from then on. Creating and changing
// items fires itemChanged, so the fill methods set FFilling around these helpers.
QTableWidgetItem* CellOf(QTableWidget* G, int Row, int Column) {
  QTableWidgetItem* I = G->item(Row, Column);
  if (I == nullptr) {
    I = new QTableWidgetItem;
    G->setItem(Row, Column, I);
  }
  return I;
}

// A cell's text, alignment and whether it is edited (a check box or an editor).
void SetCell(QTableWidget* G, int Row, int Column, const std::string& Text, Qt::Alignment Align,
             bool Editable) {
  QTableWidgetItem* I = CellOf(G, Row, Column);
  I->setText(QString::fromStdString(Text));
  I->setTextAlignment(Align | Qt::AlignVCenter);
  I->setFlags(Editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                       : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// The cell can be ticked but not opened for editing. The user-checkable flag is also what the
// itemChanged handler looks for to tell a tick from other changes.
void SetCheck(QTableWidget* G, int Row, int Column, bool On) {
  QTableWidgetItem* I = CellOf(G, Row, Column);
  I->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  I->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

void SetNumber(QTableWidget* G, int Row, int32_t Number, Qt::Alignment Align) {
  QTableWidgetItem* I = CellOf(G, Row, 0);
  // The number is stored as an integer and not as text, so sorting puts 2 before 10. The row is
  // later identified by this value.
  I->setData(Qt::DisplayRole, Number);
  I->setTextAlignment(Align | Qt::AlignVCenter);
  I->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// A cell in a colour with the text in its contrasting colour; no colour: the window's.
void Paint(QTableWidget* G, int Row, int Column, const QColor* Colour) {
  QTableWidgetItem* I = CellOf(G, Row, Column);
  if (Colour == nullptr) {
    // An empty brush removes the item's own colour, so a row whose result was erased goes back to
    // the normal look.
    I->setBackground(QBrush());
    I->setForeground(QBrush());
    return;
  }
  I->setBackground(*Colour);
  // TColor keeps red in the lowest byte and blue in the third: red 0xA6, green 0xCA, blue 0xF0
  // becomes 0xF0CAA6.
  const TColor C = static_cast<TColor>(Colour->red()) |
                   (static_cast<TColor>(Colour->green()) << 8) |
                   (static_cast<TColor>(Colour->blue()) << 16);
  I->setForeground(ColourOf(ContrastTextColor(C)));
}

// The colour of a result: red above 0 dB, aqua below -70 dB, else the result colour.
QColor ResultLevelColour(float dB) {
  // Both limits are strict, so exactly 0 dB and exactly -70 dB still get the result colour.
  if (dB > 0) return Qt::red;
  if (dB < -70) return QColor(0, 255, 255);
  return AuralResultColour;
}

// The receiver and the source it looks towards, for a job with a point receiver.
std::string ReceiverText(int32_t JobNo) {
  // Callers pass the job number of a convolution as it is stored, which can be 0 for none, so the
  // range is checked before the job list is asked.
  if (JobList == nullptr || JobNo < 1 || JobNo > MaxJobs) return {};
  const int32_t Receiver = JobList->GetPointReceiverNumb(JobNo);
  if (Receiver == 0) return {};
  const int32_t Towards = JobList->GetReceiverTowardsNumb(JobNo);
  // With a receiver but no source to look towards, receiver 3 reads "3-X".
  if (Towards == 0) return std::to_string(Receiver) + "-X";
  // The index stays -1 without a source list or a match, and the text then uses P. Receiver 2
  // looking at source 5 reads "2 towards A5" for an array source and "2 towards P5" otherwise.
  const int Index = SourceList != nullptr ? SourceList->GetItemNo(Towards) : -1;
  const bool Array =
      Index >= 0 && dynamic_cast<const TArraySourceObj*>(SourceList->Source(Index)) != nullptr;
  return std::to_string(Receiver) + " towards " + (Array ? "A" : "P") + std::to_string(Towards);
}

std::string JobDescriptionText(int32_t JobNo) {
  // A job without a point receiver gives no text even if it has a description, in line with
  // ReceiverText.
  if (JobList == nullptr || JobNo < 1 || JobNo > MaxJobs ||
      JobList->GetPointReceiverNumb(JobNo) == 0)
    return {};
  return JobList->GetJobDescr(JobNo);
}

// A number editor whose page keys take PageStep steps.
class TPagedSpinEdit : public QDoubleSpinBox {
 public:
  TPagedSpinEdit(QWidget* Parent, int APageStep) : QDoubleSpinBox(Parent), PageStep(APageStep) {}

 protected:
  void keyPressEvent(QKeyEvent* Event) override {
    if (Event->key() == Qt::Key_PageUp || Event->key() == Qt::Key_PageDown) {
      // stepBy works in single steps and stays within the range. With a step of 1 and PageStep 5,
      // Page Up takes 98 to the limit 99. The base class would take 10 steps in each grid.
      stepBy(Event->key() == Qt::Key_PageUp ? PageStep : -PageStep);
      return;
    }
    QDoubleSpinBox::keyPressEvent(Event);
  }

 private:
  int PageStep;
};

// The row indicator of the grid last entered.
class TRowArrowHeader : public QHeaderView {
 public:
  explicit TRowArrowHeader(QTableWidget* AGrid) : QHeaderView(Qt::Vertical, AGrid), Grid(AGrid) {
    setSectionResizeMode(QHeaderView::Fixed);
    setFixedWidth(12);
  }

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override {
    Painter->fillRect(Rect, palette().button());
    // The background is filled for each row first, so the arrow of the former row disappears.
    // NewGrid repaints the header when the current cell changes.
    if (LogicalIndex != Grid->currentRow()) return;
    const QPoint C = Rect.center();
    const QPoint Arrow[3] = {QPoint(C.x() - 3, C.y() - 4), QPoint(C.x() + 2, C.y()),
                             QPoint(C.x() - 3, C.y() + 4)};
    Painter->setPen(Qt::NoPen);
    Painter->setBrush(Qt::black);
    Painter->drawPolygon(Arrow, 3);
  }
  QSize sizeHint() const override { return {12, 0}; }

 private:
  QTableWidget* Grid;
};

// The editors and the drawing inside the cells of one auralisation grid.
class TAuralisationDelegate : public QStyledItemDelegate {
 public:
  // Kind says whose column numbers apply: column 3 is the signal file in the convolution grid, the
  // description in the mix grid and the delay in the entry grid.
  TAuralisationDelegate(TJobListForm* AForm, int AKind, QObject* Parent)
      : QStyledItemDelegate(Parent), Form(AForm), Kind(AKind) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                        const QModelIndex& Index) const override {
    const int Row = Index.row();
    const int Column = Index.column();
    QStringList Items;
    // This also returns false for a locked cell, and no case below matches a list column, so it
    // gets no editor. Number and description cells do get one here; the lock is tested again when
    // the value arrives in AuralisationCellEdited.
    if (Form->AuralisationListOf(Kind, Row, Column, Items)) {
      auto* Combo = new QComboBox(Parent);
      Combo->addItems(Items);
      return Combo;
    }
    const auto Spin = [Parent](double Min, double Max, int Page) {
      auto* S = new TPagedSpinEdit(Parent, Page);
      S->setLocale(ProgramNumberLocale());
      S->setRange(Min, Max);
      S->setSingleStep(1);
      S->setDecimals(2);
      S->setAlignment(Qt::AlignCenter);
      return S;
    };
    // The ranges and page steps differ by column: levels go to 99 dB either way, delays to 9999
    // seconds.
    if (Kind == kConv && Column == 10) return Spin(-99, 99, 10);
    if (Kind == kEntry && Column == 2) return Spin(-99, 99, 5);
    if (Kind == kEntry && Column == 3) return Spin(-9999, 9999, 5);
    if (Kind == kMix && Column == 3) return new QLineEdit(Parent);
    return nullptr;
  }

  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    const QString Text = Index.data().toString();
    if (auto* Combo = qobject_cast<QComboBox*>(Editor))
      Combo->setCurrentIndex(std::max(0, Combo->findText(Text)));
    else if (auto* Spin = qobject_cast<QDoubleSpinBox*>(Editor))
      Spin->setValue(Text.trimmed().toDouble());
    else if (auto* Line = qobject_cast<QLineEdit*>(Editor))
      Line->setText(Text);
  }

  void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override {
    // The window sets the value through the lists and shows what they hold.
    QString Text;
    if (auto* Combo = qobject_cast<QComboBox*>(Editor))
      Text = Combo->currentText();
    else if (auto* Spin = qobject_cast<QDoubleSpinBox*>(Editor))
      Text = QString::number(Spin->value(), 'f', 2);
    else if (auto* Line = qobject_cast<QLineEdit*>(Editor))
      Text = Line->text();
    Form->AuralisationCellEdited(Kind, Index.row(), Index.column(), Text);
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    // The base class draws background and text first; bars and meters go on top along the bottom
    // edge of the cell.
    QStyledItemDelegate::paint(Painter, Option, Index);
    if (Lists() == nullptr) return;
    const QRect R = Option.rect;
    const int Dpi = Option.widget != nullptr ? Option.widget->logicalDpiX() : 96;
    const int Column = Index.column();
    if (Kind == kConv && (Column == 3 || Column == 11)) {
      // The row is turned into a convolution number first, as a sorted grid shows the convolutions
      // in another order.
      const int32_t ConvNo = Form->ConvOfRow(Index.row());
      if (ConvNo < 1) return;
      if (Column == 3)
        DrawSignalBar(Painter, R, Dpi, 0, Lists()->GetConvolveInputSignalLengthInSec(ConvNo));
      else
        DrawLevelMeter(Painter, R, Lists()->GetConvolveMaxLevel(Mode(), ConvNo));
    } else if (Kind == kMix && Column == 5) {
      const int32_t CombNo = Form->MixOfRow(Index.row());
      if (CombNo >= 1)
        DrawLevelMeter(Painter, R, Lists()->GetCombinedConvolveMaxLevel(Mode(), CombNo));
    } else if (Kind == kEntry && Column == 5) {
      const int32_t CombNo = Form->EntriesMix();
      const int32_t Entry = Form->EntryOfRow(Index.row());
      if (CombNo < 1 || Entry < 1) return;
      const int32_t ConvNo = Lists()->GetCombinedConvolveNumber(CombNo, Entry);
      // An entry without a convolution has a number outside this range and gets no bar.
      if (ConvNo < 1 || ConvNo > MaxConvolves) return;
      // Starts are taken relative to the mix's smallest delay, so its earliest signal begins at
      // the left edge. With delays of -2 and 1 seconds the bars start at 0 and 3.
      const double Start =
          Lists()->GetCombinedDelay(CombNo, Entry) - Lists()->GetMinCombinedDelay(CombNo);
      DrawSignalBar(Painter, R, Dpi, Start, Lists()->GetConvolveInputSignalLengthInSec(ConvNo));
    }
  }

 private:
  // A bar of Seconds of signal from Start seconds on, at one centimetre per minute, with a tick
  // every centimetre across the cell.
  static void DrawSignalBar(QPainter* P, const QRect& R, int Dpi, double Start, double Seconds) {
    // Written as a negation so that a length that is not a number is turned away along with zero
    // and negative ones.
    if (!(Seconds > 0)) return;
    const int X0 = R.left() + SignalBarPixels(Start, Dpi);
    const int X1 = R.left() + SignalBarPixels(Start + Seconds, Dpi);
    // The view uses the same painter for the next cell, so the clip, pen and brush have to be put
    // back at the end.
    P->save();
    P->setClipRect(R);
    P->setPen(Qt::black);
    P->setBrush(SkyBlue);
    // The corners of this rectangle are inclusive, hence the X1 - 1. The max keeps a bar visible
    // for a signal shorter than one pixel.
    P->drawRect(QRect(QPoint(X0, R.bottom() - 3), QPoint(std::max(X0, X1 - 1), R.bottom())));
    const double Cm = Dpi / 2.54;
    const QColor GridLine(
        static_cast<QRgb>(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor)));
    // Each tick is rounded from k * Cm and not added to the last one, so rounding errors do not
    // build up. At 96 dpi a centimetre is 37.8 pixels and the ticks fall at 0, 38 and 76.
    for (int k = 0;; ++k) {
      const int X = R.left() + static_cast<int>(std::nearbyint(k * Cm));
      if (X > R.right()) break;
      // Ticks on the bar are black, and those beside it take the colour of the grid lines.
      P->setPen(X >= X0 && X <= X1 ? QColor(Qt::black) : GridLine);
      P->drawLine(X, R.bottom() - 4, X, R.bottom());
    }
    P->restore();
  }

  static void DrawLevelMeter(QPainter* P, const QRect& R, double L) {
    P->save();
    P->setClipRect(R);
    for (const TMeterLine& M : LevelMeterLines(L, R.width())) {
      P->setPen(QColor(M.Red, 0, M.Blue));
      P->drawLine(R.left() + M.X, R.bottom() - 4, R.left() + M.X, R.bottom());
    }
    P->restore();
  }

  TJobListForm* Form;
  int Kind;
};

// A grid of the page: its headers, widths and colours.
TJobGrid* NewGrid(QWidget* Parent, const char* Name, const std::vector<const char*>& Headers,
                  const int* Widths, int Rows) {
  // Widths must hold at least one value per header. The grid belongs to Parent, which deletes it.
  auto* G = new TJobGrid(Parent);
  G->setObjectName(QString::fromUtf8(Name));
  G->Header()->CheckBoxSections = 0;
  G->setColumnCount(static_cast<int>(Headers.size()));
  G->setRowCount(Rows);
  for (int C = 0; C < static_cast<int>(Headers.size()); ++C) {
    auto* H = new QTableWidgetItem(QString::fromUtf8(Headers[static_cast<size_t>(C)]));
    // The first click on a header sorts in descending order; further clicks on the same header
    // turn it round.
    H->setData(Qt::InitialSortOrderRole, static_cast<int>(Qt::DescendingOrder));
    G->setHorizontalHeaderItem(C, H);
    G->setColumnWidth(C, Widths[C]);
  }
  auto* Arrow = new TRowArrowHeader(G);
  // The row height is read before the vertical header is replaced, because the new header comes
  // with its own default size.
  const int RowHeight = G->verticalHeader()->defaultSectionSize();
  G->setVerticalHeader(Arrow);
  Arrow->setDefaultSectionSize(RowHeight);
  // The arrow header stays hidden until HighlightAuralisationGrid shows it for the active grid.
  Arrow->hide();
  // The arrow leaves one row and appears in another, so the whole header is redrawn.
  QObject::connect(G, &QTableWidget::currentCellChanged, Arrow,
                   [Arrow] { Arrow->viewport()->update(); });
  return G;
}

void HeaderColour(TJobGrid* G, std::initializer_list<int> Columns, const QColor& Colour) {
  // The header items are created by NewGrid, so a column passed here must exist already.
  for (const int C : Columns) G->horizontalHeaderItem(C)->setBackground(Colour);
}

}  // namespace

// ---- creation -----------------------------------------------------------------------------------

void TJobListForm::CreateAuralisationPage() {
  // Only widgets and connections are made here. ApplyPageLayout fills the grids when the page is
  // shown, and the signal folder is watched from the end of this method on.
  auto* PageLayout = new QHBoxLayout(AuralisationTabSheet);
  PageLayout->setContentsMargins(0, 0, 0, 0);
  AuralisationPanel = new QWidget(AuralisationTabSheet);
  AuralisationPanel->setObjectName(QStringLiteral("AuralisationPanel"));
  PageLayout->addWidget(AuralisationPanel);
  auto* PanelLayout = new QHBoxLayout(AuralisationPanel);
  PanelLayout->setContentsMargins(0, 0, 0, 0);
  PanelLayout->setSpacing(2);

  // Each framed panel gets a vertical layout at once, so the code below can add to layout()
  // directly. HighlightAuralisationGrid later changes the frame to mark the active grid.
  const auto Framed = [](QWidget* Parent, const char* Name) {
    auto* F = new QFrame(Parent);
    F->setObjectName(QString::fromUtf8(Name));
    auto* L = new QVBoxLayout(F);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(1);
    return F;
  };
  ConvolverPanel = Framed(AuralisationPanel, "ConvolverPanel");
  ConvolverLabel = new QLabel(ConvolverPanel);
  ConvolverLabel->setObjectName(QStringLiteral("ConvolverLabel"));
  // The column positions are used as plain numbers in FillConvRow, the delegate, the lock test and
  // the edit and drag methods. A header inserted here shifts them all.
  ConvolveAdvStringGrid =
      NewGrid(ConvolverPanel, "ConvolveAdvStringGrid",
              {"Conv. no.", "Enabled", "Signal Sub Path", "Signal file", "Time", "Channel",
               "Calib.", "Job no.", "Receiver", "Job descr.", "Rcd. lev.", "Max. out"},
              ConvGridColumnWidths.data(), MaxConvolves);
  // A colour means the same in the three grids: pink for convolution numbers, orange for the
  // signal, light blue for the job and its receiver.
  HeaderColour(ConvolveAdvStringGrid, {0}, HeaderPink);
  HeaderColour(ConvolveAdvStringGrid, {2, 3, 4, 5, 6}, HeaderLightOrange);
  HeaderColour(ConvolveAdvStringGrid, {7, 8, 9}, AuralHeaderLightBlue);
  ConvolverPanel->layout()->addWidget(ConvolverLabel);
  ConvolverPanel->layout()->addWidget(ConvolveAdvStringGrid);
  PanelLayout->addWidget(ConvolverPanel, 1);

  MixerPanel = new QWidget(AuralisationPanel);
  MixerPanel->setObjectName(QStringLiteral("MixerPanel"));
  auto* MixerLayout = new QVBoxLayout(MixerPanel);
  MixerLayout->setContentsMargins(0, 0, 0, 0);
  MixerLayout->setSpacing(1);
  MixerLayout->addWidget(
      new QLabel(QStringLiteral("Mix convolved wave results into one wave file"), MixerPanel));
  auto* MixerRow = new QHBoxLayout;
  MixerRow->setSpacing(2);
  MixerLayout->addLayout(MixerRow, 1);
  MixerLeftPanel = Framed(MixerPanel, "MixerLeftPanel");
  CombineConvolvedAdvStringGrid =
      NewGrid(MixerLeftPanel, "CombineConvolvedAdvStringGrid",
              {"Mix. no.", "Enabled", "Rec.", "Description", "Convolved files", "Max. out"},
              MixGridColumnWidths.data(), MaxCombined);
  HeaderColour(CombineConvolvedAdvStringGrid, {2}, AuralHeaderLightBlue);
  HeaderColour(CombineConvolvedAdvStringGrid, {4}, HeaderPink);
  MixerLeftPanel->layout()->addWidget(CombineConvolvedAdvStringGrid);
  // The mix grid always takes half of the mixer's width.
  MixerRow->addWidget(MixerLeftPanel, 1);
  WaveInCombPanel = Framed(MixerPanel, "WaveInCombPanel");
  WaveInCombCaption = new QLabel(WaveInCombPanel);
  WaveInCombCaption->setObjectName(QStringLiteral("WaveInCombCaption"));
  WaveInCombCaption->setFrameStyle(QFrame::Panel | QFrame::Raised);
  WavInCombAdvStringGrid =
      NewGrid(WaveInCombPanel, "WavInCombAdvStringGrid",
              {"No.", "Conv. no.", "Mix. Lev.", "Delay in sec.", "Job descr.", "Signal file"},
              EntryGridColumnWidths.data(), MaxCombinedEntries);
  HeaderColour(WavInCombAdvStringGrid, {1}, HeaderPink);
  HeaderColour(WavInCombAdvStringGrid, {4}, AuralHeaderLightBlue);
  HeaderColour(WavInCombAdvStringGrid, {5}, HeaderLightOrange);
  WaveInCombPanel->layout()->addWidget(WaveInCombCaption);
  WaveInCombPanel->layout()->addWidget(WavInCombAdvStringGrid);
  MixerRow->addWidget(WaveInCombPanel, 1);
  PanelLayout->addWidget(MixerPanel, 1);

  // The order must follow kConv, kMix, kEntry, because a grid is found at index K - 1.
  const std::array<TJobGrid*, 3> Grids = {ConvolveAdvStringGrid, CombineConvolvedAdvStringGrid,
                                          WavInCombAdvStringGrid};
  for (int K = kConv; K <= kEntry; ++K) {
    TJobGrid* G = Grids[static_cast<size_t>(K - 1)];
    // setItemDelegate does not take ownership; the delegate is deleted with G because G is its
    // parent.
    G->setItemDelegate(new TAuralisationDelegate(this, K, G));
    G->DragFileOf = [this, K](int Row, int Column) { return AuralisationDragFile(K, Row, Column); };
    // Fills change items too, so FFilling tells them from the user's ticks. Texts and numbers do
    // not come this way but through the delegate's setModelData.
    connect(G, &QTableWidget::itemChanged, this, [this, K](QTableWidgetItem* I) {
      if (!FFilling && (I->flags() & Qt::ItemIsUserCheckable))
        AuralisationCheckChanged(K, I->row(), I->column());
    });
    // A move within a row also reports a new current cell, but nothing has to be reloaded for it.
    connect(G, &QTableWidget::currentCellChanged, this, [this, K](int Row, int, int Previous, int) {
      if (FFilling || Row == Previous) return;
      if (K == kConv) ConvRowSelected(Row);
      if (K == kMix) MixRowSelected(Row);
      if (K == kEntry) EntryRowSelected(Row);
    });
    connect(G, &QTableWidget::cellClicked, this, [this, K] { HighlightAuralisationGrid(K); });
    G->installEventFilter(this);
  }
  ConvolveAdvStringGrid->setProperty("AuralisationGrid", kConv);
  CombineConvolvedAdvStringGrid->setProperty("AuralisationGrid", kMix);
  WavInCombAdvStringGrid->setProperty("AuralisationGrid", kEntry);
  // SwitchPage changes the page under FFilling and calls ApplyPageLayout itself, so the layout is
  // not done twice. A click on the tab comes through here.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] {
    if (!FFilling) ApplyPageLayout();
  });
  WatchSignalFolder();
}

void TJobListForm::WatchSignalFolder() {
  // This runs again after each change of the folder: the watcher is made once, and later calls
  // bring its list of folders up to date.
  if (FSignalWatcher == nullptr) {
    FSignalWatcher = new QFileSystemWatcher(this);
    // A copy of many files changes the folder many times: one refill after the burst.
    connect(FSignalWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
      // The first change starts a 250 ms wait and further ones during it are dropped. The flag is
      // cleared before the refill, so a change that comes later starts a new wait.
      if (FSignalRefreshDue) return;
      FSignalRefreshDue = true;
      QTimer::singleShot(250, this, [this] {
        FSignalRefreshDue = false;
        // New sub-folders may have appeared, so the folders are scanned again before the grid is
        // refilled.
        WatchSignalFolder();
        FillConvolveGrid();
      });
    });
  }
  QStringList Folders;
  std::error_code Ec;
  std::string Dir = SetupStrings.DefaultWaveSignalDir;
  // A forward slash works as separator on every platform, a backslash only on Windows.
  std::replace(Dir.begin(), Dir.end(), '\\', '/');
  const fs::path Root = Dir;
  // If the folder is unset or gone, the list stays empty and the code below removes each folder
  // still watched.
  if (!Root.empty() && fs::is_directory(Root, Ec)) {
    Folders << QString::fromStdString(Root.string());
    // Sub-folders a few levels deep, as the signal lists show them; a bound on their number
    // keeps a signal folder set to a whole disk from taking the watcher's handles.
    constexpr int MaxFolders = 200;
    // increment(Ec) reports an error where ++ would throw; an error ends the scan with the folders
    // found so far. The root is already in the list, so it counts towards the limit.
    for (auto It = fs::recursive_directory_iterator(
             Root, fs::directory_options::skip_permission_denied, Ec);
         !Ec && It != fs::recursive_directory_iterator() && Folders.size() < MaxFolders;
         It.increment(Ec)) {
      // Depth 0 is a direct child of the root, so a folder at depth 4 is itself watched but not
      // entered.
      if (It.depth() >= 4) It.disable_recursion_pending();
      if (It->is_directory(Ec)) Folders << QString::fromStdString(It->path().string());
    }
  }
  // Only the differences are applied, so folders that stay keep their watch without a gap.
  const QStringList Watched = FSignalWatcher->directories();
  for (const QString& F : Watched)
    if (!Folders.contains(F)) FSignalWatcher->removePath(F);
  for (const QString& F : Folders)
    if (!Watched.contains(F)) FSignalWatcher->addPath(F);
}

// ---- pages --------------------------------------------------------------------------------------

bool TJobListForm::AuralisationPageShowing() const {
  return PageControl->currentWidget() == AuralisationTabSheet;
}

void TJobListForm::SwitchPage(bool Next) {
  // An open editor is finished first, so its value goes to the row it was opened on before the
  // grids are refilled.
  CommitEdits();
  if (AuralisationFormatOn()) {
    // Without Next the page stays and only its layout is done again. FFilling silences the tab
    // signal, so ApplyPageLayout runs once.
    if (Next) {
      FFilling = true;
      PageControl->setCurrentIndex(AuralisationPageShowing() ? 0 : 1);
      FFilling = false;
    }
    ApplyPageLayout();
  } else if (AuralisationPageShowing()) {
    // Without an auralisation format this page cannot stay open: the jobs page comes back first
    // and the message then says what to turn on. From the jobs page nothing happens here.
    FFilling = true;
    PageControl->setCurrentWidget(JobsTabSheet);
    FFilling = false;
    ApplyPageLayout();
    ShowMessageDlg(
        "To enter the Auralisation display, \r\n  either the 'Auralisation setup|Create "
        "binaural impulse response' option\r\n  or the 'Auralisation setup|Create "
        "impulse impulse response (.SurRoundnn)' option\r\n  or the 'Auralisation "
        "setup|Create BFormat impulse response' option\r\n  needs to be turned ON.",
        TMsgDlgType::mtInformation, mbOK);
  }
}

void TJobListForm::LayoutJobsPageActions(bool JobsPage) {
  for (QAction* A :
       {DeactivateAllSourcesForAllJobsAction, DeActivarteAllSourcesForJobAction,
        ToggleAllSourcesONOFFAction, ToggleSelectedSourcesAction, ViewGridResponseAction,
        ViewMultiPointResponseAction, CalculateDirectSoundAction}) {
    // Visible and enabled change together, so a command hidden on this page cannot be run by a
    // shortcut either.
    A->setVisible(JobsPage);
    A->setEnabled(JobsPage);
  }
  if (FSourceSeparator != nullptr) FSourceSeparator->setVisible(JobsPage);
  // This command is on the jobs page but also needs an auralisation format.
  RealConvolutionAction->setVisible(JobsPage && AuralisationFormatOn());
  RealConvolutionAction->setEnabled(JobsPage && AuralisationFormatOn());
  for (QAction* A :
       {ToggleAuralisationDisplaysAction, PlayResultWaveAction, RepairBrokenWaveFileLinksAction}) {
    A->setVisible(!JobsPage);
    A->setEnabled(!JobsPage);
  }
  // ApplyPageLayout calls this before the mix grid is filled, so the mix number may not be set
  // yet; max(1, ...) then tests mix 1. MixRowSelected repeats the test for each mix chosen.
  AuralisationExpertAction->setVisible(!JobsPage);
  AuralisationExpertAction->setEnabled(!JobsPage && RunAllJobsAction->isEnabled() &&
                                       AllConvolvesInMixHaveOneActiveSource(std::max(1, FEntriesMix)));
}

void TJobListForm::ApplyPageLayout() {
  if (!AuralisationPageShowing()) {
    // There is one tool bar for both pages. Adding it to a layout moves it there from the other
    // page.
    JobsTabSheet->layout()->addWidget(ToolBar);
    LayoutJobsPageActions(true);
    LayoutJobsPage();
    JobListAdvStringGrid->setFocus();
    CurrentRowChanged();
    return;
  }
  AuralisationPanel->layout()->addWidget(ToolBar);
  ToolBar->show();
  LayoutJobsPageActions(false);
  // The grids are filled before a row is selected, as ConvRowSelected reads the convolution number
  // from column 0.
  FillConvolveGrid();
  FillCombineGrid();
  ConvolveAdvStringGrid->setFocus();
  // Showing the arrow header takes width from the grid, so it comes before
  // ApplyAuralisationDisplay, which fits the columns to what is left.
  HighlightAuralisationGrid(kConv);
  ApplyAuralisationDisplay();
  ConvRowSelected(std::max(0, ConvolveAdvStringGrid->currentRow()));
  // FEntriesMix is valid here because FillCombineGrid has set it through FillWavInCombGrid.
  WaveInCombCaption->setText(QStringLiteral("Convolutions in mix. no. %1").arg(FEntriesMix));
}

void TJobListForm::ApplyAuralisationDisplay() {
  ToggleAuralisationDisplaysAction->setToolTip(
      QString::fromUtf8(AuralisationDisplayHint(AuralisationDisplayState)));
  ToggleAuralisationDisplaysAction->setText(ToggleAuralisationDisplaysAction->toolTip());
  // State 15 leaves only the mixer and state 14 only the convolution grid; any other value shows
  // both.
  ConvolverPanel->setVisible(AuralisationDisplayState != 15);
  MixerPanel->setVisible(AuralisationDisplayState != 14);
  for (TJobGrid* G : {ConvolveAdvStringGrid, CombineConvolvedAdvStringGrid, WavInCombAdvStringGrid})
    FitAuralisationColumns(G);
}

void TJobListForm::ToggleAuralisationDisplaysActionExecute() {
  AuralisationDisplayState = NextAuralisationDisplay(AuralisationDisplayState);
  ApplyAuralisationDisplay();
}

void TJobListForm::HighlightAuralisationGrid(int Kind) {
  if (!AuralisationPageShowing()) return;
  ActiveAuralisationGrid = Kind;
  const std::array<std::pair<QFrame*, TJobGrid*>, 3> Panels = {
      std::pair{ConvolverPanel, ConvolveAdvStringGrid},
      std::pair{MixerLeftPanel, CombineConvolvedAdvStringGrid},
      std::pair{WaveInCombPanel, WavInCombAdvStringGrid}};
  for (int K = kConv; K <= kEntry; ++K) {
    auto [Panel, Grid] = Panels[static_cast<size_t>(K - 1)];
    const bool Active = K == Kind;
    // The active grid is marked by a sunken frame 7 pixels wide and by its row arrow. The other
    // two lose both.
    Panel->setFrameStyle(Active ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    Panel->setLineWidth(Active ? 7 : 1);
    Grid->verticalHeader()->setVisible(Active);
  }
}

bool TJobListForm::AuralisationFormatOn() const {
  return RoomSetup != nullptr &&
         (RoomSetup->AuralisationSetup.DoBinaural || RoomSetup->AuralisationSetup.DoBFormat ||
          RoomSetup->AuralisationSetup.DoSurroundDecoding);
}

// ---- modes and captions -------------------------------------------------------------------------

void TJobListForm::UpdateCaptions() {
  TAuralisationListsObject* L = Lists();
  // Switching modes makes sense with at least two active ones, so the command is hidden below that
  // and disabled during a run.
  int Active = 0;
  for (const TPlayBackMode M : RunModes)
    if (L != nullptr && L->PlayBackModeIsActive(M)) ++Active;
  ToggleBlayBackModeAction->setVisible(Active >= 2);
  ToggleBlayBackModeAction->setEnabled(Active >= 2 && !Running());
  // ConvolverLabel keeps its last text in this case, since there is no mode to name.
  if (Active == 0 || L == nullptr || RoomSetup == nullptr) {
    setWindowTitle(QStringLiteral("Job list - Auralization disabled"));
    return;
  }
  const std::string Name = PlayBackModeNames[L->PlayBackMode()];
  std::string Caption = "Job list - " + Name + " mode";
  if (L->PlayBackMode() == playSurRound) {
    const int32_t n = RoomSetup->AuralisationSetup.SurroundSound.NumberOfSpeakers;
    bool LastIsLowFrequency = false;
    // At least one element is allocated, even if the number of speakers is 0.
    std::vector<int32_t> Order(static_cast<size_t>(std::max(1, n)));
    GetSurroundChannelOrder(RoomSetup->AuralisationSetup.SurroundSound, LastIsLowFrequency, Order);
    // A low-frequency speaker is included in n but counted after the point: 6 speakers read as 5.1
    // with one and as 6.0 without.
    Caption += LastIsLowFrequency ? " (Speaker layout = " + std::to_string(n - 1) + ".1) "
                                  : " (Speaker layout = " + std::to_string(n) + ".0)";
  } else if (L->PlayBackMode() == playBinaural && !RunStrings.HeadPhoneFileName.empty()) {
    Caption += " (Headphone = " + fs::path(RunStrings.HeadPhoneFileName).filename().string() + ")";
  }
  setWindowTitle(QString::fromStdString(Caption));
  ConvolverLabel->setText(QString::fromStdString("Convolve " + Name + " RIR with Signal file"));
}

void TJobListForm::ShowPlayBackMode(TPlayBackMode NewMode) {
  if (Lists() == nullptr) return;
  // The mode is set before the refill because the rows read their flags and levels in the lists'
  // current mode.
  Lists()->SetPlayBackMode(NewMode);
  FillConvolveGrid();
  FillCombineGrid();
  UpdateCaptions();
}

void TJobListForm::ToggleBlayBackModeActionExecute() {
  if (Lists() == nullptr) return;
  // Open edits are committed while the old mode still holds, so that a value or a tick is not
  // stored under the new one.
  CommitEdits();
  if (TRealConvolverForm* Open = FirstRealConvolver()) Open->close();
  Lists()->TogglePlayBackMode();
  // The lists choose the next mode; passing it back in refills the grids and the captions.
  ShowPlayBackMode(Lists()->PlayBackMode());
  StopExternalPlayer();
}

// ---- filling ------------------------------------------------------------------------------------

int32_t TJobListForm::ConvOfRow(int Row) const { return ConvolveAdvStringGrid->JobOfRow(Row); }
int32_t TJobListForm::MixOfRow(int Row) const {
  return CombineConvolvedAdvStringGrid->JobOfRow(Row);
}
int32_t TJobListForm::EntryOfRow(int Row) const { return WavInCombAdvStringGrid->JobOfRow(Row); }

bool TJobListForm::ConvolutionRunning(int32_t ConvNo) const {
  return FConvolutionsRunning.count(ConvNo) > 0;
}

void TJobListForm::FillConvRow(int Row, int32_t ConvNo) {
  TJobGrid* G = ConvolveAdvStringGrid;
  TAuralisationListsObject* L = Lists();
  // The former value is restored instead of false, so a fill called from another fill does not
  // lift the outer guard too early.
  const bool WasFilling = FFilling;
  FFilling = true;
  // The number is written even without lists, as the row is identified by it.
  SetNumber(G, Row, ConvNo, Qt::AlignRight);
  if (L != nullptr) {
    const TPlayBackMode M = Mode();
    const int32_t Job = L->GetConvolveImpulseJobNo(ConvNo);
    // The enabled flag and, further down, the peak level are asked for in the current mode. The
    // other cells are the same in each mode.
    SetCheck(G, Row, 1, L->GetDoConvolveForTable(M, ConvNo));
    SetCell(G, Row, 2, L->GetInputSignalFilePath(ConvNo), Qt::AlignLeft, true);
    SetCell(G, Row, 3, L->GetInputSignalFileName(ConvNo), Qt::AlignLeft, true);
    SetCell(G, Row, 4, L->GetConvolveInputSignalLengthInSecString(ConvNo), Qt::AlignHCenter, false);
    SetCell(G, Row, 5, L->GetConvolveInputSignalSelectedChannelString(ConvNo), Qt::AlignHCenter,
            true);
    SetCheck(G, Row, 6, L->GetConvolveDoInputLevelAdjustment(ConvNo));
    SetCell(G, Row, 7, L->GetConvolveImpulseJobNoString(ConvNo), Qt::AlignHCenter, true);
    SetCell(G, Row, 8, ReceiverText(Job), Qt::AlignLeft, false);
    SetCell(G, Row, 9, JobDescriptionText(Job), Qt::AlignLeft, false);
    SetCell(G, Row, 10, Fixed2(L->GetConvolveLevelAdjustment(ConvNo)), Qt::AlignRight, true);
    SetCell(G, Row, 11, LevelText(L->GetConvolveMaxLevel(M, ConvNo)), Qt::AlignRight, false);
    // Colours: a moved signal folder or a missing signal in red; made results by their level.
    std::error_code Ec;
    const std::string Root = SetupStrings.DefaultWaveSignalDir;
    const std::string Sub = L->GetInputSignalFilePath(ConvNo);
    const QColor Red(Qt::red);
    // An empty sub path stands for the signal folder itself and is not looked up. The file system
    // calls take an error code, so a path that cannot be read shows red and does not throw.
    Paint(G, Row, 2,
          Sub.empty() || fs::is_directory(fs::path(Root) / Sub, Ec) ? &AuralResultColour : &Red);
    const std::string Name = L->GetInputSignalFileName(ConvNo);
    // Without a signal the cell has no colour: red is kept for a signal that is named but not
    // found.
    const bool Signal = !Name.empty() && Name != NoSignalName;
    Paint(G, Row, 3,
          !Signal                                                   ? nullptr
          : fs::is_regular_file(L->InputSignalFullName(ConvNo), Ec) ? &AuralResultColour
                                                                    : &Red);
    // A result needs a job (changing the job erases it); most rows have none, and asking the
    // file system for each of 1000 rows would slow every refill.
    const bool Made = Job >= 1 && L->ActiveConvolvedFileExists(ConvNo);
    const QColor Level = ResultLevelColour(L->GetConvolveMaxLevel(M, ConvNo));
    // Columns 2 and 3 keep the colours set above, so the colour of the result starts at 4.
    for (int C = 4; C <= 11; ++C) Paint(G, Row, C, Made ? &Level : nullptr);
  }
  FFilling = WasFilling;
}

void TJobListForm::FillMixRow(int Row, int32_t CombNo) {
  TJobGrid* G = CombineConvolvedAdvStringGrid;
  TAuralisationListsObject* L = Lists();
  const bool WasFilling = FFilling;
  FFilling = true;
  SetNumber(G, Row, CombNo, Qt::AlignRight);
  // Column 0 keeps the mix's own colour whether or not a result exists. FillEntryRow uses the same
  // colour, which ties the entries to their mix.
  const QColor Own = ColourOf(MixColour(CombNo));
  Paint(G, Row, 0, &Own);
  if (L != nullptr) {
    const TPlayBackMode M = Mode();
    SetCheck(G, Row, 1, L->GetDoCombineForTable(M, CombNo));
    const int32_t Receiver = L->GetCombinedReceiver(CombNo);
    SetCell(G, Row, 2, Receiver >= 1 ? std::to_string(Receiver) : "", Qt::AlignHCenter, false);
    SetCell(G, Row, 3, L->GetCombinedDescription(CombNo), Qt::AlignLeft, true);
    SetCell(G, Row, 4, L->GetCombinedConvolveNumbersString(CombNo), Qt::AlignLeft, false);
    SetCell(G, Row, 5, LevelText(L->GetCombinedConvolveMaxLevel(M, CombNo)), Qt::AlignRight, false);
    // The file is looked up only for a mix that has convolutions selected, which spares a file
    // system call for each empty mix.
    const bool Made =
        L->GetCombinedConvolvesSelected(CombNo) && L->ActiveCombinedFileExists(CombNo);
    const QColor Level = ResultLevelColour(L->GetCombinedConvolveMaxLevel(M, CombNo));
    for (int C = 1; C <= 5; ++C) Paint(G, Row, C, Made ? &Level : nullptr);
  }
  FFilling = WasFilling;
}

void TJobListForm::FillEntryRow(int Row, int32_t CombNo, int32_t Entry) {
  TJobGrid* G = WavInCombAdvStringGrid;
  TAuralisationListsObject* L = Lists();
  const bool WasFilling = FFilling;
  FFilling = true;
  SetNumber(G, Row, Entry, Qt::AlignRight);
  if (L != nullptr && CombNo >= 1) {
    const int32_t ConvNo = L->GetCombinedConvolveNumber(CombNo, Entry);
    // Outside this range the entry has no convolution. Job, signal and level are then not asked
    // for, and their cells stay empty and uncoloured.
    const bool Used = ConvNo >= 1 && ConvNo <= MaxConvolves;
    SetCell(G, Row, 1, L->GetCombinedConvolveNumberString(CombNo, Entry), Qt::AlignHCenter, true);
    SetCell(G, Row, 2, Fixed2(L->GetCombinedLevel(CombNo, Entry)), Qt::AlignRight, true);
    SetCell(G, Row, 3, Fixed2(L->GetCombinedDelay(CombNo, Entry)), Qt::AlignRight, true);
    const int32_t Job = Used ? L->GetConvolveImpulseJobNo(ConvNo) : 0;
    SetCell(G, Row, 4,
            Job >= 1 && Job <= MaxJobs && JobList != nullptr ? JobList->GetJobDescr(Job) : "",
            Qt::AlignLeft, false);
    // The channel is shown with the file name, as entries may use different channels of one file.
    SetCell(G, Row, 5,
            Used ? L->GetInputSignalFileName(ConvNo) +
                       "/ Ch:" + L->GetConvolveInputSignalSelectedChannelString(ConvNo)
                 : "",
            Qt::AlignLeft, false);
    const QColor Own = ColourOf(MixColour(CombNo));
    Paint(G, Row, 0, Used ? &Own : nullptr);
    const bool Made = Used && L->ActiveConvolvedFileExists(ConvNo);
    // The colour for an unused entry is never painted, since Made is false; it only avoids asking
    // for a level with an invalid number.
    const QColor Level =
        Used ? ResultLevelColour(L->GetConvolveMaxLevel(Mode(), ConvNo)) : AuralResultColour;
    for (int C = 1; C <= 5; ++C) Paint(G, Row, C, Made ? &Level : nullptr);
  }
  FFilling = WasFilling;
}

// Refills a grid row by row, keeping its sort order and its current cell.
template <typename TFill>
void RefillSorted(TJobGrid* G, int Rows, TFill Fill) {
  // The sort state is read first because switching sorting off also hides the indicator.
  const bool Sorted = G->Header()->isSortIndicatorShown();
  const int SortColumn = G->Header()->sortIndicatorSection();
  const Qt::SortOrder Order = G->Header()->sortIndicatorOrder();
  // With sorting on, a change in the sorted column would move the row in the middle of its fill,
  // and R would then mean another item.
  G->setSortingEnabled(false);
  G->setRowCount(Rows);
  for (int R = 0; R < Rows; ++R) {
    // A filled row keeps its number, so a sorted grid is refilled in place. On the first fill
    // there is none, and row 0 becomes item 1, row 1 item 2 and so on.
    const int32_t Number = G->JobOfRow(R);
    Fill(R, Number >= 1 ? Number : R + 1);
  }
  if (Sorted) G->SortBy(SortColumn, Order);
}

void TJobListForm::FillConvolveGrid() {
  // Repainting is held back while the rows change and done once at the end.
  ConvolveAdvStringGrid->setUpdatesEnabled(false);
  RefillSorted(ConvolveAdvStringGrid, MaxConvolves,
               [this](int R, int32_t N) { FillConvRow(R, N); });
  ConvolveAdvStringGrid->setUpdatesEnabled(true);
  ConvolveAdvStringGrid->viewport()->update();
}

void TJobListForm::FillCombineGrid() {
  TJobGrid* G = CombineConvolvedAdvStringGrid;
  const bool WasFilling = FFilling;
  FFilling = true;
  RefillSorted(G, MaxCombined, [this](int R, int32_t N) { FillMixRow(R, N); });
  // The current cell goes to the top row under FFilling, so MixRowSelected does not run. The
  // entries are filled by the direct call below, which therefore shows the mix in the top row: in
  // a sorted grid not necessarily mix 1.
  G->setCurrentCell(0, std::max(0, G->currentColumn()));
  FFilling = WasFilling;
  FillWavInCombGrid(0);
  G->viewport()->update();
}

void TJobListForm::FillWavInCombGrid(int MixRow) {
  TJobGrid* G = WavInCombAdvStringGrid;
  // This number is shared: editing, dragging, selecting and refreshing entries all refer to the
  // mix named here. It must be set before the refill, which reads it.
  FEntriesMix = std::max(1, MixOfRow(MixRow));
  const bool WasFilling = FFilling;
  FFilling = true;
  G->setUpdatesEnabled(false);
  RefillSorted(G, MaxCombinedEntries,
               [this](int R, int32_t N) { FillEntryRow(R, FEntriesMix, N); });
  G->setCurrentCell(0, std::max(0, G->currentColumn()));
  G->setUpdatesEnabled(true);
  FFilling = WasFilling;
  G->viewport()->update();
}

void TJobListForm::RefreshMixOfEntries() {
  // The row is searched by number, as sorting may have put the mix anywhere; -1 means it is not in
  // the grid.
  const int Row = CombineConvolvedAdvStringGrid->RowOfJob(FEntriesMix);
  if (Row >= 0) FillMixRow(Row, FEntriesMix);
  CombineConvolvedAdvStringGrid->viewport()->update();
}

// ---- editing ------------------------------------------------------------------------------------

bool TJobListForm::AuralisationEditLocked(int Kind, int Row, int Column) const {
  // A running mix locks the three grids. A running convolution locks only its own row, and the
  // other rows stay editable.
  if (MixRunning()) return true;
  if (Kind == kConv) {
    if (ConvolutionRunning(ConvOfRow(Row))) return true;
    // These columns are derived from other cells or from a result: number, time, receiver, job
    // description and peak level.
    return Column == 0 || Column == 4 || Column == 8 || Column == 9 || Column == 11;
  }
  // In the mix grid the check box and the description can be changed; in the entry grid the
  // convolution, the level and the delay in columns 1 to 3.
  if (Kind == kMix) return Column != 1 && Column != 3;
  return Column < 1 || Column > 3;
}

bool TJobListForm::AuralisationListOf(int Kind, int Row, int Column, QStringList& Items) {
  TAuralisationListsObject* L = Lists();
  const bool List = (Kind == kConv && (Column == 2 || Column == 3 || Column == 5 || Column == 7)) ||
                    (Kind == kEntry && Column == 1);
  // False means no list, be it a column without one or a locked cell. Items is then left as it
  // was.
  if (!List || L == nullptr || AuralisationEditLocked(Kind, Row, Column)) return false;
  const std::string Root = SetupStrings.DefaultWaveSignalDir;
  std::vector<std::string>* Source = nullptr;
  if (Kind == kEntry) {
    // The choice is made for the mix whose entries are shown, since it depends on that mix.
    PossibleConvolvesStringList.clear();
    L->GetListOfPossibleConvolves(FEntriesMix, PossibleConvolvesStringList);
    Source = &PossibleConvolvesStringList;
  } else if (Column == 2) {
    InputSignalPathStringList.clear();
    ListSubFoldersWithFiles(Root, ".wav", InputSignalPathStringList);
    Source = &InputSignalPathStringList;
  } else if (Column == 3) {
    ListFolderFilesSorted(Root + "/" + L->GetInputSignalFilePath(ConvOfRow(Row)), "*.wav", true,
                          InputSignalStringList);
    // "No signal" goes first, so it is also the item selected when the present file is no longer
    // in the folder.
    InputSignalStringList.insert(InputSignalStringList.begin(), NoSignalName);
    Source = &InputSignalStringList;
  } else if (Column == 5) {
    ChannelsStringList.clear();
    L->GetConvolveInputSignalPossibleChannelStrings(ConvOfRow(Row), ChannelsStringList);
    Source = &ChannelsStringList;
  } else {
    // Only jobs with a point receiver are offered. If there are none, the single blank item takes
    // the place of a list that would hold nothing but "no signal".
    BRIRStringList = {NoSignalName};
    for (int32_t J = 1; J <= MaxJobs && JobList != nullptr; ++J)
      if (JobList->GetPointReceiverNumb(J) != 0) BRIRStringList.push_back(std::to_string(J));
    if (BRIRStringList.size() == 1) BRIRStringList = {" "};
    Source = &BRIRStringList;
  }
  for (const std::string& S : *Source) Items << QString::fromStdString(S);
  return true;
}

void TJobListForm::AuralisationCellEdited(int Kind, int Row, int Column, const QString& Text) {
  TAuralisationListsObject* L = Lists();
  // The lock is tested again here, as a run may have started while the editor was open.
  if (L == nullptr || AuralisationEditLocked(Kind, Row, Column)) return;
  const std::string S = Text.toStdString();
  bool IsNumber = false;
  // A text that is no number changes nothing: the setter is skipped and the refill shows the old
  // value again.
  const double Number = Text.trimmed().toDouble(&IsNumber);
  if (Kind == kConv) {
    const int32_t ConvNo = ConvOfRow(Row);
    if (ConvNo < 1) return;
    switch (Column) {
      case 2:
        L->SetInputSignalFilePath(ConvNo, S);
        break;
      case 3:
        L->SetInputSignalFileName(ConvNo, S);
        break;
      case 5:
        L->SetConvolveInputSignalChannel(ConvNo, S);
        break;
      case 7:
        L->SetConvolveBRIRNo(ConvNo, S);
        break;
      case 10:
        if (IsNumber) L->SetConvolveLevelAdjustment(ConvNo, static_cast<float>(Number));
        break;
      default:
        return;
    }
    // The row is read back from the lists whatever became of the edit, so a refused or adjusted
    // value is not left on screen.
    FillConvRow(Row, ConvNo);
    ConvolveAdvStringGrid->viewport()->update();
    // The mixes are refilled too, because their results and levels build on this convolution. This
    // also takes the mix grid back to its top row.
    FillCombineGrid();
    // A new job changes what the 3D view should show, although the selected row is the same.
    if (Column == 7) ConvRowSelected(Row);
  } else if (Kind == kMix) {
    const int32_t CombNo = MixOfRow(Row);
    if (CombNo < 1 || Column != 3) return;
    L->SetCombinedDescription(CombNo, S);
    FillMixRow(Row, CombNo);
  } else {
    const int32_t Entry = EntryOfRow(Row);
    if (Entry < 1) return;
    // Entering 0 clears the entry in the same way as choosing "no signal".
    if (Column == 1)
      L->SetCombinedConvolveNumberString(FEntriesMix, Entry, S == "0" ? NoSignalName : S);
    else if (Column == 2 && IsNumber)
      L->SetCombinedLevel(FEntriesMix, Entry, static_cast<float>(Number));
    else if (Column == 3 && IsNumber)
      L->SetCombinedDelay(FEntriesMix, Entry, static_cast<float>(Number));
    FillEntryRow(Row, FEntriesMix, Entry);
    // The mix's row shows its receiver, convolution numbers and level, which can change with an
    // entry.
    RefreshMixOfEntries();
    WavInCombAdvStringGrid->viewport()->update();
  }
  // Waiting events, such as repaints, run before the method returns. It stays the last step, as
  // their handlers may refill the grids and Row would no longer be reliable.
  QCoreApplication::processEvents();
}

void TJobListForm::AuralisationCheckChanged(int Kind, int Row, int Column) {
  TAuralisationListsObject* L = Lists();
  if (L == nullptr) return;
  // The entry grid has no check boxes, so two grids are enough here.
  TJobGrid* G = Kind == kConv ? ConvolveAdvStringGrid : CombineConvolvedAdvStringGrid;
  // The new state is read before the refill below overwrites it.
  const bool On = G->item(Row, Column)->checkState() == Qt::Checked;
  const bool Locked = AuralisationEditLocked(Kind, Row, Column);
  if (Kind == kConv) {
    const int32_t ConvNo = ConvOfRow(Row);
    if (ConvNo < 1) return;
    if (!Locked && Column == 1) L->SetDoConvolve(Mode(), ConvNo, On);
    if (!Locked && Column == 6) L->SetConvolveDoInputLevelAdjustment(ConvNo, On);
    // The row is refilled even if the tick was locked or refused: the view has already switched
    // the box, and this puts back what the lists hold.
    FillConvRow(Row, ConvNo);
    ConvolveAdvStringGrid->viewport()->update();
    FillCombineGrid();
  } else if (Kind == kMix && Column == 1) {
    // Only the mix's own check box sets its flag, in the current mode.
    const int32_t CombNo = MixOfRow(Row);
    if (CombNo < 1) return;
    if (!Locked) L->SetDoCombine(Mode(), CombNo, On);
    FillMixRow(Row, CombNo);
    if (On) FillConvolveGrid();
  }
}

void TJobListForm::ConvRowSelected(int Row) {
  const int32_t ConvNo = ConvOfRow(Row);
  if (Lists() == nullptr || ConvNo < 1) return;
  // 0 stands for no job. The 3D view then gets receiver 0 and job 0.
  CurrentJobNumber = std::max(0, Lists()->GetConvolveImpulseJobNo(ConvNo));
  if (_3DView && JobList != nullptr)
    _3DView->ShowJob(CurrentJobNumber >= 1 ? JobList->GetPointReceiverNumb(CurrentJobNumber) : 0,
                     CurrentJobNumber);
}

void TJobListForm::MixRowSelected(int Row) {
  const int32_t CombNo = MixOfRow(Row);
  if (Lists() == nullptr || CombNo < 1) return;
  AuralisationExpertAction->setEnabled(RunAllJobsAction->isEnabled() &&
                                       AllConvolvesInMixHaveOneActiveSource(CombNo));
  // This also sets FEntriesMix to the chosen mix, which EntryRowSelected reads below.
  FillWavInCombGrid(Row);
  WaveInCombCaption->setText(QStringLiteral("Convolutions in mix no. %1").arg(CombNo));
  WavInCombWavNoToCopy = 0;
  // The refill has moved the current cell under FFilling, so no signal came for the first entry
  // and it is selected by hand.
  EntryRowSelected(0);
}

void TJobListForm::EntryRowSelected(int Row) {
  TAuralisationListsObject* L = Lists();
  const int32_t Entry = EntryOfRow(Row);
  if (L == nullptr || Entry < 1) return;
  const int32_t ConvNo = L->GetCombinedConvolveNumber(FEntriesMix, Entry);
  // An entry without a convolution gives job 0, but the 3D view still gets the receiver of the
  // mix.
  CurrentJobNumber =
      ConvNo >= 1 && ConvNo <= MaxConvolves ? std::max(0, L->GetConvolveImpulseJobNo(ConvNo)) : 0;
  if (_3DView) _3DView->ShowJob(L->GetCombinedReceiver(FEntriesMix), CurrentJobNumber);
}

// ---- column fitting -----------------------------------------------------------------------------

void TJobListForm::FitAuralisationColumns(TJobGrid* G) {
  // After a column was dragged, one call is skipped so the user's width survives it; the next call
  // fits the columns again.
  if (G->ColumnDragged) {
    G->ColumnDragged = false;
    return;
  }
  const int Last = G->columnCount() - 1;
  int Others = 0;
  // One column takes up the spare width: the description in the mix grid, the signal file in the
  // entry grid. In the convolution grid the path and the file share it, so both are left out of
  // the sum.
  const int Fill = G == ConvolveAdvStringGrid ? 2 : G == CombineConvolvedAdvStringGrid ? 3 : 5;
  for (int C = 0; C <= Last; ++C)
    if (C != Fill && !(G == ConvolveAdvStringGrid && C == 3)) Others += G->columnWidth(C);
  const int Header = G->verticalHeader()->isVisible() ? G->verticalHeader()->width() : 0;
  // What remains after the frame, the arrow header, the other columns and the scroll bar. With 800
  // pixels, a frame of 1, a header of 12, others of 500 and a scroll bar of 17 it is 800 - 2 - 12
  // - 500 - 17 - 5 = 264.
  const int Left = G->width() - 2 * G->frameWidth() - Header - Others - VertScrollBarWidth(G) - 5;
  if (G == ConvolveAdvStringGrid) {
    const auto [Path, File] = SignalColumnWidths(Left);
    G->setColumnWidth(2, Path);
    G->setColumnWidth(3, File);
  } else {
    // The lower limit keeps the column readable in a narrow window, at the price of columns that
    // no longer fit.
    G->setColumnWidth(Fill, std::max(G == CombineConvolvedAdvStringGrid ? 118 : 150, Left));
  }
}

// ---- drags --------------------------------------------------------------------------------------

std::string TJobListForm::AuralisationDragFile(int Kind, int Row, int Column) const {
  TAuralisationListsObject* L = Lists();
  // An empty result means that there is nothing to drag.
  if (L == nullptr) return {};
  if (Kind == kConv) {
    const int32_t ConvNo = ConvOfRow(Row);
    if (ConvNo < 1) return {};
    // The signal columns 2 to 6 give the dry signal, and any other column of the row gives the
    // convolved result if its file exists.
    if (Column >= 2 && Column <= 6) {
      const std::string Name = L->GetInputSignalFileName(ConvNo);
      return Name.empty() || Name == NoSignalName ? std::string() : L->InputSignalFullName(ConvNo);
    }
    return L->ActiveConvolvedFileExists(ConvNo) ? L->ActiveConvolvedFileName(ConvNo)
                                                : std::string();
  }
  if (Kind == kMix) {
    const int32_t CombNo = MixOfRow(Row);
    return CombNo >= 1 && L->ActiveCombinedFileExists(CombNo) ? L->ActiveCombinedFileName(CombNo)
                                                              : std::string();
  }
  const int32_t Entry = EntryOfRow(Row);
  // A drag from an entry gives the result of its convolution, not the file of the mix. The range
  // check comes before the file is looked up.
  const int32_t ConvNo = Entry >= 1 ? L->GetCombinedConvolveNumber(FEntriesMix, Entry) : 0;
  return ConvNo >= 1 && ConvNo <= MaxConvolves && L->ActiveConvolvedFileExists(ConvNo)
             ? L->ActiveConvolvedFileName(ConvNo)
             : std::string();
}

}  // namespace telvo
