#pragma once
// "3D Geometry debugger ": the findings of the room's geometry check (made once, when the window
// opens) in a list below a 3-D view of the room; a finding highlights the surfaces it names and
// lists their corners, a corner line marks that corner in the view.

#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

#include "core/ui/UiHelpers.h"

class QAction;
class QListWidget;
class QMenuBar;

namespace telvo {

class T_3D;

class TDebugGeometryForm : public QWidget {
  Q_OBJECT

 public:
  explicit TDebugGeometryForm(QWidget* Parent = nullptr);

  T_3D& View() { return *_3DH; }
  QListWidget* BugListBox = nullptr;
  QListWidget* CornerListBox = nullptr;
  QAction* Action(const QString& ObjectName) const { return FindNamedAction(FActions, ObjectName); }

  void UpdateCaption();
  void BugListBoxClick();
  void CornerListBoxClick();
  // The main window's print command.
  void PrintForm();

  int32_t Number1 = -1, Number2 = -1;
  std::string FormName = "3D Geometry debugger ";

 private:
  T_3D* _3DH = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  TNamedActions FActions;
};

}  // namespace telvo
