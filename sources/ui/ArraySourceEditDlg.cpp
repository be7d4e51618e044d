/*
 * Edits one array source on a working copy and writes the stored source when the editor closes,
 * after a question where results are affected. Field edits run through ControlsToObject, which
 * compares controls and copy and calls UpdateDrawing on a difference; table edits run through
 * TransducersChanged. UpdateDrawing refreshes the open views and marks the computed pages stale,
 * and PageControl1Change recomputes a stale page when it is shown. SetData has to run first: until
 * it sets DataHasBeenSet the change handlers do nothing. FFilling and isUpdatingMultipleFields
 * keep values set by code from being read back half filled.
 */
#include "sources/ui/ArraySourceEditDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "calc/Readpck.h"
#include "core/FileHelpers.h"
#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/PointCoord.h"
#include "core/TextEditor.h"
#include "core/ui/QzrSpinEdit.h"
#include "gridmaps/ui/DirectSoundMap.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "jobs/JobList.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/ArrayTransducerTable.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceEditing.h"
#include "sources/ui/ArrayFarFieldPage.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/EditorFrames.h"
#include "sources/ui/FrequencyForm.h"
#include "sources/ui/GetXYZOffsetForm.h"
#include "sources/ui/NearFieldPage.h"
#include "sources/ui/RelativeToPointAlignExpertForm.h"
#include "sources/ui/SourceEditView.h"
#include "sources/ui/TransducerTableModel.h"
#include "core/ui/UiHelpers.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {

namespace {

constexpr char ConventionalCaption[] = "Convetional array - table can be edited!   ";
constexpr char BeamSteeredCaption[] = "Beem steered array - table can not be edited!   ";

// The values are the tab indexes, so they follow the order in which the constructor adds the tabs.
// The first three also index PageMenus; pgDirect has no entry there.
enum TPage { pgDefine, pgNearField, pgFarField, pgDirect };

// The key a page's menu item answers to while its page is shown.
constexpr const char* PageKeyProperty = "PageKey";

// Decimals are set before the range because Qt rounds the limits to the current number of
// decimals.
QDoubleSpinBox* Spin(QWidget* Parent, int Decimals, double Min, double Max, double Step) {
  auto* S = new QDoubleSpinBox(Parent);
  S->setDecimals(Decimals);
  S->setRange(Min, Max);
  S->setSingleStep(Step);
  S->setAlignment(Qt::AlignRight);
  return S;
}

}  // namespace

TArraySourceEditDlg::TArraySourceEditDlg(QWidget* Parent) : TSourceItemEditor(Parent) {
  setObjectName(QStringLiteral("TArraySourceEditDlg"));
  setWindowTitle(QStringLiteral("Array Source Editor"));
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(2, 2, 2, 2);
  MainMenu = new QMenuBar(this);
  Box->setMenuBar(MainMenu);
  PageControl1 = new QTabWidget(this);
  Box->addWidget(PageControl1);
  // The tabs are added in the order of TPage. Page numbers from currentChanged are compared with
  // that enum, so a tab inserted in between would shift the pages behind it.
  auto* Define = new QWidget(PageControl1);
  PageControl1->addTab(Define, QStringLiteral("Define array"));
  BuildDefinePage(Define);
  NearFieldPage = new TNearFieldPage(PageControl1);
  PageControl1->addTab(NearFieldPage, QStringLiteral("Near field"));
  FarFieldPage = new TArrayFarFieldPage(PageControl1);
  PageControl1->addTab(FarFieldPage, QStringLiteral("Far field balloon"));
  DirectPage = new T_3DSPL_Form(PageControl1);
  PageControl1->addTab(DirectPage, QStringLiteral("3D_Direct"));
  ShowResponseButton = new QPushButton(QStringLiteral("Show frequency response at cursor"), DirectPage->BottomPanel);
  DirectPage->BottomPanel->layout()->addWidget(ShowResponseButton);
  // Hidden until PageControl1Change shows the direct page; that method hides it again at the start
  // of each page change it handles.
  ShowResponseButton->hide();
  connect(ShowResponseButton, &QPushButton::clicked, this, [this] { ShowFrequencyResponseAtCursor(); });
  // There is one set of frequency controls, created by the direct page and shared with the
  // near-field page. PageControl1Change hands the box to the page being shown, so both pages work
  // with the same settings.
  NearFieldPage->AttachFrequencyBox(DirectPage->FreqGroupBox, DirectPage->FrequencyComboBox,
                                    DirectPage->WeightingComboBox, DirectPage->BandWidthComboBox,
                                    DirectPage->ColorScaleAdvComboBox);
  // Gives the near-field page the working copy with the current field entries already in it. The
  // result is null before SetData and after closing, when the editor holds no array.
  NearFieldPage->CommitArray = [this]() -> TArraySourceObj* {
    if (!ArraySourceObj) return nullptr;
    ControlsToObject(true);
    return ArraySourceObj.get();
  };
  NearFieldPage->CloseWindow = [this] { CloseFrame(this); };
  // The menus come after the pages because BuildMenus adds an item to the direct page's own menu
  // and uses the delegate created by BuildDefinePage.
  BuildMenus();
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Page) { PageControl1Change(Page); });
  resize(1000, 640);
}

TArraySourceEditDlg::~TArraySourceEditDlg() = default;

// Returns 0 when there is no working copy, that is before SetData and once CloseQuery has released
// it.
int32_t TArraySourceEditDlg::ItemNumber() const { return ArraySourceObj ? ArraySourceObj->Number : 0; }

// Searches by object name and returns null when nothing matches. Several far-field items are
// created with an empty name, so they cannot be told apart here.
QAction* TArraySourceEditDlg::Action(const QString& ObjectName) const {
  for (QAction* A : FActions)
    if (A->objectName() == ObjectName) return A;
  return nullptr;
}

// ---- building --------------------------------------------------------------------------------

void TArraySourceEditDlg::BuildDefinePage(QWidget* Page) {
  auto* Grid = new QGridLayout(Page);
  Grid->setContentsMargins(4, 4, 4, 4);
  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel(QStringLiteral("Description"), Page));
  DescriptionAdvEdit = new QLineEdit(Page);
  Top->addWidget(DescriptionAdvEdit, 1);
  TypeOfArrayLabel = new QLabel(Q(ConventionalCaption), Page);
  TypeOfArrayLabel->setStyleSheet(QStringLiteral("color: blue"));
  Top->addWidget(TypeOfArrayLabel);
  Grid->addLayout(Top, 0, 0, 1, 4);

  // Mounting point and orientation.
  auto* Mount = new QGroupBox(QStringLiteral("Position of mounting point and Orientation of array rel. to mounting point"), Page);
  auto* MountGrid = new QGridLayout(Mount);
  QWidget* Pos = NewPositionGroup(Mount);
  MountGrid->addWidget(Pos, 0, 0, 4, 1);
  // Builds one angle field with symmetric limits, from -Limit to +Limit degrees, and puts it in
  // the given row beside its caption.
  const auto Angle = [this, Mount, MountGrid](const char* Caption, int Row, double Limit) {
    auto* S = new TQzrSpinEdit(Mount);
    S->SetPrecision(3);
    S->SetValueUnit(QStringLiteral("\u00B0"));
    S->SetMaxValue(Limit);
    S->SetMinValue(-Limit);
    S->SetIncrement(1);
    S->SetPageIncrement(10);
    MountGrid->addWidget(new QLabel(QString::fromLatin1(Caption), Mount), Row, 1);
    MountGrid->addWidget(S, Row, 2);
    // The two flags keep this handler quiet while code fills the fields. Without them the first
    // field set would write itself and the not yet filled ones back into the array.
    connect(S, &TQzrSpinEdit::Changed, this, [this] {
      if (DataHasBeenSet && !isUpdatingMultipleFields) NewPositionOvcNumricFieldExit();
    });
    return S;
  };
  AzimuthQzrSpinEdit = Angle("Azimuth", 0, 180);
  ElevationQzrSpinEdit = Angle("Elevation", 1, 90);
  RotationQzrSpinEdit = Angle("Rotation", 2, 90);
  MountGrid->addWidget(new QLabel(QStringLiteral("Delay"), Mount), 3, 1);
  // The delay has no change handler. Its value enters the array with the next ControlsToObject, at
  // the latest when the window closes.
  DelayAdvSpinEdit = Spin(Mount, 1, 0, 10000, 1);
  DelayAdvSpinEdit->setSuffix(QStringLiteral(" ms"));
  MountGrid->addWidget(DelayAdvSpinEdit, 3, 2);
  Grid->addWidget(Mount, 1, 0, 1, 2);

  // The transducers' coordinate system and its offset.
  auto* Coords = new QGroupBox(QStringLiteral("Transducer coordinate system"), Page);
  ArrayCoordsBox = Coords;
  auto* CoordsBox = new QVBoxLayout(Coords);
  ArrayCoordsRadioGroup = new QButtonGroup(Coords);
  const std::pair<const char*, TArrayCoordSys> Systems[] = {
      {"Rel. hanging", ahanging}, {"Rel. standing", aStanding}, {"Absolute", aAbsolute}};
  for (const auto& [Caption, System] : Systems) {
    auto* R = new QRadioButton(QString::fromLatin1(Caption), Coords);
    // The button id is the enum value itself, so checkedId and idClicked can be cast straight back
    // to TArrayCoordSys.
    ArrayCoordsRadioGroup->addButton(R, static_cast<int>(System));
    CoordsBox->addWidget(R);
  }
  ArrayCoordsRadioGroup->button(static_cast<int>(ahanging))->setChecked(true);
  // idClicked comes from a user's click, not from setChecked, so showing the stored system in
  // ObjectToControls does not run this handler.
  connect(ArrayCoordsRadioGroup, &QButtonGroup::idClicked, this, [this](int Id) {
    if (!DataHasBeenSet || FFilling) return;
    ArraySourceObj->ArrayCoordSys = static_cast<TArrayCoordSys>(Id);
    SortTransducers();
    ShowTransducers();
    NewPositionOvcNumricFieldExit();
  });
  auto* Offset = new QGroupBox(QStringLiteral("Transducer coordinate offset"), Page);
  auto* OffsetGrid = new QGridLayout(Offset);
  const char* Axes[] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    auto* F = new TQzrSpinEdit(Offset);
    CoordSysOffSetFields[static_cast<size_t>(i)] = F;
    OffsetGrid->addWidget(new QLabel(QString::fromLatin1(Axes[i]), Offset), i, 0);
    OffsetGrid->addWidget(F, i, 1);
    connect(F, &TQzrSpinEdit::Changed, this, [this] {
      if (DataHasBeenSet && !isUpdatingMultipleFields) NewPositionOvcNumricFieldExit();
    });
  }
  Grid->addWidget(Coords, 1, 2);
  Grid->addWidget(Offset, 1, 3);

  // Gain and band levels.
  auto* Levels = new QGroupBox(QStringLiteral("Level Adjustment"), Page);
  auto* L = new QGridLayout(Levels);
  L->setVerticalSpacing(2);
  L->addWidget(new QLabel(QStringLiteral("Gain/octave"), Levels), 1, 0);
  GaindBAdvSpinEdit = Spin(Levels, 1, -200, 200, 1);
  GaindBAdvSpinEdit->setSuffix(QStringLiteral(" dB"));
  L->addWidget(GaindBAdvSpinEdit, 1, 1);
  L->addWidget(new QLabel(QStringLiteral("EQ"), Levels), 2, 0);
  L->addWidget(new QLabel(QStringLiteral("=Gain+EQ"), Levels), 3, 0);
  // The fields are counted from 0 and the band tables from 1: field 0 belongs to band 1 and stands
  // in grid column 2, field 7 to band 8 in column 9.
  for (int i = 0; i < 8; ++i) {
    auto* F = new QLabel(QString::number(OctaveBandFrequencies[i + 1]), Levels);
    F->setStyleSheet(QStringLiteral("color: blue"));
    F->setAlignment(Qt::AlignRight);
    L->addWidget(F, 0, 2 + i);
    const auto k = static_cast<size_t>(i);
    Equalization[k] = Spin(Levels, 2, -200, 200, 0.1);
    L->addWidget(Equalization[k], 2, 2 + i);
    // valueChanged is emitted for setValue too, so this also runs while ObjectToControls fills the
    // fields. RecalcBandResults then updates the sums but does not write to the array.
    connect(Equalization[k], &QDoubleSpinBox::valueChanged, this, [this] { RecalcBandResults(); });
    SoundPower[k] = new QLineEdit(Levels);
    SoundPower[k]->setReadOnly(true);
    SoundPower[k]->setAlignment(Qt::AlignRight);
    SoundPower[k]->setStyleSheet(QStringLiteral("color: red"));
    L->addWidget(SoundPower[k], 3, 2 + i);
  }
  connect(GaindBAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { RecalcBandResults(); });
  Grid->addWidget(Levels, 2, 0, 1, 3);

  auto* Aim = new QGroupBox(QStringLiteral("Aim towards this receiver"), Page);
  auto* AimBox = new QVBoxLayout(Aim);
  ReceiverComboBox = new QComboBox(Aim);
  ReceiverComboBox->setToolTip(QStringLiteral("Aim towards this receiver"));
  AimBox->addWidget(ReceiverComboBox);
  // activated reports user picks alone, so AimAtReceiver can set the list back to no selection
  // without calling itself again.
  connect(ReceiverComboBox, &QComboBox::activated, this, [this] { AimAtReceiver(); });
  auto* Align = new QPushButton(QStringLiteral("Align source relative to another source or receiver"), Aim);
  AimBox->addWidget(Align);
  connect(Align, &QPushButton::clicked, this, [this] {
    // The form is given a plain pointer to the working copy, not to the stored source. The editor
    // keeps ownership, and the stored source stays as it is until CloseQuery.
    RelativeToPointAlignExpertForm = new TRelativeToPointAlignExpertForm(this);
    RelativeToPointAlignExpertForm->FMessageHandle = this;
    RelativeToPointAlignExpertForm->SetArraySourceObj(ArraySourceObj.get());
    RelativeToPointAlignExpertForm->ShowFor(this);
  });
  Grid->addWidget(Aim, 2, 3);

  TransducerAdvStringGrid = new QTableView(Page);
  TransducerModel = new TTransducerTableModel(this);
  TransducerDelegate = new TTransducerDelegate(TransducerModel, this);
  TransducerAdvStringGrid->setModel(TransducerModel);
  TransducerAdvStringGrid->setItemDelegate(TransducerDelegate);
  TransducerAdvStringGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  TransducerAdvStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  TransducerAdvStringGrid->verticalHeader()->setDefaultSectionSize(22);
  TransducerAdvStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
  // RowToFocus counts rows from 1. It is set before TransducersChanged, which starts its sort from
  // it in order to follow the edited transducer. The flag tells whether one of the coordinate
  // columns, tcX to tcZ, was edited.
  TransducerModel->CellChanged = [this](int Row, int Column) {
    RowToFocus = Row;
    TransducersChanged(Column >= tcX && Column <= tcZ);
  };
  // Header sections count from 0 and SelectRow counts from 1, hence the + 1.
  connect(TransducerAdvStringGrid->verticalHeader(), &QHeaderView::sectionClicked, this,
          [this](int Row) { SelectRow(Row + 1); });
  Grid->addWidget(TransducerAdvStringGrid, 3, 0, 1, 4);
  Grid->setRowStretch(3, 1);
}

void TArraySourceEditDlg::BuildMenus() {
  // Creates a menu item, records its key and registers it for Action(). An empty Do leaves the
  // item without a triggered handler; the checkable items use this and connect toggled themselves.
  const auto Add = [this](QMenu* Menu, const char* Name, const char* Caption, QKeySequence Key,
                          std::function<void()> Do) {
    QAction* A = Menu->addAction(QString::fromLatin1(Caption));
    A->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) A->setShortcut(Key);
    // The key is kept as a property because ShowPageMenu clears the shortcut of a hidden page's
    // item and needs the original to restore it. It is stored even when empty, so separators can
    // be told apart by lacking it.
    A->setProperty(PageKeyProperty, Key);
    // The shortcuts act on the editor that has the focus, not on the other windows of the area.
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with this context works for the widgets the action has been added to, so the menu
    // entry alone would not make the key act in the whole editor.
    addAction(A);
    FActions << A;
    if (Do) connect(A, &QAction::triggered, this, std::move(Do));
    return A;
  };
  QMenu* Define = MainMenu->addMenu(QStringLiteral("Define Array"));
  PageMenus[0] = Define;
  Add(Define, "AddTransducerAction", "Add transducer", {}, [this] {
    RowToFocus = AddTransducerRow(*ArraySourceObj);
    TransducersChanged(false);
    SelectRow(RowToFocus);
  });
  Add(Define, "InsertTransducerAction", "Insert transducer", QKeySequence(Qt::Key_Insert), [this] {
    // The row functions take the selected row counted from 1, or 0 when no cell is current, and
    // return the row to select afterwards. TransducersChanged then follows that row through the
    // sort.
    RowToFocus = InsertTransducerRow(*ArraySourceObj, SelectedRow());
    TransducersChanged(false);
  });
  Add(Define, "DeleteTransducerAction", "Delete transducer", QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] {
    RowToFocus = DeleteTransducerRow(*ArraySourceObj, SelectedRow());
    TransducersChanged(false);
  });
  Define->addSeparator();
  // Copying stores the row number, not the row's contents. A later paste therefore takes what
  // stands in that row at the time of pasting.
  Add(Define, "CopyRowAction", "Copy row", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { RowToCopy = SelectedRow(); });
  Add(Define, "PasteRowAction", "Paste row (all columns)", QKeySequence(Qt::CTRL | Qt::Key_V), [this] {
    RowToFocus = SelectedRow();
    // A paste that reports false changes nothing on screen: the sort, the redraw and the
    // discarding of computed maps are skipped.
    if (PasteTransducerRow(*ArraySourceObj, RowToCopy, SelectedRow())) TransducersChanged(false);
  });
  Add(Define, "PasteColumnAction", "Paste column", QKeySequence(Qt::ALT | Qt::Key_V), [this] {
    RowToFocus = SelectedRow();
    const int Column = TransducerAdvStringGrid->currentIndex().column();
    if (PasteTransducerColumn(*ArraySourceObj, RowToCopy, SelectedRow(), Column)) TransducersChanged(false);
  });
  Define->addSeparator();
  const char* Kinds[][2] = {{"So8Action", "List .So8 directivity "},
                            {"CF1Action", "List .CF1 directivity files"},
                            {"CF2Action", "List .CF2 directivity "}};
  for (int i = 0; i < 3; ++i) {
    QAction* A = Add(Define, Kinds[i][0], Kinds[i][1], {}, {});
    A->setCheckable(true);
    A->setChecked(true);
    // Connected after the initial setChecked(true), so that first check does not reach the
    // delegate; later toggles by the user do.
    connect(A, &QAction::toggled, this, [this, i](bool On) {
      (i == 0 ? TransducerDelegate->Kinds.So8 : i == 1 ? TransducerDelegate->Kinds.CF1 : TransducerDelegate->Kinds.CF2) = On;
    });
  }
  Add(Define, "ScaleArrayAction", "Scale Array", {}, [this] {
    bool Ok = false;
    const double Factor =
        QInputDialog::getDouble(this, QStringLiteral("Get scale factor (0.01 to 100)"),
                                QStringLiteral("Get scale factor (0.01 to 100)"), 1, 0.01, 100, 3, &Ok);
    RowToFocus = SelectedRow();
    // A cancelled question scales by 1, and the sort and redraw below still run.
    ScaleTransducers(*ArraySourceObj, Ok ? Factor : 1);
    TransducersChanged(false);
  });
  Define->addSeparator();
  Add(Define, "ShowDirec3dAction", "Show directivity balloon", QKeySequence(Qt::ALT | Qt::Key_S), [this] {
    const int Row = SelectedRow();
    // Row 0 means that no cell is current. Otherwise the row counts from 1 and the vector from 0,
    // so row 3 reads element 2.
    if (Row < 1) return;
    const std::string Full = DirectivityFilePath(ArraySourceObj->ArrayTransducerArray[static_cast<size_t>(Row - 1)].SourceType);
    if (!platform::FileExistsCI(Full)) {
      ShowMessageDlg("Directivity file not found:" + Full, TMsgDlgType::mtError, mbOK, 0);
      return;
    }
    ShowDirectivityBalloon(platform::ResolveFileName(Full), window());
  });
  Add(Define, "OpenCLFViewerAction", "Open Viewer for common loudspeaker format", QKeySequence(Qt::ALT | Qt::Key_C),
      [this] {
        const int Row = SelectedRow();
        if (Row < 1) return;
        const std::string Full = platform::ResolveFileName(
            DirectivityFilePath(ArraySourceObj->ArrayTransducerArray[static_cast<size_t>(Row - 1)].SourceType));
        OpenCLFViewerFor(Full);
      });
  Add(Define, "ExportXMLAction", "Export a XML array file", QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
    // Commits the fields first, so the file holds what the controls show, including an edit that
    // has not been taken over yet.
    ControlsToObject(true);
    // For a room base name "Hall" and source 3 the proposal is "Hall.ArraySource_3.xml".
    const QString Proposed =
        Q(RoomBaseName + ".ArraySource_" + std::to_string(ArraySourceObj->Number) + ".xml");
    const QString File = QFileDialog::getSaveFileName(this, QStringLiteral("Export a XML array file"), Proposed,
                                                      QStringLiteral("Array XML export (*.xml)"));
    if (!File.isEmpty()) ExportXml(File.toStdString());
  });
  Add(Define, "ImportXMLAction", "Import a XML array file", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    const QString File = QFileDialog::getOpenFileName(this, QStringLiteral("Import array source in XML format - select file"),
                                                      Q(RoomBaseName), QStringLiteral("Array XML import (*.xml)"));
    if (!File.isEmpty()) ImportXml(File.toStdString());
  });
  Add(Define, "RenderAction", "3D OpenGL view from source", QKeySequence(Qt::ALT | Qt::Key_O),
      [this] { RenderActionExecute(); });
  Add(Define, "Z_UtilAction", "Align array source coordinate", QKeySequence(Qt::ALT | Qt::Key_Z),
      [this] { AlignEditorCoordinateToSurface(*this, "source"); });

  QMenu* Near = MainMenu->addMenu(QStringLiteral("Near field balloon"));
  PageMenus[1] = Near;
  Add(Near, "NearFieldCopyAction", "Copy to Clipboard", QKeySequence(Qt::CTRL | Qt::Key_C),
      [this] { NearFieldPage->CopyToClipboard(windowTitle().toStdString()); });

  QMenu* Far = MainMenu->addMenu(QStringLiteral("3D_Directivity"));
  PageMenus[2] = Far;
  const char* Moves[] = {"Left", "Right", "Up", "Down", "Rotate Left", "Rotate Right", "Rotate Down",
                         "Rotate Up", "Zoom In", "Zoom Out", "Side", "Top view", "Front view"};
  // The loop index is passed on as the operation number, so the order of Moves has to match
  // TDirectivityViewOperation. Adding or moving a caption changes which command it runs.
  for (int i = 0; i < 13; ++i)
    Add(Far, "", Moves[i], {}, [this, i] {
      FarFieldPage->ChangeView(i);
      // Some view commands switch the projection, so the check mark is read back from the page. If
      // it changes, toggled sets the page to the value it already has.
      Action(QStringLiteral("FarProjectionAction"))->setChecked(FarFieldPage->Projection());
    });
  Far->addSeparator();
  QAction* Small = Add(Far, "FarSmallStepsAction", "Small steps", {}, {});
  Small->setCheckable(true);
  connect(Small, &QAction::toggled, this, [this](bool On) { FarFieldPage->SetSmallSteps(On); });
  QAction* Projection = Add(Far, "FarProjectionAction", "Projection", {}, {});
  Projection->setCheckable(true);
  connect(Projection, &QAction::toggled, this, [this](bool On) { FarFieldPage->SetProjection(On); });
  Add(Far, "", "Next Frequency Band", {}, [this] { FarFieldPage->StepBand(true); });
  Add(Far, "", "Previous Frequency Band", {}, [this] { FarFieldPage->StepBand(false); });
  Add(Far, "FarCopyAction", "Copy to clipboard", {}, [this] { FarFieldPage->CopyToClipboard(); });
  // The direct-sound page's own menu carries the command beside its button.
  DirectPage->DirectMenu->addSeparator();
  // This item lies in the direct page's own menu, which is not in PageMenus, so ShowPageMenu
  // leaves its visibility and key alone.
  Add(DirectPage->DirectMenu, "DirectShowResponseAction", "Show frequency response", {},
      [this] { ShowFrequencyResponseAtCursor(); });
  // Hides the other two menus and removes their keys from the start, before any tab change has
  // happened.
  ShowPageMenu(pgDefine);
}

// Only the shown page's menu is in the bar, and only its keys act: the pages share keys (Ctrl+C
// copies a table row on one page and the map on another).
void TArraySourceEditDlg::ShowPageMenu(int Page) {
  // Two enabled actions with the same key in one window are ambiguous to Qt and neither is
  // triggered, so hiding a menu is not enough and its keys are emptied as well. For pgDirect no
  // index matches, and all three menus disappear with their keys.
  for (int i = 0; i < 3; ++i) {
    QMenu* Menu = PageMenus[static_cast<size_t>(i)];
    Menu->menuAction()->setVisible(i == Page);
    for (QAction* A : Menu->actions())
      if (const QVariant Key = A->property(PageKeyProperty); Key.isValid())
        A->setShortcut(i == Page ? Key.value<QKeySequence>() : QKeySequence());
  }
}

// ---- data ------------------------------------------------------------------------------------

void TArraySourceEditDlg::SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle,
                                  int32_t SourceNumber, bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) {
  OwnerHandle = AOwnerHandle;
  _3DSourceHandle = A3dSourceHandle;
  SourceIsNew = ASourceIsNew;
  confOvrWriteFiles = AconfOvrWriteFiles;
  // A new source starts from createNew. An existing one is copied, so the source in the list stays
  // untouched while editing. If the number is not found or belongs to another kind of source, the
  // original stays null, a plain array is shown and CloseQuery stores nothing.
  if (SourceIsNew) {
    ArraySourceObj = TNumberedItemObj::createNew<TArraySourceObj>(SourceNumber);
  } else {
    OriginalArraySourceObj =
        SourceList != nullptr ? dynamic_cast<TArraySourceObj*>(SourceList->GetItemWithThisNumber(SourceNumber)) : nullptr;
    ArraySourceObj = std::make_unique<TArraySourceObj>();
    ArraySourceObj->Number = SourceNumber;
    if (OriginalArraySourceObj != nullptr) ArraySourceObj->Assign(*OriginalArraySourceObj);
  }
  // The model works directly on the working copy without owning it, which is why CloseQuery
  // detaches it before the array is released.
  TransducerModel->SetArray(ArraySourceObj.get());
  ReceiverComboBox->clear();
  if (ReceiverList != nullptr)
    for (int i = 0; i < ReceiverList->GetCount(); ++i) ReceiverComboBox->addItem(Q(ReceiverList->Receiver(i)->Description));
  ReceiverComboBox->setCurrentIndex(-1);
  setUpdatesEnabled(false);
  ObjectToControls();
  // Needed although filling the fields also triggers it: Qt emits no valueChanged when the value
  // stays the same, so an array with gain and EQ at 0 would leave the sum boxes blank.
  RecalcBandResults();
  setWindowTitle(QStringLiteral("Array Source Editor, source: ") + QString::number(SourceNumber));
  DirectPage->ShownSource = SourceNumber;
  setUpdatesEnabled(true);
  // Set after the controls are filled. Earlier, the change signals raised by the filling would
  // have been taken for user edits. From here on they reach the array.
  DataHasBeenSet = true;
  TransducerModel->ColoursOn = true;
  UpdateDrawing();
  UpdateArrayKind();
  SelectRow(1);
}

void TArraySourceEditDlg::ExportXml(const std::string& FileName) {
  try {
    // A failed write throws; its text is shown and the offer to open the file is skipped.
    ArraySourceObj->XMLWriteNodeFile(FileName);
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  AskToShowFileInEditor(FileName, "Textfile has been generated.", TMsgDlgType::mtConfirmation, 0, -1, -1, true);
}

// The document is read into a fresh array, which the working copy takes over only when the read
// succeeds: a failed read leaves the editor showing the array it stores.
bool TArraySourceEditDlg::ImportXml(const std::string& FileName) {
  TArraySourceObj Fresh;
  Fresh.Number = ArraySourceObj->Number;
  Fresh.Active = ArraySourceObj->Active;
  if (!Fresh.XMLReadNodeFile(FileName)) return false;
  Fresh.AssignTo(*ArraySourceObj);
  // A coordinate outside the room's box is moved to the middle of that axis and the others stay.
  // With a box from 0 to 20 in x, an imported x of 35 becomes 10, while 12 is kept. Without a room
  // the position is taken as read.
  if (RoomData) {
    TPt3D& P = ArraySourceObj->AbsPosition;
    const TPt3D Lo = RoomData->RoomBoxMin, Hi = RoomData->RoomBoxMax;
    if (P.x < Lo.x || P.x > Hi.x) P.x = (Lo.x + Hi.x) / 2;
    if (P.y < Lo.y || P.y > Hi.y) P.y = (Lo.y + Hi.y) / 2;
    if (P.z < Lo.z || P.z > Hi.z) P.z = (Lo.z + Hi.z) / 2;
  }
  ObjectToControls();
  SortTransducers();
  UpdateDrawing();
  ShowTransducers();
  // The imported array may be of the other kind, so the editing commands and the caption have to
  // be set again.
  UpdateArrayKind();
  return true;
}

void TArraySourceEditDlg::ObjectToControls() {
  const TArraySourceObj& S = *ArraySourceObj;
  // While this is set, ControlsToObject returns at once. Setting the gain, for example, raises
  // valueChanged at a moment when the EQ fields still hold the previous array's values.
  FFilling = true;
  DescriptionAdvEdit->setText(Q(S.Description));
  ShowPositionInFields(S.AbsPosition);
  isUpdatingMultipleFields = true;
  AzimuthQzrSpinEdit->SetValue(S.Azimuth);
  ElevationQzrSpinEdit->SetValue(S.Elevation);
  RotationQzrSpinEdit->SetValue(S.Rotation);
  DelayAdvSpinEdit->setValue(S.Delay);
  GaindBAdvSpinEdit->setValue(S.Gain);
  for (int i = 0; i < 8; ++i) Equalization[static_cast<size_t>(i)]->setValue(S.EQ[i + 1]);
  const QString Unit = QString::fromStdString(GetShortDimensionUnitName());
  // Without a room a span of 10 in each direction serves to derive the step sizes below.
  const TPt3D Range = RoomData != nullptr ? RoomData->RoomBoxMax - RoomData->RoomBoxMin : TPt3D(10, 10, 10);
  TPt3D Offset = S.CoordSysOffSet;
  for (int i = 0; i < 3; ++i) {
    TQzrSpinEdit* F = CoordSysOffSetFields[static_cast<size_t>(i)];
    F->SetPrecision(DimensionDecimals());
    F->SetValueUnit(Unit);
    F->SetMaxValue(10000000);
    F->SetMinValue(-10000000);
    F->SetValue(RoundToUserUnits(PointCoord(Offset, i)));
    // The page step is a round value fitted to the room's extent on this axis, and the single step
    // is a fifth of it: a page step of 5 gives single steps of 1.
    const double Span = RoundToUserUnits(PointCoord(Range, i));
    F->SetPageIncrement(NiceAxisStep(0, static_cast<float>(Span)));
    F->SetIncrement(F->PageIncrement() / 5);
  }
  isUpdatingMultipleFields = false;
  ShowTransducers();
  // A stored value without a button yields null, and the present choice then stays.
  if (QAbstractButton* B = ArrayCoordsRadioGroup->button(static_cast<int>(S.ArrayCoordSys))) B->setChecked(true);
  FFilling = false;
  UpdateCLFViewerAction();
}

// Reads the controls into locals, compares them with the array and then stores them. With Commit,
// the focused field is dealt with before anything is read, which matters when a menu key or a page
// change arrives in the middle of typing.
void TArraySourceEditDlg::ControlsToObject(bool Commit) {
  if (!ArraySourceObj || FFilling) return;
  if (Commit) CommitFocusedField();
  TArraySourceObj& S = *ArraySourceObj;
  const TPt3D P = FieldsPosition();
  TPt3D Offset;
  for (int i = 0; i < 3; ++i) SetPointCoord(Offset, i, CoordSysOffSetFields[static_cast<size_t>(i)]->Value());
  TFreqArr EQ{};
  for (int i = 0; i < 8; ++i) EQ[i + 1] = Equalization[static_cast<size_t>(i)]->value();
  // checkedId is -1 when no button is checked; this turns it into 0 before the cast.
  const auto System = static_cast<TArrayCoordSys>(std::max(ArrayCoordsRadioGroup->checkedId(), 0));
  bool Changed = false;
  for (int i = 0; i < 3; ++i) {
    // Fields show lengths rounded to user units, so a plain comparison would report a change for a
    // stored 2.3456 shown as 2.35. AcceptUserLength decides instead, working on local copies that
    // are then written back.
    double Position = PointCoord(S.AbsPosition, i), SystemOffset = PointCoord(S.CoordSysOffSet, i);
    Changed |= AcceptUserLength(Position, RoundToUserUnits(PointCoord(P, i)));
    Changed |= AcceptUserLength(SystemOffset, PointCoord(Offset, i));
    SetPointCoord(S.AbsPosition, i, Position);
    SetPointCoord(S.CoordSysOffSet, i, SystemOffset);
  }
  // Has to come before the assignments below, which would make both sides equal. The description
  // is left out: changing it alone calls for no redraw or recomputation.
  Changed |= S.Azimuth != AzimuthQzrSpinEdit->Value() || S.Elevation != ElevationQzrSpinEdit->Value() ||
             S.Rotation != RotationQzrSpinEdit->Value() || S.Delay != DelayAdvSpinEdit->value() ||
             S.Gain != GaindBAdvSpinEdit->value() || S.ArrayCoordSys != System || !(S.EQ == EQ);
  S.Description = DescriptionAdvEdit->text().toStdString();
  S.Azimuth = AzimuthQzrSpinEdit->Value();
  S.Elevation = ElevationQzrSpinEdit->Value();
  S.Rotation = RotationQzrSpinEdit->Value();
  S.Delay = DelayAdvSpinEdit->value();
  S.Gain = GaindBAdvSpinEdit->value();
  S.ArrayCoordSys = System;
  S.EQ = EQ;
  // UpdateDrawing throws away the balloon file and outdates the maps, so it runs on a real
  // difference only. Page changes and closing commit the fields as well, and without this test
  // each of them would force a recalculation.
  if (Changed) UpdateDrawing();
}

void TArraySourceEditDlg::NewPositionOvcNumricFieldExit() {
  if (!ArraySourceObj || isUpdatingMultipleFields) return;
  // This runs from signal handlers, and Qt does not support exceptions passing through them, so a
  // failure while taking over the fields ends here.
  try {
    ArraySourceObj->DrawInfoUpdated = false;
    ControlsToObject();
  } catch (const std::exception&) {
  }
}

// Brings everything derived from the array in line with it. The relative coordinates are computed
// before the draw info is fetched, and the views are served if they are open.
void TArraySourceEditDlg::UpdateDrawing() {
  TArraySourceObj& S = *ArraySourceObj;
  S.DrawInfoUpdated = false;
  S.InitRelativeArrayTransducerCoords();
  DrawInfo = S.GetDrawInfo();
  if (_3DRenderSourceHandle) _3DRenderSourceHandle->ViewFromArraySource(DrawInfo);
  if (_3DSourceHandle) _3DSourceHandle->View().EditArraySource(DrawInfo);
  // The balloon file describes the array before the change. ShowFarFieldBalloon reuses a file it
  // finds, so erasing it here is what makes the far-field page build a new one.
  if (RoomSetup != nullptr) {
    const std::string Local = RoomFileNameOfKind(TFiles::LocalSouDir, S.Number);
    if (platform::FileExistsCI(Local)) EraseFileQuiet(platform::ResolveFileName(Local));
  }
  // These two mark results as stale without computing anything. The cost arises when the page
  // concerned is next opened, so several edits in a row lead to one calculation.
  NearFieldPage->Outdated = true;
  _3DSPL_isValid = false;
}

void TArraySourceEditDlg::SendItemToRenderView() {
  // Updates the array from the fields first. That reaches the view only if something changed, so
  // the draw info is sent explicitly afterwards.
  ControlsToObject(true);
  if (_3DRenderSourceHandle) _3DRenderSourceHandle->ViewFromArraySource(DrawInfo);
}

void TArraySourceEditDlg::UpdateArrayKind() {
  const bool Steered = ArraySourceObj->BeamSteeredArray;
  TransducerModel->ReadOnly = Steered;
  TransducerAdvStringGrid->setEnabled(!Steered);
  ArrayCoordsBox->setEnabled(!Steered);
  for (const char* Name : {"AddTransducerAction", "InsertTransducerAction", "DeleteTransducerAction", "So8Action",
                           "CF1Action", "CF2Action", "ScaleArrayAction"}) {
    // The result is used without a test, so the names in this list have to match those given in
    // BuildMenus.
    QAction* A = Action(QString::fromLatin1(Name));
    A->setEnabled(!Steered);
    A->setVisible(!Steered);
  }
  TypeOfArrayLabel->setText(Q(Steered ? BeamSteeredCaption : ConventionalCaption));
}

void TArraySourceEditDlg::RecalcBandResults() {
  // Shows gain plus EQ for each band, to one decimal: a gain of 90.0 and an EQ of -2.5 give 87.5.
  // The sums are for display and are not read back into the array.
  for (int i = 0; i < 8; ++i)
    SoundPower[static_cast<size_t>(i)]->setText(
        Q(fmt::format("{:.1f}", GaindBAdvSpinEdit->value() + Equalization[static_cast<size_t>(i)]->value())));
  if (DataHasBeenSet && !FFilling) NewPositionOvcNumricFieldExit();
}

// ---- the table -------------------------------------------------------------------------------

void TArraySourceEditDlg::ShowTransducers() {
  // Refilling drops the current cell: keep it.
  const QModelIndex Current = TransducerAdvStringGrid->currentIndex();
  TransducerModel->ShowTransducers();
  // The row is limited to what the refilled table has: with the last of 7 rows current (index 6)
  // and one row deleted, index 5 becomes current.
  if (Current.isValid())
    TransducerAdvStringGrid->setCurrentIndex(TransducerModel->index(
        std::min(Current.row(), TransducerModel->rowCount() - 1), Current.column()));
}

void TArraySourceEditDlg::SortTransducers() { SortTransducersFollowing(SelectedRow()); }

void TArraySourceEditDlg::SortTransducersFollowing(int Row) {
  // Converts between rows from 1 and indexes from 0. Row 4 goes in as index 3; if sorting moves
  // that transducer to the front, 0 comes back and RowToFocus becomes 1. The namespace prefix is
  // needed because the member of the same name hides the free function.
  RowToFocus = telvo::SortTransducers(*ArraySourceObj, Row - 1) + 1;
}

int TArraySourceEditDlg::SelectedRow() const {
  const QModelIndex I = TransducerAdvStringGrid->currentIndex();
  return I.isValid() ? I.row() + 1 : 0;
}

void TArraySourceEditDlg::SelectRow(int Row) {
  // Rows outside the table are ignored, including the 0 that stands for no selection.
  if (Row < 1 || Row > TransducerModel->rowCount()) return;
  // The current column is kept. With no current cell Qt reports column -1, which becomes 1, as
  // does column 0.
  const int Column = std::max(TransducerAdvStringGrid->currentIndex().column(), 1);
  TransducerAdvStringGrid->setCurrentIndex(TransducerModel->index(Row - 1, Column));
  UpdateCLFViewerAction();
}

// Common end of the table edits. Sorting comes first, because the drawing and the table are to
// show the sorted order and RowToFocus holds the final row only afterwards.
void TArraySourceEditDlg::TransducersChanged(bool PositionCell) {
  SortTransducersFollowing(RowToFocus);
  UpdateDrawing();
  ShowTransducers();
  if (PositionCell) {
    // A coordinate edit can move its row in the sort. The selection is therefore left to the event
    // loop, after the cell edit that reported the change has returned. Passing this as context
    // drops the timer if the dialog is destroyed before it fires.
    QTimer::singleShot(5, this, [this] { SelectRow(RowToFocus); });
  } else {
    SelectRow(RowToFocus);
  }
}

void TArraySourceEditDlg::UpdateCLFViewerAction() {
  if (QAction* A = Action(QStringLiteral("OpenCLFViewerAction")))
    A->setVisible(ArraySourceObj && CLFViewerOffered(*ArraySourceObj, SelectedRow()));
}

void TArraySourceEditDlg::AimAtReceiver() {
  const int r = ReceiverComboBox->currentIndex();
  if (ReceiverList == nullptr || r < 0 || r >= ReceiverList->GetCount()) return;
  // Aims from the position in the fields, so a position just entered counts.
  const TPt3D From = FieldsPosition();
  const TPt3D To = ReceiverList->Receiver(r)->AbsPosition;
  float Az = 0, El = 0;
  VectorToAngles(TPt3D(To.x - From.x, To.y - From.y, To.z - From.z), Az, El);
  // The azimuth is set silently and the change of elevation then carries both angles, so the array
  // does not take the new azimuth together with the old elevation. VectorToAngles works in
  // radians, the fields in degrees: 0.5236 becomes 30.
  isUpdatingMultipleFields = true;
  AzimuthQzrSpinEdit->SetValue(Az * 180 / std::numbers::pi);
  isUpdatingMultipleFields = false;
  ElevationQzrSpinEdit->SetValue(El * 180 / std::numbers::pi);
  // Aiming is a single action. The angles do not follow the receiver later, so no receiver stays
  // selected.
  ReceiverComboBox->setCurrentIndex(-1);
}

// ---- pages -----------------------------------------------------------------------------------

void TArraySourceEditDlg::PageControl1Change(int Page) {
  // FFilling is tested because the jump back to the first tab below emits currentChanged and would
  // enter this method again.
  if (!DataHasBeenSet || FFilling) return;
  ShowResponseButton->hide();
  TArraySourceObj& S = *ArraySourceObj;
  int Missing = -1;
  if (!S.ArrayTransducerArray.empty()) {
    // The table is sorted and shown before the check, so the index found in the array is also the
    // row the user sees.
    SortTransducers();
    ShowTransducers();
    S.InitRelativeArrayTransducerCoords();
    Missing = FirstTransducerWithoutFile(S);
  }
  // The computed pages need at least one transducer and a directivity file for each. If the third
  // one lacks its file, Missing is 2 and the define page comes back with row 3 selected.
  if (S.ArrayTransducerArray.empty() || Missing >= 0) {
    FFilling = true;
    PageControl1->setCurrentIndex(pgDefine);
    FFilling = false;
    SelectRow(Missing >= 0 ? Missing + 1 : 1);
    SignalBeep("Transducer number " + std::to_string(Missing + 1) + " needs a valid directivity!");
    Page = pgDefine;
  }
  // Comes after the check, since Page may have been set back to pgDefine.
  ShowPageMenu(Page);
  if (Page == pgNearField) {
    // Fields are committed before the Outdated test: a pending edit sets that flag through
    // UpdateDrawing, and the other order would show the map of the previous array. The direct page
    // follows the same order with _3DSPL_isValid.
    ControlsToObject(true);
    NearFieldPage->TakeFrequencyBox();
    if (NearFieldPage->Outdated) NearFieldPage->CalculateNearFieldMap();
  } else if (Page == pgFarField) {
    ControlsToObject(true);
    ShowFarFieldBalloon();
  } else if (Page == pgDirect) {
    ControlsToObject(true);
    // The near-field page may have taken the box, in which case it is put back at its place in the
    // bottom panel. A widget becomes hidden when its parent changes, hence the call to show.
    if (DirectPage->FreqGroupBox->parentWidget() != DirectPage->BottomPanel) {
      static_cast<QHBoxLayout*>(DirectPage->BottomPanel->layout())->insertWidget(1, DirectPage->FreqGroupBox);
      DirectPage->FreqGroupBox->show();
    }
    ShowResponseButton->show();
    if (!_3DSPL_isValid) {
      setUpdatesEnabled(false);
      DirectPage->_3D_SPL->CalcGridWithThisSource(S, DirectPage->ColorScaleAdvComboBox->currentText().toStdString());
      DirectPage->BandWidthComboBoxClick();
      setUpdatesEnabled(true);
      _3DSPL_isValid = true;
    }
  }
}

void TArraySourceEditDlg::ShowFarFieldBalloon() {
  const std::string File = RoomFileNameOfKind(TFiles::LocalSouDir, ArraySourceObj->Number);
  setUpdatesEnabled(false);
  // Creating the spectrum object writes the balloon file when the room has none.
  if (!platform::FileExistsCI(File)) ArraySourceObj->CreateSpectrumObj();
  // Tested again because the file may still be absent after the attempt to create it; the page
  // then keeps what it showed.
  if (platform::FileExistsCI(File)) FarFieldPage->LoadBalloon(platform::ResolveFileName(File));
  setUpdatesEnabled(true);
}

TFrequencyForm* TArraySourceEditDlg::ShowFrequencyResponseAtCursor() {
  if (!ArraySourceObj) return nullptr;
  ControlsToObject(true);
  const TSPt3D R = DirectPage->_3D_SPL->GetcurrentReceiverPosition();
  // The mounting point is converted by AbsToRel and subtracted, so P runs from the mounting point
  // to the cursor. A cursor at (5, 4, 1.5) and a converted mounting point at (2, 1, 1) give (3, 3,
  // 0.5).
  const TPt3D Mount = AbsToRel(ArraySourceObj->AbsPosition);
  const TPt3D P(R.x - Mount.x, R.y - Mount.y, R.z - Mount.z);
  return NearFieldPage->ShowFrequencyResponse(P, ArraySourceObj->Azimuth, ArraySourceObj->Elevation,
                                              ArraySourceObj->Rotation, ArraySourceObj->TransducerArm, this);
}

void TArraySourceEditDlg::PrintForm(const std::string& PdfFileName) {
  // Prints the page being shown. The define page falls under default and prints nothing.
  switch (PageControl1->currentIndex()) {
    case pgNearField:
      NearFieldPage->PrintPage(PdfFileName);
      break;
    case pgFarField:
      FarFieldPage->Print("Far field balloon for array source: " + std::to_string(ItemNumber()), PdfFileName);
      break;
    case pgDirect:
      DirectPage->WMPrintForm();
      break;
    default:
      break;
  }
}

// ---- closing ---------------------------------------------------------------------------------

void TArraySourceEditDlg::StoreAfterQuestion(TPointSourceChange Change) {
  const int32_t Number = ArraySourceObj->Number;
  const std::string Question = "Save modifications to source " + std::to_string(Number) + "?";
  // Copies into the existing object instead of replacing it, so the source list keeps the same
  // object. The version is raised before saving.
  const auto Store = [this] {
    OriginalArraySourceObj->Assign(*ArraySourceObj);
    if (RoomSetup != nullptr) ++RoomSetup->SourceVersion;
    SaveRoomSetupFile();
  };
  // The kind of change decides what is asked. No change stores nothing and StoreOnly stores
  // without a question. A position change puts the source's calculation files and all result kinds
  // at stake, other changes the job results. Any answer but yes leaves the stored source as it
  // was.
  switch (Change) {
    case TPointSourceChange::None:
      break;
    case TPointSourceChange::StoreOnly:
      Store();
      break;
    case TPointSourceChange::Position:
      if (SourceList->ConfirmOverwriteCalcAndResultFiles(SourceCalcKinds() + AllResultKinds(), Number, Question,
                                                         confOvrWriteFiles) == mrYes)
        Store();
      break;
    case TPointSourceChange::Other:
      if (SourceList->ConfirmOverwriteCalcAndResultFiles(JobResultKinds, Number, Question, confOvrWriteFiles) == mrYes)
        Store();
      break;
  }
}

bool TArraySourceEditDlg::CloseQuery() {
  if (!DataHasBeenSet) return false;
  // A running computation refuses the close for now and is told to stop.
  if (NearFieldPage->Calculating()) {
    // The computation closes the window once it has stopped.
    NearFieldPage->InitShutDown = true;
    NearFieldPage->StopCalculation();
    return false;
  }
  if (ForceClose) return true;
  // Set before the question is shown, so a second close request passes straight through instead of
  // asking again.
  ForceClose = true;
  RecalcBandResults();
  UpdateCLFViewerAction();
  ControlsToObject(true);
  // Read now because saving a new source moves the array into the list and leaves the pointer
  // empty.
  const int32_t Number = ArraySourceObj->Number;
  int32_t Reported = Number;
  try {
    if (SourceIsNew) {
      // A new source counts as 0 until it has been added to the list. For an existing one its
      // number is reported even if the user declines to save.
      Reported = 0;
      if (SourceList->ConfirmOverwriteCalcAndResultFiles(MatrixKinds(), Number,
                                                         "Save new source: " + std::to_string(Number) + "?",
                                                         confOvrWriteFiles) == mrYes) {
        // Copied out first because the call below hands the array itself over to the list.
        const std::string Description = ArraySourceObj->Description;
        SourceList->AddNumberedItem(Description, std::move(ArraySourceObj));
        if (RoomSetup != nullptr) ++RoomSetup->SourceVersion;
        SaveRoomSetupFile();
        Reported = Number;
      }
    } else if (OriginalArraySourceObj != nullptr) {
      StoreAfterQuestion(ClassifyArraySourceChange(*OriginalArraySourceObj, *ArraySourceObj));
    }
  } catch (const std::exception&) {
    // A failure while saving is reported to the owner as 0, and closing still goes on.
    Reported = 0;
  }
  // The table lets go of the array before it is freed. The owner is told last, when the editor no
  // longer holds a source and ItemNumber gives 0.
  TransducerModel->SetArray(nullptr);
  ArraySourceObj.reset();
  if (OwnerHandle) OwnerHandle->SourceEditorClosed(Reported);
  return true;
}

}  // namespace telvo
