// The main window's menus and tool bar, and which handler each command runs. The commands whose
// windows or programs do not exist yet are marked where their handlers will be connected: they
// stay in the menus, switched off, whatever the room and the runs do.

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QMimeData>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <charconv>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/effects/ui/BufferEditorForm.h"
#include "auralisation/ui/AuralisationSetupForm.h"
#include "auralisation/ui/HRTFForm.h"
#include "calc/ui/GlobalEstimateForm.h"
#include "calc/ui/QEstForm.h"
#include "calc/ui/RoomSetupDlg.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/UiHelpers.h"
#include "geometry/ui/CalculatorForm.h"
#include "gridmaps/ui/DefineGridWindow.h"
#include "gridmaps/ui/GridScaleEditor.h"
#include "gridmaps/ui/GridView.h"
#include "jobs/ui/PointResponseWindow.h"
#include "jobs/ui/JobListForm.h"
#include "materials/ui/MaterialForm.h"
#include "measurement/ui/CalibrationCommands.h"
#include "measurement/ui/ImpAverageForm.h"
#include "measurement/ui/InverseFilterForm.h"
#include "measurement/ui/IRFromSpectrumForm.h"
#include "measurement/ui/ShowWaveForm.h"
#include "measurement/ui/StatisticsLoad.h"
#include "measurement/ui/SweepForm.h"
#include "optimisation/ui/GeneticMaterialsForm.h"
#include "optimisation/ui/RaysAndTransitionOrderForm.h"
#include "parameters/ui/RoomAcousticsParametersForm.h"
#include "results/ui/ParametersWindow.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "shell/AboutBox.h"
#include "shell/BugWindow.h"
#include "shell/MainWindow.h"
#include "shell/ProgramDocuments.h"
#include "shell/RecentFiles.h"
#include "shell/ToolBarIcons.h"
#include "optimisation/sourcepower/ui/SourcePowerEstimateForm.h"
#include "sources/SourceLists.h"
#include "sources/ui/DirectivityTools.h"
#include "sources/ui/SourceListDlg.h"
#include "views/ui/DebugGeometryForm.h"
#include "views/ui/RippleTankForm.h"
#include "views/ui/RenderForm3D.h"
#include "views/ui/DefineReflectorsForm.h"
#include "views/ui/ReflectorCoverageForm.h"
#include "views/ui/RoomWindows.h"
#include "views/ui/SourceReceiverWindow.h"

namespace telvo {

namespace {

// A menu item that is no action of the main window's action list.
QAction* AddItem(QMenu* Menu, const char* Name, const char* Caption,
                 const char* Shortcut = nullptr) {
  QAction* Item = Menu->addAction(QString::fromUtf8(Caption));
  // The object name is what MenuItem searches for, so it must stay the same for any code that
  // looks the item up. The caption can change freely.
  Item->setObjectName(QString::fromUtf8(Name));
  if (Shortcut) Item->setShortcut(QKeySequence(QString::fromUtf8(Shortcut)));
  return Item;
}

// A menu item with a caption of its own that runs an action: it shows the action's short-cut
// (which stays the action's to answer) and follows the action's enabled and visible state.
QAction* AddItemFor(QMenu* Menu, const char* Name, const char* Caption, QAction* Action) {
  // The short-cut is left out of this call because it is set below together with its context.
  QAction* Item = AddItem(Menu, Name, Caption);
  Item->setShortcut(Action->shortcut());
  // With the default window context the same key would belong to two actions, and Qt then treats
  // it as ambiguous and triggers neither. Limited to its widget, the item shows the key in the
  // menu while the action alone answers it.
  Item->setShortcutContext(Qt::WidgetShortcut);
  // Tips, short-cut and caption are copied once. Later changes to them on the action do not reach
  // the item; Follow carries over the enabled and visible states only.
  Item->setToolTip(Action->toolTip());
  Item->setStatusTip(Action->statusTip());
  const auto Follow = [Item, Action] {
    Item->setEnabled(Action->isEnabled());
    Item->setVisible(Action->isVisible());
  };
  // Run once by hand, because the changed signal tells of later changes only and the action may
  // already be off or hidden.
  Follow();
  // With Item as the context the connection ends when the item is deleted. Follow alters the item
  // and not the action, so it does not set off the signal it answers.
  QObject::connect(Action, &QAction::changed, Item, Follow);
  // The click is passed on to the action, so a handler is connected once, to the action, and
  // serves the menu item, the tool bar and the short-cut alike.
  QObject::connect(Item, &QAction::triggered, Action, [Action] {
    if (Action->isEnabled()) Action->trigger();
  });
  return Item;
}

QMenu* AddMenu(QMenu* Parent, const char* Name, const char* Caption) {
  QMenu* Menu = Parent->addMenu(QString::fromUtf8(Caption));
  // The name goes on the menu's action rather than on the menu, so that MenuItem finds a submenu
  // in the same way as a plain item and can switch it off as a whole.
  Menu->menuAction()->setObjectName(QString::fromUtf8(Name));
  return Menu;
}

// Actions and separators (nullptr) in order.
void AddActions(QWidget* Bar, const std::vector<QAction*>& Actions) {
  // addAction does not take ownership, so one action can stand in a menu and in the tool bar at
  // the same time and shows the same state in both.
  for (QAction* Action : Actions) {
    if (Action) {
      Bar->addAction(Action);
    } else if (auto* Menu = qobject_cast<QMenu*>(Bar)) {
      Menu->addSeparator();
    } else if (auto* Tools = qobject_cast<QToolBar*>(Bar)) {
      Tools->addSeparator();
    }
  }
}

// Switched off as well as hidden: an item made visible again later stays disabled until it is
// enabled too.
void Hide(QAction* Item) {
  Item->setVisible(false);
  Item->setEnabled(false);
}

// Local files dropped on the main window, handed to Open in the order the drop lists them once
// the drop has returned. A drop that comes while the previous one is being processed is ignored.
class TFileDropFilter : public QObject {
 public:
  TFileDropFilter(QObject* Parent, const bool& Accept,
                  std::function<void(const std::vector<std::string>&)> Open)
      : QObject(Parent), FAccept(Accept), FOpen(std::move(Open)) {}
  // False lets the event go on as if there were no filter; true ends its way here. The test on the
  // event type comes first, because the cast below holds for these three types only.
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() != QEvent::DragEnter && E->type() != QEvent::DragMove && E->type() != QEvent::Drop)
      return false;
    // Drag-enter and drag-move events derive from QDropEvent, so one cast serves all three types.
    auto* D = static_cast<QDropEvent*>(E);
    std::vector<std::string> Files;
    // Web addresses are left out. A drop that mixes them with local files still goes through with
    // the local files alone.
    for (const QUrl& U : D->mimeData()->urls())
      if (U.isLocalFile()) Files.push_back(U.toLocalFile().toStdString());
    // Leaving the event unaccepted makes the desktop show that a drop is not possible here. The
    // switch is read anew at each event, so it can also change while a drag is under way.
    if (Files.empty() || !FAccept) return false;
    // Needed already when the drag enters: Qt sends the later moves and the drop only to a widget
    // that accepted the enter event.
    D->acceptProposedAction();
    if (E->type() == QEvent::Drop)
      QTimer::singleShot(0, this, [this, Files] { FOpen(Files); });
    return true;
  }

 private:
  // A reference, not a copy, so the filter sees each change of the owner's switch. The switch has
  // to live at least as long as the filter.
  const bool& FAccept;
  std::function<void(const std::vector<std::string>&)> FOpen;
};

}  // namespace

QAction* TMainForm::MenuItem(const std::string& Name) const {
  // Searches the whole tree below the main window, so items in nested submenus are found too.
  // Gives nullptr for a name that no action has.
  return findChild<QAction*>(QString::fromStdString(Name));
}

// Builds the menus and the tool bar and connects the commands. Actions, MRUFiles, MdiArea and
// GIFTimer are used during the build and must exist before the call, while Runs and Bugs are first
// reached when a command runs. A second call would add everything again.
void TMainForm::BuildMenus() {
  TMainActions& A = Actions;
  // Every action answers its short-cut, also those in no menu.
  for (QAction* Action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    addAction(Action);
  // Takes member functions and lambdas alike, and with this as the receiver the connections end
  // with the window. The triggered signal carries the checked state, which a handler with a bool
  // parameter would receive; such handlers are therefore wrapped in lambdas that pass their own
  // value.
  const auto On = [this](QAction* Action, auto Handler) {
    connect(Action, &QAction::triggered, this, Handler);
  };

  // ---- File -------------------------------------------------------------------------------------
  QMenu* File = menuBar()->addMenu(QStringLiteral("&File"));
  File->menuAction()->setObjectName(QStringLiteral("File1"));
  File->setToolTip(QStringLiteral("Open, Copy, Delete etc."));
  File->addAction(A.OpenRoomAction);
  AddItemFor(File, "Openroomandrepair1", "Open room and repair", A.OpenAndRepairAction);
  File->addAction(A.OpenEditorAction);
  // Items kept in a local variable have no action in the main window's list. Their handlers are
  // connected further down, once the File menu is complete.
  QAction* ExploreRoom =
      AddItem(File, "Explorecurrentroomdirectory1", "Explore current room folder");
  File->addAction(A.Showwavefiles1);
  AddItemFor(File, "TelvoInstanceAction1", "Open another instance of TELVO", A.TelvoInstanceAction);
  File->addSeparator();
  File->addAction(A.ImportsettingfromanotherroomMenuItem);
  File->addSeparator();
  File->addAction(A.CopyFilesAction);
  QAction* RenameFiles = AddItem(File, "RenameFilesMenu", "Rename Files");
  QMenu* Delete = AddMenu(File, "DeletefilesMenuItem", "&Delete files");
  Delete->addAction(A.DeleteCalculationAndResultFilesAction);
  AddItemFor(Delete, "CalculationfilesMenuItem", "Delete calculation files",
             A.DeleteCalculationFilesAction);
  QMenu* Selected = AddMenu(Delete, "DeleteselectedresultsMenuItem", "Delete selected results");
  Selected->addAction(A.Gridresults1MenuItem);
  Selected->addAction(A.MultiresultsMenuItem);
  Selected->addAction(A.SinglePointResultsMenuItem);
  QAction* WaveFiles = AddItem(Selected, "Wavefiles1", "Wave files", "Ctrl+Shift+Del");
  Selected->addAction(A.QuickGlobalEstimateresultsMenuItem);
  Delete->addSeparator();
  AddItemFor(Delete, "Allfiles1", "All files (remove room completely)", A.DeleteAllFilesAction);
  QMenu* Zip = AddMenu(File, "Zip1", "&Zip");
  AddItemFor(Zip, "Createarchive", "Create &Archive", A.CreateArchiveAction);
  Zip->addAction(A.UnzipArchiveAction);
  QAction* Tidy = AddItem(File, "Cleandisk1", "Tidy directory");
  File->addSeparator();
  QAction* ImportRoom =
      AddItem(File, "ImportDXFfiles1",
              "&Import room from file (dxf, dwg, 3ds, stl, obj, ply, cad, step, iges)");
  QAction* ForSketchup = AddItem(File, "NormalizeFflesForImportIintoSketchup",
                                 "Make .par file (and model) compatible with Sketchup");
  QMenu* Export = AddMenu(File, "Otherformats1", "Export to file...");
  QAction* ToDXF =
      AddItem(Export, "ExportToDXFFile", "Export Telvo room to DXF file (AutoCAD etc.)");
  // The VRML writer has no command that offers it.
  QAction* ToVRML = AddItem(Export, "ExporttoVRMLfile1", "Export to VRML file");
  // The item keeps its handler, which is connected below with the others, so the command can be
  // offered again by making it visible and enabling it.
  Hide(ToVRML);
  QAction* ToCAD = AddItem(Export, "ExportTelvoroomtoCADformatCATTformat1",
                           "Export Telvo room to CAD geometry format (CATT format)");
  QAction* ToGEO = AddItem(Export, "ExportTelvoroomtoGEOgeometryformatCATTformat1",
                           "Export Telvo room to GEO geometry format (CATT format)");
  File->addSeparator();
  AddItemFor(File, "Printform1", "&Print", A.PrintAction);
  File->addSeparator();
  On(AddItem(File, "CloseAll1", "Close All"), &TMainForm::CloseAll1Click);
  File->addAction(A.ExitAction);
  File->addSeparator();
  ClearMostRecentUsedList = AddItem(File, "ClearMostRecentUsedList", "Clear Most Recent Used List");
  connect(ClearMostRecentUsedList, &QAction::triggered, this, [this] {
    MRUFiles->Clear();
    // Saved, or the list comes back at the next start.
    MRUFiles->SaveToFile(MruFilePath());
    // The open dialog forgets too: it starts in the room folder of the setup again, with no file
    // name filled in.
    OpenRoomDialogInitialDir = SetupStrings.RoomDirectory;
    OpenRoomDialogFileName.clear();
  });
  // The list is told which item it belongs with. That needs both the list and the item, so this
  // call can only come after the item has been made.
  MRUFiles->SetMenuItem(ClearMostRecentUsedList);

  // Three commands share one handler; the value passed tells it which of them was chosen.
  On(A.OpenRoomAction, [this] { OpenRoomClick(TOpenRoomSender::OpenRoomAction); });
  On(A.OpenAndRepairAction, [this] { OpenRoomClick(TOpenRoomSender::OpenAndRepairAction); });
  On(A.UnzipArchiveAction, [this] { OpenRoomClick(TOpenRoomSender::UnzipArchiveAction); });
  // The room's geometry file in the editor, at no particular line.
  On(A.OpenEditorAction, [] { StartTextEditor(RoomBaseName + RoomGeometryExt, -1, -1, ""); });
  On(ExploreRoom, &TMainForm::Explorecurrentroomdirectory1Click);
  On(A.TelvoInstanceAction, &TMainForm::TelvoInstanceActionExecute);
  On(A.SketchupAction, &TMainForm::SketchupActionExecute);
  On(A.DeleteCalculationFilesAction, [this] {
    // These six calculation kinds also head the larger set below. A calculation kind added here
    // belongs there as well, or "calculation and result files" would erase less than "calculation
    // files" does.
    EraseCalculationAndResultFiles({TFiles::RaysAndTransitionOrder, TFiles::LocalSouDir,
                                    TFiles::His, TFiles::HisHit, TFiles::IMSTree, TFiles::Ill});
  });
  On(A.DeleteCalculationAndResultFilesAction, [this] {
    using enum TFiles;
    // Takes in the calculation kinds, the estimates, and the grid, multi-point and single-point
    // results. Geometry files such as Sur and Parametric are not in the set, so the room itself
    // stays. Neither are the Conv and Comb wave files, which Wavefiles1Click erases.
    EraseCalculationAndResultFiles({RaysAndTransitionOrder,
                                    LocalSouDir,
                                    His,
                                    HisHit,
                                    IMSTree,
                                    Ill,
                                    Est,
                                    MFP,
                                    Ene,
                                    DecayRose,
                                    Dietsch,
                                    Dns,
                                    Ely,
                                    Spectrum,
                                    DiffrLines,
                                    GrdOld,
                                    GrdEx,
                                    SPLDirect,
                                    MPtOld,
                                    MPtEx,
                                    _3DMatrix,
                                    MSource,
                                    ParOld,
                                    ParEx,
                                    ST,
                                    Binaural,
                                    BFormat,
                                    SurRound,
                                    IACC,
                                    LeftSim,
                                    RightSim,
                                    WavBRIR,
                                    QRv});
  });
  On(A.Gridresults1MenuItem, [this] { EraseCalculationAndResultFiles({TFiles::GrdEx}); });
  On(A.MultiresultsMenuItem, [this] {
    EraseCalculationAndResultFiles({TFiles::MPtOld, TFiles::MPtEx, TFiles::MSource});
  });
  On(A.SinglePointResultsMenuItem, [this] {
    using enum TFiles;
    // A subset of the large set above: the results of single receivers without the grids, the
    // multi-point results and the calculation files, so the next calculation can still use the
    // latter.
    EraseCalculationAndResultFiles({Ene, DecayRose, Dietsch, Dns, Ely, Spectrum, DiffrLines, ParOld,
                                    ParEx, ST, Binaural, BFormat, SurRound, IACC, LeftSim, RightSim,
                                    WavBRIR});
  });
  On(A.QuickGlobalEstimateresultsMenuItem, [this] {
    // QRvBackUp is erased by this command but is not in the large set above, so clearing all the
    // results leaves that backup where it is.
    EraseCalculationAndResultFiles({TFiles::QRv, TFiles::QRvBackUp, TFiles::Est, TFiles::MFP});
  });
  On(WaveFiles, &TMainForm::Wavefiles1Click);
  On(A.DeleteAllFilesAction, &TMainForm::Allfiles1Click);
  On(A.PrintAction, &TMainForm::Printform1Click);
  // The sequence is stopped before the window is asked to close. If the closing is then refused,
  // the sequence stays stopped.
  On(A.ExitAction, [this] {
    StopGifSequence();
    close();
  });
  On(A.ImportsettingfromanotherroomMenuItem, &TMainForm::ImportsettingfromanotherroomMenuItemClick);
  // Copying and archiving run the same handler; true makes it an archive.
  On(A.CopyFilesAction, [this] { CopyFilesMenuItemClick(false); });
  On(A.CreateArchiveAction, [this] { CopyFilesMenuItemClick(true); });
  On(RenameFiles, &TMainForm::RenameFilesMenuClick);
  On(Tidy, &TMainForm::Cleandisk1Click);
  On(ForSketchup, [this] { NormalizeFflesForImportIintoSketchupClick(true); });
  On(ImportRoom, [this] { ImportDXFfiles1Click(true); });
  // The same import as the menu item above. This action is put in none of the menus or the tool
  // bar built here, so it needs its own connection.
  On(A.ImportDXFFileAction, [this] { ImportDXFfiles1Click(true); });
  On(ToDXF, &TMainForm::ExportTelvoRoomToDXFFileClick);
  On(ToVRML, &TMainForm::ExporttoVRMLfile1Click);
  On(ToCAD, &TMainForm::ExportTelvoroomtoCADformatCATTformat1Click);
  On(ToGEO, &TMainForm::ExportTelvoroomtoGEOgeometryformatCATTformat1Click);
  // Hidden: the room enabling leaves it so.
  On(A.Showwavefiles1, &TMainForm::Showwavefiles1Click);

  // ---- Toolbar ----------------------------------------------------------------------------------
  QMenu* Tools = menuBar()->addMenu(QStringLiteral("Toolbar"));
  Tools->menuAction()->setObjectName(QStringLiteral("Toolbar1"));
  // The tools of reflectors, rays, views and measurements: the same in the menu and the tool bar.
  const std::vector<QAction*> ReflectorsToMeasurements = {nullptr,
                                                          A.DefineReflectorSurfacesAction,
                                                          A.CalculateReflectorCoverageAction,
                                                          nullptr,
                                                          A.InvestigateTraceRaysAction,
                                                          A._3DBillardAction,
                                                          nullptr,
                                                          A.View3DAction,
                                                          A.View3DSouRecAction,
                                                          A.OpenGlAction,
                                                          nullptr,
                                                          A.MeasureIRSweepAction,
                                                          A.LoadImpulseResponseAction};
  // A nullptr in the list becomes a separator. The actions are the same objects as in the tool
  // bar, so switching one off greys it in both places.
  AddActions(Tools,
             {A.RoomInformationAction, A.WarpAndOverlapAction, A.NotesOnTheRoomAction, nullptr,
              A.SourceReceiverListAction, A.MaterialAction, nullptr, A.RoomSetupAction,
              A.DefineRoomAcousticsParametersAction, A.DefineGridAction, A.AuralisationSetupAction,
              A.GlobalEstimateAction, A.MatrixAction, A.JobListAction});
  AddActions(Tools, ReflectorsToMeasurements);
  Tools->addSeparator();

  // A separate item, because the menu wants a caption with an access key while the tool bar takes
  // the action itself.
  AddItemFor(Tools, "GeneticAlgorithm1", "&Genetic Algorithm", A.GeneticAlgorithmAction);

  On(A.View3DAction, &TMainForm::ThreeDSpeedButtonClick);
  On(A.View3DSouRecAction, [this] { OpenSourceReceiverWindow(MdiArea); });
  // One window of each: the command brings an open one to the front.
  // The new window's frame, or nullptr when an open one was brought back.
  const auto OneWindow = [this](const char* ObjectName, auto&& Make) -> QMdiSubWindow* {
    // The open window is recognised by the object name of the widget inside its frame. The form
    // made by Make must carry exactly the name given here, or each command would open one more
    // window. Make runs only when no such window is found, so whatever else it does happens for
    // new windows alone.
    for (QMdiSubWindow* Sub : MdiArea->subWindowList())
      if (Sub->widget() != nullptr && Sub->widget()->objectName() == QLatin1String(ObjectName)) {
        // Brings a minimised window back before it is made active. A maximised one returns to its
        // normal size as well.
        Sub->showNormal();
        MdiArea->setActiveSubWindow(Sub);
        return nullptr;
      }
    return ShowInMdiArea(MdiArea, Make());
  };
  // OneWindow is captured by value, here and below: it is a local of BuildMenus and is gone by the
  // time the command runs. The frame it returns is nullptr when an open window was brought back,
  // so that value reaches the centring call too.
  On(A.RoomInformationAction, [OneWindow] {
    // A fixed frame in the middle of the main window.
    FixAndCentreInMdiArea(OneWindow("RoomInformationForm", [] { return new TRoomInformationForm; }));
  });
  On(A.WarpAndOverlapAction, [OneWindow] {
    OneWindow("DebugGeometryForm", [] { return new TDebugGeometryForm; });
  });
  On(A.NotesOnTheRoomAction, [OneWindow] { OneWindow("TextForm", [] { return new TTextForm; }); });
  On(A.SourceReceiverListAction, [this] {
    TSourceListDlg* Dlg = OpenSourceListDlg(MdiArea);
    // The holder stands for this window's run. PrepareRun and AfterRun get the same one, so the
    // end of a run can be matched with its start. The two hooks share its ownership, which keeps
    // it alive for as long as the dialog keeps them.
    auto Holder = std::make_shared<TRunHolder>(TRunHolder{Dlg, {}});
    Dlg->PrepareSourcesRun = [this, Holder] {
      return Runs->PrepareRun(TPrepRun::preprunSourcesReceivers, Holder);
    };
    Dlg->AfterSourcesRun = [this, Holder] { Runs->AfterRun(Holder); };
  });
  On(A.MaterialAction, [this] {
    // Made empty at first, since the hooks need the holder before the window exists. They capture
    // the pointer, so they see Window as soon as it is filled in. The other windows that hold a
    // run follow the same pattern.
    auto Holder = std::make_shared<TRunHolder>();
    Holder->Window = OpenMaterialWindow(
        MdiArea, {[this, Holder] { return Runs->PrepareRun(TPrepRun::preprunMaterial, Holder); },
                  [this, Holder] { Runs->AfterRun(Holder); }});
  });
  // The callback goes to the setup dialog, which calls it when the quick estimate is wanted. The
  // estimate reports a length back into that dialog through the last argument.
  On(A.RoomSetupAction, [this] {
    OpenRoomSetupDlg(MdiArea, [this](TRoomSetupTabbedNotebookDlg* Dlg) {
      // No assignment handed over: the estimate reads the room's material file.
      auto Holder = std::make_shared<TRunHolder>();
      TQRvForm* Estimate = OpenQuickEstimateWindow(
          MdiArea,
          {[this, Holder] { return Runs->PrepareRun(TPrepRun::prepRunRoomSetup, Holder); },
           [this, Holder] { Runs->AfterRun(Holder); }},
          Dlg, [Dlg](float T) { Dlg->QuickEstimateLength(T); });
      // Filled in before the materials are read, so that the holder already names its window if
      // the reading leads to a run.
      Holder->Window = Estimate;
      Estimate->ReadRoomMaterials();
    });
  });
  On(A.DefineRoomAcousticsParametersAction, [this, OneWindow] {
    // The windows that show results of the parameters close first: their results may go stale.
    for (QMdiSubWindow* Sub : MdiArea->subWindowList()) {
      // A frame without a widget gives nullptr here, which all three casts take as no match, so it
      // is passed over.
      QWidget* W = Sub->widget();
      if (!qobject_cast<T_3DGridView*>(W) && !qobject_cast<TParameters*>(W) && !qobject_cast<TPointRespForm*>(W))
        continue;
      // One window that refuses to close ends the command and the definitions stay shut. Windows
      // closed earlier in the loop remain closed.
      if (!Sub->close()) return;
    }
    OneWindow("RoomAcousticsParametersForm", [this] {
      // It opens as wide as the main window's client area less 10 pixels, its frame included.
      auto* Form = new TRoomAcousticsParametersForm;
      // Counted twice, for the left and the right border. With an area 1200 wide and a border of 4
      // the form becomes 1200 - 10 - 8 = 1182 wide, so with its frame it takes 1190.
      const int Frame = 2 * MdiArea->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, MdiArea);
      // Only the width is set; the height stays as the form chose it. This applies to a new form,
      // not to one that is brought back.
      Form->resize(MdiArea->width() - 10 - Frame, Form->height());
      return Form;
    });
  });
  On(A.AuralisationSetupAction, [OneWindow] {
    OneWindow("AuralisationSetupForm", [] { return new TAuralisationSetupForm; });
  });
  On(A.DefineGridAction, [this] { OpenDefineGridWindow(MdiArea); });
  On(A.JobListAction, [this] {
    // A maximised child would take the job list and then its 3-D view into the maximised state,
    // the view on top: the children go back to their own size first.
    for (QMdiSubWindow* Sub : MdiArea->subWindowList())
      if (Sub->isMaximized()) Sub->showNormal();
    auto Holder = std::make_shared<TRunHolder>();
    TJobListForm* Form = OpenJobListForm(
        MdiArea, {[this, Holder] { return Runs->PrepareRun(TPrepRun::PrepRunJobs, Holder); },
                  [this, Holder] { Runs->AfterRun(Holder); }});
    // Set only after the form is open, as with the material window; the hooks reach it through the
    // shared holder.
    Holder->Window = Form;
    // The job list in front, ready to be used, above the 3-D view it opened.
    BringFrameToFront(Form);
  });
  On(A.GlobalEstimateAction, [this, OneWindow] {
    // Holder and form are both made inside Make. Bringing back an open estimate therefore leaves
    // it with the holder it started with and creates no second one.
    OneWindow("GlobalEstimateForm", [this] {
      auto Holder = std::make_shared<TRunHolder>();
      auto* Form = new TGlobalEstimateForm(
          {[this, Holder] { return Runs->PrepareRun(TPrepRun::prepRunOther, Holder); },
           [this, Holder] { Runs->AfterRun(Holder); }});
      Holder->Window = Form;
      return Form;
    });
  });
  On(A.MatrixAction, &TMainForm::MatrixToolButtonClick);
  On(A.EstimateSourcePoversAction, &TMainForm::SourcePowersEstimateButtonClick);
  // Makes the pair of hooks for the two ray windows below. The holder comes in by reference but is
  // copied into both lambdas, so the hooks stay valid after this call has returned.
  const auto TraceRun = [this](const TRunHolderRef& Holder) {
    return TTraceRunHooks{[this, Holder] { return Runs->PrepareRun(TPrepRun::prepRunOther, Holder); },
                          [this, Holder] { Runs->AfterRun(Holder); }};
  };
  On(A.DefineReflectorSurfacesAction, [this] { OpenDefineReflectorsWindow(MdiArea); });
  On(A.CalculateReflectorCoverageAction, [this, TraceRun] {
    auto Holder = std::make_shared<TRunHolder>();
    // TraceRun copies the holder pointer into the hooks before the window is made; Window is
    // filled in when the opener returns.
    Holder->Window = OpenReflectorCoverageWindow(MdiArea, TraceRun(Holder));
  });
  On(A.InvestigateTraceRaysAction, [this, TraceRun] {
    auto Holder = std::make_shared<TRunHolder>();
    Holder->Window = OpenInvestigateRaysWindow(MdiArea, TraceRun(Holder));
  });
  On(A._3DBillardAction, [this] {
    auto Holder = std::make_shared<TRunHolder>();
    Holder->Window = OpenRippleTankWindow(
        MdiArea, {[this, Holder] { return Runs->PrepareRun(TPrepRun::prepRunOther, Holder); },
                  [this, Holder] { Runs->AfterRun(Holder); }});
  });
  On(A.OpenGlAction, [this] { OpenRenderForm3D(MdiArea, -1); });
  // One sweep window: a second command restores and raises it.
  On(A.MeasureIRSweepAction, [this] {
    // Searched by class here and not by object name, so this command does not need OneWindow.
    for (QMdiSubWindow* Sub : MdiArea->subWindowList())
      if (qobject_cast<TSweepForm*>(Sub->widget()) != nullptr) {
        BringFrameToFront(Sub->widget());
        return;
      }
    OpenSweepForm();
  });
  // Measured responses: one window per wave file chosen (or dropped on the window); several
  // chosen with no other room open go into the statistics room.
  InstallMeasuredResponseOpener();
  // The parameter definitions close first: a statistics room brings its own.
  const auto LoadResponses = [this](const std::vector<std::string>& Waves) {
    // The result of close is not looked at: the loading goes on even if a definitions window stays
    // open.
    for (QMdiSubWindow* Sub : MdiArea->subWindowList())
      if (qobject_cast<TRoomAcousticsParametersForm*>(Sub->widget())) Sub->close();
    // The assignment is handed over as a callback, so the loader decides whether and when a room
    // is assigned.
    LoadImpulseResponses(Waves, [this] { return AssignRoom(true, true); });
  };
  On(A.LoadImpulseResponseAction, [this, LoadResponses] {
    std::error_code Ec;
    // The error code keeps a folder that cannot be made from throwing; the file dialog opens in
    // either case.
    std::filesystem::create_directories(SetupStrings.MeasurementsDirectory, Ec);
    const QStringList Files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Select impulse response file(s)"),
        QString::fromStdString(SetupStrings.MeasurementsDirectory), QStringLiteral("Wave files (*.wav *.WAV)"));
    // A cancelled dialog gives an empty list. Returning here comes before LoadResponses, so no
    // definitions window is closed for nothing.
    if (Files.isEmpty()) return;
    std::vector<std::string> Names;
    for (const QString& F : Files) Names.push_back(F.toStdString());
    LoadResponses(Names);
  });
  // Dropped files: rooms, archives, drawings, waves and directivity files, by kind.
  LoadMeasuredResponses = LoadResponses;
  // The viewer takes a list of files, so the single name is wrapped in one.
  OpenDirectivityView = [this](const std::string& F) { ViewDirectivityFiles({F}, this); };
  // Without this Qt delivers no drag or drop events to the window, and the filter below would have
  // nothing to see.
  setAcceptDrops(true);
  // The filter belongs to the main window and watches that same window. It keeps a reference to
  // AcceptDrag, a member of its owner, so changing that member turns dropping on or off with no
  // further call.
  installEventFilter(new TFileDropFilter(this, AcceptDrag,
                                         [this](const std::vector<std::string>& F) { DropFiles(F); }));
  // One genetic material optimizer; the job list and the global estimate wait until it ends.
  On(A.GeneticAlgorithmAction, [this, OneWindow] {
    OneWindow("TestGeneticMaterialsMultipleJobsForm", [this]() -> QWidget* {
      // Done inside Make, so a command that only brings back the open optimizer does not touch
      // these two actions.
      Actions.JobListAction->setEnabled(false);
      Actions.GlobalEstimateAction->setEnabled(false);
      auto Holder = std::make_shared<TRunHolder>();
      auto* W = new TTestGeneticMaterialsMultipleJobsForm(
          {[this, Holder] { return Runs->PrepareRun(TPrepRun::prepRunOther, Holder); },
           [this, Holder] { Runs->AfterRun(Holder); }});
      // It holds its run while it is open; it works only while it calculates.
      Holder->Window = W;
      // Tells an open window from a working one. Idle is true when neither a calculation nor a
      // pass is under way, so a study that just waits for the user need not count as busy. W is a
      // plain pointer, so this may be called only while the window exists.
      Holder->Idle = [W] { return !W->CalculationInProgress() && !W->PassInWork(); };
      // A refused run closes the window at once.
      if (!W->RunPrepared()) QMetaObject::invokeMethod(W, &QWidget::close, Qt::QueuedConnection);
      // Returned even when the run was refused, since OneWindow still has to show the form. The
      // queued close waits for the event loop and so comes after that.
      return W;
    });
  });
  // The rays and transition-order study: a new window each time, only while a room is assigned.
  const auto OpenRaysStudy = [this] {
    // Checked when the command runs, as the action may be triggered with no room assigned; nothing
    // is then created.
    if (!RoomAssigned) return;
    auto Holder = std::make_shared<TRunHolder>();
    auto* W = new TTestRaysAndTransitionOrderMultipleJobsForm(
        {[this, Holder] { return Runs->PrepareRun(TPrepRun::prepRunOther, Holder); },
         [this, Holder] { Runs->AfterRun(Holder); },
         {}});
    // It holds its run while it is open; it works only while it calculates.
    Holder->Window = W;
    Holder->Idle = [W] { return !W->CalculationInProgress() && !W->PassInWork(); };
    // Shown before the close is queued, so a refused run also finds a complete window with its
    // frame to close.
    ShowInMdiArea(MdiArea, W);
    // A refused run closes the window at once.
    if (!W->RunPrepared()) QMetaObject::invokeMethod(W, &QWidget::close, Qt::QueuedConnection);
  };
  // Two actions open the same study. The second one also stands in the Tools menu below.
  On(A.TestTransitionOrderAndRaysAction, OpenRaysStudy);
  On(A.InvestigateSimulationParametersAction, OpenRaysStudy);

  // ---- Options ----------------------------------------------------------------------------------
  QMenu* Options = menuBar()->addMenu(QStringLiteral("Options"));
  Options->menuAction()->setObjectName(QStringLiteral("Options1"));
  Options->setToolTip(QStringLiteral("Default directories"));
  QAction* ProgramSetup = AddItem(Options, "DefaultSettings", "Program setup");
  ProgramSetup->setToolTip(QStringLiteral("Calculation options"));
  Options->addSeparator();
  // Takes a pointer to a member of the setup rather than a path, so the folder is read at the
  // click and a changed program setup counts at once. On is captured by reference, so Explore must
  // not be kept beyond this method; the handler it connects holds copies only.
  const auto Explore = [this, &On](QMenu* Menu, const char* Name, const char* Caption,
                                   std::string TSetupStrings::*Folder) {
    On(AddItem(Menu, Name, Caption), [this, Folder] { ExploreFolder(SetupStrings.*Folder); });
  };
  // This folder comes from a function and is no member of the setup strings, so Explore cannot
  // serve it.
  On(AddItem(Options, "ExploreApplicationfolder1",
             "Explore Application data folder (for backup..)"),
     [this] { ExploreFolder(GetCommonDataFolder()); });
  Explore(Options, "ExploreMaterialfilesfoldertoinstall1",
          "Explore Material files folder (to install...)", &TSetupStrings::MaterialDirectory);
  Explore(Options, "Exploredirectivityfilesfolder1",
          "Explore Directivity files folder (to install...)", &TSetupStrings::DirectivityDirectory);
  Explore(Options, "ExploreHeadphoneandHRTFdirectory1",
          "Explore Headphone and HRTF folder (to install...)",
          &TSetupStrings::DefaultDummyHeadAndHeadPhonesDir);
  Explore(Options, "ExploreMeasureMentfolder", "Explore Measurement folder (to copy..)",
          &TSetupStrings::MeasurementsDirectory);
  Explore(Options, "ExploreWavefilesfolder1",
          "Explore Wave files folder (to install files for auralisation)",
          &TSetupStrings::DefaultWaveSignalDir);
  // Program setup and the graphics options share one handler; true comes from the graphics
  // command.
  On(ProgramSetup, [this] { DefaultSettingsClick(false); });
  On(A.SetGraphicsOptionsAction, [this] { DefaultSettingsClick(true); });

  // ---- Window -----------------------------------------------------------------------------------
  QMenu* Window = menuBar()->addMenu(QStringLiteral("&Window"));
  Window->menuAction()->setObjectName(QStringLiteral("Window1"));
  // Connected straight to the area's own slot; no handler of the main window is needed. The
  // previous-window and cascade items work the same way.
  connect(AddItem(Window, "NextWindow", "&Next Window"), &QAction::triggered, MdiArea,
          &QMdiArea::activateNextSubWindow);
  connect(AddItem(Window, "PreviousWindow1", "&Previous Window"), &QAction::triggered, MdiArea,
          &QMdiArea::activatePreviousSubWindow);
  On(AddItem(Window, "Closenoneacctivewindows1", "Close none active windows", "Ctrl+Shift+F2"),
     &TMainForm::Closenoneacctivewindows1Click);
  // Kept in a member because its handler reads the checked state from it. Its caption says what
  // checked means: the tool bar is hidden.
  Fullscreen1 = AddItem(Window, "Fullscreen1", "Hide toolbar", "Ctrl+Shift+F3");
  // Must be checkable, or isChecked would stay false and the command could never hide the bar.
  Fullscreen1->setCheckable(true);
  On(Fullscreen1, &TMainForm::Fullscreen1Click);
  On(AddItem(Window, "ilehorizontal1", "Tile horizontal", "Ctrl+Shift+F4"),
     [this] { TileChildren(true); });
  On(AddItem(Window, "Tile1", "&Tile vertical", "Ctrl+Shift+F5"), [this] { TileChildren(false); });
  connect(AddItem(Window, "Cascade1", "&Cascade"), &QAction::triggered, MdiArea,
          &QMdiArea::cascadeSubWindows);
  // The action is placed in none of the menus or the tool bar built here; it is reached through
  // the main window itself, to which every action was added at the start.
  On(A.ArrangeRightAction, &TMainForm::ArrangeRightActionExecute);

  // ---- Tools ------------------------------------------------------------------------------------
  QMenu* ToolsMenu = menuBar()->addMenu(QStringLiteral("Tools"));
  // Object names serve for look-ups, so this one has to stay exactly as it is spelt for any code
  // that asks for it.
  ToolsMenu->menuAction()->setObjectName(QStringLiteral("ools1"));
  QMenu* Directivity = AddMenu(ToolsMenu, "Directivitypatterns1", "Directivity patterns");
  // The position in this list is the command's number: the loop further down casts the index to
  // TDirectivityTool. The first caption is 0 and "View directivity file in 3D" is 5, so a caption
  // added or moved here needs the same change in the enumeration.
  std::vector<QAction*> DirectivityTools;
  for (const char* Caption :
       {"Create directivity pattern in plot editor",
        "Edit existing directivity plot in plot editor", "Create ASCII file (.ASC)  from .SO8 file",
        "Create (.SO8) file from ASCII file (.DAT)", "Create directivity file from CLF TAB file",
        "View directivity file in 3D", "Mark .So8 file as natural directivity",
        "Translate 6 band into 8 band"})
    DirectivityTools.push_back(Directivity->addAction(QString::fromUtf8(Caption)));
  // The same folder as the directivity entry in the Options menu, under a different object name,
  // so each of the two items can be looked up by itself.
  Explore(Directivity, "Exploredirectivityfilesdirectory1",
          "Explore directivity files directory (installation or backup)",
          &TSetupStrings::DirectivityDirectory);
  ToolsMenu->addSeparator();
  QAction* FilteredHRTF = AddItem(ToolsMenu, "CreatefilteredHRTF1", "Create filtered HRTF");
  QAction* AudioFx = AddItem(ToolsMenu, "AudioFxMEnuItem", "Audio FX");
  ToolsMenu->addSeparator();
  QAction* Average = AddItem(ToolsMenu, "ImpulseResponseaverageMenu",
                             "Create average of multiple impulse responses (.wav)");
  QAction* FromSpectrum = AddItem(ToolsMenu, "ImpulseResponsefromSpectrumMenu",
                                  "Create impulse response file (.wav) from spectrum (.txt)");
  QAction* Inverse = AddItem(ToolsMenu, "InverseFilteringMenu", "Create inverse filter (.wav)");
  ToolsMenu->addSeparator();
  // The caption is taken from the action while the menu is built. A later change of the action's
  // text would not show here. The temporary byte array lives until the call ends, and AddItem
  // makes its own string from it.
  AddItemFor(ToolsMenu, "SweepIt", A.MeasureIRSweepAction->text().toUtf8().constData(),
             A.MeasureIRSweepAction);
  AddItemFor(ToolsMenu, "loadimpulseresponse1",
             A.LoadImpulseResponseAction->text().toUtf8().constData(), A.LoadImpulseResponseAction);
  QMenu* Calibration = AddMenu(ToolsMenu, "CalibMeasurementsMenu", "Measurement Calibration");
  // Ties an item to one calibration command. The command is copied into the handler, and On is
  // needed only while the menu is being built.
  const auto Calibrate = [this, &On](QAction* Item, TCalibrationCommand Command) {
    On(Item, [this, Command] { RunCalibrationCommand(this, Command); });
  };
  // The entries of this submenu and of the free-field one get no object name, so MenuItem cannot
  // find them one by one.
  QMenu* Diffuse = Calibration->addMenu(QStringLiteral("Diffuse-field"));
  Calibrate(Diffuse->addAction(QStringLiteral("One  step (requires fixed signal chain)")),
            TCalibrationCommand::DiffuseOneStep);
  Calibrate(Diffuse->addAction(QStringLiteral("Two step (requires in-situ correction)")),
            TCalibrationCommand::DiffuseTwoStep);
  QMenu* FreeField = Calibration->addMenu(QStringLiteral("Free-field"));
  Calibrate(FreeField->addAction(QStringLiteral("One step (requires fixed signal chain)")),
            TCalibrationCommand::FreeFieldOneStep);
  Calibrate(FreeField->addAction(QStringLiteral("Two step (requires in-situ correction)")),
            TCalibrationCommand::FreeFieldTwoStep);
  Calibrate(Calibration->addAction(QStringLiteral("In-situ correction")),
            TCalibrationCommand::InSituCorrection);
  // Assigning and removing a calibration work on existing measurements and have functions of their
  // own, so they do not go through Calibrate.
  On(Calibration->addAction(QStringLiteral("Assign calibration to existing measurements")),
     [this] { AssignCalibrationToMeasurements(this); });
  On(Calibration->addAction(QStringLiteral("Remove calibration from existing measurements")),
     [this] { RemoveCalibrationFromMeasurements(this); });
  Calibrate(AddItem(Calibration, "Figureof8MicrophoneCalibration1",
                    "Figure of 8 Microphone Calibration"),
            TCalibrationCommand::FigureOf8);
  QAction* SPLCalibration = AddItem(Calibration, "SPLCalibration1", "SPL Calibration");
  // Hidden, yet connected below like the rest: the handler is in place if the item is made visible
  // and enabled.
  Hide(SPLCalibration);
  Calibrate(SPLCalibration, TCalibrationCommand::SPLCalibration);
  ToolsMenu->addSeparator();
  QAction* ColourScale =
      AddItem(ToolsMenu, "Generategridcolourscalefile1", "Generate grid colour scale file (*.clr)");
  ToolsMenu->addSeparator();
  ToolsMenu->addAction(A.InvestigateSimulationParametersAction);
  Hide(AddItem(ToolsMenu, "heDiagonalwithoutdirectsound1", "The Diagonal (without direct sound)"));
  ToolsMenu->addSeparator();
  QAction* Calculator = AddItem(ToolsMenu, "Calculator1", "Calculator");
  // The levels that the sources' present powers give at every receiver of a job, written as a
  // measurement, so that a source-power estimation can be tried against known powers.
  On(AddItem(ToolsMenu, "SimulateAddedSPLs1", "Simulate AddedSPLs"), [this] {
    // The sources and their powers come from the assigned room, so this is checked before the user
    // is asked for anything.
    if (!RoomAssigned || SourceList == nullptr) {
      ShowMessageDlg("No room assigned - open the room to analyse optimal powers of sources",
                     TMsgDlgType::mtInformation, mbOK);
      return;
    }
    // The levels are worked out at receivers; with an empty list there would be nothing to write.
    if (ReceiverList == nullptr || ReceiverList->GetCount() == 0) {
      ShowMessageDlg("No receiver is defined in the room!", TMsgDlgType::mtError, mbOK);
      return;
    }
    // The dialog starts with job 1 and puts the user's answer into the same text.
    std::string Text = "1";
    if (!InputQuery("Simulate Added SPLs", "type JobNo", Text, 0)) return;
    // Blanks around the number are forgiven; anything else makes the text no job number.
    const size_t First = Text.find_first_not_of(' ');
    const size_t Last = Text.find_last_not_of(' ');
    // Begin and Stop enclose the text without its outer blanks. For "  12 " First is 2 and Last is
    // 3, so the range runs from 2 up to 4 and holds "12". A text of blanks alone, or an empty one,
    // puts both at the end of the text, which the test below takes as no number.
    const char* Begin = Text.data() + (First == std::string::npos ? Text.size() : First);
    const char* Stop = Text.data() + (Last == std::string::npos ? Text.size() : Last + 1);
    int32_t Job = 0;
    // from_chars takes neither a leading blank nor a plus sign and does not depend on the locale.
    // "12a" stops at the "a", so End differs from Stop; 3000000000 does not fit 32 bits and sets
    // Error. Both are refused with the text as it was typed.
    const auto [End, Error] = std::from_chars(Begin, Stop, Job);
    if (Begin == Stop || Error != std::errc() || End != Stop) {
      ShowMessageDlg(Text + " is not a valid JobNo", TMsgDlgType::mtError, mbOK);
      return;
    }
    // A number that reads well may still name a job with nothing to simulate. A minus sign passes
    // the parsing, so negative numbers are decided here as well.
    if (SourceList->ActiveSourcesThisJob(Job) == 0) {
      ShowMessageDlg("Selected Job " + std::to_string(Job) + " has no active sources",
                     TMsgDlgType::mtError, mbOK);
      return;
    }
    TSourcePowerEstimateForm* W = NewSourcePowerEstimateForm();
    // The form is needed for its calculation and not for its display, so it goes into the area
    // minimised. If no frame comes back this step is left out and the writing still follows.
    if (QMdiSubWindow* Sub = ShowInMdiArea(MdiArea, W)) Sub->showMinimized();
    W->WriteAddedSimulSPLForGivenPowers(Job);
  });
  ToolsMenu->addSeparator();
  ToolsMenu->addAction(A.BugWindow);
  ToolsMenu->addSeparator();
  // The closing nullptr puts a separator between the GIF and graphics commands and the import of
  // the old library.
  AddActions(ToolsMenu,
             {A.AddAnimatedGIFImageAction, A.SaveGIFAnimationAndBeginANewAction,
              A.GIFSequenceAction, A.OpenGifEditAction, A.SetGraphicsOptionsAction, nullptr});
  On(AddItem(ToolsMenu, "ImportoldmaterialLibrary1",
             "Import old Material Library (ver 2.6 or earlier)"),
     &TMainForm::ImportoldmaterialLibrary1Click);

  On(A.BugWindow, [this] { Bugs->ShowBugWindow(); });
  for (size_t I = 0; I < DirectivityTools.size(); ++I)
    On(DirectivityTools[I], [this, I] { RunDirectivityTool(static_cast<TDirectivityTool>(I), this); });
  On(FilteredHRTF, [this] { OpenHRTFFilterWindow(MdiArea); });
  // These hooks call the main window's own PrepareRun and AfterRun and use no holder, unlike the
  // windows that go through Runs. The kind passed says that the run needs no room.
  On(AudioFx, [this] {
    OpenBufferEditor(
        MdiArea, [this] { return PrepareRun(TPrepRun::PrepRunNotARoom); }, [this] { AfterRun(); });
  });
  On(Average, [this] { OpenImpAverageWindow(MdiArea); });
  On(FromSpectrum, [this] { OpenIRFromSpectrumWindow(MdiArea); });
  On(Inverse, [this] { OpenInverseFilterWindow(MdiArea); });
  On(ColourScale, [this] { OpenGridScaleEditor(MdiArea); });
  On(Calculator, [OneWindow] {
    // The frame is nullptr when an open calculator was brought back, as with the room information
    // window.
    CentreInMdiArea(OneWindow("CalculatorForm", [] { return new TCalculatorForm; }));
  });
  On(A.AddAnimatedGIFImageAction, &TMainForm::AddGifAnimationClick);
  On(A.SaveGIFAnimationAndBeginANewAction, &TMainForm::SaveGIFAnimationandbeginnew1Click);
  On(A.GIFSequenceAction, &TMainForm::GIFSequenceActionExecute);
  // The capture action is placed in none of the menus or the tool bar built here, so this
  // connection is what makes its short-cut work.
  On(A.CaptureMDIContentsAction, &TMainForm::CaptureMDIContentsActionExecute);
  // The timer is no action, so On does not fit and the connection is made directly.
  connect(GIFTimer, &QTimer::timeout, this, &TMainForm::GIFTimerTimer);
  // Shown only when the GIF editor lies beside the program (see the main window's creation).
  On(A.OpenGifEditAction, &TMainForm::OpenGifEditActionExecute);

  // ---- Help -------------------------------------------------------------------------------------
  QMenu* Help = menuBar()->addMenu(QStringLiteral("&Help"));
  Help->menuAction()->setObjectName(QStringLiteral("Help1"));
  On(AddItem(Help, "Contents", "Help - introduction"), &TMainForm::ContentsClick);
  // F1 is this item's short-cut for the whole main window. That is why a key that a child leaves
  // unused can come back to ContextHelp1Click, which is prepared for being entered twice.
  On(AddItem(Help, "ContextHelp1", "Context Help", "F1"), &TMainForm::ContextHelp1Click);
  Help->addAction(A.QuickStartGuideAction);
  Help->addAction(A.QuickReferenceCardAction);
  // An item of its own, because its caption differs from the action's. It follows the action, so
  // it greys out and hides together with it.
  AddItemFor(Help, "Viewmanual1", "User's manual", A.PaperManualAction);
  Help->addSeparator();
  Help->addAction(A.VideoTutorialsAction);
  QAction* LearnOnline = AddItem(Help, "LearnOnlineMenuItem", "Learn TELVO online", "Alt+F1");
  QAction* Archives = AddItem(Help, "DownloadZipArchivesMenuItem",
                              "Download TelvoZipArchives with anechoic files", "Ctrl+F3");
  Help->addSeparator();
  On(AddItem(Help, "About", "&About..."), [this] { ShowAboutBox(this); });

  On(A.QuickStartGuideAction, &TMainForm::Quickstartguide1Click);
  On(A.PaperManualAction, &TMainForm::Viewmanual1Click);
  On(A.QuickReferenceCardAction, &TMainForm::QuickReferenceCardActionExecute);
  // A service release found (tag 1): checked again with the offer; else the page of the newer
  // version that the notice announced.
  On(A.UpdateInfoAction, &TMainForm::UpdateInfoActionExecute);
  // The three web page commands use nothing of the window, so their handlers capture nothing; On
  // still ties them to its lifetime.
  On(A.VideoTutorialsAction, [] { OpenWebPage(TWebPage::VideoTutorials); });
  On(LearnOnline, [] { OpenWebPage(TWebPage::LearnOnline); });
  On(Archives, [] { OpenWebPage(TWebPage::AnechoicArchives); });

  // ---- Tool bar ---------------------------------------------------------------------------------
  ToolBar1 = addToolBar(QStringLiteral("Toolbar"));
  // QMainWindow tells its tool bars apart by object name when it saves or restores their layout.
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  // The bar cannot be dragged elsewhere; the user can only show or hide it, with the Window menu's
  // item that Fullscreen1Click answers.
  ToolBar1->setMovable(false);
  AddActions(ToolBar1, {A.OpenRoomAction,
                        A.OpenEditorAction,
                        A.SketchupAction,
                        A.PrintAction,
                        nullptr,
                        A.AddAnimatedGIFImageAction,
                        A.GIFSequenceAction,
                        A.SaveGIFAnimationAndBeginANewAction,
                        A.OpenGifEditAction,
                        A.SetGraphicsOptionsAction,
                        nullptr,
                        A.RoomInformationAction,
                        A.WarpAndOverlapAction,
                        A.NotesOnTheRoomAction,
                        A.SourceReceiverListAction,
                        A.MaterialAction,
                        A.RoomSetupAction,
                        A.DefineRoomAcousticsParametersAction,
                        A.DefineGridAction,
                        A.AuralisationSetupAction,
                        nullptr,
                        A.GlobalEstimateAction,
                        A.MatrixAction,
                        A.JobListAction});
  // The shared list begins with a nullptr, so it brings its own separator and none has to be added
  // before it.
  AddActions(ToolBar1, ReflectorsToMeasurements);
  // The genetic algorithm stands here as the action itself, while the menu has a separate item for
  // it. The source power estimate is offered in the tool bar alone and has no menu item here.
  AddActions(ToolBar1, {A.GeneticAlgorithmAction, A.EstimateSourcePoversAction, nullptr,
                        A.VideoTutorialsAction, A.UpdateInfoAction});
  // Called once the bar holds all its actions, since it is given just the bar and can reach no
  // action that is added later.
  GiveToolBarIcons(ToolBar1);

  FreeDiskLabel = new QLabel(QStringLiteral("**"), this);
  FreeDiskLabel->setObjectName(QStringLiteral("FreeDiskLabel"));
  FreeDiskLabel->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
  FreeDiskLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Hidden before it is added to the status bar, so the red text does not appear at the start; it
  // has to be shown explicitly.
  FreeDiskLabel->hide();
  BytesLabel = new QLabel(this);
  BytesLabel->setObjectName(QStringLiteral("BytesLabel"));
  BytesLabel->hide();
  BytesLabel->setEnabled(false);
  // Added as a permanent widget, it sits at the right end of the status bar, where passing status
  // messages do not cover it.
  statusBar()->addPermanentWidget(FreeDiskLabel);
}

}  // namespace telvo
