/*
 * Edits acoustic parameter definitions in three tables (energy intervals, frequency parameters,
 * wide-band parameters) and saves them when the window closes. The tables hold no data: their
 * models ask the TParameterListEditor for texts, row counts and editability, and send edits back
 * to it. Formulas and decay limits sit in side panels shared by the rows of a table; the Enter
 * methods fill a panel, the Leave methods write it back, and FFrequencyRow and FCrossRow name the
 * row it belongs to. CommitEditors therefore runs before rows are validated or moved and before
 * the receptor changes. Table rows count from 1, model rows from 0, and table row 0 means no row.
 */
#include "parameters/ui/RoomAcousticsParametersForm.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>

#include "calc/Readpck.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/LexerLibrary.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "parameters/ParameterDerivation.h"
#include "platform/FileResolver.h"
#include "room/RoomModel.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "core/ui/CentredCheckDelegate.h"
#include "core/ui/RuleLexer.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

const QColor Cream(0xFF, 0xF7, 0xF2);
const QColor PaleBlue(0xEA, 0xF4, 0xFF);
const QColor Silver(0xC0, 0xC0, 0xC0);

// The colouring of the formula memos: the lexer "Expressions" of the lexer file in the common
// data folder. Without the file the memos are not coloured.
std::optional<TLexerDefinition> FormulaLexerDefinition() {
  // BuildControls calls this once and gives the result to both formula memos, so a missing or
  // unreadable file is reported once per window and not once per memo. A file that is read but
  // holds no "Expressions" lexer gives no colouring and no message.
  const std::string Path = GetCommonDataFolder() + "/" + FormulaLexerFileName;
  if (!std::filesystem::exists(Path)) {
    ShowMessageDlg("Lexer file not found: " + Path, TMsgDlgType::mtCustom, mbOK, 0);
    return std::nullopt;
  }
  TLexerLibrary Library;
  std::string Error;
  if (!ReadLexerLibrary(Path, Library, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtCustom, mbOK, 0);
    return std::nullopt;
  }
  const TLexerDefinition* D = Library.Find("Expressions");
  if (!D) return std::nullopt;
  // The caller gets a copy, since the library the definition was found in is local to this
  // function.
  return *D;
}

QsciScintilla* NewFormulaMemo(QWidget* Parent, const std::optional<TLexerDefinition>& Colouring) {
  auto* Memo = new QsciScintilla(Parent);
  if (Colouring) {
    auto* Lexer = new TRuleLexer(*Colouring, Memo);
    Memo->setLexer(Lexer);
    Lexer->Attach(Memo);
  }
  Memo->setWrapMode(QsciScintilla::WrapWord);
  // Margin 1 is QScintilla's symbol margin, which is shown by default; a width of 0 takes it away.
  Memo->setMarginWidth(1, 0);
  // With UTF-8 the document also keeps characters outside Latin-1, so a formula comes back from
  // text() as it was put in.
  Memo->setUtf8(true);
  return Memo;
}

}  // namespace

// One of the three tables: model row r is table row r + 1.
class TParamTableModel : public QAbstractTableModel {
 public:
  // The model keeps functions instead of values, so every call sees the current editor and
  // receptor. Nothing tells it when the receptor changes: whoever changes it must call Reset, as
  // SetReceptor does.
  TParamTableModel(QObject* Parent, TParamTable Table, std::function<TParameterListEditor&()> Editor,
                   std::function<TEnergyType()> Receptor)
      : QAbstractTableModel(Parent), FTable(Table), FEditor(std::move(Editor)), FReceptor(std::move(Receptor)) {}

  // Called after a stored edit with the table row, counted from 1, so that the window can pass it
  // straight to EnterFrequencyRow or EnterCrossRow. It may be left empty, as the energy model's
  // is.
  std::function<void(int Row, int Col)> Edited;
  TParamTable Table() const { return FTable; }
  // Makes the view read everything again. It is needed after a change in the number or order of
  // rows, and it costs the view its current cell, so callers that want a selection have to set it
  // again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& = {}) const override {
    // The editor counts its caption row as row 0, which the view shows through headerData instead.
    // With 6 table rows the model has 5, numbered 0 to 4, and model row 4 reads table row 5.
    return (FTable == TParamTable::ptEnergy ? FEditor().EnergyRows(FReceptor()) : FEditor().ParameterRows(FTable)) - 1;
  }
  int columnCount(const QModelIndex& = {}) const override {
    return FTable == TParamTable::ptEnergy ? 4 : ParamColumnCount;
  }
  QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
    if (Role != Qt::DisplayRole) return {};
    if (O == Qt::Vertical) return {};
    if (FTable == TParamTable::ptEnergy) {
      static const char* Captions[4] = {"Number", "Name", "Start (millisec)", "Stop (millisec)"};
      return Captions[Section];
    }
    return ParamColumnCaptions[static_cast<std::size_t>(Section)];
  }
  std::string Text(int Row, int Col) const {
    return FTable == TParamTable::ptEnergy ? FEditor().EnergyCell(FReceptor(), Row + 1, Col)
                                           : FEditor().ParameterCell(FTable, Row + 1, Col);
  }
  QVariant data(const QModelIndex& I, int Role) const override {
    const int Col = I.column();
    const bool Check = FTable != TParamTable::ptEnergy && IsCheckColumn(Col);
    switch (Role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        // A check-box column gives no text, or its "1" or "0" would be drawn beside the box.
        return Check ? QVariant() : Q(Text(I.row(), Col));
      case Qt::CheckStateRole:
        if (!Check) return {};
        // The editor exchanges texts only: "1" is a ticked box and anything else counts as
        // unticked. setData sends "1" or "0" back in the same form.
        return Text(I.row(), Col) == "1" ? Qt::Checked : Qt::Unchecked;
      case Qt::TextAlignmentRole:
        if (FTable == TParamTable::ptEnergy) return int((Col == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        if (Col == pcNumber || Col == pcMin || Col == pcMax) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (Col == pcName || Col == pcColourScale || Col == pcDescription) return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
      case Qt::BackgroundRole: {
        if (FTable == TParamTable::ptEnergy) return {};
        const bool Manual = Text(I.row(), pcManualGrid) == "1";
        const bool NoColours = Text(I.row(), pcNColours) == "0";
        // The order of these tests decides the colour. Minimum and maximum depend on the
        // manual-grid box alone. The colour count and the smooth box turn silver when the count is
        // "0", before the general cream applies. With a manual grid and no colours, minimum,
        // maximum and colour scale are cream, while count and smooth are silver.
        if (Col == pcMin || Col == pcMax) return Manual ? Cream : Silver;
        if ((Col == pcNColours || Col == pcSmooth) && NoColours) return Silver;
        if (Col == pcManualGrid || Col == pcColourScale || Col == pcNColours || Col == pcSmooth) return Cream;
        if (Col == pcJnd || Col == pcJndInPercent) return PaleBlue;
        return {};
      }
      case Qt::ForegroundRole:
        // A count of no colours is written in its background's colour.
        if (FTable != TParamTable::ptEnergy && Col == pcNColours && Text(I.row(), Col) == "0") return Silver;
        return {};
      case Qt::ToolTipRole:
        if (FTable != TParamTable::ptEnergy && Col == pcDescription) return Q(Text(I.row(), Col));
        return {};
      default:
        return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& I) const override {
    // A cell that cannot be edited stays enabled and selectable, so its row can still be made
    // current and be used by the row commands.
    Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const bool Editable = FTable == TParamTable::ptEnergy ? FEditor().EnergyCellEditable(I.row() + 1, I.column())
                                                          : FEditor().ParameterCellEditable(FTable, I.row() + 1, I.column());
    if (!Editable) return F;
    // Check-box cells are not marked editable, so a double click on them opens no text editor; the
    // tick reaches setData through the check-state role.
    if (FTable != TParamTable::ptEnergy && IsCheckColumn(I.column())) return F | Qt::ItemIsUserCheckable;
    return F | Qt::ItemIsEditable;
  }
  // Both kinds of edit end here as text: a tick as "1" or "0", a cell editor's value as its
  // string. Other roles are refused before the editor is touched. The result tells the view
  // whether the value was stored.
  bool setData(const QModelIndex& I, const QVariant& Value, int Role) override {
    std::string Text;
    if (Role == Qt::CheckStateRole)
      Text = Value.toInt() == Qt::Checked ? "1" : "0";
    else if (Role == Qt::EditRole)
      Text = Value.toString().toStdString();
    else
      return false;
    TParameterListEditor& E = FEditor();
    const bool Stored = FTable == TParamTable::ptEnergy ? E.SetEnergyCell(FReceptor(), I.row() + 1, I.column(), Text)
                                                        : E.SetParameterCell(FTable, I.row() + 1, I.column(), Text);
    // A refused edit beeps only if the editor left a signal for it. The row is announced as
    // changed even then, so the view reads the stored values again.
    if (!Stored && !E.Signal.empty()) SignalBeep(E.Signal);
    // A stored edit may change other cells of the row (a type's defaults, a scale's range).
    emit dataChanged(index(I.row(), 0), index(I.row(), columnCount() - 1));
    // This comes after the stored value is in place, because the window's handlers read the
    // definitions again to refill the side panel.
    if (Stored && Edited) Edited(I.row() + 1, I.column());
    return Stored;
  }

 private:
  TParamTable FTable;
  std::function<TParameterListEditor&()> FEditor;
  std::function<TEnergyType()> FReceptor;
};

namespace {

// The cell editors: drop-down lists, spin editors, and the colour-scale cell's colours.
// Check-box columns show their boxes in the middle of the cells.
class TParamDelegate : public TCentredCheckDelegate {
 public:
  TParamDelegate(QObject* Parent, TParamTableModel* Model, std::function<TParameterListEditor&()> Editor)
      : TCentredCheckDelegate(Parent), FModel(Model), FEditor(std::move(Editor)) {}

  // Picks the editor by column. The widget types chosen here are the ones setEditorData and
  // setModelData test for, so a new kind of editor needs a branch in both, unless the base class
  // can handle it.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& I) const override {
    const int Col = I.column();
    if (FModel->Table() == TParamTable::ptEnergy) {
      if (Col < 2) return QStyledItemDelegate::createEditor(Parent, Option, I);
      auto* Spin = new QDoubleSpinBox(Parent);
      Spin->setDecimals(2);
      Spin->setRange(0, 1000000);
      Spin->setSingleStep(1);
      return Spin;
    }
    if (Col == pcType || Col == pcColourScale) {
      auto* Box = new QComboBox(Parent);
      if (Col == pcType) {
        for (const std::string& N : FEditor().TypeNames(FModel->Table())) Box->addItem(Q(N));
      } else {
        std::vector<std::string> Scales;
        ListFolderFilesSorted(GetCommonDataFolder(), "*.clr", true, Scales);
        // The empty entry lets the user take a colour scale away. It is also what a cell shows
        // when its scale is no longer among the .clr files, since setEditorData falls back to
        // index 0.
        Box->addItem(QString());
        for (const std::string& N : Scales) Box->addItem(Q(N));
      }
      return Box;
    }
    if (Col == pcNColours) {
      auto* Spin = new QSpinBox(Parent);
      Spin->setRange(0, 100);
      return Spin;
    }
    // The just noticeable difference gets a spin editor in the frequency table only; in the
    // wide-band table the same column falls through to the default editor below.
    if (Col == pcMin || Col == pcMax || (Col == pcJnd && FModel->Table() == TParamTable::ptFrequency)) {
      auto* Spin = new QDoubleSpinBox(Parent);
      Spin->setDecimals(2);
      Spin->setSingleStep(0.1);
      // With the Y-origin box ticked the value cannot go below 0; otherwise the range reaches down
      // to -1000000. The limit is read when the editor opens.
      const bool Origin = FModel->Text(I.row(), pcYOrigin) == "1";
      Spin->setRange(Origin ? 0 : -1000000, 1000000);
      return Spin;
    }
    return QStyledItemDelegate::createEditor(Parent, Option, I);
  }
  void setEditorData(QWidget* Editor, const QModelIndex& I) const override {
    const QString Text = I.data(Qt::EditRole).toString();
    if (auto* Box = qobject_cast<QComboBox*>(Editor)) {
      // findText gives -1 for a name that is not in the list. The first entry is taken then, so
      // the box is not left without a choice.
      Box->setCurrentIndex(std::max(0, Box->findText(Text)));
    } else if (auto* Spin = qobject_cast<QDoubleSpinBox*>(Editor)) {
      // "INF" is no number for a spin box, so it is shown as the upper limit, 1000000 in the
      // editors made above. If the cell is committed unchanged, that number is sent back as text
      // and not "INF".
      Spin->setValue(Text.trimmed() == "INF" ? Spin->maximum() : Text.toDouble());
    } else if (auto* Int = qobject_cast<QSpinBox*>(Editor)) {
      Int->setValue(Text.toInt());
    } else {
      QStyledItemDelegate::setEditorData(Editor, I);
    }
  }
  // Spin values are written with two decimals, the precision the editors show: 0.5 goes to the
  // model as "0.50".
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& I) const override {
    if (auto* Box = qobject_cast<QComboBox*>(Editor))
      Model->setData(I, Box->currentText(), Qt::EditRole);
    else if (auto* Spin = qobject_cast<QDoubleSpinBox*>(Editor))
      Model->setData(I, QString::number(Spin->value(), 'f', 2), Qt::EditRole);
    else if (auto* Int = qobject_cast<QSpinBox*>(Editor))
      Model->setData(I, QString::number(Int->value()), Qt::EditRole);
    else
      QStyledItemDelegate::setModelData(Editor, Model, I);
  }
  // Draws the cell as usual and then lays a strip of the chosen colours over its bottom. The model
  // row serves directly as the array index, because model row 0 is the first parameter.
  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& I) const override {
    TCentredCheckDelegate::paint(P, Option, I);
    if (FModel->Table() == TParamTable::ptEnergy || I.column() != pcColourScale) return;
    const TTelvoParametersDefinitions& D = FEditor().Definitions();
    const auto Row = static_cast<std::size_t>(I.row());
    const TColorArray& Colours = FModel->Table() == TParamTable::ptFrequency
                                     ? D.RoomAcouParameterArray[Row].VisualPar.GridColorScaleEx.Colors
                                     : D.RoomAcouCrossParameterArray[Row].VisualPar.GridColorScaleEx.Colors;
    const auto n = static_cast<int>(Colours.size());
    // With fewer than two colours there is no scale to show, and leaving here also keeps the width
    // division below away from a count of zero.
    if (n < 2) return;
    const QRect R = Option.rect;
    // The strip starts at 78 % of the height: in a row of 22 pixels round(17.16) = 17, which
    // leaves the lowest 5 pixels for the colours and the rest for the name.
    const int Top = R.top() + static_cast<int>(std::nearbyint(0.78 * R.height()));
    for (int d = 0; d < n; ++d) {
      // Both edges are rounded from the full width, so neighbouring bands meet without a gap and
      // rounding errors do not add up. Three colours over 100 pixels have edges at 0, 33, 67 and
      // 100 and fill pixels 0 to 32, 33 to 66 and 67 to 99.
      const int L = R.left() + static_cast<int>(std::nearbyint(double(d) * R.width() / n));
      const int Right = R.left() + static_cast<int>(std::nearbyint(double(d + 1) * R.width() / n));
      const TColor C = Colours[static_cast<std::size_t>(d)];
      // A TColor holds red in its lowest byte, then green, then blue, so 0x0000FF is pure red.
      // QColor takes the parts in the order red, green, blue.
      P->fillRect(QRect(QPoint(L, Top), QPoint(Right - 1, R.bottom())), QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF));
    }
  }

 private:
  TParamTableModel* FModel;
  std::function<TParameterListEditor&()> FEditor;
};

QTableView* NewGrid(QWidget* Parent, TParamTableModel* Model, std::function<TParameterListEditor&()> Editor) {
  auto* Grid = new QTableView(Parent);
  Grid->setModel(Model);
  // A view does not take ownership of its delegate; as a child of the grid the delegate goes away
  // with it.
  Grid->setItemDelegate(new TParamDelegate(Grid, Model, std::move(Editor)));
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at a time, since the list commands and the side panels work on the single current row.
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->verticalHeader()->hide();
  Grid->verticalHeader()->setDefaultSectionSize(22);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  return Grid;
}

// The kinds of files named in the question that ValidateParameters asks before a changed parameter
// set is saved.
const SetOfTFiles CalculationAndResultKinds = RayCalculationFileKinds + ResultFileKinds;

}  // namespace

// ---- the window ----

TRoomAcousticsParametersForm::TRoomAcousticsParametersForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("RoomAcousticsParametersForm");
  setAttribute(Qt::WA_DeleteOnClose);
  // With a room open its own parameter file is edited, without one the program default file.
  const std::string FileName =
      RoomAssigned() ? RoomFileNameOfKind(TFiles::PcEnergy, 0) : TParametersDefinitions::DefaultFileName();
  // The editor has to exist before BuildControls: attaching a model to its table already asks for
  // the row count, which goes through FEditor. An unreadable file throws here, before any control
  // is built.
  FEditor = std::make_unique<TParameterListEditor>(
      std::make_unique<TTelvoParametersDefinitions>(TParamParserState::ppsEdit, FileName), FileName);
  BuildControls();
  FillAllTables();
  resize(1180, 720);
}

TRoomAcousticsParametersForm::~TRoomAcousticsParametersForm() = default;

bool TRoomAcousticsParametersForm::RoomAssigned() const { return !RoomBaseName.empty(); }

void TRoomAcousticsParametersForm::BuildControls() {
  // Both functions look at the window's members at the time of the call. The models therefore
  // follow a new receptor or newly loaded definitions without being made again.
  const auto Editor = [this]() -> TParameterListEditor& { return *FEditor; };
  const auto Receptor = [this] { return FReceptor; };
  const std::optional<TLexerDefinition> Colouring = FormulaLexerDefinition();
  FEnergyModel = new TParamTableModel(this, TParamTable::ptEnergy, Editor, Receptor);
  FParameterModel = new TParamTableModel(this, TParamTable::ptFrequency, Editor, Receptor);
  FCrossModel = new TParamTableModel(this, TParamTable::ptCross, Editor, Receptor);

  auto* Main = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  Main->addLayout(Left, 1);
  auto* Top = new QHBoxLayout;
  Left->addLayout(Top, 1);

  // Energy intervals with the receptor to edit.
  EnergyPanel = new QWidget(this);
  auto* EnergyLayout = new QVBoxLayout(EnergyPanel);
  EnergyLayout->setContentsMargins(0, 0, 0, 0);
  EnergyBox = new QGroupBox("Energy intervals: Omni-microphone", EnergyPanel);
  auto* EBox = new QVBoxLayout(EnergyBox);
  EnergyGrid = NewGrid(EnergyBox, FEnergyModel, Editor);
  // The name takes the width that number, start and stop leave.
  EnergyGrid->horizontalHeader()->setStretchLastSection(false);
  EnergyGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  EBox->addWidget(EnergyGrid);
  auto* ReceptorBox = new QGroupBox("Energy receptor to edit", EnergyPanel);
  auto* ReceptorGrid = new QGridLayout(ReceptorBox);
  EnergyReceptorGroup = new QButtonGroup(this);
  for (int k = 0; k < EnergyTypeCount; ++k) {
    auto* B = new QRadioButton(EnergyReceptorNames[static_cast<std::size_t>(k)], ReceptorBox);
    // The button id is the receptor's TEnergyType value, which the click handler casts back. The
    // buttons fill rows of three: k = 4 goes to row 1, column 1.
    EnergyReceptorGroup->addButton(B, k);
    ReceptorGrid->addWidget(B, k / 3, k % 3);
  }
  EnergyReceptorGroup->button(0)->setChecked(true);
  connect(EnergyReceptorGroup, &QButtonGroup::idClicked, this, [this](int Id) { SetReceptor(static_cast<TEnergyType>(Id)); });
  EnergyLayout->addWidget(EnergyBox, 1);
  EnergyLayout->addWidget(ReceptorBox);
  Top->addWidget(EnergyPanel, 1);

  // Frequency parameters with their type-specific data.
  FrequencyBox = new QGroupBox(FrequencyBoxCaption, this);
  auto* FBox = new QVBoxLayout(FrequencyBox);
  ParameterGrid = NewGrid(FrequencyBox, FParameterModel, Editor);
  FBox->addWidget(ParameterGrid, 3);
  TypeSpecificBox = new QGroupBox("Type specific data", FrequencyBox);
  auto* TBox = new QVBoxLayout(TypeSpecificBox);
  TypeSpecificPages = new QStackedWidget(TypeSpecificBox);
  FormulaMemo = NewFormulaMemo(TypeSpecificPages, Colouring);
  // The order in which the pages are added is their index in EnterFrequencyRow: 0 is the formula,
  // 1 the decay range of a reverberation time, 2 the note for predefined parameters.
  TypeSpecificPages->addWidget(FormulaMemo);
  auto* Reverberation = new QWidget(TypeSpecificPages);
  auto* RLayout = new QHBoxLayout(Reverberation);
  DecayStart = new QDoubleSpinBox(Reverberation);
  DecayStop = new QDoubleSpinBox(Reverberation);
  for (QDoubleSpinBox* S : {DecayStart, DecayStop}) {
    S->setDecimals(1);
    S->setSingleStep(1);
  }
  DecayStart->setRange(0, 65);
  DecayStop->setRange(0.1, 65);
  XICheck = new QCheckBox("Display XI parameter - ISO 3382-2, B.2", Reverberation);
  RLayout->addWidget(new QLabel("Start", Reverberation));
  RLayout->addWidget(DecayStart);
  RLayout->addWidget(new QLabel("Stop", Reverberation));
  RLayout->addWidget(DecayStop);
  RLayout->addWidget(new QLabel("dB", Reverberation));
  RLayout->addWidget(XICheck);
  RLayout->addStretch();
  TypeSpecificPages->addWidget(Reverberation);
  TypeSpecificPages->addWidget(new QLabel("Predefined parameter can not be edited", TypeSpecificPages));
  TBox->addWidget(TypeSpecificPages);
  FBox->addWidget(TypeSpecificBox, 1);
  Top->addWidget(FrequencyBox, 2);

  // Wide-band parameters with the formula of the selected one.
  CrossBox = new QGroupBox(CrossBoxCaption, this);
  auto* CBox = new QVBoxLayout(CrossBox);
  CrossParameterGrid = NewGrid(CrossBox, FCrossModel, Editor);
  CBox->addWidget(CrossParameterGrid, 3);
  CrossFormulaBox = new QGroupBox("Cross parameter formula", CrossBox);
  auto* XBox = new QVBoxLayout(CrossFormulaBox);
  CrossFormulaMemo = NewFormulaMemo(CrossFormulaBox, Colouring);
  XBox->addWidget(CrossFormulaMemo);
  CBox->addWidget(CrossFormulaBox, 1);
  Left->addWidget(CrossBox, 1);

  auto* Bar = new QToolBar(this);
  Bar->setOrientation(Qt::Vertical);
  Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  BuildToolBar(Bar);
  Main->addWidget(Bar);

  // Rows, clicks and edits.
  connect(ParameterGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Now, const QModelIndex&) {
            // While the tables are being refilled, FFrequencyRow may still name a row of the old
            // contents, and its panel must not be written into the new ones.
            if (FFilling) return;
            // The old row is left first: the panel still holds its text, which EnterFrequencyRow
            // overwrites.
            LeaveFrequencyRow(FFrequencyRow);
            EnterFrequencyRow(Now.isValid() ? Now.row() + 1 : 0);
          });
  connect(CrossParameterGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Now, const QModelIndex&) {
            if (FFilling) return;
            LeaveCrossRow(FCrossRow);
            EnterCrossRow(Now.isValid() ? Now.row() + 1 : 0);
          });
  connect(EnergyGrid, &QTableView::pressed, this, [this] { SetActiveTable(TParamTable::ptEnergy); });
  connect(ParameterGrid, &QTableView::pressed, this, [this] { SetActiveTable(TParamTable::ptFrequency); });
  connect(CrossParameterGrid, &QTableView::pressed, this, [this] { SetActiveTable(TParamTable::ptCross); });
  FParameterModel->Edited = [this](int Row, int Col) {
    // Name and type appear in the side panel's title and decide which page it shows, so the row is
    // entered again.
    if (Col == pcName || Col == pcType) EnterFrequencyRow(Row);
    if (Col == pcManualGrid || Col == pcColourScale || Col == pcNColours) ParameterGrid->viewport()->update();
  };
  FCrossModel->Edited = [this](int Row, int Col) {
    if (Col == pcName || Col == pcType) EnterCrossRow(Row);
  };
  for (QsciScintilla* Memo : {FormulaMemo, CrossFormulaMemo})
    connect(Memo, &QsciScintillaBase::SCN_DOUBLECLICK, this, [this, Memo](int, int, int) {
      // The memo itself moves into the pop-up, so the window it is in tells which double click
      // this is. The test relies on this form not standing inside a QDialog.
      if (qobject_cast<QDialog*>(Memo->window())) {
        // In the pop-up: the layout with its checks.
        std::string Error;
        const std::string Text = FormatFormula(true, Memo->text().toStdString(), Error);
        Memo->setText(Q(Text));
        if (!Error.empty()) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
      } else if (!Memo->isReadOnly() || Memo == FormulaMemo) {
        OpenFormulaPopup(Memo, true);
      }
    });
}

void TRoomAcousticsParametersForm::BuildToolBar(QToolBar* Bar) {
  // Add and its captures by reference live only while the bar is built. The connected function
  // therefore owns its command by value.
  const auto Add = [&](const char* Caption, const char* Hint, std::function<void()> Do) {
    QAction* A = Bar->addAction(Caption);
    A->setToolTip(Hint);
    connect(A, &QAction::triggered, this, [Do = std::move(Do)] { Do(); });
    return A;
  };
  CollapseAction = Add("Collapse tables", "Collapse tables", [this] {
    CollapseAction->setEnabled(false);
    // A click has already switched the checkable action when its handler runs, so isChecked gives
    // the wanted state. ApplyTableView reads FEditor->Collapsed, which must be set first; if it
    // returns false, both are put back. setChecked does not trigger the action again.
    const bool Wanted = CollapseAction->isChecked();
    FEditor->Collapsed = Wanted;
    if (!ApplyTableView(false)) {
      CollapseAction->setChecked(!Wanted);
      FEditor->Collapsed = !Wanted;
    }
    CollapseAction->setEnabled(true);
  });
  CollapseAction->setCheckable(true);
  // The numbers are those of the switch in ListCommand: 0 adds, 1 deletes, 2 moves up, 3 moves
  // down. The commands work on the table last clicked, and UpdateHints changes the tips of the
  // first two accordingly.
  AddParameterAction = Add("Add parameter", "Add a frequency parameter.", [this] { ListCommand(0); });
  DeleteParameterAction = Add("Delete parameter", "Delete a frequency parmeter.", [this] { ListCommand(1); });
  UpAction = Add("Move parameter up", "Move parameter up", [this] { ListCommand(2); });
  DownAction = Add("Move parameter down", "Move parameter down", [this] { ListCommand(3); });
  Bar->addSeparator();
  FactoryDefaultAction = Add("Load factory default", "Load factory default", [this] {
    FEditor->LoadFactoryDefault();
    Refill();
  });
  SaveToProgramFolderAction = Add("Save to program folder (Telvo.Pce becomes program default)",
                                  "Save as (Telvo.Pce becomes program default)", [this] { SaveToProgramFolder(); });
  ProgramDefaultAction = Add("Load program default", "Load program default", [this] {
    const std::string Default = TParametersDefinitions::DefaultFileName();
    try {
      FEditor->ReplaceDefinitions(std::make_unique<TTelvoParametersDefinitions>(TParamParserState::ppsEdit, Default));
    } catch (const Exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
    Refill();
  });
  FromProgramFolderAction = Add("Load parametres from program folder", "Load parametres from program folder",
                                [this] { LoadFromProgramFolder(false); });
  GridScalesProgramFolderAction =
      Add("Load grid scales from program folder (recalc. not requiered)",
          "Load grid scales from program folder (recalc. not required)", [this] {
            LoadGridScales(GetCommonDataFolder() + RoomAcousticsParametersFolderName(),
                           "Select parameter set from program folder, to use grid scales!");
          });
  GridScalesRoomAction = Add("Load grid scales from anoither room  (recalc. not requiered)",
                             "Load grid scales from another room (recalc. not required)", [this] {
                               LoadGridScales(std::filesystem::path(RoomBaseName).parent_path().string(),
                                              "Select parameter set from another room, to use grid scales!");
                             });
  // Without a room the program default itself is edited.
  for (QAction* A : {ProgramDefaultAction, GridScalesProgramFolderAction, GridScalesRoomAction}) {
    A->setVisible(RoomAssigned());
    A->setEnabled(RoomAssigned());
  }
}

void TRoomAcousticsParametersForm::SetReceptor(TEnergyType Receptor) {
  // A cell editor still open belongs to the old receptor. It must be committed before FReceptor
  // changes, since the energy model asks for the receptor at the moment it stores the value.
  CommitEditors();
  FReceptor = Receptor;
  if (auto* B = EnergyReceptorGroup->button(static_cast<int>(Receptor))) B->setChecked(true);
  EnergyBox->setTitle(Q(EnergyBoxCaption(Receptor)));
  FEnergyModel->Reset();
  EnergyGrid->setFocus();
}

// Shows the editor's definitions from the start: receptor back to omni, nothing hidden, no row
// owned by a panel. ApplyTableView then chooses the view and selects the first rows. It is used on
// opening and, through Refill, after definitions or scales are loaded.
void TRoomAcousticsParametersForm::FillAllTables() {
  FFilling = true;
  FReceptor = TEnergyType::etOmni;
  EnergyReceptorGroup->button(0)->setChecked(true);
  EnergyBox->setTitle(Q(EnergyBoxCaption(FReceptor)));
  for (TParamTableModel* M : {FEnergyModel, FParameterModel, FCrossModel}) M->Reset();
  for (QTableView* G : {ParameterGrid, CrossParameterGrid}) {
    // Hidden rows and columns are remembered by position, not by parameter, so a collapsed view of
    // the old set would otherwise hide the wrong rows of the new one.
    for (int c = 0; c < ParamColumnCount; ++c) G->setColumnHidden(c, false);
    for (int r = 0; r < G->model()->rowCount(); ++r) G->setRowHidden(r, false);
  }
  // No row owns the side panels now. With the old numbers, the next LeaveFrequencyRow or
  // LeaveCrossRow would write the old panel contents into whatever parameter stands in that row of
  // the new definitions.
  FFrequencyRow = FCrossRow = 0;
  FFilling = false;
  for (QTableView* G : {EnergyGrid, ParameterGrid, CrossParameterGrid}) G->resizeColumnsToContents();
  // Wide enough for the times and the longest name beside them, with room for the scroll bar.
  int Width = static_cast<QAbstractItemView*>(EnergyGrid)->sizeHintForColumn(1) + EnergyGrid->verticalScrollBar()->sizeHint().width() +
              2 * EnergyGrid->frameWidth() + 5;
  // Column 1 stretches, so its present width says nothing about the names; its content width was
  // taken above instead. With names of 180 pixels, a scroll bar of 17, a frame of 1 and the other
  // columns 250 together, the minimum is 180 + 17 + 2 + 5 + 250 = 454.
  for (int c : {0, 2, 3}) Width += EnergyGrid->columnWidth(c);
  EnergyGrid->setMinimumWidth(Width);
  ApplyTableView(true);
}

void TRoomAcousticsParametersForm::Refill() {
  FillAllTables();
}

// Brings everything still in the controls into the definitions: first an open cell editor, then
// the two side panels. Calling it twice in a row does no harm, which matters because
// ApplyTableView calls it and then calls ValidateParameters, which calls it again.
void TRoomAcousticsParametersForm::CommitEditors() {
  // A cell editor still open takes its value into the model.
  QWidget* Focus = QApplication::focusWidget();
  for (QTableView* G : {EnergyGrid, ParameterGrid, CrossParameterGrid}) {
    // Only a table whose viewport holds the focus can have the open editor. Focus in a formula
    // memo or on a button leaves the tables alone.
    if (!Focus || !G->viewport()->isAncestorOf(Focus)) continue;
    // The open editor is the focused child of the table's viewport, or holds it.
    QWidget* Editor = Focus;
    while (Editor->parentWidget() && Editor->parentWidget() != G->viewport()) Editor = Editor->parentWidget();
    // The view answers commitData by calling setModelData, and closeEditor by giving the editor
    // up. The order matters: the value has to be taken before the editor goes.
    emit G->itemDelegate()->commitData(Editor);
    emit G->itemDelegate()->closeEditor(Editor);
  }
  LeaveFrequencyRow(FFrequencyRow);
  LeaveCrossRow(FCrossRow);
}

// Switches between collapsed tables, which show only parameters marked visible and the main
// columns, and expanded ones, which can be edited. Returns false if the definitions do not pass
// the check. Initial also chooses the state, where the collapse button otherwise does.
bool TRoomAcousticsParametersForm::ApplyTableView(bool Initial) {
  // This has to come before the memos become read-only below, because the Leave methods skip a
  // read-only memo and its text would be lost.
  CommitEditors();
  TTelvoParametersDefinitions& D = FEditor->Definitions();
  if (Initial) {
    // A set in which no parameter is marked visible starts expanded, since collapsed tables would
    // have no rows to show.
    const bool AnyVisible =
        std::any_of(D.RoomAcouParameterArray.begin(), D.RoomAcouParameterArray.end(),
                    [](const TRoomAcouParameter& P) { return P.VisualPar.Visible; }) ||
        std::any_of(D.RoomAcouCrossParameterArray.begin(), D.RoomAcouCrossParameterArray.end(),
                    [](const TRoomAcouCrossParameter& P) { return P.VisualPar.Visible; });
    CollapseAction->setChecked(AnyVisible);
    FEditor->Collapsed = AnyVisible;
  }
  // No row, column or editing control has been switched yet, so after a failed check the view
  // keeps its state, apart from the faulty row being selected.
  if (!ValidateParameters(false)) return false;
  const bool Collapsed = FEditor->Collapsed;
  for (QAction* A : {AddParameterAction, DeleteParameterAction, UpAction, DownAction}) {
    A->setEnabled(!Collapsed);
    A->setVisible(!Collapsed);
  }
  for (QTableView* G : {ParameterGrid, CrossParameterGrid}) {
    const bool Frequency = G == ParameterGrid;
    for (int r = 0; r < G->model()->rowCount(); ++r) {
      const bool Visible = Frequency ? D.RoomAcouParameterArray[static_cast<std::size_t>(r)].VisualPar.Visible
                                     : D.RoomAcouCrossParameterArray[static_cast<std::size_t>(r)].VisualPar.Visible;
      G->setRowHidden(r, Collapsed && !Visible);
    }
    // Collapsed, columns 0 to 2 and 6 stay, together with those from 15 on if there are any; 3 to
    // 5 and 7 to 14 are hidden.
    for (int c = 0; c < ParamColumnCount; ++c)
      G->setColumnHidden(c, Collapsed && ((c >= 3 && c <= 5) || (c >= 7 && c <= 14)));
  }
  FormulaMemo->setReadOnly(Collapsed || FormulaMemo->isReadOnly());
  CrossFormulaMemo->setReadOnly(Collapsed);
  EnergyPanel->setVisible(!Collapsed);
  for (QWidget* W : {static_cast<QWidget*>(DecayStart), static_cast<QWidget*>(DecayStop), static_cast<QWidget*>(XICheck)})
    W->setEnabled(!Collapsed);
  CollapseAction->setToolTip(Collapsed ? "Expand tables" : "Collapse tables");
  CollapseAction->setText(Collapsed ? "Expand tables" : "Collapse tables");
  std::string Caption = "Room acoustic parameter list";
  if (Collapsed) Caption += " (click 'Expand tables' to view complete lists and energy table or to edit contents)";
  Caption += "  -- " + FEditor->ParamFileName();
  setWindowTitle(Q(Caption));
  SelectRow(TParamTable::ptFrequency, 1);
  // One row is the caption row alone, so there is no wide-band parameter to select.
  if (FEditor->ParameterRows(TParamTable::ptCross) <= 1) {
    CrossFormulaMemo->hide();
    CrossFormulaBox->setTitle("No visible wide band parameters.");
  } else {
    SelectRow(TParamTable::ptCross, 1);
  }
  UpdateHints();
  return true;
}

int TRoomAcousticsParametersForm::SelectedRow(TParamTable Table) const {
  const QTableView* G = Table == TParamTable::ptEnergy ? EnergyGrid : Table == TParamTable::ptFrequency ? ParameterGrid
                                                                                                      : CrossParameterGrid;
  return G->currentIndex().isValid() ? G->currentIndex().row() + 1 : 0;
}

void TRoomAcousticsParametersForm::SelectRow(TParamTable Table, int Row) {
  QTableView* G = Table == TParamTable::ptEnergy ? EnergyGrid : Table == TParamTable::ptFrequency ? ParameterGrid
                                                                                                : CrossParameterGrid;
  // Covers an empty table and rows out of range, such as the 0 that stands for no row.
  if (Row < 1 || Row > G->model()->rowCount()) return;
  // An invalid index has column -1 and the number column is 0; both become 1, the name column. Any
  // other column is kept.
  G->setCurrentIndex(G->model()->index(Row - 1, std::max(1, G->currentIndex().column())));
  // As a rule the change of the current row has already entered it through currentRowChanged. This
  // covers the cases without that signal, such as a row that was current before.
  if (Table == TParamTable::ptFrequency && FFrequencyRow != Row) EnterFrequencyRow(Row);
  if (Table == TParamTable::ptCross && FCrossRow != Row) EnterCrossRow(Row);
}

void TRoomAcousticsParametersForm::SetActiveTable(TParamTable Table) {
  FActiveTable = Table;
  UpdateHints();
}

void TRoomAcousticsParametersForm::UpdateHints() {
  static const char* Adds[3] = {"Add an energy interval.", "Add a frequency parameter.", "Add a wide band parameter."};
  static const char* Deletes[3] = {"Delete an energy interval.", "Delete a frequency parmeter.",
                                   "Delete a wide band parmeter."};
  // The table's value is the index into both lists, so the order of TParamTable has to stay
  // energy, frequency, wide band, like the texts.
  const auto i = static_cast<std::size_t>(FActiveTable);
  AddParameterAction->setToolTip(Adds[i]);
  DeleteParameterAction->setToolTip(Deletes[i]);
}

// Writes the panel back into the parameter of this row, by the parameter's type. Row 0 and rows
// past the end are passed over: with 4 parameters ParameterRows gives 5, so rows 1 to 4 are valid
// and use array elements 0 to 3.
void TRoomAcousticsParametersForm::LeaveFrequencyRow(int Row) {
  if (Row < 1 || Row >= FEditor->ParameterRows(TParamTable::ptFrequency)) return;
  TRoomAcouParameter& P = FEditor->Definitions().RoomAcouParameterArray[static_cast<std::size_t>(Row - 1)];
  switch (P.ParameterType) {
    case TParameterType::ptFormula:
    case TParameterType::ptG:
    case TParameterType::ptG_early:
    case TParameterType::ptG_late:
    case TParameterType::ptLj:
      // For the strength and Lj types EnterFrequencyRow makes the memo read-only, so in practice
      // this stores the formula of a ptFormula parameter, and only while the tables are expanded.
      if (!FormulaMemo->isReadOnly()) FEditor->SetFormula(TParamTable::ptFrequency, Row, FormulaMemo->text().toStdString());
      break;
    case TParameterType::ptReverberation:
    case TParameterType::ptT30: {
      // The definitions hold floats and the spin boxes doubles. Compared as doubles, 5.1 would
      // differ from the stored 5.1f and count as a change each time the row is left; as floats
      // they are equal.
      const auto Start = static_cast<float>(DecayStart->value());
      const auto Stop = static_cast<float>(DecayStop->value());
      if (P.SingleArray[0] != Start || P.SingleArray[1] != Stop) {
        P.SingleArray[0] = Start;
        P.SingleArray[1] = Stop;
        FEditor->ChangedParameters = true;
      }
      // Whether XI is displayed is a matter of presentation, so it marks the visual change and not
      // the parameter change that the decay limits mark.
      if (P.BooleanArray[0] != XICheck->isChecked()) {
        P.BooleanArray[0] = XICheck->isChecked();
        FEditor->ChangedVisual = true;
      }
      break;
    }
    default:
      break;
  }
}

// Makes this row the owner of the panel and fills the panel from the definitions. The row is
// recorded even when it is out of range; LeaveFrequencyRow then finds nothing to write.
void TRoomAcousticsParametersForm::EnterFrequencyRow(int Row) {
  FFrequencyRow = Row;
  if (Row < 1 || Row >= FEditor->ParameterRows(TParamTable::ptFrequency)) return;
  const TRoomAcouParameter& P = FEditor->Definitions().RoomAcouParameterArray[static_cast<std::size_t>(Row - 1)];
  const bool Collapsed = FEditor->Collapsed;
  switch (P.ParameterType) {
    case TParameterType::ptReverberation:
    case TParameterType::ptT30:
      TypeSpecificPages->setCurrentIndex(1);
      DecayStart->setValue(P.SingleArray[0]);
      DecayStop->setValue(P.SingleArray[1]);
      XICheck->setChecked(P.BooleanArray[0]);
      for (QWidget* W : {static_cast<QWidget*>(DecayStart), static_cast<QWidget*>(DecayStop), static_cast<QWidget*>(XICheck)})
        W->setEnabled(!Collapsed);
      TypeSpecificBox->setTitle(Q("Type specific data - for reverberation time " + P.Name));
      break;
    case TParameterType::ptSPL:
    case TParameterType::ptG:
    case TParameterType::ptG_early:
    case TParameterType::ptG_late:
    case TParameterType::ptLj:
      TypeSpecificPages->setCurrentIndex(0);
      FormulaMemo->setText(Q(P.Formula));
      FormulaMemo->setReadOnly(true);
      TypeSpecificBox->setTitle(Q("Type specific data - for " + P.Name + " (this parameter cannot be edited):"));
      break;
    case TParameterType::ptFormula:
      TypeSpecificPages->setCurrentIndex(0);
      FormulaMemo->setText(Q(P.Formula));
      // The formula of a parameter named "SPL" stays read-only even with expanded tables; other
      // formulas can be edited as soon as the tables are expanded.
      FormulaMemo->setReadOnly(Collapsed || P.Name == "SPL");
      TypeSpecificBox->setTitle(Q("Type specific data for " + P.Name + ", enter formula:"));
      break;
    default:
      TypeSpecificPages->setCurrentIndex(2);
      TypeSpecificBox->setTitle("No type specific data - predefiended parameter!");
      break;
  }
}

void TRoomAcousticsParametersForm::LeaveCrossRow(int Row) {
  if (Row < 1 || Row >= FEditor->ParameterRows(TParamTable::ptCross)) return;
  const TRoomAcouCrossParameter& P = FEditor->Definitions().RoomAcouCrossParameterArray[static_cast<std::size_t>(Row - 1)];
  // A predefined parameter has no formula of its own, and its hidden memo still holds the text of
  // another row, which must not be stored here.
  if (P.CrossParameterType == TCrossParameterType::cptFormula && !CrossFormulaMemo->isReadOnly())
    FEditor->SetFormula(TParamTable::ptCross, Row, CrossFormulaMemo->text().toStdString());
}

void TRoomAcousticsParametersForm::EnterCrossRow(int Row) {
  FCrossRow = Row;
  if (Row < 1 || Row >= FEditor->ParameterRows(TParamTable::ptCross)) {
    CrossFormulaMemo->hide();
    CrossFormulaBox->setTitle("No visible cross parameters.");
    return;
  }
  const TRoomAcouCrossParameter& P = FEditor->Definitions().RoomAcouCrossParameterArray[static_cast<std::size_t>(Row - 1)];
  if (P.CrossParameterType != TCrossParameterType::cptFormula) {
    CrossFormulaMemo->hide();
    CrossFormulaBox->setTitle("No formula - predefined parameter.");
    return;
  }
  CrossFormulaMemo->show();
  CrossFormulaMemo->setText(Q(P.Formula));
  CrossFormulaBox->setTitle(Q("Wide band parameter formula " + std::to_string(Row) + ": " + P.Name));
}

// Lends the memo itself to a dialog, not a copy, so text, colouring and read-only state stay in
// one place. The formula is laid out on opening and stripped on closing; the definitions get it
// later, when LeaveFrequencyRow or LeaveCrossRow runs.
QDialog* TRoomAcousticsParametersForm::OpenFormulaPopup(QsciScintilla* Memo, bool Modal) {
  QGroupBox* Box = Memo == FormulaMemo ? TypeSpecificBox : CrossFormulaBox;
  auto* Dialog = new QDialog(this);
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  Dialog->setWindowTitle(Box->title());
  Dialog->setWindowIcon(windowIcon());
  Dialog->resize(700, 400);
  auto* L = new QVBoxLayout(Dialog);
  QWidget* Home = Memo->parentWidget();
  // The index must be read before the memo goes into the dialog's layout, which takes it out of
  // the stack.
  const int StackIndex = Memo == FormulaMemo ? TypeSpecificPages->indexOf(Memo) : -1;
  L->addWidget(Memo);
  // The stacked panel hid the memo when it gave it away.
  Memo->show();
  std::string Error;
  Memo->setText(Q(FormatFormula(false, Memo->text().toStdString(), Error)));
  // Closing puts the text back without its layout, and the memo back in its panel.
  connect(Dialog, &QDialog::finished, this, [this, Memo, Home, StackIndex](int) {
    Memo->setText(Q(StripFormulaWhitespace(Memo->text().toStdString())));
    if (StackIndex >= 0) {
      // The memo returns to its old index, 0, or the decay and note pages would stay one place too
      // low and EnterFrequencyRow would show the wrong page. This runs in finished, before the
      // dialog is deleted; a memo still inside would be deleted with it.
      TypeSpecificPages->insertWidget(StackIndex, Memo);
      TypeSpecificPages->setCurrentWidget(Memo);
    } else if (auto* Layout = Home ? Home->layout() : nullptr) {
      Memo->setParent(Home);
      Layout->addWidget(Memo);
    }
    Memo->show();
  });
  if (Modal)
    Dialog->exec();
  else
    Dialog->show();
  return Dialog;
}

void TRoomAcousticsParametersForm::ListCommand(int Command) {
  // Panel and editor contents go to their row while it still has its old place.
  CommitEditors();
  const TParamTable Table = FActiveTable;
  const int Row = SelectedRow(Table);
  int Next = Row;
  std::string Error;
  switch (Command) {
    case 0: Next = FEditor->Add(Table, FReceptor, Row); break;
    case 1:
      Next = FEditor->Delete(Table, FReceptor, Row, Error);
      if (!Error.empty()) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
      if (!FEditor->Signal.empty()) SignalBeep(FEditor->Signal);
      // A negative result means nothing was deleted, so the table and its selection stay as they
      // are.
      if (Next < 0) return;
      break;
    case 2: Next = FEditor->MoveUp(Table, FReceptor, Row); break;
    default: Next = FEditor->MoveDown(Table, FReceptor, Row); break;
  }
  FFilling = true;
  (Table == TParamTable::ptEnergy ? FEnergyModel : Table == TParamTable::ptFrequency ? FParameterModel : FCrossModel)->Reset();
  FFilling = false;
  // The panel's contents are stored already and its row number is out of date. If row 3 moves up
  // to row 2, a kept 3 would make the next Leave write the moved parameter's formula into its
  // former neighbour, now in row 3. With 0, SelectRow enters the new row without writing.
  if (Table == TParamTable::ptFrequency) FFrequencyRow = 0;
  if (Table == TParamTable::ptCross) FCrossRow = 0;
  if (Table == TParamTable::ptEnergy) {
    EnergyGrid->setCurrentIndex(FEnergyModel->index(Next - 1, 1));
  } else {
    SelectRow(Table, Next);
  }
}

// True means the caller may go on, false that the user is to stay and correct the row now
// selected. With AskToCorrect a valid set is also saved; without it the method stops after the
// check, which is what ApplyTableView needs.
bool TRoomAcousticsParametersForm::ValidateParameters(bool AskToCorrect) {
  CommitEditors();
  const TParameterFinding F = FEditor->ValidateParameters(AskToCorrect);
  if (!F.Ok) {
    if (AskToCorrect) {
      const int Answer = ShowMessageDlg(F.Message + "\n\r" + "Correct error?" + "\n\r\n\r" + "(NO to discard changes)",
                                        TMsgDlgType::mtError, mbYesNo);
      // Any answer but Yes returns true without reaching Save, so a window being closed does close
      // and the changes are dropped.
      if (Answer != mrYes) return true;
    } else {
      ShowMessageDlg(F.Message, TMsgDlgType::mtError, mbOK);
    }
    if (F.Table == TParamTable::ptEnergy) {
      // The energy table shows one receptor at a time, so the receptor of the finding has to be
      // shown before its row can be selected.
      SetReceptor(F.Receptor);
      EnergyGrid->setCurrentIndex(FEnergyModel->index(F.Row - 1, 1));
    } else {
      SelectRow(F.Table, F.Row);
    }
    return false;
  }
  if (!AskToCorrect) return true;
  try {
    // Any answer but Yes to the question leaves without saving.
    FEditor->Save(
        RoomAssigned() && SourceList,
        [] {
          return SourceList->ConfirmOverwriteCalcAndResultFiles(CalculationAndResultKinds, 0,
                                                                "Save modifications to parameter definitions?",
                                                                TconfOvrWriteFiles::confOnAnyChange) == mrYes;
        },
        [] { SourceList->EraseTelvoFiles(SetOfTFiles{TFiles::RaysAndTransitionOrder}, 0); });
    return true;
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
}

std::string TRoomAcousticsParametersForm::ChooseFile(const QString& Title, const std::string& Folder,
                                                     const std::string& Name, bool Save, bool NameOnly) {
  // If FileDialog is set, it replaces the dialogs below and its answer is taken as it is. An empty
  // result means that nothing was chosen, also when the user cancels.
  if (FileDialog) return FileDialog(this, Title, Folder, Name, Save);
  const QString Filter = "Room Acoustic Parameter preset (.PcE) (*.TelvoZipArchive *.PcE)";
  const QString Start = Q(Folder + (Name.empty() ? "" : "/" + Name));
  if (!NameOnly)
    return (Save ? QFileDialog::getSaveFileName(this, Title, Start, Filter)
                 : QFileDialog::getOpenFileName(this, Title, Start, Filter))
        .toStdString();
  // Only a name is chosen: the dialog offers no way to another folder.
  QFileDialog Dialog(this, Title, Start, Filter);
  // The parts hidden below are child widgets of Qt's own dialog and are found by object name. A
  // native dialog has no such children, so this option must be set before the search.
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setDefaultSuffix("PcE");
  for (const char* Part : {"lookInLabel", "lookInCombo", "backButton", "forwardButton", "toParentButton",
                           "newFolderButton", "listModeButton", "detailModeButton", "sidebar"})
    if (auto* W = Dialog.findChild<QWidget*>(Part)) W->hide();
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().first().toStdString();
}

void TRoomAcousticsParametersForm::LoadFromProgramFolder(bool AnotherRoom) {
  const std::string Folder = AnotherRoom ? std::filesystem::path(RoomBaseName).parent_path().string()
                                         : GetCommonDataFolder() + RoomAcousticsParametersFolderName();
  const std::string File = ChooseFile("Select parameter set program folder!", Folder, "", false);
  // A cancelled dialog and a file of another type both end here without a message. The filter also
  // offers archives, but only the extension .PcE, in this spelling, is accepted.
  if (File.empty() || std::filesystem::path(File).extension() != ".PcE") return;
  try {
    // The file is read into a new set before ReplaceDefinitions is called, so a file that throws
    // on reading leaves the present definitions in place.
    FEditor->ReplaceDefinitions(std::make_unique<TTelvoParametersDefinitions>(TParamParserState::ppsEdit, File));
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  Refill();
}

void TRoomAcousticsParametersForm::LoadGridScales(const std::string& Folder, const QString& Title) {
  const std::string File = ChooseFile(Title, Folder, "", false);
  if (File.empty() || std::filesystem::path(File).extension() != ".PcE") return;
  try {
    // The other set lives only for this copy. Its grid scales are taken over, and the window goes
    // on editing the set and the file it had.
    const TTelvoParametersDefinitions Other(TParamParserState::ppsEdit, File);
    FEditor->CopyGridScalesFrom(Other);
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  Refill();
}

void TRoomAcousticsParametersForm::SaveToProgramFolder() {
  const std::string Folder = GetCommonDataFolder() + RoomAcousticsParametersFolderName();
  const std::string Chosen = ChooseFile(
      Q("Save parameter setup to application folder (" + RoomAcousticsParametersFolderName() + "/Telvo.PcE" +
        " will become the program default)"),
      Folder, std::filesystem::path(FEditor->ParamFileName()).filename().string(), true, true);
  if (Chosen.empty()) return;
  // Only a name is taken: the file goes into the program's parameter folder whatever folder
  // the dialog was in.
  std::string Name = std::filesystem::path(Chosen).stem().string();
  if (Name.empty()) return;
  // Folder and extension of the chosen path are dropped: "/tmp/Hall.PcE" gives the name Hall,
  // which goes into the parameter folder with the extension of the PcEnergy kind.
  const std::string Target = Folder + "/" + Name + FileExtOfKind(TFiles::PcEnergy, 0);
  FEditor->ChangedVisual = true;
  // The copy below takes the parameter file from disk, not the set in memory, so checking and
  // saving come first, and a false result ends the command without a copy.
  if (!ValidateParameters(true)) return;
  std::filesystem::create_directories(Folder);
  if (platform::FileExistsCI(FEditor->ParamFileName()) && !CopyFileReplacing(FEditor->ParamFileName(), Target))
    ShowMessageDlg("Unable to copy the parameter set to " + Target + ".", TMsgDlgType::mtError, mbOK);
}

// Closing is where the definitions are normally saved. A false result, from a finding the user
// wants to correct or from a failed save, keeps the window open. An accepted close also deletes
// the form, because of WA_DeleteOnClose.
void TRoomAcousticsParametersForm::closeEvent(QCloseEvent* Event) {
  if (!ValidateParameters(true)) {
    Event->ignore();
    return;
  }
  Event->accept();
}

bool TRoomAcousticsParametersForm::eventFilter(QObject* Watched, QEvent* Event) {
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace telvo
