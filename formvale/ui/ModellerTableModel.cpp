/*
 * Answers the views of the three tables straight from the window's extrusion model and keeps no
 * copy of the values. The data function checks the index once and passes it to the reader for the
 * table's kind, while flags and setData share one test for the columns that hold boxes. An edit
 * runs the other way: setData turns the row into a count from 1 and calls the window's handler,
 * which changes the model. Since values are read live, Refresh must follow a change in the number
 * of rows so that the view learns of it.
 */
#include "formvale/ui/ModellerTableModel.h"

#include <QBrush>
#include <QColor>
#include <QTableView>

#include "core/MessageDlg.h"
#include "formvale/PlanEditing.h"
#include "formvale/ui/TelvoModellerUnit.h"
#include "core/ui/UiHelpers.h"

namespace telvo::formvale {

namespace {

QString Fixed(double V, int Decimals) { return QString::number(V, 'f', Decimals); }
QVariant Checked(bool On) { return On ? Qt::Checked : Qt::Unchecked; }

// Text, its alignment and a colour with a contrasting text colour, by role.
QVariant Shown(int Role, const QVariant& Text, Qt::Alignment Align) {
  // Edit and display give the same text, so an editor starts from the rounded number: a stored
  // 1.23456 in a two-decimal column opens as 1.23.
  if (Role == Qt::DisplayRole || Role == Qt::EditRole) return Text;
  if (Role == Qt::TextAlignmentRole) return QVariant::fromValue(Align | Qt::AlignVCenter);
  return {};
}

QVariant Coloured(int Role, TColor Colour) {
  if (Role == Qt::BackgroundRole) return QBrush(ToQColor(Colour));
  if (Role == Qt::ForegroundRole) return QBrush(ToQColor(ContrastTextColor(Colour)));
  return {};
}

}  // namespace

TModellerTableModel::TModellerTableModel(TForm1* Form, TKind Kind) : QAbstractTableModel(Form), FForm(Form), FKind(Kind) {}

int TModellerTableModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  const TExtrusionModel& M = FForm->Model;
  switch (FKind) {
    case TKind::Surfaces: return static_cast<int>(M.Surfaces.size());
    case TKind::Layers: return static_cast<int>(M.Layers.size());
    case TKind::Points: {
      // An empty surface shows one empty row.
      const auto S = static_cast<std::size_t>(FForm->PointGridSurface - 1);
      // PointGridSurface counts from 1. With 0 the subtraction gives -1, which the cast turns into
      // a huge index that fails the size test, so having no surface also ends in the single row.
      return S < M.Surfaces.size() && !M.Surfaces[S].Points.empty() ? static_cast<int>(M.Surfaces[S].Points.size())
                                                                      : 1;
    }
  }
  return 0;
}

int TModellerTableModel::columnCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  return FKind == TKind::Surfaces ? 14 : FKind == TKind::Points ? 4 : 5;
}

// Must agree with the columns that answer the check state role in the three readers. A column
// named here gets a box instead of an editor, and setData refuses typed text for it.
bool TModellerTableModel::IsCheckColumn(int Col) const {
  switch (FKind) {
    case TKind::Surfaces: return Col == 5 || Col == 6 || Col == 13;
    case TKind::Points: return Col == 3;
    case TKind::Layers: return Col == 1 || Col == 3;
  }
  return false;
}

Qt::ItemFlags TModellerTableModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags F = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const int Col = Index.column();
  bool Editable = Col > 0;
  if (FKind == TKind::Points) {
    // Nothing to edit before the first point.
    const auto S = static_cast<std::size_t>(FForm->PointGridSurface - 1);
    Editable = Editable && S < FForm->Model.Surfaces.size() && !FForm->Model.Surfaces[S].Points.empty();
  }
  if (!Editable) return F;
  return F | (IsCheckColumn(Col) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant TModellerTableModel::data(const QModelIndex& Index, int Role) const {
  // The row is compared with the live count, since a view can still hold an index from before rows
  // were removed. SurfaceData and LayerData index their vectors without a check of their own and
  // depend on this.
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const int Row = Index.row(), Col = Index.column();
  if (IsCheckColumn(Col) && Role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
  switch (FKind) {
    case TKind::Surfaces: return SurfaceData(Row, Col, Role);
    case TKind::Points: return PointData(Row, Col, Role);
    case TKind::Layers: return LayerData(Row, Col, Role);
  }
  return {};
}

QVariant TModellerTableModel::SurfaceData(int Row, int Col, int Role) const {
  const TExtrusionModel& M = FForm->Model;
  const auto I = static_cast<std::size_t>(Row);
  const TSurface& S = M.Surfaces[I];
  const TProperties& P = S.Properties;
  // Rows take their surface's colour while there are layers.
  if ((Col == 0 || Col == 2) && !M.Layers.empty() && (Role == Qt::BackgroundRole || Role == Qt::ForegroundRole))
    return Coloured(Role, SurfaceColor(M, I));
  if (Role == Qt::CheckStateRole) {
    if (Col == 5) return Checked(P.Bottom != 0);
    if (Col == 6) return Checked(P.Top != 0);
    if (Col == 13) return Checked(P.Locked != 0);
    return {};
  }
  constexpr auto Right = Qt::AlignRight, Left = Qt::AlignLeft;
  switch (Col) {
    case 0: return Shown(Role, Row + 1, Right);
    case 1: return Shown(Role, QString::fromStdString(S.Description), Left);
    case 2: {
      const auto L = static_cast<std::size_t>(P.LayerNo);
      // LayerNo counts from 0 but is shown from 1, so layer 1 named Roof reads "2 Roof". The text
      // must match SurfaceLayerStringList exactly, as the drop-down finds its entry by it. A
      // number outside the list, a negative one included, gives an empty text.
      return Shown(Role, L < M.Layers.size() ? QString::number(P.LayerNo + 1) + " " + QString::fromStdString(M.Layers[L].Name) : QString(), Left);
    }
    case 3: return Shown(Role, Fixed(P.Extrusion, 2), Right);
    case 4: return Shown(Role, Fixed(HeightColumnValue(P, FForm->RelativeHeight), 2), Right);
    case 7: return Shown(Role, P.N1, Right);
    case 8: return Shown(Role, Fixed(P.d1, 2), Right);
    case 9: return Shown(Role, P.N2, Right);
    case 10: return Shown(Role, Fixed(P.d2, 2), Right);
    case 11: return Shown(Role, P.N3, Right);
    case 12: return Shown(Role, Fixed(P.d3, 2), Right);
    default: return {};
  }
}

QVariant TModellerTableModel::PointData(int Row, int Col, int Role) const {
  const TExtrusionModel& M = FForm->Model;
  const auto S = static_cast<std::size_t>(FForm->PointGridSurface - 1);
  const TPt2D* P = S < M.Surfaces.size() && static_cast<std::size_t>(Row) < M.Surfaces[S].Points.size()
                       ? &M.Surfaces[S].Points[static_cast<std::size_t>(Row)]
                       : nullptr;
  // P is null on the row shown when there are no points; its box appears checked and its other
  // cells stay empty.
  if (Role == Qt::CheckStateRole) return Col == 3 ? Checked(!P || P->ExtrusionSurface != 0) : QVariant();
  if (!P) return {};
  // The selected point's number is marked.
  if (Col == 0 && Role == Qt::BackgroundRole && Row == FForm->PointAdvStringGrid->currentIndex().row())
    return QBrush(Qt::red);
  switch (Col) {
    case 0: return Shown(Role, Row + 1, Qt::AlignRight);
    case 1: return Shown(Role, Fixed(P->x, 3), Qt::AlignRight);
    case 2: return Shown(Role, Fixed(P->y, 3), Qt::AlignRight);
    default: return {};
  }
}

QVariant TModellerTableModel::LayerData(int Row, int Col, int Role) const {
  const TExtrusionModel& M = FForm->Model;
  const TLayer& L = M.Layers[static_cast<std::size_t>(Row)];
  if ((Col == 0 || Col == 4) && (Role == Qt::BackgroundRole || Role == Qt::ForegroundRole))
    return Coloured(Role, L.Info.Color);
  if (Role == Qt::CheckStateRole) {
    // The box is worked out by comparison, so at most one layer shows as current.
    if (Col == 1) return Checked(Row == M.CurrentLayer);
    if (Col == 3) return Checked(L.Info.Active != 0);
    return {};
  }
  switch (Col) {
    case 0: return Shown(Role, Row + 1, Qt::AlignHCenter);
    case 2: return Shown(Role, QString::fromStdString(L.Name), Qt::AlignHCenter);
    case 4: {
      const int CI = LayerColourIndex(L.Info.Color);
      // An index of 8 or more means a colour outside the table. Its text must stay the same as the
      // last entry of ColorList, or the drop-down would not find it.
      return Shown(Role,
                   CI < 8 ? QString::fromUtf8(LayerColours[static_cast<std::size_t>(CI)].Name) : QStringLiteral("Costum"),
                   Qt::AlignHCenter);
    }
    default: return {};
  }
}

QVariant TModellerTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return QAbstractTableModel::headerData(Section, Orientation, Role);
  const auto At = [&](const auto& Texts) {
    return Section >= 0 && static_cast<std::size_t>(Section) < Texts.size()
               ? QVariant(QString::fromStdString(Texts[static_cast<std::size_t>(Section)]))
               : QVariant();
  };
  switch (FKind) {
    case TKind::Surfaces: return At(SurfaceHeadings(FForm->Model.Plane, FForm->RelativeHeight));
    case TKind::Points: return At(PointHeadings(FForm->Model.Plane));
    case TKind::Layers: return At(std::array<std::string, 5>{"Layer", "Current", "Name", "Active", "Color"});
  }
  return {};
}

bool TModellerTableModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || !(flags(Index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
  const int Row = Index.row() + 1, Col = Index.column();
  if (Role == Qt::CheckStateRole && IsCheckColumn(Col)) {
    const bool On = Value.toInt() == Qt::Checked;
    switch (FKind) {
      case TKind::Surfaces: FForm->SurfaceAdvStringGridCheckBoxClick(Row, Col, On); break;
      case TKind::Points: FForm->PointAdvStringGridCheckBoxClick(Row, Col, On); break;
      case TKind::Layers: FForm->LayerAdvStringGridCheckBoxClick(Row, Col, On); break;
    }
    // True means that the value was handed over, not that it was taken: a handler may turn it down
    // and show the old value again.
    return true;
  }
  if (Role != Qt::EditRole || IsCheckColumn(Col)) return false;
  const QString Text = Value.toString();
  switch (FKind) {
    case TKind::Surfaces: FForm->SurfaceAdvStringGridEditCellDone(Row, Col, Text); break;
    case TKind::Points: FForm->PointAdvStringGridEditCellDone(Row, Col, Text); break;
    case TKind::Layers: FForm->LayerAdvStringGridEditCellDone(Row, Col, Text); break;
  }
  return true;
}

// A reset makes views drop their current cell, so it is used only when the row count differs from
// the one last announced: going from 3 to 4 points resets, while a changed coordinate just sends
// dataChanged. Callers that want to keep the cell must read it before this call.
void TModellerTableModel::Refresh() {
  const int Rows = rowCount();
  if (Rows != FRows) {
    beginResetModel();
    FRows = Rows;
    endResetModel();
  } else if (Rows > 0) {
    emit dataChanged(index(0, 0), index(Rows - 1, columnCount() - 1));
  }
  // Sent each time, since a new plane changes the headings without changing the row count.
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

}  // namespace telvo::formvale
