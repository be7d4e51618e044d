/*
 * Shows an image that others draw into and passes mouse and size events on as signals; the chart
 * view adds a painting hook in the same spirit. Whoever draws must redraw after Resized, because
 * the image is then new and white.
 */
#include "materials/walls/ui/CalculatorWidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>


namespace telvo {

TCalculatorPicture::TCalculatorPicture(QWidget* Parent) : QWidget(Parent) {
  setMinimumSize(60, 60);
  Image = QImage(160, 300, QImage::Format_RGB32);
  Image.fill(Qt::white);
}

void TCalculatorPicture::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.drawImage(0, 0, Image);
}

void TCalculatorPicture::FitImage() {
  // An image that already fits keeps its pixels.
  if (Image.size() == size()) return;
  Image = QImage(size(), QImage::Format_RGB32);
  Image.fill(Qt::white);
}

void TCalculatorPicture::resizeEvent(QResizeEvent*) {
  // Checked here too, so that no Resized follows when FitImage was called beforehand.
  if (Image.size() == size()) return;
  FitImage();
  emit Resized();
}

void TCalculatorPicture::mousePressEvent(QMouseEvent* Event) { emit Clicked(Event->position().toPoint()); }

void TCalculatorPicture::wheelEvent(QWheelEvent* Event) {
  emit Wheel(Event->angleDelta().y());
  Event->accept();
}

TCalculatorChartView::TCalculatorChartView(QWidget* Parent) : QChartView(new QChart, Parent) {
  setRenderHint(QPainter::Antialiasing);
  setMinimumSize(360, 260);
}

void TCalculatorChartView::drawForeground(QPainter* Painter, const QRectF& Rect) {
  // The base class paints first, which leaves the hook's marks on top.
  QChartView::drawForeground(Painter, Rect);
  if (PaintOver) PaintOver(*Painter);
}

void TCalculatorChartView::mousePressEvent(QMouseEvent* Event) {
  emit Clicked();
  QChartView::mousePressEvent(Event);
}

}  // namespace telvo
