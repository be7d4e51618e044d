#pragma once
// TLevelSourceEditor: what the line, surface and multi-surface source editors share: the
// description, the radiation type, the delay, the gain and the eight EQ fields with the live band
// powers, totals, gain per metre or per m² and their bar graph, the "EQ list", and the closing:
// a new source is added without a question; a changed one asks over the calculation files and
// results when its geometry or radiation changed, over results alone when only its levels did,
// and is stored without a question when only its description did. The level rules are in
// sources/LineSurfaceEditing.h.

#include <array>
#include <cstdint>
#include <memory>

#include "setup/FileKinds.h"
#include "sources/LineSurfaceEditing.h"
#include "sources/SourceLists.h"
#include "sources/ui/SourceItemEditor.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QVBoxLayout;

namespace telvo {

class TLevelSourceEditor : public TSourceItemEditor {
  Q_OBJECT

 public:
  explicit TLevelSourceEditor(QWidget* Parent = nullptr);
  ~TLevelSourceEditor() override;

  // The list window's way in: for a new source a fresh object with that number, else a copy of
  // the listed source; the fields are filled and the source drawn.
  virtual void SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, int32_t SourceNumber,
                       bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) = 0;
  int32_t ItemNumber() const override { return SourceObj ? SourceObj->Number : 0; }

  void RecalcPower();
  // A spectrum replaces the EQ and sets the gain to 0; a gain set is added to the EQ.
  void ApplySpectrumOrEqList();

  std::unique_ptr<TAbstractSourceObj> SourceObj;
  TAbstractSourceObj* OriginalSourceObj = nullptr;
  bool SourceIsNew = false;
  TconfOvrWriteFiles confOvrWriteFiles = TconfOvrWriteFiles::confOnFileErase;
  bool DataIsSet = false;
  TBandLevels Levels;

  QLineEdit* DescriptionAdvEdit = nullptr;
  QComboBox* RadiationTypeComboBox = nullptr;
  QDoubleSpinBox *DelayAdvSpinEdit = nullptr, *GaindBAdvSpinEdit = nullptr;
  std::array<QDoubleSpinBox*, 8> Equalization{};
  std::array<QLineEdit*, 8> SoundPower{};
  QLineEdit *GainPerUnitAdvEdit = nullptr, *TotaldBAdvEdit = nullptr, *dBAAdvEdit = nullptr;
  QLabel* GainPerUnitLabel = nullptr;
  QWidget* PowerPaintBox = nullptr;
  QPushButton* BitBtn1 = nullptr;

 protected:
  // The object the editor works on: new, or a copy of the listed source of that number.
  template <class T>
  T* TakeSource(int32_t SourceNumber) {
    if (SourceIsNew) {
      SourceObj = TNumberedItemObj::createNew<T>(SourceNumber);
    } else {
      OriginalSourceObj = dynamic_cast<T*>(SourceList->GetItemWithThisNumber(SourceNumber));
      SourceObj = std::make_unique<T>();
      if (OriginalSourceObj != nullptr) SourceObj->Assign(*OriginalSourceObj);
    }
    return static_cast<T*>(SourceObj.get());
  }
  void KeepHandles(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle, bool ASourceIsNew,
                   TconfOvrWriteFiles AconfOvrWriteFiles);
  // The surface editors' frame: no position fields, the box under a menu bar with one menu.
  QVBoxLayout* NewSurfaceFrame(const QString& MenuCaption, QMenuBar*& Bar, QMenu*& Menu);
  // The level group: the delay, gain and radiation type, the band table, totals and bar graph.
  QWidget* NewLevelGroup(QWidget* Parent, const QString& PerUnitCaption);
  // Description, delay, gain and EQ to and from the working copy (the radiation type is each
  // kind's own field).
  void ShowLevelsInFields();
  void LevelsFromFields();
  // 10 lg of what the gain spreads over.
  virtual double Spread() = 0;
  // All fields into the working copy.
  virtual void StoreFields() = 0;
  virtual TPointSourceChange Classify() const = 0;
  // The results that a changed delay, gain or EQ makes stale.
  virtual SetOfTFiles LevelChangeKinds() const;
  bool CloseQuery() override;
  void PositionChanged() override {}
};

}  // namespace telvo
