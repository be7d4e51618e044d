/*
 * Runs the wall-construction editor: the user stacks layers on a backing in a grid, and each
 * accepted edit goes into the TWallConstruction, then to the labels, pictures and graph. Grid rows
 * are counted from 1 with the backing in row 1, so layer i stands in row i + 2 and UserLayerIndex
 * is the selected row minus 2. The delegate hands cell edits to the Change methods, while an edit
 * frame signals and UpdateLayer rebuilds the selected layer from frame and grid. NLayers,
 * UserLayerIndex, DisplayedLayerIndex, the grid rows and the layer combo box must change together.
 * A formula can refill everything or be exported with the absorption data.
 */
#include "materials/walls/ui/MaterialCalculatorForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <stdexcept>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "core/ui/QzrSpinEdit.h"
#include "materials/walls/FluidLayers.h"
#include "materials/walls/LumpedLayers.h"
#include "materials/walls/ui/CalculatorWidgets.h"
#include "materials/walls/ui/LayerEditFrames.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

void Warn(const char* Text) { ShowMessageDlg(Text, TMsgDlgType::mtWarning, mbOK); }

// Column numbers count from 0 as in the widget, while the row arguments of Cell, SetCell, FillRow
// and SelectRow count from 1.
constexpr int ColNum = 0, ColName = 1, ColType = 2, ColThickness = 3;
constexpr const char* MsgNotFirst = "This layer type cannot be placed first in the construction";
constexpr const char* MsgSecondNotFirst = "The second layer cannot be first in the construction";

// The lumped types may not lie directly on a rigid backing.
bool FrontRestricted(TLayerType T) {
  // Decides from the type alone, because a type change has to be judged before the new layer
  // object exists. For a layer that is already in the construction, IsLumped looks at the object
  // instead.
  return T == ltStiffMembrane || T == ltAdvancedMembrane || T == ltPorousFacing || T == ltLongSlotPlate ||
         T == ltSimplePerforated || T == ltMembrane || T == ltPerforatedPlateMaa;
}

// The position in LayerTypeNames is the layer type's number, so the result can be cast to
// TLayerType once it is known not to be -1, the answer for an unknown name.
int TypeOfName(const QString& Name) {
  for (int t = 0; t < LayerTypeCount; ++t)
    if (Name == LayerTypeNames[t]) return t;
  return -1;
}

// The thickness editor: two decimals with the program's separator; the wheel makes page steps.
class TThicknessEditor : public QDoubleSpinBox {
 public:
  explicit TThicknessEditor(QWidget* Parent) : QDoubleSpinBox(Parent) {
    // The spin box writes its decimals with the locale's separator, and the text it shows is later
    // put into the cell unchanged. The German locale stands here only for its decimal comma.
    setLocale(DecimalSeparator() == ',' ? QLocale(QLocale::German) : QLocale::c());
    // Without this a thousand could be written with a separator inside the number, and that text
    // would end up in the thickness cell, which is parsed again on each rebuild.
    setGroupSeparatorShown(false);
    setDecimals(2);
    // Millimetres, so the editor accepts up to 10 m and no negative thickness.
    setRange(0, 10000);
    setSingleStep(1.0);
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void wheelEvent(QWheelEvent* Event) override {
    const int Delta = Event->angleDelta().y();
    // One wheel event moves the value by 10 mm whatever the size of its delta, while the arrows
    // move it by the single step of 1 mm. The spin box itself keeps the result within its range.
    if (Delta != 0) setValue(value() + (Delta > 0 ? 10.0 : -10.0));
    // Accepting the event, even one without vertical movement, keeps it from scrolling the grid or
    // the surrounding scroll box.
    Event->accept();
  }
};

// The grid's editors: names as typed, types from the row's list, thickness in a spin editor.
// The window answers each edit and writes the cell itself.
class TLayerGridDelegate : public QStyledItemDelegate {
 public:
  // The form is the delegate's parent and so deletes it; the grid does not take ownership of an
  // item delegate.
  TLayerGridDelegate(TMaterialCalculatorForm* Form) : QStyledItemDelegate(Form), FForm(Form) {}

  // The model's row counts from 0, hence the + 1. Returning null for the number column means that
  // no editor opens there.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const override {
    const int Row = Index.row() + 1;
    switch (Index.column()) {
      case ColName: {
        auto* E = new QLineEdit(Parent);
        // textEdited fires for the user's typing but not for setText, so filling the editor in
        // setEditorData does not rename the layer or end its automatic name. The layer index Row -
        // 2 is fixed when the editor opens.
        QObject::connect(E, &QLineEdit::textEdited, FForm,
                         [F = FForm, Row](const QString& T) { F->ChangeLayerName(Row - 2, T); });
        return E;
      }
      case ColType: {
        auto* C = new QComboBox(Parent);
        C->addItems(FForm->TypeItems(Row));
        return C;
      }
      case ColThickness:
        return new TThicknessEditor(Parent);
      default:
        return nullptr;
    }
  }

  // The three editor classes are told apart by cast, so a new kind of editor needs a branch here
  // and in setModelData. A thickness text that is no number opens as 0.
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    const QString Text = Index.data().toString();
    if (auto* C = qobject_cast<QComboBox*>(Editor))
      C->setCurrentText(Text);
    else if (auto* S = qobject_cast<QDoubleSpinBox*>(Editor))
      S->setValue(ReadCalculatorNumber(Text.toStdString()).value_or(0));
    else if (auto* E = qobject_cast<QLineEdit*>(Editor))
      E->setText(Text);
  }

  // Nothing is written to the model here. The form may refuse a change and put the old text back,
  // so it must be the one that sets the cell.
  void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override {
    const int Row = Index.row() + 1;
    if (auto* C = qobject_cast<QComboBox*>(Editor)) {
      // Row 1 is the backing, which is no layer: the same combo box editor therefore leads to
      // ChangeBacking here and to ChangeLayerType for the rows below.
      if (Row == 1)
        FForm->ChangeBacking(C->currentText());
      else
        FForm->ChangeLayerType(Row - 2, C->currentText());
    } else if (auto* S = qobject_cast<QDoubleSpinBox*>(Editor)) {
      FForm->ChangeLayerThickness(Row - 2, S->cleanText());
    }
    // Names are taken as they are typed.
  }

 private:
  TMaterialCalculatorForm* FForm;
};

}  // namespace

// ---- Creation ----

TMaterialCalculatorForm::TMaterialCalculatorForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("MaterialCalculatorForm");
  FSelettedGraph = sgMain;
  TImpCalcParameters& G = ImpCalcParameters();
  // Comes first because the rest of the constructor reads its start values from the controls, such
  // as the panel size, the angle and the logarithmic scale.
  BuildControls();
  ExportMaterialButton->setEnabled(false);
  // Rounding outwards keeps the whole frequency vector within the limits: a last frequency of
  // 8000.4 would give a maximum of 8001.
  MaxFreqAdvSpinEdit->SetMaxValue(std::ceil(G.FrequencyVector.back()));
  MaxFreqAdvSpinEdit->SetMinValue(std::floor(G.FrequencyVector.front()));
  MaxFreqAdvSpinEdit->SetValue(MaxFreqAdvSpinEdit->MaxValue());
  MaxFreq = MaxFreqAdvSpinEdit->Value();
  AirLayerWarningLabel->clear();

  WallConstruction = std::make_unique<TWallConstruction>();
  WallConstruction->IsInfinite = !FinitePanelCheckBox->isChecked();
  WallConstruction->SetPanelWidth(WidthAdvSpinEdit->Value());
  WallConstruction->SetPanelLength(LengthAdvSpinEdit->Value());
  // The angle lies in the shared calculation parameters and not in the construction, so it has to
  // be set before the radiation impedance is calculated.
  G.SetIncidenceAngleDeg(IncidenceAngleAdvSpinEdit->Value());
  WallConstruction->CalculateRadiationImpedance();
  UpdateTotalThicknessLabel();
  UpdateAreaLabel();

  // The frames are created once and reused for all layers of their type. They sit in the same
  // layout and are hidden, and later the one of the selected layer is shown.
  Frames = CreateLayerEditFrames(LayerPropertiesGroupBox);
  for (TLayerEditFrame* F : Frames) {
    LayerPropertiesGroupBox->layout()->addWidget(F);
    F->hide();
    // Direct: the layer is rebuilt before the frame's handler returns.
    connect(F, &TLayerEditFrame::LayerFrameChanged, this,
            [this] {
              // With the backing selected the index is -1 and there is no layer to rebuild.
              if (UserLayerIndex >= 0) UpdateLayer();
            },
            Qt::DirectConnection);
  }
  DisplayedLayerIndex = 0;
  DisplayedGraphType = gtEmpty;

  // The grid has one row more than there are layers, and this is the backing's row. It is there
  // even when the construction is empty.
  LayerListAdvStringGrid->setRowCount(1);
  SetCell(1, ColNum, "0");
  SetCell(1, ColName, "Backing");
  SetCell(1, ColType, BackingNames[WallConstruction->Backing()]);
  SetCell(1, ColThickness, "");
  RefreshSelection();
  // The check box was set before its signal was connected, so the handler that copies it into
  // LogScale has not run yet.
  LogScale = LogScaleCheckBox->isChecked();
  GraphSelectChange();
  NyquistChange();
}

TMaterialCalculatorForm::~TMaterialCalculatorForm() = default;

// The size at which the content fits without scrolling: the larger of the two hints, the frame on
// both sides and room for a vertical scroll bar, so that the width still suffices when that bar
// appears.
QSize TMaterialCalculatorForm::ContentSizeHint() const {
  const QSize Inner = FBase->sizeHint().expandedTo(FBase->minimumSizeHint());
  const int Frame = 2 * FScroll->frameWidth();
  return Inner + QSize(Frame + FScroll->verticalScrollBar()->sizeHint().width(), Frame);
}

// Creates the controls and connects them. WallConstruction and the edit frames do not exist yet,
// so start values that would trigger a handler using them are set before the signal concerned is
// connected.
void TMaterialCalculatorForm::BuildControls() {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* Scroll = new QScrollArea(this);
  Scroll->setObjectName("ScrollBox");
  Scroll->setWidgetResizable(true);
  Outer->addWidget(Scroll);
  auto* Base = new QWidget;
  Base->setObjectName("BasePanel");
  // Below this height the panel keeps its own and the box scrolls.
  Base->setMinimumHeight(592);
  Scroll->setWidget(Base);
  FBase = Base;
  FScroll = Scroll;
  auto* Main = new QHBoxLayout(Base);

  // Left: the layers, the panel and the selected layer's frame.
  auto* Left = new QVBoxLayout;
  Main->addLayout(Left, 0);
  LayerListAdvStringGrid = new QTableWidget(0, 4, Base);
  LayerListAdvStringGrid->setObjectName("LayerListAdvStringGrid");
  LayerListAdvStringGrid->setHorizontalHeaderLabels({"Num.", "Name", "Type", "Thickness <mm>"});
  LayerListAdvStringGrid->verticalHeader()->hide();
  LayerListAdvStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  LayerListAdvStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::SelectedClicked);
  LayerListAdvStringGrid->setItemDelegate(new TLayerGridDelegate(this));
  for (int c = 0; c < 4; ++c) LayerListAdvStringGrid->setColumnWidth(c, std::array{40, 120, 117, 109}[c]);
  // Comes to 410 pixels: 386 for the four columns and 24 to spare beside them.
  LayerListAdvStringGrid->setMinimumWidth(40 + 120 + 117 + 109 + 24);
  // The backing and a few layers stay in sight whatever the selected layer's frame needs.
  LayerListAdvStringGrid->setMinimumHeight(
      LayerListAdvStringGrid->horizontalHeader()->sizeHint().height() +
      4 * LayerListAdvStringGrid->verticalHeader()->defaultSectionSize() +
      2 * LayerListAdvStringGrid->frameWidth());
  connect(LayerListAdvStringGrid, &QTableWidget::currentCellChanged, this,
          [this](int Row, int, int PrevRow, int) {
            // A move within the same row changes nothing about the selection, and changes made by
            // the code itself are masked by FUpdatingGrid. The + 1 turns the widget's row into the
            // form's row count, so no current row (-1) arrives as 0.
            if (!FUpdatingGrid && Row != PrevRow) CurrentRowChanged(Row + 1);
          });
  Left->addWidget(LayerListAdvStringGrid, 1);

  auto* Buttons = new QGridLayout;
  Left->addLayout(Buttons);
  // Takes the command as a member function pointer, so a button is tied to its method in the same
  // line that places it in the grid.
  auto MakeButton = [&](const char* Name, const char* Caption, int R, int C, void (TMaterialCalculatorForm::*Do)()) {
    auto* B = new QPushButton(Caption, Base);
    B->setObjectName(Name);
    Buttons->addWidget(B, R, C);
    connect(B, &QPushButton::clicked, this, Do);
    return B;
  };
  AddLayerButton = MakeButton("AddLayerButton", "Add Layer", 0, 0, &TMaterialCalculatorForm::AddLayer);
  DeleteButton = MakeButton("DeleteButton", "Delete", 0, 1, &TMaterialCalculatorForm::DeleteLayer);
  DuplicateLayerButton = MakeButton("DuplicateLayerButton", "Duplicate", 0, 2, &TMaterialCalculatorForm::DuplicateLayer);
  MoveUpLayerButton = MakeButton("MoveUpLayerButton", "Move up", 1, 0, &TMaterialCalculatorForm::MoveUpLayer);
  MoveDownLayerButton = MakeButton("MoveDownLayerButton", "Move down", 1, 1, &TMaterialCalculatorForm::MoveDownLayer);
  ClearLayerListButton = MakeButton("ClearLayerListButton", "Clear", 1, 2, &TMaterialCalculatorForm::ClearLayerList);

  TotalThicknessLabel = new QLabel("Total Thickness: 0 mm", Base);
  TotalThicknessLabel->setObjectName("TotalThicknessLabel");
  Left->addWidget(TotalThicknessLabel);
  AirLayerWarningLabel = new QLabel(Base);
  AirLayerWarningLabel->setObjectName("AirLayerWarningLabel");
  AirLayerWarningLabel->setStyleSheet("color: red");
  Left->addWidget(AirLayerWarningLabel);

  auto* Panel = new QGridLayout;
  Left->addLayout(Panel);
  FinitePanelCheckBox = new QCheckBox("Finite panel", Base);
  FinitePanelCheckBox->setObjectName("FinitePanelCheckBox");
  Panel->addWidget(FinitePanelCheckBox, 0, 0);
  PanelAreaLabel = new QLabel(Base);
  PanelAreaLabel->setObjectName("PanelAreaLabel");
  Panel->addWidget(PanelAreaLabel, 0, 1);
  auto MakeSpin = [&](const char* Name, double Min, double Max, double Value, int Decimals, double Step,
                      double Page) {
    auto* S = new TQzrSpinEdit(Base);
    S->setObjectName(Name);
    S->SetPrecision(Decimals);
    S->SetMinValue(Min);
    S->SetMaxValue(Max);
    S->SetIncrement(Step);
    S->SetPageIncrement(Page);
    S->SetValue(Value);
    return S;
  };
  LengthAdvSpinEdit = MakeSpin("LengthAdvSpinEdit", 0, 1e6, 4.00, 2, 0.1, 1);
  WidthAdvSpinEdit = MakeSpin("WidthAdvSpinEdit", 0, 1e6, 3.00, 2, 0.1, 1);
  Panel->addWidget(new QLabel("Length (m)", Base), 1, 0);
  Panel->addWidget(LengthAdvSpinEdit, 1, 1);
  Panel->addWidget(new QLabel("Width (m)", Base), 2, 0);
  Panel->addWidget(WidthAdvSpinEdit, 2, 1);
  // Matches the unchecked box: the construction starts infinite and its size fields locked.
  EnablePanelSize(false);
  IncidenceAngleLabel = new QLabel("Angle of incidence (degrees)", Base);
  IncidenceAngleLabel->setObjectName("IncidenceAngleLabel");
  IncidenceAngleAdvSpinEdit = MakeSpin("IncidenceAngleAdvSpinEdit", 0, 90, 0, 1, 0.1, 1);
  Panel->addWidget(IncidenceAngleLabel, 3, 0);
  Panel->addWidget(IncidenceAngleAdvSpinEdit, 3, 1);
  // clicked comes from the user and not from setChecked, so LoadFromFormula can set the box
  // without running FinitePanelClick on a construction that already has its size.
  connect(FinitePanelCheckBox, &QCheckBox::clicked, this, [this] { FinitePanelClick(); });
  connect(LengthAdvSpinEdit, &TQzrSpinEdit::Changed, this, [this] {
    // A size changed while the field is locked does not reach the construction now.
    // FinitePanelClick reads both fields when the panel becomes finite, so the value is not lost.
    if (!LengthAdvSpinEdit->isEnabled()) return;
    WallConstruction->SetPanelLength(LengthAdvSpinEdit->Value());
    DrawSelectedGraph();
    UpdateAreaLabel();
  });
  connect(WidthAdvSpinEdit, &TQzrSpinEdit::Changed, this, [this] {
    if (!WidthAdvSpinEdit->isEnabled()) return;
    WallConstruction->SetPanelWidth(WidthAdvSpinEdit->Value());
    UpdateAreaLabel();
    DrawSelectedGraph();
  });
  connect(IncidenceAngleAdvSpinEdit, &TQzrSpinEdit::Changed, this, [this] { AngleChanged(); });

  LayerPropertiesGroupBox = new QGroupBox("Properties", Base);
  LayerPropertiesGroupBox->setObjectName("LayerPropertiesGroupBox");
  auto* FrameLayout = new QVBoxLayout(LayerPropertiesGroupBox);
  FrameLayout->setContentsMargins(2, 2, 2, 2);
  Left->addWidget(LayerPropertiesGroupBox, 1);
  ExportMaterialButton = new QPushButton("Transfer absorption data to material", Base);
  ExportMaterialButton->setObjectName("ExportMaterialButton");
  connect(ExportMaterialButton, &QPushButton::clicked, this, &TMaterialCalculatorForm::TransferMaterial);
  Left->addWidget(ExportMaterialButton);

  // Right: the graph selectors, the chart and the two pictures.
  auto* Right = new QVBoxLayout;
  Main->addLayout(Right, 1);
  auto* Selectors = new QHBoxLayout;
  Right->addLayout(Selectors);
  GraphSelectAdvComboBox = new QComboBox(Base);
  GraphSelectAdvComboBox->setObjectName("GraphSelectAdvComboBox");
  GraphSelectAdvComboBox->addItems({"Layer Properties", "Surface Impedance", "Radiation Impedance",
                                    "Reflection Factor", "Absorption Coefficient", "Random Absorption Coefficient"});
  // Selects the last entry, the random absorption coefficient, before the signal is connected
  // further down. Otherwise GraphSelectChange would run while the construction is still missing.
  GraphSelectAdvComboBox->setCurrentIndex(5);
  Selectors->addWidget(GraphSelectAdvComboBox);
  LayerDisplayLabel = new QLabel("Layer", Base);
  LayerDisplayLabel->setObjectName("LayerDisplayLabel");
  Selectors->addWidget(LayerDisplayLabel);
  LayerDisplayAdvComboBox = new QComboBox(Base);
  LayerDisplayAdvComboBox->setObjectName("LayerDisplayAdvComboBox");
  Selectors->addWidget(LayerDisplayAdvComboBox);
  LayerGraphAdvComboBox = new QComboBox(Base);
  LayerGraphAdvComboBox->setObjectName("LayerGraphAdvComboBox");
  Selectors->addWidget(LayerGraphAdvComboBox);
  for (QWidget* W : std::initializer_list<QWidget*>{LayerDisplayLabel, LayerDisplayAdvComboBox, LayerGraphAdvComboBox})
    W->hide();
  LogScaleCheckBox = new QCheckBox("Logarithmic scale", Base);
  LogScaleCheckBox->setObjectName("LogScaleCheckBox");
  LogScaleCheckBox->setChecked(true);
  Selectors->addWidget(LogScaleCheckBox);
  NyquistGraphCheckBox = new QCheckBox("Nyquist graph", Base);
  NyquistGraphCheckBox->setObjectName("NyquistGraphCheckBox");
  NyquistGraphCheckBox->hide();
  Selectors->addWidget(NyquistGraphCheckBox);
  // The zero limits are placeholders until the constructor takes the real ones from the frequency
  // vector.
  MaxFreqAdvSpinEdit = MakeSpin("MaxFreqAdvSpinEdit", 0, 0, 0, 0, 100, 1000);
  MaxFreqLabel = new QLabel("- max. freqency (Hz)", Base);
  MaxFreqLabel->setObjectName("MaxFreqLabel");
  Selectors->addWidget(MaxFreqAdvSpinEdit);
  Selectors->addWidget(MaxFreqLabel);
  Selectors->addStretch(1);
  AutoFitCheckBox = new QCheckBox("Auto fit", Base);
  AutoFitCheckBox->setObjectName("AutoFitCheckBox");
  Selectors->addWidget(AutoFitCheckBox);
  connect(GraphSelectAdvComboBox, &QComboBox::currentIndexChanged, this, [this] { GraphSelectChange(); });
  // activated fires only for a choice by the user. The commands add, remove and swap items in this
  // box without triggering it, and for that reason they have to keep DisplayedLayerIndex in step
  // themselves.
  connect(LayerDisplayAdvComboBox, &QComboBox::activated, this, [this] { LayerDisplayChange(); });
  connect(LayerGraphAdvComboBox, &QComboBox::activated, this, [this] { LayerGraphChange(); });
  connect(LogScaleCheckBox, &QCheckBox::toggled, this, [this](bool On) {
    LogScale = On;
    DrawSelectedGraph();
  });
  connect(NyquistGraphCheckBox, &QCheckBox::toggled, this, [this] { NyquistChange(); });
  connect(MaxFreqAdvSpinEdit, &TQzrSpinEdit::Changed, this, [this] {
    const double v = MaxFreqAdvSpinEdit->Value();
    // The lower limit itself is ignored, as it would leave no range to draw, and an unchanged
    // value does not cost a redraw.
    if (v > MaxFreqAdvSpinEdit->MinValue() && v != MaxFreq) {
      MaxFreq = v;
      DrawSelectedGraph();
    }
  });
  connect(AutoFitCheckBox, &QCheckBox::toggled, this, [this](bool On) {
    // Zooming and automatic fitting may have left another scale, so switching the fit off goes
    // back to the fixed start value.
    if (!On) ConstructionScale = 1000;
    RedrawCrossSection();
  });

  auto* ChartAndPictures = new QHBoxLayout;
  Right->addLayout(ChartAndPictures, 1);
  FChartView = new TCalculatorChartView(Base);
  FChartView->PaintOver = [this](QPainter& P) { PaintNyquistMarkers(P); };
  DisplayChart = FChartView->chart();
  // Wide enough that the eight band labels of the frequency axis stand whole.
  const QFontMetrics AxisFont(FChartView->font());
  // Nine label widths with 14 pixels of gap, plus eight font heights for what stands beside the
  // plot. With a label of 28 pixels and a font height of 15 this gives 9 * 42 + 120 = 498 pixels.
  FChartView->setMinimumWidth(9 * (AxisFont.horizontalAdvance(QStringLiteral("8000")) + 14) +
                              8 * AxisFont.height());
  ChartAndPictures->addWidget(FChartView, 1);
  auto* Pictures = new QVBoxLayout;
  ChartAndPictures->addLayout(Pictures);
  CrossSectionGroupBox = new QGroupBox("Cross-section", Base);
  CrossSectionGroupBox->setObjectName("CrossSectionGroupBox");
  CrossSectionImage = new TCalculatorPicture(CrossSectionGroupBox);
  CrossSectionImage->setObjectName("CrossSectionImage");
  (new QVBoxLayout(CrossSectionGroupBox))->addWidget(CrossSectionImage);
  CrossSectionGroupBox->setFixedWidth(170);
  Pictures->addWidget(CrossSectionGroupBox, 2);
  PlateGroupBox = new QGroupBox("Plate configuration", Base);
  PlateGroupBox->setObjectName("PlateGroupBox");
  PlateImage = new TCalculatorPicture(PlateGroupBox);
  PlateImage->setObjectName("PlateImage");
  (new QVBoxLayout(PlateGroupBox))->addWidget(PlateImage);
  PlateGroupBox->setFixedWidth(170);
  Pictures->addWidget(PlateGroupBox, 1);
  PlateGroupBox->hide();
  // Only the height of the click matters, since the layer is picked by its vertical position in
  // the picture.
  connect(CrossSectionImage, &TCalculatorPicture::Clicked, this, [this](QPoint P) { CrossSectionClick(P.y()); });
  connect(PlateImage, &TCalculatorPicture::Clicked, this, [this] { SetSelettedGraph(sgREsonator); });
  connect(FChartView, &TCalculatorChartView::Clicked, this, [this] { SetSelettedGraph(sgMain); });
  connect(CrossSectionImage, &TCalculatorPicture::Wheel, this, [this](int Delta) { ZoomPicture(true, Delta); });
  connect(PlateImage, &TCalculatorPicture::Wheel, this, [this](int Delta) { ZoomPicture(false, Delta); });
  connect(CrossSectionImage, &TCalculatorPicture::Resized, this, [this] { RedrawCrossSection(); });
  connect(PlateImage, &TCalculatorPicture::Resized, this, [this] { RedrawPlate(); });
  UpdateBorders();
  setWindowTitle("Material Calculator");
  resize(1180, 640);
}

// ---- The grid ----

QString TMaterialCalculatorForm::Cell(int Row, int Col) const {
  // A cell that was never filled has no item, and it reads as empty text instead of failing.
  const QTableWidgetItem* I = LayerListAdvStringGrid->item(Row - 1, Col);
  return I != nullptr ? I->text() : QString();
}

// Writes straight to the item and changes neither the selection nor the construction, so it can be
// called from within the edit handlers. The item is created on first use and then belongs to the
// grid.
void TMaterialCalculatorForm::SetCell(int Row, int Col, const QString& Text) {
  QTableWidgetItem* I = LayerListAdvStringGrid->item(Row - 1, Col);
  if (I == nullptr) {
    I = new QTableWidgetItem;
    LayerListAdvStringGrid->setItem(Row - 1, Col, I);
  }
  I->setText(Text);
  // The number column never edits; the backing row only its type.
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The flags are set again on each write, so a row that is created later gets the same editing
  // rules without a separate step.
  if (Col != ColNum && (Row > 1 || Col == ColType)) Flags |= Qt::ItemIsEditable;
  I->setFlags(Flags);
}

// Row is the grid row and Number the one shown, which is one less: layer 0 goes to row 2 with
// number 1. The caller formats the thickness, because new layers show two decimals and loaded ones
// keep more digits.
void TMaterialCalculatorForm::FillRow(int Row, int Number, const TLayer& L, const std::string& ThicknessText) {
  SetCell(Row, ColNum, QString::number(Number));
  SetCell(Row, ColName, Q(L.Name()));
  SetCell(Row, ColType, LayerTypeNames[L.LayerType()]);
  SetCell(Row, ColThickness, Q(ThicknessText));
}

// Needed after a row was inserted, removed or swapped, since the number is stored text and does
// not follow the row's position.
void TMaterialCalculatorForm::RenumberRows() {
  for (int i = 0; i < NLayers; ++i) SetCell(i + 2, ColNum, QString::number(i + 1));
}

// The names are offered in the order of their type numbers, and ChangeLayerType finds the type
// again by its name. The first layer on a rigid backing gets one choice fewer than the others.
QStringList TMaterialCalculatorForm::TypeItems(int Row) const {
  QStringList Items;
  if (Row == 1) {
    for (const char* B : BackingNames) Items << B;
    return Items;
  }
  // The types beyond these five are reached only through a formula.
  const int Count = Row == 2 && WallConstruction->Backing() == bRigid ? 4 : 5;
  for (int t = 0; t < Count; ++t) Items << LayerTypeNames[t];
  return Items;
}

void TMaterialCalculatorForm::SelectRow(int Row) {
  if (Row < 1 || Row > LayerListAdvStringGrid->rowCount()) return;
  // The guard stops currentCellChanged from calling CurrentRowChanged, which is then called once
  // by hand. This way the selection is refreshed even when the row was already current, as after a
  // deletion where another layer has moved into it.
  FUpdatingGrid = true;
  LayerListAdvStringGrid->setCurrentCell(Row - 1, ColNum);
  FUpdatingGrid = false;
  CurrentRowChanged(Row);
}

// Row 1 gives index -1, which stands for the backing and means that no layer is selected. Row 0
// means the grid has no current row, and the old selection is then kept.
void TMaterialCalculatorForm::CurrentRowChanged(int Row) {
  if (Row <= 0) return;
  UserLayerIndex = Row - 2;
  RefreshSelection();
}

// The bounds are checked before the layer is fetched, so any index may be passed and one outside
// the list is simply not lumped. The commands ask this about the layer that would end up on the
// backing.
bool TMaterialCalculatorForm::IsLumped(int Index) const {
  return Index >= 0 && Index < NLayers && dynamic_cast<TLumpedLayer*>(&WallConstruction->Layer(Index)) != nullptr;
}

// Only layer 0 touches the backing, so a type is refused just there and just on a rigid backing.
bool TMaterialCalculatorForm::BreaksPlacement(int Index, TLayerType Type) const {
  return Index == 0 && WallConstruction->Backing() == bRigid && FrontRestricted(Type);
}

// Brings highlight, buttons, frame and pictures in line with UserLayerIndex. The index and NLayers
// must be up to date before it is called, and the rows present in the grid.
void TMaterialCalculatorForm::RefreshSelection() {
  for (int r = 0; r < LayerListAdvStringGrid->rowCount(); ++r)
    for (int c = 0; c < 4; ++c)
      if (QTableWidgetItem* I = LayerListAdvStringGrid->item(r, c))
        I->setBackground(r == UserLayerIndex + 1 ? QColor(0xA6, 0xCA, 0xF0) : QColor(Qt::white));
  const bool Selected = UserLayerIndex >= 0 && UserLayerIndex < NLayers;
  DeleteButton->setEnabled(Selected);
  DuplicateLayerButton->setEnabled(Selected);
  // The first layer cannot go up, as the backing is above it, and the last one cannot go down.
  // With three layers, index 0 can only move down and index 2 only up.
  MoveUpLayerButton->setEnabled(Selected && UserLayerIndex >= 1);
  MoveDownLayerButton->setEnabled(Selected && UserLayerIndex < NLayers - 1);
  for (TLayerEditFrame* F : Frames) F->hide();
  if (Selected)
    ShowUserLayerProperties();
  else
    UserLayer = nullptr;
  RedrawCrossSection();
  RedrawPlate();
}

// The caller has checked that UserLayerIndex is a valid layer. The type and the automatic name
// flag are copied here because UpdateLayer works from these copies when it builds the next object.
void TMaterialCalculatorForm::ShowUserLayerProperties() {
  UserLayer = &WallConstruction->Layer(UserLayerIndex);
  UserLayerType = UserLayer->LayerType();
  AutoLayerName = UserLayer->AutoName();
  TLayerEditFrame* F = Frames[UserLayerType];
  LayerPropertiesGroupBox->setTitle(QString(LayerTypeNames[UserLayerType]) + " Properties");
  // Loading must not notify: otherwise merely selecting a layer would rebuild it from the fields.
  F->LoadLayer(*UserLayer);
  F->show();
}

// ---- Rebuilding the selected layer from its frame ----

void TMaterialCalculatorForm::UpdateLayer() {
  if (UserLayerIndex < 0 || UserLayerIndex >= NLayers) return;
  const int Row = UserLayerIndex + 2;
  TLayerBuildContext C;
  C.Name = Cell(Row, ColName).toStdString();
  // The cell is in millimetres and the context in metres: "12.50" becomes 0.0125. A text that is
  // no number counts as 0.
  C.Thickness = ReadCalculatorNumber(Cell(Row, ColThickness).toStdString()).value_or(0) / 1000;
  C.InputAngle = WallConstruction->ApparentAngle;
  C.PanelIsInfinite = !FinitePanelCheckBox->isChecked();
  C.PanelLength = LengthAdvSpinEdit->Value();
  C.PanelWidth = WidthAdvSpinEdit->Value();
  std::unique_ptr<TLayer> L = Frames[UserLayerType]->BuildLayer(C);
  // An automatic name depends on the new values, so it is taken from the rebuilt layer and written
  // back to the cell. A name typed by the user stays as the cell had it.
  if (AutoLayerName) {
    L->SetAutoName(true);
    SetCell(Row, ColName, Q(L->Name()));
  }
  // Copied now, because L is empty after the move in the next step.
  const QString Name = Q(L->Name());
  WallConstruction->ReplaceLayer(UserLayerIndex, std::move(L));
  // The old object has been replaced, so the pointer to it must be fetched again before anything
  // uses it.
  UserLayer = &WallConstruction->Layer(UserLayerIndex);
  LayerDisplayAdvComboBox->setItemText(UserLayerIndex, Name);
  UpdateTotalThicknessLabel();
  UpdateAirLayerWarning();
  RedrawPlate();
  GraphSelectChange();
}

// Changes the type of the selected layer. Name and thickness carry over through the grid, while
// the other values are those standing in the new type's frame and not derived from the old layer.
void TMaterialCalculatorForm::ChangeUserLayerType(TLayerType NewType) {
  const int Row = UserLayerIndex + 2;
  if (BreaksPlacement(UserLayerIndex, NewType)) {
    Warn(MsgNotFirst);
    SetCell(Row, ColType, LayerTypeNames[UserLayerType]);
    return;
  }
  // Set before UpdateLayer runs, which picks the frame to build from by this value and not by the
  // layer still in the construction.
  UserLayerType = NewType;
  const double Thickness = ReadCalculatorNumber(Cell(Row, ColThickness).toStdString()).value_or(0) / 1000;
  for (TLayerEditFrame* F : Frames) F->hide();
  TLayerEditFrame* F = Frames[NewType];
  LayerPropertiesGroupBox->setTitle(QString(LayerTypeNames[NewType]) + " Properties");
  F->show();
  // The frame was not loaded from a layer, so what it derives from its fields has to be brought up
  // to date before a layer is built from it.
  F->Refresh();
  // Plate frames do not derive the thickness from a field of their own. They get it from the grid,
  // otherwise mass and coincidence frequency would belong to the thickness last used.
  if (auto* Plate = dynamic_cast<TPlateEditFrame*>(F)) Plate->UpdateLayerThickness(Thickness);
  SetCell(Row, ColType, LayerTypeNames[NewType]);
  UpdateLayer();
}

// ---- Commands ----

void TMaterialCalculatorForm::EnableTransfer() const { ExportMaterialButton->setEnabled(HasLayers); }

// Appends a porous layer 0.1 m thick, shown as 100.00 mm, at the end of the list, which is the
// front of the construction, and selects it.
void TMaterialCalculatorForm::AddLayer() {
  auto L = std::make_unique<TPorousLayer>(WallConstruction->ApparentAngle, 15000, 0.1, "Porous Layer");
  L->SetAutoName(true);
  UserLayerType = ltPorous;
  // L is null once it has been moved into the construction, so the reference for reading name and
  // thickness is taken beforehand.
  const TLayer& Added = *L;
  WallConstruction->AddLayer(std::move(L));
  NLayers = WallConstruction->NLayers();
  HasLayers = true;
  EnableTransfer();
  UserLayerIndex = NLayers - 1;
  LayerDisplayAdvComboBox->addItem(Q(Added.Name()));
  AutoLayerName = true;
  LayerListAdvStringGrid->setRowCount(NLayers + 1);
  FillRow(NLayers + 1, NLayers, Added, FloatToStrFixed(2, Added.Thickness() * 1000));
  UpdateTotalThicknessLabel();
  SelectRow(UserLayerIndex + 2);
  UpdateAirLayerWarning();
  GraphSelectChange();
}

// The construction goes first, then the combo box, the counts and the grid, and the selection
// last, since SelectRow relies on all of them agreeing.
void TMaterialCalculatorForm::DeleteLayer() {
  const int i = UserLayerIndex;
  if (i < 0 || i >= NLayers) return;
  // Deleting the first layer puts the second on the backing, which a lumped layer may not do when
  // the backing is rigid.
  if (i == 0 && NLayers > 1 && IsLumped(1) && WallConstruction->Backing() == bRigid) {
    Warn(MsgSecondNotFirst);
    return;
  }
  // With layers 0 to 2 and layer 2 in the graph, deleting layer 0 makes the displayed index 1, and
  // deleting layer 2 itself also makes it 1, now for the new last layer.
  WallConstruction->DeleteLayer(i);
  LayerDisplayAdvComboBox->removeItem(i);
  NLayers = WallConstruction->NLayers();
  if (NLayers == 0) {
    HasLayers = false;
    LayerDisplayAdvComboBox->setCurrentIndex(0);
    DisplayedLayerIndex = 0;
  }
  // The graph keeps showing the same layer: one place lower when a layer below it went, the new
  // last one when it was the last.
  if (i < DisplayedLayerIndex)
    --DisplayedLayerIndex;
  else if (DisplayedLayerIndex > NLayers - 1)
    DisplayedLayerIndex = std::max(NLayers - 1, 0);
  // removeRow can move the current cell and signal it while the row numbers are still the old
  // ones. The guard leaves the new selection to SelectRow below.
  FUpdatingGrid = true;
  LayerListAdvStringGrid->removeRow(i + 1);
  FUpdatingGrid = false;
  RenumberRows();
  EnableTransfer();
  UpdateTotalThicknessLabel();
  UpdateAirLayerWarning();
  // The selection follows the grid's current row: the row that took the deleted one's place, or
  // the new last row, never past the last layer.
  const int Current = LayerListAdvStringGrid->currentRow() + 1;
  // After deleting the last of three layers the grid has rows 1 to 3, and row 3, layer 1, is
  // selected. When no layer remains both limits are 1 and the backing is selected.
  SelectRow(std::clamp(Current, 1, NLayers + 1));
  GraphSelectChange();
}

void TMaterialCalculatorForm::MoveUpLayer() {
  const int i = UserLayerIndex;
  if (i <= 0 || i >= NLayers) return;
  // Up leads towards the backing, so only the move from index 1 to 0 can bring a lumped layer onto
  // a rigid one.
  if (i == 1 && WallConstruction->Backing() == bRigid && IsLumped(1)) {
    Warn(MsgNotFirst);
    return;
  }
  SwapWithNeighbour(i, i - 1);
}

void TMaterialCalculatorForm::MoveDownLayer() {
  const int i = UserLayerIndex;
  if (i < 0 || i >= NLayers - 1) return;
  // Moving the first layer down lifts the second one onto the backing, so it is the second that is
  // tested.
  if (i == 0 && WallConstruction->Backing() == bRigid && IsLumped(1)) {
    Warn(MsgSecondNotFirst);
    return;
  }
  SwapWithNeighbour(i, i + 1);
}

// The indices must be valid and differ by one; both callers see to that. Only for neighbours is
// moving one layer the same as swapping two, as the grid and the displayed index assume.
void TMaterialCalculatorForm::SwapWithNeighbour(int i, int j) {
  WallConstruction->MoveLayer(i, j);
  const QString Item = LayerDisplayAdvComboBox->itemText(i);
  LayerDisplayAdvComboBox->removeItem(i);
  // Taking the item out and putting it in at j works in both directions: in A, B, C, moving index
  // 2 to 1 gives A, C, B, and moving 0 to 1 gives B, A, C.
  LayerDisplayAdvComboBox->insertItem(j, Item);
  if (DisplayedLayerIndex == i)
    DisplayedLayerIndex = j;
  else if (DisplayedLayerIndex == j)
    DisplayedLayerIndex = i;
  // The number column is left out because it belongs to the position and not to the layer.
  for (int c = 1; c < 4; ++c) {
    const QString A = Cell(i + 2, c), B = Cell(j + 2, c);
    SetCell(i + 2, c, B);
    SetCell(j + 2, c, A);
  }
  RenumberRows();
  // The moved layer stays selected.
  SelectRow(j + 2);
  UpdateAirLayerWarning();
  GraphSelectChange();
}

// The copy is independent of the original. With layer 1 of three selected, the copy becomes layer
// 1, the original layer 2, and the selection is then 2.
void TMaterialCalculatorForm::DuplicateLayer() {
  if (UserLayerIndex < 0 || UserLayerIndex >= NLayers) return;
  std::unique_ptr<TLayer> Copy = WallConstruction->Layer(UserLayerIndex).Copy();
  WallConstruction->InsertLayer(UserLayerIndex, std::move(Copy));
  NLayers = WallConstruction->NLayers();
  // The copy stands where the layer stood; the selection moves on with the copied layer.
  ++UserLayerIndex;
  const int i = UserLayerIndex;
  LayerDisplayAdvComboBox->insertItem(i, Q(WallConstruction->Layer(i).Name()));
  FUpdatingGrid = true;
  // The widget row i + 1 counts from 0 and is row i + 2 of the form. Original and copy show the
  // same text, so it makes no difference which of the two gets the new row.
  LayerListAdvStringGrid->insertRow(i + 1);
  FUpdatingGrid = false;
  const TLayer& L = WallConstruction->Layer(i);
  FillRow(i + 2, i + 1, L, FloatToStrFixed(2, L.Thickness() * 1000));
  RenumberRows();
  UpdateTotalThicknessLabel();
  SelectRow(i + 2);
  GraphSelectChange();
}

// Leaves the backing row in place, removes the layers and sets the indices to the empty state
// before RefreshSelection and the graph read them.
void TMaterialCalculatorForm::ClearLayerList() {
  WallConstruction->EmptyConstruction();
  UpdateTotalThicknessLabel();
  NLayers = 0;
  UserLayerIndex = -1;
  HasLayers = false;
  DisplayedLayerIndex = 0;
  FUpdatingGrid = true;
  // Cutting the rows may move the current cell, and its signal would set UserLayerIndex while the
  // form is half emptied.
  LayerListAdvStringGrid->setRowCount(1);
  FUpdatingGrid = false;
  LayerDisplayAdvComboBox->clear();
  for (TLayerEditFrame* F : Frames) F->hide();
  AirLayerWarningLabel->clear();
  EnableTransfer();
  RefreshSelection();
  GraphSelectChange();
}

// ---- Grid edits ----

void TMaterialCalculatorForm::ChangeLayerName(int Index, const QString& Text) {
  if (Index < 0 || Index >= NLayers) return;
  // From here on UpdateLayer must keep the typed name instead of generating one from the layer's
  // values. It reads the name from the cell, which is why the cell is written below as well.
  AutoLayerName = false;
  TLayer& L = WallConstruction->Layer(Index);
  L.SetAutoName(false);
  L.SetName(Text.toStdString());
  SetCell(Index + 2, ColName, Text);
  LayerDisplayAdvComboBox->setItemText(Index, Text);
  UpdateAirLayerWarning();
  GraphSelectChange();
}

void TMaterialCalculatorForm::ChangeBacking(const QString& Text) {
  // Any text other than the rigid name is taken as air.
  const TBacking B = Text == BackingNames[bRigid] ? bRigid : bAir;
  // An air backing accepts a lumped first layer and a rigid one does not, so only the change to
  // rigid needs the test. On refusal the cell gets the air name back, which the construction still
  // has.
  if (HasLayers && B == bRigid && IsLumped(0)) {
    Warn("The backing cannot be rigid with the current first layer");
    SetCell(1, ColType, BackingNames[bAir]);
    return;
  }
  WallConstruction->SetBacking(B);
  // The impedance seen at the surface depends on the backing, so it is calculated again before the
  // graph is updated.
  WallConstruction->CalculateSurfaceImpedance();
  SetCell(1, ColType, BackingNames[B]);
  UpdateAirLayerWarning();
  GraphSelectChange();
}

void TMaterialCalculatorForm::ChangeLayerType(int Index, const QString& TypeName) {
  const int Type = TypeOfName(TypeName);
  if (Index < 0 || Index >= NLayers || Type < 0) return;
  // The change below works on the selected layer, so the edited row is selected first. This also
  // loads UserLayerType, with which the next step compares.
  if (Index != UserLayerIndex) SelectRow(Index + 2);
  // Choosing the type the layer already has must not rebuild it.
  if (Type == UserLayerType) return;
  if (BreaksPlacement(Index, static_cast<TLayerType>(Type))) {
    Warn(MsgNotFirst);
    SetCell(Index + 2, ColType, LayerTypeNames[UserLayerType]);
    return;
  }
  ChangeUserLayerType(static_cast<TLayerType>(Type));
  UpdateAirLayerWarning();
}

void TMaterialCalculatorForm::ChangeLayerThickness(int Index, const QString& Text) {
  if (Index < 0 || Index >= NLayers) return;
  // An empty text, or one that is no number, leaves the layer as it is.
  const std::optional<double> mm = ReadCalculatorNumber(Text.toStdString());
  if (!mm || *mm < 0) return;
  if (Index != UserLayerIndex) SelectRow(Index + 2);
  // Stored as typed, since UpdateLayer later reads the thickness from this cell and must find the
  // same value that the layer is given below.
  SetCell(Index + 2, ColThickness, Text);
  TLayer& L = WallConstruction->Layer(Index);
  if (L.LayerType() == ltStiffMembrane || L.LayerType() == ltAdvancedMembrane)
    static_cast<TPlateEditFrame*>(Frames[L.LayerType()])->UpdateLayerThickness(*mm / 1000);
  // Unlike a frame change, this sets the value in the existing layer, so the results that depend
  // on it are renewed by hand: total thickness, surface impedance and then the diffuse
  // coefficients.
  L.SetThickness(*mm / 1000);
  WallConstruction->UpdateTotalThickness();
  WallConstruction->CalculateSurfaceImpedance();
  WallConstruction->CalculateDiffuseAbsorptionCoefficients();
  UpdateTotalThicknessLabel();
  UpdateAirLayerWarning();
  GraphSelectChange();
}

// ---- Labels ----

void TMaterialCalculatorForm::UpdateTotalThicknessLabel() {
  TotalThicknessLabel->setText(
      Q("Total Thickness: " + FloatToStrFixedPrec(4, 2, WallConstruction->TotalThickness() * 1000) + " mm"));
}

void TMaterialCalculatorForm::UpdateAreaLabel() {
  // IsInfinite has to be set before this is called. The start size of 4 by 3 m gives an area of 12
  // once the panel is finite, and an infinite panel shows none.
  if (WallConstruction->IsInfinite)
    PanelAreaLabel->clear();
  else
    PanelAreaLabel->setText(
        Q("Area: " + FloatToStrFixedPrec(3, 1, WidthAdvSpinEdit->Value() * LengthAdvSpinEdit->Value()) + " m^2"));
}

// The last layer is the front and layer 0 the back. If both conditions hold, as for a single air
// layer on an air backing, the second message replaces the first. On a rigid backing an air layer
// at the back is not reported.
void TMaterialCalculatorForm::UpdateAirLayerWarning() {
  AirLayerWarningLabel->clear();
  if (!HasLayers || NLayers == 0) return;
  auto IsAir = [this](int i) {
    const auto* M = dynamic_cast<const TMediumLayer*>(&WallConstruction->Layer(i));
    return M != nullptr && M->MediumType() == mAir;
  };
  if (IsAir(NLayers - 1)) AirLayerWarningLabel->setText("Warning! Air layer in the front!");
  if (WallConstruction->Backing() == bAir && IsAir(0)) AirLayerWarningLabel->setText("Warning! Air layer in the back!");
}

// ---- Panel and angle ----

void TMaterialCalculatorForm::FinitePanelClick() {
  const bool Finite = FinitePanelCheckBox->isChecked();
  // Set before any calculation, so that the results belong to the new kind of panel.
  WallConstruction->IsInfinite = !Finite;
  EnablePanelSize(Finite);
  if (Finite) {
    WallConstruction->SetPanelWidth(WidthAdvSpinEdit->Value());
    WallConstruction->SetPanelLength(LengthAdvSpinEdit->Value());
  } else {
    // There is no size to pass on here, so the results for the infinite panel are requested
    // directly.
    WallConstruction->CalculateRadiationImpedance();
    WallConstruction->CalculateDiffuseAbsorptionCoefficients();
  }
  DrawSelectedGraph();
  UpdateAreaLabel();
}

// Changes the fields only and leaves the construction alone, so it can be used while the controls
// are built and when a formula has already set the panel.
void TMaterialCalculatorForm::EnablePanelSize(bool Finite) {
  for (TQzrSpinEdit* S : {LengthAdvSpinEdit, WidthAdvSpinEdit}) {
    S->setEnabled(Finite);
    // Silver while the panel is infinite, with text dark enough to read the size kept meanwhile.
    QPalette P = QApplication::palette(S);
    // The palette starts from the application's own each time, so the silver disappears when the
    // field is enabled again.
    if (!Finite) {
      P.setColor(QPalette::Disabled, QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
      P.setColor(QPalette::Disabled, QPalette::Text, QColor(0x50, 0x50, 0x50));
    }
    S->setPalette(P);
  }
}

void TMaterialCalculatorForm::AngleChanged() {
  // The impedance calculation reads the angle from the shared parameters, so the angle must be
  // there first.
  ImpCalcParameters().SetIncidenceAngleDeg(IncidenceAngleAdvSpinEdit->Value());
  WallConstruction->CalculateRadiationImpedance();
  RedrawCrossSection();
  DrawSelectedGraph();
}

// ---- Transfer and formula ----

void TMaterialCalculatorForm::TransferMaterial() {
  if (!HasLayers) return;
  // Only a finite panel is asked about: 3 by 3 m gives 9 and brings the question, 4 by 3 m gives
  // 12 and does not. Any answer but yes stops the transfer.
  if (!WallConstruction->IsInfinite && LengthAdvSpinEdit->Value() * WidthAdvSpinEdit->Value() < 10 &&
      ShowMessageDlg("Sample area smaller than 10 m^2! Continue?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // A construction that cannot be written (the user has been told why) is not transferred, so
  // that no material takes coefficients without their formula.
  if (!WallConstruction->ExportFormula()) return;
  emit TransferCalculatedMaterial();
}

// Without layers the result is an empty formula and not a failure. Only a failed export returns
// nothing, and FormulaString then keeps its previous text.
std::optional<std::string> TMaterialCalculatorForm::GetFormula() {
  if (!HasLayers) {
    FormulaString.clear();
    return FormulaString;
  }
  std::optional<std::string> F = WallConstruction->ExportFormula();
  if (F) FormulaString = *F;
  return F;
}

// ExportOK and the result say the same: when the export clears the flag, no coefficients are
// returned, so a caller may test either.
std::optional<TSFreqArr> TMaterialCalculatorForm::GetAbsCoeffs(bool& ExportOK, bool CheckValues) {
  ExportOK = true;
  const TSFreqArr A = WallConstruction->ExportDiffuseAbsCoeffs(CheckValues, ExportOK);
  if (!ExportOK) return std::nullopt;
  return A;
}

void TMaterialCalculatorForm::LoadFromFormula(const std::string& AFormula) {
  // The present construction is given up before the formula is read, so a formula that fails
  // leaves an empty list and not the old layers.
  ClearLayerList();
  FUpdatingGrid = true;
  // Even the backing row is dropped, together with its items, and is therefore written again in
  // both outcomes below.
  LayerListAdvStringGrid->setRowCount(0);
  FUpdatingGrid = false;
  bool Ok = false;
  try {
    std::string Error;
    // A formula that can be read but yields no layer is treated as invalid too.
    if (WallConstruction->BuildFromFormula(AFormula, &Error) && WallConstruction->NLayers() > 0) {
      NLayers = WallConstruction->NLayers();
      HasLayers = true;
      const bool Finite = !WallConstruction->IsInfinite;
      EnablePanelSize(Finite);
      if (Finite) {
        // The fields have just been enabled, so their handlers would no longer ignore a change.
        // Blocking the signals keeps them from writing to the construction and drawing while only
        // one of the two sizes is loaded.
        const QSignalBlocker B1(WidthAdvSpinEdit), B2(LengthAdvSpinEdit);
        WidthAdvSpinEdit->SetValue(WallConstruction->PanelWidth());
        LengthAdvSpinEdit->SetValue(WallConstruction->PanelLength());
      }
      FinitePanelCheckBox->setChecked(Finite);
      UpdateAreaLabel();
      FUpdatingGrid = true;
      LayerListAdvStringGrid->setRowCount(NLayers + 1);
      FUpdatingGrid = false;
      SetCell(1, ColNum, "0");
      SetCell(1, ColName, "Backing");
      SetCell(1, ColType, BackingNames[WallConstruction->Backing()]);
      SetCell(1, ColThickness, "");
      for (int i = 0; i < NLayers; ++i) {
        const TLayer& L = WallConstruction->Layer(i);
        // Up to 15 digits instead of two decimals, because UpdateLayer takes the thickness from
        // the cell and rounding there would change the layer at the first edit of its properties.
        FillRow(i + 2, i + 1, L, FloatToStrTrimmed(15, L.Thickness() * 1000));
        LayerDisplayAdvComboBox->addItem(Q(L.Name()));
      }
      UpdateTotalThicknessLabel();
      UserLayerIndex = NLayers - 1;
      // Selects the last layer, as after adding one, and loads its frame.
      SelectRow(NLayers + 1);
      // The graph is refreshed by the explicit call below. With the signal blocked this happens
      // once, whether or not the index really changes.
      const QSignalBlocker Block(GraphSelectAdvComboBox);
      GraphSelectAdvComboBox->setCurrentIndex(GraphSelectAdvComboBox->count() - 1);
      UpdateAirLayerWarning();
      GraphSelectChange();
      Ok = true;
    }
  } catch (const std::exception&) {
    Ok = false;
  }
  // Reached for a refused formula and for an exception alike. Part of the construction may already
  // have been filled, so it is emptied again.
  if (!Ok) {
    Warn("Invalid Formula!");
    ClearLayerList();
    LayerListAdvStringGrid->setRowCount(1);
    SetCell(1, ColNum, "0");
    SetCell(1, ColName, "Backing");
    // Read from the construction, since the failed formula may have changed the backing before it
    // was refused.
    SetCell(1, ColType, BackingNames[WallConstruction->Backing()]);
    SetCell(1, ColThickness, "");
  }
  EnableTransfer();
}

// ---- On its own ----

std::optional<TCalculatedMaterial> RunMaterialCalculator(QWidget* Parent, const std::string& Formula) {
  // exec blocks until the dialog closes, so the dialog can live on the stack and the handler below
  // can use the local variables by reference. The form is the dialog's child and is deleted with
  // it.
  QDialog Dialog(Parent);
  Dialog.setWindowTitle("Material Calculator");
  auto* Layout = new QVBoxLayout(&Dialog);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Form = new TMaterialCalculatorForm(&Dialog);
  Layout->addWidget(Form);
  if (!Formula.empty()) Form->LoadFromFormula(Formula);
  // Stays empty unless a transfer succeeds, so closing the dialog in any other way returns
  // nothing.
  std::optional<TCalculatedMaterial> Result;
  QObject::connect(
      Form, &TMaterialCalculatorForm::TransferCalculatedMaterial, &Dialog,
      [&] {
        bool Ok = true;
        std::optional<TSFreqArr> A = Form->GetAbsCoeffs(Ok, true);
        // When the coefficients or the formula cannot be had, the dialog stays open with the
        // construction as it is, and the user can change it and try again.
        if (!Ok || !A) return;
        std::optional<std::string> F = Form->GetFormula();
        if (!F) return;
        // Coefficients and formula are stored together and only when both exist, so the caller
        // never gets one without the other.
        Result = TCalculatedMaterial{*A, *F};
        Dialog.accept();
      },
      Qt::DirectConnection);
  Dialog.resize(Form->size());
  Dialog.exec();
  return Result;
}

}  // namespace telvo
