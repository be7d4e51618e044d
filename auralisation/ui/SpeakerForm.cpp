/*
 * Edits a loudspeaker rig in a table beside a drawing of it. Editor holds the rig and the widgets
 * only mirror it: a command changes Editor, then FillGrid rewrites the table from it and requests
 * a repaint, which draws from Editor again. Writing to the widgets raises the same signals as the
 * user's input, so Filling is set meanwhile and the handlers return at once. The satellite count
 * and the dimension have no handlers of their own; their values are fetched from the spin boxes
 * when a command or the closing needs them.
 */
#include "auralisation/ui/SpeakerForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/MessageDlg.h"
#include "core/ui/CommandKeys.h"
#include "auralisation/ui/SpinEdits.h"

namespace telvo {

namespace {

// X, Y, Z and delta SPL are typed in a spin box of three decimals.
class TSpeakerValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The limits of -100 to 100 and the step of 0.01 apply alike to the coordinates and to the level
  // difference.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* E = new QDoubleSpinBox(Parent);
    E->setDecimals(3);
    E->setRange(-100, 100);
    E->setSingleStep(0.01);
    return E;
  }
  // The editor starts from the number in the user role, not from the cell's text, which is rounded
  // to two decimals. A value of 1.234 shows as "1.23" but opens as 1.234.
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    static_cast<QDoubleSpinBox*>(Editor)->setValue(Index.data(Qt::UserRole).toDouble());
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
    auto* E = static_cast<QDoubleSpinBox*>(Editor);
    // Takes over text that is still being typed, so that value() returns what the user sees in the
    // box.
    E->interpretText();
    // Writing the user role raises the table's cellChanged, and this is how the value gets to
    // CellEdited and into the rig.
    Model->setData(Index, E->value(), Qt::UserRole);
  }
};

// The widget the rig is drawn on.
class TRigPaintBox : public QWidget {
 public:
  explicit TRigPaintBox(TSpeakerForm* Form) : QWidget(Form), FForm(Form) {
    setObjectName(QStringLiteral("PaintBox"));
    setMinimumSize(260, 260);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
  }

 protected:
  // The box keeps no picture of its own. The form draws the current rig on each paint, so a change
  // of the rig needs only an update().
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    FForm->DrawRig(P, rect());
  }

 private:
  TSpeakerForm* FForm;
};

QString Cell(float V) { return QString::asprintf("%3.2f", static_cast<double>(V)); }

}  // namespace

// Builds the widgets and connects them; the rig itself comes later through SetSpeakers. Widgets
// made without a parent are adopted by the dialog or a group box when their layout is put in
// place.
TSpeakerForm::TSpeakerForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("SpeakerForm"));
  setWindowTitle(QStringLiteral("Define speaker rig"));
  setModal(true);

  NumberOfSatelitesAdvSpinEdit = new QSpinBox;
  NumberOfSatelitesAdvSpinEdit->setObjectName(QStringLiteral("NumberOfSatelitesAdvSpinEdit"));
  NumberOfSatelitesAdvSpinEdit->setRange(0, MaxRigSatellites);
  SubWofferCheckBox = new QCheckBox(QStringLiteral("Use subwoofer"));
  SubWofferCheckBox->setObjectName(QStringLiteral("SubWofferCheckBox"));
  DefineUnmappedCheckBox = new QCheckBox(QStringLiteral("Define unmapped speaker rig"));
  DefineUnmappedCheckBox->setObjectName(QStringLiteral("DefineUnmappedCheckBox"));
  DistanceAdvSpinEdit = MakeSpinEdit(this, "DistanceAdvSpinEdit", 0.5, 50, 1, 0.1, 1);
  DistanceAdvSpinEdit->SetValue(2);
  DistanceAdvSpinEdit->SetValueUnit(QStringLiteral("m"));

  PresetGroup = new QGroupBox(QStringLiteral("Select predefined speaker rigs"));
  auto* Presets = new QGridLayout(PresetGroup);
  // Adds one row of preset buttons, the title in column 0 and button i in column i + 1. The click
  // handler captures Polygon and i by value, since both are gone when the button is pressed, and
  // PressPreset looks up the same list by that index. The prefix in the object name tells apart
  // buttons of the two rows that have the same caption.
  const auto AddRow = [&](int Row, const char* Title, const std::vector<TSpeakerRigPreset>& List, bool Polygon) {
    Presets->addWidget(new QLabel(QString::fromUtf8(Title)), Row, 0);
    for (size_t i = 0; i < List.size(); ++i) {
      auto* B = new QPushButton(QString::fromUtf8(List[i].Caption));
      B->setObjectName(QString::fromUtf8(Polygon ? "NGon" : "Rect") + QString::fromUtf8(List[i].Caption));
      B->setFixedWidth(44);
      Presets->addWidget(B, Row, static_cast<int>(i) + 1);
      PresetButtons.push_back(B);
      connect(B, &QPushButton::clicked, this, [this, Polygon, i] { PressPreset(Polygon, static_cast<int>(i)); });
    }
  };
  AddRow(0, "N-gon's speaker rigs", PolygonRigPresets(), true);
  AddRow(1, "Rectangular speaker rigs", RectangularRigPresets(), false);

  SpeakerAdvStringGrid = new QTableWidget(0, 6);
  SpeakerAdvStringGrid->setObjectName(QStringLiteral("SpeakerAdvStringGrid"));
  SpeakerAdvStringGrid->setHorizontalHeaderLabels(
      {QStringLiteral("Number"), QStringLiteral("Output channel"), QStringLiteral("X"), QStringLiteral("Y"),
       QStringLiteral("Z"), QString::fromUtf8("\u0394SPL")});
  SpeakerAdvStringGrid->verticalHeader()->hide();
  SpeakerAdvStringGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // Columns 2 to 5 hold the numbers. A table does not take ownership of a column's delegate, so
  // the dialog is made its parent to free it.
  for (int c = 2; c < 6; ++c) SpeakerAdvStringGrid->setItemDelegateForColumn(c, new TSpeakerValueDelegate(this));
  PaintBox = new TRigPaintBox(this);

  auto* Menu = new QMenuBar(this);
  QMenu* Edit = Menu->addMenu(QStringLiteral("&Edit"));
  QAction* Paste = Edit->addAction(QStringLiteral("Paste Coordinates into table"));
  Paste->setObjectName(QStringLiteral("PasteCoordinates"));
  Paste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
  addAction(Paste);
  // Ctrl+V pastes the coordinates also from a focused field, which would paste the text itself.
  GiveCommandsTheirKeys(this, {Paste});

  auto* Controls = new QGridLayout;
  Controls->addWidget(new QLabel(QStringLiteral("Number of sattelites")), 0, 0);
  Controls->addWidget(NumberOfSatelitesAdvSpinEdit, 0, 1);
  Controls->addWidget(SubWofferCheckBox, 0, 2);
  Controls->addWidget(new QLabel(QStringLiteral("Dimension of speaker rig")), 1, 0);
  Controls->addWidget(DistanceAdvSpinEdit, 1, 1);
  Controls->addWidget(DefineUnmappedCheckBox, 1, 2);
  auto* ListGroup = new QGroupBox(QStringLiteral("Speaker list"));
  (new QVBoxLayout(ListGroup))->addWidget(SpeakerAdvStringGrid);
  auto* Left = new QVBoxLayout;
  Left->addLayout(Controls);
  Left->addWidget(PresetGroup);
  Left->addWidget(ListGroup, 1);
  auto* Main = new QHBoxLayout(this);
  Main->setMenuBar(Menu);
  Main->addLayout(Left, 3);
  Main->addWidget(PaintBox, 2);
  resize(980, 520);

  connect(Paste, &QAction::triggered, this, [this] { PasteCoordinates(); });
  // Filling is tested because FillGrid sets this box itself. The table is rebuilt as its rows
  // depend on the rig.
  connect(SubWofferCheckBox, &QCheckBox::toggled, this, [this](bool On) {
    if (Filling) return;
    Editor.SetUseSubwoofer(On);
    FillGrid();
  });
  connect(DefineUnmappedCheckBox, &QCheckBox::toggled, this, [this](bool On) {
    if (Filling) return;
    // The spin boxes do not report their changes, so count and dimension are handed to Editor
    // before it switches the mode. ShowMode then enables the fitting controls and FillGrid shows
    // the resulting rig.
    Editor.Satellites = NumberOfSatelitesAdvSpinEdit->value();
    Editor.Dimension = DistanceAdvSpinEdit->Value();
    Editor.SetUnmapped(On);
    ShowMode();
    FillGrid();
  });
  // cellChanged is also raised by changes from code, not only by the user's, which is why
  // CellEdited tests Filling first.
  connect(SpeakerAdvStringGrid, &QTableWidget::cellChanged, this, &TSpeakerForm::CellEdited);
}

void TSpeakerForm::SetSpeakers(std::span<TSpeaker, RigSpeakerCount> Speakers, int32_t& Count) {
  Editor.SetSpeakers(Speakers, Count);
  ShowMode();
  FillGrid();
}

// The two modes exclude each other's controls: presets serve the mapped rig, a free satellite
// count the unmapped one. Without Filling, setChecked would raise toggled and set the mode in
// Editor a second time.
void TSpeakerForm::ShowMode() {
  Filling = true;
  DefineUnmappedCheckBox->setChecked(Editor.Unmapped);
  PresetGroup->setEnabled(!Editor.Unmapped);
  NumberOfSatelitesAdvSpinEdit->setEnabled(Editor.Unmapped);
  Filling = false;
}

// Rebuilds every row from Editor. Filling is a plain flag, not a counter, so FillGrid and ShowMode
// must be called one after the other and not from within each other's guarded part.
void TSpeakerForm::FillGrid() {
  Filling = true;
  NumberOfSatelitesAdvSpinEdit->setValue(Editor.Satellites);
  SubWofferCheckBox->setChecked(Editor.UseSubwoofer);
  QTableWidget* G = SpeakerAdvStringGrid;
  G->setRowCount(Editor.RowCount());
  for (int r = 0; r < Editor.RowCount(); ++r) {
    const TSpeaker& S = Editor.Speakers()[static_cast<size_t>(r)];
    // Makes a cell the user cannot edit, for the number and the channel name. setItem hands the
    // item to the table, which deletes the one it replaces.
    const auto Fixed = [&](int Column, const QString& Text, Qt::Alignment A) {
      auto* I = new QTableWidgetItem(Text);
      I->setFlags(I->flags() & ~Qt::ItemIsEditable);
      I->setTextAlignment(A | Qt::AlignVCenter);
      G->setItem(r, Column, I);
    };
    Fixed(0, QString::number(r + 1), Qt::AlignRight);
    Fixed(1, QString::fromStdString(RigChannelName(S.ChannelMask, r)), Qt::AlignLeft);
    // Value index c goes to column c + 2, so 0 to 3 are X, Y, Z and the level difference. The text
    // is rounded for display while the user role keeps the value for the editor.
    for (int c = 0; c < 4; ++c) {
      const float V = Editor.Value(r, c);
      auto* I = new QTableWidgetItem(Cell(V));
      I->setData(Qt::UserRole, static_cast<double>(V));
      I->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      G->setItem(r, c + 2, I);
    }
  }
  // The channel column keeps stretching: a resize of all columns would fix its width too.
  for (int c = 0; c < G->columnCount(); ++c)
    if (c != 1) G->resizeColumnToContents(c);
  Filling = false;
  PaintBox->update();
}

// Column 4, the Z column, becomes value index 2. The first two columns hold no values of the rig
// and are passed by.
void TSpeakerForm::CellEdited(int Row, int Column) {
  if (Filling || Column < 2) return;
  QTableWidgetItem* I = SpeakerAdvStringGrid->item(Row, Column);
  if (I == nullptr) return;
  const float V = static_cast<float>(I->data(Qt::UserRole).toDouble());
  Editor.SetValue(Row, Column - 2, V);
  // setText raises cellChanged again; the flag ends that second call at once.
  Filling = true;
  I->setText(Cell(V));
  // A longer value widens its column, as a filled table is fitted to its cells.
  SpeakerAdvStringGrid->resizeColumnToContents(Column);
  Filling = false;
  PaintBox->update();
}

// An index outside the list is ignored. The dimension is handed over before the preset is applied,
// because the spin box does not report its changes, and FillGrid then shows the new rig and its
// satellite count.
void TSpeakerForm::PressPreset(bool Polygon, int Index) {
  const auto& List = Polygon ? PolygonRigPresets() : RectangularRigPresets();
  if (Index < 0 || Index >= static_cast<int>(List.size())) return;
  Editor.Dimension = DistanceAdvSpinEdit->Value();
  Editor.ApplyPreset(List[static_cast<size_t>(Index)]);
  FillGrid();
}

// Pasting needs the unmapped mode. Editor reports a failure as a text and success as an empty one;
// after a failure the message is shown and the table is not refilled.
void TSpeakerForm::PasteCoordinates() {
  if (!Editor.Unmapped) {
    ShowMessageDlg("Coordinates can only be pasted into an unmapped speaker rig.\r\n"
                   "Tick \"Define unmapped speaker rig\" first.",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  const std::string Error = Editor.PasteCoordinates(QApplication::clipboard()->text().toStdString());
  if (!Error.empty()) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return;
  }
  FillGrid();
}

// Draws the rig from above, with the listener in the middle. X points to the front and runs up the
// box, Y points to the left. The speakers are scaled to fit the box, while head and symbols keep a
// size in centimetres from the screen's resolution.
void TSpeakerForm::DrawRig(QPainter& P, const QRect& Box) const {
  const auto Speakers = Editor.Speakers();
  // Limits the loops to the speakers the rig can hold, whatever the row count.
  const int n = std::min(Editor.RowCount(), RigSpeakerCount);
  // Pixels per centimetre, at least 1: 96 dpi give 37.8, rounded to 38.
  const double Cx = std::max(1.0, std::nearbyint(logicalDpiX() / 2.54));
  const double Cy = std::max(1.0, std::nearbyint(logicalDpiY() / 2.54));
  const QFontMetrics FM(P.font());
  int M = 0;
  double R = 0, Q = 0;
  for (int i = 0; i < n; ++i) {
    const TSpeaker& S = Speakers[static_cast<size_t>(i)];
    // M is the widest channel name in pixels. That much width is kept free on the right, because
    // each label stands to the right of its symbol.
    M = std::max(M, FM.horizontalAdvance(QString::fromStdString(RigChannelName(S.ChannelMask, i))));
    R = std::max(R, std::abs(static_cast<double>(S.Position.x)));
    Q = std::max(Q, std::abs(static_cast<double>(S.Position.y)));
  }
  const double W = Box.width(), H = Box.height();
  // The smaller of the two scales fits both directions and 0.9 leaves a margin. With W 300, M 40,
  // H 260 and largest Y 2 and X 1.5, the scales are 58.5 and 78 pixels per unit, so 58.5 is used.
  // A direction without extent gives 1e9 and does not count.
  double Scale = std::min(Q > 0 ? (W - M) * 0.9 / (2 * Q) : 1e9, R > 0 ? H * 0.9 / (2 * R) : 1e9);
  // With all speakers at the centre, or none, neither direction sets a scale and a quarter of the
  // smaller side is taken.
  if (Scale >= 1e9) Scale = std::min(W, H) / 4;
  // Both signs are turned because screen coordinates grow to the right and downwards. In the
  // example above, a speaker at X 1.5, Y 2 lands at 13, 42.25, in the upper left.
  const auto At = [&](double x, double y) { return QPointF((W - M) / 2 - y * Scale, H / 2 - x * Scale); };

  // The listener: a head of 1 cm with ears and a nose towards the front.
  const QPointF O = At(0, 0);
  P.setPen(QPen(Qt::blue, 2));
  P.setBrush(Qt::NoBrush);
  const double Hx = Cx / 2, Hy = Cy / 2;
  P.drawEllipse(O, Hx, Hy);
  P.drawEllipse(O + QPointF(-Hx - Hx / 5, 0), Hx / 5, Hy / 3);
  P.drawEllipse(O + QPointF(Hx + Hx / 5, 0), Hx / 5, Hy / 3);
  // The nose is two strokes from just inside the head's upper edge to a point at 1.35 radii, which
  // marks the front.
  P.drawLine(O + QPointF(-Hx / 4, -Hy * 0.95), O + QPointF(0, -Hy * 1.35));
  P.drawLine(O + QPointF(Hx / 4, -Hy * 0.95), O + QPointF(0, -Hy * 1.35));

  const double Rx = 0.15 * Cx, Ry = 0.15 * Cy;
  for (int i = 0; i < n; ++i) {
    const TSpeaker& S = Speakers[static_cast<size_t>(i)];
    const QPointF C = At(S.Position.x, S.Position.y);
    P.setPen(QPen(Qt::red, 2));
    // The subwoofer is the speaker after the satellites: with 5 satellites it has index 5 and is
    // drawn as a box instead of a circle.
    const bool Sub = Editor.UseSubwoofer && i == Editor.Satellites;
    if (Sub)
      P.drawRect(QRectF(C.x() - Rx, C.y() - Ry, 2 * Rx, 2 * Ry));
    else
      P.drawEllipse(C, Rx, Ry);
    P.setPen(Qt::black);
    P.drawText(C + QPointF(Rx + 2, -Ry - 2), QString::fromStdString(RigChannelName(S.ChannelMask, i)));
  }
}

// Accepting, rejecting and closing the dialog all end here, so Editor is closed whatever the
// result. The satellite count is fetched first, since the spin box has no handler, and the base
// class comes last because it hides the dialog and ends exec().
void TSpeakerForm::done(int Result) {
  Editor.Satellites = NumberOfSatelitesAdvSpinEdit->value();
  Editor.Close();
  QDialog::done(Result);
}

}  // namespace telvo
