#pragma once
// The editor's small dialogs: the array dialog (kept for the whole run, so its values stay) and
// the about box. The new-file template's choice uses the shared TSelectionsForm.

#include <QDialog>

#include <string>
#include <vector>

#include "notewell/Templates.h"

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;
class QVBoxLayout;

class QLabel;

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

class TMdiAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TMdiAbout(QWidget* Parent = nullptr);
  // The link to the maker's web site; hidden when the set-up has no address for it.
  QLabel* WebSiteLink;
};

}  // namespace telvo::notewell
