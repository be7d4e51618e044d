/*
 * Paints sources and receivers over the 3-D room picture. On each Draw the base class paints the
 * room, DrawSourcesAndReceivers fills a list of shapes, and PaintShapes turns that list into
 * QPainter calls. The switches and the job number are plain state that the next Draw picks up,
 * which is why their setters end in Repaint.
 */
#include "views/ui/SouRec3DWidget.h"

#include <QPainter>

#include <string>
#include <vector>

namespace telvo {

namespace {

const QColor WindowFace(240, 240, 240);

}  // namespace

// ---- one item ------------------------------------------------------------------------------

T_3DSourceAbstract::T_3DSourceAbstract(QWidget* Parent)
    : T_3D(Parent), TSourceReceiverDrawing(static_cast<T_3DView&>(*this)) {
  // Written directly, not through SetDoDrawDescriptions, which would ask for a repaint during
  // construction.
  FDoDrawDescriptions = false;
  isModellingOptionAvailable = false;
}

void T_3DSourceAbstract::SetDoDrawDescriptions(bool Value) {
  FDoDrawDescriptions = Value;
  Repaint();
}

void T_3DSourceAbstract::PaintShapes(QPainter& Canvas, const TSouRecShapes& Shapes) {
  Canvas.save();
  // Shapes with fillBackground hide what lies behind them; on paper and in black and white that
  // takes white instead of the window grey.
  const QColor Background = BlackAndWhiteMapping || ToPrinter ? QColor(Qt::white) : WindowFace;
  const QFontMetrics M = Canvas.fontMetrics();
  QPoint Centre;
  for (const TSouRecShape& S : Shapes) {
    const QColor Pen = ColourOf(S.Pen);
    Canvas.setPen(QPen(Pen, S.PenWidth, Qt::SolidLine));
    switch (S.FillKind) {
      case TSouRecShape::fillNone: Canvas.setBrush(Qt::NoBrush); break;
      case TSouRecShape::fillColour: Canvas.setBrush(ColourOf(S.Fill)); break;
      case TSouRecShape::fillBackground: Canvas.setBrush(Background); break;
    }
    const QPointF A(S.A.X, S.A.Y);
    // Size is measured from the centre: with 4, the circle has radius 4, the square is 8 by 8 and
    // each arm of the cross is 4 long.
    const double r = S.Size;
    switch (S.Kind) {
      case TSouRecShape::skLine: Canvas.drawLine(S.A.X, S.A.Y, S.B.X, S.B.Y); break;
      case TSouRecShape::skCircle: Canvas.drawEllipse(A, r, r); break;
      case TSouRecShape::skSquare: Canvas.drawRect(QRectF(A.x() - r, A.y() - r, 2 * r, 2 * r)); break;
      case TSouRecShape::skCross:
        Canvas.drawLine(QPointF(A.x() - r, A.y()), QPointF(A.x() + r, A.y()));
        Canvas.drawLine(QPointF(A.x(), A.y() - r), QPointF(A.x(), A.y() + r));
        break;
      case TSouRecShape::skText: {
        const QString Text = QString::fromStdString(S.Text);
        // drawText wants the baseline. The first case takes A.Y as the bottom of the text, the
        // other as its top: with ascent 10, descent 3 and A.Y 50 the baselines are 47 and 60.
        if (S.TextPlace == TSouRecShape::textBottomAfterP)
          Canvas.drawText(S.A.X + M.horizontalAdvance(QStringLiteral("P")), S.A.Y - M.descent(), Text);
        else
          Canvas.drawText(S.A.X, S.A.Y + M.ascent(), Text);
        break;
      }
      case TSouRecShape::skOutline:
        // Outlines ignore PenWidth. The next shape sets its own pen, so nothing has to be put back
        // here.
        Canvas.setPen(QPen(Pen, 1));
        DrawSurfaceOutline(Canvas, S.Wall, Centre, false, Qt::SolidLine, Pen);
        break;
    }
  }
  Canvas.restore();
}

// ---- the job's sources and receivers -------------------------------------------------------

T_3DSourcesDefinedAbstract::T_3DSourcesDefinedAbstract(QWidget* Parent) : T_3DSourceAbstract(Parent) {
  FJobNumber = -1;
}

// No range check is made here; the caller keeps the number valid.
void T_3DSourcesDefinedAbstract::ChangeJobNo(int32_t JobNo) {
  FJobNumber = JobNo;
  Repaint();
}

void T_3DSourcesDefinedAbstract::ChangeFDoDrawSources(bool Value) {
  FDoDrawSources = Value;
  Repaint();
}

void T_3DSourcesDefinedAbstract::ChangeFDoDrawReceivers(bool Value) {
  FDoDrawReceivers = Value;
  Repaint();
}

void T_3DSourcesDefinedAbstract::ChangeFDoDrawTowardsPoints(bool Value) {
  FDoDrawTowardsPoints = Value;
  Repaint();
}

void T_3DSourcesDefinedAbstract::ChangeFDoDrawHintBox(bool Value) {
  FDoDrawHintBox = Value;
  Repaint();
}

void T_3DSourcesDefinedAbstract::ChangeFDoDrawInactiveReceivers(bool Value) {
  FDoDrawInactiveReceivers = Value;
  Repaint();
}

void T_3DSourcesDefinedAbstract::ChangeFDoDrawInactiveSources(bool Value) {
  FDoDrawInactiveSources = Value;
  Repaint();
}

void T_3DSourcesDefined::Draw(QPainter& Canvas) {
  T_3D::Draw(Canvas);
  // Built anew for each Draw, since the shapes are in the coordinates of the current device
  // mapping and a printer's differs from the screen's.
  TSouRecShapes Shapes;
  DrawSourcesAndReceivers(Shapes);
  PaintShapes(Canvas, Shapes);
  // The hints belong to the screen: printed and exported pictures leave them out.
  if (ToPrinter) return;
  Canvas.save();
  Canvas.setPen(Qt::blue);
  Canvas.setBrush(Qt::NoBrush);
  const QFontMetrics M = Canvas.fontMetrics();
  for (const std::string& Line : HintLines())
    Canvas.drawText(5, height() - M.height() + M.ascent(), QString::fromStdString(Line));
  Canvas.restore();
}

}  // namespace telvo
