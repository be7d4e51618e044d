/*
 * Shows one frequency response in a window of its own and sends the same chart to a picture or a
 * printed page. AddPoint appends to Series1 and refits both axes, and the octave labels are then
 * placed by hand, since they are plain scene items that the chart does not move with its points.
 * Mouse moves over the chart's viewport reach eventFilter, which asks HintAt for a text and floats
 * it beside the pointer. Copying and printing differ only in the painter they open; both end in
 * DrawChart.
 */
#include "sources/ui/FrequencyForm.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <cmath>
#include <limits>

#include "core/ui/GraphicsExport.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/ReportPrinter.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/NearFieldMap.h"

namespace telvo {

TFrequencyForm::TFrequencyForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("TFrequencyForm"));
  setWindowTitle(QStringLiteral("Frequency response"));
  // Closing deletes the window, so it has to be created with new, and a pointer kept to it is dead
  // after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(0, 0, 0, 0);
  Menu = new QMenuBar(this);
  Box->setMenuBar(Menu);
  QAction* Copy = Menu->addMenu(QStringLiteral("Frequency response"))->addAction(QStringLiteral("Copy to clipboard"));
  Copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  connect(Copy, &QAction::triggered, this, [this] { CopyToClipboard(); });

  auto* Chart = new QChart;
  Chart->legend()->hide();
  Chart->setTitle(QStringLiteral("Frequency response at position...."));
  Series1 = new QLineSeries(Chart);
  Series1->setPointLabelsFormat(QString());
  Chart->addSeries(Series1);
  FBottom = new QLogValueAxis(Chart);
  FBottom->setTitleText(QStringLiteral("Frequency (Hz)"));
  FBottom->setLabelFormat(QStringLiteral("%g"));
  FBottom->setBase(10);
  FBottom->setMinorTickCount(8);
  FLeft = new QValueAxis(Chart);
  FLeft->setTitleText(QStringLiteral("Direct SPL (dB)"));
  Chart->addAxis(FBottom, Qt::AlignBottom);
  Chart->addAxis(FLeft, Qt::AlignLeft);
  // A series can be attached only to axes that its chart already has, so this follows both addAxis
  // calls.
  Series1->attachAxis(FBottom);
  Series1->attachAxis(FLeft);
  FrequencyChart = new QChartView(Chart, this);
  FrequencyChart->setRenderHint(QPainter::Antialiasing);
  // Without tracking, moves would arrive only while a mouse button is held down, and the hint
  // would not follow the pointer.
  FrequencyChart->setMouseTracking(true);
  // A graphics view gets its mouse events through its viewport, so the filter sits there and not
  // on the view.
  FrequencyChart->viewport()->installEventFilter(this);
  // The plot area also shifts when the title or the axis texts change size, which moves the points
  // under their labels.
  connect(Chart, &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
  Box->addWidget(FrequencyChart);
  // The nearest-point hint: a small label that follows the mouse.
  ChartTool1 = new QLabel(FrequencyChart);
  ChartTool1->setStyleSheet(QStringLiteral("background: #ffffe1; border: 1px solid gray; padding: 2px"));
  ChartTool1->hide();
  resize(640, 420);
}

TFrequencyForm::~TFrequencyForm() = default;

void TFrequencyForm::SetTitle(const std::string& Title) {
  FrequencyChart->chart()->setTitle(QString::fromStdString(Title));
}

// Each call goes over all points again to refit the axes, so points may come in any order and the
// chart is complete after every call. Frequency has to be above 0 to have a place on the
// logarithmic axis.
void TFrequencyForm::AddPoint(double Frequency, double Level, const std::string& Label) {
  Series1->append(Frequency, Level);
  if (!Label.empty()) {
    // The octave points carry their frequency as a label of their own.
    auto* Mark = new QGraphicsSimpleTextItem(QString::fromStdString(Label), FrequencyChart->chart());
    // The label keeps its point in chart values, not pixels, so PlaceLabels can work out its place
    // again at any size. A valid data(0) is also what tells these labels from other text items of
    // the chart.
    Mark->setData(0, Frequency);
    Mark->setData(1, Level);
    Mark->setBrush(Qt::darkBlue);
  }
  FitAxes();
}

// Points from 63 to 8000 Hz with levels from 72 to 88 dB give 56.7 to 8800 Hz and 65 to 95 dB.
// Without points the axes stay as they are.
void TFrequencyForm::FitAxes() {
  const QList<QPointF> P = Series1->points();
  if (P.isEmpty()) return;
  double Fmin = P.front().x(), Fmax = Fmin, Lmin = P.front().y(), Lmax = Lmin;
  for (const QPointF& Q : P) {
    Fmin = std::min(Fmin, Q.x());
    Fmax = std::max(Fmax, Q.x());
    Lmin = std::min(Lmin, Q.y());
    Lmax = std::max(Lmax, Q.y());
  }
  // A logarithmic axis needs a positive start, hence the floor of 1. The second maximum keeps some
  // width for a lone low point: 2 Hz gives 1.8 to 2.8.
  FBottom->setRange(std::max(1.0, Fmin * 0.9), std::max(Fmin * 0.9 + 1, Fmax * 1.1));
  // Rounding outwards to tens and adding 5 leaves a range even for a flat response: 80 dB
  // throughout gives 75 to 85.
  FLeft->setRange(std::floor(Lmin / 10) * 10 - 5, std::ceil(Lmax / 10) * 10 + 5);
  PlaceLabels();
}

void TFrequencyForm::PlaceLabels() {
  // Octave labels sit just above their points.
  for (QGraphicsItem* I : FrequencyChart->chart()->childItems())
    if (auto* T = dynamic_cast<QGraphicsSimpleTextItem*>(I); T != nullptr && T->data(0).isValid()) {
      // mapToPosition answers in the chart's own coordinates, which are also those of its child
      // items, so the result can go straight to setPos.
      const QPointF At = FrequencyChart->chart()->mapToPosition(QPointF(T->data(0).toDouble(), T->data(1).toDouble()),
                                                                Series1);
      T->setPos(At + QPointF(-10, -18));
    }
}

// Nearness is measured in pixels on the screen, because hertz and decibels have no common scale.
// The highest level of the whole series goes into the hint text as well, and of two equally near
// points the first one added wins.
std::string TFrequencyForm::HintAt(const QPoint& Pos) const {
  const QList<QPointF> P = Series1->points();
  if (P.isEmpty()) return {};
  // Max starts at the negated maximum because min() of a double is the smallest positive value,
  // which would win over a series of negative levels.
  double Best = std::numeric_limits<double>::max(), Max = -std::numeric_limits<double>::max();
  QPointF Nearest;
  for (const QPointF& Q : P) {
    Max = std::max(Max, Q.y());
    const QPointF S = FrequencyChart->chart()->mapToPosition(Q, Series1);
    const QPointF View = FrequencyChart->mapFromScene(S);
    const double d = std::hypot(View.x() - Pos.x(), View.y() - Pos.y());
    if (d < Best) Best = d, Nearest = Q;
  }
  return FrequencyHintText(Nearest.y(), Max, Nearest.x());
}

bool TFrequencyForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FrequencyChart->viewport()) {
    if (Event->type() == QEvent::MouseMove) {
      const QPoint Pos = static_cast<QMouseEvent*>(Event)->position().toPoint();
      const std::string Hint = HintAt(Pos);
      ChartTool1->setVisible(!Hint.empty());
      // The text is set and the label sized before the move, which needs the new width and height.
      ChartTool1->setText(QString::fromStdString(Hint));
      ChartTool1->adjustSize();
      // The label sits to the right of and above the pointer but is held inside the view: with a
      // view 640 wide and a label of 150, a pointer at x = 600 puts it at 490 instead of 612.
      ChartTool1->move(std::min(Pos.x() + 12, std::max(0, FrequencyChart->width() - ChartTool1->width())),
                       std::max(0, Pos.y() - ChartTool1->height() - 4));
    } else if (Event->type() == QEvent::Leave) {
      ChartTool1->hide();
    } else if (Event->type() == QEvent::Resize) {
      FitAxes();
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFrequencyForm::CopyToClipboard() {
  const QSize Size = FrequencyChart->size();
  // Named after the room, in the room's folder, when saved to a file.
  TExchangeGraphics G(Size.width(), Size.height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, {}, "*", true);
  if (!G.Ok) return;
  DrawChart(G.Canvas(), QRectF(0, 0, Size.width(), Size.height()));
  G.Finish();
}

// Returns false when there is no device to print on or the report does not start, and true once
// the chart is drawn. With a file name no dialog is shown.
bool TFrequencyForm::PrintForm(const std::string& PdfFileName) {
  std::unique_ptr<QPagedPaintDevice> Device;
  if (PdfFileName.empty()) {
    Device = RunReportPrintDialog(this, windowTitle());
  } else {
    auto Pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Pdf->setOutputFormat(QPrinter::PdfFormat);
    Pdf->setOutputFileName(QString::fromStdString(PdfFileName));
    Pdf->setDocName(windowTitle());
    Device = std::move(Pdf);
  }
  if (!Device) return false;
  // A framed report page of no job with the room in its head; the chart fills its picture area.
  TReportPrinter Report(std::move(Device), 0, true);
  // The painter is asked for only after PrintIt has succeeded.
  if (!Report.PrintIt() || Report.Painter() == nullptr) return false;
  const QRect Area = Report.GetGraphicArea();
  DrawChart(*Report.Painter(), QRectF(Area.adjusted(0, 0, -1, -1)));
  return true;
}

void TFrequencyForm::DrawChart(QPainter& P, const QRectF& Target) {
  // Drawn from the scene, so that pages and vector pictures keep the texts and lines; on white,
  // then the chart's own background comes back.
  QChart* Chart = FrequencyChart->chart();
  const QBrush Background = Chart->backgroundBrush();
  Chart->setBackgroundBrush(Qt::white);
  // By default render keeps the proportions of the source rectangle, so the chart is scaled to fit
  // inside Target.
  FrequencyChart->render(&P, Target, FrequencyChart->viewport()->rect().adjusted(0, 0, -1, -1));
  Chart->setBackgroundBrush(Background);
}

}  // namespace telvo
