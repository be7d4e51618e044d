#pragma once
// T_3DGridBaseClass: the 3-D view on which every colour map of parameter values is drawn. It
// joins the view of a job's sources (T_3DSourcesDefinedAbstract) with the colour scaling of
// TGridMapBase, paints the scale beside the map and prints the map. Descendants supply the map
// points and draw the map itself, calling DrawScaleFreqAndPar from their Draw.

#include <QPointer>
#include <QStringList>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/ui/SelectionDialogs.h"
#include "gridmaps/GridMapBase.h"
#include "views/ui/SouRec3DWidget.h"

class QAction;
class QMenu;
class QPainter;

namespace telvo {


// The moves, turns, zooms and view-list steps of a map window's menu, in menu order.
struct TMapViewCommand {
  const char* Text;
  TViewOperation Op;
};
std::span<const TMapViewCommand> MapViewCommands();

// "Insert view first in list", "Add View to List", "Delete view from list" and "Reset view list"
// on Map, appended to Menu; AfterChange runs after a reset (the caption shows the view).
void AddMapViewListActions(QMenu* Menu, T_3D* Map, const std::function<void()>& AfterChange);

// "Select pages to print": the boxes as Checked proposes; all unchecked when cancelled.
std::vector<bool> AskPagesToPrint(QWidget* Parent, const std::vector<std::string>& Boxes,
                                  const std::vector<bool>& Checked);

// The layer window of a map window ("Select active layers", beside Owner): "Set Layers" follows
// its "Use layers" box and loses its tick when no surface is left on; the map draws the layers
// that are on.
class TMapLayerSelection {
 public:
  TMapLayerSelection(QWidget* Owner, QAction* SetLayers, T_3D* Map)
      : FOwner(Owner), FSetLayers(SetLayers), FMap(Map) {}
  // Raises the open window, else opens it and applies its rows once; a room without layers is
  // told "No layers defined!" and "Set Layers" loses its tick.
  void Open();
  void Close();
  TSelectionsAdvGridForm* Form() const { return FForm; }

 private:
  void Changed();

  QWidget* FOwner;
  QAction* FSetLayers;
  T_3D* FMap;
  QPointer<TSelectionsAdvGridForm> FForm;
};

class T_3DGridBaseClass : public T_3DSourcesDefinedAbstract, public TGridMapBase {
  Q_OBJECT

 public:
  explicit T_3DGridBaseClass(QWidget* Parent = nullptr);

  // Band 1000 Hz, the first parameter, no points, no fractile scaling; the job's receivers are
  // not drawn, its aiming points are.
  void Initiallize();

  // The colour scale with its numbers, labels and caption, right of a drawing whose middle is
  // (_MiddleOfDeviceBoxX, _MiddleOfDeviceBoxY).
  void DrawScaleFreqAndPar(QPainter& ACanvas, float _MiddleOfDeviceBoxX, float _MiddleOfDeviceBoxY);

  // Print dialog, then the choice of pages ("Select pages to print").
  void GPrint() override;

  // Which pages to print, in the order of the boxes; the window asks the user (tests set their
  // own answer).
  std::function<std::vector<bool>(const QStringList& Boxes, const std::vector<bool>& Checked)>
      SelectPages;

  int32_t MapJobNumber() const override { return FJobNumber; }

 protected:
  void MapChanged() override { Repaint(); }
};

}  // namespace telvo
