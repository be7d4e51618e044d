/*
 * Shows one ripple tank on top of the base class's 3-D room drawing. The setters and step calls
 * pass straight to Tank, which holds the simulation state, and then repaint, so the picture
 * follows the tank without the caller asking for it. Draw builds the picture in layers: room,
 * source, balls, and last the legend with the counters, so that later layers cover earlier ones.
 */
#include "views/ui/RippleTankView.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

#include <fmt/format.h>

#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

T_3DRippleTank::T_3DRippleTank(QWidget* Parent) : T_3DSourceAbstract(Parent) {}

bool T_3DRippleTank::InitializeWaveFront(const TRippleTankLaunch& Launch, bool* PtrQuit) {
  const bool Inside = Tank.InitializeWaveFront(Launch, PtrQuit);
  Repaint();
  return Inside;
}

void T_3DRippleTank::DrawNextFront(int Threads) {
  Tank.DrawNextFront(Threads);
  Repaint();
}

void T_3DRippleTank::SetStrengthDisplay(int32_t AFreqAveraging, int32_t AFreqBand) {
  Tank.SetStrengthDisplay(AFreqAveraging, AFreqBand);
  Repaint();
}

void T_3DRippleTank::ReadColorFile(const std::string& ColorFileName) {
  Tank.ReadColorFile(ColorFileName);
  Repaint();
}

void T_3DRippleTank::SetShowAbsorption(bool Value) {
  Tank.SetShowAbsorption(Value);
  Repaint();
}

void T_3DRippleTank::SetBallScale(float Value) {
  Tank.SetBallScale(Value);
  Repaint();
}

void T_3DRippleTank::ToggleSetLowOrder() {
  Tank.ToggleSetLowOrder();
  Repaint();
}

void T_3DRippleTank::Draw(QPainter& Canvas) {
  // Taken before T_3D::Draw gets the canvas, while its brush is still the caller's. With no brush
  // set, the background colour stands in. DrawLegend fills the counter box with it.
  KeepColor = Canvas.brush().style() == Qt::NoBrush ? Canvas.background().color() : Canvas.brush().color();
  T_3D::Draw(Canvas);
  // SourceItemNo is checked against the list as it is now. Without a matching entry the source is
  // left out and the balls are still drawn.
  if (SourceList != nullptr && Tank.SourceItemNo >= 0 && Tank.SourceItemNo < SourceList->Count()) {
    TSouRecShapes Shapes;
    DrawSourceAtIndex(Tank.SourceItemNo, Shapes, false, GUIColors.Source);
    PaintShapes(Canvas, Shapes);
  }
  DrawBalls(Canvas);
  DrawLegend(Canvas);
}

void T_3DRippleTank::DrawBalls(QPainter& Canvas) {
  Canvas.save();
  // The radius is scaled separately for x and y, once for the whole front.
  const int rx = RoundDevice(Tank.DotRadius * DeviceScaleFactorX);
  const int ry = RoundDevice(Tank.DotRadius * DeviceScaleFactorY);
  // Neighbouring balls mostly share a colour: the pen and brush change only with it.
  TColor Current = clNone;
  for (const TPointAndDir& B : Tank.WaveFront) {
    if (!Tank.BallShown(B)) continue;
    const TColor C = Tank.BallColour(B);
    if (C != Current) {
      Current = C;
      const QColor Q = ColourOf(C);
      Canvas.setPen(Q);
      Canvas.setBrush(Q);
    }
    const TDevicePoint P = WorldToDevicePoint(TSPt3D(B.StartPoint));
    Canvas.drawEllipse(QPoint(P.X, P.Y), rx, ry);
  }
  Canvas.restore();
  Canvas.setPen(Qt::black);
}

void T_3DRippleTank::DrawLegend(QPainter& Canvas) {
  const int W = RoundDevice(2 * MiddleOfDeviceBoxX), H = RoundDevice(2 * MiddleOfDeviceBoxY);
  // A view 200 device units high or less gets no legend and no counters.
  if (H <= 200) return;
  Canvas.save();
  const QFontMetrics M = Canvas.fontMetrics();
  const int h = M.height(), w = M.horizontalAdvance(QStringLiteral("X"));
  // On paper the legend sits one text line higher. With H = 600 and h = 16 its top is at 580 on
  // screen and at 564 in print.
  const int Line = ToPrinter ? H - 2 * h - 4 : H - h - 4;
  Canvas.setBrush(Qt::NoBrush);
  Canvas.setPen(Qt::black);
  // Text with its top at the legend line.
  const auto Text = [&](int x, const std::string& S) {
    Canvas.drawText(x, Line + M.ascent(), QString::fromStdString(S));
    return M.horizontalAdvance(QString::fromStdString(S));
  };
  if (Tank.ShowAbsorption()) {
    const int Label = Text(w, Tank.LevelCaption());
    const int o = RoundDevice(W / 2.0);
    const TColorScaleObj& S = *Tank.ColorScaleObj;
    const double PerCm = Canvas.device()->logicalDpiY() / 2.54;
    const int Right = w + Label + o;
    // The scale runs from right to left: c = 0 is the maximum at the right end. With o = 400 and a
    // dynamic range of 40, c = 100 stands for the maximum minus 10.
    for (int c = 0; c < o; ++c) {
      const float Value = S.FMaxValue - (1.0f / static_cast<float>(o)) * S.FDynamicRange * static_cast<float>(c);
      Canvas.setPen(ColourOf(S.MapColor(Value, false)));
      // A long tick with its number comes once per six widths of an "X". With w = 8 that is c =
      // 40, 88, 136 and so on.
      const bool Long = (w + c) % (6 * w) == 0;
      const int Tick = RoundDevice(Long ? PerCm : PerCm / 2);
      Canvas.drawLine(Right - c, H, Right - c, H - Tick);
      if (Long) {
        Canvas.setPen(Qt::black);
        const QString V = QString::fromStdString(fmt::format("{:.1f}", Value));
        const int x = Right - c - RoundDevice(0.05 * PerCm);
        const int y = H - RoundDevice(PerCm / 2);
        Canvas.drawText(x - M.horizontalAdvance(V), y - M.descent(), V);
      }
    }
  } else {
    int x = w;
    for (const TLegendPiece& P : Tank.OrderLegend()) {
      Canvas.setPen(ColourOf(P.Colour));
      // Text returns the width it used, so the next piece starts where this one ends.
      x += Text(x, P.Text);
    }
  }
  Canvas.setBrush(KeepColor);
  Canvas.setPen(Qt::black);
  const int t = M.horizontalAdvance(QStringLiteral("1234567890"));
  Canvas.drawRect(QRect(QPoint(W - 2 * t - 4, H - 3 * h - 5), QPoint(W - 2, H - 2)));
  // Three baselines for three lines, so Counters() must not give more than three entries.
  const int Bottoms[3] = {H - 2 * h - 4, H - h - 4, H - 4};
  int i = 0;
  for (const auto& [Caption, Value] : Tank.Counters()) {
    const int y = Bottoms[i++] - M.descent();
    Canvas.drawText(W - 2 * t, y, QString::fromStdString(Caption));
    Canvas.drawText(W - t, y, QString::fromStdString(Value));
  }
  Canvas.restore();
}

}  // namespace telvo
