#pragma once
// TPolarPlotsForm: the directivity polar plot editor. Per octave band the user types or retouches
// a horizontal and a vertical polar cut in grids beside two polar charts, mirrors and copies them,
// calibrates the bands and writes the balloon the cuts imply as a .So8 file; a 3-D view shows
// that balloon as it is edited.

#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "sources/PolarPlotModel.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

namespace telvo {

class T_3DDirectivity;
class TPolarRoseChart;

class TPolarPlotsForm : public QWidget {
  Q_OBJECT

 public:
  explicit TPolarPlotsForm(QWidget* Parent = nullptr);
  ~TPolarPlotsForm() override;

  // Opens an existing .So8 file; False when it does not exist or cannot be read.
  bool LoadDirectivity(const std::string& DirFilename);
  void RefreshScalesAndBalloon();
  // "Create file" after the save dialog: writes the record under the chosen name (after the
  // questions), opens a 3-D view of it and closes the editor. False when nothing was written.
  bool CreateFileAs(std::string FileName);
  // The band of the grids' current column (1 .. 8).
  int CurrentBand() const;
  void SetCurrentBand(int B);

  TPolarPlotModel Model;
  bool IsClosing = false;
  bool DirectivityIsDone = false;
  // The name the save dialog returns (empty: cancelled); replaceable for tests.
  std::function<std::string()> ChooseSaveName;

  TPolarRoseChart *AzimuthChart = nullptr, *ElevationChart = nullptr;
  QTableWidget *AzimuthGrid = nullptr, *ElevationGrid = nullptr;
  T_3DDirectivity* _3DDirectivity = nullptr;
  std::array<QDoubleSpinBox*, 8> EqualizationAdvSpinEdit{};
  QSpinBox* MaxRangeSpinEdit = nullptr;
  QDoubleSpinBox* RefDistanceSpinEdit = nullptr;
  QCheckBox *VerticalCheckBox = nullptr, *NaturalCheckBox = nullptr, *AutoScaleCheckBox = nullptr;
  QComboBox* DestBandComboBox = nullptr;
  QRadioButton *SelectedBandRadio = nullptr, *ActiveBandsRadio = nullptr;
  QPushButton* Button(const QString& Text) const;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildGrid(QTableWidget* Grid, bool Elevation);
  void RefreshGrids();
  void RefreshCharts();
  void CellChanged(QTableWidgetItem* Item, bool Elevation);
  void CurrentColumnChanged(QTableWidget* From, int Column);
  void ShowBands();
  void LegendClicked(TPolarRoseChart* Chart);
  void PointClicked(bool Elevation, int Point);
  void Command(const std::function<void()>& Change, bool Refresh = true);
  void CreateFileClick();

  bool FUpdating = false;
  int FBand = 5;
};

}  // namespace telvo
