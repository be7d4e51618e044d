/*
 * Draws the reflection paths, diffraction lines and intensity vectors of one job over the 3-D room
 * view. SetPointResponseData selects the job, keeps a pointer to the caller's early reflections
 * and prepares wall geometry and stepper; SetReflectionMode and the OperateOnePath methods then
 * choose a reflection and how much of it shows. BuildPath turns the chosen reflection into Path,
 * the shared state that the drawing methods read. ShowPointerVector switches Draw over to the
 * intensity cursor and hedgehog, and changing the mode or stepping switches it back. Drawing can
 * itself rebuild Path and move the stepper, so a paint is not free of state changes.
 */
#include "jobs/ui/ReflectionPathView.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "calc/RayProcs.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "jobs/EarlyReflsDisplay.h"
#include "jobs/JobList.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Direction labels drawn around the receiver frame when there is no room or receiver.
struct TDirectionLabel {
  const char* Text;
  // Offset from the foot of the frame, multiplied by the drawing scale before projection.
  TPt3D Dir;
};
// Opposite directions stand next to each other: Draw joins entries 0 and 1, 2 and 3, 4 and 5 to
// form the three axes, so a new order must keep these pairs.
constexpr TDirectionLabel DirectionLabels[6] = {
    {"Front", {-1, 0, 0}}, {"Behind", {1, 0, 0}}, {"Left", {0, -1, 0}},
    {"Right", {0, 1, 0}},  {"Down", {0, 0, -1}},  {"Up", {0, 0, 1}}};

QPoint ScreenPoint(const T_3DView& V, const TPt3D& P) {
  const TDevicePoint D = V.WorldToDevicePoint(TSPt3D(P));
  return {D.X, D.Y};
}

// Falls back to 344 when there is no room data or its speed is not positive, so that lengths
// derived from times stay usable.
double SpeedOfSound() { return RoomData != nullptr && RoomData->SpeedOfSound > 0 ? RoomData->SpeedOfSound : 344; }

}  // namespace

T_3DReflectionPaths::T_3DReflectionPaths(QWidget* Parent)
    : T_3DSourcesDefined(Parent), FReflectogramColorMode(GUIColors.ReflectogramColorMode) {
  // The set-up holds milliseconds and Resolution is in seconds: 0.5 ms becomes 0.0005.
  if (RoomSetup != nullptr && RoomExists()) Resolution = RoomSetup->ImpulseResponseResolution * 0.001f;
  SetReflectionMode(TReflectionMode::rmNone);
}

T_3DReflectionPaths::~T_3DReflectionPaths() = default;

// Looks up the receiver item before the base class handles the job. Without a valid job or the
// lists the item stays -1, which the drawing code takes as "no receiver": it then uses the room's
// centroid as foot and draws the direction frame.
void T_3DReflectionPaths::ChangeJobNo(int32_t JobNo) {
  SelectedReceiverItem = -1;
  if (JobNo > 0 && JobList != nullptr && ReceiverList != nullptr)
    SelectedReceiverItem = ReceiverList->GetItemNo(JobList->GetPointReceiverNumb(JobNo));
  T_3DSourcesDefined::ChangeJobNo(JobNo);
}

// AEarlyReflsForDisplay is kept as a pointer and not owned, and the stepper's OrderOf captures the
// list inside it, so the object must outlive this view or be replaced by another call. The number
// of reflections is read here once; after the list has been refilled this must be called again.
// The stepper's display list is not touched here but in SetReflectionMode.
void T_3DReflectionPaths::SetPointResponseData(int32_t JobNo,
                                               const TEarlyReflsForTeeChartDisplay* AEarlyReflsForDisplay) {
  ChangeJobNo(JobNo);
  EarlyReflsForDisplay = AEarlyReflsForDisplay;
  if (RoomExists()) Geometry = std::make_unique<TRayGeometry>(TRayGeometry::FromRoomModel());
  const TEarlyReflsList* L = EarlyReflsForDisplay != nullptr ? &EarlyReflsForDisplay->EarlyReflsList : nullptr;
  if (L == nullptr || L->Count() == 0) {
    // A step size of 0 marks "no time steps"; GetReflectionTimeAsOrder tests for it before it
    // divides.
    DirectTime = 0;
    TimeReflectogramStepSize = 0;
    NReflectogramTimeSteps = 1;
  } else {
    // The first item supplies the direct time and the last one the end of the time range, so the
    // list has to be in time order.
    DirectTime = L->Item(0).Refl.Time;
    ReflectogramTimeSteps(DirectTime, L->Item(L->Count() - 1).Refl.Time, TimeReflectogramStepSize,
                          NReflectogramTimeSteps);
  }
  Stepper.ReflCount = L != nullptr ? L->Count() : 0;
  Stepper.OrderOf = [L](int32_t i) {
    // The guard lets the stepper ask for an index outside the list and get order 0. Higher orders
    // are cut to MaxEarlyWalls.
    return L != nullptr && i >= 0 && i < L->Count() ? std::min<int32_t>(L->Item(i).Refl.Order, MaxEarlyWalls) : 0;
  };
  // A missing or unreadable diffraction-line file leaves the job without diffraction lines.
  ListsOfdiffractionLinePoints.clear();
  if (FileOfKindExists(TFiles::DiffrLines, JobNo)) {
    try {
      ReadPointResultFile(RoomFileNameOfKind(TFiles::DiffrLines, JobNo),
                          [&](TStream& F) { ListsOfdiffractionLinePoints = ReadDiffractionLines(F); });
    } catch (const EReadError&) {
      ListsOfdiffractionLinePoints.clear();
    }
  }
  Repaint();
}

// Leaves the intensity display, hands the current display list to the stepper before its mode is
// set, and then rebuilds Path, which may still hold another reflection. A changed display list
// reaches the stepper through this method, so call it again after such a change.
void T_3DReflectionPaths::SetReflectionMode(TReflectionMode Value) {
  FPointerVectorIsOn = false;
  if (EarlyReflsForDisplay != nullptr) Stepper.DisplayList = EarlyReflsForDisplay->EarlyReflsInDisplayList;
  Stepper.SetMode(Value);
  if (Stepper.Current() >= 0) BuildPath(Stepper.Current());
  Repaint();
}

int32_t T_3DReflectionPaths::GetCurrentSelectedRefl() const { return Stepper.Current(); }

void T_3DReflectionPaths::SetShowImageSources(bool Value) {
  if (Value == FShowImageSources) return;
  FShowImageSources = Value;
  Repaint();
}

// Steps through the three colour modes and wraps around to the first.
void T_3DReflectionPaths::ToggleReflectogramColorMode() {
  FReflectogramColorMode = static_cast<TReflectogramColorMode>((static_cast<int>(FReflectogramColorMode) + 1) % 3);
  Repaint();
}

// Goes to the next of the four time scales, wrapping around. While the pointer vector is shown and
// the automatic scale is forced, a step to a fixed scale is refused with a message and the old
// scale stays. A step to the automatic scale passes.
void T_3DReflectionPaths::IncIntensityTimeScale() {
  const auto Next = static_cast<TIntensityTimeScale>((static_cast<int>(FIntensityTimeScale) + 1) % 4);
  if (FPointerVectorIsOn && Next != TIntensityTimeScale::itsAuto && FForceIntensityAutoScale) {
    ShowMessageDlg(
        "Can't select time scales Music, Speech and Studio with the impulse response resolution "
        "currently applied in the room setup\n\r  change the resolution to 1 ms (or 0.5, 0.25, 0.1 ms)!",
        TMsgDlgType::mtError, mbOK);
    return;
  }
  FIntensityTimeScale = Next;
  Repaint();
}

// Call this before intensity vectors are shown: TimeColour and the legend of the automatic scale
// both read the IntensityScale computed here. It does not repaint by itself.
void T_3DReflectionPaths::SetIntensityResolutionAndMaxTime(float _Resolution, float _MaxTime) {
  Resolution = _Resolution;
  IntensityScale = IntensityTimeSteps(_Resolution, _MaxTime, FForceIntensityAutoScale);
}

// Steps one stage back, leaving the intensity display if it was on. The path is rebuilt just when
// the stepper has moved to another reflection; a step inside the same path changes the order up to
// which it is drawn, and Path stays valid. The result tells whether the stepper moved.
bool T_3DReflectionPaths::OperateOnePathBack(bool AllReflPath) {
  FPointerVectorIsOn = false;
  const int32_t Was = Stepper.Current();
  const bool Moved = Stepper.Back(AllReflPath);
  if (!Stepper.Signal.empty()) SignalBeep(Stepper.Signal);
  if (Stepper.Current() != Was && Stepper.Current() >= 0) BuildPath(Stepper.Current());
  Repaint();
  return Moved;
}

// The counterpart of OperateOnePathBack, with the same rule for rebuilding the path.
bool T_3DReflectionPaths::OperateOnePathForward(bool AllReflPath) {
  FPointerVectorIsOn = false;
  const int32_t Was = Stepper.Current();
  const bool Moved = Stepper.Forward(AllReflPath);
  if (!Stepper.Signal.empty()) SignalBeep(Stepper.Signal);
  if (Stepper.Current() != Was && Stepper.Current() >= 0) BuildPath(Stepper.Current());
  Repaint();
  return Moved;
}

// From here on Draw shows the intensity vectors in place of the reflections, until a step or
// SetReflectionMode clears the flag.
void T_3DReflectionPaths::ShowPointerVector(const TPt3D& APointerVector, float Time) {
  FPointerVectorIsOn = true;
  PointerVector.Pt = APointerVector;
  PointerVector.Time = Time;
  Repaint();
}

// Adds one spike without repainting, so a whole hedgehog can be collected and then shown by a
// single repaint, for example that of ShowPointerVector.
void T_3DReflectionPaths::AddToHedgeHog(const TPt3D& APointerVector, float Time, int32_t Number) {
  HedgeHogVectors.push_back({APointerVector, Time, Number});
}

// Gives the number of the time step after the direct sound. With the direct sound at 10 ms and
// steps of 5 ms, a reflection at 22 ms gives floor(12 / 5) = 2. A time before the direct sound
// gives a negative number, which the caller's colour lookup clamps.
int32_t T_3DReflectionPaths::GetReflectionTimeAsOrder(float ReflTimeInSec) const {
  if (!(TimeReflectogramStepSize > 0)) return 0;
  return static_cast<int32_t>(std::floor((ReflTimeInSec - DirectTime) / TimeReflectogramStepSize));
}

TColor T_3DReflectionPaths::GetReflectionColor(int32_t Order, float Time) const {
  // Clamped to the eleven order colours: order 14 takes colour 10, and a negative time step takes
  // colour 0.
  const auto OrderColour = [](int32_t k) { return GUIColors.ReflectionOrderColours[std::clamp(k, 0, 10)]; };
  if (FReflectogramColorMode != TReflectogramColorMode::rcmTime) return OrderColour(Order);
  // The automatic scale borrows the order colours, indexed by time step; DrawPathBox builds its
  // time legend from the same colours and must stay in step with this.
  if (FIntensityTimeScale == TIntensityTimeScale::itsAuto) return OrderColour(GetReflectionTimeAsOrder(Time));
  // The fixed scales classify the time after the direct sound, hence the subtraction.
  return GUIColors.TimeIntervalColours[TimeClassOf(FIntensityTimeScale, Time - DirectTime).ColourIndex];
}

// Colour of an intensity vector. Unlike GetReflectionColor it takes t as it is, without
// subtracting the direct time. A forced automatic scale wins over the chosen one, and the legend
// in DrawPointerVectors applies the same test.
TColor T_3DReflectionPaths::TimeColour(float t) const {
  if (FIntensityTimeScale == TIntensityTimeScale::itsAuto || FForceIntensityAutoScale)
    return GUIColors.AutoTimeColours[AutoIntensityColourIndex(IntensityScale, t)];
  return GUIColors.TimeIntervalColours[TimeClassOf(FIntensityTimeScale, t).ColourIndex];
}

// Leaves the point at its default when no receiver is selected.
TPt3D T_3DReflectionPaths::ReceiverPosition() const {
  TPt3D P;
  if (ReceiverList != nullptr && SelectedReceiverItem >= 0) ReceiverList->GetRelReceiverPosition(SelectedReceiverItem, P);
  return P;
}

// The smaller of the room's x and y extents, used to size vectors and the direction frame so that
// they suit the room.
float T_3DReflectionPaths::RoomExtent() const {
  return static_cast<float>(std::min(CubeNetUpper.x - CubenetLower.x, CubeNetUpper.y - CubenetLower.y));
}

// Replaces Path and the stepper's MaxReflOrder with those of reflection ReflIndex. An index out of
// range, or absent data or geometry, leaves the previous path in place. Since there is one Path
// for all, a caller that builds several in a row must build the current reflection last.
void T_3DReflectionPaths::BuildPath(int32_t ReflIndex) {
  if (EarlyReflsForDisplay == nullptr || Geometry == nullptr) return;
  const TEarlyReflsList& L = EarlyReflsForDisplay->EarlyReflsList;
  if (ReflIndex < 0 || ReflIndex >= L.Count()) return;
  const TFullEarlyReflDataWithSourceAndDiffData& R = L.Item(ReflIndex);
  TPt3D Source;
  if (SourceList != nullptr) {
    // When the source is not in the list, Source keeps its default position and the path is built
    // all the same.
    const int Item = SourceList->GetItemNo(R.UserSourceNum);
    if (Item >= 0) Source = SourceList->GetRelSourcePosition(Item);
  }
  const TRayGeometry& G = *Geometry;
  TWallPlanes W;
  // The wall numbers come from the result data, so both functions check them against the geometry:
  // an unknown wall gives distance 0 or a default normal instead of an access outside the wall
  // data.
  W.Intersect = [&G](const TPt3D& S, const TPt3D& D, int32_t Wall, TPt3D& P) {
    return Wall >= 0 && Wall < G.WallCount() ? G.IntersectRayWithWallPlane(S, D, Wall, P) : 0.0;
  };
  W.Normal = [&G](int32_t Wall) { return Wall >= 0 && Wall < G.WallCount() ? G.Normal(Wall) : TPt3D(); };
  Path = BuildReflectionPath(R, ReflIndex, Source, ReceiverPosition(), DirectTime, W);
  Stepper.MaxReflOrder = Path.MaxReflOrder;
}

// Draws segments From to To of Path, both included and cut to the existing ones. Segment s joins
// points s and s + 1, so a path with MaxReflOrder 2 has segments 0, 1 and 2 and needs four points.
// A To below 0 draws no segment.
void T_3DReflectionPaths::DrawPathSegments(QPainter& Canvas, int32_t From, int32_t To) {
  const bool ColourMode = FReflectogramColorMode != TReflectogramColorMode::rcmNone;
  const TColor PathColour =
      ColourMode ? GetReflectionColor(Path.IMS.IMS_Order, Path.IMS.IMS_Time)
                 : (Stepper.Mode == TReflectionMode::rmSelectedReflection ? GUIColors.ReflPathSelectedRay
                                                                          : GUIColors.ReflPathRay);
  for (int32_t s = std::max(From, 0); s <= std::min(To, Path.MaxReflOrder); ++s) {
    const auto k = static_cast<size_t>(s);
    Canvas.setPen(QPen(ColourOf(PathColour), 2));
    Canvas.drawLine(ScreenPoint(*this, Path.IMS.ReflPoints[k]), ScreenPoint(*this, Path.IMS.ReflPoints[k + 1]));
    // The surface entry k + 1 belongs to the end point of the segment, so a surface lights up
    // together with the ray that reaches it.
    const int32_t Wall = Path.ReflSurfaces[k + 1];
    if (Wall > 0) {
      QPoint Centre;
      DrawSurfaceOutline(Canvas, Wall, Centre, false, SurfaceIsDotted(Wall) ? Qt::DotLine : Qt::SolidLine,
                         ColourOf(GUIColors.ReflPathHighlightedSurface));
    }
  }
  // The image source appears once the last segment is drawn; while the path is still being stepped
  // through it stays hidden.
  if (!FShowImageSources || To < Path.MaxReflOrder || EarlyReflsForDisplay == nullptr) return;
  const TEarlyReflsList& L = EarlyReflsForDisplay->EarlyReflsList;
  if (Path.IMS.IdNo < 0 || Path.IMS.IdNo >= L.Count()) return;
  const int b = std::clamp(CurrentBand, 1, 8);
  // The circle shrinks with the distance from the strongest reflection in this band: at the
  // maximum the radius is 4, 20 below it 3, and from 60 below on it stays at 1.
  const double r = std::max(1.0, 4 - (L.MaxStrength[b] - L.Item(Path.IMS.IdNo).Refl.Strength[b]) / 20.0);
  // Scales the radius to the printer's resolution; at 38 pixels per cm it is unchanged.
  const double Px = ToPrinter ? r * OneCMInPixelsX / 38.0 : r;
  const QPoint C = ScreenPoint(*this, Path.IMS.Pt);
  Canvas.setPen(QPen(ColourOf(ColourMode ? PathColour : GUIColors.Marker), 1));
  Canvas.setBrush(Qt::NoBrush);
  Canvas.drawEllipse(QPointF(C), Px, Px);
  // A half circle two pixels outside the marker singles out a late reflection.
  if (Path.IMS.DelayMoreThan50Ms) {
    const double R2 = Px + 2;
    // The right half: from the bottom point counter-clockwise to the top point.
    Canvas.drawArc(QRectF(C.x() - R2, C.y() - R2, 2 * R2, 2 * R2), -90 * 16, 180 * 16);
  }
}

// Draws the paths that the mode asks for. In the modes with several paths the others come first
// and in full, and the current one last: it then lies on top, is cut at the stepper's order, and
// is what Path holds when DrawPathBox reads it afterwards.
void T_3DReflectionPaths::DrawReflections(QPainter& Canvas) {
  if (EarlyReflsForDisplay == nullptr || EarlyReflsForDisplay->EarlyReflsList.Count() == 0) return;
  switch (Stepper.Mode) {
    case TReflectionMode::rmNone: return;
    case TReflectionMode::rmSelectedReflection: {
      const int32_t Selected = EarlyReflsForDisplay->SelectedRefl;
      // The selection can change in the display object without a call to this view, so it is
      // compared at each paint. A new selection is shown with its whole path.
      if (Selected != Stepper.FCurrentSelectedRefl) {
        Stepper.FCurrentSelectedRefl = Selected;
        BuildPath(Selected);
        Stepper.CurrentReflOrder = Path.MaxReflOrder;
      }
      if (Selected < 0) return;
      break;
    }
    case TReflectionMode::rmSelectedReflections: {
      const std::vector<int32_t>& List = Stepper.DisplayList;
      if (List.empty()) return;
      for (size_t i = List.size() - 1; i-- > 0;) {
        BuildPath(List[i]);
        DrawPathSegments(Canvas, 0, Path.MaxReflOrder);
      }
      if (Stepper.FCurrentRefl < 0) return;
      BuildPath(Stepper.Current());
      break;
    }
    case TReflectionMode::rmAllReflections:
      // With reflection 3 current, this draws 2, 1 and 0 completely; reflection 3 follows below,
      // up to the current step.
      for (int32_t i = Stepper.FCurrentSelectedRefl - 1; i >= 0; --i) {
        BuildPath(i);
        DrawPathSegments(Canvas, 0, Path.MaxReflOrder);
      }
      if (Stepper.FCurrentSelectedRefl < 0) return;
      BuildPath(Stepper.FCurrentSelectedRefl);
      break;
  }
  DrawPathSegments(Canvas, 0, Stepper.CurrentReflOrder);
}

// Shown when the stepper asks for diffraction, and also when the job has no reflections, as the
// view would otherwise have no paths to show.
void T_3DReflectionPaths::DrawDiffractionLines(QPainter& Canvas) {
  const bool NoReflections =
      EarlyReflsForDisplay == nullptr || EarlyReflsForDisplay->EarlyReflsList.Count() == 0;
  if (!Stepper.ShowDiffraction && !NoReflections) return;
  for (const std::vector<TSurfSPt3D>& Line : ListsOfdiffractionLinePoints) {
    // Lines of two points or fewer are skipped, which also makes the access to points 1 and 2
    // below valid.
    if (Line.size() <= 2) continue;
    Canvas.setPen(QPen(ColourOf(GUIColors.ReflPathRay), 1, Qt::DotLine));
    for (size_t k = 1; k < Line.size(); ++k) {
      const TDevicePoint A = WorldToDevicePoint(Line[k - 1].Pt), B = WorldToDevicePoint(Line[k].Pt);
      Canvas.drawLine(A.X, A.Y, B.X, B.Y);
      Canvas.drawEllipse(QPointF(B.X, B.Y), 2.5, 4);
    }
    for (size_t k = 1; k <= 2; ++k)
      if (Line[k].SourceSurfNumb >= 0) {
        QPoint Centre;
        DrawSurfaceOutline(Canvas, Line[k].SourceSurfNumb, Centre, false, Qt::SolidLine,
                           ColourOf(GUIColors.ReflPathHighlightedSurface));
      }
  }
}

// Lays the box out from the bottom right corner upwards: the label and value lines at the bottom,
// above them the legend, above that the titles. With no lines the frame is left out and the legend
// moves down.
void T_3DReflectionPaths::DrawBox(QPainter& Canvas,
                                  const std::vector<std::pair<std::string, std::string>>& Lines,
                                  const std::vector<std::pair<TColor, std::string>>& Legend,
                                  const std::vector<std::string>& Titles) {
  const QFontMetrics M = Canvas.fontMetrics();
  const int h = M.height();
  // Both column widths come from sample texts, not from the actual contents, so the box keeps its
  // width while the values change.
  const int ValueWidth = M.horizontalAdvance("1234567890");
  const int LabelWidth = ValueWidth + M.horizontalAdvance("Path <mm>: ");
  const int Right = width() - 4;
  // For a height of 400, a text height of 16 and four lines, Top is 400 - 4 - 64 - 4 = 328, and
  // the frame reaches down to 396.
  int Top = height() - 4 - h * static_cast<int>(Lines.size()) - 4;
  Canvas.setPen(Qt::black);
  Canvas.setBrush(Qt::white);
  if (!Lines.empty()) Canvas.drawRect(Right - LabelWidth - ValueWidth, Top, LabelWidth + ValueWidth, height() - 4 - Top);
  int y = Top + 2 + M.ascent();
  for (const auto& [Label, Value] : Lines) {
    Canvas.drawText(Right - LabelWidth - ValueWidth + 4, y, QString::fromStdString(Label));
    Canvas.drawText(Right - ValueWidth, y, QString::fromStdString(Value));
    y += h;
  }
  // The colour legend above, right-aligned, with its title lines on top.
  const int Box = std::max(8, OneCMInPixelsY / 2);
  y = Top - 4;
  Canvas.setBrush(Qt::NoBrush);
  // Goes backwards because y moves upwards: the first entry ends up at the top. The titles below
  // are handled in the same way.
  for (auto it = Legend.rbegin(); it != Legend.rend(); ++it) {
    y -= Box + 2;
    Canvas.fillRect(Right - Box, y, Box, Box, ColourOf(it->first));
    Canvas.drawRect(Right - Box, y, Box, Box);
    const QString Text = QString::fromStdString(it->second);
    Canvas.drawText(Right - Box - 4 - M.horizontalAdvance(Text), y + Box / 2 + M.ascent() / 2, Text);
  }
  for (auto it = Titles.rbegin(); it != Titles.rend(); ++it) {
    y -= h;
    const QString Text = QString::fromStdString(*it);
    Canvas.drawText(Right - M.horizontalAdvance(Text), y + M.ascent(), Text);
  }
}

// Fills PathBox and draws it with the legend of the colour mode. PathBox is emptied first, so in a
// view of 200 pixels or less, where nothing is drawn, no old lines remain. It reads Path and
// therefore has to run after DrawReflections.
void T_3DReflectionPaths::DrawPathBox(QPainter& Canvas) {
  PathBox.clear();
  if (height() <= 200) return;
  const bool Boxed = Stepper.Mode == TReflectionMode::rmSelectedReflection ||
                     Stepper.Mode == TReflectionMode::rmAllReflections;
  // The colours are copied out of the packed colour record: a reference into it would be
  // misaligned.
  std::vector<std::pair<TColor, std::string>> Legend;
  std::vector<std::string> Titles;
  if (FReflectogramColorMode == TReflectogramColorMode::rcmOrder) {
    Titles = {"Order"};
    const int32_t Last = RoomSetup != nullptr ? std::clamp(RoomSetup->TransitionOrder, 0, 10) : 3;
    for (int32_t k = 0; k <= Last; ++k) Legend.emplace_back(TColor{GUIColors.ReflectionOrderColours[k]}, std::to_string(k));
  } else if (FReflectogramColorMode == TReflectogramColorMode::rcmTime) {
    if (FIntensityTimeScale == TIntensityTimeScale::itsAuto) {
      Titles = {"Time rel. direct <ms>"};
      // Each label is the upper end of its step: with steps of 5 ms the entries read 5.00, 10.00
      // and so on, at most eleven of them.
      for (int32_t k = 0; k < std::min(NReflectogramTimeSteps, 11); ++k)
        Legend.emplace_back(TColor{GUIColors.ReflectionOrderColours[k]},
                            FloatToStrFixed(2, (k + 1) * TimeReflectogramStepSize * 1000));
    } else {
      Titles = {"Time rel. direct", std::string("Scale: ") + IntensityTimeScaleName(FIntensityTimeScale)};
      for (const TTimeClass& C : TimeClasses(FIntensityTimeScale))
        Legend.emplace_back(TColor{GUIColors.TimeIntervalColours[C.ColourIndex]}, C.Label);
    }
  } else {
    Titles = {"Step " + std::to_string(Stepper.CurrentReflOrder)};
  }
  if (Boxed && Stepper.Current() >= 0) {
    const double Unit = UserUnitToMetres(1.0);
    PathBox = PathBoxLines(Path, Stepper.CurrentReflOrder, DirectTime, SpeedOfSound(),
                           GetShortDimensionUnitName(), HideSurfaceString,
                           [](int32_t Wall) { return Wall + 1; });
    // The path length in the user's unit.
    const size_t PathLine = HideSurfaceString ? 1 : 3;
    if (Unit > 0 && Unit != 1 && PathLine < PathBox.size()) {
      // Order -1 means that no segment is drawn yet and gives length 0. Otherwise entry s + 1
      // holds the sum up to and including segment s.
      const int32_t s = std::clamp(Stepper.CurrentReflOrder, -1, Path.MaxReflOrder);
      const double Len = s < 0 ? 0.0 : Path.SumReflPathLength[static_cast<size_t>(s + 1)];
      // Dividing by the metres in one unit converts the length: 3.43 m with millimetres as unit
      // (0.001) reads 3430.00.
      PathBox[PathLine].second = FloatToStrFixed(2, Len / Unit);
    }
  }
  DrawBox(Canvas, PathBox, Legend, Titles);
}

// Draws the hedgehog, the current vector and its extension to the wall. The foot is the receiver,
// or the room's centroid without one, or the origin without a room. At a receiver the scale is a
// fifth of the room extent: in a room of 10 by 6 m a vector of length 1 is drawn 1.2 m long.
void T_3DReflectionPaths::DrawPointerVectors(QPainter& Canvas) {
  TPt3D Foot;
  double Scale = 1;
  if (RoomExists()) {
    if (SelectedReceiverItem < 0) {
      Foot = TPt3D(Centroid.x, Centroid.y, Centroid.z);
      Scale = RoomExtent();
    } else {
      Foot = ReceiverPosition();
      Scale = 0.2 * RoomExtent();
    }
  }
  const auto Tip = [&](const TPt3D& V) {
    return TPt3D(Foot.x + V.x * Scale, Foot.y + V.y * Scale, Foot.z + V.z * Scale);
  };
  // Runs from the last spike to the first, so earlier added spikes lie over later ones; the thick
  // current vector is drawn after them and covers them all.
  for (auto it = HedgeHogVectors.rbegin(); it != HedgeHogVectors.rend(); ++it) {
    Canvas.setPen(QPen(ColourOf(TimeColour(it->Time)), 2));
    Canvas.drawLine(ScreenPoint(*this, Foot), ScreenPoint(*this, Tip(it->Pt)));
  }
  Canvas.setPen(QPen(ColourOf(TimeColour(PointerVector.Time)), 5));
  Canvas.drawLine(ScreenPoint(*this, Foot), ScreenPoint(*this, Tip(PointerVector.Pt)));
  // The dotted line along the vector to the first wall it meets.
  TPt3D End = Tip(PointerVector.Pt);
  std::string Surface;
  if (Geometry != nullptr && FJobNumber > 0) {
    // A copy, because normalising changes it and the stored vector must keep its length for later
    // paints.
    TPt3D Dir = PointerVector.Pt;
    TDoubleReflPath Hit;
    double Dist = 0;
    // If no wall is found, End stays at the tip of the vector and the surface line in the box
    // stays empty.
    if (NormalizeInPlace(Dir) && Geometry->FindNextWallHit(-1, Foot, Dir, Hit, Dist) && Hit.EndSurface >= 0) {
      End = Hit.EndPt;
      // Surfaces count from 0 inside and from 1 on screen.
      Surface = std::to_string(Hit.EndSurface + 1);
      QPoint Centre;
      DrawSurfaceOutline(Canvas, Hit.EndSurface, Centre, false, Qt::SolidLine,
                         ColourOf(GUIColors.ReflPathHighlightedSurface));
    }
  }
  Canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
  Canvas.drawLine(ScreenPoint(*this, Foot), ScreenPoint(*this, End));
  std::vector<std::pair<std::string, std::string>> Lines;
  if (RoomExists() && FJobNumber > 0) Lines.emplace_back("Surface:", Surface);
  Lines.emplace_back("Path <" + GetShortDimensionUnitName() + ">: ",
                     FloatToStrFixed(2, PointerVector.Time * (RoomExists() ? SpeedOfSound() : 344.0)));
  Lines.emplace_back("Time <ms>: ", std::to_string(std::lround(PointerVector.Time * 1000)));
  // The colours are copied out of the packed colour record: a reference into it would be
  // misaligned.
  std::vector<std::pair<TColor, std::string>> Legend;
  // Must match the test in TimeColour, otherwise the legend would explain other colours than those
  // drawn.
  const bool Auto = FIntensityTimeScale == TIntensityTimeScale::itsAuto || FForceIntensityAutoScale;
  if (Auto) {
    // The colours start at index 1 and stop at 10. The last step gets no label, since it has no
    // upper limit to show.
    for (size_t k = 0; k < IntensityScale.size(); ++k)
      Legend.emplace_back(TColor{GUIColors.AutoTimeColours[std::min<size_t>(k + 1, 10)]},
                          k + 1 < IntensityScale.size() ? FloatToStrFixed(2, IntensityScale[k] * 1000) : "");
  } else {
    for (const TTimeClass& C : TimeClasses(FIntensityTimeScale))
      Legend.emplace_back(TColor{GUIColors.TimeIntervalColours[C.ColourIndex]}, C.Label);
  }
  DrawBox(Canvas, Lines, Legend,
          {"Intensity time", std::string("Scale: ") + (Auto ? "Auto" : IntensityTimeScaleName(FIntensityTimeScale)),
           std::string("Intensity mode: ") + (FIntensityPeakDetection ? "Peak" : "Slice")});
}

// Paints the room first, then either the intensity vectors or the reflections with their box, and
// last the direction frame when there is no room or receiver. The intensity vectors can be drawn
// without a room; reflections need one.
void T_3DReflectionPaths::Draw(QPainter& Canvas) {
  const QBrush KeepColor = Canvas.brush();
  if (RoomExists() && FJobNumber > 0) T_3DSourcesDefined::Draw(Canvas);
  else if (RoomExists()) T_3D::Draw(Canvas);
  Canvas.save();
  if (FPointerVectorIsOn) {
    DrawPointerVectors(Canvas);
  } else if (RoomExists()) {
    DrawReflections(Canvas);
    DrawDiffractionLines(Canvas);
    DrawPathBox(Canvas);
  }
  if (!RoomExists() || SelectedReceiverItem < 0) {
    const TPt3D Foot = RoomExists() ? TPt3D(Centroid.x, Centroid.y, Centroid.z) : TPt3D();
    const double Scale = RoomExists() ? RoomExtent() : 1.0;
    const auto At = [&](const TPt3D& D) {
      return ScreenPoint(*this, TPt3D(Foot.x + D.x * Scale, Foot.y + D.y * Scale, Foot.z + D.z * Scale));
    };
    // Each line joins two opposite labels through the foot, which gives the three axes.
    Canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
    for (int k = 0; k < 6; k += 2) Canvas.drawLine(At(DirectionLabels[k].Dir), At(DirectionLabels[k + 1].Dir));
    for (const TDirectionLabel& L : DirectionLabels) Canvas.drawText(At(L.Dir), L.Text);
  }
  Canvas.restore();
  // The saved canvas state dates from after the room was drawn, so restoring it does not undo a
  // brush set there; the brush kept at the start does.
  Canvas.setBrush(KeepColor);
}

}  // namespace telvo
