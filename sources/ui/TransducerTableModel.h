#pragma once
// The transducer table of the array source editor: a model over the working copy's transducers
// (22 columns, one row per transducer) and the cell editors: drop-down lists of directivity
// folders and files, decimal spin boxes that take a point or a comma, a check box for the
// polarity. The rules of every cell live in sources/ArrayTransducerTable.h.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>

#include "sources/ArrayTransducerTable.h"

namespace telvo {

class TTransducerTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TTransducerTableModel(QObject* Parent = nullptr);

  void SetArray(TArraySourceObj* AArray);
  TArraySourceObj* Array() const { return FArray; }
  // Refills every row from the transducers (ShowTransducers).
  void ShowTransducers();
  // Warning colours apply once the editor's data are set.
  bool ColoursOn = false;
  bool UseYellow = true;
  // Called after a cell changed a transducer, with its row (from 1) and column.
  std::function<void(int Row, int Column)> CellChanged;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  bool ReadOnly = false;

 private:
  TArraySourceObj* FArray = nullptr;
};

class TTransducerDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TTransducerDelegate(TTransducerTableModel* Model, QObject* Parent);
  // The file-kind toggles of the file list.
  TTransducerFileKinds Kinds;

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

 private:
  TTransducerTableModel* FModel;
};

}  // namespace telvo
