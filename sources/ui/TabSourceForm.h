#pragma once
// TTabSourceForm ("Tabulate <item>."): the grid over which one receiver, point source or array
// source is copied. The points are worked out live (sources/SourceTabulation.h) and shown in the
// editor 3-D view; closing asks whether to make the copies and tells the list window the answer.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/SourceTabulation.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

namespace telvo {

class T_3DSourceEditView;
class TQzrSpinEdit;
class TRayGeometry;

class TTabSourceForm : public QWidget {
  Q_OBJECT

 public:
  explicit TTabSourceForm(QWidget* Parent = nullptr);
  ~TTabSourceForm() override;

  // Closed gets the answer (mrYes, mrNo); AfterRun ends the run the list window started for it.
  using TClosed = std::function<void(int Result)>;
  void SetData(TClosed Closed, T_3DSourceEditView* A3dSourceHandle, const std::string& AnItemString,
               double AnOriginalHeight, const TPt3D& AnOriginalPosition, int AMaxPointsAllowed,
               std::function<void()> AfterRun);
  // The settings as the fields show them (spacings in metres).
  TTabulationSettings Settings() const;
  // Limits the offsets and works out the points again.
  void ComputePoints();
  // Lower right of the main window's area.
  void BringToFront();
  // The grid's points (absolute, metres); the first is the item's own position.
  const std::vector<TPt3D>& Points() const { return FPoints; }

  bool Initialized = false;
  int MaxPointsAllowed = 0;
  TPt3D OriginalPosition;
  double OriginalHeight = 0;
  std::string ItemString;
  int ModalResult = 0;

  QSpinBox *NxAdvSpinEdit = nullptr, *NyAdvSpinEdit = nullptr, *NXOffsetAdvSpinEdit = nullptr,
           *NYOffsetAdvSpinEdit = nullptr;
  TQzrSpinEdit *XQzrSpinEdit = nullptr, *YQzrSpinEdit = nullptr, *DropHeightQzrSpinEdit = nullptr;
  QDoubleSpinBox *AzimuthAdvSpinEdit = nullptr, *ElevationAdvSpinEdit = nullptr;
  QButtonGroup* FlatProjectionRadioGroup = nullptr;
  QCheckBox* RelativeHeightCheckBox = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ProjectionChanged();

  TClosed FClosed;
  std::function<void()> FAfterRun;
  QPointer<T_3DSourceEditView> _3DSourceHandle;
  std::unique_ptr<TRayGeometry> FGeometry;
  std::vector<TPt3D> FPoints;
  bool FClosing = false;
};

}  // namespace telvo
