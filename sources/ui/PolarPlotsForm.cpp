/*
 * Edits a source's directivity as an azimuth and an elevation cut in 10-degree steps for eight
 * octave bands. Model holds the values: an edit in a grid or a command button changes Model first,
 * and the grids, rose charts and 3-D balloon are then filled from it again. FBand, the current
 * band, ties the views together; picking a band's cell, a legend entry or a chart point leads to
 * CurrentColumnChanged, which brings the other grid, the balloon and the active series into line.
 * FUpdating marks changes the form makes itself, so that its handlers do not answer them.
 * LoadDirectivity fills Model from a file, and CreateFileAs writes it out, opens the balloon of
 * the new file and closes the form.
 */
#include "room/RoomData.h"
#include "sources/ui/PolarPlotsForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <span>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/CentredCheckDelegate.h"
#include "core/ui/PolarRoseChart.h"
#include "platform/FileResolver.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityConversions.h"
#include "sources/ui/DirectivityBalloon.h"
#include "sources/ui/DirectivityBalloonForm.h"

namespace telvo {

namespace {

constexpr std::array<QRgb, 8> BandColours{0x000000, 0x7F0000, 0x13E687, 0x95F4CA,
                                          0x60ADE0, 0xFAA5FF, 0xE25D8E, 0xFF0000};

// Bands count from 1 to 8 throughout, while the colour table and the chart series count from 0,
// hence the B - 1 here and at each Series call.
QColor BandColour(int B) { return QColor::fromRgb(BandColours[static_cast<size_t>(B - 1)]); }
QColor TextColourOn(const QColor& C) {
  // TColor keeps red in the lowest byte and blue in the third, the reverse of QRgb, so the colour
  // is packed by hand before its contrast is judged.
  const TColor Colour = static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
  return ContrastTextColor(Colour) == clBlack ? QColor(Qt::black) : QColor(Qt::white);
}
// Each band owns two grid columns, its value at an odd column and its Fixed box at the even one
// after it: band 5 has columns 9 and 10.
int ColumnOfBand(int B) { return 2 * B - 1; }
// Integer division sends both columns of a band back to it: 9 gives 10 / 2 = 5 and 10 gives 11 / 2
// = 5. Column 0, the angles, gives 0, which is no band, so callers rule it out first.
int BandOfColumn(int Column) { return (Column + 1) / 2; }

// One cut: its chart at the left, 1.5 times as wide as high, its grid in the width that is left.
// When the panel is too narrow for that, the grid keeps enough width for the angle column and
// one band and the chart shrinks in both directions.
class TCutPanel : public QWidget {
 public:
  TCutPanel(QWidget* Chart, QWidget* Grid, QWidget* Parent) : QWidget(Parent), FChart(Chart), FGrid(Grid) {
    Chart->setParent(this);
    Grid->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    constexpr int MinGridWidth = 240, Gap = 4;
    const int W = width(), H = height();
    // At 1000 by 400 the chart gets 600 by 400 and the grid the 396 left after the gap. At 700 by
    // 400 the wanted 600 exceeds 700 - 240 - 4 = 456, so the chart becomes 456 by 304 and is
    // centred 48 pixels down.
    int ChartW = (3 * H) / 2, ChartH = H;
    if (ChartW > W - MinGridWidth - Gap) {
      ChartW = std::max(0, W - MinGridWidth - Gap);
      ChartH = (2 * ChartW) / 3;
    }
    FChart->setGeometry(0, (H - ChartH) / 2, ChartW, ChartH);
    FGrid->setGeometry(ChartW + Gap, 0, std::max(0, W - ChartW - Gap), H);
  }

 private:
  QWidget *FChart, *FGrid;
};

// Keeps a grid's angle column in sight while the band columns scroll under it, as the fixed
// column of a grid does: a view of column 0 alone lies over the grid's left edge and follows its
// rows.
class TFrozenAngleColumn : public QObject {
 public:
  // The grid must have its columns and row height before this is built, because both are read once
  // here. The grid owns this object and the overlay view, so neither needs deleting.
  explicit TFrozenAngleColumn(QTableWidget* Grid)
      : QObject(Grid), FGrid(Grid), FViewport(Grid->viewport()), FView(new QTableView(Grid)) {
    FView->setObjectName(QStringLiteral("AngleColumn"));
    // Sharing the model and the selection model keeps the angles' text and highlighting the same
    // as the grid's without copying. The model has to be set first, as a view accepts only a
    // selection model that works on its own model.
    FView->setModel(Grid->model());
    FView->setSelectionModel(Grid->selectionModel());
    FView->setFocusPolicy(Qt::NoFocus);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->verticalHeader()->hide();
    FView->verticalHeader()->setDefaultSectionSize(Grid->verticalHeader()->defaultSectionSize());
    FView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setFrameShape(QFrame::NoFrame);
    for (int C = 1; C < Grid->columnCount(); ++C) FView->setColumnHidden(C, true);
    // KeepCurrentBandInSight adds pixel distances to the scroll bar's value, which is right only
    // while the bar counts in pixels and not in columns.
    Grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FView->setVerticalScrollMode(Grid->verticalScrollMode());
    // The two bars drive each other, so scrolling over either view moves both. This does not run
    // on for ever, because a bar reports a value only when it changes.
    connect(Grid->verticalScrollBar(), &QAbstractSlider::valueChanged, FView->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(FView->verticalScrollBar(), &QAbstractSlider::valueChanged, Grid->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Section) {
      if (Section == 0) Place();
    });
    // A click on an angle selects its row.
    connect(FView, &QTableView::clicked, Grid, [Grid](const QModelIndex& I) { Grid->selectRow(I.row()); });
    // The grid scrolls to a new current cell before it knows of the angles over its left edge.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] {
      // Queued, so that it runs after the grid's own scrolling to the new cell; run at once, its
      // correction would be made before that scrolling and could be undone by it.
      QMetaObject::invokeMethod(this, [this] { KeepCurrentBandInSight(); }, Qt::QueuedConnection);
    });
    // The grid lays out its viewport after its own resize: follow the viewport.
    Grid->viewport()->installEventFilter(this);
    Grid->installEventFilter(this);
    FView->show();
    Place();
  }

 protected:
  // The grid's events arrive also while it is being destroyed, when it is a grid no more: the
  // viewport is compared as it was kept, not asked of the grid.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if ((Watched == FGrid && Event->type() == QEvent::Show) ||
        (Watched == FViewport && Event->type() == QEvent::Resize))
      Place();
    return QObject::eventFilter(Watched, Event);
  }

 private:
  void Place() {
    // The overlay starts inside the grid's frame and is as high as the header and viewport
    // together, so that its own header covers the grid's and the rows stand level. The scroll
    // value is copied again because a new height can change the bar's range.
    const int Frame = FGrid->frameWidth();
    FView->setColumnWidth(0, FGrid->columnWidth(0));
    FView->setGeometry(Frame, Frame, FGrid->columnWidth(0),
                       FGrid->viewport()->height() + FGrid->horizontalHeader()->height());
    FView->verticalScrollBar()->setValue(FGrid->verticalScrollBar()->value());
    KeepCurrentBandInSight();
  }
  // The current band's value and Fixed columns stand between the angles and the right edge.
  void KeepCurrentBandInSight() {
    const int C = FGrid->currentColumn();
    if (C <= 0) return;
    // Both columns of the band are kept together: current column 6 gives First 5 and Last 6, band
    // 3. The min guards the last column index.
    const int First = C % 2 == 1 ? C : C - 1, Last = std::min(First + 1, FGrid->columnCount() - 1);
    const int Left = FGrid->columnViewportPosition(First);
    const int Right = FGrid->columnViewportPosition(Last) + FGrid->columnWidth(Last);
    const int Free = FGrid->columnWidth(0), Width = FGrid->viewport()->width();
    QScrollBar* H = FGrid->horizontalScrollBar();
    // Scrolling right stops where the value column meets the angles, even if the Fixed column
    // still sticks out. With angles 90 wide, a band from 300 to 480 and a viewport of 400, the
    // shift is min(80, 210) = 80.
    if (Left < Free) H->setValue(H->value() - (Free - Left));
    else if (Right > Width) H->setValue(H->value() + std::min(Right - Width, Left - Free));
  }
  QTableWidget* FGrid;
  QObject* FViewport;
  QTableView* FView;
};

// The azimuth panel above the elevation panel, each half the height.
class TCutsPanel : public QWidget {
 public:
  using QWidget::QWidget;
  // Both must be set before the first resize event, which uses them unchecked; the form's
  // constructor does so right after creating the panel.
  QWidget *Upper = nullptr, *Lower = nullptr;
  QSize sizeHint() const override { return {1000, 800}; }
  QSize minimumSizeHint() const override { return {500, 400}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int Half = height() / 2;
    Upper->setGeometry(0, 0, width(), Half);
    Lower->setGeometry(0, Half, width(), height() - Half);
  }
};

}  // namespace

// The form deletes itself when closed, so it has to be created with new, and a pointer kept to it
// is invalid after closing. Signals are connected after the widgets they concern have been filled,
// so that building them sets off no handlers.
TPolarPlotsForm::TPolarPlotsForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Directivity polar plot editor"));

  AzimuthChart = new TPolarRoseChart(this);
  ElevationChart = new TPolarRoseChart(this);
  for (TPolarRoseChart* C : {AzimuthChart, ElevationChart}) {
    const bool Elevation = C == ElevationChart;
    C->RotationAngle = 180;
    C->ClockWise = Elevation;
    C->LegendVisible = true;
    C->Head = Elevation ? TPolarRoseChart::THead::Side : TPolarRoseChart::THead::Top;
    // Which way the user looks: the axis titles round the rose.
    C->Title = Elevation ? QStringLiteral("Up") : QStringLiteral("Right");
    C->Foot = Elevation ? QStringLiteral("Down") : QStringLiteral("Left");
    C->LeftTitle = QStringLiteral("Front");
    C->RightTitle = QStringLiteral("Back");
    for (int B = 1; B <= 8; ++B) {
      // Series are added in band order, so that band B is series B - 1 in both charts; the rest of
      // the form relies on this.
      const int S = C->AddSeries(QString::number(OctaveBandFrequencies[B]), BandColour(B));
      C->Series(S).Circled = true;
    }
    connect(C, &TPolarRoseChart::LegendClicked, this, [this, C] { LegendClicked(C); });
    connect(C, &TPolarRoseChart::PointClicked, this,
            [this, Elevation](int, int Point) { PointClicked(Elevation, Point); });
  }

  AzimuthGrid = new QTableWidget(this);
  ElevationGrid = new QTableWidget(this);
  BuildGrid(AzimuthGrid, false);
  BuildGrid(ElevationGrid, true);
  // Comes after BuildGrid, since the overlay reads the grid's column count and row height when it
  // is made.
  for (QTableWidget* G : {AzimuthGrid, ElevationGrid}) new TFrozenAngleColumn(G);

  _3DDirectivity = new T_3DDirectivity(this);
  _3DDirectivity->setMinimumSize(300, 180);
  // Lets this form's eventFilter take the mouse wheel over the balloon for zooming.
  _3DDirectivity->installEventFilter(this);

  // ---- the command groups ----
  auto* Commands = new QWidget(this);
  auto* CommandColumn = new QVBoxLayout(Commands);
  // Compact, so that the editor fits on a screen of 800 pixels' height.
  CommandColumn->setContentsMargins(0, 0, 0, 0);
  CommandColumn->setSpacing(2);
  // Makes a button whose click goes through Command. Refresh false, as the flip buttons pass,
  // redraws the grids and charts only, on the scale they have.
  auto AddButton = [this](QLayout* L, QWidget* Owner, const QString& Text, const std::function<void()>& Change,
                          bool Refresh = true) {
    auto* B = new QPushButton(Text, Owner);
    connect(B, &QPushButton::clicked, this, [this, Change, Refresh] { Command(Change, Refresh); });
    L->addWidget(B);
    return B;
  };
  auto* Mirror = new QGroupBox(QStringLiteral("Mirror plot"), Commands);
  auto* MirrorGrid = new QGridLayout(Mirror);
  const std::vector<std::pair<QString, std::function<void()>>> Mirrors{
      {QStringLiteral("Front -> Back"), [this] { Model.FrontToBack(); }},
      {QStringLiteral("Back->Front"), [this] { Model.BackToFront(); }},
      {QStringLiteral("Top -> Bottom"), [this] { Model.TopToBottom(); }},
      {QStringLiteral("Bottom->Top"), [this] { Model.BottomToTop(); }},
      {QStringLiteral("Left->Right"), [this] { Model.LeftToRight(); }},
      {QStringLiteral("Right->Left"), [this] { Model.RightToLeft(); }},
      {QStringLiteral("Top -> Left"), [this] { Model.TopToLeft(); }},
      {QStringLiteral("Revolve ! Left"), [this] { Model.RevolveLeft(); }}};
  for (size_t I = 0; I < Mirrors.size(); ++I) {
    // AddButton adds through the plain QLayout interface, which takes no row or column, so each
    // button gets a small layout of its own that can be placed in the grid. Button 5 lands in row
    // 1, column 1.
    auto* Row = new QHBoxLayout;
    AddButton(Row, Mirror, Mirrors[I].first, Mirrors[I].second);
    MirrorGrid->addLayout(Row, static_cast<int>(I / 4), static_cast<int>(I % 4));
  }
  CommandColumn->addWidget(Mirror);

  auto* Flip = new QGroupBox(QStringLiteral("Flip plots"), Commands);
  auto* FlipRow = new QHBoxLayout(Flip);
  AddButton(FlipRow, Flip, QStringLiteral("Left/Right"), [this] { Model.FlipLeftRight(); }, false);
  AddButton(FlipRow, Flip, QStringLiteral("Up/Down"), [this] { Model.FlipUpDown(); }, false);
  AddButton(FlipRow, Flip, QStringLiteral("Front/Back"), [this] { Model.FlipFrontBack(); }, false);
  CommandColumn->addWidget(Flip);

  auto* Copy = new QGroupBox(QStringLiteral("Copy"), Commands);
  auto* CopyRow = new QHBoxLayout(Copy);
  DestBandComboBox = new QComboBox(Copy);
  // This entry has to stay first: the combo index goes to CopyBand as it is, so 0 means all bands
  // and 1 to 8 are the band numbers.
  DestBandComboBox->addItem(QStringLiteral("All bands"));
  for (int F : std::span(OctaveBandFrequencies + 1, 8)) DestBandComboBox->addItem(QString::number(F));
  AddButton(CopyRow, Copy, QStringLiteral("Copy selected frequency band"),
            [this] { Model.CopyBand(CurrentBand(), DestBandComboBox->currentIndex()); });
  CopyRow->addWidget(new QLabel(QStringLiteral("Dest. band"), Copy));
  CopyRow->addWidget(DestBandComboBox);
  CommandColumn->addWidget(Copy);

  auto* Display = new QGroupBox(QStringLiteral("Bands to display in directivity roses"), Commands);
  auto* DisplayGrid = new QGridLayout(Display);
  SelectedBandRadio = new QRadioButton(QStringLiteral("Selected band"), Display);
  ActiveBandsRadio = new QRadioButton(QStringLiteral("Active bands"), Display);
  SelectedBandRadio->setChecked(true);
  auto* AllBands = new QPushButton(QStringLiteral("Activate all bands"), Display);
  MaxRangeSpinEdit = new QSpinBox(Display);
  MaxRangeSpinEdit->setRange(10, 100);
  MaxRangeSpinEdit->setValue(20);
  AutoScaleCheckBox = new QCheckBox(QStringLiteral("Auto scale selected band only"), Display);
  DisplayGrid->addWidget(SelectedBandRadio, 0, 0);
  DisplayGrid->addWidget(ActiveBandsRadio, 0, 1);
  DisplayGrid->addWidget(AllBands, 1, 0);
  DisplayGrid->addWidget(AutoScaleCheckBox, 1, 1);
  DisplayGrid->addWidget(new QLabel(QStringLiteral("Maximum dynamic range"), Display), 2, 0);
  DisplayGrid->addWidget(MaxRangeSpinEdit, 2, 1);
  CommandColumn->addWidget(Display);
  // The two radio buttons exclude each other, so this one toggles whichever of them is clicked,
  // and one connection serves both.
  connect(SelectedBandRadio, &QRadioButton::toggled, this, [this] { ShowBands(); });
  connect(AllBands, &QPushButton::clicked, this, [this] {
    for (TPolarRoseChart* C : {AzimuthChart, ElevationChart})
      for (int S = 0; S < 8; ++S) C->Series(S).Active = true;
    RefreshScalesAndBalloon();
  });
  connect(MaxRangeSpinEdit, &QSpinBox::valueChanged, this, [this](int Range) {
    // The balloon gets the chosen range plus 10, the same span that RefreshScalesAndBalloon gives
    // the charts, so 20 shows 30 below the top. The constructor repeats the sum for the starting
    // value, and all three places must agree.
    _3DDirectivity->SetMaxRange(static_cast<float>(Range + 10));
    RefreshScalesAndBalloon();
  });
  // Goes through the legend handler, which besides rescaling gives the elevation chart the azimuth
  // chart's active bands and makes the highest of them current.
  connect(AutoScaleCheckBox, &QCheckBox::clicked, this, [this] { LegendClicked(AzimuthChart); });

  auto* Calibration = new QGroupBox(QStringLiteral("Apply calibration"), Commands);
  auto* CalGrid = new QGridLayout(Calibration);
  // Two rows of four bands keep the group as narrow as the other command groups.
  for (int Block = 0; Block < 2; ++Block) {
    CalGrid->addWidget(new QLabel(QStringLiteral("Freqency"), Calibration), 2 * Block, 0);
    CalGrid->addWidget(new QLabel(QStringLiteral("Spectrum"), Calibration), 2 * Block + 1, 0);
  }
  for (size_t B = 0; B < 8; ++B) {
    auto* Label = new QLabel(QString::number(OctaveBandFrequencies[B + 1]), Calibration);
    Label->setStyleSheet(QStringLiteral("color: blue"));
    Label->setAlignment(Qt::AlignCenter);
    auto* Spin = new QDoubleSpinBox(Calibration);
    Spin->setDecimals(2);
    Spin->setRange(-999, 999);
    Spin->setMaximumWidth(70);
    EqualizationAdvSpinEdit[B] = Spin;
    // Each block of four bands takes two rows, labels above spin boxes, and column 0 holds the
    // captions. B = 5 gives Row 2 and Column 2, with its spin box in row 3.
    const int Row = 2 * static_cast<int>(B / 4), Column = static_cast<int>(B % 4) + 1;
    CalGrid->addWidget(Label, Row, Column);
    CalGrid->addWidget(Spin, Row + 1, Column);
  }
  auto* CalRow = new QHBoxLayout;
  auto* CalibrateRow = new QHBoxLayout;
  auto* DistanceRow = new QHBoxLayout;
  VerticalCheckBox = new QCheckBox(QStringLiteral("Vertical axis"), Calibration);
  NaturalCheckBox = new QCheckBox(QStringLiteral("Natural source"), Calibration);
  RefDistanceSpinEdit = new QDoubleSpinBox(Calibration);
  RefDistanceSpinEdit->setRange(0.1, 100);
  RefDistanceSpinEdit->setDecimals(1);
  RefDistanceSpinEdit->setValue(1.0);
  CalRow->addWidget(VerticalCheckBox);
  CalRow->addWidget(NaturalCheckBox);
  CalRow->addStretch();
  // Reads the spin boxes at the moment of the click. The result counts bands from 1, and element 0
  // stays zero.
  auto Levels = [this] {
    TSFreqArr V{};
    for (int B = 1; B <= 8; ++B) V[B] = static_cast<float>(EqualizationAdvSpinEdit[static_cast<size_t>(B - 1)]->value());
    return V;
  };
  AddButton(CalibrateRow, Calibration, QStringLiteral("...as Total Power"), [this, Levels] {
    Model.CalibrateTotalPower(Levels(), VerticalCheckBox->isChecked(), NaturalCheckBox->isChecked());
  });
  AddButton(CalibrateRow, Calibration, QStringLiteral("...as On-axis sensitiviy/Axial SPL"),
            [this, Levels] { Model.CalibrateOnAxis(Levels(), RefDistanceSpinEdit->value()); });
  DistanceRow->addStretch();
  DistanceRow->addWidget(new QLabel(QStringLiteral("ref.  "), Calibration));
  DistanceRow->addWidget(RefDistanceSpinEdit);
  DistanceRow->addWidget(new QLabel(QStringLiteral("metres"), Calibration));
  auto* Create = new QPushButton(QStringLiteral("Create file"), Calibration);
  connect(Create, &QPushButton::clicked, this, [this] { CreateFileClick(); });
  CalRow->addWidget(Create);
  CalGrid->addLayout(CalibrateRow, 4, 0, 1, 5);
  CalGrid->addLayout(DistanceRow, 5, 0, 1, 5);
  CalGrid->addLayout(CalRow, 6, 0, 1, 5);
  CommandColumn->addWidget(Calibration);
  CommandColumn->addStretch();
  // Uses clicked and not toggled, so that LoadDirectivity can set the boxes without a refresh for
  // each; it refreshes once itself.
  for (QCheckBox* C : {VerticalCheckBox, NaturalCheckBox})
    connect(C, &QCheckBox::clicked, this, [this] { RefreshScalesAndBalloon(); });

  // ---- layout: the two cuts (chart and grid) above each other, the balloon and the commands right ----
  auto* Cuts = new TCutsPanel(this);
  Cuts->Upper = new TCutPanel(AzimuthChart, AzimuthGrid, Cuts);
  Cuts->Lower = new TCutPanel(ElevationChart, ElevationGrid, Cuts);
  auto* Main = new QHBoxLayout(this);
  auto* RightColumn = new QVBoxLayout;
  RightColumn->addWidget(_3DDirectivity, 1);
  RightColumn->addWidget(Commands);
  Main->addWidget(Cuts, 1);
  Main->addLayout(RightColumn, 0);

  for (QTableWidget* G : {AzimuthGrid, ElevationGrid}) {
    connect(G, &QTableWidget::itemChanged, this,
            [this, G](QTableWidgetItem* Item) { CellChanged(Item, G == ElevationGrid); });
    connect(G, &QTableWidget::currentCellChanged, this,
            [this, G](int, int Column) { CurrentColumnChanged(G, Column); });
    connect(G, &QTableWidget::cellClicked, this, [G](int Row, int Column) {
      if (Column == 0) G->selectRow(Row);
    });
  }
  RefreshGrids();
  // FUpdating keeps these first cell choices away from CurrentColumnChanged, so they do not set
  // FBand. ShowBands below activates FBand, which therefore has to hold 5 already for the charts
  // to agree with the grids and the balloon.
  FUpdating = true;
  AzimuthGrid->setCurrentCell(0, ColumnOfBand(5));
  ElevationGrid->setCurrentCell(0, ColumnOfBand(5));
  FUpdating = false;
  _3DDirectivity->SetCurrentBand(5);
  _3DDirectivity->SetMaxRange(static_cast<float>(MaxRangeSpinEdit->value() + 10));
  ShowBands();
  resize(1560, 900);
}

TPolarPlotsForm::~TPolarPlotsForm() = default;

QPushButton* TPolarPlotsForm::Button(const QString& Text) const {
  // Searches all descendants and returns the first whose caption matches exactly, or null, so
  // changing a caption breaks callers that look it up.
  for (QPushButton* B : findChildren<QPushButton*>())
    if (B->text() == Text) return B;
  return nullptr;
}

void TPolarPlotsForm::BuildGrid(QTableWidget* Grid, bool Elevation) {
  Grid->setColumnCount(17);
  // Azimuth rows run from 0 to 350 degrees. The elevation grid leaves out 0, which is edited in
  // the azimuth grid, so its row R stands for point R + 1: row 0 is 10 degrees and row 17 is 180.
  // Each use of an elevation row has to make this shift.
  Grid->setRowCount(Elevation ? 35 : 36);
  QStringList Headers{Elevation ? QStringLiteral("Elevation angle") : QStringLiteral("Azimuth angle")};
  for (int F : std::span(OctaveBandFrequencies + 1, 8)) Headers << QString::number(F) + QStringLiteral(" Hz") << QStringLiteral("Fixed");
  Grid->setHorizontalHeaderLabels(Headers);
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Grid->setItemDelegate(new TCentredCheckDelegate(Grid));  // "Fixed" boxes in the middle of their cells
  Grid->verticalHeader()->setDefaultSectionSize(20);
  for (int R = 0; R < Grid->rowCount(); ++R) {
    const int K = Elevation ? R + 1 : R;
    auto* Angle = new QTableWidgetItem(QString::number(10 * K));
    Angle->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    Grid->setItem(R, 0, Angle);
    for (int B = 1; B <= 8; ++B) {
      const QColor Back = BandColour(B), Text = TextColourOn(Back);
      auto* Value = new QTableWidgetItem;
      Value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      auto* Fixed = new QTableWidgetItem;
      // The back of the elevation cut is fixed with the azimuth cut's back.
      Fixed->setFlags(Elevation && K == 18 ? Qt::ItemIsSelectable
                                           : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      for (QTableWidgetItem* I : {Value, Fixed}) {
        I->setBackground(Back);
        I->setForeground(Text);
      }
      Grid->setItem(R, ColumnOfBand(B), Value);
      Grid->setItem(R, ColumnOfBand(B) + 1, Fixed);
    }
  }
}

void TPolarPlotsForm::RefreshGrids() {
  // The earlier state is put back at the end instead of false, so that a caller that has set
  // FUpdating itself keeps its guard.
  const bool Was = FUpdating;
  FUpdating = true;
  for (QTableWidget* G : {AzimuthGrid, ElevationGrid}) {
    const bool Elevation = G == ElevationGrid;
    // Filling the azimuth grid alone sets 36 x 16 = 576 cells, and each change would otherwise
    // reach CellChanged and be written back to Model, rounded to the two decimals shown.
    G->blockSignals(true);
    for (int R = 0; R < G->rowCount(); ++R) {
      const int K = Elevation ? R + 1 : R;
      for (int B = 1; B <= 8; ++B) {
        const double V = Elevation ? Model.Elevation(K, B) : Model.Azimuth(K, B);
        const bool F = Elevation ? Model.ElevationFixed(K, B) : Model.AzimuthFixed(K, B);
        G->item(R, ColumnOfBand(B))->setText(QString::asprintf("%.2f", V));
        G->item(R, ColumnOfBand(B) + 1)->setCheckState(F ? Qt::Checked : Qt::Unchecked);
      }
    }
    G->blockSignals(false);
    G->viewport()->update();
  }
  FUpdating = Was;
}

void TPolarPlotsForm::RefreshCharts() {
  for (TPolarRoseChart* C : {AzimuthChart, ElevationChart}) {
    const bool Elevation = C == ElevationChart;
    for (int B = 1; B <= 8; ++B) {
      TPolarSeries& S = C->Series(B - 1);
      S.Points.resize(PolarCutPoints);
      // Here K is the point number for both cuts, without the elevation grid's row shift, so the
      // elevation curve includes its point at 0 degrees.
      for (int K = 0; K < PolarCutPoints; ++K) {
        S.Points[static_cast<size_t>(K)].Angle = 10.0 * K;
        S.Points[static_cast<size_t>(K)].Radius = Elevation ? Model.Elevation(K, B) : Model.Azimuth(K, B);
      }
    }
    C->update();
  }
}

void TPolarPlotsForm::RefreshScalesAndBalloon() {
  std::array<bool, 9> Counted{};
  // With auto scale off, every band counts towards the top level; with it on, only those active in
  // the azimuth chart. The azimuth flags therefore have to be right before this is called. Element
  // 0 is unused.
  for (int B = 1; B <= 8; ++B)
    Counted[static_cast<size_t>(B)] = !AutoScaleCheckBox->isChecked() || AzimuthChart->Series(B - 1).Active;
  const double Top = Model.LargestLevel(Counted);
  // A top at or below -1e19 is taken as no level to scale by, and the charts keep their earlier
  // range. Otherwise a top of 95 with a range of 20 gives 65 to 95, the same for both charts so
  // that they can be compared.
  if (Top > -1e19) {
    const double Bottom = Top - MaxRangeSpinEdit->value() - 10;
    AzimuthChart->SetRadiusRange(Bottom, Top);
    ElevationChart->SetRadiusRange(Bottom, Top);
  }
  RefreshCharts();
  _3DDirectivity->LoadDirectivityData(
      Model.BuildDirectivityData(VerticalCheckBox->isChecked(), NaturalCheckBox->isChecked()));
}

void TPolarPlotsForm::Command(const std::function<void()>& Change, bool Refresh) {
  // A value being typed counts before the command acts.
  if (QWidget* Focus = focusWidget()) {
    // Losing the focus makes an open cell editor hand over its text, which reaches Model through
    // CellChanged before Change runs. Without this, a command would work on the old value and the
    // refresh after it would show that one.
    Focus->clearFocus();
    Focus->setFocus();
  }
  Change();
  RefreshGrids();
  if (Refresh) RefreshScalesAndBalloon();
  else RefreshCharts();
}

void TPolarPlotsForm::CellChanged(QTableWidgetItem* Item, bool Elevation) {
  // Leaves out changes made by the form itself and the angle column, which belongs to no band.
  if (FUpdating || !Item || Item->column() == 0) return;
  const int Column = Item->column(), B = BandOfColumn(Column);
  const int K = Elevation ? Item->row() + 1 : Item->row();
  if (Column % 2 == 1) {
    bool Ok = false;
    // A decimal comma is accepted like a point, so 3,5 is read as 3.5. Text that is no number, an
    // empty cell included, leaves Model alone and the refresh puts the old value back.
    const double V = Item->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&Ok);
    if (!Ok) {
      RefreshGrids();
      return;
    }
    if (Elevation) Model.SetElevationValue(K, B, V);
    else Model.SetAzimuthValue(K, B, V);
  } else {
    const bool Fixed = Item->checkState() == Qt::Checked;
    if (Elevation) Model.SetElevationFixed(K, B, Fixed);
    else Model.SetAzimuthFixed(K, B, Fixed);
  }
  // Everything is read from Model again, not just this cell, so that other points changed along
  // with it show too, and the typed text takes the two-decimal form.
  RefreshGrids();
  RefreshScalesAndBalloon();
}

int TPolarPlotsForm::CurrentBand() const { return FBand; }

void TPolarPlotsForm::SetCurrentBand(int B) {
  // Only moves the azimuth grid's current cell; the signal from that does the actual change of
  // band. The row is kept, or becomes 0 when there is no current cell and currentRow gives -1. B
  // must be 1 to 8.
  AzimuthGrid->setCurrentCell(std::max(0, AzimuthGrid->currentRow()), ColumnOfBand(B));
}

void TPolarPlotsForm::CurrentColumnChanged(QTableWidget* From, int Column) {
  if (FUpdating || Column <= 0) return;
  QTableWidget* Other = From == AzimuthGrid ? ElevationGrid : AzimuthGrid;
  // Moving the other grid's cell sends the same signal back here, and the flag stops that echo.
  FUpdating = true;
  Other->setCurrentCell(std::max(0, Other->currentRow()), Column);
  FUpdating = false;
  const int New = BandOfColumn(Column), Old = FBand;
  // Going between a band's value and Fixed columns, such as 9 and 10, changes no band and needs no
  // redraw.
  if (New == Old) return;
  FBand = New;
  _3DDirectivity->SetCurrentBand(New);
  for (TPolarRoseChart* C : {AzimuthChart, ElevationChart}) {
    // In active-bands mode, moving to a band already shown leaves the rest as they are, while
    // moving to a hidden one puts it in place of the old. With 3 and 5 shown and 5 current, going
    // to 3 keeps both, but going to 7 shows 3 and 7.
    const bool WasActive = C->Series(New - 1).Active;
    if (SelectedBandRadio->isChecked())
      for (int S = 0; S < 8; ++S) C->Series(S).Active = false;
    else if (!WasActive)
      C->Series(Old - 1).Active = false;
    C->Series(New - 1).Active = true;
  }
  RefreshScalesAndBalloon();
}

void TPolarPlotsForm::ShowBands() {
  for (TPolarRoseChart* C : {AzimuthChart, ElevationChart}) {
    C->LegendRadio = SelectedBandRadio->isChecked();
    // Selected-band mode clears all series first, so that only FBand shows. Active-bands mode
    // keeps what is shown and just makes sure FBand is among it.
    if (SelectedBandRadio->isChecked())
      for (int S = 0; S < 8; ++S) C->Series(S).Active = false;
    C->Series(FBand - 1).Active = true;
  }
  RefreshScalesAndBalloon();
}

void TPolarPlotsForm::LegendClicked(TPolarRoseChart* Chart) {
  if (Chart == AzimuthChart) RefreshScalesAndBalloon();
  TPolarRoseChart* Other = Chart == AzimuthChart ? ElevationChart : AzimuthChart;
  int Highest = 0;
  for (int S = 0; S < 8; ++S) {
    // The flags are copied before the band changes, because CurrentColumnChanged looks at each
    // chart's own flags; a band still hidden in the other chart would push the old band out there.
    Other->Series(S).Active = Chart->Series(S).Active;
    if (Chart->Series(S).Active) Highest = S + 1;
  }
  // With bands 2 and 6 active, 6 becomes current. When none is active Highest stays 0 and the
  // current band is kept.
  if (Highest > 0 && Highest != FBand) SetCurrentBand(Highest);
  // Needed after the copying: the scale is taken from the azimuth chart's flags, which a click in
  // the elevation legend changes only in the loop above.
  RefreshScalesAndBalloon();
}

void TPolarPlotsForm::PointClicked(bool Elevation, int Point) {
  // The elevation grid has no row for 0 degrees, so the user is sent to the azimuth grid's first
  // row. Other elevation points are one row up, point 18 at row 17. The cell chosen is in the
  // current band, whichever curve was clicked.
  if (Elevation && Point == 0) {
    SignalBeep("Edit this point in Azimuth chart!");
    AzimuthGrid->setCurrentCell(0, ColumnOfBand(FBand));
    return;
  }
  if (Elevation) ElevationGrid->setCurrentCell(Point - 1, ColumnOfBand(FBand));
  else AzimuthGrid->setCurrentCell(Point, ColumnOfBand(FBand));
}

bool TPolarPlotsForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == _3DDirectivity && Event->type() == QEvent::Wheel) {
    _3DDirectivity->ChangeView(static_cast<QWheelEvent*>(Event)->angleDelta().y() > 0 ? cv_D_ZoomIn
                                                                                     : cv_D_ZoomOut);
    // Returning true ends the event here, so the balloon's own wheel handling does not see it.
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

bool TPolarPlotsForm::LoadDirectivity(const std::string& DirFilename) {
  // A missing file gives false without a message, while one that cannot be read shows its error.
  // In both cases the model, the title and the boxes stay as they were.
  if (!platform::FileExistsCI(DirFilename)) return false;
  TDirectionalSourceData Data{};
  std::string Error;
  if (!ReadDirectionalSourceFile(DirFilename, Data, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  setWindowTitle(QStringLiteral("Directivity polar plot editor - ") +
                 QString::fromStdString(ShortenPath(DirFilename, 60)));
  Model.LoadRecord(Data);
  // The boxes are set before the refresh because the balloon data is built from their state.
  VerticalCheckBox->setChecked(Data.Header.IsVertical);
  NaturalCheckBox->setChecked(Data.Header.IsNatural);
  RefreshGrids();
  RefreshScalesAndBalloon();
  return true;
}

void TPolarPlotsForm::CreateFileClick() {
  std::string Name;
  // When ChooseSaveName is set it supplies the name in place of the dialog. An empty name, from
  // either, means nothing is written.
  if (ChooseSaveName) {
    Name = ChooseSaveName();
  } else {
    QFileDialog Dialog(this, QStringLiteral("Save directivity file as"),
                       QString::fromStdString(SetupStrings.DirectivityDirectory),
                       QStringLiteral("Directivity files for TELVO (*.SO8 *.so8 *.So8)"));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setDefaultSuffix(QStringLiteral("SO8"));
    // Our own question asks before a file is overwritten.
    Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
      Name = Dialog.selectedFiles().first().toStdString();
  }
  if (!Name.empty()) CreateFileAs(Name);
}

bool TPolarPlotsForm::CreateFileAs(std::string FileName) {
  if (!ConfirmSo8OutputName(FileName, SetupStrings.DirectivityDirectory,
                            "Specified output file already exists - overwrite ?"))
    return false;
  std::string Error;
  if (!WriteDirectionalSourceFile(
          FileName, Model.FileRecord(VerticalCheckBox->isChecked(), NaturalCheckBox->isChecked()), Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  // The balloon gets this form's parent and not the form itself, which is deleted on closing and
  // would take a child window with it.
  ShowDirectivityBalloon(FileName, parentWidget());
  // Has to be set before close, or closeEvent would ask whether to save what has just been
  // written.
  DirectivityIsDone = true;
  // When the save was started from closeEvent, IsClosing is already set and that event finishes
  // the closing, so close is not called a second time.
  if (!IsClosing) close();
  return true;
}

void TPolarPlotsForm::closeEvent(QCloseEvent* Event) {
  if (!IsClosing) {
    // Set before the question, so that a further close event arriving meanwhile does not ask again
    // and CreateFileAs knows the form is already closing. The event is accepted whatever the
    // answer.
    IsClosing = true;
    if (!DirectivityIsDone &&
        ShowMessageDlg("Save directivity plot before closing plot editor?", TMsgDlgType::mtConfirmation,
                       mbYesNo) == mrYes)
      CreateFileClick();
  }
  Event->accept();
}

}  // namespace telvo
