#pragma once
// T_3DSPL: the direct sound of the sources on the room's receiver grid, drawn over the room. Every
// grid receiver is a small square in its surface's plane filled with the colour of its level (a
// band, a band range, A-weighted or linear) or of the arrival time of the direct sound; a colour
// strip stands at the right edge (dragging on it zooms or shifts the range) and the receiver under
// the mouse is read out at the bottom. The values are those of a job (its ".SPLDirectEx" file, or
// calculated and written when the file does not fit the grid) or of one point or array source
// alone (not stored). The map writes all receivers as text and turns the current receiver into a
// new receiver, point source or array source.
//
// The calculation and the texts are in the engine (gridmaps/DirectSound.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gridmaps/DirectSound.h"
#include "gridmaps/GridReceiverPoints.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {

class TAPointSourceObj;
class TColorScaleObj;

class T_3DSPL : public T_3DSourcesEdit {
  Q_OBJECT

 public:
  explicit T_3DSPL(QWidget* Parent = nullptr);
  ~T_3DSPL() override;

  // The direct sound of the job's active sources; enables the map.
  void CalcGridJob(int32_t AJobNo, const std::string& _ColorFileName);
  // The direct sound of one point or array source; enables the map.
  void CalcGridWithThisSource(TAPointSourceObj& APointSourceObj, const std::string& _ColorFileName);
  bool InitGrid();
  void KillGrid();
  void SetSPLSettings(bool AWeighting, int32_t FirstMapBand, int32_t LastMapBand);
  void ReadColorFile(const std::string& _ColorFileName);
  void SetSeperatedReceivers(bool Value);
  bool SeperatedReceivers() const { return FSeperatedReceivers; }
  void IncReceiverGroup();
  void DecReceiverGroup();
  int32_t ReceiverGroup() const { return FReceiverGroup; }
  void SetReceiverGroup(int32_t Value) { FReceiverGroup = Value; }
  bool ReceiverIsActive(int32_t ReceiverNo) const;
  void StepCurrentReceiver(int32_t Increment);
  TSPt3D GetcurrentReceiverPosition() const;
  // False (reported) when the file could not be written.
  bool WriteASCIIFileForAllGridReceiverReceivers(const std::string& ASCIIFileName);
  void AddReceiverToReceiverList();
  void AddPointSourceToSourceList();
  void AddArraySourceToSourceList();

  // The mapped value of a receiver with the current settings.
  float ReceiverValue(int32_t ReceiverNo) const;
  // The colour of a receiver's cell; clNone when it is not drawn.
  TColor CellColour(int32_t ReceiverNo) const;
  // The read-out of the current receiver, empty without one.
  std::string ReadOutText() const;

  void Draw(QPainter& Canvas) override;
  void ViewChanged() override;

  std::string ColorFileName;
  bool InvalidSourceConfiguration = false;
  bool MaterialsMissing = false;
  bool DrawIt = false;
  QPoint FirstZoomScalePt{999999, 0}, SecondZoomScalePt;
  bool ScaleIsScrooling = false;
  bool IsYOrigin = false;
  float MinValues = 0, MaxValues = 0, StepValues = 1;
  std::unique_ptr<TGridReceiverPointList> GridReceiverPointList;
  TDirectSoundRecords ReceiverSPLs;
  TReceiversCornersArray RecSquareArray;
  std::vector<int32_t> ReceiversInOrder;
  int32_t CurrentReceiver = 0;
  bool FAWeighting = false;
  int32_t FFirstMapBand = 5, FLastMapBand = 5;
  int32_t NumberOfReceivers = 0;
  std::unique_ptr<TColorScaleObj> ColorScaleObj;
  // The last calculation's error (a spectrum that could not be read, a file not written).
  std::string ErrorText;

 protected:
  void MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 public:
  void MouseUp(Qt::MouseButton Button, int X, int Y);

 private:
  // Closes the windows that would change the grid or the materials; False when a surface has no
  // material.
  bool Prepare();
  void DropGrid();
  void ApplyRange(const TDirectSoundRange& R);
  TDirectSoundRange AutoRange() const;
  std::vector<bool> ActiveReceivers() const;
  bool InScaleZone(int X) const;
  int OneCm() const;
  void DrawCells(QPainter& Canvas);
  void DrawColourStrip(QPainter& Canvas);
  void DrawErrors(QPainter& Canvas);
  void DrawReadOut(QPainter& Canvas);
  // The position and user number of a new item at the current receiver; False (signalled) when
  // the grid has no receivers.
  bool NewItemPosition(const char* NoGrid, TPt3D& Position) const;
  template <class T>
  void AddSourceOfKind(const char* Descr, const char* Question, const char* Done);

  int32_t FReceiverGroup = 0;
  bool FSeperatedReceivers = false;
  bool FDragging = false;
};

}  // namespace telvo
