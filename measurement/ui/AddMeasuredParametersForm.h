#pragma once
// TAddMeasuredParametersForm ("Add measured point parameters to job."): the job and the receiver
// whose block of the job's measured-data file takes the parameters of a measured response.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace telvo {

class TAddMeasuredParametersForm : public QDialog {
  Q_OBJECT
 public:
  // Lists the 1000 jobs and the room's receivers; the first of each selected.
  explicit TAddMeasuredParametersForm(const QString& WaveFile, QWidget* Parent = nullptr);
  // Selects the receiver of that user number when the room has it.
  void SelectReceiver(int UserNumber);
  void SelectJob(int Job);
  // The choice: job 1..1000 and the receiver's user number; -1 when nothing is selected.
  int Job() const;
  int ReceiverNumber() const;

  QComboBox* JobComboBoxEx = nullptr;
  QComboBox* ReceiverComboBoxEx = nullptr;
  QLabel* WavFilePanel = nullptr;
  QPushButton* OKBitBtn = nullptr;
  QPushButton* CancelBitBtn = nullptr;
};

}  // namespace telvo
