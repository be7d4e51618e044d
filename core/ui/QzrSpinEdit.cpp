/*
 * Couples a QLineEdit to a TQzrSpinValue, which does the number and text rules, and adds spin
 * buttons, a painted bar and a popup slider. The text in the box is the master copy: methods pull
 * it into F, let F work on it, then Apply pushes the result back and repaints. Typing runs the
 * other way, through textChanged into TextChanged, which may rewrite the text under the FInChange
 * guard. Bar and slider turn a pointer position into a number and end in SetValue. The event
 * filter joins press, drag and release into one gesture.
 */
#include "core/ui/QzrSpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QLayout>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>


namespace telvo {

namespace {

constexpr int SpinButtonWidth = 13;

QToolButton* SmallButton(QWidget* Parent, Qt::ArrowType Arrow) {
  auto* B = new QToolButton(Parent);
  B->setArrowType(Arrow);
  B->setFocusPolicy(Qt::NoFocus);
  B->setAutoRepeat(Arrow == Qt::UpArrow || Arrow == Qt::DownArrow);
  return B;
}

}  // namespace

TQzrSpinEdit::TQzrSpinEdit(QWidget* Parent) : QLineEdit(Parent) {
  GuageBeginColor = palette().color(QPalette::Highlight);
  FPanel = new QWidget(this);
  FUp = SmallButton(FPanel, Qt::UpArrow);
  FDown = SmallButton(FPanel, Qt::DownArrow);
  FDrop = SmallButton(FPanel, Qt::DownArrow);
  FDrop->setToolTip(QStringLiteral("Track bar"));
  connect(FUp, &QToolButton::clicked, this, [this] { StepUp(); });
  connect(FDown, &QToolButton::clicked, this, [this] { StepDown(); });
  // Connected to pressed, not clicked, so that the popup is open while the button is still held
  // and the drag can go on into it.
  connect(FDrop, &QToolButton::pressed, this, [this] { ShowPopup(); });

  FPopup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
  auto* Box = new QVBoxLayout(FPopup);
  Box->setContentsMargins(4, 4, 4, 4);
  FTrackBar = new QSlider(Qt::Horizontal, FPopup);
  FTrackBar->setRange(0, 1000);
  FTrackBar->setTickInterval(50);
  FTrackBar->setTickPosition(QSlider::TicksAbove);
  FTrackBar->setFocusPolicy(Qt::NoFocus);
  Box->addWidget(FTrackBar);
  // Qt's vertical slider has its maximum at the top already.
  connect(FTrackBar, &QSlider::sliderMoved, this, [this](int Pos) { DragTrackBar(Pos / 1000.0); });
  connect(FTrackBar, &QSlider::sliderReleased, this, [this] { HidePopup(); });
  FPopup->installEventFilter(this);
  // One gesture: press the drop button, drag along the track bar, release.
  FDrop->installEventFilter(this);
  FTrackBar->installEventFilter(this);

  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  F.SetValue(0);
  Push();
  Layout();
}

TQzrSpinEdit::~TQzrSpinEdit() = default;

// ---- text and value --------------------------------------------------------------------------

void TQzrSpinEdit::Pull() { F.Text = text().toStdString(); }

// Equal text returns early, which spares the caret and avoids a textChanged. Otherwise setText
// sends the caret to the end, so the old position is put back, cut to the new length: caret 6 in
// "12.500" becomes 5 in "9.500".
void TQzrSpinEdit::Push() {
  const QString T = QString::fromStdString(F.Text);
  if (T == text()) return;
  const int Caret = cursorPosition();
  setText(T);
  setCursorPosition(std::min(Caret, static_cast<int>(T.size())));
}

// Pushes before it emits, so that a listener to Changed reads the new text. Text altered by Push
// has by then emitted Changed once already, through TextChanged.
void TQzrSpinEdit::Apply(bool Changed) {
  Push();
  update();
  if (Changed) {
    if (FPopup->isVisible()) ShowPopup();
    emit this->Changed();
  }
}

double TQzrSpinEdit::Value() {
  Pull();
  const double v = F.Value();
  Push();
  return v;
}

void TQzrSpinEdit::SetValue(double Value) {
  Pull();
  Apply(F.SetValue(Value));
}

void TQzrSpinEdit::SetMinValue(double Value) {
  Pull();
  F.SetMinValue(Value);
  Apply(false);
}

void TQzrSpinEdit::SetMaxValue(double Value) {
  Pull();
  F.SetMaxValue(Value);
  Apply(false);
}

void TQzrSpinEdit::SetPrecision(int Value) {
  Pull();
  F.SetPrecision(Value);
  Apply(false);
}

void TQzrSpinEdit::SetValueUnit(const QString& Unit) {
  Pull();
  F.SetValueUnit(Unit.toStdString());
  Apply(false);
}

void TQzrSpinEdit::SetGaugeRange(double Min, double Max) {
  FGaugeMin = Min;
  FGaugeMax = Max;
  update();
}

void TQzrSpinEdit::SetGaugeAroundCenter(double Centre) {
  FGaugeCentre = Centre;
  update();
}

void TQzrSpinEdit::SetTrackBarEnabled(bool Enabled) {
  FDrop->setVisible(Enabled);
  Layout();
}

void TQzrSpinEdit::SetTrackBarVertical(bool Vertical) {
  FTrackBar->setOrientation(Vertical ? Qt::Vertical : Qt::Horizontal);
  FDrop->setArrowType(Vertical ? Qt::LeftArrow : Qt::DownArrow);
}

void TQzrSpinEdit::SetTrackBarWidth(int Width) { FTrackBarWidth = std::clamp(Width, 50, 300); }

void TQzrSpinEdit::TextChanged() {
  // The setText below fires textChanged again; the flag stops that inner call, so one edit is
  // corrected once and reported once.
  if (FInChange) return;
  FInChange = true;
  TQzrSpinValue::TEditText E{text().toStdString(), cursorPosition(), 0, 0};
  F.AfterChange(E);
  const QString T = QString::fromStdString(E.Text);
  if (T != text()) {
    setText(T);
    setCursorPosition(std::min(E.Caret, static_cast<int>(T.size())));
  }
  FInChange = false;
  update();
  emit Changed();
}

// ---- steps and keys --------------------------------------------------------------------------

void TQzrSpinEdit::StepUp() {
  setFocus();
  Pull();
  Apply(F.StepUp());
}

void TQzrSpinEdit::StepDown() {
  setFocus();
  Pull();
  Apply(F.StepDown());
}

void TQzrSpinEdit::keyPressEvent(QKeyEvent* Event) {
  const bool Minus = text().startsWith(QLatin1Char('-'));
  auto CaretHome = [this, Minus] { setCursorPosition(Minus ? 1 : 0); };
  switch (Event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      Pull();
      const int k = Event->key();
      const bool Changed = k == Qt::Key_Up ? F.StepUp() : k == Qt::Key_Down ? F.StepDown()
                                                       : k == Qt::Key_PageUp ? F.PageUp() : F.PageDown();
      Apply(Changed);
      CaretHome();
      return;
    }
    case Qt::Key_Home:
      CaretHome();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter takes the typed number as leaving the box does; the key goes on to the dialog.
      if (EditorEnabled && !isReadOnly()) {
        Pull();
        Apply(F.SetValue(F.LimitValue(F.Value())));
      }
      QLineEdit::keyPressEvent(Event);
      return;
    case Qt::Key_Left:
      // Keeps the caret from passing in front of the minus; with a modifier held, as in
      // Shift+Left, QLineEdit decides.
      if (Minus && cursorPosition() <= 1 && !Event->modifiers()) return;
      break;
    case Qt::Key_Backspace: {
      // SelLength is only a yes or no here. When F returns true the key is used up by moving the
      // caret and no text is written back; otherwise QLineEdit deletes, if the editor is enabled.
      TQzrSpinValue::TEditText E{text().toStdString(), cursorPosition(), 0, hasSelectedText() ? 1 : 0};
      if (F.Backspace(E)) {
        setCursorPosition(E.Caret);
        return;
      }
      break;
    }
    default:
      break;
  }
  if (Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Cut)) {
    if (EditorEnabled && !isReadOnly()) QLineEdit::keyPressEvent(Event);
    return;
  }
  const QString Typed = Event->text();
  // Codes 33 to 126, so space and control characters are out and the character fits the char that
  // TypeCharacter takes.
  const bool Plain = Typed.size() == 1 && Typed[0].unicode() > 32 && Typed[0].unicode() < 127 &&
                     !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!EditorEnabled) {
    // Navigation still works; nothing that changes the text does.
    if (Plain || Event->key() == Qt::Key_Backspace || Event->key() == Qt::Key_Delete) return;
    QLineEdit::keyPressEvent(Event);
    return;
  }
  if (Plain && !isReadOnly()) {
    TQzrSpinValue::TEditText E{text().toStdString(), cursorPosition(), selectionStart(),
                               static_cast<int>(selectedText().size())};
    // selectionStart() is -1 without a selection; F gets the caret as an empty selection instead.
    if (E.SelLength == 0) E.SelStart = E.Caret;
    if (F.TypeCharacter(E, static_cast<char>(Typed[0].unicode()))) {
      // setText leaves the caret at the end, and TextChanged hands the caret to F. The flag
      // therefore holds TextChanged back until the caret stands at E.Caret, and the call is then
      // made by hand.
      FInChange = true;
      setText(QString::fromStdString(E.Text));
      FInChange = false;
      setCursorPosition(E.Caret);
      TextChanged();
      return;
    }
  }
  QLineEdit::keyPressEvent(Event);
}

// angleDelta is in eighths of a degree, 120 for a usual notch. Accepting the event keeps a
// surrounding scroll area from scrolling as well.
void TQzrSpinEdit::wheelEvent(QWheelEvent* Event) {
  if (isReadOnly()) {
    QLineEdit::wheelEvent(Event);
    return;
  }
  Pull();
  Apply(F.Wheel(Event->angleDelta().y()));
  Event->accept();
}

void TQzrSpinEdit::focusInEvent(QFocusEvent* Event) {
  QLineEdit::focusInEvent(Event);
  if (cursorPosition() == 0 && text().startsWith(QLatin1Char('-'))) setCursorPosition(1);
}

void TQzrSpinEdit::focusOutEvent(QFocusEvent* Event) {
  // Half-typed or out-of-range text is corrected when the focus leaves.
  Pull();
  Apply(F.SetValue(F.LimitValue(F.Value())));
  QLineEdit::focusOutEvent(Event);
}

// ---- layout and the bar ----------------------------------------------------------------------

void TQzrSpinEdit::Layout() {
  // isVisibleTo also works before the box itself is shown. With the drop button W is 13 + 13 + 3 =
  // 29, without it 16. A height of 24 with a bar of 5 gives H = 15: 7 for up, 8 for down.
  const int DropW = FDrop->isVisibleTo(this) ? SpinButtonWidth : 0;
  const int W = SpinButtonWidth + DropW + 3;
  const int H = std::max(8, height() - FGuageHeight - 4);
  FPanel->setGeometry(width() - W - 2, 1, W, H);
  FUp->setGeometry(1, 0, SpinButtonWidth, H / 2);
  FDown->setGeometry(1, H / 2, SpinButtonWidth, H - H / 2);
  FDrop->setGeometry(SpinButtonWidth + 2, 0, SpinButtonWidth, H);
  setTextMargins(0, 0, W, FGuageHeight + 2);
}

void TQzrSpinEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  Layout();
}

QRect TQzrSpinEdit::GaugeRect() const {
  return QRect(2, height() - FGuageHeight - 3, width() - 4, FGuageHeight + 2);
}

void TQzrSpinEdit::GaugeRange(double& Lo, double& Hi) const {
  Lo = FGaugeMin;
  Hi = FGaugeMax;
  if (Lo == 0 && Hi == 0) {
    Lo = F.MinValue();
    Hi = F.MaxValue();
  }
}

void TQzrSpinEdit::paintEvent(QPaintEvent* Event) {
  QLineEdit::paintEvent(Event);
  QPainter P(this);
  const QRect R = GaugeRect();
  P.fillRect(R, palette().color(QPalette::Base));
  double Lo = 0, Hi = 0;
  GaugeRange(Lo, Hi);
  double Range = Hi - Lo;
  if (!(Range > 0) || !std::isfinite(Range)) Range = 100;
  // Painting evaluates the shown text on a copy, so F keeps its own state.
  TQzrSpinValue Copy = F;
  Copy.Text = text().toStdString();
  const double v = Copy.Value();
  const int W = R.width() - 1;
  // Pixel offset inside the bar; W is 95 for a box 100 wide. In 0..100 the value 40 gives 38 + 1 =
  // 39, the minimum gives 1, so a sliver still shows, and the maximum 96, cut to 95.
  auto X = [&](double Value) {
    return std::min(W, static_cast<int>(std::nearbyint((Value - Lo) * W / Range + 1)));
  };
  const int e = X(v);
  const double c = FGaugeCentre;
  // The bar grows from a centre strictly inside the range, else from the left edge. The centre is
  // 0 by default, so -10..10 is centred without any call.
  const bool Centred = Lo < c && c < Hi;
  int From = 0, To = e;
  bool Draw = e > 0;
  if (Centred) {
    const int g = X(c);
    From = std::min(g, e);
    To = std::max(g, e);
    Draw = v != c;
  }
  const double vl = std::clamp(v, Lo, Hi);
  double t = 0;
  if (!Centred)
    t = std::nearbyint((vl - Lo) * 256 / Range + 1);
  else if (vl <= c)
    t = std::nearbyint((c - vl) * 256 / (c - Lo) + 1);
  else
    t = std::nearbyint((vl - c) * 256 / (Hi - c) + 1);
  const int ti = std::isfinite(t) ? static_cast<int>(t) : 0;
  // ti runs from 1 to 257. Halfway in 0..100 it is 129, and a channel going from 0 to 255 becomes
  // 129 * 255 / 256 = 128. At 257 the integer division yields exactly E - B, whose size is below
  // 256.
  auto Mix = [ti](int B, int E) { return (B + ti * (E - B) / 256) & 0xFF; };
  const QColor Col(Mix(GuageBeginColor.red(), GuageEndColor.red()), Mix(GuageBeginColor.green(), GuageEndColor.green()),
                   Mix(GuageBeginColor.blue(), GuageEndColor.blue()));
  if (Draw) P.fillRect(QRect(R.left() + From, R.top() + 1, std::max(1, To - From), R.height() - 2), Col);
  if (Centred) {
    P.setPen(palette().color(QPalette::WindowText));
    P.drawLine(R.left() + X(c), R.top(), R.left() + X(c), R.bottom());
  }
  P.setPen(palette().color(QPalette::Button));
  P.drawRect(R.adjusted(0, 0, -1, -1));
}

void TQzrSpinEdit::PickOnGauge(int X) {
  double Lo = 0, Hi = 0;
  GaugeRange(Lo, Hi);
  if (!(Hi - Lo > 0)) return;
  const int W = std::max(1, GaugeRect().width() - 2);
  double v = Lo + (Hi - Lo) * (X - GaugeRect().left()) / W;
  // Snaps to multiples counted from 0, not from Lo: with a step of 0.5, 3.3 becomes 7 * 0.5 = 3.5.
  if (IncrementGauge > 0) v = std::nearbyint(v / IncrementGauge) * IncrementGauge;
  SetValue(v);
}

void TQzrSpinEdit::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && GaugeRect().contains(Event->position().toPoint())) {
    FGaugeCaptured = true;
    PickOnGauge(Event->position().toPoint().x());
    setFocus();
    deselect();
    return;
  }
  QLineEdit::mousePressEvent(Event);
}

void TQzrSpinEdit::mouseMoveEvent(QMouseEvent* Event) {
  if (FGaugeCaptured) {
    PickOnGauge(Event->position().toPoint().x());
    return;
  }
  QLineEdit::mouseMoveEvent(Event);
}

void TQzrSpinEdit::mouseReleaseEvent(QMouseEvent* Event) {
  if (FGaugeCaptured) {
    PickOnGauge(Event->position().toPoint().x());
    FGaugeCaptured = false;
    return;
  }
  QLineEdit::mouseReleaseEvent(Event);
}

// ---- the popup track bar ---------------------------------------------------------------------

void TQzrSpinEdit::ShowPopup() {
  // Called to open the popup and, from Apply, to follow the value while it is open; the second
  // case stops after moving the thumb and setting the size.
  double Range = F.MaxValue() - F.MinValue();
  if (!(Range > 0) || !std::isfinite(Range)) Range = 100;
  Pull();
  const int Pos = std::min(1000, static_cast<int>(std::nearbyint((F.Value() - F.MinValue()) * 1000 / Range)));
  const bool Vertical = FTrackBar->orientation() == Qt::Vertical;
  // While the slider is held, setValue emits sliderMoved, which would send the rounded position
  // back through DragTrackBar as a new value.
  const QSignalBlocker Block(FTrackBar);
  FTrackBar->setValue(Pos);
  if (Vertical)
    FPopup->resize(40, FTrackBarWidth);
  else
    FPopup->resize(FTrackBarWidth, 40);
  if (!FPopup->isVisible()) {
    const QPoint Corner = FDrop->mapToGlobal(Vertical ? QPoint(FDrop->width(), FDrop->height())
                                                      : QPoint(0, FDrop->height()));
    FPopup->move(Corner);
    setFocus();
    deselect();
    FPopup->show();
    // The event filter sets this before the button emits pressed, so it already holds when a left
    // press opens the popup.
    if (FDropDragging) {
      // The popup slides along its track so that the thumb lies under the pressed point.
      FPopup->layout()->activate();
      const int Centre = ThumbCentre(FTrackBar->value());
      const QPoint Thumb = FTrackBar->mapToGlobal(Vertical ? QPoint(FTrackBar->width() / 2, Centre)
                                                           : QPoint(Centre, FTrackBar->height() / 2));
      // With the corner at x 500, the press at 506 and the thumb at 580, the popup moves to 426
      // and the thumb to 506. The other axis keeps the corner.
      FPopup->move(Vertical ? QPoint(Corner.x(), Corner.y() + FMoveFormToPoint.y() - Thumb.y())
                            : QPoint(Corner.x() + FMoveFormToPoint.x() - Thumb.x(), Corner.y()));
    }
  }
}

// The centre travels Span pixels, the length less one handle. With a width of 142 and a handle of
// 12, position 500 lies at 6 + 65 = 71. A vertical bar counts from the bottom: 142 - 1 - 71 = 70.
int TQzrSpinEdit::ThumbCentre(int Position) const {
  const bool Vertical = FTrackBar->orientation() == Qt::Vertical;
  const int Handle = FTrackBar->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, FTrackBar);
  const int Span = std::max(1, (Vertical ? FTrackBar->height() : FTrackBar->width()) - Handle);
  const int Along = Handle / 2 + static_cast<int>(std::lround(Position / 1000.0 * Span));
  return Vertical ? FTrackBar->height() - 1 - Along : Along;
}

void TQzrSpinEdit::DragTrackBarTo(const QPoint& Global) {
  const bool Vertical = FTrackBar->orientation() == Qt::Vertical;
  const int Handle = FTrackBar->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, FTrackBar);
  const QPoint Local = FTrackBar->mapFromGlobal(Global);
  const int Length = Vertical ? FTrackBar->height() : FTrackBar->width();
  const int Span = std::max(1, Length - Handle);
  const int Along = Vertical ? Length - 1 - Local.y() : Local.x();
  DragTrackBar(static_cast<double>(Along - Handle / 2) / Span);
}

void TQzrSpinEdit::DragTrackBar(double Fraction) {
  Fraction = std::clamp(Fraction, 0.0, 1.0);
  double v = F.MinValue() + Fraction * (F.MaxValue() - F.MinValue());
  if (IncrementGauge > 0) v = std::nearbyint(v / IncrementGauge) * IncrementGauge;
  SetValue(v);
}

// The release may reach the popup and not the button, which would then stay down. FDropDragging is
// cleared by eventFilter on the Hide event.
void TQzrSpinEdit::HidePopup() {
  FPopup->hide();
  FDrop->setDown(false);
}

bool TQzrSpinEdit::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FPopup && Event->type() == QEvent::Hide) {
    FDrop->setDown(false);
    FDropDragging = false;
  }
  // Only noted, not consumed: the button must still get the press, since its pressed signal opens
  // the popup.
  if (Watched == FDrop && Event->type() == QEvent::MouseButtonPress) {
    const auto* Mouse = static_cast<QMouseEvent*>(Event);
    if (Mouse->button() == Qt::LeftButton) {
      FMoveFormToPoint = Mouse->globalPosition().toPoint();
      FDropDragging = true;
    }
  }
  // While the press that opened the popup lasts, moves drag the value and the release closes it.
  if (FDropDragging && FPopup->isVisible() && (Watched == FPopup || Watched == FTrackBar || Watched == FDrop) &&
      (Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonRelease)) {
    const auto* Mouse = static_cast<QMouseEvent*>(Event);
    if (Event->type() == QEvent::MouseMove && (Mouse->buttons() & Qt::LeftButton)) {
      DragTrackBarTo(Mouse->globalPosition().toPoint());
      return true;
    }
    if (Event->type() == QEvent::MouseButtonRelease && Mouse->button() == Qt::LeftButton) {
      HidePopup();
      return true;
    }
  }
  return QLineEdit::eventFilter(Watched, Event);
}

}  // namespace telvo
