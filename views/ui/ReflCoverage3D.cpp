/*
 * Paints reflector coverage on top of, or beneath, the room picture that T_3D draws. The two entry
 * calls, one after a calculation and one for reflectors alone, set flags that decide which layers
 * Draw paints; until one of them has run, Draw paints nothing. The model supplies reflectors,
 * marks, colour numbers and legend, and the setters only store an option and ask for a new
 * picture. Item and colour options apply to hits and polygons alike, so a cross matches the
 * reflector it belongs to.
 */
#include "views/ui/ReflCoverage3D.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

T_3DReflCoverage::T_3DReflCoverage(QWidget* Parent) : T_3DSourceAbstract(Parent) {}

// Shows what the model holds at this moment and loads nothing itself, so the caller must have
// filled or cleared the model's records first.
void T_3DReflCoverage::ShowCoverage(bool EqualNameForSameSurfaces) {
  FDoCalculations = true;
  FShowReflectors = true;
  FModel.EqualColoursForSameSurfaceName(EqualNameForSameSurfaces);
  FInitialized = true;
  Repaint();
  update();
}

// No list and an empty list differ only in FShowReflectors; both leave the model without
// reflectors, so none remain from an earlier call. Hits, source and legend stay off because
// FDoCalculations is false.
void T_3DReflCoverage::InitShowReflectors(const std::optional<std::vector<int32_t>>& Walls) {
  FDoCalculations = false;
  FShowReflectors = Walls.has_value();
  FModel.SetReflectors(Walls.value_or(std::vector<int32_t>{}));
  if (Walls) FModel.EqualColoursForSameSurfaceName(false);
  FInitialized = true;
  Repaint();
  update();
}

void T_3DReflCoverage::EqualColoursForSameSurfaceName(bool EqualName) {
  if (!FShowReflectors) return;
  FModel.EqualColoursForSameSurfaceName(EqualName);
  Repaint();
  update();
}

void T_3DReflCoverage::SetDrawRays(TDrawRays Value) {
  FDrawRays = Value;
  Repaint();
  update();
}

void T_3DReflCoverage::SetUseLayerColours(bool Value) {
  FUseLayerColours = Value;
  Repaint();
  update();
}

// Value is a reflector's position in the model's list or, with layer colours on, a layer number;
// the form passes -1 for its "All" entry.
void T_3DReflCoverage::SetItemToPaint(int32_t Value) {
  FItemToPaint = Value;
  Repaint();
  update();
}

void T_3DReflCoverage::SetPenWidth(int32_t Value) {
  FPenWidth = Value;
  Repaint();
  update();
}

// Index i is a position in the model's list, not a wall number. An index outside the list gets the
// source colour, and a reflector whose layer is not in the layer list falls back to its coverage
// colour.
QColor T_3DReflCoverage::ReflectorColour(int32_t i) const {
  if (i < 0 || i >= static_cast<int32_t>(FModel.ColourIds.size())) return ColourOf(GUIColors.Source);
  const auto k = static_cast<std::size_t>(i);
  if (FUseLayerColours && LayerList != nullptr) {
    const int32_t Layer = FModel.ReflectorLayers[k];
    if (Layer >= 0 && Layer < LayerList->Count())
      return ColourOf(LayerList->GetLayerRecord(Layer).LayerColour);
  }
  return ColourOf(GUIColors.ReflectorCoverageColours[ReflectorColourIndex(FModel.ColourIds[k])]);
}

void T_3DReflCoverage::DrawReflectors(QPainter& Canvas) {
  if (!FShowReflectors) return;
  Canvas.save();
  for (std::size_t i = 0; i < FModel.Reflectors.size(); ++i) {
    const auto I = static_cast<int32_t>(i);
    if (!FModel.SelectedForPainting(I, FItemToPaint, FUseLayerColours)) continue;
    const int32_t W = FModel.Reflectors[i];
    // Wall and corner numbers are checked against the current room, so a number it lacks is passed
    // over instead of read out of range.
    if (W < 0 || static_cast<std::size_t>(W) >= WallCornerNumbers.size()) continue;
    QPolygon Poly;
    for (const int32_t c : WallCornerNumbers[static_cast<std::size_t>(W)]) {
      if (c < 0 || static_cast<std::size_t>(c) >= Corners.size()) continue;
      const TDevicePoint D = WorldToDevicePoint(Corners[static_cast<std::size_t>(c)]);
      Poly << QPoint(D.X, D.Y);
    }
    const QColor C = ReflectorColour(I);
    Canvas.setPen(QPen(C, 1));
    Canvas.setBrush(C);
    Canvas.drawPolygon(Poly);
  }
  Canvas.restore();
}

void T_3DReflCoverage::DrawHits(QPainter& Canvas) {
  if (FModel.Records.empty()) return;
  Canvas.save();
  // Each arm is 0.05 cm per unit of pen width, worked out per axis: width 2 at 40 pixels per cm
  // gives lround(2 * 0.05 * 40) = 4 pixels to either side of the point.
  const int ArmX = static_cast<int>(std::lround(FPenWidth * 0.05 * OneCMInPixelsX));
  const int ArmY = static_cast<int>(std::lround(FPenWidth * 0.05 * OneCMInPixelsY));
  QPoint Last;
  for (const TCoverageMark& M : FModel.Marks(FDrawRays, FItemToPaint, FUseLayerColours)) {
    const TDevicePoint D = WorldToDevicePoint(M.Pt);
    const QPoint P(D.X, D.Y);
    Canvas.setPen(QPen(ReflectorColour(M.Reflector), FPenWidth));
    if (M.Cross) {
      Canvas.drawLine(P.x() - ArmX, P.y(), P.x() + ArmX, P.y());
      Canvas.drawLine(P.x(), P.y() - ArmY, P.x(), P.y() + ArmY);
    }
    if (M.LineFromLast) Canvas.drawLine(Last, P);
    // Every mark becomes the start of a possible next line, even one without a cross, so a ray
    // path can bend at points that are not marked as hits.
    Last = P;
  }
  Canvas.restore();
}

void T_3DReflCoverage::DrawSource(QPainter& Canvas) {
  // The source list can have become shorter since the model took its source number, hence the
  // check on each drawing.
  if (SourceList == nullptr || FModel.SourceNo < 0 || FModel.SourceNo >= SourceList->Count()) return;
  TSouRecShapes Shapes;
  DrawSourceAtIndex(FModel.SourceNo, Shapes, false, GUIColors.Source);
  PaintShapes(Canvas, Shapes);
}

void T_3DReflCoverage::DrawLegend(QPainter& Canvas) {
  Canvas.save();
  const QFontMetrics M = Canvas.fontMetrics();
  const int h = M.height();
  const int Right = static_cast<int>(2 * MiddleOfDeviceBoxX) - OneCMInPixelsX / 2 -
                    M.horizontalAdvance(QLatin1Char('8'));
  // The text box is centred on this height: with h = 20 it spans 4 to 24 pixels in projection and
  // 40 to 60 otherwise.
  const int Centre = static_cast<int>(std::lround(CurrViewParams.Projection ? h * 0.7 : h * 2.5));
  const QString Text = QString::fromStdString(FModel.Legend());
  Canvas.setPen(ColourOf(GUIColors.Source));
  Canvas.drawText(QRect(0, Centre - h / 2, Right, h), Qt::AlignRight | Qt::AlignVCenter, Text);
  Canvas.restore();
}

// Later layers cover earlier ones. Reflector polygons therefore lie over the hits, the room goes
// below or above both depending on FDrawGeometryFirst, and the source and legend come last so that
// nothing hides them.
void T_3DReflCoverage::Draw(QPainter& Canvas) {
  if (!FInitialized) return;
  if (FDrawGeometryFirst) T_3D::Draw(Canvas);
  if (FDoCalculations) DrawHits(Canvas);
  DrawReflectors(Canvas);
  if (!FDrawGeometryFirst) T_3D::Draw(Canvas);
  if (FDoCalculations) {
    DrawSource(Canvas);
    DrawLegend(Canvas);
  }
}

}  // namespace telvo
