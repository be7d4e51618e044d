/*
 * Turns sources and receivers into TSouRecShape records, appended to a canvas in the order in
 * which they are to be painted. The list methods walk SourceList and ReceiverList, copy each
 * item's draw info into the Buf record of its kind and call the Draw method that reads this
 * record; a caller may also fill a record and call that method directly. Those methods build on
 * the small Add helpers, which scale symbol sizes and project world points through FView. The Buf
 * records are shared scratch space, so each draw overwrites what the last one of its kind left
 * there. The aiming source, selected or set by the job, gives receivers their direction and is
 * marked with a cross.
 */
#include "views/SourceReceiverDrawing.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// TColor has blue in the highest of its three bytes, so this is blue and not red.
constexpr TColor Blue = 0xFF0000;

// The internal number of a surface by its user number; -1 for none or one the room lacks.
int32_t WallOfUserSurface(int32_t UserNumber) {
  // User number 0 stands for no surface. The callers take -1 as a reason to leave the surface out.
  if (UserNumber == 0 || SurfaceStringHash == nullptr) return -1;
  const int32_t w = SurfaceStringHash->GetTelvoNumber(UserNumber);
  // The number must also index WallCornerNumbers, so one that is too large for the present room
  // counts as none.
  return w >= 0 && static_cast<std::size_t>(w) < WallCornerNumbers.size() ? w : -1;
}

TPt3D ToPt3D(const TSPt3D& P) { return {P.x, P.y, P.z}; }

}  // namespace

// Kind 'P', number 3 and description "Choir" give "P3 Choir", or "P3" without the description;
// kind 0 gives "3 Choir". An empty description that is asked for still leaves the blank at the
// end.
std::string SourceLabel(char Kind, int32_t Number, const std::string& Description,
                        bool WithDescription) {
  std::string S = Kind != 0 ? fmt::format("{}{}", Kind, Number) : fmt::format("{}", Number);
  if (WithDescription) S.append(" ").append(Description);
  return S;
}

// ---- geometry -------------------------------------------------------------------------------

float TSourceReceiverDrawing::GetSymbolScale() const { return 60.0f / FView.CurrViewParams.ZoomFactor; }

// The offset is rounded by itself and then added, so the same fx and fy move every point by the
// same number of pixels.
TDevicePoint TSourceReceiverDrawing::OffsetByCm(const TDevicePoint& P, double fx, double fy) const {
  return {P.X + RoundDevice(FView.OneCMInPixelsX * fx), P.Y + RoundDevice(FView.OneCMInPixelsY * fy)};
}

TDevicePoint TSourceReceiverDrawing::DevicePoint(const TPt3D& P) const {
  return FView.WorldToDevicePoint(TSPt3D(P));
}

// Radius is given before the device scale, which is applied here; a radius that is already scaled
// would be scaled twice. FillColour matters only with fillColour.
void TSourceReceiverDrawing::AddCircle(TSouRecShapes& Canvas, const TDevicePoint& C, float Radius,
                                       TColor Pen, TSouRecShape::TFill Fill,
                                       TColor FillColour) const {
  TSouRecShape S;
  S.Kind = TSouRecShape::skCircle;
  S.A = C;
  S.Size = Scaled(Radius);
  S.Pen = Pen;
  S.FillKind = Fill;
  S.Fill = FillColour;
  Canvas.push_back(std::move(S));
}

// Width is stored as given, without the device scale that symbol sizes get.
void TSourceReceiverDrawing::AddLine(TSouRecShapes& Canvas, const TDevicePoint& A,
                                     const TDevicePoint& B, TColor Pen, int32_t Width) const {
  TSouRecShape S;
  S.Kind = TSouRecShape::skLine;
  S.A = A;
  S.B = B;
  S.Pen = Pen;
  S.PenWidth = Width;
  Canvas.push_back(std::move(S));
}

// The text colour travels in Pen, and TextPlace keeps its default, so the text hangs below and to
// the right of At.
void TSourceReceiverDrawing::AddText(TSouRecShapes& Canvas, const TDevicePoint& At,
                                     const std::string& Text, TColor Colour) const {
  TSouRecShape S;
  S.Kind = TSouRecShape::skText;
  S.A = At;
  S.Pen = Colour;
  S.Text = Text;
  Canvas.push_back(std::move(S));
}

void TSourceReceiverDrawing::AddDirection(TSouRecShapes& Canvas, const TPt3D& P, const TPt3D& D,
                                          double Factor, TColor Pen, int32_t Width) const {
  TSPt3D U;
  NormalizeS(TSPt3D(D), U);
  // The length is measured in the world before projection, so a line that points towards the
  // viewer looks shorter. At zoom factor 30 the scale is 60 / 30 = 2, and Factor 1.25 gives a line
  // of 2.5; the length of D itself has no effect.
  const double L = static_cast<double>(GetSymbolScale()) * Factor;
  AddLine(Canvas, DevicePoint(P), DevicePoint(P + ToPt3D(U) * L), Pen, Width);
}

void TSourceReceiverDrawing::AddLoudspeaker(TSouRecShapes& Canvas, const TLSP_Drawing& Drawing,
                                            TColor Colour) const {
  // Editing is recognised by the colour alone, so callers must pass GUIColors.SourceEdit itself.
  // In any other case the edges keep the colours of the loudspeaker drawing.
  const bool Edit = Colour == GUIColors.SourceEdit;
  for (const TLSP_Edge& E : Drawing.LSP_Edges)
    AddLine(Canvas, FView.WorldToDevicePoint(E.Pt1), FView.WorldToDevicePoint(E.Pt2),
            Edit ? Colour : E.Color);
}

// Only the internal wall number is stored, not the corners; whoever paints the shape has to look
// them up while the room is still the same.
void TSourceReceiverDrawing::AddOutline(TSouRecShapes& Canvas, int32_t Wall, TColor Colour) const {
  TSouRecShape S;
  S.Kind = TSouRecShape::skOutline;
  S.Wall = Wall;
  S.Pen = Colour;
  Canvas.push_back(std::move(S));
}

void TSourceReceiverDrawing::AddSurfaceSymbol(TSouRecShapes& Canvas, const TDevicePoint& C,
                                              TColor Colour, bool Inactive) const {
  TSouRecShape S;
  S.Kind = TSouRecShape::skSquare;
  S.A = C;
  S.Size = Scaled(5);
  S.Pen = Colour;
  S.FillKind = Inactive ? TSouRecShape::fillNone : TSouRecShape::fillColour;
  S.Fill = Colour;
  Canvas.push_back(std::move(S));
}

// ---- one item -------------------------------------------------------------------------------

void TSourceReceiverDrawing::DrawPointSource(TSouRecShapes& Canvas, TColor Colour,
                                             bool Inactive) const {
  const TPointSourceDrawInfo& I = BufPointSourceDrawInfo;
  AddLoudspeaker(Canvas, I.LSP_Drawing, Colour);
  const TDevicePoint P = DevicePoint(I.RelPosition);
  AddCircle(Canvas, P, 5, Colour, Inactive ? TSouRecShape::fillNone : TSouRecShape::fillColour,
            Colour);
  // An omnidirectional source has no direction worth showing, so its orientation is left out even
  // when it is active.
  if (!I.ItsAnOmniOmitOrientationVectorIndrawing && !Inactive)
    AddDirection(Canvas, I.RelPosition, I.Orientation, 1, Colour, 1);
  AddText(Canvas, OffsetByCm(P, 0.05, 0.05),
          SourceLabel('P', I.SourceNumber, I._Description, FDoDrawDescriptions), Colour);
}

void TSourceReceiverDrawing::DrawArraySource(TSouRecShapes& Canvas, TColor Colour,
                                             bool Inactive) const {
  const TArraySourceDrawInfo& I = BufArraySourceDrawInfo;
  AddLoudspeaker(Canvas, I.LSP_Drawing, Colour);
  if (!Inactive) {
    TSouRecShape Cross;
    Cross.Kind = TSouRecShape::skCross;
    // The cross marks the anchor, which is a separate point from RelPosition, where the circle,
    // the direction line and the label go.
    Cross.A = DevicePoint(I.AnchorPosition);
    Cross.Size = Scaled(10);
    Cross.Pen = clBlack;
    Cross.PenWidth = 2;
    Canvas.push_back(std::move(Cross));
  }
  const TDevicePoint P = DevicePoint(I.RelPosition);
  AddCircle(Canvas, P, 5, Colour, TSouRecShape::fillBackground, 0);
  if (Inactive)
    AddCircle(Canvas, P, 5, Colour, TSouRecShape::fillNone, 0);
  else
    AddDirection(Canvas, I.RelPosition, I.Orientation, 1.25, Colour, 1);
  AddText(Canvas, OffsetByCm(P, 0.05, 0.05),
          SourceLabel('A', I.SourceNumber, I._Description, FDoDrawDescriptions), Colour);
  // The transducers are drawn for active arrays only; everything below depends on this return.
  if (Inactive) return;
  // Each transducer label starts 3 scaled pixels to the right and 3 up, the minus sign being up on
  // the screen. At scale 2 that is 6 and 6.
  const int32_t dx = RoundDevice(3.0 * FView.DeviceScaleFactorX);
  const int32_t dy = RoundDevice(-3.0 * FView.DeviceScaleFactorY);
  TDevicePoint Previous;
  for (std::size_t t = 0; t < I.TransducerCoords.size(); ++t) {
    const TDevicePoint T = DevicePoint(I.TransducerCoords[t]);
    AddText(Canvas, {T.X + dx, T.Y + dy}, fmt::format("t{}", t + 1), Colour);
    AddCircle(Canvas, T, 2.5f, Colour, TSouRecShape::fillBackground, 0);
    // Joins each transducer to the one before it, so the list order decides the path. Previous has
    // no useful value in the first round, hence the test.
    if (t > 0) AddLine(Canvas, Previous, T, Colour);
    // The orientation list may be shorter than the coordinate list; transducers beyond its end get
    // no direction line.
    if (t < I.TransducerOrientations.size())
      AddDirection(Canvas, I.TransducerCoords[t], I.TransducerOrientations[t], 0.85, Colour, 1);
    Previous = T;
  }
}

void TSourceReceiverDrawing::DrawLineSource(TSouRecShapes& Canvas, TColor Colour,
                                            bool Inactive) const {
  const TLineSourceDrawInfo& I = BufLineSourceDrawInfo;
  const TDevicePoint A = DevicePoint(I.RelPoint1), B = DevicePoint(I.RelPoint2);
  if (!Inactive) AddLine(Canvas, A, B, Colour, 2);
  // Halfway between the two screen points, so the symbol and the label sit at the middle of the
  // line as it is seen.
  const TDevicePoint Mid{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
  if (Inactive) AddCircle(Canvas, Mid, 5, Colour, TSouRecShape::fillNone, 0);
  AddText(Canvas, OffsetByCm(Mid, 0.05, 0.05),
          SourceLabel('L', I.SourceNumber, I._Description, FDoDrawDescriptions), Colour);
}

void TSourceReceiverDrawing::DrawSurfaceSource(TSouRecShapes& Canvas, TColor Colour,
                                               bool Inactive) const {
  const TSurfaceSourceDrawInfo& I = BufSurfaceSourceDrawInfo;
  // Without a surface of the room there is nothing to place the symbol on.
  const int32_t Wall = WallOfUserSurface(I.SurfaceNumber);
  if (Wall < 0) return;
  if (!Inactive) AddOutline(Canvas, Wall, Colour);
  TSPt3D C;
  GetWallCentreS(Wall, C);
  const TPt3D Centre = ToPt3D(C);
  if (!Inactive) AddDirection(Canvas, Centre, I.SendVector, 1, Colour, 2);
  const TDevicePoint P = DevicePoint(Centre);
  // The symbol comes after the outline and the direction line, so it is painted over the start of
  // that line.
  AddSurfaceSymbol(Canvas, P, Colour, Inactive);
  AddText(Canvas, OffsetByCm(P, 0.05, 0.05),
          SourceLabel('S', I.SourceNumber, I._Description, FDoDrawDescriptions), Colour);
}

void TSourceReceiverDrawing::DrawMultiSurfaceSource(TSouRecShapes& Canvas, TColor Colour,
                                                    bool Inactive) const {
  const TMultiSurfaceSourceDrawInfo& I = BufMultiSurfaceSourceDrawInfo;
  // The count and the list may disagree, so the smaller one wins: a count of 5 with 3 records
  // gives 3, and a negative count gives 0.
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(I.NumberOfSurf, 0)), I.SurfaceDrawInfo.size());
  for (std::size_t k = 0; k < n; ++k) {
    const TSurfaceDrawInfo& D = I.SurfaceDrawInfo[k];
    const int32_t Wall = WallOfUserSurface(D.SurfaceNumber);
    // Skips just this surface; the others of the source are still drawn.
    if (Wall < 0) continue;
    if (!Inactive) AddOutline(Canvas, Wall, Colour);
    // The centre of the outline's perimeter, which stays inside walls with many corners on
    // one side.
    const TPt3D Centre = CalcSurfaceAveragePoint(Wall);
    // For SendVector (0, 0, 1) an inverted surface shows (0, 0, -1). One that sends both ways
    // shows (0, 0, 1) here and gets the opposite line as a second one below.
    const TPt3D Send = D.NormalOrientation == orientInverted ? D.SendVector * -1.0 : D.SendVector;
    if (!Inactive) {
      AddDirection(Canvas, Centre, Send, 1, Colour, 2);
      if (D.NormalOrientation == OrientBoth) AddDirection(Canvas, Centre, Send * -1.0, 1, Colour, 2);
    }
    const TDevicePoint P = DevicePoint(Centre);
    AddSurfaceSymbol(Canvas, P, Colour, Inactive);
    // Each surface has its own label, such as "M4,12" for surface 12 of source 4; the description
    // is not written, whatever FDoDrawDescriptions says.
    AddText(Canvas, OffsetByCm(P, 0.05, 0.05),
            fmt::format("M{},{}", I.SourceNumber, D.SurfaceNumber), Colour);
  }
}

void TSourceReceiverDrawing::DrawReceiver(TSouRecShapes& Canvas, TColor Colour, bool Inactive) const {
  const TReceiverDrawInfo& I = BufReceiverDrawInfo;
  const TDevicePoint P = DevicePoint(I.RelPosition);
  // The rim is blue in every state, so the fill colour is what tells an edited receiver from a
  // normal one.
  AddCircle(Canvas, P, 5, Blue, Inactive ? TSouRecShape::fillNone : TSouRecShape::fillColour, Colour);
  // Built here because AddText cannot set TextPlace. The label ends above the point where a source
  // label begins, so the two stay apart when a source and a receiver share a position.
  TSouRecShape Label;
  Label.Kind = TSouRecShape::skText;
  Label.A = OffsetByCm(P, 0.05, 0.05);
  Label.Pen = Blue;
  Label.Text = SourceLabel(0, I.ReceiverNumber, I._Description, FDoDrawDescriptions);
  Label.TextPlace = TSouRecShape::textBottomAfterP;
  Canvas.push_back(std::move(Label));
  // A vector of almost no length has no direction to normalise, so it gets no line. Without a job,
  // or with job 0, receivers show no direction either.
  if (JobNumber() > 0 && VectorLength(I.Orientation) > 1e-5)
    AddDirection(Canvas, I.RelPosition, I.Orientation, 1, Colour, 1);
}

void TSourceReceiverDrawing::AddCross(TSouRecShapes& Canvas, const TPt3D& At, TColor Colour,
                                      const std::string& Label) const {
  TSouRecShape S;
  S.Kind = TSouRecShape::skCross;
  S.A = DevicePoint(At);
  // The colour also chooses the size: the receiver colour gives half size 5, any other colour 10.
  S.Size = Scaled(Colour == GUIColors.Receiver ? 5.0f : 10.0f);
  S.Pen = Colour;
  // Must be worked out before S is moved into the canvas on the next line.
  const TDevicePoint LabelAt = OffsetByCm(S.A, 0.05, 0.05);
  Canvas.push_back(std::move(S));
  AddText(Canvas, LabelAt, Label, Colour);
}

void TSourceReceiverDrawing::DrawPointSourceCross(TSouRecShapes& Canvas, TColor Colour) const {
  const TPointSourceDrawInfo& I = BufPointSourceDrawInfo;
  AddCross(Canvas, I.RelPosition, Colour, SourceLabel('P', I.SourceNumber, {}, false));
}

void TSourceReceiverDrawing::DrawArraySourceCross(TSouRecShapes& Canvas, TColor Colour) const {
  const TArraySourceDrawInfo& I = BufArraySourceDrawInfo;
  AddCross(Canvas, I.RelPosition, Colour, SourceLabel('A', I.SourceNumber, {}, false));
}

// ---- the job's sources and receivers --------------------------------------------------------

void TSourceReceiverDrawing::DrawSourceAtIndex(int Idx, TSouRecShapes& Canvas, bool Inactive,
                                               TColor Colour) {
  if (SourceList == nullptr) return;
  TAbstractSourceObj* S = SourceList->Source(Idx);
  // The casts find out the kind of source. A null pointer or an unlisted kind matches none of them
  // and draws nothing.
  if (auto* P = dynamic_cast<TPointSourceObj*>(S)) {
    BufPointSourceDrawInfo = P->GetDrawInfo();
    DrawPointSource(Canvas, Colour, Inactive);
  } else if (auto* A = dynamic_cast<TArraySourceObj*>(S)) {
    BufArraySourceDrawInfo = A->GetDrawInfo();
    DrawArraySource(Canvas, Colour, Inactive);
  } else if (auto* L = dynamic_cast<TLineSourceObj*>(S)) {
    BufLineSourceDrawInfo = L->GetDrawInfo();
    DrawLineSource(Canvas, Colour, Inactive);
  } else if (auto* F = dynamic_cast<TSurfaceSourceObj*>(S)) {
    BufSurfaceSourceDrawInfo = F->GetDrawInfo();
    DrawSurfaceSource(Canvas, Colour, Inactive);
  } else if (auto* M = dynamic_cast<TMultiSurfaceSourceObj*>(S)) {
    BufMultiSurfaceSourceDrawInfo = M->GetDrawInfo();
    DrawMultiSurfaceSource(Canvas, Colour, Inactive);
    // Drops the per-surface records after use, so the buffer cannot be drawn again without a new
    // GetDrawInfo.
    BufMultiSurfaceSourceDrawInfo.SurfaceDrawInfo.clear();
  }
}

// A filled ActiveSources replaces the job list completely, and indices past its end count as
// inactive: with 3 flags, index 3 gives false.
bool TSourceReceiverDrawing::SourceIsActive(int Idx) const {
  if (!ActiveSources.empty())
    return Idx >= 0 && static_cast<std::size_t>(Idx) < ActiveSources.size() &&
           ActiveSources[static_cast<std::size_t>(Idx)];
  return SourceList != nullptr && SourceList->IsActive(JobNumber(), Idx);
}

void TSourceReceiverDrawing::DrawSources(TSouRecShapes& Canvas) {
  if (SourceList == nullptr) return;
  // While a source is selected as the aiming point, the ordinary sources are hidden. Job number -1
  // draws none of them.
  if (FDoDrawSources && FSelectedTowardsPoint <= 0 && JobNumber() >= 0)
    for (int i = 0; i < SourceList->GetCount(); ++i) {
      if (OmitDrawingSourceNo > 0 && SourceList->GetUserNo(i) == OmitDrawingSourceNo) continue;
      // Job 0 shows all sources, so activity is tested only for a real job.
      if (JobNumber() > 0 && !SourceIsActive(i)) continue;
      DrawSourceAtIndex(i, Canvas, false, GUIColors.Source);
    }
  // The selected source comes last, on top of its normal drawing. It is drawn even when
  // FDoDrawSources is off, the source is inactive in the job or its number is the omitted one.
  if (FSelectedSource > 0) {
    const int i = SourceList->GetItemNo(FSelectedSource);
    if (i >= 0) DrawSourceAtIndex(i, Canvas, false, GUIColors.SourceEdit);
  }
}

void TSourceReceiverDrawing::DrawInactiveSources(TSouRecShapes& Canvas) {
  if (SourceList == nullptr || !FDoDrawSources || !FDoDrawInactiveSources) return;
  for (int i = 0; i < SourceList->GetCount(); ++i) {
    if (OmitDrawingSourceNo > 0 && SourceList->GetUserNo(i) == OmitDrawingSourceNo) continue;
    // With a real job this takes the sources that DrawSources passes over as inactive.
    if (!SourceIsActive(i)) DrawSourceAtIndex(i, Canvas, true, GUIColors.Source);
  }
}

int32_t TSourceReceiverDrawing::AimingSource() const {
  // A selection wins over the job. The job number is checked against 1 to MaxJobs before the job
  // list is asked.
  if (FSelectedTowardsPoint > 0) return FSelectedTowardsPoint;
  const int32_t Job = JobNumber();
  if (Job > 0 && Job <= MaxJobs && JobList != nullptr) return JobList->GetReceiverTowardsNumb(Job);
  return 0;
}

// Point is left untouched when the result is false, so callers must test the result before they
// use it. Line and surface sources give false.
bool TSourceReceiverDrawing::AimingPoint(TPt3D& Point) const {
  const int32_t S = AimingSource();
  if (S <= 0 || SourceList == nullptr) return false;
  TAbstractSourceObj* Source = SourceList->Source(SourceList->GetItemNo(S));
  if (auto* P = dynamic_cast<TPointSourceObj*>(Source)) {
    Point = P->GetDrawInfo().RelPosition;
    return true;
  }
  if (auto* A = dynamic_cast<TArraySourceObj*>(Source)) {
    Point = A->GetDrawInfo().RelPosition;
    return true;
  }
  return false;
}

void TSourceReceiverDrawing::LoadReceiver(int Idx, bool Aim, bool HaveAim, const TPt3D& T) {
  const TReceiverPositionObj* R = ReceiverList->Receiver(Idx);
  BufReceiverDrawInfo = R->GetDrawInfo();
  // With the aim at (5, 2, 1) and the receiver at (2, 2, 1) the orientation becomes (3, 0, 0). It
  // need not be a unit vector, since AddDirection normalises it. Only the buffer changes, not the
  // receiver in the list.
  if (Aim && HaveAim) BufReceiverDrawInfo.Orientation = T - BufReceiverDrawInfo.RelPosition;
}

// ReceiverList must not be null here; DrawReceivers and DrawInactiveReceivers check it first.
void TSourceReceiverDrawing::DrawReceiverSet(TSouRecShapes& Canvas, bool Inactive) {
  const int32_t Job = JobNumber();
  const bool JobAims = Job > 0 && Job <= MaxJobs && JobList != nullptr &&
                       JobList->GetReceiverTowardsNumb(Job) > 0;
  TPt3D T;
  // Found once for all receivers. T means something only when HaveAim is true, which is why both
  // are handed to LoadReceiver.
  const bool HaveAim = AimingPoint(T);
  for (int i = 0; i < ReceiverList->GetCount(); ++i) {
    if (ReceiverList->Receiver(i) == nullptr) continue;
    if (OmitDrawingReceiverNo > 0 && ReceiverList->GetUserNo(i) == OmitDrawingReceiverNo) continue;
    // Entries beyond the array count as receivers the job does not use.
    const bool Used = ActiveReceivers.empty() ||
                      (static_cast<std::size_t>(i) < ActiveReceivers.size() &&
                       ActiveReceivers[static_cast<std::size_t>(i)]);
    // One test serves both passes: the normal pass drops unused receivers and the inactive pass
    // drops used ones. With an empty ActiveReceivers every receiver counts as used.
    if (Used == Inactive) continue;
    LoadReceiver(i, JobAims, HaveAim, T);
    DrawReceiver(Canvas, GUIColors.Receiver, Inactive);
  }
  if (Inactive || FSelectedReceiver <= 0) return;
  const int i = ReceiverList->GetItemNo(FSelectedReceiver);
  if (i >= 0 && ReceiverList->Receiver(i) != nullptr) {
    // The selected receiver points at the aiming source whenever there is one, even if the job
    // does not aim its receivers; the others turn only when JobAims is true.
    LoadReceiver(i, true, HaveAim, T);
    DrawReceiver(Canvas, GUIColors.ReceiverEdit, false);
  }
}

void TSourceReceiverDrawing::DrawReceivers(TSouRecShapes& Canvas) {
  if (ReceiverList != nullptr && FDoDrawReceivers) DrawReceiverSet(Canvas, false);
}

void TSourceReceiverDrawing::DrawInactiveReceivers(TSouRecShapes& Canvas) {
  // With an empty ActiveReceivers no receiver counts as unused, so there would be nothing to draw.
  if (ReceiverList != nullptr && FDoDrawReceivers && FDoDrawInactiveReceivers &&
      !ActiveReceivers.empty())
    DrawReceiverSet(Canvas, true);
}

void TSourceReceiverDrawing::DrawJobTowardsPoint(TSouRecShapes& Canvas) {
  if (JobNumber() > 0 && FDoDrawTowardsPoints) DrawSelectedTowardsPoint(Canvas);
}

void TSourceReceiverDrawing::DrawSelectedTowardsPoint(TSouRecShapes& Canvas) {
  // Without a job the cross appears only for a selected aiming source. FDoDrawTowardsPoints is not
  // asked here, only in DrawJobTowardsPoint.
  if (SourceList == nullptr || !(JobNumber() > 0 || FSelectedTowardsPoint > 0)) return;
  const int32_t S = AimingSource();
  if (S <= 0) return;
  TAbstractSourceObj* Source = SourceList->Source(SourceList->GetItemNo(S));
  if (auto* P = dynamic_cast<TPointSourceObj*>(Source)) {
    BufPointSourceDrawInfo = P->GetDrawInfo();
    DrawPointSourceCross(Canvas, GUIColors.Source);
  } else if (auto* A = dynamic_cast<TArraySourceObj*>(Source)) {
    BufArraySourceDrawInfo = A->GetDrawInfo();
    DrawArraySourceCross(Canvas, GUIColors.Source);
  }
}

// The order decides what covers what: receivers lie over sources, inactive items over active ones
// of the same sort, and the cross of the aiming source comes last so that no symbol hides it.
void TSourceReceiverDrawing::DrawSourcesAndReceivers(TSouRecShapes& Canvas) {
  DrawJobTowardsPoint(Canvas);
  DrawSources(Canvas);
  DrawInactiveSources(Canvas);
  DrawReceivers(Canvas);
  DrawInactiveReceivers(Canvas);
  DrawSelectedTowardsPoint(Canvas);
}

std::vector<std::string> TSourceReceiverDrawing::HintLines() const {
  std::vector<std::string> Lines;
  if (!FDoDrawHintBox) return Lines;
  // The same conditions as in DrawInactiveReceivers apart from the list itself, so the hint
  // appears only when unused receivers can be shown to click on.
  if (FDoDrawReceivers && FDoDrawInactiveReceivers && !ActiveReceivers.empty())
    Lines.emplace_back("LMB to activate/deactivate receivers");
  if (FDoDrawSources && FDoDrawInactiveSources)
    Lines.emplace_back("LMB to activate/deactivate sources");
  return Lines;
}

}  // namespace telvo
