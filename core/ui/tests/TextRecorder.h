#pragma once
// The texts a custom-drawn chart paints (they are no items of a scene), with the angle each is
// turned by: a paint device that draws nothing and keeps the texts.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextItem>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <vector>

namespace telvo::testing {

struct TDrawnText {
  QString Text;
  double Angle = 0;  // degrees, clockwise on the screen: -90 reads upwards, 90 downwards
  QPointF At;        // where it starts, in device coordinates
};

class TTextRecorder : public QPaintDevice {
 public:
  TTextRecorder(int Width, int Height) : FEngine(this), FWidth(Width), FHeight(Height) {}
  ~TTextRecorder() override = default;

  QPaintEngine* paintEngine() const override { return &FEngine; }

  // Every text Widget paints at its own size.
  static std::vector<TDrawnText> TextsOf(QWidget* Widget) {
    TTextRecorder R(Widget->width(), Widget->height());
    Widget->render(&R);
    return R.Texts;
  }
  // The first text equal to T, or null.
  static const TDrawnText* Find(const std::vector<TDrawnText>& Texts, const QString& T) {
    for (const TDrawnText& D : Texts)
      if (D.Text == T) return &D;
    return nullptr;
  }

  std::vector<TDrawnText> Texts;

 protected:
  int metric(PaintDeviceMetric Metric) const override {
    switch (Metric) {
      case PdmWidth: return FWidth;
      case PdmHeight: return FHeight;
      case PdmWidthMM: return FWidth * 254 / 960;
      case PdmHeightMM: return FHeight * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class TEngine : public QPaintEngine {
   public:
    explicit TEngine(TTextRecorder* Owner) : QPaintEngine(QPaintEngine::AllFeatures), FOwner(Owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawTextItem(const QPointF& At, const QTextItem& Item) override {
      const QTransform T = painter()->combinedTransform();
      FOwner->Texts.push_back({Item.text(), std::atan2(T.m12(), T.m11()) * 180 / std::numbers::pi, T.map(At)});
    }

   private:
    TTextRecorder* FOwner;
  };

  mutable TEngine FEngine;
  int FWidth, FHeight;
};

}  // namespace telvo::testing
