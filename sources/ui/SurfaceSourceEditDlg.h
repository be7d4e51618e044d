#pragma once
// TSurfaceSourceEditDlg ("Surface Source Editor"): one surface source: the room surface that
// radiates (from a list of the room's surfaces, or picked in the editor 3-D view), from which
// face, the radiation type, delay, gain and equalisation, with the live band powers, totals and
// gain per m². The surface and its emission arrow are drawn in the 3-D view as they change.

#include "sources/ui/LevelSourceEditor.h"

class QCheckBox;
class QMenuBar;

namespace telvo {

class TSurfaceList;
class TSurfaceSourceObj;

class TSurfaceSourceEditDlg : public TLevelSourceEditor {
  Q_OBJECT

 public:
  explicit TSurfaceSourceEditDlg(QWidget* Parent = nullptr);
  ~TSurfaceSourceEditDlg() override;

  void SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, int32_t SourceNumber,
               bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) override;
  TSurfaceSourceObj* ASurfaceSourceObj() const;
  // A surface picked in the 3-D view (internal number) becomes the selected row.
  void HighlightSurface(int32_t Surface);
  // The selected surface and its emission direction to the 3-D view.
  void SendDrawInfo();
  // The internal number of the selected surface, -1 for none.
  int32_t SelectedWall() const;

  QMenuBar* MenuBar = nullptr;
  TSurfaceList* DescriptionAdvStringGrid = nullptr;
  QCheckBox* NormalInvertedCheckBox = nullptr;

 protected:
  double Spread() override;
  void StoreFields() override;
  TPointSourceChange Classify() const override;
};

}  // namespace telvo
