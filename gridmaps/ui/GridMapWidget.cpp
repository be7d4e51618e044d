#include "gridmaps/ui/GridMapWidget.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstddef>

#include "core/ui/SelectionDialogs.h"
#include "report/ui/ReportPrinter.h"

namespace telvo {

std::span<const TMapViewCommand> MapViewCommands() {
  static constexpr TMapViewCommand Commands[] = {
      {"Left", TViewOperation::cvMoveLeft},          {"Right", TViewOperation::cvMoveRight},
      {"Up", TViewOperation::cvMoveUp},              {"Down", TViewOperation::cvMoveDown},
      {"Rotate Left", TViewOperation::cvRotateLeft}, {"Rotate Right", TViewOperation::cvRotateRight},
      {"Rotate Up", TViewOperation::cvRotateUp},     {"Rotate Down", TViewOperation::cvRotateDown},
      {"Zoom Out", TViewOperation::cvZoomOut},       {"Zoom In", TViewOperation::cvZoomIn},
      {"Next View", TViewOperation::cvNextView},     {"Previous View", TViewOperation::cvPreviousView}};
  return Commands;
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
  const std::vector<bool> Pages =
      SelectPages ? SelectPages({"3D Grid /colour map", "Calculation info"}, {true, false}) : std::vector<bool>{true, false};
  if (!Pages.empty() && Pages[0]) PrintOn(Report);
  if (Pages.size() > 1 && Pages[1]) {
    Report->PrintSourceInfo();
    Report->PrintRoomAndTraceInfo();
    Report->PrintGridRespInfo();
  }
  SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
}

}  // namespace telvo
