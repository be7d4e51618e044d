/*
 * Presents a TMixerExpert model as an editable grid of sources with their signals, levels and
 * delays. Edits go from the delegate, the actions and the combo boxes into the model, and ShowRow
 * or FillRows then write the model's texts back, so the grid holds no data of its own. FFilling
 * marks such writes so that the change handlers ignore them. Model rows count from 1 and grid rows
 * from 0, hence the many conversions by one. Closing asks about changes and runs Build, which
 * makes the mix and tells the owner through the hooks.
 */
#include "auralisation/ui/MixerExpertForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "auralisation/AuralisationLists.h"
#include "auralisation/ui/SelectFilesForm.h"
#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/UiHelpers.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

const QColor HeaderColour(255, 187, 136);
const QColor MoneyGreen(0xC0, 0xDC, 0xC0);
const QColor Red(Qt::red);

// Picks readable text for a cell colour. The grid's green has a lightness of about 206 of 255 and
// gets black text.
QColor Contrast(const QColor& Background) {
  return Background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// The cell editors of the grid: drop-down lists of the sub path, file and channel choices, and
// the spin edit for the numbers; the time line of a signal under its file name.
class TMixerDelegate : public QStyledItemDelegate {
 public:
  TMixerDelegate(TMixerExpertForm* Form) : QStyledItemDelegate(Form), FForm(Form) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                        const QModelIndex& Index) const override {
    const int r = Index.row() + 1, c = Index.column();
    // The calibration column gets no editor, as its check box is handled by the itemChanged
    // handler.
    if (!TMixerExpert::Editable(c) || c == mcCalib) return nullptr;
    if (c == mcSubPath || c == mcFile || c == mcChannel) {
      auto* Combo = new QComboBox(Parent);
      const TMixerExpert& M = FForm->Model();
      // The file and channel lists are asked for per row at the moment editing starts, so they
      // follow the row's present state.
      const std::vector<std::string> Items = c == mcSubPath ? TMixerExpert::SubPathChoices()
                                             : c == mcFile  ? M.FileChoices(r)
                                                            : M.ChannelChoices(r);
      for (const std::string& S : Items) Combo->addItem(QString::fromStdString(S));
      return Combo;
    }
    auto* Spin = new TQzrSpinEdit(Parent);
    Spin->SetPrecision(2);
    // Delays may run to 9999 either way, the other numbers to 99.
    const double Limit = c == mcDelay ? 9999 : 99;
    Spin->SetMinValue(-Limit);
    Spin->SetMaxValue(Limit);
    Spin->SetIncrement(1);
    Spin->SetPageIncrement(5);
    Spin->SetTrackBarEnabled(false);
    return Spin;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    const QString Text = Index.data(Qt::DisplayRole).toString();
    if (auto* Combo = qobject_cast<QComboBox*>(Editor)) {
      const int At = Combo->findText(Text);
      // A text that is not among the choices gives -1, and the first entry is selected instead.
      Combo->setCurrentIndex(std::max(0, At));
    } else if (auto* Spin = qobject_cast<TQzrSpinEdit*>(Editor)) {
      // Text that is not a number, an empty cell included, becomes 0.
      Spin->SetValue(Text.toDouble());
    }
  }
  void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override {
    QString Text;
    if (auto* Combo = qobject_cast<QComboBox*>(Editor))
      Text = Combo->currentText();
    else if (auto* Spin = qobject_cast<TQzrSpinEdit*>(Editor))
      Text = QString::number(Spin->Value(), 'f', 2);
    const int r = Index.row() + 1;
    FForm->Model().SetCellText(r, Index.column(), Text.toStdString());
    // Reading the row back shows what the model made of the text, not the raw input, and also
    // updates the file colour.
    FForm->ShowRow(r);
  }
  void paint(QPainter* P, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    QStyledItemDelegate::paint(P, Option, Index);
    if (Index.column() != mcFile) return;
    const int r = Index.row() + 1;
    const TMixerExpert& M = FForm->Model();
    const double L = M.SignalSeconds(r), D = M.Row(r).Delay;
    // Nothing is drawn for a negative length, or when a negative delay puts the end of the signal
    // at or before time zero.
    if (L < 0 || L + D <= 0) return;
    // One centimetre of screen per minute, from the cell's left edge.
    const double PerMinute = FForm->logicalDpiX() / 2.54;
    const QRect R = Option.rect;
    // At 96 dpi a minute is 37.8 pixels. A signal of 90 s with a delay of 30 s is drawn from 19 to
    // 76 pixels right of the cell's edge.
    const int X1 = R.left() + static_cast<int>(std::lround(D / 60 * PerMinute));
    const int X2 = R.left() + static_cast<int>(std::lround((L + D) / 60 * PerMinute));
    P->save();
    // Long signals and negative delays reach beyond the cell, so the bar is cut off at its
    // borders. The painter is shared with other cells, hence the save and restore.
    P->setClipRect(R);
    P->setPen(Qt::black);
    P->setBrush(QColor(0xA6, 0xCA, 0xF0));
    P->drawRect(QRect(QPoint(X1, R.bottom() - 4), QPoint(X2, R.bottom())));
    // One tick per minute over the whole cell, black where it crosses the bar and muted elsewhere.
    for (int m = 0; R.left() + m * PerMinute <= R.right(); ++m) {
      const int X = R.left() + static_cast<int>(std::lround(m * PerMinute));
      P->setPen(X >= X1 && X <= X2 ? QColor(Qt::black) : FForm->palette().color(QPalette::Mid));
      P->drawLine(X, R.bottom() - 5, X, R.bottom());
    }
    P->restore();
  }

 private:
  TMixerExpertForm* FForm;
};

}  // namespace

TMixerExpertForm::TMixerExpertForm(TMixerExpertHooks Hooks, QWidget* Parent)
    : QWidget(Parent), FHooks(std::move(Hooks)) {
  setObjectName(QStringLiteral("MixerExpertForm"));
  setWindowTitle(QStringLiteral("Multi source/signal auralisation expert"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Main = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  Main->addWidget(ToolBar);
  auto* Header = new QGridLayout;
  Header->addWidget(new QLabel(QStringLiteral("Mix description"), this), 0, 0);
  DescriptionAdvEdit = new QLineEdit(this);
  DescriptionAdvEdit->setObjectName(QStringLiteral("DescriptionAdvEdit"));
  Header->addWidget(DescriptionAdvEdit, 0, 1, 1, 3);
  Header->addWidget(new QLabel(QStringLiteral("Receiver"), this), 1, 0);
  ReceiverAdvComboBox = new QComboBox(this);
  ReceiverAdvComboBox->setObjectName(QStringLiteral("ReceiverAdvComboBox"));
  Header->addWidget(ReceiverAdvComboBox, 1, 1);
  Header->addWidget(new QLabel(QStringLiteral("Receiver looking at"), this), 1, 2);
  SourceTowardsAdvComboBox = new QComboBox(this);
  SourceTowardsAdvComboBox->setObjectName(QStringLiteral("SourceTowardsAdvComboBox"));
  Header->addWidget(SourceTowardsAdvComboBox, 1, 3);
  Header->setColumnStretch(1, 1);
  Header->setColumnStretch(3, 1);
  Main->addLayout(Header);

  ConvolveAdvStringGrid = new QTableWidget(this);
  ConvolveAdvStringGrid->setObjectName(QStringLiteral("ConvolveAdvStringGrid"));
  ConvolveAdvStringGrid->setColumnCount(MixerColumnCount);
  for (int c = 0; c < MixerColumnCount; ++c) {
    auto* H = new QTableWidgetItem(QString::fromUtf8(MixerExpertHeaders[static_cast<size_t>(c)]));
    if (c >= mcSubPath && c <= mcCalib) H->setBackground(HeaderColour);
    ConvolveAdvStringGrid->setHorizontalHeaderItem(c, H);
  }
  ConvolveAdvStringGrid->verticalHeader()->hide();
  ConvolveAdvStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ConvolveAdvStringGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ConvolveAdvStringGrid->setItemDelegate(new TMixerDelegate(this));
  ConvolveAdvStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                         QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed);
  // Indexed by column, so it needs at least MixerColumnCount entries. A zero sets no width here;
  // FitColumns later gives sub path, file and description their share.
  const int Widths[] = {52, 64, 0, 0, 64, 44, 0, 72, 72, 64};
  for (int c = 0; c < MixerColumnCount; ++c)
    if (Widths[c] > 0) ConvolveAdvStringGrid->setColumnWidth(c, Widths[c]);
  // "#Source" needs more than its design width in this system's header font.
  FitColumnsToHeadings(ConvolveAdvStringGrid);
  Main->addWidget(ConvolveAdvStringGrid, 1);

  auto Add = [&](const char* Caption, const QKeySequence& Key, auto Slot) {
    auto* A = new QAction(QString::fromUtf8(Caption), this);
    A->setShortcut(Key);
    // The keys work only while the focus is inside this window, so Ctrl+C or Delete elsewhere in
    // the program is not taken over. For this the action must belong to the form itself and not
    // just to the tool bar.
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(A, &QAction::triggered, this, Slot);
    addAction(A);
    ToolBar->addAction(A);
    return A;
  };
  CopyRowAction = Add("Copy row", QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
    FModel.CopyRow(ConvolveAdvStringGrid->currentRow() + 1);
    // With the selection gone, a following paste goes only to rows selected after the copy.
    ConvolveAdvStringGrid->clearSelection();
  });
  PasteRowAction = Add("Paste row (all colunms)", QKeySequence(Qt::CTRL | Qt::Key_V), [this] {
    // The rows are collected once, so the ones redrawn are the ones pasted into. If the model
    // refuses the paste, nothing is redrawn.
    const std::vector<int> Rows = SelectedRows();
    if (FModel.PasteRow(Rows))
      for (int r : Rows) ShowRow(r);
  });
  PasteColumnAction = Add("Paste column", QKeySequence(Qt::ALT | Qt::Key_V), [this] {
    const std::vector<int> Rows = SelectedRows();
    if (FModel.PasteColumn(Rows, ConvolveAdvStringGrid->currentColumn()))
      for (int r : Rows) ShowRow(r);
  });
  SelectSignalsAction = Add("Select multiple signals", QKeySequence(Qt::CTRL | Qt::Key_O),
                            [this] { SelectMultipleSignals(); });
  PairAction = Add("Pair sources with signal files", QKeySequence(Qt::CTRL | Qt::Key_S),
                   [this] { PairSourcesWithSignalFiles(); });
  DeleteAction = Add("Delete selected settings", QKeySequence(Qt::Key_Delete), [this] {
    FModel.DeleteSettings(SelectedRows());
    // Deleting can change the number of rows, so the whole grid is refilled.
    FillRows();
  });
  ToggleCalibrationAction = Add("Toggle calibration for all signals",
                                QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
                                  FModel.ToggleCalibrationForAll(ConvolveAdvStringGrid->currentRow() + 1);
                                  FillRows();
                                });
  LinkAction = Add("Link signal files to sources (by assigning wave file name to sources description)",
                   QKeySequence(), [this] { LinkSignalFilesToSources(); });

  // Made once and reused, with the default signal folder loaded at the start.
  SelectFilesForm = new TSelectFilesForm(this);
  SelectFilesForm->SetFilter("*.wav");
  SelectFilesForm->LoadDirectory(SetupStrings.DefaultWaveSignalDir);

  // Both lists are filled before their handlers are connected, so the model is not written to
  // here. The handlers pass on the position in the list, which must therefore keep the model's
  // order.
  for (const TMixerChoice& C : FModel.Receivers)
    ReceiverAdvComboBox->addItem(QString::fromStdString(C.Text), C.Index);
  for (const TMixerChoice& C : FModel.Towards)
    SourceTowardsAdvComboBox->addItem(QString::fromStdString(C.Text), C.Index);
  connect(ReceiverAdvComboBox, &QComboBox::currentIndexChanged, this, [this](int e) {
    // SetData also moves this box. Without the check its choice would be written back into the
    // model as if the user had made it.
    if (FFilling) return;
    FModel.SetReceiverEntry(e);
    FillRows();
    ShowRowInView(ConvolveAdvStringGrid->currentRow() + 1);
  });
  connect(SourceTowardsAdvComboBox, &QComboBox::currentIndexChanged, this, [this](int e) {
    if (FFilling) return;
    FModel.SetTowardsEntry(e);
    FillRows();
    ShowRowInView(ConvolveAdvStringGrid->currentRow() + 1);
  });
  connect(ConvolveAdvStringGrid, &QTableWidget::currentCellChanged, this,
          [this](int Row, int, int Previous, int) {
            // Moving between columns of one row leaves the view as it is.
            if (!FFilling && Row != Previous) ShowRowInView(Row + 1);
          });
  connect(ConvolveAdvStringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
    // The signal comes for changes of text, colour and flags as well. Only a user's change in the
    // calibration column gets past this line.
    if (FFilling || Item->column() != mcCalib) return;
    const int r = Item->row() + 1;
    // The model can only toggle, so it is called just when the box and the model differ. A
    // repeated signal for the same state would otherwise flip it back.
    if ((Item->checkState() == Qt::Checked) != FModel.Row(r).Calib) FModel.ToggleCalibration(r);
    ShowRow(r);
  });
  connect(ConvolveAdvStringGrid->verticalHeader(), &QHeaderView::sectionClicked, this,
          [this](int Row) { ConvolveAdvStringGrid->setCurrentCell(Row, 0); });
  // textEdited reports typing but not setText, so loading a description does not mark the mix as
  // changed.
  connect(DescriptionAdvEdit, &QLineEdit::textEdited, this, [this](const QString& T) {
    FModel.Description = T.toStdString();
    FModel.Changed = true;
  });
  FillRows();
}

TMixerExpertForm::~TMixerExpertForm() = default;

// Loads one combination into the model and then the window. The boxes are set under FFilling, and
// the rows are filled after it is released, since FillRows itself leaves the flag false.
void TMixerExpertForm::SetData(int32_t CombNo) {
  FModel.SetData(CombNo);
  FFilling = true;
  DescriptionAdvEdit->setText(QString::fromStdString(FModel.Description));
  ReceiverAdvComboBox->setCurrentIndex(FModel.ReceiverEntry);
  SourceTowardsAdvComboBox->setCurrentIndex(FModel.TowardsEntry);
  FFilling = false;
  FillRows();
  if (FModel.RowCount() > 0) {
    ConvolveAdvStringGrid->setCurrentCell(0, 0);
    // Called directly because no row change is signalled when the first row was already the
    // current one.
    ShowRowInView(1);
  }
}

void TMixerExpertForm::FillRows() {
  // Shrinking the table can move the current cell, and the flag keeps that from reaching the view
  // hook.
  FFilling = true;
  ConvolveAdvStringGrid->setRowCount(FModel.RowCount());
  FFilling = false;
  for (int r = 1; r <= FModel.RowCount(); ++r) ShowRow(r);
}

void TMixerExpertForm::ShowRow(int r) {
  if (r < 1 || r > FModel.RowCount()) return;
  // The former state is restored at the end, so the method can also run inside a longer filling
  // step.
  const bool Was = FFilling;
  FFilling = true;
  for (int c = 0; c < MixerColumnCount; ++c) {
    QTableWidgetItem* Item = ConvolveAdvStringGrid->item(r - 1, c);
    // Items are made the first time a row is shown and reused later.
    if (!Item) {
      Item = new QTableWidgetItem;
      ConvolveAdvStringGrid->setItem(r - 1, c, Item);
    }
    Item->setText(QString::fromStdString(FModel.CellText(r, c)));
    Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (TMixerExpert::Editable(c) && c != mcCalib) Flags |= Qt::ItemIsEditable;
    // The calibration cell can be ticked but not edited as text, which matches the delegate giving
    // it no editor.
    if (c == mcCalib) {
      Flags |= Qt::ItemIsUserCheckable;
      Item->setCheckState(FModel.Row(r).Calib ? Qt::Checked : Qt::Unchecked);
    }
    Item->setFlags(Flags);
    const Qt::Alignment Align = (c == mcSubPath || c == mcFile || c == mcDescription)
                                    ? Qt::AlignLeft
                                : (c == mcChannel || c == mcCalib) ? Qt::AlignHCenter
                                                                   : Qt::AlignRight;
    Item->setTextAlignment(Align | Qt::AlignVCenter);
    QColor Back;
    if (c == mcSubPath) Back = MoneyGreen;
    // The file cell is green when the model finds the signal file and red when it does not.
    if (c == mcFile) Back = FModel.SignalFileExists(r) ? MoneyGreen : Red;
    // Columns without a colour of their own keep the table's default look.
    if (Back.isValid()) {
      Item->setBackground(Back);
      Item->setForeground(Contrast(Back));
    }
  }
  FFilling = Was;
}

// Hands the row's place in the room to the view hook. Rows outside the model are ignored, so
// callers may pass the 0 that comes from having no current row.
void TMixerExpertForm::ShowRowInView(int r) {
  if (r >= 1 && r <= FModel.RowCount() && FHooks.ShowInView) FHooks.ShowInView(FModel.RowInView(r));
}

// Model row numbers in ascending order, whatever order they were selected in: clicking grid row 4
// and then row 1 gives 2 and 5.
std::vector<int> TMixerExpertForm::SelectedRows() const {
  std::vector<int> Rows;
  for (const QModelIndex& I : ConvolveAdvStringGrid->selectionModel()->selectedRows())
    Rows.push_back(I.row() + 1);
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

void TMixerExpertForm::SelectMultipleSignals() {
  if (SelectFilesForm->ShowModal() != mrYes) return;
  // The grid is refilled only if the model took the signals.
  if (FModel.AssignSignals(SelectedRows(), SelectFilesForm->SelectedFiles())) FillRows();
}

void TMixerExpertForm::PairSourcesWithSignalFiles() {
  // Without a current cell the first row supplies the sub path in which the search starts. An
  // empty grid starts in the signal folder itself.
  const int r = std::max(1, ConvolveAdvStringGrid->currentRow() + 1);
  const std::string Start = SetupStrings.DefaultWaveSignalDir + "/" +
                            (FModel.RowCount() > 0 ? FModel.Row(r).SubPath : std::string());
  const std::string Title = "Select source folder for wave files to pair.";
  const std::string Folder =
      FHooks.ChooseFolder ? FHooks.ChooseFolder(Title, Start)
                          : QFileDialog::getExistingDirectory(this, QString::fromStdString(Title),
                                                              QString::fromStdString(Start))
                                .toStdString();
  // An empty name means the choice was cancelled, and the model is left as it was.
  if (Folder.empty()) return;
  FModel.PairWithFolder(Folder);
  FillRows();
}

void TMixerExpertForm::LinkSignalFilesToSources() {
  const std::string Error = FModel.LinkSignalFilesToSources();
  // An empty text means success. On an error the message is shown and the grid is not refilled.
  if (!Error.empty()) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return;
  }
  FillRows();
}

void TMixerExpertForm::BringToFront() {
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget()); Sub && Sub->mdiArea()) {
    const QSize Area = Sub->mdiArea()->viewport()->size();
    // Nearly the lower half of the area, set against its bottom right corner with a gap of one
    // pixel. An area of 1000 by 800 gives a window of 990 by 380 at 9, 419.
    const int H = static_cast<int>(std::lround(0.95 * 0.5 * Area.height()));
    const int W = static_cast<int>(std::lround(0.99 * Area.width()));
    // Updates are held so that the move and the resize appear as one step.
    Sub->setUpdatesEnabled(false);
    Sub->setGeometry(Area.width() - W - 1, Area.height() - H - 1, W, H);
    Sub->setUpdatesEnabled(true);
    // Raised, not activated: the job window that asks stays the active one.
    Sub->raise();
  } else {
    raise();
  }
}

void TMixerExpertForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FitColumns();
}

void TMixerExpertForm::FitColumns() {
  // Sub path, file and description share what the other columns leave.
  int Fixed = 6 + ConvolveAdvStringGrid->verticalScrollBar()->sizeHint().width();
  // The present widths are read, so a column the user has widened takes its space from the three
  // shared ones.
  for (int c : {mcSource, mcDelay, mcChannel, mcCalib, mcRcdLevel, mcMixLevel, mcMaxOut})
    Fixed += ConvolveAdvStringGrid->columnWidth(c);
  int Share = (ConvolveAdvStringGrid->width() - Fixed) / 3;
  // A share under 200 pixels is replaced by a fixed 133. With 1200 pixels and 450 fixed each gets
  // 250; with 900 the share would be 150, so 133 is used.
  if (Share < 200) Share = 133;
  for (int c : {mcSubPath, mcFile, mcDescription}) ConvolveAdvStringGrid->setColumnWidth(c, Share);
}

void TMixerExpertForm::closeEvent(QCloseEvent* Event) {
  // Build has already run, so a further close neither asks nor builds again.
  if (FBuilt) {
    Event->accept();
    return;
  }
  if (FModel.Changed) {
    const int Answer =
        ShowMessageDlg(FModel.CloseQuestion(), TMsgDlgType::mtConfirmation, mbYesNoCancel);
    if (Answer == mrCancel) {
      // Cancel keeps the window open with its changes.
      Event->ignore();
      return;
    }
    // No clears the flag, which makes Build skip the mix but still do its other closing steps.
    if (Answer == mrNo) FModel.Changed = false;
  }
  Build();
  Event->accept();
}

void TMixerExpertForm::Build() {
  // Set first, because the message box and the hooks below may let another close event in.
  FBuilt = true;
  if (FHooks.DrawSources) FHooks.DrawSources();
  if (FHooks.ShowInView) FHooks.ShowInView({0, 0, 0});
  // The description is stored only for a combination number within the list and while the list
  // exists.
  if (AuralisationLists && FModel.CombNo >= 1 && FModel.CombNo <= MaxCombined)
    AuralisationLists->SetCombinedDescription(FModel.CombNo, FModel.Description);
  if (FModel.Changed) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string Error = FModel.BuildMix();
    // Restored before any message is shown, so the user does not answer it under a wait cursor.
    // The owner is updated only after a build without error.
    QApplication::restoreOverrideCursor();
    if (!Error.empty())
      ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    else if (FHooks.UpdateOwner)
      FHooks.UpdateOwner();
  }
  // Every way out ends the main window's run state, also after an error.
  if (FHooks.AfterRun) FHooks.AfterRun();
}

}  // namespace telvo
