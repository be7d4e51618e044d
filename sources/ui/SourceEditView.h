#pragma once
// T_3DSourceEditView ("3D Edit Source Receiver"): the window around the editing view
// (T_3DSourcesEdit) that shows the room while sources and receivers are listed and edited. The
// list window opens it beside itself; the open editor draws its item here as its fields change
// and gets the positions the user picks on the view's grid. The menu moves and turns the view,
// switches interior and exterior surfaces and layers, and keeps the saved views.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/Records.h"
#include "core/ui/SelectionDialogs.h"

class QAction;
class QMenuBar;

namespace telvo {

class T_3DSourcesEdit;
struct TPointSourceDrawInfo;
struct TReceiverDrawInfo;

class T_3DSourceEditView : public QWidget {
  Q_OBJECT

 public:
  explicit T_3DSourceEditView(QWidget* Parent = nullptr);
  ~T_3DSourceEditView() override;

  T_3DSourcesEdit& View() { return *_3DSources; }
  QAction* Action(const QString& ObjectName) const;
  TSelectionsAdvGridForm* SelectionsAdvGridForm() const { return FLayerForm; }
  int ShowinteriorExteriorMode() const { return FMode; }

  // What the list window and the editors tell the view.
  void EditPointSource(const TPointSourceDrawInfo& Info);
  void EditReceiver(const TReceiverDrawInfo& Info);
  // Editing ended: the item under edit goes, and so do the corner coordinates.
  void EditDone();
  void SourcesChanged();
  void HighlightSurface(int32_t Surface);
  void ShowJob(int32_t JobNo);
  // Where the picked positions go (the open editor; empty: nowhere); the selection is cleared.
  using TPickHandler = std::function<void(int Axis, const TPt3D& Position)>;
  void SetEditorHandle(TPickHandler Editor);
  // The same without touching the selection.
  void SetPickHandle(TPickHandler Editor);
  // Where the surfaces picked in the view go (internal numbers; empty: nowhere).
  using TSurfacePickHandler = std::function<void(int32_t Surface)>;
  void SetSurfacePickHandle(TSurfacePickHandler Editor) { FSurfacePickEditor = std::move(Editor); }
  void SelectEditReceiver(int32_t Number);
  void SelectEditSource(int32_t Number);
  // Top left of the free area, its full width and half its height; answers True.
  bool BringToFront();
  void PrintForm();

  // The menu commands.
  void ToggleInteriorExterior();
  void SetLayersClick();
  void ApplyLayerSelection();
  void SetCaption(const std::string& Tail = {});

  std::string FormName = "3D Edit Source Receiver";

 protected:
  void wheelEvent(QWheelEvent* Event) override;

 private:
  T_3DSourcesEdit* _3DSources = nullptr;
  QMenuBar* FMenuBar = nullptr;
  TPickHandler FPickEditor;
  TSurfacePickHandler FSurfacePickEditor;
  QPointer<TSelectionsAdvGridForm> FLayerForm;
  std::map<QString, QAction*> FActions;
  int FMode = 0;
};

}  // namespace telvo
