#pragma once
// T_3D: the widget on which every drawn 3-D view of the room is built. It paints the room as a
// wire drawing (every surface its closed outline, in a fixed order) into a back-buffer image and
// copies that to the screen; the corner read-out, the ruler and the captured corners are drawn
// over a copy of that image, so mouse moves never redraw the room. Marks that the design draws
// twice to remove (surface corner marks, the anchor circle) use the not-XOR composition mode of
// the image.
//
// The view model (projection, operations, picking) is T_3DView (views/View3D.h). Descendants
// draw their own items before or after calling the inherited Draw.

#include <QImage>
#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "views/View3D.h"

class QAction;
class QPainter;
class QPrinter;

namespace telvo {

class TReportPrinter;

// The drawing colour of a colour value of the colour set (r + 256 g + 65536 b).
QColor ColourOf(TColor Colour);
// The keys and buttons of a mouse event as the views' shift state.
TShiftState ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B);

// One command of a 3-D window's view menu that moves or turns the view.
struct TViewMenuItem {
  const char* Name;
  const char* Caption;
  QKeySequence Key;
  TViewOperation Operation;
};

// The moves and turns every 3-D window's view menu opens with: Left, Right, Up, Down and the four
// rotations, on Alt and Ctrl with the arrow keys.
std::span<const TViewMenuItem> ViewMoveMenuItems();

class T_3D : public QWidget, public T_3DView {
  Q_OBJECT

 public:
  explicit T_3D(QWidget* Parent = nullptr);
  ~T_3D() override;

  // Draws the whole view with the current device mapping.
  virtual void Draw(QPainter& Canvas);
  // Redraws the room at the next paint.
  void Repaint();

  // Switches; each stores and repaints.
  void SetXYZ(bool Value);
  bool XYZ() const { return FXYZ; }
  void SetShowCoords(bool Value) override;
  void SetUseLayersAndRepaint(bool Value);
  void ShowInteriorExteriorModeAndRepaint(bool Interior, bool Exterior);
  void SetHighLightUniqueEdges(bool Value);
  bool HighLightUniqueEdges() const { return FHighlightUniqueEdges; }
  void SetClusterBorder(bool Value);
  void SetDebugEdges(bool Value);
  void SetDrawGeometryFirst(bool Value);
  // Lines of black surfaces get lighter with depth.
  bool DepthCue = true;

  // Moves the mouse cursor onto the screen position of a stored-coordinate point.
  void SetCursorPosition(const TSPt3D& P);
  // One view operation at the mouse's position, then a repaint.
  void ChangeViewHere(TViewOperation Operation);

  // Highlights.
  void HighLightedSurface1(int32_t NewSurfaceNumber);
  void HighLightedSurface2(int32_t NewSurfaceNumber);
  void HighLightASurfacePoints1(int32_t Index);
  void HighLightASurfacePoints2(int32_t Index);
  void ChangeBluePoint(int32_t SurfaceNo, int32_t PointNoInSurface);

  // Outputs: the printer (a dialog first), a picture through the graphics export of the
  // program set-up, the room's preview snapshot (JPEG, SnapShotWidth x SnapShotHeight).
  virtual void GPrint();
  // Draws the view on a whole page of the report (no dialog); what GPrint does after the dialog.
  void PrintOn(TReportPrinter& Report);
  // The same on a report of its own on Printer.
  void PrintOn(QPrinter& Printer);
  virtual void MetaFileIt();
  QImage SnapShotImage();
  void CreateSnapShot();
  // The view drawn into an image of its own size (what the screen shows, overlays included).
  QImage Picture();
  // The view drawn anew on white into an image of Size, which the room fills in the proportions
  // of Size rather than the window's (a page of a report).
  QImage PictureOfSize(const QSize& Size);

  // Called with the internal surface number when the user picks a surface (Alt-click).
  std::function<void(int32_t Surface)> OnHighlightSurface;
  // The caption of the owner window, the title of exported pictures.
  std::function<std::string()> OwnerCaption;

  // Read-out state, shown over the room.
  std::string ReadOutText;
  std::vector<std::pair<int, std::string>> ReadOutPieces;  // x, text

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;

  virtual void MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);

  // The R key, down or not, as its presses and releases say. The rulers read it at every mouse
  // event, so that a key repeat that comes as a release and a press in between goes unnoticed.
  bool FRKeyDown = false;

  // Parts of the drawing, for descendants.
  void DrawSurfaceOutline(QPainter& Canvas, int32_t Surface, QPoint& Centre, bool MarkCorners,
                          Qt::PenStyle PenStyle, const QColor& Colour);
  void DrawOverlay(QPainter& Canvas);
  void DrawHighlights(QPainter& Canvas);
  // The last full drawing, for drawing onto it until the next one (then update()); nullptr
  // while a full drawing is due.
  QImage* BackBuffer();

 private:
  void ProjectCorners();
  void DrawAxes(QPainter& Canvas);
  void DrawSurfaces(QPainter& Canvas);
  void DrawScaleRulers(QPainter& Canvas);
  void DrawHelpLines(QPainter& Canvas);
  void DrawCornerMark(QPainter& Canvas, int32_t Corner, int Radius);
  void DrawAnchor(QPainter& Canvas);
  void DrawRuler(QPainter& Canvas);
  // With the read-out on, the ruler mode follows the R key: it starts when the key is down and
  // ends (the view repainted) when it is up.
  void FollowRulerKey();
  void Render(QImage& Image);
  void MarkCorner(int32_t Corner);

  QImage BitMapFullScreen;  // the last full drawing
  bool FDirty = true;
  std::vector<QPoint> FDevice;  // device points of the corners for the drawing in progress
  std::vector<int32_t> FLabels;  // corner-list labels of the captured corners (LBM)
};

// The view-list commands of a 3-D window's menu on View (the view is asked for at each command):
// insert the current view first in the list, add it, delete it, reset the list. Delete and reset
// redraw; AfterReset runs after a reset (a caption that names the view, for example).
void ConnectViewListActions(QObject* Context, std::function<T_3D*()> View, QAction* InsertFirst,
                            QAction* Add, QAction* Delete, QAction* Reset,
                            std::function<void()> AfterReset = {});

}  // namespace telvo
