#pragma once
// T_3DTrace: the 3-D view of the ray investigation. It shows the room, the source whose rays are
// followed and the rays as polylines from the source through their hit points. The rays
// themselves are kept by TRayTraceStore (views/RayTraceStore.h); each event draws its segment
// straight into the view's back buffer, and the room is drawn again only every RaysPerRedraw
// rays or on a full repaint.

#include <QPainter>

#include <cstdint>
#include <memory>

#include "views/RayInvestigation.h"
#include "views/RayTraceStore.h"
#include "views/ui/SouRec3DWidget.h"

namespace telvo {

class T_3DTrace : public T_3DSourceAbstract, public TRayTraceView {
  Q_OBJECT

 public:
  explicit T_3DTrace(QWidget* Parent = nullptr);

  // Stored rays dropped, the source (list index) and the display settings taken; repaints.
  void Init(int32_t ASourceItemToDraw, int32_t ARaysPerRedraw, int32_t ARayHitsInBuffer,
            bool ALostRayMode);
  void NewRay(const TSPt3D& P) override;
  void AddHitPoint(const TSPt3D& P) override;
  void EndRay() override;
  float BackStep() override;
  float StepForward() override;
  void ClearRays();

  int32_t PenWidth() const { return FPenWidth; }
  void SetPenWidth(int32_t Value);
  void Draw(QPainter& Canvas) override;

  // Between these two the segments of a batch of events share one painter on the back buffer
  // (one painter per segment costs more than the line).
  void BeginBatch();
  void EndBatch();

  const TRayTraceStore& Store() const { return FStore; }
  int32_t SourceItem() const { return FSourceItem; }

 private:
  void DrawSource(QPainter& Canvas);
  void DrawRays(QPainter& Canvas);
  void Segment(const TSPt3D& A, const TSPt3D& B, TColor Colour);

  QPainter* BufferPainter();

  TRayTraceStore FStore;
  std::unique_ptr<QPainter> FBatchPainter;
  bool FInBatch = false;
  int32_t FSourceItem = -1;
  int32_t FPenWidth = 2;
};

}  // namespace telvo
