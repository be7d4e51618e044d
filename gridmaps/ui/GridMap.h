#pragma once
// T_3DGrid: the colour map of one job's grid response on the 3-D view of the room, and the
// preview of a grid definition. Every grid receiver is a small square in its surface's plane
// filled with the colour of the current parameter and band (the receivers map), or the mesh
// fitted to the grid surfaces is painted with colours interpolated between the receivers (the
// interpolated map). Moving the mouse reads the value under the cursor into a box at the lower
// left; dragging in the two centimetres at the right zooms (left button) or shifts (right
// button) the colour scale. The map steps through receiver groups, writes all receivers as text
// and turns a grid point into a new receiver, point source or array source of the room.
//
// The pixel work and the values are in the engine (gridmaps/InterpolatedMap.h,
// gridmaps/GridMeshValues.h, gridmaps/GridJobResults.h); this widget projects and paints.

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gridmaps/GridMeshValues.h"
#include "gridmaps/GridReceiverPoints.h"
#include "gridmaps/InterpolatedMap.h"
#include "gridmaps/MeshTables.h"
#include "gridmaps/ui/GridMapWidget.h"

class QTimer;

namespace telvo {

class TGridSurfacesList;

class T_3DGrid : public T_3DGridBaseClass {
  Q_OBJECT

 public:
  explicit T_3DGrid(QWidget* Parent = nullptr);
  ~T_3DGrid() override;

  void Initiallize();

  // The preview of a grid definition (no results: random colours). The map keeps the list.
  void InitGrid(int32_t _ReceiverGroup, const TGridSurfacesList* ASurfaceList,
                const TGridReceiverPointList* AGridReceiverPointList,
                const TParserResultsArr& _ParserResultsArr,
                const std::vector<float>& _BroadBandMinValues,
                const std::vector<float>& _BroadBandMaxValues);
  // A job's grid with its fitted mesh (ReducedMESHTABLES, TABLESForDeacRecPP,
  // isInterpolationGridOK and offendingSurfaceUserNo filled by the owner first).
  void InitGridAndMeshGrid(int32_t _ReceiverGroup, const TGridSurfacesList* ASurfaceList,
                           const TGridReceiverPointList* AGridReceiverPointList,
                           const TParserResultsArr& _ParserResultsArr,
                           const std::vector<float>& _BroadBandMinValues,
                           const std::vector<float>& _BroadBandMaxValues);
  void KillGrid();
  void FreeGrid(bool FreeMesh);
  void FreeGridKeepMESHdata();

  bool ReceiverIsActive(int32_t ReceiverNo) const override;
  bool ElementIsActive(int32_t ElementNo) const;
  void IncReceiverGroup();
  void DecReceiverGroup();
  int32_t ReceiverGroup() const { return FReceiverGroup; }
  void SetSeperatedReceivers(bool Value);
  bool SeperatedReceivers() const { return FSeperatedReceivers; }
  void SetDrawGrid(bool Value);
  bool DrawGrid() const { return FDrawGrid; }
  // Switches between the interpolated and the receivers map; asking for the interpolated map
  // without a fitted mesh shows the internal-error message.
  void SetDrawInterpolatedGrid(bool Value);
  bool DrawInterpolatedGrid() const { return FDrawInterpolatedGrid; }
  // A job's map starts interpolated (the mesh is checked when the grid is given).
  void StartInterpolatedDrawing() { FDrawInterpolatedGrid = true; }
  float GetValueAtNode(int32_t VertexNo, int32_t Param, int32_t ABand, bool& InScale) const;

  void Draw(QPainter& Canvas) override;
  void ViewChanged() override;

  // The read-outs of the mouse position: the receiver under the cursor, or the room position
  // and interpolated value under it. Both write ReadOutBoxText.
  void MouseMoveInReceiversMap(int X, int Y);
  void MouseMoveInInterpolatedMap(int X, int Y);

  // The text export of all receivers of the shown group; False (reported) when it could not be
  // written.
  bool WriteASCIIFileForAllGridReceiverReceivers(const std::string& ASCIIFileName);
  // A new receiver, point source or array source at the point under the cursor.
  void AddReceiverToReceiverList();
  void AddPointSourceToSourceList();
  void AddArraySourceToSourceList();

  // The grid surface (internal wall number) whose active receiver square is drawn topmost at the
  // point, -1 when none.
  int32_t SurfaceAt(int X, int Y) const;
  const TGridReceiverPointList* ReceiverPoints() const { return GridReceiverPointList; }
  // Told the surface of a receiver the user clicked (pressed and released on the spot).
  std::function<void(int32_t Surface)> OnSurfaceClicked;

  // The receiver under the cursor (highlighted), -1 when none.
  int32_t CurrentReceiver = -1;
  int32_t OldCurrentReceiver = -1;
  // The text of the read-out box, empty when none is shown.
  std::string ReadOutBoxText;
  // Why no receiver is highlighted (the shown group has no active receiver), else empty.
  std::string NoReceiverReason;
  bool isCursorOnTopOfInterpolatedPoint = false;
  TSPt3D CursorOnTopOfInterpolatedPointPt3D;  // room position (stored + lower room-box corner)

  TReducedMESHTABLES ReducedMESHTABLES;
  TTablesForDeactivatedReceiversPostProcess TABLESForDeacRecPP;
  TMESHARRAYS MESHARRAYS;
  TNodalValues ParserResultsAtNodesArr;
  int32_t offendingSurfaceUserNo = -1;
  bool isInterpolationGridOK = false;
  float InvScaleFactor = 1;
  // Full-resolution tables of the last interpolated drawing, [y * width + x].
  std::vector<int32_t> PixelToElement;
  std::vector<uint8_t> PixelToIsPainted;
  int32_t PixelTableWidth = 0, PixelTableHeight = 0;
  // Whom the internal-error text of a failed mesh asks to send the data to.
  std::string SupportAddress = "the Telvo developers";
  // Called after a receiver or source was added (the windows that show them redraw).
  std::function<void()> OnSourcesChanged;
  bool MouseIsDown() const { return FMouseIsDown; }
  void SetMouseIsDown(bool Value) { FMouseIsDown = Value; }
  QTimer* Timer = nullptr;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  // Zooming with the wheel draws the quick receivers map until the wheel rests for 50 ms.
  void wheelEvent(QWheelEvent* Event) override;
  void MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;

 private:
  // What both ways of giving the map a grid share; False when the grid has no receiver.
  bool TakeGrid(int32_t _ReceiverGroup, const TGridSurfacesList* ASurfaceList,
                const TGridReceiverPointList* AGridReceiverPointList, const TParserResultsArr& _ParserResultsArr,
                const std::vector<float>& _BroadBandMinValues, const std::vector<float>& _BroadBandMaxValues);
  // The position and description of a new receiver or source at the cursor; False (signalled)
  // when there is none or the grid receiver was turned into one before.
  bool PointForNewItem(const std::string& Kind, const std::string& NoGrid, const std::string& AlreadyAdded,
                       TSPt3D& Position, std::string& Descr, bool& Interpolated) const;
  // A new source of the kind at the cursor, after the user agreed; What names it in the question.
  template <class TSource>
  void AddSourceOfKind(const std::string& Kind, const std::string& AlreadyAdded, const std::string& What);
  void CalcReceiverSquares();
  void TransformReceiverSquares();
  void TransformElementVertices();
  void PrepareInterpolatedMap();
  void DrawReceiversMap(QPainter& Canvas);
  void DrawInterpolatedMap(QPainter& Canvas);
  void DrawReceiverGroupText(QPainter& Canvas);
  // The current receiver's highlight and the read-out box over the drawn map.
  void PaintCurrentReceiver(QPainter& P);
  QColor FillColourOf(float Value, bool InScale) const;
  std::vector<TPoint> ProjectSquare(int32_t r, double Factor) const;
  std::vector<TPoint> ProjectElement(int32_t e, double Factor) const;
  void ChooseFirstActiveReceiver();
  bool InScaleZone(int X) const;
  int32_t BandInUse() const;

  int32_t FReceiverGroup = 0;
  const TGridSurfacesList* LocalGridSurfacesList = nullptr;
  const TGridReceiverPointList* GridReceiverPointList = nullptr;
  std::vector<bool> ClickedReceivers;
  TReceiversCornersArray RecSquareArray;
  std::vector<int32_t> ReceiversInOrder;
  std::vector<int32_t> ElementsInOrder;
  TInterpolatedRaster Raster;
  bool FSeperatedReceivers = false;
  bool FDrawGrid = false;
  bool FDrawInterpolatedGrid = false;
  bool FMouseIsDown = false;
  bool PaintingInProgress = false;
  QPoint FirstZoomScalePt{999999, 0}, SecondZoomScalePt;
  QPoint FPressPoint{-1000, -1000};
  bool ScaleIsScrooling = false;
};

}  // namespace telvo
