#pragma once
// TLineSourceEditDlg ("Line Source Editor"): one line source's description, start point, length
// and direction, radiation type, delay, gain and equalisation, with the live band powers, totals
// and gain per unit length. The line is drawn in the editor 3-D view as it changes.

#include <QPointer>

#include "sources/ui/LevelSourceEditor.h"

class QPushButton;

namespace telvo {

class TLineSourceObj;
class TQzrSpinEdit;
class TRelativeToPointAlignExpertForm;

class TLineSourceEditDlg : public TLevelSourceEditor {
  Q_OBJECT

 public:
  explicit TLineSourceEditDlg(QWidget* Parent = nullptr);
  ~TLineSourceEditDlg() override;

  void SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, int32_t SourceNumber,
               bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) override;
  TLineSourceObj* ALineSourceObj() const;
  // Reads the fields and sends the line to the 3-D view; from the length also the powers.
  void ShowLine(bool FromLength);
  // "Align X, Y or Z relative to surfaces": the start point at a height above the surface below.
  void HeightAboveFloor();

  TQzrSpinEdit *LengthQzrSpinEdit = nullptr, *AzimuthQzrSpinEdit = nullptr, *ElevationQzrSpinEdit = nullptr;
  QPushButton *HeightButton = nullptr, *AlignRelativeButton = nullptr;
  QPointer<TRelativeToPointAlignExpertForm> RelativeToPointAlignExpertForm;

 protected:
  double Spread() override;
  void StoreFields() override;
  TPointSourceChange Classify() const override;
  SetOfTFiles LevelChangeKinds() const override;
  void PositionChanged() override { ShowLine(false); }

 private:
  void ShowSourceInFields();
};

}  // namespace telvo
