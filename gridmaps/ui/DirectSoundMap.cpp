/*
 * Calculates the direct sound level at every grid receiver, for the sources of a job or for one
 * source being edited, and paints the levels as coloured cells in the 3D room view. A calculation
 * closes the editing windows, rebuilds the grid, fills ReceiverSPLs and sets the colour range;
 * DrawIt becomes true only at its end, and until then Draw writes error texts instead of a map.
 * The levels, the cell outlines and the drawing order all use the receiver's index, so they are
 * dropped and rebuilt together. Mouse moves choose CurrentReceiver, which the read-out and the
 * commands that add receivers and sources use, while drags in the strip at the right change the
 * colour range.
 */
#include "gridmaps/ui/DirectSoundMap.h"
#include "gridmaps/ui/DefineGridWindow.h"
#include "materials/ui/MaterialForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "calc/RayProcs.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "gridmaps/DepthLists.h"
#include "gridmaps/GridTextFiles.h"
#include "jobs/JobList.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ColorScales.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/SourceSpectrum.h"
#include "sources/Sourcedf.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// Grid points are stored relative to this corner, so it is added wherever a position leaves the
// map. With the corner at (10, 5, 0), the grid point (2, 3, 1.2) is shown as (12, 8, 1.2).
TPt3D RoomCorner() { return RoomData != nullptr ? RoomData->RoomBoxMin : TPt3D(); }

}  // namespace

T_3DSPL::T_3DSPL(QWidget* Parent) : T_3DSourcesEdit(Parent) {
  MouseEditing = false;
  // Draw paints nothing while the widget is disabled, so the view stays empty until a calculation
  // has ended and enables it.
  setEnabled(false);
  FDoDrawReceivers = false;
  FDoDrawTowardsPoints = true;
  // Made here already because the range, colour and drawing methods use the pointer without a null
  // check.
  ColorScaleObj = std::make_unique<TColorScaleObj>(ColorFileName, 1000, 1000);
}

T_3DSPL::~T_3DSPL() = default;

// ---- calculations --------------------------------------------------------------------------

bool T_3DSPL::Prepare() {
  // The grid definition window and the material list are closed first, so that their changes
  // reach the room before the calculation.
  CloseDefineGridWindows();
  CloseMaterialWindows();
  // A missing room counts as missing materials, so a true result from Prepare also tells the
  // callers that RoomData is set.
  MaterialsMissing = RoomData == nullptr || !RoomData->AllWallsHaveMaterials;
  return !MaterialsMissing;
}

// Clears everything that is indexed by receiver number in one go; a leftover array of another
// length would pair cells with the wrong levels. CurrentReceiver is kept, so its users have to
// check it against the new count.
void T_3DSPL::DropGrid() {
  GridReceiverPointList.reset();
  ReceiverSPLs.clear();
  RecSquareArray.clear();
  ReceiversInOrder.clear();
  NumberOfReceivers = 0;
}

bool T_3DSPL::InitGrid() {
  // Dropping the old grid first means that a failure below leaves zero receivers, which DrawErrors
  // reports as an undefined grid.
  DropGrid();
  if (GridSurfacesList == nullptr) return false;
  GridReceiverPointList = std::make_unique<TGridReceiverPointList>();
  bool Direct = false;
  GridReceiverPointList->FindGridReceivers(false, 0, *GridSurfacesList, Direct);
  NumberOfReceivers = GridReceiverPointList->Count();
  if (NumberOfReceivers == 0) return false;
  // One zeroed spectrum for each receiver, so that the calculation finds the array at its full
  // length.
  ReceiverSPLs.assign(static_cast<std::size_t>(NumberOfReceivers), TSFreqArr0{});
  RecSquareArray = GridReceiverPointList->CalcRectSquareArray(*GridSurfacesList, NumberOfReceivers);
  // Needs the point list and NumberOfReceivers in place, since it builds the drawing order from
  // them; without this call DrawCells would have no receivers to go through.
  ViewChanged();
  return true;
}

void T_3DSPL::KillGrid() {
  DropGrid();
  Repaint();
}

void T_3DSPL::CalcGridJob(int32_t AJobNo, const std::string& _ColorFileName) {
  ColorFileName = _ColorFileName;
  FJobNumber = AJobNo;
  // Starts as true and is cleared only by the source check, so when Prepare fails the error text
  // lists the sources as well as the materials.
  InvalidSourceConfiguration = true;
  DrawIt = false;
  ErrorText.clear();
  if (Prepare()) {
    InvalidSourceConfiguration = CheckJobSources(AJobNo) != TDirectSoundRefusal::None;
    std::vector<TDirectSoundSource> Sources;
    if (!InvalidSourceConfiguration && !PrepareJobSources(AJobNo, Sources, ErrorText)) InvalidSourceConfiguration = true;
    if (!InvalidSourceConfiguration && InitGrid()) {
      // Room keeps only a pointer to Geometry, so Geometry must live until the calculation has
      // returned.
      const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
      TDirectSoundRoom Room = TDirectSoundRoom::FromRoomModel();
      Room.Geometry = &Geometry;
      bool Calculated = false;
      if (JobDirectSound(AJobNo, Sources, GridReceiverPointList->Positions(), Room, ReceiverSPLs, Calculated,
                         ErrorText)) {
        // The range is derived from the finished levels, so this must follow the calculation and
        // come before the map is released for drawing through DrawIt.
        SetSPLSettings(FAWeighting, FFirstMapBand, FLastMapBand);
        DrawIt = true;
      } else if (!ErrorText.empty()) {
        ShowMessageDlg(ErrorText, TMsgDlgType::mtError, mbOK);
      }
    }
  }
  setEnabled(true);
  Repaint();
}

void T_3DSPL::CalcGridWithThisSource(TAPointSourceObj& APointSourceObj, const std::string& _ColorFileName) {
  ColorFileName = _ColorFileName;
  DrawIt = false;
  // Unlike in CalcGridJob this starts as false, so a room without materials gives only the message
  // about materials.
  InvalidSourceConfiguration = false;
  if (Prepare() && InitGrid()) {
    if (auto* Array = dynamic_cast<TArraySourceObj*>(&APointSourceObj))
      EditArraySource(Array->GetDrawInfo());
    else if (auto* Point = dynamic_cast<TPointSourceObj*>(&APointSourceObj))
      EditPointSource(Point->GetDrawInfo());
    // A source outside the room, or one whose spectrum is missing or not OK, is not calculated;
    // both cases end in the source configuration error.
    if (APointSourceObj.InsideRoom()) {
      TDirectSoundSource Source;
      std::unique_ptr<TAbstractSourceSpectrum> Spectrum = APointSourceObj.CreateSpectrumObj();
      if (Spectrum && Spectrum->OK) {
        Source.Spectrum = std::move(Spectrum);
        Source.Position = APointSourceObj.GetRelPosition();
        Source.DelayMs = APointSourceObj.Delay;
        const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
        TDirectSoundRoom Room = TDirectSoundRoom::FromRoomModel();
        Room.Geometry = &Geometry;
        CalcDirectSoundOfOneSource(Source, GridReceiverPointList->Positions(), Room, ReceiverSPLs);
        SetSPLSettings(FAWeighting, FFirstMapBand, FLastMapBand);
        DrawIt = true;
        // A negative number marks a map of a single source: source 3 is stored as -3. Draw then
        // shows the edited item instead of the job's sources, and the export title turns the sign
        // back.
        FJobNumber = -APointSourceObj.Number;
      } else {
        InvalidSourceConfiguration = true;
      }
    } else {
      InvalidSourceConfiguration = true;
    }
  }
  setEnabled(true);
  Repaint();
}

// ---- settings ------------------------------------------------------------------------------

std::vector<bool> T_3DSPL::ActiveReceivers() const {
  // The mask limits the automatic range to the receivers of the group on display, so levels in
  // hidden cells do not stretch the colour scale.
  std::vector<bool> A(static_cast<std::size_t>(NumberOfReceivers));
  for (int32_t r = 0; r < NumberOfReceivers; ++r) A[static_cast<std::size_t>(r)] = ReceiverIsActive(r);
  return A;
}

TDirectSoundRange T_3DSPL::AutoRange() const {
  return DirectSoundAutoRange(ReceiverSPLs, ActiveReceivers(), IsYOrigin, ColorScaleObj->ColorsInScale);
}

void T_3DSPL::ApplyRange(const TDirectSoundRange& R) {
  MinValues = R.Min;
  MaxValues = R.Max;
  StepValues = R.Step;
  // The scale takes its top value and its span, not its two ends: a range from 60 to 90 is passed
  // on as 90 and 30.
  ColorScaleObj->InitScaleNumbers(MaxValues, MaxValues - MinValues);
}

void T_3DSPL::SetSPLSettings(bool AWeighting, int32_t FirstMapBand, int32_t LastMapBand) {
  FAWeighting = AWeighting;
  FFirstMapBand = FirstMapBand;
  // Must be set before AutoRange runs below, which reads both this flag and the number of colours
  // of the newly made scale.
  IsYOrigin = FirstMapBand == 0;
  ColorScaleObj = std::make_unique<TColorScaleObj>(ColorFileName, 1000, 1000);
  FLastMapBand = LastMapBand;
  ApplyRange(AutoRange());
  Repaint();
}

void T_3DSPL::ReadColorFile(const std::string& _ColorFileName) {
  ColorFileName = _ColorFileName;
  ColorScaleObj->ReadColorFile(ColorFileName);
  // The new colours are fitted to the range in use, so changing the colour file keeps a range the
  // user has dragged.
  ColorScaleObj->InitScaleNumbers(MaxValues, MaxValues - MinValues);
  Repaint();
}

void T_3DSPL::SetSeperatedReceivers(bool Value) {
  if (Value == FSeperatedReceivers) return;
  FSeperatedReceivers = Value;
  Repaint();
}

void T_3DSPL::IncReceiverGroup() {
  // Group 0 stands for all receivers, so the cycle has GridGroupCount + 1 stops and goes from the
  // last group back to 0. Only the view is repainted; the colour range stays as it was until the
  // settings are applied again or the scale is dragged.
  FReceiverGroup = FReceiverGroup >= GridGroupCount ? 0 : FReceiverGroup + 1;
  Repaint();
}

void T_3DSPL::DecReceiverGroup() {
  FReceiverGroup = FReceiverGroup <= 0 ? GridGroupCount : FReceiverGroup - 1;
  Repaint();
}

bool T_3DSPL::ReceiverIsActive(int32_t ReceiverNo) const {
  if (FReceiverGroup == 0) return true;
  if (!GridReceiverPointList || GridSurfacesList == nullptr) return false;
  // Group membership belongs to the grid surface, not to the single receiver: the receiver leads
  // to its surface record, whose flags are read from the room's list at each call. A receiver
  // without a record counts as inactive.
  const PGridRecord R = GridSurfacesList->Get(GridReceiverPointList->GetItemRecordNumber(ReceiverNo));
  return R != nullptr && R->Data.Groups[FReceiverGroup];
}

float T_3DSPL::ReceiverValue(int32_t ReceiverNo) const {
  // An index outside the levels gives minus infinity, which is lower than any real level, instead
  // of reading past the array.
  if (ReceiverNo < 0 || ReceiverNo >= static_cast<int32_t>(ReceiverSPLs.size()))
    return -std::numeric_limits<float>::infinity();
  return DirectSoundValue(ReceiverSPLs[static_cast<std::size_t>(ReceiverNo)], FFirstMapBand, FLastMapBand, FAWeighting);
}

TColor T_3DSPL::CellColour(int32_t ReceiverNo) const {
  return ColorScaleObj->MapColor(ReceiverValue(ReceiverNo), IsYOrigin);
}

void T_3DSPL::StepCurrentReceiver(int32_t Increment) {
  if (NumberOfReceivers == 0) return;
  // Wraps at both ends. With 10 receivers, a step of -1 from 0 gives -1, then 9; a step of +1 from
  // 9 gives 10, and the remainder is 0. The early return above also protects the remainder from a
  // division by zero.
  int32_t n = CurrentReceiver + Increment;
  while (n < 0) n += NumberOfReceivers;
  CurrentReceiver = n % NumberOfReceivers;
  Repaint();
}

TSPt3D T_3DSPL::GetcurrentReceiverPosition() const {
  // CurrentReceiver may come from an earlier, larger grid, so it is checked here; a default point
  // is returned when it no longer fits.
  if (!GridReceiverPointList || CurrentReceiver >= GridReceiverPointList->Count()) return {};
  return GridReceiverPointList->GetPoint(CurrentReceiver);
}

std::string T_3DSPL::ReadOutText() const {
  if (NumberOfReceivers == 0 || !DrawIt) return {};
  const TSPt3D P = GetcurrentReceiverPosition();
  const TPt3D C = RoomCorner();
  return DirectSoundReadOut(CurrentReceiver, TPt3D(P.x + C.x, P.y + C.y, P.z + C.z), ReceiverValue(CurrentReceiver),
                            FAWeighting, FFirstMapBand, FLastMapBand);
}

// ---- drawing -------------------------------------------------------------------------------

void T_3DSPL::ViewChanged() {
  T_3DSourcesEdit::ViewChanged();
  // The order depends on the viewing direction and has to be rebuilt at each change of view.
  // DrawCells paints in this order, and later cells cover earlier ones.
  ReceiversInOrder.clear();
  if (!GridReceiverPointList) return;
  TSortRecByDeepthList Depth(ViewNormal);
  const float Lift = GridSurfacesList != nullptr ? static_cast<float>(GridSurfacesList->Params.ReceiverHeight) : 0;
  for (int32_t r = 0; r < NumberOfReceivers; ++r) {
    TSPt3D P = GridReceiverPointList->GetPoint(r);
    // Takes the receiver height off again, so that cells are ranked by points lowered towards
    // their surface rather than by the raised receiver positions.
    P.z -= Lift;
    // Points are added in receiver order, so the record numbers that come back after sorting are
    // receiver indexes.
    Depth.AddRecDistance(P);
  }
  Depth.SortRecByDeepth();
  for (int32_t k = 0; k < Depth.Count(); ++k) ReceiversInOrder.push_back(Depth.GetRecNo(k));
}

// At 96 dots per inch a centimetre is about 38 pixels, which makes the mouse zone of the scale the
// rightmost 76 or so. The minimum of 1 keeps the sizes derived from it above zero.
int T_3DSPL::OneCm() const { return std::max(1, RoundDevice(logicalDpiY() / 2.54)); }

bool T_3DSPL::InScaleZone(int X) const { return X > width() - 2 * OneCm(); }

void T_3DSPL::DrawErrors(QPainter& Canvas) {
  std::vector<std::string> Lines;
  // The grid is reported only when nothing else is wrong, because with missing materials or bad
  // sources InitGrid was not reached and the count says nothing about the grid.
  if (NumberOfReceivers == 0 && !MaterialsMissing && !InvalidSourceConfiguration)
    Lines.push_back("Error: No grid receivers defined - to view 3D Direct Sound, a valid Receiver Grid must be "
                    "defined in the Define Grid display!");
  if (MaterialsMissing)
    Lines.push_back("Error: Materials undefined - to view 3D Direct Sound, materials must be assigned to all "
                    "surfaces in the Materials List!");
  if (InvalidSourceConfiguration) {
    Lines.push_back("Error: Invalid source configuration for 3D Direct Sound - 3D Direct Sound can only visualize "
                    "sound from Active Point and Array sources !");
    Lines.push_back("            - and valid directivity patterns must be assigned to all sources (and they must "
                    "be present on this PC) !");
    Lines.push_back("            - and sources must be inside the room !");
  }
  Lines.push_back("");
  Lines.push_back("To correct problems - close this display, then correct errors in relevant displays - finally "
                  "reopen this display!");
  Canvas.save();
  Canvas.setPen(Qt::red);
  const QFontMetrics M = Canvas.fontMetrics();
  // Each text wraps at the drawing's width (the window's, or the printed area's).
  const int Width = std::max(static_cast<int>(2 * MiddleOfDeviceBoxX), 10 * M.height());
  int y = 0;
  for (const std::string& Line : Lines) {
    QRect Used;
    Canvas.drawText(QRect(0, y, Width, 100 * M.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Q(Line),
                    &Used);
    // Moves down by the height the wrapped text really took, and by at least one text line, so the
    // empty entry still leaves a gap.
    y += std::max(Used.height(), M.height());
  }
  Canvas.restore();
}

void T_3DSPL::DrawCells(QPainter& Canvas) {
  Canvas.save();
  for (int32_t r : ReceiversInOrder) {
    if (!ReceiverIsActive(r) || static_cast<std::size_t>(r) >= RecSquareArray.size()) continue;
    const TColor C = CellColour(r);
    if (C == clNone) continue;
    QPolygon Poly;
    for (const TSPt3D& P : RecSquareArray[static_cast<std::size_t>(r)]) {
      const TDevicePoint D = WorldToDevicePoint(P);
      Poly << QPoint(D.X, D.Y);
    }
    const QColor Fill = ColourOf(C);
    Canvas.setBrush(Fill);
    // An outline in the fill colour lets neighbouring cells join without visible seams; a black
    // one sets them apart.
    Canvas.setPen(QPen(FSeperatedReceivers ? QColor(Qt::black) : Fill, 1));
    Canvas.drawPolygon(Poly);
  }
  Canvas.restore();
}

void T_3DSPL::DrawColourStrip(QPainter& Canvas) {
  Canvas.save();
  // The strip stands at the right edge of the device the view is drawn on: on paper the view is
  // scaled and a centimetre has the printer's pixels, and the font is the printer's too.
  const int w =
      ToPrinter ? RoundDevice(width() * static_cast<double>(DeviceScaleFactorX)) : width();
  const int H =
      ToPrinter ? RoundDevice(height() * static_cast<double>(DeviceScaleFactorY)) : height();
  const int e = ToPrinter ? std::max(1, static_cast<int>(OneCMInPixelsY)) : OneCm();
  const QFontMetrics M = Canvas.fontMetrics();
  const int Th = std::max(1, M.height());
  Canvas.setPen(Qt::black);
  const int TitleRight = RoundDevice(w - 0.6 * e) - e;
  const QString Title = Q(DirectSoundScaleTitle(FAWeighting, FFirstMapBand, FLastMapBand));
  Canvas.drawText(TitleRight - M.horizontalAdvance(Title), M.ascent(), Title);
  const float Range = ColorScaleObj->FDynamicRange;
  for (int y = 0; y < H; ++y) {
    // The top row has the highest value and each row below it a little less: with a maximum of 90,
    // a range of 30 and 600 rows, row 300 stands for 75.
    const float Value = ColorScaleObj->FMaxValue - static_cast<float>(y) * Range / static_cast<float>(H);
    Canvas.setPen(ColourOf(ColorScaleObj->MapColor(Value, IsYOrigin)));
    // Every second text height gets a longer line and a number, starting one text height down so
    // that the first number has room above its line. With a text height of 16 these are rows 16,
    // 48, 80 and so on.
    if ((Th + y) % (2 * Th) != 0) {
      Canvas.drawLine(w - e / 2, y, w - 1, y);
    } else {
      Canvas.drawLine(RoundDevice(w - 0.6 * e), y, w - 1, y);
      const QString T = Q(FloatToStrFixed(1, Value));
      Canvas.setPen(Qt::black);
      Canvas.drawText(RoundDevice(w - e / 2 - 0.1 * e) - M.horizontalAdvance(T), RoundDevice(y - Th - 0.05 * e) + M.ascent(),
                      T);
    }
  }
  Canvas.restore();
}

void T_3DSPL::DrawReadOut(QPainter& Canvas) {
  if (height() <= 150) return;
  const std::string Text = ReadOutText();
  if (Text.empty()) return;
  Canvas.save();
  const QFontMetrics M = Canvas.fontMetrics();
  const int Th = M.height(), H = height();
  const int Left = RoundDevice(0.5 * OneCm());
  // The box is as wide as this long sample text, not the current one, so it keeps its size while
  // the mouse moves from receiver to receiver.
  const int Right = Left + M.horizontalAdvance(QStringLiteral(
                               "Receiver 823 at (x,y,z) = (12,123; 19,123; 28,234) - SPL(lin)= 99,234 db at 1000 Hz1234567890"));
  const QRect Box(QPoint(Left, H - RoundDevice(1.6 * Th)), QPoint(Right, H - RoundDevice(0.4 * Th)));
  Canvas.setPen(Qt::black);
  Canvas.setBrush(QColor(240, 240, 240));
  Canvas.drawRect(Box);
  const QString T = Q(Text);
  Canvas.drawText((Left + Right - M.horizontalAdvance(T)) / 2, H - RoundDevice(1.5 * Th) + M.ascent(), T);
  Canvas.restore();
}

void T_3DSPL::Draw(QPainter& Canvas) {
  if (!isEnabled()) return;
  if (!DrawIt) {
    DrawErrors(Canvas);
    return;
  }
  Canvas.save();
  // The room is painted either under or over the cells, never both; the flag is tested again after
  // the cells and sources for the second case.
  if (FDrawGeometryFirst) T_3DSourcesEdit::Draw(Canvas);
  DrawCells(Canvas);
  TSouRecShapes Shapes;
  if (FJobNumber < 0) {
    DrawEditedItem(Canvas);
  } else {
    DrawSelectedTowardsPoint(Shapes);
    DrawSources(Shapes);
    PaintShapes(Canvas, Shapes);
  }
  if (!FDrawGeometryFirst) T_3DSourcesEdit::Draw(Canvas);
  DrawColourStrip(Canvas);
  Canvas.restore();
}

void T_3DSPL::paintEvent(QPaintEvent* Event) {
  T_3DSourcesEdit::paintEvent(Event);
  if (!isEnabled() || !DrawIt) return;
  QPainter P(this);
  P.setFont(font());
  // The read-out and the drag rectangle are painted here and not in Draw, so they appear on the
  // screen only and stay out of what Draw puts on other devices.
  DrawReadOut(P);
  if (FDragging && !ScaleIsScrooling) {
    P.setPen(QPen(Qt::black, 1, Qt::DotLine));
    P.setBrush(Qt::NoBrush);
    P.drawRect(QRect(FirstZoomScalePt, SecondZoomScalePt).normalized());
  }
}

// ---- mouse ---------------------------------------------------------------------------------

void T_3DSPL::MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
  // A press in the strip starts a change of the scale and does not reach the base class, so the
  // view does not react to it. The left button zooms, the right one scrolls.
  if (InScaleZone(X) && (Button == Qt::LeftButton || Button == Qt::RightButton)) {
    FirstZoomScalePt = SecondZoomScalePt = QPoint(X, Y);
    ScaleIsScrooling = Button == Qt::RightButton;
    FDragging = true;
    return;
  }
  T_3DSourcesEdit::MouseDown(Button, Shift, X, Y);
}

void T_3DSPL::MouseMove(TShiftState Shift, int X, int Y) {
  // A drag that has begun goes on when the mouse leaves the strip, and no receiver is picked
  // meanwhile.
  if (InScaleZone(X) || FDragging) {
    setCursor(Qt::PointingHandCursor);
    if (FDragging) {
      SecondZoomScalePt = QPoint(X, Y);
      update();
    }
    return;
  }
  if (DrawIt && GridReceiverPointList) {
    int32_t Best = -1;
    int64_t BestD = std::numeric_limits<int64_t>::max();
    for (int32_t r = 0; r < NumberOfReceivers; ++r) {
      if (!ReceiverIsActive(r)) continue;
      const TDevicePoint D = WorldToDevicePoint(GridReceiverPointList->GetPoint(r));
      // Squared distances are enough to find the nearest receiver on the screen, and 64 bits keep
      // the squares of far-off points from overflowing. On a tie the lower index wins.
      const int64_t dx = D.X - X, dy = D.Y - Y;
      if (dx * dx + dy * dy < BestD) BestD = dx * dx + dy * dy, Best = r;
    }
    CurrentReceiver = Best >= 0 ? Best : std::min(1, std::max(0, NumberOfReceivers - 1));
    update();
  }
  unsetCursor();
  T_3DSourcesEdit::MouseMove(Shift, X, Y);
}

void T_3DSPL::mouseReleaseEvent(QMouseEvent* Event) {
  T_3DSourcesEdit::mouseReleaseEvent(Event);
  const QPoint P = Event->position().toPoint();
  MouseUp(Event->button(), P.x(), P.y());
}

void T_3DSPL::MouseUp(Qt::MouseButton Button, int /*X*/, int Y) {
  if (!FDragging) return;
  FDragging = false;
  const TDirectSoundRange Old{MinValues, MaxValues, StepValues};
  // The drag counts as a zoom only when it began and ended with the left button. Only the heights
  // of its two ends are passed on, so sideways movement has no effect on the new range.
  ApplyRange(DragDirectSoundRange(Old, Button == Qt::LeftButton && !ScaleIsScrooling, FirstZoomScalePt.y(), Y,
                                  height(), IsYOrigin, ColorScaleObj->ColorsInScale, AutoRange()));
  FirstZoomScalePt = QPoint(999999, 0);
  Repaint();
}

// ---- output --------------------------------------------------------------------------------

bool T_3DSPL::WriteASCIIFileForAllGridReceiverReceivers(const std::string& ASCIIFileName) {
  if (!GridReceiverPointList) return false;
  // Job numbers and negated source numbers share one field: -3 gives "source 3" and 3 gives "job
  // 3".
  const std::string Title = FJobNumber < 0 ? "3D Direct Sound for source " + std::to_string(-FJobNumber)
                                           : "3D Direct Sound for job " + std::to_string(FJobNumber);
  std::string Error;
  if (!SaveExportLines(ASCIIFileName,
                       DirectSoundExportLines(Title, ReceiverSPLs, *GridReceiverPointList, RoomCorner(),
                                              static_cast<char>(SetupParameters.ASCIIseperator)),
                       TTextEncoding::ASCII, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  AskToShowFileInEditor(ASCIIFileName, ASCIIFileName + " has been created.", TMsgDlgType::mtConfirmation, 0, 0, 0,
                        true);
  return true;
}

// Gives the current receiver's absolute position for a new list item. Without a grid it signals
// NoGrid, leaves Position alone and returns false.
bool T_3DSPL::NewItemPosition(const char* NoGrid, TPt3D& Position) const {
  if (NumberOfReceivers == 0 || !GridReceiverPointList) {
    SignalBeep(NoGrid);
    return false;
  }
  const TSPt3D P = GetcurrentReceiverPosition();
  const TPt3D C = RoomCorner();
  Position = TPt3D(P.x + C.x, P.y + C.y, P.z + C.z);
  return true;
}

void T_3DSPL::AddReceiverToReceiverList() {
  TPt3D Position;
  if (!NewItemPosition("No receiver in Grid!", Position) || ReceiverList == nullptr) return;
  int32_t Number = 0;
  ReceiverList->GetUserNumberToAdd(Number);
  auto Receiver = TNumberedItemObj::createNew<TReceiverPositionObj>(Number);
  // Users see receivers counted from 1, so index 0 appears as <1>.
  Receiver->Description = "Receiver defined from grid receiver: <" + std::to_string(CurrentReceiver + 1) + ">";
  Receiver->AbsPosition = Position;
  // Asked before the list is touched, so a refusal leaves both the receiver list and the jobs as
  // they were.
  if (JobList != nullptr && !JobList->ConfirmOverWriteReceiver(Number, false)) return;
  // Copied first, because Receiver must not be read any more once it has been moved into the list.
  const std::string Descr = Receiver->Description;
  ReceiverList->AddNumberedItem(Descr, std::move(Receiver));
  // When saving fails, the receiver still stays in the list in memory, and the other windows are
  // told about it all the same.
  if (!ReceiverList->Save()) ShowMessageDlg("The receiver list could not be saved.", TMsgDlgType::mtError, mbOK);
  NotifySourcesChanged();
  SignalBeep("Receiver added to Receiver List as receiver: " + std::to_string(Number));
}

// Shared by the point and array source commands. Descr ends with an opening "<", which is closed
// here after the receiver's number.
template <class T>
void T_3DSPL::AddSourceOfKind(const char* Descr, const char* Question, const char* Done) {
  TPt3D Position;
  if (!NewItemPosition("No receivers in Grid!", Position) || SourceList == nullptr) return;
  int32_t Number = 0;
  SourceList->GetUserNumberToAdd(Number);
  auto Source = TNumberedItemObj::createNew<T>(Number);
  Source->Description = Descr + std::to_string(CurrentReceiver + 1) + ">";
  Source->AbsPosition = Position;
  // Compiled only for array sources, so the point source type needs no such method. It runs after
  // the position has been set.
  if constexpr (std::is_same_v<T, TArraySourceObj>) Source->InitRelativeArrayTransducerCoords();
  // Until the answer is yes the source exists only in this method; with any other answer it is
  // discarded and the list stays unchanged.
  if (ShowMessageDlg(Question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;
  const std::string Text = Source->Description;
  // Added and saved before the notice, so that the windows that redraw see the new source.
  SourceList->AddNumberedItem(Text, std::move(Source));
  if (!SourceList->Save()) ShowMessageDlg("The source list could not be saved.", TMsgDlgType::mtError, mbOK);
  NotifySourcesChanged();
  SignalBeep(Done + std::to_string(Number));
}

void T_3DSPL::AddPointSourceToSourceList() {
  AddSourceOfKind<TPointSourceObj>("Source defined from grid receiver: <", "Save new point source ?",
                                   "Point source added to Source List as source: ");
}

void T_3DSPL::AddArraySourceToSourceList() {
  AddSourceOfKind<TArraySourceObj>("Array Source defined from grid receiver: <", "Save new array source ?",
                                   "Array source added to Source List as source: ");
}

}  // namespace telvo
