/*
 * Builds and fills Qt charts whose long sample series are drawn thinned to the shown time range.
 * Such a series carries its full samples as a child object, so its points can be rebuilt for a new
 * range without the caller. A chart gets its two axes first and its series next; SetAxes then
 * attaches the series and, on a value axis, connects the range change that refills the thinned
 * ones. A logarithmic chart gets its range and labels from SetOctaveFrequencyAxis instead, and
 * XAxis returns null for it.
 */
#include "measurement/ui/ShowWaveFormCharts.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace telvo {
namespace {

// About the plot's width in pixels.
constexpr int EnvelopeColumns = 1000;

// The full data behind an envelope series, kept with the series, and the samples it shows now.
class TEnvelopeData : public QObject {
 public:
  // The series is the parent, so Qt deletes the samples together with it; FillEnvelope's callers
  // find them again with findChild.
  TEnvelopeData(QLineSeries* Series, TSeriesData D) : QObject(Series), Data(std::move(D)) {}
  TSeriesData Data;
  // A start above the end matches no ordered range, so the first fill is not skipped.
  std::size_t ShownFrom = 1, ShownTo = 0;  // none yet
};

// Shows the samples of XMin..XMax as a min/max envelope; a range that covers the samples already
// shown leaves the series alone (a chart's new axis range would otherwise rebuild each envelope
// that was just made for it).
void FillEnvelope(QLineSeries* Series, TEnvelopeData& Envelope, double XMin, double XMax) {
  const TSeriesData& D = Envelope.Data;
  QList<QPointF> Points;
  if (!D.Y.empty() && D.DX > 0) {
    const auto Last = static_cast<double>(D.Y.size() - 1);
    // The start rounds down and the end rounds up, so that the line reaches both plot edges. With
    // X0 0 and DX 0.5, the range 1.2 to 3.1 gives samples 2 to 7. Clamping comes before the cast
    // because a negative double has no valid unsigned value.
    const auto From = static_cast<std::size_t>(std::clamp(std::floor((XMin - D.X0) / D.DX), 0.0, Last));
    const auto To = static_cast<std::size_t>(std::clamp(std::ceil((XMax - D.X0) / D.DX), 0.0, Last));
    if (From == Envelope.ShownFrom && To == Envelope.ShownTo) return;
    Envelope.ShownFrom = From;
    Envelope.ShownTo = To;
    const std::vector<float> E = MinMaxEnvelope(D.Y, From, To, EnvelopeColumns);
    const std::size_t N = To - From + 1;
    // A result as long as the range holds one value per sample; any other length is read as pairs,
    // two values to a column.
    if (E.size() == N) {
      for (std::size_t i = 0; i < N; ++i) Points.append(QPointF(D.X(From + i), E[i]));
    } else {
      const std::size_t Columns = E.size() / 2;
      for (std::size_t C = 0; C < Columns; ++C) {
        // Both values of a pair share one X, which draws a vertical stroke. With N 10000 and 1000
        // columns, column 3 starts at From + 30.
        const double X = D.X(From + N * C / Columns);
        Points.append(QPointF(X, E[2 * C]));
        Points.append(QPointF(X, E[2 * C + 1]));
      }
    }
  }
  Series->replace(Points);
}

}  // namespace

// The view owns the chart and the chart owns its axes, but the view has no parent yet: the caller
// must give it one or delete it.
QChartView* NewChartView(const QString& XTitle, const QString& YTitle, bool LogX) {
  auto* Chart = new QChart;
  Chart->legend()->setAlignment(Qt::AlignBottom);
  QAbstractAxis* X = nullptr;
  if (LogX) {
    // Linear in log2 of the frequency, so that the labels can carry the nominal names.
    auto* L = new QCategoryAxis;
    // Without this each label would stand in the middle of its category, between two octaves,
    // instead of at its frequency.
    L->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    X = L;
  } else {
    X = new QValueAxis;
  }
  X->setTitleText(XTitle);
  auto* Y = new QValueAxis;
  Y->setTitleText(YTitle);
  Chart->addAxis(X, Qt::AlignBottom);
  Chart->addAxis(Y, Qt::AlignLeft);
  auto* View = new QChartView(Chart);
  View->setRenderHint(QPainter::Antialiasing, false);
  return View;
}

// Qt deletes the removed series and with them their sample data, so pointers to them end here; the
// axes stay.
void ClearChart(QChart* Chart) { Chart->removeAllSeries(); }

void SetChartTitle(QChart* Chart, const QString& Title, const QString& SubTitle) {
  // Escaping keeps a file name with < or & from being read as markup.
  QString Html = QStringLiteral("<span style='font-size:14pt;color:black'>%1</span>").arg(Title.toHtmlEscaped());
  for (const QString& Line : SubTitle.split('\n', Qt::SkipEmptyParts))
    Html += QStringLiteral("<br><span style='font-size:10pt;color:blue'>%1</span>").arg(Line.toHtmlEscaped());
  Chart->setTitle(Html);
}

QLineSeries* AddEnvelopeSeries(QChart* Chart, const TSeriesData& Data, double XMin, double XMax,
                               const QColor& Colour) {
  auto* S = new QLineSeries;
  S->setName(QString::fromStdString(Data.Title));
  S->setPen(QPen(Colour, 1));
  FillEnvelope(S, *new TEnvelopeData(S, Data), XMin, XMax);
  Chart->addSeries(S);
  return S;
}

QLineSeries* AddLine(QChart* Chart, const QString& Title, const std::vector<QPointF>& Points,
                     const QColor& Colour, int Width, bool Dotted) {
  auto* S = new QLineSeries;
  S->setName(Title);
  QPen Pen(Colour, Width);
  if (Dotted) Pen.setStyle(Qt::DotLine);
  S->setPen(Pen);
  for (const QPointF& P : Points) S->append(P);
  Chart->addSeries(S);
  return S;
}

QLineSeries* AddMarker(QChart* Chart, const std::string& Title, double X, double Y0, double Y1,
                       const QColor& Colour) {
  return AddLine(Chart, QString::fromStdString(Title), {{X, Y0}, {X, Y1}}, Colour, 3, true);
}

QValueAxis* XAxis(QChart* Chart) {
  const auto A = Chart->axes(Qt::Horizontal);
  return A.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(A.first());
}

QValueAxis* YAxis(QChart* Chart) {
  const auto A = Chart->axes(Qt::Vertical);
  return A.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(A.first());
}

void SetAxes(QChart* Chart, double XMin, double XMax, double YMin, double YMax,
             const QString& XTitle, const QString& YTitle) {
  const auto H = Chart->axes(Qt::Horizontal), V = Chart->axes(Qt::Vertical);
  if (H.isEmpty() || V.isEmpty()) return;
  QAbstractAxis* X = H.first();
  QAbstractAxis* Y = V.first();
  for (QAbstractSeries* S : Chart->series()) {
    if (!S->attachedAxes().contains(X)) S->attachAxis(X);
    if (!S->attachedAxes().contains(Y)) S->attachAxis(Y);
  }
  X->setTitleText(XTitle);
  Y->setTitleText(YTitle);
  // An empty or reversed range is widened to one unit: 5 to 5 becomes 5 to 6.
  if (XMax <= XMin) XMax = XMin + 1;
  if (YMax <= YMin) YMax = YMin + 1;
  X->setRange(XMin, XMax);
  Y->setRange(YMin, YMax);
  if (auto* VX = qobject_cast<QValueAxis*>(X)) {
    // A new range redraws the envelopes for it.
    QObject::disconnect(VX, &QValueAxis::rangeChanged, Chart, nullptr);
    // The old connection is dropped first, or each call would add one more refill per range
    // change. Chart as the context ends the connection when the chart goes.
    QObject::connect(VX, &QValueAxis::rangeChanged, Chart, [Chart](qreal Lo, qreal Hi) {
      for (QAbstractSeries* S : Chart->series())
        if (auto* L = qobject_cast<QLineSeries*>(S))
          if (auto* D = L->findChild<TEnvelopeData*>()) FillEnvelope(L, *D, Lo, Hi);
    });
  }
}

void SetXRange(QChart* Chart, double Min, double Max) {
  if (QValueAxis* X = XAxis(Chart)) X->setRange(Min, Max > Min ? Max : Min + 1e-6);
}

int VisiblePoints(QChart* Chart, const TSeriesData& Data) {
  QValueAxis* X = XAxis(Chart);
  if (!X || Data.DX <= 0) return 0;
  const double Lo = std::max(X->min(), Data.X0);
  const double Hi = std::min(X->max(), Data.X(Data.Y.size() ? Data.Y.size() - 1 : 0));
  // Counts both ends: with DX 0.5, an overlap from 1.0 to 3.0 gives 4 + 1 = 5 points.
  return Hi < Lo ? 0 : static_cast<int>((Hi - Lo) / Data.DX) + 1;
}

double OctaveAxisValue(double Frequency) { return std::log2(Frequency); }

void SetOctaveFrequencyAxis(QChart* Chart, double FMin, double FMax, double HighestLabel) {
  const auto H = Chart->axes(Qt::Horizontal);
  auto* A = H.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(H.first());
  if (A == nullptr) return;
  // The axis ignores a label it already has, so the old ones must go before the same names are
  // appended.
  for (const QString& L : A->categoriesLabels()) A->remove(L);
  static constexpr int Nominal[] = {16,   31,   63,    125,   250,   500,    1000,   2000,
                                    4000, 8000, 16000, 32000, 64000, 128000, 256000, 512000};
  for (int k = 0; k < 16 && 16.0 * std::exp2(k) <= HighestLabel; ++k) {
    // The nearest nominal frequency on the octave scale: 32 Hz reads 31, 8192 Hz reads 8000.
    const double F = 16.0 * std::exp2(k);
    const int* Best = std::min_element(std::begin(Nominal), std::end(Nominal), [F](int P, int Q) {
      return std::fabs(std::log2(P / F)) < std::fabs(std::log2(Q / F));
    });
    // The label stands at the exact power-of-two frequency, not at the nominal one, which keeps
    // the spacing even. With HighestLabel 22050 the last one stands at 16384 Hz.
    A->append(QString::number(*Best), OctaveAxisValue(F));
  }
  A->setRange(OctaveAxisValue(FMin), OctaveAxisValue(FMax));
}

}  // namespace telvo
