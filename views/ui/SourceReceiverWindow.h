#pragma once
// T_3DSourceView: the window that shows the room with the sources and receivers of one job in
// 3-D. One clickable view fills it; its "3D_Source" menu holds the view commands, stepping
// through the jobs and switching sources, receivers and descriptions. The job list creates one
// for its current job (and connects the view's ToggleActiveSource to switch a clicked source
// in that job); the main window opens one through OpenSourceReceiverWindow, without clicking,
// showing all sources. The public handlers below are what other windows ask of it.

#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

class QAction;
class QMdiArea;
class QMenu;
class QMenuBar;

namespace telvo {

class T_3DClickableSou;

// A selection handed over by the source and receiver windows: user numbers of the selected
// source, of the source the receivers aim at (-1 none) and of the selected receiver.
struct TSourceReceiverSelection {
  int32_t Source = 0;
  int32_t TowardsSource = -1;
  int32_t Receiver = 0;
};

class T_3DSourceView : public QWidget {
  Q_OBJECT

 public:
  // Not shown by its creation: the creator shows it.
  explicit T_3DSourceView(QWidget* Parent = nullptr);

  T_3DClickableSou& View() { return *_3DSources; }
  QAction* Action(const QString& ObjectName) const;

  // Selects the receiver, shows the job and renews the caption.
  void ChangeJobNo(int32_t SelectedReceiver, int32_t JobNo);
  // One job up (1000 wraps to 0) or down (0 or less wraps to 1000); the selection stays.
  void IncreaseJobNumber();
  void DecreaseJobNumber();
  void UpdateCaption();

  // What other windows ask of it.
  void DrawSourcesOnOff(bool Value);
  // Only a selected source; the aiming source and the selected receiver are cleared.
  void SelectSourceReceiver(int32_t SelectedSource);
  void SelectSourceReceiver(const TSourceReceiverSelection& Selection);
  // Restores the window at the top left of the main window's area, as wide as the area and
  // half as high, and brings it to the front. Always true: the window exists.
  bool BringToFront();
  void ShowJob(int32_t SelectedReceiver, int32_t JobNo);
  // The sources of a job changed: redrawn when it is the job shown.
  void JobSourcesChanged(int32_t JobNo);
  void SourcesChanged();
  void PrintForm();

  std::string FormName;

 private:
  QAction* AddItem(QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Key);
  QAction* AddCheck(QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Key);

  T_3DClickableSou* _3DSources = nullptr;
  QMenuBar* MainMenu = nullptr;
  std::map<QString, QAction*> FActions;
};

// The main window's "3D Source Receiver View": a new window in Area (a window of its own without
// one), clicking off, showing all sources; shown. The window frees itself when closed.
T_3DSourceView* OpenSourceReceiverWindow(QMdiArea* Area);

}  // namespace telvo
