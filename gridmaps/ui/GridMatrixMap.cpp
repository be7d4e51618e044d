/*
 * Shows the responses between the sources of a job as coloured disks at the source positions,
 * either each source's response to itself or the active source's response at the others. With n
 * sources the results form an n by n table stored row by row, and entry row * n + column is the
 * key shared by colours, scaling and label. InitGridMatrixVariables must run before
 * InitGridMatrix, which relies on the source count. Mouse moves find the disk under the cursor and
 * choose the label entry; the label is painted over the saved drawing, so hovering needs no full
 * redraw. A double click makes another source active and rescales.
 */
#include "gridmaps/ui/GridMatrixMap.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "gridmaps/DepthLists.h"
#include "gridmaps/SouToSouMatrix.h"
#include "parameters/ViewParameterSet.h"
#include "room/RoomModel.h"
#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

T_3DGridMatrix::T_3DGridMatrix(QWidget* Parent) : T_3DGridBaseClass(Parent) {
  // Initiallize switches the aiming points on, so it has to come before the calls that switch
  // things off. The general drawing of sources is off because Draw paints the disks and the active
  // source itself.
  Initiallize();
  ChangeFDoDrawSources(false);
  ChangeFDoDrawTowardsPoints(false);
  // Without tracking, Qt reports moves only while a button is held, and the label could not follow
  // the cursor.
  setMouseTracking(true);
  OldCurrentHeight = height();
}

// Numbers the job's sources from 0 in the order delivered. ListOfSourceCounters leads from that
// index to the item in the source list, and DictOfSourceCOunterToSourceNo leads back. For items 4
// and 9, index 1 gives 9 and item 9 gives 1. An item occurring twice would make the way back
// ambiguous, so it throws.
void T_3DGridMatrix::InitGridMatrixVariables(int32_t JobNo) {
  ListOfSourceCounters.clear();
  DictOfSourceCOunterToSourceNo.clear();
  ListOfSourceNoAndTspt3D.clear();
  for (const int32_t Item : SourceToSourceCounters(JobNo)) {
    const auto Counter = static_cast<int32_t>(ListOfSourceCounters.size());
    if (!DictOfSourceCOunterToSourceNo.emplace(Item, Counter).second)
      throw std::invalid_argument("Duplicates not allowed");
    ListOfSourceCounters.push_back(Item);
    // The index travels with the position, because this list is later reordered by depth while
    // ListOfSourceCounters keeps its order.
    ListOfSourceNoAndTspt3D.emplace_back(Counter, TSPt3D(SourceList->GetRelSourcePosition(Item)));
  }
  ActivePointSourcesNo = static_cast<int32_t>(ListOfSourceCounters.size());
  FCurrentSourceNo = 0;
  SortForDrawing();
}

// The results and band limits are copied, but the two definition objects are kept as pointers and
// must outlive their use by the map.
void T_3DGridMatrix::InitGridMatrix(const TParserResultsArr& _ParserResultsArr,
                                    TTelvoParametersDefinitions* _TelvoParametersDefinitions,
                                    const TViewParameterSet* _ViewParameterSet,
                                    const std::vector<float>& _BroadBandMaxValues,
                                    const std::vector<float>& _BroadBandMinValues) {
  ParserResultsArr = _ParserResultsArr;
  TelvoParametersDefinitions = _TelvoParametersDefinitions;
  ViewParameterSet = _ViewParameterSet;
  BroadBandMaxValues = _BroadBandMaxValues;
  BroadBandMinValues = _BroadBandMinValues;
  // The last name found wins: SPL if the set has it, else G, else the first parameter.
  FCurrentParam = 0;
  if (ViewParameterSet != nullptr)
    for (const char* Name : {"G", "SPL"})
      if (const int i = ViewParameterSet->GetViewRoomAcouParameterIndex(Name); i >= 0)
        FCurrentParam = i;
  if (ViewParameterSet != nullptr) SetDisplayitems();
  NumberOfReceivers = ActivePointSourcesNo;
  if (ActivePointSourcesNo > 0) {
    ScaleData();
    Repaint();
  }
}

// Takes the 0-based index used in the table and returns the source list item, or -1 outside the
// range.
int32_t T_3DGridMatrix::getSourceCounterFromSourceNo(int32_t SourceNo) const {
  return SourceNo >= 0 && SourceNo < ActivePointSourcesNo
             ? ListOfSourceCounters[static_cast<std::size_t>(SourceNo)]
             : -1;
}

// Expects a source list item, not a table index, and throws for an item that is not in this job's
// list. The scale is recomputed only when the active row really changes.
void T_3DGridMatrix::SetCurrentSourceNo(int32_t SourceItemNo) {
  const auto It = DictOfSourceCOunterToSourceNo.find(SourceItemNo);
  if (It == DictOfSourceCOunterToSourceNo.end()) throw std::out_of_range("Item not found");
  if (It->second != FCurrentSourceNo) {
    FCurrentSourceNo = It->second;
    ScaleData();
  }
  Repaint();
}

void T_3DGridMatrix::SetDisplayMode(TDisplayMode Value) {
  if (Value == FDisplayMode) return;
  FDisplayMode = Value;
  // The remembered entry belongs to the old mode, so it is dropped before the repaint decides on a
  // label again.
  OldCurrentReceiverNoForLabel = -1;
  ScaleData();
  Repaint();
}

// Splits the entry into its pair: with n = 4, entry 6 is row 6 / 4 = 1 and column 6 % 4 = 2. An
// entry outside the table gives an empty text. Parameter numbers from nf upwards address the cross
// parameters, so nf + 1 reads CrossParameterResult[1], which has no band. If no stored value
// exists, minus infinity is passed on.
std::string T_3DGridMatrix::BottomLeftLegendText(int32_t ReceiverNo) const {
  const int32_t n = ActivePointSourcesNo;
  if (n <= 0 || ReceiverNo < 0 || ReceiverNo >= n * n) return {};
  // The stored value, undefined ones included (they print as stars).
  float Value = std::numeric_limits<float>::infinity() * -1;
  if (static_cast<std::size_t>(ReceiverNo) < ParserResultsArr.size()) {
    const TParserResults& R = ParserResultsArr[static_cast<std::size_t>(ReceiverNo)];
    const int32_t nf = ViewParameterCount();
    if (FCurrentParam < nf && static_cast<std::size_t>(FCurrentParam) < R.FreqParameterResult.size())
      Value = R.FreqParameterResult[static_cast<std::size_t>(FCurrentParam)][FCurrentFreqBand];
    else if (FCurrentParam >= nf &&
             static_cast<std::size_t>(FCurrentParam - nf) < R.CrossParameterResult.size())
      Value = R.CrossParameterResult[static_cast<std::size_t>(FCurrentParam - nf)];
  }
  return SouToSouPairText(getSourceCounterFromSourceNo(ReceiverNo / n),
                          getSourceCounterFromSourceNo(ReceiverNo % n), ParamString, Value,
                          NDecimals, UnitString, FrequencyString());
}

std::string T_3DGridMatrix::ShownLabel() const {
  return OldCurrentReceiverNoForLabel >= 0 && height() > 150
             ? BottomLeftLegendText(OldCurrentReceiverNoForLabel)
             : std::string();
}

// Collects the values that decide the colour range in the current mode. With n = 3 and active
// index 1, Diagonal takes entries 0, 4 and 8, FullMatrix takes 3, 4 and 5, and OffDiagonal takes 3
// and 5, leaving out the source's own response. Values reported as not in scale are dropped. The
// result is sorted because the fractiles are read from a sorted list.
std::vector<float> T_3DGridMatrix::ScaledValues() const {
  const int32_t n = ActivePointSourcesNo, c = FCurrentSourceNo;
  std::vector<int32_t> Entries;
  for (int32_t k = 0; k < n; ++k) {
    if (FDisplayMode == TDisplayMode::Diagonal)
      Entries.push_back(k * n + k);
    else if (FDisplayMode == TDisplayMode::FullMatrix || k != c)
      Entries.push_back(c * n + k);
  }
  std::vector<float> Values;
  for (const int32_t e : Entries) {
    bool InScale = false;
    const float V = GetValue(e, FCurrentParam, FCurrentFreqBand, InScale);
    if (InScale) Values.push_back(V);
  }
  std::sort(Values.begin(), Values.end());
  return Values;
}

void T_3DGridMatrix::ScaleData() {
  if (ActivePointSourcesNo <= 0) return;
  if (!FOptimizeScaleForBand) {
    TGridMapBase::ScaleData();
    return;
  }
  // The range runs from the 5 to the 95 fractile of the shown entries, so a few extreme values do
  // not stretch the colours.
  const std::vector<float> Values = ScaledValues();
  MinValues = OptimizedMin = FractileOfSorted(Values, 5);
  MaxValues = OptimizedMax = FractileOfSorted(Values, 95);
  FitScaleToColors();
}

// Puts the sources in the depth order in which Draw paints them and DiskAt searches them.
// Positions are added in the present list order, so GetRecNo returns places in the list as it
// stands; the new order is built in a second list before replacing it.
void T_3DGridMatrix::SortForDrawing() {
  if (ListOfSourceNoAndTspt3D.size() < 2) return;
  TSortRecByDeepthList Depth(ViewNormal);
  for (const auto& [Counter, P] : ListOfSourceNoAndTspt3D) Depth.AddRecDistance(P);
  Depth.SortRecByDeepth();
  FarAwayPoint = Depth.FarAwayPoint;
  std::vector<std::pair<int32_t, TSPt3D>> Sorted;
  for (int32_t i = 0; i < Depth.Count(); ++i)
    Sorted.push_back(ListOfSourceNoAndTspt3D[static_cast<std::size_t>(Depth.GetRecNo(i))]);
  ListOfSourceNoAndTspt3D = std::move(Sorted);
}

void T_3DGridMatrix::ViewChanged() {
  T_3DGridBaseClass::ViewChanged();
  // The depth order depends on ViewNormal and is out of date after any change of view.
  SortForDrawing();
}

int32_t T_3DGridMatrix::DiskRadiusX() const {
  // Ten pixels at scale 1. With the default rounding mode halves go to the even number, so a
  // factor of 1.25 gives 12.5 and a radius of 12.
  return static_cast<int32_t>(std::nearbyint(10 * DeviceScaleFactorX));
}
int32_t T_3DGridMatrix::DiskRadiusY() const {
  return static_cast<int32_t>(std::nearbyint(10 * DeviceScaleFactorY));
}

void T_3DGridMatrix::DrawDisk(QPainter& Canvas, int32_t Entry) {
  const int32_t n = ActivePointSourcesNo;
  // The column of the entry is the source whose disk is painted: with n = 3, entry 5 belongs to
  // index 2. The list is in depth order, so the index must be searched for and cannot be used as a
  // subscript.
  const auto& Pos = *std::find_if(ListOfSourceNoAndTspt3D.begin(), ListOfSourceNoAndTspt3D.end(),
                                  [&](const auto& P) { return P.first == Entry % n; });
  const TDevicePoint D = WorldToDevicePoint(Pos.second);
  bool InScale = false;
  const float V = GetValue(Entry, FCurrentParam, FCurrentFreqBand, InScale);
  QColor Fill;
  if (BlackAndWhiteMapping)
    Fill = ColourOf(GreyOfIndex(ColorIndexFromFloat(V)));
  else
    Fill = ColourOf(MapColorFromFloat(V));
  Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  // A value outside the scale leaves only the black outline, so the source stays visible and can
  // still be pointed at.
  Canvas.setBrush(InScale ? QBrush(Fill) : QBrush(Qt::NoBrush));
  const int Rx = DiskRadiusX(), Ry = DiskRadiusY();
  Canvas.drawEllipse(QRect(QPoint(D.X - Rx, D.Y - Ry), QPoint(D.X + Rx, D.Y + Ry)));
  Canvas.setBrush(Qt::NoBrush);
}

void T_3DGridMatrix::Draw(QPainter& Canvas) {
  ++FullDrawings;
  Left = 0;
  Top = 0;
  Right = static_cast<int32_t>(std::nearbyint(width() * DeviceScaleFactorX));
  Bottom = static_cast<int32_t>(std::nearbyint(height() * DeviceScaleFactorY));
  const QFontMetrics M(Canvas.font());
  Canvas.setPen(Qt::black);
  Canvas.drawText(static_cast<int>(std::nearbyint(0.25 * OneCMInPixelsX)), M.ascent(),
                  FDisplayMode == TDisplayMode::Diagonal
                      ? QStringLiteral("Self response mode (excludes direct sound)")
                      : QStringLiteral("Source to source response"));
  if (FDisplayMode == TDisplayMode::OffDiagonal && !ToPrinter) {
    Canvas.setPen(Qt::blue);
    Canvas.drawText(static_cast<int>(std::nearbyint(0.5 * OneCMInPixelsX)),
                    height() - static_cast<int>(std::nearbyint(1.5 * M.height())) + M.ascent(),
                    QStringLiteral("Double click source to make it active"));
    Canvas.setPen(Qt::black);
  }
  // The room geometry is drawn once, either here beneath the disks and scale or at the end over
  // them.
  if (FDrawGeometryFirst) T_3DGridBaseClass::Draw(Canvas);
  const int32_t n = ActivePointSourcesNo, c = FCurrentSourceNo;
  if (n > 0 && FDisplayMode != TDisplayMode::FullMatrix) {
    // Painting follows the depth order of the list. In OffDiagonal mode the active source appears
    // as its normal symbol instead of a disk, since its own response is not part of that mode.
    for (const auto& [k, P] : ListOfSourceNoAndTspt3D) {
      if (FDisplayMode == TDisplayMode::Diagonal) {
        DrawDisk(Canvas, k * n + k);
      } else if (k != c) {
        DrawDisk(Canvas, c * n + k);
      } else {
        TSouRecShapes Shapes;
        DrawSourceAtIndex(ListOfSourceCounters[static_cast<std::size_t>(k)], Shapes, false,
                          GUIColors.Source);
        PaintShapes(Canvas, Shapes);
      }
    }
  }
  if (n > 0) DrawScaleFreqAndPar(Canvas, MiddleOfDeviceBoxX, MiddleOfDeviceBoxY);
  if (!FDrawGeometryFirst) T_3DGridBaseClass::Draw(Canvas);
  if (!ToPrinter) {
    // The saved drawing is new: the label is decided afresh over it.
    OldCurrentReceiverNoForLabel = -1;
    HoverDecision();
  }
}

// Returns the index of the source whose disk is under the point, else -1. The nearest source is
// chosen by the sum of the horizontal and vertical offsets, and the straight distance then decides
// the hit. At scale 1, offsets 6 and 7 give about 9.2, a hit, while 8 and 7 give about 10.6, a
// miss. At equal sums the source earlier in the list is kept.
int32_t T_3DGridMatrix::DiskAt(int X, int Y) const {
  if (FDisplayMode == TDisplayMode::FullMatrix) return -1;
  int32_t Best = -1;
  int64_t BestDistance = std::numeric_limits<int64_t>::max();
  TDevicePoint BestPoint;
  for (const auto& [k, P] : ListOfSourceNoAndTspt3D) {
    const TDevicePoint D = WorldToDevicePoint(P);
    const int64_t d = std::abs(int64_t{D.X} - X) + std::abs(int64_t{D.Y} - Y);
    if (d < BestDistance) {
      BestDistance = d;
      Best = k;
      BestPoint = D;
    }
  }
  if (Best < 0) return -1;
  const double dx = BestPoint.X - X, dy = BestPoint.Y - Y;
  return std::sqrt(dx * dx + dy * dy) < 10 * DeviceScaleFactorX ? Best : -1;
}

// Turns the source under the cursor into the table entry to be labelled. With n = 3, active index
// 0 and the cursor on index 2, OffDiagonal gives entry 2 and Diagonal gives entry 8. The active
// source gets no label in OffDiagonal mode, nor does a window 150 pixels high or less.
void T_3DGridMatrix::HoverDecision() {
  const int H = height();
  const int32_t n = ActivePointSourcesNo, c = FCurrentSourceNo, k = CursorInsideDiskSourceNo;
  int32_t Entry = -1;
  if (H > 150 && k >= 0) {
    if (FDisplayMode != TDisplayMode::OffDiagonal)
      Entry = k * n + k;
    else if (k != c)
      Entry = c * n + k;
  }
  // A change of height also counts, because the label box is placed from the lower edge.
  if (Entry != OldCurrentReceiverNoForLabel || H != OldCurrentHeight) {
    OldCurrentReceiverNoForLabel = Entry;
    // Only the saved drawing is copied back, with the new label over it.
    update();
  }
  OldCurrentHeight = H;
}

void T_3DGridMatrix::MouseMove(TShiftState Shift, int X, int Y) {
  const int32_t k = DiskAt(X, Y);
  if (k >= 0) {
    // The arrow marks a source that a double click would make active.
    if (FDisplayMode == TDisplayMode::OffDiagonal && k != FCurrentSourceNo)
      setCursor(Qt::ArrowCursor);
    CursorInsideDiskSourceNo = k;
    HoverDecision();
    return;  // no panning on a disk
  }
  if (cursor().shape() == Qt::ArrowCursor) setCursor(Qt::PointingHandCursor);
  // Cleared before the base class handles the move, because any Draw this causes runs
  // HoverDecision and must not find the old disk.
  CursorInsideDiskSourceNo = -1;
  T_3DGridBaseClass::MouseMove(Shift, X, Y);
  HoverDecision();
}

void T_3DGridMatrix::MouseDblClick() {
  if (FDisplayMode != TDisplayMode::OffDiagonal || CursorInsideDiskSourceNo < 0) return;
  // The cursor holds a table index, but SetCurrentSourceNo expects a source list item, so it is
  // converted first.
  SetCurrentSourceNo(getSourceCounterFromSourceNo(CursorInsideDiskSourceNo));
}

void T_3DGridMatrix::mouseDoubleClickEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  // The disk is looked up again at the click position, so the result does not depend on an earlier
  // mouse move.
  CursorInsideDiskSourceNo = DiskAt(P.x(), P.y());
  MouseDblClick();
}

void T_3DGridMatrix::paintEvent(QPaintEvent* Event) {
  T_3DGridBaseClass::paintEvent(Event);
  const std::string Label = ShownLabel();
  if (Label.empty()) return;
  QPainter P(this);
  P.setFont(font());
  const QFontMetrics M(P.font());
  const QString S = QString::fromStdString(Label);
  // The four extra letters leave a margin of about two at each side of the centred text.
  const int H = height(), w = M.horizontalAdvance(S + "XXXX"), t = M.height(), c = OneCMInPixelsX;
  const auto R = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  // With H = 400 and a text height of 20 the box spans 368 to 392. It starts at the same left edge
  // as the double click hint, whose top is at 370, and its filled background covers the beginning
  // of that hint.
  const QRect Box(QPoint(R(0.5 * c), H - R(1.6 * t)), QPoint(R(0.5 * c) + w, H - R(0.4 * t)));
  P.setPen(Qt::black);
  P.setBrush(palette().color(QPalette::Button));
  P.drawRect(Box);
  // The middle of the box is half a centimetre plus w / 2, which equals (w + c) / 2: for c = 40
  // and w = 200 the box runs from 20 to 220 and the text is centred on 120.
  P.drawText(R((w + c) * 0.5) - M.horizontalAdvance(S) / 2, H - R(1.5 * t) + M.ascent(), S);
}

}  // namespace telvo
