/*
 * Draws and edits rooms as plan polygons in a Qt main window, stores them as project files and
 * hands the exported geometry to Telvo. Tables, menus and tool bars change one shared Model; a
 * repaint goes from the plan widget back into DrawModel, which turns metres into pixels through
 * View. The constructor builds the widgets in a fixed order, as the tool bars look up menu actions
 * by object name. Saving and handing over run the clipboard export first, because it commits an
 * open cell and tidies the Model. HasBeenModified decides whether the user is asked before work is
 * dropped.
 */
#include "formvale/ui/TelvoModellerUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <utility>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/GraphicsExport.h"
#include "formvale/KsxFile.h"
#include "formvale/ModellerTexts.h"
#include "formvale/ui/FormvaleIcons.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "shell/ProgramDocuments.h"
#include "core/ui/UiHelpers.h"

namespace telvo::formvale {

namespace {

// An empty name, a folder and a path that cannot be examined all count as "no file". The
// error_code overload keeps the file system from throwing, so the callers need no handler of their
// own.
bool FileExists(const std::string& Name) {
  std::error_code Ec;
  return !Name.empty() && std::filesystem::is_regular_file(Name, Ec);
}

// Text drawn with the given corner of its box at (X, Y).
void TextAt(QPainter& P, int X, int Y, const QString& Text, Qt::Alignment Align) {
  const QRect Box = P.fontMetrics().boundingRect(Text);
  // X and Y start as the left and top edge and are moved by the box size. With a box 40 wide and X
  // = 100, AlignRight puts the left edge at 60 and AlignHCenter at 80; without either flag it
  // stays at 100.
  int Left = X, Top = Y;
  if (Align & Qt::AlignRight) Left = X - Box.width();
  if (Align & Qt::AlignHCenter) Left = X - Box.width() / 2;
  if (Align & Qt::AlignBottom) Top = Y - Box.height();
  // The alignment was already worked into Left and Top, so the text itself is set top left. The
  // two spare pixels keep the last glyph from being cut where it reaches past the measured box.
  P.drawText(QRect(Left, Top, Box.width() + 2, Box.height()), Qt::AlignLeft | Qt::AlignTop, Text);
}

// One row for each modelling plane, in the order of the radio buttons: YZ, XY, XZ. Within a row
// come the horizontal axis, the vertical axis and the one that leaves the plane, so plane 1 reads
// X, Y, Z. Reordering the buttons means reordering these rows.
const char* const AxisNames[3][3] = {{"Y", "Z", "X"}, {"X", "Y", "Z"}, {"X", "Z", "Y"}};

}  // namespace

// ---- drawing area -------------------------------------------------------------------------------

TPlanBox::TPlanBox(TForm1* Form) : QWidget(Form), FForm(Form) {
  setObjectName(QStringLiteral("PaintBox"));
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);  // the rubber band and the position in the status bar follow the cursor
  setAutoFillBackground(true);
  QPalette Pal = palette();
  Pal.setColor(QPalette::Window, Qt::white);
  setPalette(Pal);
  setMinimumSize(300, 300);
}

// The widget keeps no picture of its own. Each paint starts from white and has the form redraw
// everything from Model and View, so a change shows as soon as update() is called, and no old line
// has to be erased.
void TPlanBox::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), Qt::white);
  FForm->DrawModel(P);
}

// ---- about window -------------------------------------------------------------------------------

TForm2::TForm2(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("About"));
  // The window deletes itself on closing, so it has to be made with new, and no pointer to it may
  // be kept past that point.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Layout = new QVBoxLayout(this);
  auto* Title = new QLabel(Q(AboutTitle), this);
  QFont F = Title->font();
  F.setPointSize(F.pointSize() + 6);
  F.setBold(true);
  Title->setFont(F);
  Title->setObjectName(QStringLiteral("TitleLabel"));
  Layout->addWidget(Title, 0, Qt::AlignHCenter);
  auto* Picture = new QLabel(this);
  Picture->setObjectName(QStringLiteral("PictureLabel"));
  Picture->setPixmap(QIcon(QStringLiteral(":/formvale/icons/extruded-room.svg")).pixmap(96, 96));
  Layout->addWidget(Picture, 0, Qt::AlignHCenter);
  Layout->addWidget(new QLabel(QStringLiteral("Rooms from plan polygons, extruded for Telvo."), this), 0,
                    Qt::AlignHCenter);
  auto* Close = new QPushButton(QStringLiteral("Close"), this);
  Close->setObjectName(QStringLiteral("CloseButton"));
  connect(Close, &QPushButton::clicked, this, &QDialog::close);
  Layout->addWidget(Close, 0, Qt::AlignHCenter);
  resize(420, 300);
}

// ---- main window --------------------------------------------------------------------------------

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent), MRUfiles(this) {
  setObjectName(QStringLiteral("Form1"));
  // Starting a program and choosing a file go through function members, which the rest of the
  // class calls instead of the platform or the dialog directly. The same holds for AskNumber and
  // RunPictureDialog further down.
  StartProgram = [](const std::vector<std::string>& Argv) { return platform::StartDetachedProcess(Argv); };
  RunFileDialog = [this](bool Save) { return AskFileName(Save); };

  // The recent files, without the ones that are gone.
  if (FileExists(MruFilePath())) MRUfiles.LoadFromFile(MruFilePath());
  // A copy of the list, because Remove changes the list held by MRUfiles while this loop is still
  // walking over the names.
  const std::vector<std::string> Entries = MRUfiles.Files();
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It)
    if (!FileExists(*It)) MRUfiles.Remove(*It);
  // Clicking a recent file replaces the current room. Clearworkspace1Click would put its own
  // question for modified work, hence the flag is reset once the user has agreed here.
  MRUfiles.OnClick = [this](TMRUFiles*, const std::string& FileName) {
    if (HasUnsavedChanges()) {
      if (ShowMessageDlg("Open another room without saving current work?", TMsgDlgType::mtConfirmation, mbYesNo) !=
          mrYes)
        return;
      HasBeenModified = false;  // asked once
    }
    if (!Clearworkspace1Click()) return;
    // Only after the clear, which empties ProjectFileName. ReadKsxFile then builds the window
    // caption from the new name.
    ProjectFileName = FileName;
    ReadKsxFile(FileName);
    MRUfiles.Add(FileName);
  };

  // The order matters from here on. BuildEditorColumn uses PaintBox as the context of several
  // connections, and BuildToolBars needs both the group boxes of the column and the actions made
  // by BuildMenus.
  PaintBox = new TPlanBox(this);
  auto* Central = new QWidget(this);
  auto* Row = new QHBoxLayout(Central);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->addWidget(PaintBox, 1);
  Row->addWidget(BuildEditorColumn());
  setCentralWidget(Central);
  BuildMenus();
  BuildToolBars();
  // Keys go to the focused control; the window sees them all on their way.
  qApp->installEventFilter(this);

  auto* Status = statusBar();
  for (std::size_t I = 0; I < 3; ++I) {
    StatusPanels[I] = new QLabel(I == 2 ? QStringLiteral("Ins") : QString(), Status);
    StatusPanels[I]->setMinimumWidth(130);
    Status->addWidget(StatusPanels[I]);
  }
  StatusPanels[3] = new QLabel(QStringLiteral("Mouse Drag Selection: Scroll: RMB | Zoom:Alt+LMB | Select Point: "
                                              "Ctrl+LMB |Move Point: Ctrl+Alt+LMB | Move Surface: Shift+LMB | "
                                              "New point: LMB|"),
                               Status);
  Status->addWidget(StatusPanels[3], 1);

  // Pixels per centimetre of screen: at 96 dpi this is 96 / 2.54, about 37.8, before Rnd. Both
  // axes are measured on their own, as a screen may differ between them. With Scale at 1, one
  // metre of the model takes one such centimetre.
  const int Dpi = PaintBox->logicalDpiX();
  View.OneCMInPixelsX = static_cast<float>(Rnd(Dpi / 2.54));
  View.OneCMInPixelsY = static_cast<float>(Rnd(PaintBox->logicalDpiY() / 2.54));
  View.Scale = 1;
  // The window covers the screen from the start, also where no window manager maximises it.
  resize(1144, 778);
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) setGeometry(Screen->availableGeometry());
  // A first view only. The layouts have not settled the size of the drawing area yet, which is why
  // showEvent places the view again.
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
  View.PixelOffSetX = View.Width / 2;
  View.PixelOffSetY = -(View.Height / 2);
  AskNumber = [this](const TNumberQuestion& Q) { return RunNumberDialog(Q); };
  // The filter is made from the formats Qt can read at run time, giving for example "Pictures
  // (*.bmp *.png)". A cancelled dialog returns an empty string, which ReadKsxFile treats like a
  // missing file.
  RunPictureDialog = [this] {
    QStringList Patterns;
    for (const QByteArray& F : QImageReader::supportedImageFormats()) Patterns << "*." + QString::fromLatin1(F);
    return QFileDialog::getOpenFileName(this, QString(), QString(),
                                        QStringLiteral("Pictures (%1)").arg(Patterns.join(QLatin1Char(' '))))
        .toStdString();
  };
  SetUpTableEditing();
  FillLayerGrid();
  FillSurfaceGrid();
  ResizeEditorPanels();
  CrossSectionRadioGroupClick();
  UpdateCaption();
}

TForm1::~TForm1() {
  // The models read this window's members, which go before its child widgets do.
  for (QTableView* T : {SurfaceAdvStringGrid, PointAdvStringGrid, LayerAdvStringGrid}) T->setModel(nullptr);
}

std::string TForm1::MruFilePath() const { return platform::CommonAppDataFolder() + "/" + MruFileName; }

// Builds the scrolling column from top to bottom, one group box for each subject. The boxes for
// surfaces, points and layers are kept as members because BuildToolBars later adds its bars to
// their layouts.
QWidget* TForm1::BuildEditorColumn() {
  auto* Scroll = new QScrollArea(this);
  Scroll->setFixedWidth(360);
  Scroll->setWidgetResizable(true);
  auto* Column = new QWidget(Scroll);
  auto* Boxes = new QVBoxLayout(Column);
  const auto Box = [&](const char* Title) {
    auto* G = new QGroupBox(QString::fromUtf8(Title), Column);
    Boxes->addWidget(G);
    return G;
  };
  auto* Surfaces = SurfaceEditorBox = Box("Surface editor");
  SurfaceAdvStringGrid = MakeTable(Surfaces, "SurfaceAdvStringGrid", SurfaceModel, 0);
  (new QVBoxLayout(Surfaces))->addWidget(SurfaceAdvStringGrid);
  // A view has a usable selection model only once its model is attached, and attaching another
  // model replaces it along with this connection. SurfaceRowChanged counts rows from 1, so an
  // invalid index, whose row is -1, arrives there as 0.
  connect(SurfaceAdvStringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current) { SurfaceRowChanged(Current.row() + 1); });

  auto* Points = PointEditorBox = Box("Point editor");
  PointAdvStringGrid = MakeTable(Points, "PointAdvStringGrid", PointModel, 1);
  (new QVBoxLayout(Points))->addWidget(PointAdvStringGrid);
  connect(PointAdvStringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, PaintBox, [this] {
    RefreshPointMarks();
    Repaint();
  });

  auto* Layers = LayersBox = Box("Layers");
  auto* LayerBox = new QVBoxLayout(Layers);
  UseLayersCheckBox = new QCheckBox(QStringLiteral("Use layers"), Layers);
  UseLayersCheckBox->setObjectName(QStringLiteral("UseLayersCheckBox"));
  UseLayersCheckBox->setChecked(true);
  // Layers and the second surface keyword exclude each other: turning layers on moves the choice
  // back to the first keyword. The pointer is tested because that radio group is created further
  // down in this method. ModelChanged blocks this signal, since the handler marks the work as
  // modified.
  connect(UseLayersCheckBox, &QCheckBox::toggled, this, [this](bool On) {
    Model.UseLayers = On;
    HasBeenModified = true;
    if (On && SurfKeyWordRadioGroup) SurfKeyWordRadioGroup->button(0)->setChecked(true);
    FillSurfaceGrid();  // its row colours
    Repaint();
  });
  LayerBox->addWidget(UseLayersCheckBox);
  LayerAdvStringGrid = MakeTable(Layers, "LayerAdvStringGrid", LayerModel, 2);
  LayerBox->addWidget(LayerAdvStringGrid);

  auto* Plane = Box("Modelling plane");
  auto* PlaneBox = new QVBoxLayout(Plane);
  // The ids 0, 1 and 2 follow the order of the texts. They are stored as they are in Model.Plane
  // and pick the row of AxisNames in DrawModel.
  CrossSectionRadioGroup = new QButtonGroup(Plane);
  int Id = 0;
  for (const char* Text : {"YZ (Vertical - cross section)", "XY (Horizontal)", "XZ (Vertical /length)"}) {
    auto* B = new QRadioButton(QString::fromUtf8(Text), Plane);
    CrossSectionRadioGroup->addButton(B, Id++);
    PlaneBox->addWidget(B);
  }
  CrossSectionRadioGroup->button(mpXY)->setChecked(true);
  // The three planes on a room's corner, beside the choice.
  auto* PlanePicture = new QLabel(Plane);
  PlanePicture->setObjectName(QStringLiteral("PlanePicture"));
  PlanePicture->setPixmap(QIcon(QStringLiteral(":/formvale/icons/modelling-planes.svg")).pixmap(96, 80));
  PlaneBox->addWidget(PlanePicture, 0, Qt::AlignHCenter);
  // idClicked comes from a click and not from setChecked, so ModelChanged can tick the button of a
  // loaded project without marking it modified. Clicking the plane that is already chosen does not
  // set the flag either.
  connect(CrossSectionRadioGroup, &QButtonGroup::idClicked, this, [this](int P) {
    if (Model.Plane != P) HasBeenModified = true;
    Model.Plane = P;
    CrossSectionRadioGroupClick();
  });

  auto* Grid = Box("Grid and snap options");
  auto* GridBox = new QVBoxLayout(Grid);
  // Range and decimals are set before the value, since QDoubleSpinBox clamps and rounds whatever
  // it is given to the limits in force at that moment. The value is also in place before any
  // handler is connected, so building the column sets off no repaint.
  const auto Spin = [&](QWidget* Owner, double Value, double Lo, double Hi) {
    auto* S = new QDoubleSpinBox(Owner);
    S->setRange(Lo, Hi);
    S->setDecimals(2);
    S->setSingleStep(0.1);
    S->setValue(Value);
    return S;
  };
  const auto Check = [&](const char* Name, const char* Text, bool On) {
    auto* C = new QCheckBox(QString::fromUtf8(Text), Grid);
    C->setObjectName(QString::fromUtf8(Name));
    C->setChecked(On);
    GridBox->addWidget(C);
    return C;
  };
  SnapToGridCheckBox = Check("SnapToGridCheckBox", "Snap to grid", true);
  SnapToCoordsCheckBox = Check("SnapToCoordsCheckBox", "Snap to existing coordinates", true);
  OrthoCheckBox = Check("OrthoCheckBox", "Ortho snap", false);
  LockPointsCheckBox = Check("LockPointsCheckBox", "Lock equal points", false);
  SelectAllObjectsOnLayerCheckBox = Check("SelectAllObjectsOnLayerCheckBox", "Move all objects on layer", false);
  connect(SnapToCoordsCheckBox, &QCheckBox::toggled, this, [this] { Repaint(); });
  SnapSizeXAdvSpinEdit = Spin(Grid, 0.25, 0, 100);
  SnapSizeYAdvSpinEdit = Spin(Grid, 0.25, 0, 100);
  // A grid spacing cannot go down to 0, unlike a snap size, because DrawModel divides by the
  // spacing in pixels.
  GridSpacingXAdvSpinEdit = Spin(Grid, 1, 0.01, 100);
  GridSpacingYAdvSpinEdit = Spin(Grid, 1, 0.01, 100);
  LockHVCheckBox = new QCheckBox(QStringLiteral("Lock H and V snap"), Grid);
  LockHVCheckBox->setChecked(true);
  for (auto [Label, S, Name] : {std::tuple{"Snap size H", SnapSizeXAdvSpinEdit, "SnapSizeXAdvSpinEdit"},
                                {"Snap size V", SnapSizeYAdvSpinEdit, "SnapSizeYAdvSpinEdit"},
                                {"Grid spacing H", GridSpacingXAdvSpinEdit, "GridSpacingXAdvSpinEdit"},
                                {"Grid spacing V", GridSpacingYAdvSpinEdit, "GridSpacingYAdvSpinEdit"}}) {
    S->setObjectName(QString::fromUtf8(Name));
    auto* R = new QHBoxLayout;
    R->addWidget(new QLabel(QString::fromUtf8(Label), Grid));
    R->addWidget(S);
    GridBox->addLayout(R);
  }
  GridBox->addWidget(LockHVCheckBox);
  // With "Lock H and V snap" ticked the two sizes and the two spacings go together.
  const auto Pair = [this](QDoubleSpinBox* A, QDoubleSpinBox* B, bool Grid) {
    connect(A, &QDoubleSpinBox::valueChanged, this, [this, B, Grid](double V) {
      if (Grid && V <= 0) return;
      if (LockHVCheckBox->isChecked()) {
        // Not back again: that would rewrite the text still being typed in this field.
        const QSignalBlocker Quiet(B);
        B->setValue(V);
      }
      if (Grid) Repaint();
    });
  };
  Pair(SnapSizeXAdvSpinEdit, SnapSizeYAdvSpinEdit, false);
  Pair(SnapSizeYAdvSpinEdit, SnapSizeXAdvSpinEdit, false);
  Pair(GridSpacingXAdvSpinEdit, GridSpacingYAdvSpinEdit, true);
  Pair(GridSpacingYAdvSpinEdit, GridSpacingXAdvSpinEdit, true);

  auto* Export = Box("Export options");
  auto* ExportBox = new QVBoxLayout(Export);
  UnitComboBox = new QComboBox(Export);
  UnitComboBox->setObjectName(QStringLiteral("UnitComboBox"));
  for (const std::string& Item : UnitItems) UnitComboBox->addItem(Q(Item));
  auto* UnitRow = new QHBoxLayout;
  UnitRow->addWidget(new QLabel(QStringLiteral("Unit "), Export));
  UnitRow->addWidget(UnitComboBox, 1);
  ExportBox->addLayout(UnitRow);
  const auto Radio = [&](const char* Title, const char* First, const char* Second) {
    auto* G = new QGroupBox(QString::fromUtf8(Title), Export);
    auto* L = new QHBoxLayout(G);
    auto* Group = new QButtonGroup(G);
    for (const char* Text : {First, Second}) {
      auto* B = new QRadioButton(QString::fromUtf8(Text), G);
      // The size is read before the button joins the group, so the ids come out as 0 and 1.
      // ExportOptions compares against id 1 for the second keyword.
      Group->addButton(B, Group->buttons().size());
      L->addWidget(B);
    }
    Group->button(0)->setChecked(true);
    ExportBox->addWidget(G);
    return Group;
  };
  PointKeyWordRadioGroup = Radio("Point keyword", "Pt", "MPt");
  SurfKeyWordRadioGroup = Radio("Surface keyword", "Surf", "MSurf");
  // While layers are in use, a click on the second keyword is turned back to the first at once.
  // ExportOptions applies the same rule once more when it reads the choice.
  connect(SurfKeyWordRadioGroup, &QButtonGroup::idClicked, this, [this] {
    if (UseLayersCheckBox->isChecked()) SurfKeyWordRadioGroup->button(0)->setChecked(true);
  });

  auto* Mirror = Box("Mirror line");
  auto* MirrorBox = new QVBoxLayout(Mirror);
  MirrorRadioGroup = new QButtonGroup(Mirror);
  auto* MirrorRow = new QHBoxLayout;
  for (const char* Text : {"Vertical ", "Horizontal"}) {
    auto* B = new QRadioButton(QString::fromUtf8(Text), Mirror);
    MirrorRadioGroup->addButton(B, MirrorRadioGroup->buttons().size());
    MirrorRow->addWidget(B);
  }
  MirrorRadioGroup->button(0)->setChecked(true);
  MirrorBox->addLayout(MirrorRow);
  HMirrorDistAdvSpinEdit = Spin(Mirror, 0, 0, 1000);
  VMirrorDistAdvSpinEdit = Spin(Mirror, 0, 0, 1000);
  HMirrorDistAdvSpinEdit->setObjectName(QStringLiteral("HMirrorDistAdvSpinEdit"));
  VMirrorDistAdvSpinEdit->setObjectName(QStringLiteral("VMirrorDistAdvSpinEdit"));
  // A vertical mirror line lies at x = "Vert. mirror at", a horizontal one at y = "Horiz. mirror at".
  for (auto [Label, S, Item] : {std::tuple{"Vert. mirror at", VMirrorDistAdvSpinEdit, 0},
                                {"Horiz. mirror at", HMirrorDistAdvSpinEdit, 1}}) {
    auto* R = new QHBoxLayout;
    R->addWidget(new QLabel(QString::fromUtf8(Label), Mirror));
    R->addWidget(S);
    MirrorBox->addLayout(R);
    connect(S, &QDoubleSpinBox::valueChanged, this, [this, Item] {
      MirrorRadioGroup->button(Item)->setChecked(true);
      Repaint();
    });
  }
  connect(MirrorRadioGroup, &QButtonGroup::idClicked, PaintBox, [this] { Repaint(); });
  Boxes->addStretch();
  Scroll->setWidget(Column);
  // The wheel scrolls the column; a value changes only in the field the user works in.
  WheelOnlyWhenFocused(Column);
  return Scroll;
}

void TForm1::BuildMenus() {
  QMenu* File = menuBar()->addMenu(QStringLiteral("&File"));
  // Shared by the entries below. An empty key sequence means no shortcut, and the action is
  // returned so that a caller can name or keep it.
  const auto Add = [this](QMenu* Menu, const char* Text, const QKeySequence& Key, auto Slot) {
    QAction* A = Menu->addAction(QString::fromUtf8(Text));
    if (!Key.isEmpty()) A->setShortcut(Key);
    connect(A, &QAction::triggered, this, Slot);
    return A;
  };
  Add(File, "Open", {}, [this] { Open1Click(); });
  Add(File, "Save", {}, [this] { Save1Click(false); });
  Add(File, "Save as", {}, [this] { Save1Click(true); });
  Add(File, "Save and clear workspace", {}, [this] { Saveandreset1Click(); });
  Add(File, "Clear workspace", {}, [this] { Clearworkspace1Click(); });
  File->addSeparator();
  FullLoadAction = Add(File, "Save and load into Telvo for calculations", QKeySequence(Qt::CTRL | Qt::Key_L),
                       [this] { PrewievActionExecute(); });
  FullLoadAction->setObjectName(QStringLiteral("FullLoadAction"));
  File->addSeparator();
  BuildBackgroundMenu(File);
  File->addSeparator();
  Add(File, "Copy surfaces to clipboard in emf format", {}, [this] { Draw1Click(); });
  Add(File, "print", {}, [this] { print1Click(); })->setObjectName(QStringLiteral("print1"));
  Add(File, "Copy form to clipboard", {}, [this] { Copyformtoclipboard1Click(); })
      ->setObjectName(QStringLiteral("Copyformtoclipboard1"));
  File->addSeparator();
  MRUMenuItem = Add(File, "Exit", {}, [this] { close(); });
  MRUfiles.SetMenuItem(MRUMenuItem);

  BuildEditMenu(menuBar()->addMenu(QStringLiteral("&Edit")));

  QMenu* Help = menuBar()->addMenu(QStringLiteral("&Help"));
  Add(Help, "Help", QKeySequence(Qt::Key_F1), [this] { Help1Click(); });
  Add(Help, "About", {}, [this] { AboutMenuClick(); });
}

// Fills the bars with the same QAction objects the menus use, so text, shortcut, enabled state and
// visibility stay common to both places. Has to run after BuildMenus, which creates nearly all of
// them.
void TForm1::BuildToolBars() {
  // Pictures of 22 pixels let a row of nine commands fit the column.
  const auto Bar = [this](QWidget* Box, std::initializer_list<const char*> Names) {
    auto* B = new QToolBar(Box);
    B->setIconSize(QSize(22, 22));
    B->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const char* Name : Names) B->addAction(Action(Name));
    Box->layout()->addWidget(B);
    return B;
  };
  Bar(SurfaceEditorBox, {"AddSurfaceAction", "DeleteSurfaceAction", "CopySurfaceAction", "CreateScaledCopyAction",
                         "MirrorAction", "MirrorCopyAction", "RotateSurfaceAction", "CircleAction", "ExplodeAction"})
      ->setObjectName(QStringLiteral("SurfaceToolBar"));
  Bar(SurfaceEditorBox, {"MoveLeftAction", "MoveRightAction", "MoveUpAction", "MoveDownAction",
                         "ProtectSurfaceAction", "MoveSurfaceUpAction", "MoveSurfaceDownAction",
                         "RelativeHeightAction"})
      ->setObjectName(QStringLiteral("SurfaceMoveToolBar"));

  // The point box: "Delete point" with its caption, and the switch of mouse point input.
  QToolBar* Points = Bar(PointEditorBox, {"InEditModeAction"});
  Points->setObjectName(QStringLiteral("PointToolBar"));
  auto* DeletePoint = new QToolButton(Points);
  DeletePoint->setObjectName(QStringLiteral("DeletePointButton"));
  DeletePoint->setDefaultAction(Action("DeletePointAction"));
  DeletePoint->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  DeletePoint->setIconSize(QSize(22, 22));
  // Bar has just added one action, the edit mode switch, so there is a first entry to insert in
  // front of. "Delete point" ends up to its left.
  Points->insertWidget(Points->actions().constFirst(), DeletePoint);

  // This command has no menu entry. It must exist under its object name before the layer bar below
  // asks for it. The row of the layer table is read at the moment of the click, and is -1 when no
  // row is current.
  auto* SelectColor = new QAction(QStringLiteral("Select layer colour"), this);
  SelectColor->setObjectName(QStringLiteral("SelectColorAction"));
  connect(SelectColor, &QAction::triggered, this,
          [this] { SelectColorActionExecute(LayerAdvStringGrid->currentIndex().row()); });
  Bar(LayersBox, {"AddLayerAction", "DeleteLayerAction", "SelectColorAction"})
      ->setObjectName(QStringLiteral("LayerToolBar"));

  GiveFormvaleIcons(this);
  // These two pictures show a state instead of a fixed command, so they are set after
  // GiveFormvaleIcons and from the current values of the flags.
  InEditModeAction->setIcon(PointInputIcon(FInEditMode));
  RelativeHeightAction->setIcon(ExtrusionIcon(RelativeHeight));
}

void TForm1::BuildBackgroundMenu(QMenu* File) {
  const auto Add = [&](const char* Name, const char* Text, auto Slot) {
    QAction* A = File->addAction(QString::fromUtf8(Text));
    A->setObjectName(QString::fromUtf8(Name));
    connect(A, &QAction::triggered, this, Slot);
    return A;
  };
  Add("loadBackgroundDrawing", "Load background drawing", [this] { loadBackgroundDrawingClick(); });
  // Qt flips the tick before it sends triggered, so isChecked() already gives the new state. The
  // Model stores it as 1 or 0. The setChecked(true) below does not send triggered and leaves the
  // Model alone.
  VisibleBackgroundAction = Add("VisibleBackgroundDrawing", "Visible background drawing", [this] {
    Model.DrawingInfo.Visible = VisibleBackgroundAction->isChecked() ? 1 : 0;
    Repaint();
  });
  VisibleBackgroundAction->setCheckable(true);
  VisibleBackgroundAction->setChecked(true);
  LighterAction = Add("MakeBackgroundDrawingLighter", "Make background drawing lighter",
                      [this] { MakeBackgroundDrawingLighterClick(); });
  ReloadImageAction = Add("ReloadLoadImage", "Reload Image (reset light)", [this] { ReloadLoadImageClick(); });
  LockBackgroundAction = Add("LockBackgroundDrawing", "Lock background drawing (or rescale it)",
                             [this] { LockBackgroundDrawingClick(); });
  LockBackgroundAction->setCheckable(true);
  RemoveBackgroundAction = Add("RemoveBackgrounddrawing", "Remove background drawing",
                               [this] { RemoveBackgrounddrawingClick(); });
  // Last, as all the picture actions have to exist by now. No picture is loaded at the start.
  SetPictureItems(false);
}

void TForm1::BuildEditMenu(QMenu* Edit) {
  const auto Add = [&](const char* Name, const char* Text, const QKeySequence& Key, auto Slot) {
    QAction* A = Edit->addAction(QString::fromUtf8(Text));
    A->setObjectName(QString::fromUtf8(Name));
    if (!Key.isEmpty()) A->setShortcut(Key);
    connect(A, &QAction::triggered, this, Slot);
    return A;
  };
  const auto Key = [](QKeyCombination K) { return QKeySequence(K); };
  // The action is a plain command without a tick; each trigger inverts the flag. Insert and Escape
  // both do the same, so Escape also switches the mode on when it is off.
  InEditModeAction = Add("InEditModeAction", "In edit mode", {}, [this] {
    SetInEditMode(!FInEditMode);
    Repaint();
  });
  InEditModeAction->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::Key_Escape)});
  InEditModeAction->setToolTip(QStringLiteral("Lock mouse point input"));
  Edit->addSeparator();
  Add("AddSurfaceAction", "Add surface", Key(Qt::CTRL | Qt::Key_A), [this] { AddSurfaceButtonClick(); });
  Add("DeleteSurfaceAction", "Delete surface", Key(Qt::CTRL | Qt::Key_Delete), [this] { DeleteSurfaceButtonClick(); });
  Add("DeletePointAction", "Delete point", Key(Qt::ALT | Qt::Key_Delete), [this] { DeletePointClick(); });
  Add("CopySurfaceAction", "Create copy of surface", Key(Qt::CTRL | Qt::Key_C), [this] { CopySurfaceButtonClick(); });
  Add("CreateScaledCopyAction", "Create scaled copy", Key(Qt::CTRL | Qt::ALT | Qt::Key_C), [this] { CreateScaledCopyClick(); });
  Add("MirrorAction", "Mirror surface", Key(Qt::CTRL | Qt::Key_M), [this] { MirrorActionExecute(); });
  Add("MirrorCopyAction", "Create mirrored copy of surface", Key(Qt::ALT | Qt::Key_M),
      [this] { MirrorCopyActionExecute(); });
  Add("RotateSurfaceAction", "Rotate a surface", Key(Qt::CTRL | Qt::Key_R), [this] { RotateSurfaceActionExecute(); });
  ExplodeAction = Add("ExplodeAction", "Explode surface", Key(Qt::CTRL | Qt::Key_X), [this] { ExplodeActionExecute(); });
  // Hidden from the start. The tool bar holds the same action, so its button is hidden along with
  // the menu entry.
  ExplodeAction->setVisible(false);
  Add("CircleAction", "Create circle or ellipse from 2 or 3 points", Key(Qt::CTRL | Qt::Key_O),
      [this] { CircleActionExecute(); });
  Add("MoveLeftAction", "Move surface left", Key(Qt::CTRL | Qt::Key_Left), [this] { MoveActionExecute(TNudge::Left); });
  Add("MoveRightAction", "Move surface right", Key(Qt::CTRL | Qt::Key_Right),
      [this] { MoveActionExecute(TNudge::Right); });
  Add("MoveUpAction", "Move surface up", Key(Qt::CTRL | Qt::Key_Up), [this] { MoveActionExecute(TNudge::Up); });
  Add("MoveDownAction", "Move surface down", Key(Qt::CTRL | Qt::Key_Down), [this] { MoveActionExecute(TNudge::Down); });
  Add("ProtectSurfaceAction", "Protect surface", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
      [this] { ProtectSurfaceActionExecute(); });
  for (const auto& [Name, Text] : {std::pair{"MoveSurfaceUpAction", "Move surface up in list"},
                                   {"MoveSurfaceDownAction", "Move surface down in list"}})
    Add(Name, Text, {}, [] { ShowMessageDlg("Disabled", TMsgDlgType::mtInformation, mbOK); });
  Edit->addSeparator();
  // Defining a layer had Ctrl+L too; the hand-over keeps the key, as an ambiguous shortcut would
  // run neither.
  DefineLayerAction = Add("AddLayerAction", "Define new layer", {}, [this] { AddLayerActionExecute(); });
  DeleteLayerAction = Add("DeleteLayerAction", "Delete layer", {}, [this] { DeleteLayerActionExecute(); });
  RelativeHeightAction = Add("RelativeHeightAction", "Toggle relative /absolute extrusion", Key(Qt::CTRL | Qt::Key_H),
                             [this] { RelativeHeightActionExecute(); });
  Edit->addSeparator();
  Add("AutoScaleAction", "Auto scale drawing", Key(Qt::CTRL | Qt::Key_S), [this] { AutoScaleDrawing(false); });
  Add("CopySurfacesToClipBoardAction", "Copy surfaces to clipboard (Export)", Key(Qt::CTRL | Qt::Key_E),
      [this] { CopySurfacesToClipBoardButtonClick(); });
}

// Forgets the loaded image and its lock but leaves Model.PictureFileName and Model.DrawingInfo as
// they are. ReadKsxFile relies on that: it calls this after the Model has been filled and then
// still needs the name it has just read. Clearworkspace1Click resets those fields itself.
void TForm1::DropPicture() {
  Image = QImage();
  LockBackgroundAction->setChecked(false);
  DrawingLockCount = TDrawingLockCount::dlcNone;
  SetPictureItems(false);
}

// Searches the window and all its descendants by object name. A name that no action carries gives
// null, so the names in BuildToolBars must match those set in the menu builders letter for letter.
QAction* TForm1::Action(const char* Name) const { return findChild<QAction*>(QString::fromUtf8(Name)); }

void TForm1::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
}

void TForm1::UpdateCaption() { setWindowTitle(Q(CaptionFor(ProjectFileName))); }

// The flag alone is not enough: with fewer than two points in the first surface there is no line
// yet, and the user is not asked. Clearing, opening a recent file and closing the window all
// depend on this answer.
bool TForm1::HasUnsavedChanges() const {
  return HasBeenModified && !Model.Surfaces.empty() && Model.Surfaces[0].Points.size() >= 2;
}

// Turns the table's current row into an index into Model.Surfaces. With three surfaces, row 5
// gives 2 and row -1 gives 0. The inner max keeps the upper limit from falling below the lower
// one, which std::clamp does not allow. An empty model also gives 0, so callers must check the
// count before they use it.
int TForm1::SelectedSurface() const {
  const int Row = CurrentRow(SurfaceAdvStringGrid);
  return std::clamp(Row, 0, std::max(0, static_cast<int>(Model.Surfaces.size()) - 1));
}

// Limited at the bottom only. The drawing code limits it to the last point itself, since the table
// may be on a row beyond the points of the surface.
int TForm1::SelectedPoint() const { return std::max(0, CurrentRow(PointAdvStringGrid)); }

// Row counts from 1 here. Unlike SelectedSurface, which falls back to the first surface, this is
// false for all of them while the table has no current row.
bool TForm1::IsSurfaceRowSelected(int Row) const { return CurrentRow(SurfaceAdvStringGrid) == Row - 1; }

// Brings tables, plane buttons, the layer tick and the drawing in line with a Model that was
// replaced or reset as a whole.
void TForm1::ModelChanged() {
  FillLayerGrid();
  FillSurfaceGrid();
  ResizeEditorPanels();
  if (auto* B = CrossSectionRadioGroup->button(std::clamp(Model.Plane, 0, 2))) B->setChecked(true);
  {
    // Without the blocker a differing tick would run the toggled handler and set HasBeenModified.
    // Clearworkspace1Click has already reset the flag when it calls this, so the empty room would
    // count as changed.
    const QSignalBlocker Block(UseLayersCheckBox);
    UseLayersCheckBox->setChecked(Model.UseLayers);
  }
  PaintBox->update();
}

// ---- files --------------------------------------------------------------------------------------

std::string TForm1::AskFileName(bool Save) {
  const std::string Start = ProjectStartFolder(MRUfiles.Files().empty() ? "" : MRUfiles.Files().front());
  QFileDialog Dialog(this, QString(), Q(Start), Q(KsxFilter));
  Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  Dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Save) {
    // Qt's own dialog, which has room for the preview of a project's picture beside it.
    AddPicturePreview(Dialog, ProjectPreviewPicture);
  }
  const std::string Chosen0 = Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()
                                  ? Dialog.selectedFiles().front().toStdString()
                                  : std::string();
  std::string Chosen = Chosen0;
  // Project files keep their extension.
  if (Save && !Chosen.empty() && std::filesystem::path(Chosen).extension().empty()) Chosen += ".KSX";
  return Chosen;
}

// Returns false when the user declines, with nothing touched. Callers must then stop, because they
// are about to replace the work.
bool TForm1::Clearworkspace1Click() {
  if (HasUnsavedChanges() &&
      ShowMessageDlg(ClearWithoutSavingText, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return false;
  // WriteKsxFile saves a background whenever HasBeenInit is not 0, so a value left from the last
  // project would add its background to the next one.
  Model.DrawingInfo.HasBeenInit = 0;
  Model.PictureFileName.clear();
  DropPicture();
  Model.ResetWorkspace();
  ProjectFileName.clear();
  HasBeenModified = false;
  ModelChanged();
  SetCurrentCell(SurfaceAdvStringGrid, 0, 0);
  UpdateCaption();
  return true;
}

void TForm1::Open1Click() {
  // Declining to clear keeps the work, whether it came from a file or not.
  if (!Clearworkspace1Click()) return;
  const std::string Name = RunFileDialog(false);
  if (Name.empty()) return;
  ProjectFileName = Name;
  ReadKsxFile(Name);
  MRUfiles.Add(Name);
}

void TForm1::OpenFromCommandLine(const std::string& FileName) {
  // The existing work is not asked about here, unlike in Open1Click. A file that could not be read
  // leaves FGridFitOnShow unset, and the window then opens with the plain start view.
  ProjectFileName = FileName;
  // Read before the window shows: the fit and its grid are done again for the drawing area shown.
  if (ReadKsxFile(FileName) && !FStartViewPlaced) FGridFitOnShow = true;
  MRUfiles.Add(FileName);
}

// Loads a project into the Model and rebuilds the window around it. The free function of the same
// name does the parsing and has to be qualified, as the member would hide it. Returns true only
// when the file was parsed; a missing file gives false without a message, a failed parse gives
// false with one.
bool TForm1::ReadKsxFile(const std::string& FileName) {
  bool Read = false;
  if (FileExists(FileName)) {
    std::string Error;
    Read = formvale::ReadKsxFile(FileName, Model, Error);
    if (!Read) {
      ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    } else {
      DropPicture();
      if (!Model.PictureFileName.empty()) {
        bool Found = FileExists(Model.PictureFileName);
        if (!Found) {
          // Three outcomes: Yes lets the user point to another picture, No leaves the stored name
          // and placement in the Model, and Cancel resets HasBeenInit, so that the placement no
          // longer makes a later save include a background.
          const int Answer = ShowMessageDlg(PictureNotFoundText(), TMsgDlgType::mtConfirmation, mbYesNoCancel);
          if (Answer == mrYes) {
            const std::string Name = RunPictureDialog ? RunPictureDialog() : std::string();
            if (FileExists(Name)) {
              Model.PictureFileName = Name;
              Found = true;
            }
          } else if (Answer == mrCancel) {
            Model.DrawingInfo.HasBeenInit = 0;
          }
        }
        // The picture counts only once it has really loaded. The lock is ticked here because a
        // stored picture already has its place in metres, and AutoScaleDrawing below asks whether
        // the picture is locked.
        if (Found && LoadPictureFile()) {
          SetPictureItems(true);
          LockBackgroundAction->setChecked(true);
        }
      }
      AutoScaleDrawing(true);
      SetCurrentCell(SurfaceAdvStringGrid, 0, 0);
      ModelChanged();
      SetInEditMode(false);
    }
  }
  // Put at the end because the steps above change widgets whose handlers may set the flag. A
  // project that has just been read starts out as unmodified.
  HasBeenModified = false;
  UpdateCaption();
  return Read;
}

TExportOptions TForm1::ExportOptions() const {
  TExportOptions O;
  O.UnitIndex = UnitComboBox->currentIndex();
  O.MPt = PointKeyWordRadioGroup->checkedId() == 1;
  // Even if the second keyword is still selected, it is not used while the Model works with
  // layers.
  O.MSurf = SurfKeyWordRadioGroup->checkedId() == 1 && !Model.UseLayers;
  return O;
}

// Exports the geometry to the clipboard and also returns it. The export works on the Model itself
// and may remove surfaces, so table and drawing are refreshed afterwards. The text is kept in
// FLastExportText for the hand-over in PrewievActionExecute.
std::string TForm1::CopySurfacesToClipBoardButtonClick() {
  // A cell being edited is committed first.
  if (QWidget* Focus = QApplication::focusWidget()) Focus->clearFocus();
  FLastExportText = ExportGeometryText(Model, ExportOptions());
  // The clean-up may remove every surface; the window always offers one to draw into.
  if (Model.Surfaces.empty()) Model.AppendSurface();
  QApplication::clipboard()->setText(Q(FLastExportText));
  FillSurfaceGrid();
  PaintBox->update();
  return FLastExportText;
}

// Writes the Model to ProjectFileName, which the caller must have set. Because the export runs
// first, the file receives the tidied Model, and every save also replaces the contents of the
// clipboard.
void TForm1::WriteKsxFile() {
  CopySurfacesToClipBoardButtonClick();
  std::string Error;
  // A picture scaled and locked in this session is kept as well as one read with the project.
  const bool WithBackground = (PictureLoaded() && PictureLocked()) || Model.DrawingInfo.HasBeenInit != 0;
  // Recorded in the Model before writing, so that a picture placed in this session is treated from
  // now on like one that came with a project.
  if (WithBackground) Model.DrawingInfo.HasBeenInit = 1;
  if (formvale::WriteKsxFile(ProjectFileName, Model, WithBackground, Error) == TKsxWrite::Failed)
    ShowMessageDlg("The project was not saved: " + Error, TMsgDlgType::mtError, mbOK);
  HasBeenModified = false;
  UpdateCaption();
}

// Asks for a name for "Save as", and also when the current name is empty or its file is no longer
// there. Otherwise the existing file is written without a question.
void TForm1::Save1Click(bool SaveAs) {
  if (SaveAs || !FileExists(ProjectFileName)) {
    // A cancelled dialog saves nothing.
    const std::string Name = RunFileDialog(true);
    if (Name.empty()) return;
    ProjectFileName = Name;
  }
  const std::string Project = FileNameWithoutExt(ProjectFileName);
  // A project and its picture may not share a base name, and the case of the letters makes no
  // difference: plan.KSX is refused beside PLAN.png in the same folder. Without a picture name
  // there is nothing to compare.
  if (!Model.PictureFileName.empty() &&
      QString::compare(Q(Project), Q(FileNameWithoutExt(Model.PictureFileName)), Qt::CaseInsensitive) == 0) {
    ShowMessageDlg(SameNameAsPictureText(Project), TMsgDlgType::mtError, mbOK);
    return;
  }
  WriteKsxFile();
  MRUfiles.Add(ProjectFileName);
}

void TForm1::Saveandreset1Click() {
  if (!FileExists(ProjectFileName)) {
    const std::string Name = RunFileDialog(true);
    // Cancelling returns before the reset below, so the room stays in the window.
    if (Name.empty()) return;
    ProjectFileName = Name;
  }
  WriteKsxFile();
  Model.ResetWorkspace();
  ProjectFileName.clear();
  ModelChanged();
  UpdateCaption();
}

void TForm1::PrewievActionExecute() {
  // The gate decides by the time of the call, before a dialog opens or anything is written. A
  // refused call therefore has no effect at all.
  if (!FGate.Accept(THandOverGate::TClock::now())) return;
  if (!FileExists(ProjectFileName)) {
    const std::string Name = RunFileDialog(true);
    if (Name.empty()) return;
    ProjectFileName = Name;
  }
  WriteKsxFile();
  MRUfiles.Add(ProjectFileName);
  // The text of this export, not the clipboard's, which another program may have changed.
  if (FLastExportText.size() <= 5) return;
  const std::string Error = HandOverToTelvo(ProjectFileName, FLastExportText, StartProgram);
  if (!Error.empty()) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
}

void TForm1::closeEvent(QCloseEvent* Event) {
  if (HasUnsavedChanges() &&
      ShowMessageDlg(CloseWithoutSavingText, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    Event->ignore();
    return;
  }
  std::error_code Ec;
  // The list of recent files is stored only if its folder is already there. The error_code form
  // keeps a failing check from throwing out of the event handler.
  if (std::filesystem::is_directory(platform::CommonAppDataFolder(), Ec)) MRUfiles.SaveToFile(MruFilePath());
  Event->accept();
}

// No help file ships: F1 shows Telvo's Quick Start Guide, as Telvo's own help commands do.
void TForm1::Help1Click() { ShowQuickStartGuide(); }

void TForm1::AboutMenuClick() {
  auto* About = new TForm2(this);
  About->show();
  // Moves the window so that its middle meets the middle of the free screen area. With a screen
  // centre of (960, 520) and a size of 420 x 300, whose own centre is (209, 149), the top left
  // corner goes to (751, 371).
  if (const QScreen* S = About->screen()) About->move(S->availableGeometry().center() - About->rect().center());
}

// ---- drawing ------------------------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // A window gets a show event each time it reappears, for example after being hidden. The flag
  // limits the placing to the first one, so the user's own zoom and scroll position survive later
  // ones.
  if (FStartViewPlaced) return;
  FStartViewPlaced = true;
  // The drawing area gets its size from the layouts only once shown: the start view (the origin by
  // the plane, or a project read from the command line fitted) is placed again for that size.
  QMetaObject::invokeMethod(this, [this] { AutoScaleDrawing(FGridFitOnShow); }, Qt::QueuedConnection);
}

// Fits View to the model, and to the background picture if one is loaded and locked. With
// AdjustGrid the fit also returns a grid spacing through Grid. Setting it runs the handler of the
// spin box, which passes the value on to the vertical spacing while both are locked together.
void TForm1::AutoScaleDrawing(bool AdjustGrid) {
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
  float Grid = static_cast<float>(GridSpacingXAdvSpinEdit->value());
  formvale::AutoScaleDrawing(Model, PictureLoaded() && PictureLocked(), View, AdjustGrid, Grid);
  if (AdjustGrid) GridSpacingXAdvSpinEdit->setValue(Grid);
  PaintBox->update();
}

void TForm1::Draw1Click() {
  // The picture has the size of the drawing area because DrawSurfaces uses the same View as the
  // screen. Only the surfaces are drawn, so grid, rulers, bars and background stay out of the
  // copy.
  TExchangeGraphics Picture(PaintBox->width(), PaintBox->height(), TGraphicsDestination::graphdestClipboard,
                            TGraphicsExchangeFormat::graphEMF, "", "", "", false);
  if (Picture.Ok) {
    Picture.Canvas().setBrush(Qt::NoBrush);
    DrawSurfaces(Picture.Canvas());
    Picture.Finish();
  }
  PaintBox->update();
}

// Paints the whole plan from back to front: picture, bars, grid, mirror line, rulers, surfaces,
// rubber band, axis symbol and the marks on the bars. Later parts cover earlier ones. The size is
// taken from PaintBox each time, since the conversions to pixels depend on View and the layout may
// have changed it.
void TForm1::DrawModel(QPainter& P) {
  View.Width = PaintBox->width();
  View.Height = PaintBox->height();
  const int W = View.Width, H = View.Height;
  const auto X = [this](double V) { return View.MetresToPixelX(V); };
  const auto Y = [this](double V) { return View.MetresToPixelY(V); };
  const auto Cmx = [this](double V) { return Rnd(V * View.OneCMInPixelsX); };
  const auto Cmy = [this](double V) { return Rnd(V * View.OneCMInPixelsY); };
  const int Count = static_cast<int>(Model.Surfaces.size());
  const int Selected = SelectedSurface();

  // The background picture: in metres once locked, in its pixel rectangle while it is scaled.
  if (!Image.isNull()) {
    const TDrawingInfo& D = Model.DrawingInfo;
    // Visible is looked at only for a locked picture. While it is being scaled it is drawn in any
    // case, as the user needs to see it for that.
    if (PictureLocked()) {
      if (D.Visible)
        P.drawImage(QRect(QPoint(X(D.X1InMetres), Y(D.Y1InMetres)), QPoint(X(D.X2InMetres), Y(D.Y2InMetres))), Image);
    } else {
      P.drawImage(QRect(QPoint(D.InitDrawingPixels[0], D.InitDrawingPixels[1]),
                        QPoint(D.InitDrawingPixels[2], D.InitDrawingPixels[3])),
                  Image);
    }
  }

  // Extrusion bars of the selected surface and its neighbours.
  const TBarRows Rows = BarRows(Selected, Count);
  const int B = Rows.Count();
  for (int S = Rows.First; S <= Rows.Last; ++S) {
    const auto I = static_cast<std::size_t>(S);
    if (!Model.IsSurfaceLayerActive(I)) continue;
    const TProperties& Pr = Model.Surfaces[I].Properties;
    // Bars are 5 pixels thick and stacked upwards from the lower edge. With H = 600 and three rows
    // they lie at 585, 590 and 595. A surface on an inactive layer is skipped but keeps its row,
    // so the others do not move.
    const int Yr = H - (B - (S - Rows.First)) * 5;
    P.setPen(QPen(ToQColor(SurfaceColor(Model, I)), 5, Qt::SolidLine, Qt::FlatCap));
    // Shows the extent out of the plane along the horizontal scale, one bar for each of the N3
    // repeats. Extrusion 0, Height 3, d3 4 and N3 2 give bars from 0 to 3 and from 4 to 7.
    for (int E = 0; E < Pr.N3; ++E)
      P.drawLine(X(Pr.Extrusion + E * double(Pr.d3)), Yr, X(double(Pr.Extrusion) + Pr.Height + E * double(Pr.d3)), Yr);
  }

  // Grid.
  const double Gx = GridSpacingXAdvSpinEdit->value() * View.OneCMInPixelsX * View.Scale;
  const double Gy = GridSpacingYAdvSpinEdit->value() * View.OneCMInPixelsY * View.Scale;
  // Grid steps of one pixel or less are left out: they would fill the area with lines, and a step
  // of 0 would be a division by zero below.
  if (Gx > 1 && Gy > 1) {
    P.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    // Keeps the part of the offset that is left after whole grid steps, so the lines pass through
    // the origin. With an offset of 400 and steps of 38 pixels, 400 / 38 is 10.526, and 0.526 * 38
    // gives a first line at 20; ten steps further it meets 400.
    const double Fx = View.PixelOffSetX / Gx - std::trunc(View.PixelOffSetX / Gx);
    const int Ox = Rnd(Fx * Gx);
    for (int I = 0; I < Rnd(W / Gx); ++I) P.drawLine(Rnd(Ox + I * Gx), 0, Rnd(Ox + I * Gx), H);
    const double Fy = View.PixelOffSetY / Gy - std::trunc(View.PixelOffSetY / Gy);
    const int Oy = Rnd((1 - Fy) * Gy);
    for (int J = 0; J < Rnd(H / Gy); ++J) P.drawLine(0, H - Rnd(J * Gy + Oy), W, H - Rnd(J * Gy + Oy));
  }

  // Mirror line.
  P.setPen(QPen(Qt::blue, 1, Qt::DashLine));
  if (MirrorRadioGroup->checkedId() == 1)
    P.drawLine(0, Y(HMirrorDistAdvSpinEdit->value()), W, Y(HMirrorDistAdvSpinEdit->value()));
  else
    P.drawLine(X(VMirrorDistAdvSpinEdit->value()), 0, X(VMirrorDistAdvSpinEdit->value()), H);

  // Rulers, their ends snapped as a mouse position would be.
  const QColor Navy = ToQColor(LayerColours[4].Color);
  P.setPen(QPen(Navy, 3));
  P.setBrush(Qt::NoBrush);
  const auto Label = [](double V) { return Q(FloatToStrFixedPrec(6, 2, V)); };
  {
    float X0 = static_cast<float>(PixelToMetresX(0, -1, true)), X1 = static_cast<float>(PixelToMetresX(W, -1, true)), Step = 1;
    // The number of divisions grows with the width, 7 at 800 pixels and 14 at 1600, but never
    // drops below 3. The call adjusts both ends and the step, and the tick loop works with the
    // adjusted values.
    NiceAxisRange(X0, X1, Step, std::max(3, Rnd(W * 7.0 / 800)));
    const int N = Rnd((X1 - X0) / Step);
    // The lower ruler starts above the extrusion bars, 5 pixels for each row, so the two do not
    // overlap.
    const int Yb = H - 5 * B;
    for (int I = 0; I <= N && Step > 0; ++I) {
      const double V = X0 + I * double(Step);
      const int Px = X(V);
      P.drawLine(Px, Yb, Px, Yb - Cmy(0.25));
      TextAt(P, Px + 2, Yb - 2, Label(V), Qt::AlignLeft | Qt::AlignBottom);
      P.drawLine(Px, 0, Px, Cmy(0.25));
      TextAt(P, Px + 2, 2, Label(V), Qt::AlignLeft | Qt::AlignTop);
    }
  }
  {
    // Pixel rows count downwards and metres upwards, so the lower edge H gives the start of the
    // range and pixel 0 its end.
    float Y0 = static_cast<float>(PixelToMetresY(H, -1, true)), Y1 = static_cast<float>(PixelToMetresY(0, -1, true)), Step = 1;
    NiceAxisRange(Y0, Y1, Step, std::max(3, Rnd(H * 7.0 / 600)));
    const int N = Rnd((Y1 - Y0) / Step);
    for (int I = 0; I <= N && Step > 0; ++I) {
      const double V = Y0 + I * double(Step);
      const int Py = Y(V);
      P.drawLine(W, Py, W - Cmy(0.25), Py);
      TextAt(P, W - 2, Py - 2, Label(V), Qt::AlignRight | Qt::AlignBottom);
      P.drawLine(0, Py, Cmy(0.25), Py);
      TextAt(P, 2, Py - 2, Label(V), Qt::AlignLeft | Qt::AlignBottom);
    }
  }

  DrawSurfaces(P);

  // The rubber band from the selected point to the cursor, and on to the point after it.
  if (LinesToHide && Selected < Count) {
    const auto& Pts = Model.Surfaces[static_cast<std::size_t>(Selected)].Points;
    if (!Pts.empty()) {
      const int Sp = std::min(SelectedPoint(), static_cast<int>(Pts.size()) - 1);
      const TPt2D& A = Pts[static_cast<std::size_t>(Sp)];
      P.setPen(QPen(ToQColor(SurfaceColor(Model, static_cast<std::size_t>(Selected))), 1, Qt::DashLine));
      const QPoint End(X(TempPtX), Y(TempPtY));
      P.drawLine(QPoint(X(A.x), Y(A.y)), End);
      if (Pts.size() >= 2) {
        // The remainder wraps around at the end: with four points and the last one selected, Sp is
        // 3 and the next point is number 0, which closes the polygon.
        const TPt2D& B = Pts[static_cast<std::size_t>(Sp + 1) % Pts.size()];
        P.drawLine(End, QPoint(X(B.x), Y(B.y)));
      }
    }
  }

  // Axis symbol, 5 pixels higher for every surface.
  const int L = H - 5 * Count;
  P.setPen(QPen(Navy, 5));
  P.drawLine(Cmx(2), L - Cmy(2.5), Cmx(4), L - Cmy(2.5));
  P.drawLine(Cmx(2), L - Cmy(2.5), Cmx(2), L - Cmy(4.5));
  const char* const* Names = AxisNames[std::clamp(Model.Plane, 0, 2)];
  TextAt(P, Cmx(4), L - Cmy(2.6), QString::fromUtf8(Names[0]), Qt::AlignLeft | Qt::AlignBottom);
  TextAt(P, Cmx(2), L - Cmy(4.6), QString::fromUtf8(Names[1]), Qt::AlignHCenter | Qt::AlignBottom);
  TextAt(P, Cmx(0.5), L - Cmy(0.5), QString::fromUtf8(Names[2]), Qt::AlignHCenter | Qt::AlignBottom);

  // Marks on the selected surface's bar row.
  if (Count > 0 && Model.IsSurfaceLayerActive(static_cast<std::size_t>(Selected))) {
    const TProperties& Pr = Model.Surfaces[static_cast<std::size_t>(Selected)].Properties;
    const int Yr = H - (B - (Selected - Rows.First)) * 5;
    P.setPen(QPen(Qt::red, 1));
    for (int E = 0; E < Pr.N3; ++E) {
      const int Xa = X(Pr.Extrusion + E * double(Pr.d3));
      const int Xb = X(double(Pr.Extrusion) + Pr.Height + E * double(Pr.d3));
      for (int Xm : {Xa, Xb}) {
        P.drawLine(Xm - 10, Yr, Xm + 10, Yr);
        P.drawLine(Xm, Yr - 10, Xm, Yr + 10);
      }
      // A ring at the lower end of the bar stands for a bottom face, one at the upper end for a
      // top face.
      if (Pr.Bottom) P.drawEllipse(QPoint(Xa, Yr), 5, 5);
      if (Pr.Top) P.drawEllipse(QPoint(Xb, Yr), 5, 5);
    }
  }
}

// Draws the surfaces for the screen and for the clipboard picture. The loop handles the other
// surfaces and the repeats of the selected one; the selected outline itself follows last, so that
// it lies on top.
void TForm1::DrawSurfaces(QPainter& P) {
  const int Selected = SelectedSurface();
  const auto X = [this](double V) { return View.MetresToPixelX(V); };
  const auto Y = [this](double V) { return View.MetresToPixelY(V); };
  for (std::size_t I = 0; I < Model.Surfaces.size(); ++I) {
    if (!Model.IsSurfaceLayerActive(I)) continue;
    const TSurface& S = Model.Surfaces[I];
    const TProperties& Pr = S.Properties;
    const QColor Colour = ToQColor(SurfaceColor(Model, I));
    const std::size_t N = S.Points.size();
    // Each surface is repeated N1 times along the horizontal axis and N2 times along the vertical
    // one. With N1 = 3, d1 = 2 and N2 = 1 the copies are shifted by 0, 2 and 4. The unshifted copy
    // of the selected surface is left to the part after the loop.
    for (int A = 0; A < Pr.N1; ++A)
      for (int Bc = 0; Bc < Pr.N2; ++Bc) {
        if (static_cast<int>(I) == Selected && A == 0 && Bc == 0) continue;
        const double Dx = A * double(Pr.d1), Dy = Bc * double(Pr.d2);
        // A surface with one point has no edges. It is shown as a red cross to snap to, and only
        // while snapping to existing coordinates is on.
        if (N == 1) {
          if (!SnapToCoordsCheckBox->isChecked()) continue;
          const int Px = X(S.Points[0].x + Dx), Py = Y(S.Points[0].y + Dy);
          P.setPen(QPen(Qt::red, 1));
          P.drawLine(Px - 10, Py, Px + 10, Py);
          P.drawLine(Px, Py - 10, Px, Py + 10);
          P.drawText(Px, Py, QStringLiteral("Snap point!"));
          continue;
        }
        const int Width = IsSurfaceRowSelected(static_cast<int>(I) + 1) ? 3 : 1;
        for (std::size_t K = 0; K < N && N >= 2; ++K) {
          const TPt2D& From = S.Points[K];
          // The remainder joins the last point to the first, so the outline is closed without a
          // repeated point in the Model.
          const TPt2D& To = S.Points[(K + 1) % N];
          Qt::PenStyle Style = Qt::SolidLine;
          // The flag belongs to the edge that starts at this point. An edge without a wall is
          // dotted if the surface has a bottom or top face that it borders, and is not drawn
          // otherwise.
          if (!From.ExtrusionSurface) Style = Pr.Bottom || Pr.Top ? Qt::DotLine : Qt::NoPen;
          P.setPen(QPen(Colour, Width, Style));
          P.drawLine(X(From.x + Dx), Y(From.y + Dy), X(To.x + Dx), Y(To.y + Dy));
        }
      }
  }
  // The selected surface, whatever its layer, with its point numbers.
  if (Model.Surfaces.empty()) return;
  const TSurface& S = Model.Surfaces[static_cast<std::size_t>(Selected)];
  const auto N = static_cast<int>(S.Points.size());
  if (N == 0) return;
  const QColor Colour = ToQColor(SurfaceColor(Model, static_cast<std::size_t>(Selected)));
  const int Sp = SelectedPoint() + 1;
  // Walks the edges beginning after the selected point, so the edge leaving that point comes last.
  // In edit mode it is left out, and the rubber band in DrawModel runs from that point by way of
  // the cursor. With four points and index 1 selected, the edges start at 2, 3, 0 and then 1; edit
  // mode stops before 1.
  const int Start = Sp % N;
  const int End = Start + N - (FInEditMode ? 1 : 0);
  for (int U = Start; U < End; ++U) {
    const TPt2D& From = S.Points[static_cast<std::size_t>(U % N)];
    const TPt2D& To = S.Points[static_cast<std::size_t>((U + 1) % N)];
    QColor C = Colour;
    if (!From.ExtrusionSurface) C = S.Properties.Bottom || S.Properties.Top ? QColor(Qt::cyan) : QColor(Qt::transparent);
    P.setPen(QPen(C, 3));
    P.drawLine(X(From.x), Y(From.y), X(To.x), Y(To.y));
  }
  // Limited to the last point because the row of the point table may lie beyond it. The red ring
  // marks this point, and the numbers drawn after it count from 1 as the user sees them.
  const TPt2D& Sel = S.Points[static_cast<std::size_t>(std::min(Sp - 1, N - 1))];
  P.setPen(QPen(Qt::red, 1));
  P.drawEllipse(QPoint(X(Sel.x), Y(Sel.y)), 10, 10);
  P.setPen(Qt::black);
  for (int K = 0; K < N; ++K)
    P.drawText(X(S.Points[static_cast<std::size_t>(K)].x), Y(S.Points[static_cast<std::size_t>(K)].y),
               QString::number(K + 1));
}

}  // namespace telvo::formvale
