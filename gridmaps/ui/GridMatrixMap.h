#pragma once
// T_3DGridMatrix: the source-to-source matrix of a room on its 3-D view. Every point source is a
// coloured disk whose colour is the value of the current parameter and band: in OffDiagonal what
// the current (signal) source produces at every other source, in Diagonal each source's response
// at its own position (without the direct sound); FullMatrix draws no disks (the matrix window
// shows the whole matrix as a colour grid). Hovering a disk shows the pair and its value at the
// lower left, drawn over the view's saved drawing; a double click in OffDiagonal makes the disk's
// source the current one.
//
// Entry s x n + r of the results is signal source s at receiver source r (counters: places in the
// list of sources taking part, in source-list order).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gridmaps/ui/GridMapWidget.h"

namespace telvo {

enum class TDisplayMode { OffDiagonal, Diagonal, FullMatrix };

class T_3DGridMatrix : public T_3DGridBaseClass {
  Q_OBJECT

 public:
  explicit T_3DGridMatrix(QWidget* Parent = nullptr);

  // The sources taking part in JobNo, in source-list order, with their positions; sorted for
  // drawing. std::invalid_argument "Duplicates not allowed" for an index met twice.
  void InitGridMatrixVariables(int32_t JobNo);
  // Keeps the n x n results, the definitions and the bounds per parameter; the current
  // parameter becomes "SPL", else "G", else the first; rescales and repaints.
  void InitGridMatrix(const TParserResultsArr& _ParserResultsArr,
                      TTelvoParametersDefinitions* _TelvoParametersDefinitions,
                      const TViewParameterSet* _ViewParameterSet,
                      const std::vector<float>& _BroadBandMaxValues,
                      const std::vector<float>& _BroadBandMinValues);

  // The source-list index of counter SourceNo, -1 when there is none.
  int32_t getSourceCounterFromSourceNo(int32_t SourceNo) const;
  // Takes a source-list index; std::out_of_range "Item not found" when it is not in the matrix.
  void SetCurrentSourceNo(int32_t SourceItemNo);
  int32_t CurrentSourceNo() const { return FCurrentSourceNo; }  // a counter
  void SetDisplayMode(TDisplayMode Value);
  TDisplayMode DisplayMode() const { return FDisplayMode; }

  // The label of entry ReceiverNo: "Source   1 to Source   2    -    SPL = ...".
  std::string BottomLeftLegendText(int32_t ReceiverNo) const;
  // The label shown now, empty for none.
  std::string ShownLabel() const;

  bool ReceiverIsActive(int32_t) const override { return true; }
  // The valid values of the entries the mode shows, ascending: what optimised scaling spans.
  std::vector<float> ScaledValues() const;
  void ScaleData() override;
  void Draw(QPainter& Canvas) override;
  void ViewChanged() override;
  // In OffDiagonal, with the mouse on a disk: its source becomes the current one.
  void MouseDblClick();

  int32_t ActivePointSourcesNo = 0;
  std::vector<int32_t> ListOfSourceCounters;
  std::map<int32_t, int32_t> DictOfSourceCOunterToSourceNo;
  // Per source its counter and position (relative), far sources first.
  std::vector<std::pair<int32_t, TSPt3D>> ListOfSourceNoAndTspt3D;
  TSPt3D FarAwayPoint;
  int32_t CursorInsideDiskSourceNo = -1;
  int32_t OldCurrentReceiverNoForLabel = -1;
  int32_t OldCurrentHeight = 0;
  // The range optimised scaling took last, before it was fitted to the colours.
  float OptimizedMin = 0, OptimizedMax = 0;
  // Complete drawings made (hovering makes none).
  int32_t FullDrawings = 0;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;

 private:
  void SortForDrawing();
  void DrawDisk(QPainter& Canvas, int32_t Entry);
  // The disk nearest to the mouse (|dx| + |dy|, the first in drawing order on a tie) when the
  // mouse is within its radius; -1 otherwise.
  int32_t DiskAt(int X, int Y) const;
  void HoverDecision();
  int32_t DiskRadiusX() const;
  int32_t DiskRadiusY() const;

  int32_t FCurrentSourceNo = 0;
  TDisplayMode FDisplayMode = TDisplayMode::OffDiagonal;
};

}  // namespace telvo
