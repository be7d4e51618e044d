/*
 * Edits the sound reduction indexes, or the reflector properties, of the transmission set chosen
 * for one surface. SetMaterialData() has to follow construction: it creates FEdit, which holds the
 * selection, and fills the controls from it. Selecting, renaming and cloning go to FEdit at once,
 * whereas band values, shape and lamella size live in the controls until done() hands them over
 * through Entries(). FLoading marks the times when code, not the user, changes the controls, so
 * that the signal handlers do not write back or redraw for each step.
 */
#include "materials/ui/DefineReductionIndexForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/ui/GraphicsExport.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "core/ui/UiHelpers.h"

// Resources of a static library are registered by name from outside any namespace.
static void InitQFactorImages() { Q_INIT_RESOURCE(QFactorImages); }

namespace telvo {

namespace {

// The position in this list is cast to TQFactors and back, and it also picks the picture in
// QFactorImageFiles. The order of both arrays must therefore follow the numeric values of that
// enum.
const char* const QFactorItems[8] = {"Q1 - Free reflector",
                                     "Q2 - Low screen free ends",
                                     "Q2 - High screen free sides",
                                     "Q3 - low screen, free sides only",
                                     "Q3 - high screen,free sides only",
                                     "Q4 two free sides",
                                     "Q6 low screen, free top",
                                     "Q6 high screen free top"};
const char* const QFactorImageFiles[8] = {"q1", "q2low", "q2high", "q3low", "q3high", "q4", "q6low", "q6high"};
constexpr int ImageSize = 48;

QDoubleSpinBox* NewSpin(QWidget* Parent, int Decimals, double Min, double Max, double Step, double Value) {
  auto* S = new QDoubleSpinBox(Parent);
  // Numbers look the same on every machine; the locale plays no part.
  S->setLocale(QLocale::c());
  // Decimals and range are set before the value, since the spin box rounds and clamps whatever it
  // is given to the settings in force at that moment.
  S->setDecimals(Decimals);
  S->setRange(Min, Max);
  S->setSingleStep(Step);
  S->setValue(Value);
  return S;
}

}  // namespace

// The 24 reduction indexes as blue bars, scaled to the largest.
class TReductionIndexGraph : public QWidget {
 public:
  // The minimum width of 240 leaves at least 10 pixels for each of the 24 bars.
  explicit TReductionIndexGraph(QWidget* Parent) : QWidget(Parent) { setMinimumSize(240, 90); }
  void SetValues(const TReductionIndexes& V) {
    FValues = V;
    // Only schedules a repaint, so several calls in a row can end in a single drawing.
    update();
  }
  // Draws on any painter, so the screen and the clipboard picture share the same code. The
  // background is left to the caller. Sizes come in as arguments because the target need not be
  // this widget.
  void Paint(QPainter& P, int W, int H) const {
    const float M = *std::max_element(FValues.begin(), FValues.end());
    // All values at or below zero have no scale: the box stays empty.
    if (!(M > 0)) return;
    for (int k = 0; k < ReductionIndexCount; ++k) {
      // Both edges use the same rounded formula, so the right edge of one bar is the left edge of
      // the next and no gaps or overlaps appear when W is not a multiple of 24.
      const int X0 = static_cast<int>(std::nearbyint(k / 24.0 * W));
      const int X1 = static_cast<int>(std::nearbyint((k + 1) / 24.0 * W));
      // Y is the top of the bar, measured downwards. With M = 60 and H = 90, a value of 30 gives Y
      // = 45 and a bar 45 pixels high. A value of -30 would give 135, which is clamped to 90 and
      // leaves no bar.
      const int Y = std::clamp(static_cast<int>(std::nearbyint((1.0 - FValues[static_cast<size_t>(k)] / M) * H)), 0, H);
      P.fillRect(QRect(X0, Y, X1 - X0, H - Y), Qt::blue);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Button));
    Paint(P, width(), height());
  }

 private:
  // Zeroed, so a paint before the first SetValues() finds no positive maximum and draws no bars.
  TReductionIndexes FValues{};
};

TDefineReductionIndexForm::TDefineReductionIndexForm(QWidget* Parent) : QDialog(Parent) {
  // Has to run before the first ":/" picture is loaded; without the registration, resources linked
  // from a static library may not be found.
  InitQFactorImages();
  setWindowTitle(QStringLiteral("Define reduction index"));
  auto* Main = new QVBoxLayout(this);
  auto* Bar = new QMenuBar(this);
  Main->setMenuBar(Bar);
  QMenu* Menu = Bar->addMenu(QStringLiteral("Add or edit a material"));
  Copygraph1 = Menu->addAction(QStringLiteral("Copy graph to clipboard"), this, [this] { CopyGraph(); });
  CopyStringMenu = Menu->addAction(QStringLiteral("Copy material to clipboard"), this, [this] { CopyMaterial(); });
  PasteStringMenu = Menu->addAction(QStringLiteral("Paste material from clipboard"), this, [this] { PasteMaterial(); });

  // The list of sets, the name and the clone button.
  MaterialPanel = new QWidget(this);
  auto* MP = new QGridLayout(MaterialPanel);
  MP->setContentsMargins(0, 0, 0, 0);
  MP->addWidget(new QLabel(QStringLiteral("List of transmission materials in room"), MaterialPanel), 0, 0);
  TransmissionComboBoxComboBox = new QComboBox(MaterialPanel);
  MP->addWidget(TransmissionComboBoxComboBox, 0, 1);
  MP->addWidget(new QLabel(QStringLiteral("Description"), MaterialPanel), 1, 0);
  NameAdvEdit = new QLineEdit(MaterialPanel);
  NameAdvEdit->setText(QStringLiteral("Type relevant description for new sets of transmission data!"));
  MP->addWidget(NameAdvEdit, 1, 1);
  Button2 = new QPushButton(QStringLiteral("Clone selected material for current surface"), MaterialPanel);
  MP->addWidget(Button2, 2, 1);
  MP->setColumnStretch(1, 1);
  Main->addWidget(MaterialPanel);

  // The reduction indexes: one column per octave, its lower third, centre and upper third.
  AbsorptionGroupBox = new QGroupBox(QStringLiteral("Reduction indexes"), this);
  auto* AG = new QVBoxLayout(AbsorptionGroupBox);
  auto* Grid = new QGridLayout;
  QWidget* Previous = nullptr;
  for (int k = 0; k < ReductionIndexCount; ++k) {
    // Bands run in thirds from low to high, three to an octave: k = 7 lands in row 1, the centre,
    // of octave 2. ReductionIndex() relies on the same split.
    const int Row = k % 3, Octave = k / 3;
    auto* S = NewSpin(AbsorptionGroupBox, 2, -200, 200, 0.1, 99);
    S->setObjectName(QStringLiteral("_%1EQAdvSpinEdit").arg(ReductionIndexFrequencies[static_cast<size_t>(k)]));
    S->setToolTip(QStringLiteral("%1 Hz").arg(ReductionIndexFrequencies[static_cast<size_t>(k)]));
    ReductionIndexSpinEdit[static_cast<size_t>(Row)][static_cast<size_t>(Octave)] = S;
    // The lower third comes first in each octave, so k + 1 is the centre band whose frequency
    // heads the column. The last such k is 21, which keeps k + 1 inside the table.
    if (Row == 0)
      Grid->addWidget(new QLabel(QStringLiteral("%1 Hz").arg(ReductionIndexFrequencies[static_cast<size_t>(k + 1)]),
                                 AbsorptionGroupBox),
                      0, Octave + 1, Qt::AlignCenter);
    Grid->addWidget(S, Row + 1, Octave + 1);
    if (Previous != nullptr) setTabOrder(Previous, S);
    Previous = S;
    // The graph is created only after this loop. That works because the spin box received its
    // start value before this connection, so the handler cannot fire while SurfMatPaintBox is
    // still unset.
    connect(S, &QDoubleSpinBox::valueChanged, this, [this] {
      if (!FLoading) SurfMatPaintBox->SetValues(Values());
    });
  }
  // Tab moves through the bands in order of frequency and then on to the description.
  setTabOrder(Previous, NameAdvEdit);
  Grid->addWidget(new QLabel(QStringLiteral("1/3 lower"), AbsorptionGroupBox), 1, 0);
  Grid->addWidget(new QLabel(QStringLiteral("Octave [dB]"), AbsorptionGroupBox), 2, 0);
  Grid->addWidget(new QLabel(QStringLiteral("1/3 upper"), AbsorptionGroupBox), 3, 0);
  AG->addLayout(Grid);
  SurfMatPaintBox = new TReductionIndexGraph(AbsorptionGroupBox);
  AG->addWidget(SurfMatPaintBox, 1);
  DoubleSidedWallCheckBox = new QCheckBox(QStringLiteral("Double sided wall (seperate surfaces)"), AbsorptionGroupBox);
  AG->addWidget(DoubleSidedWallCheckBox);
  auto* Batch = new QGroupBox(QStringLiteral("Batch operation on reduction indexes"), AbsorptionGroupBox);
  auto* BL = new QHBoxLayout(Batch);
  BatchAdvSpinEdit = NewSpin(Batch, 2, 0, 100, 0.1, 0.1);
  BL->addWidget(BatchAdvSpinEdit);
  Button3 = new QPushButton(QStringLiteral("Copy center bands to 1/3 octave side bands"), Batch);
  Button4 = new QPushButton(QStringLiteral("Copy to all bands"), Batch);
  SlopeButton = new QPushButton(QStringLiteral("Increase level by - from first band"), Batch);
  for (QPushButton* B : {Button3, Button4, SlopeButton}) BL->addWidget(B);
  AG->addWidget(Batch);
  auto* DoubleWall = new QGroupBox(QStringLiteral("Double wall"), AbsorptionGroupBox);
  auto* DL = new QHBoxLayout(DoubleWall);
  DL->addWidget(new QLabel(QStringLiteral("Suggested opposite wall"), DoubleWall));
  DoubleWallComboBox = new QComboBox(DoubleWall);
  DL->addWidget(DoubleWallComboBox);
  WallThicknessLabel = new QLabel(DoubleWall);
  DL->addWidget(WallThicknessLabel, 1);
  UpdateDoubleWallCheckBox = new QCheckBox(QStringLiteral("Update selected wall upon exit"), DoubleWall);
  UpdateDoubleWallCheckBox->setChecked(true);
  DL->addWidget(UpdateDoubleWallCheckBox);
  AG->addWidget(DoubleWall);
  Main->addWidget(AbsorptionGroupBox);

  // The reflector: its shape and, for an array, the lamella size.
  ReflectorGroupBox = new QGroupBox(QStringLiteral("Reflector properties"), this);
  auto* RG = new QHBoxLayout(ReflectorGroupBox);
  auto* GroupBox3 = new QGroupBox(QStringLiteral("Surface shape"), ReflectorGroupBox);
  auto* SL = new QHBoxLayout(GroupBox3);
  QFactorComboBox = new QComboBox(GroupBox3);
  for (const char* Item : QFactorItems) QFactorComboBox->addItem(QString::fromLatin1(Item));
  SL->addWidget(QFactorComboBox);
  Image1 = new QLabel(GroupBox3);
  Image1->setFixedSize(ImageSize, ImageSize + 2);
  SL->addWidget(Image1);
  RG->addWidget(GroupBox3);
  LamellaPanel = new QWidget(ReflectorGroupBox);
  auto* LL = new QGridLayout(LamellaPanel);
  LL->addWidget(new QLabel(QStringLiteral("Lamella length [m]"), LamellaPanel), 0, 0);
  LammellaLengthAdvSpinEdit = NewSpin(LamellaPanel, 2, 0.01, 100, 0.01, 1);
  LL->addWidget(LammellaLengthAdvSpinEdit, 0, 1);
  LL->addWidget(new QLabel(QStringLiteral("Lamella width [m]"), LamellaPanel), 1, 0);
  LammellaWidthAdvSpinEdit = NewSpin(LamellaPanel, 2, 0.01, 100, 0.01, 1);
  LL->addWidget(LammellaWidthAdvSpinEdit, 1, 1);
  RG->addWidget(LamellaPanel);
  Main->addWidget(ReflectorGroupBox);
  // Two rows taller than ImageSize, matching the label, which leaves room for a white line above
  // and below a picture of 48 rows.
  ImageBmp = QImage(ImageSize, ImageSize + 2, QImage::Format_RGB32);

  // Connected after the items were added and the bitmap was created: adding the first item already
  // changes the current index and would draw into an image that does not exist yet.
  connect(QFactorComboBox, &QComboBox::currentIndexChanged, this, [this] { ShowQFactorImage(); });
  // The batch buttons change a complete set of bands and write it back through SetValues(), so the
  // graph is refreshed once and not for each of the bands.
  connect(Button3, &QPushButton::clicked, this, [this] {
    TReductionIndexes V = Values();
    CopyCentreBandsToSideBands(V);
    SetValues(V);
  });
  connect(Button4, &QPushButton::clicked, this, [this] {
    TReductionIndexes V;
    V.fill(static_cast<float>(BatchAdvSpinEdit->value()));
    SetValues(V);
  });
  connect(SlopeButton, &QPushButton::clicked, this, [this] {
    TReductionIndexes V = Values();
    SlopeFromFirstBand(V, static_cast<float>(BatchAdvSpinEdit->value()));
    SetValues(V);
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    if (FEdit && FEdit->Clone()) {
      // Without the blocker, a changed index would run the selection handler, which calls
      // FEdit->Select() and reloads every control. The name field is blocked below for a similar
      // reason: its handler would send the name back as a rename.
      const QSignalBlocker Block(TransmissionComboBoxComboBox);
      TransmissionComboBoxComboBox->setItemText(FEdit->Selected(), Q(FEdit->SelectedName()));
      TransmissionComboBoxComboBox->setCurrentIndex(FEdit->Selected());
      const QSignalBlocker BlockName(NameAdvEdit);
      NameAdvEdit->setText(Q(FEdit->SelectedName()));
    }
    AbsorptionGroupBox->setEnabled(true);
    SurfMatPaintBox->SetValues(Values());
  });
  connect(TransmissionComboBoxComboBox, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // An index of -1 means that the list has no current item, as after clear(), and must not reach
    // Select().
    if (!FEdit || FLoading || Index < 0) return;
    FEdit->Select(Index);
    LoadSelected();
  });
  connect(NameAdvEdit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    if (!FEdit || FLoading) return;
    // Takes effect with each keystroke, and the list entry below is kept in step with it.
    FEdit->Rename(Text.toStdString());
    const QSignalBlocker Block(TransmissionComboBoxComboBox);
    TransmissionComboBoxComboBox->setItemText(FEdit->Selected(), Text);
  });
  connect(DoubleWallComboBox, &QComboBox::currentIndexChanged, this, [this] { UpdateWallThickness(); });
}

TDefineReductionIndexForm::~TDefineReductionIndexForm() = default;

// Finds the editor of band k in the row and octave layout of the constructor: k = 10 is row 1,
// octave 3. Valid for 0 up to ReductionIndexCount - 1; the index is not checked.
QDoubleSpinBox* TDefineReductionIndexForm::ReductionIndex(int k) const {
  return ReductionIndexSpinEdit[static_cast<size_t>(k % 3)][static_cast<size_t>(k / 3)];
}

TReductionIndexes TDefineReductionIndexForm::Values() const {
  TReductionIndexes V{};
  for (int k = 0; k < ReductionIndexCount; ++k) V[static_cast<size_t>(k)] = static_cast<float>(ReductionIndex(k)->value());
  return V;
}

// Loads all bands with the per-band redraw switched off. The graph then gets the values read back
// from the editors, not V, because these round to two decimals and clamp to -200 to 200: 250 is
// shown and drawn as 200.
void TDefineReductionIndexForm::SetValues(const TReductionIndexes& V) {
  FLoading = true;
  for (int k = 0; k < ReductionIndexCount; ++k) ReductionIndex(k)->setValue(V[static_cast<size_t>(k)]);
  FLoading = false;
  SurfMatPaintBox->SetValues(Values());
}

TTransmissionEntries TDefineReductionIndexForm::Entries() const {
  TTransmissionEntries E;
  E.Values = Values();
  E.DoubleSided = DoubleSidedWallCheckBox->isChecked();
  // A combo box without a selection reports -1, which becomes the first shape.
  E.QFactor = static_cast<TQFactors>(std::max(QFactorComboBox->currentIndex(), 0));
  E.LammellaLength = static_cast<float>(LammellaLengthAdvSpinEdit->value());
  E.LammellaWidth = static_cast<float>(LammellaWidthAdvSpinEdit->value());
  return E;
}

// Ties the form to one surface. Call it once per form: wall numbers are appended to the list
// without clearing it, and groups hidden for one kind of wall are not shown again. ASurfMatDB is
// kept by address, so it must outlive the form.
void TDefineReductionIndexForm::SetMaterialData(TSurfMatDB& ASurfMatDB, int32_t* APtrSurfaceNo) {
  SurfMatDB = &ASurfMatDB;
  PtrSurfaceNo = APtrSurfaceNo;
  const int32_t S = *PtrSurfaceNo;
  const auto UserOf = [](int32_t Wall) {
    // Without a dictionary the number shown is the zero-based wall index plus one, so wall 4
    // appears as 5.
    return SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(Wall) : Wall + 1;
  };
  int Best = -1;
  FCandidates = FindDoubleWallCandidates(S, Best);
  {
    const QSignalBlocker Block(DoubleWallComboBox);
    // Items are added in the order of FCandidates, so the combo index doubles as the index into
    // that vector. UpdateWallThickness() and done() depend on this.
    for (const TDoubleWallCandidate& C : FCandidates) DoubleWallComboBox->addItem(QString::number(UserOf(C.Wall)));
    if (Best >= 0) DoubleWallComboBox->setCurrentIndex(Best);
  }
  UpdateWallThickness();
  setWindowTitle(Q(TransmissionDialogCaption(UserOf(S), SurfMatDB->GetWallKind(S))));
  // From here on the selection and name handlers act; while FEdit is null they return at once.
  FEdit = std::make_unique<TTransmissionDataEdit>(*SurfMatDB, S);

  // An array reflector shows shape and lamella size, a single reflector only the shape, and any
  // other wall the reduction indexes without the reflector group.
  switch (FEdit->Kind()) {
    case TWallKind::wkArrayReflector:
      ReflectorGroupBox->setTitle(QStringLiteral("Array reflector properties"));
      AbsorptionGroupBox->hide();
      break;
    case TWallKind::wkSingleReflector:
      ReflectorGroupBox->setTitle(QStringLiteral("Single reflector properties"));
      LamellaPanel->hide();
      AbsorptionGroupBox->hide();
      break;
    default:
      ReflectorGroupBox->hide();
      break;
  }
  FillTransmissionCombo();
  adjustSize();
}

// Rebuilds the list of sets and then loads the selected one. With an empty list it returns early
// and the controls keep the values given by the constructor.
void TDefineReductionIndexForm::FillTransmissionCombo() {
  const TTransmissionStringList& L = SurfMatDB->ATransmissionStringList;
  if (L.Count() == 0) return;
  // Clearing the list and adding the first item both change the current index; unguarded, the
  // handler would select set 0 in FEdit and lose the real selection.
  FLoading = true;
  TransmissionComboBoxComboBox->clear();
  for (int i = 0; i < L.Count(); ++i) TransmissionComboBoxComboBox->addItem(Q(L.Strings(i)));
  TransmissionComboBoxComboBox->setCurrentIndex(FEdit->Selected());
  FLoading = false;
  LoadSelected();
}

// Copies the selected set into the controls. The flag also covers the name, since setting it would
// otherwise count as a rename by the user.
void TDefineReductionIndexForm::LoadSelected() {
  const TTransmissionLossIndB T = FEdit->SelectedSet();
  FLoading = true;
  for (int k = 0; k < ReductionIndexCount; ++k) ReductionIndex(k)->setValue(ReductionIndexesOf(T)[static_cast<size_t>(k)]);
  DoubleSidedWallCheckBox->setChecked(T.DoubleSidedSurface);
  QFactorComboBox->setCurrentIndex(static_cast<int>(T.QFactor));
  LammellaLengthAdvSpinEdit->setValue(T.LammellaLength);
  LammellaWidthAdvSpinEdit->setValue(T.LammellaWidth);
  NameAdvEdit->setText(Q(FEdit->SelectedName()));
  FLoading = false;
  SurfMatPaintBox->SetValues(Values());
  // Called directly because setCurrentIndex() sends no signal when the new set has the same shape
  // as the previous one.
  ShowQFactorImage();
  AbsorptionGroupBox->setEnabled(FEdit->ReductionIndexesEditable());
}

void TDefineReductionIndexForm::ShowQFactorImage() {
  ImageBmp.fill(Qt::white);
  // No selection, -1, falls back to the first picture, and the upper bound keeps the index inside
  // the eight file names.
  const int Index = std::clamp(QFactorComboBox->currentIndex(), 0, 7);
  QPainter P(&ImageBmp);
  P.drawImage(0, 1, QImage(QStringLiteral(":/materials/ui/images/%1.png").arg(QFactorImageFiles[Index])));
  // The painter has to let go of the image before it is converted to a pixmap.
  P.end();
  Image1->setPixmap(QPixmap::fromImage(ImageBmp));
}

void TDefineReductionIndexForm::UpdateWallThickness() {
  WallThicknessLabel->setText(Q(WallThicknessText(FCandidates, DoubleWallComboBox->currentIndex())));
}

void TDefineReductionIndexForm::CopyGraph() {
  const int W = SurfMatPaintBox->width(), H = SurfMatPaintBox->height();
  // The whole base name: a picture saved to a file is proposed in the room's folder.
  TExchangeGraphics G(W, H, SetupParameters.GraphicsDestination, TGraphicsExchangeFormat::graphBitmap, RoomBaseName, "",
                      windowTitle().toStdString(), false);
  if (G.Ok) {
    // The copy gets a white ground in place of the button colour used on screen, at the widget's
    // current size.
    G.Canvas().fillRect(0, 0, W, H, Qt::white);
    SurfMatPaintBox->Paint(G.Canvas(), W, H);
  }
  G.Finish();
}

// Reads the fields and not the stored set, so band values that have not been handed over yet are
// included.
void TDefineReductionIndexForm::CopyMaterial() {
  QApplication::clipboard()->setText(Q(ReductionIndexesClipboardText(NameAdvEdit->text().toStdString(), Values())));
}

// Text that does not end in a number is refused and changes nothing. With a wrong count of values,
// what was parsed is still loaded and the message follows afterwards.
void TDefineReductionIndexForm::PasteMaterial() {
  const std::string Text = QApplication::clipboard()->text().toStdString();
  const TPastedReductionIndexes P = ParsePastedReductionIndexes(Text, DecimalSeparator());
  if (!P.EndsInNumber) {
    ShowMessageDlg(PasteNoNumberMessage(Text), TMsgDlgType::mtError, mbOK);
    return;
  }
  SetValues(P.Values);
  // FLoading is off here, so a changed name also runs the text handler and renames the selected
  // set.
  NameAdvEdit->setText(Q(P.Name));
  if (P.ValueCount != ReductionIndexCount) ShowMessageDlg(PasteCountMessage, TMsgDlgType::mtError, mbOK);
}

void TDefineReductionIndexForm::BringToFront() {
  // Painting is held back while the window is raised and activated, and resumes afterwards.
  setUpdatesEnabled(false);
  raise();
  activateWindow();
  setUpdatesEnabled(true);
}

// Hands the entries to FEdit whatever Result is, so leaving with Escape stores them as well.
// FClosed makes sure this happens only once, even if done() is called again.
void TDefineReductionIndexForm::done(int Result) {
  if (FEdit && !FClosed) {
    FClosed = true;
    const int Wall = DoubleWallComboBox->currentIndex();
    // Passes -1 as the opposite wall when none is selected, which also keeps FCandidates from
    // being indexed while it is empty.
    FEdit->Close(Entries(), Wall >= 0 ? FCandidates[static_cast<size_t>(Wall)].Wall : -1,
                 UpdateDoubleWallCheckBox->isChecked());
  }
  QDialog::done(Result);
}

}  // namespace telvo
