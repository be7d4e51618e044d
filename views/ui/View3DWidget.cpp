/*
 * Shows the room as a wire-frame and turns mouse and key input into view changes, corner capture
 * on the text clipboard and distance measuring. Draw paints the scene into BitMapFullScreen; each
 * paint event copies that bitmap and lets DrawOverlay add marks, ruler and read-outs to the copy.
 * A change to the scene therefore calls Repaint, which marks the bitmap stale, while a change to
 * the overlay needs only update. Draw projects the corners into FDevice before the painting steps
 * that index it. Printing, export and snapshots reuse Draw with other device settings and then
 * return to those of the widget.
 */
#include "views/ui/View3DWidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "calc/InteriorExterior.h"
#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/GraphicsExport.h"
#include "geometry/EdgeList.h"
#include "platform/FileResolver.h"
#include "report/ui/ReportPrinter.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "views/CornerCapture.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

const QColor BtnFace(240, 240, 240);

// The clipboard itself holds the captured list between clicks: a click reads it back, edits it and
// writes it again, so text copied elsewhere in the meantime is what the next click edits.
std::string ClipboardText() { return QApplication::clipboard()->text().toStdString(); }
void SetClipboardText(const std::string& S) { QApplication::clipboard()->setText(Q(S)); }

// The fallback of 1024 by 768 keeps the sizes handed to DragTo above zero when Qt reports no
// primary screen.
int ScreenWidth() {
  const QScreen* S = QGuiApplication::primaryScreen();
  return S ? S->geometry().width() : 1024;
}
int ScreenHeight() {
  const QScreen* S = QGuiApplication::primaryScreen();
  return S ? S->geometry().height() : 768;
}

}  // namespace

// Merges modifiers and held buttons into one bit set, so a Ctrl+left press becomes ssCtrl |
// ssLeft. Code that compares modifiers exactly has to mask the button bits out first, as MouseDown
// does.
TShiftState ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B) {
  TShiftState S = 0;
  if (M & Qt::ShiftModifier) S |= ssShift;
  if (M & Qt::AltModifier) S |= ssAlt;
  if (M & Qt::ControlModifier) S |= ssCtrl;
  if (B & Qt::LeftButton) S |= ssLeft;
  if (B & Qt::RightButton) S |= ssRight;
  if (B & Qt::MiddleButton) S |= ssMiddle;
  return S;
}

std::span<const TViewMenuItem> ViewMoveMenuItems() {
  // Static, because the returned span only points at the array and must stay valid after the call.
  static const TViewMenuItem Items[] = {
      {"LeftMenu", "Left", QKeySequence(Qt::ALT | Qt::Key_Left), TViewOperation::cvMoveLeft},
      {"right", "Right", QKeySequence(Qt::ALT | Qt::Key_Right), TViewOperation::cvMoveRight},
      {"Up", "Up", QKeySequence(Qt::ALT | Qt::Key_Up), TViewOperation::cvMoveUp},
      {"Down", "Down", QKeySequence(Qt::ALT | Qt::Key_Down), TViewOperation::cvMoveDown},
      {"RotateLeft", "Rotate Left", QKeySequence(Qt::CTRL | Qt::Key_Left), TViewOperation::cvRotateLeft},
      {"RotateRight", "Rotate Right", QKeySequence(Qt::CTRL | Qt::Key_Right), TViewOperation::cvRotateRight},
      {"RotateUp", "Rotate Up", QKeySequence(Qt::CTRL | Qt::Key_Up), TViewOperation::cvRotateUp},
      {"RotateDown", "Rotate Down", QKeySequence(Qt::CTRL | Qt::Key_Down), TViewOperation::cvRotateDown},
  };
  return Items;
}

QColor ColourOf(TColor Colour) {
  if (Colour == clNone) return QColor(Qt::transparent);
  // A system colour is the desktop's colour of its kind, as the set-up's colour buttons show it.
  return ToQColor(Colour);
}

T_3D::T_3D(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("View3D"));
  // Qt no longer clears the background before a paint event, which avoids flicker but obliges
  // paintEvent to cover the whole widget; the frame it draws has the widget's size.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events come only while a button is held, and the closest-corner
  // read-out and the ruler need them at other times too.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumSize(100, 80);
  QFont F = font();
  F.setPointSize(10);
  setFont(F);
}

T_3D::~T_3D() = default;

// Not the same as QWidget::repaint, which paints at once. This one marks the bitmap stale and
// queues a paint event, so several calls in a row cost one rendering.
void T_3D::Repaint() {
  FDirty = true;
  update();
}

// ---- switches ------------------------------------------------------------------------------

void T_3D::SetXYZ(bool Value) {
  FXYZ = Value;
  Repaint();
}

void T_3D::SetShowCoords(bool Value) {
  if (Value == FShowCoords) return;
  T_3DView::SetShowCoords(Value);
  setCursor(Value ? Qt::CrossCursor : Qt::PointingHandCursor);
  Repaint();
}

void T_3D::SetUseLayersAndRepaint(bool Value) {
  SetUseLayers(Value);
  Repaint();
}

void T_3D::ShowInteriorExteriorModeAndRepaint(bool Interior, bool Exterior) {
  ShowInteriorExteriorMode(Interior, Exterior);
  Repaint();
}

void T_3D::SetHighLightUniqueEdges(bool Value) {
  FHighlightUniqueEdges = Value;
  if (Value) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The error is caught here so that the restore below still runs: override cursors are stacked,
    // and a missed restore would leave the wait cursor on for the whole program. The flag stays
    // set even when the list could not be built.
    try {
      BuildUniqueEdgeList();
    } catch (const std::exception& E) {
      SendTextToMainForm(E.what());
    }
    QApplication::restoreOverrideCursor();
  }
  Repaint();
}

void T_3D::SetClusterBorder(bool Value) {
  if (Value == FClusterBorder) return;
  FClusterBorder = Value;
  // Forgotten here and looked up again by DrawHighlights for the surface highlighted at that time.
  NumberOfHighLightedCluster = -1;
  Repaint();
}

void T_3D::SetDebugEdges(bool Value) {
  if (Value == FDebugEdges) return;
  FDebugEdges = Value;
  Repaint();
}

void T_3D::SetDrawGeometryFirst(bool Value) {
  if (Value == FDrawGeometryFirst) return;
  FDrawGeometryFirst = Value;
  Repaint();
}

void T_3D::SetCursorPosition(const TSPt3D& P) {
  const TDevicePoint D = WorldToDevicePoint(P);
  QCursor::setPos(mapToGlobal(QPoint(D.X, D.Y)));
}

void T_3D::ChangeViewHere(TViewOperation Operation) {
  // For commands that carry no mouse position of their own: the operation is applied at the point
  // under the cursor, converted from screen to widget coordinates.
  const QPoint P = mapFromGlobal(QCursor::pos());
  ChangeView(Operation, P.x(), P.y());
  Repaint();
}

// ---- highlights ----------------------------------------------------------------------------

void T_3D::HighLightedSurface1(int32_t NewSurfaceNumber) {
  // A new first surface also drops the point anchor, which DrawAnchor would otherwise go on
  // painting. A new second surface leaves it alone.
  BluePointNo = -1;
  // Corner numbers go off when the highlight leaves an earlier surface. If no surface was
  // highlighted before, numbers asked for through HighLightASurfacePoints1 stay on.
  if (NumberOfHighLightedSurface1 != -1 && NumberOfHighLightedNumbersSurface1 != -1)
    NumberOfHighLightedNumbersSurface1 = -1;
  NumberOfHighLightedSurface1 = NewSurfaceNumber;
  Repaint();
}

void T_3D::HighLightedSurface2(int32_t NewSurfaceNumber) {
  if (NumberOfHighLightedSurface2 != -1 && NumberOfHighLightedNumbersSurface2 != -1)
    NumberOfHighLightedNumbersSurface2 = -1;
  NumberOfHighLightedSurface2 = NewSurfaceNumber;
  Repaint();
}

void T_3D::HighLightASurfacePoints1(int32_t Index) {
  NumberOfHighLightedNumbersSurface1 = Index;
  Repaint();
}

void T_3D::HighLightASurfacePoints2(int32_t Index) {
  NumberOfHighLightedNumbersSurface2 = Index;
  Repaint();
}

void T_3D::ChangeBluePoint(int32_t SurfaceNo, int32_t PointNoInSurface) {
  // Turns a position within a surface into a corner index: for a surface with corners 7, 8, 12,
  // position 2 gives 12. With a surface or position out of range the anchor stays off.
  BluePointNo = -1;
  if (PointNoInSurface >= 0 && SurfaceNo >= 0 &&
      static_cast<std::size_t>(SurfaceNo) < WallCornerNumbers.size()) {
    const TWallCornerNumbers& W = WallCornerNumbers[static_cast<std::size_t>(SurfaceNo)];
    if (static_cast<std::size_t>(PointNoInSurface) < W.size())
      BluePointNo = W[static_cast<std::size_t>(PointNoInSurface)];
  }
  update();  // the anchor is an overlay
}

// ---- drawing -------------------------------------------------------------------------------

void T_3D::ProjectCorners() {
  // FDevice keeps the same indices as Corners, so a corner number serves for both. It holds for
  // one set of view and device settings only, which is why Draw fills it anew each time.
  FDevice.resize(Corners.size());
  for (std::size_t i = 0; i < Corners.size(); ++i) {
    const TDevicePoint D = WorldToDevicePoint(Corners[i]);
    FDevice[i] = QPoint(D.X, D.Y);
  }
}

// Draws one surface as a closed polygon from FDevice and hands back the mean of its projected
// corners in Centre, or the point (0, 0) when there is nothing to draw. The pen keeps its width
// and takes the given colour and style.
void T_3D::DrawSurfaceOutline(QPainter& Canvas, int32_t Surface, QPoint& Centre, bool MarkCorners,
                              Qt::PenStyle PenStyle, const QColor& Colour) {
  Centre = QPoint();
  if (Surface < 0 || static_cast<std::size_t>(Surface) >= WallCornerNumbers.size()) return;
  const TWallCornerNumbers& W = WallCornerNumbers[static_cast<std::size_t>(Surface)];
  if (W.empty()) return;
  const QPen Old = Canvas.pen();
  Canvas.setPen(QPen(Colour, Old.widthF(), PenStyle));
  Canvas.setBrush(Qt::NoBrush);
  QPolygon Poly;
  Poly.reserve(static_cast<int>(W.size()));
  int64_t Sx = 0, Sy = 0;
  for (const int32_t c : W) {
    // A corner number without a projected point is left out, so the polygon closes over the gap.
    // The mean below divides by the points really used, not by W.size().
    if (c < 0 || static_cast<std::size_t>(c) >= FDevice.size()) continue;
    Poly << FDevice[static_cast<std::size_t>(c)];
    Sx += FDevice[static_cast<std::size_t>(c)].x();
    Sy += FDevice[static_cast<std::size_t>(c)].y();
  }
  if (Poly.isEmpty()) return;
  Canvas.drawPolygon(Poly);
  Centre = QPoint(static_cast<int>(Sx / Poly.size()), static_cast<int>(Sy / Poly.size()));
  if (MarkCorners) {
    // Drawn twice, the marks are gone again.
    const auto Mode = Canvas.compositionMode();
    // Raster operations are meant for pixel images, so on a printer or an export canvas the marks
    // are painted in the ordinary mode.
    if (Canvas.device()->devType() == QInternal::Image)
      Canvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    Canvas.setBrush(BtnFace);
    for (const QPoint& P : Poly) Canvas.drawEllipse(P, 5, 5);
    Canvas.setCompositionMode(Mode);
    Canvas.setBrush(Qt::NoBrush);
  }
  Canvas.setPen(Old);
}

void T_3D::DrawAxes(QPainter& Canvas) {
  const double s = Scale();
  // Dividing by the scale keeps the axes at about 90 pixels whatever the zoom, but not longer than
  // half the room diagonal: scale 30 gives 3, which a diagonal of 4 cuts to 2.
  double L = 90 / s;
  L = std::min(L, RoomDiagonalLength / 2.0);
  // Written as a negation so that it catches not-a-number as well as zero, for example when the
  // room diagonal is 0.
  if (!(L > 0)) L = 1;
  // The axes start at the absolute zero point, which must first be converted to the stored
  // coordinates that the projection expects.
  const TSPt3D O = AbsoluteToStored(TPt3D(0, 0, 0));
  const auto Dev = [&](double x, double y, double z) {
    const TDevicePoint D = WorldToDevicePoint(TSPt3D(static_cast<float>(O.x + x),
                                                     static_cast<float>(O.y + y),
                                                     static_cast<float>(O.z + z)));
    return QPoint(D.X, D.Y);
  };
  Canvas.save();
  Canvas.setPen(QPen(Qt::blue, 2));
  QFont F = Canvas.font();
  F.setBold(true);
  F.setItalic(true);
  Canvas.setFont(F);
  const QPoint Origin = Dev(0, 0, 0);
  Canvas.drawText(Origin, QStringLiteral("O"));
  F.setBold(false);
  F.setItalic(false);
  Canvas.setFont(F);
  const int Az = CurrViewParams.ViewAzimuth, El = CurrViewParams.ViewElevation;
  const bool Persp = CurrViewParams.Projection;
  const int TextH = Canvas.fontMetrics().height();
  // In parallel projection an axis can point along the line of sight and shrink to a dot, with its
  // letter on top of the O. The tests leave axes out at certain right angles, such as Y at azimuth
  // 90 or -90 with elevation 0; perspective shows all three.
  if (Persp || (Az != 0 && Az != 180 && Az != -180)) {
    const QPoint X = Dev(L, 0, 0);
    Canvas.drawLine(Origin, X);
    Canvas.drawText(X, QStringLiteral("X"));
  }
  if (Persp || !((Az == 90 || Az == -90) && El == 0)) {
    const QPoint Y = Dev(0, L, 0);
    Canvas.drawLine(Origin, Y);
    Canvas.drawText(Y, QStringLiteral("Y"));
  }
  if (Persp || (El != 90 && El != -90)) {
    const QPoint Z = Dev(0, 0, L);
    Canvas.drawLine(Origin, Z);
    Canvas.drawText(Z - QPoint(0, TextH), QStringLiteral("Z"));
  }
  Canvas.restore();
}

// One of three colourings applies, in this order of precedence: layer colours, interior and
// exterior colours, or plain black. The depth cue affects only outlines coloured through Black, so
// layer colours and the interior colour are not faded.
void T_3D::DrawSurfaces(QPainter& Canvas) {
  const int32_t n = static_cast<int32_t>(WallCornerNumbers.size());
  const bool Flags = SurfaceHighlightsOn && !InteriorExteriorFlags.empty();
  // The depth cue: black outlines fade towards grey with the depth of their centre.
  float DepthMin = 0, DepthSpan = 0;
  std::vector<float> Depth;
  if (DepthCue && !BlackAndWhiteMapping) {
    Depth.resize(static_cast<std::size_t>(n), 0);
    float Lo = 1e30f, Hi = -1e30f;
    // All surfaces count towards the depth range, including those not drawn, so hiding some does
    // not change the grey of the others.
    for (int32_t w = 0; w < n; ++w) {
      TSPt3D C;
      GetWallCentreS(w, C);
      Depth[static_cast<std::size_t>(w)] = WorldToViewPoint(C).x;
      Lo = std::min(Lo, Depth[static_cast<std::size_t>(w)]);
      Hi = std::max(Hi, Depth[static_cast<std::size_t>(w)]);
    }
    DepthMin = Lo;
    DepthSpan = Hi - Lo;
  }
  const auto Black = [&](int32_t w) {
    // A span of 0, as with a single surface, would mean a division by zero below.
    if (Depth.empty() || DepthSpan <= 0) return QColor(Qt::black);
    // Runs from black at the smallest depth to grey 150 at the largest: with depths from 2 to 6 a
    // centre at 5 gets 150 * 3 / 4, cut to 112.
    const int g = static_cast<int>(150 * (Depth[static_cast<std::size_t>(w)] - DepthMin) / DepthSpan);
    return QColor(g, g, g);
  };
  QPoint Centre;
  const auto Wall = [&](int32_t w, const QColor& Colour) {
    DrawSurfaceOutline(Canvas, w, Centre, false, SurfaceIsDotted(w) ? Qt::DotLine : Qt::SolidLine,
                       Colour);
  };
  if (FUseLayers) {
    for (int32_t w = 0; w < n; ++w)
      if (SurfaceIsShown(w)) Wall(w, ColourOf(GetSurfaceColour(w)));
  } else if (Flags) {
    // Interior surfaces come first, so on an edge shared with an exterior surface the exterior
    // outline ends up on top.
    if (ShowInterior)
      for (int32_t w = 0; w < n; ++w)
        if (SurfaceIsInterior(w)) Wall(w, ColourOf(GUIColors.InteriorSurface));
    if (ShowExterior)
      for (int32_t w = 0; w < n; ++w)
        if (!SurfaceIsInterior(w)) Wall(w, Black(w));
  } else {
    for (int32_t w = 0; w < n; ++w) Wall(w, Black(w));
  }
}

void T_3D::DrawHighlights(QPainter& Canvas) {
  QPoint Centre;
  const auto Style = [&](int32_t w) { return SurfaceIsDotted(w) ? Qt::DotLine : Qt::SolidLine; };
  (void)Style;
  if (NumberOfHighLightedSurface1 >= 0)
    DrawSurfaceOutline(Canvas, NumberOfHighLightedSurface1, Centre, true, Qt::SolidLine,
                       ColourOf(GUIColors.FirstSelectedSurface));
  // Painted after the first surface; its broken line lets the solid outline show through the gaps
  // where both share an edge.
  if (NumberOfHighLightedSurface2 >= 0)
    DrawSurfaceOutline(Canvas, NumberOfHighLightedSurface2, Centre, true, Qt::DashDotDotLine,
                       ColourOf(GUIColors.SecondSelectedSurface));
  if (FClusterBorder) {
    // The cluster follows the first highlighted surface. This lookup also sets
    // NumberOfHighLightedCluster as a side effect of drawing, with -1 for a surface that belongs
    // to no cluster.
    const auto It = SurfaceClusters.find(NumberOfHighLightedSurface1);
    if (It == SurfaceClusters.end()) {
      NumberOfHighLightedCluster = -1;
    } else {
      NumberOfHighLightedCluster = It->second;
      if (It->second >= 0 && static_cast<std::size_t>(It->second) < WallPairLists.size()) {
        Canvas.save();
        Canvas.setPen(QPen(Qt::cyan, 1));
        for (const TCornerPair& E : WallPairLists[static_cast<std::size_t>(It->second)])
          if (E.First >= 0 && E.Second >= 0 && static_cast<std::size_t>(E.First) < FDevice.size() &&
              static_cast<std::size_t>(E.Second) < FDevice.size())
            Canvas.drawLine(FDevice[static_cast<std::size_t>(E.First)],
                            FDevice[static_cast<std::size_t>(E.Second)]);
        Canvas.restore();
      }
    }
  }
  // Corner numbers of the numbered surfaces.
  const auto Numbers = [&](int32_t Surface, TColor Colour) {
    if (Surface < 0 || static_cast<std::size_t>(Surface) >= WallCornerNumbers.size()) return;
    Canvas.save();
    Canvas.setPen(ColourOf(Colour));
    for (const int32_t c : WallCornerNumbers[static_cast<std::size_t>(Surface)]) {
      const int32_t User = UserCornerNumberOf(c);
      // Corners whose user number lies above TelvoInternalPointLimit get no label. The cast turns
      // a negative index into a huge value, so the one comparison covers both ends of the range.
      if (User > TelvoInternalPointLimit || static_cast<std::size_t>(c) >= FDevice.size()) continue;
      Canvas.drawText(FDevice[static_cast<std::size_t>(c)], QString::number(User));
    }
    Canvas.restore();
  };
  Numbers(NumberOfHighLightedNumbersSurface1, GUIColors.FirstSelectedSurface);
  Numbers(NumberOfHighLightedNumbersSurface2, GUIColors.SecondSelectedSurface);
}

// Draws a horizontal ruler along the top and a vertical one up the left side, labelled in the
// user's length unit. Draw calls it only for parallel projection, where one scale holds for the
// whole picture.
void T_3D::DrawScaleRulers(QPainter& Canvas) {
  const double s = Scale();
  if (!(s > 0)) return;
  const int W = Canvas.device()->width(), H = Canvas.device()->height();
  const double Unit = SetupParameters.DimmensionUnitSize > 0 ? SetupParameters.DimmensionUnitSize : 1;
  const int cmX = OneCMInPixelsX, cmY = OneCMInPixelsY;
  Canvas.save();
  Canvas.setPen(QColor(0, 0, 128));
  Canvas.setBrush(Qt::NoBrush);
  const QString UnitName = Q(GetLongDimensionUnitName());
  // Finds the decimals a step needs from its size, and adds one if the step is not whole at that
  // precision: 20 gives 0, 2.5 gives 1, and 0.25 starts at 1 and ends at 2.
  const auto Decimals = [](double r) {
    int d = r >= 1 ? 0 : (r >= 0.1 ? 1 : 2);
    const double Scaled = std::pow(10.0, d) * r;
    if (Scaled - std::floor(Scaled) > 1e-5) ++d;
    return d;
  };
  // The wished number of steps grows with the widget's width but stays at 3 or more: a width of
  // 200 gives 2.19 and is raised to 3.
  const int nH = std::max(3, RoundDevice(width() * 8.75 / 800));
  {
    float Min = 0, Max = static_cast<float>(W * 5.0 / 6.0 / s / DeviceScaleFactorX / Unit), r = 1;
    // Kept apart because NiceAxisRange may change Max, while the number of ticks must follow from
    // the space that is really there.
    const float Range = Max;
    NiceAxisRange(Min, Max, r, nH);
    const int Dec = Decimals(r);
    // The ticks count from 0, so the last one stands at (k - 1) * r: a range of 8 with a step of 2
    // gives k = 4 and ticks at 0, 2, 4 and 6. The base line ends there too.
    const int k = RoundDevice(Range / r);
    const double p = s * DeviceScaleFactorX * Unit;
    const int y = RoundDevice(0.1 * cmY);
    const int x0 = RoundDevice(0.25 * cmX);
    Canvas.drawLine(x0, y, RoundDevice(0.25 * cmX + (k - 1) * r * p), y);
    int LastX = x0;
    QString LastLabel;
    for (int i = 0; i < k; ++i) {
      const int x = RoundDevice(0.25 * cmX + i * r * p);
      Canvas.drawLine(x, y, x, y + RoundDevice(0.25 * cmY));
      LastLabel = QString::number(i * r, 'f', Dec);
      Canvas.drawText(x + RoundDevice(0.1 * cmX), y + RoundDevice(0.1 * cmY) + Canvas.fontMetrics().ascent(),
                      LastLabel);
      LastX = x;
    }
    Canvas.drawText(LastX + RoundDevice(0.1 * cmX) + Canvas.fontMetrics().horizontalAdvance(LastLabel + ' '),
                    y + RoundDevice(0.1 * cmY) + Canvas.fontMetrics().ascent(), UnitName);
  }
  {
    // Scaled by the widget's proportions so that both rulers have a similar density, within 3 to
    // 10: 800 wide, 1600 high and nH 9 give 18, cut to 10.
    const int nV = std::clamp(RoundDevice(static_cast<double>(height()) * nH / std::max(1, width())), 3, 10);
    float Min = 0, Max = static_cast<float>((H - 4.0 * cmY) / s / DeviceScaleFactorY / Unit), r = 1;
    const float Range = Max;
    // Four centimetres of the height are kept free, so on a low canvas no range is left and the
    // vertical ruler is omitted.
    if (Range > 0) {
      NiceAxisRange(Min, Max, r, nV);
      const int Dec = Decimals(r);
      const double p = s * DeviceScaleFactorY * Unit;
      // With ticks closer than 1.3 text heights the labels would run into each other, so the ruler
      // is left out altogether.
      if (r * p > 1.3 * Canvas.fontMetrics().height()) {
        const int k = RoundDevice(Range / r);
        const int y0 = H - RoundDevice(1.3 * cmY);
        const int x = RoundDevice(0.1 * cmX);
        Canvas.drawLine(x, y0, x, RoundDevice(y0 - (k - 1) * r * p));
        QString Label;
        int LastY = y0;
        for (int i = 0; i < k; ++i) {
          // Device y grows downwards, so the ruler starts near the bottom and subtracts to climb.
          const int y = RoundDevice(y0 - i * r * p);
          Canvas.drawLine(x, y, x + RoundDevice(0.1 * cmX), y);
          Label = QString::number(i * r, 'f', Dec);
          Canvas.drawText(RoundDevice(0.2 * cmX), y + RoundDevice(0.1 * cmY), Label);
          LastY = y;
        }
        Canvas.drawText(RoundDevice(0.2 * cmX) + Canvas.fontMetrics().horizontalAdvance(Label + ' '),
                        LastY + RoundDevice(0.1 * cmY), UnitName);
      }
    }
  }
  Canvas.restore();
}

void T_3D::DrawHelpLines(QPainter& Canvas) {
  // Stored from bottom to top, since line k stands k text heights above the lower edge. The
  // heading is entry 5, drawn in red, and so appears above the four lines it introduces; a new
  // line must respect both the order and that index.
  static const char* const Lines[7] = {
      "RMB to clear text clipboard",
      "Ctrl+LMB to add pt coordinates to text clipboard",
      "Shift+LMB to remove pt number from surface on text clipboard",
      "LMB to add pt number to surface on text clipboard",
      "Capturing points to clipboard:",
      "Press R+LMB for distances between pts",
      "Alt+LMB surface corner point to highlight a surface"};
  const int W = width(), H = height();
  Canvas.save();
  Canvas.setBrush(Qt::NoBrush);
  const QFontMetrics M = Canvas.fontMetrics();
  const int Th = M.height();
  const bool Dummy = isDummyGridBeingDisplayed && !FShowCoords;
  const int Lift = Dummy ? RoundDevice(0.8 * OneCMInPixelsX) : 0;
  int x = 5;
  // Moves the text to the right of the vertical ruler, which appears only in parallel projection.
  if (!CurrViewParams.Projection || Dummy) x += M.horizontalAdvance(QStringLiteral("XXX"));
  if (FShowCoords) {
    if (W >= 600 && H >= 300)
      for (int k = 1; k <= 7; ++k) {
        Canvas.setPen(k == 5 ? Qt::red : Qt::blue);
        Canvas.drawText(x, H - Lift - k * Th + M.ascent(), QString::fromLatin1(Lines[k - 1]));
      }
  } else if (isModellingOptionAvailable && W >= 300 && H >= 200) {
    Canvas.setPen(Qt::blue);
    Canvas.drawText(x, H - Lift - Th + M.ascent(), QStringLiteral("Click 'M' for modelling options"));
  }
  Canvas.restore();
}

// Paints the complete scene for the screen, the printer, exports and snapshots alike. The device
// settings must already fit the canvas, because the corners are projected with them here, before
// any step that reads FDevice.
void T_3D::Draw(QPainter& Canvas) {
  Canvas.setPen(QPen(Qt::black, 1));
  ProjectCorners();
  if (FXYZ) DrawAxes(Canvas);
  DrawSurfaces(Canvas);
  DrawHighlights(Canvas);
  if (!CurrViewParams.Projection) DrawScaleRulers(Canvas);
  if (FShowCoords) {
    Canvas.save();
    Canvas.setPen(Qt::blue);
    Canvas.setBrush(Qt::NoBrush);
    // The two lists may differ in length, so only the common part is read.
    for (std::size_t i = 0; i < std::min(ActivePointList.size(), FDevice.size()); ++i)
      if (ActivePointList[i]) Canvas.drawRect(QRectF(FDevice[i].x() - 1.7, FDevice[i].y() - 1.7, 3.4, 3.4));
    Canvas.restore();
  }
  if (FHighlightUniqueEdges) {
    Canvas.save();
    Canvas.setPen(QPen(ColourOf(GUIColors.UniqueEdgesColour), 1, Qt::DashDotLine));
    for (const edgelist::TEdge& E : UniqueEdges)
      if (E.a != E.b && E.a >= 0 && E.b >= 0 && static_cast<std::size_t>(E.a) < FDevice.size() &&
          static_cast<std::size_t>(E.b) < FDevice.size())
        Canvas.drawLine(FDevice[static_cast<std::size_t>(E.a)], FDevice[static_cast<std::size_t>(E.b)]);
    Canvas.restore();
  }
  // The mouse hints make sense only in the live view, so output made with ToPrinter set goes
  // without them.
  if (!ToPrinter) DrawHelpLines(Canvas);
  // A new drawing ends the current read-out and ruler. With -1 here, the next mouse move sees a
  // changed closest corner and builds the text again; a ruler needs a new first point.
  LastClosestPoint = -1;
  isFirstPointOfRulerSelected = false;
  Canvas.save();
  Canvas.setPen(Qt::black);
  for (const TSPt3D& P : DebugPointList) {
    const TDevicePoint D = WorldToDevicePoint(P);
    Canvas.drawEllipse(QPoint(D.X, D.Y), 2, 2);
  }
  Canvas.restore();
}

void T_3D::Render(QImage& Image) {
  QPainter P(&Image);
  // The fill is required, not just decoration: a newly created QImage has undefined pixels.
  P.fillRect(Image.rect(), BlackAndWhiteMapping || ToPrinter ? QColor(Qt::white) : BtnFace);
  // A painter on an image does not take over the widget's font, and the text positions depend on
  // it.
  P.setFont(font());
  Draw(P);
}

// ---- overlays ------------------------------------------------------------------------------

void T_3D::DrawCornerMark(QPainter& Canvas, int32_t Corner, int Radius) {
  if (Corner < 0 || static_cast<std::size_t>(Corner) >= Corners.size()) return;
  const TDevicePoint D = WorldToDevicePoint(Corners[static_cast<std::size_t>(Corner)]);
  Canvas.setPen(ColourOf(GUIColors.Marker));
  Canvas.setBrush(BtnFace);
  Canvas.drawEllipse(QPoint(D.X, D.Y), Radius, Radius);
}

void T_3D::DrawAnchor(QPainter& Canvas) {
  if (BluePointNo < 0 || static_cast<std::size_t>(BluePointNo) >= Corners.size()) return;
  const TDevicePoint D = WorldToDevicePoint(Corners[static_cast<std::size_t>(BluePointNo)]);
  Canvas.save();
  if (Canvas.device()->devType() == QInternal::Image)
    Canvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  Canvas.setPen(QPen(ColourOf(GUIColors.PointAnchor), 5));
  Canvas.setBrush(Qt::NoBrush);
  // The overlay goes onto a fresh copy of the bitmap in each frame, so an old anchor never has to
  // be erased.
  Canvas.drawEllipse(QPoint(D.X, D.Y), 10, 10);
  Canvas.restore();
}

void T_3D::DrawRuler(QPainter& Canvas) {
  // Both ends must be set; testing the larger of the two against the corner count covers the upper
  // bound for both.
  if (rulerFirstPtNo < 0 || rulerSecondPtNo < 0 ||
      static_cast<std::size_t>(std::max(rulerFirstPtNo, rulerSecondPtNo)) >= Corners.size())
    return;
  const TDevicePoint A = WorldToDevicePoint(Corners[static_cast<std::size_t>(rulerFirstPtNo)]);
  const TDevicePoint B = WorldToDevicePoint(Corners[static_cast<std::size_t>(rulerSecondPtNo)]);
  const QColor C = ColourOf(GUIColors.Marker);
  Canvas.save();
  Canvas.setPen(QPen(C, 1));
  Canvas.setBrush(Qt::NoBrush);
  Canvas.drawEllipse(QPoint(A.X, A.Y), 3, 3);
  Canvas.drawEllipse(QPoint(B.X, B.Y), 3, 3);
  Canvas.drawLine(A.X, A.Y, B.X, B.Y);
  const auto Head = [&](const TDevicePoint& Tip, const TDevicePoint& From) {
    const double dx = Tip.X - From.X, dy = Tip.Y - From.Y, L = std::hypot(dx, dy);
    // Right after the first click both ends are the same corner, so there is no direction and the
    // division below would be by zero.
    if (L < 1) return;
    const double ux = dx / L, uy = dy / L;
    // The head is 12 pixels long and 4 wide at its base: from (0, 0) to a tip at (100, 0) it has
    // the corners (100, 0), (88, 2) and (88, -2).
    const QPointF T(Tip.X, Tip.Y), Back = T - QPointF(ux * 12, uy * 12);
    const QPointF Side(-uy * 2, ux * 2);
    Canvas.setBrush(C);
    Canvas.drawPolygon(QPolygonF({T, Back + Side, Back - Side}));
  };
  Head(B, A);
  Head(A, B);
  Canvas.restore();
}

void T_3D::DrawOverlay(QPainter& Canvas) {
  Canvas.save();
  if (FShowCoords) {
    // Captured corners, and their labels in corner-list mode.
    for (const int32_t c : PointsInRed) DrawCornerMark(Canvas, c, 3);
    if (lastClpbrdOp == TClpbrdOperation::LBM) {
      const std::vector<std::string> Words = TabWords(ClipboardText());
      Canvas.setPen(ColourOf(GUIColors.Marker));
      // Word 0 is skipped and the others are read as user corner numbers, labelled with their
      // position: after the first word, 12 and 13 get the labels 1 and 2. A word that is no number
      // is passed over but still counts, so later labels keep their place in the list.
      for (std::size_t i = 1; i < Words.size(); ++i) {
        int32_t User = 0;
        try {
          User = std::stoi(Words[i]);
        } catch (const std::exception&) {
          continue;
        }
        const int32_t c = UserCornerNumbers ? UserCornerNumbers->GetTelvoNumber(User) : -1;
        if (c < 0 || static_cast<std::size_t>(c) >= Corners.size()) continue;
        const TDevicePoint D = WorldToDevicePoint(Corners[static_cast<std::size_t>(c)]);
        Canvas.drawText(D.X, D.Y, QString::number(i));
      }
    }
    if (FDrawRuler) DrawRuler(Canvas);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(ColourOf(GUIColors.InfoFont));
    const int y = height() - Canvas.fontMetrics().height() - 2 + Canvas.fontMetrics().ascent();
    // The x positions were worked out by MouseMove for the width at that time; paintEvent drops
    // the pieces when the size has changed.
    for (const auto& [x, Text] : ReadOutPieces) Canvas.drawText(x, y, Q(Text));
  }
  DrawAnchor(Canvas);
  Canvas.restore();
}

// Gives derived views the bitmap to paint into directly. The result is null while the bitmap is
// stale, has the wrong size or ToPrinter is set. After painting, the caller must call update,
// because the screen shows a copy made in paintEvent.
QImage* T_3D::BackBuffer() {
  return FDirty || BitMapFullScreen.size() != size() || ToPrinter ? nullptr : &BitMapFullScreen;
}

void T_3D::paintEvent(QPaintEvent*) {
  // An output in progress has its own device settings, and rendering here would replace them
  // through SetDeviceAsScreen. Outputs request a repaint when they finish.
  if (ToPrinter) return;
  const qreal Dpr = 1;
  if (FDirty || BitMapFullScreen.size() != size()) {
    // Must come before Render, since the projection uses these sizes.
    SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
    BitMapFullScreen = QImage(size(), QImage::Format_RGB32);
    BitMapFullScreen.setDevicePixelRatio(Dpr);
    Render(BitMapFullScreen);
    // Render has just reset the closest corner and the ruler's first point, so texts and ruler
    // that belong to them go as well.
    ReadOutPieces.clear();
    FDrawRuler = false;
    FDirty = false;
  }
  // The overlay is painted on a copy so that the bitmap stays free of it; moving the mouse then
  // costs a copy and a few marks instead of a full scene.
  QImage Frame = BitMapFullScreen.copy();
  {
    // The inner block ends this painter before Frame is drawn onto the widget.
    QPainter O(&Frame);
    O.setFont(font());
    DrawOverlay(O);
  }
  QPainter P(this);
  P.drawImage(0, 0, Frame);
}

QImage T_3D::Picture() {
  // The same test as in paintEvent, so a picture of an up-to-date view costs only the copy and the
  // overlay.
  if (FDirty || BitMapFullScreen.size() != size()) {
    SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
    BitMapFullScreen = QImage(size(), QImage::Format_RGB32);
    Render(BitMapFullScreen);
    FDirty = false;
  }
  QImage Frame = BitMapFullScreen.copy();
  QPainter O(&Frame);
  O.setFont(font());
  DrawOverlay(O);
  return Frame;
}

QImage T_3D::PictureOfSize(const QSize& Size) {
  // At least one pixel each way, because an empty image cannot be painted on.
  QImage Image(Size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  // Put back to its earlier value rather than to false, so a call made during another output does
  // not end that output's state.
  const bool WasToPrinter = ToPrinter;
  ToPrinter = true;
  SetDeviceAsScreen(Image.width(), Image.height(), logicalDpiX(), logicalDpiY());
  Render(Image);
  ToPrinter = WasToPrinter;
  SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
  // Draw has left FDevice projected for the other size. The stale mark makes the next paint event
  // project and render for the widget again.
  FDirty = true;
  return Image;
}

void T_3D::resizeEvent(QResizeEvent* Event) {
  Resized(width(), height());
  QWidget::resizeEvent(Event);
  Repaint();
}

// ---- mouse and keys ------------------------------------------------------------------------

void T_3D::mousePressEvent(QMouseEvent* Event) {
  // Key events go to the widget with the focus, and the ruler depends on the R key.
  setFocus();
  const QPoint P = Event->position().toPoint();
  MouseDown(Event->button(), ShiftOf(Event->modifiers(), Event->buttons()), P.x(), P.y());
}

void T_3D::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  MouseMove(ShiftOf(Event->modifiers(), Event->buttons()), P.x(), P.y());
}

void T_3D::wheelEvent(QWheelEvent* Event) {
  const QPoint P = Event->position().toPoint();
  if (P.x() < width() && P.y() < height()) {
    ChangeView(Event->angleDelta().y() > 0 ? TViewOperation::cvZoomIn : TViewOperation::cvZoomOut,
               P.x(), P.y());
    Repaint();
    Event->accept();
  } else {
    Event->ignore();
  }
}

void T_3D::keyPressEvent(QKeyEvent* Event) {
  // Only the state of the key is noted; FollowRulerKey acts on it at the next mouse event. A held
  // key sends repeated press and release events, which are ignored so that the flag stays steady.
  if (Event->key() == Qt::Key_R && !Event->isAutoRepeat()) {
    FRKeyDown = true;
    return;
  }
  QWidget::keyPressEvent(Event);
}

void T_3D::keyReleaseEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_R && !Event->isAutoRepeat()) {
    FRKeyDown = false;
    return;
  }
  QWidget::keyReleaseEvent(Event);
}

// Compares the key's state with the ruler mode, isKeyBoard_R_Clicked, and acts once per change:
// pressing starts with no marks, releasing removes the ruler and the capture state. MouseDown and
// MouseMove call it before they read the mode.
void T_3D::FollowRulerKey() {
  if (!FShowCoords) return;
  if (FRKeyDown && !isKeyBoard_R_Clicked) {
    isKeyBoard_R_Clicked = true;
    PointsInRed.clear();
    isFirstPointOfRulerSelected = false;
  } else if (!FRKeyDown && isKeyBoard_R_Clicked) {
    isKeyBoard_R_Clicked = false;
    lastClpbrdOp = TClpbrdOperation::none;
    PointsInRed.clear();
    isFirstPointOfRulerSelected = false;
    rulerFirstPtNo = rulerSecondPtNo = -1;
    FDrawRuler = false;
    Repaint();
  }
}

void T_3D::MarkCorner(int32_t Corner) {
  // Keeps each corner in the list once, so it is marked once even when the captured list contains
  // it several times.
  if (std::find(PointsInRed.begin(), PointsInRed.end(), Corner) == PointsInRed.end())
    PointsInRed.push_back(Corner);
}

// Each press prepares a drag. With coordinates shown it also acts on the closest corner: the ruler
// has priority, then the right button clears the capture, and the left button works by modifier.
void T_3D::MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
  StartDrag(X, Y, Shift);
  // Without corners there is no closest one, and the code below uses c as an index into Corners.
  if (!FShowCoords || Corners.empty()) return;
  FollowRulerKey();
  const int32_t c = FindClosestPointInfinityNorm(X, Y);
  // The button bits are removed so that the comparisons below can be exact; a combination such as
  // Ctrl+Shift then matches no branch and does nothing.
  const TShiftState Keys = Shift & (ssShift | ssAlt | ssCtrl);
  if (isKeyBoard_R_Clicked) {
    if (!isFirstPointOfRulerSelected) {
      SetClipboardText("");
      PointsInRed.clear();
      // At once: a repaint drops the ruler's first point, so it must come before that point.
      Repaint();
      if (isVisible()) repaint();
      // Both ends start on the same corner, and MouseMove moves the second. Further presses are
      // ignored until the first point has been reset.
      rulerFirstPtNo = rulerSecondPtNo = c;
      MarkCorner(c);
      isFirstPointOfRulerSelected = true;
      update();
    }
    return;
  }
  if (Button == Qt::RightButton) {
    SetClipboardText("");
    PointsInRed.clear();
    lastClpbrdOp = TClpbrdOperation::none;
    lastPointNoClicked = -1;
    Repaint();
    return;
  }
  if (Button != Qt::LeftButton) return;
  const int32_t User = UserCornerNumberOf(c);
  if (Keys == ssCtrl) {
    // Coordinate lines and corner lists do not mix: the first click of the other kind starts with
    // an empty clipboard.
    if (lastClpbrdOp != TClpbrdOperation::CtrlLBM) {
      SetClipboardText("");
      lastClpbrdOp = TClpbrdOperation::CtrlLBM;
    }
    const TSPt3D& P = Corners[static_cast<std::size_t>(c)];
    // Corners are stored relative to CubenetLower, so adding it gives absolute coordinates: a
    // stored x of 1.5 with a lower bound of -2 is written as -0.5.
    SetClipboardText(AddCoordinateLine(
        ClipboardText(), CoordinateLine(User, P.x + CubenetLower.x, P.y + CubenetLower.y,
                                        P.z + CubenetLower.z)));
    PointsInRed.clear();
    MarkCorner(c);
    Repaint();
  } else if (Keys == ssAlt) {
    SetClipboardText("");
    PointsInRed.clear();
    std::vector<int32_t> Found;
    for (int32_t w = 0; w < static_cast<int32_t>(WallCornerNumbers.size()); ++w) {
      const TWallCornerNumbers& W = WallCornerNumbers[static_cast<std::size_t>(w)];
      if (SurfaceIsShown(w) && std::find(W.begin(), W.end(), c) != W.end()) Found.push_back(w);
    }
    if (Found.empty()) {
      ShowMessageDlg("Sorry no surfaces appear to use point number " + std::to_string(User),
                     TMsgDlgType::mtInformation, mbOK);
      return;
    }
    const auto UserSurface = [](int32_t w) {
      return SurfaceStringHash ? SurfaceStringHash->GetUserNumber(w) : w;
    };
    // The first surface found is shown without a question. For each further one the user is asked,
    // and anything but Yes ends the loop; with surfaces 4 and 9, surface 4 is shown and 9 only
    // after Yes. The clipboard holds the number of the last surface shown.
    for (std::size_t i = 0; i < Found.size(); ++i) {
      const std::string This = std::to_string(UserSurface(Found[i]));
      if (i > 0 &&
          ShowMessageDlg("Selected surface number is: " + std::to_string(UserSurface(Found[i - 1])) +
                             "\r\n\r\nSurface number " + This + " also use point number " +
                             std::to_string(User) + ", show surface: " + This + "?\r\n\r\n",
                         TMsgDlgType::mtInformation, mbYes | mbNo) != mrYes)
        break;
      SetClipboardText(This);
      if (OnHighlightSurface) OnHighlightSurface(Found[i]);
    }
  } else if (Keys == 0) {
    if (lastClpbrdOp != TClpbrdOperation::LBM) {
      SetClipboardText("");
      PointsInRed.clear();
      lastPointNoClicked = -1;
      lastClpbrdOp = TClpbrdOperation::LBM;
    }
    // A second click on the same corner is ignored, so the list gets no number twice in a row this
    // way. The same corner may come again after another one.
    if (c == lastPointNoClicked) return;
    int32_t Label = 0;
    SetClipboardText(AddCornerToCornerList(ClipboardText(), User, Label));
    MarkCorner(c);
    lastPointNoClicked = c;
    // Marks and labels belong to the overlay, so the bitmap can stay as it is.
    update();
  } else if (Keys == ssShift) {
    bool LastRemoved = false;
    int32_t NewLast = -1;
    const std::string Before = ClipboardText();
    const std::string After = RemoveCornerFromCornerList(Before, User, LastRemoved, NewLast);
    // Unchanged text means there was nothing to remove, so the mark and the last click are kept.
    if (After != Before) {
      SetClipboardText(After);
      PointsInRed.erase(std::remove(PointsInRed.begin(), PointsInRed.end(), c), PointsInRed.end());
      // The new end of the list becomes the last click, so the test for repeated clicks applies to
      // it and the removed corner can be added again. The list holds user numbers, hence the
      // conversion; -1 means no last click.
      if (LastRemoved && lastPointNoClicked == c)
        lastPointNoClicked = NewLast >= 0 && UserCornerNumbers
                                 ? UserCornerNumbers->GetTelvoNumber(NewLast)
                                 : -1;
    }
    Repaint();
  }
}

void T_3D::MouseMove(TShiftState Shift, int X, int Y) {
  if (!FShowCoords) {
    if (!isKeyBoard_R_Clicked && DragTo(X, Y, Shift, ScreenWidth(), ScreenHeight())) Repaint();
    return;
  }
  FollowRulerKey();
  // With a button held the move turns or shifts the view instead of updating the read-out. In
  // ruler mode it does not, so the second end can be chosen with the button down.
  if ((Shift & (ssLeft | ssRight)) != 0 && !isKeyBoard_R_Clicked) {
    if (DragTo(X, Y, Shift, ScreenWidth(), ScreenHeight())) Repaint();
    return;
  }
  const QFontMetrics M(font());
  const auto W = [&](const std::string& S) { return M.horizontalAdvance(Q(S)); };
  std::string Unit = GetLongDimensionUnitName();
  Unit.insert(Unit.begin(), ' ');
  const int32_t c = FindClosestPointInfinityNorm(X, Y);
  if (isKeyBoard_R_Clicked && isFirstPointOfRulerSelected) {
    const bool Changed = c != rulerSecondPtNo;
    rulerSecondPtNo = c;
    FDrawRuler = true;
    if (Changed && c != rulerFirstPtNo) {
      ReadOutPieces.clear();
      if (width() > 1100) {
        int32_t L1 = 0, L2 = 0, L3 = 0;
        const std::string S = FindDistanceString(L1, L2, L3);
        // The text comes as one string with three part lengths, summed here to cut positions:
        // lengths 10, 12 and 8 give 10, 22 and 30.
        const std::size_t a = static_cast<std::size_t>(L1), b = a + static_cast<std::size_t>(L2),
                          d = b + static_cast<std::size_t>(L3);
        const int R = width() - 3;
        // Each column starts where the widest possible texts of it and of the columns to its right
        // would still fit, so the columns stand still while the digits change.
        ReadOutPieces.push_back({R - W(LongestDistSubString1 + LongestDistSubString2 +
                                       LongestDistSubString3 + Unit),
                                 S.substr(0, a)});
        ReadOutPieces.push_back({R - W(LongestDistSubString2 + LongestDistSubString3 + Unit),
                                 S.substr(a, b - a)});
        ReadOutPieces.push_back({R - W(LongestDistSubString3 + Unit), S.substr(b, d - b)});
        ReadOutPieces.push_back({R - W(Unit), Unit});
      }
      update();
    }
    return;
  }
  FDrawRuler = false;
  // The text is rebuilt only when another corner becomes the closest, which keeps most small mouse
  // moves free of painting.
  if (c == LastClosestPoint) return;
  LastClosestPoint = c;
  ReadOutPieces.clear();
  if (width() > 1100) {
    int32_t L1 = 0;
    const std::string S = FindClosestPointString(c, L1);
    const int R = width() - 3;
    ReadOutPieces.push_back(
        {R - W(LongestPointSubString1 + LongestPointSubString2), S.substr(0, static_cast<std::size_t>(L1))});
    ReadOutPieces.push_back({R - W(LongestPointSubString2), S.substr(static_cast<std::size_t>(L1))});
  }
  update();
}

// ---- outputs -------------------------------------------------------------------------------

void T_3D::PrintOn(TReportPrinter& Report) {
  // Borrows the view's device settings for the page: canvas first, then size and scale factors,
  // then the drawing. The lines after the block also run when no canvas was given, so the view
  // returns to the screen in either case.
  TGraphicsCanvasInfo Info;
  QPainter* P = Report.GetGraphicsCanvas(width(), height(), Info);
  if (P != nullptr) {
    const int Dpi = Report.Device()->logicalDpiY();
    // The view keeps its proportions and fills the writable area in one direction.
    SetDeviceAsScreen(RoundDevice(width() * Info.DeviceScaleFactorX), RoundDevice(height() * Info.DeviceScaleFactorY),
                      Dpi, Dpi);
    ToPrinter = true;
    BlackAndWhiteMapping = Info.BlackAndWhiteMapping;
    DeviceScaleFactorX = Info.DeviceScaleFactorX;
    DeviceScaleFactorY = Info.DeviceScaleFactorY;
    Draw(*P);
    Report.GraphicsImageOnPrinterCanvas();
  }
  ToPrinter = false;
  SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
  Repaint();
}

void T_3D::PrintOn(QPrinter& Printer) {
  TReportPrinter Report(Printer, 0, true);
  if (Report.PrintIt()) PrintOn(Report);
}

void T_3D::GPrint() {
  TReportPrinter Report(this, 0, true);
  if (Report.PrintIt()) PrintOn(Report);
}

void T_3D::MetaFileIt() {
  // Set before the exporter is created: its save dialog can let paint events through, and
  // paintEvent does nothing while this flag is on.
  ToPrinter = true;
  {
    // The whole base name: the first save dialog of a run proposes the room's folder.
    TExchangeGraphics G(width(), height(), SetupParameters.GraphicsDestination,
                        SetupParameters.GraphicsExchangeFormat, RoomBaseName, "",
                        OwnerCaption ? OwnerCaption() : windowTitle().toStdString(), false);
    if (G.Ok) {
      SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
      ToPrinter = true;
      G.Canvas().setFont(font());
      Draw(G.Canvas());
    }
    G.Finish();
  }
  ToPrinter = false;
  Repaint();
}

QImage T_3D::SnapShotImage() {
  // The snapshot shows no axes; the user's setting is put back once the image is drawn.
  const bool Axes = FXYZ;
  FXYZ = false;
  QImage Image(SnapShotWidth, SnapShotHeight, QImage::Format_RGB32);
  ToPrinter = true;
  SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
  // Applied after the screen settings so that the snapshot's own values are the ones in force for
  // Draw.
  SetDeviceForSnapShot(width());
  {
    QPainter P(&Image);
    P.fillRect(Image.rect(), Qt::white);
    QFont F = font();
    F.setPointSize(6);
    P.setFont(F);
    Draw(P);
  }
  SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
  FXYZ = Axes;
  ToPrinter = false;
  Repaint();
  return Image;
}

void T_3D::CreateSnapShot() {
  const QImage Image = SnapShotImage();
  const std::string FileName =
      platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::SnapShot, 0));
  // A failed save is reported as a message and does not stop the caller. The format is given
  // explicitly, so it does not depend on the file name's extension.
  if (!Image.save(Q(FileName), "JPG"))
    SendTextToMainForm("Cannot save the room's snapshot " + FileName);
}

// View is asked at each trigger, so the actions work on the view that is current then, and it must
// not return null. Context as receiver ends the connections when it is destroyed. AfterReset may
// be empty.
void ConnectViewListActions(QObject* Context, std::function<T_3D*()> View, QAction* InsertFirst,
                            QAction* Add, QAction* Delete, QAction* Reset,
                            std::function<void()> AfterReset) {
  QObject::connect(InsertFirst, &QAction::triggered, Context, [View] { View()->UserInsertAsFirstViewParams(); });
  QObject::connect(Add, &QAction::triggered, Context, [View] { View()->UserAddViewParams(); });
  QObject::connect(Delete, &QAction::triggered, Context, [View] {
    View()->UserDeleteViewParams();
    View()->Repaint();
  });
  QObject::connect(Reset, &QAction::triggered, Context, [View, AfterReset] {
    View()->ResetViewList();
    View()->Repaint();
    if (AfterReset) AfterReset();
  });
}

}  // namespace telvo
