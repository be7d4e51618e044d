// The display side of the calculator window: the chart of the shown quantity, the cross-section
// and plate pictures, the selection for copying and the clipboard exports.

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QScatterSeries>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/QzrSpinEdit.h"
#include "materials/walls/FluidLayers.h"
#include "materials/walls/LumpedLayers.h"
#include "materials/walls/PlateLayers.h"
#include "materials/walls/ui/CalculatorWidgets.h"
#include "materials/walls/ui/MaterialCalculatorForm.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// An angle in the titles: 3 significant digits, general form.
QString AngleText() { return QString::number(ImpCalcParameters().IncidenceAngleDeg, 'g', 3); }

// The order matters: GraphSelectChange uses the combo's index as one of these values and as the
// index into its table of graph types, and Item <= giReflection stands for the complex quantities
// that have a Nyquist form.
enum TGraphItem { giLayer, giSurface, giRadiation, giReflection, giAbsorption, giRandom };

// SkyBlue fills a water layer and MoneyGreen any other medium but air in the cross-section; Cream
// is the ground of the plate picture.
const QColor SkyBlue(0xA6, 0xCA, 0xF0), MoneyGreen(0xC0, 0xDC, 0xC0), Cream(0xFF, 0xFB, 0xF0);

// The automatic range of the values of the active series on one axis.
std::pair<double, double> DataRange(const std::vector<QXYSeries*>& Series) {
  // Both ends start as NaN and stay so when no visible series has a finite value, so callers must
  // test with isnan before building an axis. Values 2, -1 and 5 give -1 .. 5.
  double Lo = std::numeric_limits<double>::quiet_NaN(), Hi = Lo;
  for (QXYSeries* S : Series) {
    // A series switched off does not stretch the axis; its values count only if it is visible when
    // the axis is built.
    if (!S->isVisible()) continue;
    for (const QPointF& P : S->points()) {
      if (!std::isfinite(P.y())) continue;
      Lo = std::isnan(Lo) ? P.y() : std::min(Lo, P.y());
      Hi = std::isnan(Hi) ? P.y() : std::max(Hi, P.y());
    }
  }
  return {Lo, Hi};
}

// A linear axis over Lo .. Hi with ticks every Increment from 0 (0: automatic).
QValueAxis* LinearAxis(double Lo, double Hi, double Increment) {
  auto* A = new QValueAxis;
  // An empty range is widened to one unit, so a constant curve at 3 gets the axis 3 .. 4. The
  // negated comparison also catches a Hi that is not a number.
  if (!(Hi > Lo)) Hi = Lo + 1;
  A->setRange(Lo, Hi);
  // Fixed steps are used only up to 60 of them: -1 .. 1 by 0.1 makes 20. The anchor at 0 keeps
  // ticks on round values even when the range starts at -0.01. Otherwise six ticks divide the
  // range evenly.
  if (Increment > 0 && (Hi - Lo) / Increment <= 60) {
    A->setTickType(QValueAxis::TicksDynamic);
    A->setTickAnchor(0);
    A->setTickInterval(Increment);
  } else {
    A->setTickCount(6);
  }
  A->setLabelFormat("%g");
  A->setMinorTickCount(0);
  return A;
}

// The scale bar of a picture from y = Top down BarPixels, its text turned upwards beside it.
void DrawScaleBar(QPainter& P, int Top, int BarPixels, const char* Text) {
  P.setPen(QPen(Qt::black, 1));
  P.setBrush(Qt::NoBrush);
  P.drawPolyline(QPolygon({QPoint(25, Top), QPoint(20, Top), QPoint(20, Top + BarPixels), QPoint(25, Top + BarPixels)}));
  P.save();
  // The origin moves to the foot of the bar before the turn, so the text runs upwards from there.
  // The font's ascent in x keeps the tops of the turned letters at about x = 5, left of the bar.
  // Save and restore keep the turn away from later drawing.
  P.translate(5 + P.fontMetrics().ascent(), Top + BarPixels);
  P.rotate(-90);
  P.drawText(0, 0, Text);
  P.restore();
}

// A value that is not a number is a null point: nothing is drawn.
void Append(QXYSeries* S, double x, double y) {
  if (std::isfinite(x) && std::isfinite(y)) S->append(x, y);
}

// Both bounds must lie above 0, as a logarithmic axis has no place for 0 or negative values.
QLogValueAxis* LogAxis(double Lo, double Hi) {
  auto* A = new QLogValueAxis;
  A->setBase(10);
  A->setRange(Lo, Hi);
  A->setLabelFormat("%g");
  A->setMinorTickCount(0);
  return A;
}

}  // namespace

// ---- Graph selection ----

void TMaterialCalculatorForm::GraphSelectChange() {
  // Without layers the type becomes gtEmpty, so the DrawSelectedGraph call at the end merely
  // clears the chart.
  if (!HasLayers) {
    DisplayedGraphType = gtEmpty;
    GraphSelectAdvComboBox->setEnabled(false);
    for (QWidget* W : std::initializer_list<QWidget*>{LayerDisplayLabel, LayerDisplayAdvComboBox, LayerGraphAdvComboBox,
                                                      IncidenceAngleLabel, IncidenceAngleAdvSpinEdit})
      W->hide();
  } else {
    GraphSelectAdvComboBox->setEnabled(true);
    const int Item = GraphSelectAdvComboBox->currentIndex();
    if (Item == giLayer) {
      LayerDisplayLabel->show();
      LayerDisplayAdvComboBox->show();
      // DisplayedLayerIndex may point past the end after layers were removed, so it is limited to
      // the last one. Setting the combo signals only a change of index, which is why
      // LayerDisplayChange is also called directly below.
      LayerDisplayAdvComboBox->setCurrentIndex(std::min(DisplayedLayerIndex, NLayers - 1));
      LayerGraphAdvComboBox->show();
      NyquistGraphCheckBox->show();
      LayerDisplayChange();
    } else {
      for (QWidget* W : std::initializer_list<QWidget*>{LayerDisplayLabel, LayerDisplayAdvComboBox, LayerGraphAdvComboBox})
        W->hide();
      static constexpr TGraphType Types[] = {gtEmpty, gtSurfImp, gtRadImp, gtReflFac, gtAbsCoeff, gtRandAbsCoeff};
      // A combo without a selection reports -1, which the clamp turns into the gtEmpty entry.
      DisplayedGraphType = Types[std::clamp(Item, 0, 5)];
      NyquistGraphCheckBox->setVisible(Item <= giReflection);
      // The Nyquist plot of the reflection factor has linear axes only, so the scale choice would
      // have no effect there.
      LogScaleCheckBox->setVisible(Item != giReflection || !NyquistGraphCheckBox->isChecked());
      // Random incidence has no single angle, so the angle field goes away for it.
      IncidenceAngleLabel->setVisible(Item != giRandom);
      IncidenceAngleAdvSpinEdit->setVisible(Item != giRandom);
    }
    // Must follow the choice of DisplayedGraphType, which NyquistChange reads to decide on the
    // scale check box.
    NyquistChange();
  }
  DrawSelectedGraph();
  // The picture depends on the chosen graph too: ArrowShown decides by it whether the sound arrow
  // appears.
  RedrawCrossSection();
}

// Takes the layer from the combo (-1 becomes 0), fits the list of graphs to the kind of layer and
// passes on to LayerGraphChange, which sets the graph type and draws. Fluid layers offer two
// quantities without an incidence angle, the others one impedance with it.
void TMaterialCalculatorForm::LayerDisplayChange() {
  DisplayedLayerIndex = std::clamp(LayerDisplayAdvComboBox->currentIndex(), 0, std::max(NLayers - 1, 0));
  if (NLayers == 0) return;
  const TLayer& L = WallConstruction->Layer(DisplayedLayerIndex);
  if (dynamic_cast<const TFluidLayer*>(&L) != nullptr) {
    // The number of entries tells which list is loaded. It is rebuilt only when the kind of layer
    // changes, so going from one fluid layer to another keeps the user's choice of graph.
    if (LayerGraphAdvComboBox->count() != 2) {
      LayerGraphAdvComboBox->clear();
      LayerGraphAdvComboBox->addItems({"Characteristic Impedance", "Propagation Constant"});
    }
    IncidenceAngleLabel->hide();
    IncidenceAngleAdvSpinEdit->hide();
  } else {
    if (LayerGraphAdvComboBox->count() != 1) {
      LayerGraphAdvComboBox->clear();
      LayerGraphAdvComboBox->addItem("Layer Impedance");
    }
    IncidenceAngleLabel->show();
    IncidenceAngleAdvSpinEdit->show();
  }
  // LayerGraphChange reads this index, so an entry must be selected before it is called.
  if (LayerGraphAdvComboBox->currentIndex() < 0) LayerGraphAdvComboBox->setCurrentIndex(0);
  LayerGraphChange();
}

// Turns the layer's kind and the chosen entry into DisplayedGraphType. The kind is tested again
// because entry 0 means the characteristic impedance for a fluid layer but the layer impedance for
// the others.
void TMaterialCalculatorForm::LayerGraphChange() {
  if (NLayers == 0) return;
  const TLayer& L = WallConstruction->Layer(DisplayedLayerIndex);
  if (dynamic_cast<const TFluidLayer*>(&L) != nullptr) {
    const bool Prop = LayerGraphAdvComboBox->currentIndex() == 1;
    DisplayedGraphType = Prop ? gtPropConst : gtCharImp;
    // The propagation constant's Nyquist plot has linear axes only, so the scale check box is
    // hidden for it.
    LogScaleCheckBox->setVisible(!Prop || !ShowNyquist);
  } else {
    DisplayedGraphType = gtLayImp;
    LogScaleCheckBox->show();
  }
  DrawSelectedGraph();
  RedrawCrossSection();
}

// Copies the check box into ShowNyquist, the flag the drawing methods read, and then redraws. The
// frequency limit is shown only with it, because only Nyquist curves are cut off at MaxFreq.
void TMaterialCalculatorForm::NyquistChange() {
  ShowNyquist = NyquistGraphCheckBox->isChecked();
  if (DisplayedGraphType == gtPropConst || DisplayedGraphType == gtReflFac) LogScaleCheckBox->setVisible(!ShowNyquist);
  MaxFreqAdvSpinEdit->setVisible(ShowNyquist);
  MaxFreqLabel->setVisible(ShowNyquist);
  DrawSelectedGraph();
}

// ---- Drawing the chart ----

QAbstractAxis* TMaterialCalculatorForm::BottomAxis() const { return FBottomAxis; }
QAbstractAxis* TMaterialCalculatorForm::LeftAxis() const { return FLeftAxis; }
QAbstractAxis* TMaterialCalculatorForm::RightAxis() const { return FRightAxis; }
QChartView* TMaterialCalculatorForm::ChartView() const { return FChartView; }

// The logarithmic frequency axis is really a linear one that carries exponents, so 1000 Hz lies at
// x = 3. Points plotted over frequency must go through here to agree with SetFrequencyAxis.
double TMaterialCalculatorForm::FrequencyX(double f) const { return LogScale ? std::log10(f) : f; }

// Puts the chart back to nothing before each drawing. Removing the series deletes them, so
// FSeries1 and the point indices in FNyquistPoint, which refer to them, are reset as well.
void TMaterialCalculatorForm::ClearChart() {
  DisplayChart->removeAllSeries();
  for (QAbstractAxis* A : DisplayChart->axes()) {
    // removeAxis hands the axis back to the caller, so it has to be deleted here or it would leak
    // with every redraw.
    DisplayChart->removeAxis(A);
    delete A;
  }
  FBottomAxis = FLeftAxis = FRightAxis = nullptr;
  FSeries1 = nullptr;
  FNyquistPoint.clear();
  DisplayChart->setTitle("");
}

// Keeps the map from grid frequency to curve point in step with the series. Call it with k rising,
// since the resize would cut off later entries. If the middle one of three values is not finite,
// the curve has two points and the map reads 0, -1, 1.
void TMaterialCalculatorForm::AppendNyquist(QXYSeries* S, std::size_t k, double x, double y) {
  FNyquistPoint.resize(k + 1, -1);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  FNyquistPoint[k] = S->count();
  S->append(x, y);
}

QXYSeries* TMaterialCalculatorForm::AddLine(const QString& Title, bool Active) {
  auto* S = new QLineSeries;
  S->setName(Title);
  QPen Pen = S->pen();
  Pen.setWidth(2);
  S->setPen(Pen);
  // The chart owns the series from here on; ClearChart frees it through removeAllSeries.
  DisplayChart->addSeries(S);
  S->setVisible(Active);
  // The first line added after ClearChart becomes the reference for the Nyquist markers, which
  // take their points and their mapping to pixels from it. AddPoints leaves FSeries1 alone.
  if (FSeries1 == nullptr) FSeries1 = S;
  return S;
}

QXYSeries* TMaterialCalculatorForm::AddPoints(const QString& Title, bool Active) {
  auto* S = new QScatterSeries;
  S->setName(Title);
  S->setMarkerSize(8);
  DisplayChart->addSeries(S);
  S->setVisible(Active);
  return S;
}

// Last step of a drawing: it must run once all series and axes are made. An axis has to belong to
// the chart before a series can be attached to it, so the axes are added first; a null axis is
// skipped.
void TMaterialCalculatorForm::AttachAll() {
  if (FBottomAxis != nullptr) DisplayChart->addAxis(FBottomAxis, Qt::AlignBottom);
  if (FLeftAxis != nullptr) DisplayChart->addAxis(FLeftAxis, Qt::AlignLeft);
  if (FRightAxis != nullptr) DisplayChart->addAxis(FRightAxis, Qt::AlignRight);
  for (QAbstractSeries* S : DisplayChart->series()) {
    if (FBottomAxis != nullptr) S->attachAxis(FBottomAxis);
    // The phase lies on the right axis.
    QAbstractAxis* Y = FRightAxis != nullptr && S->name().startsWith("Arg(") ? FRightAxis : FLeftAxis;
    if (Y != nullptr) S->attachAxis(Y);
  }
  // The legend is set up after the series are in the chart, since its entries stand for them.
  ConnectLegend();
}

void TMaterialCalculatorForm::ConnectLegend() {
  // The legend entries are the series' check boxes: an inactive series keeps its entry, greyed.
  SetLegendCheckBoxes(DisplayChart);
  // Under the plot in rows: above it, in one row, the boxes cut the longest entry.
  SetLegendRowsBelow(DisplayChart);
}

// The scale bounds of 50 and 10000 Hz become 1.70 and 4 on the logarithmic axis. Its labels are
// placed by hand at the octave frequencies, because an ordinary linear axis would show the
// exponents instead.
void TMaterialCalculatorForm::SetFrequencyAxis() {
  if (LogScale) {
    auto* A = new QCategoryAxis;
    A->setRange(std::log10(50.0), std::log10(10000.0));
    // Puts each label at its value; by default a category's label sits in the middle of its
    // interval.
    A->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int f : OctaveNominalFrequencies) A->append(QString::number(f), std::log10(static_cast<double>(f)));
    FBottomAxis = A;
  } else {
    FBottomAxis = LinearAxis(0, 10000, 1000);
  }
  FBottomAxis->setTitleText("Frequency [Hz]");
  FBottomAxis->setMinorGridLineVisible(false);
}

// Rebuilds the chart from nothing for DisplayedGraphType. The drawing methods create the series
// first, then the axes, and end in AttachAll. When type and layer do not fit together the chart
// simply stays empty.
void TMaterialCalculatorForm::DrawSelectedGraph() {
  ClearChart();
  FLeftAxis = nullptr;
  switch (DisplayedGraphType) {
    case gtEmpty:
      break;
    case gtCharImp:
    case gtPropConst: {
      // The displayed index can be out of date after the construction has shrunk, so it is checked
      // before the layer is fetched.
      if (DisplayedLayerIndex >= NLayers) break;
      const auto* F = dynamic_cast<const TFluidLayer*>(&WallConstruction->Layer(DisplayedLayerIndex));
      if (F == nullptr) break;
      if (DisplayedGraphType == gtCharImp)
        DrawComplexGraph(F->CharacteristicImpedance, gtCharImp);
      else
        DrawPropagationGraph(F->PropagationConstant);
      break;
    }
    case gtLayImp: {
      if (DisplayedLayerIndex >= NLayers) break;
      const auto* L = dynamic_cast<const TLumpedLayer*>(&WallConstruction->Layer(DisplayedLayerIndex));
      if (L != nullptr) DrawComplexGraph(L->GetLayerImpedance(), gtLayImp);
      break;
    }
    case gtSurfImp:
      DrawComplexGraph(WallConstruction->SurfaceImpedance, gtSurfImp);
      break;
    case gtRadImp:
      DrawComplexGraph(WallConstruction->RadiationImpedance, gtRadImp);
      break;
    case gtReflFac:
      DrawReflectionGraph();
      break;
    case gtAbsCoeff:
    case gtRandAbsCoeff:
      DrawAbsorptionGraph(DisplayedGraphType == gtRandAbsCoeff);
      break;
  }
  FChartView->viewport()->update();
}

// Expects one value per grid frequency, as f is indexed by the position in Values. It makes the
// series and axes only; the caller attaches them.
void TMaterialCalculatorForm::DrawReImGraph(const TCplxVector& Values, const QString& Symbol) {
  const TRealVector& f = ImpCalcParameters().FrequencyVector;
  QXYSeries* Re = AddLine("Re(" + Symbol + ")");
  QXYSeries* Im = AddLine("Im(" + Symbol + ")");
  for (std::size_t k = 0; k < Values.size(); ++k) {
    Append(Re, FrequencyX(f[k]), Values[k].real());
    Append(Im, FrequencyX(f[k]), Values[k].imag());
  }
  SetFrequencyAxis();
  const auto [Lo, Hi] = DataRange({Re, Im});
  // With no finite value at all the axis falls back to 0 .. 1.
  FLeftAxis = LinearAxis(std::isnan(Lo) ? 0 : Lo, std::isnan(Hi) ? 1 : Hi, 0);
  FLeftAxis->setTitleText(Symbol);
}

// Draws an impedance over frequency or as a Nyquist curve. A single value that is not a number
// leaves the chart empty, without title or axes; infinite values pass this test and are left out
// point by point later.
void TMaterialCalculatorForm::DrawComplexGraph(const TCplxVector& Values, TGraphType Graph) {
  for (const TComplex& v : Values)
    if (std::isnan(v.real()) || std::isnan(v.imag())) return;
  QString Title, Symbol;
  switch (Graph) {
    case gtCharImp:
      Title = "Characteristic impedance", Symbol = "Z_C";
      break;
    case gtLayImp:
      Title = "Layer impedance", Symbol = "Z_L";
      break;
    case gtSurfImp:
      Title = "Surface impedance", Symbol = "Z_S";
      break;
    default:
      Title = "Radiation Impedance (" + AngleText() + " deg)", Symbol = "Z_R";
  }
  DisplayChart->setTitle(Title);
  const TRealVector& f = ImpCalcParameters().FrequencyVector;
  if (ShowNyquist) {
    QXYSeries* S = AddLine(Symbol);
    // Logarithmic axes show no values at or below zero.
    const bool LogX = LogScale, LogY = LogScale && Graph == gtRadImp;
    // Stops at the first frequency above MaxFreq, which relies on the grid being in rising order.
    for (std::size_t k = 0; k < Values.size() && f[k] <= MaxFreq; ++k) {
      const double x = Values[k].real(), y = Values[k].imag();
      // A value the axis cannot show is handed on as NaN rather than skipped, so that
      // AppendNyquist still records that this frequency has no point and its octave marker is left
      // out.
      AppendNyquist(S, k, LogX && x <= 0 ? NAN : x, LogY && y <= 0 ? NAN : y);
    }
    // The Nyquist axes have fixed ranges here, whatever the values, so parts of a curve can lie
    // outside the plot.
    FBottomAxis = LogScale ? static_cast<QAbstractAxis*>(LogAxis(0.1, 100)) : LinearAxis(0, 100, 10);
    FBottomAxis->setTitleText("Re(" + Symbol + ")");
    // Only the radiation impedance gets a logarithmic imaginary axis. The other impedances keep a
    // linear one from -15 to 15, because a logarithmic axis could not show negative imaginary
    // parts.
    if (Graph == gtRadImp && LogScale) {
      FLeftAxis = LogAxis(0.001, 10);
    } else {
      FLeftAxis = Graph == gtRadImp ? LinearAxis(0, 10, 0) : LinearAxis(-15, 15, 0);
    }
    FLeftAxis->setTitleText("Im(" + Symbol + ")");
  } else {
    DrawReImGraph(Values, Symbol);
  }
  // Whole numbers at both ends of the left axis (a logarithmic axis cannot start at 0).
  if (auto* V = qobject_cast<QValueAxis*>(FLeftAxis)) {
    // A range of -2.3 .. 7.8 becomes -3 .. 8. The cast fails for a logarithmic axis, which
    // therefore keeps its own range.
    const double Lo = std::floor(V->min()), Hi = std::ceil(V->max());
    V->setRange(Lo, Hi > Lo ? Hi : Lo + 1);
    // Chooses round tick steps but may widen the range to do so, hence the second setRange that
    // brings the whole-number ends back.
    V->applyNiceNumbers();
    V->setRange(Lo, Hi > Lo ? Hi : Lo + 1);
  }
  AttachAll();
}

void TMaterialCalculatorForm::DrawPropagationGraph(const TCplxVector& Values) {
  DisplayChart->setTitle("Propagation Constant");
  const QString Symbol = "gamma";
  const TRealVector& f = ImpCalcParameters().FrequencyVector;
  if (ShowNyquist) {
    QXYSeries* S = AddLine(Symbol);
    for (std::size_t k = 0; k < Values.size() && f[k] <= MaxFreq; ++k) AppendNyquist(S, k, Values[k].real(), Values[k].imag());
    // DataRange looks at y values only, so the x range is found here. The start values are the
    // wrong way round on purpose: the first point replaces both. Without points the axis is 0 ..
    // 1.
    double XLo = std::numeric_limits<double>::max(), XHi = -XLo;
    for (const QPointF& P : S->points()) XLo = std::min(XLo, P.x()), XHi = std::max(XHi, P.x());
    FBottomAxis = LinearAxis(S->count() > 0 ? XLo : 0, S->count() > 0 ? XHi : 1, 0);
    FBottomAxis->setTitleText("Re(" + Symbol + ")");
    const auto [Lo, Hi] = DataRange({S});
    FLeftAxis = LinearAxis(std::isnan(Lo) ? 0 : Lo, std::isnan(Hi) ? 1 : Hi, 0);
    FLeftAxis->setTitleText("Im(" + Symbol + ")");
  } else {
    DrawReImGraph(Values, Symbol);
  }
  AttachAll();
}

void TMaterialCalculatorForm::DrawReflectionGraph() {
  DisplayChart->setTitle("Reflection Factor (" + AngleText() + " deg)");
  const QString Symbol = "R";
  const TRealVector& f = ImpCalcParameters().FrequencyVector;
  const TCplxVector& R = WallConstruction->ReflectionFactor;
  if (ShowNyquist) {
    QXYSeries* S = AddLine(Symbol);
    for (std::size_t k = 0; k < R.size() && f[k] <= MaxFreq; ++k) AppendNyquist(S, k, R[k].real(), R[k].imag());
    // Both parts run over -1 .. 1 in 20 steps of 0.1, independent of the values.
    FBottomAxis = LinearAxis(-1, 1, 0.1);
    FBottomAxis->setTitleText("Re(" + Symbol + ")");
    FLeftAxis = LinearAxis(-1, 1, 0.1);
    FLeftAxis->setTitleText("Im(" + Symbol + ")");
  } else {
    QXYSeries* Abs = AddLine("Abs(" + Symbol + ")");
    // The phase starts switched off. Its name must begin with "Arg(", since AttachAll uses that
    // prefix to put it on the right axis.
    QXYSeries* Arg = AddLine("Arg(" + Symbol + ")", false);
    for (std::size_t k = 0; k < R.size(); ++k) {
      Append(Abs, FrequencyX(f[k]), std::abs(R[k]));
      // The phase is converted to degrees to match the right axis: R = -1 gives a magnitude of 1
      // and a phase of 180.
      Append(Arg, FrequencyX(f[k]), std::arg(R[k]) * 180 / std::numbers::pi);
    }
    SetFrequencyAxis();
    // The small margin keeps curves at exactly 0 or 1 clear of the plot's edge.
    FLeftAxis = LinearAxis(-0.01, 1.01, 0);
    FLeftAxis->setTitleText("Abs(" + Symbol + ")");
    auto* Right = LinearAxis(-180, 180, 20);
    Right->setTitleText("Arg(" + Symbol + " [°])");
    // Only the left axis draws horizontal grid lines; the phase steps of 20 degrees would fall
    // between them.
    Right->setGridLineVisible(false);
    FRightAxis = Right;
  }
  AttachAll();
}

void TMaterialCalculatorForm::DrawAbsorptionGraph(bool Random) {
  // The Nyquist box may still be ticked while hidden, and NyquistChange then shows the frequency
  // limit. Absorption is drawn over frequency in any case, so the limit is hidden again here.
  MaxFreqAdvSpinEdit->hide();
  MaxFreqLabel->hide();
  const TImpCalcParameters& G = ImpCalcParameters();
  const TWallConstruction& W = *WallConstruction;
  DisplayChart->setTitle(Random ? QString("Absorption coefficient (Random incidence)")
                                : "Absorption coefficient (" + AngleText() + " deg)");
  const QString Name = Random ? "alpha_rand" : "alpha";
  QXYSeries* Line = AddLine(Name);
  // Random switches the line and both sets of band averages to the statistical values together, so
  // the three series belong to the same quantity.
  const TRealVector& a = Random ? W.RevisedStatisticalAbsCoeff : W.AbsorptionCoefficient;
  for (std::size_t k = 0; k < a.size(); ++k) Append(Line, FrequencyX(G.FrequencyVector[k]), a[k]);
  QXYSeries* Oct = AddPoints(Name + " (oct. avg.)", true);
  const TRealVector& ao = Random ? W.RevisedStatisticalAbsCoeff_OctAvg : W.AbsorptionCoefficient_OctAvg;
  // The shorter of the two lists ends the loop, so a missing average or band centre leaves out
  // points instead of reading past the end.
  for (std::size_t i = 0; i < ao.size() && i < G.OctaveCentreFrequencies.size(); ++i)
    Append(Oct, FrequencyX(G.OctaveCentreFrequencies[i]), ao[i]);
  // The random-incidence thirds start switched off.
  QXYSeries* Third = AddPoints(Name + " (1/3 oct. avg.)", !Random);
  const TRealVector& at = Random ? W.RevisedStatisticalAbsCoeff_ThirdOctAvg : W.AbsorptionCoefficient_ThirdOctAvg;
  for (std::size_t i = 0; i < at.size() && i < G.ThirdOctaveCentreFrequencies.size(); ++i)
    Append(Third, FrequencyX(G.ThirdOctaveCentreFrequencies[i]), at[i]);
  SetFrequencyAxis();
  if (Random) {
    auto [Lo, Hi] = DataRange({Line, Oct, Third});
    // Shows at least -0.01 .. 1.1 and grows with the data: a peak of 1.25 moves the top to 1.25.
    // The thirds do not count while they are switched off.
    Lo = std::isnan(Lo) ? -0.01 : std::min(Lo, -0.01);
    Hi = std::isnan(Hi) ? 1.1 : std::max(Hi, 1.1);
    FLeftAxis = LinearAxis(Lo, Hi, 0.1);
  } else {
    FLeftAxis = LinearAxis(-0.01, 1.01, 0.1);
  }
  FLeftAxis->setTitleText("alpha");
  AttachAll();
}

// ---- Nyquist markers ----

std::vector<TNyquistMarker> TMaterialCalculatorForm::NyquistMarkers() const {
  // Computes the markers afresh from the chart as laid out now, so positions follow a change of
  // size. They should not be kept across a redraw or resize.
  std::vector<TNyquistMarker> Markers;
  // The check box can stay ticked while an absorption graph hides it, so being hidden counts as no
  // Nyquist plot.
  if (!ShowNyquist || NyquistGraphCheckBox->isHidden() || FSeries1 == nullptr) return Markers;
  const TImpCalcParameters& G = ImpCalcParameters();
  const QRectF Plot = DisplayChart->plotArea();
  for (int i = 0; i < G.OctaveBandCount && i < static_cast<int>(G.OctaveCentreFrequencies.size()); ++i) {
    const double Centre = G.OctaveCentreFrequencies[i];
    if (Centre > MaxFreq) continue;
    // Finds the grid frequency closest to the band centre; on a tie the earlier one stays.
    std::size_t Nearest = 0;
    for (std::size_t k = 1; k < G.FrequencyVector.size(); ++k)
      if (std::abs(G.FrequencyVector[k] - Centre) < std::abs(G.FrequencyVector[Nearest] - Centre)) Nearest = k;
    // The nearest grid frequency can lie just above MaxFreq although the centre does not: with a
    // limit of 1000 and a nearest grid value of 1003 the curve has no such point. A value that was
    // left out is marked by -1.
    if (Nearest >= FNyquistPoint.size() || FNyquistPoint[Nearest] < 0) continue;
    // Mapping through the series takes its attached axes into account, so linear and logarithmic
    // plots need no separate treatment.
    const QPointF P = DisplayChart->mapToPosition(FSeries1->at(FNyquistPoint[Nearest]), FSeries1);
    // Points outside the plot are dropped, since the fixed axis ranges need not cover the whole
    // curve.
    if (P.x() > Plot.left() && P.x() < Plot.right() && P.y() > Plot.top() && P.y() < Plot.bottom())
      Markers.push_back({i, P});
  }
  return Markers;
}

void TMaterialCalculatorForm::PaintNyquistMarkers(QPainter& Painter) const {
  // The same conditions as in NyquistMarkers, tested again because the zero lines below also need
  // the reference series.
  if (!ShowNyquist || NyquistGraphCheckBox->isHidden() || FSeries1 == nullptr) return;
  const QRectF Plot = DisplayChart->plotArea();
  Painter.save();
  Painter.setPen(QPen(Qt::black, 1));
  // The zero lines of linear axes that span 0.
  const auto* X = qobject_cast<const QValueAxis*>(FBottomAxis);
  const auto* Y = qobject_cast<const QValueAxis*>(FLeftAxis);
  // Any point of the curve gives the other coordinate (0 has no place on a logarithmic axis).
  const QPointF Any = FSeries1->count() > 0 ? FSeries1->at(0) : QPointF(1, 1);
  // A logarithmic axis fails the cast to QValueAxis and so never gets a zero line. An axis that
  // only touches 0 at one end gets none either.
  if (Y != nullptr && Y->min() < 0 && Y->max() > 0) {
    const double y0 = DisplayChart->mapToPosition(QPointF(Any.x(), 0), FSeries1).y();
    Painter.drawLine(QPointF(Plot.left(), y0), QPointF(Plot.right(), y0));
  }
  if (X != nullptr && X->min() < 0 && X->max() > 0) {
    const double x0 = DisplayChart->mapToPosition(QPointF(0, Any.y()), FSeries1).x();
    Painter.drawLine(QPointF(x0, Plot.bottom()), QPointF(x0, Plot.top()));
  }
  for (const TNyquistMarker& M : NyquistMarkers()) {
    const QPointF P = M.Pos;
    Painter.setPen(QPen(Qt::black, 2));
    Painter.drawLine(P + QPointF(-5, -5), P + QPointF(5, 5));
    Painter.drawLine(P + QPointF(-5, 5), P + QPointF(5, -5));
    Painter.setPen(QPen(Qt::black, 1));
    Painter.setBrush(Qt::white);
    // The label box is 50 by 20 pixels, starting 10 pixels right of the cross. Its text is the
    // band's nominal frequency, while the position came from the band centre.
    Painter.drawRect(QRectF(P + QPointF(10, -10), P + QPointF(60, 10)));
    Painter.drawText(QRectF(P + QPointF(12, -8), P + QPointF(60, 10)), Qt::AlignLeft | Qt::AlignTop,
                     QString::number(OctaveNominalFrequencies[M.Band]) + " Hz");
  }
  Painter.restore();
}

// ---- Selection for copying ----

void TMaterialCalculatorForm::SetSelettedGraph(TSelettedGraph Value) {
  FSelettedGraph = Value;
  UpdateBorders();
}

void TMaterialCalculatorForm::UpdateBorders() {
  auto Box = [](QGroupBox* B, bool Selected) {
    // The object name in the selector limits the border to this very box; without it, group boxes
    // nested inside would take the style too. Each box therefore needs an object name of its own.
    B->setStyleSheet(QString("QGroupBox#%1 { border: 1px solid %2; margin-top: 1.1em; }"
                             "QGroupBox#%1::title { subcontrol-origin: margin; left: 6px; }")
                         .arg(B->objectName(), Selected ? "#808080" : "#C8C6C4"));
  };
  FChartView->setStyleSheet(QString("border: 1px solid %1").arg(FSelettedGraph == sgMain ? "#808080" : "#CCCCCC"));
  Box(CrossSectionGroupBox, FSelettedGraph == sgCrossSectiom);
  Box(PlateGroupBox, FSelettedGraph == sgREsonator);
}

// ---- Cross-section ----

bool TMaterialCalculatorForm::ArrowShown() const {
  const int Item = GraphSelectAdvComboBox->currentIndex();
  // Random incidence comes from many directions, so one arrow would say nothing.
  if (Item == giRandom) return false;
  // A fluid layer's own quantities are shown without an angle, in line with LayerDisplayChange,
  // which hides the angle field for them.
  if (Item == giLayer && DisplayedLayerIndex < NLayers &&
      dynamic_cast<const TFluidLayer*>(&WallConstruction->Layer(DisplayedLayerIndex)) != nullptr)
    return false;
  return true;
}

void TMaterialCalculatorForm::RedrawCrossSection() {
  // The image is fitted before drawing, because the drawing takes its sizes from it.
  CrossSectionImage->FitImage();
  DrawCrossSectionOnCanvas(CrossSectionImage->Image);
  CrossSectionImage->update();
}

// Draws into the window's own picture or a canvas of the host. Besides painting, it updates
// ConstructionScale and LayerPos, which zooming and CrossSectionClick rely on afterwards.
void TMaterialCalculatorForm::DrawCrossSectionOnCanvas(QImage& Canvas) {
  if (Canvas.isNull()) return;
  // Only the window's own picture gets the white ground, the thick frame of the selected row and
  // the sound arrow. A host's canvas is drawn on as it comes.
  const bool Own = &Canvas == &CrossSectionImage->Image;
  QPainter P(&Canvas);
  if (Own) P.fillRect(Canvas.rect(), Qt::white);
  // A host's canvas is fitted even if the user has switched automatic fitting off. Without layers
  // there is no thickness to fit, so the last scale stays.
  if ((AutoFitCheckBox->isChecked() || !Own) && NLayers > 0)
    ConstructionScale = FitConstructionScale(CrossSectionImage->Image.height(), WallConstruction->TotalThickness());
  const double s = ConstructionScale;
  const TScaleBar Bar = ScaleBarFor(s);
  // The left 35 pixels are kept free for the scale bar and its text.
  const int Left = 35, Right = Canvas.width() - 10;
  LayerPos.assign(static_cast<std::size_t>(NLayers), 0);
  if (WallConstruction->Backing() == bRigid) {
    P.setPen(QPen(Qt::black, Own && UserLayerIndex < 0 && LayerListAdvStringGrid->currentRow() == 0 ? 4 : 1));
    P.setBrush(QBrush(Qt::black, Qt::FDiagPattern));
    P.drawRect(QRect(QPoint(Left, 10), QPoint(Right, 30)));
  }
  // The layers start at y = 30, the lower edge of the backing, and do so for a construction
  // without a rigid wall as well.
  int y = 30;
  const int BarPixels = static_cast<int>(std::lround(s * Bar.Length));
  DrawScaleBar(P, 30, BarPixels, Bar.Text);
  for (int i = 0; i < NLayers; ++i) {
    const TLayer& L = WallConstruction->Layer(i);
    // Thin layers get at least 7 pixels so that they can be seen and clicked. At a scale of 1000 a
    // thickness of 0.05 gives 50 pixels, while 0.002 would give 2 and is raised to 7.
    const int Height = std::max(7, static_cast<int>(std::lround(L.Thickness() * s)));
    // Stores the layer's lower edge, which is also the next one's upper edge. Layers 50 and 7
    // pixels high give 80 and 87.
    LayerPos[static_cast<std::size_t>(i)] = y + Height;
    P.setPen(QPen(Qt::black, Own && i == UserLayerIndex ? 4 : 1));
    // The vertical hatch stays for the layer types the switch does not name.
    QBrush Brush(Qt::black, Qt::VerPattern);
    switch (L.LayerType()) {
      case ltMedium: {
        const TMedium M = static_cast<const TMediumLayer&>(L).MediumType();
        Brush = M == mAir ? QBrush(Qt::NoBrush) : QBrush(M == mWater ? SkyBlue : MoneyGreen);
        break;
      }
      case ltPorous:
      case ltPorousFacing:
        Brush = QBrush(Qt::black, Qt::DiagCrossPattern);
        break;
      case ltStiffMembrane:
      case ltAdvancedMembrane:
      case ltMembrane:
        Brush = QBrush(Qt::black, Qt::HorPattern);
        break;
      default:
        break;
    }
    P.setBrush(Brush);
    P.drawRect(QRect(QPoint(Left, y), QPoint(Right, LayerPos[static_cast<std::size_t>(i)])));
    y = LayerPos[static_cast<std::size_t>(i)];
  }
  if (Own && NLayers > 0 && ArrowShown()) {
    // The arrow's tip touches the lower face of the last layer, the side the sound comes from. The
    // shaft is 60 pixels long and leans from the normal by the incidence angle: 0 degrees puts its
    // end straight below, 30 degrees at (-30, 52) from the tip. The two barbs are 10 pixels long,
    // 0.4 rad to either side of the shaft.
    const double a = ImpCalcParameters().IncidenceAngleRad;
    const int x0 = static_cast<int>(std::lround(Canvas.width() / 2.0));
    auto At = [&](double dx, double dy) { return QPoint(static_cast<int>(std::lround(x0 + dx)), static_cast<int>(std::lround(y + dy))); };
    P.setPen(QPen(Qt::blue, 2));
    P.drawLine(QPoint(x0, y), At(-60 * std::sin(a), 60 * std::cos(a)));
    P.drawLine(QPoint(x0, y), At(-10 * std::sin(a + 0.4), 10 * std::cos(a + 0.4)));
    P.drawLine(QPoint(x0, y), At(10 * std::sin(0.4 - a), 10 * std::cos(0.4 - a)));
  }
}

// Selects the picture for copying in any case, then finds the grid row under the pointer from the
// edges the last drawing left in LayerPos.
void TMaterialCalculatorForm::CrossSectionClick(int Y) {
  SetSelettedGraph(sgCrossSectiom);
  // Takes the focus from a field still being edited before the selection moves to another row.
  if (QWidget* F = QApplication::focusWidget()) F->clearFocus();
  if (!HasLayers || LayerPos.empty() || Y <= 10 || Y >= LayerPos.back()) return;
  // The backing's band spans y = 10 to 30 in the picture and stands for grid row 1.
  if (Y <= 30) {
    SelectRow(1);
    return;
  }
  // The edges rise from layer to layer, so the first one below the click is the hit. With edges 80
  // and 87 a click at 82 finds index 1, which is row 3.
  for (std::size_t i = 0; i < LayerPos.size(); ++i)
    if (Y < LayerPos[i]) {
      SelectRow(static_cast<int>(i) + 2);
      return;
    }
}

void TMaterialCalculatorForm::ZoomPicture(bool CrossSection, int Delta) {
  if (Delta == 0) return;
  // The plate picture is hidden unless a perforated or slotted plate is selected; then there is
  // nothing to zoom.
  if (!CrossSection && PlateGroupBox->isHidden()) return;
  double& Scale = CrossSection ? ConstructionScale : PlateScale;
  // The two factors are reciprocal, so a step in and a step out lead back: 1000, 1100, 1000. Only
  // the sign of Delta counts, not its size.
  const double New = Scale * (Delta > 0 ? 1.1 : 1 / 1.1);
  // A step that would reach or pass a limit is dropped as a whole, so the scale stays at its last
  // value within the range.
  if (!(New > MinPictureScale && New < MaxPictureScale)) return;
  Scale = New;
  if (CrossSection)
    RedrawCrossSection();
  else
    RedrawPlate();
}

// ---- Plate picture ----

void TMaterialCalculatorForm::RedrawPlate() {
  PlateImage->FitImage();
  DrawPlateToCanvas(PlateImage->Image);
  PlateImage->update();
}

// Draws the selected layer's holes or slots in plan view and also decides whether the plate box is
// shown at all. That part comes before the test for an empty canvas, so the box is right even when
// there is no image to draw on.
void TMaterialCalculatorForm::DrawPlateToCanvas(QImage& Canvas) {
  // With the backing or nothing selected there is no layer; the type then falls back to one that
  // is not a plate.
  const TLayer* L = UserLayerIndex >= 0 && UserLayerIndex < NLayers ? &WallConstruction->Layer(UserLayerIndex) : nullptr;
  const TLayerType T = L != nullptr ? L->LayerType() : ltMedium;
  const bool Plate = L != nullptr && (T == ltPerforatedPlateJB || T == ltSimplePerforated || T == ltPerforatedPlateMaa ||
                                      T == ltPerforatedPlate || T == ltRectangleSlotPlate || T == ltLongSlotPlate);
  PlateGroupBox->setVisible(Plate);
  // A picture that has just been hidden must not stay the one selected for copying, so the
  // selection goes back to the chart.
  if (!Plate && FSelettedGraph == sgREsonator) SetSelettedGraph(sgMain);
  if (Canvas.isNull()) return;
  const bool Own = &Canvas == &PlateImage->Image;
  QPainter P(&Canvas);
  if (Own) P.fillRect(Canvas.rect(), Cream);
  const double s = PlateScale;
  const TScaleBar Bar = ScaleBarFor(s);
  const int BarPixels = static_cast<int>(std::lround(s * Bar.Length));
  DrawScaleBar(P, 8, BarPixels, Bar.Text);
  if (!Plate) return;
  P.setBrush(Qt::gray);
  const int W = Canvas.width(), H = Canvas.height();
  auto R = [s](double v) { return static_cast<int>(std::lround(v * s)); };
  // A pattern whose step is below one pixel is not drawn.
  auto Circles = [&](int D, int Px, int Py) {
    // A step of 0 would also keep the loops below from ever ending.
    if (Px < 1 || Py < 1) return;
    for (int y = 8; y <= H; y += Py)
      for (int x = 35; x <= W; x += Px) P.drawEllipse(QRect(QPoint(x, y), QPoint(x + D, y + D)));
  };
  auto Strips = [&](int Wd, int Pw) {
    // The same guard as for the circles: the loop moves on by Pw and needs at least one pixel.
    if (Pw < 1) return;
    for (int y = 8; y <= H; y += Pw) P.drawRect(QRect(QPoint(35, y), QPoint(W, y + Wd)));
  };
  switch (T) {
    case ltPerforatedPlateJB:
    case ltSimplePerforated:
    case ltPerforatedPlateMaa: {
      double d = 0, p = 0;
      if (const auto* JB = dynamic_cast<const TPerforatedPlateJB*>(L))
        d = JB->Diameter(), p = JB->PerforationRatio();
      else if (const auto* S = dynamic_cast<const TSimplePerforatedPlate*>(L))
        d = S->Diameter(), p = S->PerforationRatio();
      else if (const auto* M = dynamic_cast<const TPerforatedPlateMaa*>(L))
        d = M->Diameter(), p = M->PerforationRatio();
      // These plates give a perforation ratio instead of a hole distance. One hole of area pi d² /
      // 4 per square of side b means p = pi d² / (4 b²), so b = sqrt(pi / p) d / 2. With d = 0.005
      // and p = 0.1 that is about 0.014, or 140 pixels at a scale of 10000 beside holes of 50.
      const int Pitch = R(std::sqrt(std::numbers::pi / p) * d / 2);
      Circles(R(d), Pitch, Pitch);
      break;
    }
    case ltPerforatedPlate: {
      const auto& PP = static_cast<const TPerforatedPlate&>(*L);
      // Here the distances are given for each direction, so the pattern need not be square.
      Circles(R(PP.HoleDiameter()), R(PP.HoleDistanceX()), R(PP.HoleDistanceY()));
      break;
    }
    case ltRectangleSlotPlate: {
      const auto& RS = static_cast<const TRectangleSlotPlate&>(*L);
      const int Wd = R(RS.SlotWidth()), Pw = R(RS.WidthDistance());
      // Slots of unlimited length run across the whole picture as strips; the others repeat in
      // both directions, with the length along x and the width along y.
      if (RS.InfiniteLength()) {
        Strips(Wd, Pw);
      } else {
        const int Ln = R(RS.SlotLength()), Pl = R(RS.LengthDistance());
        // Both steps drive the loops below, so each must be at least one pixel.
        if (Pw < 1 || Pl < 1) break;
        for (int y = 8; y <= H; y += Pw)
          for (int x = 35; x <= W; x += Pl) P.drawRect(QRect(QPoint(x, y), QPoint(x + Ln, y + Wd)));
      }
      break;
    }
    case ltLongSlotPlate: {
      const auto& LS = static_cast<const TLongSlottedPlate&>(*L);
      Strips(R(LS.SlitWidth()), R(LS.SlitDistance()));
      break;
    }
    default:
      break;
  }
}

// ---- Clipboard ----

void TMaterialCalculatorForm::Exportvalues() {
  const std::string Text = ExportValuesText(*WallConstruction, DisplayedGraphType, DisplayedLayerIndex);
  // An empty text means there is nothing to export; the clipboard then keeps what it held.
  if (!Text.empty()) QApplication::clipboard()->setText(Q(Text));
}

void TMaterialCalculatorForm::Exportthirdoctavevalues() {
  const std::string Text = ExportThirdOctaveValuesText(*WallConstruction, DisplayedGraphType, DisplayedLayerIndex);
  if (!Text.empty()) QApplication::clipboard()->setText(Q(Text));
}

}  // namespace telvo
