/*
 * Feeds a table view straight from the array given to SetArray and writes edits back into it,
 * keeping no copy of the cells. For an edit the delegate builds an editor to suit the column,
 * fills it from the EditRole value and hands the result to setData, which passes it on as text to
 * SetTransducerCell. Model rows count from 0, while the cell functions and CellChanged count from
 * 1. After the array is changed other than through setData, ShowTransducers has to run, or views
 * keep stale cells and row counts.
 */
#include "sources/ui/TransducerTableModel.h"

#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLocale>

#include "setup/ProgramSetup.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// A column is numeric when it has a cell range; the range itself is dropped here. createEditor
// makes the same test, so a spin box is paired with a number from EditRole.
bool IsNumeric(int Column) {
  TCellRange R;
  return TransducerCellRange(Column, R);
}

// A spin box that reads a point or a comma as the decimal separator and shows a point.
class TDecimalSpin : public QDoubleSpinBox {
 public:
  using QDoubleSpinBox::QDoubleSpinBox;

 protected:
  double valueFromText(const QString& Text) const override {
    double V = 0;
    // Text that does not parse leaves the last value in place instead of falling to 0.
    return ParseDecimal(Text.toStdString(), V) ? V : value();
  }
  QString textFromValue(double V) const override { return QString::number(V, 'f', decimals()); }
  // Invalid refuses the keystroke, so letters, even the "e" of an exponent, cannot be typed.
  // Intermediate lets unfinished text stand while typing goes on. The range is not tested here.
  QValidator::State validate(QString& Text, int&) const override {
    for (QChar C : Text)
      if (!C.isDigit() && C != '.' && C != ',' && C != '-' && C != '+' && C != ' ') return QValidator::Invalid;
    double V = 0;
    return ParseDecimal(Text.toStdString(), V) ? QValidator::Acceptable : QValidator::Intermediate;
  }
};

}  // namespace

TTransducerTableModel::TTransducerTableModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TTransducerTableModel::SetArray(TArraySourceObj* AArray) {
  // The array is not owned: it has to stay alive until SetArray is given another one or null,
  // which empties the table.
  beginResetModel();
  FArray = AArray;
  endResetModel();
}

void TTransducerTableModel::ShowTransducers() {
  // A full reset, because transducers may have been added or removed and dataChanged cannot
  // announce a new row count. Views lose their current cell and selection by it.
  beginResetModel();
  endResetModel();
}

int TTransducerTableModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() || FArray == nullptr ? 0 : static_cast<int>(FArray->ArrayTransducerArray.size());
}

int TTransducerTableModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : TransducerColumnCount;
}

QVariant TTransducerTableModel::data(const QModelIndex& Index, int Role) const {
  if (FArray == nullptr || !Index.isValid()) return {};
  const int Row = Index.row() + 1, Column = Index.column();
  switch (Role) {
    case Qt::DisplayRole:
      return Q(TransducerCellText(*FArray, Row, Column));
    case Qt::EditRole:
      if (IsNumeric(Column)) return TransducerCellValue(*FArray, Row, Column);
      return Q(TransducerCellText(*FArray, Row, Column));
    case Qt::CheckStateRole:
      if (Column == tcInvertPhase)
        return FArray->ArrayTransducerArray[static_cast<size_t>(Index.row())].InvertPhase ? Qt::Checked
                                                                                           : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      // This relies on the text columns from tcComment to tcDirectivity lying side by side in the
      // column order.
      if (Column >= tcComment && Column <= tcDirectivity) return int(Qt::AlignLeft | Qt::AlignVCenter);
      if (Column == tcInvertPhase) return int(Qt::AlignCenter);
      return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    // Both roles work out the background first, since the text colour depends on it. Light red has
    // a lightness of about (255 + 128) / 2 = 191, so its text is black.
    case Qt::ForegroundRole: {
      if (!ColoursOn) return {};
      const TCellWarning W = TransducerCellWarning(*FArray, Row, Column);
      if (W == TCellWarning::None) return {};
      QColor Back = W == TCellWarning::Table ? QColor(Qt::yellow) : UseYellow ? QColor(255, 128, 128) : QColor(Qt::red);
      if (Role == Qt::BackgroundRole) return Back;
      return Back.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    }
    default:
      return {};
  }
}

QVariant TTransducerTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal) return QString::fromLatin1(TransducerColumnHeader(Section));
  return QString::number(Section + 1);
}

Qt::ItemFlags TTransducerTableModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const int Column = Index.column();
  if (ReadOnly || Column == tcNumber || Column == tcPart) return F;
  if (Column == tcInvertPhase) return F | Qt::ItemIsUserCheckable;
  return F | Qt::ItemIsEditable;
}

bool TTransducerTableModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (FArray == nullptr || !Index.isValid() || ReadOnly) return false;
  const int Row = Index.row() + 1, Column = Index.column();
  // Every edit becomes text for SetTransducerCell. Seventeen significant digits bring a double
  // back exactly: 0.1 goes as 0.10000000000000001 and reads as the same number.
  QString Text;
  if (Role == Qt::CheckStateRole && Column == tcInvertPhase)
    Text = Value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
  else if (Role == Qt::EditRole)
    Text = Value.typeId() == QMetaType::Double ? QString::number(Value.toDouble(), 'g', 17) : Value.toString();
  else
    return false;
  if (!SetTransducerCell(*FArray, Row, Column, Text.toStdString())) return false;
  // The whole row is announced, so that cells which depend on the changed one are redrawn too.
  // This comes before CellChanged; a refused edit reaches neither.
  emit dataChanged(index(Index.row(), 0), index(Index.row(), TransducerColumnCount - 1));
  if (CellChanged) CellChanged(Row, Column);
  return true;
}

// ---- the cell editors ----

TTransducerDelegate::TTransducerDelegate(TTransducerTableModel* Model, QObject* Parent)
    : QStyledItemDelegate(Parent), FModel(Model) {}

QWidget* TTransducerDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                           const QModelIndex& Index) const {
  const int Column = Index.column();
  TArraySourceObj* A = FModel->Array();
  if (A == nullptr) return nullptr;
  if (Column == tcSubPath || Column == tcDirectivity) {
    auto* Box = new QComboBox(Parent);
    // Both lists are read when the editor opens, so that new files show at once.
    std::vector<std::string> Items;
    if (Column == tcSubPath) {
      Items = ListTransducerFolders();
    } else {
      std::string Folder = TransducerFolderPart(A->ArrayTransducerArray[static_cast<size_t>(Index.row())].SourceType);
      // Only the local copy gets forward slashes for the path; the transducer's SourceType stays
      // as stored.
      std::replace(Folder.begin(), Folder.end(), '\\', '/');
      Items = ListTransducerFiles(SetupStrings.DirectivityDirectory + "/" + Folder, Kinds);
    }
    for (const std::string& I : Items) Box->addItem(Q(I));
    return Box;
  }
  TCellRange R;
  if (TransducerCellRange(Column, R)) {
    auto* Spin = new TDecimalSpin(Parent);
    Spin->setDecimals(R.Decimals);
    Spin->setRange(R.Min, R.Max);
    Spin->setSingleStep(R.Step);
    Spin->setAlignment(Qt::AlignCenter);
    Spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return Spin;
  }
  return QStyledItemDelegate::createEditor(Parent, Option, Index);
}

void TTransducerDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  if (auto* Box = qobject_cast<QComboBox*>(Editor)) {
    const QString Now = Index.data(Qt::EditRole).toString();
    int At = Box->findText(Now, Qt::MatchFixedString);
    // A stored name that is not in the list, such as a file that is gone, is added. Without this
    // the box would be blank, and committing it would write an empty name.
    if (At < 0 && !Now.isEmpty()) {
      Box->addItem(Now);
      At = Box->count() - 1;
    }
    Box->setCurrentIndex(At);
    return;
  }
  if (auto* Spin = qobject_cast<QDoubleSpinBox*>(Editor)) {
    // setValue rounds to the column's decimals and holds the number within its range: with two
    // decimals, 2.346 becomes 2.35.
    Spin->setValue(Index.data(Qt::EditRole).toDouble());
    return;
  }
  QStyledItemDelegate::setEditorData(Editor, Index);
}

void TTransducerDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  if (auto* Box = qobject_cast<QComboBox*>(Editor)) {
    Model->setData(Index, Box->currentText(), Qt::EditRole);
    return;
  }
  if (auto* Spin = qobject_cast<QDoubleSpinBox*>(Editor)) {
    // Typed text may still be waiting to be read, so it is turned into the value first; "2,5" then
    // reaches setData as the number 2.5.
    Spin->interpretText();
    Model->setData(Index, Spin->value(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(Editor, Model, Index);
}

}  // namespace telvo
