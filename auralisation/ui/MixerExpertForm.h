#pragma once
// "Multi source/signal auralisation expert": the table of the mixer expert (one row per source,
// auralisation/MixerExpert.h) with its receiver and looking-at choices and its commands. Closing
// with changes asks whether to build the mix; building goes through the model.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "auralisation/MixerExpert.h"

class QAction;
class QComboBox;
class QLineEdit;
class QTableWidget;
class QToolBar;

namespace telvo {

class TSelectFilesForm;

// What the job window and its 3-D view do for the expert.
struct TMixerExpertHooks {
  // Shows a row's source, looking-at source and receiver; an empty selection clears the view's.
  std::function<void(const TMixerViewSelection&)> ShowInView;
  // The view draws all sources again.
  std::function<void()> DrawSources;
  // Ends the main window's run state that the job window began for the expert.
  std::function<void()> AfterRun;
  // The lists changed: the job window refills.
  std::function<void()> UpdateOwner;
  // The folder dialog of "Pair sources with signal files": the chosen folder, empty on Cancel.
  std::function<std::string(const std::string& Title, const std::string& Start)> ChooseFolder;
};

class TMixerExpertForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMixerExpertForm(TMixerExpertHooks Hooks, QWidget* Parent = nullptr);
  ~TMixerExpertForm() override;

  // Loads mix CombNo and shows row 1 in the view.
  void SetData(int32_t CombNo);
  TMixerExpert& Model() { return FModel; }

  QLineEdit* DescriptionAdvEdit = nullptr;
  QComboBox* ReceiverAdvComboBox = nullptr;
  QComboBox* SourceTowardsAdvComboBox = nullptr;
  QTableWidget* ConvolveAdvStringGrid = nullptr;
  QToolBar* ToolBar = nullptr;
  TSelectFilesForm* SelectFilesForm = nullptr;
  QAction *CopyRowAction = nullptr, *PasteRowAction = nullptr, *PasteColumnAction = nullptr,
          *SelectSignalsAction = nullptr, *PairAction = nullptr, *DeleteAction = nullptr,
          *ToggleCalibrationAction = nullptr, *LinkAction = nullptr;

  // The grid from the model, and one row again.
  void FillRows();
  void ShowRow(int r);
  void ShowRowInView(int r);
  // The commands, also for tests.
  void SelectMultipleSignals();
  void PairSourcesWithSignalFiles();
  void LinkSignalFilesToSources();
  std::vector<int> SelectedRows() const;
  // Places the window at the bottom right of the main window's area and raises it.
  void BringToFront();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void FitColumns();
  void Build();

  TMixerExpertHooks FHooks;
  TMixerExpert FModel;
  bool FFilling = false;
  bool FBuilt = false;
};

}  // namespace telvo
