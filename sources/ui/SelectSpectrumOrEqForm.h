#pragma once
// TSelectSpectrumOrEqForm ("Apply spectrum or gain to source power"): picks one entry of the
// spectrum and gain library (sources/SpectrumGainFile.h), optionally corrected for a population
// of N sources, and hands its eight band values to the source editor that opened it.

#include <QDialog>
#include <QSpinBox>

#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/SpectrumGainFile.h"

class QComboBox;
class QTableWidget;
class QTextBrowser;
class QWidget;
class QAction;

namespace telvo {

// An integer field that steps by the power of ten below its value: 1..10 by 1, 10..100 by 10, ...
class TLogStepSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
  void stepBy(int Steps) override;
};

class TSelectSpectrumOrEqForm : public QDialog {
  Q_OBJECT

 public:
  // Reads the library; when that fails, ModalResult() is already Cancel and the caller does not
  // show the dialog.
  explicit TSelectSpectrumOrEqForm(QWidget* Parent = nullptr);
  ~TSelectSpectrumOrEqForm() override;

  int ModalResult() const { return FModalResult; }
  bool IsSpectrum() const;
  // The selected entry's value of band 1..8 as shown, plus 10 log10(N).
  float dBToAdd(int Band) const;
  // The point source and group editors' form: no population, only the header and value rows.
  void ReduceToValues();
  // Reads the file again; a failure closes a shown dialog with Cancel.
  void ReloadFile();
  void EditFile();
  void ShowSelected();
  const std::vector<TSpectrumEqEntry>& Entries() const { return FEntries; }

  QComboBox* SpectrumEQAdvComboBox = nullptr;
  QTextBrowser* CommentAdvMemo = nullptr;
  QTableWidget* SpectrumAdvStringGrid = nullptr;
  TLogStepSpinBox* PopulationAdvSpinEdit = nullptr;
  QWidget* PopulationPanel = nullptr;
  QAction *EditFileAction = nullptr, *ReloadFileAction = nullptr;

 protected:
  void done(int Result) override;

 private:
  bool ReadFile();
  std::string FFileName;
  std::vector<TSpectrumEqEntry> FEntries;
  int FModalResult = 0;
};

}  // namespace telvo
