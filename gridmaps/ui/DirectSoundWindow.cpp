/*
 * Builds a window with the grid map above a fixed panel of choices, and passes menu commands,
 * wheel turns and box changes on to the map. Calculation and drawing stay in the map; the form
 * keeps the chosen band, the weighting and the resulting band range. A change to these ends in
 * SetSPLSettings, where a first band of 0 selects arrival times instead of levels. The map and the
 * panel have to exist before the menu is built and before the first band range is sent. Export and
 * printing reach their dialogs through stored functions, and end without output when the dialog is
 * cancelled.
 */
#include "gridmaps/ui/DirectSoundWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "gridmaps/GridTextFiles.h"
#include "gridmaps/ui/DirectSoundMap.h"
#include "report/OutPrint.h"
#include "report/ui/PrinterCanvas.h"
#include "room/RoomData.h"
#include "setup/ColorScales.h"
#include "setup/ProgramSetup.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

// The order of the steps matters: BuildMenu copies the map pointer into its actions and reads the
// map's switches, and BuildPanel has to create BottomPanel before the layout can take it.
T_3DSPL_Form::T_3DSPL_Form(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle("3D Direct");
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  MenuBar = new QMenuBar(this);
  Layout->setMenuBar(MenuBar);
  _3D_SPL = new T_3DSPL(this);
  // The title is read at each call, not stored, so the map sees the job number that CalcGridJob
  // puts into it later.
  _3D_SPL->OwnerCaption = [this] { return windowTitle().toStdString(); };
  // The stretch of 1 gives the map all height gained by enlarging the window, because the panel's
  // height is fixed.
  Layout->addWidget(_3D_SPL, 1);
  BuildPanel();
  Layout->addWidget(BottomPanel);
  BuildMenu();
  // ExportAllReceivers takes an empty name from this function as a cancelled dialog, and an empty
  // function the same way.
  SaveName = [this](const std::string& Proposed) {
    return GetSaveFileNameAskingNothing(this, "Save grid parameters as.....", Q(Proposed))
        .toStdString();
  };
  // The job number is read when the dialog opens, so the print title belongs to the job shown at
  // that moment.
  PrintDialog = [this](QWidget* P) {
    return RunReportPrintDialog(P, QString::fromStdString(ReportJobTitle(_3D_SPL->FJobNumber)));
  };
  // Filling the boxes in code raises no activated signal, so the map would keep its own default
  // settings without this direct call. It reads BandWidthComboBox and therefore has to come after
  // BuildPanel.
  BandWidthComboBoxClick();
  // The menu bar lies inside the form's layout, so its height is added to keep 400 pixels for the
  // rest: 73 for the panel and 327 for the map. A user-specified size replaces this default.
  resize(819, 400 + MenuBar->sizeHint().height());
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight + FreqGroupBox->height());
}

T_3DSPL_Form::~T_3DSPL_Form() = default;

void T_3DSPL_Form::BuildPanel() {
  BottomPanel = new QWidget(this);
  BottomPanel->setFixedHeight(73);
  auto* Row = new QHBoxLayout(BottomPanel);
  Row->setContentsMargins(2, 0, 2, 2);
  ParamneterRadioGroup = new QGroupBox("Parameter", BottomPanel);
  auto* Radios = new QVBoxLayout(ParamneterRadioGroup);
  Radios->setContentsMargins(4, 0, 4, 0);
  LevelRadio = new QRadioButton("SPL(frequency), SPL(lin), SPL(A)", ParamneterRadioGroup);
  ArrivalRadio = new QRadioButton("Arrival time", ParamneterRadioGroup);
  LevelRadio->setChecked(true);
  Radios->addWidget(LevelRadio);
  Radios->addWidget(ArrivalRadio);
  // 193 pixels at the least, wider where the font needs it to show the whole caption.
  ParamneterRadioGroup->setFixedWidth(std::max(193, ParamneterRadioGroup->sizeHint().width()));
  // The clicked signal comes from the user's action only, not from setChecked. Code that switches
  // the radio buttons itself has to call ParamneterRadioGroupClick afterwards, as ToggleParameter
  // does.
  connect(LevelRadio, &QRadioButton::clicked, this, [this] { ParamneterRadioGroupClick(); });
  connect(ArrivalRadio, &QRadioButton::clicked, this, [this] { ParamneterRadioGroupClick(); });
  Row->addWidget(ParamneterRadioGroup);

  FreqGroupBox = new QGroupBox("Frequency and dynamic range", BottomPanel);
  auto* Grid = new QGridLayout(FreqGroupBox);
  Grid->setContentsMargins(4, 0, 4, 2);
  Grid->setVerticalSpacing(0);
  const char* Labels[] = {"Frequency (Hz)", "Weighting", "Band width", "Colour scale"};
  for (int i = 0; i < 4; ++i) Grid->addWidget(new QLabel(Labels[i], FreqGroupBox), 0, i);
  FrequencyComboBox = new QComboBox(FreqGroupBox);
  // Bands count from 1 but box items from 0, so item i stands for band i + 1. The preselected
  // index 4 below is band 5.
  for (int b = 1; b <= 8; ++b) FrequencyComboBox->addItem(QString::number(OctaveBandFrequencies[b]));
  FrequencyComboBox->setCurrentIndex(4);
  WeightingComboBox = new QComboBox(FreqGroupBox);
  WeightingComboBox->addItems({"Linear", "A-weighted"});
  BandWidthComboBox = new QComboBox(FreqGroupBox);
  // The position of an entry is what DirectSoundBandRange receives as the band width, so
  // reordering or inserting entries here changes the meaning of the choice. The weighting box
  // likewise relies on Linear being entry 0.
  BandWidthComboBox->addItems({"1 Octave", "2 Octave", "3 Octaves", "8 Octaves - broad band"});
  ColorScaleAdvComboBox = new QComboBox(FreqGroupBox);
  std::vector<std::string> Scales;
  ListFolderFiles(GetCommonDataFolder(), "*.clr", true, true, Scales);
  for (const std::string& S : Scales) ColorScaleAdvComboBox->addItem(Q(S));
  const QString Chosen = Q(SetupParameters.ColorScale.Name.Text());
  // The scale chosen in the setup may have no file in the folder. It is then added to the list, so
  // that findText below finds an index instead of returning -1, which would leave the box without
  // a selection.
  if (ColorScaleAdvComboBox->findText(Chosen) < 0) ColorScaleAdvComboBox->addItem(Chosen);
  ColorScaleAdvComboBox->setCurrentIndex(ColorScaleAdvComboBox->findText(Chosen));
  Grid->addWidget(FrequencyComboBox, 1, 0);
  Grid->addWidget(WeightingComboBox, 1, 1);
  Grid->addWidget(BandWidthComboBox, 1, 2);
  Grid->addWidget(ColorScaleAdvComboBox, 1, 3);
  // The activated signal is raised by a user's choice and not by setCurrentIndex, so the
  // preselections above do not reach the map before the form is complete.
  connect(FrequencyComboBox, &QComboBox::activated, this, [this] { FrequencyComboBoxClick(); });
  connect(WeightingComboBox, &QComboBox::activated, this, [this] { WeightingComboBoxClick(); });
  connect(BandWidthComboBox, &QComboBox::activated, this, [this] { BandWidthComboBoxClick(); });
  connect(ColorScaleAdvComboBox, &QComboBox::activated, this, [this] { ColorScaleChange(); });
  Row->addWidget(FreqGroupBox, 1);
}

// Searches the form's children at all depths, which includes the actions owned by the menus. The
// name has to match the one given in BuildMenu exactly; otherwise the result is null, and the
// callers there use it without a test.
QAction* T_3DSPL_Form::Action(const QString& ObjectName) const { return findChild<QAction*>(ObjectName); }

void T_3DSPL_Form::BuildMenu() {
  DirectMenu = MenuBar->addMenu("3D_Direct");
  // Creates a menu entry, names it for Action() and ties it to its shortcut and handler. The
  // handler gets no checked state, so the handlers of checkable entries look their own action up;
  // Qt has already switched the check mark when triggered is raised.
  const auto Add = [this](QMenu* Menu, const char* Name, const char* Text, const QKeySequence& Key,
                          std::function<void()> F, bool Checkable = false) {
    QAction* A = Menu->addAction(Text);
    A->setObjectName(Name);
    A->setShortcut(Key);
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    A->setCheckable(Checkable);
    // The shortcut context covers the widgets that hold the action and their children. Adding the
    // action to the form as well makes the key work while the map or a panel box has the focus,
    // not just inside the menu.
    addAction(A);
    connect(A, &QAction::triggered, this, [F = std::move(F)] { F(); });
    return A;
  };
  T_3DSPL* V = _3D_SPL;
  QMenu* AddMenu = DirectMenu->addMenu("Grid cursor (add point to list)");
  AddMenu->menuAction()->setObjectName("Gridcursoraddpointtolist1");
  Add(AddMenu, "asareceivertotheReceiverList1", "as a receiver to the Receiver List", QKeySequence("Shift+R"),
      [V] { V->AddReceiverToReceiverList(); });
  Add(AddMenu, "asanPointSourcetotheSourceList1", "as an Point Source to the Source List", QKeySequence("Shift+P"),
      [V] { V->AddPointSourceToSourceList(); });
  Add(AddMenu, "asanArraySourcetotheSourceList1", "as an Array Source to the Source List", QKeySequence("Shift+A"),
      [V] { V->AddArraySourceToSourceList(); });
  QMenu* Move = DirectMenu->addMenu("Grid cursor (move)");
  Move->menuAction()->setObjectName("N3DGridParameters1");
  const struct {
    const char* Name;
    const char* Text;
    const char* Key;
    int Step;
  } Steps[] = {{"Movehighlightedreceiverstepforward11", "Move highlighted receiver 1 step forward", "1", 1},
               {"Movehighlightedreceiver10stepforward1", "Move highlighted receiver 10 step forward ", "2", 10},
               {"Movehighlightedreceiver100stepforward1", "Move highlighted receiver 100 step forward ", "3", 100},
               {"Movehighlightedreceiver1stepbackward1", "Move highlighted receiver 1 step backward ", "4", -1},
               {"Movehighlightedreceiver10stepbackward1", "Move highlighted receiver 10 step backward ", "5", -10},
               {"Movehighlightedreceiver100stepbackward1", "Move highlighted receiver 100 step backward ", "6", -100}};
  for (const auto& S : Steps) {
    // The handler runs long after this loop and its table are gone, so the step is copied and not
    // captured by reference. The view operations below do the same with Op.
    const int Step = S.Step;
    Add(Move, S.Name, S.Text, QKeySequence(S.Key), [V, Step] { V->StepCurrentReceiver(Step); });
  }
  DirectMenu->addSeparator();
  // There are just two parameters, level and arrival time, so next and previous are the same
  // toggle. The plain arrow keys are used up here, which is why the view movements below need Alt
  // or Ctrl.
  Add(DirectMenu, "N4", "Select next parameter", QKeySequence(Qt::Key_Right), [this] { ToggleParameter(); });
  Add(DirectMenu, "Selectpreviousparameter1", "Select previous parameter", QKeySequence(Qt::Key_Left),
      [this] { ToggleParameter(); });
  DirectMenu->addSeparator();
  const struct {
    const char* Name;
    const char* Text;
    const char* Key;
    TViewOperation Op;
    bool SeparatorAfter;
  } Ops[] = {{"SPLMapLeft", "Left", "Alt+Left", TViewOperation::cvMoveLeft, false},
             {"SPLMapRight", "Right", "Alt+Right", TViewOperation::cvMoveRight, false},
             {"SPLMapup", "Up", "Alt+Up", TViewOperation::cvMoveUp, false},
             {"SPLMapDown", "Down", "Alt+Down", TViewOperation::cvMoveDown, true},
             {"SPLMapRotateLeft", "Rotate Left", "Ctrl+Left", TViewOperation::cvRotateLeft, false},
             {"SPLMapRotateRight", "Rotate Right", "Ctrl+Right", TViewOperation::cvRotateRight, false},
             {"SPLMapRotateUp", "Rotate Up", "Ctrl+Up", TViewOperation::cvRotateUp, false},
             {"SPLMapRotateDown", "Rotate Down", "Ctrl+Down", TViewOperation::cvRotateDown, true},
             {"SPLMapZoomOut", "Zoom Out", "Ctrl+U", TViewOperation::cvZoomOut, false},
             {"SPLMapZoomIn", "Zoom In", "Ctrl+I", TViewOperation::cvZoomIn, true}};
  for (const auto& O : Ops) {
    const TViewOperation Op = O.Op;
    Add(DirectMenu, O.Name, O.Text, QKeySequence(O.Key), [V, Op] {
      // The size is read when the command runs, so the reference point is the middle of the map
      // even after the window was resized. The wheel passes the mouse position instead.
      V->ChangeView(Op, V->width() / 2, V->height() / 2);
      V->Repaint();
    });
    if (O.SeparatorAfter) DirectMenu->addSeparator();
  }
  Add(DirectMenu, "GridSmallStepsMenuItem", "Small steps", QKeySequence("S"),
      [this, V] { V->SetSmallSteps(Action("GridSmallStepsMenuItem")->isChecked()); }, true);
  DirectMenu->addSeparator();
  Add(DirectMenu, "GridPerspectiveMenuItem", "Perspective", QKeySequence("P"), [this, V] {
    V->SetProjection(Action("GridPerspectiveMenuItem")->isChecked());
    V->Repaint();
  }, true);
  DirectMenu->addSeparator();
  const auto View = [V](TViewOperation Op) {
    V->ChangeView(Op, V->width() / 2, V->height() / 2);
    V->Repaint();
  };
  Add(DirectMenu, "NextView", "Next View", QKeySequence(Qt::Key_Space), [View] { View(TViewOperation::cvNextView); });
  Add(DirectMenu, "PreviousView", "Previous View", QKeySequence("Shift+Space"),
      [View] { View(TViewOperation::cvPreviousView); });
  Add(DirectMenu, "Insertviewfirstinlist1", "Insert view first in list", QKeySequence(Qt::Key_Home),
      [V] { V->UserInsertAsFirstViewParams(); });
  Add(DirectMenu, "AddViewtoList1", "Add View to List", QKeySequence(Qt::Key_Insert), [V] { V->UserAddViewParams(); });
  Add(DirectMenu, "Deleteviewfromlist1", "Delete view from list", QKeySequence(Qt::Key_Delete),
      [V] { V->UserDeleteViewParams(); });
  Add(DirectMenu, "Resetviewlist1", "Reset view list", QKeySequence("Ctrl+Delete"), [V] {
    V->ResetViewList();
    V->Repaint();
  });
  DirectMenu->addSeparator();
  Add(DirectMenu, "Neeee1", "Next receiver group", QKeySequence("G"), [V] { V->IncReceiverGroup(); });
  Add(DirectMenu, "Previousreceivergroup1", "Previous receiver group", QKeySequence("Shift+G"),
      [V] { V->DecReceiverGroup(); });
  DirectMenu->addSeparator();
  Add(DirectMenu, "DrawgeometryfirstMenuItem", "Draw geometry first", QKeySequence("D"),
      [this, V] { V->SetDrawGeometryFirst(Action("DrawgeometryfirstMenuItem")->isChecked()); }, true);
  Add(DirectMenu, "Showcoordinatesystem", "Show coordinate system", QKeySequence("X"),
      [this, V] { V->SetXYZ(Action("Showcoordinatesystem")->isChecked()); }, true);
  Add(DirectMenu, "sources", "Show sources", QKeySequence("Shift+S"),
      [this, V] { V->ChangeFDoDrawSources(Action("sources")->isChecked()); }, true);
  Add(DirectMenu, "Linesingrid", "Lines in grid", QKeySequence("L"),
      [this, V] { V->SetSeperatedReceivers(Action("Linesingrid")->isChecked()); }, true);
  DirectMenu->addSeparator();
  Add(DirectMenu, "MenuItem21", "Copy to clipboard", QKeySequence("Ctrl+C"), [V] { V->MetaFileIt(); });
  Add(DirectMenu, "ASCIIoutputallgridparameters1", "ASCII output all grid parameters", QKeySequence("Ctrl+A"),
      [this] { ExportAllReceivers(); });
  // The check marks start from the map's present state. setChecked does not raise triggered, so
  // none of the handlers above runs and the map is not changed by this.
  Action("GridSmallStepsMenuItem")->setChecked(V->GetSmallSteps());
  Action("GridPerspectiveMenuItem")->setChecked(V->GetProjection());
  Action("Showcoordinatesystem")->setChecked(V->XYZ());
  Action("sources")->setChecked(V->DoDrawSources());
}

// ---- the panel -----------------------------------------------------------------------------

void T_3DSPL_Form::CalcGridJob(int32_t AJobNo) {
  setWindowTitle("3D Direct Sound - job " + QString::number(AJobNo));
  // The colour scale is passed by the name shown in the box, so a scale picked earlier in this
  // window is kept for the new job.
  _3D_SPL->CalcGridJob(AJobNo, ColorScaleAdvComboBox->currentText().toStdString());
}

void T_3DSPL_Form::FrequencyComboBoxClick() {
  // Turns the box index into the band number, for example index 4 into band 5. The band width
  // decides which range belongs to that band, so the range is then derived again.
  CurrentBand = FrequencyComboBox->currentIndex() + 1;
  BandWidthComboBoxClick();
}

void T_3DSPL_Form::BandWidthComboBoxClick() {
  // Derives the first and last band from the band width entry and the current band. Both are kept
  // in the form, so that a change of weighting or a return from arrival time can send them again
  // without a new derivation.
  DirectSoundBandRange(BandWidthComboBox->currentIndex(), CurrentBand, FirstMapBand, LastMapBand);
  _3D_SPL->SetSPLSettings(AWeighting, FirstMapBand, LastMapBand);
}

void T_3DSPL_Form::WeightingComboBoxClick() {
  AWeighting = WeightingComboBox->currentIndex() != 0;
  _3D_SPL->SetSPLSettings(AWeighting, FirstMapBand, LastMapBand);
}

// Sends the map the parameter that the radio buttons show, and hides the frequency group during
// arrival time. The hiding also protects the choice: the handlers of the band and weighting boxes
// send FirstMapBand, which would bring back the level map while the arrival button is still
// checked.
void T_3DSPL_Form::ParamneterRadioGroupClick() {
  if (ArrivalRadio->isChecked()) {
    // The 0 goes to the map only. FirstMapBand keeps its value, so the other branch restores the
    // earlier range: with bands 5 to 5 chosen, the map gets 0 to 5 here and 5 to 5 again
    // afterwards.
    _3D_SPL->SetSPLSettings(AWeighting, 0, LastMapBand);
    FreqGroupBox->setVisible(false);
    FreqGroupBox->setEnabled(false);
  } else {
    _3D_SPL->SetSPLSettings(AWeighting, FirstMapBand, LastMapBand);
    FreqGroupBox->setVisible(true);
    FreqGroupBox->setEnabled(true);
    // The group has to be enabled first, since a disabled widget cannot take the focus.
    FrequencyComboBox->setFocus();
  }
}

void T_3DSPL_Form::ToggleParameter() {
  (LevelRadio->isChecked() ? ArrivalRadio : LevelRadio)->setChecked(true);
  // Checking a button in code raises no clicked signal, so without this call the button would
  // change but the map would not.
  ParamneterRadioGroupClick();
}

void T_3DSPL_Form::ColorScaleChange() { _3D_SPL->ReadColorFile(ColorScaleAdvComboBox->currentText().toStdString()); }

void T_3DSPL_Form::wheelEvent(QWheelEvent* Event) {
  // Only above the panel: over it the wheel belongs to its boxes.
  const QPoint P = mapFromGlobal(Event->globalPosition().toPoint());
  // Both values are in the form's coordinates, and the panel's top row already counts as panel.
  // Ignoring the event lets Qt offer it to the parent widget.
  if (P.y() >= BottomPanel->geometry().top()) {
    Event->ignore();
    return;
  }
  // The map starts below the menu bar, so the point is shifted into the map's own coordinates
  // before it serves as the reference point of the zoom.
  const QPoint V = _3D_SPL->mapFrom(this, P);
  _3D_SPL->ChangeView(Event->angleDelta().y() > 0 ? TViewOperation::cvZoomIn : TViewOperation::cvZoomOut, V.x(), V.y());
  _3D_SPL->Repaint();
  Event->accept();
}

// ---- output --------------------------------------------------------------------------------

bool T_3DSPL_Form::ExportAllReceivers() {
  // False means that nothing was exported, whether the dialog was missing or cancelled,
  // overwriting was refused or the file could not be written. A caller cannot tell these cases
  // apart.
  if (!SaveName) return false;
  // A source number above 0 names the file after that source, otherwise the map's job number is
  // used.
  const std::string Name = SaveName(ShownSource > 0 ? ProposeGridExportName("AllGridReceiversForSource", ShownSource)
                                                    : ProposeGridExportName("AllGridReceiversForJob", _3D_SPL->FJobNumber));
  if (Name.empty()) return false;
  // The question is asked here and not left to SaveName, so it comes with whatever function
  // supplies the name. An answer other than Yes leaves the existing file alone.
  if (std::filesystem::exists(Name) &&
      ShowMessageDlg(Name + ", already exists...overwrite ?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return false;
  return _3D_SPL->WriteASCIIFileForAllGridReceiverReceivers(Name);
}

void T_3DSPL_Form::WMPrintForm() {
  // The printer belongs to this method and is released at its end, so PrintOn has to be finished
  // with it on return. A null printer means no dialog function or no printer chosen.
  std::unique_ptr<QPrinter> Printer = PrintDialog ? PrintDialog(this) : nullptr;
  if (!Printer) return;
  _3D_SPL->PrintOn(*Printer);
  _3D_SPL->Repaint();
}

void T_3DSPL_Form::WMJobFilesErased(int32_t JobNo) {
  // The message names one job, and a window showing a different job stays open.
  if (JobNo == _3D_SPL->FJobNumber) close();
}

}  // namespace telvo
