#pragma once
// T_3DGridMatrixView: the window "3D Matrix" that shows the room's source-to-source matrix file.
// Its "3DMatrix" page shows the matrix map (T_3DGridMatrix) in OffDiagonal, its "Matrix" page all
// n x n values as a colour grid (source 1's row on top) with the colour scale beside it, and its
// "3DDiagonal (self response)" page the map in Diagonal. It steps parameters and bands, writes
// the matrix as text, exports the Matrix page as a picture and prints chosen pages. A file that
// no longer fits the room's point sources is refused with a message: it must be recalculated.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ParameterDerivation.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QTabWidget;

namespace telvo {

class T_3DGridMatrix;
class TColourGrid;
class TMapLayerSelection;
class TTelvoParametersDefinitions;
class TViewParameterSet;

class T_3DGridMatrixView : public QWidget {
  Q_OBJECT

 public:
  enum TPage : int { pgOffDiagonal, pgMatrix, pgDiagonal };

  // Asks for the printer to print on (nullptr: cancelled); a PDF printer in tests.
  using TPrintDialog = std::function<std::unique_ptr<QPrinter>(QWidget* Parent)>;
  // Asks which boxes to print (captions, checked); none checked: nothing.
  using TPageSelection = std::function<std::vector<bool>(const std::vector<std::string>& Boxes,
                                                         const std::vector<bool>& Checked)>;
  // Asks for the name of the text export, proposing one; empty: cancelled.
  using TSaveName = std::function<std::string(const std::string& Proposed)>;

  explicit T_3DGridMatrixView(QWidget* Parent = nullptr);
  ~T_3DGridMatrixView() override;

  // Reads the room's matrix file for the point sources of JobNo (AllSourcesJob when opened by
  // the main window) and shows it; nothing without a file. False when nothing is shown.
  bool LoadMatrixData(int32_t JobNo);
  void ScaleData();
  // Refills the Matrix page from the map's parameter, band and scale.
  void FillMatrixChart();
  void SetCurrentPage(int Page);
  int CurrentPage() const;
  // The Matrix page's mouse: the cell under a point of the chart (row: signal source counter from
  // the top), and its double click.
  void MatrixMouseMove(const QPoint& Point);
  void MatrixDoubleClick(const QPoint& Point);
  // The text export; False when nothing was written.
  bool ExportMatrixText();
  // The Matrix page as a picture through the set-up's graphics exchange.
  void CopyMatrixPicture();
  // Printing with the page choice.
  void WMPrintForm();
  QAction* Action(const QString& ObjectName) const;
  std::string Caption() const;

  T_3DGridMatrix* _3DGridmatrix = nullptr;
  QTabWidget* PageControl1 = nullptr;
  TColourGrid* MatrixChart = nullptr;
  QWidget* LeftBottomPanel = nullptr;
  QLabel* LeftBottomLabel = nullptr;
  QWidget* MatrixPaintBox = nullptr;
  QMenuBar* MenuBar = nullptr;

  int32_t JobNoDisplayed = 0;
  int32_t ShowinteriorExteriorMode = 0;
  std::string FormName = "3D Matrix";
  std::string AParamString, AUnitString;
  TParserResultsArr ParserResultsArr;
  std::vector<float> MinArr, MaxArr;
  bool isPaintBoxWidthFixed = false;
  bool isCursorOnTopOfColorGrid = false;
  int32_t SouNoMouseOnTop = -1, RecNoMouseOnTop = -1;
  int32_t OldSouNoMouseOnTop = -1, OldRecNoMouseOnTop = -1;

  TPrintDialog PrintDialog;
  TPageSelection PageSelection;
  TSaveName SaveName;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildMenus();
  void EnableJobMenus(bool Value);
  void EnableMatrixPage(bool Value);
  void PageChanged();
  void UpdateCaption();
  void ParametersChanged();
  void PaintScale(QPainter& Painter, const QRect& Box);
  QImage MatrixPagePicture();

  std::unique_ptr<TTelvoParametersDefinitions> TelvoParametersDefinitions;
  std::unique_ptr<TViewParameterSet> ViewParameterSet;
  QMenu* SouToSou3DMenu = nullptr;
  QMenu* MatrixMenu = nullptr;
  std::vector<QWidget*> MapPages;
  std::unique_ptr<TMapLayerSelection> Layers;
};

}  // namespace telvo
