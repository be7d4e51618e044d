#pragma once
// T_3DGridBaseClass: the 3-D view on which every colour map of parameter values is drawn. It
// joins the view of a job's sources (T_3DSourcesDefinedAbstract) with the colour scaling of
// TGridMapBase, paints the scale beside the map and prints the map. Descendants supply the map
// points and draw the map itself, calling DrawScaleFreqAndPar from their Draw.

#include <QStringList>

#include <functional>
#include <span>
#include <vector>

#include "gridmaps/GridMapBase.h"
#include "views/ui/SouRec3DWidget.h"

class QPainter;

namespace telvo {

// The moves, turns, zooms and view-list steps of a map window's menu, in menu order.
struct TMapViewCommand {
  const char* Text;
  TViewOperation Op;
};
std::span<const TMapViewCommand> MapViewCommands();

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
