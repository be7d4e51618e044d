#pragma once
// The item model behind each of the modeller's three tables: it reads the window's extrusion
// model as it stands (surfaces, the points of the shown surface, layers), and hands every typed
// value or clicked box to the window's handler for that table.

#include <QAbstractTableModel>

namespace telvo::formvale {

class TForm1;

class TModellerTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum class TKind { Surfaces, Points, Layers };
  TModellerTableModel(TForm1* Form, TKind Kind);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;

  // Shows the window's model as it now is: rows, values and headings.
  void Refresh();

 private:
  QVariant SurfaceData(int Row, int Col, int Role) const;
  QVariant PointData(int Row, int Col, int Role) const;
  QVariant LayerData(int Row, int Col, int Role) const;
  bool IsCheckColumn(int Col) const;

  TForm1* FForm;
  TKind FKind;
  int FRows = 0;
};

}  // namespace telvo::formvale
