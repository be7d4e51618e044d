#pragma once
// 3-D views in which the user points at sources and receivers. T_3dClickableSouRec finds the
// item drawn nearest to a mouse position; T_3DClickableSou turns the cursor into an arrow over
// a source and, on a click, asks its owner to switch that source on or off in the job;
// T_3DClickableRec does the same for receivers (the owner switches the receiver). The owner
// connects to the signals; they are delivered before the click returns.

#include <cstdint>

#include "views/SourceReceiverPicking.h"
#include "views/ui/SouRec3DWidget.h"

namespace telvo {

class T_3dClickableSouRec : public T_3DSourcesDefined, public TSourceReceiverPicking {
  Q_OBJECT

 public:
  explicit T_3dClickableSouRec(QWidget* Parent = nullptr);

 protected:
  // The idle cursor becomes the arrow over an item (On) and comes back off it; other cursors
  // are left alone.
  void SetCursorOver(bool On);
  // A left click on the view (press and release of the left button).
  void mouseReleaseEvent(QMouseEvent* Event) override;
  virtual void MouseClick() {}
};

class T_3DClickableSou : public T_3dClickableSouRec {
  Q_OBJECT

 public:
  // Clicking off, so inactive sources are not drawn.
  explicit T_3DClickableSou(QWidget* Parent = nullptr);

  // Clicking on or off; the sources that a click can switch on are drawn exactly while it is on.
  void SetAreClickableSources(bool Value);
  bool AreClickableSources() const { return FAreClickableSources; }
  // The list index of the source under the cursor, -1 none.
  int SourcesWithCursorOnTop() const { return FSouOnTop; }

  void MouseClick() override;

 signals:
  // The owner switches the source at list index SourceIndex on or off in its job and redraws.
  void ToggleActiveSource(int SourceIndex);

 protected:
  void MouseMove(TShiftState Shift, int X, int Y) override;

 private:
  int FSouOnTop = -1;
  bool FAreClickableSources = false;
};

class T_3DClickableRec : public T_3dClickableSouRec {
  Q_OBJECT

 public:
  // Clicking off, so receivers the job does not use are not drawn.
  explicit T_3DClickableRec(QWidget* Parent = nullptr);

  // Clicking on or off; with it every receiver is drawn, so that every one can be clicked.
  void SetAreClickableReceivers(bool Value);
  bool AreClickableReceivers() const { return FAreClickableReceivers; }
  // The list index of the receiver under the cursor, -1 none.
  int ReceiverWithCursorOnTop() const { return FRecOnTop; }

  void MouseClick() override;

 signals:
  // The owner switches the receiver at list index ReceiverIndex on or off.
  void ReceiverClicked(int ReceiverIndex);

 protected:
  void MouseMove(TShiftState Shift, int X, int Y) override;

 private:
  int FRecOnTop = -1;
  bool FAreClickableReceivers = false;
};

}  // namespace telvo
