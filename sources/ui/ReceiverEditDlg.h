#pragma once
// TReceiverEditDlg ("Receiver editor"): one receiver's description and position. An existing
// receiver is edited in place but its fields are stored only on closing, after the job list
// agreed to erase the results that depend on where it stands.

#include <cstdint>
#include <memory>

#include "sources/ui/SourceItemEditor.h"

class QLineEdit;
class QPushButton;
class QSlider;

namespace telvo {

class TReceiverPositionObj;
class TRelativeToPointAlignExpertForm;

class TReceiverEditDlg : public TSourceItemEditor {
  Q_OBJECT

 public:
  explicit TReceiverEditDlg(QWidget* Parent = nullptr);
  ~TReceiverEditDlg() override;

  void SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, int32_t ReceiverNumber,
               bool AReceiverIsNew);
  int32_t ItemNumber() const override;
  // Sends the receiver's drawing record (position from the fields, direction from the track
  // bars) to the walk-through and the 3-D view.
  void UpdatePosition();

  TReceiverPositionObj* AReceiverPositionObj = nullptr;
  bool ReceiverIsNew = false;
  QLineEdit* DescriptionAdvEdit = nullptr;
  QSlider *AzimuthTrackBar = nullptr, *ElevationTrackBar = nullptr;
  QPushButton *Z_UtilButton = nullptr, *AlignRelativeButton = nullptr, *RenderButton = nullptr;
  QPointer<TRelativeToPointAlignExpertForm> RelativeToPointAlignExpertForm;
  // How many drawing records went to the view (for tests of the picking).
  int PositionUpdates = 0;

 protected:
  bool CloseQuery() override;
  void PositionChanged() override { UpdatePosition(); }
  void SendItemToRenderView() override { UpdatePosition(); }

 private:
  std::unique_ptr<TReceiverPositionObj> FNewReceiver;
};

}  // namespace telvo
