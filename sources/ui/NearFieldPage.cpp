/*
 * Maps the sound level of an array source over a vertical or horizontal cross section, with rulers
 * and a colour scale. StartWorker gives a copy of the array to a worker thread, which computes
 * three passes and posts each result to the GUI thread, where PassDone stores and colours it. One
 * worker runs at a time: a request during a run sets FStop and UpdateBalloon, and WorkerEnded
 * starts the next run. FRun numbers the runs so that late results are dropped. ImageData keeps
 * levels per band, so a new band, weighting or level range needs only Recolour.
 */
#include "sources/ui/NearFieldPage.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>
#include <QRubberBand>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <vector>
#include <cmath>

#include "core/MathHelpers.h"
#include "core/ui/GraphicsExport.h"
#include "room/RoomData.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/ui/EditorFrames.h"
#include "sources/ui/FrequencyForm.h"
#include "views/ui/View3DWidget.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// A plain drawing surface whose painting and mouse handling belong to the page.
class TPaintBox : public QWidget {
 public:
  using TPaint = std::function<void(QPainter&, const QRect&)>;
  TPaintBox(QWidget* Parent, TPaint Paint) : QWidget(Parent), FPaint(std::move(Paint)) {
    // Qt no longer clears the background with this attribute, so the paint function has to cover
    // the whole rectangle; the page's Draw methods start by filling it. Mouse tracking delivers
    // moves without a pressed button, which the level readout under the cursor needs.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }
  // Each handler is optional, and an event without one is swallowed here.
  std::function<void(QMouseEvent*)> Pressed, Moved, Released, DoubleClicked;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    FPaint(P, rect());
  }
  void mousePressEvent(QMouseEvent* E) override {
    if (Pressed) Pressed(E);
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    if (Moved) Moved(E);
  }
  void mouseReleaseEvent(QMouseEvent* E) override {
    if (Released) Released(E);
  }
  void mouseDoubleClickEvent(QMouseEvent* E) override {
    if (DoubleClicked) DoubleClicked(E);
  }

 private:
  TPaint FPaint;
};

// Pixels per centimetre of the device, which keeps marks and strokes the same size on screen and
// paper: 96 dpi gives about 37.8.
double Cm(const QPaintDevice* D, bool Vertical) { return (Vertical ? D->logicalDpiY() : D->logicalDpiX()) / 2.54; }

// Names the pass now running. PassDone asks for Pass + 1, so the end of pass 3 asks for 4 and gets
// the default text.
const char* PassStatus(int Pass) {
  switch (Pass) {
    case 1: return "Mapping, 1st pass resolution13*13 pixels";
    case 2: return "Mapping, 2nd pass - resolution 3*3 pixels";
    case 3: return "Mapping, 3rd pass - full resolution.";
    default: return "Mapping completed.";
  }
}

}  // namespace

TNearFieldPage::TNearFieldPage(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("NearFieldPage"));
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(2);
  auto* Body = new QHBoxLayout;
  Outer->addLayout(Body, 1);

  SettingsPanel = new QWidget(this);
  auto* Settings = new QVBoxLayout(SettingsPanel);
  Settings->setContentsMargins(2, 2, 2, 2);
  auto* Cross = new QGroupBox(QStringLiteral("Cross section"), SettingsPanel);
  auto* CrossBox = new QVBoxLayout(Cross);
  VerticalRadio = new QRadioButton(QStringLiteral("Vertical"), Cross);
  HorizontalRadio = new QRadioButton(QStringLiteral("Horizontal"), Cross);
  VerticalRadio->setChecked(true);
  CrossBox->addWidget(VerticalRadio);
  CrossBox->addWidget(HorizontalRadio);
  Settings->addWidget(Cross);
  // The two radio buttons exclude each other, so this one signal covers a change in either
  // direction. InitScale makes the next run choose its level range afresh for the new section.
  connect(HorizontalRadio, &QRadioButton::toggled, this, [this](bool On) {
    Geometry.Horizontal = On;
    InitScale = true;
    CalculateNearFieldMap();
  });
  CalcProgressBar = new QProgressBar(SettingsPanel);
  CalcProgressBar->setRange(0, 100);
  Settings->addWidget(CalcProgressBar);
  Settings->addStretch(1);
  SettingsPanel->setFixedWidth(330);
  Body->addWidget(SettingsPanel);

  Panel = new QWidget(this);
  Panel->setAutoFillBackground(true);
  auto* Grid = new QGridLayout(Panel);
  Grid->setContentsMargins(0, 0, 0, 0);
  Grid->setSpacing(0);
  auto* Map = new TPaintBox(Panel, [this](QPainter& P, const QRect& R) { DrawMap(P, R); });
  auto* HRuler = new TPaintBox(Panel, [this](QPainter& P, const QRect& R) { DrawHRuler(P, R); });
  auto* VRuler = new TPaintBox(Panel, [this](QPainter& P, const QRect& R) { DrawVRuler(P, R); });
  auto* Scale = new TPaintBox(Panel, [this](QPainter& P, const QRect& R) { DrawScale(P, R); });
  BalloonPaintBox = Map;
  H_RulerPaintBox = HRuler;
  V_RulerPaintBox = VRuler;
  ScalePaintBox = Scale;
  HRuler->setFixedHeight(40);
  VRuler->setFixedWidth(70);
  Scale->setFixedWidth(70);
  Map->setMinimumSize(100, 80);
  Grid->addWidget(HRuler, 0, 1);
  Grid->addWidget(VRuler, 1, 0);
  Grid->addWidget(Map, 1, 1);
  Grid->addWidget(Scale, 1, 2);
  Body->addWidget(Panel, 1);

  auto* Status = new QHBoxLayout;
  const int Widths[5] = {80, 170, 100, 260, 280};
  for (int i = 0; i < 5; ++i) {
    StatusPanels[i] = new QLabel(this);
    StatusPanels[i]->setFrameShape(QFrame::Panel);
    StatusPanels[i]->setFrameShadow(QFrame::Sunken);
    StatusPanels[i]->setMinimumWidth(Widths[i]);
    Status->addWidget(StatusPanels[i], i == 4 ? 1 : 0);
  }
  StatusPanels[0]->setText(QStringLiteral("Point at cursor:"));
  Outer->addLayout(Status);

  // The map: a left drag zooms (a rubber band shows the rectangle), a right drag pans, a double
  // click shows the frequency response at the point.
  auto* Band = new QRubberBand(QRubberBand::Rectangle, Map);
  // The three handlers outlive this constructor and share the start point and button, hence the
  // shared pointers.
  auto Start = std::make_shared<QPoint>();
  auto Button = std::make_shared<Qt::MouseButton>(Qt::NoButton);
  Map->Pressed = [this, Band, Start, Button](QMouseEvent* E) {
    *Start = E->position().toPoint();
    *Button = E->button();
    // Set for either button until the release. While it is set, PassDone keeps new values but does
    // not recolour the map under the drag.
    ZoomingBalloon = true;
    if (E->button() == Qt::LeftButton) {
      Band->setGeometry(QRect(*Start, QSize()));
      Band->show();
    }
  };
  Map->Moved = [this, Band, Start, Button](QMouseEvent* E) {
    const QPoint P = E->position().toPoint();
    // Only a left drag has a band. normalized() lets it be drawn up or to the left as well.
    if (ZoomingBalloon && *Button == Qt::LeftButton) Band->setGeometry(QRect(*Start, P).normalized());
    MapMouseMoved(P.x(), P.y());
  };
  Map->Released = [this, Band, Start, Button](QMouseEvent* E) {
    // A release that belongs to no drag ends here, such as the one that follows a double click.
    if (!ZoomingBalloon) return;
    ZoomingBalloon = false;
    Band->hide();
    const QPoint P = E->position().toPoint();
    MapDragged(Start->x(), Start->y(), P.x(), P.y(), *Button == Qt::RightButton);
  };
  Map->DoubleClicked = [this](QMouseEvent* E) {
    // Qt sends one more release after a double click; with the flag cleared, Released ignores it
    // and no zoom takes place.
    ZoomingBalloon = false;
    const QPoint P = E->position().toPoint();
    ShowFrequencyResponse(Geometry.Point(P.x(), P.y()), 0, 0, 0, {}, window());
  };
  auto* ScaleBand = new QRubberBand(QRubberBand::Rectangle, Scale);
  auto ScaleStart = std::make_shared<QPoint>();
  auto ScaleButton = std::make_shared<Qt::MouseButton>(Qt::NoButton);
  Scale->Pressed = [ScaleBand, ScaleStart, ScaleButton, Scale](QMouseEvent* E) {
    *ScaleStart = E->position().toPoint();
    *ScaleButton = E->button();
    if (E->button() == Qt::LeftButton) {
      ScaleBand->setGeometry(QRect(0, ScaleStart->y(), Scale->width(), 1));
      ScaleBand->show();
    }
  };
  Scale->Moved = [ScaleBand, ScaleStart, ScaleButton, Scale](QMouseEvent* E) {
    if (ScaleBand->isVisible())
      ScaleBand->setGeometry(QRect(QPoint(0, ScaleStart->y()), QPoint(Scale->width(), E->position().toPoint().y()))
                                 .normalized());
  };
  Scale->Released = [this, ScaleBand, ScaleStart, ScaleButton](QMouseEvent* E) {
    // NoButton means that no drag is under way. The double click sets it too, so the release after
    // it changes nothing.
    if (*ScaleButton == Qt::NoButton) return;
    ScaleBand->hide();
    ScaleDragged(ScaleStart->y(), E->position().toPoint().y(), *ScaleButton == Qt::RightButton);
    *ScaleButton = Qt::NoButton;
  };
  // A double click on the scale does nothing.
  Scale->DoubleClicked = [ScaleButton](QMouseEvent*) { *ScaleButton = Qt::NoButton; };

  ColorScaleObj = std::make_unique<TColorScaleObj>(SetupParameters.ColorScale.Name.Text(),
                                                   static_cast<float>(MaxMapValue),
                                                   static_cast<float>(SPLDynamicRange));
  if (RoomData != nullptr && RoomData->LargestExtent > 0) FLargestExtent = RoomData->LargestExtent;
}

TNearFieldPage::~TNearFieldPage() {
  // The worker uses this object, so it is told to stop and joined before the members go.
  FStop = true;
  WaitForCalculation();
}

void TNearFieldPage::WaitForCalculation() {
  // Blocks the GUI thread until the worker returns. A thread that was never started or is already
  // joined is not joinable and is skipped.
  if (FWorker.joinable()) FWorker.join();
}

// ---- the computation ---------------------------------------------------------------------------

void TNearFieldPage::CalculateNearFieldMap() {
  // Records the wish for a new map, which WorkerEnded looks at if a run has to be stopped first.
  UpdateBalloon = true;
  if (CalculatingBalloon) {
    // A map area of no size could not be computed, so the wish is withdrawn while the running
    // computation still stops.
    if (BalloonPaintBox->width() <= 0 || BalloonPaintBox->height() <= 0) UpdateBalloon = false;
    // The running computation stops; its end starts the new one.
    FStop = true;
    return;
  }
  StartWorker();
}

bool TNearFieldPage::StopCalculation() {
  // True means that nothing is running. False means that the worker has been told to stop but has
  // not ended yet; WorkerEnded then calls CloseWindow if InitShutDown is set.
  if (!CalculatingBalloon) return true;
  UpdateBalloon = false;
  FStop = true;
  return false;
}

void TNearFieldPage::StartWorker() {
  // Cleared before the early return below, so a request that cannot be met is not repeated.
  UpdateBalloon = false;
  TArraySourceObj* A = CommitArray ? CommitArray() : nullptr;
  if (A == nullptr || BalloonPaintBox->width() <= 0 || BalloonPaintBox->height() <= 0) return;
  // The former thread must have ended before the state below is reset; clearing FStop under a
  // running one would let it carry on.
  WaitForCalculation();
  CalculatingBalloon = true;
  // The worker gets its own copy, so the array can be edited while the map is computed.
  std::shared_ptr<TArraySourceObj> Copy = std::make_shared<TArraySourceObj>();
  Copy->Assign(*A);
  if (RoomData != nullptr && RoomData->LargestExtent > 0) FLargestExtent = RoomData->LargestExtent;
  // The marks come from the same copy as the map, so the two agree even when the array changes
  // during the run.
  Marks.clear();
  for (const TArrayTransducer& T : Copy->ArrayTransducerArray) Marks.push_back(T.Position);
  Outdated = false;
  Geometry.W = BalloonPaintBox->width();
  Geometry.H = BalloonPaintBox->height();
  CheckExtent(Geometry, *Copy, FLargestExtent);
  ImageData.assign(static_cast<size_t>(Geometry.W) * static_cast<size_t>(Geometry.H), TSFreqArr{});
  BitMap = QImage(Geometry.W, Geometry.H, QImage::Format_RGB32);
  BitMap.fill(Qt::white);
  // The request is taken over by this run and cleared, so a later run keeps the level range unless
  // InitScale is set again.
  const bool Scale = InitScale;
  InitScale = false;
  const TSFreqArr Air = RoomData != nullptr ? RoomData->AirAttenuation : TSFreqArr{};
  FStop = false;
  PassesDone = 0;
  // The new number makes progress and passes still queued from an earlier run fail their test
  // against FRun.
  const unsigned Run = ++FRun;
  StatusPanels[4]->setText(QString::fromLatin1(PassStatus(1)));
  RedrawAll();
  // The geometry, air attenuation and flags are captured by value. Widgets and page state are left
  // to the lambdas posted to the GUI thread.
  FWorker = std::jthread([this, Copy, G = Geometry, Air, Scale, Run] {
    std::unique_ptr<TArraySourceSpectrum> S = NearFieldSpectrum(*Copy);
    std::string Error;
    if (S->OK) {
      // The starting maximum is worked out only for a run that sets the scale; otherwise the 0 is
      // passed on but not used.
      const double Max = Scale ? InitialMaxMapValue(*S, G) : 0;
      TNearFieldMap M(G, *S, Air);
      for (int Pass = 1; Pass <= 3; ++Pass) {
        const auto Progress = [this, Run](int P, int Percent) {
          QMetaObject::invokeMethod(
              this, [this, Run, P, Percent] {
                // Progress counts only for the pass now awaited: that of pass 2 is shown while
                // PassesDone is 1.
                if (Run == FRun && PassesDone == P - 1) CalcProgressBar->setValue(Percent);
              },
              Qt::QueuedConnection);
        };
        // A false return ends the run, with no result posted for the broken pass.
        if (!M.RunPass(Pass, FStop, Progress)) break;
        // A snapshot, because the next pass goes on writing to M.ImageData while the GUI thread
        // reads this one.
        auto Values = std::make_shared<const std::vector<TSFreqArr>>(M.ImageData);
        QMetaObject::invokeMethod(
            this, [this, Run, Pass, Values, Max, Scale] { PassDone(Run, Pass, Values, Max, Scale && Pass == 1); },
            Qt::QueuedConnection);
      }
    } else {
      Error = S->ErrorString;
    }
    // Posted after a full, a stopped and a failed run alike, and behind the last pass in the
    // queue. Without it CalculatingBalloon would stay set and no further run could start.
    QMetaObject::invokeMethod(
        this, [this, Run, Error] {
          if (!Error.empty()) StatusPanels[4]->setText(Q(Error));
          WorkerEnded(Run);
        },
        Qt::QueuedConnection);
  });
}

void TNearFieldPage::PassDone(unsigned Run, int Pass, std::shared_ptr<const std::vector<TSFreqArr>> Values,
                              double Max, bool Scaled) {
  // The size test keeps ImageData in step with the bitmap and the W and H that index it.
  if (Run != FRun || Values->size() != ImageData.size()) return;
  ImageData = *Values;
  PassesDone = Pass;
  // Set for pass 1 of a scaling run only, so passes 2 and 3 keep a range that the user has dragged
  // in the meantime.
  if (Scaled) {
    MaxMapValue = Max;
    Default_SPL_Max = Max;
    SPLDynamicRange = Default_DynamicRange;
  }
  StatusPanels[4]->setText(QString::fromLatin1(PassStatus(Pass + 1)));
  if (!ZoomingBalloon) Recolour();
  if (PassShown) PassShown(Pass);
}

void TNearFieldPage::WorkerEnded(unsigned Run) {
  if (Run != FRun) return;
  // The join is short, since posting this call is the last thing the worker does.
  WaitForCalculation();
  CalculatingBalloon = false;
  // Closing comes before a waiting request, so no new worker starts on a page that is going away.
  if (InitShutDown) {
    if (CloseWindow) CloseWindow();
    return;
  }
  if (UpdateBalloon) StartWorker();
}

// ---- colours and drawing -----------------------------------------------------------------------

QRgb TNearFieldPage::PixelColour(const TSFreqArr& V) const {
  const double L = MapBandLevel(V, FirstMapBand, LastMapBand, AWeighting);
  return ColourOf(ColorScaleObj->MapColor(static_cast<float>(L), false)).rgb();
}

void TNearFieldPage::Recolour() {
  // The scale has to know the range before PixelColour asks it for colours.
  ColorScaleObj->InitScaleNumbers(static_cast<float>(MaxMapValue), static_cast<float>(SPLDynamicRange));
  const int W = Geometry.W, H = Geometry.H;
  // Pixels are written only when bitmap, values and geometry agree in size; otherwise the old
  // picture is just painted again.
  if (BitMap.width() == W && BitMap.height() == H && ImageData.size() == static_cast<size_t>(W) * H)
    for (int r = 0; r < H; ++r) {
      auto* Line = reinterpret_cast<QRgb*>(BitMap.scanLine(r));
      // The values lie row by row: with W = 400, column 5 of row 2 is element 805.
      for (int c = 0; c < W; ++c) Line[c] = PixelColour(ImageData[static_cast<size_t>(r) * W + c]);
    }
  RedrawAll();
}

void TNearFieldPage::RedrawAll() {
  BalloonPaintBox->update();
  H_RulerPaintBox->update();
  V_RulerPaintBox->update();
  ScalePaintBox->update();
}

void TNearFieldPage::DrawMap(QPainter& P, const QRect& R) {
  P.fillRect(R, Qt::white);
  if (BitMap.isNull()) return;
  // The bitmap is stretched to R, so after a resize the old map fills the area until a new one is
  // computed.
  P.drawImage(R, BitMap);
  if (Geometry.X2 <= Geometry.X1 || Geometry.W <= 0) return;
  // The transducer marks, in the map's own pixels scaled into R.
  const double D = Geometry.X2 - Geometry.X1, W = Geometry.W, H = Geometry.H;
  // The coordinate at the lower edge. A pixel covers the same distance both ways, so the height
  // spans H * D / W metres. With X from -2 to 2, W = 400, H = 200 and Y_Mid = 0, b is -1, and a
  // transducer at x = 1, c = 0.5 falls on map pixel (300, 50).
  const double b = Geometry.Y_Mid - 0.5 * H * D / W;
  const double sx = R.width() / W, sy = R.height() / H;
  // Each arm of the cross is 1.5 mm long at the resolution of the device.
  const double hx = 0.15 * Cm(P.device(), false), hy = 0.15 * Cm(P.device(), true);
  P.setPen(QPen(Qt::black, 1));
  int i = 0;
  for (const TPt3D& T : Marks) {
    ++i;
    const double c = Geometry.Horizontal ? T.y : T.z;
    const double x = R.left() + sx * W * (T.x - Geometry.X1) / D;
    const double y = R.top() + sy * (H - W * (c - b) / D);
    P.drawLine(QPointF(x - hx, y), QPointF(x + hx, y));
    P.drawLine(QPointF(x, y - hy), QPointF(x, y + hy));
    P.drawText(QPointF(x + 0.05 * Cm(P.device(), false) + hx, y), QStringLiteral("T%1").arg(i));
  }
}

void TNearFieldPage::DrawHRuler(QPainter& P, const QRect& R) {
  P.fillRect(R, Qt::white);
  if (!(Geometry.X2 > Geometry.X1)) return;
  P.setPen(QColor(0, 0, 128));
  const double ScreenW = QApplication::primaryScreen() ? QApplication::primaryScreen()->size().width() : 1920;
  // The number of values aimed at grows with the share of the screen the map takes: 960 of 1920
  // pixels give 7.5, rounded to 8, and there are never fewer than 3.
  const int Aim = std::max(3, static_cast<int>(std::lround(BalloonPaintBox->width() * 15 / ScreenW)));
  const double D = Geometry.X2 - Geometry.X1;
  // The range is drawn in by 5 % at each end, which keeps values away from the ruler's edges,
  // before NiceAxisRange adjusts it and sets the step.
  float First = static_cast<float>(Geometry.X1 + 0.05 * D), Last = static_cast<float>(Geometry.X2 - 0.05 * D), Step = 1;
  NiceAxisRange(First, Last, Step, Aim);
  const double cm = Cm(P.device(), false);
  // One less than the number of steps, so the last value is left out and makes room for the unit:
  // 0 to 4 in steps of 1 shows 0, 1, 2 and 3.
  const int Count = static_cast<int>(std::lround((Last - First) / Step)) - 1;
  const QFontMetrics M = P.fontMetrics();
  const QString Unit = QStringLiteral("metres (front)");
  struct TTick {
    double x;
    QString Text;
  };
  std::vector<TTick> Ticks;
  for (int i = 0; i <= Count; ++i) {
    const double v = First + i * Step;
    Ticks.push_back({R.left() + R.width() * (v - Geometry.X1) / D, Q(fmt::format("{:.2f}", v))});
  }
  const auto TextEnd = [&](const TTick& T) { return T.x + 0.05 * cm + M.horizontalAdvance(T.Text); };
  // The unit follows the last value; where the ruler ends before it, it stands at the ruler's
  // right end and leaves out the values and strokes it would cover.
  double UnitX = (Ticks.empty() ? R.left() : TextEnd(Ticks.back())) + 0.1 * cm;
  // The right end is applied first and the left edge last, so on a very narrow ruler the unit
  // starts at the left edge.
  UnitX = std::max<double>(R.left(), std::min<double>(UnitX, R.right() - 1 - M.horizontalAdvance(Unit)));
  const double UnitEnd = UnitX + M.horizontalAdvance(Unit);
  for (const TTick& T : Ticks) {
    if (T.x >= UnitX - 1 && T.x <= UnitEnd + 1) continue;
    P.drawLine(QPointF(T.x, R.top()), QPointF(T.x, R.top() + 0.25 * Cm(P.device(), true)));
    if (TextEnd(T) + 0.1 * cm <= UnitX) P.drawText(QPointF(T.x + 0.05 * cm, R.top() + M.ascent()), T.Text);
  }
  P.drawText(QPointF(UnitX, R.top() + M.ascent()), Unit);
  const int Bottom = R.bottom() - P.fontMetrics().descent();
  P.drawText(R.right() - P.fontMetrics().horizontalAdvance(QStringLiteral("(Front)")) - 2, Bottom,
             QStringLiteral("(Front)"));
  P.drawText(R.left() + 2, Bottom, Geometry.Horizontal ? QStringLiteral("(Right)") : QStringLiteral("(Down)"));
}

void TNearFieldPage::DrawVRuler(QPainter& P, const QRect& R) {
  P.fillRect(R, Qt::white);
  if (!(Geometry.X2 > Geometry.X1) || BalloonPaintBox->width() <= 0) return;
  P.setPen(QColor(0, 0, 128));
  const double ScreenH = QApplication::primaryScreen() ? QApplication::primaryScreen()->size().height() : 1080;
  // Here the aim lies between 3 and 10: a ruler 432 pixels high on a screen of 1080 gives 10.
  const int Aim = std::clamp(static_cast<int>(std::lround(R.height() * 25 / ScreenH)), 3, 10);
  const double D = Geometry.X2 - Geometry.X1, MapW = BalloonPaintBox->width();
  // Uses the map's width, not the ruler's own, so both rulers have the same metres per pixel. A
  // height of 300, a map width of 600 and D = 4 give 1 m above and below Y_Mid.
  const double Half = 0.5 * R.height() / MapW * D;
  const double Lo = Geometry.Y_Mid - Half, Hi = Geometry.Y_Mid + Half;
  const QFontMetrics M = P.fontMetrics();
  P.drawText(R.right() - M.horizontalAdvance(QStringLiteral("metres")) - 2, R.bottom() - M.descent(),
             QStringLiteral("metres"));
  const QString Top = Geometry.Horizontal ? QStringLiteral("(Left)") : QStringLiteral("(Up)");
  P.drawText(R.right() - M.horizontalAdvance(Top) - 2, R.top() + M.ascent(), Top);
  // Such a small range would make the division by Hi - Lo below meaningless; the captions are
  // already drawn by then.
  if (Hi - Lo < 0.00001) return;
  float First = static_cast<float>(Lo + 0.05 * (Hi - Lo)), Last = static_cast<float>(Hi - 0.05 * (Hi - Lo)), Step = 1;
  NiceAxisRange(First, Last, Step, Aim);
  const int Count = static_cast<int>(std::lround((Last - First) / Step));
  const double cm = Cm(P.device(), false);
  // Starts at 1 and so leaves out the lowest value, near which the unit is written.
  for (int i = 1; i <= Count; ++i) {
    const double v = First + i * Step;
    // Screen y grows downwards, so Hi falls on the top edge and Lo on the bottom.
    const double y = R.top() + R.height() * (Hi - v) / (Hi - Lo);
    P.drawLine(QPointF(R.right() - 0.25 * cm, y), QPointF(R.right(), y));
    const QString T = Q(fmt::format("{:.2f}", v));
    P.drawText(QPointF(R.right() - 0.3 * cm - M.horizontalAdvance(T), y + M.ascent() / 2.0), T);
  }
}

void TNearFieldPage::DrawScale(QPainter& P, const QRect& R) {
  P.fillRect(R, Qt::white);
  // At least 1, because the level below is divided by h.
  const int h = std::max(R.height() - 1, 1);
  const int th = std::max(P.fontMetrics().height(), 1);
  const double cm = Cm(P.device(), true);
  for (int d = 0; d <= h; ++d) {
    // Runs from the maximum at the top to the maximum less the range at the bottom: with 100 dB, a
    // range of 40 and h = 200, row 50 stands for 90 dB.
    const double Level = MaxMapValue - SPLDynamicRange * d / h;
    P.setPen(ColourOf(ColorScaleObj->MapColor(static_cast<float>(Level), false)));
    const int y = R.top() + d;
    // Labels stand two text heights apart, the first one text height down: th = 15 labels rows 15,
    // 45, 75 and so on. Their lines cross the full width, while the other rows colour the right
    // half and leave the left to the text.
    if ((d + th) % (2 * th) == 0) {
      P.drawLine(R.left(), y, R.right(), y);
      P.setPen(Qt::black);
      P.drawText(QPointF(R.left() + 2, y - 0.05 * cm - P.fontMetrics().descent()), Q(fmt::format("{:.1f}", Level)));
    } else {
      P.drawLine(R.left() + R.width() / 2, y, R.right(), y);
    }
  }
}

void TNearFieldPage::PaintPanel(QPainter& P, const QRect& Target) {
  const QSize S = Panel->size();
  if (S.isEmpty()) return;
  P.save();
  P.fillRect(Target, Qt::white);
  // One factor for both directions keeps the proportions. A panel of 400 by 250 in a target of
  // 1000 by 500 is scaled by 2, the smaller of 2.5 and 2.
  const double k = std::min(Target.width() / static_cast<double>(S.width()), Target.height() / static_cast<double>(S.height()));
  P.translate(Target.topLeft());
  P.scale(k, k);
  for (QWidget* W : {H_RulerPaintBox, V_RulerPaintBox, ScalePaintBox, BalloonPaintBox}) {
    // The geometry is relative to the panel, so each part lands where it stands on screen and the
    // same Draw methods serve screen, export and print.
    const QRect R = W->geometry();
    if (W == H_RulerPaintBox) DrawHRuler(P, R);
    if (W == V_RulerPaintBox) DrawVRuler(P, R);
    if (W == ScalePaintBox) DrawScale(P, R);
    if (W == BalloonPaintBox) DrawMap(P, R);
  }
  P.restore();
}

void TNearFieldPage::CopyToClipboard(const std::string& Title) {
  const QSize S = Panel->size();
  // Named after the room, in the room's folder, when saved to a file.
  TExchangeGraphics G(S.width(), S.height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, {}, Title, true);
  if (!G.Ok) return;
  // The target is as large as the panel, so the picture is drawn at scale 1.
  PaintPanel(G.Canvas(), QRect(QPoint(0, 0), S));
  G.Finish();
}

bool TNearFieldPage::PrintPage(const std::string& PdfFileName) {
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setDocName(QStringLiteral("Near field"));
  // Without a file name the user chooses the printer, and cancelling returns false. With one, a
  // PDF is written and no dialog appears.
  if (PdfFileName.empty()) {
    QPrintDialog Dialog(&Printer, this);
    if (Dialog.exec() != QDialog::Accepted) return false;
  } else {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Q(PdfFileName));
  }
  QPainter P;
  if (!P.begin(&Printer)) return false;
  const QRect Page = P.viewport();
  // The page's three heading lines, then the panel fitted below them.
  int y = P.fontMetrics().height();
  for (const char* Line : {"*1*", "*2*", "*3*"}) {
    P.drawText(0, y, QString::fromLatin1(Line));
    y += P.fontMetrics().height();
  }
  PaintPanel(P, QRect(0, y, Page.width(), Page.height() - y));
  return P.end();
}

// ---- settings ----------------------------------------------------------------------------------

void TNearFieldPage::AttachFrequencyBox(QGroupBox* Box, QComboBox* Frequency, QComboBox* Weighting,
                                        QComboBox* BandWidthBox, QComboBox* ColourScale) {
  FrequencyBox = Box;
  FrequencyBoxHome = Box->parentWidget();
  FrequencyComboBox = Frequency;
  WeightingComboBox = Weighting;
  BandWidthComboBox = BandWidthBox;
  ColorScaleAdvComboBox = ColourScale;
  // These three choices only change how stored band levels are combined, so the map is recoloured
  // and not computed again.
  for (QComboBox* C : {Frequency, Weighting, BandWidthBox})
    connect(C, &QComboBox::activated, this, [this] {
      ReadBandSettings();
      Recolour();
    });
  connect(ColourScale, &QComboBox::activated, this, [this] {
    // A choice made while the page is hidden is not acted on here.
    if (isVisible()) ColourScaleChanged();
  });
  ReadBandSettings();
}

void TNearFieldPage::TakeFrequencyBox() {
  if (FrequencyBox == nullptr || FrequencyBox->parentWidget() == SettingsPanel) return;
  // Index 1 puts the box just below the cross section group. The layout makes the settings panel
  // its parent, and since a change of parent can hide a widget, show() follows.
  static_cast<QVBoxLayout*>(SettingsPanel->layout())->insertWidget(1, FrequencyBox);
  FrequencyBox->show();
  // Wide enough for the frequency box's captions and choices.
  SettingsPanel->setFixedWidth(std::max(330, SettingsPanel->sizeHint().width()));
}

void TNearFieldPage::ReadBandSettings() {
  if (FrequencyComboBox == nullptr) return;
  // Bands count from 1, so index 3 is band 4; a box without a choice reports -1 and is read as
  // band 1.
  CurrentBand = std::max(FrequencyComboBox->currentIndex(), 0) + 1;
  AWeighting = WeightingComboBox->currentIndex() == 1;
  BandWidth = std::max(BandWidthComboBox->currentIndex(), 0);
  // Fills the band range used by both the map colours and the level at the cursor, so that the two
  // agree.
  MapBandRange(BandWidth, CurrentBand, FirstMapBand, LastMapBand);
}

void TNearFieldPage::ColourScaleChanged() {
  if (ColorScaleAdvComboBox != nullptr) ColorScaleObj->ReadColorFile(ColorScaleAdvComboBox->currentText().toStdString());
  CalculateNearFieldMap();
}

void TNearFieldPage::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // A hidden page is only marked as outdated; StartWorker clears the mark when it begins a new
  // map.
  if (!isVisible()) {
    Outdated = true;
    return;
  }
  // One computation once the resizing has come to rest.
  static_cast<void>(QTimer::singleShot(150, this, [this] {
    // Each resize event starts its own timer. The first to find a new size starts a run, which
    // takes over the width and height at once, so the later ones find no difference.
    if (isVisible() && (BalloonPaintBox->width() != Geometry.W || BalloonPaintBox->height() != Geometry.H))
      CalculateNearFieldMap();
  }));
}

// ---- mouse -------------------------------------------------------------------------------------

void TNearFieldPage::MapDragged(int x1, int y1, int x2, int y2, bool RightButton) {
  // The geometry is changed in place; a false return means that there is nothing new to compute.
  if (!ZoomNearFieldMap(Geometry, x1, y1, x2, y2, RightButton)) return;
  // Drawn at once from the new geometry, because a run that still has to stop delays StartWorker
  // and its redraw.
  H_RulerPaintBox->update();
  V_RulerPaintBox->update();
  CalculateNearFieldMap();
}

void TNearFieldPage::ScaleDragged(int y1, int y2, bool RightButton) {
  ZoomColourScale(MaxMapValue, SPLDynamicRange, y1, y2, ScalePaintBox->height(), RightButton, Default_SPL_Max,
                  Default_DynamicRange);
  // The drag changes only the level range, so the stored values are coloured anew without a
  // computation.
  Recolour();
}

void TNearFieldPage::MapMouseMoved(int x, int y) {
  // Qt goes on sending moves to the widget while a button is held outside it, and the map area can
  // be larger than the last computed map. Both would index past ImageData.
  if (x < 0 || y < 0 || x >= Geometry.W || y >= Geometry.H || ImageData.empty()) return;
  const TPt3D P = Geometry.Point(x, y);
  StatusPanels[1]->setText(Q(fmt::format("(x,y,z)= ({:.2f}; {:.2f}; {:.2f})", P.x, P.y, P.z)));
  const double L = MapBandLevel(ImageData[static_cast<size_t>(y) * Geometry.W + x], FirstMapBand, LastMapBand, AWeighting);
  StatusPanels[2]->setText(Q(fmt::format("SPL = {:.2f} dB", L)));
  StatusPanels[3]->setText(
      Q(fmt::format("Distance from source centre = {:.2f} metres", std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z))));
}

TFrequencyForm* TNearFieldPage::ShowFrequencyResponse(const TPt3D& P, double Azimuth, double Elevation,
                                                      double Rotation, const TPt3D& Arm, QWidget* Owner) {
  TArraySourceObj* A = CommitArray ? CommitArray() : nullptr;
  const double d = std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z);
  // At the source centre the direction P / d does not exist, so no form is made. Written as a
  // negation, the test also refuses a distance that is not a number.
  if (A == nullptr || !(d > 0.00001)) return nullptr;
  // A spectrum of its own, worked out on the GUI thread from the current array, so the response
  // does not depend on how far the map has come.
  std::unique_ptr<TArraySourceSpectrum> S = NearFieldSpectrum(*A, Azimuth, Elevation, Rotation, Arm);
  // The point is split into a unit vector and a distance: (3, 0, 4) gives (0.6, 0, 0.8) and 5.
  const std::vector<float> Levels = S->GetFullSpectrumWithDistance(P / d, static_cast<float>(d));
  auto* Form = new TFrequencyForm(Owner);
  Form->SetTitle(fmt::format("Frequency response at (x,y,z)= ({:.2f}; {:.2f}; {:.2f}) relative to source", P.x, P.y, P.z));
  for (const TFrequencyPoint& F : FrequencyResponsePoints(S->FreqLookup, Levels))
    Form->AddPoint(F.Frequency, F.Level, F.Label);
  ShowAsChildOf(Owner, Form);
  return Form;
}

}  // namespace telvo
