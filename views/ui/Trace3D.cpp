#include "views/ui/Trace3D.h"

#include <QPainter>

#include <algorithm>

#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

T_3DTrace::T_3DTrace(QWidget* Parent) : T_3DSourceAbstract(Parent) {
  FStore.LostRayMode = true;
}

void T_3DTrace::Init(int32_t ASourceItemToDraw, int32_t ARaysPerRedraw, int32_t ARayHitsInBuffer,
                     bool ALostRayMode) {
  FStore.Init(ARaysPerRedraw, ARayHitsInBuffer, ALostRayMode);
  if (SourceList != nullptr && ASourceItemToDraw >= 0 && ASourceItemToDraw < SourceList->Count())
    FSourceItem = ASourceItemToDraw;
  Repaint();
}

void T_3DTrace::Segment(const TSPt3D& A, const TSPt3D& B, TColor Colour) {
  QImage* Buffer = BackBuffer();
  if (Buffer == nullptr) return;
  QPainter P(Buffer);
  P.setPen(QPen(ColourOf(Colour), FPenWidth));
  const TDevicePoint DA = WorldToDevicePoint(A), DB = WorldToDevicePoint(B);
  P.drawLine(DA.X, DA.Y, DB.X, DB.Y);
  update();
}

void T_3DTrace::NewRay(const TSPt3D& P) {
  const TRayTraceStore::TNewRayEffect E = FStore.NewRay(P);
  // The ray before is an earlier ray now.
  if (E.RedrawPrevious && !E.Invalidate && !E.RedrawRoom && FStore.Rays().size() >= 2) {
    if (QImage* Buffer = BackBuffer()) {
      const auto& R = FStore.Rays()[FStore.Rays().size() - 2];
      QPainter Pt(Buffer);
      Pt.setPen(QPen(ColourOf(GUIColors.InvestigateRays), FPenWidth));
      QPolygon Line;
      for (const TSPt3D& Q : R) {
        const TDevicePoint D = WorldToDevicePoint(Q);
        Line << QPoint(D.X, D.Y);
      }
      Pt.drawPolyline(Line);
      update();
    }
  }
  if (E.Invalidate || E.RedrawRoom) {
    Repaint();
    update();
  }
}

void T_3DTrace::AddHitPoint(const TSPt3D& P) {
  if (FStore.Rays().empty()) return;
  const TSPt3D From = FStore.Rays().back().back();
  FStore.AddHitPoint(P);
  Segment(From, P, GUIColors.InvestigateSelectedRay);
}

void T_3DTrace::EndRay() { FStore.EndRay(); }

float T_3DTrace::BackStep() {
  if (FStore.Rays().empty()) return 0;
  const auto& R = FStore.Rays().back();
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
  if (F + 1 < R.size()) Segment(R[F], R[F + 1], GUIColors.InvestigateSelectedRay);
  return L;
}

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
    for (std::size_t r = 0; r + 1 < Rays.size(); ++r) {
      const auto& R = Rays[r];
      if (FStore.LostRayMode) {
        // A lost ray shows the segment that runs out of the room.
        if (R.size() < 2) continue;
        Canvas.setPen(QPen(ColourOf(GUIColors.InvestigateSelectedRay), FPenWidth));
        Canvas.drawLine(Device(R[R.size() - 2]), Device(R.back()));
      } else {
        Canvas.setPen(QPen(ColourOf(GUIColors.InvestigateRays), FPenWidth));
        QPolygon Line;
        for (const TSPt3D& Q : R) Line << Device(Q);
        Canvas.drawPolyline(Line);
      }
    }
  }
  const auto& N = Rays.back();
  const std::size_t Last =
      std::min(static_cast<std::size_t>(std::max(FStore.FocusedReflInRay, 0)), N.size() - 1);
  QPolygon Line;
  for (std::size_t i = 0; i <= Last; ++i) Line << Device(N[i]);
  Canvas.setPen(QPen(ColourOf(GUIColors.InvestigateSelectedRay), FPenWidth));
  if (Line.size() > 1) Canvas.drawPolyline(Line);
  Canvas.restore();
}

void T_3DTrace::Draw(QPainter& Canvas) {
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
