/*
 * Supplies what the colour map windows share: the menu's view commands, the page choice for
 * printing, the coupling of the layer window to the map, and a base view that paints the colour
 * scale and prints. The layer window reports each change through a callback, which sets the menu
 * tick and repaints the map together. For the scale, font sizes are measured here, a layout is
 * computed from them elsewhere, and only the painting is done here. Printing runs from the dialog
 * through the page choice to the report, then returns the view to screen measures.
 */
#include "gridmaps/ui/GridMapWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include <cstddef>

#include "core/MessageDlg.h"
#include "core/ui/SelectionDialogs.h"
#include "report/ui/ReportPrinter.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "views/ui/RoomGeometryWindow.h"

namespace telvo {

std::span<const TMapViewCommand> MapViewCommands() {
  // Static storage keeps the returned span valid after the function ends.
  static constexpr TMapViewCommand Commands[] = {
      {"Left", TViewOperation::cvMoveLeft},          {"Right", TViewOperation::cvMoveRight},
      {"Up", TViewOperation::cvMoveUp},              {"Down", TViewOperation::cvMoveDown},
      {"Rotate Left", TViewOperation::cvRotateLeft}, {"Rotate Right", TViewOperation::cvRotateRight},
      {"Rotate Up", TViewOperation::cvRotateUp},     {"Rotate Down", TViewOperation::cvRotateDown},
      {"Zoom Out", TViewOperation::cvZoomOut},       {"Zoom In", TViewOperation::cvZoomIn},
      {"Next View", TViewOperation::cvNextView},     {"Previous View", TViewOperation::cvPreviousView}};
  return Commands;
}

// The menu owns the four actions, but Map is captured as a bare pointer and must stay valid for as
// long as they can be triggered.
void AddMapViewListActions(QMenu* Menu, T_3D* Map, const std::function<void()>& AfterChange) {
  const auto Item = [Menu](const char* Text, const char* Name) {
    QAction* A = Menu->addAction(QString::fromUtf8(Text));
    A->setObjectName(QString::fromUtf8(Name));
    return A;
  };
  QAction* First = Item("Insert view first in list", "InsertViewFirst");
  QAction* Add = Item("Add View to List", "AddViewToList");
  QAction* Delete = Item("Delete view from list", "DeleteViewFromList");
  QAction* Reset = Item("Reset view list", "ResetViewList");
  ConnectViewListActions(Menu, [Map] { return Map; }, First, Add, Delete, Reset, AfterChange);
}

std::vector<bool> AskPagesToPrint(QWidget* Parent, const std::vector<std::string>& Boxes,
                                  const std::vector<bool>& Checked) {
  QStringList Captions;
  for (const std::string& B : Boxes) Captions << QString::fromStdString(B);
  std::vector<bool> Result = Checked;
  // Cancelling gives one false per box, not the proposed ticks, so a caller prints nothing without
  // testing for a cancel.
  if (!AskSelections(Parent, "Select pages to print", 300, Captions, Result)) Result.assign(Boxes.size(), false);
  return Result;
}

void TMapLayerSelection::Open() {
  if (FForm) {
    FForm->raise();
    FForm->activateWindow();
    return;
  }
  if (LayerList == nullptr || LayerList->Count() == 0) {
    FSetLayers->setChecked(false);
    FMap->SetUseLayersAndRepaint(false);
    ShowMessageDlg("No layers defined!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // If the callback runs while the window is still being opened, FForm is unset and Changed
  // returns at once. The call below therefore applies the initial rows once the pointer is stored.
  FForm = OpenLayerWindow(FOwner, [this] { Changed(); });
  Changed();
}

void TMapLayerSelection::Close() {
  if (FForm) FForm->close();
}

void TMapLayerSelection::Changed() {
  if (!FForm) return;
  bool On = FForm->UseSelectionsCheckBox->isChecked();
  // With no surface left on the map would show nothing: layers go off.
  if (On && (LayerList == nullptr || !ApplyLayerSelection(*FForm))) On = false;
  FSetLayers->setChecked(On);
  FMap->SetUseLayersAndRepaint(On);
}

T_3DGridBaseClass::T_3DGridBaseClass(QWidget* Parent) : T_3DSourcesDefinedAbstract(Parent) {
  ZoomedScale = false;
  SelectPages = [this](const QStringList& Boxes, const std::vector<bool>& Checked) {
    std::vector<bool> Result = Checked;
    if (!AskSelections(this, "Select pages to print", 300, Boxes, Result))
      Result.assign(static_cast<std::size_t>(Boxes.size()), false);
    return Result;
  };
}

void T_3DGridBaseClass::Initiallize() {
  TGridMapBase::Initiallize();
  ChangeFDoDrawReceivers(false);
  ChangeFDoDrawTowardsPoints(true);
}

void T_3DGridBaseClass::DrawScaleFreqAndPar(QPainter& ACanvas, float _MiddleOfDeviceBoxX,
                                            float _MiddleOfDeviceBoxY) {
  // Measuring with the canvas's own font makes the layout fit a printer as well as the screen.
  const QFontMetrics Fm(ACanvas.font());
  TScaleMetrics M;
  M.TextHeight = Fm.boundingRect("8").height();
  M.Width8 = Fm.horizontalAdvance("8");
  M.Width0 = Fm.horizontalAdvance("0");
  M.WidthDot = Fm.horizontalAdvance(".");
  M.OneCMInPixelsX = OneCMInPixelsX;
  M.Projection = GetProjection();
  M.BlackAndWhite = BlackAndWhiteMapping;
  const TScaleLayout Layout = LayoutScale(_MiddleOfDeviceBoxX, _MiddleOfDeviceBoxY, M);
  ACanvas.save();
  // X2 and Y2 lie just outside the block, while a QRect built from two points includes both
  // corners. X1 = 10 and X2 = 20 thus fill columns 10 to 19, and adjoining blocks do not overlap.
  for (const TScaleBlock& B : Layout.Blocks)
    ACanvas.fillRect(QRect(QPoint(B.X1, B.Y1), QPoint(B.X2 - 1, B.Y2 - 1)), ColourOf(B.Color));
  ACanvas.setPen(Qt::black);
  ACanvas.setBrush(Qt::NoBrush);
  for (const TScaleText& T : Layout.Texts) {
    const QString S = QString::fromStdString(T.Text);
    const int W = Fm.horizontalAdvance(S);
    ACanvas.drawText(QRect(T.XRight - W, T.Top, W, Fm.height()), Qt::AlignRight | Qt::AlignTop, S);
  }
  ACanvas.restore();
}

void T_3DGridBaseClass::GPrint() {
  TReportPrinter Report(this, MapJobNumber(), true);
  if (!Report.PrintIt()) return;
  // Without a SelectPages function only the map page is printed. The size tests below also accept
  // an answer shorter than two entries.
  const std::vector<bool> Pages =
      SelectPages ? SelectPages({"3D Grid /colour map", "Calculation info"}, {true, false}) : std::vector<bool>{true, false};
  if (!Pages.empty() && Pages[0]) PrintOn(Report);
  if (Pages.size() > 1 && Pages[1]) {
    Report->PrintSourceInfo();
    Report->PrintRoomAndTraceInfo();
    Report->PrintGridRespInfo();
  }
  // Sets the scaling back to the window's size and resolution, so that later drawing and mouse
  // positions are in screen pixels again.
  SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
}

}  // namespace telvo
