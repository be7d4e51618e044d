#pragma once
// The editor's small dialogs: the array dialog (kept for the whole run, so its values stay), the
// check-box selection dialog of the new-file template and the about box.

#include <QDialog>

#include <string>
#include <vector>

#include "notewell/Templates.h"

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;
class QVBoxLayout;

namespace telvo::notewell {

class TArrayDialogForm : public QDialog {
  Q_OBJECT

 public:
  explicit TArrayDialogForm(QWidget* Parent = nullptr);
  TArraySettings Settings() const;
  void SetSettings(const TArraySettings& S);

  QDoubleSpinBox *XAdvSpinEdit, *YAdvSpinEdit, *ZAdvSpinEdit;
  QSpinBox *XCountAdvSpinEdit, *YCountAdvSpinEdit, *ZCountAdvSpinEdit;
  QDoubleSpinBox *XDistanceAdvSpinEdit, *YDistanceAdvSpinEdit, *ZDistanceAdvSpinEdit;
};

// A dialog with a column of check boxes and "Select all", "Deselect all" and OK.
class TSelectionsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSelectionsForm(QWidget* Parent = nullptr);
  void SetNumberOfCheckBoxes(int N);
  void SetWidth(int Width);
  bool AnySelected() const;
  std::vector<QCheckBox*> CheckBoxArray;

 private:
  QVBoxLayout* FBoxes;
};

class TMdiAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TMdiAbout(QWidget* Parent = nullptr);
};

}  // namespace telvo::notewell
