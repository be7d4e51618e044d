#pragma once
// TPointSourceEditDlg ("Point Source Editor"): one point source's description, position, aiming,
// directivity file, delay, gain and equalisation, with the live table of its sound power and
// on-axis level at 10 m per band, and the "3D Direct" page that maps its direct sound over the
// room's grid receivers. It edits a copy and stores it on closing, asking first where the change
// makes calculated files stale; the level rules are in sources/SourceEditing.h.

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Records.h"
#include "sources/SourceEditing.h"
#include "sources/SourceLists.h"
#include "sources/ui/SourceItemEditor.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace telvo {

class TQzrSpinEdit;
class T_3DSPL_Form;
class TRelativeToPointAlignExpertForm;

class TPointSourceEditDlg : public TSourceItemEditor {
  Q_OBJECT

 public:
  explicit TPointSourceEditDlg(QWidget* Parent = nullptr);
  ~TPointSourceEditDlg() override;

  void SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, int32_t SourceNumber,
               bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles);
  int32_t ItemNumber() const override;

  // The fields into the working copy; the 3-D direct map goes stale when a value it uses changed.
  void ReadFields();
  // Reads the fields and sends the drawing record to the 3-D view.
  void NewPositionFieldExit();
  void ListDirectivityFiles();
  void SourceTypeComboBoxExit();
  void RecalcPower();
  void AimSourceAtReceiver();
  void OpenCLFViewer();
  // "EQ list": a spectrum replaces the EQ (after resetting a non-flat directivity file to omni),
  // a gain set overwrites or adds to it.
  void ApplySpectrumOrEqList();
  // "Show directivity balloon": the chosen file's balloon window, an open one brought forward.
  void ShowDirectivityBalloonOfFile();
  // Switching pages: the "3D Direct" page computes the map when it is stale.
  void PageChanged(int Page);
  // The main window's print command: the "3D Direct" page prints its map when it is shown.
  void PrintForm();

  std::unique_ptr<TPointSourceObj> PointSourceObj;
  TPointSourceObj* OriginalPointSourceObj = nullptr;
  bool SourceIsNew = false;
  TconfOvrWriteFiles confOvrWriteFiles = TconfOvrWriteFiles::confOnFileErase;
  bool HasBeenInitialized = false;
  bool _3DSPL_isValid = false;
  std::string SubPath;
  TSFreqArr FileSpl{};
  TSFreqArr FilePower{};
  TPointSourceLevels Levels;

  QTabWidget* PageControl1 = nullptr;
  QLineEdit* DescriptionAdvEdit = nullptr;
  TQzrSpinEdit *AzimuthQzrSpinEdit = nullptr, *ElevationQzrSpinEdit = nullptr, *RotationQzrSpinEdit = nullptr;
  QComboBox* ReceiverComboBox = nullptr;
  QDoubleSpinBox *DelayAdvSpinEdit = nullptr, *GaindBAdvSpinEdit = nullptr;
  std::array<QDoubleSpinBox*, 8> Equalization{};
  std::array<QLineEdit*, 8> SoundPowerFile{}, SoundPower{}, SplOnAxis{};
  QLabel *TotaldBAdvEditLabel = nullptr, *dBAAdvEditLabel = nullptr, *TotalSPL_10mAdvEditLabel = nullptr,
         *TotalSPLA_10mAdvEditLabel = nullptr, *AverageSPL_10mAdvEditLabel = nullptr,
         *AverageSPLA_10mAdvEditLabel = nullptr;
  QLabel *RefLabel = nullptr, *NaturalLabel = nullptr, *UnableToReadSensitiviDataNotReadLabel = nullptr;
  QComboBox *PathComboBox = nullptr, *SourceTypeComboBox = nullptr;
  std::array<QToolButton*, 4> FilterButtons{};  // .So8 (with the balloon tables), .CF1, .CF2, .LOB+.spk
  QWidget *PowerPaintBox = nullptr, *SPLPaintBox = nullptr;
  QPushButton* CLFViewerButton = nullptr;
  QPushButton *ShowDirec3dButton = nullptr, *BitBtn1 = nullptr, *Z_UtilButton = nullptr,
              *AlignRelativeButton = nullptr, *RenderButton = nullptr;
  T_3DSPL_Form* DirectPage = nullptr;
  QPointer<TRelativeToPointAlignExpertForm> RelativeToPointAlignExpertForm;

 protected:
  bool CloseQuery() override;
  void PositionChanged() override { NewPositionFieldExit(); }
  void SendItemToRenderView() override { NewPositionFieldExit(); }

 private:
  void BuildPage1(QWidget* Page);
  void ShowSourceInFields();
  void FillPathComboBox();
  void LoadDirectivityLevels();
  std::string DirectivityFullName() const;
};

}  // namespace telvo
