/*
 * Puts an editing layer on the clickable room view and turns mouse input into moves of the edited
 * item or into signals. An Edit... call stores a copy of the item, and StartEditing then sets the
 * mode, the grid alignment and the stored copy to leave out, and redraws. Drawing rebuilds Grid
 * and OuterSquare, and MouseDown reads them to turn a later click into a position, so a click
 * depends on the last drawing. In mode None the same mouse handlers serve the distance ruler, the
 * pop-up menus and the double click instead. EditSourceReceiverDone returns to that mode.
 */
#include "views/ui/SourcesEdit.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "setup/GUIColors.h"
#include "sources/SourceLists.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

bool IsSource(TSourceReceiverTypes K) {
  return K == TSourceReceiverTypes::Point || K == TSourceReceiverTypes::PointArray ||
         K == TSourceReceiverTypes::Line || K == TSourceReceiverTypes::Surface ||
         K == TSourceReceiverTypes::MultiSurface;
}

// Must match the kinds that reach the default branch of DrawPositioningGrid, where the grid is
// built. MouseDown also counts on it: its own default branch assumes a line source.
bool TakesGridPositions(TSourceReceiverTypes K) {
  return K == TSourceReceiverTypes::Point || K == TSourceReceiverTypes::PointArray ||
         K == TSourceReceiverTypes::Line || K == TSourceReceiverTypes::Receiver;
}

TPt3D ToPt(const TSPt3D& P) { return {P.x, P.y, P.z}; }

// Draws only the head at To, not the shaft. From (0,0) to (10,0) gives u = (1,0) and n = (0,1), so
// the strokes run from the tip to (2,4) and (2,-4).
void Arrow(QPainter& Canvas, const QPointF& From, const QPointF& To) {
  const QPointF D = To - From;
  const double L = std::hypot(D.x(), D.y());
  // Ends less than a pixel apart have no usable direction, and a length of 0 would be a divisor
  // below.
  if (L < 1) return;
  const QPointF u = D / L, n(-u.y(), u.x());
  Canvas.drawLine(To, To - 8 * u + 4 * n);
  Canvas.drawLine(To, To - 8 * u - 4 * n);
}

}  // namespace

T_3DSourcesEdit::T_3DSourcesEdit(QWidget* Parent) : T_3dClickableSouRec(Parent) {
  FXYZ = true;
  // The corner read-out belongs to surface editing only.
  SetShowCoords(false);
  // The view can be created without a room; the diagonal then counts as 0.
  const float Diagonal = RoomData != nullptr ? RoomData->RoomDiagonal : 0;
  LengthOfLargestDistString = telvo::LengthOfLargestDistString(Diagonal);
  // This text is only measured, not shown: paintEvent places the ruler text by its width, so the
  // left edge stays put while the distance changes.
  longestDistString = "Distance from Receiver 1000 to Receiver 1000 is " +
                      std::string(static_cast<std::size_t>(LengthOfLargestDistString), ' ') + " " +
                      GetLongDimensionUnitName();
  popUpMenu = new QMenu(this);
  const char* NewItems[] = {"new receiver", "new point source", "new point source array", "new line source",
                            "new multi-surface source"};
  // The tag goes out as the Kind of NewSourceReceiver, 1 for a receiver up to 5 for a
  // multi-surface source, so the order of the captions is part of the signal's meaning.
  for (int Tag = 1; Tag <= 5; ++Tag)
    connect(popUpMenu->addAction(NewItems[Tag - 1]), &QAction::triggered, this,
            [this, Tag] { emit NewSourceReceiver(Tag); });
  popUpMenuDEC = new QMenu(this);
  const char* Actions[] = {"edit", "copy", "delete"};
  // The item code is read when the entry is chosen, not here. SelectItemInList has stored it by
  // then, before the menu opened.
  for (int Tag = 0; Tag <= 2; ++Tag)
    connect(popUpMenuDEC->addAction(Actions[Tag]), &QAction::triggered, this,
            [this, Tag] { emit SourceReceiverAction(Tag, PointNoPlus1AndSouREc); });
}

T_3DSourcesEdit::~T_3DSourcesEdit() = default;

// The second call is the widget's own repaint, which paints at once instead of queueing like
// update().
void T_3DSourcesEdit::RedrawNow() {
  Repaint();
  repaint();
}

// ---- the edited item -----------------------------------------------------------------------

void T_3DSourcesEdit::StartEditing(TSourceReceiverTypes Kind, const TPt3D* Align, int32_t SourceNo,
                                   int32_t ReceiverNo) {
  // The mode has to be set before the redraw at the end, because DrawEditedItem and the grid
  // choose by it. Callers likewise store their item first.
  EditSourceReceiverType = Kind;
  // Without an alignment point the earlier one stays; the kinds that pass null draw no grid.
  if (Align != nullptr) GridAlignPoint = *Align;
  // The stored copy is left out while the edited one is drawn.
  if (SourceNo != 0) OmitDrawingSourceNo = SourceNo;
  // A number of 0 leaves the omission as it was; EditSourceReceiverDone is what sets both back to
  // 0.
  if (ReceiverNo != 0) OmitDrawingReceiverNo = ReceiverNo;
  RedrawNow();
}

void T_3DSourcesEdit::EditPointSource(const TPointSourceDrawInfo& Info) {
  PointSourceEditDrawInfo = Info;
  StartEditing(TSourceReceiverTypes::Point, &Info.RelPosition, Info.SourceNumber, 0);
}

void T_3DSourcesEdit::EditArraySource(const TArraySourceDrawInfo& Info) {
  ArraySourceEditDrawInfo = Info;
  // The grid runs through the anchor of the array, not through its RelPosition; MouseDown keeps to
  // the same rule after a move.
  StartEditing(TSourceReceiverTypes::PointArray, &Info.AnchorPosition, Info.SourceNumber, 0);
}

void T_3DSourcesEdit::EditLineSource(const TLineSourceDrawInfo& Info) {
  LineSourceEditDrawInfo = Info;
  StartEditing(TSourceReceiverTypes::Line, &Info.RelPoint1, Info.SourceNumber, 0);
}

void T_3DSourcesEdit::EditSurfaceSource(const TSurfaceSourceDrawInfo& Info) {
  SurfaceSourceEditDrawInfo = Info;
  StartEditing(TSourceReceiverTypes::Surface, nullptr, Info.SourceNumber, 0);
}

void T_3DSourcesEdit::EditMultiSurfaceSource(const TMultiSurfaceSourceDrawInfo& Info) {
  MultiSurfaceSourceEditDrawInfo.SurfaceDrawInfo.clear();
  MultiSurfaceSourceEditDrawInfo = Info;
  StartEditing(TSourceReceiverTypes::MultiSurface, nullptr, Info.SourceNumber, 0);
}

void T_3DSourcesEdit::EditReceiver(const TReceiverDrawInfo& Info) {
  ReceiverEditDrawInfo = Info;
  StartEditing(TSourceReceiverTypes::Receiver, &Info.RelPosition, 0, Info.ReceiverNumber);
}

void T_3DSourcesEdit::EditTabulatePoints(const TTabulatePointsDrawInfo& Info) {
  TabulatePointsEditDrawInfo = Info;
  StartEditing(TSourceReceiverTypes::TabulatePoints, nullptr, 0, 0);
}

// Drops the omitted numbers so that the stored copies are drawn again, and ends a ruler
// measurement that was under way.
void T_3DSourcesEdit::EditSourceReceiverDone() {
  EditSourceReceiverType = TSourceReceiverTypes::None;
  isKeyBoard_R_Clicked = isFirstPointOfRulerSelected = false;
  OmitDrawingSourceNo = OmitDrawingReceiverNo = 0;
  RedrawNow();
}

// A request to show is passed on only while a surface or multi-surface source is edited, so the
// Edit... call has to come before SetShowCoords(true); otherwise the base class gets false.
void T_3DSourcesEdit::SetShowCoords(bool Value) {
  const bool Surfaces = EditSourceReceiverType == TSourceReceiverTypes::Surface ||
                        EditSourceReceiverType == TSourceReceiverTypes::MultiSurface;
  T_3dClickableSouRec::SetShowCoords(Surfaces && Value);
}

// ---- drawing -------------------------------------------------------------------------------

void T_3DSourcesEdit::Draw(QPainter& Canvas) {
  T_3dClickableSouRec::Draw(Canvas);
  // The ruler ends are device points of the previous picture and may not fit the new one. An X of
  // -1 tells paintEvent that there is no second end.
  LastSecondTPointOfRuler = {-1, -1};
  isFirstPointOfRulerSelected = false;
  RulerLine.clear();
  DrawEditedItem(Canvas);
  // The edited item must not hide the surfaces the user picked.
  DrawHighlights(Canvas);
}

// The shape functions are not handed the item, so each case copies it into the matching Buf...
// member first. The grid goes straight to the canvas while the shapes are collected and painted
// last, which puts the item on top of the grid.
void T_3DSourcesEdit::DrawEditedItem(QPainter& Canvas) {
  TSouRecShapes Shapes;
  const TColor Edit = GUIColors.SourceEdit;
  switch (EditSourceReceiverType) {
    case TSourceReceiverTypes::None: DrawPositioningGrid(Canvas); return;
    case TSourceReceiverTypes::Point:
      BufPointSourceDrawInfo = PointSourceEditDrawInfo;
      DrawPositioningGrid(Canvas);
      DrawPointSource(Shapes, Edit, false);
      break;
    case TSourceReceiverTypes::PointArray:
      BufArraySourceDrawInfo = ArraySourceEditDrawInfo;
      DrawPositioningGrid(Canvas);
      DrawArraySource(Shapes, Edit, false);
      break;
    case TSourceReceiverTypes::Line:
      BufLineSourceDrawInfo = LineSourceEditDrawInfo;
      DrawPositioningGrid(Canvas);
      DrawLineSource(Shapes, Edit, false);
      break;
    case TSourceReceiverTypes::Surface:
      BufSurfaceSourceDrawInfo = SurfaceSourceEditDrawInfo;
      DrawPositioningGrid(Canvas);
      DrawSurfaceSource(Shapes, Edit, false);
      break;
    case TSourceReceiverTypes::MultiSurface:
      BufMultiSurfaceSourceDrawInfo = MultiSurfaceSourceEditDrawInfo;
      DrawPositioningGrid(Canvas);
      DrawMultiSurfaceSource(Shapes, Edit, false);
      break;
    case TSourceReceiverTypes::Receiver:
      BufReceiverDrawInfo = ReceiverEditDrawInfo;
      DrawPositioningGrid(Canvas);
      DrawReceiver(Shapes, GUIColors.ReceiverEdit, false);
      break;
    case TSourceReceiverTypes::TabulatePoints: DrawTabulationPoints(Canvas); return;
  }
  PaintShapes(Canvas, Shapes);
}

// The five entries are fixed rows at the bottom of the view. A null entry leaves its row blank
// instead of moving the others.
void T_3DSourcesEdit::HelpTexts(QPainter& Canvas, const std::array<const char*, 5>& Lines) {
  if (ToPrinter) return;
  Canvas.save();
  Canvas.setBrush(Qt::NoBrush);
  const QFontMetrics M = Canvas.fontMetrics();
  int Given = 0;
  for (const char* L : Lines) Given += L != nullptr ? 1 : 0;
  const int Left = 5 + (Given >= 2 && !CurrViewParams.Projection ? M.horizontalAdvance(QStringLiteral("XXX")) : 0);
  // Lines[0] is the top line (k = 5), Lines[4] the bottom one (k = 1).
  for (int i = 0; i < 5; ++i) {
    if (Lines[static_cast<std::size_t>(i)] == nullptr) continue;
    const int k = 5 - i;
    // Row 4 is Lines[1], the heading of the editing options; the other callers leave it null, so
    // their texts are all blue.
    Canvas.setPen(k == 4 ? Qt::red : Qt::blue);
    // drawText takes the baseline, hence the ascent. With a height of 300 and rows of 15, the
    // bottom row (k = 1) starts at 285.
    Canvas.drawText(Left, height() - k * M.height() + M.ascent(), QString::fromUtf8(Lines[static_cast<std::size_t>(i)]));
  }
  Canvas.restore();
}

void T_3DSourcesEdit::DrawPositioningGrid(QPainter& Canvas) {
  if (!MouseEditing) return;
  switch (EditSourceReceiverType) {
    case TSourceReceiverTypes::None:
      if (!FShowCoords)
        HelpTexts(Canvas, {"Press R+LMB for distance Source/receiver", "Source/receiver editing options:",
                           "Ctrl+RMB to create a new", "Dbl-click to edit ", "RMB to edit,copy or delete"});
      return;
    case TSourceReceiverTypes::Surface:
    case TSourceReceiverTypes::MultiSurface:
      if (!FShowCoords) HelpTexts(Canvas, {nullptr, nullptr, nullptr, nullptr, "Press M-shortcut to enable surface selection"});
      return;
    case TSourceReceiverTypes::TabulatePoints: return;
    // Point, point array, line and receiver get here, and only they go on to the grid below.
    default:
      HelpTexts(Canvas, {nullptr, nullptr, nullptr, "Ctrl+LMB to select new position at grid intersection",
                         "Ctrl+Shift+LMB to select new position anywhere on grid"});
  }
  if (RoomData == nullptr) return;
  Canvas.save();
  Canvas.setBrush(Qt::NoBrush);
  Canvas.setPen(QPen(ColourOf(GUIColors.PositionGrid), 1));
  // Rebuilt at each drawing because the grid depends on the view direction as well as on the
  // alignment point.
  Grid = BuildPositioningGrid(static_cast<float>(CurrViewParams.ViewAzimuth),
                              static_cast<float>(CurrViewParams.ViewElevation), GridAlignPoint, RoomData->RoomBoxMin,
                              RoomData->RoomBoxMax);
  XYZ_IsNOTDominating = Grid.XYZ_IsNOTDominating;
  for (const auto& L : Grid.Lines) {
    const TDevicePoint A = WorldToDevicePoint(L[0]), B = WorldToDevicePoint(L[1]);
    Canvas.drawLine(A.X, A.Y, B.X, B.Y);
  }
  // Projected with the view just used for the lines, so that MouseDown tests clicks against the
  // rectangle on the screen.
  OuterSquare = ProjectOuterSquare(Grid, *this);
  Canvas.restore();
}

void T_3DSourcesEdit::DrawTabulationPoints(QPainter& Canvas) {
  const auto& Pts = TabulatePointsEditDrawInfo.PointArray;
  if (Pts.empty() || RoomData == nullptr) return;
  Canvas.save();
  const QColor C(243, 156, 53);
  Canvas.setPen(QPen(C, 1, Qt::SolidLine));
  for (std::size_t i = 0; i < Pts.size(); ++i) {
    // The points are in user coordinates while drawing is relative to the lower room corner: with
    // a corner at x = 2, a point at 5 is drawn at 3. PickedPosition goes the opposite way.
    const TPt3D R = Pts[i] - RoomData->RoomBoxMin;
    const TDevicePoint D = WorldToDevicePoint(TSPt3D(R));
    // The first point is marked by a cross in an open circle; the rest are filled dots.
    if (i == 0) {
      Canvas.drawLine(RoundDevice(D.X - 10 * DeviceScaleFactorX), D.Y, RoundDevice(D.X + 10 * DeviceScaleFactorX), D.Y);
      Canvas.drawLine(D.X, RoundDevice(D.Y - 10 * DeviceScaleFactorY), D.X, RoundDevice(D.Y + 10 * DeviceScaleFactorY));
      Canvas.setBrush(Qt::NoBrush);
    } else {
      Canvas.setBrush(C);
    }
    Canvas.drawEllipse(QPoint(D.X, D.Y), 4, 4);
  }
  Canvas.restore();
}

// The ruler is painted over the finished picture, so moving its end needs only a paint and no new
// Draw, which would clear it.
void T_3DSourcesEdit::paintEvent(QPaintEvent* Event) {
  T_3dClickableSouRec::paintEvent(Event);
  if (ToPrinter) return;
  QPainter P(this);
  P.setFont(font());
  const int r = RoundDevice(3 * DeviceScaleFactorX);
  if (isFirstPointOfRulerSelected) {
    P.setPen(Qt::white);
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(QPoint(FirstTPointOfRuler.X, FirstTPointOfRuler.Y), r, r);
  }
  if (RulerLine.empty() || LastSecondTPointOfRuler.X < 0) return;
  const QFontMetrics M = P.fontMetrics();
  QFont F = P.font();
  F.setPixelSize(13);
  P.setFont(F);
  P.setPen(ColourOf(GUIColors.InfoFont));
  P.setClipRect(rect());
  P.drawText(width() - QFontMetrics(F).horizontalAdvance(Q(longestDistString)) - 3, height() - M.height() - 2 + M.ascent(),
             Q(RulerLine));
  const QPointF A(FirstTPointOfRuler.X, FirstTPointOfRuler.Y), B(LastSecondTPointOfRuler.X, LastSecondTPointOfRuler.Y);
  P.setPen(QPen(palette().color(QPalette::Window), 1));
  P.drawEllipse(A, r, r);
  P.drawEllipse(B, r, r);
  P.setPen(QPen(ColourOf(GUIColors.Source), 1));
  P.drawLine(A, B);
  // Each call adds one head, so the line gets an arrow at both ends.
  Arrow(P, A, B);
  Arrow(P, B, A);
}

// ---- mouse and keys ------------------------------------------------------------------------

bool T_3DSourcesEdit::ItemUnderMouse(int X, int Y, TSourceReceiverTypes& Kind, int& ItemNo, TDevicePoint& Point,
                                     TSPt3D& Pos, bool& On) {
  // The result says that a nearest item exists, however far away; On says whether the mouse is
  // really on it. Callers that act on a click need both.
  Kind = TSourceReceiverTypes::None;
  ItemNo = -1;
  On = false;
  if (!FindClosestSouRecOneNorm(X, Y, Kind, ItemNo, Point, Pos) || ItemNo < 0) return false;
  const double dx = Point.X - X, dy = Point.Y - Y;
  const bool Square = Kind == TSourceReceiverTypes::Surface || Kind == TSourceReceiverTypes::MultiSurface;
  // The distance follows the shape of the mark. At an offset of (4,4) and a scale of 1, a surface
  // is hit (4 < 5) but a point source is not (5.66).
  const double d = Square ? std::max(std::abs(dx), std::abs(dy)) : std::hypot(dx, dy);
  On = d < 5 * DeviceScaleFactorX;
  return true;
}

void T_3DSourcesEdit::MouseMove(TShiftState Shift, int X, int Y) {
  T_3dClickableSouRec::MouseMove(Shift, X, Y);
  if (EditSourceReceiverType != TSourceReceiverTypes::None) {
    setCursor(Qt::PointingHandCursor);
    return;
  }
  if (!FShowCoords) {
    // isKeyBoard_R_Clicked follows the R key only on mouse moves: the first move with R held
    // starts ruler mode, and the first one after its release ends it and removes the ruler.
    if (isKeyBoard_R_Clicked) {
      if (!FRKeyDown) {
        isKeyBoard_R_Clicked = isFirstPointOfRulerSelected = false;
        RulerLine.clear();
        Repaint();
        QApplication::processEvents();
      } else if (isFirstPointOfRulerSelected) {
        TSourceReceiverTypes Kind;
        int No;
        TDevicePoint D;
        TSPt3D P;
        bool On;
        // The second end jumps to the nearest item even when the mouse is not on it, as On is not
        // asked. The text is renewed only when that item differs from the first one and from the
        // end already shown.
        if (ItemUnderMouse(X, Y, Kind, No, D, P, On) &&
            (No != FirstPointNoOfRuler || Kind != FirstPtOfRulerSouRecType) && !(D == LastSecondTPointOfRuler)) {
          // Turns a list index into the number the user knows; without a list, index 0 becomes 1.
          const auto UserNo = [](TSourceReceiverTypes K, int I) {
            if (K == TSourceReceiverTypes::Receiver) return ReceiverList ? ReceiverList->GetUserNo(I) : I + 1;
            return SourceList ? SourceList->GetUserNo(I) : I + 1;
          };
          // Measured in the room, not on the screen: from (1,2,0) to (4,6,0) the ruler shows 5.
          const float dx = P.x - FirstPt3DOfRuler.x, dy = P.y - FirstPt3DOfRuler.y, dz = P.z - FirstPt3DOfRuler.z;
          RulerLine = RulerText(FirstPtOfRulerSouRecType == TSourceReceiverTypes::Receiver,
                                UserNo(FirstPtOfRulerSouRecType, FirstPointNoOfRuler),
                                Kind == TSourceReceiverTypes::Receiver, UserNo(Kind, No),
                                std::sqrt(dx * dx + dy * dy + dz * dz), LengthOfLargestDistString);
          LastSecondTPointOfRuler = D;
          update();
        }
      }
    } else if (FRKeyDown) {
      isKeyBoard_R_Clicked = true;
      isFirstPointOfRulerSelected = false;
    }
  }
  if ((Shift & ssCtrl) == 0) {
    TSourceReceiverTypes Kind;
    int No;
    TDevicePoint D;
    TSPt3D P;
    bool On;
    if (ItemUnderMouse(X, Y, Kind, No, D, P, On)) SetCursorOver(On);
  }
}

void T_3DSourcesEdit::PopUp(QMenu* Menu) {
  // popup() returns before an entry is chosen, so the choice arrives later through the connections
  // made in the constructor.
  LastMenuShown = Menu;
  if (ShowMenus) Menu->popup(QCursor::pos());
}

void T_3DSourcesEdit::SelectItemInList(int ItemNo, TSourceReceiverTypes Kind) {
  PointNoPlus1AndSouREc = PointNoPlus1AndSouRec(ItemNo, Kind);
  emit SelectSourceReceiverRow(PointNoPlus1AndSouREc);
}

void T_3DSourcesEdit::MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
  T_3dClickableSouRec::MouseDown(Button, Shift, X, Y);
  if (!MouseEditing) return;
  // Other state bits are masked out because the combinations below are compared for equality.
  const TShiftState Keys = Shift & (ssShift | ssAlt | ssCtrl | ssLeft | ssRight | ssMiddle);
  if (EditSourceReceiverType == TSourceReceiverTypes::None) {
    TSourceReceiverTypes Kind;
    int No;
    TDevicePoint D;
    TSPt3D P;
    bool On;
    const bool Found = ItemUnderMouse(X, Y, Kind, No, D, P, On);
    // Away from any item only Ctrl + right click counts, and it offers to create a new one.
    if (!Found || !On) {
      if (Button == Qt::RightButton && Keys == (ssCtrl | ssRight)) PopUp(popUpMenu);
    } else if (!FShowCoords && isKeyBoard_R_Clicked && Button == Qt::LeftButton) {
      // Further clicks do not move the first end; it holds until R is released or the view is
      // drawn anew.
      if (!isFirstPointOfRulerSelected) {
        FirstPt3DOfRuler = P;
        FirstTPointOfRuler = D;
        FirstPointNoOfRuler = No;
        FirstPtOfRulerSouRecType = Kind;
        isFirstPointOfRulerSelected = true;
        update();
      }
    } else if (Button == Qt::RightButton) {
      SelectItemInList(No, Kind);
      PopUp(popUpMenuDEC);
    }
    return;
  }
  if (!TakesGridPositions(EditSourceReceiverType) || Button != Qt::LeftButton) return;
  if (Keys != (ssCtrl | ssLeft) && Keys != (ssCtrl | ssShift | ssLeft)) return;
  // Before a grid has been built there is nothing to snap to, and Nearest would index an empty
  // list.
  if (Grid.SnapPoints.empty()) return;
  const int Nearest = NearestSnapPoint(Grid, *this, X, Y);
  // With Shift held, a click outside the outer rectangle still falls back to the nearest
  // intersection.
  const bool Anywhere = (Keys & ssShift) != 0 && PointInOuterSquare(OuterSquare, X, Y);
  const TPt3D New = ToPt(Anywhere ? PositionOnGrid(Grid, OuterSquare, *this, X, Y, Nearest)
                                  : Grid.SnapPoints[static_cast<std::size_t>(Nearest)]);
  switch (EditSourceReceiverType) {
    case TSourceReceiverTypes::Point:
      PointSourceEditDrawInfo.RelPosition = GridAlignPoint = New;
      break;
    case TSourceReceiverTypes::Receiver:
      ReceiverEditDrawInfo.RelPosition = GridAlignPoint = New;
      break;
    case TSourceReceiverTypes::PointArray:
      // Only the array's position moves; the grid stays on its anchor, whereas the other kinds
      // take the grid along.
      ArraySourceEditDrawInfo.RelPosition = New;
      GridAlignPoint = ArraySourceEditDrawInfo.AnchorPosition;
      break;
    default:
      LineSourceEditDrawInfo.RelPoint1 = GridAlignPoint = New;
  }
  // Grid positions are relative to the lower room corner, and the signal carries user coordinates:
  // 1.5 on the grid with a corner at 2 is sent as 3.5.
  const TPt3D Lower = RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D();
  emit PickedPosition(XYZ_IsNOTDominating, static_cast<float>(New.x + Lower.x), static_cast<float>(New.y + Lower.y),
                      static_cast<float>(New.z + Lower.z));
  RedrawNow();
}

void T_3DSourcesEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
  QWidget::mouseDoubleClickEvent(Event);
  if ((Event->modifiers() & Qt::ControlModifier) != 0) return;
  // Kept in a member because MouseDblClick takes no position and can also be called directly,
  // which is why it tests Ctrl again.
  FDblClickPos = Event->position().toPoint();
  MouseDblClick();
}

void T_3DSourcesEdit::MouseDblClick() {
  if ((QApplication::keyboardModifiers() & Qt::ControlModifier) != 0 ||
      EditSourceReceiverType != TSourceReceiverTypes::None)
    return;
  const QPoint C = FDblClickPos;
  TSourceReceiverTypes Kind;
  int No;
  TDevicePoint D;
  TSPt3D P;
  bool On;
  if (!ItemUnderMouse(C.x(), C.y(), Kind, No, D, P, On) || !On) return;
  // The first argument is 0 for a source and 1 for a receiver; the two tests exclude each other,
  // so at most one signal is sent.
  if (IsSource(Kind)) emit EditSourceReceiver(0, No);
  if (Kind == TSourceReceiverTypes::Receiver) emit EditSourceReceiver(1, No);
}

}  // namespace telvo
