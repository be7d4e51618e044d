#pragma once
// TRenderForm3D: the OpenGL walk-through of the assigned room. One menu ("3D_OpenGL") and an
// OpenGL view filling the client area: the room's walls lit and coloured by material absorption,
// by layer or at random, the sources and receivers of the shown job, and the camera of
// views/WalkThroughCamera.h (walking inside, orbiting outside, collision detection, saved views).
// The scene is compiled once into display list 1; moving the camera changes the projection
// matrix alone. Copy and print take the picture from the frame buffer.

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "views/WalkThroughCamera.h"
#include "views/WalkThroughScene.h"

class QMdiArea;
class QMenuBar;
class QPagedPaintDevice;

namespace telvo {

class TRenderGLWidget;

class TRenderForm3D : public QWidget {
  Q_OBJECT

 public:
  explicit TRenderForm3D(QWidget* Parent = nullptr);
  ~TRenderForm3D() override;

  // False when no OpenGL context could be had: the user was told, and the window closes.
  bool ContextOk() const { return FContextOk; }
  TWalkThroughCamera& Camera() { return *FCamera; }
  QAction* Action(const QString& ObjectName) const { return FindNamedAction(FActions, ObjectName); }
  QWidget* GLView() const;

  void SetJobNo(int32_t AJobNo, bool HorizontalView);
  int32_t JobNoDisplayed() const { return FCamera->JobNoDisplayed; }
  // Sets the view from an edited source or receiver (the source and receiver editors).
  void ViewFromPointItem(const TPointSourceDrawInfo& Info);
  void ViewFromArraySource(const TArraySourceDrawInfo& Info);
  // Top left, half the main window's size, in front; 0 while the window is being destroyed.
  int BringToFront();
  void SetOwnerWindow(QWidget* Owner) { FOwner = Owner; }

  // The picture as shown now.
  QImage GrabFrame();
  void CopytoClipboard();
  // One page: the picture fitted with its proportions; False when nothing printed.
  bool PrintOn(QPagedPaintDevice& Device);
  void PrintForm();

  // Compiles display list 1 now (with the context current); seconds it took.
  double BuildSceneList();
  TSelectionsAdvGridForm* SelectionsAdvGridForm() const { return FLayerForm; }
  TWalkColourOptions ColourOptions() const;

  // Whether the Qt platform can show OpenGL widgets at all (not the offscreen or minimal ones).
  static bool PlatformHostsOpenGLWidgets();
  // How the window learns whether OpenGL can run (the platform hosts OpenGL widgets and a
  // context of the window's format is tried); replaceable for tests. Returns the previous one.
  using TOpenGLProbe = std::function<bool()>;
  static TOpenGLProbe SetOpenGLProbe(TOpenGLProbe Probe);

  // The activation handler: rebuilds the scene and repaints.
  void FormActivate();

 protected:
  QSize sizeHint() const override;

 private:
  friend class TRenderGLWidget;
  QAction* AddItem(QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Key);
  void CameraChanged();
  void Run(const std::function<void()>& Command);
  // False while a view animation runs: every command waits for it.
  bool Idle(QAction* A);
  void RandomColoursClick();
  void SetLayersClick();
  void LayerSelectionChanged();
  void CollisionItemChanged(bool Checked, bool Enabled);

  std::unique_ptr<TWalkThroughCamera> FCamera;
  TRenderGLWidget* FGL = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  TNamedActions FActions;
  QTimer FVideoTimer;
  QPointer<TSelectionsAdvGridForm> FLayerForm;
  QPointer<QWidget> FOwner;
  bool FContextOk = true;
  bool CloseInvoked = false;
};

// The main window's and the point response's command: a new walk-through (the job shown when
// JobNo > 0, none with -1); nullptr when OpenGL cannot run.
TRenderForm3D* OpenRenderForm3D(QMdiArea* Area, int32_t JobNo);
// The job window's command: the open walk-through of this job is brought back with its default
// view; otherwise a new one.
TRenderForm3D* ShowJobInRenderForm3D(QMdiArea* Area, int32_t JobNo);

}  // namespace telvo
