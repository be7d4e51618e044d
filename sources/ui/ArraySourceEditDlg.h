#pragma once
// TArraySourceEditDlg ("Array Source Editor"): one loudspeaker-array source: its mounting point
// and orientation, the transducer table, the overall gain, delay and band levels and the
// transducers' coordinate system; with the near-field map, the far-field balloon of the summed
// directivity and the direct sound over the room's grid receivers on pages of their own. It
// edits a copy and stores it on closing, asking first where the change makes calculated files
// stale; the table and map rules are in sources/ArrayTransducerTable.h and NearFieldMap.h.

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Records.h"
#include "sources/SourceEditing.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/ui/SourceItemEditor.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTableView;

namespace telvo {

class TQzrSpinEdit;
class T_3DSPL_Form;
class TArrayFarFieldPage;
class TNearFieldPage;
class TFrequencyForm;
class TRelativeToPointAlignExpertForm;
class TTransducerTableModel;
class TTransducerDelegate;

class TArraySourceEditDlg : public TSourceItemEditor {
  Q_OBJECT

 public:
  explicit TArraySourceEditDlg(QWidget* Parent = nullptr);
  ~TArraySourceEditDlg() override;

  void SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, int32_t SourceNumber,
               bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles);
  int32_t ItemNumber() const override;
  QAction* Action(const QString& ObjectName) const;

  void ObjectToControls();
  // The XML commands after their file dialogs (the tests call these directly). The import is
  // False, with the working copy unchanged, when the document could not be read.
  void ExportXml(const std::string& FileName);
  bool ImportXml(const std::string& FileName);
  // The fields into the working copy (lengths to metres); the drawing follows a change.
  void ControlsToObject(bool Commit = false);
  void NewPositionOvcNumricFieldExit();
  // Recomputes the transducers' coordinates, sends the drawing, drops the room's local balloon of
  // this source and marks the views stale.
  void UpdateDrawing();
  void UpdateArrayKind();
  void RecalcBandResults();
  void ShowTransducers();
  void SortTransducers();
  // Orders by height and sets RowToFocus to where the transducer of Row (from 1) went.
  void SortTransducersFollowing(int Row);
  void SelectRow(int Row);
  int SelectedRow() const;
  void UpdateCLFViewerAction();
  void AimAtReceiver();
  void PageControl1Change(int Page);
  // Paint the "Far field balloon" page from the room's local balloon of this source.
  void ShowFarFieldBalloon();
  // The frequency response at the "3D_Direct" page's highlighted receiver.
  TFrequencyForm* ShowFrequencyResponseAtCursor();
  void PrintForm(const std::string& PdfFileName = {});

  std::unique_ptr<TArraySourceObj> ArraySourceObj;
  TArraySourceObj* OriginalArraySourceObj = nullptr;
  bool SourceIsNew = false;
  TconfOvrWriteFiles confOvrWriteFiles = TconfOvrWriteFiles::confOnFileErase;
  bool DataHasBeenSet = false;
  bool _3DSPL_isValid = false;
  int RowToFocus = 1, RowToCopy = -1;
  TArraySourceDrawInfo DrawInfo;

  QTabWidget* PageControl1 = nullptr;
  QMenuBar* MainMenu = nullptr;
  std::array<QMenu*, 3> PageMenus{};  // "Define Array", "Near field balloon", "3D_Directivity"
  void ShowPageMenu(int Page);
  QLineEdit* DescriptionAdvEdit = nullptr;
  TQzrSpinEdit *AzimuthQzrSpinEdit = nullptr, *ElevationQzrSpinEdit = nullptr, *RotationQzrSpinEdit = nullptr;
  std::array<TQzrSpinEdit*, 3> CoordSysOffSetFields{};
  QDoubleSpinBox *DelayAdvSpinEdit = nullptr, *GaindBAdvSpinEdit = nullptr;
  std::array<QDoubleSpinBox*, 8> Equalization{};
  std::array<QLineEdit*, 8> SoundPower{};
  QButtonGroup* ArrayCoordsRadioGroup = nullptr;
  QWidget* ArrayCoordsBox = nullptr;
  QComboBox* ReceiverComboBox = nullptr;
  QLabel* TypeOfArrayLabel = nullptr;
  QTableView* TransducerAdvStringGrid = nullptr;
  TTransducerTableModel* TransducerModel = nullptr;
  TTransducerDelegate* TransducerDelegate = nullptr;
  TNearFieldPage* NearFieldPage = nullptr;
  TArrayFarFieldPage* FarFieldPage = nullptr;
  T_3DSPL_Form* DirectPage = nullptr;
  QPushButton* ShowResponseButton = nullptr;
  QPointer<TRelativeToPointAlignExpertForm> RelativeToPointAlignExpertForm;

 protected:
  bool CloseQuery() override;
  void PositionChanged() override { NewPositionOvcNumricFieldExit(); }
  // The fields are stored and the array's drawing record goes to the walk-through.
  void SendItemToRenderView() override;

 private:
  void BuildDefinePage(QWidget* Page);
  void BuildMenus();
  void TransducersChanged(bool PositionCell);
  void StoreAfterQuestion(TPointSourceChange Change);
  QList<QAction*> FActions;
  bool FFilling = false;
};

}  // namespace telvo
