/*
 * Draws the receiver grid of one job as a map over the room model, either as one coloured square
 * per receiver or as an interpolated surface, and answers the mouse with position and value.
 * Control enters through InitGrid for a preview or InitGridAndMeshGrid for calculated results;
 * both go through TakeGrid, and the second needs the mesh tables in place. Draw picks the kind of
 * map, and the interpolated one leaves pixel tables behind that the mouse code reads, so a
 * read-out follows a drawing. FMouseIsDown is shared by the mouse, the timer and Draw to switch to
 * the quicker squares during movement. The point under the cursor can finally be saved as a new
 * receiver or source.
 */
#include "gridmaps/ui/GridMap.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "gridmaps/DepthLists.h"
#include "gridmaps/GridJobResults.h"
#include "gridmaps/GridTextFiles.h"
#include "jobs/JobList.h"
#include "parameters/ViewParameterSet.h"
#include "room/AcousticHelpers.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {

// Marks a result that does not exist. Negative infinity equals itself, so a plain comparison finds
// it, which would not work with NaN.
constexpr float NoValue = -std::numeric_limits<float>::infinity();

// Grid points are stored relative to the corner of the room box, and adding this corner gives room
// coordinates: a point at 2, 3, 1 with the corner at -5, 0, 0 lies at -3, 3, 1. Without a room the
// corner is zero.
TSPt3D SingleRoomCorner() {
  if (!RoomData) return {};
  return TSPt3D(static_cast<float>(RoomData->RoomBoxMin.x), static_cast<float>(RoomData->RoomBoxMin.y),
                static_cast<float>(RoomData->RoomBoxMin.z));
}

TSPt3D Plus(const TSPt3D& a, const TSPt3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// For texts shown to the user only. Positions put into the receiver and source lists are taken
// before this rounding.
TSPt3D InUserUnits(const TSPt3D& P) {
  return TSPt3D(static_cast<float>(RoundToUserUnits(P.x)), static_cast<float>(RoundToUserUnits(P.y)),
                static_cast<float>(RoundToUserUnits(P.z)));
}

QPolygon ToQPolygon(const std::vector<TPoint>& P) {
  QPolygon Q;
  for (const TPoint& p : P) Q << QPoint(p.X, p.Y);
  return Q;
}

}  // namespace

T_3DGrid::T_3DGrid(QWidget* Parent) : T_3DGridBaseClass(Parent) {
  setMouseTracking(true);
  // The default notification. The methods that add items test the function before calling it, so
  // an owner may replace it or leave it empty.
  OnSourcesChanged = [] { NotifySourcesChanged(); };
  Timer = new QTimer(this);
  Timer->setInterval(50);
  // Ends the quick drawing begun by wheelEvent. A tick that falls inside a drawing leaves the
  // timer running and tries again 50 ms later, because clearing FMouseIsDown there would change
  // the kind of map halfway.
  connect(Timer, &QTimer::timeout, this, [this] {
    if (PaintingInProgress) return;
    FMouseIsDown = false;
    Timer->stop();
    Repaint();
  });
  Initiallize();
}

T_3DGrid::~T_3DGrid() { FreeGrid(FJobNumber >= 0); }

void T_3DGrid::Initiallize() {
  T_3DGridBaseClass::Initiallize();
  FDrawGrid = false;
  FSeperatedReceivers = false;
  FReceiverGroup = 0;
  CurrentReceiver = 0;
  OldCurrentReceiver = -1;
  ReadOutBoxText.clear();
  if (FJobNumber > 0) FDrawInterpolatedGrid = true;
  FMouseIsDown = false;
  PaintingInProgress = false;
  if (Timer) Timer->stop();
  offendingSurfaceUserNo = -1;
}

// Parameters that do not depend on frequency keep their value under band 1, so the band chosen by
// the user must not be used for them.
int32_t T_3DGrid::BandInUse() const {
  return IsFrequencyParameter(FCurrentParam) ? FCurrentFreqBand : 1;
}

// Takes over a grid for both Init methods and returns false when it has no receivers. The result
// arrays are copied, but the two lists are kept as plain pointers that FreeGrid does not clear, so
// they must stay alive as long as this window may use them. The squares and their painting order
// are built here, as drawing and mouse search both rely on them.
bool T_3DGrid::TakeGrid(int32_t _ReceiverGroup, const TGridSurfacesList* ASurfaceList,
                        const TGridReceiverPointList* AGridReceiverPointList,
                        const TParserResultsArr& _ParserResultsArr,
                        const std::vector<float>& _BroadBandMinValues,
                        const std::vector<float>& _BroadBandMaxValues) {
  SetDisplayitems();
  FReceiverGroup = _ReceiverGroup;
  ParserResultsArr = _ParserResultsArr;
  BroadBandMinValues = _BroadBandMinValues;
  BroadBandMaxValues = _BroadBandMaxValues;
  LocalGridSurfacesList = ASurfaceList;
  GridReceiverPointList = AGridReceiverPointList;
  NumberOfReceivers = GridReceiverPointList ? GridReceiverPointList->Count() : 0;
  CurrentReceiver = 0;
  OldCurrentReceiver = -1;
  if (NumberOfReceivers == 0) return false;
  // One flag per receiver, indexed by receiver number. It is set when a point is saved as a
  // receiver or source, so taking a new grid allows all points again.
  ClickedReceivers.assign(static_cast<std::size_t>(NumberOfReceivers), false);
  CalcReceiverSquares();
  TransformReceiverSquares();
  return true;
}

void T_3DGrid::InitGrid(int32_t _ReceiverGroup, const TGridSurfacesList* ASurfaceList,
                        const TGridReceiverPointList* AGridReceiverPointList,
                        const TParserResultsArr& _ParserResultsArr,
                        const std::vector<float>& _BroadBandMinValues,
                        const std::vector<float>& _BroadBandMaxValues) {
  // The mesh tables survive this call; only the receiver data of the former grid are dropped.
  FreeGrid(false);
  if (!TakeGrid(_ReceiverGroup, ASurfaceList, AGridReceiverPointList, _ParserResultsArr, _BroadBandMinValues,
                _BroadBandMaxValues))
    return;
  isDummyGridBeingDisplayed = true;
  ScaleData();
  Repaint();
}

void T_3DGrid::InitGridAndMeshGrid(int32_t _ReceiverGroup, const TGridSurfacesList* ASurfaceList,
                                   const TGridReceiverPointList* AGridReceiverPointList,
                                   const TParserResultsArr& _ParserResultsArr,
                                   const std::vector<float>& _BroadBandMinValues,
                                   const std::vector<float>& _BroadBandMaxValues) {
  if (!TakeGrid(_ReceiverGroup, ASurfaceList, AGridReceiverPointList, _ParserResultsArr, _BroadBandMinValues,
                _BroadBandMaxValues))
    return;
  // Turns GetValue's pair of value and flag into one number, with NoValue for a receiver that has
  // nothing to show, which is the form MarkDeactivatedReceivers reads.
  const TReceiverValue Value = [this](int32_t r, int32_t p, int32_t b) {
    bool InScale = false;
    const float V = GetValue(r, p, b, InScale);
    return InScale ? V : NoValue;
  };
  if (isInterpolationGridOK) {
    PrepareInterpolatedMap();
  } else {
    // Without a usable mesh the map falls back to squares. The arrays are still sized and filled,
    // because DrawReceiversMap asks them which receivers to leave out.
    MESHARRAYS.Init(ViewParameterCount(), ViewCrossParameterCount(), TABLESForDeacRecPP.ElementsNo,
                    NumberOfReceivers, ReducedMESHTABLES.ElemToSimplex);
    MarkDeactivatedReceivers(NumberOfReceivers, ViewParameterCount(), ViewCrossParameterCount(),
                             Value, MESHARRAYS);
    FDrawInterpolatedGrid = false;
  }
  // Runs after the results are in place and before the drawing, so that the read-out box already
  // holds the reason when the group has no receiver here.
  ChooseFirstActiveReceiver();
  ScaleData();
  Repaint();
}

// Brings the results from the receivers to the mesh nodes in a fixed order: the elements are
// sorted by depth, the node values are filled, and then the elements around receivers without a
// result are treated, which needs the node values of the step before.
void T_3DGrid::PrepareInterpolatedMap() {
  TransformElementVertices();
  std::vector<TSPt3D> ViewPoints;
  ViewPoints.reserve(ReducedMESHTABLES.pv.size());
  for (const TSPt3D& p : ReducedMESHTABLES.pv) ViewPoints.push_back(WorldToViewPoint(p));
  // Only a value proper counts as a result: NaN is kept, negative infinity marks no result.
  const TReceiverValue Value = [this](int32_t r, int32_t p, int32_t b) {
    // Parameters are numbered through, first those with a value per band and then the cross
    // parameters. With 8 of the first kind, p = 9 is read from CrossParameterResult at index 1,
    // and the band is ignored.
    const TParserResults& R = ParserResultsArr.at(static_cast<std::size_t>(r));
    const int32_t nf = ViewParameterCount();
    if (p < nf) return R.FreqParameterResult.at(static_cast<std::size_t>(p))[b];
    return R.CrossParameterResult.at(static_cast<std::size_t>(p - nf));
  };
  FillNodalResults(ReducedMESHTABLES, NumberOfReceivers, ViewParameterCount(),
                   ViewCrossParameterCount(), Value, ParserResultsAtNodesArr);
  PostProcessDeactivatedReceivers(ReducedMESHTABLES, TABLESForDeacRecPP, NumberOfReceivers,
                                  ViewParameterCount(), ViewCrossParameterCount(), Value,
                                  ViewPoints, ParserResultsAtNodesArr, MESHARRAYS);
}

void T_3DGrid::KillGrid() {
  FreeGrid(FJobNumber >= 0);
  Repaint();
}

// The mesh is released only if a grid was taken, so tables put in place while NumberOfReceivers is
// still 0 are not lost. The receiver data are cleared in either case, which makes a second call
// harmless.
void T_3DGrid::FreeGrid(bool FreeMesh) {
  if (NumberOfReceivers > 0 && FreeMesh) {
    ReducedMESHTABLES = {};
    TABLESForDeacRecPP = {};
    MESHARRAYS.Free();
    ParserResultsAtNodesArr = {};
    ElementsInOrder.clear();
    PixelToElement.clear();
    PixelToIsPainted.clear();
    Raster.Reset(0, 0);
  }
  ClickedReceivers.clear();
  RecSquareArray.clear();
  ReceiversInOrder.clear();
  NumberOfReceivers = 0;
  ReadOutBoxText.clear();
  isDummyGridBeingDisplayed = false;
}

// Moves the two mesh tables out of the way, lets FreeGrid clear everything else including the node
// results and pixel tables, and moves them back. The dummy flag is kept the same way because
// FreeGrid resets it.
void T_3DGrid::FreeGridKeepMESHdata() {
  TReducedMESHTABLES Mesh = std::move(ReducedMESHTABLES);
  TTablesForDeactivatedReceiversPostProcess Tables = std::move(TABLESForDeacRecPP);
  const bool Dummy = isDummyGridBeingDisplayed;
  FreeGrid(true);
  ReducedMESHTABLES = std::move(Mesh);
  TABLESForDeacRecPP = std::move(Tables);
  isDummyGridBeingDisplayed = Dummy;
}

// Group 0 stands for all receivers, so it is answered without looking at the lists, which may be
// null.
bool T_3DGrid::ReceiverIsActive(int32_t ReceiverNo) const {
  if (FReceiverGroup == 0) return true;
  return GridReceiverPointList && LocalGridSurfacesList &&
         ReceiverInGroup(*GridReceiverPointList, *LocalGridSurfacesList, FReceiverGroup, ReceiverNo);
}

// An element has no group of its own; it takes the groups of the surface it lies on. An element
// number outside the table or a surface that is not in the list counts as inactive.
bool T_3DGrid::ElementIsActive(int32_t ElementNo) const {
  if (FReceiverGroup == 0) return true;
  if (!LocalGridSurfacesList || ElementNo < 0 ||
      static_cast<std::size_t>(ElementNo) >= ReducedMESHTABLES.ElementToNSurface.size())
    return false;
  const PGridRecord Rec =
      LocalGridSurfacesList->Get(ReducedMESHTABLES.ElementToNSurface[static_cast<std::size_t>(ElementNo)]);
  return Rec != nullptr && Rec->Data.Groups[FReceiverGroup];
}

// Leaves CurrentReceiver at -1 when the group has no receiver in this grid. Code that uses
// CurrentReceiver as an index must test for that first.
void T_3DGrid::ChooseFirstActiveReceiver() {
  OldCurrentReceiver = -1;
  CurrentReceiver = FirstActiveReceiver(NumberOfReceivers, [this](int32_t r) { return ReceiverIsActive(r); });
  NoReceiverReason = CurrentReceiver < 0 && NumberOfReceivers > 0
                         ? "No receiver of this group is shown: the group has no receiver in this grid."
                         : "";
  ReadOutBoxText = NoReceiverReason;
}

// The new group is set before the scale is computed and the first receiver is chosen, since
// ReceiverIsActive reads FReceiverGroup.
void T_3DGrid::IncReceiverGroup() {
  if (!LocalGridSurfacesList) return;
  FReceiverGroup = NextReceiverGroup(*LocalGridSurfacesList, FReceiverGroup);
  ChooseFirstActiveReceiver();
  ScaleData();
  Repaint();
}

void T_3DGrid::DecReceiverGroup() {
  if (!LocalGridSurfacesList) return;
  FReceiverGroup = PreviousReceiverGroup(*LocalGridSurfacesList, FReceiverGroup);
  ChooseFirstActiveReceiver();
  ScaleData();
  Repaint();
}

void T_3DGrid::SetSeperatedReceivers(bool Value) {
  if (Value == FSeperatedReceivers) return;
  FSeperatedReceivers = Value;
  Repaint();
}

void T_3DGrid::SetDrawGrid(bool Value) {
  FDrawGrid = Value;
  Repaint();
}

void T_3DGrid::SetDrawInterpolatedGrid(bool Value) {
  if (Value == FDrawInterpolatedGrid) return;
  if (isInterpolationGridOK) {
    FDrawInterpolatedGrid = Value;
    // While squares are shown, ViewChanged does not sort the elements, so their order may belong
    // to an older view. Calling it after the flag is set brings the order up to date before the
    // drawing.
    ViewChanged();
    ChooseFirstActiveReceiver();
    Repaint();
    return;
  }
  std::string Msg;
  // The value -1, set by Initiallize, means that no single surface is known as the cause, so the
  // general message is shown.
  if (offendingSurfaceUserNo == -1)
    Msg = "Internal error: Telvo fails in constructing interpolated maps\r\nplease send the following data to " +
          SupportAddress + " :\r\n\r\n  1. Par file of your model \r\n  2. List of surface numbers selected in your grid\r\n"
          "  3. Distance between receivers selected in your grid\r\n\r\nYour contribution will make Telvo a better software";
  else
    Msg = "Internal error: Telvo fails in constructing interpolated map of surface " +
          std::to_string(offendingSurfaceUserNo) + "\r\n";
  ShowMessageDlg(Msg, TMsgDlgType::mtError, mbOK);
}

// Returns 0 with InScale false for a vertex outside the table or without a result. A caller that
// must tell this from a real 0 has to look at InScale. Like BandInUse, it reads band 1 for
// parameters without bands.
float T_3DGrid::GetValueAtNode(int32_t VertexNo, int32_t Param, int32_t ABand, bool& InScale) const {
  InScale = false;
  if (VertexNo < 0 || VertexNo >= ParserResultsAtNodesArr.Vertices()) return 0;
  const float V = ParserResultsAtNodesArr.Get(VertexNo, Param, IsFrequencyParameter(Param) ? ABand : 1);
  InScale = V != NoValue;
  return InScale ? V : 0;
}

// ---- geometry ----

void T_3DGrid::CalcReceiverSquares() {
  RecSquareArray = GridReceiverPointList && LocalGridSurfacesList
                       ? GridReceiverPointList->CalcRectSquareArray(*LocalGridSurfacesList, NumberOfReceivers)
                       : TReceiversCornersArray();
}

// Sorts the receivers by their depth along the view normal, so that squares painted later cover
// those behind them. The mouse search walks the same list and can thus find the square that is
// seen on top.
void T_3DGrid::TransformReceiverSquares() {
  TSortRecByDeepthList Depth(ViewNormal);
  for (int32_t r = 0; r < NumberOfReceivers; ++r) Depth.AddRecDistance(GridReceiverPointList->GetPoint(r));
  Depth.SortRecByDeepth();
  ReceiversInOrder.resize(static_cast<std::size_t>(Depth.Count()));
  for (int32_t i = 0; i < Depth.Count(); ++i) ReceiversInOrder[static_cast<std::size_t>(i)] = Depth.GetRecNo(i);
}

void T_3DGrid::TransformElementVertices() {
  TSortElementsByDeepthList Depth(ViewNormal);
  for (const TSPt3D& c : ReducedMESHTABLES.ElemCenters) Depth.AddElementDistance(c);
  Depth.SortElementsByDeepth();
  ElementsInOrder.resize(static_cast<std::size_t>(Depth.Count()));
  for (int32_t i = 0; i < Depth.Count(); ++i) ElementsInOrder[static_cast<std::size_t>(i)] = Depth.GetElementNo(i);
}

void T_3DGrid::ViewChanged() {
  T_3DGridBaseClass::ViewChanged();
  if (NumberOfReceivers > 0 && GridReceiverPointList) TransformReceiverSquares();
  // Sorting the elements is skipped while squares are shown; SetDrawInterpolatedGrid makes up for
  // it when the map is switched on.
  if (FDrawInterpolatedGrid && !ReducedMESHTABLES.ElemCenters.empty()) TransformElementVertices();
}

// Factor scales the device points: 1 gives positions on the screen for squares and mouse tests, a
// smaller factor those in the reduced raster of the interpolated map.
std::vector<TPoint> T_3DGrid::ProjectSquare(int32_t r, double Factor) const {
  std::vector<TPoint> P;
  for (const TSPt3D& c : RecSquareArray.at(static_cast<std::size_t>(r))) {
    const TDevicePoint D = PlaneToDevicePointScaled(WorldToPlanePoint(c), Factor);
    P.push_back({D.X, D.Y});
  }
  return P;
}

std::vector<TPoint> T_3DGrid::ProjectElement(int32_t e, double Factor) const {
  std::vector<TPoint> P;
  for (const int32_t v : ReducedMESHTABLES.EToV.at(static_cast<std::size_t>(e))) {
    const TDevicePoint D =
        PlaneToDevicePointScaled(WorldToPlanePoint(ReducedMESHTABLES.pv.at(static_cast<std::size_t>(v))), Factor);
    P.push_back({D.X, D.Y});
  }
  return P;
}

// ---- drawing ----

QColor T_3DGrid::FillColourOf(float Value, bool InScale) const {
  // Without a valid value the colour of 0 is used. The index is limited to the colour list further
  // down, so values beyond the scale take its first or last colour.
  if (!InScale) Value = 0;
  const int32_t Index = ColorIndexFromFloat(Value);
  if (BlackAndWhiteMapping) return ColourOf(GreyOfIndex(Index));
  if (LocalGridColorScaleEx.SmoothColor) return ColourOf(MapColorFromFloat(Value));
  const TColorArray& C = LocalGridColorScaleEx.Colors;
  return C.empty() ? QColor(Qt::gray) : ColourOf(C[static_cast<std::size_t>(std::clamp<int32_t>(Index, 0, static_cast<int32_t>(C.size()) - 1))]);
}

void T_3DGrid::Draw(QPainter& Canvas) {
  // The drawing area is set at each drawing from the widget size and the device scale, since the
  // interpolated map sizes its raster by Right and Bottom.
  Left = 0;
  Top = 0;
  Right = RoundDevice(width() * DeviceScaleFactorX);
  Bottom = RoundDevice(height() * DeviceScaleFactorY);
  PaintingInProgress = true;
  if (FDrawGeometryFirst) T_3DSourcesDefinedAbstract::Draw(Canvas);
  if (FDrawGrid) {
    // Squares are drawn for a preview without a job, when interpolation is off, and while a button
    // is held or the wheel turns, as projecting squares is quicker than filling the raster.
    if (FJobNumber <= 0 || FMouseIsDown || !FDrawInterpolatedGrid)
      DrawReceiversMap(Canvas);
    else
      DrawInterpolatedMap(Canvas);
    if (FJobNumber > 0) {
      TSouRecShapes Shapes;
      DrawSourcesAndReceivers(Shapes);
      PaintShapes(Canvas, Shapes);
    }
    if (NumberOfReceivers > 0) DrawScaleFreqAndPar(Canvas, MiddleOfDeviceBoxX, MiddleOfDeviceBoxY);
    DrawReceiverGroupText(Canvas);
  }
  if (!FDrawGeometryFirst) T_3DSourcesDefinedAbstract::Draw(Canvas);
  PaintingInProgress = false;
}

void T_3DGrid::DrawReceiversMap(QPainter& Canvas) {
  if (NumberOfReceivers == 0) return;
  Canvas.save();
  std::mt19937 Random(1);  // the preview's colours are the same at every drawing
  std::uniform_int_distribution<int> Byte(0, 255);
  const int32_t b = BandInUse();
  for (const int32_t r : ReceiversInOrder) {
    if (!ReceiverIsActive(r)) continue;
    // The size test comes first because the arrays may hold fewer receivers than the grid, or none
    // at all after they have been freed.
    if (FJobNumber > 0 && MESHARRAYS.Receivers() > r && MESHARRAYS.isDeactivatedReceiver(r, FCurrentParam, b))
      continue;
    const std::vector<TPoint> P = ProjectSquare(r, 1);
    QColor Fill;
    if (FJobNumber <= 0) {
      Fill = QColor(Byte(Random), Byte(Random), Byte(Random));
    } else {
      bool InScale = false;
      const float V = GetValue(r, FCurrentParam, b, InScale);
      Fill = FillColourOf(V, InScale);
    }
    Canvas.setBrush(Fill);
    // With the pen in the fill colour, neighbouring squares join without visible borders; only the
    // separated view gets black outlines.
    Canvas.setPen(FSeperatedReceivers && !FDrawInterpolatedGrid ? QColor(Qt::black) : Fill);
    Canvas.drawPolygon(ToQPolygon(P));
  }
  Canvas.restore();
}

// Projects the active elements at full size, counts their pixels to find a reduced resolution,
// fills a raster at that size from back to front, and stretches the image over the window.
void T_3DGrid::DrawInterpolatedMap(QPainter& Canvas) {
  if (NumberOfReceivers == 0 || ElementsInOrder.empty()) return;
  const int32_t b = BandInUse();
  std::vector<int32_t> Active;
  for (const int32_t e : ElementsInOrder)
    if (ElementIsActive(e)) Active.push_back(e);
  std::vector<std::vector<TPoint>> Full;
  for (const int32_t e : Active) Full.push_back(ProjectElement(e, 1));
  const float a = GridResolutionFactor(SetupParameters.GridScaling,
                                       CountElementPixels(Full, {Left, Top, Right, Bottom}), ToPrinter);
  InvScaleFactor = 1 / a;
  // With a = 0.5 and a drawing 800 pixels wide, the raster is 400 wide and InvScaleFactor is 2,
  // which brings the image back to 800. The mouse code later uses InvScaleFactor as its search
  // distance.
  const int32_t W = RoundDevice(a * Right), H = RoundDevice(a * Bottom);
  Raster.Reset(W, H);
  const auto ColourOfValue = [this](float V) {
    const QColor C = FillColourOf(V, true);
    // Red is in the lowest byte: red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023.
    return static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
  };
  for (const int32_t e : Active) {
    const std::vector<TPoint> Poly = ProjectElement(e, a);
    const bool Seen = std::any_of(Poly.begin(), Poly.end(), [&](const TPoint& p) {
      return p.X >= 0 && p.X <= W && p.Y >= 0 && p.Y <= H;
    });
    if (!Seen && !ToPrinter) continue;
    const TIntList& Off = MESHARRAYS.ElemToDeactiveReceivers(e, FCurrentParam, b);
    const TIntList& Ring = ReducedMESHTABLES.EToV[static_cast<std::size_t>(e)];
    switch (MESHARRAYS.ElemToSimplex(e, FCurrentParam, b)) {
      case TElemSimplex::PolygonInPlaneColor:
        // An element of one colour can be filled from its first node only if no receiver in it is
        // switched off. Otherwise it goes on to the polygon case, which can leave out the squares
        // of those receivers.
        if (Off.empty()) {
          bool InScale = false;
          const float V = GetValueAtNode(Ring.front(), FCurrentParam, b, InScale);
          Raster.PaintInPlaneColor(e, Poly, ColourOfValue(InScale ? V : 0));
          break;
        }
        [[fallthrough]];
      case TElemSimplex::Polygon: {
        std::vector<float> Values;
        for (const int32_t v : Ring) {
          bool InScale = false;
          Values.push_back(GetValueAtNode(v, FCurrentParam, b, InScale));
        }
        std::vector<std::vector<TPoint>> Holes;
        for (const int32_t r : Off) Holes.push_back(ProjectSquare(r, a));
        Raster.PaintInterpolated(e, Poly, Values, Holes, ColourOfValue);
        break;
      }
      case TElemSimplex::DontPaint:
        Raster.MarkDontPaint(e, Poly);
        break;
    }
  }
  QImage Image(std::max(W, 1), std::max(H, 1), QImage::Format_ARGB32);
  // Pixels that no element painted stay transparent, so room geometry drawn before the map remains
  // visible there.
  Image.fill(Qt::transparent);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (Raster.PaintedAt(x, y)) Image.setPixelColor(x, y, ColourOf(Raster.ColorAt(x, y)));
  Canvas.drawImage(QRect(0, 0, RoundDevice(W * InvScaleFactor), RoundDevice(H * InvScaleFactor)), Image);
  // Stretches the tables of elements and painted pixels to full size, so that the mouse code can
  // look up a screen pixel directly. Their size is stored with them because the next drawing may
  // have another one.
  Raster.Expand(Right, Bottom, a, PixelToElement, PixelToIsPainted);
  PixelTableWidth = Right;
  PixelTableHeight = Bottom;
}

void T_3DGrid::DrawReceiverGroupText(QPainter& Canvas) {
  if (NumberOfReceivers == 0 || FJobNumber <= 0 || !LocalGridSurfacesList) return;
  const std::string T = "Job " + std::to_string(FJobNumber) +
                        (FReceiverGroup == 0 ? std::string(" - all receivers")
                                             : " - group: " + LocalGridSurfacesList->GetGroupString(FReceiverGroup));
  const QFontMetrics M(Canvas.font());
  const QString S = QString::fromStdString(T);
  // Right-aligns the text two centimetres from the edge, less one digit. With a width of 800, 38
  // pixels per centimetre and a digit of 7, the text ends at 800 - 76 - 7 = 717, and one of 120
  // pixels starts at 597.
  const int x = RoundDevice(2 * MiddleOfDeviceBoxX) - 2 * OneCMInPixelsX - M.horizontalAdvance("8");
  const int y = RoundDevice(2 * MiddleOfDeviceBoxY) - M.boundingRect("8").height();
  Canvas.save();
  Canvas.setPen(Qt::red);
  Canvas.drawText(x - M.horizontalAdvance(S), y + M.ascent(), S);
  Canvas.restore();
}

void T_3DGrid::paintEvent(QPaintEvent* Event) {
  T_3DGridBaseClass::paintEvent(Event);
  QPainter P(this);
  // Painted here and not in Draw, so a mouse move needs only update() to refresh the marked
  // receiver and the read-out box.
  PaintCurrentReceiver(P);
  // A left drag in the scale zone shows the part of the scale it will zoom to.
  if (FirstZoomScalePt.x() != 999999 && !ScaleIsScrooling && SecondZoomScalePt != FirstZoomScalePt) {
    // In this mode a black pen inverts the pixels beneath it, so the outline takes its colour from
    // the map under it.
    P.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    P.setPen(Qt::black);
    P.setBrush(palette().color(QPalette::Button));
    P.drawRect(QRect(FirstZoomScalePt, SecondZoomScalePt).normalized());
  }
}

void T_3DGrid::PaintCurrentReceiver(QPainter& P) {
  if (NumberOfReceivers == 0 || !FDrawGrid) return;
  const bool Interpolated = FJobNumber > 0 && FDrawInterpolatedGrid && !FMouseIsDown;
  // The white mark belongs to the squares only; on the interpolated map the cursor stands for a
  // point, not for a receiver.
  if (!Interpolated && CurrentReceiver >= 0 && CurrentReceiver < NumberOfReceivers && !GetShowCoords()) {
    P.setBrush(Qt::white);
    P.setPen(Qt::white);
    P.drawPolygon(ToQPolygon(ProjectSquare(CurrentReceiver, 1)));
  }
  const int H = RoundDevice(2 * MiddleOfDeviceBoxY);
  if (ReadOutBoxText.empty() || H <= 150) return;
  const QFontMetrics M(P.font());
  const QString S = QString::fromStdString(ReadOutBoxText);
  const int w = M.horizontalAdvance(S + "XXXX"), t = M.height(), c = OneCMInPixelsX;
  // For a height of 600 and a text height of 20 the box reaches from 568 to 592 and the text
  // starts at 570. Windows of 150 pixels or less get no box.
  const QRect Box(QPoint(RoundDevice(0.5 * c), H - RoundDevice(1.6 * t)),
                  QPoint(RoundDevice(0.5 * c) + w, H - RoundDevice(0.4 * t)));
  P.setPen(Qt::black);
  P.setBrush(palette().color(QPalette::Button));
  P.drawRect(Box);
  P.drawText(RoundDevice((c + w) * 0.5) - M.horizontalAdvance(S) / 2, H - RoundDevice(1.5 * t) + M.ascent(), S);
}

// ---- mouse ----

bool T_3DGrid::InScaleZone(int X) const { return X > width() - 2.0 * logicalDpiY() / 2.54; }

void T_3DGrid::MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
  FMouseIsDown = true;
  // Only a left press leaves a point that a release can match. The others store a position far
  // outside the window, so they do not count as a click on a surface.
  FPressPoint = Button == Qt::LeftButton ? QPoint(X, Y) : QPoint(-1000, -1000);
  // The scale zone is a strip of two centimetres at the right edge, about 76 pixels at 96 dpi. A
  // press there starts a zoom with the left button or a scroll with the right one, and is kept
  // from the base class so that it does not also move the view.
  if (InScaleZone(X)) {
    FirstZoomScalePt = SecondZoomScalePt = QPoint(X, Y);
    ScaleIsScrooling = Button == Qt::RightButton;
    return;
  }
  T_3DGridBaseClass::MouseDown(Button, Shift, X, Y);
}

void T_3DGrid::wheelEvent(QWheelEvent* Event) {
  // Further wheel steps do not restart a running timer, so the interpolated map returns about 50
  // ms after the first step, or later if a drawing is in progress. FMouseIsDown must be set before
  // the base class handles the event, as that may already draw.
  const bool Quick = FJobNumber > 0 && FDrawInterpolatedGrid && !Timer->isActive();
  if (Quick) FMouseIsDown = true;
  T_3DGridBaseClass::wheelEvent(Event);
  if (Quick) Timer->start();
}

// Ends whatever the press began: a click on a surface if the mouse moved no more than 3 pixels, or
// a change of the scale. An x of 999999 in FirstZoomScalePt means that no scale drag is going on,
// and it is put back at the end.
void T_3DGrid::mouseReleaseEvent(QMouseEvent* Event) {
  const int X = Event->position().toPoint().x(), Y = Event->position().toPoint().y();
  FMouseIsDown = false;
  if (OnSurfaceClicked && Event->button() == Qt::LeftButton && FirstZoomScalePt.x() == 999999 &&
      (QPoint(X, Y) - FPressPoint).manhattanLength() <= 3) {
    const int32_t Surface = SurfaceAt(X, Y);
    if (Surface >= 0) OnSurfaceClicked(Surface);
  }
  if (InScaleZone(X)) ZoomedScale = true;
  if (FirstZoomScalePt.x() != 999999) {
    const float y1 = static_cast<float>(FirstZoomScalePt.y()), y2 = static_cast<float>(Y);
    const float H = static_cast<float>(std::max(1, height()));
    const float R = MaxValues - MinValues;
    bool Changed = true;
    // A downward drag zooms to the part it covers. With a scale from 40 to 80 and a height of 400,
    // dragging from 100 to 200 gives a maximum of 80 - 10 = 70 and then a minimum of 70 - 10 = 60.
    // A left drag that does not go down restores the full scale.
    if (!ScaleIsScrooling && y1 < y2) {
      MaxValues = MaxValues - y1 * R / H;
      MinValues = MaxValues - (y2 - y1) * R / H;
    } else if (!ScaleIsScrooling) {
      ScaleData();
      ZoomedScale = false;
      Changed = false;
    } else {
      // Scrolling moves both ends equally: on the same scale, a right drag from 200 up to 100
      // gives s = 10 and a range from 30 to 70.
      const float s = (y1 - y2) / H * R;
      MaxValues -= s;
      MinValues -= s;
    }
    if (Changed) {
      // A scale that starts at zero may not go below it. The maximum is then kept at 0.1 or more,
      // so that the range does not become empty: -10 to -2 becomes 0 to 0.1.
      if (IsYOrigin && MinValues < 0) {
        MinValues = 0;
        if (MaxValues < 0.1F) MaxValues = 0.1F;
      }
      NiceAxisRange(MinValues, MaxValues, StepValues,
                    static_cast<int>(std::max<std::size_t>(1, LocalGridColorScaleEx.Colors.size())));
    }
    FirstZoomScalePt.setX(999999);
  }
  Repaint();
}

void T_3DGrid::MouseMove(TShiftState Shift, int X, int Y) {
  setCursor(InScaleZone(X) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (FirstZoomScalePt.x() != 999999) {
    SecondZoomScalePt = QPoint(X, Y);
    if (!ScaleIsScrooling) update();
    return;
  }
  // The comparison is exact, so a left or right button together with another key is no drag,
  // except for Alt with the left button.
  const bool Drag = Shift == ssLeft || Shift == ssRight || ((Shift & ssAlt) && (Shift & ssLeft));
  if (!GetShowCoords() && !Drag && NumberOfReceivers > 0) {
    // The same choice as in Draw, so that the search runs on the kind of map that is on the
    // screen.
    if (FJobNumber > 0 && FDrawInterpolatedGrid && !FMouseIsDown)
      MouseMoveInInterpolatedMap(X, Y);
    else
      MouseMoveInReceiversMap(X, Y);
    StartDrag(X, Y, Shift);
    update();
    return;
  }
  T_3DGridBaseClass::MouseMove(Shift, X, Y);
}

int32_t T_3DGrid::SurfaceAt(int X, int Y) const {
  if (GridReceiverPointList == nullptr || !FDrawGrid) return -1;
  int32_t Found = -1;
  // Later squares are painted over earlier ones: the last one containing the point is seen.
  for (const int32_t r : ReceiversInOrder)
    if (ReceiverIsActive(r) && PointInPolygon(ProjectSquare(r, 1), {X, Y}))
      Found = GridReceiverPointList->GetSurfNumber(r);
  return Found;
}

// Finds the topmost square under the cursor, or the receiver with the nearest centre if the cursor
// is on none. Once a square contains the point, distances no longer count, but a later square may
// still replace it.
void T_3DGrid::MouseMoveInReceiversMap(int X, int Y) {
  int32_t Candidate = -1;
  bool Contained = false;
  int64_t Best = std::numeric_limits<int64_t>::max();
  for (const int32_t r : ReceiversInOrder) {
    if (!ReceiverIsActive(r)) continue;
    if (PointInPolygon(ProjectSquare(r, 1), {X, Y})) {
      Candidate = r;
      Contained = true;
    } else if (!Contained) {
      const TDevicePoint D = WorldToDevicePoint(GridReceiverPointList->GetPoint(r));
      // Squared distances are enough for comparing: from 100, 100 the centre 103, 104 gives 9 + 16
      // = 25 and wins over 106, 108 with 100. They are computed in 64 bits because points far
      // outside the window could overflow 32.
      const int64_t d = (int64_t{D.X} - X) * (D.X - X) + (int64_t{D.Y} - Y) * (D.Y - Y);
      if (d < Best) {
        Best = d;
        Candidate = r;
      }
    }
  }
  if (Candidate < 0) {
    CurrentReceiver = -1;
    ReadOutBoxText = NoReceiverReason;
    return;
  }
  CurrentReceiver = Candidate;
  OldCurrentReceiver = CurrentReceiver;
  bool InScale = false;
  const int32_t b = BandInUse();
  float V = GetValue(CurrentReceiver, FCurrentParam, b, InScale);
  if (!InScale) V = NoValue;
  ReadOutBoxText = ReceiverReadOutText(
      CurrentReceiver, InUserUnits(Plus(GridReceiverPointList->GetPoint(CurrentReceiver), SingleRoomCorner())),
      FJobNumber > 0, ParamString, V, NDecimals, UnitString, FrequencyString());
}

void T_3DGrid::MouseMoveInInterpolatedMap(int X, int Y) {
  // The tables fit only the size they were drawn for. After a resize, or after drawing on another
  // device, a lookup would hit the wrong pixel or run past the end, so the read-out waits for the
  // next drawing.
  if (PixelTableWidth != width() || PixelTableHeight != height() || X < 0 || Y < 0 || X >= PixelTableWidth ||
      Y >= PixelTableHeight)
    return;
  const std::size_t Pixel = static_cast<std::size_t>(Y) * static_cast<std::size_t>(PixelTableWidth) +
                            static_cast<std::size_t>(X);
  const int32_t E = PixelToElement[Pixel];
  const auto RoomPoints = [&](int32_t e) {
    std::vector<TSPt3D> A;
    for (const int32_t v : ReducedMESHTABLES.EToV[static_cast<std::size_t>(e)])
      A.push_back(ReducedMESHTABLES.pv[static_cast<std::size_t>(v)]);
    return A;
  };
  const auto MapBack = [&](int32_t e, TSPt3D& R) {
    const std::vector<TPoint> Poly = ProjectElement(e, 1);
    return Poly.size() == 3 ? ScreenToTrianglePoint({X, Y}, Poly, RoomPoints(e), R)
                            : ScreenToPolygonPoint({X, Y}, Poly, RoomPoints(e), R);
  };
  TSPt3D Found;
  // In a reduced raster one cell covers several screen pixels, so near an edge the element in the
  // table may not contain the exact cursor position. This is tested at full size before the point
  // is mapped back into the room.
  bool found = E != -1 && PointInPolygon(ProjectElement(E, 1), {X, Y}) && MapBack(E, Found);
  if (E != -1 && !found) {
    // Looks for a neighbour within one raster cell, for instance 2 pixels around the cursor at
    // half resolution.
    const int32_t r = RoundDevice(InvScaleFactor);
    std::vector<int32_t> Near;
    for (int32_t y = std::max(0, Y - r); y <= std::min(PixelTableHeight - 1, Y + r); ++y)
      for (int32_t x = std::max(0, X - r); x <= std::min(PixelTableWidth - 1, X + r); ++x) {
        const int32_t e = PixelToElement[static_cast<std::size_t>(y) * static_cast<std::size_t>(PixelTableWidth) +
                                         static_cast<std::size_t>(x)];
        if (e != -1 && e != E && std::find(Near.begin(), Near.end(), e) == Near.end()) Near.push_back(e);
      }
    // Trying the candidates in order of their number makes the result independent of the direction
    // in which the pixels were scanned.
    std::sort(Near.begin(), Near.end());
    for (const int32_t e : Near)
      if (MapBack(e, Found)) {
        found = true;
        break;
      }
  }
  isCursorOnTopOfInterpolatedPoint = false;
  if (!found) {
    ReadOutBoxText.clear();
    return;
  }
  const TSPt3D Position = Plus(Found, SingleRoomCorner());
  float Value = NoValue;
  // On a pixel that was not painted the position is still shown, but without a value. The value is
  // taken from E, the element in the table, even if the position came from a neighbour.
  if (PixelToIsPainted[Pixel]) {
    const int32_t b = BandInUse();
    const TIntList& Ring = ReducedMESHTABLES.EToV[static_cast<std::size_t>(E)];
    bool InScale = false;
    if (MESHARRAYS.ElemToSimplex(E, FCurrentParam, b) == TElemSimplex::PolygonInPlaneColor) {
      Value = GetValueAtNode(Ring.front(), FCurrentParam, b, InScale);
    } else {
      std::vector<float> Values;
      for (const int32_t v : Ring) Values.push_back(GetValueAtNode(v, FCurrentParam, b, InScale));
      Value = InterpolateAtPixel({X, Y}, ProjectElement(E, 1), Values);
    }
  }
  isCursorOnTopOfInterpolatedPoint = true;
  CursorOnTopOfInterpolatedPointPt3D = Position;
  ReadOutBoxText = CursorReadOutText(InUserUnits(Position), ParamString, Value, NDecimals, UnitString,
                                     FrequencyString());
}

// ---- export and new points ----

bool T_3DGrid::WriteASCIIFileForAllGridReceiverReceivers(const std::string& ASCIIFileName) {
  if (!GridReceiverPointList || !LocalGridSurfacesList || !ViewParameterSet) return false;
  // The description is looked up only for job numbers from 1 to 1000; other numbers are exported
  // without one.
  const std::string Descr = JobList && FJobNumber >= 1 && FJobNumber <= 1000 ? JobList->GetJobDescr(FJobNumber) : "";
  const std::vector<std::string> Lines = AllGridReceiversExportLines(
      *GridReceiverPointList, *LocalGridSurfacesList, FReceiverGroup, ParserResultsArr, *ViewParameterSet,
      FJobNumber, Descr, SingleRoomCorner(), static_cast<char>(SetupParameters.ASCIIseperator));
  std::string Error;
  if (!SaveExportLines(ASCIIFileName, Lines, GetTextEncoding(), Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  AskToShowFileInEditor(ASCIIFileName, ASCIIFileName + " has been created.", TMsgDlgType::mtInformation, 0, 0, 0,
                        true);
  return true;
}

// Finds the position for a new receiver or source and tells the user when there is none. On the
// interpolated map it is the point last read under the cursor, which is not checked for repeated
// use; on the squares it is the centre of the current receiver, which may be used once.
bool T_3DGrid::PointForNewItem(const std::string& Kind, const std::string& NoGrid,
                               const std::string& AlreadyAdded, TSPt3D& Position, std::string& Descr,
                               bool& Interpolated) const {
  if (NumberOfReceivers == 0) {
    SignalBeep(NoGrid);
    return false;
  }
  Interpolated = FJobNumber > 0 && FDrawInterpolatedGrid;
  if (Interpolated) {
    if (!isCursorOnTopOfInterpolatedPoint) {
      SignalBeep("Selected position outside of the map!");
      return false;
    }
    Position = CursorOnTopOfInterpolatedPointPt3D;
    Descr = Kind + " defined from Interpolated grid";
    return true;
  }
  if (CurrentReceiver < 0) {
    SignalBeep(NoGrid);
    return false;
  }
  // Receivers and sources share these flags, so a point saved as one cannot be saved again as the
  // other. The caller sets the flag only after adding, so answering no leaves the point free.
  if (ClickedReceivers[static_cast<std::size_t>(CurrentReceiver)]) {
    ShowMessageDlg(AlreadyAdded, TMsgDlgType::mtError, mbOK);
    return false;
  }
  Position = Plus(GridReceiverPointList->GetPoint(CurrentReceiver), SingleRoomCorner());
  Descr = Kind + " defined from grid receiver: <" + std::to_string(CurrentReceiver + 1) + ">";
  return true;
}

namespace {
bool AskToSaveNew(const std::string& What, int32_t Number, const TSPt3D& Position) {
  const TSPt3D U = InUserUnits(Position);
  return ShowMessageDlg("Save new " + What + " " + std::to_string(Number) + " at " + PointToStr(2, U.x, U.y, U.z) + "?",
                        TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}
}  // namespace

void T_3DGrid::AddReceiverToReceiverList() {
  TSPt3D Position;
  std::string Descr;
  bool Interpolated = false;
  if (!PointForNewItem("Receiver", "No receiver in Grid!", "This point has already been added as a receiver or source!",
                       Position, Descr, Interpolated) ||
      !ReceiverList)
    return;
  int32_t Number = 0;
  ReceiverList->GetUserNumberToAdd(Number);
  if (!AskToSaveNew("receiver", Number, Position)) return;
  // Adding a receiver makes the multi-point results of every job stale: ask first, as every
  // window that changes the receiver list does.
  if (JobList && !JobList->ConfirmOverWriteReceiver(Number, false)) return;
  auto Receiver = std::make_unique<TReceiverPositionObj>();
  Receiver->Number = Number;
  Receiver->Description = Descr;
  Receiver->AbsPosition = TPt3D(Position.x, Position.y, Position.z);
  // The list takes ownership here, so Receiver must not be used afterwards. If saving fails, the
  // new receiver stays in the list in memory and the windows are still told.
  ReceiverList->AddNumberedItem(Descr, std::move(Receiver));
  if (!ReceiverList->Save())
    ShowMessageDlg("The receiver list could not be saved.", TMsgDlgType::mtError, mbOK);
  if (!Interpolated) ClickedReceivers[static_cast<std::size_t>(CurrentReceiver)] = true;
  if (OnSourcesChanged) OnSourcesChanged();
}

// The common way to add a point or array source. The source is completed before the question is
// asked, and if the answer is no it is released on return without having touched the list.
template <class TSource>
void T_3DGrid::AddSourceOfKind(const std::string& Kind, const std::string& AlreadyAdded,
                               const std::string& What) {
  TSPt3D Position;
  std::string Descr;
  bool Interpolated = false;
  if (!PointForNewItem(Kind, "No receivers in Grid!", AlreadyAdded, Position, Descr, Interpolated) ||
      !SourceList)
    return;
  int32_t Number = 0;
  SourceList->GetUserNumberToAdd(Number);
  auto Source = std::make_unique<TSource>();
  Source->Number = Number;
  Source->Description = Descr;
  Source->AbsPosition = TPt3D(Position.x, Position.y, Position.z);
  // Only an array source has transducers, so the call is compiled for that type alone; other
  // source types need no such method.
  if constexpr (std::is_same_v<TSource, TArraySourceObj>) Source->InitRelativeArrayTransducerCoords();
  if (!AskToSaveNew(What, Number, Position)) return;
  SourceList->AddNumberedItem(Descr, std::move(Source));
  if (!SourceList->Save()) ShowMessageDlg("The source list could not be saved.", TMsgDlgType::mtError, mbOK);
  if (!Interpolated) ClickedReceivers[static_cast<std::size_t>(CurrentReceiver)] = true;
  // The windows are told once the source is in the list.
  if (OnSourcesChanged) OnSourcesChanged();
}

void T_3DGrid::AddPointSourceToSourceList() {
  AddSourceOfKind<TPointSourceObj>("Source", "This point has already been added as a source or receiver!",
                                   "point source");
}

void T_3DGrid::AddArraySourceToSourceList() {
  AddSourceOfKind<TArraySourceObj>("Array Source", "This point has already been added as a source or receiver",
                                   "array source");
}

}  // namespace telvo
