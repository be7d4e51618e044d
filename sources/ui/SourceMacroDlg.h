#pragma once
// TSourceMacroDlg ("Source group editor"): collects how many sources change in one go: the
// description, the directivity file and orientation of point sources, gain and equalisation,
// and the positions (turn and scale about a reference point, move to a new one, shift or align
// to surfaces). It changes nothing itself: the list window applies the settings through each
// source's own editor (sources/SourceGroupEditing.h has the rules). It has no OK button:
// closing asks whether to make the changes, and the answer is the result.

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/SourceGroupEditing.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace telvo {

class TQzrSpinEdit;
class TRayGeometry;
class TSourceItemEditor;

class TSourceMacroDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TSourceMacroDlg(QWidget* Parent = nullptr);
  ~TSourceMacroDlg() override;

  // The settings in metres and degrees.
  TSourceGroupSettings Settings();
  // The chosen directivity file (empty: "no replacement..."), its sub-folder and that folder's
  // index in the sub-folder list.
  std::string ChosenDirectivityFile() const;
  int PathIndex() const;
  // The chosen file with the directivity folder and sub-folder in front; empty for none.
  std::string ChosenDirectivityPath() const;
  // "Show directivity balloon": the balloon window of the chosen file (an open one on the same
  // file comes to the front).
  void ShowDirectivityBalloonOfFile();
  // "Open Viewer for common loudspeaker format": the chosen file in the system's viewer.
  void OpenCLFViewer();
  std::string SubPath;
  // The receiver to aim at (list index), -1 for none.
  int AimReceiver() const;
  bool SubstituteDescription() const;
  std::string Description() const;

  void ListDirectivityFiles();
  void RecalcSoundPower();
  // "EQ list": a gain entry sets the EQ; a spectrum sets the EQ and zeroes the gain after asking.
  void ApplySpectrumOrEqList();

  QCheckBox* SubstituteDescriptionCheckBox = nullptr;
  QLineEdit* DescriptionAdvEdit = nullptr;
  QComboBox *PathComboBox = nullptr, *SourceTypeComboBox = nullptr;
  std::array<QToolButton*, 4> FamilyButtons{};  // So8, CF1, CF2, LobSpk
  // The balloon of the chosen file, and its viewer (shown for files other than .So8).
  QPushButton *ShowDirec3dButton = nullptr, *OpenCLFViewerButton = nullptr;
  QButtonGroup* OrientationRadioGroup = nullptr;
  TQzrSpinEdit *SourceOrientationAzimuthQzrSpinEdit = nullptr, *SourceOrientationElevationQzrSpinEdit = nullptr,
               *SourceOrientationRotationQzrSpinEdit = nullptr;
  QWidget* AnglePanel = nullptr;
  QComboBox* ReceiverComboBox = nullptr;
  QButtonGroup* AdjustmentTypeRadioGroup = nullptr;
  QDoubleSpinBox* GaindBDBAdvSpinEdit = nullptr;
  std::array<QDoubleSpinBox*, 8> Equalization{};
  std::array<QLineEdit*, 8> SoundPower{};
  QCheckBox* IncludeGainInEQCheckBox = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QComboBox* ReferencePointComboBox = nullptr;
  std::array<TQzrSpinEdit*, 3> ReferenceFields{};  // ReferenceX/Y/ZQzrSpinEdit
  QCheckBox* DoSourceRotationAroundReferencePointCheckBox = nullptr;
  TQzrSpinEdit *AzimuthRotationAngleQzrSpinEdit = nullptr, *ElevationRotationAngleQzrSpinEdit = nullptr;
  QDoubleSpinBox *ScaleFactorXAdvSpinEdit = nullptr, *ScaleFactorYAdvSpinEdit = nullptr;
  QCheckBox* ScaleX_egYCheckBox = nullptr;
  QCheckBox* NewReferencePointCheckBox = nullptr;
  QComboBox* NewReferencePointComboBox = nullptr;
  std::array<TQzrSpinEdit*, 3> NewReferenceFields{};  // NewReferenceX/Y/ZQzrSpinEdit
  QButtonGroup* PositionRadioGroup = nullptr;
  std::array<TQzrSpinEdit*, 3> ShiftFields{};  // X/Y/ZQzrSpinEdit
  QButtonGroup* XYZAlignRadioGroup = nullptr;
  TQzrSpinEdit *RelativeAlignQzrSpinEdit = nullptr, *DropHeightQzrSpinEdit = nullptr;
  // The three category panels' headers (they start collapsed).
  std::array<QToolButton*, 3> CategoryButtons{};

 protected:
  void done(int Result) override;

 private:
  void FillReferenceLists();
  void ReferenceChosen(QComboBox* List, std::array<TQzrSpinEdit*, 3>& Fields);
  void OrientationModeChosen(int Mode);
  void PositionModeChosen();
  void DirectivityFileChosen();
  // Each entry's point (user units), per list entry; the last entry is the user's own.
  std::vector<TPt3D> FReferencePoints;
  TPt3D FBoxMin, FBoxMax, FExtent;
  int FLastOrientationMode = 0;
  bool FScaling = false;
};

// Writes the group's changes into the fields of one source's editor (opened hidden, in group
// mode) as a user would type them; values a field cannot take are left and set RangeViolation.
// Surface and multi-surface sources keep their position; only point sources turn and change
// their directivity file.
void ApplySourceGroupToEditor(const TSourceMacroDlg& Dlg, const TSourceGroupSettings& S, TSourceItemEditor& Editor,
                              const TRayGeometry& Geometry, bool& RangeViolation);

}  // namespace telvo
