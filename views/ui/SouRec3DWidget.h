#pragma once
// The 3-D views that draw sources and receivers over the room. T_3DSourceAbstract paints the
// shapes that the engine (views/SourceReceiverDrawing.h) makes of one item; the ray-trace,
// reflector-coverage and ripple-tank displays build on it. T_3DSourcesDefinedAbstract draws the
// sources and receivers of one job with its switches and selections, and T_3DSourcesDefined
// puts the room and them together in its Draw. The clickable views are in
// views/ui/ClickableSouRec.h.

#include <cstdint>

#include "views/SourceReceiverDrawing.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

class T_3DSourceAbstract : public T_3D, public TSourceReceiverDrawing {
  Q_OBJECT

 public:
  // Descriptions off; no modelling-options line.
  explicit T_3DSourceAbstract(QWidget* Parent = nullptr);

  bool DoDrawDescriptions() const { return FDoDrawDescriptions; }
  void SetDoDrawDescriptions(bool Value);

 protected:
  // Paints shapes made for this view's current device mapping.
  void PaintShapes(QPainter& Canvas, const TSouRecShapes& Shapes);
};

class T_3DSourcesDefinedAbstract : public T_3DSourceAbstract {
  Q_OBJECT

 public:
  // No job yet (-1): only a selected source is drawn.
  explicit T_3DSourcesDefinedAbstract(QWidget* Parent = nullptr);

  // Stores the job and repaints.
  virtual void ChangeJobNo(int32_t JobNo);

  // Each stores and repaints.
  void ChangeFDoDrawSources(bool Value);
  void ChangeFDoDrawReceivers(bool Value);
  void ChangeFDoDrawTowardsPoints(bool Value);
  void ChangeFDoDrawHintBox(bool Value);
  void ChangeFDoDrawInactiveReceivers(bool Value);
  void ChangeFDoDrawInactiveSources(bool Value);
  bool DoDrawSources() const { return FDoDrawSources; }
  bool DoDrawReceivers() const { return FDoDrawReceivers; }
  bool DoDrawInactiveSources() const { return FDoDrawInactiveSources; }
  bool DoDrawInactiveReceivers() const { return FDoDrawInactiveReceivers; }
};

class T_3DSourcesDefined : public T_3DSourcesDefinedAbstract {
  Q_OBJECT

 public:
  using T_3DSourcesDefinedAbstract::T_3DSourcesDefinedAbstract;

  // The room, then the job's sources and receivers, then on the screen the click hints.
  void Draw(QPainter& Canvas) override;
};

}  // namespace telvo
