#pragma once
// TQzrSpinEdit: the numeric entry box of the source, receiver, convolver and effect dialogs. One
// number with a fixed number of decimals and an optional unit ("12.500 m"), kept inside a range
// while the user types, stepped by arrow keys, the up-down pair, Page keys and the mouse wheel,
// with a thin bar along the bottom showing where the value lies in its range (a click or drag on
// it sets the value) and a drop button that opens a track bar in a small popup. The text rules
// are TQzrSpinValue's (core/QzrSpinValue.h).

#include <QColor>
#include <QLineEdit>

#include "core/QzrSpinValue.h"

class QSlider;
class QToolButton;

namespace telvo {

class TQzrSpinEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TQzrSpinEdit(QWidget* Parent = nullptr);
  ~TQzrSpinEdit() override;

  double Value();
  void SetValue(double Value);
  double MinValue() const { return F.MinValue(); }
  double MaxValue() const { return F.MaxValue(); }
  void SetMinValue(double Value);
  void SetMaxValue(double Value);
  double Increment() const { return F.Increment(); }
  double PageIncrement() const { return F.PageIncrement(); }
  void SetIncrement(double Value) { F.SetIncrement(Value); }
  void SetPageIncrement(double Value) { F.SetPageIncrement(Value); }
  int Precision() const { return F.Precision(); }
  void SetPrecision(int Value);
  QString ValueUnit() const { return QString::fromStdString(F.ValueUnit()); }
  void SetValueUnit(const QString& Unit);
  // The bar's own range (both 0: MinValue..MaxValue), its snapping step and its centre.
  void SetGaugeRange(double Min, double Max);
  double IncrementGauge = 0;
  void SetGaugeAroundCenter(double Centre);
  bool EditorEnabled = true;
  void SetTrackBarEnabled(bool Enabled);
  // A vertical track bar hangs beside the drop button, maximum at the top.
  void SetTrackBarVertical(bool Vertical);
  void SetTrackBarWidth(int Width);
  QColor GuageBeginColor, GuageEndColor{Qt::red};
  int GuageHeight() const { return FGuageHeight; }

  // The steps as the arrows, Page keys and the wheel make them.
  void StepUp();
  void StepDown();
  QToolButton* DropButton() const { return FDrop; }
  QWidget* Popup() const { return FPopup; }
  QSlider* TrackBar() const { return FTrackBar; }
  // The popup as the drop button opens it, and a drag to Fraction (0..1) of its channel.
  void ShowPopup();
  void DragTrackBar(double Fraction);
  void HidePopup();

 signals:
  // Every change of the text, typed or set, and once more when a set value changed.
  void Changed();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Pull();
  void Push();
  void Apply(bool Changed);
  void TextChanged();
  void Layout();
  QRect GaugeRect() const;
  void GaugeRange(double& Lo, double& Hi) const;
  void PickOnGauge(int X);
  // The track bar's thumb centre (slider pixels) for a position 0..1000, and back.
  int ThumbCentre(int Position) const;
  void DragTrackBarTo(const QPoint& Global);

  TQzrSpinValue F;
  QWidget* FPanel = nullptr;
  QToolButton *FUp = nullptr, *FDown = nullptr, *FDrop = nullptr;
  QWidget* FPopup = nullptr;
  QSlider* FTrackBar = nullptr;
  double FGaugeMin = 0, FGaugeMax = 0, FGaugeCentre = 0;
  int FGuageHeight = 5;
  int FTrackBarWidth = 150;
  bool FGaugeCaptured = false;
  // The press on the drop button that opened the popup; the drag goes on until its release.
  QPoint FMoveFormToPoint;
  bool FDropDragging = false;
  bool FInChange = false;
};

}  // namespace telvo
