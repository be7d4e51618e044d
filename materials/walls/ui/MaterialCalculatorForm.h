#pragma once
// The wall-construction calculator: a layered construction in front of a rigid wall or open air,
// built in a grid of layers (one edit frame per layer type for the selected layer), with its
// impedances, reflection factor and absorption in a chart or as Nyquist plots beside a picture
// of its cross-section and of a perforated layer's plate. The host (the material definition
// dialog, or RunMaterialCalculator on its own) embeds the widget, reads the octave-band random
// absorption and the formula text, and is told by TransferCalculatedMaterial when the user
// wants them in the material. The physics is the construction's (materials/walls).
//
// Creating the first calculator sets the shared incidence angle of the layer models. All work
// runs on the main thread; a frame's change rebuilds the layer before the frame's event returns.

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "materials/walls/CalculatorExport.h"
#include "materials/walls/WallConstruction.h"

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QAbstractAxis;
class QXYSeries;

namespace telvo {

class TLayerEditFrame;
class TQzrSpinEdit;
class TCalculatorPicture;
class TCalculatorChartView;

enum TSelettedGraph : int { sgMain, sgCrossSectiom, sgREsonator };

// One octave marker of a Nyquist plot: the band, its point in chart pixels.
struct TNyquistMarker {
  int Band;
  QPointF Pos;
};

class TMaterialCalculatorForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMaterialCalculatorForm(QWidget* Parent = nullptr);
  ~TMaterialCalculatorForm() override;

  // ---- For the host ----
  // Replaces the construction by the one AFormula describes; "Invalid Formula!" and an empty
  // construction when it cannot be built.
  void LoadFromFormula(const std::string& AFormula);
  // The construction's formula text (empty without layers); nothing when it cannot be written
  // (the user has been told why).
  std::optional<std::string> GetFormula();
  // The octave-band random-incidence coefficients; ExportOK False (and nothing returned) when
  // the user cancelled the check of the values.
  std::optional<TSFreqArr> GetAbsCoeffs(bool& ExportOK, bool CheckValues);
  int GetNumberOfLayers() const { return NLayers; }
  // The size the calculator's contents ask for, so that a host can show them without scrolling.
  QSize ContentSizeHint() const;
  // The shown graph's values to the clipboard, at every frequency or in third-octave bands.
  void Exportvalues();
  void Exportthirdoctavevalues();
  void DrawCrossSectionOnCanvas(QImage& Canvas);
  void DrawPlateToCanvas(QImage& Canvas);
  void SetSelettedGraph(TSelettedGraph Value);
  TSelettedGraph SelettedGraph() const { return FSelettedGraph; }
  // The chart, for "Copy selected graph".
  QChartView* ChartView() const;
  // Empties the construction ("Clear").
  void ClearLayerList();

  TWallConstruction& Construction() { return *WallConstruction; }
  const std::string& LastFormula() const { return FormulaString; }

  // ---- Commands (the buttons; public for the host's tests) ----
  void AddLayer();
  void DeleteLayer();
  void MoveUpLayer();
  void MoveDownLayer();
  void DuplicateLayer();
  void TransferMaterial();
  // The grid's editors: a layer's name, type or thickness text in the row of layer Index, and
  // the backing named Text. Each answers as the user's edit of that cell.
  void ChangeLayerName(int Index, const QString& Text);
  void ChangeLayerType(int Index, const QString& TypeName);
  void ChangeLayerThickness(int Index, const QString& Text);
  void ChangeBacking(const QString& Text);
  // The names the Type editor of grid row Row (1 the backing, Index + 2 layer Index) offers.
  QStringList TypeItems(int Row) const;
  // Makes grid row Row (1 the backing, Index + 2 layer Index) the current one.
  void SelectRow(int Row);
  // A click into the cross-section picture at height Y.
  void CrossSectionClick(int Y);
  // A mouse-wheel step over a picture (Over: the picture under the pointer).
  void ZoomPicture(bool CrossSection, int Delta);

  // ---- What the window shows ----
  int UserLayerIndex = -1;
  int DisplayedLayerIndex = 0;
  int NLayers = 0;
  bool HasLayers = false;
  bool LogScale = true;
  bool ShowNyquist = false;
  bool AutoLayerName = false;
  TGraphType DisplayedGraphType = gtEmpty;
  TLayerType UserLayerType = ltPorous;
  double ConstructionScale = 1000;
  double PlateScale = 10000;
  double MaxFreq = 0;
  std::vector<int> LayerPos;
  TSelettedGraph FSelettedGraph = sgMain;

  // The octave markers of the Nyquist plot as painted now.
  std::vector<TNyquistMarker> NyquistMarkers() const;
  QAbstractAxis* BottomAxis() const;
  QAbstractAxis* LeftAxis() const;
  QAbstractAxis* RightAxis() const;
  QChart* Chart() const { return DisplayChart; }

  QTableWidget* LayerListAdvStringGrid;
  QPushButton *AddLayerButton, *DeleteButton, *MoveUpLayerButton, *MoveDownLayerButton, *DuplicateLayerButton,
      *ClearLayerListButton, *ExportMaterialButton;
  QCheckBox* FinitePanelCheckBox;
  TQzrSpinEdit *LengthAdvSpinEdit, *WidthAdvSpinEdit, *IncidenceAngleAdvSpinEdit, *MaxFreqAdvSpinEdit;
  QLabel *TotalThicknessLabel, *AirLayerWarningLabel, *PanelAreaLabel, *IncidenceAngleLabel, *MaxFreqLabel,
      *LayerDisplayLabel;
  QGroupBox* LayerPropertiesGroupBox;
  QComboBox *GraphSelectAdvComboBox, *LayerDisplayAdvComboBox, *LayerGraphAdvComboBox;
  QCheckBox *LogScaleCheckBox, *NyquistGraphCheckBox, *AutoFitCheckBox;
  QGroupBox *CrossSectionGroupBox, *PlateGroupBox;
  TCalculatorPicture *CrossSectionImage, *PlateImage;
  std::array<TLayerEditFrame*, LayerTypeCount> Frames{};

 signals:
  // The user asked to transfer the absorption data to the material. Connect directly: the host
  // reads GetAbsCoeffs and GetFormula before the emit returns.
  void TransferCalculatedMaterial();

 private:
  void BuildControls();
  // ---- Layers and grid ----
  void FillRow(int Row, int Number, const TLayer& L, const std::string& ThicknessText);
  QString Cell(int Row, int Col) const;
  void SetCell(int Row, int Col, const QString& Text);
  void RenumberRows();
  // Layer i changes place with its neighbour j, in the construction, the grid and the combo.
  void SwapWithNeighbour(int i, int j);
  void RefreshSelection();
  void ShowUserLayerProperties();
  void UpdateLayer();
  void ChangeUserLayerType(TLayerType NewType);
  void CurrentRowChanged(int Row);
  bool BreaksPlacement(int Index, TLayerType Type) const;
  bool IsLumped(int Index) const;
  void UpdateTotalThicknessLabel();
  void UpdateAreaLabel();
  void UpdateAirLayerWarning();
  void FinitePanelClick();
  void EnablePanelSize(bool Finite);
  void AngleChanged();
  void EnableTransfer() const;

  // ---- Charts and pictures (MaterialCalculatorGraphs.cpp) ----
  void GraphSelectChange();
  void LayerDisplayChange();
  void LayerGraphChange();
  void NyquistChange();
  void DrawSelectedGraph();
  void ClearChart();
  void SetFrequencyAxis();
  void DrawComplexGraph(const TCplxVector& Values, TGraphType Graph);
  // Real and imaginary parts over frequency.
  void DrawReImGraph(const TCplxVector& Values, const QString& Symbol);
  void DrawPropagationGraph(const TCplxVector& Values);
  void DrawReflectionGraph();
  void DrawAbsorptionGraph(bool Random);
  QXYSeries* AddLine(const QString& Title, bool Active = true);
  // A point of the Nyquist curve for grid frequency k (a value that is not a number is left out).
  void AppendNyquist(QXYSeries* S, std::size_t k, double x, double y);
  QXYSeries* AddPoints(const QString& Title, bool Active);
  void AttachAll();
  void ConnectLegend();
  void RedrawCrossSection();
  void RedrawPlate();
  void PaintNyquistMarkers(QPainter& Painter) const;
  void UpdateBorders();
  bool ArrowShown() const;

  std::unique_ptr<TWallConstruction> WallConstruction;
  TLayer* UserLayer = nullptr;
  std::string FormulaString;
  bool FUpdatingGrid = false;

  QChart* DisplayChart;
  TCalculatorChartView* FChartView;
  QWidget* FBase = nullptr;
  QScrollArea* FScroll = nullptr;
  QAbstractAxis *FBottomAxis = nullptr, *FLeftAxis = nullptr, *FRightAxis = nullptr;
  QXYSeries* FSeries1 = nullptr;
  std::vector<int> FNyquistPoint;  // the Nyquist curve's point of each grid frequency, -1 for none
  // The x values of the frequency axis (log10 of the frequency on the logarithmic axis).
  double FrequencyX(double f) const;
};

// The calculator on its own in a dialog, started with Formula (may be empty). On a transfer the
// dialog closes with the octave coefficients and the formula text; nothing when the user closed
// it or cancelled the transfer.
struct TCalculatedMaterial {
  TSFreqArr AbsCoeffs;
  std::string Formula;
};
std::optional<TCalculatedMaterial> RunMaterialCalculator(QWidget* Parent, const std::string& Formula);

}  // namespace telvo
