/*
 * Paints the rays of an investigation together with the room and keeps the picture current as
 * events arrive. An event updates FStore and paints its own segment straight into the base view's
 * cached bitmap, so it costs a line instead of a whole scene. When that bitmap is stale the direct
 * painting is skipped, and the next full Draw rebuilds everything from FStore. BufferPainter
 * supplies the painter for the direct path: between BeginBatch and EndBatch it stays open across
 * events, otherwise it is closed after each use.
 */
#include "views/ui/Trace3D.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {
// A line Width pixels wide as Width one-pixel lines side by side across its major axis: the
// one-pixel line has the raster engine's fast path, a wide pen goes through the stroker, which
// costs many times more per segment.
void DrawTraceLine(QPainter& P, const QPoint& A, const QPoint& B, int Width) {
  const bool Flat = std::abs(B.x() - A.x()) >= std::abs(B.y() - A.y());
  for (int k = 0; k < std::max(Width, 1); ++k) {
    // The offsets are centred on the true line, with the extra line of an even width on the
    // positive side: width 3 gives -1, 0, 1 and width 2 gives 0, 1.
    const int d = k - (Width - 1) / 2;
    const QPoint O = Flat ? QPoint(0, d) : QPoint(d, 0);
    P.drawLine(A + O, B + O);
  }
}
}  // namespace

T_3DTrace::T_3DTrace(QWidget* Parent) : T_3DSourceAbstract(Parent) {
  FStore.LostRayMode = true;
}

void T_3DTrace::Init(int32_t ASourceItemToDraw, int32_t ARaysPerRedraw, int32_t ARayHitsInBuffer,
                     bool ALostRayMode) {
  FStore.Init(ARaysPerRedraw, ARayHitsInBuffer, ALostRayMode);
  // An index outside the source list leaves the earlier source in place; before the first valid
  // one FSourceItem is -1 and DrawSource paints nothing.
  if (SourceList != nullptr && ASourceItemToDraw >= 0 && ASourceItemToDraw < SourceList->Count())
    FSourceItem = ASourceItemToDraw;
  Repaint();
}

void T_3DTrace::BeginBatch() { FInBatch = true; }

void T_3DTrace::EndBatch() {
  FInBatch = false;
  FBatchPainter.reset();
}

// Returns null while the view has no current bitmap, so callers must check the result. An open
// painter is reused only if it works on that same bitmap.
QPainter* T_3DTrace::BufferPainter() {
  QImage* Buffer = BackBuffer();
  if (Buffer == nullptr) {
    FBatchPainter.reset();
    return nullptr;
  }
  if (FBatchPainter != nullptr && FBatchPainter->device() == Buffer) return FBatchPainter.get();
  // Closed before the new one is built, because Qt allows one active painter per device and
  // make_unique would construct the second while the first is still open.
  FBatchPainter.reset();
  FBatchPainter = std::make_unique<QPainter>(Buffer);
  return FBatchPainter.get();
}

void T_3DTrace::Segment(const TSPt3D& A, const TSPt3D& B, TColor Colour) {
  QPainter* P = BufferPainter();
  if (P == nullptr) return;
  P->setPen(QPen(ColourOf(Colour), 0));
  const TDevicePoint DA = WorldToDevicePoint(A), DB = WorldToDevicePoint(B);
  DrawTraceLine(*P, QPoint(DA.X, DA.Y), QPoint(DB.X, DB.Y), FPenWidth);
  if (!FInBatch) FBatchPainter.reset();
  // Only the copy on the screen is out of date, so update is enough; Repaint would mark the bitmap
  // stale and force a full drawing.
  update();
}

void T_3DTrace::NewRay(const TSPt3D& P) {
  const TRayTraceStore::TNewRayEffect E = FStore.NewRay(P);
  // The ray before is an earlier ray now.
  if (E.RedrawPrevious && !E.Invalidate && FStore.Rays().size() >= 2) {
    if (QPainter* Pp = BufferPainter()) {
      QPainter& Pt = *Pp;
      const auto& R = FStore.Rays()[FStore.Rays().size() - 2];
      Pt.setPen(QPen(ColourOf(GUIColors.InvestigateRays), 0));
      QPoint Last;
      for (std::size_t i = 0; i < R.size(); ++i) {
        const TDevicePoint D = WorldToDevicePoint(R[i]);
        const QPoint Q(D.X, D.Y);
        if (i > 0) DrawTraceLine(Pt, Last, Q, FPenWidth);
        Last = Q;
      }
      if (!FInBatch) FBatchPainter.reset();
      update();
    }
  }
  if (E.Invalidate) {
    // The next paint event replaces the bitmap, so a painter must not stay open on it.
    FBatchPainter.reset();
    Repaint();
    update();
  } else if (E.RedrawRoom) {
    // The room and the source over what is drawn, not a whole new drawing: the stored rays stay.
    if (QPainter* Pt = BufferPainter()) {
      // In a batch this painter serves later events too, and the room drawing changes its pen.
      Pt->save();
      T_3D::Draw(*Pt);
      DrawSource(*Pt);
      Pt->restore();
      if (!FInBatch) FBatchPainter.reset();
      update();
    }
  }
}

void T_3DTrace::AddHitPoint(const TSPt3D& P) {
  if (FStore.Rays().empty()) return;
  // Taken by value before the store changes the ray. Needs a last ray with at least one point.
  const TSPt3D From = FStore.Rays().back().back();
  FStore.AddHitPoint(P);
  Segment(From, P, GUIColors.InvestigateSelectedRay);
}

void T_3DTrace::EndRay() { FStore.EndRay(); }

float T_3DTrace::BackStep() {
  if (FStore.Rays().empty()) return 0;
  const auto& R = FStore.Rays().back();
  // The focus is read before the store steps, so with focus 3 the segment between points 3 and 2
  // returns to the plain ray colour.
  const auto F = static_cast<std::size_t>(FStore.FocusedReflInRay);
  const float L = FStore.BackStep();
  if (F >= 1 && F < R.size()) Segment(R[F], R[F - 1], GUIColors.InvestigateRays);
  return L;
}

float T_3DTrace::StepForward() {
  if (FStore.Rays().empty()) return 0;
  const auto& R = FStore.Rays().back();
  const auto F = static_cast<std::size_t>(FStore.FocusedReflInRay);
  const float L = FStore.StepForward();
  // The mirror of BackStep: from focus 2 the segment to point 3 gets the selected colour, and at
  // the last point nothing is painted.
  if (F + 1 < R.size()) Segment(R[F], R[F + 1], GUIColors.InvestigateSelectedRay);
  return L;
}

// Empties the store only; rays already in the bitmap stay visible until the next full drawing.
void T_3DTrace::ClearRays() { FStore.ClearRays(); }

void T_3DTrace::SetPenWidth(int32_t Value) {
  FPenWidth = Value;
  Repaint();
  update();
}

void T_3DTrace::DrawSource(QPainter& Canvas) {
  if (FSourceItem < 0 || SourceList == nullptr || FSourceItem >= SourceList->Count()) return;
  TSouRecShapes Shapes;
  DrawSourceAtIndex(FSourceItem, Shapes, false, GUIColors.Source);
  PaintShapes(Canvas, Shapes);
}

void T_3DTrace::DrawRays(QPainter& Canvas) {
  const auto& Rays = FStore.Rays();
  if (Rays.empty()) return;
  Canvas.save();
  const auto Device = [this](const TSPt3D& Q) {
    const TDevicePoint D = WorldToDevicePoint(Q);
    return QPoint(D.X, D.Y);
  };
  if (Rays.size() > 1) {
    // Stops before the last ray, which is the current one and is painted afterwards so that it
    // lies on top.
    for (std::size_t r = 0; r + 1 < Rays.size(); ++r) {
      const auto& R = Rays[r];
      if (FStore.LostRayMode) {
        // A lost ray shows the segment that runs out of the room.
        if (R.size() < 2) continue;
        Canvas.setPen(QPen(ColourOf(GUIColors.InvestigateSelectedRay), 0));
        DrawTraceLine(Canvas, Device(R[R.size() - 2]), Device(R.back()), FPenWidth);
      } else {
        Canvas.setPen(QPen(ColourOf(GUIColors.InvestigateRays), 0));
        for (std::size_t i = 1; i < R.size(); ++i)
          DrawTraceLine(Canvas, Device(R[i - 1]), Device(R[i]), FPenWidth);
      }
    }
  }
  const auto& N = Rays.back();
  // The current ray is shown up to the focused point: focus 2 in a ray of 5 points gives segments
  // 0-1 and 1-2. A negative focus counts as 0, a too large one ends at the last point.
  const std::size_t Last =
      std::min(static_cast<std::size_t>(std::max(FStore.FocusedReflInRay, 0)), N.size() - 1);
  Canvas.setPen(QPen(ColourOf(GUIColors.InvestigateSelectedRay), 0));
  for (std::size_t i = 1; i <= Last; ++i) DrawTraceLine(Canvas, Device(N[i - 1]), Device(N[i]), FPenWidth);
  Canvas.restore();
}

void T_3DTrace::Draw(QPainter& Canvas) {
  // What is painted later covers what came before, so the flag decides whether the rays lie over
  // or under the room.
  if (FDrawGeometryFirst) {
    T_3D::Draw(Canvas);
    DrawSource(Canvas);
    DrawRays(Canvas);
  } else {
    DrawRays(Canvas);
    T_3D::Draw(Canvas);
    DrawSource(Canvas);
  }
}

}  // namespace telvo
