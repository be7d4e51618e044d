#pragma once
// TDefineReductionIndexForm ("Define reduction index"): the modal dialog in which the user gives
// one surface its transmission data: the sound reduction index at 24 third-octave bands and the
// double-sided flag for a transmission wall, the surface shape and lamella size for a reflector.
// What the commands change lives in TTransmissionDataEdit (materials/table/TransmissionData.h);
// the entries are stored into the selected set when the dialog closes.

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "materials/table/TransmissionData.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace telvo {

class TReductionIndexGraph;

class TDefineReductionIndexForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDefineReductionIndexForm(QWidget* Parent = nullptr);
  ~TDefineReductionIndexForm() override;

  // Fills the dialog for the surface *APtrSurfaceNo of ASurfMatDB (both owned by the caller).
  void SetMaterialData(TSurfMatDB& ASurfMatDB, int32_t* APtrSurfaceNo);

  TTransmissionDataEdit& Edit() { return *FEdit; }
  // The entries as shown.
  TTransmissionEntries Entries() const;
  // Entry k in ascending frequency (0: 50 Hz .. 23: 10000 Hz).
  QDoubleSpinBox* ReductionIndex(int k) const;
  const std::vector<TDoubleWallCandidate>& DoubleWallCandidates() const { return FCandidates; }

  // The menu commands.
  void CopyGraph();
  void CopyMaterial();
  void PasteMaterial();

  QComboBox* TransmissionComboBoxComboBox = nullptr;
  QLineEdit* NameAdvEdit = nullptr;
  QCheckBox* DoubleSidedWallCheckBox = nullptr;
  QDoubleSpinBox* BatchAdvSpinEdit = nullptr;
  QComboBox* DoubleWallComboBox = nullptr;
  QLabel* WallThicknessLabel = nullptr;
  QCheckBox* UpdateDoubleWallCheckBox = nullptr;
  QComboBox* QFactorComboBox = nullptr;
  QLabel* Image1 = nullptr;
  QDoubleSpinBox* LammellaLengthAdvSpinEdit = nullptr;
  QDoubleSpinBox* LammellaWidthAdvSpinEdit = nullptr;
  QGroupBox* AbsorptionGroupBox = nullptr;
  QGroupBox* ReflectorGroupBox = nullptr;
  QWidget* LamellaPanel = nullptr;
  QWidget* MaterialPanel = nullptr;
  QPushButton* Button2 = nullptr;  // clone
  QPushButton* Button3 = nullptr;  // centre bands to side bands
  QPushButton* Button4 = nullptr;  // batch value to all bands
  QPushButton* SlopeButton = nullptr;
  TReductionIndexGraph* SurfMatPaintBox = nullptr;
  QAction* Copygraph1 = nullptr;
  QAction* CopyStringMenu = nullptr;
  QAction* PasteStringMenu = nullptr;

 public slots:
  // The request to come to the front (from the window that opened it).
  void BringToFront();
  // Stores the entries (and updates the suggested wall) before closing, whatever closes it.
  void done(int Result) override;

 private:
  void LoadSelected();
  void SetValues(const TReductionIndexes& Values);
  TReductionIndexes Values() const;
  void ShowQFactorImage();
  void UpdateWallThickness();
  void FillTransmissionCombo();

  std::array<std::array<QDoubleSpinBox*, 8>, 3> ReductionIndexSpinEdit{};
  std::unique_ptr<TTransmissionDataEdit> FEdit;
  int32_t* PtrSurfaceNo = nullptr;
  TSurfMatDB* SurfMatDB = nullptr;
  std::vector<TDoubleWallCandidate> FCandidates;
  QImage ImageBmp;
  bool FLoading = false;
  bool FClosed = false;
};

}  // namespace telvo
