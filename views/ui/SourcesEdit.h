#pragma once
// T_3DSourcesEdit: the 3-D view in which sources and receivers are created, picked and placed.
// It draws the room with the job's sources and receivers, the item an editor is editing in the
// edit colours (its stored copy left out), a positioning grid through that item on which
// Ctrl + left click snaps it to an intersection and Ctrl + Shift + left click places it anywhere,
// the tabulation editor's points, a distance ruler between two items (R held + left clicks),
// pop-up menus to create a new item or to edit, copy or delete the one under the mouse, and a
// double click that opens an item's editor. What it asks of the editors and of the source and
// receiver list window it sends as signals, delivered before the handler returns.
//
// The grid geometry is in the engine (views/SourceEditGrid.h).

#include <QPoint>

#include <array>
#include <cstdint>
#include <string>

#include "views/SourceEditGrid.h"
#include "views/ui/ClickableSouRec.h"

class QMenu;

namespace telvo {

class T_3DSourcesEdit : public T_3dClickableSouRec {
  Q_OBJECT

 public:
  explicit T_3DSourcesEdit(QWidget* Parent = nullptr);
  ~T_3DSourcesEdit() override;

  // The item an editor edits; each redraws at once.
  void EditPointSource(const TPointSourceDrawInfo& Info);
  void EditArraySource(const TArraySourceDrawInfo& Info);
  void EditLineSource(const TLineSourceDrawInfo& Info);
  void EditSurfaceSource(const TSurfaceSourceDrawInfo& Info);
  void EditMultiSurfaceSource(const TMultiSurfaceSourceDrawInfo& Info);
  void EditReceiver(const TReceiverDrawInfo& Info);
  void EditTabulatePoints(const TTabulatePointsDrawInfo& Info);
  void EditSourceReceiverDone();

  // The modelling read-out only while a surface or multi-surface source is edited.
  void SetShowCoords(bool Value) override;
  void Draw(QPainter& Canvas) override;
  // A double click at the last double-click position.
  virtual void MouseDblClick();

  uint16_t XYZ_IsNOTDominating = 2;
  TPt3D GridAlignPoint;
  TPointSourceDrawInfo PointSourceEditDrawInfo;
  TArraySourceDrawInfo ArraySourceEditDrawInfo;
  TLineSourceDrawInfo LineSourceEditDrawInfo;
  TSurfaceSourceDrawInfo SurfaceSourceEditDrawInfo;
  TMultiSurfaceSourceDrawInfo MultiSurfaceSourceEditDrawInfo;
  TReceiverDrawInfo ReceiverEditDrawInfo;
  TTabulatePointsDrawInfo TabulatePointsEditDrawInfo;
  TSourceReceiverTypes EditSourceReceiverType = TSourceReceiverTypes::None;
  // The grid of the last drawing and its outer rectangle on the screen.
  TPositioningGrid Grid;
  TOuterSquare OuterSquare;
  int32_t PointNoPlus1AndSouREc = 0;
  TSPt3D FirstPt3DOfRuler;
  TDevicePoint FirstTPointOfRuler{-1, -1}, LastSecondTPointOfRuler{-1, -1};
  int FirstPointNoOfRuler = -1;
  TSourceReceiverTypes FirstPtOfRulerSouRecType = TSourceReceiverTypes::None;
  std::string longestDistString;
  int32_t LengthOfLargestDistString = 0;
  std::string RulerLine;  // the ruler text shown, empty when none
  bool MouseEditing = true;
  QMenu* popUpMenu = nullptr;
  QMenu* popUpMenuDEC = nullptr;
  // Tests: menus are not shown, only recorded.
  bool ShowMenus = true;
  QMenu* LastMenuShown = nullptr;

 signals:
  // The edited item moved on the grid: Axis is the coordinate normal to the grid; the position
  // is user coordinates in metres.
  void PickedPosition(int Axis, float X, float Y, float Z);
  // To the source and receiver list window.
  void EditSourceReceiver(int IsReceiver, int ItemNo);
  void NewSourceReceiver(int Kind);
  void SourceReceiverAction(int Action, int Code);
  void SelectSourceReceiverRow(int Code);

 protected:
  void MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

  // The nearest item and whether the mouse is on it.
  bool ItemUnderMouse(int X, int Y, TSourceReceiverTypes& Kind, int& ItemNo, TDevicePoint& Point, TSPt3D& Pos,
                      bool& On);
  void DrawEditedItem(QPainter& Canvas);
  void PopUp(QMenu* Menu);

 private:
  void DrawPositioningGrid(QPainter& Canvas);
  void DrawTabulationPoints(QPainter& Canvas);
  void HelpTexts(QPainter& Canvas, const std::array<const char*, 5>& Lines);
  void SelectItemInList(int ItemNo, TSourceReceiverTypes Kind);
  void StartEditing(TSourceReceiverTypes Kind, const TPt3D* Align, int32_t SourceNo, int32_t ReceiverNo);
  void RedrawNow();

  QPoint FDblClickPos;
  bool FRulerDrawn = false;
};

}  // namespace telvo
