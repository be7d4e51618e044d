#pragma once
// TRelativeToPointAlignExpertForm: places the item an editor works on at an offset (Cartesian or
// polar) from another source or receiver, sending every resulting position to the editor, which
// writes it into its fields. The window stores nothing itself.

#include <QPointer>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/CoordinateAlignment.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;

namespace telvo {

class TQzrSpinEdit;
class TSourceItemEditor;
class TPointSourceObj;
class TLineSourceObj;
class TArraySourceObj;
class TReceiverPositionObj;

class TRelativeToPointAlignExpertForm : public QWidget {
  Q_OBJECT

 public:
  // Lists the reference points; with none, says so once the window is up.
  explicit TRelativeToPointAlignExpertForm(QWidget* Parent = nullptr);
  ~TRelativeToPointAlignExpertForm() override;

  // Shows the window as a child window of the main window's area that Owner (the editor) is in,
  // centred there, and closes it with Owner; without an area as a window of its own.
  void ShowFor(QWidget* Owner);

  // The edited item: it becomes the selected reference point, so that zero offsets keep it.
  void SetPointSourceObj(const TPointSourceObj* Item);
  void SetLineSourceObj(const TLineSourceObj* Item);
  void SetArraySourceObj(const TArraySourceObj* Item);
  void SetReceiverPositionObj(const TReceiverPositionObj* Item);

  void SendAlignedPosition();
  void PositionAdvComboBox1Change();
  void CartesianOrPolarRadioGroupClick();
  bool Polar() const;
  void SetPolar(bool Polar);

  QPointer<TSourceItemEditor> FMessageHandle;
  std::vector<TPositionInfo> PositionList;
  TPt3D FPosition;  // user units
  bool IsUpdating = false;

  QComboBox* PositionAdvComboBox1 = nullptr;
  QButtonGroup* CartesianOrPolarRadioGroup = nullptr;
  QGroupBox *CartesianPosGroupBox = nullptr, *PolarGroupBox = nullptr;
  std::array<TQzrSpinEdit*, 3> CartesianFields{};  // X, Y, Z
  TQzrSpinEdit *AzimuthQzrSpinEdit = nullptr, *ElevationQzrSpinEdit = nullptr, *DistanceQzrSpinEdit = nullptr;

 private:
  void SelectItem(const char* TypeString, int32_t Number);
  bool FItemSet = false;
};

}  // namespace telvo
