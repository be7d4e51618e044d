#pragma once
// THAASForm ("Calculate HAAS delays and levels for selected job."): the settings of the Haas
// calculation (jobs/HaasDelays.h) for one eligible job and its primary source. It has no OK
// button: closing asks whether to calculate, and on Yes the settings go into the record given.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace telvo {

struct THAASData;

class THAASForm : public QDialog {
  Q_OBJECT

 public:
  explicit THAASForm(QWidget* Parent = nullptr);
  ~THAASForm() override;

  void SetHAASDataPtr(THAASData* Data) { FData = Data; }
  int32_t GetJobNumber() const;
  // The list index of the primary source.
  int GetSourceNumber() const;
  // Fills the primary-source list from the chosen job's active point sources.
  void FillPrimarySources();

  QComboBox *JobNumberAdvComboBox = nullptr, *PrimarySourceNumberAdvComboBox = nullptr, *FreqComboBox = nullptr;
  QDoubleSpinBox *ReceiverHeightAdvSpinEdit = nullptr, *NearZoneRadiusAdvSpinEdit = nullptr,
                 *RelLevelAdvSpinEdit = nullptr, *DelayAdvSpinEdit = nullptr;
  QCheckBox* HAASReceiversCheckBox = nullptr;

 protected:
  void done(int Result) override;

 private:
  THAASData* FData = nullptr;
};

}  // namespace telvo
