#pragma once
// TMultiSurfaceSourceEditDlg ("Multi surface source editor"): one multi-surface source: the
// surfaces moved between "Room surfaces" and "Selected surfaces" (sortable, searchable lists
// with several rows chosen at once, or picked in the editor 3-D view), each selected surface's
// orientation (default face, inverted, both), the radiation type, delay, gain and equalisation,
// with the live band powers, totals and gain per m² of the radiating area. The radiating
// surfaces are drawn in the 3-D view, and the surface under the active list's row cursor is
// highlighted there.

#include "sources/ui/LevelSourceEditor.h"

class QAction;
class QFrame;
class QMenuBar;
class QToolBar;

namespace telvo {

class TMultiSurfaceSourceObj;
class TSurfaceList;

class TMultiSurfaceSourceEditDlg : public TLevelSourceEditor {
  Q_OBJECT

 public:
  explicit TMultiSurfaceSourceEditDlg(QWidget* Parent = nullptr);
  ~TMultiSurfaceSourceEditDlg() override;

  void SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, int32_t SourceNumber,
               bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) override;
  TMultiSurfaceSourceObj* AMultiSurfaceSourceObj() const;
  // The lower half of the free area, at its right edge.
  void BringToFront() override;

  void SelectSurfaceActionExecute();
  void DeselectSurfaceActionExecute();
  void InvertNormalActionExecute();
  void SearchActionExecute();
  // A surface picked in the 3-D view (internal number): the list that holds it becomes active
  // with the surface's row current.
  void HighlightSurface(int32_t Surface);
  void ActivateSide(TSurfaceList* Side);
  void SendDrawInfo();
  TSurfaceList* ActiveSide() const { return FActiveSide; }

  QMenuBar* MenuBar = nullptr;
  QToolBar* ToolBar = nullptr;
  QAction *SelectSurfaceAction = nullptr, *DeselectSurfaceAction = nullptr, *InvertNormalAction = nullptr,
          *SearchAction = nullptr;
  TSurfaceList* PossibleAdvStringGrid = nullptr;
  TSurfaceList* SelectedAdvStringGrid = nullptr;

 protected:
  double Spread() override;
  void StoreFields() override;
  TPointSourceChange Classify() const override;
  bool CloseQuery() override;

 private:
  // Moves the chosen rows of From into To; the active side and the row cursors follow.
  void MoveRows(TSurfaceList* From, TSurfaceList* To);
  void HighlightCurrent(TSurfaceList* List);
  QFrame *FPossiblePanel = nullptr, *FSelectedPanel = nullptr;
  TSurfaceList* FActiveSide = nullptr;
};

}  // namespace telvo
