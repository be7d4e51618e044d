/*
 * Draws a source's directivity as a wireframe balloon whose radius is the level in dB above a
 * floor. A load fills PointSourceSpectrum, and SetMaxRange then derives the floor, the balloon
 * size and the move and zoom limits that the view code relies on. Buttons and mouse drags change
 * CurrViewParams; UpdateProjection must follow each change of angle, size or projection mode,
 * because ProjectPoint reads the vectors it stores. Screen, printer and graphics export share
 * DrawOnCanvas, with ScreenZoomFac adapting the scale to the target.
 */
#include "sources/ui/DirectivityBalloon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/GraphicsExport.h"
#include "room/RoomData.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/ReportPrinter.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

namespace {

constexpr double Rad = std::numbers::pi / 180.0;
double Dot(const TPt3D& A, const TPt3D& B) { return A.x * B.x + A.y * B.y + A.z * B.z; }
// Azimuth turns from +x towards +y and elevation rises towards +z, so (90, 0) gives (0, 1, 0) and
// (0, 90) gives (0, 0, 1).
TPt3D UnitDirection(double AzDeg, double ElDeg) {
  return TPt3D(std::cos(ElDeg * Rad) * std::cos(AzDeg * Rad), std::cos(ElDeg * Rad) * std::sin(AzDeg * Rad),
               std::sin(ElDeg * Rad));
}
int RoundInt(double X) { return static_cast<int>(std::nearbyint(X)); }
const QColor LevelColours[9] = {Qt::black, QColor(0x80, 0, 0), QColor(0x80, 0x80, 0), QColor(0x80, 0, 0x80),
                                QColor(0, 0x80, 0x80), Qt::cyan, Qt::red, Qt::magenta, QColor(0, 0x80, 0)};
const QColor ScaleColour(0, 0, 0x80);  // navy

}  // namespace

T_3DDirectivity::T_3DDirectivity(QWidget* Parent) : QWidget(Parent) {
  setAutoFillBackground(true);
  setMouseTracking(false);
  setMinimumSize(200, 200);
  UpdateProjection();
}

T_3DDirectivity::~T_3DDirectivity() = default;

// Takes ownership of the spectrum. On failure it is dropped after the message; both callers have
// already cleared the old one, so the view stays empty rather than showing the previous balloon.
bool T_3DDirectivity::Loaded(std::unique_ptr<TPointSourceSpectrum> Spectrum) {
  if (!Spectrum || !Spectrum->ErrorString.empty()) {
    ShowMessageDlg(Spectrum ? Spectrum->ErrorString : std::string("Directivity data could not be read!"),
                   TMsgDlgType::mtError, mbOK, 0);
    return false;
  }
  PointSourceSpectrum = std::move(Spectrum);
  // Must precede SetMaxRange, which returns before computing the sizes while AllowDraw is false.
  AllowDraw = true;
  SetMaxRange(FMaxRange);
  return true;
}

bool T_3DDirectivity::LoadDirectivityFile(const std::string& DirectivityFileName) {
  PointSourceSpectrum.reset();
  AllowDraw = false;
  FileName = DirectivityFileName;
  // The main axis turned up (elevation 90) in the directivity's own frame; levels as absolute dB.
  if (!Loaded(std::make_unique<TPointSourceSpectrum>(DirectivityFileName, 0.0, TFreqArr{}, 0.0, 90.0, 0.0, dsLogAbs)))
    return false;
  // Comes after Loaded because the initial zoom is divided by the CentroidDist that the load has
  // just set.
  SetInitialView();
  SetSmallSteps(false);
  CurrViewParams.ZoomFactor *= 1.4f;
  UpdateProjection();
  update();
  return true;
}

bool T_3DDirectivity::LoadDirectivityData(const TDirectionalSourceData& SourceData) {
  PointSourceSpectrum.reset();
  AllowDraw = false;
  if (!Loaded(TPointSourceSpectrum::CreateFromMem(SourceData, 0.0, TFreqArr{}, 0.0, 90.0, 0.0))) return false;
  // The first successful load with InitView set chooses the starting view; later loads keep the
  // user's angles and zoom, so successive data can be compared from the same side.
  if (InitView) {
    InitView = false;
    SetInitialView();
    CurrViewParams.ZoomFactor *= 0.6f;
  }
  // Needed even when the view is kept: new data can change CentroidDist, and the perspective eye
  // point is derived from it.
  UpdateProjection();
  update();
  return true;
}

// Sets the level drawn at the centre and the radius of the loudest point. With a maximum of 100 dB
// and RangeIndB 40, a spectrum range of 60 is cut to radius 41 and floor 59, while a range of 30
// is kept whole with radius 30. The range is stored even without data, so that the next load
// applies it.
void T_3DDirectivity::SetMaxRange(float RangeIndB) {
  FMaxRange = RangeIndB;
  MinRange = 1;
  if (!AllowDraw || !PointSourceSpectrum) return;
  const TPointSourceSpectrum& S = *PointSourceSpectrum;
  // An almost uniform source would shrink to a dot if its own range were the radius, so it gets a
  // fixed radius of 41.
  if (S.MaxRangeIndB < 1) {
    CentroidDist = MinRange + 40;
    MinLevelIndB = S.MaxLevelIndB - CentroidDist;
  } else if (S.MaxRangeIndB > RangeIndB + 1) {
    CentroidDist = RangeIndB + MinRange;
    MinLevelIndB = S.MaxLevelIndB - CentroidDist;
  } else {
    CentroidDist = S.MaxRangeIndB;
    MinLevelIndB = S.MinLevelIndB;
  }
  // The limits follow the balloon size: with CentroidDist 40 the move limit is 160, MaxZoom 50 and
  // MinZoom 2.5.
  MaxTransLate = 4.0 * CentroidDist;
  MaxZoom = 32000.0 / (4.0 * MaxTransLate);
  MinZoom = MaxZoom / 20.0;
  update();
}

void T_3DDirectivity::SetCurrentBand(int Band) {
  FBand = std::clamp(Band, 1, 8);
  update();
}
// The wrap from 8 to 1 has to happen here, since SetCurrentBand clamps and would stay at 8.
void T_3DDirectivity::IncFreq() { SetCurrentBand(FBand == 8 ? 1 : FBand + 1); }
void T_3DDirectivity::DecFreq() { SetCurrentBand(FBand == 1 ? 8 : FBand - 1); }

void T_3DDirectivity::SetSmallSteps(bool Small) {
  FSmallSteps = Small;
  AngleStep = Small ? 1 : 5;
  TranslateStep = Small ? 5 : 50;
  ZoomStep = Small ? 1.05 : 1.5;
  update();
}

void T_3DDirectivity::SetProjection(bool Perspective) {
  // Perspective shrinks the plane through the origin to 1.4 / 2.1, or two thirds, so the zoom is
  // raised by 1.4 to offset most of it. Switching back divides by the same factor; a call with the
  // current mode leaves the zoom alone.
  if (Perspective != FProjection)
    CurrViewParams.ZoomFactor = static_cast<float>(CurrViewParams.ZoomFactor * (Perspective ? 1.4 : 1 / 1.4));
  FProjection = Perspective;
  UpdateProjection();
  update();
}

void T_3DDirectivity::SetInitialView() {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  const double ScreenWidth = Screen != nullptr ? Screen->geometry().width() : 1024;
  CurrViewParams = TViewParams{};
  // The zoom is in pixels per dB and inversely proportional to the radius, so balloons of
  // different ranges start at a similar size: a 1024-pixel screen and CentroidDist 40 give 140.4 /
  // 40 = 3.51.
  CurrViewParams.ZoomFactor =
      static_cast<float>(ScreenWidth / 1024.0 * 4 * 27 * 1.3 / std::max(CentroidDist, 1.0f));
  View3030SideTopFront = 0;
  UpdateProjection();
}

void T_3DDirectivity::ChangeView(TDirectivityViewOperation Operation) {
  SetSmallSteps(FSmallSteps);
  TViewParams& V = CurrViewParams;
  // The step is in pixels and the translation in model units, so dividing by the zoom keeps the
  // visible shift equal at every zoom: 50 pixels at zoom 5 move the model by 10.
  const double Move = TranslateStep / V.ZoomFactor;
  switch (Operation) {
    case cv_D_MoveLeft:
    case cv_D_MoveUp: {
      float& T = Operation == cv_D_MoveLeft ? V.Xtranslation : V.YTranslation;
      if (T - Move <= -MaxTransLate) SignalBeep("Move limit!"); else T = static_cast<float>(T - Move);
      break;
    }
    case cv_D_MoveRight:
    case cv_D_MoveDown: {
      float& T = Operation == cv_D_MoveRight ? V.Xtranslation : V.YTranslation;
      if (T + Move >= MaxTransLate) SignalBeep("Move limit!"); else T = static_cast<float>(T + Move);
      break;
    }
    case cv_D_RotateLeft:
      V.ViewAzimuth += AngleStep;
      // Keeps the azimuth within -180 to 180: 178 plus 5 becomes 183 and then -177.
      if (V.ViewAzimuth > 180) V.ViewAzimuth -= 360;
      break;
    case cv_D_RotateRight:
      V.ViewAzimuth -= AngleStep;
      if (V.ViewAzimuth < -180) V.ViewAzimuth += 360;
      break;
    case cv_D_RotateDown:
      V.ViewElevation -= AngleStep;
      if (V.ViewElevation < -90) {
        SignalBeep("Min elevation!");
        V.ViewElevation = -90;
      }
      break;
    case cv_D_RotateUp:
      V.ViewElevation += AngleStep;
      if (V.ViewElevation > 90) {
        SignalBeep("Max. elevation!");
        V.ViewElevation = 90;
      }
      break;
    case cv_D_ZoomIn:
      if (V.ZoomFactor < MaxZoom) V.ZoomFactor = static_cast<float>(V.ZoomFactor * ZoomStep); else SignalBeep("Max zoom!");
      break;
    case cv_D_ZoomOut:
      if (V.ZoomFactor > MinZoom) V.ZoomFactor = static_cast<float>(V.ZoomFactor / ZoomStep); else SignalBeep("Min. zoom!");
      break;
    case cv_D_Side: V.ViewAzimuth = 90; V.ViewElevation = 0; View3030SideTopFront = 3; break;
    case cv_D_Top: V.ViewAzimuth = 0; V.ViewElevation = 90; View3030SideTopFront = 2; break;
    case cv_D_Front: V.ViewAzimuth = 0; V.ViewElevation = 0; View3030SideTopFront = 1; break;
    case cv_3030: V.ViewAzimuth = 30; V.ViewElevation = 30; View3030SideTopFront = 0; break;
    case cv_ToggleView: {
      // Indexed by the last preset plus one, giving the cycle 30/30, front, top, side. Rotating by
      // hand does not change the index, so the cycle goes on from the last preset. The nested call
      // has already refreshed the view, hence the return.
      const TDirectivityViewOperation Next[4] = {cv_3030, cv_D_Front, cv_D_Top, cv_D_Side};
      ChangeView(Next[(View3030SideTopFront + 1) % 4]);
      return;
    }
  }
  UpdateProjection();
  update();
}

std::string T_3DDirectivity::GetFrequencyCaption() const {
  return std::to_string(OctaveBandFrequencies[FBand]) + " Hz";
}

std::string T_3DDirectivity::GetAnglesCaption() const {
  return "Azimuth: " + std::to_string(CurrViewParams.ViewAzimuth) + "\u00b0 Elevation: " +
         std::to_string(CurrViewParams.ViewElevation) + "\u00b0";
}

void T_3DDirectivity::UpdateProjection() {
  // The added 180 degrees make Row3 point down the model, matching screen y, which grows
  // downwards. In the front view Row2 is (0, 1, 0) and Row3 is (0, 0, -1), so the source's left
  // appears on the right, as when facing it.
  const double A = CurrViewParams.ViewAzimuth * Rad, E = (CurrViewParams.ViewElevation + 180) * Rad;
  Row1 = TPt3D(std::cos(E) * std::cos(A), std::cos(E) * std::sin(A), std::sin(E));
  Row2 = TPt3D(-std::sin(A), std::cos(A), 0);
  Row3 = TPt3D(-std::cos(A) * std::sin(E), -std::sin(A) * std::sin(E), std::cos(E));
  const TPt3D Dir = UnitDirection(CurrViewParams.ViewAzimuth, CurrViewParams.ViewElevation);
  ViewNormal = -Dir;
  if (FProjection) {
    // With CentroidDist 40 the eye is 84 from the origin and the image plane 56 in front of it, so
    // the plane cuts the view axis 28 from the centre on the viewer's side.
    ViewDistance = 1.4 * CentroidDist;
    EyePoint = Dir * (ViewDistance + 0.7 * CentroidDist);
  }
}

// Turns grid step (h, k) into a model point. The level is looked up in the frame where the main
// axis is +z, and the return swaps the axes so that +z becomes Front. For a vertical source the
// direction is turned first, which puts the grid's poles on the Upwards axis instead of the Front
// axis.
TPt3D T_3DDirectivity::BalloonPoint(int h, int k) const {
  const TPointSourceSpectrum& S = *PointSourceSpectrum;
  TPt3D d = UnitDirection(h * S.SourceDirAzimuthResolution, k * S.SourceDirElevationResolution);
  if (S.IsVertical) d = TPt3D(-d.z, d.y, -d.x);
  // Levels below the floor are held at radius MinRange; a negative radius would fold the surface
  // through the centre. With floor 59, 85 dB gives radius 26 and 50 dB gives 1.
  const double r = std::max(static_cast<double>(S.GetBand(d, FBand)) - MinLevelIndB, static_cast<double>(MinRange));
  return TPt3D(d.z * r, d.y * r, -d.x * r);
}

QPoint T_3DDirectivity::ProjectPoint(TPt3D p) const {
  if (FProjection) {
    const TPt3D Rel = p - EyePoint;
    const double Along = Dot(Rel, ViewNormal);
    // Slides the point along its ray from the eye onto the image plane. A point level with the eye
    // has no such intersection, so it is left as it is instead of dividing by zero.
    if (std::fabs(Along) > 1e-12) p = EyePoint + Rel * (ViewDistance / Along);
  }
  const double Zoom = static_cast<double>(CurrViewParams.ZoomFactor) * ScreenZoomFac;
  const int x = RoundInt((Dot(Row2, p) + CurrViewParams.Xtranslation) * Zoom);
  const int y = RoundInt((Dot(Row3, p) + CurrViewParams.YTranslation) * Zoom);
  return QPoint(RoundInt(x + MiddleX), RoundInt(y + MiddleY));
}

void T_3DDirectivity::DrawBalloon(QPainter& P, double PixelsPerCm) {
  const TPointSourceSpectrum& S = *PointSourceSpectrum;
  const QPoint O = ProjectPoint(TPt3D());
  P.setPen(Qt::black);
  P.setBrush(Qt::black);
  const int R = std::max(1, RoundInt(0.15 * PixelsPerCm));
  P.drawEllipse(O, R, R);
  P.setBrush(Qt::NoBrush);
  const int Az = CurrViewParams.ViewAzimuth, El = CurrViewParams.ViewElevation;
  struct TAxis {
    TPt3D End;
    const char* Text;
    // Set when the axis points straight at or away from the viewer, where its line would collapse
    // to a dot and its label would cover the centre.
    bool Hidden;
  } Axes[] = {{TPt3D(CentroidDist, 0, 0), "Front", El == 0 && (Az == 0 || std::abs(Az) == 180)},
              {TPt3D(0, CentroidDist, 0), "Left", El == 0 && std::abs(Az) == 90},
              {TPt3D(0, 0, CentroidDist), "Upwards", std::abs(El) == 90}};
  P.setPen(QPen(Qt::black, 3));
  for (const TAxis& A : Axes) {
    if (A.Hidden) continue;
    const QPoint E = ProjectPoint(A.End);
    P.drawLine(O, E);
    P.drawText(E, QString::fromLatin1(A.Text));
  }
  const int Az2 = std::max(1, S.SourceAzSteps / 2);
  const auto Meridian = [&](int h) {
    QPolygon Line;
    for (int k = -S.SourceElSteps; k <= S.SourceElSteps; ++k) Line << ProjectPoint(BalloonPoint(h, k));
    P.drawPolyline(Line);
  };
  // The thin meridians and parallels come first so that the thick coloured meridians lie on top of
  // them.
  P.setPen(QPen(Qt::black, 1));
  for (int h = -S.SourceAzSteps; h <= S.SourceAzSteps; ++h)
    if (h % Az2 != 0) Meridian(h);
  for (int k = -S.SourceElSteps; k <= S.SourceElSteps; ++k) {
    QPolygon Line;
    for (int h = -S.SourceAzSteps; h <= S.SourceAzSteps; ++h) Line << ProjectPoint(BalloonPoint(h, k));
    P.drawPolyline(Line);
  }
  // With SourceAzSteps 36, Az2 is 18: h = -36, 0 and 36 are drawn blue and -18 and 18 red. The
  // test for zero steps in the colour choice prevents a modulo by zero.
  for (int h = -S.SourceAzSteps; h <= S.SourceAzSteps; h += Az2) {
    P.setPen(QPen(S.SourceAzSteps != 0 && h % S.SourceAzSteps == 0 ? Qt::blue : Qt::red, 3));
    Meridian(h);
  }
}

void T_3DDirectivity::DrawLevelScale(QPainter& P, int Width, double PixelsPerCm) {
  const TPointSourceSpectrum& S = *PointSourceSpectrum;
  const double Zoom = static_cast<double>(CurrViewParams.ZoomFactor) * ScreenZoomFac;
  // Hi is the level reached at three quarters of the width, which leaves room for the unit text
  // after the last label.
  float Lo = MinLevelIndB, Hi = static_cast<float>(Width * 0.75 / Zoom + Lo), Step = 1;
  // The divisions follow the width as the screen would show it: counted in printer pixels a page
  // gets dozens of labels that run together.
  constexpr double ScreenPixelsPerCm = 96 / 2.54;
  // An 800-pixel screen asks for 9 divisions; a 4800-pixel page at 600 dpi counts as 768 screen
  // pixels and asks for 8.
  const double ScreenWidth = PixelsPerCm > 0 ? Width * ScreenPixelsPerCm / PixelsPerCm : Width;
  NiceAxisRange(Lo, Hi, Step, std::max(1, RoundInt(ScreenWidth * 8.75 / 800)));
  const int n = RoundInt((Hi - Lo) / Step);
  const double Cm = PixelsPerCm, Left = 0.5 * Cm, Top = 0.5 * Cm;
  P.setPen(QPen(ScaleColour, 1));
  P.drawLine(QPointF(Left, Top), QPointF(Left + std::nearbyint(CentroidDist / Step) * Step * Zoom, Top));
  int LastRight = RoundInt(Left);
  for (int k = 0; k < n; ++k) {
    const double v = k * static_cast<double>(Step);
    // Rings stop at most one step beyond the balloon's radius, however far the axis range extends.
    if (v > Step + CentroidDist) continue;
    const QColor C = LevelColours[k % 9];
    P.setPen(QPen(C, 2));
    const int x = RoundInt(Left + Zoom * v);
    P.drawLine(QPointF(x, Top), QPointF(x, Top + 0.5 * Cm));
    const QString Label = QString::fromStdString(FloatToStrFixed(1, MinLevelIndB + v));
    // A label that would run into the one before it is left out; its tick and ring stay.
    if (x + 2 >= LastRight || k == 0) {
      P.drawText(QPointF(x + 2, Top + 0.5 * Cm + P.fontMetrics().ascent()), Label);
      LastRight = x + 2 + P.fontMetrics().horizontalAdvance(Label + QLatin1Char(' '));
    }
    // The ring in the model plane that faces the viewer best.
    const int Az = std::abs(CurrViewParams.ViewAzimuth), El = std::abs(CurrViewParams.ViewElevation);
    // From 45 degrees elevation upwards or downwards the ring lies in the horizontal plane. Below
    // that it lies in the YZ plane when seen from the front or back, and in the XZ plane when seen
    // from the side, such as azimuth 90.
    const bool YZ = Az < 46 || El > 44 || Az > 134;
    const bool XY = YZ && El >= 45;
    QPolygon Ring;
    const int Steps = std::max(1, S.SourceAzSteps);
    for (int i = -Steps; i <= Steps; ++i) {
      const double a = i * 180.0 / Steps * Rad;
      // The ring's radius v is in the same units as the balloon's, so the surface crosses it where
      // the level is MinLevelIndB + v.
      const double c = v * std::cos(a), s = v * std::sin(a);
      Ring << ProjectPoint(XY ? TPt3D(c, s, 0) : YZ ? TPt3D(0, c, s) : TPt3D(c, 0, s));
    }
    P.drawPolyline(Ring);
  }
  P.setPen(ScaleColour);
  P.drawText(QPointF(LastRight, Top + 0.5 * Cm + P.fontMetrics().ascent()), QStringLiteral("dB at 1 metre"));
}

void T_3DDirectivity::DrawOnCanvas(QPainter& P, int Width, int Height, double PixelsPerCm) {
  if (!AllowDraw || !PointSourceSpectrum) return;
  // ProjectPoint adds this centre, so it has to be set for the current target before anything is
  // drawn.
  MiddleX = std::nearbyint(Width / 2.0);
  MiddleY = std::nearbyint(Height / 2.0);
  P.setRenderHint(QPainter::Antialiasing, true);
  DrawBalloon(P, PixelsPerCm);
  // In perspective the pixels per dB vary with depth, so one flat scale would not hold.
  if (!FProjection) DrawLevelScale(P, Width, PixelsPerCm);
}

void T_3DDirectivity::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().color(QPalette::Button));
  QFont F = font();
  F.setPointSize(12);
  P.setFont(F);
  DrawOnCanvas(P, width(), height(), std::nearbyint(logicalDpiX() / 2.54));
}

void T_3DDirectivity::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The first size above 200 by 200 becomes the reference for later scaling. From 400 by 400 to
  // 800 by 600 the factor is 1.5, the smaller ratio, so the balloon still fits.
  if (!SizeStored && width() > 200 && height() > 200) {
    SizeStored = true;
    WidthWas = width();
    HeightWas = height();
  }
  if (SizeStored)
    ScreenZoomFac = static_cast<float>(std::min(static_cast<double>(width()) / WidthWas,
                                                static_cast<double>(height()) / HeightWas));
}

void T_3DDirectivity::mousePressEvent(QMouseEvent* Event) {
  StartPos = Event->position().toPoint();
  // Drags are computed from the view at the press, not from the previous move, so rounding to
  // whole degrees does not add up.
  StartView = CurrViewParams;
}

void T_3DDirectivity::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint D = Event->position().toPoint() - StartPos;
  const QScreen* Screen = screen();
  const double SW = Screen != nullptr ? Screen->geometry().width() : 1024;
  const double SH = Screen != nullptr ? Screen->geometry().height() : 768;
  TViewParams& V = CurrViewParams;
  if ((Event->buttons() & Qt::LeftButton) && !(Event->modifiers() & Qt::AltModifier)) {
    // On a 1920-pixel screen a drag of 480 pixels turns the view by 180 degrees.
    V.ViewAzimuth = StartView.ViewAzimuth - RoundInt(2.0 * D.x() / SW * 360);
    if (V.ViewAzimuth > 180) V.ViewAzimuth -= 360;
    if (V.ViewAzimuth < -180) V.ViewAzimuth += 360;
    V.ViewElevation = std::clamp(StartView.ViewElevation + RoundInt(2.0 * D.y() / SH * 90), -90, 90);
  } else if (Event->buttons() & Qt::LeftButton) {
    if (D.x() == 0) return;
    // Here 0 is a downward drag and 90 one to the right. Drags towards the right or top zoom out,
    // those towards the left or bottom zoom in, by a factor that grows from 1 to 8 over a screen
    // diagonal.
    const double a = std::atan2(D.x(), D.y()) / Rad;
    const double f = 1 + 7 * std::hypot(D.x(), D.y()) / std::hypot(SW, SH);
    const double Z = a >= 45 || a <= -135 ? StartView.ZoomFactor / f : StartView.ZoomFactor * f;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    V.ZoomFactor = static_cast<float>(std::clamp(Z, MinZoom, std::max(MinZoom, MaxZoom)));
  } else if (Event->buttons() & Qt::RightButton) {
    V.Xtranslation = static_cast<float>(std::clamp(static_cast<double>(StartView.Xtranslation) + D.x() / V.ZoomFactor, -MaxTransLate, MaxTransLate));
    V.YTranslation = static_cast<float>(std::clamp(static_cast<double>(StartView.YTranslation) + D.y() / V.ZoomFactor, -MaxTransLate, MaxTransLate));
  } else {
    return;
  }
  UpdateProjection();
  update();
  // Sent for mouse drags; ChangeView and the setters do not send it, so their callers must refresh
  // any captions themselves.
  emit DirectivityViewChanged();
}

// A given PDF name skips the print dialog. Returns false without data, a device or a canvas.
bool T_3DDirectivity::GPrint(const std::string& Description, const std::string& PdfFileName) {
  if (!AllowDraw) return false;
  std::unique_ptr<QPagedPaintDevice> Device;
  if (!PdfFileName.empty()) {
    auto Pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Pdf->setOutputFormat(QPrinter::PdfFormat);
    Pdf->setOutputFileName(QString::fromStdString(PdfFileName));
    Device = std::move(Pdf);
  } else {
    Device = RunReportPrintDialog(this, QString::fromStdString(Description));
  }
  if (!Device) return false;
  // A framed report page; the balloon belongs to no job.
  TReportPrinter Report(std::move(Device), 0, false, Description);
  if (!Report.PrintIt()) return false;
  TGraphicsCanvasInfo Info;
  QPainter* P = Report.GetGraphicsCanvas(width(), height(), Info);
  if (P == nullptr) return false;
  const int PageWidth = static_cast<int>(2 * Info.MiddleOfDeviceBoxX);
  const int PageHeight = static_cast<int>(2 * Info.MiddleOfDeviceBoxY);
  const double Cm = Info.OneCMInPixelsX > 0 ? Info.OneCMInPixelsX : P->device()->logicalDpiX() / 2.54;
  P->setPen(Qt::black);
  int y = P->fontMetrics().height();
  for (const std::string& Line : {Description, "View orientation: " + GetAnglesCaption(),
                                  "Directivity file: " + ShortenPath(FileName, 60)}) {
    P->drawText(0, y, QString::fromStdString(Line));
    y += P->fontMetrics().height();
  }
  // The balloon keeps its on-screen size relative to the page width.
  const float Zoom = CurrViewParams.ZoomFactor, ScreenFac = ScreenZoomFac;
  // The page is wider in pixels than the widget, so the scale grows in proportion: a 4000-pixel
  // page and an 800-pixel widget multiply it by 5.
  ScreenZoomFac = static_cast<float>(ScreenZoomFac * PageWidth / std::max(width(), 1));
  P->save();
  // Moves the drawing below the heading lines; the height passed on is reduced by the same amount
  // so that the balloon is centred in what remains.
  P->translate(0, y);
  DrawOnCanvas(*P, PageWidth, PageHeight - y, Cm);
  P->restore();
  // Put back before the widget repaints, or the screen view would appear at page scale.
  ScreenZoomFac = ScreenFac;
  CurrViewParams.ZoomFactor = Zoom;
  Report.GraphicsImageOnPrinterCanvas();
  return true;
}

bool T_3DDirectivity::MetaFileIt() {
  if (!AllowDraw) return false;
  // The frame that holds the view names the file, band and angles; inside the main window's child
  // area the top-level window would carry the program's title instead.
  const QWidget* Holder = parentWidget() != nullptr ? parentWidget() : window();
  std::string Description = Holder->windowTitle().toStdString();
  // The proposal drops the extension, so that accepting it never overwrites the directivity file.
  const std::string Proposal = std::filesystem::path(FileName).replace_extension().string();
  TExchangeGraphics G(width(), height(), SetupParameters.GraphicsDestination, SetupParameters.GraphicsExchangeFormat,
                      Proposal, "Directivity balloon", Description, true);
  if (!G.Ok) return false;
  // Uses the widget's own size and resolution, so the exported picture has the same scale and
  // proportions as the one on screen.
  DrawOnCanvas(G.Canvas(), width(), height(), std::nearbyint(logicalDpiX() / 2.54));
  return G.Finish();
}

}  // namespace telvo
