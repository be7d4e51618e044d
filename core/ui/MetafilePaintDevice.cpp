/*
 * Turns QPainter calls into a list of metafile records instead of pixels. The painter talks to the
 * engine that the device owns: updateState stores pen, brush, font, transform and clip, and the
 * draw functions read that state, map coordinates to device pixels and append records to the
 * device's FPicture. Pen, brush, font and text colour are records of their own that hold until the
 * next one of their kind, so they are written only on a change and have to precede the shape or
 * text that uses them.
 */
#include "core/ui/MetafilePaintDevice.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <cmath>
#include <optional>

namespace telvo {

namespace {

constexpr int Dpi = 96;

uint32_t ColorRef(const QColor& C) { return MetaRgb(C.red(), C.green(), C.blue()); }

TMetaPoint Point(const QPointF& P) {
  return {static_cast<int32_t>(std::lround(P.x())), static_cast<int32_t>(std::lround(P.y()))};
}

// The part of the segment A-B inside R (Liang-Barsky); false when none is.
bool ClipSegment(QPointF& A, QPointF& B, const QRectF& R) {
  // T0 and T1 bound the visible share of the segment, from 0 at A to 1 at B. For A (-5,5), B
  // (15,5) and a rectangle from 0 to 10 both ways, the left edge raises T0 to 5/20 = 0.25 and the
  // right edge lowers T1 to 15/20 = 0.75, which gives (0,5) to (10,5).
  double T0 = 0, T1 = 1;
  const double Dx = B.x() - A.x(), Dy = B.y() - A.y();
  const double P[4] = {-Dx, Dx, -Dy, Dy};
  const double Q[4] = {A.x() - R.left(), R.right() - A.x(), A.y() - R.top(), R.bottom() - A.y()};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge, so there is no crossing to divide for: the segment is wholly outside
    // the edge or not limited by it.
    if (P[i] == 0) {
      if (Q[i] < 0) return false;
      continue;
    }
    const double T = Q[i] / P[i];
    if (P[i] < 0)
      T0 = std::max(T0, T);
    else
      T1 = std::min(T1, T);
    if (T0 > T1) return false;
  }
  const QPointF Start = A;
  A = Start + QPointF(Dx, Dy) * T0;
  B = Start + QPointF(Dx, Dy) * T1;
  return true;
}

}  // namespace

class TMetafilePaintEngine : public QPaintEngine {
 public:
  // AllFeatures keeps QPainter from emulating what an engine lacks, so transforms, gradients and
  // alpha arrive as they are and have to be handled here.
  explicit TMetafilePaintEngine(TMetafile& Picture) : QPaintEngine(AllFeatures), FPicture(Picture) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& S) override {
    const DirtyFlags F = S.state();
    if (F & DirtyPen) FPen = S.pen();
    if (F & DirtyBrush) FBrush = S.brush();
    if (F & DirtyFont) FFont = S.font();
    if (F & DirtyTransform) FTransform = S.transform();
    // Has to come after the transform is stored, because UpdateClip maps the clip with FTransform.
    if (F & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) UpdateClip(S);
  }

  void drawPath(const QPainterPath& Path) override {
    if (FBrush.style() != Qt::NoBrush && BrushColor().alpha() > 0) {
      QPainterPath Device = FTransform.map(Path);
      if (FClip) {
        QPainterPath Clip;
        Clip.addRect(*FClip);
        Device = Device.intersected(Clip);
      }
      TMetaPolygon Polygon;
      Polygon.Winding = Path.fillRule() == Qt::WindingFill;
      for (const QPolygonF& Ring : Device.toFillPolygons()) {
        std::vector<TMetaPoint> Points;
        for (const QPointF& P : Ring) Points.push_back(Point(P));
        if (Points.size() >= 3) Polygon.Rings.push_back(std::move(Points));
      }
      if (!Polygon.Rings.empty()) {
        // Stroke records the outline separately, so the area itself is written with the null pen.
        SelectPen(std::nullopt);
        SelectBrush();
        FPicture.Records.push_back(std::move(Polygon));
      }
    }
    // The outline is taken from the uncut path, not from Device, so the edges of the clip
    // rectangle are not drawn as lines; Stroke does its own clipping.
    if (FPen.style() != Qt::NoPen && FPen.color().alpha() > 0)
      for (const QPolygonF& Line : Path.toSubpathPolygons(FTransform)) Stroke(Line);
  }

  void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override {
    QPolygonF Polygon;
    for (int i = 0; i < Count; ++i) Polygon << Points[i];
    if (Mode == PolylineMode) {
      if (FPen.style() != Qt::NoPen && FPen.color().alpha() > 0) Stroke(FTransform.map(Polygon));
      return;
    }
    QPainterPath Path;
    Path.setFillRule(Mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    Path.addPolygon(Polygon);
    Path.closeSubpath();
    drawPath(Path);
  }

  void drawPixmap(const QRectF& R, const QPixmap& Pixmap, const QRectF& Source) override {
    drawImage(R, Pixmap.toImage(), Source, Qt::AutoColor);
  }

  void drawImage(const QRectF& R, const QImage& Image, const QRectF& Source,
                 Qt::ImageConversionFlags) override {
    const QRect Target = FTransform.mapRect(R).toAlignedRect();
    if (Target.isEmpty() || (FClip && !FClip->intersects(Target))) return;
    QImage Part = Image.copy(Source.toAlignedRect());
    if (Part.isNull()) return;
    // Transparent pixels lie on white, as the exported pictures' background is.
    QImage Flat(Part.size(), QImage::Format_RGB32);
    Flat.fill(Qt::white);
    {
      QPainter P(&Flat);
      P.drawImage(0, 0, Part);
    }
    TMetaImage M;
    M.X = Target.x();
    M.Y = Target.y();
    M.W = Target.width();
    M.H = Target.height();
    // W and H are the size in the picture, Width and Height the size of the pixel data; they
    // differ when the image is scaled.
    M.Width = Flat.width();
    M.Height = Flat.height();
    M.Pixels.resize(static_cast<size_t>(M.Width) * static_cast<size_t>(M.Height));
    for (int y = 0; y < M.Height; ++y) {
      const auto* Line = reinterpret_cast<const QRgb*>(Flat.constScanLine(y));
      std::copy(Line, Line + M.Width, M.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * M.Width);
    }
    FPicture.Records.push_back(std::move(M));
  }

  void drawTextItem(const QPointF& At, const QTextItem& Item) override {
    const QString Text = Item.text();
    if (Text.isEmpty()) return;
    const QPointF Anchor = FTransform.map(At);
    if (FClip && !FClip->adjusted(-1, -1, 1, 1).contains(Anchor)) return;
    const QFont Font = Item.font();
    // The square root of the determinant is the mean scale of both axes: scaling by 2 and 8 has
    // the determinant 16 and gives 4.
    const double Scale = std::sqrt(std::abs(FTransform.determinant()));
    // pixelSize is -1 for a font set in points; 12 points then become 12 * 96 / 72 = 16 pixels.
    const double Pixels =
        Font.pixelSize() > 0 ? Font.pixelSize() : Font.pointSizeF() * Dpi / 72.0;
    TMetaFont F;
    F.Face = Font.family().toStdString();
    F.Height = std::max(1, static_cast<int>(std::lround(Pixels * Scale)));
    F.Weight = Font.weight();
    F.Italic = Font.italic();
    F.Underline = Font.underline();
    F.StrikeOut = Font.strikeOut();
    // Escapement counts tenths of a degree counterclockwise, whereas a positive angle turns
    // clockwise in Qt because y grows downwards, hence the minus sign: a rotation by 90 degrees
    // gives -900.
    const double Degrees = std::atan2(FTransform.m12(), FTransform.m11()) * 180.0 / M_PI;
    F.Escapement = static_cast<int32_t>(std::lround(-Degrees * 10));
    SelectFont(F);
    const uint32_t Color = ColorRef(FPen.color());
    if (!FTextColor || *FTextColor != Color) {
      FTextColor = Color;
      FPicture.Records.push_back(TMetaTextColor{Color});
    }
    FPicture.Records.push_back(TMetaText{Point(Anchor), Text.toStdString()});
  }

 private:
  // Reduces a clip to one rectangle in device pixels, the bounding box of the mapped path or
  // region. IntersectClip narrows the current rectangle, a replacing clip takes its place.
  void UpdateClip(const QPaintEngineState& S) {
    if (!S.isClipEnabled() || S.clipOperation() == Qt::NoClip) {
      FClip.reset();
      return;
    }
    QRectF Rect;
    if (S.state() & DirtyClipPath)
      Rect = FTransform.map(S.clipPath()).boundingRect();
    else if (S.state() & DirtyClipRegion)
      Rect = FTransform.mapRect(QRectF(S.clipRegion().boundingRect()));
    else
      return;  // only switched on or off: the rectangle stays
    if (S.clipOperation() == Qt::IntersectClip && FClip)
      FClip = FClip->intersected(Rect);
    else
      FClip = Rect;
  }

  // One colour stands for the whole brush: for a gradient the stop at half the list, so the second
  // of three. drawPath tests the alpha of this colour and SelectBrush records it.
  QColor BrushColor() const {
    if (const QGradient* G = FBrush.gradient(); G != nullptr && !G->stops().isEmpty())
      return G->stops()[G->stops().size() / 2].second;
    return FBrush.color();
  }

  // The pen in pixels, or no pen.
  void SelectPen(std::optional<QPen> Pen) {
    TMetaPen P;
    if (!Pen || Pen->style() == Qt::NoPen) {
      P.Style = TMetaPenStyle::Null;
    } else {
      // A cosmetic pen keeps its width under any transform; others grow with the mean scale, and a
      // width that rounds to 0 is raised to 1 pixel.
      const double Width = Pen->isCosmetic() ? Pen->widthF()
                                             : Pen->widthF() * std::sqrt(std::abs(FTransform.determinant()));
      P.Width = std::max(1, static_cast<int>(std::lround(Width)));
      P.Color = ColorRef(Pen->color());
      switch (Pen->style()) {
        case Qt::DashLine: P.Style = TMetaPenStyle::Dash; break;
        case Qt::DotLine: P.Style = TMetaPenStyle::Dot; break;
        case Qt::DashDotLine: P.Style = TMetaPenStyle::DashDot; break;
        case Qt::DashDotDotLine: P.Style = TMetaPenStyle::DashDotDot; break;
        default: P.Style = TMetaPenStyle::Solid; break;
      }
    }
    if (FLastPen && FLastPen->Color == P.Color && FLastPen->Width == P.Width &&
        FLastPen->Style == P.Style)
      return;
    FLastPen = P;
    FPicture.Records.push_back(P);
  }

  void SelectBrush() {
    const TMetaBrush B{ColorRef(BrushColor()), false};
    if (FLastBrush && FLastBrush->Color == B.Color && FLastBrush->Null == B.Null) return;
    FLastBrush = B;
    FPicture.Records.push_back(B);
  }

  void SelectFont(const TMetaFont& F) {
    if (FLastFont && FLastFont->Face == F.Face && FLastFont->Height == F.Height &&
        FLastFont->Weight == F.Weight && FLastFont->Italic == F.Italic &&
        FLastFont->Underline == F.Underline && FLastFont->StrikeOut == F.StrikeOut &&
        FLastFont->Escapement == F.Escapement)
      return;
    FLastFont = F;
    FPicture.Records.push_back(F);
  }

  // A line in device pixels, cut to the clip rectangle.
  void Stroke(const QPolygonF& Line) {
    if (Line.size() < 2) return;
    SelectPen(FPen);
    std::vector<TMetaPoint> Piece;
    auto Flush = [this, &Piece] {
      if (Piece.size() >= 2) FPicture.Records.push_back(TMetaPolyline{std::move(Piece)});
      Piece.clear();
    };
    for (int i = 1; i < Line.size(); ++i) {
      QPointF A = Line[i - 1], B = Line[i];
      if (FClip && !ClipSegment(A, B, *FClip)) {
        Flush();
        continue;
      }
      const TMetaPoint PA = Point(A), PB = Point(B);
      // The start is added only when it is not already the end of the piece; after a gap Piece is
      // empty, and a new polyline begins with PA.
      if (Piece.empty() || Piece.back().X != PA.X || Piece.back().Y != PA.Y) {
        Flush();
        Piece.push_back(PA);
      }
      Piece.push_back(PB);
      if (FClip && B != Line[i]) Flush();  // the line left the rectangle here
    }
    Flush();
  }

  TMetafile& FPicture;
  QPen FPen;
  QBrush FBrush;
  QFont FFont;
  QTransform FTransform;
  std::optional<QRectF> FClip;
  // The pen, brush, font and text colour recorded last, empty until the first use. They stay true
  // only as long as each such record is written through the Select functions or drawTextItem.
  std::optional<TMetaPen> FLastPen;
  std::optional<TMetaBrush> FLastBrush;
  std::optional<TMetaFont> FLastFont;
  std::optional<uint32_t> FTextColor;
};

// FPicture is declared before FEngine, so it exists when the engine takes its reference and
// outlives the engine on destruction.
TMetafilePaintDevice::TMetafilePaintDevice(int Width, int Height, const std::string& Description)
    : FEngine(std::make_unique<TMetafilePaintEngine>(FPicture)) {
  FPicture.Width = std::max(1, Width);
  FPicture.Height = std::max(1, Height);
  FPicture.Description = Description;
}

// Defaulted here because the header only forward-declares the engine class, and unique_ptr needs
// the full type to delete it.
TMetafilePaintDevice::~TMetafilePaintDevice() = default;

QPaintEngine* TMetafilePaintDevice::paintEngine() const { return FEngine.get(); }

int TMetafilePaintDevice::metric(PaintDeviceMetric Metric) const {
  switch (Metric) {
    case PdmWidth: return FPicture.Width;
    case PdmHeight: return FPicture.Height;
    // 25.4 mm an inch in whole numbers, rounded down: 96 pixels give 96 * 254 / 960 = 25.
    case PdmWidthMM: return FPicture.Width * 254 / (Dpi * 10);
    case PdmHeightMM: return FPicture.Height * 254 / (Dpi * 10);
    case PdmNumColors: return 0x7FFFFFFF;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return Dpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return QPaintDevice::metric(Metric);
  }
}

}  // namespace telvo
