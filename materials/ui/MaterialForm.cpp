/*
 * Shows the room's surfaces and a material library side by side and lets the user assign materials
 * and edit coefficients. FTable holds the assignment, the row list and the library; the two grid
 * models only read and write it, so a change made in FTable must be followed by AllChanged,
 * RefreshSurfaces or RefreshLibrary to be seen. A change of the current row ends in
 * ShowCurrentSurface, which fills the detail line and highlights the surface in the companion 3-D
 * window. Save must not be cancelled if export, printing, the archive or closing is to go on.
 */
#include "materials/ui/MaterialForm.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "materials/AbsorptionRating.h"
#include "materials/define/ui/DefineMaterialForm.h"
#include "materials/table/MaterialTable.h"
#include "report/ui/ReportPrinter.h"
#include "materials/ui/AbsLimitForm.h"
#include "materials/ui/DefineReductionIndexForm.h"
#include "materials/ui/Material3DForm.h"
#include "materials/ui/MaterialListHistoryForm.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace {

// The window that OpenMaterialWindow brings forward again instead of making a second one. It is
// set only once the form has opened, and the form's destructor clears it so that no pointer to a
// deleted form stays behind.
TMaterialForm* OpenForm = nullptr;

// The four kinds the wall-kind editor offers.
constexpr TWallKind EditableKinds[4] = {TWallKind::wkNormal, TWallKind::wkExterior, TWallKind::wkFractional,
                                        TWallKind::wkTransmission};
// Used for the headings only. Band b of a TSFreqArr is read at index b, 1 to 8, and appears in
// column b - 1.
constexpr int BandFrequencies[8] = {63, 125, 250, 500, 1000, 2000, 4000, 8000};

QColor Contrasting(TColor C) { return ColourOf(ContrastTextColor(C)); }

// White serves both when the lists are not there and when the layer has no colour, so callers can
// pass the result straight to Contrasting.
TColor LayerColour(int32_t Wall) {
  if (LayerList == nullptr || SurfaceStringHash == nullptr) return clWhite;
  const TColor C = LayerList->GetColor(SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo);
  return C == clNone ? clWhite : C;
}
QString LayerName(int32_t Wall) {
  if (LayerList == nullptr || SurfaceStringHash == nullptr) return {};
  const int32_t Layer = SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo;
  return Layer >= 0 && Layer < LayerList->Count() ? Q(LayerList->Strings(Layer)) : QString();
}
// A surface number beyond the end of WallAreas counts as zero area, so sums and sorting go on. The
// cast turns a negative number into a huge one, which takes the same way out.
double WallArea(int32_t Wall) {
  return static_cast<std::size_t>(Wall) < WallAreas.size() ? WallAreas[static_cast<std::size_t>(Wall)] : 0.0;
}

// The range up to 100 leaves room for percentages: in the room's detail line RoomCoefficientEdited
// turns a typed 35 into 0.35.
QDoubleSpinBox* CoefficientEditor(QWidget* Parent, int Decimals) {
  auto* E = new QDoubleSpinBox(Parent);
  E->setDecimals(Decimals);
  E->setRange(0, 100);
  E->setSingleStep(0.01);
  E->setAlignment(Qt::AlignCenter);
  E->setFrame(false);
  return E;
}

// Spin editors for coefficients (page steps of 0.1 through the keyboard's page keys).
class TCoefficientDelegate : public QStyledItemDelegate {
 public:
  // Spin tells by column number which cells get a spin editor, so one delegate class serves both
  // the surface grid and the room's detail line.
  TCoefficientDelegate(int Decimals, std::function<bool(int Column)> Spin, QObject* Parent)
      : QStyledItemDelegate(Parent), FDecimals(Decimals), FSpin(std::move(Spin)) {}
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& I) const override {
    if (FSpin(I.column())) {
      auto* E = CoefficientEditor(Parent, FDecimals);
      // createEditor is const while an event filter must be a mutable object, hence the cast. The
      // filter is what gives the editor its page keys.
      E->installEventFilter(const_cast<TCoefficientDelegate*>(this));
      return E;
    }
    // The number of decimals also tells the grids apart: only the surface grid is built with 3,
    // and its column 4 is the wall kind. In the detail line, built with 5, column 4 is a frequency
    // band and gets a spin editor above. Changing the 3 in BuildControls would take this combo box
    // away.
    if (I.column() == 4 && FDecimals == 3) {
      auto* C = new QComboBox(Parent);
      for (TWallKind K : EditableKinds) C->addItem(Q(WallKindName(K)));
      return C;
    }
    return QStyledItemDelegate::createEditor(Parent, Option, I);
  }
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (auto* E = qobject_cast<QDoubleSpinBox*>(Watched); E != nullptr && Event->type() == QEvent::KeyPress) {
      const int Key = static_cast<QKeyEvent*>(Event)->key();
      if (Key == Qt::Key_PageUp || Key == Qt::Key_PageDown) {
        // setValue clamps to the range, so 0.05 goes down to 0 and not to -0.05. The key is then
        // swallowed, or the spin box would add its own page step of ten single steps, another 0.1.
        E->setValue(E->value() + (Key == Qt::Key_PageUp ? 0.1 : -0.1));
        return true;
      }
    }
    // Everything else must reach the base class, whose filter commits the editor on Enter or Tab
    // and abandons it on Escape.
    return QStyledItemDelegate::eventFilter(Watched, Event);
  }

 private:
  int FDecimals;
  std::function<bool(int)> FSpin;
};

}  // namespace

// ---- the absorption picture --------------------------------------------------------------------

class TAbsorptionPicture : public QWidget {
 public:
  explicit TAbsorptionPicture(QWidget* Parent) : QWidget(Parent) { setMinimumSize(80, 40); }
  void SetCoefficients(const TSFreqArr& A) {
    FCoeffs = A;
    update();
  }
  // Eight bars, each an eighth of the width, from (1 - alpha) of the height down to the bottom.
  void Paint(QPainter& P, int W, int H) const {
    // One colour, worked out from all the coefficients together, is used for the eight bars.
    const QColor C = ColourOf(AbsorptionToColor(FCoeffs));
    for (int i = 0; i < 8; ++i) {
      // The index is shifted by one because the bands start at 1. With H = 200 a coefficient of
      // 0.3 gives Top = 140 and a bar 60 high. Clamping keeps a coefficient above 1 from starting
      // a bar above the picture.
      const int Top = static_cast<int>(std::nearbyint((1.0 - std::clamp(FCoeffs[i + 1], 0.0f, 1.0f)) * H));
      // The width is the difference of two rounded edges, so neighbouring bars meet without gaps.
      // A width of 100 gives the edges 0, 12, 25, 37, 50, 62, 75, 87 and 100.
      P.fillRect(QRect(i * W / 8, Top, (i + 1) * W / 8 - i * W / 8, H - Top), C);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    // Paint draws only the bars, so the background has to be cleared first. CopyAbsorptionPicture
    // does the same on its own canvas.
    P.fillRect(rect(), Qt::white);
    Paint(P, width(), height());
  }

 private:
  TSFreqArr FCoeffs{};
};

// ---- the surface grid --------------------------------------------------------------------------

class TSurfaceGridModel : public QAbstractTableModel {
 public:
  // The model keeps no copies: T.Rows maps a row to a surface number, and the values are fetched
  // from the table whenever a cell is drawn. Code that replaces T.Rows has to call Reset
  // afterwards, or the view goes on with the old row count.
  TSurfaceGridModel(TMaterialTable& Table, QObject* Parent) : QAbstractTableModel(Parent), T(Table) {}
  // Nothing stands between the two calls because the table has already changed by then; the
  // signals only make the view read it again. A reset also drops the current cell and the
  // selection, which is why RefreshSurfaces notes the surface beforehand.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void RowChanged(int Row) { emit dataChanged(index(Row, 0), index(Row, 8)); }
  void AllChanged() {
    // Without rows the lower right corner would be row -1, an invalid index.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 8));
  }
  // The row is not checked here. Callers take it from a valid index or test it first, as
  // CurrentSurface does.
  int32_t Wall(int Row) const { return T.Rows[static_cast<std::size_t>(Row)]; }

  int rowCount(const QModelIndex& P = {}) const override {
    return P.isValid() ? 0 : static_cast<int>(T.Rows.size());
  }
  int columnCount(const QModelIndex& P = {}) const override { return P.isValid() ? 0 : 9; }
  QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
    if (Role != Qt::DisplayRole || O != Qt::Horizontal) return QAbstractTableModel::headerData(Section, O, Role);
    static const char* H[] = {"Surface", "Material", "Scattering", "Transparency", "Type",
                              "Description", "Layer", "Area m²", "Internal"};
    return QString::fromUtf8(H[Section]);
  }
  QVariant data(const QModelIndex& I, int Role) const override {
    if (!I.isValid()) return {};
    const int32_t w = Wall(I.row());
    const TSurfMatDB& DB = T.SurfMatDB();
    switch (Role) {
      case Qt::DisplayRole:
        switch (I.column()) {
          case 0: return SurfaceStringHash->GetUserNumber(w);
          case 1: return Q(T.MaterialCellText(w));
          case 2: return Q(TMaterialTable::CoefficientText(DB.GetDiffusion(w)));
          case 3: return Q(TMaterialTable::CoefficientText(DB.GetTransCoeff(w)));
          case 4: return Q(WallKindName(DB.GetWallKind(w)));
          case 5: return Q(SurfaceStringHash->GetSurfaceComment(w));
          case 6: return LayerName(w);
          case 7: return Q(FloatToStrFixedWidth(7, 5, WallArea(w)));
          case 8: return w;
          default: return {};
        }
      // Editors start from the plain value: the coefficients come as numbers, so the spin box
      // shows them with its own decimals, and the material text comes without the padding used for
      // display.
      case Qt::EditRole:
        if (I.column() == 1) return Q(TrimStr(T.MaterialCellText(w)));
        if (I.column() == 2) return static_cast<double>(DB.GetDiffusion(w));
        if (I.column() == 3) return static_cast<double>(DB.GetTransCoeff(w));
        return data(I, Qt::DisplayRole);
      case Qt::TextAlignmentRole:
        if (I.column() == 4) return int(Qt::AlignCenter);
        if (I.column() == 5 || I.column() == 6) return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
      case Qt::BackgroundRole:
        switch (I.column()) {
          case 0: return ColourOf(AbsorptionToColor(DB.GetAbsCoeffs(w)));
          case 2:
            // The comparison is exact on floats. It can succeed for a typed 0.01 because setData
            // casts the editor's double to float before handing it on.
            return DB.GetDiffusion(w) == 0.01f ? QVariant(QApplication::palette().color(QPalette::ToolTipBase))
                                               : QVariant();
          case 3:
            // The order decides: a cell that cannot be edited is dark whatever its value. Of the
            // others, a transparency of 0.96 turns yellow unless the surface carries the
            // transparent material itself.
            if (!T.TransparencyEditable(w)) return QApplication::palette().color(QPalette::Dark);
            if (DB.GetTransCoeff(w) > 0.95f && DB.GetMatLibNumber(w) != TransparentMaterialNo)
              return QColor(Qt::yellow);
            return {};
          case 4: return ColourOf(DB.GetTransmissionBackColor(w));
          case 6: return ColourOf(LayerColour(w));
          default: return {};
        }
      case Qt::ForegroundRole:
        switch (I.column()) {
          case 0: return Contrasting(AbsorptionToColor(DB.GetAbsCoeffs(w)));
          case 3: return T.TransparencyEditable(w) ? QVariant() : QVariant(QColor(192, 192, 192));
          case 4: return ColourOf(DB.GetTransmissionFontColor(w));
          case 6: return Contrasting(LayerColour(w));
          default: return {};
        }
      case Qt::ToolTipRole: {
        const std::string Hint = T.RowHint(w);
        return Hint.empty() ? QVariant() : QVariant(Q(Hint));
      }
      default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& I) const override {
    Qt::ItemFlags F = QAbstractTableModel::flags(I);
    if (!I.isValid()) return F;
    const int c = I.column();
    // Column 3 asks the table for each surface, so it can be open in one row and locked in the
    // next. setData asks again before it writes.
    if (c == 1 || c == 2 || c == 4 || (c == 3 && T.TransparencyEditable(Wall(I.row())))) F |= Qt::ItemIsEditable;
    return F;
  }
  // Writes one cell into the assignment. A refused value returns false without calling OnEdited,
  // so the detail line is refreshed only after an accepted edit.
  bool setData(const QModelIndex& I, const QVariant& V, int Role) override {
    if (!I.isValid() || Role != Qt::EditRole) return false;
    const int32_t w = Wall(I.row());
    TSurfMatDB& DB = T.SurfMatDB();
    switch (I.column()) {
      case 1:
        // A number the library lacks leaves the cell as it was.
        if (!T.SetMaterialNumberText(w, V.toString().toStdString())) {
          RowChanged(I.row());
          return false;
        }
        // The number is read back from the assignment instead of being parsed from the text a
        // second time.
        if (OnMaterialTyped) OnMaterialTyped(DB.GetMatLibNumber(w));
        break;
      case 2: DB.SetDiffusion(w, static_cast<float>(V.toDouble())); break;
      case 3:
        if (!T.TransparencyEditable(w)) return false;
        DB.SetTransCoeff(w, static_cast<float>(V.toDouble()));
        break;
      case 4:
        // The combo box delivers a name, which is mapped back to a kind by comparing it with the
        // four names it was filled from. A text that matches none leaves the kind as it was.
        for (TWallKind K : EditableKinds)
          if (V.toString() == Q(WallKindName(K))) DB.SetWallKind(w, K);
        break;
      default: return false;
    }
    // The whole row is announced, not just the edited cell, because colours, hint and editability
    // in the other columns depend on the same data.
    RowChanged(I.row());
    if (OnEdited) OnEdited();
    return true;
  }
  // Reorders the table's own row list, so a row number noted before a sort may stand for another
  // surface afterwards. Only the surface number survives it, which is why selections to be
  // restored are looked up by surface.
  void sort(int Column, Qt::SortOrder Order) override {
    emit layoutAboutToBeChanged();
    const auto Key = [&](int32_t w) -> QVariant {
      // Numeric columns give numbers, so that 9 comes before 10; types, descriptions and layers
      // compare as the text shown. The material column sorts by its library number and not by the
      // text in the cell.
      switch (Column) {
        case 0: return SurfaceStringHash->GetUserNumber(w);
        case 1: return T.SurfMatDB().GetMatLibNumber(w);
        case 2: return T.SurfMatDB().GetDiffusion(w);
        case 3: return T.SurfMatDB().GetTransCoeff(w);
        case 7: return WallArea(w);
        case 8: return w;
        default: {
          const int Row = static_cast<int>(std::find(T.Rows.begin(), T.Rows.end(), w) - T.Rows.begin());
          return data(index(Row, Column), Qt::DisplayRole).toString();
        }
      }
    };
    // All keys are collected before anything moves. The text keys find their row by searching
    // T.Rows, so the list must keep its old order until the last key has been taken.
    std::vector<std::pair<QVariant, int32_t>> Keys;
    Keys.reserve(T.Rows.size());
    for (int32_t w : T.Rows) Keys.emplace_back(Key(w), w);
    // Stable sorting keeps the former order among equal keys: sorting by area and then by layer
    // leaves the areas ordered within each layer. Descending order tests C > 0 instead of
    // reversing the result, so this holds in both directions.
    std::stable_sort(Keys.begin(), Keys.end(), [&](const auto& A, const auto& B) {
      const auto C = QVariant::compare(A.first, B.first);
      return Order == Qt::AscendingOrder ? C < 0 : C > 0;
    });
    for (std::size_t i = 0; i < Keys.size(); ++i) T.Rows[i] = Keys[i].second;
    // The connected slot then repeats the narrowing and the detail line, because hidden rows and
    // the current row are kept by number and may now stand for other surfaces.
    emit layoutChanged();
  }

  std::function<void()> OnEdited;
  std::function<void(int32_t LibNo)> OnMaterialTyped;

 private:
  TMaterialTable& T;
};

// ---- the library grid --------------------------------------------------------------------------

class TLibraryGridModel : public QAbstractTableModel {
 public:
  // Like the surface model it reads the list for each cell and keeps no copy, so RefreshLibrary
  // must follow a change in the number or order of materials.
  TLibraryGridModel(TMaterialLibStringList& List, QObject* Parent) : QAbstractTableModel(Parent), L(List) {}
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& P = {}) const override { return P.isValid() ? 0 : L.Count(); }
  int columnCount(const QModelIndex& P = {}) const override { return P.isValid() ? 0 : 2; }
  QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
    if (Role != Qt::DisplayRole || O != Qt::Horizontal) return QAbstractTableModel::headerData(Section, O, Role);
    return Section == 0 ? QStringLiteral("No.") : QStringLiteral("Material");
  }
  QVariant data(const QModelIndex& I, int Role) const override {
    if (!I.isValid()) return {};
    const int i = I.row();
    const bool Formula = !L.GetFormula(i).empty();
    switch (Role) {
      case Qt::DisplayRole: return I.column() == 0 ? QVariant(L.GetMatLibNumber(i)) : QVariant(Q(L.Strings(i)));
      case Qt::TextAlignmentRole:
        return I.column() == 0 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
      case Qt::BackgroundRole:
        if (I.column() == 0) return ColourOf(AbsorptionToColor(L.GetAbsCoeffs(i)));
        // The tint marks the materials that carry a formula, the same condition under which the
        // detail line shows "Material calculator".
        return Formula ? QColor(215, 228, 242) : QColor(Qt::white);
      case Qt::ForegroundRole:
        return I.column() == 0 ? QVariant(Contrasting(AbsorptionToColor(L.GetAbsCoeffs(i)))) : QVariant();
      default: return {};
    }
  }

 private:
  TMaterialLibStringList& L;
};

// ---- the window ----------------------------------------------------------------------------------

namespace {

// Builds the single-row grid under each list: eight bands, then two columns worked out from them.
// The library's grid has an eleventh column and cannot be edited at all; in the room's grid only
// columns 0 to 7 can, because a typed rating would not change any coefficient.
QTableWidget* NewDetailGrid(QWidget* Parent, bool Library) {
  auto* G = new QTableWidget(1, Library ? 11 : 10, Parent);
  QStringList Headers;
  for (int f : BandFrequencies) Headers << QString::number(f) + QStringLiteral(" Hz");
  Headers << QString::fromUtf8("α(w)") << QStringLiteral("Class");
  if (Library) Headers << QStringLiteral("Model");
  G->setHorizontalHeaderLabels(Headers);
  G->verticalHeader()->hide();
  G->verticalHeader()->setDefaultSectionSize(20);
  for (int c = 0; c < G->columnCount(); ++c) {
    auto* It = new QTableWidgetItem;
    It->setTextAlignment(c < 8 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    if (Library || c >= 8) It->setFlags(It->flags() & ~Qt::ItemIsEditable);
    G->setItem(0, c, It);
    G->setColumnWidth(c, c == 9 ? 90 : 62);
  }
  FitColumnsToHeadings(G);
  // Heading, one row, room for a horizontal scroll bar and a margin of 4. The 20 repeats the
  // default row height set above, and the two must change together.
  G->setFixedHeight(G->horizontalHeader()->sizeHint().height() + 20 + HorzScrollBarHeight(G) + 4);
  if (Library) G->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return G;
}

// Setting the text of a cell fires itemChanged. Whoever fills the room's grid must therefore have
// FFilling set, or each band would be taken for a user's edit and stored back from its formatted
// text. The library's grid has no such connection.
void FillDetail(QTableWidget* G, const TSFreqArr& A) {
  for (int b = 1; b <= 8; ++b) G->item(0, b - 1)->setText(Q(FloatToStrFixed(5, A[b])));
  G->item(0, 8)->setText(Q(AlphaWCell(A)));
  G->item(0, 9)->setText(Q(AbsorptionClassCell(A)));
}

}  // namespace

// The order of the three build steps matters: BuildActions adds to the menu bar and layout made by
// BuildControls, and ConnectDefineMaterial looks up actions made by BuildActions. The table is
// opened only when they are in place.
TMaterialForm::TMaterialForm(QWidget* Parent) : QWidget(Parent), FTable(std::make_unique<TMaterialTable>()) {
  setObjectName(QStringLiteral("TMaterialForm"));
  setWindowTitle(QStringLiteral("Material list"));
  BuildControls();
  BuildActions();
  ConnectDefineMaterial();
  // Kept as a replaceable function, so another source can supply the file name. AsciiOutput takes
  // an empty answer as a cancelled export.
  AskExportFileName = [this](const std::string& Proposed) {
    return GetSaveFileNameAskingNothing(this, QStringLiteral("ASCII output"), Q(Proposed),
                                        QStringLiteral("Text documents (*.txt);;All files (*.*)"))
        .toStdString();
  };
  FOpened = FTable->Open();
  if (!FOpened) {
    // The reader has said why; the window goes right after creation, without a save.
    IAmAboutToClose = true;
    // Closing has to wait for the event loop: the form is still under construction here, and
    // OpenMaterialWindow has yet to place it in its MDI area. When the timer fires, the parent
    // tells whether the sub-window or the form itself has to close.
    QTimer::singleShot(0, this, [this] {
      if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        Sub->close();
      else
        close();
    });
    return;
  }
  FillLibraryList();
  RefreshSurfaces();
  SetLibrarySideActive(false);
  resize(1100, 460);
}

TMaterialForm::~TMaterialForm() {
  // A form that failed to open was never stored in OpenForm, so the pointer is cleared only when
  // it names this one.
  if (OpenForm == this) OpenForm = nullptr;
  // The estimate window may outlive this one: it must not keep the assignment that goes now.
  if (FQuickEst) FQuickEst->SetMaterialLibrary(nullptr);
  if (FLayerForm) delete FLayerForm.data();
}

QAction* TMaterialForm::Action(const QString& ObjectName) const { return FindNamedAction(FActions, ObjectName); }

// Builds the surface side, then the library side, then the connections. The connections to the
// selection models must come after setModel, which creates them; giving a view another model later
// would replace its selection model and leave these slots unconnected.
void TMaterialForm::BuildControls() {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(0);
  auto* Menu = new QMenuBar(this);
  Outer->setMenuBar(Menu);
  auto* Split = new QSplitter(Qt::Horizontal, this);
  Outer->addWidget(Split, 1);

  // The surface side.
  FSurfacePanel = new QWidget(Split);
  auto* SL = new QVBoxLayout(FSurfacePanel);
  SL->setContentsMargins(2, 2, 2, 2);
  auto* DescRow = new QHBoxLayout;
  DescRow->addWidget(new QLabel(QStringLiteral("Description:"), FSurfacePanel));
  FDescription = new QLineEdit(FSurfacePanel);
  FDescription->setObjectName(QStringLiteral("DescriptionEdit"));
  DescRow->addWidget(FDescription, 1);
  FAreaLabel = new QLabel(FSurfacePanel);
  FSelectedAreaLabel = new QLabel(FSurfacePanel);
  DescRow->addWidget(FAreaLabel);
  DescRow->addWidget(FSelectedAreaLabel);
  SL->addLayout(DescRow);
  SurfAdvStringGrid = new QTableView(FSurfacePanel);
  SurfAdvStringGrid->setObjectName(QStringLiteral("SurfAdvStringGrid"));
  FSurfaceModel = new TSurfaceGridModel(*FTable, this);
  SurfAdvStringGrid->setModel(FSurfaceModel);
  SurfAdvStringGrid->setItemDelegate(
      new TCoefficientDelegate(3, [](int c) { return c == 2 || c == 3; }, SurfAdvStringGrid));
  SurfAdvStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  SurfAdvStringGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  SurfAdvStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
  // From here a click on a heading calls the model's sort, which reorders the table's row list and
  // not merely the view.
  SurfAdvStringGrid->setSortingEnabled(true);
  SurfAdvStringGrid->verticalHeader()->setDefaultSectionSize(20);
  // The row numbers in full: the header measures them with its font.
  SurfAdvStringGrid->verticalHeader()->setMinimumWidth(14);
  // The model still serves the internal surface number in column 8, but the user does not see it.
  // FitNameAndLayerColumns leaves hidden columns out of its sum.
  SurfAdvStringGrid->setColumnHidden(8, true);
  SurfAdvStringGrid->setColumnWidth(0, 56);
  SurfAdvStringGrid->setColumnWidth(1, 62);
  SurfAdvStringGrid->setColumnWidth(2, 68);
  SurfAdvStringGrid->setColumnWidth(3, 80);
  SurfAdvStringGrid->setColumnWidth(4, 73);
  SurfAdvStringGrid->setColumnWidth(5, 140);
  SurfAdvStringGrid->setColumnWidth(6, 100);
  // The headings in full ("Scattering", "Transparency"), however the font measures them.
  FitColumnsToHeadings(SurfAdvStringGrid);
  SurfAdvStringGrid->horizontalHeader()->setMinimumSectionSize(40);
  SurfAdvStringGrid->setMouseTracking(true);
  SL->addWidget(SurfAdvStringGrid, 1);
  FSurfaceSearchBar = new QWidget(FSurfacePanel);
  auto* SB = new QHBoxLayout(FSurfaceSearchBar);
  SB->setContentsMargins(0, 0, 0, 0);
  SB->addWidget(new QLabel(QStringLiteral("Search:"), FSurfaceSearchBar));
  FSurfaceSearch = new QLineEdit(FSurfaceSearchBar);
  SB->addWidget(FSurfaceSearch, 1);
  FNarrow = new QToolButton(FSurfaceSearchBar);
  FNarrow->setObjectName(QStringLiteral("NarrowDownToolButton"));
  FNarrow->setText(QStringLiteral("Narrow down"));
  FNarrow->setCheckable(true);
  SB->addWidget(FNarrow);
  // Stays out of sight until SearchByName shows it.
  FSurfaceSearchBar->hide();
  SL->addWidget(FSurfaceSearchBar);
  FRoomMatGroupBox = new QGroupBox(FSurfacePanel);
  // A long material name must not widen the surface side past its half: the caption shows what
  // fits and the whole name in its hint.
  FRoomMatGroupBox->setMinimumWidth(1);
  // The filter cuts the caption again at each change of width, from the full text kept in the tool
  // tip.
  FRoomMatGroupBox->installEventFilter(this);
  auto* GL = new QHBoxLayout(FRoomMatGroupBox);
  GL->setContentsMargins(2, 2, 2, 2);
  auto* GV = new QVBoxLayout;
  FTransmissionLabel = new QLabel(FRoomMatGroupBox);
  FTransmissionLabel->setAutoFillBackground(true);
  // With an ignored width a long description is cut off instead of widening the panel;
  // ShowCurrentSurface repeats it in full as the tool tip.
  FTransmissionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  GV->addWidget(FTransmissionLabel);
  RoomAbsAdvStringGrid = NewDetailGrid(FRoomMatGroupBox, false);
  RoomAbsAdvStringGrid->setObjectName(QStringLiteral("RoomAbsAdvStringGrid"));
  RoomAbsAdvStringGrid->setItemDelegate(
      new TCoefficientDelegate(5, [](int c) { return c < 8; }, RoomAbsAdvStringGrid));
  GV->addWidget(RoomAbsAdvStringGrid);
  GL->addLayout(GV, 1);
  SurfMatPaintBox = new TAbsorptionPicture(FRoomMatGroupBox);
  SurfMatPaintBox->setFixedWidth(96);
  GL->addWidget(SurfMatPaintBox);
  SL->addWidget(FRoomMatGroupBox);

  // The library side.
  FLibraryPanel = new QWidget(Split);
  auto* LL = new QVBoxLayout(FLibraryPanel);
  LL->setContentsMargins(2, 2, 2, 2);
  FLibraryLabel = new QLabel(FLibraryPanel);
  FLibraryLabel->setObjectName(QStringLiteral("LibraryLabel"));
  LL->addWidget(FLibraryLabel);
  MatLibAdvStringGrid = new QTableView(FLibraryPanel);
  MatLibAdvStringGrid->setObjectName(QStringLiteral("MatLibAdvStringGrid"));
  FLibraryModel = new TLibraryGridModel(FTable->MaterialLibStringList, this);
  MatLibAdvStringGrid->setModel(FLibraryModel);
  MatLibAdvStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  MatLibAdvStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  MatLibAdvStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MatLibAdvStringGrid->verticalHeader()->setDefaultSectionSize(20);
  MatLibAdvStringGrid->verticalHeader()->setMinimumWidth(14);
  MatLibAdvStringGrid->setColumnWidth(0, 56);
  FitColumnsToHeadings(MatLibAdvStringGrid);
  MatLibAdvStringGrid->horizontalHeader()->setStretchLastSection(true);
  LL->addWidget(MatLibAdvStringGrid, 1);
  FLibrarySearchBar = new QWidget(FLibraryPanel);
  auto* LB = new QHBoxLayout(FLibrarySearchBar);
  LB->setContentsMargins(0, 0, 0, 0);
  LB->addWidget(new QLabel(QStringLiteral("Search:"), FLibrarySearchBar));
  FLibrarySearch = new QLineEdit(FLibrarySearchBar);
  LB->addWidget(FLibrarySearch, 1);
  FLibrarySearchBar->hide();
  LL->addWidget(FLibrarySearchBar);
  auto* LibBox = new QWidget(FLibraryPanel);
  auto* LBL = new QHBoxLayout(LibBox);
  LBL->setContentsMargins(0, 0, 0, 0);
  MatLibAbsCoeffAdvStringGrid = NewDetailGrid(LibBox, true);
  MatLibAbsCoeffAdvStringGrid->setObjectName(QStringLiteral("MatLibAbsCoeffAdvStringGrid"));
  LBL->addWidget(MatLibAbsCoeffAdvStringGrid, 1);
  MaterialLibPaintBox = new TAbsorptionPicture(LibBox);
  MaterialLibPaintBox->setFixedWidth(96);
  LBL->addWidget(MaterialLibPaintBox);
  LL->addWidget(LibBox);
  Split->setStretchFactor(0, 1);
  Split->setStretchFactor(1, 1);
  FSplitter = Split;

  // Reactions.
  FSurfaceModel->OnEdited = [this] { ShowCurrentSurface(); };
  // A number typed for a surface also becomes the current library material, so that the two lists
  // agree. SetCurrentLibraryItem ignores an item outside the list.
  FSurfaceModel->OnMaterialTyped = [this](int32_t LibNo) {
    SetCurrentLibraryItem(FTable->MaterialLibStringList.GetItemNumber(LibNo));
  };
  // Current row and selection are separate in Qt. The current row decides which surface the detail
  // line shows; the selection decides which rows the commands and the area sum take.
  connect(SurfAdvStringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ShowCurrentSurface(); });
  connect(SurfAdvStringGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateAreas(); });
  connect(FSurfaceModel, &QAbstractItemModel::layoutChanged, this, [this] {
    ApplyNarrowing();
    ShowCurrentSurface();
  });
  connect(MatLibAdvStringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ShowCurrentLibraryMaterial(); });
  // A double-click on the surface number jumps to its material in the library. The number alone is
  // not enough, because the room's coefficients can be edited apart from the library: if any band
  // differs, the user hears a beep and the library stays where it is.
  connect(SurfAdvStringGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& I) {
    if (I.column() != 0) return;
    const int32_t w = CurrentSurface();
    const int Item = FTable->MaterialLibStringList.GetItemNumber(FTable->SurfMatDB().GetMatLibNumber(w));
    if (Item < 0) return;
    if (!(FTable->MaterialLibStringList.GetAbsCoeffs(Item) == FTable->SurfMatDB().GetAbsCoeffs(w)))
      SignalBeep("Material number exists in material library - but coefficients differs!");
    else
      SetCurrentLibraryItem(Item);
  });
  // FFilling tells the program's own writes from the user's. Columns 8 and 9 are results and are
  // left out.
  connect(RoomAbsAdvStringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* It) {
    if (!FFilling && It->column() < 8) RoomCoefficientEdited(It->column());
  });
  // textEdited, unlike textChanged, stays silent on setText, so filling the field from the
  // assignment does not write the text back.
  connect(FDescription, &QLineEdit::textEdited, this,
          [this](const QString& Text) { FTable->SurfMatDB().SetMatFileDescription(Text.toStdString()); });
  // Narrowing comes before the test for an empty text, so clearing the field brings all rows back.
  // Otherwise the first row that contains the text in its number, material, description or layer
  // becomes current; these are the columns ApplyNarrowing looks at as well.
  connect(FSurfaceSearch, &QLineEdit::textChanged, this, [this](const QString& Text) {
    ApplyNarrowing();
    if (Text.isEmpty()) return;
    for (int r = 0; r < FSurfaceModel->rowCount(); ++r)
      for (int c : {0, 1, 5, 6})
        if (FSurfaceModel->index(r, c).data().toString().contains(Text, Qt::CaseInsensitive)) {
          SetCurrentRow(r);
          return;
        }
  });
  connect(FNarrow, &QToolButton::toggled, this, [this] { ApplyNarrowing(); });
  connect(FLibrarySearch, &QLineEdit::textChanged, this, [this](const QString& Text) { FindLibrary(Text); });
  // The four grids are watched for FocusIn, by which the window knows the side the user is working
  // on.
  for (QWidget* W : {static_cast<QWidget*>(SurfAdvStringGrid), static_cast<QWidget*>(RoomAbsAdvStringGrid),
                     static_cast<QWidget*>(MatLibAdvStringGrid), static_cast<QWidget*>(MatLibAbsCoeffAdvStringGrid)})
    W->installEventFilter(this);
  // The viewport is watched too because its width, which also changes when a vertical scroll bar
  // appears, is what the columns share.
  SurfAdvStringGrid->viewport()->installEventFilter(this);
}

void TMaterialForm::FitNameAndLayerColumns() {
  // The surface name and the layer share what the other columns leave, at least 100 pixels each.
  int Others = 0;
  for (int c = 0; c < FSurfaceModel->columnCount(); ++c)
    if (c != 5 && c != 6 && !SurfAdvStringGrid->isColumnHidden(c)) Others += SurfAdvStringGrid->columnWidth(c);
  // With a viewport of 700 and 380 taken by the other columns each gets 160. With 560 the share
  // would be 90, so both get 100 and the grid scrolls sideways.
  const int Share = std::max((SurfAdvStringGrid->viewport()->width() - Others) / 2, 100);
  SurfAdvStringGrid->setColumnWidth(5, Share);
  SurfAdvStringGrid->setColumnWidth(6, Share);
}

// Action finds each item by the name given here. ShowCurrentSurface, RefreshLibrary and
// ConnectDefineMaterial look items up by these exact names, so a renamed item must be renamed
// there too.
void TMaterialForm::BuildActions() {
  auto* Bar = qobject_cast<QMenuBar*>(layout()->menuBar());
  QMenu* M = Bar->addMenu(QStringLiteral("Materials"));
  auto* Tools = new QToolBar(this);
  Tools->setOrientation(Qt::Vertical);
  Tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, Tools);
  Tools->setOrientation(Qt::Horizontal);
  const auto Add = [&](const char* Name, const char* Caption, const QKeySequence& Key, void (TMaterialForm::*Slot)(),
                       bool OnToolBar = false) {
    QAction* A = AddNamedMenuItem(this, FActions, M, Name, Caption, Key);
    // A null slot leaves the item unconnected, for commands that need an argument or a lambda; the
    // code around the call then makes the connection.
    if (Slot != nullptr) connect(A, &QAction::triggered, this, Slot);
    if (OnToolBar) Tools->addAction(A);
    return A;
  };
  Add("AssignMaterialAction", "Assign material to selected surfaces", QKeySequence(Qt::CTRL | Qt::Key_A),
      &TMaterialForm::AssignMaterial, true);
  connect(Add("GlobalReplacementAction", "Global replacement ", QKeySequence(Qt::CTRL | Qt::Key_G), nullptr, true),
          &QAction::triggered, this, [this] { GlobalReplacement(false); });
  connect(Add("AssignToLayerAction", "Global assign to layer", QKeySequence(), nullptr), &QAction::triggered, this,
          [this] { GlobalReplacement(true); });
  Add("AssignMaterialToAllSurfacesAction", "Assign material to all visible surfaces", QKeySequence(),
      &TMaterialForm::AssignMaterialToAllSurfaces);
  M->addSeparator();
  Add("RepeatScatteringCoefficientAction", "Repeat scattering coefficient for selected surface(s)",
      QKeySequence(Qt::CTRL | Qt::Key_R), &TMaterialForm::RepeatScattering);
  Add("AssignScatteringCoefficientToAllSurfacesAction1", "Assign scattering coefficient to all visible surfaces",
      QKeySequence(), &TMaterialForm::ScatteringToAllSurfaces);
  Add("RepeatTransperancyCoeffAction", "Repeat transparency coefficient for selected surface(s)",
      QKeySequence(Qt::CTRL | Qt::Key_T), &TMaterialForm::RepeatTransparency);
  Add("RepeatWallKindAction", "Repeat wall type", QKeySequence(Qt::CTRL | Qt::Key_W), &TMaterialForm::RepeatWallKind);
  Add("EditTransmissionAction", "Edit transmission data for surface", QKeySequence(),
      &TMaterialForm::EditTransmissionData);
  Add("LimitAbsorbtionAction", "Limit absorption coefficients", QKeySequence(), &TMaterialForm::LimitAbsorption);
  Add("QuickEstimateAction", "Quick Estimate", QKeySequence(), &TMaterialForm::QuickEstimate);
  // Add and Edit are made here and connected to the material definition dialog by
  // ConnectDefineMaterial.
  for (const auto& [Name, Caption] : {std::pair{"AddMaterialAction", "Add material(s)"},
                                      std::pair{"EditMaterialAction", "Edit Material"}})
    Add(Name, Caption, QKeySequence(), nullptr)->setEnabled(false);
  Add("MaterialListArchiveAction", "Material list archive - restore materials", QKeySequence(),
      &TMaterialForm::MaterialListArchive);
  M->addSeparator();
  Add("ToggleLibrariesAction", "Toggle between global and local room Library", QKeySequence(Qt::CTRL | Qt::Key_L),
      &TMaterialForm::ToggleLibraries, true);
  Add("ToggleInteriorExteriorAction", "Toggle interior/exterior", QKeySequence(Qt::CTRL | Qt::Key_I),
      &TMaterialForm::ToggleInteriorExterior, true);
  Add("SetLayersAction", "Layers", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), &TMaterialForm::SetLayers, true);
  Add("DisableLayersAction", "Disable layers", QKeySequence(), &TMaterialForm::DisableLayers);
  Add("SearchByNameAction", "Search by name", QKeySequence(Qt::CTRL | Qt::Key_F), &TMaterialForm::SearchByName, true);
  M->addSeparator();
  Add("DeleteMaterialAction", "Delete a Material", QKeySequence(), &TMaterialForm::DeleteMaterial);
  Add("EditMatLibFileAction", "Edit material library file", QKeySequence(), nullptr);
  connect(Action(QStringLiteral("EditMatLibFileAction")), &QAction::triggered, this,
          [this] { StartTextEditor(FTable->MaterialLibFile, 0, 0, ""); });
  Add("ReLoadMatLibAction", "Reload material library file", QKeySequence(), &TMaterialForm::ReloadLibrary);
  Add("DifferentMaterialsInLibAndRoomAction", "Different materials in library and room", QKeySequence(),
      &TMaterialForm::ShowDifferences);
  Add("SaveAction", "Save", QKeySequence(Qt::CTRL | Qt::Key_S), nullptr, true)
      ->setToolTip(QStringLiteral("Save materials - without closing material list (e.g. to save correct description)"));
  connect(Action(QStringLiteral("SaveAction")), &QAction::triggered, this, [this] { Save(); });
  M->addSeparator();
  Add("SelectSurfaceList", "Select Surface list (left table)", QKeySequence(Qt::ALT | Qt::Key_Left), nullptr);
  connect(Action(QStringLiteral("SelectSurfaceList")), &QAction::triggered, this, [this] {
    SurfAdvStringGrid->setFocus();
    // Without a current row CurrentRow gives -1, which max turns into the first row.
    SurfAdvStringGrid->setCurrentIndex(FSurfaceModel->index(std::max(CurrentRow(), 0), 1));
  });
  Add("SelectMaterialLibrary", "Select Material Library (right table)", QKeySequence(Qt::ALT | Qt::Key_Right), nullptr);
  connect(Action(QStringLiteral("SelectMaterialLibrary")), &QAction::triggered, this, [this] {
    MatLibAdvStringGrid->setFocus();
    MatLibAdvStringGrid->setCurrentIndex(FLibraryModel->index(std::max(CurrentLibraryItem(), 0), 1));
  });
  Add("ASCIIoutput", "ASCII output", QKeySequence(), &TMaterialForm::AsciiOutput);
  Add("CopyAbsorptionThumbnail", "Copy absorption thumnail to clipboard", QKeySequence(),
      &TMaterialForm::CopyAbsorptionPicture);
}

// ---- showing ---------------------------------------------------------------------------------------

int TMaterialForm::CurrentRow() const { return SurfAdvStringGrid->currentIndex().row(); }

// A row outside the list is ignored, so callers can pass 0 for an empty list. The column is kept,
// except that no current cell (-1) and column 0 both become column 1, the material.
void TMaterialForm::SetCurrentRow(int Row) {
  if (Row < 0 || Row >= FSurfaceModel->rowCount()) return;
  const int Column = std::max(SurfAdvStringGrid->currentIndex().column(), 1);
  // NoUpdate moves the current cell without selecting it. After AfterRowCommand has cleared the
  // selection it therefore stays empty, and the next command starts from the current row alone.
  SurfAdvStringGrid->selectionModel()->setCurrentIndex(FSurfaceModel->index(Row, Column),
                                                       QItemSelectionModel::NoUpdate);
  SurfAdvStringGrid->scrollTo(FSurfaceModel->index(Row, Column));
  // Called explicitly because currentRowChanged stays silent when the row is the same, although
  // another surface or new values may stand in it.
  ShowCurrentSurface();
}

// Answers -1 when no row is current. Callers test for this before they use the number, as it is no
// surface.
int32_t TMaterialForm::CurrentSurface() const {
  const int Row = CurrentRow();
  return Row >= 0 && Row < FSurfaceModel->rowCount() ? FSurfaceModel->Wall(Row) : -1;
}

int TMaterialForm::CurrentLibraryItem() const { return MatLibAdvStringGrid->currentIndex().row(); }

void TMaterialForm::SetCurrentLibraryItem(int Item) {
  if (Item < 0 || Item >= FLibraryModel->rowCount()) return;
  MatLibAdvStringGrid->setCurrentIndex(FLibraryModel->index(Item, 1));
  MatLibAdvStringGrid->scrollTo(FLibraryModel->index(Item, 1));
  // The explicit call covers the case where the index has not changed but the material behind it
  // has.
  ShowCurrentLibraryMaterial();
}

// The rows come in no promised order, and the list is empty after a row command. The commands
// therefore pass the current row to the table beside this list.
std::vector<int> TMaterialForm::SelectedRows() const {
  std::vector<int> Rows;
  for (const QModelIndex& I : SurfAdvStringGrid->selectionModel()->selectedRows()) Rows.push_back(I.row());
  return Rows;
}

void TMaterialForm::RefreshSurfaces() {
  // The surface is noted by number because its row may move or vanish in the rebuilt list. One
  // that is no longer listed gives way to row 0.
  const int32_t Was = CurrentSurface();
  FSurfaceModel->Reset();
  FDescription->setText(Q(FTable->SurfMatDB().MatFileDescription()));
  const auto It = std::find(FTable->Rows.begin(), FTable->Rows.end(), Was);
  SetCurrentRow(It != FTable->Rows.end() ? static_cast<int>(It - FTable->Rows.begin()) : 0);
  ApplyNarrowing();
  UpdateAreas();
  // SetCurrentRow does nothing on an empty list, so the caption and the transmission command are
  // brought to their state without a surface here.
  if (FSurfaceModel->rowCount() == 0) ShowCurrentSurface();
}

void TMaterialForm::RefreshLibrary() {
  const int Was = CurrentLibraryItem();
  FLibraryModel->Reset();
  FLibraryLabel->setText(Q(FTable->LibraryLabel));
  Action(QStringLiteral("DifferentMaterialsInLibAndRoomAction"))->setToolTip(Q(FTable->CompareHint()));
  // The position is kept, not the material. With no current row, -1 becomes 0; with an empty list
  // the inner max keeps the upper bound at 0, since clamp requires it not to lie below the lower
  // one, and SetCurrentLibraryItem then ignores the item.
  SetCurrentLibraryItem(std::clamp(Was, 0, std::max(FLibraryModel->rowCount() - 1, 0)));
}

// A list filled afresh (opening, another library, a reload) starts at the first material after
// the special ones; a row kept from the former list would point at an unrelated material.
void TMaterialForm::FillLibraryList() {
  RefreshLibrary();
  SetCurrentLibraryItem(FTable->FirstLibraryItem());
}

void TMaterialForm::ShowCurrentSurface() {
  const int32_t w = CurrentSurface();
  // Set before any cell is written and cleared on both ways out. Left on, it would make the window
  // ignore the user's edits of the coefficients.
  FFilling = true;
  const TSurfMatDB& DB = FTable->SurfMatDB();
  const TWallKind Kind = w >= 0 ? DB.GetWallKind(w) : TWallKind::wkNormal;
  // Stands before the early return, so the command is also switched off when there is no surface:
  // the kind then counts as normal, which is not among the three.
  Action(QStringLiteral("EditTransmissionAction"))
      ->setEnabled(Kind == TWallKind::wkTransmission || Kind == TWallKind::wkSingleReflector ||
                   Kind == TWallKind::wkArrayReflector);
  if (w < 0) {
    SetRoomMatCaption(QStringLiteral("No material reference"));
    FFilling = false;
    return;
  }
  const int32_t No = DB.GetMatLibNumber(w);
  SetRoomMatCaption(No == NoMaterial ? QStringLiteral("No material reference")
                                     : Q("Mat. " + std::to_string(No) + ": " + DB.GetMatText(w)));
  FTransmissionLabel->setText(QStringLiteral(" ") + Q(DB.GetTransmissionDescription(w)));
  FTransmissionLabel->setToolTip(FTransmissionLabel->text());
  QPalette P = FTransmissionLabel->palette();
  P.setColor(QPalette::Window, ColourOf(DB.GetTransmissionBackColor(w)));
  P.setColor(QPalette::WindowText, ColourOf(DB.GetTransmissionFontColor(w)));
  FTransmissionLabel->setPalette(P);
  FillDetail(RoomAbsAdvStringGrid, DB.GetAbsCoeffs(w));
  SurfMatPaintBox->SetCoefficients(DB.GetAbsCoeffs(w));
  FFilling = false;
  // Clicks, searches and commands in the table reach the 3-D window through this line.
  if (F3D) F3D->HighlightSurface(w);
  UpdateAreas();
}

void TMaterialForm::ShowCurrentLibraryMaterial() {
  const int i = CurrentLibraryItem();
  if (i < 0) return;
  const TMaterialLibStringList& L = FTable->MaterialLibStringList;
  FillDetail(MatLibAbsCoeffAdvStringGrid, L.GetAbsCoeffs(i));
  MatLibAbsCoeffAdvStringGrid->item(0, 10)->setText(L.GetFormula(i).empty() ? QString()
                                                                              : QStringLiteral("Material calculator"));
  MaterialLibPaintBox->SetCoefficients(L.GetAbsCoeffs(i));
}

void TMaterialForm::UpdateAreas() {
  FAreaLabel->setText(Q("Visible Area = " + FloatToStrFixed(2, FTable->VisibleArea()) + " m²"));
  const std::vector<int> Rows = SelectedRows();
  double Selected = 0;
  // With two or more rows selected their areas are added: 12.5 and 7.5 give 20.00. With one or
  // none the current surface counts, because the row commands clear the selection but leave a
  // current row.
  if (Rows.size() > 1)
    for (int r : Rows) Selected += WallArea(FSurfaceModel->Wall(r));
  else if (CurrentSurface() >= 0)
    Selected = WallArea(CurrentSurface());
  FSelectedAreaLabel->setText(Q("Selected Area = " + FloatToStrFixed(2, Selected) + " m²"));
}

// The flag does more than tint the panel: SearchByName and CopyAbsorptionPicture work on the side
// it names.
void TMaterialForm::SetLibrarySideActive(bool Library) {
  FLibrarySide = Library;
  for (auto [Panel, On] : {std::pair{FSurfacePanel, !Library}, std::pair{FLibraryPanel, Library}}) {
    QPalette P = Panel->palette();
    P.setColor(QPalette::Window, On ? QApplication::palette().color(QPalette::Midlight)
                                    : QApplication::palette().color(QPalette::Window));
    Panel->setAutoFillBackground(true);
    Panel->setPalette(P);
  }
}

// Hides rows in the view only. FTable->Rows keeps them, so row numbers stay valid for the model
// and the table alike.
void TMaterialForm::ApplyNarrowing() {
  const QString Text = FSurfaceSearch->text();
  const bool Narrow = FNarrow->isChecked() && !Text.isEmpty();
  for (int r = 0; r < FSurfaceModel->rowCount(); ++r) {
    // Starts as true when there is nothing to narrow, so every row is shown and no cell text has
    // to be built.
    bool Match = !Narrow;
    for (int c : {0, 1, 5, 6})
      if (!Match && FSurfaceModel->index(r, c).data().toString().contains(Text, Qt::CaseInsensitive)) Match = true;
    // The two are equal exactly when the row is in the wrong state: hidden although it matches, or
    // shown although it does not. Only such rows are touched, which spares the view needless
    // updates.
    if (SurfAdvStringGrid->isRowHidden(r) == Match) SurfAdvStringGrid->setRowHidden(r, !Match);
  }
}

void TMaterialForm::FindLibrary(const QString& Text) {
  // The library always narrows to the matching materials.
  int First = -1;
  for (int r = 0; r < FLibraryModel->rowCount(); ++r) {
    // An empty text matches every row and so brings back the whole list.
    const bool Match = Text.isEmpty() || FLibraryModel->index(r, 0).data().toString().contains(Text) ||
                       FLibraryModel->index(r, 1).data().toString().contains(Text, Qt::CaseInsensitive);
    MatLibAdvStringGrid->setRowHidden(r, !Match);
    if (Match && First < 0) First = r;
  }
  // The first match becomes current at once, ready to be assigned. Clearing the text leaves the
  // current material alone.
  if (First >= 0 && !Text.isEmpty()) SetCurrentLibraryItem(First);
}

// The tool tip is also the store of the full caption, from which eventFilter has it cut again. A
// box 150 wide leaves 126 pixels for the text; the lower bound of 40 holds when the box has hardly
// any width yet.
void TMaterialForm::SetRoomMatCaption(const QString& Caption) {
  FRoomMatGroupBox->setToolTip(Caption);
  const QFontMetrics M(FRoomMatGroupBox->font());
  FRoomMatGroupBox->setTitle(M.elidedText(Caption, Qt::ElideRight, std::max(FRoomMatGroupBox->width() - 24, 40)));
}

bool TMaterialForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FRoomMatGroupBox && Event->type() == QEvent::Resize)
    SetRoomMatCaption(FRoomMatGroupBox->toolTip());
  if (Watched == SurfAdvStringGrid->viewport() && Event->type() == QEvent::Resize) FitNameAndLayerColumns();
  // A focused widget that is neither of the two library grids belongs to the surface side.
  if (Event->type() == QEvent::FocusIn)
    SetLibrarySideActive(Watched == MatLibAdvStringGrid || Watched == MatLibAbsCoeffAdvStringGrid);
  // The filter only watches. Passing the event on lets the widgets handle it as usual.
  return QWidget::eventFilter(Watched, Event);
}

// ---- editing ---------------------------------------------------------------------------------------

void TMaterialForm::RoomCoefficientEdited(int Column) {
  const int32_t w = CurrentSurface();
  if (w < 0) return;
  QTableWidgetItem* It = RoomAbsAdvStringGrid->item(0, Column);
  bool Ok = false;
  // A decimal comma is accepted, so 0,35 reads as 0.35. A text that is no number stores nothing,
  // and ShowCurrentSurface below puts the old value back into the cell.
  double V = It->data(Qt::EditRole).toString().replace(',', '.').toDouble(&Ok);
  if (Ok) {
    // Anything above 1 is read as a percentage: 35 becomes 0.35, while 1 stays 1.
    if (V > 1) V /= 100;
    FTable->SurfMatDB().SetOneAbsCoeff(w, Column + 1, static_cast<float>(V));
  }
  // The surface number is drawn in a colour taken from the coefficients, so the upper grid has to
  // repaint as well.
  FSurfaceModel->AllChanged();
  ShowCurrentSurface();
}

// The common end of the commands that work on rows. NextRow is the table's answer to where the
// user goes on. The selection is cleared first, so that a repeated command does not strike the
// same rows again.
void TMaterialForm::AfterRowCommand(int NextRow) {
  FSurfaceModel->AllChanged();
  SurfAdvStringGrid->clearSelection();
  SetCurrentRow(NextRow);
}

// Takes the material from the library side and the rows from the surface side, and needs a current
// row in both lists. The row numbers are those of FTable->Rows, which the model shows one to one.
void TMaterialForm::AssignMaterial() {
  const int Lib = CurrentLibraryItem();
  if (Lib < 0 || CurrentRow() < 0) return;
  AfterRowCommand(FTable->AssignToRows(SelectedRows(), CurrentRow(), Lib));
}

void TMaterialForm::GlobalReplacement(bool ByLayer) {
  const int Lib = CurrentLibraryItem();
  if (Lib < 0) return;
  FTable->GlobalReplacement(CurrentRow(), ByLayer, Lib);
  // Unlike the row commands this one leaves selection and current row in place, so only the
  // repaint and the detail line follow.
  FSurfaceModel->AllChanged();
  ShowCurrentSurface();
}

void TMaterialForm::AssignMaterialToAllSurfaces() {
  const int Lib = CurrentLibraryItem();
  if (Lib < 0) return;
  const TMaterialLibStringList& L = FTable->MaterialLibStringList;
  const int32_t No = L.GetMatLibNumber(Lib);
  // A material number above 0 passes at once. Number 0 or below passes only while layers are in
  // use and at least one is active; otherwise the command ends before the question.
  if (!(No > 0 || (FTable->UseLayers && LayerList != nullptr && LayerList->ActiveLayerCount() > 0))) return;
  if (ShowMessageDlg("Assign material No. " + std::to_string(No) + " - " + L.Strings(Lib).substr(0, 50) +
                         " to all visible surfaces ?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // AssignToRows expects row numbers, so the full list from 0 to size - 1 is made for it.
  std::vector<int> All(FTable->Rows.size());
  for (std::size_t r = 0; r < All.size(); ++r) All[r] = static_cast<int>(r);
  AfterRowCommand(FTable->AssignToRows(All, CurrentRow(), Lib));
}

// The three repeat commands differ only in the value they name. The table gets the selection and
// the current row, and its answer moves the cursor on.
void TMaterialForm::RepeatScattering() {
  AfterRowCommand(FTable->RepeatOnRows(TMaterialTable::TRepeat::Scattering, SelectedRows(), CurrentRow()));
}
void TMaterialForm::RepeatTransparency() {
  AfterRowCommand(FTable->RepeatOnRows(TMaterialTable::TRepeat::Transparency, SelectedRows(), CurrentRow()));
}
void TMaterialForm::RepeatWallKind() {
  AfterRowCommand(FTable->RepeatOnRows(TMaterialTable::TRepeat::WallKind, SelectedRows(), CurrentRow()));
}

// The current surface is the source: its value goes into the question and its row to the table.
// Without one there is nothing to spread, so the command ends before asking.
void TMaterialForm::ScatteringToAllSurfaces() {
  const int32_t w = CurrentSurface();
  if (w < 0) return;
  if (ShowMessageDlg("Assign selected scattering coefficient: " +
                         FloatToStrFixedWidth(5, 2, FTable->SurfMatDB().GetDiffusion(w)) + " to all visible surfaces?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  FTable->ScatteringToAllRows(CurrentRow());
  FSurfaceModel->AllChanged();
}

// ---- filters ---------------------------------------------------------------------------------------

void TMaterialForm::ToggleInteriorExterior() {
  if (!FTable->ToggleInteriorExterior()) return;
  if (F3D) {
    // Sent before the view changes its mode. RefreshSurfaces below then sends the surface that is
    // current in the new list.
    F3D->HighlightSurface(0);
    F3D->InteriorExteriorMode(FTable->ShowinteriorExteriorMode);
  }
  RefreshSurfaces();
  // The new row list has not been through sort, so the order promised by the arrow in the heading
  // is made again here.
  const int Column = SurfAdvStringGrid->horizontalHeader()->sortIndicatorSection();
  if (Column >= 0 && Column < 9) FSurfaceModel->sort(Column, SurfAdvStringGrid->horizontalHeader()->sortIndicatorOrder());
}

// There is one layer window at a time, and a second call brings it forward. It is opened with
// show, so the table stays usable beside it and each tick takes effect at once through
// LayerSelectionChanged.
void TMaterialForm::SetLayers() {
  if (FLayerForm) {
    FLayerForm->raise();
    FLayerForm->activateWindow();
    return;
  }
  // The title doubles as the wait notice and has to be set back on every way out from here.
  setWindowTitle(QStringLiteral("Building surface list - please wait!"));
  if (LayerList == nullptr || LayerList->Count() == 0) {
    ShowMessageDlg("No layers defined!", TMsgDlgType::mtInformation, mbOK);
    setWindowTitle(QStringLiteral("Material list"));
    return;
  }
  auto* F = new TSelectionsAdvGridForm(this);
  FLayerForm = F;
  F->setWindowFlag(Qt::Window);
  F->setWindowTitle(QStringLiteral("Select active layers"));
  F->SetRowCount(LayerList->Count() + 1);
  F->UseSelectionsCheckBox->setText(QStringLiteral("Use layers"));
  for (int32_t i = 0; i < LayerList->Count(); ++i)
    F->SetItem(i, i + 1, LayerList->GetLayerIsOn(i), Q(LayerList->GetLayerNameAndColourString(i)),
               LayerList->GetColor(i));
  // Connected only after the rows have been filled; otherwise each cell written above could start
  // a rebuild of the surface list.
  connect(F->Grid, &QTableWidget::itemChanged, this, [this] { LayerSelectionChanged(); });
  connect(F->UseSelectionsCheckBox, &QCheckBox::toggled, this, [this] { LayerSelectionChanged(); });
  const QWidget* Main = MainWindowWidget();
  F->resize(600, std::min(F->height(), Main != nullptr ? Main->height() - 55 : F->height()));
  // Places the window so that its right edge meets this one's; the 600 is the width given to it
  // just before.
  F->move(mapToGlobal(QPoint(width() - 600, 0)));
  F->show();
  setWindowTitle(QStringLiteral("Material list"));
}

void TMaterialForm::LayerSelectionChanged() {
  if (!FLayerForm || LayerList == nullptr) return;
  QTableWidget* G = FLayerForm->Grid;
  // Every row is read again, whichever one changed. The layer comes from the number in column 0,
  // written as index + 1 by SetLayers, and not from the row: number 3 switches layer 2.
  for (int r = 0; r < G->rowCount() && r < LayerList->Count(); ++r)
    if (G->item(r, 0) != nullptr && G->item(r, 1) != nullptr)
      LayerList->SetLayerIsOn(G->item(r, 0)->text().toInt() - 1, G->item(r, 1)->checkState() == Qt::Checked);
  // The single layers must be switched before this call, since LayersChanged then rebuilds the
  // rows from the complete selection.
  FTable->ApplyLayerSelection(FLayerForm->UseSelectionsCheckBox->isChecked());
  LayersChanged();
}

// The rows are rebuilt before the grid is refreshed, and the 3-D window comes last, because the
// refresh may have made another surface current.
void TMaterialForm::LayersChanged() {
  FTable->RebuildForLayers();
  RefreshSurfaces();
  if (F3D) {
    F3D->UseLayers(FTable->UseLayers);
    F3D->HighlightSurface(CurrentSurface());
  }
}

void TMaterialForm::DisableLayers() {
  // Only the use of layers ends; which layers are on in LayerList is not touched here.
  FTable->UseLayers = false;
  LayersChanged();
}

void TMaterialForm::SearchByName() {
  // The side that last had the focus decides which list is searched.
  QWidget* Bar = FLibrarySide ? FLibrarySearchBar : FSurfaceSearchBar;
  QLineEdit* Edit = FLibrarySide ? FLibrarySearch : FSurfaceSearch;
  Bar->show();
  Edit->setFocus();
  Edit->selectAll();
}

// ---- libraries -------------------------------------------------------------------------------------

void TMaterialForm::ToggleLibraries() {
  FTable->ToggleLibraries();
  if (F3D) F3D->InteriorExteriorMode(FTable->ShowinteriorExteriorMode);
  FillLibraryList();
  RefreshSurfaces();
}

void TMaterialForm::DeleteMaterial() {
  const int Item = CurrentLibraryItem();
  if (FTable->DeleteLibraryMaterial(Item)) {
    RefreshLibrary();
    // The row number is kept, so the cursor lands on the material that followed the deleted one.
    // At the end min steps back: deleting item 39 of 40 leaves 39 rows and makes item 38 current.
    SetCurrentLibraryItem(std::min(Item, FLibraryModel->rowCount() - 1));
  }
}

void TMaterialForm::ReloadLibrary() {
  FTable->MaterialLibStringList.ReadLibaryFromFile(FTable->MaterialLibFile);
  // Comes after the reading, because it compares with the list just read, and before
  // FillLibraryList, which puts the result into a tool tip.
  FTable->CompareRoomAndLibrary();
  FillLibraryList();
}

void TMaterialForm::ShowDifferences() {
  // Compared anew at each call, since coefficients edited since the last comparison would make the
  // message out of date.
  FTable->CompareRoomAndLibrary();
  ShowMessageDlg(FTable->CompareMessage(), TMsgDlgType::mtInformation, mbOK);
}

void TMaterialForm::MaterialLibraryChanged(int32_t LibNo) {
  RefreshLibrary();
  // LibNo is a material number and has to be turned into a row. If the library lacks it, the row
  // chosen by RefreshLibrary stays.
  SetCurrentLibraryItem(FTable->MaterialLibStringList.GetItemNumber(LibNo));
}

void TMaterialForm::LibraryMaterialEdited(int32_t LibNo) {
  FTable->LibraryMaterialEdited(LibNo);
  FSurfaceModel->AllChanged();
  ShowCurrentSurface();
}

// ---- saving, export --------------------------------------------------------------------------------

bool TMaterialForm::Save() {
  // A cell being edited is committed first.
  setFocus();
  // Moving the focus makes the open editor hand over its value; running the pending events lets
  // this finish before the table saves.
  QApplication::processEvents();
  const TMaterialSaveResult R = FTable->Save([this] { Arrange(); });
  // Read back because saving may have changed the description.
  FDescription->setText(Q(FTable->SurfMatDB().MatFileDescription()));
  FSurfaceModel->AllChanged();
  // Every result but Cancelled counts as a go-ahead. Export, printing, the archive and closing
  // stop on false.
  return R != TMaterialSaveResult::Cancelled;
}

void TMaterialForm::AsciiOutput() {
  // The export works on data read afresh, so edits have to be saved first or they would be lost.
  if (!Save()) return;
  const std::string Name = AskExportFileName ? AskExportFileName(FTable->ProposedExportFileName()) : std::string();
  if (Name.empty()) return;
  if (std::filesystem::exists(Name) &&
      ShowMessageDlg(Name + ", already exists...overwrite ?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  FTable->WriteExport(Name);
  // The export read the assignment afresh.
  if (FQuickEst) FQuickEst->SetMaterialLibrary(&FTable->SurfMatDB());
  RefreshSurfaces();
}

void TMaterialForm::PrintForm() {
  // The report prints the saved file: a list the user did not let save is not printed.
  if (!Save()) return;
  // A copy: reading afresh replaces the list that holds the description.
  const std::string Description = FTable->SurfMatDB().MatFileDescription();
  FTable->ReadAfresh(Description);
  // The estimate window holds a pointer to the assignment, so it is given the current one as soon
  // as the reading is done.
  if (FQuickEst) FQuickEst->SetMaterialLibrary(&FTable->SurfMatDB());
  RefreshSurfaces();
  TReportPrinter Report(this, 0, true);
  if (Report.PrintIt()) Report->PrintMaterials();
}

void TMaterialForm::EditTransmissionData() {
  int32_t Surface = CurrentSurface();
  if (Surface < 0) return;
  DeleteUnusedTransmissionSets(FTable->SurfMatDB());
  TDefineReductionIndexForm Dialog(this);
  // The dialog keeps the address of this local number and stores its entries only when it closes.
  // The number is declared before the dialog, so it lives longer, and exec does not return until
  // the dialog has closed.
  Dialog.SetMaterialData(FTable->SurfMatDB(), &Surface);
  Dialog.exec();
  // The rebuilt list keeps the surface current, so the row commands still act on it.
  RefreshSurfaces();
  ShowCurrentSurface();
}

void TMaterialForm::LimitAbsorption() {
  TAbsLimitForm Dialog(this);
  // The dialog reports consent with the message code mrYes, not with QDialog::Accepted; any other
  // answer leaves the coefficients alone.
  if (Dialog.exec() != mrYes) return;
  FTable->SurfMatDB().LimitExtremeAbsCoeffs(Dialog.MinValue(), Dialog.MaxValue());
  RefreshSurfaces();
  ShowCurrentSurface();
}

void TMaterialForm::MaterialListArchive() {
  // Restoring a list replaces the assignment, so the present one must be saved before the dialog
  // opens. A cancelled save ends the command.
  if (!Save()) return;
  EraseFileOfKind(TFiles::MBk, 0);
  TMaterialListHistoryForm Dialog(this);
  Dialog.CurrentMaterialListDescription = FTable->SurfMatDB().MatFileDescription();
  if (Dialog.exec() != QDialog::Accepted) return;
  // The description chosen in the dialog replaces the one put in above, and the estimate window
  // needs the new pointer just as after printing.
  FTable->ReadAfresh(Dialog.CurrentMaterialListDescription);
  if (FQuickEst) FQuickEst->SetMaterialLibrary(&FTable->SurfMatDB());
  RefreshSurfaces();
}

void TMaterialForm::QuickEstimate() {
  // Taking the focus to the grid closes a coefficient cell still being edited, so its value is in
  // the assignment before the estimate is prepared.
  SurfAdvStringGrid->setFocus();
  if (!FTable->PrepareQuickEstimate()) return;
  FQuickEst = OpenQuickEstimateWindow(OwnArea(), QuickEstimateHooks, this, {});
  // Passed as a pointer, not as a copy. The destructor therefore has to take it back, and each
  // fresh reading has to renew it.
  FQuickEst->SetMaterialLibrary(&FTable->SurfMatDB());
}

void TMaterialForm::CopyAbsorptionPicture() {
  TAbsorptionPicture* Box = FLibrarySide ? MaterialLibPaintBox : SurfMatPaintBox;
  // Named after the room, in the room's folder, when saved to a file.
  TExchangeGraphics G(Box->width(), Box->height(), SetupParameters.GraphicsDestination,
                      TGraphicsExchangeFormat::graphBitmap, RoomBaseName, "", windowTitle().toStdString(), false);
  // Drawing depends on a usable canvas, while Finish is called in both cases.
  if (G.Ok) {
    G.Canvas().fillRect(0, 0, Box->width(), Box->height(), Qt::white);
    Box->Paint(G.Canvas(), Box->width(), Box->height());
  }
  G.Finish();
}

// ---- the material definition dialog ------------------------------------------------------------

void TMaterialForm::ConnectDefineMaterial() {
  // BuildActions leaves both items disabled, so they are switched on here together with their
  // connections. Double-clicks in the library lead to EditMaterial too, so its check for the
  // special materials covers them.
  for (const char* Name : {"AddMaterialAction", "EditMaterialAction"}) Action(QLatin1String(Name))->setEnabled(true);
  connect(Action(QStringLiteral("AddMaterialAction")), &QAction::triggered, this, [this] { AddMaterial(); });
  connect(Action(QStringLiteral("EditMaterialAction")), &QAction::triggered, this, [this] { EditMaterial(); });
  connect(MatLibAdvStringGrid, &QTableView::doubleClicked, this, [this] { EditMaterial(); });
  connect(MatLibAbsCoeffAdvStringGrid, &QTableWidget::cellDoubleClicked, this, [this] { EditMaterial(); });
}

TDefineMaterialForm* TMaterialForm::DefineMaterialDialog() const { return FDefineForm; }

void TMaterialForm::AddMaterial() {
  const int Item = CurrentLibraryItem();
  if (Item < 0) return;
  // The bound is inclusive: the totally reflective material itself and every lower number are
  // refused.
  if (FTable->MaterialLibStringList.GetMatLibNumber(Item) <= TotallyReflectiveMaterialNo) {
    ShowMessageDlg("It is not allowed to insert materials infront of material 0 - 2 which are special materials!",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  OpenDefineMaterial(false);
}

void TMaterialForm::EditMaterial() {
  const int Item = CurrentLibraryItem();
  if (Item < 0) return;
  if (FTable->MaterialLibStringList.GetMatLibNumber(Item) <= TotallyReflectiveMaterialNo) {
    ShowMessageDlg("It is not allowed to edit material 0 - 2 which are special materials!", TMsgDlgType::mtError,
                   mbOK);
    return;
  }
  OpenDefineMaterial(true);
}

void TMaterialForm::OpenDefineMaterial(bool Edit) {
  // The dialog made last answers when it is still there.
  if (FDefineForm && FDefineForm->BringToFront() != 0) return;
  auto* D = new TDefineMaterialForm(this);
  FDefineForm = D;
  // The dialog reports its work by signals while it is open, so both lists are up to date before
  // it closes.
  connect(D, &TDefineMaterialForm::MaterialLibraryChanged, this, &TMaterialForm::MaterialLibraryChanged);
  connect(D, &TDefineMaterialForm::LibraryMaterialEdited, this, &TMaterialForm::LibraryMaterialEdited);
  // finished comes whatever the result, so the comparison and the library's detail line are
  // renewed after a cancelled edit as well.
  if (Edit)
    connect(D, &QDialog::finished, this, [this] {
      FTable->CompareRoomAndLibrary();
      ShowCurrentLibraryMaterial();
    });
  D->SetMaterialData(FTable->MaterialLibStringList,
                     FTable->MaterialLibStringList.GetMatLibNumber(CurrentLibraryItem()), Edit);
  // open returns at once, unlike exec. The dialog therefore lives on the heap and nothing after
  // this call may count on a result.
  D->open();
}

// ---- window messages and arrangement ---------------------------------------------------------------

void TMaterialForm::HighlightSurface(int32_t Surface) {
  // Cleared even when the picked surface is not listed, so that no command acts on rows selected
  // earlier.
  SurfAdvStringGrid->clearSelection();
  const auto It = std::find(FTable->Rows.begin(), FTable->Rows.end(), Surface);
  if (It == FTable->Rows.end()) return;
  SetCurrentRow(static_cast<int>(It - FTable->Rows.begin()));
  SurfAdvStringGrid->setFocus();
  // Said explicitly because no FocusIn arrives when the grid already has the focus.
  SetLibrarySideActive(false);
}

QMdiArea* TMaterialForm::OwnArea() const {
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  return Sub != nullptr ? Sub->mdiArea() : nullptr;
}

void TMaterialForm::CreateThreeDWindow() {
  auto* View = new T_3DMatForm();
  View->setAttribute(Qt::WA_DeleteOnClose);
  View->setWindowIcon(windowIcon());
  // A guarded pointer is captured because the 3-D window is not a child of this form and may
  // outlive it; a later pick then does nothing.
  View->OnSurfacePicked = [Self = QPointer<TMaterialForm>(this)](int32_t Surface) {
    if (Self) Self->HighlightSurface(Surface);
  };
  ShowInMdiArea(OwnArea(), View, QSize(600, 300));
  F3D = View;
  // InteriorExteriorMode switches the view's layer filter off, so UseLayers has to follow it. In
  // the reverse order the filter would be lost.
  View->InteriorExteriorMode(FTable->ShowinteriorExteriorMode);
  View->UseLayers(FTable->UseLayers);
  View->HighlightSurface(CurrentSurface());
}

void TMaterialForm::Arrange() {
  // The 3-D window answers when it is there; otherwise a new one is made.
  if (!F3D || F3D->BringToFront() == 0) {
    CreateThreeDWindow();
    F3D->BringToFront();
  }
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  QMdiArea* Area = Sub != nullptr ? Sub->mdiArea() : nullptr;
  QWidget* Frame = Sub != nullptr ? static_cast<QWidget*>(Sub) : this;
  Frame->showNormal();
  if (Area != nullptr) {
    const int H = Area->viewport()->height();
    // Takes the lower half, under the 3-D window. In an area 701 high that one covers rows 0 to
    // 349 and this one 350 to 700; at 700 this one starts at 349 and shares that row.
    Sub->setGeometry(0, H - H / 2 - 1, Area->viewport()->width(), H - H / 2);
  }
  Frame->raise();
}

void TMaterialForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The library takes half of the width.
  const int W = Event->size().width();
  // An odd pixel goes to the library: 1101 is split into 550 and 551.
  FSplitter->setSizes({W / 2, W - W / 2});
}

void TMaterialForm::closeEvent(QCloseEvent* Event) {
  // The flag prevents a further save. It is already set when the table could not be opened, and it
  // is set below once a save has gone through.
  if (!IAmAboutToClose) {
    // A dismissed save question keeps the window and its edits.
    if (!Save()) {
      Event->ignore();
      return;
    }
    IAmAboutToClose = true;
  }
  if (FLayerForm) FLayerForm->close();
  if (F3D) {
    // In an MDI area the frame has to be closed, not just the view inside it, or the frame would
    // be left standing.
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(F3D->parentWidget()))
      Sub->close();
    else
      F3D->close();
    QApplication::processEvents();
  }
  Event->accept();
}

// A repeated call keeps the open window with its edits; it only exchanges the hooks and arranges
// the windows. A new form gets its hooks before it is shown.
TMaterialForm* OpenMaterialWindow(QMdiArea* Area, TQuickEstHooks QuickEstimateHooks) {
  if (OpenForm != nullptr) {
    OpenForm->QuickEstimateHooks = std::move(QuickEstimateHooks);
    OpenForm->Arrange();
    return OpenForm;
  }
  auto* Form = new TMaterialForm();
  Form->QuickEstimateHooks = std::move(QuickEstimateHooks);
  Form->setAttribute(Qt::WA_DeleteOnClose);
  ShowInMdiArea(Area, Form, QSize(1100, 420));
  // The form has then already scheduled its own closing, which deletes it. OpenForm stays empty,
  // so the next call tries again with a new form.
  if (!Form->Opened()) return nullptr;
  OpenForm = Form;
  Form->Arrange();
  return Form;
}

// Closing can be refused when the user cancels the save question, so OpenForm may still be set on
// return. It is the form's destructor that clears it.
void CloseMaterialWindows() {
  if (OpenForm == nullptr) return;
  auto* Sub = qobject_cast<QMdiSubWindow*>(OpenForm->parentWidget());
  if (Sub != nullptr)
    Sub->close();
  else
    OpenForm->close();
  QApplication::processEvents();
}

}  // namespace telvo
