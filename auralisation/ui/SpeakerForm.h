#pragma once
// "Define speaker rig": the loudspeakers of the surround format around the listener, from
// presets, an unmapped circle, pasted coordinates or the table, drawn seen from above. Modal;
// it edits the caller's speakers in place and hands the count back when it closes.

#include <QDialog>

#include <span>
#include <vector>

#include "auralisation/SpeakerRig.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace telvo {

class TQzrSpinEdit;

class TSpeakerForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSpeakerForm(QWidget* Parent = nullptr);

  // Keeps both by reference: the rig is edited in place; Count is set when the dialog closes.
  void SetSpeakers(std::span<TSpeaker, RigSpeakerCount> Speakers, int32_t& Count);
  void FillGrid();
  // Pastes the clipboard's text into the table (unmapped rigs only).
  void PasteCoordinates();
  void PressPreset(bool Polygon, int Index);
  // The rig as the paint box draws it.
  void DrawRig(QPainter& Painter, const QRect& Box) const;

  TSpeakerRigEditor& Rig() { return Editor; }
  QSpinBox* NumberOfSatelitesAdvSpinEdit = nullptr;
  QCheckBox* SubWofferCheckBox = nullptr;
  QCheckBox* DefineUnmappedCheckBox = nullptr;
  TQzrSpinEdit* DistanceAdvSpinEdit = nullptr;
  QTableWidget* SpeakerAdvStringGrid = nullptr;
  QWidget* PaintBox = nullptr;
  std::vector<QPushButton*> PresetButtons;

  // Hands the count back to the caller.
  void done(int Result) override;

 private:
  void ShowMode();
  void CellEdited(int Row, int Column);

  TSpeakerRigEditor Editor;
  QGroupBox* PresetGroup = nullptr;
  bool Filling = false;
};

}  // namespace telvo
